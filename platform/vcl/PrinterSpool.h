// The spool output of a print job in large blocks.
//
// Wine's PostScript driver hands the spooler each line it makes with a call
// of its own (a system call of 5 to 20 bytes each: a third of a print's
// time). A program asks for the job's output to be kept and written in large
// blocks instead; the spooler sees the same bytes in the same order.
//
// A buffered job's bytes wait until the job ends, in a temporary file past
// its first block: the job's memory stays a block. The spooler, and the
// print service behind it, meet the job only when it ends
// (EndPrinterSpoolDoc), on a thread of the job's own.
//
// A buffered job may also keep a document setup: PostScript (fonts,
// procedures) that every page of the job may use, written once between the
// job's header and its first page, where each page finds it however the
// pages are later picked or reordered. The job's memory then stays its
// header, its setup and one block.
#pragma once

#include <string>

#include "VclWindows.h"

// A job's pages may differ in paper: a page started by StartPrinterSpoolPage
// carries its own paper size and orientation in its page setup, so that
// each page comes out on its own paper, whatever pages are later picked or
// reordered.
//
// Call before a job starts on a printer's device context (the driver is
// loaded with the context). The first call points the driver's spooler calls
// at the buffering ones; later calls do nothing. False when the driver is not
// loaded or does not make the calls looked for: the job then spools as the
// driver writes it.
bool BufferPrinterSpool();

// Asks the buffered job on DC (a page of it has begun) to keep a document
// setup. True when it does, or did already; false when the job is not
// buffered, nothing of it can be moved (its first page went on to the
// spooler or to the temporary file already) or no temporary file could be
// made: the pages must then carry what they use themselves.
bool KeepPrinterSpoolSetup(HDC DC);

// Adds Text (whole PostScript lines) to the document setup of DC's job;
// false when the job keeps none (any more), and Text is not kept.
bool AddPrinterSpoolSetup(HDC DC, const std::string& Text);

// The number of bytes the driver has written to DC's job (one keeping a
// document setup) so far; 0 when the job keeps none. Equal counts at two
// moments mean nothing was written between them: what the job's graphics
// state was then, it still is.
unsigned long long PrinterSpoolWritten(HDC DC);

// StartDocW on DC, for a job that CancelPrinterSpool can find.
int StartPrinterSpoolDoc(HDC DC, const DOCINFOW* Info);

// How a job's hand-over to the spooler ended (EndPrinterSpoolDoc).
enum class TPrinterSpoolEnd {
  Printed,      // the spooler and the print service took it
  Failed,       // the driver or the spooler refused it, or it was cancelled
  TurnRefused,  // another copy of the program held the spooler all the
                // time it waited (two minutes): nothing of it was sent
  Cancelled,    // 取消 while it waited for that turn: nothing was sent
  NoAnswer,     // the print service did not take it in time
                // (PrinterServiceWaitSeconds): it may still print once the
                // service answers
  Unconfirmed,  // 取消 while it was being handed over, before the print
                // service took it: it may still print once it answers
};

// How long a job's hand-over may go without the spooler and the print
// service taking it, in seconds (the wait for another job's turn aside).
constexpr int PrinterServiceWaitSeconds = 30;

// Ends the job started on DC by StartPrinterSpoolDoc (EndDoc) and frees DC
// (DeleteDC), on a thread of its own, which hands the job to the spooler
// and the print service. The calling thread waits for it while its windows
// answer (what other threads and programs send them, their painting);
// past a second the wait box (WaitBox.h) shows what the job waits for
// ("等待另一个打印作业…" while another job holds the spooler, "正在把文档
// 交给打印服务…" after) with 取消. A print service that does not answer
// (a scheduler stopped) keeps its thread waiting for as long as it does
// not: the job then ends NoAnswer after PrinterServiceWaitSeconds, and its thread is
// left to it (it ends the job and frees DC when the service answers, or
// ends with the program). DC is not to be used by the caller afterwards.
TPrinterSpoolEnd EndPrinterSpoolDoc(HDC DC);

// How the last job this thread handed over (EndPrinterSpoolDoc) since its
// last StartPrinterSpoolDoc ended; Printed where none was. Asking forgets it.
TPrinterSpoolEnd TakePrinterSpoolEnd();

// Cancels the job started on DC by StartPrinterSpoolDoc: none of what is
// still kept of it goes to the spooler, and when none of it went there yet
// (true), the spooler never sees the job: ending it then sends nothing to
// the printer (EndDoc fails). False when the job is not buffered, or bytes
// of it reached the spooler already (those are printed when it ends).
bool CancelPrinterSpool(HDC DC);

// StartPage on DC, the page's setup naming its paper for a buffered job:
// Width x Height millimetres as the page is shown, or, while they are 0,
// the paper DC now has (its physical size); Landscape: the driver turns the
// page on that paper. A custom paper is given: the driver's context keeps
// a paper of its own for it. Answers StartPage's result.
int StartPrinterSpoolPage(HDC DC, bool Landscape, double Width = 0, double Height = 0);
