// The filter-row parser and the filter text builders, the dataset-features
// registry with the ADO adapters sorting and filtering a real SQLite query,
// SQL date literals and the text search over a grid's rows.
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>

#include "ADODB.h"
#include "ADODatasetsEh.h"
#include "DBGridEh.h"
#include "DateUtils.h"
#include "DbUtilsEh.h"
#include "Forms.h"
#include "FormatSettings.h"
#include "MemDataSet.h"
#include "SysUtils.h"
#include "TestWindows.h"
#include "TypInfo.h"
#include "gtest.h"

namespace {

// ---------------------------------------------------------------------------
// The parser

String OperandText(const Variant& v) {
  // Null comes first so that an operand left unset prints as null without quotes, while the text
  // 'null' would print quoted and stay distinguishable.
  if (v.IsNull()) return "null";
  if (v.IsArray()) {
    String r = "[";
    // Each element is rendered by the same function, so it keeps its own type mark: a list of the
    // numbers 1, 2, 3 gives [#1|#2|#3], a list of texts ['a'|'b']. The bounds are read from the
    // array instead of assuming that it starts at zero.
    for (Integer i = v.LowBound(); i <= v.HighBound(); ++i) r += (i > v.LowBound() ? "|" : "") + OperandText(v.GetElement(i));
    return r + "]";
  }
  // The leading mark makes the operand's type part of the comparison: the number 5 gives #5 but
  // the text 5 gives '5', so a value parsed into the wrong type fails the test.
  if (v.Kind() == varDouble) return "#" + FloatToStr(v.AsDouble());
  // A fixed pattern keeps the expected texts independent of the current date format. Any time part
  // is dropped.
  if (v.Kind() == varDate) return "@" + FormatDateTime("yyyy-mm-dd", v.AsDateTime());
  return "'" + VarToStr(v) + "'";
}

// The kind has to be set before the call, because the parser takes it from the expression it
// fills: "1,5" can mean a number or a list of texts depending on it. Parse errors pass through to
// the caller, which the error tests rely on.
TSTFilterExpressionEh Parse(const String& text, TFilterValueKindEh kind) {
  TSTFilterExpressionEh e;
  e.ValueKind = kind;
  ParseFilterExpression(text, e);
  return e;
}

// Each row gives one input and all five parts of its result. A bare value takes its operator from
// the kind: 5 as a number becomes froEqual, abc as text froLike, and a bare comma list froIn.
// Where the text stops after one condition, the second half must stay froNone and null. ">=10 and"
// keeps froAnd although nothing follows, so code that reads a junction must still check
// SecondOperator.
TEST(FilterExpressionParser, ConditionsOperatorsAndValues) {
  struct {
    const char* Text;
    TFilterValueKindEh Kind;
    TFilterRowOperatorEh First;
    const char* FirstOperand;
    TFilterRowOperatorEh Junction;
    TFilterRowOperatorEh Second;
    const char* SecondOperand;
  } cases[] = {
      {"5", fvkNumber, froEqual, "#5", froNone, froNone, "null"},
      {"abc", fvkText, froLike, "'abc'", froNone, froNone, "null"},
      {"1,2,3", fvkNumber, froIn, "[#1|#2|#3]", froNone, froNone, "null"},
      {"in (1,2)", fvkNumber, froIn, "[#1|#2]", froNone, froNone, "null"},
      {"not in (1,2)", fvkNumber, froNotIn, "[#1|#2]", froNone, froNone, "null"},
      {"!In ('a','b')", fvkText, froNotIn, "['a'|'b']", froNone, froNone, "null"},
      {"=null", fvkNumber, froNull, "null", froNone, froNone, "null"},
      {"<>null", fvkText, froNotNull, "null", froNone, froNone, "null"},
      {"!= NULL", fvkText, froNotNull, "null", froNone, froNone, "null"},
      {">=10 and <20", fvkNumber, froGreaterOrEqual, "#10", froAnd, froLess, "#20"},
      {">=10 and", fvkNumber, froGreaterOrEqual, "#10", froAnd, froNone, "null"},
      {"<5 | >10", fvkNumber, froLess, "#5", froOr, froGreater, "#10"},
      {"android", fvkText, froLike, "'android'", froNone, froNone, "null"},
      {"a and b", fvkText, froLike, "'a'", froAnd, froLike, "'b'"},
      {"a=b", fvkText, froLike, "'a=b'", froNone, froNone, "null"},
      {"~ab", fvkText, froLike, "'ab'", froNone, froNone, "null"},
      {"not like 'x y'", fvkText, froNotLike, "'x y'", froNone, froNone, "null"},
      {"!~x", fvkText, froNotLike, "'x'", froNone, froNone, "null"},
      {"  >  2024-01-05  ", fvkDateTime, froGreater, "@2024-01-05", froNone, froNone, "null"},
      {"张三", fvkText, froLike, "'张三'", froNone, froNone, "null"},
      {"", fvkText, froNone, "null", froNone, froNone, "null"},
      {"   ", fvkNumber, froNone, "null", froNone, froNone, "null"},
  };
  for (const auto& c : cases) {
    // The expectations do not stop the loop, so the input text is attached to each failure to tell
    // the rows apart.
    SCOPED_TRACE(c.Text);
    TSTFilterExpressionEh e = Parse(c.Text, c.Kind);
    // The kind is an input; parsing must leave it as it was set.
    EXPECT_EQ(e.ValueKind, c.Kind);
    EXPECT_EQ(e.FirstOperator, c.First);
    EXPECT_EQ(OperandText(e.FirstOperand), c.FirstOperand);
    EXPECT_EQ(e.Junction, c.Junction);
    EXPECT_EQ(e.SecondOperator, c.Second);
    EXPECT_EQ(OperandText(e.SecondOperand), c.SecondOperand);
  }
}

// The message quotes the input with its outer blanks trimmed: " >=10 and (( " is reported as ">=10
// and ((". The same stray bracket gives different errors by position: alone it is "Error in
// expression", after a complete condition "Incorrect expression".
TEST(FilterExpressionParser, ErrorMessagesCarryTheWholeText) {
  struct {
    const char* Text;
    TFilterValueKindEh Kind;
    const char* Message;
  } cases[] = {
      {"'abc", fvkText, "Quote is absent: 'abc"},
      {"in 1,2", fvkNumber, "'(' expected: in 1,2"},
      {"in (1,2", fvkNumber, "')' expected: in (1,2"},
      {"(", fvkNumber, "Error in expression: ("},
      {">null", fvkNumber, "Unexpected expression before Null: >null"},
      {"null", fvkNumber, "Unexpected expression after operator: null"},
      {"> >", fvkNumber, "Unexpected expression after operator: > >"},
      {"in (1) 5", fvkNumber, "Unexpected AND or OR: in (1) 5"},
      {"'a' 'b'", fvkText, "Unexpected AND or OR: 'a' 'b'"},
      {"'it''s'", fvkText, "Unexpected AND or OR: 'it''s'"},
      {"5 ((", fvkNumber, "Incorrect expression: 5 (("},
      {" >=10 and (( ", fvkNumber, "Incorrect expression: >=10 and (("},
      {"'a' )", fvkText, "Unexpected AND or OR: 'a' )"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Text);
    try {
      Parse(c.Text, c.Kind);
      // Reached only when Parse returned normally. ADD_FAILURE records the failure without leaving
      // the loop, so the remaining rows still run.
      ADD_FAILURE() << "no error";
    } catch (const Exception& e) {
      // Just the message is compared; the catch accepts whatever class derived from Exception the
      // parser raises.
      EXPECT_EQ(e.Message(), c.Message);
    }
  }
  // A number that is none raises the conversion error of its text (an
  // unknown word is part of the value, blanks included).
  EXPECT_THROW(Parse("5x", fvkNumber), EConvertError);
  EXPECT_THROW(Parse(">=10 xor 5", fvkNumber), EConvertError);
  EXPECT_EQ(OperandText(Parse("New York", fvkText).FirstOperand), "'New York'");
}

TEST(FilterExpressionParser, CommaDecimalSeparatorKeepsCommasInNumbers) {
  // The settings are shared, so all three parses run between this change and the reset, and the
  // checks come after it.
  FormatSettings().DecimalSeparator = ',';
  TSTFilterExpressionEh e = Parse("1,5", fvkNumber);
  TSTFilterExpressionEh t = Parse("1,5", fvkText);
  TSTFilterExpressionEh in = Parse("in (1,5)", fvkText);
  ResetFormatSettings();
  EXPECT_EQ(e.FirstOperator, froEqual);
  EXPECT_DOUBLE_EQ(e.FirstOperand.AsDouble(), 1.5);
  // The separator matters to numbers alone: "1,5" is the single value 1.5 for fvkNumber, but for
  // fvkText the comma still splits it into a list of '1' and '5'.
  EXPECT_EQ(t.FirstOperator, froIn);
  EXPECT_EQ(in.FirstOperator, froIn);
  EXPECT_EQ(OperandText(in.FirstOperand), "['1'|'5']");
}

// ---------------------------------------------------------------------------
// The builders, fed through a filter-row stand-in: each column's filter is
// its parsed text.

class TTestFilterSource : public IGridFilterSourceEh {
 public:
  // Decides where a filter goes: true leads to the dataset's Filter property, false to a rewrite
  // of the SQL text. The query fixture switches it off.
  bool Local = true;
  // Keyed by column pointers that belong to the grid, so entries are usable only while that grid's
  // columns exist. Entries are found by key, so the map's order has no influence on the built
  // text.
  std::map<TColumnEh*, TColumnFilterTermsEh> Filters;
  bool FilterIsLocal(TCustomDBGridEh*) override { return Local; }
  // False means the column has no filter, and Terms is then left untouched.
  bool GetColumnFilterTerms(TColumnEh* Column, TColumnFilterTermsEh& Terms) override {
    auto it = Filters.find(Column);
    if (it == Filters.end()) return false;
    Terms = it->second;
    return true;
  }
  // The value kind comes from the field's data type, so the column must already be bound to a
  // field. The map is written last: a text that fails to parse raises before it and leaves the
  // column's earlier filter in place.
  void Set(TColumnEh* Column, const String& Text) {
    TColumnFilterTermsEh t;
    t.Expression.ValueKind = STFldTypeMapEh(Column->Field()->DataType());
    ParseFilterExpression(Text, t.Expression);
    t.FieldName = Column->FieldName();
    t.FirstValue = t.Expression.FirstOperand;
    Filters[Column] = t;
  }
};

class FilterSourceFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    // The previous source has to be read before it is replaced, or there would be nothing to
    // restore.
    Saved = GridFilterSourceEh();
    SetGridFilterSourceEh(&Filters);
  }
  void TearDown() override { SetGridFilterSourceEh(Saved); }
  TTestFilterSource Filters;
  IGridFilterSourceEh* Saved = nullptr;
};

// A memory dataset of four records under a grid without a form. Prices are 0, 5, 10 and 15 and the
// days are consecutive, which is what the expected counts in the tests are worked out from.
class BuilderFixture : public FilterSourceFixture {
 protected:
  void SetUp() override {
    FilterSourceFixture::SetUp();
    Data.FieldDefs().Add("Price", ftFloat);
    Data.FieldDefs().Add("Name", ftString, 20);
    Data.FieldDefs().Add("Day", ftDate);
    // The field definitions must be complete before this call, and records can be appended only
    // after it.
    Data.CreateDataSet();
    const char* names[] = {"O'Brien", "Smith", "张三", "Brown"};
    for (int i = 0; i < 4; ++i)
      Data.AppendRecord({Variant(double(i * 5)), Variant(String(names[i])), Variant::FromDate(45296 + i)});
    Source.SetDataSet(&Data);
    Grid = std::make_unique<TDBGridEh>();
    Grid->SetDataSource(&Source);
  }
  void TearDown() override {
    // The grid goes first, while its data source, its dataset and the installed filter source all
    // still exist.
    Grid.reset();
    FilterSourceFixture::TearDown();
  }
  TColumnEh* Column(const char* f) { return Grid->ColumnByFieldName(f); }
  // The form used for a dataset's own Filter property: bracketed field names and no date
  // converter. With like set to false, Like conditions are written as plain comparisons.
  String FilterText(bool like = true) { return BuildGridFilterText(Grid.get(), DatasetFilterCondition, {}, false, like); }
  // The last argument is false here, yet the expected SQL texts still contain LIKE: it does not
  // turn LIKE off in the SQL form.
  String SQLText() { return BuildGridFilterText(Grid.get(), SQLFilterCondition, ADODateValueToSQLLiteral, true, false); }
  // Runs the local text through the dataset's real filter, so a text that looks right but selects
  // the wrong records is caught too. The count has to be read while the filter is on; switching it
  // off again gives the next case all four records.
  Integer FilteredCount() {
    Data.SetFilter(FilterText());
    Data.SetFiltered(true);
    Integer n = Data.RecordCount();
    Data.SetFiltered(false);
    return n;
  }
  TMemDataSet Data;
  TDataSource Source;
  std::unique_ptr<TDBGridEh> Grid;
};

// The SQL form keeps IN, while the dataset form spells a list out: IN becomes equalities joined by
// OR, NOT IN inequalities joined by AND. Counts follow from the prices: "<5 or >10" leaves 0 and
// 15, so 2, and ">=5 and" drops its dangling junction and leaves 5, 10 and 15, so 3.
TEST_F(BuilderFixture, ColumnFiltersInBothForms) {
  struct {
    const char* Field;
    const char* Text;
    const char* Filter;
    const char* SQL;
    Integer Count;
  } cases[] = {
      {"Price", "<5 or >10", "( [Price] < 5 OR [Price] > 10) ", "( Price < 5 OR Price > 10) ", 2},
      {"Price", "in (5,10)", " ([Price] = 5 OR [Price] = 10) ", " Price IN (5,10) ", 2},
      {"Price", "not in (5,10)", " ([Price] <> 5 AND [Price] <> 10) ", " Price NOT IN (5,10) ", 2},
      {"Price", ">=5 and", " [Price] >= 5 ", " Price >= 5 ", 3},
      {"Name", "O'Brien", " [Name] Like 'O''Brien' ", " Name LIKE 'O''Brien' ", 1},
      {"Name", "~ab", " [Name] Like 'ab' ", " Name LIKE 'ab' ", 0},
      {"Name", "=null", " [Name] IS NULL ", " Name IS NULL ", 0},
      {"Day", ">=2024-01-06", "", " Day >= #01/06/2024# ", 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Text);
    // Without this the previous case's column would add its own condition to the text.
    Filters.Filters.clear();
    Filters.Set(Column(c.Field), c.Text);
    EXPECT_EQ(SQLText(), c.SQL);
    // The date text depends on the format settings, so it is computed here and the table leaves
    // that cell empty.
    if (String(c.Field) == "Day") {
      // The local form writes the profile's default date text.
      EXPECT_EQ(FilterText(), " [Day] >= '" + DateTimeToStr(StrToDate("2024-01-06")) + "' ");
    } else {
      EXPECT_EQ(FilterText(), c.Filter);
    }
    // Like without a wildcard has to match the whole name, which is why 'ab' finds nothing, and
    // the doubled quote in 'O''Brien' still finds its one record.
    EXPECT_EQ(FilteredCount(), c.Count);
  }
}

TEST_F(BuilderFixture, GridTextJoinsColumnsWithAndAndLikeCanBeOff) {
  Filters.Set(Column("Price"), ">0");
  Filters.Set(Column("Name"), "!~Smith");
  // Each condition carries a blank on both sides, hence the two blanks after AND. The comparison
  // is exact, so this spacing is part of what the builders must keep.
  EXPECT_EQ(FilterText(), " [Price] > 0 AND  [Name] Not Like 'Smith' ");
  EXPECT_EQ(FilterText(false), " [Price] > 0 AND  [Name] <> 'Smith' ");
  // A price above 0 leaves 5, 10 and 15, and excluding Smith, whose price is 5, leaves 2.
  EXPECT_EQ(FilteredCount(), 2);
  // The SQL form takes the field's Origin unless the filter names its own
  // data field.
  Column("Name")->Field()->SetOrigin("Customers.C_Name");
  EXPECT_EQ(SQLText(), " Price > 0 AND  Customers.C_Name NOT LIKE 'Smith' ");
  Filters.Filters[Column("Name")].OwnDataField = true;
  EXPECT_EQ(SQLText(), " Price > 0 AND  Name NOT LIKE 'Smith' ");
  // No active dataset: nothing.
  Data.Close();
  // Both column filters are still set at this point, so the empty text comes from the closed
  // dataset.
  EXPECT_EQ(FilterText(), "");
}

// ---------------------------------------------------------------------------
// Registry

TEST(DatasetFeaturesRegistry, NearestRegisteredAncestorWins) {
  TADOQuery q;
  TADOTable t;
  TADODataSet d;
  TMemDataSet m;
  EXPECT_TRUE(GetDatasetFeaturesForDataSet(&q)->Is<TADOSQLDatasetFeaturesEh>());
  EXPECT_TRUE(GetDatasetFeaturesForDataSet(&t)->Is<TADOCommandTextDatasetFeaturesEh>());
  EXPECT_TRUE(GetDatasetFeaturesForDataSet(&d)->Is<TADOCommandTextDatasetFeaturesEh>());
  // An unregistered dataset class gives null, not a default object, so callers have to test the
  // result.
  EXPECT_EQ(GetDatasetFeaturesForDataSet(&m), nullptr);
  // TextPropertyName is the property that holds the statement to rewrite. It differs by dataset
  // class, which is why the rewrite code takes the property name as a parameter.
  EXPECT_EQ(static_cast<TSQLDatasetFeaturesEh*>(GetDatasetFeaturesForDataSet(&q))->TextPropertyName, "SQL");
  EXPECT_EQ(static_cast<TSQLDatasetFeaturesEh*>(GetDatasetFeaturesForDataSet(&t))->TextPropertyName, "CommandText");
  // A second registration under the same name (any case) takes the first
  // one's place; the order stays.
  Integer n = DatasetFeaturesCount();
  // The name at index 0 is kept to show that replacing an entry does not move the others.
  String first = DatasetFeaturesClassName(0);
  AddDatasetFeaturesClass<TCommandTextDatasetFeaturesEh>(TADOQuery::StaticClass());
  EXPECT_EQ(DatasetFeaturesCount(), n);
  EXPECT_EQ(DatasetFeaturesClassName(0), first);
  // Compares the exact class, because an Is test would also accept a descendant of the class just
  // registered.
  EXPECT_EQ(GetDatasetFeaturesForDataSet(&q)->ClassType(), TCommandTextDatasetFeaturesEh::StaticClass());
  // The registry outlives this test, and the query tests need the ADO features for TADOQuery, so
  // the original pairing is put back.
  AddDatasetFeaturesClass<TADOSQLDatasetFeaturesEh>(TADOQuery::StaticClass());
  EXPECT_TRUE(GetDatasetFeaturesForDataSet(&q)->Is<TADOSQLDatasetFeaturesEh>());
  // A features class without a dataset class is not entered.
  AddDatasetFeaturesClass<TSQLDatasetFeaturesEh>(nullptr);
  EXPECT_EQ(DatasetFeaturesCount(), n);
}

TEST(SQLDateLiterals, AccessLiteralIsMonthFirstWhateverTheSeparator) {
  // A separator other than the slash shows that the literal does not pick it up: the result must
  // be 01/05/2024, not 01.05.2024.
  FormatSettings().DateSeparator = '.';
  // The added 0.75 is a time of 18:00, which must not show up in the Access and Oracle literals.
  Variant d = Variant::FromDate(EncodeDate(2024, 1, 5) + 0.75);
  EXPECT_EQ(DateValueToSQLLiteral("msaccess", d), "#01/05/2024#");
  EXPECT_EQ(ADODateValueToSQLLiteral(nullptr, d), "#01/05/2024#");
  // Building the literal must leave the shared setting as the caller had it.
  EXPECT_EQ(FormatSettings().DateSeparator, '.');
  ResetFormatSettings();
  EXPECT_EQ(DateValueToSQLLiteral("ORACLE", d), "TO_DATE('2024-01-05','yyyy-mm-dd')");
  // This form is the quoted default text of the value, which depends on the format settings, so
  // the expected text is computed the same way.
  EXPECT_EQ(DateValueToSQLLiteral("MSSQL", d), "'" + VarToStr(d) + "'");
}

// ---------------------------------------------------------------------------
// A real SQLite query

std::string FreshUtilsDatabase(const char* name) {
  const char* tmp = std::getenv("TMPDIR");
  // A TMPDIR that is unset or empty falls back to /tmp.
  std::string dir = std::string(tmp && *tmp ? tmp : "/tmp") + "/tovani-dbutils-tests";
  ::mkdir(dir.c_str(), 0755);
  std::string path = dir + "/" + name;
  // An empty file is an empty database; the tables are made through the
  // connection.
  std::FILE* f = std::fopen(path.c_str(), "wb");
  // Opening with "wb" has already cut the file to zero length, so tables from an earlier run are
  // gone and CREATE TABLE does not meet an existing one.
  if (f) std::fclose(f);
  return path;
}

// A live query over four customers with a grid on it. Connection, table, query and grid are built
// in that order and taken down in reverse, and the filter source is set to rewrite SQL, not the
// local filter.
class QueryFixture : public FilterSourceFixture {
 protected:
  void SetUp() override {
    FilterSourceFixture::SetUp();
    Filters.Local = false;
    // Keeps Open from asking for a user and password during an unattended run.
    Conn.SetLoginPrompt(false);
    Conn.SetConnectionString("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=" + FreshUtilsDatabase("data.mdb"));
    Conn.Open();
    Conn.Execute("CREATE TABLE Customers (C_ID INTEGER PRIMARY KEY, C_NO TEXT(20), C_Name TEXT(50), "
                 "C_City TEXT(20), C_Date DATETIME)");
    // The date literals are month first: record 2 is January 5 and record 4 is February 1. The
    // date filter test depends on this reading.
    Conn.Execute("INSERT INTO Customers VALUES (1, 'K001', 'O''Brien', 'Beijing', #01/04/2024#);"
                 "INSERT INTO Customers VALUES (2, 'K002', '张三', 'Shanghai', #01/05/2024#);"
                 "INSERT INTO Customers VALUES (3, 'K003', 'Smith', 'Beijing', #01/06/2024#);"
                 "INSERT INTO Customers VALUES (4, 'K004', 'Brown', 'Guangzhou', #02/01/2024#)");
    Query.SetConnection(&Conn);
    Query.SQL()->SetText("SELECT C_ID, C_NO, C_Name, C_City, C_Date FROM Customers\r\n"
                         "WHERE\r\n"
                         "/*FILTER*/ 1=1\r\n"
                         "ORDER BY C_ID");
    Query.Open();
    Source.SetDataSet(&Query);
    Grid = std::make_unique<TDBGridEh>();
    Grid->SetDataSource(&Source);
    // The sorting tests mark two columns at once, which needs this option.
    Grid->SetOptionsEh(Grid->OptionsEh() + dghMultiSortMarking);
  }
  void TearDown() override {
    Grid.reset();
    Query.Close();
    Conn.Close();
    FilterSourceFixture::TearDown();
  }
  // Sets the mark and nothing more; the query changes when ApplySorting is called. Columns become
  // sort keys in the order they were marked. smDownEh sorts ascending and smUpEh gives DESC.
  void Mark(const char* field, TSortMarkerEh marker) {
    Grid->ColumnByFieldName(field)->Title()->SetSortMarker(marker);
  }
  // Joins the single-digit keys in cursor order, so "3142" checks both which records are there and
  // how they are sorted. The cursor is left at the end.
  String Ids() {
    String r;
    for (Query.First(); !Query.Eof(); Query.Next()) r += Query.FieldByName("C_ID")->AsString();
    return r;
  }
  TADOConnection Conn;
  TADOQuery Query;
  TDataSource Source;
  std::unique_ptr<TDBGridEh> Grid;
};

TEST_F(QueryFixture, OrderByRewriteReopensTheQuery) {
  // C_City is the fourth selected field and C_Name the third, so marking them in this order gives
  // "4, 3 DESC".
  Mark("C_City", smDownEh);
  Mark("C_Name", smUpEh);
  Grid->ApplySorting();
  // Field numbers.
  EXPECT_EQ(Query.SQL()->Strings(3), "ORDER BY 4, 3 DESC");
  EXPECT_TRUE(Query.Active());
  // Beijing comes first with Smith (3) before O'Brien (1), as names descend, then Guangzhou (4)
  // and Shanghai (2).
  EXPECT_EQ(Ids(), "3142");
  // By field names; nothing marked gives an empty line.
  static_cast<TSQLDatasetFeaturesEh*>(GetDatasetFeaturesForDataSet(&Query))->OrderByFieldNames = true;
  Grid->ApplySorting();
  // The flag sits on the registered features object that every TADOQuery shares, so it is switched
  // back before anything else sorts.
  static_cast<TSQLDatasetFeaturesEh*>(GetDatasetFeaturesForDataSet(&Query))->OrderByFieldNames = false;
  EXPECT_EQ(Query.SQL()->Strings(3), "ORDER BY C_City, C_Name DESC");
  Mark("C_City", smNoneEh);
  Mark("C_Name", smNoneEh);
  Grid->ApplySorting();
  // The line is emptied but stays in the text, so the lines keep their indexes.
  EXPECT_EQ(Query.SQL()->Strings(3), "");
  // Without a clause one is appended.
  Query.SQL()->SetText("SELECT * FROM Customers");
  Query.Open();
  Mark("C_ID", smUpEh);
  Grid->ApplySorting();
  ASSERT_EQ(Query.SQL()->Count(), 2);
  EXPECT_EQ(Query.SQL()->Strings(1), "ORDER BY 1 DESC");
  EXPECT_EQ(Ids(), "4321");
  // An ORDER BY that begins with a blank is not the clause either.
  Query.SQL()->SetText("SELECT * FROM Customers\r\n ORDER BY C_ID");
  Query.Open();
  Mark("C_ID", smUpEh);
  // The clause led by a blank is not recognised, so a second ORDER BY is added after it and the
  // database rejects the statement.
  EXPECT_THROW(Grid->ApplySorting(), EADOError);
  ASSERT_EQ(Query.SQL()->Count(), 3);
  EXPECT_EQ(Query.SQL()->Strings(2), "ORDER BY 1 DESC");
  // Only the ORDER BY line is replaced: the continuation line of an old
  // multi-line clause stays, and the error of reopening such a text
  // propagates with the controls enabled again.
  Query.SQL()->SetText("SELECT * FROM Customers\r\nORDER BY C_City,\r\n  C_NO");
  Query.Open();
  Mark("C_ID", smDownEh);
  EXPECT_THROW(Grid->ApplySorting(), EADOError);
  // The failed reopening does not undo the rewrite: the new line stays in the text next to the old
  // continuation.
  EXPECT_EQ(Query.SQL()->Strings(1), "ORDER BY 1");
  EXPECT_EQ(Query.SQL()->Strings(2), "  C_NO");
  EXPECT_FALSE(Query.ControlsDisabled());
}

TEST_F(QueryFixture, LocalSortingSetsTheCursorSort) {
  Grid->SetSortLocal(true);
  Mark("C_City", smDownEh);
  Mark("C_ID", smUpEh);
  // Kept to prove that local sorting leaves the statement alone and works through the Sort
  // property.
  String sql = Query.SQL()->Text();
  Grid->ApplySorting();
  EXPECT_EQ(Query.Sort(), "[C_City], [C_ID] DESC");
  EXPECT_EQ(Query.SQL()->Text(), sql);
  EXPECT_EQ(Ids(), "3142");
  Mark("C_City", smNoneEh);
  Mark("C_ID", smNoneEh);
  Grid->ApplySorting();
  EXPECT_EQ(Query.Sort(), "");
  // The plain SQL features refuse local mode.
  TSQLDatasetFeaturesEh plain;
  try {
    // The last argument asks for local mode. The query has no name, hence the empty quotes in the
    // expected message.
    plain.ApplySorting(Grid.get(), &Query, true);
    ADD_FAILURE();
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), "TSQLDatasetFeaturesEh can not sort data in dataset \"\" in local mode");
  }
}

TEST_F(QueryFixture, FilterRewriteRunsAgainstSqlite) {
  TColumnEh* name = Grid->ColumnByFieldName("C_Name");
  TColumnEh* date = Grid->ColumnByFieldName("C_Date");
  Filters.Set(name, "O'Brien or 张三");
  GetGridEhCenter()->ApplyFilter(Grid.get());
  // The marker is written back in front of the condition, so the next rewrite finds the line
  // again. The OR pair gets parentheses of its own because column conditions are joined with AND;
  // the AND pair further down goes without.
  EXPECT_EQ(Query.SQL()->Strings(2), "/*FILTER*/ (( C_Name LIKE 'O''Brien' OR C_Name LIKE '张三') )");
  EXPECT_TRUE(Query.Active());
  EXPECT_EQ(Ids(), "12");
  Filters.Filters.clear();
  Filters.Set(date, ">=2024-01-05 and <2024-02-01");
  GetGridEhCenter()->ApplyFilter(Grid.get());
  EXPECT_EQ(Query.SQL()->Strings(2), "/*FILTER*/ ( C_Date >= #01/05/2024# AND C_Date < #02/01/2024# )");
  // January 5 and 6 match; record 4 falls exactly on the excluded upper bound, February 1.
  EXPECT_EQ(Ids(), "23");
  // A value that tries to add a condition of its own stays one text.
  Filters.Filters.clear();
  Filters.Set(name, "x'OR'1'='1");
  GetGridEhCenter()->ApplyFilter(Grid.get());
  // With the quotes doubled, the whole input is one name to compare and no customer has it.
  // Undoubled, the condition would read LIKE 'x' OR '1'='1' and return all four records.
  EXPECT_EQ(Ids(), "");
  // No filter: 1=1.
  Filters.Filters.clear();
  GetGridEhCenter()->ApplyFilter(Grid.get());
  // A condition that holds for every record keeps the WHERE clause valid when there is nothing to
  // filter.
  EXPECT_EQ(Query.SQL()->Strings(2), "/*FILTER*/ (1=1)");
  EXPECT_EQ(Ids(), "1234");
  // Without a marker line the text is never changed.
  Query.SQL()->SetText("SELECT * FROM Customers");
  Query.Open();
  Filters.Set(name, "Smith");
  GetGridEhCenter()->ApplyFilter(Grid.get());
  // The line break at the end comes from reading the list as text, which ends each line with one;
  // the statement itself is unchanged.
  EXPECT_EQ(Query.SQL()->Text(), "SELECT * FROM Customers\r\n");
}

TEST_F(QueryFixture, LocalFilterSetsTheDatasetFilter) {
  Filters.Local = true;
  Filters.Set(Grid->ColumnByFieldName("C_City"), "Beijing");
  // Set after C_City, yet its condition comes first in the expected text: the order follows the
  // grid's columns, not the order in which filters were set.
  Filters.Set(Grid->ColumnByFieldName("C_ID"), "!in (1,2)");
  GetGridEhCenter()->ApplyFilter(Grid.get());
  EXPECT_EQ(Query.Filter(), " ([C_ID] <> 1 AND [C_ID] <> 2) AND  [C_City] Like 'Beijing' ");
  EXPECT_TRUE(Query.Filtered());
  // Beijing has records 1 and 3, and the excluded list removes 1.
  EXPECT_EQ(Ids(), "3");
  Filters.Filters.clear();
  GetGridEhCenter()->ApplyFilter(Grid.get());
  EXPECT_EQ(Query.Filter(), "");
  // Clearing empties the filter text but leaves Filtered on, and an empty text lets all records
  // through.
  EXPECT_TRUE(Query.Filtered());
  EXPECT_EQ(Ids(), "1234");
}

// A dataset whose SQL text cannot be read.
class TBrokenLines : public TStringList {
 protected:
  // Text is read through this method, so the error appears when the statement is read, not when
  // the list is fetched.
  String GetTextStr() const override { throw EReadError("SQL text unreadable"); }
};

// A memory dataset that counts as SQL based merely because it publishes a property called SQL. The
// list stays owned by the dataset; SQL() hands out a plain pointer.
class TBrokenSQLDataSet : public TMemDataSet {
  TOVANI_CLASS(TBrokenSQLDataSet, TMemDataSet)
 public:
  TStrings* SQL() const { return FLines.get(); }
  std::unique_ptr<TBrokenLines> FLines = std::make_unique<TBrokenLines>();
};

}   // namespace

TOVANI_IMPLEMENT_CLASS(TBrokenSQLDataSet, TMemDataSet)
TOVANI_PUBLISHED(TBrokenSQLDataSet) {
  // The rewrite code looks the statement up by property name, so this entry is what makes it
  // reachable. There is no setter, as the tests just read it.
  Property<TStrings*>("SQL", [](TBrokenSQLDataSet* d) { return d->SQL(); }, nullptr);
}

namespace {

TEST(SQLTextRewrite, ReadErrorsPropagateAndOtherDatasetsAreNotSQLBased) {
  TBrokenSQLDataSet broken;
  broken.FieldDefs().Add("A", ftInteger);
  broken.CreateDataSet();
  TDataSource source;
  source.SetDataSet(&broken);
  TDBGridEh grid;
  grid.SetDataSource(&source);
  String text;
  EXPECT_THROW(GetDataSetTextProperty(&broken, "SQL", text), EReadError);
  // The read error must come through as it is, not be turned into the "not SQL based" message, and
  // the dataset must still be open afterwards.
  EXPECT_THROW(ApplySortingToSQLText(&grid, &broken, false, "SQL", true), EReadError);
  EXPECT_TRUE(broken.Active());
  try {
    // The class publishes no CommandText, so the same dataset is refused under this property name.
    ApplySortingToSQLText(&grid, &broken, false, "CommandText", true);
    ADD_FAILURE();
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), "TBrokenSQLDataSet is not SQL based dataset");
  }
  // Passes if the call reports false or if it leaves the text empty.
  EXPECT_FALSE(GetDataSetTextProperty(&broken, "Name", text) && text != "");
}

// ---------------------------------------------------------------------------
// Text search

class LocateFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    Data.FieldDefs().Add("ID", ftInteger);
    Data.FieldDefs().Add("Name", ftString, 20);
    Data.FieldDefs().Add("City", ftString, 20);
    Data.FieldDefs().Add("Note", ftString, 40);
    Data.CreateDataSet();
    const char* rows[][3] = {{"alpha", "Beijing", "first"},
                             {"Beta", "Shanghai", "needle here"},
                             {"gamma", "Beijing", "third"},
                             {"Alpha2", "Xi'an", "last"}};
    for (int i = 0; i < 4; ++i)
      Data.AppendRecord({Variant(i + 1), Variant(String(rows[i][0])), Variant(String(rows[i][1])),
                         Variant(String(rows[i][2]))});
    // Appending moves the cursor, and the searches depend on starting from record 1.
    Data.First();
    Source.SetDataSet(&Data);
    Form.reset(new TForm(nullptr));
    Form->SetBounds(40, 40, 260, 200);
    // The form owns the grid, so the fixture keeps a plain pointer and resetting the form frees
    // both, before the data source and dataset go.
    Grid = new TDBGridEh(Form.get());
    Grid->SetParent(Form.get());
    Grid->SetBounds(0, 0, 240, 160);
    Grid->SetDataSource(&Source);
    // Four columns of 90 need 360 in a grid 240 wide, so some stay off screen, which the
    // all-columns test requires.
    for (Integer i = 0; i < Grid->Columns()->Count(); ++i) Grid->Columns()->Item(i)->SetWidth(90);
    Form->Show();
    // Lets the pending window messages run so that the grid is laid out before a test asks for its
    // visible columns.
    PumpMessages();
  }
  void TearDown() override { Form.reset(); }
  Integer Id() { return Data.FieldByName("ID")->AsInteger(); }
  TMemDataSet Data;
  TDataSource Source;
  std::unique_ptr<TForm> Form;
  TDBGridEh* Grid = nullptr;
};

TEST_F(LocateFixture, DirectionsMatchingAndCase) {
  TLocateTextOptionsEh caseless{ltoCaseInsensitiveEh};
  // Down never matches the current record.
  EXPECT_TRUE(LocateTextInGrid(Grid, "Name", "alpha", caseless, ltdDownEh, ltmFromBegining));
  // Record 1 also begins with "alpha" but is the current one, so the search goes on to Alpha2 in
  // record 4.
  EXPECT_EQ(Id(), 4);
  // Up from there.
  EXPECT_TRUE(LocateTextInGrid(Grid, "Name", "ALPHA", caseless, ltdUpEh, ltmWholeEh));
  EXPECT_EQ(Id(), 1);
  // All starts at the first record; case counts without the option.
  Data.Last();
  EXPECT_TRUE(LocateTextInGrid(Grid, "Name", "alpha", {}, ltdAllEh, ltmAnyPartEh));
  EXPECT_EQ(Id(), 1);
  EXPECT_FALSE(LocateTextInGrid(Grid, "Name", "ALPHA", {}, ltdAllEh, ltmAnyPartEh));
  // A search that finds nothing leaves the cursor on the record where it was.
  EXPECT_EQ(Id(), 1);
  // A text longer than the cell never matches from the beginning.
  EXPECT_FALSE(LocateTextInGrid(Grid, "Name", "alphabet", caseless, ltdAllEh, ltmFromBegining));
  EXPECT_EQ(Id(), 1);
  // A field the grid has no column for raises the grid's error.
  EXPECT_THROW(LocateTextInGrid(Grid, "Nothing", "x", {}, ltdAllEh, ltmAnyPartEh), EInvalidGridOperationEh);
}

TEST_F(LocateFixture, AllColumnsWalksEveryVisibleColumnEvenOffScreen) {
  // The grid shows two columns; the text sits in the fourth.
  ASSERT_LT(Grid->VisibleColCount(), Grid->VisibleColumns().Count());
  // Puts the selection on the first column, so the later index 3 can come only from the search
  // moving it.
  Grid->SetSelectedIndex(0);
  EXPECT_TRUE(LocateTextInGrid(Grid, "", "needle", {ltoAllColumnsEh}, ltdAllEh, ltmAnyPartEh));
  EXPECT_EQ(Id(), 2);
  EXPECT_EQ(Grid->SelectedIndex(), 3);
  // Backwards from there over the cells of the record before.
  EXPECT_TRUE(LocateTextInGrid(Grid, "", "Beijing", {ltoAllColumnsEh}, ltdUpEh, ltmWholeEh));
  // Going back from the Note cell of record 2, its City is Shanghai, so the first whole match is
  // the City of record 1, column 2.
  EXPECT_EQ(Id(), 1);
  EXPECT_EQ(Grid->SelectedIndex(), 2);
  // Through the center, for a dataset without features.
  EXPECT_TRUE(GetGridEhCenter()->LocateText(Grid, "", "Xi'an", {ltoAllColumnsEh}, ltdDownEh, ltmWholeEh,
                                            lttInAllNodesEh));
  // Record 3 has Beijing in that column, so the search runs on to the last record. The apostrophe
  // is an ordinary character here and needs no doubling.
  EXPECT_EQ(Id(), 4);
}

}   // namespace
