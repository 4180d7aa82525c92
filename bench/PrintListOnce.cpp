// Prints the list report once from a fresh process, as a user prints it
// after starting the program: the other half of the printing pair of
// ReportEngineBench.cpp, which starts this program and times it until the
// queue's PDF is complete.
//
//   wine reportengine_print_once.exe.so DATABASE ROWS TITLE
//
// Prepares the first ROWS products of DATABASE and prints them to the PDF
// queue "TovaniPDF" under the job title TITLE. Prints one line: the pages,
// the peak resident memory in kilobytes at the end of the preparation and at
// the end of the print, the seconds the preparation and the print took and
// the processor seconds of the print;
// exits with 1 when the report could not be prepared or printed.
#include <time.h>

#include <chrono>
#include <cstdio>
#include <string>

#include "ListReport.h"
#include "PrintedPdf.h"
#include "ProcessEnd.h"
#include "frxPrinter.h"

namespace {

std::string Narrow(const char16_t* S) {
  std::string a;
  for (const char16_t* p = S; *p; ++p) a += char(*p < 0x80 ? *p : '?');
  return a;
}

// Processor seconds the process has taken.
double ProcessCpu() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

double Since(std::chrono::steady_clock::time_point T) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - T).count();
}

}  // namespace

int PrintOnce(int argc, char16_t** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: reportengine_print_once DATABASE ROWS TITLE\n");
    return 2;
  }
  list_report::TListReport list(Narrow(argv[1]), std::stoi(Narrow(argv[2])));
  TfrxPrintOptions* options = list.report.PrintOptions();
  options->ShowDialog = false;
  options->Printer = printed_pdf::Queue();
  list.report.ShowProgress = false;
  list.report.ReportOptions()->Name = Narrow(argv[3]);
  if (frxGetPrinters()->IndexOfPrinter(options->Printer) < 0) {
    std::fprintf(stderr, "no printer TovaniPDF (scripts/cups.sh sets it up)\n");
    return 1;
  }

  auto t0 = std::chrono::steady_clock::now();
  const Integer pages = list.Prepare();
  const double prepared = Since(t0);
  const double preparePeak = StatusKb("VmHWM");
  t0 = std::chrono::steady_clock::now();
  const double cpu0 = ProcessCpu();
  const bool printed = pages > 0 && list.report.PreviewPages()->Print();
  const double print = Since(t0), printCpu = ProcessCpu() - cpu0;
  std::printf("%d %.0f %.0f %.4f %.4f %.4f\n", int(pages), preparePeak, StatusKb("VmHWM"), prepared, print, printCpu);
  std::fflush(stdout);
  return printed ? 0 : 1;
}

extern "C" int wmain(int argc, char16_t** argv) {
  const int result = PrintOnce(argc, argv);
  // The units' state (the printers, the report library's) goes while Wine
  // still runs, and the process ends, as the program does.
  EndProgram(result);
}
