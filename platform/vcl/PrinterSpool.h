// The spool output of a print job in large blocks.
//
// Wine's PostScript driver hands the spooler each line it makes with a call
// of its own (a system call of 5 to 20 bytes each: a third of a print's
// time). A program asks for the job's output to be kept and written in large
// blocks instead; the spooler sees the same bytes in the same order.
//
// A buffered job may also keep a document setup: PostScript (fonts,
// procedures) that every page of the job may use, written once between the
// job's header and its first page, where each page finds it however the
// pages are later picked or reordered. The pages then wait in a temporary
// file until the job ends; the job's memory stays its header, its setup and
// one block.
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
// buffered, nothing of it can be moved (its first page went to the spooler
// already) or no temporary file could be made: the pages must then carry
// what they use themselves.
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

// Whether the last job this thread started by StartPrinterSpoolDoc failed
// because another copy of the program held the spooler all the time it
// waited (two minutes): nothing of it was sent. Asking clears it.
bool TakePrinterSpoolTurnRefused();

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
