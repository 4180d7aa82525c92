// TADOConnection: the connection string, the SQLite database file it names,
// commands and transactions.
#include <windows.h>
#include <sqlite3.h>
#include <algorithm>
#include <utility>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include "ADODB.h"
#include "SqliteStack.h"
#include "ADOSqlite.h"
#include "DBUtil.h"
#include "DateUtils.h"
#include "JetSQL.h"
#include "SqliteBound.h"
#include "SysUtils.h"
#include "TypInfo.h"
#include "Utf8.h"

TOVANI_IMPLEMENT_CLASS(EADOError, EDatabaseError)
TOVANI_IMPLEMENT_CLASS_FACTORY(TADOConnection, TComponent)
TOVANI_IMPLEMENT_CLASS_FACTORY(TADOCommand, TComponent)
TOVANI_IMPLEMENT_ENUM_INFO(TConnectMode, "cmUnknown", "cmRead", "cmWrite", "cmReadWrite", "cmShareDenyRead",
                           "cmShareDenyWrite", "cmShareExclusive", "cmShareDenyNone")

TOVANI_PUBLISHED(TADOConnection) {
  Property("ConnectionString", &TADOConnection::ConnectionString, &TADOConnection::SetConnectionString);
  Property("Connected", &TADOConnection::Connected, &TADOConnection::SetConnected).Default(false);
  Property("KeepConnection", &TADOConnection::KeepConnection, &TADOConnection::SetKeepConnection).Default(true);
  Property("LoginPrompt", &TADOConnection::LoginPrompt, &TADOConnection::SetLoginPrompt).Default(true);
  Property("Mode", &TADOConnection::Mode, &TADOConnection::SetMode).Default(cmUnknown);
  Property("Provider", &TADOConnection::Provider, &TADOConnection::SetProvider);
  Property("BeforeConnect", &TADOConnection::BeforeConnect);
  Property("AfterConnect", &TADOConnection::AfterConnect);
  Property("BeforeDisconnect", &TADOConnection::BeforeDisconnect);
  Property("AfterDisconnect", &TADOConnection::AfterDisconnect);
}

TOVANI_PUBLISHED(TADOCommand) {
  Property("Connection", &TADOCommand::Connection, &TADOCommand::SetConnection);
  Property("CommandText", &TADOCommand::CommandText, &TADOCommand::SetCommandText);
  Property<TParams*>("Parameters", [](TADOCommand* c) { return c->Parameters(); }, nullptr);
}

namespace {

// Why a database file could not be opened, said as the program says it;
// what the program has no words for keeps the database's own.
String OpenFailure(int rc, const String& said) {
  switch (rc & 0xFF) {
    case SQLITE_CANTOPEN: return "文件不存在或不能访问";
    case SQLITE_NOTADB: return "不是数据库文件，或者文件头已经损坏";
    case SQLITE_CORRUPT: return "文件已经损坏";
    case SQLITE_BUSY:
    case SQLITE_LOCKED: return "文件正被其他用户锁定，请稍后再试";
    case SQLITE_PERM:
    case SQLITE_READONLY:
    case SQLITE_AUTH: return "没有访问这个文件的权限";
    case SQLITE_IOERR: return "读写文件出错";
    case SQLITE_NOMEM: return "内存不足";
    default: return said;
  }
}

// Splits "a=1;b = 'x;y'" into trimmed key/value pairs.
std::vector<std::pair<String, String>> ParseConnectionString(const String& s) {
  std::vector<std::pair<String, String>> out;
  size_t i = 0, n = s.size();
  while (i < n) {
    size_t eq = s.find('=', i);
    size_t semi = s.find(';', i);
    if (eq == String::npos || (semi != String::npos && semi < eq)) {
      i = semi == String::npos ? n : semi + 1;
      continue;
    }
    String key = Trim(s.substr(i, eq - i));
    size_t v = eq + 1;
    while (v < n && s[v] == ' ') ++v;
    String value;
    if (v < n && (s[v] == '"' || s[v] == '\'')) {
      char q = s[v];
      size_t e = v + 1;
      while (e < n) {
        if (s[e] == q) {
          if (e + 1 < n && s[e + 1] == q) { value += q; e += 2; continue; }
          break;
        }
        value += s[e++];
      }
      i = s.find(';', e);
      i = i == String::npos ? n : i + 1;
    } else {
      size_t e = s.find(';', v);
      if (e == String::npos) e = n;
      value = Trim(s.substr(v, e - v));
      i = e + 1;
    }
    out.emplace_back(key, value);
  }
  return out;
}

// The program names files the Windows way ("C:\...\data.mdb"); SQLite opens
// them through the Linux file system, so Windows paths are translated by
// Wine. Linux paths pass through unchanged.
String ToUnixPath(const String& path) {
  if (path.empty() || path[0] == '/') return path;
  std::u16string w = Utf8ToUtf16(path);
  char* unix = wine_get_unix_file_name(reinterpret_cast<LPCWSTR>(w.c_str()));
  if (!unix) return path;
  String out(unix);
  HeapFree(GetProcessHeap(), 0, unix);
  return out;
}

}  // namespace

TADOConnection::TSteps::TSteps(TADOConnection* c, sqlite3_stmt* st) : FSteps(c->FBound.get(), st) {}

TADOConnection::TADOConnection(TComponent* owner) : TComponent(owner) {}

void TADOConnection::Loaded() {
  TComponent::Loaded();
  if (FStreamedConnected) {
    FStreamedConnected = false;
    Open();
  }
}

TADOConnection::~TADOConnection() {
  BeforeDisconnect = nullptr;
  AfterDisconnect = nullptr;
  try { Close(); } catch (...) {}
  for (TCustomADODataSet* ds : FDataSets) ds->FConnection = nullptr;
}

void TADOConnection::SetConnectionString(const String& v) {
  if (Connected()) Close();
  FConnectionString = v;
  for (auto& [k, val] : ParseConnectionString(v))
    if (SameText(k, "Provider")) FProvider = val;
}

String TADOConnection::ConnectionValue(const String& key) const {
  for (auto& [k, v] : ParseConnectionString(FConnectionString))
    if (SameText(k, key)) return v;
  return {};
}

void TADOConnection::SetConnected(bool v) {
  if (ComponentState().Contains(csLoading)) {
    // Connected from a form file: connect once every property is read.
    FStreamedConnected = v;
    return;
  }
  if (v) Open();
  else Close();
}

void TADOConnection::Open() {
  if (Connected()) return;
  if (BeforeConnect) BeforeConnect(this);
  String file = DataSource();
  if (file.empty()) throw EADOError("连接字符串没有指定数据库文件 (Data Source)");
  String unixPath = ToUnixPath(file);
  sqlite3* db = nullptr;
  // The file must exist: a missing database is an error, never a new file.
  // A connection and its datasets are used by one thread at a time (the
  // program's), so SQLite's own lock around every call is left out: it
  // would be taken for every column of every row read.
  int flags = (FMode == cmRead || FMode == cmShareDenyWrite ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE) |
              SQLITE_OPEN_NOMUTEX;
  // (Through the VFS that tells the bound what a statement reads of the
  // file: SqliteBound.h.)
  int rc = sqlite3_open_v2(unixPath.c_str(), &db, flags, ReadCountingVfs());
  if (rc != SQLITE_OK) {
    String msg = OpenFailure(rc, db ? sqlite3_errmsg(db) : sqlite3_errstr(rc));
    sqlite3_close(db);
    throw EADOError("不能打开数据库文件 '" + file + "': " + msg);
  }
  sqlite3_extended_result_codes(db, 0);
  sqlite3_busy_timeout(db, 2000);
  // What SQLite computes for the statements is bounded while it computes
  // it, every statement on the connection, also on a file without a tool's
  // rules (a tool may add some while the program runs).
  auto bound = std::make_unique<TStatementBound>(db, unixPath);
  // Reading the schema proves that the file is a database and not locked.
  rc = BoundExec(db, "select count(*) from sqlite_master");
  if (rc != SQLITE_OK) {
    String msg = OpenFailure(rc, sqlite3_errmsg(db));
    bound.reset();
    sqlite3_close(db);
    throw EADOError("不能打开数据库文件 '" + file + "': " + msg);
  }
  // The connection reaches its own file only: SQL a report or a caller
  // writes attaches no other database (VACUUM INTO attaches the copy it
  // writes) and does not write the schema's own records as rows.
  sqlite3_limit(db, SQLITE_LIMIT_ATTACHED, 0);
  sqlite3_db_config(db, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
  RegisterJetFunctions(db);
  {
    std::lock_guard<std::mutex> g(FCancelLock);
    FBound = std::move(bound);
    FDb = db;
  }
  FUnixPath = unixPath;
  FJetSchema = std::make_unique<TJetSchema>();
  FOpenFile = file;
  FTransLevel = 0;
  if (AfterConnect) AfterConnect(this);
}

void TADOConnection::Close() {
  if (!Connected()) return;
  if (BeforeDisconnect) BeforeDisconnect(this);
  std::vector<TCustomADODataSet*> sets = FDataSets;
  for (TCustomADODataSet* ds : sets) ds->Close();
  if (FTransLevel > 0) BoundExec(FDb, "ROLLBACK");
  FTransLevel = 0;
  FTransactionEnds.clear();   // (the datasets are closed)
  FJetSchema->Release();
  {
    std::lock_guard<std::mutex> g(FCancelLock);
    FBound.reset();
    sqlite3_close_v2(FDb);
    FDb = nullptr;
  }
  if (AfterDisconnect) AfterDisconnect(this);
}

void TADOConnection::Cancel() {
  std::lock_guard<std::mutex> g(FCancelLock);
  if (FBound) FBound->Cancel();
}

sqlite3* TADOConnection::Handle() {
  if (!FDb) Open();
  return FDb;
}

namespace {

// The tables whose auto ids have come to their end, joined by "、": SQLite
// gives a new record of a table with AUTOINCREMENT the id after the larger
// of its counter (sqlite_sequence) and its largest id, and refuses the
// record with the words of a full disk when that is past the largest
// integer. "" when no counter has come to its end.
String SpentCounters(sqlite3* db) {
  String spent;
  TSqlStatement counters;
  if (SqlitePrepare(db,
                         "SELECT s.name FROM sqlite_sequence s, sqlite_master m "
                         "WHERE m.type = 'table' AND m.name = s.name COLLATE NOCASE AND s.seq >= 9223372036854775807",
                         -1, &counters.S, nullptr) == SQLITE_OK)
    while (BoundStep(counters.S) == SQLITE_ROW)
      if (const unsigned char* name = sqlite3_column_text(counters.S, 0))
        spent += (spent.empty() ? "" : "、") + String(reinterpret_cast<const char*>(name));
  // (A table's largest id at the end spends its counter too.)
  TSqlStatement tables;
  if (SqlitePrepare(db, "SELECT name FROM sqlite_sequence WHERE seq < 9223372036854775807", -1, &tables.S,
                         nullptr) == SQLITE_OK)
    while (BoundStep(tables.S) == SQLITE_ROW) {
      const unsigned char* t = sqlite3_column_text(tables.S, 0);
      if (!t) continue;
      const String name = reinterpret_cast<const char*>(t);
      String quoted = "\"";
      for (char c : name) quoted += c == '"' ? String("\"\"") : String(1, c);
      TSqlStatement largest;
      if (SqlitePrepare(db, ("SELECT max(rowid) = 9223372036854775807 FROM " + quoted + "\"").c_str(), -1,
                             &largest.S, nullptr) == SQLITE_OK &&
          BoundStep(largest.S) == SQLITE_ROW && sqlite3_column_int(largest.S, 0))
        spent += (spent.empty() ? "" : "、") + name;
    }
  return spent;
}

}  // namespace

void TADOConnection::RaiseError(const String& sql) {
  const int code = FDb ? sqlite3_errcode(FDb) : 0;
  const int extended = FDb ? sqlite3_extended_errcode(FDb) : 0;
  // (Read before anything else is prepared on the connection.)
  const String said = FDb ? String(sqlite3_errmsg(FDb)) : String();
  // What failed to run, as SQLite ran it (the caller's text may be the
  // program's Jet SQL): the rules it computed are named from it.
  const String failed = FBound ? FBound->TakeFailure() : String();
  const String ran = failed.empty() ? sql : failed;
  // (What the bound knows of the failed statement, before the words of it
  // run statements of their own on the connection.)
  TBoundStop stopped = FBound ? FBound->Stopped() : TBoundStop::None;
  // (SQLite's allocations refused for want of stack: triggers or views
  // compiled one inside another, SqliteStack.h.)
  if (FBound && code == SQLITE_NOMEM && SqliteStackRanShort()) stopped = TBoundStop::Stack;
  // (The interrupt of Cancel may come before the bound's own look.)
  if (FBound && code == SQLITE_INTERRUPT && FBound->Cancelled()) stopped = TBoundStop::Cancel;
  String msg;
  bool triggerRule = false;
  // A refusal of one of SQLite's limits (SqliteBound.h) over what a rule
  // computes: a value too long for the connection (the rule's memory too),
  // a pattern too long, triggers run too deep.
  if (FBound && stopped == TBoundStop::None && !failed.empty()) {
    if (code == SQLITE_NOMEM) stopped = TBoundStop::Memory;
    else if (said == "too many levels of trigger recursion") stopped = TBoundStop::Depth;
    else if ((code == SQLITE_TOOBIG || said == "LIKE or GLOB pattern too complex") &&
             DescribeRules(FDb, ran.c_str()).Computed)
      stopped = code == SQLITE_TOOBIG ? TBoundStop::Memory : TBoundStop::Pattern;
  }
  if (FBound && stopped != TBoundStop::None) {
    // What the bound stopped or refused, and whose rules: a write leaves
    // nothing of its transaction, as SQLite leaves nothing of one it
    // interrupts.
    const bool writes = DescribeRules(FDb, ran.c_str()).Doing != "读取";
    msg = FBound->Said(ran, stopped);
    if (writes && !sqlite3_get_autocommit(FDb)) BoundExec(FDb, "ROLLBACK");
    FBound->ForgetStop();
  } else if (FDb && extended == SQLITE_CONSTRAINT_TRIGGER) {
    // A tool's trigger refused the write with words of its own (RAISE).
    const TRulesInWords w = DescribeRules(FDb, ran.c_str());
    const String triggers = !w.RaisingTriggers.empty() ? w.RaisingTriggers : w.Triggers;
    msg = "不符合数据库工具另加在" + (w.Table.empty() ? String("数据表") : TableInWords(FDb, w.Table)) + "上的触发器" +
          (triggers.empty() ? String() : " " + triggers) + " 的规则：“" + said + "”";
    triggerRule = true;
  } else {
    msg = FDb ? JetSqliteMessage(said, sql) : "没有连接数据库";
  }
  // A transaction SQLite ended itself is ended here too.
  if (FDb && FTransLevel > 0 && sqlite3_get_autocommit(FDb)) {
    FTransLevel = 0;
    std::vector<TTransactionEnd> undone = std::move(FTransactionEnds);
    FTransactionEnds.clear();
    std::reverse(undone.begin(), undone.end());
    RunTransactionEnds(undone, false);
  }
  if (triggerRule) throw EADOError(msg, sql, true);
  // The message is what the user reads: it never quotes the statement,
  // which is the program's, not the user's; the error keeps it apart.
  if (code == SQLITE_BUSY || code == SQLITE_LOCKED)
    throw EADOError("数据库文件 '" + FOpenFile + "' 正被其他用户锁定，请稍后再试", sql);
  // A write the file's folder does not take: SQLite keeps what a write
  // changes in a journal beside the file, made in the file's folder as the
  // write begins. Nothing was written. (A file itself read-only is said
  // below, as SQLite's words are.)
  if (FDb && FBound && FBound->Writes() && code == SQLITE_CANTOPEN) {
    const size_t slash = FOpenFile.find_last_of("\\/");
    const String folder = slash == String::npos ? String(".") : FOpenFile.substr(0, slash);
    const String name = slash == String::npos ? FOpenFile : FOpenFile.substr(slash + 1);
    const String doing = DescribeRules(FDb, ran.c_str()).Doing;
    const String why = "写入时要在数据库文件所在的文件夹 " + folder + " 中建立日志文件 " + name +
                       "-journal，但不能建立（这个文件夹是只读的，或本程序没有在其中写入的权限）";
    throw EADOError("没有" + (doing == "读取" ? String("保存") : doing) + "：" + why + "。什么也没有写入，数据库文件保持原样。" +
                        "请让这个文件夹可以写入，然后再试一次。",
                    sql);
  }
  if (code == SQLITE_FULL) {
    const String spent = SpentCounters(FDb);
    if (!spent.empty())
      throw EADOError("数据表 " + spent + " 的自动编号已经用完（计数已到最大的整数），不能再添加记录（与磁盘空间无关）。"
                      "请用数据库工具把 sqlite_sequence 中它的计数改回它已有的最大编号",
                      sql);
  }
  throw EADOError(msg, sql);
}

String TADOConnection::TranslateSQL(const String& jet, const String& shown) {
  return TranslateSQL(jet, shown, {}, TParams());
}

namespace {
// A letter for the kind of each parameter's value (see TranslateJetSQL).
String ParamKinds(const std::vector<String>& names, const TParams& params) {
  String kinds;
  kinds.reserve(names.size());
  for (const String& name : names) {
    TParam* p = params.FindParam(name);
    char k = '?';
    if (p) {
      const Variant& v = p->Value();
      switch (v.Kind()) {
        case varSmallint: case varInteger: case varShortInt: case varByte: case varWord: case varLongWord:
        case varInt64: case varBoolean:
          k = 'I';
          break;
        case varSingle: case varDouble:
          k = 'N';
          break;
        case varCurrency:
          k = 'C';
          break;
        case varDate:
          k = 'D';
          break;
        default:
          if (VarIsStr(v)) k = 'T';
          break;
      }
    }
    kinds += k;
  }
  return kinds;
}
}  // namespace

String TADOConnection::TranslateSQL(const String& jet, const String& shown, const std::vector<String>& names,
                                    const TParams& params, String* columnKinds) {
  sqlite3* db = Handle();
  FJetSchema->Refresh(db);
  String kinds = ParamKinds(names, params);
  // The same text with the same kinds of values translates the same while
  // the schema stays: the translation is made once. It is kept with the
  // kinds of its answer's columns before it ("CC?\n<sql>": the kinds hold
  // no line break).
  String key = kinds + '\n' + jet;
  if (const String* known = FJetSchema->Translation(key)) {
    const size_t end = known->find('\n');
    if (columnKinds) *columnKinds = known->substr(0, end);
    return known->substr(end + 1);
  }
  String columns;
  String sql = TranslateJetSQL(jet, shown, FJetSchema.get(), kinds, &columns);
  FJetSchema->Remember(key, columns + '\n' + sql);
  if (columnKinds) *columnKinds = std::move(columns);
  return sql;
}

void TADOConnection::RegisterDataSet(TCustomADODataSet* ds) {
  if (std::find(FDataSets.begin(), FDataSets.end(), ds) == FDataSets.end()) FDataSets.push_back(ds);
}
void TADOConnection::UnregisterDataSet(TCustomADODataSet* ds) {
  auto it = std::find(FDataSets.begin(), FDataSets.end(), ds);
  if (it != FDataSets.end()) FDataSets.erase(it);
}

void BindText(sqlite3_stmt* st, int index, const String& s, bool blob) {
  if (int64_t(s.size()) > AcceptedValueLength()) {
    // (In bytes: a value one byte too long is as many MB as the longest.)
    auto bytes = [](int64_t n) {
      String digits = std::to_string(n), grouped;
      for (size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0) grouped += ',';
        grouped += digits[i];
      }
      return grouped + " 个字节";
    };
    const int64_t longest = AcceptedValueLength();
    throw EADOError("文本或数据太长：这个值有 " + bytes(int64_t(s.size())) + "，比本程序保存的一个值最长的 " +
                        bytes(longest) + "（" + std::to_string(longest >> 20) + " MB）多 " +
                        bytes(int64_t(s.size()) - longest) + "。",
                    String());
  }
  int rc;
  if (blob) rc = sqlite3_bind_blob64(st, index, s.data(), s.size(), SQLITE_TRANSIENT);
  else if (!std::memchr(s.data(), 0, s.size())) rc = sqlite3_bind_text(st, index, s.c_str(), -1, SQLITE_TRANSIENT);
  else rc = sqlite3_bind_text64(st, index, s.data(), s.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
  // (SQLite binds Null in place of a value it does not take: the statement
  // would store Null without a word.)
  if (rc == SQLITE_TOOBIG || rc == SQLITE_NOMEM) {
    const char* sql = sqlite3_sql(st);
    throw EADOError(JetSqliteMessage(sqlite3_errstr(rc), String()), String(sql ? sql : ""));
  }
}

void BindVariant(sqlite3_stmt* st, int index, const Variant& v) {
  if (v.IsNull() || v.IsEmpty()) { sqlite3_bind_null(st, index); return; }
  switch (v.Kind()) {
    case varSmallint: case varInteger: case varShortInt: case varByte: case varWord: case varLongWord:
    case varInt64:
      sqlite3_bind_int64(st, index, v.AsInt64());
      break;
    case varBoolean:
      sqlite3_bind_int(st, index, v.AsBoolean() ? 1 : 0);
      break;
    case varSingle: case varDouble:
      sqlite3_bind_double(st, index, v.AsDouble());
      break;
    case varCurrency:
      // As an amount is stored: equal to the amount the file holds.
      BindAmount(st, index, v.AsCurrencyRaw());
      break;
    case varDate: {
      if (DateStoredAsDayNumber(v.AsDateTime())) {
        sqlite3_bind_double(st, index, v.AsDateTime());
        break;
      }
      String s = DateTimeToISO(v.AsDateTime());
      sqlite3_bind_text(st, index, s.data(), int(s.size()), SQLITE_TRANSIENT);
      break;
    }
    default:
      BindText(st, index, VarToStr(v));
      break;
  }
}

size_t BindParameters(sqlite3_stmt* st, const std::vector<String>& names, size_t first, const TParams& params,
                      const String& shown) {
  int count = sqlite3_bind_parameter_count(st);
  size_t used = 0;
  for (int i = 1; i <= count && first + used < names.size(); ++i, ++used) {
    const String& name = names[first + used];
    TParam* p = params.FindParam(name);
    // Binding Null for a parameter nobody set would answer no rows (or
    // write nulls) without a word: the caller forgot to give it a value.
    if (!p || p->Value().IsEmpty())
      throw EADOError("参数 '" + name + "' 没有给出值", shown);
    BindVariant(st, i, p->Value());
  }
  return used;
}

Integer TADOConnection::Execute(const String& commandText) {
  TParams none;
  return Execute(commandText, none);
}

namespace {
// Whether a statement's text is VACUUM of the file itself: the word, maybe
// the name of the main database, nothing else (no INTO).
bool IsPlainVacuum(const char* sql) {
  if (!sql) return false;
  std::vector<String> words;
  String word;
  for (const char* p = sql;; ++p) {
    const unsigned char c = static_cast<unsigned char>(*p);
    if (c && (std::isalnum(c) || c == '_' || c == '"' || c == '[' || c == ']' || c == '`')) {
      word += char(std::toupper(c));
      continue;
    }
    if (!word.empty()) words.push_back(word);
    word.clear();
    if (!c) break;
    if (c != ';' && !std::isspace(c)) return false;
  }
  return !words.empty() && words[0] == "VACUUM" &&
         (words.size() == 1 || (words.size() == 2 && (words[1] == "MAIN" || words[1] == "\"MAIN\"" ||
                                                      words[1] == "[MAIN]" || words[1] == "`MAIN`")));
}

// Whether translated SQL text has another statement after `tail`.
bool HasMoreStatements(const char* tail, const char* end) {
  for (; tail < end; ++tail)
    if (*tail != ';' && !std::isspace((unsigned char)*tail)) return true;
  return false;
}
}  // namespace

Integer TADOConnection::Execute(const String& commandText, const TParams& params) {
  sqlite3* db = Handle();
  TParsedSQL parsed = ParseSQLParams(commandText);
  String sql = TranslateSQL(parsed.Text, commandText, parsed.Names, params);
  const char* tail = sql.c_str();
  const char* end = tail + sql.size();
  Integer changed = 0;
  size_t nextName = 0;
  // Several statements are one unit of work: when one fails, the ones
  // before it are undone too.
  bool transaction = false;
  try {
    while (tail < end) {
      TSqlStatement st;
      const char* at = tail;
      if (SqlitePrepare(db, tail, int(end - tail), &st.S, &tail) != SQLITE_OK) RaiseError(commandText);
      // SQLite reads a text up to a NUL byte and gives the NUL as the rest
      // again and again: the translation keeps none, but the loop must end
      // whatever the text holds.
      if (tail <= at) throw EADOError("SQL 语句中有空字符 (NUL)，其后的内容无法执行", commandText.substr(0, commandText.find('\0')));
      if (!st.S) continue;   // blanks or a lone ";"
      if (!transaction && HasMoreStatements(tail, end)) {
        BeginTrans();
        transaction = true;
      }
      nextName += BindParameters(st.S, parsed.Names, nextName, params, commandText);
      // A plain VACUUM rebuilds the file itself through a scratch database
      // SQLite attaches for it: allowed that one attachment while it runs
      // (VACUUM INTO, which writes a copy elsewhere, stays refused).
      const bool vacuum = IsPlainVacuum(sqlite3_sql(st.S));
      if (vacuum) sqlite3_limit(db, SQLITE_LIMIT_ATTACHED, 1);
      int rc;
      const sqlite3_int64 total = sqlite3_total_changes64(db);
      {
        TSqlNumbers numbers;   // (SQLite turns texts into numbers and back as it runs)
        TSteps steps(this, st.S);
        while ((rc = steps.Step()) == SQLITE_ROW) {}
      }
      if (vacuum) sqlite3_limit(db, SQLITE_LIMIT_ATTACHED, 0);
      if (rc != SQLITE_DONE) RaiseError(commandText);
      // The rows the statement itself changed: SQLite counts those of the
      // last INSERT, UPDATE or DELETE, which another statement (CREATE
      // VIEW, a SELECT) leaves as they were; it changed none where the
      // connection's total did not move.
      changed = sqlite3_total_changes64(db) == total ? 0 : sqlite3_changes(db);
    }
    if (transaction) CommitTrans();
  } catch (...) {
    if (transaction) {
      try { RollbackTrans(); } catch (...) {}
    }
    throw;
  }
  return changed;
}

Integer TADOConnection::BeginTrans() {
  sqlite3* db = Handle();
  String sql = FTransLevel == 0 ? String("BEGIN") : "SAVEPOINT tovani_" + IntToStr(FTransLevel);
  if (BoundExec(db, sql.c_str()) != SQLITE_OK) RaiseError(sql);
  return ++FTransLevel;
}

void TADOConnection::CommitTrans() {
  if (FTransLevel == 0) throw EADOError("没有进行中的事务");
  String sql = FTransLevel == 1 ? String("COMMIT") : "RELEASE tovani_" + IntToStr(FTransLevel - 1);
  if (BoundExec(FDb, sql.c_str()) != SQLITE_OK) RaiseError(sql);
  --FTransLevel;
  if (FTransLevel == 0) {
    // Stored for good.
    std::vector<TTransactionEnd> ends = std::move(FTransactionEnds);
    FTransactionEnds.clear();
    if (std::exception_ptr error = RunTransactionEnds(ends, true)) {
      // An event handler raised while the caches took the commit in: the
      // commit stands, so the caller is not told it failed; the error goes
      // to the application, which shows it. Without one it is raised, as
      // nothing else would report it.
      try {
        std::rethrow_exception(error);
      } catch (...) {
        if (!ApplicationHandleException(this)) throw;
      }
    }
  } else {
    // A released savepoint's work now waits on the enclosing level.
    for (TTransactionEnd& e : FTransactionEnds) e.Level = std::min(e.Level, FTransLevel);
  }
}

void TADOConnection::RollbackTrans() {
  if (FTransLevel == 0) throw EADOError("没有进行中的事务");
  if (FTransLevel == 1) {
    BoundExec(FDb, "ROLLBACK");
  } else {
    String name = "tovani_" + IntToStr(FTransLevel - 1);
    String sql = "ROLLBACK TO " + name + "; RELEASE " + name;
    if (BoundExec(FDb, sql.c_str()) != SQLITE_OK) RaiseError(sql);
  }
  --FTransLevel;
  // The work done inside the rolled-back level is undone in the caches,
  // latest first.
  std::vector<TTransactionEnd> undone;
  for (size_t i = 0; i < FTransactionEnds.size();) {
    if (FTransactionEnds[i].Level > FTransLevel) {
      undone.push_back(std::move(FTransactionEnds[i]));
      FTransactionEnds.erase(FTransactionEnds.begin() + std::ptrdiff_t(i));
    } else {
      ++i;
    }
  }
  std::reverse(undone.begin(), undone.end());
  // (Every cache is put back, whatever a handler raises on the way.)
  if (std::exception_ptr error = RunTransactionEnds(undone, false)) std::rethrow_exception(error);
}

// Runs the callbacks of `ends` in order, every one of them even when one
// raises (an event handler run on the way), and answers the first error
// raised. One of them may close or free a dataset whose work is still to
// run here: that work is then forgotten or handed over like the work still
// waiting.
std::exception_ptr TADOConnection::RunTransactionEnds(std::vector<TTransactionEnd>& ends, bool committed) {
  FEnding.push_back(&ends);
  std::exception_ptr first;
  for (TTransactionEnd& e : ends) {
    TCustomADODataSet* owner = std::exchange(e.Owner, nullptr);
    if (!owner) continue;
    try {
      e.Done(owner, committed);
    } catch (...) {
      if (!first) first = std::current_exception();
    }
  }
  FEnding.pop_back();
  return first;
}

void TADOConnection::OnTransactionEnd(TCustomADODataSet* owner, TTransactionEndProc done) {
  if (FTransLevel == 0) {
    done(owner, true);
    return;
  }
  FTransactionEnds.push_back({FTransLevel, owner, std::move(done)});
}

void TADOConnection::ForgetTransactionEnds(const TCustomADODataSet* owner) {
  std::erase_if(FTransactionEnds, [&](const TTransactionEnd& e) { return e.Owner == owner; });
  for (std::vector<TTransactionEnd>* ends : FEnding)
    for (TTransactionEnd& e : *ends)
      if (e.Owner == owner) e.Owner = nullptr;
}

void TADOConnection::HandOverTransactionEnds(const TCustomADODataSet* from, TCustomADODataSet* to) {
  for (TTransactionEnd& e : FTransactionEnds)
    if (e.Owner == from) e.Owner = to;
  for (std::vector<TTransactionEnd>* ends : FEnding)
    for (TTransactionEnd& e : *ends)
      if (e.Owner == from) e.Owner = to;
}

// ---------------------------------------------------------------------------

void TADOCommand::SetCommandText(const String& v) {
  FCommandText = v;
  FParameters.ParseSQL(v);
}

Integer TADOCommand::Execute() {
  if (!FConnection) throw EADOError("没有指定数据连接 (Connection 或 ConnectionString)");
  return FConnection->Execute(FCommandText, FParameters);
}

// ---------------------------------------------------------------------------

bool DateTimeToStorageForm(TDateTime v, char* buf) {
  // Days 0001-01-01 to 9999-12-31 (negative days count back from
  // 1899-12-30, their time of day taken as it stands).
  if (!(v > -693594.0 && v < 2958466.0)) return false;
  // Whole seconds, a time rounding up to midnight on the next day: the
  // storage form has no fraction.
  Int64 day, secs64;
  SplitDateTime(v, 86400, day, secs64);
  int secs = int(secs64);
  if (day > 2958465) {   // the last second of 9999 stays
    day = 2958465;
    secs = 86399;
  }
  Word y, m, d;
  DecodeDate(double(day), y, m, d);
  auto put = [](char* p, int value, int width) {
    for (int i = width - 1; i >= 0; --i) {
      p[i] = char('0' + value % 10);
      value /= 10;
    }
  };
  put(buf, y, 4); buf[4] = '-'; put(buf + 5, m, 2); buf[7] = '-'; put(buf + 8, d, 2); buf[10] = ' ';
  put(buf + 11, secs / 3600, 2); buf[13] = ':'; put(buf + 14, secs / 60 % 60, 2); buf[16] = ':';
  put(buf + 17, secs % 60, 2);
  return true;
}

String DateTimeToISO(TDateTime v) {
  char buf[19];
  if (!DateTimeToStorageForm(v, buf))
    throw EADOError("'" + FloatToStr(v) + "' 不是有效的日期和时间: 日期的范围是 0001-01-01 到 9999-12-31");
  return String(buf, 19);
}

namespace {
// Days before each month in a common year.
constexpr int kDaysBefore[12] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};

// A piece of the storage form as a little-endian word (digits as '0'), and
// the mask of its separators.
constexpr uint64_t FormPattern(std::string_view p) {
  uint64_t w = 0;
  for (size_t i = 0; i < p.size(); ++i) w |= uint64_t(static_cast<unsigned char>(p[i])) << (8 * i);
  return w;
}
constexpr uint64_t FormSeparators(std::string_view p) {
  uint64_t w = 0;
  for (size_t i = 0; i < p.size(); ++i)
    if (p[i] != '0') w |= uint64_t(0xFF) << (8 * i);
  return w;
}

// The storage form itself, "YYYY-MM-DD HH:MM:SS", read without detours (it
// is read for every date of every record opened); false for any other text.
// The text is checked eight characters at a time: XOR with the form's
// pattern turns each digit into its value (0 to 9) and each separator in
// its place into 0.
bool StorageFormToDateTime(std::string_view s, TDateTime& v) {
  if (s.size() != 19) return false;
  // Three overlapping words: whole loads, no assembly of bytes.
  uint64_t a, b, c;
  std::memcpy(&a, s.data(), 8);        // "YYYY-MM-"
  std::memcpy(&b, s.data() + 8, 8);    // "DD HH:MM"
  std::memcpy(&c, s.data() + 11, 8);   // "HH:MM:SS"
  constexpr uint64_t patA = FormPattern("0000-00-"), patB = FormPattern("00 00:00"), patC = FormPattern("00:00:00");
  constexpr uint64_t sepA = FormSeparators("0000-00-"), sepB = FormSeparators("00 00:00"),
                     sepC = FormSeparators("00:00:00");
  constexpr uint64_t high = 0xF0F0F0F0F0F0F0F0ull, six = 0x0606060606060606ull;
  a ^= patA;
  b ^= patB;
  c ^= patC;
  // Every byte 0 to 9 (no high bits, and none after adding 6), the
  // separators 0.
  if ((((a | b | c) & high) | ((a + six) & high) | ((b + six) & high) | ((c + six) & high) | (a & sepA) |
       (b & sepB) | (c & sepC)) != 0)
    return false;
  // Each byte times ten plus the next: the two-digit numbers of every pair
  // at once (at most 99 a byte, so nothing carries into the next).
  auto pairs = [](uint64_t w) { return w * 10 + (w >> 8); };
  const uint64_t pa = pairs(a), pb = pairs(b), pc = pairs(c);
  auto at = [](uint64_t w, int i) { return int((w >> (8 * i)) & 0xFF); };
  int y = at(pa, 0) * 100 + at(pa, 2);
  int m = at(pa, 5);
  int d = at(pb, 0);
  int h = at(pc, 0);
  int n = at(pc, 3);
  int sec = at(pc, 6);
  static constexpr unsigned char kMonthDays[13] = {0, 31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (y < 1 || unsigned(m - 1) > 11u || h >= 24 || n >= 60 || sec >= 60) return false;
  bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
  int afterFeb = m > 2 ? 1 : 0;
  int monthDays = kMonthDays[m] + (m == 2 && leap ? 1 : 0);
  if (unsigned(d - 1) >= unsigned(monthDays)) return false;
  // As EncodeDate and EncodeTime compute them, to the same bits.
  Int64 days = d + kDaysBefore[m - 1] + (leap ? afterFeb : 0);
  Int64 py = y - 1;
  double date = double(py * 365 + py / 4 - py / 100 + py / 400 + days - DateDelta);
  // (Most stored dates are whole days: no time to work out.)
  if ((h | n | sec) == 0) {
    v = date;
    return true;
  }
  double time = ((h * 3600000.0) + n * 60000.0 + sec * 1000.0 + 0.0) / MSecsPerDay;
  // (Before 1899-12-30 the time of day counts away from zero.)
  v = date < 0 ? date - time : date + time;
  return true;
}
}  // namespace

bool ISOToDateTime(std::string_view s, TDateTime& v) {
  if (StorageFormToDateTime(s, v)) return true;
  // "YYYY-MM-DD", "YYYY-MM-DD HH:MM[:SS[.fff]]", also with "T".
  auto num = [&](size_t pos, size_t len, int& out) {
    if (pos + len > s.size()) return false;
    out = 0;
    for (size_t i = pos; i < pos + len; ++i) {
      if (s[i] < '0' || s[i] > '9') return false;
      out = out * 10 + (s[i] - '0');
    }
    return true;
  };
  int y, m, d, h = 0, n = 0, sec = 0;
  if (s.size() < 10 || !num(0, 4, y) || s[4] != '-' || !num(5, 2, m) || s[7] != '-' || !num(8, 2, d)) return false;
  TDateTime date;
  if (!TryEncodeDate(Word(y), Word(m), Word(d), date)) return false;
  double frac = 0;
  if (s.size() > 10) {
    if ((s[10] != ' ' && s[10] != 'T') || !num(11, 2, h) || s.size() < 16 || s[13] != ':' || !num(14, 2, n))
      return false;
    if (s.size() >= 19 && s[16] == ':' && !num(17, 2, sec)) return false;
    if (s.size() > 20 && s[19] == '.') {
      double scale = 0.1;
      for (size_t i = 20; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i, scale /= 10) frac += (s[i] - '0') * scale;
    }
  }
  TDateTime time;
  if (!TryEncodeTime(Word(h), Word(n), Word(sec), 0, time)) return false;
  time += frac / 86400.0;
  v = date < 0 ? date - time : date + time;
  return true;
}
