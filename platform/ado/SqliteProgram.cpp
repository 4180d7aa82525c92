// What SQLite will compute for a statement, read from what it compiled.
#include "SqliteProgram.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <unordered_map>

namespace sqliteprogram {

namespace {

enum TOpcode {
  oOther,
  // control
  oInit, oGoto, oNext, oHalt, oHaltIfNull, oReturn, oGosub, oJump, oProgram, oInitCoroutine, oEndCoroutine,
  oYield, oCondJump,
  // values
  oInteger, oInt64, oReal, oString8, oString, oBlob, oNull, oSoftNull, oVariable, oParam, oColumn, oRowid,
  oNumber,   // writes a number into p2 (NewRowid, Sequence, Count, IdxRowid, ...)
  oCopy, oSCopy, oIntCopy, oMove, oConcat, oArith, oArithAdd, oArithMultiply, oAddImm, oCast, oAffinity, oRealAffinity, oMustBeInt,
  oUnaryNum,  // p1 -> p2, a number (Not, BitNot, IsTrue, ZeroOrNull)
  oCompare,   // Eq Ne Lt Le Gt Ge ElseEq: compare p1 and p3, jump p2
  oFunction, oAggStep, oAggFinal, oAggValue, oMakeRecord, oResultRow, oInsert, oIdxInsert, oSorterInsert,
  oIdxDelete, oDelete, oSeek, oFound, oCompareRegs, oSorterData, oRowData,
  oOpenRead, oOpenWrite, oOpenPseudo,
};

const std::unordered_map<std::string, int>& Opcodes() {
  static const std::unordered_map<std::string, int> codes = [] {
    std::unordered_map<std::string, int> m = {
        {"Init", oInit}, {"Goto", oGoto}, {"Next", oNext}, {"Prev", oNext}, {"SorterNext", oNext},
        {"VNext", oNext}, {"Halt", oHalt}, {"HaltIfNull", oHaltIfNull}, {"Return", oReturn}, {"Gosub", oGosub},
        {"Jump", oJump}, {"Program", oProgram}, {"InitCoroutine", oInitCoroutine},
        {"EndCoroutine", oEndCoroutine}, {"Yield", oYield}, {"Integer", oInteger}, {"Int64", oInt64},
        {"Real", oReal}, {"String8", oString8}, {"String", oString}, {"Blob", oBlob}, {"Null", oNull},
        {"SoftNull", oSoftNull}, {"Variable", oVariable}, {"Param", oParam}, {"Column", oColumn},
        {"Rowid", oRowid}, {"NewRowid", oNumber}, {"Sequence", oNumber}, {"Count", oNumber},
        {"IdxRowid", oNumber}, {"Copy", oCopy}, {"SCopy", oSCopy}, {"IntCopy", oIntCopy}, {"Move", oMove},
        {"Concat", oConcat}, {"Add", oArithAdd}, {"Subtract", oArithAdd}, {"Multiply", oArithMultiply}, {"Divide", oArith},
        {"Remainder", oArith}, {"BitAnd", oArith}, {"BitOr", oArith}, {"ShiftLeft", oArith},
        {"ShiftRight", oArith}, {"AddImm", oAddImm}, {"Cast", oCast}, {"Affinity", oAffinity},
        {"RealAffinity", oRealAffinity}, {"MustBeInt", oMustBeInt}, {"Not", oUnaryNum}, {"BitNot", oUnaryNum},
        {"IsTrue", oUnaryNum}, {"ZeroOrNull", oUnaryNum}, {"Eq", oCompare}, {"Ne", oCompare}, {"Lt", oCompare},
        {"Le", oCompare}, {"Gt", oCompare}, {"Ge", oCompare}, {"ElseEq", oCondJump}, {"Function", oFunction},
        {"PureFunc", oFunction}, {"AggStep", oAggStep}, {"AggStep1", oAggStep}, {"AggInverse", oAggStep},
        {"AggFinal", oAggFinal}, {"AggValue", oAggValue}, {"MakeRecord", oMakeRecord},
        {"ResultRow", oResultRow}, {"Insert", oInsert}, {"IdxInsert", oIdxInsert},
        {"SorterInsert", oSorterInsert}, {"IdxDelete", oIdxDelete}, {"Delete", oDelete}, {"SeekLT", oSeek},
        {"SeekLE", oSeek}, {"SeekGE", oSeek}, {"SeekGT", oSeek}, {"IdxLE", oSeek}, {"IdxGT", oSeek},
        {"IdxLT", oSeek}, {"IdxGE", oSeek}, {"Found", oFound}, {"NotFound", oFound}, {"NoConflict", oFound},
        {"IfNoHope", oFound}, {"Compare", oCompareRegs}, {"SorterData", oSorterData}, {"RowData", oRowData},
        {"OpenRead", oOpenRead}, {"OpenWrite", oOpenWrite}, {"ReopenIdx", oOpenRead},
        {"OpenPseudo", oOpenPseudo},
    };
    // Operations that may jump to P2 and otherwise go on.
    for (const char* j : {"If", "IfNot", "IsNull", "NotNull", "Once", "IfNullRow", "IfNotOpen", "SeekRowid",
                          "NotExists", "Last", "IfSmaller", "SorterSort", "Sort", "Rewind", "RowSetRead",
                          "RowSetTest", "FkIfZero", "IfPos", "IfNotZero", "DecrJumpZero", "VFilter", "Filter",
                          "SequenceTest", "SeekScan", "IsType", "SorterCompare"})
      m.emplace(j, oCondJump);
    return m;
  }();
  return codes;
}

// Nanoseconds of a slow machine: what an operation costs beside its
// values, and what each byte of a value costs the kinds of work SQLite
// does on it.
constexpr double OpWork = 16;
constexpr double CompareByte = 1;    // comparing or searching character by character
constexpr double MemcmpByte = 0.25;  // comparing or copying runs of bytes at once
constexpr double NumberByte = 2;     // reading a number out of a text
constexpr double ScanByte = 4;       // passing over a text's characters once
constexpr double RewriteByte = 3;    // reading and writing each character (upper, hex, quote, replace)
constexpr double CountByte = 2;      // counting characters
constexpr double PatternStep = 4;    // one step of matching a LIKE or GLOB pattern
constexpr double ColumnByte = 0.5;   // reading a value out of a record
constexpr double WriteByte = 2;      // writing a record into the file's pages
constexpr double MadeByte = 3;       // a new value made: its memory taken and written
constexpr double RecordWork = 2000;
constexpr double MaxWildcards = 2000;   // nested matches of a pattern a thread's stack holds  // finding a record's place in a tree

struct TReg {
  double Bytes = 0;
  double Magnitude = 0;   // the largest number it may stand for
  bool Text = false;
  const String* Literal = nullptr;   // the text it holds, when it can only hold that
};

TReg TextReg(double bytes) { return {bytes, bytes < 16 ? std::pow(10.0, bytes) : HUGE_VAL, true, nullptr}; }
TReg NumberReg(double magnitude) { return {24, magnitude, false, nullptr}; }
TReg FromBound(const TValueBound& b) { return {b.Bytes, b.Magnitude, b.Text, nullptr}; }

TReg Merge(const TReg& a, const TReg& b) {
  TReg r;
  r.Bytes = std::max(a.Bytes, b.Bytes);
  r.Magnitude = std::max(a.Magnitude, b.Magnitude);
  r.Text = a.Text || b.Text;
  r.Literal = a.Literal && b.Literal && *a.Literal == *b.Literal ? a.Literal : nullptr;
  return r;
}

bool Grew(const TReg& before, const TReg& after) {
  return after.Bytes > before.Bytes || after.Magnitude > before.Magnitude || (after.Text && !before.Text);
}

double NumberWork(const TReg& v) { return v.Text ? NumberByte * v.Bytes : 0; }

// The registers as the program may have them at the operation being
// walked. The walk goes through the program once in order; where a
// forward jump may skip operations, what they write is merged, at the
// place the jump lands, with what the registers held at the jump (each
// write keeps, for every jump still open over it, the value it replaced),
// so that a value is the largest any path to that place gives it, without
// a copy of every register at every jump.
struct TState {
  struct TOpen {
    int LastJump = -1;   // the latest jump to the place
    std::unordered_map<int, TReg> Held;
  };
  std::vector<TReg> Regs;
  std::vector<int> Written;           // where each register was last written
  std::map<int, TOpen> Open;          // the places forward jumps land, not yet reached
  int At = 0;
  std::vector<char> ReadFirst;        // registers read before any write (what comes round, or the constants)

  const TReg& Get(int r) {
    static const TReg none;
    if (r < 0 || size_t(r) >= Regs.size()) {
      if (r >= 0 && r <= 1000000) {
        if (size_t(r) >= ReadFirst.size()) ReadFirst.resize(size_t(r) + 1, 0);
        ReadFirst[size_t(r)] = 1;
      }
      return none;
    }
    if (Written[size_t(r)] < 0) {
      if (size_t(r) >= ReadFirst.size()) ReadFirst.resize(size_t(r) + 1, 0);
      ReadFirst[size_t(r)] = 1;
    }
    return Regs[size_t(r)];
  }
  const TReg& Peek(int r) const {
    static const TReg none;
    return r >= 0 && size_t(r) < Regs.size() ? Regs[size_t(r)] : none;
  }
  void Set(int r, const TReg& v) {
    if (r < 0 || r > 1000000) return;
    if (size_t(r) >= Regs.size()) {
      Regs.resize(size_t(r) + 1);
      Written.resize(size_t(r) + 1, -1);
    }
    const int last = Written[size_t(r)];
    for (auto& [place, open] : Open)
      if (open.LastJump > last) {
        auto h = open.Held.find(r);
        if (h == open.Held.end()) open.Held.emplace(r, Regs[size_t(r)]);
        else h->second = Merge(h->second, Regs[size_t(r)]);
      }
    Regs[size_t(r)] = v;
    Written[size_t(r)] = At;
  }
  // A forward jump from the operation walked to `place`.
  void JumpTo(int place) { Open[place].LastJump = At; }
  // Arriving at `place`: what jumps to it held is merged in.
  void Arrive(int place) {
    const auto o = Open.find(place);
    if (o == Open.end()) return;
    // (A jump still open that was taken since the register's last write
    // saw what it held then, at most what it holds now: what a later write
    // replaces is kept for it.)
    for (const auto& [r, v] : o->second.Held) Regs[size_t(r)] = Merge(Regs[size_t(r)], v);
    Open.erase(o);
  }
};

String Lower(String s) {
  for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// "printf(-1)": the function's name and its number of arguments (-1: any).
void FunctionOf(const String& p4, String& name, int& args) {
  const size_t open = p4.find('(');
  name = Lower(p4.substr(0, open));
  args = open == String::npos ? -1 : std::atoi(p4.c_str() + open + 1);
}

// The conversions of a printf format: how many values they take, the
// widths and precisions written in it, and which values (counted from the
// first after the format) give a width or a precision ('*').
void FormatOf(const String& f, int& values, double& widths, std::vector<int>* starred = nullptr) {
  values = 0;
  widths = 0;
  for (size_t i = 0; i < f.size(); ++i) {
    if (f[i] != '%') continue;
    ++i;
    if (i < f.size() && f[i] == '%') continue;
    while (i < f.size() && !std::isalpha(static_cast<unsigned char>(f[i]))) {
      if (f[i] == '*') {
        if (starred) starred->push_back(values);
        ++values;
        ++i;
      } else if (std::isdigit(static_cast<unsigned char>(f[i]))) {
        size_t e = i;
        while (e < f.size() && std::isdigit(static_cast<unsigned char>(f[e]))) ++e;
        widths += std::min(std::strtod(f.substr(i, e - i).c_str(), nullptr), 1e18);
        i = e;
      } else {
        ++i;
      }
    }
    // (Length modifiers l and ll come before the conversion's letter.)
    while (i < f.size() && f[i] == 'l') ++i;
    ++values;
  }
}

}  // namespace

const TTableShape* TProgram::Shape(const String& table) const {
  for (const TTableShape& t : Tables)
    if (sqlite3_stricmp(t.Name.c_str(), table.c_str()) == 0) return &t;
  return nullptr;
}

bool TProgram::Touches(const String& table) const {
  for (const TSubProgram& p : Programs)
    for (const auto& c : p.Cursors)
      if (sqlite3_stricmp(c.second.Table.c_str(), table.c_str()) == 0) return true;
  return false;
}

bool TProgram::WritesTo(const String& table) const {
  for (const TSubProgram& p : Programs)
    for (const TOp& op : p.Ops)
      if (op.Code == oOpenWrite)
        for (const auto& c : p.Cursors)
          if (c.first == op.P1 && c.second.Index.empty() && sqlite3_stricmp(c.second.Table.c_str(), table.c_str()) == 0)
            return true;
  return false;
}

namespace {

String ColumnText(sqlite3_stmt* st, int c) {
  const unsigned char* t = sqlite3_column_text(st, c);
  return t ? String(reinterpret_cast<const char*>(t), size_t(sqlite3_column_bytes(st, c))) : String();
}

bool ShapeOf(sqlite3* db, const String& table, TTableShape& shape) {
  sqlite3_stmt* st = nullptr;
  if (sqlite3_prepare_v2(db, "SELECT name, hidden FROM pragma_table_xinfo(?1) ORDER BY cid", -1, &st, nullptr) !=
      SQLITE_OK)
    return false;
  sqlite3_bind_text(st, 1, table.c_str(), int(table.size()), SQLITE_TRANSIENT);
  shape.Name = table;
  while (sqlite3_step(st) == SQLITE_ROW) {
    const int hidden = sqlite3_column_int(st, 1);
    if (hidden == 1) continue;
    shape.Columns.push_back(ColumnText(st, 0));
    shape.Hidden.push_back(hidden);
    shape.StoredAt.push_back(hidden == 2 ? -1 : int(shape.Stored.size()));
    if (hidden != 2) shape.Stored.push_back(shape.Columns.back());
  }
  sqlite3_finalize(st);
  return !shape.Columns.empty();
}

}  // namespace

std::shared_ptr<const TProgram> TProgram::Compile(sqlite3* db, const String& sql) {
  sqlite3_stmt* st = nullptr;
  const String explain = "EXPLAIN " + sql;
  if (sqlite3_prepare_v2(db, explain.c_str(), int(explain.size()), &st, nullptr) != SQLITE_OK || !st) {
    sqlite3_finalize(st);
    return nullptr;
  }
  auto p = std::make_shared<TProgram>();
  p->Parameters = sqlite3_bind_parameter_count(st);
  const auto& codes = Opcodes();
  int last = -1;
  std::vector<std::pair<int, int>> roots;   // each program's cursors opened: cursor, root page
  std::vector<std::vector<std::pair<int, int>>> opened;
  while (sqlite3_step(st) == SQLITE_ROW) {
    const int addr = sqlite3_column_int(st, 0);
    if (addr == 0 || p->Programs.empty()) {
      // (A listing of each trigger's program follows the statement's.)
      p->Programs.emplace_back();
      opened.emplace_back();
      last = -1;
    }
    if (addr != last + 1) break;
    last = addr;
    TOp op;
    const String name = ColumnText(st, 1);
    const auto c = codes.find(name);
    op.Code = c == codes.end() ? oOther : c->second;
    op.P1 = sqlite3_column_int(st, 2);
    op.P2 = sqlite3_column_int(st, 3);
    op.P3 = sqlite3_column_int(st, 4);
    op.P4 = ColumnText(st, 5);
    op.P5 = sqlite3_column_int(st, 6);
    op.Name = name;
    TSubProgram& sub = p->Programs.back();
    if (addr == 0 && p->Programs.size() > 1 && op.P4.compare(0, 11, "-- TRIGGER ") == 0) sub.Trigger = op.P4.substr(11);
    if ((op.Code == oOpenRead || op.Code == oOpenWrite) && op.P3 == 0) opened.back().push_back({op.P1, op.P2});
    if (op.Code == oOpenWrite) p->Writes = true;
    sub.Ops.push_back(std::move(op));
  }
  sqlite3_finalize(st);
  if (p->Programs.empty()) return nullptr;
  // The tables and indexes the cursors are opened on, by their pages.
  struct TObject {
    String Name, Type, Table;
  };
  std::unordered_map<int, TObject> byRoot;
  if (sqlite3_prepare_v2(db, "SELECT rootpage, name, type, tbl_name FROM sqlite_master WHERE rootpage > 0", -1, &st,
                         nullptr) == SQLITE_OK)
    while (sqlite3_step(st) == SQLITE_ROW)
      byRoot[sqlite3_column_int(st, 0)] = {ColumnText(st, 1), ColumnText(st, 2), ColumnText(st, 3)};
  sqlite3_finalize(st);
  for (size_t i = 0; i < p->Programs.size(); ++i)
    for (auto [cursor, root] : opened[i]) {
      const auto o = byRoot.find(root);
      if (o == byRoot.end()) continue;
      TCursorOn on;
      on.Table = o->second.Table;
      if (!p->Shape(on.Table)) {
        TTableShape shape;
        if (ShapeOf(db, on.Table, shape)) p->Tables.push_back(std::move(shape));
      }
      const TTableShape* shape = p->Shape(on.Table);
      if (o->second.Type == "index") {
        on.Index = o->second.Name;
        if (sqlite3_prepare_v2(db, "SELECT cid FROM pragma_index_xinfo(?1) ORDER BY seqno", -1, &st, nullptr) ==
            SQLITE_OK) {
          sqlite3_bind_text(st, 1, on.Index.c_str(), int(on.Index.size()), SQLITE_TRANSIENT);
          while (sqlite3_step(st) == SQLITE_ROW) {
            const int cid = sqlite3_column_int(st, 0);
            on.Columns.push_back(cid < 0 || !shape || size_t(cid) >= shape->StoredAt.size()
                                     ? (cid == -1 ? -1 : -2)
                                     : shape->StoredAt[size_t(cid)]);
          }
        }
        sqlite3_finalize(st);
      }
      p->Programs[i].Cursors.push_back({cursor, std::move(on)});
    }
  return p;
}

namespace {

// The walk of one program.
struct TWalker {
  const TProgram& P;
  const TSubProgram& S;
  const TWalkInput& In;
  TReg ParentMax;           // what a trigger's program is given of the record
  double TriggerWork = 0;   // the costliest stretch of the triggers' programs
  // Results
  double Most = 0;
  int MostAt = -1;
  double Peak = 0;
  double RecordBytes = 0;   // the largest record made (what a sorter or a pseudo-table gives back)
  std::unordered_map<long long, double> Read;   // distinct values read: (cursor's table, column) or parameter

  const TCursorOn* CursorOn(int cursor) const {
    for (const auto& c : S.Cursors)
      if (c.first == cursor) return &c.second;
    return nullptr;
  }

  TReg Cap(TReg v) {
    v.Bytes = std::min(v.Bytes, In.Longest);
    Peak = std::max(Peak, v.Bytes);
    return v;
  }

  void Noted(long long key, double bytes) {
    double& b = Read[key];
    b = std::max(b, bytes);
  }

  TReg ColumnValue(int cursor, int column) {
    const TCursorOn* on = CursorOn(cursor);
    if (!on) return TextReg(std::max(RecordBytes, 24.0));
    int stored = column;
    if (!on->Index.empty()) stored = size_t(column) < on->Columns.size() ? on->Columns[size_t(column)] : -1;
    TReg v = stored == -1 ? NumberReg(9.3e18) : FromBound(In.Column(on->Table, stored));
    if (stored >= 0) {
      size_t t = 0;
      while (t < P.Tables.size() && sqlite3_stricmp(P.Tables[t].Name.c_str(), on->Table.c_str()) != 0) ++t;
      Noted((static_cast<long long>(t) << 32) | stored, v.Bytes);
    }
    return v;
  }

  // What a function's call costs and gives.
  double Call(const TOp& op, const String& f, int argc, TState& s, TReg& out) {
    auto arg = [&](int i) { return i < argc ? s.Get(op.P2 + i) : TReg{}; };
    auto is = [&](std::initializer_list<const char*> names) {
      for (const char* n : names)
        if (f == n) return true;
      return false;
    };
    double bytes = 0, numbers = 0, largest = 0, magnitude = 0;
    bool text = false;
    for (int i = 0; i < argc; ++i) {
      const TReg a = arg(i);
      bytes += a.Bytes;
      numbers += NumberWork(a);
      largest = std::max(largest, a.Bytes);
      magnitude = std::max(magnitude, a.Magnitude);
      text = text || a.Text;
    }
    const double work = OpWork * argc;
    const TReg a0 = arg(0), a1 = arg(1), a2 = arg(2);
    if (is({"length", "octet_length"})) {
      out = NumberReg(a0.Bytes);
      return work + CountByte * a0.Bytes;
    }
    if (is({"abs", "sign", "round", "ceil", "ceiling", "floor", "trunc"})) {
      out = NumberReg(a0.Magnitude);
      return work + numbers;
    }
    if (is({"sqrt", "exp", "ln", "log", "log2", "log10", "pow", "power", "mod", "pi", "acos", "asin", "atan", "atan2",
            "cos", "sin", "tan", "acosh", "asinh", "atanh", "cosh", "sinh", "tanh", "degrees", "radians", "random",
            "unicode", "typeof", "total_changes", "changes", "last_insert_rowid"})) {
      out = NumberReg(HUGE_VAL);
      return work + numbers;
    }
    if (is({"upper", "lower"})) {
      out = TextReg(a0.Bytes);
      return work + RewriteByte * a0.Bytes;
    }
    if (is({"hex"})) {
      out = TextReg(2 * a0.Bytes);
      return work + RewriteByte * a0.Bytes;
    }
    if (is({"quote"})) {
      out = TextReg(2 * a0.Bytes + 3);
      return work + RewriteByte * a0.Bytes;
    }
    if (is({"soundex"})) {
      out = TextReg(4);
      return work + ScanByte * a0.Bytes;
    }
    if (is({"substr", "substring"})) {
      // (At most the characters asked for, four bytes each.)
      out = TextReg(argc >= 3 ? std::min(a0.Bytes, 4 * std::max(a2.Magnitude, 0.0)) : a0.Bytes);
      out.Text = a0.Text;
      return work + ScanByte * a0.Bytes + numbers - NumberWork(a0);
    }
    if (is({"trim", "ltrim", "rtrim"})) {
      // (With a set of characters, each step from an end looks through it.)
      const double set = argc > 1 ? a1.Bytes : 1;
      out = TextReg(a0.Bytes);
      return work + ScanByte * a0.Bytes + CompareByte * (a0.Bytes + 1) * set;
    }
    if (is({"instr"})) {
      // (At each place along the text, a comparison of bytes the length of
      // what is looked for.)
      // (A text longer than half the other has fewer places to be
      // compared at.)
      out = NumberReg(a0.Bytes);
      const double m = std::min(a1.Bytes, a0.Bytes / 2);
      return work + ScanByte * (a0.Bytes + a1.Bytes) + MemcmpByte * (a0.Bytes - m + 1) * m;
    }
    if (is({"replace"})) {
      const double from = a1.Literal ? std::max<double>(1, double(a1.Literal->size())) : 1;
      const double made = a1.Literal && a1.Literal->empty() ? a0.Bytes : a0.Bytes + std::floor(a0.Bytes / from) * a2.Bytes;
      out = Cap(TextReg(made));
      const double m = std::min(std::max(a1.Bytes, 1.0), std::max(a0.Bytes / 2, 1.0));
      return work + MemcmpByte * (a0.Bytes - m + 1) * m + ScanByte * a0.Bytes + RewriteByte * out.Bytes;
    }
    if (is({"char"})) {
      out = TextReg(4.0 * argc);
      return work + numbers;
    }
    if (is({"zeroblob", "randomblob"})) {
      const double made = std::min(a0.Magnitude, In.Longest);
      out = {made, HUGE_VAL, true, nullptr};
      return work + numbers + ScanByte * made;
    }
    if (is({"printf", "format"})) {
      // The format's own text, each value's, and the widths and
      // precisions written in the format or taken from a value.
      double made = bytes + 32.0 * argc, taken = 0;
      if (a0.Literal) {
        int values = 0;
        double widths = 0;
        std::vector<int> starred;
        FormatOf(*a0.Literal, values, widths, &starred);
        made += widths;
        // (A '*' takes its width from the value in its place.)
        for (int k : starred) taken += std::min(arg(k + 1).Magnitude, 2147483647.0);
        // (%f of a large number writes each of its digits.)
        if (a0.Literal->find_first_of("fFeEgG") != String::npos) made += 320.0 * (argc - 1);
      } else {
        for (int i = 1; i < argc; ++i) taken += std::min(arg(i).Magnitude, 2147483647.0);
        made += 320.0 * argc;
      }
      made += taken;
      out = Cap(TextReg(made));
      // (A character repeated goes on, one at a time, past the longest
      // text, before the text is refused.)
      return work + numbers + ScanByte * (out.Bytes + std::min(taken, 4294967296.0));
    }
    if (is({"like", "glob"})) {
      out = NumberReg(1);
      // SQLite matches the rest of a pattern after each '%' or '*' one
      // call deeper: a pattern of thousands of them, met by a text that
      // matches them, would go deeper than a thread's stack. (A pattern
      // that is not written in the rule may be all wildcards.)
      double deep = a0.Bytes;
      if (a0.Literal) {
        deep = 0;
        for (char c : *a0.Literal) deep += c == (f == "like" ? '%' : '*');
      }
      if (std::min(deep, a1.Bytes) > MaxWildcards) Peak = HUGE_VAL;
      // Each place along the text may try the whole pattern.
      return work + PatternStep * (a0.Bytes + 1) * (a1.Bytes + 1) + ScanByte * a0.Bytes;
    }
    if (is({"coalesce", "ifnull", "iif", "nullif", "likely", "unlikely", "likelihood", "min", "max"})) {
      out = TextReg(largest);
      out.Magnitude = magnitude;
      out.Text = text;
      return work + CompareByte * bytes;
    }
    if (is({"json_patch"})) {
      out = Cap(TextReg(6 * bytes + 16));
      return work + ScanByte * bytes + CompareByte * a0.Bytes * a1.Bytes / 4;
    }
    if (is({"json_extract", "->", "->>", "json_valid", "json_type", "json_array_length", "json_remove"})) {
      // (What is read out of a JSON text is no longer than the text.)
      out = Cap(TextReg(bytes + 16));
      return work + ScanByte * bytes;
    }
    if (f.compare(0, 4, "json") == 0) {
      // (A character may be written as six: \u0001.)
      out = Cap(TextReg(6 * bytes + 16));
      return work + ScanByte * bytes + MadeByte * out.Bytes / 6;
    }
    if (is({"date", "time", "datetime", "julianday", "strftime", "unixepoch", "timediff"})) {
      out = Cap(TextReg(64 + 32 * bytes));
      return work + RewriteByte * bytes;
    }
    if (is({"sqlite_version", "sqlite_source_id", "sqlite_compileoption_used", "sqlite_compileoption_get",
            "sqlite_offset", "subtype"})) {
      out = TextReg(128);
      return work + ScanByte * bytes;
    }
    // A function of SQLite's not listed, or one registered on the
    // connection: taken to pass over each value and give at most all of
    // them together, doubled.
    out = Cap(TextReg(2 * bytes + 32));
    return work + RewriteByte * bytes + numbers;
  }

  // How many values a call of a function of any number of arguments
  // takes: the registers from P2 on that the operations just before it
  // (or the constants SQLite computes once) filled.
  int VariadicArgs(size_t at, const TOp& op, const String& f, const TState& s) const {
    const TReg& format = s.Peek(op.P2);
    if ((f == "printf" || f == "format") && format.Literal) {
      int values = 0;
      double widths = 0;
      FormatOf(*format.Literal, values, widths);
      return 1 + values;
    }
    int n = 0;
    for (int r = op.P2; r < op.P2 + 128; ++r) {
      bool filled = false;
      for (size_t k = at; k-- > 0 && at - k <= 256 && !filled;) filled = Writes(S.Ops[k], r);
      if (!filled) filled = s.Peek(r).Bytes > 0 || s.Peek(r).Magnitude > 0;
      if (!filled) break;
      n = r - op.P2 + 1;
    }
    return std::max(n, 1);
  }

  static bool Writes(const TOp& op, int r) {
    switch (op.Code) {
      case oInteger: case oInt64: case oReal: case oString8: case oString: case oBlob: case oVariable: case oParam:
      case oRowid: case oNumber: case oSCopy: case oIntCopy: case oUnaryNum: case oSorterData: case oRowData:
        return op.P2 == r;
      case oNull: return r >= op.P2 && r <= std::max(op.P2, op.P3);
      case oColumn: case oConcat: case oArith: case oArithAdd: case oArithMultiply: case oFunction: case oMakeRecord:
      case oAggValue:
        return op.P3 == r;
      case oCopy: return r >= op.P2 && r <= op.P2 + op.P3;
      case oMove: return r >= op.P2 && r < op.P2 + op.P3;
      default: return false;
    }
  }

  // One operation on the path's state: its work, and what it writes.
  double Step(size_t at, const TOp& op, TState& s) {
    switch (op.Code) {
      case oInteger: s.Set(op.P2, NumberReg(std::fabs(double(op.P1)))); return OpWork;
      case oInt64:
      case oReal: s.Set(op.P2, NumberReg(std::fabs(std::strtod(op.P4.c_str(), nullptr)))); return OpWork;
      case oString8:
      case oString: {
        TReg v = TextReg(double(op.P4.size()));
        v.Literal = &op.P4;
        // (A text of digits is a number to arithmetic.)
        v.Magnitude = op.P4.size() < 300 ? std::fabs(std::strtod(op.P4.c_str(), nullptr)) * 10 + 10 : HUGE_VAL;
        s.Set(op.P2, v);
        return OpWork;
      }
      case oBlob: s.Set(op.P2, {double(op.P1), HUGE_VAL, true, nullptr}); return OpWork;
      case oNull:
        for (int r = op.P2; r <= std::max(op.P2, op.P3) && r - op.P2 < 100000; ++r) s.Set(r, TReg{});
        return OpWork;
      case oSoftNull: s.Set(op.P1, TReg{}); return OpWork;
      case oVariable: {
        const TReg v = FromBound(In.Parameter(op.P1));
        Noted(-1 - static_cast<long long>(op.P1), v.Bytes);
        s.Set(op.P2, v);
        return OpWork;
      }
      case oParam: s.Set(op.P2, ParentMax); return OpWork;
      case oColumn: {
        const TReg v = ColumnValue(op.P1, op.P2);
        s.Set(op.P3, v);
        return OpWork + ColumnByte * v.Bytes;
      }
      case oRowid:
      case oNumber: s.Set(op.P2, NumberReg(9.3e18)); return OpWork;
      case oCopy:
        for (int i = 0; i <= op.P3 && i < 100000; ++i) s.Set(op.P2 + i, s.Get(op.P1 + i));
        return OpWork + MemcmpByte * s.Peek(op.P2).Bytes;
      case oSCopy: s.Set(op.P2, s.Get(op.P1)); return OpWork;
      case oIntCopy: s.Set(op.P2, NumberReg(s.Get(op.P1).Magnitude)); return OpWork;
      case oMove:
        for (int i = 0; i < op.P3 && i < 100000; ++i) {
          s.Set(op.P2 + i, s.Get(op.P1 + i));
          s.Set(op.P1 + i, TReg{});
        }
        return OpWork;
      case oConcat: {
        const TReg a = s.Get(op.P1), b = s.Get(op.P2);
        const TReg v = Cap(TextReg(a.Bytes + b.Bytes));
        s.Set(op.P3, v);
        // (Appended to where the text is, the memory grows in place.)
        return OpWork + MadeByte * (op.P3 == op.P2 ? a.Bytes : v.Bytes);
      }
      case oArith:
      case oArithAdd:
      case oArithMultiply: {
        const TReg a = s.Get(op.P1), b = s.Get(op.P2);
        const double m = op.Code == oArithAdd        ? a.Magnitude + b.Magnitude
                         : op.Code == oArithMultiply ? a.Magnitude * b.Magnitude
                         : op.Name != "ShiftLeft" && std::max(a.Magnitude, b.Magnitude) < 1e18
                             ? std::max(a.Magnitude, b.Magnitude)   // a quotient, a remainder
                             : HUGE_VAL;                            // (or bits shifted)
        s.Set(op.P3, NumberReg(m));
        return OpWork + NumberWork(a) + NumberWork(b);
      }
      case oAddImm:
      case oRealAffinity:
      case oMustBeInt: {
        const TReg a = s.Get(op.P1);
        s.Set(op.P1, NumberReg(a.Magnitude + std::fabs(double(op.P2))));
        return OpWork + NumberWork(a);
      }
      case oCast: {
        const TReg a = s.Get(op.P1);
        // (To a number: read out of a text; to a text or a blob: kept.)
        if (op.P2 >= 'C') s.Set(op.P1, NumberReg(a.Magnitude));
        else s.Set(op.P1, {std::max(a.Bytes, 24.0), a.Magnitude, true, nullptr});
        return OpWork + NumberWork(a);
      }
      case oAffinity: {
        double work = OpWork;
        for (int i = 0; i < op.P2 && i < 100000; ++i) {
          const char aff = size_t(i) < op.P4.size() ? op.P4[size_t(i)] : 'A';
          if (aff >= 'C') work += NumberWork(s.Get(op.P1 + i));
        }
        return work;
      }
      case oUnaryNum:
        // (ZeroOrNull looks only at whether its values are Null.)
        s.Set(op.P2, NumberReg(HUGE_VAL));
        return OpWork + (op.Name == "ZeroOrNull" ? 0 : NumberWork(s.Get(op.P1)));
      case oCompare: {
        const TReg a = s.Get(op.P1), b = s.Get(op.P3);
        const char aff = char(op.P5 & 0x47);
        // (Texts compared by their bytes unless a collation compares them
        // character by character.)
        const bool binary = op.P4.empty() || op.P4.compare(0, 6, "BINARY") == 0;
        return OpWork + (binary ? MemcmpByte : CompareByte) * std::min(a.Bytes, b.Bytes) +
               (aff >= 'C' ? NumberWork(a) + NumberWork(b) : 0);
      }
      case oFunction: {
        String f;
        int argc = 0;
        FunctionOf(op.P4, f, argc);
        if (argc < 0) argc = VariadicArgs(at, op, f, s);
        TReg out;
        double work = Call(op, f, argc, s, out);
        out = Cap(out);
        // (A text or blob a function gives is new memory, written: for a
        // value of megabytes, pages the system hands over one by one.)
        if (out.Text) work += MadeByte * out.Bytes;
        s.Set(op.P3, out);
        return work;
      }
      case oAggStep: {
        String f;
        int argc = 0;
        FunctionOf(op.P4, f, argc);
        if (argc < 0) argc = 1;
        double bytes = 0;
        for (int i = 0; i < argc; ++i) bytes += s.Get(op.P2 + i).Bytes;
        const bool grows = f == "group_concat" || f == "string_agg" || f.compare(0, 10, "json_group") == 0;
        TReg acc = s.Get(op.P3);
        acc = grows ? Cap(TextReg(In.Longest)) : Merge(acc, TextReg(bytes));
        s.Set(op.P3, acc);
        return OpWork + RewriteByte * bytes;
      }
      case oAggFinal: return OpWork + CompareByte * s.Get(op.P1).Bytes;
      case oAggValue: s.Set(op.P3, s.Get(op.P1)); return OpWork + CompareByte * s.Get(op.P1).Bytes;
      case oMakeRecord: {
        double bytes = 0;
        for (int i = 0; i < op.P2 && i < 100000; ++i) bytes += s.Get(op.P1 + i).Bytes + 9;
        const TReg v = Cap({bytes, HUGE_VAL, true, nullptr});
        RecordBytes = std::max(RecordBytes, v.Bytes);
        s.Set(op.P3, v);
        return OpWork + MemcmpByte * bytes;
      }
      case oResultRow: {
        double bytes = 0;
        for (int i = 0; i < op.P2 && i < 100000; ++i) bytes += s.Get(op.P1 + i).Bytes;
        return OpWork + MemcmpByte * bytes;
      }
      case oInsert:
      case oIdxInsert:
      case oSorterInsert: return RecordWork + WriteByte * s.Get(op.P2).Bytes;
      case oIdxDelete: {
        double bytes = 0;
        for (int i = 0; i < op.P3 && i < 100000; ++i) bytes += s.Get(op.P2 + i).Bytes;
        return RecordWork + CompareByte * bytes;
      }
      case oDelete: return RecordWork;
      case oSeek:
      case oFound: {
        double bytes = 0;
        const int n = op.P4.empty() ? 1 : std::max(1, std::atoi(op.P4.c_str()));
        for (int i = 0; i < n && i < 100000; ++i) bytes += s.Get(op.P3 + i).Bytes;
        return RecordWork + CompareByte * bytes;
      }
      case oCompareRegs: {
        double bytes = 0;
        for (int i = 0; i < op.P3 && i < 100000; ++i) bytes += std::min(s.Get(op.P1 + i).Bytes, s.Get(op.P2 + i).Bytes);
        return OpWork + CompareByte * bytes;
      }
      case oSorterData:
      case oRowData: s.Set(op.P2, Cap({RecordBytes, HUGE_VAL, true, nullptr})); return OpWork + CompareByte * RecordBytes;
      case oProgram: return TriggerWork;
      default: return OpWork;
    }
  }

  // The places an operation may go on to: after it, and where it jumps.
  // `checks`: whether SQLite looks at its progress handler on the jump.
  void Successors(const TOp& op, bool& falls, std::vector<int>& to, bool& checks) const {
    falls = true;
    checks = false;
    to.clear();
    switch (op.Code) {
      case oInit: falls = false; to.push_back(op.P2); break;
      case oGoto: falls = false; to.push_back(op.P2); checks = true; break;
      case oNext: to.push_back(op.P2); checks = true; break;
      case oHalt:
      case oReturn:
      case oEndCoroutine: falls = false; break;
      case oHaltIfNull: break;
      case oGosub:
      case oProgram:
      case oCondJump:
      case oCompare:
      case oSeek:
      case oFound:
      case oMustBeInt:
        if (op.P2 > 0) to.push_back(op.P2);
        break;
      case oInitCoroutine:
        if (op.P2 > 0) {
          falls = false;
          to.push_back(op.P2);
        }
        to.push_back(op.P3);
        break;
      case oJump: falls = false; to = {op.P1, op.P2, op.P3}; break;
      default: break;
    }
  }

  void Run() {
    const size_t n = S.Ops.size();
    // The work since SQLite last looked at its progress handler, along the
    // costliest path to each place, and that path's costliest operation.
    struct TPath {
      double Work = -1;   // -1: no path yet
      double Costliest = -1;
      int CostliestAt = -1;
    };
    std::vector<TPath> arriving(n);
    std::vector<TReg> carried;   // what the registers held at the end of the last round
    // The constants SQLite computes once, at the end of the program where
    // its first operation jumps.
    if (n > 0 && S.Ops[0].Code == oInit)
      for (size_t i = size_t(std::max(S.Ops[0].P2, 1)); i < n; ++i)
        for (int r : {S.Ops[i].P1, S.Ops[i].P2, S.Ops[i].P3})
          if (r >= 0 && r <= 1000000 && Writes(S.Ops[i], r)) {
            if (size_t(r) >= Constant.size()) Constant.resize(size_t(r) + 1, 0);
            Constant[size_t(r)] = 1;
          }
    for (int round = 0; round < 3; ++round) {
      TState s;
      // What comes round a loop, and the constants SQLite computes once
      // at the end of the program: read before they are written.
      // (Those read before they were written last round, and every
      // constant: which registers a call reads may itself depend on one,
      // a printf's format.)
      if (round > 0)
        for (size_t r = 0; r < carried.size(); ++r)
          if ((r < FirstRead.size() && FirstRead[r]) || (r < Constant.size() && Constant[r])) {
            s.Set(int(r), carried[r]);
            s.Written[r] = -1;
          }
      for (auto& a : arriving) a = TPath{};
      TPath cur;
      cur.Work = 0;
      bool falls = true;
      std::vector<int> to;
      for (size_t i = 0; i < n; ++i) {
        s.At = int(i);
        s.Arrive(int(i));
        TPath p = falls ? cur : TPath{};
        if (arriving[i].Work > p.Work) p = arriving[i];
        if (p.Work < 0) p = TPath{0, -1, -1};   // reached by a jump back only
        const TOp& op = S.Ops[i];
        const double work = Step(i, op, s);
        p.Work += work;
        // (What names a rule is an operation of the rule's, not the
        // reading or writing of the record.)
        const bool ruleOp = op.Code != oColumn && op.Code != oResultRow && op.Code != oMakeRecord &&
                            op.Code != oInsert && op.Code != oIdxInsert && op.Code != oSorterInsert &&
                            op.Code != oCopy && op.Code != oSCopy && op.Code != oVariable && op.Code != oAffinity;
        if (ruleOp && work > p.Costliest) {
          p.Costliest = work;
          p.CostliestAt = int(i);
        }
        if (p.Work > Most) {
          Most = p.Work;
          MostAt = p.CostliestAt;
        }
        bool checks = false;
        Successors(op, falls, to, checks);
        for (int t : to) {
          if (t <= int(i) || size_t(t) >= n) continue;
          s.JumpTo(t);
          const TPath j = checks ? TPath{0, -1, -1} : p;
          if (j.Work > arriving[size_t(t)].Work) arriving[size_t(t)] = j;
        }
        cur = p;
      }
      bool grew = false;
      if (s.Regs.size() > carried.size()) carried.resize(s.Regs.size());
      if (round == 0) FirstRead = s.ReadFirst;
      for (size_t r = 0; r < s.Regs.size(); ++r) {
        if (round > 0 && (r >= s.ReadFirst.size() || !s.ReadFirst[r])) continue;
        if (round == 0 ? true : Grew(carried[r], s.Regs[r])) {
          if (round > 0) grew = true;
          carried[r] = round >= 1 ? Merge(Merge(carried[r], s.Regs[r]), TextReg(In.Longest)) : s.Regs[r];
        }
      }
      if (round > 0 && !grew) break;
    }
  }
  std::vector<char> FirstRead, Constant;
};

// The rule the operation at `at` computes a part of: the registers it
// writes followed on to where SQLite uses what they became (a CHECK's
// halt, a record of the table or of an index, a row of the statement).
String RuleOf(const TProgram& p, const TSubProgram& s, int at) {
  if (!s.Trigger.empty()) return "触发器 " + s.Trigger;
  if (at < 0) return "规则";
  std::vector<char> tainted;
  auto taint = [&](int r) {
    if (r < 0 || r > 1000000) return;
    if (size_t(r) >= tainted.size()) tainted.resize(size_t(r) + 1, 0);
    tainted[size_t(r)] = 1;
  };
  auto is = [&](int r) { return r >= 0 && size_t(r) < tainted.size() && tainted[size_t(r)]; };
  auto anyOf = [&](int from, int count) {
    for (int i = 0; i < count && i < 100000; ++i)
      if (is(from + i)) return true;
    return false;
  };
  auto cursorOn = [&](int cursor) -> const TCursorOn* {
    for (const auto& c : s.Cursors)
      if (c.first == cursor) return &c.second;
    return nullptr;
  };
  // The registers of the record a write makes of the table's columns:
  // its stored columns, then those computed when read.
  int recordAt = -1, stored = 0;
  const TTableShape* written = nullptr;
  for (size_t i = 1; i < s.Ops.size() && !written; ++i)
    if (s.Ops[i].Code == oInsert)
      if (const TCursorOn* on = cursorOn(s.Ops[i].P1); on && on->Index.empty())
        for (size_t k = i; k-- > 0 && i - k < 64;)
          if (s.Ops[k].Code == oMakeRecord && s.Ops[k].P3 == s.Ops[i].P2) {
            written = p.Shape(on->Table);
            recordAt = s.Ops[k].P1;
            stored = s.Ops[k].P2;
            break;
          }
  auto column = [&](int r) -> String {
    if (!written || recordAt < 0 || r < recordAt || r >= recordAt + int(written->Columns.size())) return String();
    const int k = r - recordAt;
    if (k < stored) {
      if (size_t(k) >= written->Stored.size()) return String();
      const String& name = written->Stored[size_t(k)];
      for (size_t c = 0; c < written->Columns.size(); ++c)
        if (written->Columns[c] == name) return written->Hidden[c] == 3 ? "公式字段 " + name : "默认值（字段 " + name + "）";
      return String();
    }
    int n = k - stored;
    for (size_t c = 0; c < written->Columns.size(); ++c)
      if (written->Hidden[c] == 2 && n-- == 0) return "公式字段 " + written->Columns[c];
    return String();
  };
  const TOp& first = s.Ops[size_t(at)];
  for (int r = 0; r <= 1000000 && r <= std::max({first.P1, first.P2, first.P3}) + 1; ++r)
    if (TWalker::Writes(first, r)) {
      taint(r);
      if (String c = column(r); !c.empty()) return c;
    }
  if (first.Code == oAffinity || first.Code == oCast || first.Code == oAddImm) taint(first.P1);
  bool decided = false;   // a jump on a tainted value: the next halt is the rule's
  int recordFrom = -1;    // the registers of the record a tainted value went into
  for (size_t i = size_t(at) + 1; i < s.Ops.size() && i < size_t(at) + 4000; ++i) {
    const TOp& op = s.Ops[i];
    bool reads = false;
    switch (op.Code) {
      case oCompare: reads = is(op.P1) || is(op.P3); break;
      case oCondJump:
      case oHaltIfNull: reads = is(op.P1) || is(op.P3); break;
      case oConcat:
      case oArith:
      case oArithAdd:
      case oArithMultiply: reads = is(op.P1) || is(op.P2); break;
      case oCopy: reads = anyOf(op.P1, op.P3 + 1); break;
      case oSCopy:
      case oIntCopy:
      case oUnaryNum:
      case oAggValue: reads = is(op.P1); break;
      case oMove: reads = anyOf(op.P1, op.P3); break;
      case oFunction: reads = anyOf(op.P2, 16); break;
      case oMakeRecord:
        if (anyOf(op.P1, op.P2)) {
          reads = true;
          for (int k = 0; k < op.P2 && recordFrom < 0; ++k)
            if (is(op.P1 + k)) recordFrom = k;
        }
        break;
      case oResultRow:
        for (int k = 0; k < op.P2; ++k)
          if (is(op.P1 + k)) {
            if (size_t(k) < p.ResultNames.size()) return "公式字段 " + p.ResultNames[size_t(k)];
            return "公式字段";
          }
        break;
      case oIdxInsert:
      case oIdxDelete:
      case oSeek:
      case oFound:
        if (op.Code == oIdxInsert ? is(op.P2) : op.Code == oIdxDelete ? anyOf(op.P2, op.P3) : anyOf(op.P3, 8))
          if (const TCursorOn* on = cursorOn(op.P1); on && !on->Index.empty()) return "索引 " + on->Index;
        break;
      case oInsert:
        if (is(op.P2)) {
          const TCursorOn* on = cursorOn(op.P1);
          const TTableShape* shape = on ? p.Shape(on->Table) : nullptr;
          if (shape && recordFrom >= 0 && size_t(recordFrom) < shape->Stored.size()) {
            const String& column = shape->Stored[size_t(recordFrom)];
            for (size_t c = 0; c < shape->Columns.size(); ++c)
              if (shape->Columns[c] == column)
                return shape->Hidden[c] == 3 ? "公式字段 " + column : "默认值（字段 " + column + "）";
          }
          return "公式字段";
        }
        break;
      case oHalt:
        if (decided && (op.P5 & 0xFF) == 3) return "检查约束 " + op.P4;
        break;
      default: break;
    }
    if (!reads) continue;
    if (op.Code == oCompare || op.Code == oCondJump) decided = true;
    for (int r = 0; r <= 1000000 && r <= std::max({op.P1, op.P2, op.P3}) + 1; ++r)
      if (TWalker::Writes(op, r)) {
        taint(r);
        if (String c = column(r); !c.empty()) return c;
      }
    if (op.Code == oAffinity || op.Code == oCast) taint(op.P1);
  }
  // A column the write computes, from the operations after it.
  for (size_t i = size_t(at) + 1; i < s.Ops.size() && i < size_t(at) + 100000; ++i) {
    const TOp& op = s.Ops[i];
    if (op.Code == oHalt || op.Code == oMakeRecord) break;
    if (op.Code == oCopy || op.Code == oSCopy || op.Code == oVariable || op.Code == oColumn || op.Code == oNull)
      continue;
    for (int r : {op.P2, op.P3})
      if (TWalker::Writes(op, r))
        if (String c = column(r); c.compare(0, 12, "公式字段") == 0) return c;
  }
  // The first place after it where SQLite uses what a rule gave.
  for (size_t i = size_t(at) + 1; i < s.Ops.size(); ++i) {
    const TOp& op = s.Ops[i];
    if (op.Code == oHalt && (op.P5 & 0xFF) == 3) return "检查约束 " + op.P4;
    if (op.Code == oIdxInsert || op.Code == oIdxDelete)
      if (const TCursorOn* on = cursorOn(op.P1); on && !on->Index.empty()) return "索引 " + on->Index;
    if (op.Code == oResultRow) {
      for (int k = 0; k < op.P2 && size_t(k) < p.ResultNames.size(); ++k)
        for (const TTableShape& t : p.Tables)
          for (size_t c = 0; c < t.Columns.size(); ++c)
            if (t.Hidden[c] == 2 && t.Columns[c] == p.ResultNames[size_t(k)]) return "公式字段 " + t.Columns[c];
      return "公式字段";
    }
    if (op.Code == oInsert || op.Code == oHalt) break;
  }
  return "规则";
}

}  // namespace

TWalkCost Walk(const TProgram& program, const TWalkInput& input) {
  TWalkCost out;
  // The triggers' programs first: a statement's program runs each as one
  // of its operations, given the values of the record it writes.
  double parentMax = 0;
  for (const TTableShape& t : program.Tables)
    for (size_t c = 0; c < t.Stored.size(); ++c) parentMax = std::max(parentMax, input.Column(t.Name, int(c)).Bytes);
  for (int i = 1; i <= program.Parameters; ++i) parentMax = std::max(parentMax, input.Parameter(i).Bytes);
  std::unordered_map<long long, double> read;
  double triggers = 0;
  String triggerWhat;
  for (size_t i = 1; i < program.Programs.size(); ++i) {
    TWalker w{program, program.Programs[i], input};
    w.ParentMax = TextReg(parentMax);
    w.ParentMax.Magnitude = HUGE_VAL;
    w.Run();
    out.Peak = std::max(out.Peak, w.Peak);
    if (w.Most > triggers) {
      triggers = w.Most;
      triggerWhat = "触发器 " + program.Programs[i].Trigger;
    }
  }
  TWalker w{program, program.Programs[0], input};
  w.TriggerWork = triggers;
  w.Run();
  out.Work = w.Most;
  out.Peak = std::max(out.Peak, w.Peak);
  for (const auto& r : w.Read) out.Read += r.second;
  if (w.MostAt >= 0 && program.Programs[0].Ops[size_t(w.MostAt)].Code == oProgram) out.What = triggerWhat;
  else out.What = RuleOf(program, program.Programs[0], w.MostAt);
  return out;
}

}  // namespace sqliteprogram
