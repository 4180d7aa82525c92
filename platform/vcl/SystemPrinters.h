// The printers Wine's spooler lists, kept up with the machine's print queues.
//
// Wine lists the queues of the machine's CUPS scheduler from the Wine
// prefix's registry. It fills that list only when a process loads its
// spooler library (winspool) while no other process of the prefix's Wine
// server that loaded it before still runs: each such process keeps a lock
// of Wine's open ("__WINE_WINSPOOL_MUTEX__") for as long as it runs, and a
// process loading the library meanwhile takes the list as it stands. So,
// while any Wine program of the prefix runs (the program itself, or
// another that prints, such as notepad), a queue added to the machine is
// never listed, and one removed stays listed.
//
// So the program keeps the list itself, by the spooler's own means, as
// Wine's reading does it: a queue the machine has and Wine does not list is
// added (its driver, the PostScript driver with the queue's PPD as CUPS
// hands it, or Wine's own PPD where CUPS has none, and the printer on the
// queue's "CUPS:" port), a printer of a queue the machine no longer has is
// removed, and Wine's default printer follows the machine's default queue
// when that changes. It does so holding Wine's lock, so that a process
// reading the queues itself meanwhile waits for it.
//
// The program also gives up its own hold on Wine's lock once its spooler
// has read the queues (the handle the library keeps, and waits on whenever
// it opens a printer, then names a lock of the program's own copies): a
// program of the prefix started later reads the machine's queues itself.
// (No Windows header here: the Linux side, which asks CUPS, includes it too.)
#pragma once
#include <string>
#include <vector>

// Lets the next process of the prefix that loads the spooler read the
// machine's queues again: this process's hold on Wine's lock is given up
// (once; the spooler library is loaded first, which reads the queues).
void LetOthersReadSystemPrinters();

// Makes the printers Wine lists those the machine has now, and Wine's
// default printer the machine's default queue when that changed since it
// was last looked at (see above). True when Wine's list or its default
// printer changed. Nothing changes while the machine's scheduler does not
// answer; ServiceDown, when given, then says so.
bool ReadSystemPrintersAgain(bool* ServiceDown = nullptr);

// What ReadSystemPrintersAnswering found.
struct TSystemPrintersRead {
  bool Changed = false;      // Wine's list or its default printer changed
  bool ServiceDown = false;  // the print scheduler did not answer: nothing changed
};

// ReadSystemPrintersAgain on a thread of its own, while the windows of the
// calling thread answer: they paint, and what other threads and programs
// send them is handled; input waits in its queue for after, in order. A
// scheduler that does not answer (stopped, or not running where the
// library would reach it) may keep a reading for minutes: one that has not
// answered within ten seconds is taken as down and the printers stay as
// Wine lists them; that reading goes on, and the next call waits for it
// again, or, where it has ended since, reads anew.
TSystemPrintersRead ReadSystemPrintersAnswering();

// A print queue of the machine as CUPS offers it (a queue or a class; its
// instances, which Wine lists as the queue, are the queue).
struct TSystemPrintQueue {
  std::string Name;
  std::string Info;       // its description ("printer-info")
  std::string Location;   // where it stands ("printer-location")
  bool IsDefault = false; // the user's or the machine's default destination
};

// How asking for the machine's print queues went.
enum class TSystemPrintQueuesRead {
  Listed,     // the scheduler answered with its queues
  NoLibrary,  // CUPS cannot be asked here (its library is missing: Wine
              // then lists none of its queues either)
  NoAnswer,   // the scheduler does not answer (down, restarting, stopped):
              // the printers Wine lists are left as they are
};

// The machine's print queues as Wine's spooler reads them, in CUPS's order.
TSystemPrintQueuesRead SystemPrintQueues(std::vector<TSystemPrintQueue>& Queues);

// The PPD file of the queue as CUPS hands it (its bytes); false when CUPS
// gives none (a queue without one, a scheduler that does not answer) or
// one beyond any printer's size.
bool SystemPrintQueuePpd(const std::string& Name, std::string& Ppd);
