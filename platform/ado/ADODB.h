// The ADO components over SQLite: a connection that opens the database file
// named by its connection string, and client-side static-cursor datasets
// whose rows are read into memory on Open. Posted changes are written at
// once (optimistic locking) or kept until UpdateBatch (batch-optimistic),
// always to the statement's single base table, keyed by its primary key or
// by rowid, each into exactly the row its record was read from: a
// statement that changed another number of rows is undone and refused in
// words, and a record whose row cannot be named is read-only. SQL texts
// are in the Jet dialect and translated for SQLite (JetSQL.h).
#pragma once
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <string_view>
#include <vector>
#include "DB.h"
#include "SqliteBound.h"

class TStrings;
class TStringList;
struct sqlite3;
struct sqlite3_stmt;
struct TSqlStatement;
class TCustomADODataSet;

enum TCursorType { ctUnspecified, ctOpenForwardOnly, ctKeyset, ctDynamic, ctStatic };
enum TADOLockType { ltUnspecified, ltReadOnly, ltPessimistic, ltOptimistic, ltBatchOptimistic };
enum TCursorLocation { clUseServer, clUseClient };
enum TAffectRecords { arCurrent, arFiltered, arAll, arAllChapters };
enum TConnectMode {
  cmUnknown, cmRead, cmWrite, cmReadWrite, cmShareDenyRead, cmShareDenyWrite, cmShareExclusive,
  cmShareDenyNone
};
enum TCommandType { cmdUnknown, cmdText, cmdTable, cmdStoredProc, cmdFile, cmdTableDirect };

struct TTypeInfo;
const TTypeInfo* TovaniEnumInfo(TCursorType);
const TTypeInfo* TovaniEnumInfo(TADOLockType);
const TTypeInfo* TovaniEnumInfo(TCursorLocation);
const TTypeInfo* TovaniEnumInfo(TConnectMode);
const TTypeInfo* TovaniEnumInfo(TCommandType);

using TParameters = TParams;
using TParameter = TParam;

// Database errors of the ADO layer. The message is what the user reads, in
// the program's words, and never quotes a statement: the statement that
// was refused (where there is one) is kept apart, for the tests and for
// whoever looks into the error.
class EADOError : public EDatabaseError {
  TOVANI_CLASS(EADOError, EDatabaseError)
 public:
  using EDatabaseError::EDatabaseError;
  EADOError(String msg, String statement, bool triggerRule = false)
      : EDatabaseError(std::move(msg)), TriggerRule(triggerRule), FStatement(std::move(statement)) {}
  const String& Statement() const { return FStatement; }
  // A rule of a tool's trigger refused the write (RAISE): the dataset that
  // wrote names its record.
  bool TriggerRule = false;

 private:
  String FStatement;
};

class TJetSchema;

class TADOConnection : public TComponent {
  TOVANI_CLASS(TADOConnection, TComponent)
 public:
  explicit TADOConnection(TComponent* owner = nullptr);
  ~TADOConnection() override;
  void Loaded() override;

  // "Provider=...;Data Source=<file>;Jet OLEDB:Database Password=..."; the
  // provider, password and security keys are accepted and ignored.
  const String& ConnectionString() const { return FConnectionString; }
  void SetConnectionString(const String& v);
  // The value of one key of the connection string ("" when absent).
  String ConnectionValue(const String& key) const;
  // The database file (the "Data Source" key).
  String DataSource() const { return ConnectionValue("Data Source"); }

  bool Connected() const { return FDb != nullptr; }
  void SetConnected(bool v);
  void Open();
  void Close();
  bool LoginPrompt() const { return FLoginPrompt; }
  void SetLoginPrompt(bool v) { FLoginPrompt = v; }
  TConnectMode Mode() const { return FMode; }
  void SetMode(TConnectMode v) { FMode = v; }
  bool KeepConnection() const { return FKeepConnection; }
  void SetKeepConnection(bool v) { FKeepConnection = v; }
  const String& Provider() const { return FProvider; }
  void SetProvider(const String& v) { FProvider = v; }

  // Runs a command (Jet SQL; several statements separated by ";" run in
  // turn as one transaction: all of them or none). Answers the number of
  // rows the last statement changed. A parameter marker without a value
  // raises EADOError naming the parameter. The connection reaches its own
  // file only: no other database is attached (a plain VACUUM, which
  // rebuilds the file itself, runs).
  Integer Execute(const String& commandText);
  Integer Execute(const String& commandText, const TParams& params);

  // Transactions nest: an inner level is a savepoint. Once the outermost
  // level commits or rolls back, the datasets that wrote in it bring their
  // caches in line, each of them even when an event handler raises on the
  // way; a rollback then raises the first such error, a commit (which has
  // succeeded) hands it to ApplicationHandleException (raising it only
  // where nothing is registered there).
  Integer BeginTrans();
  void CommitTrans();
  void RollbackTrans();
  bool InTransaction() const { return FTransLevel > 0; }

  // Stops the statement the connection runs now, from any thread (a test,
  // a watch, the wait box's 取消): it ends at once (SQLite's interrupt) and
  // fails in the user's words that it was cancelled; a write leaves
  // nothing of its transaction ("没有保存：已经取消，什么也没有写入…").
  // Where no statement runs, nothing happens.
  void Cancel();

  // The datasets using this connection (closed when it closes).
  Integer DataSetCount() const { return Integer(FDataSets.size()); }
  TCustomADODataSet* DataSets(Integer i) const { return FDataSets.at(size_t(i)); }

  TNotifyEvent BeforeConnect, AfterConnect, BeforeDisconnect, AfterDisconnect;

  // For the datasets: the open handle (connects when needed).
  sqlite3* Handle();
  // For the datasets: cache work that waits for the outcome of the
  // transaction they wrote in. `done(owner, true)` runs when the outermost
  // transaction commits, `done(owner, false)` when the level open now (or
  // one enclosing it) rolls back, the latest registered first; `owner` is
  // the dataset that holds the records then.
  using TTransactionEndProc = std::function<void(TCustomADODataSet* owner, bool committed)>;
  void OnTransactionEnd(TCustomADODataSet* owner, TTransactionEndProc done);
  // Drops the work of a dataset whose records are going away.
  void ForgetTransactionEnds(const TCustomADODataSet* owner);
  // Gives the work of a dataset to another that shows the same records (a
  // clone), when the first one lets go of them.
  void HandOverTransactionEnds(const TCustomADODataSet* from, TCustomADODataSet* to);
  // Raises EADOError with SQLite's message in the program's words, the
  // statement kept apart from it (EADOError::Statement). A statement the
  // bound stopped is said so, naming the table whose rules were being
  // computed; a write stopped so, or one after which SQLite ended the
  // transaction itself (as it does when it runs out of memory), leaves no
  // transaction open: its work, and the transaction's, is rolled back.
  [[noreturn]] void RaiseError(const String& sql);
  // The steps of one statement of this connection: while it lives the
  // statement runs under the connection's bound and the watch
  // (SqliteBound.h). Step is sqlite3_step.
  class TSteps {
   public:
    TSteps(TADOConnection* c, sqlite3_stmt* st);
    int Step() { return FSteps.Step(); }
    TSteps(const TSteps&) = delete;
    TSteps& operator=(const TSteps&) = delete;

   private:
    TBoundSteps FSteps;
  };
  // One step of a statement, so.
  int Step(sqlite3_stmt* st) { return TSteps(this, st).Step(); }
  // The program's Jet SQL as SQLite SQL meaning the same, the kinds of
  // the file's columns known (connects when needed); errors quote `shown`.
  String TranslateSQL(const String& jet, const String& shown);
  // The same for a text whose markers stand for parameters[names...]: the
  // kinds of their values take part (a date parameter is a date).
  // With `columnKinds`: a letter for each column of a SELECT's answer, 'C'
  // where it holds amounts of money, 'D' and 'd' dates (see TranslateJetSQL).
  String TranslateSQL(const String& jet, const String& shown, const std::vector<String>& names,
                      const TParams& params, String* columnKinds = nullptr);

 private:
  friend class TCustomADODataSet;
  void RegisterDataSet(TCustomADODataSet* ds);
  void UnregisterDataSet(TCustomADODataSet* ds);
  String FConnectionString, FProvider;
  sqlite3* FDb = nullptr;
  std::unique_ptr<TJetSchema> FJetSchema;   // the open file's column kinds
  std::unique_ptr<TStatementBound> FBound;   // what SQLite computes for the statements, bounded
  std::mutex FCancelLock;   // FBound and FDb as Cancel sees them, from another thread
  String FUnixPath;                          // the database file as SQLite opened it
  bool FStreamedConnected = false;
  bool FLoginPrompt = true, FKeepConnection = true;
  TConnectMode FMode = cmUnknown;
  Integer FTransLevel = 0;
  struct TTransactionEnd {
    Integer Level;
    TCustomADODataSet* Owner;
    TTransactionEndProc Done;
  };
  std::vector<TTransactionEnd> FTransactionEnds;
  // The work of transaction ends being run now (a commit or rollback may
  // run inside another's callback): a dataset let go of meanwhile is
  // forgotten or handed over there too, so that no callback runs for a
  // dataset that is gone.
  std::vector<std::vector<TTransactionEnd>*> FEnding;
  std::exception_ptr RunTransactionEnds(std::vector<TTransactionEnd>& ends, bool committed);
  std::vector<TCustomADODataSet*> FDataSets;
  String FOpenFile;
};

class TCustomADODataSet : public TDataSet {
  TOVANI_CLASS(TCustomADODataSet, TDataSet)
 public:
  explicit TCustomADODataSet(TComponent* owner = nullptr);
  ~TCustomADODataSet() override;

  TADOConnection* Connection() const { return FConnection; }
  void SetConnection(TADOConnection* c);
  TCursorType CursorType() const { return FCursorType; }
  void SetCursorType(TCursorType v) { FCursorType = v; }
  TCursorLocation CursorLocation() const { return FCursorLocation; }
  void SetCursorLocation(TCursorLocation v) { FCursorLocation = v; }
  TADOLockType LockType() const { return FLockType; }
  void SetLockType(TADOLockType v);
  TCommandType CommandType() const { return FCommandType; }
  void SetCommandType(TCommandType v) { FCommandType = v; }
  // The command: SQL text, or a table name with cmdTable.
  const String& CommandText() const { return FCommandText; }
  void SetCommandText(const String& v);
  TParams* Parameters() { return &FParameters; }
  // Master/detail: parameters (and the IndexFieldNames of new records) take
  // the values of the master's fields of the same names (MasterFields).
  void SetDataSource(TDataSource* ds) { SetMasterSource(ds); }
  const String& MasterFields() const { return FMasterFields; }
  void SetMasterFields(const String& v) { FMasterFields = v; }
  const String& IndexFieldNames() const { return FIndexFieldNames; }
  void SetIndexFieldNames(const String& v) { FIndexFieldNames = v; }
  bool CanModify() const override;

  // Reads the rows again with the current parameters; the first record
  // becomes current.
  void Requery();
  // Writes every pending change (batch-optimistic) in one transaction. On
  // failure nothing is written and every change stays pending.
  void UpdateBatch(TAffectRecords affect = arAll);
  // Writes the pending changes of several datasets of one connection (a
  // document's header and its lines) in one transaction: all of them or,
  // on failure, none, with every change still pending in every dataset.
  static void UpdateBatches(const std::vector<TCustomADODataSet*>& dataSets);
  void CancelBatch(TAffectRecords affect = arAll);
  // Number of records with changes not yet written.
  Integer PendingCount() const;
  // Opens as a copy of another open dataset's records with its own cursor.
  void Clone(TCustomADODataSet* source, TADOLockType lockType = ltUnspecified);

  // The base table the dataset writes to ("" when it cannot write).
  const String& BaseTable() const { return FBaseTable; }
  // The table the field's column comes from and the record by the table's
  // key ("数据表 Products 中 P_ID 为 2 的记录"), or by its rowid where the
  // result has no key of it.
  String DescribeRecord(const TField* field) const override;
  // A field of a table the program described by its caption (RecordWords.h).
  String DescribeField(const TField* field) const override;
  // The longest text or binary value the program stores (SqliteBound.h).
  Int64 LongestValueBytes(const TField* field) const override;

 protected:
  void InternalOpen() override;
  void InternalClose() override;
  void InternalPostRecord(TRecordData* rec, std::vector<TDBValue>& values, bool inserting) override;
  void InternalDeleteRecord(TRecordData* rec) override;
  void InternalRefresh() override;
  void DoOnNewRecord() override;
  bool FilterIgnoresCase() const override { return true; }
  void MasterChanged() override;
  void Notification(TComponent* c, TOperation op) override;
  // The SQL text to run (the query's SQL, the table's select, ...).
  virtual String GetCommandSQL() const;
  void ParamsChanged();
  // The base table's long texts and binary data (memo and BLOB columns)
  // are not read with the rows where the record's key names their row: a
  // list reads what it shows. A record's are read, by that key, when they
  // are first asked for.
  bool ColumnDeferred(Integer column) const override;
  void ReadDeferredValues(TRecordData* rec) override;
  // Only the base table's columns are written: a field of another table
  // (a join's), or a value the statement computes, is refused at its edit.
  bool ColumnWritable(Integer column) const override;
  String ColumnRefusal(const TField* field) const override;
  // A record is changed or deleted only where its row can be named: see
  // RowUnnamedInWords.
  void InternalEditRecord(TRecordData* rec) override;

 private:
  bool ReadAhead(TRecordData* rec, Integer pos);
  Integer DeferredViewPos(const TRecordData* rec) const;
  const String* DeferredKey(const TRecordData* rec) const;
  String DeferredKeyCondition() const;
  template <class Prepare>
  bool KeyNamesRowsOnce(sqlite3_stmt* st, const String& text, Prepare&& prepare, std::vector<String>& plan);
  // A question KeyNamesRowsOnce asked SQLite went unanswered: its "no" is
  // not kept for the statement.
  bool FDecisionUnanswered = false;
  size_t TakeDeferredValues(sqlite3_stmt* st, int col, TRecordData* rec);
  friend class TADOConnection;
  struct Column;
  void ReadRows(bool defineFields);
  void SetParamsFromMaster();
  std::vector<Variant> MasterValues() const;
  class WriteSession;
  Int64 WriteRecord(TRecordData* rec, const TDBValue* values, TRecordStatus status,
                    WriteSession& session);
  const String* StoredKey(const TRecordData* rec) const;
  bool KeyChanges(const TDBValue* old, const TDBValue* values) const;
  String TakeStoredKey(const TRecordData* rec);
  void PutStoredKey(const TRecordData* rec, String key);
  bool KeyHoldsNull(const TRecordData* rec, const TDBValue* old) const;
  bool KeyedByRowId(const TRecordData* rec, const TDBValue* old) const;
  void KnowKeyCollations();
  // Why the row a record was read from cannot be named for a write, in
  // the user's words (empty where it can); CheckRowNamed refuses so.
  String RowUnnamedInWords(const TRecordData* rec);
  void CheckRowNamed(const TRecordData* rec, bool deleting);
  // A write that found another number of rows than one, in words.
  String NotOneRowInWords(const TRecordData* rec, TRecordStatus status) const;
  // An update a tool's trigger ignored (RAISE(IGNORE)), in words.
  String UpdateIgnoredInWords(const TRecordData* rec, const char* statement) const;
  String KeyCondition(const TRecordData* rec, const TDBValue* old) const;
  void BindKey(sqlite3_stmt* st, int i, const TRecordData* rec, const TDBValue* old) const;
  void TakeInserted(WriteSession& session, Int64 rowid, TDBValue* values) const;
  Int64 WriteRecordOf(TRecordData* rec, const TDBValue* values, TRecordStatus status, WriteSession& session);
  // The record being written, in the user's words ("新的客户编号 C03 的客户").
  String WrittenInWords(const TRecordData* rec, const TDBValue* values, TRecordStatus status) const;
  // Whether an update of the base table may store other values than those
  // posted (a trigger, a computed column): it is read back then.
  bool UpdateReadsBack(WriteSession& session);
  // Whether an update of the base table carries the long texts it leaves
  // as they are (see WriteRecordOf): the table computes columns of every
  // row it writes. Which may be carried beside the table's triggers:
  bool UpdateCarriesLongValues(WriteSession& session);
  bool CarryLeavesTriggersAlone(WriteSession& session, size_t column);
  // A long value written into the record's row: where a later save of the
  // record's other fields cannot carry it, that save is tried now (and
  // undone), so that a value is taken only where the record's saves pass.
  void TryLaterSaves(WriteSession& session, Int64 rowid, const TDBValue* values, const String& written);
  // Reads the record back; false where the file no longer holds it.
  bool ReadBack(WriteSession& session, Int64 rowid, TDBValue* values) const;
  // An update a tool's trigger turned into a delete, in the user's words
  // (once its write is rolled back: the file holds the record as before).
  String UpdateDeletedInWords(const TRecordData* rec, const String& statement) const;
  void SelectInsertPlan(const TDBValue* values, WriteSession& session);
  Int64 InsertRow(const TDBValue* values, WriteSession& session);
  Int64 InsertRecord(TRecordData* rec, const TDBValue* values, WriteSession& session, std::vector<TDBValue>& stored);
  bool PlanStoredAsPosted(WriteSession& session);
  bool StoredAsPosted(WriteSession& session);
  bool RowIdsRunInTurn(WriteSession& session);
  // A record written by UpdateBatch: its rowid and the row as the database
  // stored it (an insert's, an update's read back; none where that is the
  // row as posted).
  struct TWritten {
    TRecordData* Rec = nullptr;
    Int64 RowId = 0;
    std::vector<TDBValue> Stored;
  };
  size_t InsertRecords(TRecordData* const* recs, size_t count, WriteSession& session, std::vector<TWritten>& written);
  void TakeWritten(std::vector<TWritten>& written, bool inCallersTransaction);
  // What a record written inside a transaction of the caller's was before,
  // to make it pending again should that transaction roll back.
  struct TUnwritten {
    TRecordData* Rec = nullptr;
    TRecordStatus Status = TRecordStatus::Unmodified;
    std::unique_ptr<std::vector<TDBValue>> Original;
    Int64 RowKey = 0;
    std::vector<TDBValue> Posted;   // the values as posted, where the stored ones replaced them
    String StoredKey;               // the key as read, where the write changed it
  };
  void FinishWritten(std::vector<TUnwritten>& records, bool committed);
  // A change written at once (not in batch mode) inside a transaction of
  // the caller's: what the record was before, to undo it in the cache should
  // that transaction roll back.
  struct TImmediateWrite {
    TRecordData* Rec = nullptr;
    TRecordStatus Change = TRecordStatus::Modified;   // Inserted, Modified or Deleted
    TRecordStatus Status = TRecordStatus::Unmodified;
    std::vector<TDBValue> Values;                     // an update's values before
    String StoredKey;                                 // the key as read, where the update changed it
  };
  void KeepImmediateWrite(TImmediateWrite write);
  void FinishImmediateWrite(TImmediateWrite& write, bool committed);
  // Before the records are let go of (close, requery): the work waiting on
  // the caller's transaction passes to a clone still showing them, or is
  // dropped with them.
  void ReleaseTransactionEnds();
  void CheckWritable() const;
  TADOConnection* FConnection = nullptr;
  TCursorType FCursorType = ctKeyset;
  TCursorLocation FCursorLocation = clUseClient;
  TADOLockType FLockType = ltOptimistic;
  TCommandType FCommandType = cmdText;
  String FCommandText;
  TParams FParameters;
  String FMasterFields, FIndexFieldNames;
  // Write-back information read on Open.
  String FBaseTable;
  std::vector<Column> FColumns;     // one per field definition
  bool FKeyByRowId = false;
  bool FHasRowIdColumn = false;     // the hidden rowid column (last in the row)
  // The collation a write compares each key column with (one per column;
  // empty: the column's own): the primary key index's, where the column's
  // own compares otherwise (a key compared without case in a table whose
  // key tells 'a' from 'A'). Found at the first write.
  std::vector<String> FKeyCollations;
  bool FKeyCollationsKnown = false;
  // The statement the records were read with, as run, and whether the rows
  // of its records can be named for a write (-1: not yet asked; decided at
  // the first edit or delete), with why not.
  String FReadStatement;
  int8_t FRowsNamed = -1;
  String FRowsUnnamed;
  std::vector<Variant> FLastMasterValues;
  bool FHaveMasterValues = false;
  bool FCloning = false;
  TCustomADODataSet* FCloneSource = nullptr;
  // What finds the row of a record's deferred columns: the base table's
  // primary key (its columns' names, and the columns of the statement that
  // read them, the hidden rowid column being one past the fields), and each
  // record's key as the file stores it (see KeyNamesRowsOnce).
  std::vector<String> FDeferKeyNames;
  std::vector<int> FDeferKeyColumns;
  struct TDeferredKeys;
  std::shared_ptr<const TDeferredKeys> FDeferredKeys;
  // Each record's primary key as the file stores it, by which a write
  // finds the record's row (a key the program reads converted, a text in a
  // column of numbers, a date without its time, finds another row or none).
  // Shared with clones; forgotten for a record whose key a write changed.
  std::shared_ptr<TDeferredKeys> FStoredKeys;
  // The statement that reads a record's deferred columns, kept while the
  // records read are.
  std::unique_ptr<TSqlStatement> FDeferredRead;
  // The same for the records read in order (ReadAhead), the view position
  // of the record that comes next in that order (-1: none), and how many
  // records have been read in order just before.
  std::unique_ptr<TSqlStatement> FDeferredAhead;
  Integer FDeferredNextPos = -1;
  int FDeferredRun = 0;
};

class TADODataSet : public TCustomADODataSet {
  TOVANI_CLASS(TADODataSet, TCustomADODataSet)
 public:
  explicit TADODataSet(TComponent* owner = nullptr);
};

class TADOQuery : public TCustomADODataSet {
  TOVANI_CLASS(TADOQuery, TCustomADODataSet)
 public:
  explicit TADOQuery(TComponent* owner = nullptr);
  ~TADOQuery() override;
  // The SQL text; changing it closes the query and re-reads its parameters.
  TStrings* SQL() const;
  void SetSQL(TStrings* v);
  // Runs the SQL as a command; answers the rows changed.
  Integer ExecSQL();
  Integer RowsAffected() const { return FRowsAffected; }
  bool Prepared() const { return FPrepared; }
  void SetPrepared(bool v) { FPrepared = v; }

 protected:
  String GetCommandSQL() const override;

 private:
  void SQLChanged();
  std::unique_ptr<TStringList> FSQL;
  Integer FRowsAffected = -1;
  bool FPrepared = false;
};

class TADOTable : public TCustomADODataSet {
  TOVANI_CLASS(TADOTable, TCustomADODataSet)
 public:
  explicit TADOTable(TComponent* owner = nullptr);
  const String& TableName() const { return CommandText(); }
  void SetTableName(const String& v) { SetCommandText(v); }
  bool ReadOnly() const { return TDataSet::ReadOnly(); }
};

class TADOCommand : public TComponent {
  TOVANI_CLASS(TADOCommand, TComponent)
 public:
  explicit TADOCommand(TComponent* owner = nullptr) : TComponent(owner) {}
  TADOConnection* Connection() const { return FConnection; }
  void SetConnection(TADOConnection* c) { FConnection = c; }
  const String& CommandText() const { return FCommandText; }
  void SetCommandText(const String& v);
  TParams* Parameters() { return &FParameters; }
  Integer Execute();
 private:
  TADOConnection* FConnection = nullptr;
  String FCommandText;
  TParams FParameters;
};

// The storage forms of the database: dates as "YYYY-MM-DD HH:MM:SS". A date
// outside 0001-01-01 to 9999-12-31 has none: DateTimeToISO raises EADOError.
String DateTimeToISO(TDateTime v);
bool ISOToDateTime(std::string_view s, TDateTime& v);
