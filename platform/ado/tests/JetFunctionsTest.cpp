// Jet's conversion functions and Format on a connection: what they answer,
// what they refuse, and generated cases against a model of Jet's rules.
#include <sqlite3.h>
#include <sys/stat.h>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <regex>
#include <vector>
#include "ADODB.h"
#include "DateUtils.h"
#include "JetModelLog.h"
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
// and does not quote the statement.
#define EXPECT_CASE(c)                                                                  \
  do {                                                                                  \
    SCOPED_TRACE((c).Sql);                                                              \
    String got = Value((c).Sql);                                                        \
    String want = (c).Want;                                                             \
    if (want.rfind("!", 0) == 0) {                                                      \
      EXPECT_EQ(got.rfind("!", 0), 0u) << got;                                          \
      EXPECT_NE(got.find(want.substr(1)), String::npos) << got;                         \
      EXPECT_EQ(got.find((c).Sql), String::npos) << got;                                \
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
      // Texts of more digits than a double holds are read from their own
      // digits, to the ends of each range.
      {"select CCur('18518590000.960451')", "18518590000.9605"},
      {"select CCur('36774317166.049149')", "36774317166.0491"},
      {"select CCur('922337203685477.5808')", "!溢出"},
      {"select CLng('2147483647.4999999')", "2147483647"},
      {"select CLng('-2147483648.5')", "-2147483648"},
      {"select CLng('2147483647.5')", "!溢出"},
      {"select CInt('2.5000000000000001')", "3"},
      {"select CInt('-32768.4999999999999999')", "-32768"},
      {"select CLng('1E400')", "!溢出"},
      // Numbers are written from their exact value, rounded once.
      {"select CStr(1.791759469228055)", "1.79175946922805"},
      {"select CStr(0.1 + 0.2)", "0.3"},
  };
  for (auto& c : cases) EXPECT_CASE(c);
}

TEST_F(JetFunctions, FormatIsJetsFormat) {
  std::vector<Case> cases = {
      // Number pictures.
      {"select Format(0.5, '0%')", "50%"},
      {"select Format(1234.5, '#,##0.00')", "1,234.50"},
      {"select Format('1234.5', '#,##0.00')", "1,234.50"},
      {"select Format('1,234.5', '0.0')", "1234.5"},
      {"select Format(1234567, '#,##0,')", "1,235"},
      {"select Format(-5, '0;(0)')", "(5)"},
      {"select Format(-5, '0.0')", "-5.0"},
      {"select Format(0, '0;(0);\"零\"')", "零"},
      {"select Format(Null, '0;0;0;\"无\"')", "无"},
      {"select Format(Null, '0.00')", "<null>"},
      {"select Format(1, '#.##')", "1."},
      {"select Format(12.5, '.00')", "12.50"},
      {"select Format(1234.5, '0.00E+00')", "1.23E+03"},
      {"select Format(0.00012, '0.0E-0')", "1.2E-4"},
      {"select Format(123456789012345678, '#,##0')", "123,456,789,012,345,678"},
      {"select Format(12, '\\0#')", "012"},
      {"select Format(1, '%s%n%d')", "%s%n%d"},
      {"select Format('abc', '0.00')", "abc"},
      {"select Format(#2024-03-15#, '0')", "45366"},
      {"select Format(Price, '0.00') from Items where ID = 2", "0.25"},
      // Named formats.
      {"select Format(1234.5, 'General Number')", "1234.5"},
      {"select Format(1234.5, 'Currency')", "￥1,234.50"},
      {"select Format(-1234.5, 'Currency')", "￥-1,234.50"},
      {"select Format(1234.5, 'Fixed')", "1234.50"},
      {"select Format(1234.5, 'standard')", "1,234.50"},
      {"select Format(0.1234, 'Percent')", "12.34%"},
      {"select Format(1234.5, 'Scientific')", "1.23E+03"},
      {"select Format(1, 'Yes/No') & Format(0, 'Yes/No')", "是否"},
      {"select Format(-1, 'True/False') & Format(0, 'On/Off')", "真关"},
      {"select Format(D, 'General Date') from Items where ID = 3", "2024-01-05 13:04:05"},
      {"select Format(D, 'Long Date') from Items where ID = 3", "2024年1月5日"},
      {"select Format(D, 'Medium Date') from Items where ID = 3", "24-01-05"},
      {"select Format(D, 'Short Date') from Items where ID = 3", "2024-01-05"},
      {"select Format(D, 'Long Time') from Items where ID = 3", "13:04:05"},
      {"select Format(D, 'Medium Time') from Items where ID = 3", "01:04 下午"},
      {"select Format(D, 'Short Time') from Items where ID = 3", "13:04"},
      {"select Format(0.5, 'General Date')", "12:00:00"},
      {"select Format(D) from Items where ID = 1", "2024-01-04"},
      // Date pictures.
      {"select Format(#2024-03-15 13:04:05#, 'q w ww y')", "1 6 11 75"},
      {"select Format(#2024-03-15#, 'dddd mmmm; ddd mmm')", "星期五 三月; 周五 3月"},
      {"select Format(#2024-03-15 13:04:05#, 'hh:mm:ss')", "13:04:05"},
      {"select Format(#2024-03-15 13:04:05#, 'h AM/PM, hh:nn AMPM')", "1 PM, 01:04 下午"},
      {"select Format(#2024-03-15#, 'yyyy/m/d')", "2024-3-15"},
      {"select Format(#2024-03-15#, 'yyyy\"年\"m\"月\"')", "2024年3月"},
      {"select Format(45366, 'yyyy-mm-dd')", "2024-03-15"},
      // Text pictures.
      {"select Format('abc', '>')", "ABC"},
      {"select Format('ab', '@@@@') & '|' & Format('ab', '!@@@@') & '|'", "  ab|ab  |"},
      {"select Format('abcde', '@@@') & Format('ab', '&&&&')", "abcdeab"},
      {"select Format(12, '(@@@)')", "( 12)"},
      {"select Format('', '@;\"空\"') & Format(Null, '@;\"空\"')", "空空"},
      {"select Format(Name, '>@') from Items where ID = 1", "ABD"},
      // Refused.
      {"select Format(5, Null)", "!无效使用 Null"},
      {"select Format(1E10, 'yyyy')", "!溢出"},
  };
  for (auto& c : cases) EXPECT_CASE(c);
}

// Pictures as long as a query holds are written in time and space that
// grow with them: a long run of date letters is read six at a time, each %
// adds two digits.
TEST_F(JetFunctions, LongPicturesTakeTimeAndSpaceInProportion) {
  const size_t n = 1 << 20;
  String days = Value("select Format(#2024-03-15#, '" + String(n, 'd') + "')");
  String six = "2024年3月15日";
  EXPECT_EQ(days.size(), n / 6 * six.size() + String("星期五").size());
  EXPECT_EQ(days.substr(0, six.size()), six);
  String percent = Value("select Format(1.5, '0" + String(n / 4, '%') + "')");
  ASSERT_EQ(percent.size(), 1 + n / 2 + n / 4);   // 1.5E+524288 and the signs
  EXPECT_EQ(percent.substr(0, 3), "150");
  String text = Value("select Format('ab', '" + String(n, '@') + "')");
  ASSERT_EQ(text.size(), n);
  EXPECT_EQ(text.substr(n - 3), " ab");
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
    LogJetCase(sql, got);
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

// The exact value of a number text of the model's syntax (ModelReadNumber)
// times 10^scale, rounded to a whole number half to even, written out
// with its sign; "" where it has more than 40 digits.
std::string ModelScaled(const std::string& text, int scale) {
  std::string digits;
  long exponent = scale;
  bool negative = false, point = false;
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '-') negative = true;
    if (c == '.') point = true;
    if (c >= '0' && c <= '9') {
      digits += c;
      if (point) --exponent;
    }
    if (c == 'e' || c == 'E') {
      exponent += std::atol(text.c_str() + i + 1);
      break;
    }
  }
  digits.erase(0, std::min(digits.find_first_not_of('0'), digits.size()));
  std::string whole, fraction;
  if (exponent >= 0) {
    if (!digits.empty()) whole = digits + std::string(size_t(std::min(exponent, 100L)), '0');
  } else {
    long cut = long(digits.size()) + exponent;
    whole = cut > 0 ? digits.substr(0, size_t(cut)) : "";
    fraction = cut > 0 ? digits.substr(size_t(cut)) : std::string(size_t(-cut), '0') + digits;
  }
  if (whole.size() > 40) return "";
  bool up = false;
  if (!fraction.empty() && fraction[0] != '5') up = fraction[0] > '5';
  else if (!fraction.empty())
    up = fraction.find_first_not_of('0', 1) != std::string::npos || (!whole.empty() && (whole.back() - '0') % 2 == 1);
  if (up) {
    size_t k = whole.size();
    while (k > 0 && whole[k - 1] == '9') whole[--k] = '0';
    if (k == 0) whole.insert(whole.begin(), '1');
    else ++whole[k - 1];
  }
  if (whole.empty()) whole = "0";
  return (negative && whole != "0" ? "-" : "") + whole;
}

// Whether a whole number of ModelScaled lies within [lo, hi].
bool ModelWithin(const std::string& whole, long long lo, long long hi) {
  if (whole.empty() || whole.size() > 20) return false;
  __int128 v = 0;
  for (char c : whole)
    if (c != '-') v = v * 10 + (c - '0');
  if (whole[0] == '-') v = -v;
  return v >= lo && v <= hi;
}

// Texts of more digits than a double holds (whole parts at the ends of
// each range, fractions a hair off a half, exponents), and numbers of 17
// digits written back by CStr: the conversions read the text's own digits
// and round once, CStr writes the exact value rounded once to 15 digits.
// The answers as SQLite gives them, compared exactly with the model's.
TEST_F(JetFunctions, ConversionsOfTextsOfManyDigitsAgreeWithTheExactModel) {
  static const char* const wholes[] = {"0", "2", "32767", "32768", "2147483647", "2,147,483,647", "2147483648",
                                       "922337203685477", "922337203685478", "18518590000", "", "123456789012345678"};
  static const char* const functions[] = {"CLng", "CInt", "CCur", "CDbl"};
  // The first value as SQLite gives it: a number as %.17g, or "!" and the
  // error.
  auto raw = [&](const String& jet) {
    String sql;
    try {
      sql = Conn->TranslateSQL(jet, jet);
    } catch (EADOError& e) {
      return "!" + e.Message();
    }
    sqlite3* db = Conn->Handle();
    sqlite3_stmt* q = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &q, nullptr) != SQLITE_OK) return "!" + String(sqlite3_errmsg(db));
    String out;
    if (sqlite3_step(q) != SQLITE_ROW) {
      out = "!" + String(sqlite3_errmsg(db));
    } else if (sqlite3_column_type(q, 0) == SQLITE_FLOAT) {
      char buf[40];
      std::snprintf(buf, sizeof buf, "%.17g", sqlite3_column_double(q, 0));
      out = buf;
    } else {
      out = reinterpret_cast<const char*>(sqlite3_column_text(q, 0));
    }
    sqlite3_finalize(q);
    return out;
  };
  auto g17 = [](double v) {
    char buf[40];
    std::snprintf(buf, sizeof buf, "%.17g", v);
    return String(buf);
  };
  Gen gen{20240612u};
  int exact = 0, overflows = 0;
  for (int n = 0; n < 800; ++n) {
    String text = gen.Next(4) == 0 ? "-" : "";
    String whole = gen.Pick(wholes);
    text += whole;
    if (whole.empty() || gen.Next(3) != 0) {
      // A fraction of up to 25 digits: any, or one just off a half.
      text += ".";
      unsigned length = 1 + gen.Next(25), form = gen.Next(4);
      for (unsigned k = 0; k < length; ++k) {
        char d = char('0' + gen.Next(10));
        if (form == 1) d = k == 0 ? '5' : k + 1 == length ? char('0' + gen.Next(2)) : '0';
        if (form == 2) d = k == 0 ? '4' : '9';
        text += d;
      }
      if (form == 3 && length > 4) text[text.size() - length + 4] = '5';   // a half at the fourth decimal
    }
    if (gen.Next(5) == 0) text += gen.Next(2) ? "E-3" : "e+2";
    String fn = gen.Pick(functions);
    String sql = "select " + fn + "('" + text + "')", want;
    if (fn == "CDbl") {
      String plain;
      for (char c : text)
        if (c != ',') plain += c;
      want = g17(std::strtod(plain.c_str(), nullptr));
    } else if (fn == "CCur") {
      std::string scaled = ModelScaled(text, 4);
      if (!ModelWithin(scaled, INT64_MIN, INT64_MAX)) {
        want = "!溢出";
      } else {
        bool negative = scaled[0] == '-';
        std::string d = negative ? scaled.substr(1) : scaled;
        d.insert(0, std::string(d.size() < 5 ? 5 - d.size() : 0, '0'));
        d.insert(d.size() - 4, ".");
        // The answer's amount with all its digits: the double nearest to
        // it, or its text where that double would not read back as it
        // (from 2^50 ten-thousandths on).
        const bool large = ModelWithin(scaled, INT64_MIN, -(int64_t(1) << 50)) ||
                           ModelWithin(scaled, int64_t(1) << 50, INT64_MAX);
        want = large ? String((negative ? "-" : "") + d) : g17(std::strtod(((negative ? "-" : "") + d).c_str(), nullptr));
      }
    } else {
      std::string whole = ModelScaled(text, 0);
      bool within = fn == "CLng" ? ModelWithin(whole, INT32_MIN, INT32_MAX) : ModelWithin(whole, -32768, 32767);
      want = within ? String(whole) : String("!溢出");
    }
    // A number of 17 digits written back.
    if (n % 4 == 3) {
      String digits = IntToStr(Integer(1 + gen.Next(9))) + ".";
      for (int k = 0; k < 16; ++k) digits += char('0' + gen.Next(10));
      int power = int(gen.Next(40)) - 20;
      String literal = digits + "E" + (power < 0 ? "-" : "+") + IntToStr(std::abs(power));
      double v = std::strtod(literal.c_str(), nullptr);
      char rounded[40];
      std::snprintf(rounded, sizeof rounded, "%.14e", v);   // the exact value rounded once
      sql = "select CStr(" + literal + ")";
      want = g17(std::strtod(rounded, nullptr));
      String got = raw(sql);
      LogJetCase(sql, got);
      SCOPED_TRACE(sql);
      EXPECT_EQ(g17(std::strtod(got.c_str(), nullptr)), want) << got;
      continue;
    }
    SCOPED_TRACE(sql);
    String got = raw(sql);
    LogJetCase(sql, got);
    if (want.rfind("!", 0) == 0) {
      ++overflows;
      EXPECT_NE(got.find(want.substr(1)), String::npos) << got;
    } else {
      ++exact;
      EXPECT_EQ(got, want);
    }
  }
  EXPECT_GT(exact, 300);
  EXPECT_GT(overflows, 40);
}

// ---------------------------------------------------------------------------
// Format against a model of Jet's rules: number pictures, date pictures,
// named formats and text pictures made of parts whose meaning is known,
// each written plainly here (whole numbers of thousandths for numbers, the
// civil calendar for dates).

// Digits of a whole number with a thousands separator every three.
std::string Grouped(const std::string& digits) {
  std::string out;
  for (size_t i = 0; i < digits.size(); ++i) {
    out += digits[i];
    size_t left = digits.size() - 1 - i;
    if (left > 0 && left % 3 == 0) out += ',';
  }
  return out;
}

// k thousandths as a SQL number literal (a whole number without a point).
std::string Thousandths(long long k) {
  std::string sign = k < 0 ? "-" : "";
  unsigned long long m = k < 0 ? 0ull - (unsigned long long)k : (unsigned long long)k;
  if (m % 1000 == 0) return sign + std::to_string(m / 1000);
  char buf[40];
  std::snprintf(buf, sizeof buf, "%llu.%03llu", m / 1000, m % 1000);
  std::string s = buf;
  while (s.back() == '0') s.pop_back();
  return sign + s;
}

// m (>= 0) times 10^power, rounded to a whole number half away from zero.
unsigned long long Shifted(unsigned long long m, int power) {
  for (; power > 0; --power) m *= 10;
  if (power == 0) return m;
  unsigned long long div = 1;
  for (; power < 0; ++power) div *= 10;
  return m / div + (m % div * 2 >= div ? 1 : 0);
}

// One section of a generated number picture, and what it shows.
struct NumberSection {
  std::string Prefix, Suffix;             // as written in the picture
  std::string ShownPrefix, ShownSuffix;   // as shown
  std::string Whole;        // the 0 and # before the point, with a "," after the first when grouped
  int WholePlaces = 0, FirstZero = -1;
  bool Group = false, Point = false, Percent = false;
  int Divisions = 0;        // "," after the whole part
  std::string Fraction;     // the 0 and # after the point
  std::string Text() const {
    return Prefix + Whole + std::string(size_t(Divisions), ',') + (Point ? "." : "") + Fraction + (Percent ? "%" : "") +
           Suffix;
  }
  // m thousandths (>= 0).
  std::string Show(unsigned long long m) const {
    int places = int(Fraction.size());
    unsigned long long n = Shifted(m, (Percent ? 2 : 0) - 3 * (WholePlaces > 0 ? Divisions : 0) + places - 3);
    unsigned long long scale = 1;
    for (int i = 0; i < places; ++i) scale *= 10;
    std::string whole = n / scale ? std::to_string(n / scale) : std::string();
    std::string fraction = std::to_string(n % scale + scale).substr(1);
    int minimum = FirstZero < 0 ? 0 : WholePlaces - FirstZero;
    if (int(whole.size()) < minimum) whole.insert(0, size_t(minimum) - whole.size(), '0');
    if (Group) whole = Grouped(whole);
    if (WholePlaces == 0 && !Point) whole.clear();
    size_t significant = fraction.find_last_not_of('0') + 1;
    int lastZero = int(Fraction.find_last_of('0'));
    std::string shown;
    for (int k = 0; k < places; ++k)
      if (size_t(k) < significant) shown += fraction[size_t(k)];
      else if (k <= lastZero) shown += '0';
    return ShownPrefix + whole + (Point ? "." : "") + shown + (Percent ? "%" : "") + ShownSuffix;
  }
};

// A picture in scientific form: 0 or 00, decimals, E+ or E-, exponent digits.
std::string Scientific(unsigned long long m, int wholePlaces, int places, bool plus, int expDigits) {
  int sig = wholePlaces + places;
  std::string mantissa(size_t(sig), '0');
  int exponent = 0;
  if (m > 0) {
    std::string d = std::to_string(m);
    int power = int(d.size()) - 1 - 3;
    unsigned long long kept;
    if (int(d.size()) > sig) {
      kept = std::stoull(d.substr(0, size_t(sig))) + (d[size_t(sig)] >= '5' ? 1 : 0);
    } else {
      kept = std::stoull(d + std::string(size_t(sig) - d.size(), '0'));
    }
    mantissa = std::to_string(kept);
    if (int(mantissa.size()) > sig) {
      mantissa.pop_back();
      ++power;
    }
    exponent = power - (wholePlaces - 1);
  }
  std::string e = std::to_string(std::abs(exponent));
  if (int(e.size()) < expDigits) e.insert(0, size_t(expDigits) - e.size(), '0');
  return mantissa.substr(0, size_t(wholePlaces)) + (places ? "." + mantissa.substr(size_t(wholePlaces)) : "") + "E" +
         (exponent < 0 ? "-" : plus ? "+" : "") + e;
}

// The civil calendar: days since 1899-12-30 to a year, month and day.
void CivilDate(long long serial, int& y, int& m, int& d) {
  long long z = serial - 25569 + 719468;   // (1970-01-01 is day 25569)
  long long era = (z >= 0 ? z : z - 146096) / 146097;
  long long doe = z - era * 146097;
  long long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  long long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  long long mp = (5 * doy + 2) / 153;
  d = int(doy - (153 * mp + 2) / 5 + 1);
  m = int(mp < 10 ? mp + 3 : mp - 9);
  y = int(yoe + era * 400 + (m <= 2));
}
long long SerialOf(int y, int m, int d) {
  y -= m <= 2;
  long long era = (y >= 0 ? y : y - 399) / 400;
  long long yoe = y - era * 400;
  long long doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
  long long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468 + 25569;
}

std::string Two(int v) { return (v < 10 ? "0" : "") + std::to_string(v); }

// A date-time as the model sees it: the day and the second of the day.
struct ModelDate {
  long long Day;
  int Second;
  int Y, M, D, Dow, DayOfYear, Week, Hour, Minute, Sec;
  ModelDate(long long day, int second) : Day(day), Second(second) {
    CivilDate(day, Y, M, D);
    Dow = int(((day % 7) + 7 + 6) % 7) + 1;   // 1899-12-30 was a Saturday
    long long first = SerialOf(Y, 1, 1);
    int firstDow = int(((first % 7) + 7 + 6) % 7) + 1;
    DayOfYear = int(day - first) + 1;
    Week = (DayOfYear - 1 + firstDow - 1) / 7 + 1;
    Hour = second / 3600;
    Minute = second / 60 % 60;
    Sec = second % 60;
  }
  std::string Short() const { return std::to_string(Y) + "-" + Two(M) + "-" + Two(D); }
  std::string Long() const {
    return std::to_string(Y) + "年" + std::to_string(M) + "月" + std::to_string(D) + "日";
  }
  std::string LongTime() const { return std::to_string(Hour) + ":" + Two(Minute) + ":" + Two(Sec); }
  std::string General() const {
    if (Day == 0) return LongTime();
    if (Second == 0) return Short();
    return Short() + " " + LongTime();
  }
  std::string Literal() const {
    char buf[40];
    std::snprintf(buf, sizeof buf, "#%04d-%02d-%02d %02d:%02d:%02d#", Y, M, D, Hour, Minute, Sec);
    return buf;
  }
};

TEST_F(JetFunctions, FormatAgreesWithTheModel) {
  static const char* const longMonths[] = {"一月", "二月", "三月", "四月", "五月", "六月",
                                           "七月", "八月", "九月", "十月", "十一月", "十二月"};
  static const char* const shortDays[] = {"周日", "周一", "周二", "周三", "周四", "周五", "周六"};
  static const char* const longDays[] = {"星期日", "星期一", "星期二", "星期三", "星期四", "星期五", "星期六"};
  Gen gen{20240315u};
  struct Generated {
    std::string Sql, Want;   // Want "<null>" for Null
  };
  std::vector<Generated> cases;
  auto quoted = [](const std::string& s) {
    std::string out = "'";
    for (char c : s) out += c == '\'' ? std::string("''") : std::string(1, c);
    return out + "'";
  };
  // A number of thousandths: zero, small, large, of either sign.
  auto thousandths = [&]() -> long long {
    switch (gen.Next(6)) {
      case 0: return 0;
      case 1: return (long long)gen.Next(2000) - 1000;
      case 2: return (long long)gen.Next(1000) * 1000;
      case 3: return -(long long)gen.Next(100000) * 7 - 1;
      default: return (long long)gen.Next(1000000) * (long long)gen.Next(1000) + gen.Next(1000);
    }
  };
  // A number as a SQL value: a number, or now and then a text that reads
  // as one (with the thousands separator, when whole).
  auto numberValue = [&](long long k) {
    unsigned how = gen.Next(5);
    std::string n = Thousandths(k);
    if (how == 0) return quoted(n);
    if (how == 1 && k % 1000 == 0 && k >= 0) return quoted(Grouped(n));
    return n;
  };

  // Number pictures of one to four sections.
  // Literal text before and after the digits: as written, as shown.
  static const char* const prefixes[][2] = {{"", ""}, {"", ""}, {"$", "$"}, {"￥", "￥"}, {"(", "("},
                                            {"\"No.\"", "No."}, {"\\d", "d"}, {"+", "+"}, {" ", " "}};
  static const char* const suffixes[][2] = {{"", ""}, {"", ""}, {" kg", " kg"}, {"元", "元"}, {")", ")"},
                                            {" \"m;\"", " m;"}, {"\\#", "#"}, {" 件", " 件"}};
  auto section = [&] {
    NumberSection s;
    auto* prefix = prefixes[gen.Next(sizeof prefixes / sizeof *prefixes)];
    auto* suffix = suffixes[gen.Next(sizeof suffixes / sizeof *suffixes)];
    s.Prefix = prefix[0];
    s.ShownPrefix = prefix[1];
    s.Suffix = suffix[0];
    s.ShownSuffix = suffix[1];
    s.WholePlaces = int(gen.Next(5));
    for (int i = 0; i < s.WholePlaces; ++i) {
      bool zero = i >= s.WholePlaces - 1 ? gen.Next(3) > 0 : gen.Next(4) == 0;
      if (zero && s.FirstZero < 0) s.FirstZero = i;
      // once there is a 0, the places after it are 0 too (as people write them)
      s.Whole += s.FirstZero >= 0 ? '0' : '#';
      if (i == 0 && s.WholePlaces >= 2 && gen.Next(2)) {
        s.Whole += ',';
        s.Group = true;
      }
    }
    s.Divisions = s.WholePlaces > 0 && gen.Next(5) == 0 ? int(gen.Next(2)) + 1 : 0;
    s.Point = gen.Next(3) > 0;
    if (s.Point)
      for (unsigned n = gen.Next(4); n > 0; --n) s.Fraction += gen.Next(2) ? '0' : '#';
    s.Percent = gen.Next(6) == 0;
    if (s.WholePlaces == 0 && s.Fraction.empty() && !s.Percent) s.Whole = "0", s.WholePlaces = 1, s.FirstZero = 0;
    return s;
  };
  for (int n = 0; n < 500; ++n) {
    std::vector<NumberSection> sections;
    unsigned count = 1 + gen.Next(3);
    for (unsigned i = 0; i < count; ++i) sections.push_back(section());
    bool nullSection = gen.Next(4) == 0;
    std::string picture;
    for (size_t i = 0; i < sections.size(); ++i) picture += (i ? ";" : "") + sections[i].Text();
    if (nullSection) picture += std::string(size_t(4 - count), ';') + "\"无\"";
    bool null = gen.Next(10) == 0;
    long long k = thousandths();
    std::string want;
    if (null) {
      want = nullSection ? "无" : "<null>";
    } else {
      unsigned long long m = k < 0 ? (unsigned long long)-k : (unsigned long long)k;
      size_t pick = k == 0 && count >= 3 ? 2 : k < 0 && count >= 2 ? 1 : 0;
      want = (k < 0 && pick == 0 ? "-" : "") + sections[pick].Show(m);
    }
    cases.push_back({"select Format(" + (null ? std::string("Null") : numberValue(k)) + ", " + quoted(picture) + ")", want});
  }
  // Scientific pictures.
  for (int n = 0; n < 150; ++n) {
    int wholePlaces = 1 + int(gen.Next(2)), places = int(gen.Next(4)), expDigits = 1 + int(gen.Next(2));
    bool plus = gen.Next(2);
    std::string picture = std::string(size_t(wholePlaces), '0') + (places ? "." + std::string(size_t(places), '0') : "") +
                          (plus ? "E+" : "E-") + std::string(size_t(expDigits), '0');
    long long k = thousandths();
    unsigned long long m = k < 0 ? (unsigned long long)-k : (unsigned long long)k;
    cases.push_back({"select Format(" + numberValue(k) + ", " + quoted(picture) + ")",
                     (k < 0 ? "-" : "") + Scientific(m, wholePlaces, places, plus, expDigits)});
  }
  // Date pictures: parts apart from each other, so that none runs into the
  // next.
  struct Part {
    const char* Text;
    char Letter;   // the date part it writes (0 for a separator or a clock mark)
  };
  static const Part parts[] = {
      {"yyyy", 'y'}, {"yy", 'y'}, {"y", 'y'}, {"q", 'q'}, {"m", 'm'}, {"mm", 'm'}, {"mmm", 'm'}, {"mmmm", 'm'},
      {"d", 'd'}, {"dd", 'd'}, {"ddd", 'd'}, {"dddd", 'd'}, {"ddddd", 'd'}, {"dddddd", 'd'}, {"w", 'w'},
      {"ww", 'w'}, {"h", 'h'}, {"hh", 'h'}, {"n", 'n'}, {"nn", 'n'}, {"s", 's'}, {"ss", 's'}, {"ttttt", 't'},
      {"c", 'c'}, {"AM/PM", 0}, {"am/pm", 0}, {"A/P", 0}, {"AMPM", 0}};
  static const char* const separators[] = {"/", ":", " ", "-", "\"年\"", "\\x", ",", ".", "年"};
  for (int n = 0; n < 500; ++n) {
    long long day = gen.Next(8) == 0 ? 0 : (long long)gen.Next(83000) - 3000;
    int second = gen.Next(3) == 0 ? 0 : int(gen.Next(86400));
    ModelDate d(day, second);
    std::vector<const Part*> chosen;
    for (unsigned k = 1 + gen.Next(5); k > 0; --k) chosen.push_back(&parts[gen.Next(sizeof parts / sizeof *parts)]);
    bool twelve = false;
    for (auto* p : chosen) twelve = twelve || p->Letter == 0;
    int hour = twelve ? (d.Hour % 12 == 0 ? 12 : d.Hour % 12) : d.Hour;
    std::string picture, want;
    char last = 0;
    for (size_t i = 0; i < chosen.size(); ++i) {
      if (i) {
        std::string sep = gen.Pick(separators);
        picture += sep;
        want += sep == "/" ? "-" : sep == "\"年\"" ? "年" : sep == "\\x" ? "x" : sep;
      }
      std::string t = chosen[i]->Text;
      picture += t;
      bool pm = d.Hour >= 12;
      if (t == "yyyy") want += std::to_string(d.Y);
      else if (t == "yy") want += Two(d.Y % 100);
      else if (t == "y") want += std::to_string(d.DayOfYear);
      else if (t == "q") want += std::to_string((d.M - 1) / 3 + 1);
      else if (t == "m" || t == "mm") {
        int v = last == 'h' ? d.Minute : d.M;
        want += t == "m" ? std::to_string(v) : Two(v);
      } else if (t == "mmm") want += std::to_string(d.M) + "月";
      else if (t == "mmmm") want += longMonths[d.M - 1];
      else if (t == "d") want += std::to_string(d.D);
      else if (t == "dd") want += Two(d.D);
      else if (t == "ddd") want += shortDays[d.Dow - 1];
      else if (t == "dddd") want += longDays[d.Dow - 1];
      else if (t == "ddddd") want += d.Short();
      else if (t == "dddddd") want += d.Long();
      else if (t == "w") want += std::to_string(d.Dow);
      else if (t == "ww") want += std::to_string(d.Week);
      else if (t == "h") want += std::to_string(hour);
      else if (t == "hh") want += Two(hour);
      else if (t == "n") want += std::to_string(d.Minute);
      else if (t == "nn") want += Two(d.Minute);
      else if (t == "s") want += std::to_string(d.Sec);
      else if (t == "ss") want += Two(d.Sec);
      else if (t == "ttttt") want += d.LongTime();
      else if (t == "c") want += d.General();
      else if (t == "AM/PM") want += pm ? "PM" : "AM";
      else if (t == "am/pm") want += pm ? "pm" : "am";
      else if (t == "A/P") want += pm ? "P" : "A";
      else want += pm ? "下午" : "上午";
      if (chosen[i]->Letter) last = chosen[i]->Letter;
    }
    // The date as a date literal, or as its number of days.
    std::string value = d.Literal();
    if (gen.Next(4) == 0) {
      char buf[40];
      std::snprintf(buf, sizeof buf, "%.17g", day >= 0 ? double(day) + second / 86400.0 : double(day) - second / 86400.0);
      value = buf;
    }
    cases.push_back({"select Format(" + value + ", " + quoted(picture) + ")", want});
  }
  // Named formats, the name in any case.
  static const char* const numberNames[] = {"General Number", "Currency", "Fixed", "Standard", "Percent",
                                            "Scientific", "Yes/No", "True/False", "On/Off"};
  static const char* const dateNames[] = {"General Date", "Long Date", "Medium Date", "Short Date",
                                          "Long Time", "Medium Time", "Short Time"};
  auto anyCase = [&](std::string name) {
    for (char& c : name)
      if (gen.Next(3) == 0) c = char(std::isupper((unsigned char)c) ? std::tolower(c) : std::toupper(c));
    return name;
  };
  for (int n = 0; n < 300; ++n) {
    if (gen.Next(2)) {
      std::string name = gen.Pick(numberNames);
      long long k = thousandths();
      unsigned long long m = k < 0 ? (unsigned long long)-k : (unsigned long long)k;
      std::string sign = k < 0 ? "-" : "", want;
      NumberSection two;
      two.Whole = "0";
      two.WholePlaces = 1;
      two.FirstZero = 0;
      two.Point = true;
      two.Fraction = "00";
      if (name == "General Number") want = Thousandths(k);
      else if (name == "Fixed") want = sign + two.Show(m);
      else if (name == "Percent") two.Percent = true, want = sign + two.Show(m);
      else if (name == "Scientific") want = sign + Scientific(m, 1, 2, true, 2);
      else if (name == "Yes/No") want = k ? "是" : "否";
      else if (name == "True/False") want = k ? "真" : "假";
      else if (name == "On/Off") want = k ? "开" : "关";
      else {
        two.Group = true;
        want = (name == "Currency" ? "￥" + sign : sign) + two.Show(m);
      }
      cases.push_back({"select Format(" + numberValue(k) + ", " + quoted(anyCase(name)) + ")", want});
    } else {
      std::string name = gen.Pick(dateNames);
      long long day = gen.Next(8) == 0 ? 0 : (long long)gen.Next(83000) - 3000;
      int second = gen.Next(3) == 0 ? 0 : int(gen.Next(86400));
      ModelDate d(day, second);
      int hour12 = d.Hour % 12 == 0 ? 12 : d.Hour % 12;
      std::string want = name == "General Date" ? d.General()
                       : name == "Long Date"    ? d.Long()
                       : name == "Medium Date"  ? Two(d.Y % 100) + "-" + Two(d.M) + "-" + Two(d.D)
                       : name == "Short Date"   ? d.Short()
                       : name == "Long Time"    ? d.LongTime()
                       : name == "Medium Time"  ? Two(hour12) + ":" + Two(d.Minute) + " " + (d.Hour >= 12 ? "下午" : "上午")
                                                : std::to_string(d.Hour) + ":" + Two(d.Minute);
      cases.push_back({"select Format(" + d.Literal() + ", " + quoted(anyCase(name)) + ")", want});
    }
  }
  // Text pictures.
  static const char* const pieces[] = {"a", "B", "中", "1", " ", "x", "Q"};
  static const char* const literals[] = {"-", "(", ")", "\"|\"", "\\@", "/"};
  for (int n = 0; n < 300; ++n) {
    std::string text;
    for (unsigned k = gen.Next(7); k > 0; --k) text += gen.Pick(pieces);
    bool fromLeft = gen.Next(3) == 0;
    int toCase = int(gen.Next(3));   // 0 as it is, 1 lower, 2 upper
    std::string picture = fromLeft ? "!" : "";
    if (toCase) picture += toCase == 1 ? "<" : ">";
    std::vector<std::string> items;   // "@", "&" or a literal
    for (unsigned k = gen.Next(6); k > 0; --k)
      items.push_back(gen.Next(3) ? (gen.Next(2) ? "@" : "&") : std::string(gen.Pick(literals)));
    if (picture.empty()) items.insert(items.begin(), gen.Next(2) ? "@" : "&");
    bool second = gen.Next(4) == 0, null = gen.Next(8) == 0;
    for (auto& i : items) picture += i;
    if (second) picture += ";\"空\"";
    // The model: the text's characters, each place given one from the
    // right (or the left); the first (the last) place takes what is left.
    std::string t = text;
    for (char& c : t)
      if (toCase) c = char(toCase == 1 ? std::tolower((unsigned char)c) : std::toupper((unsigned char)c));
    std::vector<std::string> chars;
    for (size_t i = 0; i < t.size();) {
      size_t len = (unsigned char)t[i] < 0x80 ? 1 : 3;
      chars.push_back(t.substr(i, len));
      i += len;
    }
    int places = 0;
    for (auto& i : items) places += i == "@" || i == "&";
    std::string want;
    if ((null || text.empty()) && second) {
      want = "空";
    } else if (null) {
      want = "<null>";
    } else {
      int count = int(chars.size()), place = 0;
      for (auto& i : items) {
        if (i != "@" && i != "&") {
          want += i == "\"|\"" ? "|" : i == "\\@" ? "@" : i;
          continue;
        }
        int from = fromLeft ? place : count - places + place;
        int to = from + 1;
        if (fromLeft && place == places - 1) to = count;
        if (!fromLeft && place == 0) from = 0;
        std::string got;
        for (int k = std::max(from, 0); k < std::min(to, count); ++k) got += chars[size_t(k)];
        want += got.empty() && i == "@" ? " " : got;
        ++place;
      }
      if (places == 0) want += t;
    }
    cases.push_back({"select Format(" + (null ? std::string("Null") : quoted(text)) + ", " + quoted(picture) + ")", want});
  }

  int differ = 0;
  for (auto& c : cases) {
    String got = Value(c.Sql);
    LogJetCase(c.Sql, got);
    if (got != c.Want && ++differ <= 40) ADD_FAILURE() << c.Sql << "\n  got  " << got << "\n  want " << c.Want;
  }
  EXPECT_EQ(differ, 0) << "of " << cases.size();
  EXPECT_EQ(cases.size(), 1750u);
}

// ---------------------------------------------------------------------------
// The comparison of texts (the collation "jet"), against a plain model of
// it: every character read on its own (UTF-8; a byte that begins no whole
// character in its shortest form stands for itself), folded, and the folded
// characters compared in order, a text before every longer text that
// begins with it.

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
    static const char32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
    if (cp < least[len] || (cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF) {
      out.push_back(c);   // (a longer form than UTF-8 writes, a surrogate, beyond U+10FFFF)
      ++i;
      continue;
    }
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
// cases, full-width letters, digits, signs and space, Chinese, kana (also
// half-width), Hangul, Greek, ß,
// characters beyond the basic plane, and stray bytes (a lone trail byte, a
// lead byte without its trail, a cut character, bytes no UTF-8 holds).
struct TextGen : Gen {
  std::string Piece() {
    static const char* const pieces[] = {
        "a", "A", "b", "B", "z", "Z", "0", "9", " ", "-", "~", "ａ", "Ａ", "ｂ", "Ｚ", "１", "９", "张", "三",
        "李", "中", "ア", "ｱ", "　", "！", "한", "σ", "Σ", "ß", "é", "É", "\xF0\xA0\x80\x80" /* U+20000 */,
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

// Two texts as SQLite compares them in its own order: byte for byte, the
// shorter first where one begins the other.
int BinaryCompare(const std::string& a, const std::string& b) {
  int c = std::memcmp(a.data(), b.data(), std::min(a.size(), b.size()));
  return c ? Sign(c) : a.size() < b.size() ? -1 : a.size() > b.size() ? 1 : 0;
}

// The comparison, and the texts' keys compared byte for byte (by which
// ORDER BY and GROUP BY sort), agree with the model: in order, and equal
// exactly where it calls the texts equal.
TEST(JetTextComparison, AgreesWithTheModelOverGeneratedTexts) {
  TextGen gen{{20240105u}};
  int equal = 0, differ = 0, wrong = 0;
  for (int n = 0; n < 200000 && wrong < 20; ++n) {
    std::string a = (n % 4 ? std::string() : std::string(40, 'x')) + gen.Text(10);
    std::string b = gen.Near(a);
    int want = ModelCompare(a, b);
    int got = Sign(JetCompareText(a.data(), a.size(), b.data(), b.size()));
    int back = Sign(JetCompareText(b.data(), b.size(), a.data(), a.size()));
    int keys = BinaryCompare(JetSortKey(a.data(), a.size()), JetSortKey(b.data(), b.size()));
    if (got != want || back != -want || keys != want) {
      ADD_FAILURE() << "'" << a << "' against '" << b << "': " << got << " and " << back << ", keys " << keys
                    << ", the model " << want;
      ++wrong;
    }
    ++(want == 0 ? equal : differ);
  }
  EXPECT_GT(equal, 20000);
  EXPECT_GT(differ, 100000);
}

// ORDER BY and GROUP BY of generated texts put and keep together what the
// model calls equal, in the model's order; sorted and grouped by the texts'
// keys, they give row for row what the collation gives (the same rows of
// a group, ties in the same order; Null, the empty text and a blob apart).
TEST_F(JetFunctions, SortAndGroupOfTextsFollowTheModel) {
  Conn->Execute("CREATE TABLE W (ID LONG PRIMARY KEY, S TEXT(60), N LONG)");
  sqlite3* db = Conn->Handle();
  sqlite3_stmt* st = nullptr;
  ASSERT_EQ(sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr), SQLITE_OK);
  ASSERT_EQ(sqlite3_prepare_v2(db, "INSERT INTO W VALUES (?, ?, ?)", -1, &st, nullptr), SQLITE_OK);
  TextGen gen{{7u}};
  std::vector<std::string> texts;
  for (int n = 0; n < 3000; ++n) {
    std::string s = n > 0 && gen.Next(3) == 0 ? gen.Near(texts[gen.Next(unsigned(texts.size()))]) : gen.Text(6);
    texts.push_back(s);
    sqlite3_bind_int(st, 1, n);
    sqlite3_bind_text(st, 2, s.data(), int(s.size()), SQLITE_STATIC);
    sqlite3_bind_int(st, 3, int(gen.Next(3)));
    ASSERT_EQ(sqlite3_step(st), SQLITE_DONE);
    sqlite3_reset(st);
  }
  sqlite3_finalize(st);
  ASSERT_EQ(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK);
  // Every row of `sql` as SQLite gives it (values with their types).
  auto exactRows = [&](const String& sql) {
    String out;
    sqlite3_stmt* q = nullptr;
    EXPECT_EQ(sqlite3_prepare_v2(db, sql.c_str(), -1, &q, nullptr), SQLITE_OK) << sql;
    while (sqlite3_step(q) == SQLITE_ROW) {
      for (int i = 0; i < sqlite3_column_count(q); ++i) {
        const char* p = static_cast<const char*>(sqlite3_column_blob(q, i));
        out += IntToStr(sqlite3_column_type(q, i)) + ":" + std::string(p ? p : "", size_t(sqlite3_column_bytes(q, i))) +
               "|";
      }
      out += "\n";
    }
    sqlite3_finalize(q);
    return out;
  };
  struct Pair {
    const char* Jet;
    const char* Collated;   // the same by the collation
  };
  const Pair pairs[] = {
      {"select ID, S from W order by S", "select ID, S from W order by S COLLATE jet"},
      {"select ID, S from W order by S desc, N", "select ID, S from W order by S COLLATE jet desc, N"},
      {"select S, count(*), min(ID), N from W group by S", "select S, count(*), min(ID), N from W group by S COLLATE jet"},
      {"select S, N, count(*) from W group by N, S order by S, N",
       "select S, N, count(*) from W group by N, S COLLATE jet order by S COLLATE jet, N"},
      {"select UCase(S), count(*) from W group by UCase(S)",
       "select jet_ucase(S) AS \"UCase(S)\", count(*) from W group by jet_ucase(S) COLLATE jet"},
      {"select S & 'x', ID from W order by S & 'x', ID",
       "select coalesce(S, '') || 'x' AS \"S & 'x'\", ID from W order by (coalesce(S, '') || 'x') COLLATE jet, ID"},
  };
  auto compareWithCollation = [&] {
    for (const Pair& p : pairs) {
      SCOPED_TRACE(p.Jet);
      String sql = Conn->TranslateSQL(p.Jet, p.Jet);
      EXPECT_NE(sql.find("jet_key("), String::npos) << sql;
      EXPECT_EQ(exactRows(sql), exactRows(p.Collated));
    }
  };
  compareWithCollation();
  // Null, the empty text and a blob, each a group of its own.
  Conn->Execute("INSERT INTO W VALUES (5000, NULL, 1), (5001, '', 1), (5002, NULL, 2), (5003, '', 0)");
  ASSERT_EQ(sqlite3_exec(db, "INSERT INTO W VALUES (5004, X'41', 1), (5005, X'61', 1), (5006, X'41', 0)", nullptr,
                         nullptr, nullptr),
            SQLITE_OK);
  compareWithCollation();
  ASSERT_EQ(sqlite3_exec(db, "DELETE FROM W WHERE ID >= 5000", nullptr, nullptr, nullptr), SQLITE_OK);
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

// Jet's LIKE and InStr as the connection's functions (jet_like, jet_instr)
// over generated texts of every kind of character and stray bytes, against
// a plain model: the texts' characters read as the comparison reads them
// and folded; LIKE by recursion over the pattern (a full-width "＊" or "？"
// is no wildcard); InStr by bytes from the start's character on (a found
// text may begin inside a character), by folded characters with the text
// comparison (1). With JET_MODEL_LOG set, every case and its answer is
// logged, for the answers of two builds to be compared.
TEST_F(JetFunctions, LikeAndInStrOverGeneratedTextsAgreeWithTheModel) {
  struct Element {
    char32_t C;
    bool Wild;
  };
  auto folded = [](const std::string& s) {
    std::vector<char32_t> out = ModelChars(s);
    for (auto& c : out) c = JetFoldChar(c);
    return out;
  };
  auto elements = [&](const std::string& p) {
    std::vector<Element> out;
    for (char32_t c : ModelChars(p)) out.push_back({JetFoldChar(c), c < 0x80});
    return out;
  };
  // Whether t[ti...] matches p[pi...].
  std::function<bool(const std::vector<char32_t>&, size_t, const std::vector<Element>&, size_t)> like =
      [&](const std::vector<char32_t>& t, size_t ti, const std::vector<Element>& p, size_t pi) -> bool {
    if (pi == p.size()) return ti == t.size();
    const Element e = p[pi];
    if (e.Wild && (e.C == '*' || e.C == '%')) {
      for (size_t k = ti; k <= t.size(); ++k)
        if (like(t, k, p, pi + 1)) return true;
      return false;
    }
    if (ti == t.size()) return false;
    const char32_t c = t[ti];
    size_t next = pi + 1;
    bool ok;
    if (e.Wild && (e.C == '?' || e.C == '_')) {
      ok = true;
    } else if (e.Wild && e.C == '#') {
      ok = c >= '0' && c <= '9';
    } else if (e.Wild && e.C == '[') {
      // The list up to the next "]" (one right after "[" or "[!" is in it).
      size_t k = pi + 1;
      const bool negate = k < p.size() && p[k].C == '!';
      if (negate) ++k;
      bool in = false;
      for (const size_t first = k; p[k].C != ']' || k == first; ++k) {
        if (k + 2 < p.size() && p[k + 1].C == '-' && p[k + 2].C != ']') {
          in = in || (c >= p[k].C && c <= p[k + 2].C);
          k += 2;
        } else {
          in = in || c == p[k].C;
        }
      }
      ok = in != negate;
      next = k + 1;
    } else {
      ok = c == e.C;
    }
    return ok && like(t, ti + 1, p, next);
  };
  auto instr = [&](size_t start, const std::string& s, const std::string& f, bool text) -> size_t {
    if (s.empty()) return 0;
    const std::vector<char32_t> chars = ModelChars(s);
    if (f.empty()) return start <= chars.size() + 1 ? start : 0;
    if (start > chars.size()) return 0;
    if (text) {
      const std::vector<char32_t> a = folded(s), b = folded(f);
      for (size_t at = start - 1; at + b.size() <= a.size(); ++at)
        if (std::equal(b.begin(), b.end(), a.begin() + at)) return at + 1;
      return 0;
    }
    // (The byte where the start's character begins: the shortest part of
    // the text that reads as the characters before it.)
    size_t from = 0;
    for (;; ++from) {
      const std::vector<char32_t> before = ModelChars(s.substr(0, from));
      if (before.size() == start - 1 && std::equal(before.begin(), before.end(), chars.begin())) break;
    }
    const size_t at = s.find(f, from);
    return at == std::string::npos ? 0 : ModelChars(s.substr(0, at)).size() + 1;
  };
  static const char* const wilds[] = {"*", "%", "?", "_", "#", "[a-c]", "[!b]", "[ａ张]", "[]]", "＊", "？"};
  TextGen gen{{20261218u}};
  sqlite3* db = Conn->Handle();
  sqlite3_stmt* st = nullptr;
  ASSERT_EQ(sqlite3_prepare_v2(db, "SELECT jet_like(?1, ?2), jet_instr(?3, ?1, ?4, 0), jet_instr(?3, ?1, ?4, 1)", -1,
                               &st, nullptr),
            SQLITE_OK);
  int wrong = 0, matched = 0, found = 0;
  for (int n = 0; n < 20000 && wrong < 20; ++n) {
    const std::string t = gen.Text(8);
    // A pattern near the text, with wildcards before, after and in it.
    std::string p = gen.Near(t);
    if (!p.empty() && gen.Next(2)) p.insert(gen.Next(unsigned(p.size() + 1)), gen.Pick(wilds));
    if (gen.Next(2)) p = gen.Pick(wilds) + p;
    if (gen.Next(2)) p += gen.Pick(wilds);
    std::string f = gen.Near(t.substr(t.empty() ? 0 : gen.Next(unsigned(t.size()))));
    if (f.size() > 6) f.resize(gen.Next(7));
    const size_t start = 1 + gen.Next(4);
    sqlite3_bind_text(st, 1, t.data(), int(t.size()), SQLITE_TRANSIENT);
    sqlite3_bind_text(st, 2, p.data(), int(p.size()), SQLITE_TRANSIENT);
    sqlite3_bind_int64(st, 3, Int64(start));
    sqlite3_bind_text(st, 4, f.data(), int(f.size()), SQLITE_TRANSIENT);
    std::string got;
    if (sqlite3_step(st) == SQLITE_ROW)
      got = std::to_string(sqlite3_column_int(st, 0)) + " " + std::to_string(sqlite3_column_int64(st, 1)) + " " +
            std::to_string(sqlite3_column_int64(st, 2));
    else
      got = std::string("error: ") + sqlite3_errmsg(db);
    sqlite3_reset(st);
    const std::string want = std::to_string(like(folded(t), 0, elements(p), 0) ? 1 : 0) + " " +
                             std::to_string(instr(start, t, f, false)) + " " + std::to_string(instr(start, t, f, true));
    LogJetCase("'" + t + "' LIKE '" + p + "', InStr(" + std::to_string(start) + ", '" + f + "')", got);
    if (got != want && ++wrong)
      ADD_FAILURE() << "'" << t << "' like '" << p << "', InStr(" << start << ", '" << f << "'): " << got
                    << ", the model " << want;
    matched += got[0] == '1';
    found += got.find(" 0 ") == std::string::npos;
  }
  sqlite3_finalize(st);
  EXPECT_GT(matched, 1000);
  EXPECT_GT(found, 1000);
}

}  // namespace
