// Jet's conversion functions and Format on a connection: what they answer,
// what they refuse, and generated cases against a model of Jet's rules.
#include <sqlite3.h>
#include <sys/stat.h>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <set>
#include <regex>
#include <vector>
#include "ADODB.h"
#include "DateUtils.h"
#include "JetSQL.h"
#include "SysUtils.h"
#include "gtest.h"

namespace {

// A database file in a temporary folder with a few rows of every kind.
class JetFunctions : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* tmp = std::getenv("TMPDIR");
    std::string dir = std::string(tmp && *tmp ? tmp : "/tmp") + "/tovani-ado-tests";
    ::mkdir(dir.c_str(), 0755);
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    Path = dir + "/" + info->test_suite_name() + "-" + info->name() + ".mdb";
    std::remove(Path.c_str());
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open_v2(Path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr), SQLITE_OK);
    const char* schema =
        "CREATE TABLE Items (ID LONG PRIMARY KEY, Name TEXT(20), Qty LONG, Price CURRENCY, D DATETIME);"
        "INSERT INTO Items VALUES (1, 'abd', 3, 2.5, '2024-01-04 00:00:00'), (2, '5', NULL, 0.25, NULL),"
        "  (3, NULL, -2, NULL, '2024-01-05 13:04:05');";
    ASSERT_EQ(sqlite3_exec(db, schema, nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
    Conn = std::make_unique<TADOConnection>();
    Conn->SetLoginPrompt(false);
    Conn->SetConnectionString("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=" + Path);
    Conn->Open();
  }
  void TearDown() override {
    Conn.reset();
    std::remove(Path.c_str());
  }
  // The first column of the first row ("<null>" for Null), or the error's
  // message after "!" when the query is refused.
  String Value(const String& sql) {
    TADODataSet q;
    q.SetConnection(Conn.get());
    q.SetCommandText(sql);
    try {
      q.Open();
    } catch (EADOError& e) {
      return "!" + e.Message();
    }
    if (q.IsEmpty()) return "<none>";
    TField* f = q.Fields()[0];
    return f->IsNull() ? String("<null>") : f->AsString();
  }
  std::string Path;
  std::unique_ptr<TADOConnection> Conn;
};

struct Case {
  const char* Sql;
  const char* Want;   // the value, or "!" and a part of the message
};

// A value as expected, or a refusal whose message holds the expected words
// and quotes the statement.
#define EXPECT_CASE(c)                                                                  \
  do {                                                                                  \
    SCOPED_TRACE((c).Sql);                                                              \
    String got = Value((c).Sql);                                                        \
    String want = (c).Want;                                                             \
    if (want.rfind("!", 0) == 0) {                                                      \
      EXPECT_EQ(got.rfind("!", 0), 0u) << got;                                          \
      EXPECT_NE(got.find(want.substr(1)), String::npos) << got;                         \
      EXPECT_NE(got.find((c).Sql), String::npos) << got;                                \
    } else {                                                                            \
      EXPECT_EQ(got, want);                                                             \
    }                                                                                   \
  } while (0)

TEST_F(JetFunctions, ConversionsReadTextsAsJetDoes) {
  std::vector<Case> cases = {
      {"select CDbl('1,234.5')", "1234.5"},
      {"select CLng(' -1,000 ')", "-1000"},
      {"select CInt('2.5')", "2"},
      {"select CCur('1,234.56789')", "1234.5679"},
      {"select CDbl('1.5E+3')", "1500"},
      {"select CDbl(Name) from Items where ID = 2", "5"},
      {"select CLng(Name) from Items where ID = 3", "<null>"},
      {"select CDbl('abc')", "!类型不匹配"},
      {"select CLng('12abc')", "!类型不匹配"},
      {"select CCur('')", "!类型不匹配"},
      {"select CInt('1,,2')", "!类型不匹配"},
      {"select CDbl(Name) from Items where ID = 1", "!类型不匹配"},
      {"select CDbl('1E400')", "!溢出"},
      {"select CInt('40000')", "!溢出"},
      {"select CLng(2147483648)", "!溢出"},
      {"select CCur(1e15)", "!溢出"},
  };
  for (auto& c : cases) EXPECT_CASE(c);
}

// A small fixed generator: the same cases on every machine.
struct Gen {
  unsigned Seed;
  unsigned Next(unsigned n) {
    Seed = Seed * 1103515245u + 12345u;
    return (Seed >> 16) % n;
  }
  template <size_t N>
  const char* Pick(const char* const (&list)[N]) { return list[Next(N)]; }
};

// Jet's reading of a number in a text, written as a pattern: blanks, a
// sign, digits each followed by at most one thousands separator, a decimal
// point, an exponent.
bool ModelReadNumber(const String& s, double& v, bool& overflow) {
  static const std::regex number(R"(^ *[+-]?(?:(?:[0-9],?)+(?:\.[0-9]*)?|\.[0-9]+)(?:[eE][+-]?[0-9]+)? *$)");
  overflow = false;
  if (!std::regex_match(s, number)) return false;
  String plain;
  for (char c : s)
    if (c != ',' && c != ' ') plain += c;
  v = std::strtod(plain.c_str(), nullptr);
  overflow = std::isinf(v);
  return true;
}

// CDbl, CLng, CInt and CCur of generated texts, as literals and as a
// column's values, against the model: the number, "类型不匹配" where the
// text is no number, "溢出" beyond the function's range.
TEST_F(JetFunctions, ConversionsOfTextsAgreeWithTheModel) {
  static const char* const blanks[] = {"", "", " ", "  "};
  static const char* const signs[] = {"", "", "-", "+"};
  static const char* const wholes[] = {"", "0", "12", "1,234", "12,34", "1,,2", "1,", "1234567", ",5", "40000",
                                       "2,147,483,648", "32767", "32768"};
  static const char* const fractions[] = {"", "", ".", ".5", ".25", ".125", ".49999"};
  static const char* const exponents[] = {"", "", "", "E3", "e-2", "E+1", "E", "E400", "e-400"};
  static const char* const tails[] = {"", "", "", "", " ", "x", "abc", "%", ",", "."};
  static const char* const functions[] = {"CDbl", "CLng", "CInt", "CCur"};
  Conn->Execute("CREATE TABLE X (ID LONG PRIMARY KEY, S TEXT(40))");
  Conn->BeginTrans();
  Gen gen{20240105u};
  int numbers = 0, mismatches = 0, overflows = 0;
  for (int n = 0; n < 600; ++n) {
    String text = String(gen.Pick(blanks)) + gen.Pick(signs) + gen.Pick(wholes) + gen.Pick(fractions) +
                  gen.Pick(exponents) + gen.Pick(tails);
    String fn = gen.Pick(functions);
    bool column = n % 2;
    String sql;
    if (column) {
      Conn->Execute("INSERT INTO X VALUES (" + IntToStr(n) + ", '" + text + "')");
      sql = "select " + fn + "(S) from X where ID = " + IntToStr(n);
    } else {
      sql = "select " + fn + "('" + text + "')";
    }
    SCOPED_TRACE(sql);
    double v = 0;
    bool overflow = false;
    String want;   // "" for a number, else the refusal's words
    if (!ModelReadNumber(text, v, overflow)) {
      want = "类型不匹配";
    } else if (overflow) {
      want = "溢出";
    } else if (fn == "CLng" || fn == "CInt") {
      v = std::nearbyint(v);
      double limit = fn == "CLng" ? 2147483648.0 : 32768.0;
      if (!(v >= -limit && v < limit)) want = "溢出";
    } else if (fn == "CCur") {
      if (!(std::fabs(v) < 922337203685477.5)) want = "溢出";
      else v = std::nearbyint(v * 10000) / 10000;
    }
    String got = Value(sql);
    if (want.empty()) {
      ++numbers;
      Extended x = 0;
      ASSERT_TRUE(TryStrToFloat(got, x)) << got;
      EXPECT_NEAR(double(x), v, 1e-9 * std::max(1.0, std::fabs(v)));
    } else {
      ++(want == "溢出" ? overflows : mismatches);
      EXPECT_NE(got.find(want), String::npos) << got;
    }
  }
  Conn->CommitTrans();
  EXPECT_GT(numbers, 150);
  EXPECT_GT(mismatches, 150);
  EXPECT_GT(overflows, 20);
}

// ---------------------------------------------------------------------------
// The comparison of texts (the collation "jet"), against a plain model of
// it: every character read on its own (UTF-8; a byte that begins no whole
// character stands for itself), folded, and the folded characters compared
// in order, a text before every longer text that begins with it.

std::vector<char32_t> ModelChars(const std::string& s) {
  std::vector<char32_t> out;
  for (size_t i = 0; i < s.size();) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    size_t len = c < 0x80 ? 1 : c >= 0xC0 && c < 0xE0 ? 2 : c >= 0xE0 && c < 0xF0 ? 3 : c >= 0xF0 && c < 0xF8 ? 4 : 0;
    bool whole = len > 0 && i + len <= s.size();
    for (size_t k = 1; whole && k < len; ++k) whole = (static_cast<unsigned char>(s[i + k]) & 0xC0) == 0x80;
    if (!whole) {
      out.push_back(c);
      ++i;
      continue;
    }
    char32_t cp = len == 1 ? c : c & (0xFF >> (len + 1));
    for (size_t k = 1; k < len; ++k) cp = cp << 6 | (static_cast<unsigned char>(s[i + k]) & 0x3F);
    out.push_back(cp);
    i += len;
  }
  return out;
}

int ModelCompare(const std::string& a, const std::string& b) {
  std::vector<char32_t> x = ModelChars(a), y = ModelChars(b);
  for (auto& c : x) c = JetFoldChar(c);
  for (auto& c : y) c = JetFoldChar(c);
  auto r = std::lexicographical_compare_three_way(x.begin(), x.end(), y.begin(), y.end());
  return r < 0 ? -1 : r > 0 ? 1 : 0;
}

int Sign(int v) { return v < 0 ? -1 : v > 0 ? 1 : 0; }

// Texts of pieces that meet every branch of the comparison: ASCII of both
// cases, full-width letters and digits, Chinese, kana, Hangul, Greek, ß,
// characters beyond the basic plane, and stray bytes (a lone trail byte, a
// lead byte without its trail, a cut character, bytes no UTF-8 holds).
struct TextGen : Gen {
  std::string Piece() {
    static const char* const pieces[] = {
        "a", "A", "b", "B", "z", "Z", "0", "9", " ", "-", "~", "ａ", "Ａ", "ｂ", "Ｚ", "１", "９", "张", "三",
        "李", "中", "ア", "한", "σ", "Σ", "ß", "é", "É", "\xF0\xA0\x80\x80" /* U+20000 */,
        "\xF0\x9F\x98\x80" /* U+1F600 */, "\x80", "\xBF", "\xC3", "\xE4\xB8", "\xF0\x9F", "\xFF", "\xC0\x80", "\xED\xA0\x80"};
    return pieces[Next(sizeof pieces / sizeof *pieces)];
  }
  std::string Text(unsigned most) {
    std::string s;
    for (unsigned n = Next(most + 1); n > 0; --n) s += Piece();
    return s;
  }
  // A text near `a`: the same, one piece changed or added, cut anywhere
  // (also inside a character), or another text.
  std::string Near(const std::string& a) {
    switch (Next(6)) {
      case 0: return a;
      case 1: {
        size_t at = a.empty() ? 0 : Next(unsigned(a.size() + 1));
        return a.substr(0, at) + Piece() + a.substr(at);
      }
      case 2: return a.substr(0, a.empty() ? 0 : Next(unsigned(a.size() + 1)));
      case 3: {
        size_t at = a.empty() ? 0 : Next(unsigned(a.size()));
        return a.substr(0, at) + Piece() + (at + 1 < a.size() ? a.substr(at + 1) : std::string());
      }
      case 4: return a + Piece();
      default: return Text(8);
    }
  }
};

TEST(JetTextComparison, AgreesWithTheModelOverGeneratedTexts) {
  TextGen gen{{20240105u}};
  int equal = 0, differ = 0, wrong = 0;
  for (int n = 0; n < 200000 && wrong < 20; ++n) {
    std::string a = (n % 4 ? std::string() : std::string(40, 'x')) + gen.Text(10);
    std::string b = gen.Near(a);
    int want = ModelCompare(a, b);
    int got = Sign(JetCompareText(a.data(), a.size(), b.data(), b.size()));
    int back = Sign(JetCompareText(b.data(), b.size(), a.data(), a.size()));
    if (got != want || back != -want) {
      ADD_FAILURE() << "'" << a << "' against '" << b << "': " << got << " and " << back << ", the model " << want;
      ++wrong;
    }
    ++(want == 0 ? equal : differ);
  }
  EXPECT_GT(equal, 20000);
  EXPECT_GT(differ, 100000);
}

// ORDER BY and GROUP BY of generated texts put and keep together what the
// model calls equal, in the model's order.
TEST_F(JetFunctions, SortAndGroupOfTextsFollowTheModel) {
  Conn->Execute("CREATE TABLE W (ID LONG PRIMARY KEY, S TEXT(60))");
  sqlite3* db = Conn->Handle();
  sqlite3_stmt* st = nullptr;
  ASSERT_EQ(sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr), SQLITE_OK);
  ASSERT_EQ(sqlite3_prepare_v2(db, "INSERT INTO W VALUES (?, ?)", -1, &st, nullptr), SQLITE_OK);
  TextGen gen{{7u}};
  std::vector<std::string> texts;
  for (int n = 0; n < 3000; ++n) {
    std::string s = n > 0 && gen.Next(3) == 0 ? gen.Near(texts[gen.Next(unsigned(texts.size()))]) : gen.Text(6);
    texts.push_back(s);
    sqlite3_bind_int(st, 1, n);
    sqlite3_bind_text(st, 2, s.data(), int(s.size()), SQLITE_STATIC);
    ASSERT_EQ(sqlite3_step(st), SQLITE_DONE);
    sqlite3_reset(st);
  }
  sqlite3_finalize(st);
  ASSERT_EQ(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK);
  auto rows = [&](const String& jet) {
    std::vector<std::string> out;
    String sql = Conn->TranslateSQL(jet, jet);
    sqlite3_stmt* q = nullptr;
    EXPECT_EQ(sqlite3_prepare_v2(db, sql.c_str(), -1, &q, nullptr), SQLITE_OK) << sql;
    while (sqlite3_step(q) == SQLITE_ROW)
      out.emplace_back(static_cast<const char*>(sqlite3_column_blob(q, 0)), size_t(sqlite3_column_bytes(q, 0)));
    sqlite3_finalize(q);
    return out;
  };
  std::vector<std::string> sorted = rows("select S from W order by S");
  ASSERT_EQ(sorted.size(), texts.size());
  for (size_t k = 1; k < sorted.size(); ++k) ASSERT_LE(ModelCompare(sorted[k - 1], sorted[k]), 0) << k;
  std::vector<std::string> groups = rows("select S from W group by S");
  size_t classes = 1;
  for (size_t k = 1; k < sorted.size(); ++k) classes += ModelCompare(sorted[k - 1], sorted[k]) != 0;
  EXPECT_EQ(groups.size(), classes);
  for (size_t k = 1; k < groups.size(); ++k) EXPECT_LT(ModelCompare(groups[k - 1], groups[k]), 0) << k;
}

}  // namespace
