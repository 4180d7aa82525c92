// What the start check says when it refuses data.mdb: the reason in the
// user's words and, for each kind of reason, what helps. Every refusal of
// the check goes through Refuse, so the message has one form.
#pragma once
#include "DatabaseFile.h"

namespace startcheck {

// What the user can do about a refusal. A backup helps only where the file
// itself is damaged, foreign or incomplete: it is a copy of the same
// database (so it holds the same constraints), and it does not help where
// the file cannot be reached.
extern const char* const RestoreAdvice;
extern const char* const PermissionAdvice;
extern const char* const LockedAdvice;
extern const char* const DiskAdvice;
extern const char* const DiskFullAdvice;
extern const char* const MemoryAdvice;
extern const char* const ConstraintAdvice;
extern const char* const TriggerAdvice;
extern const char* const IndexAdvice;
extern const char* const ForeignJournalAdvice;
extern const char* const StrayJournalAdvice;
extern const char* const ForeignLogAdvice;
extern const char* const StrayLogAdvice;

// A counter of Keys (the ids the program gives orders and quotations)
// that gives no id the program can keep: what is wrong, with what Keys
// holds (`Kind` SQLite's typeof of AutoID, `Text` its text) and the
// largest id of the table (`Largest`: "0" when it has none, empty when it
// is not one the program numbers), and what helps. A counter that holds no
// number is spoilt; one past the largest id the program keeps (2147483647),
// or a table that holds that id already, has run out.
struct TKeysCounter {
  String Kind, Text, Largest;
};
String KeysCounterRefusal(const String& table, const TKeysCounter& counter);

// Text taken from the file (an expression, a type, a definition) as a
// refusal shows it: whole when it is short, else its first characters and
// "……". A file may store a definition of megabytes.
String Shown(const String& fileText, size_t characters = 60);

// Raises EDatabaseError: the file `shownName` cannot be used, `why` (at
// most some 2,000 characters of it: the names it holds are the file's),
// and what helps.
[[noreturn]] void Refuse(const String& shownName, const String& why, const String& advice);

}  // namespace startcheck
