/*
 * Checks filtering, sorting, field texts and SQL parameter parsing by comparing exact results with
 * hand-worked ones. The filter and sort tests build a small in-memory dataset, change its filter,
 * options or sort, and then compare the IDs still visible, in order. The dataset keeps its
 * settings between steps, so a case sees whatever the one before it left set. Field tests put the
 * dataset into edit or append state first, then write through one accessor and read back through
 * others. Pattern matching and parameter parsing are called directly, without a dataset.
 */
#include "DBTestUtil.h"
#include "DBUtil.h"
#include "DateUtils.h"
#include "gtest.h"

namespace {

// Six rows whose values are picked to collide: 2 and 5 share a price, 4 has a null name, and 6 has
// price 0. The expected ID lists throughout rest on these values, so changing a row means
// reworking them.
std::unique_ptr<TMemDataSet> Sample() {
  auto ds = MakePeople({{1, "O'Brien", 10}, {2, "王五", 25.5}, {3, "李四", 7}, {4, nullptr, 100},
                        {5, "alice", 25.5}, {6, "Bob", 0}});
  // First makes ID 1 the row that Edit opens, so the date and the flag land there and the filters
  // on Born and Active can single it out.
  ds->First();
  ds->Edit();
  ds->FieldByName("Born")->SetAsDateTime(EncodeDate(2024, 1, 5));
  ds->FieldByName("Active")->SetAsBoolean(true);
  ds->Post();
  return ds;
}

// Ids is compared as a whole vector, so the order of the visible rows counts as well as their
// membership.
struct FilterCase {
  const char* Filter;
  std::vector<int> Ids;
};

TEST(DataSetFilter, ExpressionsTheGridFilterBuilderWrites) {
  auto ds = Sample();
  // Worked example: "[Price] < 10 AND [ID] > 1" leaves row 3 (price 7) and row 6 (price 0). In the
  // bracketed OR case rows 1 and 2 pass the first half, and price 10 then drops row 1.
  std::vector<FilterCase> cases = {
      {"[ID] = 3", {3}},
      {"[ID] = '3'", {3}},                        // quoted value takes the field's type
      {" [Price] >= 25.5", {2, 4, 5}},
      {"[Price] < 10 AND [ID] > 1", {3, 6}},
      {"([ID] = 1 OR [ID] = 2) AND [Price] > 20", {2}},
      {"[Name] Like 'B*'", {6}},
      {"[Name] Like 'b*'", {}},                   // case matters without foCaseInsensitive
      {"[Name] Like '%o%'", {6}},
      {"[Name] Like '?ob'", {6}},
      {"[Name] Not Like 'B*'", {1, 2, 3, 5}},     // null is neither
      {"[Name] = 'O''Brien'", {1}},               // doubled quote inside the value
      {"[Name] IS NULL", {4}},
      {"[Name] IS NOT NULL AND [Price] = 25.5", {2, 5}},
      {"[Name] <> 'Bob'", {1, 2, 3, 5}},
      {"[Born] = '2024-01-05'", {1}},
      {"[Born] >= #01/05/2024#", {1}},
      {"[Active] = True", {1}},
      {"NOT ([ID] > 2)", {1, 2}},
      {"Name = '李四'", {3}},
      {"", {1, 2, 3, 4, 5, 6}},
  };
  // Filtering is turned on once, before any text is set, so each SetFilter below has to take
  // effect at once on a dataset that is already filtered.
  ds->SetFiltered(true);
  for (auto& c : cases) {
    SCOPED_TRACE(c.Filter);
    ds->SetFilter(c.Filter);
    EXPECT_EQ(VisibleIds(*ds), c.Ids);
    // RecordCount has to count the rows that pass the filter, not the six that are stored.
    EXPECT_EQ(ds->RecordCount(), Integer(c.Ids.size()));
  }
  ds->SetFilter("[Name] = 'bob'");
  EXPECT_TRUE(VisibleIds(*ds).empty());
  // Only the options change here. The filter text set above must be evaluated again under them,
  // turning no match into row 6.
  ds->SetFilterOptions(TFilterOptions{foCaseInsensitive});
  EXPECT_EQ(VisibleIds(*ds), std::vector<int>{6});
}

// A field name holding "]" is written with it doubled inside the brackets.
TEST(DataSetFilter, DoubledClosingBracketInAFieldName) {
  TMemDataSet ds;
  ds.FieldDefs().Add("ID", ftInteger);
  ds.FieldDefs().Add("a]b", ftInteger);
  ds.CreateDataSet();
  // The second column is ten times the ID, so a filter value of 20 identifies row 2 and cannot be
  // met by the ID column by mistake.
  for (int i = 1; i <= 3; ++i) {
    ds.Append();
    ds.FieldByName("ID")->SetAsInteger(i);
    ds.FieldByName("a]b")->SetAsInteger(i * 10);
    ds.Post();
  }
  // Inside the brackets "]]" is read as one "]" of the name and the last "]" closes it, which
  // gives the field a]b.
  ds.SetFilter("[a]]b] = 20");
  ds.SetFiltered(true);
  EXPECT_EQ(VisibleIds(ds), std::vector<int>{2});
  EXPECT_THROW(ds.SetFilter("[a]]b = 20"), EDatabaseError);   // no closing bracket
  EXPECT_THROW(ds.SetFilter("[a]b] = 20"), EDatabaseError);   // a single "]" ends the name
  // Both refused texts leave the earlier filter working, so row 2 is still the one visible.
  EXPECT_EQ(VisibleIds(ds), std::vector<int>{2});
}

TEST(DataSetFilter, TrailingStarIsAPrefixUnlessNoPartialCompare) {
  // "Bo*" is stored as a real name so that a literal star can be told from a wildcard: the
  // wildcard finds rows 1 and 2, the literal finds row 2 alone.
  auto ds = MakePeople({{1, "Bob", 0}, {2, "Bo*", 0}, {3, "bob", 0}, {4, nullptr, 0}, {5, "Al", 0}});
  ds->SetFiltered(true);
  struct Case {
    const char* Filter;
    TFilterOptions Options;
    std::vector<int> Ids;
  };
  std::vector<Case> cases = {
      {"[Name] = 'Bo*'", {}, {1, 2}},
      {"'Bo*' = [Name]", {}, {1, 2}},
      {"[Name] <> 'Bo*'", {}, {3, 5}},                 // null is neither
      {"[Name] = 'bo*'", TFilterOptions{foCaseInsensitive}, {1, 2, 3}},
      {"[Name] = '*'", {}, {1, 2, 3, 5}},
      {"[Name] = 'Bo*'", TFilterOptions{foNoPartialCompare}, {2}},   // the star is literal
      {"[Name] = 'bo*'", TFilterOptions{foNoPartialCompare, foCaseInsensitive}, {2}},
      {"[Name] > 'Bo*'", {}, {1, 3}},                  // only = and <> compare partly
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.Filter);
    // Options stay on the dataset from one case to the next, so they are set every time, even when
    // empty. Otherwise the last case would still run with the options of the one before it.
    ds->SetFilterOptions(c.Options);
    ds->SetFilter(c.Filter);
    EXPECT_EQ(VisibleIds(*ds), c.Ids);
  }
}

TEST(DataSetFilter, MalformedTextsAreRejectedWithoutChangingTheFilter) {
  auto ds = Sample();
  ds->SetFilter("[ID] = 1");
  ds->SetFiltered(true);
  // In turn: a missing value, an open quote, an open parenthesis, a missing operator, and IS
  // followed by something other than NULL.
  for (const char* bad : {"[ID] =", "[Name] = 'open", "([ID] = 1", "[ID] 1", "[Name] IS 3"}) {
    SCOPED_TRACE(bad);
    EXPECT_THROW(ds->SetFilter(bad), EDatabaseError);
    // The text and the visible rows are checked separately, since a failed parse could restore one
    // and lose the other.
    EXPECT_EQ(ds->Filter(), "[ID] = 1");
    EXPECT_EQ(VisibleIds(*ds), std::vector<int>{1});
  }
  // A value that cannot be a value of the field, or an unknown field.
  EXPECT_THROW(ds->SetFilter("[ID] = 'abc'"), EDatabaseError);
  EXPECT_THROW(ds->SetFilter("[Nope] = 1"), EDatabaseError);
  EXPECT_EQ(VisibleIds(*ds), std::vector<int>{1});
}

TEST(DataSetFilter, HostileTextsEndInAClearError) {
  auto ds = Sample();
  ds->SetFilter("[ID] = 1");
  ds->SetFiltered(true);
  auto repeat = [](const String& part, int n) {
    String out;
    for (int i = 0; i < n; ++i) out += part;
    return out;
  };
  // The three texts nest by parentheses alone, by NOT alone, and by both together. In the last,
  // 150 repeats add a parenthesis and a NOT each, so a limit that counted the two kinds apart
  // could let it through.
  for (const String& bad : {repeat("(", 3000) + "[ID] = 1" + repeat(")", 3000), repeat("NOT ", 10000) + "[ID] = 1",
                            repeat("(NOT ", 150) + "[ID] = 1" + repeat(")", 150)}) {
    try {
      ds->SetFilter(bad);
      // FAIL returns from the test instead of throwing, so the handler below does not swallow it.
      FAIL() << "accepted";
    } catch (EDatabaseError& e) {
      // rfind with start position 0 can match only at the beginning, which makes this a test for
      // the message's prefix.
      EXPECT_EQ(e.Message().rfind("Filter expression incorrectly formed", 0), 0u) << e.Message();
      EXPECT_LT(e.Message().size(), 400u);   // the text is quoted, not all of it
    }
    EXPECT_EQ(ds->Filter(), "[ID] = 1");
  }
  // Nesting a person might write is fine.
  ds->SetFilter(repeat("(", 100) + "NOT [ID] > 2" + repeat(")", 100));
  // NOT applies to the whole comparison "[ID] > 2", leaving 1 and 2.
  EXPECT_EQ(VisibleIds(*ds), (std::vector<int>{1, 2}));
  // Long chains are evaluated without recursing once per term.
  ds->SetFilter(repeat("[ID] = 1 OR ", 30000) + "[ID] = 5");
  // Row 5 matches on the very last term, so the whole chain of 30001 terms has to be evaluated to
  // find it.
  EXPECT_EQ(VisibleIds(*ds), (std::vector<int>{1, 5}));
  ds->SetFilter(repeat("[ID] > 1 AND ", 30000) + "[ID] < 4");
  EXPECT_EQ(VisibleIds(*ds), (std::vector<int>{2, 3}));
  // AND binds tighter than OR. Row 1 passes the first pair (price 10), row 3 the second (price 7)
  // and row 6 the name. Read strictly from left to right, "[Price] < 10" would also apply to row 1
  // and drop it.
  ds->SetFilter("[ID] = 1 AND [Price] > 5 OR [ID] = 3 AND [Price] < 10 OR [Name] = 'Bob'");
  EXPECT_EQ(VisibleIds(*ds), (std::vector<int>{1, 3, 6}));
}

TEST(DataSetFilter, NumbersBeyondTheFieldsRangeCompareByValue) {
  auto ds = Sample();
  ds->SetFilter("[ID] = 1");
  ds->SetFiltered(true);
  // A number no integer or amount can hold is still a number: it equals
  // nothing and lies beyond every value on its side.
  struct Case {
    const char* Filter;
    std::vector<int> Ids;
  };
  // An amount is a 64-bit count of ten-thousandths, so its lowest value is -922337203685477.5808.
  // The literal ending in .6 lies just below that, and every price must still compare as greater.
  // In the OR case the impossible half is simply false and must not stop row 2 from matching.
  for (const Case& c : {Case{"[Price] >= 1e15", {}}, Case{"[ID] = 1e300", {}}, Case{"[ID] <> 1e300", {1, 2, 3, 4, 5, 6}},
                        Case{"[ID] < 1e300", {1, 2, 3, 4, 5, 6}}, Case{"[ID] > -1e300", {1, 2, 3, 4, 5, 6}},
                        Case{"[Price] < -1e300 OR [ID] = 2", {2}}, Case{"[ID] < 99999999999999999999", {1, 2, 3, 4, 5, 6}},
                        Case{"[Price] > -922337203685477.6", {1, 2, 3, 4, 5, 6}}}) {
    ds->SetFilter(c.Filter);
    EXPECT_EQ(VisibleIds(*ds), c.Ids) << c.Filter;
  }
  // A text that is no number still names the field and the filter, and the
  // filter before it stays.
  ds->SetFilter("[ID] = 1");
  // A try block is used because the message itself is examined: it has to quote the filter and
  // name the field.
  try {
    ds->SetFilter("[ID] = 'abc'");
    FAIL() << "accepted";
  } catch (EDatabaseError& e) {
    EXPECT_NE(e.Message().find("[ID] = 'abc'"), String::npos) << e.Message();
    EXPECT_NE(e.Message().find("'ID'"), String::npos) << e.Message();
  }
  EXPECT_EQ(VisibleIds(*ds), std::vector<int>{1});
}

TEST(LikePatterns, WholeCharactersAndWildcards) {
  struct Case {
    const char* Text;
    const char* Pattern;
    bool IgnoreCase;
    bool Match;
  };
  // "?" and "_" take one whole character, so "?四" fits "李四" although the first character is
  // several bytes long. "*?*?*" needs at least two characters. "*sip*" forces a retry: in
  // "mississippi" the first "si" is followed by "s", and the match comes from the later "sip".
  for (const Case& c : std::vector<Case>{
           {"*b", "*", false, true},          // a star in the pattern is always a wildcard
           {"a?c", "a?c", false, true},
           {"李四", "?四", false, true},
           {"李四", "李_", false, true},
           {"李四x", "李_", false, false},
           {"王小二", "王%", false, true},
           {"abc", "a%c", false, true},
           {"abc", "a?", false, false},
           {"", "*", false, true},
           {"", "?", false, false},
           {"ab", "*?*?*", false, true},
           {"a", "*?*?*", false, false},
           {"mississippi", "*sip*", false, true},
           {"Bob", "b*", false, false},
           {"Bob", "b*", true, true},
           {"abc", "ABC", true, true},
           {"钢笔Pen、墨水", "钢笔pEN、%", true, true},   // Chinese text keeps, Latin letters fold
           {"钢笔Pen", "钢笔Pin", true, false},
           {"ｐｅｎ", "ＰＥＮ", true, true},              // full-width letters have case too
           {"αβγ", "ΑΒ_", true, true},
           {"ｐｅｎ", "ＰＥＮ", false, false},
       }) {
    SCOPED_TRACE(std::string(c.Text) + " like " + c.Pattern);
    EXPECT_EQ(LikeMatch(c.Text, c.Pattern, c.IgnoreCase), c.Match);
  }
}

TEST(DataSetFilter, OnFilterRecordReadsTheTestedRecord) {
  auto ds = Sample();
  // While the handler runs, the dataset's fields have to read the record being tested, not the one
  // that was current before.
  ds->SetOnFilterRecord([](TDataSet* d, bool& accept) { accept = d->FieldByName("ID")->AsInteger() % 2 == 0; });
  ds->SetFiltered(true);
  EXPECT_EQ(VisibleIds(*ds), (std::vector<int>{2, 4, 6}));
  // The handler stays set, and a row must pass both it and the text: even IDs above 2 are 4 and 6.
  ds->SetFilter("[ID] > 2");
  EXPECT_EQ(VisibleIds(*ds), (std::vector<int>{4, 6}));
}

struct SortCase {
  const char* Sort;
  std::vector<int> Ids;
};

TEST(DataSetSort, StableNullsFirstCollatedText) {
  auto ds = Sample();
  // Descending order is not the ascending list reversed: rows 2 and 5 tie at 25.5 and keep that
  // order both ways. By name, "alice" comes before "Bob", which plain byte order would turn round.
  // An empty sort brings back the original order.
  std::vector<SortCase> cases = {
      {"[Price]", {6, 3, 1, 2, 5, 4}},
      {"[Price] DESC", {4, 2, 5, 1, 3, 6}},         // stable among equal prices
      {"[Price] DESC, [ID] DESC", {4, 5, 2, 1, 3, 6}},
      {"[Name]", {4, 5, 6, 1, 3, 2}},               // null first; 李 before 王
      {"Name DESC", {2, 3, 1, 6, 5, 4}},
      {"[Born], [ID]", {2, 3, 4, 5, 6, 1}},
      {"", {1, 2, 3, 4, 5, 6}},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.Sort);
    ds->SetSort(c.Sort);
    EXPECT_EQ(VisibleIds(*ds), c.Ids);
  }
  EXPECT_THROW(ds->SetSort("[Nope]"), EDatabaseError);
  EXPECT_THROW(ds->SetSort("[ID] SIDEWAYS"), EDatabaseError);
}

TEST(DataSetSort, CurrentRecordStaysCurrentWhenOrderChanges) {
  auto ds = Sample();
  ds->Locate("ID", Variant(3), {});
  ds->SetSort("[Name] DESC");
  EXPECT_EQ(ds->FieldByName("ID")->AsInteger(), 3);
  // Names in descending order give IDs 2, 3, 1, 6, 5, 4, so the record with ID 3 moves to position
  // 2, counted from 1.
  EXPECT_EQ(ds->RecNo(), 2);
  ds->SetFilter("[ID] <> 3");
  ds->SetFiltered(true);
  EXPECT_EQ(ds->RecNo(), 1);   // gone: the first record becomes current
}

// ---------------------------------------------------------------------------
// Field texts and conversions.

TEST(FieldText, MoneyFormatsAndConversions) {
  auto ds = Sample();
  auto* price = ds->FieldByName("Price");
  // ASSERT ends the test here if the type is wrong, which the unchecked casts below depend on.
  ASSERT_TRUE(price->Is<TBCDField>());
  static_cast<TBCDField*>(price)->SetDisplayFormat("\xEF\xBF\xA5#.00");
  static_cast<TBCDField*>(price)->SetEditFormat("#.#");
  ds->Edit();
  price->SetAsFloat(0.5);
  // "#" prints nothing for a zero whole part, so 0.5 shows as .50 with the display format and as
  // .5 with the edit format.
  EXPECT_EQ(price->DisplayText(), "\xEF\xBF\xA5.50");
  EXPECT_EQ(price->Text(), ".5");
  price->SetAsString("12.34567");
  // Raw counts ten-thousandths: 12.34567 is 123456.7 of them and rounds to 123457.
  EXPECT_EQ(price->AsCurrency().Raw(), 123457);   // four decimals, half to even
  // Empty text clears the field to null, which displays as nothing and not as a formatted zero.
  price->SetText("");
  EXPECT_TRUE(price->IsNull());
  EXPECT_EQ(price->DisplayText(), "");
  EXPECT_THROW(price->SetAsString("abc"), EConvertError);
  auto* id = ds->FieldByName("ID");
  id->SetAsString("42");
  EXPECT_EQ(id->AsInteger(), 42);
  EXPECT_EQ(id->AsString(), "42");
  EXPECT_THROW(id->SetAsString("4x"), EConvertError);
  // 1e12 is a valid number but exceeds the 32-bit limit of 2147483647, so the error is a database
  // error and not a conversion error like the one for "4x".
  EXPECT_THROW(id->SetAsFloat(1e12), EDatabaseError);   // out of range
  EXPECT_THROW(id->AsDateTime(), EDatabaseError);       // no such access
  auto* active = ds->FieldByName("Active");
  active->SetAsString("f");
  EXPECT_FALSE(active->AsBoolean());
  EXPECT_EQ(active->AsString(), "False");
  // The pair is the text for true, then the text for false, and it works for input as well: the
  // first one is read back as true.
  static_cast<TBooleanField*>(active)->SetDisplayValues("\xE6\x98\xAF;\xE5\x90\xA6");   // 是;否
  active->SetAsString("\xE6\x98\xAF");
  EXPECT_TRUE(active->AsBoolean());
  EXPECT_THROW(active->SetAsString("maybe"), EDatabaseError);
  auto* born = ds->FieldByName("Born");
  born->SetAsString("2024-03-01");
  EXPECT_EQ(born->AsDateTime(), EncodeDate(2024, 3, 1));
  static_cast<TDateTimeField*>(born)->SetDisplayFormat("dd.mm.yyyy");
  EXPECT_EQ(born->DisplayText(), "01.03.2024");
  // The display format leaves the edit text alone, so Text still gives the year-first form.
  EXPECT_EQ(born->Text(), "2024-03-01");
  ds->Cancel();
}

TEST(FieldText, IntegerPicturesShowTheStoredDigits) {
  TMemDataSet ds;
  ds.FieldDefs().Add("Big", ftLargeint);
  ds.FieldDefs().Add("Small", ftInteger);
  ds.CreateDataSet();
  auto* big = static_cast<TLargeintField*>(ds.FieldByName("Big"));
  auto* small = static_cast<TIntegerField*>(ds.FieldByName("Small"));
  big->SetDisplayFormat("#,##0");
  // The part after the semicolon formats negative values and replaces the minus sign, so a
  // negative number appears in parentheses.
  big->SetEditFormat("0;(0)");
  small->SetDisplayFormat("#,##0.00");
  ds.Append();
  // Above 2^53 a double cannot hold every integer, and here neighbouring doubles are 16 apart. The
  // last digits survive only if formatting works on the integer itself.
  big->SetAsLargeInt(123456789012345678);
  small->SetAsInteger(-1234567);
  EXPECT_EQ(big->DisplayText(), "123,456,789,012,345,678");
  EXPECT_EQ(big->Text(), "123456789012345678");
  EXPECT_EQ(small->DisplayText(), "-1,234,567.00");
  // The lowest 64-bit value has no positive counterpart in its type, so formatting cannot simply
  // negate it to get the digits.
  big->SetAsLargeInt(INT64_MIN);
  EXPECT_EQ(big->DisplayText(), "-9,223,372,036,854,775,808");
  EXPECT_EQ(big->Text(), "(9223372036854775808)");
  ds.Cancel();
}

TEST(FieldText, EventsValidateChangeGetAndSetText) {
  auto ds = Sample();
  auto* name = ds->FieldByName("Name");
  std::vector<std::string> log;
  // The handler already reads the proposed value through the field although it is not stored yet.
  // Throwing keeps the old value and skips OnChange.
  name->OnValidate = [&](TField* f) {
    log.push_back("validate " + f->AsString());
    if (f->AsString() == "bad") throw EDatabaseError("rejected");
  };
  name->OnChange = [&](TField* f) { log.push_back("change " + f->AsString()); };
  name->OnGetText = [](TField* f, String& text, bool display) { text = (display ? "<" : "[") + f->AsString(); };
  // This handler does the storing for SetText, so "ok" arrives as "ok!". SetAsString does not pass
  // through it, which is why the log shows "bad" without the mark.
  name->OnSetText = [](TField* f, const String& text) { f->SetAsString(text + "!"); };
  ds->Edit();
  name->SetText("ok");
  EXPECT_THROW(name->SetAsString("bad"), EDatabaseError);
  EXPECT_EQ(name->AsString(), "ok!");   // the rejected value was not stored
  EXPECT_EQ(name->DisplayText(), "<ok!");
  EXPECT_EQ(name->Text(), "[ok!");
  // Validation comes before the change, and the refused value leaves a validate entry with no
  // change entry after it.
  EXPECT_EQ(log, (std::vector<std::string>{"validate ok!", "change ok!", "validate bad"}));
  name->SetReadOnly(true);
  EXPECT_THROW(name->SetAsString("x"), EDatabaseError);
  ds->Cancel();
}

TEST(FieldText, ValidCharactersByType) {
  auto ds = Sample();
  EXPECT_TRUE(ds->FieldByName("ID")->IsValidChar('7'));
  EXPECT_FALSE(ds->FieldByName("ID")->IsValidChar('.'));
  EXPECT_TRUE(ds->FieldByName("Price")->IsValidChar('.'));
  EXPECT_FALSE(ds->FieldByName("Price")->IsValidChar('x'));
  EXPECT_TRUE(ds->FieldByName("Name")->IsValidChar(U'中'));
}

// Float and BCD fields keep to their range once one is given; both bounds 0
// allow any value.
TEST(FieldText, FloatAndBcdRanges) {
  TMemDataSet ds;
  ds.FieldDefs().Add("F", ftFloat);
  ds.FieldDefs().Add("B", ftBCD);
  ds.CreateDataSet();
  auto* f = static_cast<TFloatField*>(ds.FieldByName("F"));
  auto* b = static_cast<TBCDField*>(ds.FieldByName("B"));
  ds.Append();
  // Both values are stored while no range is set and lie outside the ranges given next. Setting a
  // range does not touch a value already held, as the later check of -1e9 shows.
  f->SetAsFloat(-1e9);
  b->SetAsFloat(1e9);
  f->SetMinValue(0.5);
  f->SetMaxValue(2.5);
  b->SetMinValue(::Currency(1));
  b->SetMaxValue(::Currency(9.99));
  // The four refusals come in through different setters (float, string, currency and variant), so
  // the range has to hold whichever way a value is written.
  EXPECT_THROW(f->SetAsFloat(2.6), EDatabaseError);
  EXPECT_THROW(f->SetAsString("0.4"), EDatabaseError);
  EXPECT_THROW(b->SetAsCurrency(::Currency(10)), EDatabaseError);
  EXPECT_THROW(b->SetAsVariant(Variant(0.5)), EDatabaseError);
  EXPECT_DOUBLE_EQ(f->AsFloat(), -1e9);   // a refused value leaves the old one
  // Bounds are inclusive: 2.5 and 9.99 are exactly the maximums and are accepted.
  f->SetAsFloat(2.5);
  b->SetAsString("9.99");
  EXPECT_DOUBLE_EQ(f->AsFloat(), 2.5);
  EXPECT_DOUBLE_EQ(b->AsFloat(), 9.99);
  ds.Post();
}

TEST(FieldText, BlobValuesKeepEveryByte) {
  TMemDataSet ds;
  ds.FieldDefs().Add("Pic", ftBlob);
  ds.FieldDefs().Add("Memo", ftWideMemo);
  ds.CreateDataSet();
  // The length is passed explicitly because the first byte is zero; built from the bare literal,
  // the string would be empty.
  String bytes("\x00\x01\xFF\xD8 jpeg \x00", 10);
  ds.Append();
  static_cast<TBlobField*>(ds.FieldByName("Pic"))->SetAsBytes(bytes);
  ds.FieldByName("Memo")->SetAsString("备注");
  ds.Post();
  EXPECT_EQ(ds.FieldByName("Pic")->AsString(), bytes);
  EXPECT_EQ(static_cast<TBlobField*>(ds.FieldByName("Pic"))->BlobSize(), 10);
  EXPECT_EQ(ds.FieldByName("Pic")->DisplayText(), "(BLOB)");
  // A memo displays a placeholder too, while Text returns its real content for editing.
  EXPECT_EQ(ds.FieldByName("Memo")->DisplayText(), "(MEMO)");
  EXPECT_EQ(ds.FieldByName("Memo")->Text(), "备注");
}

TEST(Params, MarkersOutsideQuotesAndComments) {
  TParsedSQL p = ParseSQLParams(
      "select * from T where a = :id and b = ':x' and c = :名称 /* :no */ and d = :id and e::text and [x:y] = 1");
  // Names holds one entry per "?" in the order of the text, repeats included, so an entry's
  // position tells which "?" it fills.
  EXPECT_EQ(p.Names, (std::vector<String>{"id", "名称", "id"}));
  // A doubled colon is an escape that comes out as one plain colon, and colons inside quotes,
  // comments and square brackets are left as they are.
  EXPECT_EQ(p.Text, "select * from T where a = ? and b = ':x' and c = ? /* :no */ and d = ? and e:text and [x:y] = 1");
  // Jet knows no "--" remark: two minus signs before a marker.
  p = ParseSQLParams("select n--:a from T");
  EXPECT_EQ(p.Names, (std::vector<String>{"a"}));
  EXPECT_EQ(p.Text, "select n--? from T");
  // The time of a date literal is no marker; a lone "#" starts no literal.
  p = ParseSQLParams("select * from T where d < #2024-02-29 13:00:00# and e = :e and f = '#' and g = :g");
  EXPECT_EQ(p.Names, (std::vector<String>{"e", "g"}));
  EXPECT_EQ(p.Text, "select * from T where d < #2024-02-29 13:00:00# and e = ? and f = '#' and g = ?");
  // Unlike the parsed name list, TParams merges repeats without regard to case: ":A" and ":a"
  // share one parameter, leaving two.
  TParams params;
  params.ParseSQL("select :A, :b, :a");
  EXPECT_EQ(params.Count(), 2);
  params.ParamByName("a")->SetAsInteger(5);
  // Parsing again matches parameters by name: "a" keeps its 5, "c" is added, and "b", no longer in
  // the text, is dropped.
  params.ParseSQL("select :a, :c");
  EXPECT_EQ(params.ParamByName("A")->AsInteger(), 5);   // values kept
  EXPECT_THROW(params.ParamByName("b"), EDatabaseError);
}

}  // namespace
