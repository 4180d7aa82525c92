/*
 * Runs a data controller through its public calls, without a visual control, and checks the rows,
 * records and notifications that result. A small derived controller owns plain objects as its
 * items and turns the current row order into vectors that are easy to compare. The tests mostly
 * load records inside an update pair, then change sorting, grouping, filtering, focus, selection
 * or editing and read the outcome back. Record indexes name positions in storage while row indexes
 * name positions in the current view, and many expectations turn on that difference. A fixture
 * supplies the two-level grouping shared by the group tests.
 */
#include <memory>
#include <vector>

#include "DateUtils.h"
#include "cxData.h"
#include "gtest.h"

namespace {

// A controller with plain items, as a list control would drive it.
class TTestController : public TcxDataController {
 public:
  TTestController() : TcxDataController(nullptr) {}
  // The fields were added for objects that FItems owns. FItems is destroyed after this body but
  // before the base class destructor runs, so the fields are cleared while their items still
  // exist.
  ~TTestController() override { Fields()->Clear(); }

  // The checked at() throws for a bad index; a negative one becomes a huge size_t and throws as
  // well.
  TObject* GetItem(Integer Index) const override { return FItems.at(size_t(Index)).get(); }

  // Stores the object first and then registers it, so that a position in FItems equals the item
  // index the controller uses. The return value is the index of the new last item.
  Integer AddColumn(TcxValueTypeClass AType) {
    FItems.push_back(std::make_unique<TObject>());
    AddItem(FItems.back().get())->SetValueTypeClass(AType);
    return GetItemCount() - 1;
  }
  Integer Add(std::initializer_list<Variant> AValues) { return AppendRecordWithValues(AValues); }

  // Records are identified by the value of item 0 (key snapshots).
  bool KeyMode = false;
  // While this is false, GetKeyFields adds nothing and records have no key to be recognised by.
  bool IsKeyMode() const override { return KeyMode; }
  void GetKeyFields(std::vector<TcxCustomDataField*>& AList) override {
    if (KeyMode) AList.push_back(FieldOfItemIndex(0));
  }

  // Returns the record behind each visible row, from top to bottom. A group row contributes the
  // first record of its group.
  std::vector<Integer> RowRecords() {
    std::vector<Integer> r;
    for (Integer i = 0; i < GetRowCount(); ++i) r.push_back(GetRowInfo(i).RecordIndex);
    return r;
  }
  // Walks the filtered records in view order, so the result reflects both the filter and the
  // sorting.
  std::vector<String> Texts(Integer AItem) {
    std::vector<String> r;
    for (Integer i = 0; i < GetFilteredRecordCount(); ++i)
      r.push_back(GetDisplayText(GetFilteredRecordIndex(i), AItem));
    return r;
  }

 private:
  std::vector<std::unique_ptr<TObject>> FItems;
};

// Claims that the first argument comes first, even when the two are swapped or equal. A scan that
// stops only on a non-negative result would never stop by itself.
int Inconsistent(void*, Integer, Integer) { return -1; }

TEST(cxQuickSort, InconsistentComparisonStaysInsideTheArray) {
  std::vector<Integer> items(1000);
  for (Integer i = 0; i < 1000; ++i) items[size_t(i)] = 999 - i;
  // Guard cells around the range: a scan that leaves it would move them.
  std::vector<Integer> buffer(items.size() + 2, -7);
  std::copy(items.begin(), items.end(), buffer.begin() + 1);
  // The base pointer is shifted by one, so sort positions 0 to 999 are buffer cells 1 to 1000 and
  // the guards sit at cells 0 and 1001.
  QuickSortRecordIndexes(buffer.data() + 1, 0, 999, Inconsistent, nullptr);
  EXPECT_EQ(buffer.front(), -7);
  EXPECT_EQ(buffer.back(), -7);
  std::vector<Integer> sorted(buffer.begin() + 1, buffer.end() - 1);
  // No particular order can be expected from such a comparison. Sorting the result properly shows
  // whether each value from 0 to 999 is still there exactly once.
  std::sort(sorted.begin(), sorted.end());
  for (Integer i = 0; i < 1000; ++i) ASSERT_EQ(sorted[size_t(i)], i);

  // A range of one element, where both bounds are equal, must be left alone.
  Integer one = 5;
  QuickSortRecordIndexes(&one, 0, 0, Inconsistent, nullptr);
  EXPECT_EQ(one, 5);
}

TEST(cxDataController, FreshStateAndIndexErrors) {
  TTestController c;
  EXPECT_TRUE(c.IsActive());
  EXPECT_EQ(c.Options(), 0x1C);
  EXPECT_TRUE(c.FocusedSelected());
  EXPECT_EQ(c.PendingDataChangeKind(), dcAll);
  // Without rows, both the beginning and the end are reported.
  EXPECT_TRUE(c.IsBOF());
  EXPECT_TRUE(c.IsEOF());
  c.AddColumn(TcxIntegerValueType::Class());
  // An object can be registered as an item once; a second attempt is refused.
  EXPECT_THROW(c.AddItem(c.GetItem(0)), EcxInvalidDataControllerOperation);
  // The try block, rather than EXPECT_THROW, lets the message be compared too. FAIL() covers the
  // case where nothing is thrown. There are no records yet, so record index 0 is already out of
  // range.
  try {
    c.GetValue(0, 0);
    FAIL();
  } catch (const EcxInvalidDataControllerOperation& e) {
    EXPECT_EQ(e.Message(), "RecordIndex out of range");
  }
  c.Add({1});
  try {
    // Record 0 exists now, so the item index is the bad one: there is one column, with index 0.
    c.GetValue(0, 3);
    FAIL();
  } catch (const EcxInvalidDataControllerOperation& e) {
    EXPECT_EQ(e.Message(), "ItemIndex out of range");
  }
  try {
    c.GetRowInfo(1);
    FAIL();
  } catch (const EcxInvalidDataControllerOperation& e) {
    EXPECT_EQ(e.Message(), "RowIndex out of range");
  }
  // With one record, position 3 would leave a gap and is refused, while a position equal to the
  // count is accepted.
  EXPECT_THROW(c.InsertStorageRecord(3), EcxInvalidDataControllerOperation);
  c.InsertStorageRecord(1);   // = record count: appends
  EXPECT_EQ(c.GetRecordCount(), 2);
}

TEST(cxDataController, MultiFieldSortKeepsRecordOrderOnTies) {
  TTestController c;
  const Integer num = c.AddColumn(TcxIntegerValueType::Class());
  const Integer name = c.AddColumn(TcxStringValueType::Class());
  c.BeginUpdate();
  c.Add({2, "b"});   // 0
  c.Add({1, "a"});   // 1
  c.Add({2, "a"});   // 2
  c.Add({1, "a"});   // 3
  c.Add({Variant::Null(), "z"});   // 4
  c.EndUpdate();
  // The 2s are records 0 and 2, the 1s are records 1 and 3. Null ranks below every number, so
  // record 4 comes last here and first when ascending.
  c.ChangeSorting(num, soDescending);
  // Equal keys stay in ascending record order, also when descending.
  EXPECT_EQ(c.RowRecords(), (std::vector<Integer>{0, 2, 1, 3, 4}));
  // Adds name as a second sort field behind num. Among the 2s, "b" of record 0 precedes "a" of
  // record 2; records 1 and 3 tie on both fields, so the rows do not move.
  c.ChangeSorting(name, soDescending);
  EXPECT_EQ(c.RowRecords(), (std::vector<Integer>{0, 2, 1, 3, 4}));
  // Changing the direction of num keeps it the first field and leaves name descending: Null (4),
  // the 1s (1, 3), then "b" (0) before "a" (2).
  c.ChangeSorting(num, soAscending);
  EXPECT_EQ(c.RowRecords(), (std::vector<Integer>{4, 1, 3, 0, 2}));
  c.ClearSorting(false);
  EXPECT_EQ(c.RowRecords(), (std::vector<Integer>{0, 1, 2, 3, 4}));
}

TEST(cxDataController, TextSortHonoursCaseAndCollationOptions) {
  TTestController c;
  const Integer name = c.AddColumn(TcxStringValueType::Class());
  c.BeginUpdate();
  for (const char* s : {"b", "B", "a", "A"}) c.Add({s});
  c.EndUpdate();
  c.ChangeSorting(name, soAscending);
  EXPECT_EQ(c.Texts(name), (std::vector<String>{"A", "B", "a", "b"}));   // ordinal
  // Setting the option sorts the rows again without another ChangeSorting call. "a" is record 2
  // and "A" record 3, so they now tie and keep that order.
  c.SetOptions(c.Options() | dcoCaseInsensitive);
  EXPECT_EQ(c.Texts(name), (std::vector<String>{"a", "A", "b", "B"}));   // equal: record order
  EXPECT_EQ(c.CompareTexts("abc", "ABC"), 0);

  TTestController z;
  const Integer zn = z.AddColumn(TcxStringValueType::Class());
  // By code point the order would be 张三, 李四, 王五. With this option it follows the pinyin readings:
  // Li, Wang, Zhang.
  z.SetOptions(z.Options() | dcoAnsiSort);
  z.BeginUpdate();
  for (const char* s : {"张三", "王五", "李四"}) z.Add({s});
  z.EndUpdate();
  z.ChangeSorting(zn, soAscending);
  EXPECT_EQ(z.Texts(zn), (std::vector<String>{"李四", "王五", "张三"}));
}

TEST(cxDataController, OnCompareDecidesAndMayContradictItself) {
  TTestController c;
  const Integer num = c.AddColumn(TcxIntegerValueType::Class());
  c.BeginUpdate();
  // The remainder yields seven different keys for 50 records, so many of them are equal.
  for (Integer i = 0; i < 50; ++i) c.Add({i % 7});
  c.EndUpdate();
  // The handler overrides the comparison of the values and puts the first record before the second
  // for any pair, much like Inconsistent does for the bare sort.
  c.OnCompare = [](TcxCustomDataController*, Integer, Integer, Integer, const Variant&, const Variant&, int& r) {
    r = -1;
  };
  c.ChangeSorting(num, soAscending);
  EXPECT_EQ(c.GetRowCount(), 50);
  std::vector<Integer> rows = c.RowRecords();
  // Which order results is left open; the check is that none of the 50 records is lost or doubled.
  std::sort(rows.begin(), rows.end());
  for (Integer i = 0; i < 50; ++i) EXPECT_EQ(rows[size_t(i)], i);
}

// Two grouping levels over (region, city, amount).
struct GroupFixture : ::testing::Test {
  TTestController c;
  Integer region = 0, city = 0, amount = 0;
  // Builds the tree the tests below count rows in: north holds w (record 2) and x (records 0, 3),
  // and south holds y (records 1, 4).
  void SetUp() override {
    region = c.AddColumn(TcxStringValueType::Class());
    city = c.AddColumn(TcxStringValueType::Class());
    amount = c.AddColumn(TcxIntegerValueType::Class());
    c.BeginUpdate();
    c.Add({"north", "x", 1});   // 0
    c.Add({"south", "y", 2});   // 1
    c.Add({"north", "w", 3});   // 2
    c.Add({"north", "x", 4});   // 3
    c.Add({"south", "y", 5});   // 4
    c.EndUpdate();
    // Both levels are set within one update. Region takes level 0 and city level 1, so city groups
    // are nested in regions.
    c.BeginUpdate();
    c.ChangeGroupIndex(region, 0);
    c.ChangeGroupIndex(city, 1);
    c.EndUpdate();
  }
};

TEST_F(GroupFixture, TwoLevelsCollapseExpandAndRowInfo) {
  // Fully collapsed: the two regions.
  ASSERT_EQ(c.GetRowCount(), 2);
  EXPECT_EQ(c.GetRowInfo(0).Level, 0);
  EXPECT_EQ(c.GetRowInfo(0).RecordIndex, 2);   // north's first record: city w
  EXPECT_EQ(c.GetRowInfo(1).RecordIndex, 1);
  // The last argument is false, so just north opens and its city groups stay collapsed.
  c.ChangeExpanding(0, true, false);
  // north, w, x, south
  ASSERT_EQ(c.GetRowCount(), 4);
  EXPECT_EQ(c.GetRowInfo(1).Level, 1);
  // Row indexes count visible rows: with north open, w is row 1 and x is row 2.
  c.ChangeExpanding(2, true, false);   // x: its two records
  ASSERT_EQ(c.GetRowCount(), 6);
  EXPECT_EQ(c.GetRowInfo(3).Level, 2);
  EXPECT_EQ(c.GetRowInfo(3).RecordIndex, 0);
  EXPECT_EQ(c.GetRowInfo(4).RecordIndex, 3);
  EXPECT_EQ(c.GetRowInfo(5).Level, 0);
  // Collapsing north hides its descendants under its row.
  c.ChangeExpanding(0, false, false);
  EXPECT_EQ(c.GetRowCount(), 2);
  // Group indexes, unlike row indexes, also cover groups that are hidden under a collapsed parent.
  TcxDataGroups* g = c.DataControllerInfo()->Groups();
  Integer nearest;
  EXPECT_EQ(g->GroupOfRow(0, nearest), 0);
  // Group 2 is a city group below collapsed north, so it has no row at present.
  EXPECT_FALSE(g->IsGroupShown(2));
  // Revealing a record expands the groups above it.
  EXPECT_EQ(c.GetRowIndexByRecordIndex(3, true), 4);
  // The rows are north, w, x, record 0, record 3, south. Record 3 therefore sits at row 4, and w
  // remains collapsed because it does not contain that record.
  EXPECT_EQ(c.GetRowCount(), 6);
  std::vector<Integer> recs;
  c.Groups()->AddRecordsOfGroup(recs, 0);
  // The records come in group order, w before x, and not in storage order. Collapsed groups such
  // as w are included.
  EXPECT_EQ(recs, (std::vector<Integer>{2, 0, 3}));
  c.FullExpand();
  // Two regions, three cities (w, x, y) and five records give ten rows.
  EXPECT_EQ(c.GetRowCount(), 2 + 3 + 5);
}

TEST_F(GroupFixture, ExpandedGroupsComeBackByValueAfterARefresh) {
  c.ChangeExpanding(0, true, false);   // north
  c.ChangeExpanding(2, true, false);   // north / x
  ASSERT_EQ(c.GetRowCount(), 6);
  // A new record in a new group before them changes every group index.
  c.Add({"east", "q", 9});
  // east (collapsed), north, w, x, 0, 3, south
  ASSERT_EQ(c.GetRowCount(), 7);
  // North has moved from row 0 to row 1 and x from row 2 to row 3. Matching by index would have
  // opened the wrong groups; the new group east stays collapsed.
  EXPECT_EQ(c.GetRowInfo(1).Level, 0);
  EXPECT_TRUE(c.GetRowInfo(1).Expanded);
  EXPECT_TRUE(c.GetRowInfo(3).Expanded);
  EXPECT_EQ(c.GetRowInfo(4).RecordIndex, 0);
  // A group whose value vanished is not restored.
  c.SetValue(0, city, "v");
  // After the first call x still held record 3; with this one no record has that city any more, so
  // there is no group left to expand. The new group v starts out collapsed.
  c.SetValue(3, city, "v");
  EXPECT_EQ(c.GetRowCount(), 5);   // east, north, v (collapsed), w, south
}

TEST_F(GroupFixture, GroupSummariesAndTexts) {
  TcxDataGroupSummaryItems* items = c.Summary()->DefaultGroupSummaryItems();
  // The order of adding fixes the summary index: 0 is the sum and 1 the maximum.
  items->Add(c.GetItem(amount), spGroup, skSum);
  items->Add(c.GetItem(amount), spGroup, skMax);
  TcxDataGroups* g = c.DataControllerInfo()->Groups();
  // Group 0 is north (records 2, 0, 3).
  EXPECT_EQ(c.Summary()->GroupSummaryValue(0, 0).AsInteger(), 8);
  // North holds the amounts 3, 1 and 4, which gives the sum 8 above and the maximum 4 here.
  EXPECT_EQ(c.Summary()->GroupSummaryValue(0, 1).AsInteger(), 4);
  String text;
  // Joins the text of each item with ", " and puts parentheses around the whole.
  items->GroupSummaryText(g->Items(0).SummaryValues, text);
  EXPECT_EQ(text, "(SUM=8.00, MAX=4.00)");
  // An empty first text keeps the separator before the next one.
  items->Items(0)->OnGetText = [](TcxDataSummaryItem*, const Variant&, bool, String& t) { t.clear(); };
  items->GroupSummaryText(g->Items(0).SummaryValues, text);
  EXPECT_EQ(text, "(, MAX=4.00)");
}

TEST_F(GroupFixture, FocusOnAGroupRowSurvivesARegroup) {
  c.ChangeExpanding(0, true, false);
  c.ChangeFocusedRowIndex(2);   // north / x group row, level 1
  ASSERT_EQ(c.GetRowInfo(2).Level, 1);
  c.Add({"east", "q", 9});
  // East takes row 0 and pushes the focused x row from 2 to 3.
  EXPECT_EQ(c.GetFocusedRowIndex(), 3);
  EXPECT_EQ(c.GetRowInfo(3).Level, 1);
  // A focused group row reports the first record of its group, which for x is record 0.
  EXPECT_EQ(c.GetFocusedRecordIndex(), 0);
}

TEST_F(GroupFixture, SelectedGroupRowsAndRecordsAcrossARegroup) {
  c.SetMultiSelect(true);
  c.ChangeExpanding(0, true, false);   // north, w, x, south
  // The group w has record 2 as its single record, so opening it adds one row and moves south to
  // row 4.
  c.ChangeExpanding(1, true, false);   // north, w, 2, x, south
  c.ChangeRowSelection(2, true);       // record 2 (north / w)
  c.ChangeRowSelection(4, true);       // group row south
  ASSERT_EQ(c.GetSelectedCount(), 2);
  // A new record regroups: both entries stay, on their new rows.
  c.Add({"north", "a", 7});
  // The rows are now north, a, w, record 2, x, south, so the entries belong at rows 3 and 5.
  ASSERT_EQ(c.GetSelectedCount(), 2);
  EXPECT_EQ(c.GetRowInfo(c.GetSelectedRowIndex(0)).RecordIndex, 2);
  EXPECT_EQ(c.GetRowInfo(c.GetSelectedRowIndex(1)).Level, 0);
  EXPECT_EQ(c.GetRowInfo(c.GetSelectedRowIndex(1)).RecordIndex, 1);
  // The selected record's group collapses: its entry goes.
  c.ChangeExpanding(c.GetRowIndexByRecordIndex(2, false) - 1, false, false);
  // Collapsing w has hidden record 2, and this record triggers the regroup after which the
  // selection is checked.
  c.Add({"west", "k", 1});
  ASSERT_EQ(c.GetSelectedCount(), 1);
  // The entry that remains is the group row south.
  EXPECT_EQ(c.GetRowInfo(c.GetSelectedRowIndex(0)).Level, 0);
}

TEST_F(GroupFixture, NewRecordTakesTheFocusedGroupsValues) {
  c.ChangeExpanding(0, true, true);   // north with all its groups
  // Record 3 is visible since the recursive expansion above opened x along with north.
  c.ChangeFocusedRecordIndex(3);      // north / x
  // Opens a new record for editing; its grouping columns are filled from the groups around the
  // focused row.
  c.Insert();
  const Integer r = c.Provider()->EditingRecordIndex();
  EXPECT_EQ(c.GetValue(r, region).AsString(), "north");
  EXPECT_EQ(c.GetValue(r, city).AsString(), "x");
  c.Cancel();
  // Cancelling removes the inserted record, which brings the count back to five.
  EXPECT_EQ(c.GetRecordCount(), 5);
  // Without the option nothing is copied.
  c.SetOptions(c.Options() & ~dcoAssignGroupingValues);
  // Focuses the same record again so that the option is the sole difference from the first half.
  c.ChangeFocusedRecordIndex(3);
  c.Insert();
  EXPECT_TRUE(c.GetValue(c.Provider()->EditingRecordIndex(), region).IsNull());
  c.Cancel();
}

TEST(cxDataController, CancelledAppendFocusesTheRecordBefore) {
  TTestController c;
  c.AddColumn(TcxIntegerValueType::Class());
  c.BeginUpdate();
  for (Integer x : {1, 2}) c.Add({x});
  c.EndUpdate();
  c.Append();
  // The appended record has index 2 and takes the focus at once.
  EXPECT_EQ(c.GetFocusedRecordIndex(), 2);
  c.Cancel();
  EXPECT_EQ(c.GetRecordCount(), 2);
  // Record 2 is gone after the cancel, so the focus falls back to record 1, the last one left.
  EXPECT_EQ(c.GetFocusedRecordIndex(), 1);
}

TEST(cxDataController, ReadersAndSnapshotInfos) {
  TTestController c;
  c.AddColumn(TcxIntegerValueType::Class());
  c.AddColumn(TcxStringValueType::Class());
  TcxValueDef* d0 = c.FieldOfItemIndex(0)->ValueDef();
  TcxValueDef* d1 = c.FieldOfItemIndex(1)->ValueDef();
  // Holds values per column definition, apart from the controller's own storage.
  TcxValueDefUnboundReader reader;
  reader.StoreValue(d0, 1);
  reader.StoreValue(d1, "a");
  // Keeps the first stored entry, that of d0, and drops the one of d1, which therefore reads as
  // Null below. Storing d0 again then replaces its 1 by 2.
  reader.KeepFirst(1);
  reader.StoreValue(d0, 2);
  EXPECT_EQ(reader.ReadValue(d0).AsInteger(), 2);
  EXPECT_TRUE(reader.ReadValue(d1).IsNull());
  TcxDataExpandingInfos infos;
  infos.AddLevelField(c.FieldOfItemIndex(0));
  // One field cannot serve two grouping levels, so adding it again throws.
  EXPECT_THROW(infos.AddLevelField(c.FieldOfItemIndex(0)), EcxInvalidDataControllerOperation);
  // A key locate over no fields matches nothing.
  TcxDataControllerKeyLocateObject locate(&c);
  c.Add({1, "a"});
  locate.LoadProbe(&reader);
  EXPECT_EQ(locate.FindRecord(), -1);
  locate.Fields.push_back(c.FieldOfItemIndex(0));
  EXPECT_EQ(locate.FindRecord(), -1);   // the probe holds 2
  reader.StoreValue(d0, 1);
  // The search compares with the loaded probe, so the probe is loaded again once the reader holds
  // a new value.
  locate.LoadProbe(&reader);
  EXPECT_EQ(locate.FindRecord(), 0);
}

TEST(cxDataController, DetailObjectsExistOnlyWithADetailController) {
  TTestController master, detail;
  master.AddColumn(TcxIntegerValueType::Class());
  master.Add({1});
  TObject level1, level2;
  TcxCustomDataRelation* r1 = master.Relations()->Add(&level1);
  TcxCustomDataRelation* r2 = master.Relations()->Add(&level2);
  // The field that keeps the detail objects exists as soon as there is a relation, and it goes
  // again when the relations are cleared.
  ASSERT_NE(master.Relations()->DetailObjectsField(), nullptr);
  // Neither relation has a detail controller so far, so no object is made for the record.
  EXPECT_EQ(master.Relations()->DetailObjectOf(0), nullptr);
  r2->SetDetailDataController(&detail);
  TcxDetailObject* obj = master.Relations()->DetailObjectOf(0);
  ASSERT_NE(obj, nullptr);
  // Its active relation moves to the one that has a detail controller.
  EXPECT_EQ(obj->ActiveRelationIndex, 1);
  // Taking the detail controller away also takes the record's detail object away. It happens
  // before the end of the scope, where detail is destroyed ahead of master.
  r2->SetDetailDataController(nullptr);
  EXPECT_EQ(master.Relations()->DetailObjectOf(0), nullptr);
  // There is one record, so index 5 is rejected with an exception and does not yield null.
  EXPECT_THROW(master.Relations()->DetailObjectOf(5), EcxInvalidDataControllerOperation);
  (void)r1;
  master.Relations()->Clear();
  EXPECT_EQ(master.Relations()->DetailObjectsField(), nullptr);
}

TEST(cxDataController, FocusFollowsItsRecordThroughSortAndFilter) {
  TTestController c;
  const Integer num = c.AddColumn(TcxIntegerValueType::Class());
  c.BeginUpdate();
  for (Integer v : {5, 3, 9, 1}) c.Add({v});
  c.EndUpdate();
  c.ChangeFocusedRecordIndex(2);   // value 9
  // The values 5, 3, 9, 1 become 1, 3, 5, 9, which puts record 2 at row 3. The focus keeps the
  // record and changes the row.
  c.ChangeSorting(num, soAscending);
  EXPECT_EQ(c.GetFocusedRecordIndex(), 2);
  EXPECT_EQ(c.GetFocusedRowIndex(), 3);
  // Filtering it out with nothing else focused focuses the top row.
  c.Filter()->AddCondition(c.Filter()->Root(), c.GetItem(num), focLess, 6, "6");
  c.Filter()->SetActive(true);
  EXPECT_EQ(c.GetFilteredRecordCount(), 3);
  EXPECT_EQ(c.GetFocusedRowIndex(), 0);
  // The condition "less than 6" leaves the values 1, 3, 5; the top row is value 1, which is record
  // 3.
  EXPECT_EQ(c.GetFocusedRecordIndex(), 3);
  // With the option, a sort change focuses the top row.
  c.Filter()->SetActive(false);
  // Record 0 holds 5, which is not on top in descending order, so a focus that merely followed its
  // record would show up below.
  c.ChangeFocusedRecordIndex(0);
  c.SetOptions(c.Options() | dcoFocusTopRowAfterSorting);
  c.ChangeSorting(num, soDescending);
  EXPECT_EQ(c.GetFocusedRowIndex(), 0);
  // The top row in descending order holds 9, which is record 2.
  EXPECT_EQ(c.GetFocusedRecordIndex(), 2);
}

TEST(cxDataController, NavigationClampsAndRowsMoveWithInsertAndDelete) {
  TTestController c;
  c.AddColumn(TcxIntegerValueType::Class());
  c.BeginUpdate();
  for (Integer v = 0; v < 5; ++v) c.Add({v});
  c.EndUpdate();
  // There are rows but none is focused yet, so neither end is reported.
  EXPECT_FALSE(c.IsBOF());
  EXPECT_FALSE(c.IsEOF());
  c.ChangeFocusedRowIndex(3);
  // Row 3 minus 10 would be -7; the move stops at row 0.
  c.MoveBy(-10);
  EXPECT_EQ(c.GetFocusedRowIndex(), 0);
  c.GotoLast();
  // The focus is on the last row already, so this step leaves it at row 4.
  c.GotoNext();
  EXPECT_EQ(c.GetFocusedRowIndex(), 4);
  EXPECT_TRUE(c.IsEOF());
  c.ChangeFocusedRecordIndex(2);
  // A record inserted in front shifts the others up by one. The focus goes from 2 to 3 and so
  // stays on the record with value 2.
  c.InsertStorageRecord(0);
  EXPECT_EQ(c.GetFocusedRecordIndex(), 3);
  EXPECT_EQ(c.GetValue(3, 0).AsInteger(), 2);
  c.DeleteStorageRecord(0);
  EXPECT_EQ(c.GetFocusedRecordIndex(), 2);
  EXPECT_EQ(c.GetValue(2, 0).AsInteger(), 2);
}

TEST(cxDataController, SelectionRangesAndAnchor) {
  TTestController c;
  c.AddColumn(TcxIntegerValueType::Class());
  c.BeginUpdate();
  for (Integer v = 0; v < 8; ++v) c.Add({v});
  c.EndUpdate();
  c.SelectRows(5, 2);   // single-select: nothing
  EXPECT_EQ(c.GetSelectedCount(), 0);
  c.SetMultiSelect(true);
  // The bounds may come in either order: 5 and 2 select rows 2 to 5, four entries kept in
  // ascending row order.
  c.SelectRows(5, 2);
  ASSERT_EQ(c.GetSelectedCount(), 4);
  EXPECT_EQ(c.GetSelectedRowIndex(0), 2);
  EXPECT_EQ(c.GetSelectedRowIndex(3), 5);
  c.SetSelectionAnchor(5);
  // Selects from anchor row 5 through row 7. The false argument drops the earlier selection, so
  // row 2 is no longer selected.
  c.SelectFromAnchor(7, false);
  ASSERT_EQ(c.GetSelectedCount(), 3);
  EXPECT_TRUE(c.IsRowSelected(6));
  EXPECT_FALSE(c.IsRowSelected(2));
  // Deselecting the anchor row clears the anchor.
  c.ChangeRowSelection(5, false);
  EXPECT_FALSE(c.IsSelectionAnchorSet());
  // With eight rows the last valid anchor is 7.
  EXPECT_THROW(c.SetSelectionAnchor(8), EcxInvalidDataControllerOperation);
  // A selected record that is filtered out leaves the selection.
  c.Filter()->AddCondition(c.Filter()->Root(), c.GetItem(0), focNotEqual, 7, "7");
  c.Filter()->SetActive(true);
  // Rows 6 and 7 were still selected; the filter hides value 7, so row 6 remains.
  ASSERT_EQ(c.GetSelectedCount(), 1);
  EXPECT_EQ(c.GetSelectedRowIndex(0), 6);
  c.SelectAll();
  // Selects what the filter shows: seven of the eight records.
  EXPECT_EQ(c.GetSelectedCount(), 7);
}

TEST(cxDataController, SelectionChangeNotificationsListTheChangedRows) {
  TTestController c;
  c.AddColumn(TcxIntegerValueType::Class());
  c.BeginUpdate();
  for (Integer v = 0; v < 4; ++v) c.Add({v});
  c.EndUpdate();
  std::vector<std::vector<Integer>> seen;
  // Records the row list of each selection notification and passes over the other kinds.
  c.OnUpdateControl = [&](TcxUpdateControlInfo* info) {
    if (auto* s = dynamic_cast<TcxSelectionChangedInfo*>(info)) {
      std::vector<Integer> rows;
      for (Integer i = 0; i < s->Count(); ++i) rows.push_back(s->RowIndexes(i));
      seen.push_back(rows);
    }
  };
  c.SetMultiSelect(true);
  c.ChangeRowSelection(1, true);
  // Inside one update the two changes are merged: row 1 is deselected and row 3 selected, so a
  // single notification lists both.
  c.BeginUpdate();
  c.ClearSelection();
  c.ChangeRowSelection(3, true);
  c.EndUpdate();
  c.SelectRows(0, 3);
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[0], (std::vector<Integer>{1}));
  EXPECT_EQ(seen[1], (std::vector<Integer>{1, 3}));
  // An empty list means that more rows changed than are listed one by one, so a receiver must not
  // take it for "nothing changed".
  EXPECT_TRUE(seen[2].empty());   // many rows
  // Two equal rows count once, and -1 stands for no row and is left out, so the 7 ends up at index
  // 0.
  TcxSelectionChangedInfo same(5, 5), second(-1, 7);
  EXPECT_EQ(same.Count(), 1);
  EXPECT_EQ(second.RowIndexes(0), 7);
}

TEST(cxDataController, DataChangeKindsAndNotificationOrder) {
  TTestController c;
  c.AddColumn(TcxIntegerValueType::Class());
  c.AddColumn(TcxIntegerValueType::Class());
  // These records are added before the handlers are set, so the log and the counter begin with the
  // changes under test.
  c.Add({1, 1});
  c.Add({2, 2});
  std::vector<String> log;
  c.OnUpdateControl = [&](TcxUpdateControlInfo* info) {
    if (auto* d = dynamic_cast<TcxDataChangedInfo*>(info))
      log.push_back("data" + std::to_string(d->Kind) + ":" + std::to_string(d->ItemIndex));
    else if (dynamic_cast<TcxFocusedRecordChangedInfo*>(info))
      log.push_back("record");
  };
  Integer changes = 0;
  c.OnRecordChange = [&](TcxCustomDataController*, Integer, Integer) { ++changes; };
  c.BeginUpdate();
  // Two columns of the same record change. The merged notification has kind 1 and item index -1,
  // since no single item describes the change.
  c.SetValue(0, 0, 5);
  c.SetValue(0, 1, 6);
  c.ChangeFocusedRowIndex(1);
  c.EndUpdate();
  ASSERT_GE(log.size(), 2u);
  EXPECT_EQ(log[0], "data1:-1");
  // The data notification comes before the focus one, although both were held back until the same
  // EndUpdate.
  EXPECT_EQ(log[1], "record");
  EXPECT_EQ(changes, 1);
  log.clear();
  c.BeginUpdate();
  // This time the changes touch two different records, and the merged kind is 4.
  c.SetValue(0, 0, 7);
  c.SetValue(1, 0, 8);
  c.EndUpdate();
  ASSERT_FALSE(log.empty());
  // Compares the kind alone and leaves the item index open.
  EXPECT_EQ(log[0].substr(0, 5), "data4");
  EXPECT_EQ(changes, 1);   // not fired for kind 4
  // The argument works out to 0, which removes the remaining records.
  c.SetRecordCount(-5 + 5);
  EXPECT_EQ(c.GetRecordCount(), 0);
}

TEST(cxDataController, SummariesWithNullRulesAndEachKind) {
  TTestController c;
  const Integer v = c.AddColumn(TcxIntegerValueType::Class());
  c.BeginUpdate();
  c.Add({1});
  c.Add({Variant::Null()});
  c.Add({2});
  c.EndUpdate();
  TcxDataFooterSummaryItems* f = c.Summary()->FooterSummaryItems();
  c.Summary()->BeginUpdate();
  f->Add(c.GetItem(v), spFooter, skSum);
  f->Add(c.GetItem(v), spFooter, skCount);
  f->Add(c.GetItem(v), spFooter, skAverage);
  f->Add(c.GetItem(v), spFooter, skMin);
  c.Summary()->EndUpdate();
  // The values are 1, Null and 2. By default Null adds nothing to the sum but is counted, so the
  // average is 3 / 3 = 1.0. The minimum passes over Null in any case.
  EXPECT_EQ(c.Summary()->FooterSummaryValue(0).AsInteger(), 3);
  EXPECT_EQ(c.Summary()->FooterSummaryValue(1).AsInteger(), 3);
  EXPECT_DOUBLE_EQ(c.Summary()->FooterSummaryValue(2).AsDouble(), 1.0);
  EXPECT_EQ(c.Summary()->FooterSummaryValue(3).AsInteger(), 1);
  // Now Null is left out of the count as well: two values, and an average of 3 / 2 = 1.5. Setting
  // the options is enough to update the results.
  c.Summary()->SetOptions({soNullIgnore});
  EXPECT_EQ(c.Summary()->FooterSummaryValue(1).AsInteger(), 2);
  EXPECT_DOUBLE_EQ(c.Summary()->FooterSummaryValue(2).AsDouble(), 1.5);
  // Newly added selected-records option wins over the other one.
  c.Summary()->SetOptions({soSelectedRecords});
  // The two selected-records options exclude each other. The set names both, and the one that was
  // not there before is kept.
  c.Summary()->SetOptions({soSelectedRecords, soMultipleSelectedRecords});
  EXPECT_TRUE(c.Summary()->Options().Contains(soMultipleSelectedRecords));
  EXPECT_FALSE(c.Summary()->Options().Contains(soSelectedRecords));
  // An OnSummary handler that skips everything leaves Null and count 0.
  c.Summary()->SetOptions({});
  f->OnSummary = [](TcxDataSummaryItems*, const TcxSummaryEventArguments&, TcxSummaryEventOutArguments& out) {
    // Tells the calculation that the record has been dealt with, so its value enters neither sum
    // nor count.
    out.Done = true;
  };
  // The empty update pair makes the summaries calculate again, now with the handler in place.
  c.Summary()->BeginUpdate();
  c.Summary()->EndUpdate();
  EXPECT_TRUE(c.Summary()->FooterSummaryValue(0).IsNull());
  EXPECT_EQ(c.Summary()->FooterSummaryValue(1).AsInteger(), 0);
}

TEST(cxDataController, SelectedRecordsSummaries) {
  TTestController c;
  const Integer v = c.AddColumn(TcxIntegerValueType::Class());
  c.BeginUpdate();
  for (Integer x : {1, 2, 4, 8}) c.Add({x});
  c.EndUpdate();
  c.Summary()->FooterSummaryItems()->Add(c.GetItem(v), spFooter, skSum);
  c.Summary()->SetOptions({soSelectedRecords});
  c.ChangeFocusedRowIndex(2);
  EXPECT_EQ(c.Summary()->FooterSummaryValue(0).AsInteger(), 4);   // single select: the focused record
  c.SetMultiSelect(true);
  // With one selected row or none the sum covers all records, 1 + 2 + 4 + 8 = 15. From two rows on
  // it covers the selected ones: rows 1 and 3 give 2 + 8 = 10.
  c.Summary()->SetOptions({soMultipleSelectedRecords});
  c.ChangeRowSelection(1, true);
  EXPECT_EQ(c.Summary()->FooterSummaryValue(0).AsInteger(), 15);   // one selected row: all records
  c.ChangeRowSelection(3, true);
  EXPECT_EQ(c.Summary()->FooterSummaryValue(0).AsInteger(), 10);
}

TEST(cxDataController, SumsDoNotWrapAt32Bits) {
  TTestController c;
  const Integer v = c.AddColumn(TcxIntegerValueType::Class());
  c.BeginUpdate();
  // Each value fits into 32 bits, but two of them already exceed the limit of 2147483647. The sum
  // must therefore be kept in a wider type and read with AsInt64.
  for (Integer i = 0; i < 4; ++i) c.Add({2000000000});
  c.EndUpdate();
  c.Summary()->FooterSummaryItems()->Add(c.GetItem(v), spFooter, skSum);
  EXPECT_EQ(c.Summary()->FooterSummaryValue(0).AsInt64(), 8000000000LL);
}

TEST(cxDataController, SummaryFormats) {
  TTestController c;
  const Integer v = c.AddColumn(TcxFloatValueType::Class());
  TcxDataSummaryItem* footer = c.Summary()->FooterSummaryItems()->Add(c.GetItem(v), spFooter, skSum);
  TcxDataSummaryItem* group = c.Summary()->DefaultGroupSummaryItems()->Add(c.GetItem(v), spGroup, skSum);
  // The second argument tells a footer from other places: true yields the bare number, false puts
  // the summary kind in front.
  EXPECT_EQ(footer->FormatValue(1234.5, true), "1234.50");
  EXPECT_EQ(group->FormatValue(1234.5, false), "SUM=1234.50");
  EXPECT_EQ(group->FormatValue(-2, false), "SUM=-2.00");
  EXPECT_EQ(footer->FormatValue(Variant::Null(), true), "");
  TcxDataSummaryItem* avg = c.Summary()->DefaultGroupSummaryItems()->Add(c.GetItem(v), spGroup, skAverage);
  // The kind of the value decides the form: a date is written as a date even though the column
  // holds floats.
  EXPECT_EQ(avg->FormatValue(Variant::FromDate(EncodeDate(2024, 3, 5)), false), "AVG=2024-03-05");
}

TEST(cxDataController, SummaryTextsOfLargeIntegersAndDatesAtMidnight) {
  TTestController c;
  const Integer v = c.AddColumn(TcxLargeIntValueType::Class());
  c.BeginUpdate();
  c.Add({Variant(Int64(123456789012345678))});
  c.Add({Variant(Int64(1))});
  c.EndUpdate();
  TcxDataSummaryItem* footer = c.Summary()->FooterSummaryItems()->Add(c.GetItem(v), spFooter, skSum);
  footer->SetFormat("#,##0");
  // The total has 18 digits, more than a double can hold exactly. Its last digit, 8 + 1 = 9, comes
  // out right only if summing and formatting both stay with integers.
  EXPECT_EQ(footer->FormatValue(c.Summary()->FooterSummaryValue(0), true), "123,456,789,012,345,679");
  // A date whose time rounds to midnight is shown as the whole next day.
  TcxDataSummaryItem* avg = c.Summary()->DefaultGroupSummaryItems()->Add(c.GetItem(v), spGroup, skAverage);
  // The value is about nine microseconds short of a full day. Day 0 is 1899-12-30, so rounding up
  // gives the date 1899-12-31 with no time part.
  EXPECT_EQ(avg->FormatValue(Variant::FromDate(0.9999999999), false), "AVG=1899-12-31");
  // In a negative date value the fraction still counts forward from midnight: -0.5 is noon on day
  // 0, and day 0 is shown as a time alone.
  EXPECT_EQ(avg->FormatValue(Variant::FromDate(-0.5), false), "AVG=12:00:00");
}

TEST(cxDataController, AverageOfDatesStaysADate) {
  TTestController c;
  const Integer d = c.AddColumn(TcxDateTimeValueType::Class());
  c.Add({Variant::FromDate(EncodeDate(2024, 1, 1))});
  c.Add({Variant::FromDate(EncodeDate(2024, 1, 3))});
  c.Summary()->FooterSummaryItems()->Add(c.GetItem(d), spFooter, skAverage);
  const Variant avg = c.Summary()->FooterSummaryValue(0);
  EXPECT_EQ(avg.Kind(), varDate);
  // The mean of January 1 and January 3 is January 2, and the result keeps the date kind instead
  // of turning into a plain number.
  EXPECT_DOUBLE_EQ(avg.AsDateTime(), EncodeDate(2024, 1, 2));
}

TEST(cxDataController, IncrementalSearchWrapsOnceAndLocateNextDoesNot) {
  TTestController c;
  const Integer name = c.AddColumn(TcxStringValueType::Class());
  c.BeginUpdate();
  for (const char* s : {"Abc", "xab", "abd", "zz", "ABX"}) c.Add({s});
  c.EndUpdate();
  c.ChangeFocusedRowIndex(3);
  TcxDataControllerSearch* s = c.Search();
  // The search looks for texts that begin with "ab", ignoring case. From row 3 it reaches "ABX" in
  // record 4 before it would have to wrap to "Abc".
  EXPECT_TRUE(s->Locate(name, "ab"));
  EXPECT_EQ(c.GetFocusedRecordIndex(), 4);   // after the focus first
  EXPECT_FALSE(s->LocateNext(true));         // last position: no wrap
  // Going backwards from record 4, "zz" does not match and "abd" in record 2 does.
  EXPECT_TRUE(s->LocateNext(false));
  EXPECT_EQ(c.GetFocusedRecordIndex(), 2);
  EXPECT_TRUE(s->Searching());
  // An empty text finds nothing, yet it leaves the running search as it is.
  EXPECT_FALSE(s->Locate(name, ""));
  EXPECT_TRUE(s->Searching());
  // Moving the focus by other means ends the search.
  c.ChangeFocusedRowIndex(3);
  EXPECT_FALSE(s->Searching());
  EXPECT_TRUE(s->Locate(name, "AB"));
  EXPECT_EQ(c.GetFocusedRecordIndex(), 4);
  // No text begins with "q", so the search gives up after going round once.
  EXPECT_FALSE(s->Locate(name, "q"));
}

TEST(cxDataController, FindRecordByTextWrapsTheOtherWay) {
  TTestController c;
  const Integer name = c.AddColumn(TcxStringValueType::Class());
  c.BeginUpdate();
  for (const char* s : {"ab", "cd", "ab"}) c.Add({s});
  c.EndUpdate();
  EXPECT_EQ(c.FindRecordByText(0, name, false, true, true, "ab"), 0);
  // Record 1 holds "cd" and lies between the two matches. This call ends at the earlier one and
  // the next call at the later one, which shows the direction of each scan.
  EXPECT_EQ(c.FindRecordByText(1, name, false, true, false, "ab"), 0);
  EXPECT_EQ(c.FindRecordByText(1, name, true, false, true, "ab"), 2);
  // Position 3 is one past the last record, so nothing is found although two records match.
  EXPECT_EQ(c.FindRecordByText(3, name, true, true, true, "ab"), -1);
}

TEST(cxDataController, IncrementalFilter) {
  TTestController c;
  const Integer name = c.AddColumn(TcxStringValueType::Class());
  c.BeginUpdate();
  for (const char* s : {"Apple", "banana", "apricot"}) c.Add({s});
  c.EndUpdate();
  EXPECT_EQ(c.SetIncrementalFilter(name, "ap"), 0);
  // Matching ignores case and looks at the beginning of the text, so "Apple" and "apricot" stay.
  EXPECT_EQ(c.GetFilteredRecordCount(), 2);
  // The text is the same as before, so the call reports that nothing changed.
  EXPECT_FALSE(c.ChangeIncrementalFilterText("ap"));
  EXPECT_TRUE(c.ChangeIncrementalFilterText("b"));
  EXPECT_EQ(c.GetFilteredRecordCount(), 1);
  c.ResetIncrementalFilter();
  EXPECT_EQ(c.GetFilteredRecordCount(), 3);
}

TEST(cxDataController, FilterValueLists) {
  TTestController c;
  const Integer v = c.AddColumn(TcxIntegerValueType::Class());
  c.BeginUpdate();
  for (Variant x : {Variant(2), Variant::Null(), Variant(1), Variant(2)}) c.Add({x});
  c.EndUpdate();
  // The caller owns the list that is created here, hence the unique_ptr.
  std::unique_ptr<TcxDataFilterValueList> list(c.Filter()->CreateDataValueList());
  list->LoadValues(v, false, false);
  std::vector<Integer> kinds;
  std::vector<String> texts;
  for (Integer i = 0; i < list->EntryCount(); ++i) {
    kinds.push_back(list->EntryAt(i).Kind);
    texts.push_back(list->EntryAt(i).DisplayText);
  }
  // The values 1 and 2 appear once each, although 2 occurs in two records; the other four entries
  // are special ones.
  EXPECT_EQ(list->EntryCount(), 6);
  EXPECT_NE(std::find(texts.begin(), texts.end(), "(All)"), texts.end());
  EXPECT_NE(std::find(texts.begin(), texts.end(), "(Blanks)"), texts.end());
  EXPECT_NE(std::find(texts.begin(), texts.end(), "(NonBlanks)"), texts.end());
  const Integer first = list->FirstValueIndex();
  EXPECT_EQ(list->EntryAt(first).Value.AsInteger(), 1);
  EXPECT_EQ(list->EntryAt(first + 1).Value.AsInteger(), 2);
  // Filtered records without blanks, but a "not blank" condition.
  c.Filter()->AddCondition(c.Filter()->Root(), c.GetItem(v), focNotNull, Variant::Null(), "");
  c.Filter()->SetActive(true);
  // The last argument limits the list to the filtered records, among which there is no Null any
  // more.
  list->LoadValues(v, false, true);
  EXPECT_EQ(list->FindEntryByKind(fvkBlanks), -1);
  EXPECT_NE(list->FindEntryByKind(fvkNonBlanks), -1);
  // A further criteria object does not refilter the controller.
  TcxDataFilterCriteria* extra = c.CreateFilterCriteria();
  extra->AddCondition(extra->Root(), c.GetItem(v), focEqual, 1, "1");
  extra->SetActive(true);
  // The controller's own filter leaves three records; had the extra criteria taken part, a single
  // record would remain.
  EXPECT_EQ(c.GetFilteredRecordCount(), 3);
}

TEST(cxDataController, EditInsertPostAndCancel) {
  TTestController c;
  const Integer v = c.AddColumn(TcxIntegerValueType::Class());
  c.BeginUpdate();
  for (Integer x : {10, 20, 30}) c.Add({x});
  c.EndUpdate();
  c.Edit();   // nothing focused: nothing happens
  EXPECT_FALSE(c.IsEditing());
  c.ChangeFocusedRowIndex(1);
  c.Edit();
  EXPECT_TRUE(c.IsEditing());
  // During an edit the provider remembers the record after the edited one.
  EXPECT_EQ(c.Provider()->NextRecordIndex(), 2);
  // The new value can be read from the record at once, before any post. Cancel therefore has to
  // put the old 20 back.
  EXPECT_TRUE(c.SetEditValue(v, 99, 0));
  EXPECT_EQ(c.GetValue(1, v).AsInteger(), 99);
  c.Cancel();
  EXPECT_FALSE(c.IsEditing());
  EXPECT_EQ(c.GetValue(1, v).AsInteger(), 20);
  // Editing the last row remembers the row before it.
  c.ChangeFocusedRowIndex(2);
  c.Edit();
  EXPECT_EQ(c.Provider()->PrevRecordIndex(), 1);
  c.Post();
  // Insert at the focused record, then an untouched post drops it.
  c.ChangeFocusedRowIndex(1);
  c.Insert();
  EXPECT_EQ(c.GetRecordCount(), 4);
  // The new record takes position 1 and pushes the former record 1 to position 2, which is the one
  // remembered as next.
  EXPECT_EQ(c.Provider()->EditingRecordIndex(), 1);
  EXPECT_EQ(c.Provider()->NextRecordIndex(), 2);
  EXPECT_EQ(c.GetFocusedRecordIndex(), 1);
  c.Insert();   // second insert on an untouched record: ignored
  EXPECT_EQ(c.GetRecordCount(), 4);
  c.Post();
  EXPECT_EQ(c.GetRecordCount(), 3);
  // A modified insert stays.
  c.Append();
  // Setting a value marks the record as modified, and that is what makes the post keep it.
  c.SetEditValue(v, 40, 0);
  c.Post();
  EXPECT_EQ(c.GetRecordCount(), 4);
  EXPECT_EQ(c.GetValue(3, v).AsInteger(), 40);
  // Deleting the edited record ends the edit.
  c.ChangeFocusedRowIndex(0);
  c.Edit();
  c.DeleteStorageRecord(0);
  EXPECT_EQ(c.Provider()->EditingRecordIndex(), cxNullEditingRecord);
}

TEST(cxDataController, EditedRecordKeepsItsRowUntilPosted) {
  TTestController c;
  const Integer v = c.AddColumn(TcxIntegerValueType::Class());
  c.BeginUpdate();
  for (Integer x : {1, 2, 3}) c.Add({x});
  c.EndUpdate();
  c.ChangeSorting(v, soAscending);
  c.ChangeFocusedRowIndex(0);
  c.Edit();
  c.SetEditValue(v, 9, 0);
  // The value 9 belongs at the end, but the row stays where it is while the edit lasts.
  EXPECT_EQ(c.RowRecords(), (std::vector<Integer>{0, 1, 2}));
  c.Post();
  // Posting sorts again: 2, 3, 9 are the records 1, 2, 0, and the focus moves along with record 0.
  EXPECT_EQ(c.RowRecords(), (std::vector<Integer>{1, 2, 0}));
  EXPECT_EQ(c.GetFocusedRecordIndex(), 0);
}

TEST(cxDataController, DeleteSelectionFocusesTheNearestRecord) {
  TTestController c;
  c.AddColumn(TcxIntegerValueType::Class());
  c.BeginUpdate();
  for (Integer x = 0; x < 6; ++x) c.Add({x});
  c.EndUpdate();
  c.SetMultiSelect(true);
  c.ChangeFocusedRowIndex(2);
  c.SelectRows(1, 2);
  c.DeleteSelection();
  EXPECT_EQ(c.GetRecordCount(), 4);
  // The values 1 and 2 are deleted, the focused one among them. The focus goes to the record that
  // followed, value 3, and not back to value 0.
  EXPECT_EQ(c.GetValue(c.GetFocusedRecordIndex(), 0).AsInteger(), 3);
  EXPECT_EQ(c.GetSelectedCount(), 0);
}

TEST(cxDataController, KeySnapshotsFollowRecordsThroughAReload) {
  TTestController c;
  c.KeyMode = true;
  const Integer key = c.AddColumn(TcxIntegerValueType::Class());
  c.BeginUpdate();
  for (Integer x : {10, 20, 30, 40}) c.Add({x});
  c.EndUpdate();
  c.SetMultiSelect(true);
  c.ChangeRowSelection(1, true);   // 20
  c.ChangeRowSelection(3, true);   // 40
  // Remembers the selected records by their keys, 20 and 40, because a reload may give them other
  // record indexes.
  c.BeginFullUpdate();
  // A reload in another order, without 20.
  c.LoadStorage();
  for (Integer x : {40, 30, 10}) c.Add({x});
  c.EndFullUpdate();
  ASSERT_EQ(c.GetSelectedCount(), 1);
  // The record with key 40 had index 3 and is now the first one. Key 20 was not loaded again, so
  // its entry is dropped.
  EXPECT_EQ(c.GetValue(c.GetRowInfo(c.GetSelectedRowIndex(0)).RecordIndex, key).AsInteger(), 40);
  // A selection cleared while the snapshot is held stays cleared.
  c.BeginFullUpdate();
  // The clearing must also reach the held snapshot, otherwise key 40 would be selected again at
  // the end.
  c.ClearSelection();
  c.LoadStorage();
  for (Integer x : {40, 30}) c.Add({x});
  c.EndFullUpdate();
  EXPECT_EQ(c.GetSelectedCount(), 0);
  c.ChangeRowSelection(0, true);
  // Without key identification the snapshot only re-checks the selection.
  c.KeyMode = false;
  c.BeginFullUpdate();
  // Keeps record 0 alone. The selected row 0 still exists, so its entry passes the check.
  c.SetRecordCount(1);
  c.EndFullUpdate();
  EXPECT_EQ(c.GetSelectedCount(), 1);
}

TEST(cxDataController, SortingAndGroupingLists) {
  TcxGroupingFieldList g;
  TcxCustomDataField a(nullptr), b(nullptr), cfield(nullptr);
  Integer changes = 0;
  g.OnChanged = [&] { ++changes; };
  // A grouping field needs an order, so soNone is turned into ascending.
  g.SetFieldOrder(&a, soNone);
  EXPECT_EQ(g.OrderOf(&a), soAscending);
  // An index beyond the end is cut back: with one field present, 10 becomes 1.
  g.SetGroupIndex(&b, 10);
  EXPECT_EQ(g.IndexOf(&b), 1);
  g.SetGroupIndex(&cfield, 0);
  // The order goes from cfield, a, b to a, b, cfield. The field is taken out before it is placed,
  // so the last index is 2.
  g.SetGroupIndex(&cfield, 10);
  EXPECT_EQ(g.IndexOf(&cfield), 2);
  // A negative group index removes the field from the list.
  g.SetGroupIndex(&a, -1);
  EXPECT_EQ(g.Count(), 2);
  EXPECT_GT(changes, 0);

  TcxDataSelection s(nullptr);
  Integer pos = 9;
  EXPECT_FALSE(s.FindRow(3, pos));
  // In an empty selection the search fails and still sets the position to 0, where the row would
  // be inserted; the start value 9 makes that visible.
  EXPECT_EQ(pos, 0);
  // New entries are filled so that entry i stands for row i and record i.
  s.SetEntryCount(3);
  EXPECT_EQ(s.Items(2).RowIndex, 2);
  EXPECT_EQ(s.Items(2).RecordIndex, 2);
  s.AnchorRowIndex = 1;
  // The removed entry is the one of anchor row 1, so the anchor is reset to -1.
  s.RemoveEntryAt(1);
  EXPECT_EQ(s.AnchorRowIndex, -1);
}

TEST(cxDataController, FieldsReferencesAndInternalOrder) {
  TTestController c;
  c.AddColumn(TcxIntegerValueType::Class());
  TcxCustomDataField* internal = c.CreateInternalField();
  c.AddColumn(TcxStringValueType::Class());
  // The internal field was created before the second column, yet it stands after both: item fields
  // come first, so an item index is also a field index. Internal fields are not counted as items.
  EXPECT_EQ(c.Fields()->IndexOf(internal), 2);
  EXPECT_EQ(c.GetItemCount(), 2);
  TcxCustomDataField* a = c.FieldOfItemIndex(0);
  TcxCustomDataField* b = c.FieldOfItemIndex(1);
  b->SetReferenceField(a);
  a->SetReferenceField(b);   // would close a cycle: ignored
  EXPECT_EQ(a->ReferenceField(), nullptr);
  // A field with a reference has no column of its own but uses the definition of the other one.
  // The 5 stored through item 0 below is therefore also the value of item 1.
  EXPECT_EQ(b->ValueDef(), a->ValueDef());
  c.Add({5});
  EXPECT_EQ(c.GetValue(0, 1).AsInteger(), 5);
  // Changing the type twice inside one re-creation builds the column once.
  a->BeginRecreateData();
  a->SetValueTypeClass(TcxStringValueType::Class());
  a->SetValueTypeClass(TcxFloatValueType::Class());
  // Between the two calls the old column is gone and the new one does not exist yet; the
  // definition must not be used before EndRecreateData builds it with the type set last.
  EXPECT_EQ(a->ValueDef(), nullptr);
  a->EndRecreateData();
  ASSERT_NE(a->ValueDef(), nullptr);
  EXPECT_EQ(a->ValueDef()->ValueTypeClass(), TcxFloatValueType::Class());
}

}  // namespace
