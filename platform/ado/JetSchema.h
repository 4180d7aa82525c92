// What the file's schema says about each column, as the Jet SQL translator
// (JetSQL.h) reads it: the kind of a column's values (TJetKind) by its
// declared type or its view's expression, table by table, and the
// translations kept while the schema stays the same. (In JetSchema.cpp.)
#pragma once
#include <cstdint>
#include <map>
#include <set>
#include <vector>
#include "System.h"

struct sqlite3;
struct sqlite3_stmt;

// The kind of a value as Jet's operators see it.
// Currency: an amount of money (CURRENCY columns, CCur), exact to four
// decimals.
enum class TJetKind : unsigned char { Unknown, Number, Text, Date, Null, Currency };

// The kinds of the file's columns, table by table (and view by view), from
// their declared types; a column a view computes has the kind of its
// expression as SQLite computes it (a text joined by ||, a number of + on
// texts, a view's column over another view's). A table or view whose
// columns cannot be read (a
// view over a table since dropped, a view calling a function no connection
// has, a virtual table of a module no connection has: a database tool made
// them) is passed over: it has no columns here. It also keeps the
// translations made while the schema stays the same: the program sends the
// same few texts again and again.
// The program's own tables and their columns, as the CREATE statements it
// makes a new file with declare them (read by SQLite, in a database of its
// own): the data layer stands below the program and knows nothing of them
// but what the program tells it once, at its start. A "*" of the program's
// SELECTs over one of these tables reads the columns the file stores and
// the program's own (TJetSchema::StarColumns). Until the program tells,
// "*" stands for every column. Answers false, telling nothing, where
// SQLite refuses the statements.
bool SetProgramSchema(const String& createStatements);

class TJetSchema {
 public:
  TJetSchema() = default;
  TJetSchema(const TJetSchema&) = delete;
  TJetSchema& operator=(const TJetSchema&) = delete;
  ~TJetSchema();
  // Reads the columns again when the file's schema changed since the last
  // call (or on the first). The schema's version is asked only when the
  // file was written since (its header's change counter moved, or the
  // connection saw a change); forgets the translations when it changed.
  void Refresh(sqlite3* db);
  // The kind of the columns of that name in every table that has one,
  // where they agree (else Unknown): only for a name whose table the
  // translation cannot tell. (A view's columns are read only where a
  // statement names the view.)
  TJetKind Kind(const String& column) const;
  // Whether the columns of that name hold whole numbers (Long, Integer,
  // Yes/No), the same way.
  bool Whole(const String& column) const;
  // A table's (or view's) columns in their order, each with its kind and
  // whether it holds whole numbers; nullptr for a name the file has no
  // table of (or one whose columns could not be read). A view's are read
  // from the file when it is first named (SQLite reads them by expanding
  // every view below it: a file's chain of thousands of views costs only a
  // statement that names one).
  struct TColumn {
    String Name;
    TJetKind Kind;
    bool Whole = false;
    bool Read = true;   // read as it is from a table or view (not computed by the query)
    // A value computed from others each time it is read (a view's or a
    // subquery's expression, however deep): SQLite writes the expression
    // in for each place a statement names it, so a form that reads the
    // column more than once reads it from a subquery that computes it once.
    bool Computed = false;
  };
  const std::vector<TColumn>* Columns(const String& table) const;
  // The columns SQLite's "*" reads of a table, in their order: those of
  // Columns() and the columns the file computes (generated), stored or not.
  const std::vector<TColumn>* EveryColumn(const String& table) const;
  // The columns a "*" over one of the program's tables stands for, in
  // their order: every column the file stores of it (a database tool's
  // too) and the program's own computed ones, not a column a tool added
  // that the file computes whenever a record is read (VIRTUAL): the
  // program reads what it shows, and computes none of those for its
  // datasets (SetProgramSchema). nullptr where "*" stands for every column
  // as SQLite reads it: the table has no such column, or it is none of the
  // program's (a table of the user's own, a view).
  const std::vector<TColumn>* StarColumns(const String& table) const;
  // The collating sequence a table's column compares by ("" where the file
  // has no such column).
  String Collation(const String& table, const String& column) const;
  // Whether an index of the file compares a column of that name by the
  // collation "jet" (an index a tool made through the connection, or one
  // of a column declared with it), or an expression by it: SQLite may read
  // such an index for an ORDER BY or GROUP BY by the collation.
  bool JetIndexed(const String& column) const;
  bool JetIndexedExpressions() const { return FJetIndexedExpressions; }
  // Whether texts' keys (jet_key) sort in the file's own order of texts:
  // in a UTF-8 file (every file the program makes), not in one a tool made
  // in UTF-16, whose texts SQLite compares by their UTF-16 bytes.
  bool KeysSort() const { return FKeysSort; }
  // A translation made earlier under `key` (the text and its parameters'
  // kinds), or nullptr.
  const String* Translation(const String& key) const;
  void Remember(const String& key, const String& sql);
  // What a dataset decided of reading a statement's memos later (see
  // TCustomADODataSet::ReadRows), kept by the statement's text while the
  // schema stays the same, as the translations are: the decision asks
  // SQLite for the statement's plan and program, several prepares, and
  // the program opens the same few statements again and again.
  struct TReadDecision {
    bool Defers = false;              // the memos are read later
    std::vector<String> KeyNames;     // by the base table's key (its columns' names)
    std::vector<int> KeyColumns;      // read in these columns of the statement
    String Listed;                    // the statement that leaves them unread
  };
  const TReadDecision* ReadDecision(const String& statement) const;
  void RememberReadDecision(const String& statement, TReadDecision decision);
  // Finalizes the prepared statement (before the file is closed).
  void Release();

 private:
  std::map<String, TJetKind> FKinds;   // upper-case column name
  std::map<String, bool> FWhole;
  // The columns of a view, read when a statement first names it.
  bool ReadView(const String& name, const String& sql, std::vector<TColumn>& columns) const;
  mutable std::map<String, std::vector<TColumn>> FTables;   // upper-case table name (views once read)
  mutable std::map<String, String> FViews;   // the views not yet read: upper-case name, text
  mutable int FViewsTelling = 0;             // views being told by the translator, one inside another
  std::map<String, std::vector<TColumn>> FStars;    // upper-case table name (StarColumns)
  std::map<String, std::vector<TColumn>> FEvery;    // upper-case table name, where generated columns (EveryColumn)
  unsigned FProgramVersion = 0;                      // of the program's schema read last
  std::set<String> FJetIndexed;                      // upper-case column name
  bool FJetIndexedExpressions = false;
  bool FKeysSort = true;
  std::map<String, String> FTranslations;
  size_t FTranslationBytes = 0;
  std::map<String, TReadDecision> FReadDecisions;
  size_t FReadDecisionBytes = 0;
  int FVersion = -1;
  // The file's change counter and the connection's data version when the
  // version was last asked (see Refresh).
  uint32_t FCounter = 0;
  unsigned FDataVersion = 0;
  bool FCounted = false;
  sqlite3* FDb = nullptr;
  sqlite3_stmt* FVersionStatement = nullptr;
};
