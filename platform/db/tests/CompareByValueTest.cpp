// Filter literals and search values compared with integer and amount (BCD)
// fields keep their own value: 2.5 is no value of an integer field and
// 1.23456 none of an amount field, so they equal no record and order
// between their neighbours.
#include <algorithm>
#include <cmath>
#include <map>
#include <random>
#include "DBTestUtil.h"
#include "DBUtil.h"
#include "DateUtils.h"
#include "SysUtils.h"
#include "gtest.h"

namespace {

// ID, Qty (integer), Amt (BCD), Big (large integer), Day (date); the last
// record holds nulls.
std::unique_ptr<TMemDataSet> Stock() {
  auto ds = std::make_unique<TMemDataSet>();
  ds->FieldDefs().Add("ID", ftInteger);
  ds->FieldDefs().Add("Qty", ftInteger);
  ds->FieldDefs().Add("Amt", ftBCD);
  ds->FieldDefs().Add("Big", ftLargeint);
  ds->FieldDefs().Add("Day", ftDate);
  ds->CreateDataSet();
  struct Row {
    int Qty;
    Int64 AmtRaw;
    Int64 Big;
  };
  const Row rows[] = {{3, 12346, 9007199254740993}, {2, 1285050, 9007199254740992}, {1, -5000, -7}};
  int id = 0;
  for (const Row& r : rows) {
    ds->Append();
    ds->FieldByName("ID")->SetAsInteger(++id);
    ds->FieldByName("Qty")->SetAsInteger(r.Qty);
    ds->FieldByName("Amt")->SetAsCurrency(Currency::FromRaw(r.AmtRaw));
    ds->FieldByName("Big")->SetAsLargeInt(r.Big);
    ds->FieldByName("Day")->SetAsDateTime(EncodeDate(2024, 1, Word(4 + id)));
    ds->Post();
  }
  ds->Append();
  ds->FieldByName("ID")->SetAsInteger(4);
  ds->Post();
  return ds;
}

TEST(DataSetFilter, LiteralsKeepTheirValueBesideIntegerAndAmountFields) {
  auto ds = Stock();
  ds->SetFiltered(true);
  struct Case {
    const char* Filter;
    std::vector<int> Ids;
  };
  for (const Case& c : std::vector<Case>{
           // A number between two integers.
           {"[Qty] > 2.5", {1}},
           {"[Qty] = 2.5", {}},
           {"[Qty] < 1.4", {3}},
           {"[Qty] <> 2.5", {1, 2, 3}},   // null is neither
           {"[Qty] >= 2.5", {1}},
           {"[Qty] <= 2.5", {2, 3}},
           {"2.5 < [Qty]", {1}},
           {"[Qty] > -0.5", {1, 2, 3}},
           {"[Qty] > '1.5'", {1, 2}},
           {"[Qty] = '2.5'", {}},
           {"[Qty] = 1 OR [Qty] = 2.5", {3}},        // a list as the grid writes it
           {"[Qty] <> 2.5 AND [Qty] <> 3", {2, 3}},
           // Integers as integers, however written.
           {"[Qty] = 3", {1}},
           {"[Qty] = 3.0", {1}},
           {"[Qty] = '3'", {1}},
           {"[Qty] >= 2", {1, 2}},
           {"[Qty] IS NULL", {4}},
           // Amounts: beyond four decimals the literal lies between two.
           {"[Amt] = 1.23456", {}},
           {"[Amt] = '1.23456'", {}},
           {"[Amt] > 1.23456", {1, 2}},
           {"[Amt] < 1.23464", {1, 3}},
           {"[Amt] > 1.23455", {1, 2}},
           {"[Amt] < 1.23465", {1, 3}},
           {"[Amt] = 1.2346", {1}},
           {"[Amt] = 128.505", {2}},
           {"[Amt] = '128.505'", {2}},
           {"[Amt] = -0.5", {3}},
           {"[Amt] < -0.49999", {3}},
           // Large integers beyond a double's precision.
           {"[Big] = 9007199254740993", {1}},
           {"[Big] = 9007199254740992", {2}},
           {"[Big] < 9007199254740993", {2, 3}},
           // Dates keep their time.
           {"[Day] = #2024-01-05 12:00#", {}},
           {"[Day] < #2024-01-05 12:00#", {1}},
           {"[Day] = '2024-01-06'", {2}},
       }) {
    SCOPED_TRACE(c.Filter);
    ds->SetFilter(c.Filter);
    EXPECT_EQ(VisibleIds(*ds), c.Ids);
  }
}

TEST(DataSetLocate, SearchValuesThatAreNoValueOfTheFieldFindNothing) {
  auto ds = Stock();
  struct Case {
    const char* Fields;
    Variant Value;
    int Id;   // 0: not found
  };
  for (const Case& c : std::vector<Case>{
           {"Qty", Variant(2.5), 0},
           {"Qty", Variant(1.4), 0},
           {"Qty", Variant("2.5"), 0},
           {"Qty", Variant::FromCurrencyRaw(25000), 0},
           {"Qty", Variant(3.0), 1},
           {"Qty", Variant("3"), 1},
           {"Qty", Variant::FromCurrencyRaw(20000), 2},
           {"Amt", Variant(1.23456), 0},
           {"Amt", Variant("1.23456"), 0},
           {"Amt", Variant(1.2346), 1},
           {"Amt", Variant("128.505"), 2},
           {"Amt", Variant::FromCurrencyRaw(-5000), 3},
           {"Big", Variant(static_cast<long long>(9007199254740993)), 1},
           {"Qty;Amt", VarArrayOf({Variant(3), Variant(1.23456)}), 0},
           {"Qty;Amt", VarArrayOf({Variant(3), Variant(1.2346)}), 1},
       }) {
    SCOPED_TRACE(std::string(c.Fields) + " " + VarToStr(VarElement(c.Value, 0)));
    ds->Last();
    bool found = ds->Locate(c.Fields, c.Value, {});
    EXPECT_EQ(found, c.Id != 0);
    EXPECT_EQ(ds->FieldByName("ID")->AsInteger(), found ? c.Id : 4);   // not found: stays
  }
  EXPECT_TRUE(ds->Lookup("Qty", Variant(2.5), "ID").IsNull());
  EXPECT_EQ(ds->Lookup("Qty", Variant(2.0), "ID").AsInteger(), 2);
}

// Numbers are read from their digits, not through a double: beyond 2^53,
// at the largest amount, in exponent form and with more digits than a
// double holds. Dates before 1899-12-30 keep their time of day.
TEST(DataSetFilter, NumbersAreReadExactlyFromTheirDigits) {
  TMemDataSet ds;
  ds.FieldDefs().Add("ID", ftInteger);
  ds.FieldDefs().Add("Qty", ftInteger);
  ds.FieldDefs().Add("Amt", ftBCD);
  ds.FieldDefs().Add("Big", ftLargeint);
  ds.FieldDefs().Add("Day", ftDateTime);
  ds.CreateDataSet();
  ds.AppendRecord({Variant(1), Variant(3), Variant::FromCurrencyRaw(INT64_MAX),
                   Variant(static_cast<long long>(9007199254740992)),
                   Variant::FromDate(EncodeDateTime(1899, 12, 29, 6, 0, 0, 0))});
  ds.AppendRecord({Variant(2), Variant(2), Variant::FromCurrencyRaw(9007199254740993), Variant(static_cast<long long>(-7)),
                   Variant::FromDate(EncodeDate(2024, 1, 5))});
  ds.SetFiltered(true);
  struct Case {
    const char* Filter;
    std::vector<int> Ids;
  };
  for (const Case& c : std::vector<Case>{
           {"[Big] = 9007199254740992.5", {}},
           {"[Big] < 9007199254740992.5", {1, 2}},
           {"[Big] >= 9007199254740992.5", {}},
           {"[Amt] >= 922337203685477.5807", {1}},
           {"[Amt] = 922337203685477.5807", {1}},
           {"[Amt] > 922337203685477.5806", {1}},
           {"[Amt] > 922337203685477.5808", {}},
           {"[Amt] < 922337203685477.5808", {1, 2}},
           {"[Amt] = 900719925474.0993", {2}},
           {"[Amt] = '900719925474.0993'", {2}},
           {"[Amt] = 900719925474.09930000000000000001", {}},
           {"[Qty] = 3.00000000000000000001", {}},
           {"[Qty] > 2.99999999999999999999", {1}},
           {"[Qty] = 30E-1", {1}},
           {"[Qty] = '0.3e1'", {1}},
           {"[Day] = #1899-12-29 06:00#", {1}},
           {"[Day] = #12/29/1899 6:00 AM#", {1}},
           // The ends of the range, and past them by a huge exponent.
           {"[Big] <= 9223372036854775807", {1, 2}},
           {"[Big] > -9223372036854775808", {1, 2}},
           {"[Big] < 1E99999999999999999999", {1, 2}},
           {"[Big] > -1E+99999999999999999999", {1, 2}},
           {"[Amt] > 1E-99999999999999999999", {1, 2}},
       }) {
    SCOPED_TRACE(c.Filter);
    ds.SetFilter(c.Filter);
    EXPECT_EQ(VisibleIds(ds), c.Ids);
  }
  // A literal of a million digits is read in one pass: beyond every value.
  ds.SetFilter("[Big] < 1" + String(1000000, '0'));
  EXPECT_EQ(VisibleIds(ds), (std::vector<int>{1, 2}));
  ds.SetFilter("[Qty] = 3." + String(1000000, '0') + "1");
  EXPECT_TRUE(VisibleIds(ds).empty());
  ds.SetFiltered(false);
  struct Search {
    const char* Field;
    const char* Value;
    int Id;   // 0: not found
  };
  for (const Search& c : std::vector<Search>{{"Amt", "900719925474.0993", 2},
                                             {"Amt", "922337203685477.5807", 1},
                                             {"Big", "9007199254740992.5", 0},
                                             {"Qty", "3.00000000000000000001", 0},
                                             {"Qty", "30e-1", 1}}) {
    SCOPED_TRACE(std::string(c.Field) + " " + c.Value);
    bool found = ds.Locate(c.Field, Variant(String(c.Value)), {});
    EXPECT_EQ(found, c.Id != 0);
    if (found) {
      EXPECT_EQ(ds.FieldByName("ID")->AsInteger(), c.Id);
    }
  }
}

// A detail linked by an integer key to a master's amount: an amount between
// two keys links neither.
TEST(MemDataSetMasterDetail, AMasterValueBetweenTwoKeysLinksNoRecord) {
  auto master = MakePeople({{1, "a", 2.5}, {2, "b", 2}});
  TMemDataSet lines;
  lines.FieldDefs().Add("ID", ftInteger);
  lines.CreateDataSet();
  for (int key : {2, 3}) lines.AppendRecord({Variant(key)});
  TDataSource src;
  src.SetDataSet(master.get());
  lines.SetDataSource(&src);
  lines.SetDetailFields("ID");
  lines.SetMasterFields("Price");
  EXPECT_TRUE(VisibleIds(lines).empty());
  master->Next();
  EXPECT_EQ(VisibleIds(lines), std::vector<int>{2});
}

// Generated cases against a model that compares exact values. Every value
// is a decimal of at most six places held as an integer count of
// millionths; all have few enough digits that their doubles order as the
// decimals do, so the model is exact for float fields too.
TEST(DataSetFilter, GeneratedComparisonsMatchExactValues) {
  struct Kind {
    TFieldType Type;
    int Places;   // decimals a value of the field has
  };
  const Kind kinds[] = {{ftInteger, 0}, {ftSmallint, 0}, {ftLargeint, 0}, {ftBCD, 4}, {ftFloat, 6}};
  const char* const ops[] = {"=", "<>", "<", ">", "<=", ">="};
  const Int64 unit = 1000000;
  std::mt19937 rng(20240105);
  auto pick = [&](Int64 n) { return Int64(rng() % uint32_t(n)); };
  auto text = [&](Int64 v) {
    String s = v < 0 ? "-" : "";
    Int64 a = v < 0 ? -v : v;
    s += IntToStr(a / unit);
    String frac = IntToStr(a % unit + unit).substr(1);
    while (!frac.empty() && frac.back() == '0') frac.pop_back();
    return frac.empty() ? s : s + "." + frac;
  };
  // Whether `a op b`, where b lies a trifle above its value (trifle 1) or
  // below it (-1).
  auto holds = [](const char* op, Int64 a, Int64 b, int trifle) {
    int c = a < b ? -1 : a > b ? 1 : -trifle;
    String o = op;
    if (o == "=") return c == 0;
    if (o == "<>") return c != 0;
    if (o == "<") return c < 0;
    if (o == ">") return c > 0;
    if (o == "<=") return c <= 0;
    return c >= 0;
  };
  for (const Kind& k : kinds) {
    const Int64 step = Int64(std::pow(10, 6 - k.Places));   // one unit of the field
    TMemDataSet ds;
    ds.FieldDefs().Add("ID", ftInteger);
    ds.FieldDefs().Add("V", k.Type);
    ds.CreateDataSet();
    std::vector<Int64> values;
    for (int id = 1; id <= 12; ++id) {
      Int64 v = (pick(10 * unit / step + 1) - 5 * unit / step) * step;   // -5 .. 5
      values.push_back(v);
      ds.Append();
      ds.FieldByName("ID")->SetAsInteger(id);
      TField* f = ds.FieldByName("V");
      if (k.Type == ftBCD) f->SetAsCurrency(Currency::FromRaw(v / 100));
      else if (k.Places == 0) f->SetAsLargeInt(v / unit);
      else f->SetAsFloat(double(v) / double(unit));
      ds.Post();
    }
    ds.Append();
    ds.FieldByName("ID")->SetAsInteger(13);   // V null: passes no comparison
    ds.Post();
    ds.SetFiltered(true);
    // Literals near the values: on them, a millionth, half a unit or a unit
    // of the field away, or anywhere.
    const Int64 deltas[] = {0, 0, 1, -1, step / 2, -step / 2, step, -step, unit / 2, -unit / 2};
    for (int n = 0; n < 400; ++n) {
      Int64 lit = pick(2) ? values[size_t(pick(12))] : (pick(13) - 6) * unit;
      lit += pick(5) ? deltas[pick(10)] : pick(2 * unit) - unit;
      const char* op = ops[pick(6)];
      // The literal's digits: as a decimal, in exponent form (millionths
      // times 1E-6), or (beside an integer or amount field) with a 1 in its
      // twentieth decimal, beyond what a double holds.
      String written = text(lit);
      int trifle = 0;
      switch (pick(4)) {
        case 1: written = IntToStr(lit) + "E-6"; break;
        case 2:
          if (k.Type == ftFloat) break;
          written += written.find('.') == String::npos ? ".00000000000000000001"
                                                       : String(20 - (written.size() - written.find('.') - 1), '0') + "1";
          trifle = lit < 0 ? -1 : 1;   // (away from zero)
          break;
        default: break;
      }
      String filter;
      bool literalLeft = false;
      switch (pick(3)) {
        case 0: filter = "[V] " + String(op) + " " + written; break;
        case 1: filter = "[V] " + String(op) + " '" + written + "'"; break;
        default: {
          // The literal on the left, with the operator turned round.
          static const std::map<String, const char*> flipped = {{"=", "="}, {"<>", "<>"}, {"<", ">"},
                                                                 {">", "<"}, {"<=", ">="}, {">=", "<="}};
          filter = written + " " + flipped.at(op) + " [V]";
          literalLeft = true;
        }
      }
      SCOPED_TRACE(FieldTypeName(k.Type) + ": " + filter);
      ds.SetFilter(filter);
      std::vector<int> expected;
      for (size_t i = 0; i < values.size(); ++i)
        if (holds(op, values[i], lit, trifle)) expected.push_back(int(i + 1));
      ASSERT_EQ(VisibleIds(ds), expected) << (literalLeft ? "literal on the left" : "");
    }
    // Locate with the same kind of values.
    ds.SetFiltered(false);
    for (int n = 0; n < 100; ++n) {
      Int64 lit = values[size_t(pick(12))] + deltas[pick(10)];
      SCOPED_TRACE(FieldTypeName(k.Type) + ": Locate " + text(lit));
      auto at = std::find(values.begin(), values.end(), lit);
      ds.Last();
      bool found = ds.Locate("V", Variant(double(lit) / double(unit)), {});
      ASSERT_EQ(found, at != values.end());
      if (found) EXPECT_EQ(ds.FieldByName("ID")->AsInteger(), int(at - values.begin()) + 1);
    }
  }
}

}  // namespace
