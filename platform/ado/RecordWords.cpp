// The user's words for the records and fields of the program's tables.
#include "RecordWords.h"
#include "SqliteStack.h"

#include <sqlite3.h>
#include "SqliteBound.h"
#include "Utf8.h"

namespace {

// Turns a table, a field or a row number into Chinese words a user can recognise. One process-wide
// list of table words lies behind everything here: SetRecordWords fills it, and the lookups search
// it by table name without regard to ASCII case. RecordInWords builds a name from a value the
// caller already holds, while StoredRecordInWords first reads that value from the database and
// then passes it to RecordInWords. When the words or the row are lacking, StoredRecordInWords
// falls back to the table name and row number. The list has no lock, so it must be set before
// other threads ask.
std::vector<TTableWords>& TableWordsTold() {
  static std::vector<TTableWords> tables;
  return tables;
}

const TTableWords* TableWordsOf(const String& table) {
  for (const TTableWords& t : TableWordsTold())
    if (sqlite3_stricmp(t.Table.c_str(), table.c_str()) == 0) return &t;
  return nullptr;
}

String WordsQuotedName(const String& name) {
  String q = "\"";
  // A quote inside a name is doubled, as SQL requires: a"b becomes "a""b".
  for (char c : name) q += c == '"' ? String("\"\"") : String(1, c);
  return q + "\"";
}

// A value as a record's name shows it: its first 40 characters, bytes that
// are no text and control characters by their codes.
String WordsShownValue(const String& value) {
  String text;
  for (char c : Utf8Escaped(value)) {
    // The cast keeps the bytes of Chinese characters, which are negative where char is signed,
    // from being taken for control characters. A tab becomes \x09.
    if (static_cast<unsigned char>(c) >= 0x20) {
      text += c;
      continue;
    }
    static const char hex[] = "0123456789ABCDEF";
    text += String("\\x") + hex[(c >> 4) & 15] + hex[c & 15];
  }
  // The cut comes after the escaping, so a control character uses up four of the 40 places.
  const String left = Utf8Left(text, 40);
  return left.size() < text.size() ? left + "……" : left;
}

String RecordInDatabaseTerms(const String& table, sqlite3_int64 rowid) {
  return "数据表 " + table + " 中行号为 " + std::to_string(rowid) + " 的记录";
}

// The first column of the first row a statement answers, with whether it
// answered one and whether that value is Null.
struct TWordsAnswer {
  bool Row = false, Null = true;
  String Text;
  sqlite3_int64 Int = 0;
};
TWordsAnswer AskWords(sqlite3* db, const String& sql, const std::vector<sqlite3_int64>& ints) {
  TWordsAnswer a;
  sqlite3_stmt* st = nullptr;
  // A failed prepare gives the same answer as a missing row: Row stays false.
  if (SqlitePrepare(db, sql.c_str(), -1, &st, nullptr) != SQLITE_OK) return a;
  int at = 1;
  for (sqlite3_int64 i : ints) sqlite3_bind_int64(st, at++, i);
  if (BoundStep(st) == SQLITE_ROW) {
    a.Row = true;
    // The type is asked before the text, because sqlite3_column_text may convert the value and the
    // type is undefined after that.
    a.Null = sqlite3_column_type(st, 0) == SQLITE_NULL;
    a.Int = sqlite3_column_int64(st, 0);
    if (const unsigned char* t = sqlite3_column_text(st, 0))
      a.Text.assign(reinterpret_cast<const char*>(t), size_t(sqlite3_column_bytes(st, 0)));
  }
  sqlite3_finalize(st);
  return a;
}

}  // namespace

// Replacing the list destroys the old entries, so a pointer obtained earlier from RecordWordsOf
// must not be used afterwards.
void SetRecordWords(std::vector<TTableWords> tables) { TableWordsTold() = std::move(tables); }

bool HasRecordWords(const String& table) { return TableWordsOf(table) != nullptr; }

const TTableWords* RecordWordsOf(const String& table) { return TableWordsOf(table); }

String FieldInWords(const String& table, const String& field) {
  if (const TTableWords* t = TableWordsOf(table))
    for (const auto& [name, caption] : t->Captions)
      if (sqlite3_stricmp(name.c_str(), field.c_str()) == 0) return caption;
  return field;
}

String RecordInWords(const String& table, const String& known, bool isNull) {
  const TTableWords* t = TableWordsOf(table);
  // The document's lines get no name here, since their header and place have to be read from the
  // database.
  if (!t || t->KnownBy.empty() || !t->PartOf.empty()) return String();
  const String caption = FieldInWords(table, t->KnownBy);
  if (isNull || known.empty()) return caption + "为空的" + t->Record;
  return caption + " " + WordsShownValue(known) + " 的" + t->Record;
}

String StoredRecordInWords(sqlite3* db, const String& table, sqlite3_int64 rowid) {
  const TTableWords* t = TableWordsOf(table);
  if (!t || !db) return RecordInDatabaseTerms(table, rowid);
  if (t->PartOf.empty()) {
    if (t->KnownBy.empty()) return RecordInDatabaseTerms(table, rowid);
    const TWordsAnswer a = AskWords(db, "SELECT " + WordsQuotedName(t->KnownBy) + " FROM " + WordsQuotedName(table) + " WHERE rowid = ?", {rowid});
    if (!a.Row) return RecordInDatabaseTerms(table, rowid);
    const String named = RecordInWords(table, a.Text, a.Null);
    return named.empty() ? RecordInDatabaseTerms(table, rowid) : named;
  }
  // A line: its header by the key both hold, its place by the file's
  // order of the header's lines.
  const TTableWords* header = TableWordsOf(t->PartOf);
  sqlite3_stmt* st = nullptr;
  String header_name;
  sqlite3_int64 place = 0;
  const String key = WordsQuotedName(t->PartOfKey);
  if (header && !header->KnownBy.empty() &&
      SqlitePrepare(db,
                         ("SELECT h." + WordsQuotedName(header->KnownBy) + ", h." + WordsQuotedName(header->KnownBy) +
                          " IS NULL, (SELECT count(*) FROM " + WordsQuotedName(table) + " l WHERE l." + key + " = d." + key +
                          " AND l.rowid <= d.rowid) FROM " + WordsQuotedName(table) + " d JOIN " + WordsQuotedName(t->PartOf) +
                          " h ON h." + key + " = d." + key + " WHERE d.rowid = ?")
                             .c_str(),
                         -1, &st, nullptr) == SQLITE_OK) {
    sqlite3_bind_int64(st, 1, rowid);
    if (BoundStep(st) == SQLITE_ROW) {
      const unsigned char* text = sqlite3_column_text(st, 0);
      header_name = RecordInWords(t->PartOf, text ? reinterpret_cast<const char*>(text) : "",
                                  sqlite3_column_int(st, 1) != 0);
      place = sqlite3_column_int64(st, 2);
    }
  }
  sqlite3_finalize(st);
  // Still empty when the header has no words or known field, the query failed or found no row, or
  // the header is itself a line of another table.
  if (header_name.empty()) return RecordInDatabaseTerms(table, rowid);
  return header_name + "的第 " + std::to_string(place) + " 行" + t->Record;
}
