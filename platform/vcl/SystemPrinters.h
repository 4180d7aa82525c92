// The printers Wine's spooler lists, kept up with the machine's print queues.
//
// Wine lists the queues of the machine's CUPS scheduler from the Wine
// prefix's registry. It fills that list when a process loads its spooler
// library (winspool) while no other process of the prefix's Wine server that
// loaded it before still runs: each such process keeps a lock of Wine's open
// ("__WINE_WINSPOOL_MUTEX__") for as long as it runs, and a process loading
// the library meanwhile takes the list as it stands. So a queue added after
// the program started was never listed, and one removed stayed listed, for
// as long as the program (or another program of the prefix that prints) ran.
//
// Here the program gives up its hold on that lock once its spooler has read
// the queues (the handle the library keeps, and waits on whenever it opens
// a printer, then names a lock of the program's own copies), and, where
// the machine's queues are no longer those Wine lists, has Wine read them
// again: a short process of Wine's own loads the spooler library (which
// reads them, the lock being free) and ends.
// (No Windows header here: the Linux side, which asks CUPS, includes it too.)
#pragma once
#include <string>
#include <vector>

// Lets the next process of the prefix that loads the spooler read the
// machine's queues again: this process's hold on Wine's lock is given up
// (once; the spooler library is loaded first, which reads the queues).
void LetOthersReadSystemPrinters();

// Makes the printers Wine lists those the machine has now: when the
// machine's queues differ from Wine's list, Wine reads them again (waited
// for, while that makes progress). True when Wine's list changed.
bool ReadSystemPrintersAgain();

// The names of the machine's print queues as Wine's spooler reads them (the
// queues and classes CUPS offers, each once); false when CUPS cannot be
// asked here (its library is missing: Wine then lists none of its queues
// either) or its scheduler does not answer (a scheduler that is down or
// restarting: the printers Wine lists are left as they are).
bool SystemPrintQueueNames(std::vector<std::string>& Names);
