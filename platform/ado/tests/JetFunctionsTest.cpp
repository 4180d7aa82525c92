// Jet's conversion functions and Format on a connection: what they answer,
// what they refuse, and generated cases against a model of Jet's rules.
#include <sqlite3.h>
#include <sys/stat.h>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <regex>
#include <vector>
#include "ADODB.h"
#include "DateUtils.h"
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
  EXPECT_GT(numbers, 150);
  EXPECT_GT(mismatches, 150);
  EXPECT_GT(overflows, 20);
}

}  // namespace
