// The spool output of a print job in large blocks.
//
// Wine's PostScript driver hands the spooler each line it makes with a call
// of its own (a system call of 5 to 20 bytes each: a third of a print's
// time). A program asks for the job's output to be kept and written in large
// blocks instead; the spooler sees the same bytes in the same order.
#pragma once

// Call before a job starts on a printer's device context (the driver is
// loaded with the context). The first call points the driver's spooler calls
// at the buffering ones; later calls do nothing. False when the driver is not
// loaded or does not make the calls looked for: the job then spools as the
// driver writes it.
bool BufferPrinterSpool();
