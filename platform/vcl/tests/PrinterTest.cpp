// Printing for real: a job through TPrinter (the printer's device context,
// StartDoc/StartPage) goes over Wine's spooler to the machine's CUPS and
// its PDF queue; the pages are read back from the PDF.
#include "Printers.h"
#include "PrintedGlyphs.h"
#include "PrintedPdf.h"
#include "gtest.h"

TEST(PrinterToPdfQueue, PagesPrintedThroughThePrinterAreReadBack) {
  TPrinter printer;
  Integer index = printer.Printers()->IndexOf(printed_pdf::Queue());
  ASSERT_GE(index, 0) << "the spooler does not list the test queue (scripts/cups.sh sets it up)";
  printer.SetPrinterIndex(index);
  String title = printed_pdf::UniqueTitle("vcl_printer");
  printer.SetTitle(title);
  printer.BeginDoc();
  TCanvas* c = printer.Canvas();
  c->Font()->SetName("Arial");
  c->Font()->SetSize(24);
  Integer dpi = GetDeviceCaps(printer.Handle(), LOGPIXELSY);
  EXPECT_GT(dpi, 0);
  c->TextOut(dpi, dpi, "First page from TPrinter");
  printer.NewPage();
  c->TextOut(dpi, dpi * 2, "Second page 2");
  c->TextOut(dpi, dpi * 3, "中文打印 页二");
  printer.EndDoc();
  EXPECT_FALSE(printer.Printing());

  std::string pdf = printed_pdf::WaitFor(title);
  ASSERT_FALSE(pdf.empty()) << "no PDF for job " << title << " in " << printed_pdf::Folder();
  EXPECT_EQ(printed_pdf::PageCount(pdf), 2);
  std::vector<std::string> pages = printed_pdf::PageTexts(pdf);
  ASSERT_EQ(pages.size(), 2u);
  EXPECT_NE(pages[0].find("First page from TPrinter"), std::string::npos) << pages[0];
  EXPECT_NE(pages[1].find("Second page 2"), std::string::npos) << pages[1];
  EXPECT_EQ(pages[1].find("First page"), std::string::npos);
  EXPECT_NE(pages[1].find("中文打印 页二"), std::string::npos) << pages[1];
  printed_pdf::RenderPng(pdf, std::string(TOVANI_TEST_BINARY_DIR) + "/printer_page1");
  printed_pdf::Remove(pdf);
}

// A queue installed after the printers were read is listed once they are
// read again, and printed to; the printer chosen before stays chosen,
// though the new queue comes before it in the list.
TEST(PrinterToPdfQueue, AQueueAddedAfterThePrintersWereReadIsListedAndPrintedTo) {
  TPrinter printer;
  const Integer index = printer.Printers()->IndexOf(printed_pdf::Queue());
  ASSERT_GE(index, 0) << "the spooler does not list the test queue (scripts/cups.sh sets it up)";
  printer.SetPrinterIndex(index);
  printed_pdf::AddedQueue added;
  ASSERT_TRUE(added.Added) << "lpadmin could not add the queue " << added.Name;
  printer.Refresh();
  const Integer at = printer.Printers()->IndexOf(added.Name);
  ASSERT_GE(at, 0) << "the queue added is not listed";
  // (Other tests add and remove queues of the machine meanwhile: where the
  // chosen one is now is asked of the list.)
  EXPECT_EQ(printer.Printers()->Strings(printer.PrinterIndex()), printed_pdf::Queue());
  EXPECT_EQ(printer.PrinterIndex(), printer.Printers()->IndexOf(printed_pdf::Queue()));

  printer.SetPrinterIndex(at);
  const String title = printed_pdf::UniqueTitle("vcl_printer_added_queue");
  printer.SetTitle(title);
  printer.BeginDoc();
  printer.Canvas()->Font()->SetName("Arial");
  printer.Canvas()->Font()->SetSize(24);
  const Integer dpi = GetDeviceCaps(printer.Handle(), LOGPIXELSY);
  printer.Canvas()->TextOut(dpi, dpi, "Printed on the queue added");
  printer.EndDoc();
  const std::string pdf = printed_pdf::WaitFor(title);
  ASSERT_FALSE(pdf.empty()) << "no PDF for job " << title;
  const std::vector<std::string> pages = printed_pdf::PageTexts(pdf);
  ASSERT_EQ(pages.size(), 1u);
  EXPECT_NE(pages[0].find("Printed on the queue added"), std::string::npos) << pages[0];
  printed_pdf::Remove(pdf);
}

// Text printed after NULs, a C1 control character and text of size 0 on
// the same page reads back as itself, and the next page prints: the
// controls leave the font its characters, and text of no size prints
// nothing (the PostScript driver scaled it to nothing, which ended the job).
TEST(PrinterToPdfQueue, TextAfterControlsAndTextOfNoSizeReadsBack) {
  TPrinter printer;
  Integer index = printer.Printers()->IndexOf(printed_pdf::Queue());
  ASSERT_GE(index, 0) << "the spooler does not list the test queue (scripts/cups.sh sets it up)";
  printer.SetPrinterIndex(index);
  String title = printed_pdf::UniqueTitle("vcl_printer_controls");
  printer.SetTitle(title);
  printer.BeginDoc();
  TCanvas* c = printer.Canvas();
  c->Font()->SetName("Arial");
  c->Font()->SetSize(24);
  Integer dpi = GetDeviceCaps(printer.Handle(), LOGPIXELSY);
  c->TextOut(dpi, dpi, String("\0\0", 2));
  c->TextOut(dpi, dpi * 2, "\xC2\x85");
  c->Font()->SetSize(0);
  c->TextOut(dpi, dpi * 3, "No size");
  c->Font()->SetSize(24);
  c->TextOut(dpi, dpi * 4, "After controls 控制符之后");
  printer.NewPage();
  c->TextOut(dpi, dpi, "Second page");
  printer.EndDoc();

  std::string pdf = printed_pdf::WaitFor(title);
  ASSERT_FALSE(pdf.empty()) << "no PDF for job " << title << " in " << printed_pdf::Folder();
  std::vector<std::string> pages = printed_pdf::PageTexts(pdf);
  printed_pdf::Remove(pdf);
  ASSERT_EQ(pages.size(), 2u);
  EXPECT_NE(pages[0].find("After controls 控制符之后"), std::string::npos) << pages[0];
  EXPECT_EQ(pages[0].find("No size"), std::string::npos) << pages[0];
  for (unsigned char ch : pages[0]) EXPECT_FALSE(ch < 0x20 && ch != '\n' && ch != '\r') << int(ch) << "\n" << pages[0];
  EXPECT_NE(pages[1].find("Second page"), std::string::npos) << pages[1];
}

namespace {
// Whether the free heap space that holds Freed (a block just freed) has a
// block in use after it: then it stays in the heap (freed at the heap's end,
// the space gives its pages back to the system).
bool FreedInsideHeap(HANDLE Heap, void* Freed) {
  const char* p = static_cast<const char*>(Freed);
  bool inside = false, found = false;
  HeapLock(Heap);
  PROCESS_HEAP_ENTRY entry{};
  while (HeapWalk(Heap, &entry)) {
    if (found) {
      inside = (entry.wFlags & PROCESS_HEAP_ENTRY_BUSY) != 0;
      break;
    }
    // (A free block's data starts a few bytes after a used one's.)
    const char* data = static_cast<const char*>(entry.lpData);
    found = entry.wFlags == 0 && data <= p + 64 && p < data + entry.cbData;
  }
  HeapUnlock(Heap);
  return inside;
}
}  // namespace

// The PostScript driver copies the CJK font's glyph-location table (about
// 200 KB) into a new heap block for every glyph it defines and frees it
// again; during a job these copies stay inside the heap, also when the job
// starts with the heap's free space at its end.
TEST(PrintJobHeap, GlyphTableCopiesStayInsideTheHeap) {
  HANDLE heap = GetProcessHeap();
  constexpr size_t kTable = 200 * 1024;
  int job = 0;
  for (int turn = 0; turn < 2; ++turn) {
    void* before = HeapAlloc(heap, 0, kTable);
    ASSERT_NE(before, nullptr);
    HeapFree(heap, 0, before);
    const bool atEnd = !FreedInsideHeap(heap, before);
    PrinterPageStarted(&job);
    PrinterPageStarted(&job);   // every page announces itself
    for (int glyph = 0; glyph < 3; ++glyph) {
      void* copy = HeapAlloc(heap, 0, kTable);
      ASSERT_NE(copy, nullptr);
      HeapFree(heap, 0, copy);
      EXPECT_TRUE(FreedInsideHeap(heap, copy)) << "turn " << turn << (atEnd ? ", heap free at its end" : "");
    }
    PrinterJobEnded(&job);
  }
}

// A job printed to a file counts as printed only when that file holds what
// the job wrote: not when the name is missing, a folder, an empty file or a
// file left from before the job.
TEST(PrintOutputFile, WrittenOnlyWhenTheJobWroteIt) {
  printed_pdf::TempFolder folder;
  ASSERT_FALSE(folder.Unix.empty());
  const std::string u = folder.Unix + "/";
  printed_pdf::Run("mkdir " + printed_pdf::Quote(u + "folder.prn") + "; : > " + printed_pdf::Quote(u + "empty.prn") +
                   "; echo old > " + printed_pdf::Quote(u + "old.prn") + "; touch -d '2020-01-01' " +
                   printed_pdf::Quote(u + "old.prn"));
  const uint64_t started = PrintOutputClock();
  printed_pdf::Run("echo '%!PS' > " + printed_pdf::Quote(u + "job.prn"));
  const struct {
    const char* Name;
    bool Written;
  } cases[] = {{"job.prn", true}, {"missing.prn", false}, {"folder.prn", false}, {"empty.prn", false},
               {"old.prn", false}};
  for (const auto& c : cases) EXPECT_EQ(PrintOutputWritten(folder.Windows(c.Name), started), c.Written) << c.Name;
  EXPECT_FALSE(PrintOutputWritten("", started));
}
