/*
 * Checks the dataset-bound data controller from outside with GoogleTest: a test builds a dataset,
 * puts a data source on it, gives the controller columns and key names, then changes one side and
 * compares it with the other. The dataset's cursor, edit state and filter are the state that
 * controller and dataset share, so many checks read the same fact from both. Most tests run on
 * in-memory products or orders with lines; the last group runs on a SQLite file opened through the
 * ADO classes. Setup order matters: columns, key names and master relation are mostly set before
 * the data source, so that the first load already uses them.
 */
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include "ADODB.h"
#include "MemDataSet.h"
#include "Strings.h"
#include "DateUtils.h"
#include "SysUtils.h"
#include "cxDB.h"
#include "cxDBData.h"
#include "cxDBFilter.h"
#include "cxVariants.h"
#include "gtest.h"

namespace {

// A controller with plain items bound to dataset fields by name, as the
// lookup list drives it.
class TTestDBController : public TcxDBDataController {
 public:
  TTestDBController() : TcxDBDataController(nullptr) {}
  ~TTestDBController() override {
    // The body runs before FItems is destroyed, and the base destructor runs after that. The
    // source and the fields are therefore let go here, while the item objects they refer to still
    // exist.
    SetDataSource(nullptr);
    Fields()->Clear();
  }
  // A negative index turns into a huge size_t, so at() throws std::out_of_range for it just as for
  // an index past the end.
  TObject* GetItem(Integer Index) const override { return FItems.at(size_t(Index)).get(); }
  // The item is a bare TObject that serves as an identity; what it shows comes from the field
  // name. The returned index is the one GetValue, ChangeSorting and the like take, and it relies
  // on AddItem placing the new item last.
  Integer AddColumn(const String& AFieldName) {
    // The vector may move its unique_ptrs when it grows, but the objects stay where they are, so
    // the raw pointer given to AddItem stays valid.
    FItems.push_back(std::make_unique<TObject>());
    AddItem(FItems.back().get());
    const Integer i = GetItemCount() - 1;
    ChangeFieldName(i, AFieldName);
    return i;
  }
  // Goes through the record index and not the row index, so the result is right in a sorted view
  // too. With nothing focused the index is negative and the answer is Null.
  Variant FocusedValue(Integer AItem) {
    const Integer r = GetFocusedRecordIndex();
    return r < 0 ? Variant::Null() : GetValue(r, AItem);
  }

 private:
  std::vector<std::unique_ptr<TObject>> FItems;
};

// Counts the dataset events a control of the dataset would see.
class TCountingLink : public TDataLink {
 public:
  // Tests set this back to zero just before the step they measure, so events from the setup do not
  // count.
  Integer Changes = 0;

 protected:
  void DataSetChanged() override { ++Changes; }
  // Empty, so a cursor move reported here leaves Changes as it is.
  void DataSetScrolled(Integer) override {}
};

// Products: ID, Name, Price (currency), Born (date), Flag.
std::unique_ptr<TMemDataSet> MakeProducts(Integer ACount = 5) {
  auto ds = std::make_unique<TMemDataSet>();
  ds->FieldDefs().Add("ID", ftInteger);
  ds->FieldDefs().Add("Name", ftString, 20);
  ds->FieldDefs().Add("Price", ftCurrency);
  ds->FieldDefs().Add("Born", ftDate);
  ds->FieldDefs().Add("Flag", ftBoolean);
  ds->CreateDataSet();
  // The seven names repeat, with the ID appended to keep them distinct: record 8 takes names[(8 -
  // 1) % 7], the first one, and becomes "李8". Price is 1.5 times the ID, so ID 4 costs 6.0.
  static const char* names[] = {"李", "王", "张", "赵", "钱", "孙", "周"};
  for (Integer i = 1; i <= ACount; ++i)
    ds->AppendRecord({Variant(i), Variant(String(names[(i - 1) % 7]) + std::to_string(i)), Variant(i * 1.5),
                      Variant::FromDate(45000 + i), Variant(i % 2 == 0)});
  // Appending leaves the cursor at the end. Several tests count on starting at ID 1.
  ds->First();
  return ds;
}

// Members are destroyed in reverse order: the controller first, then the source, then the dataset.
// The controller can so detach while the other two are alive, and reordering these members would
// break that.
struct TBound {
  std::unique_ptr<TMemDataSet> DataSet;
  TDataSource Source;
  TTestDBController C;
  // Columns 0, 1 and 2 are ID, Name and Price throughout the tests. An empty AKey gives a
  // controller without key fields.
  explicit TBound(Integer ACount = 5, const String& AKey = "ID") : DataSet(MakeProducts(ACount)) {
    Source.SetDataSet(DataSet.get());
    C.AddColumn("ID");
    C.AddColumn("Name");
    C.AddColumn("Price");
    // Set ahead of the data source, so the load that SetDataSource starts already knows the key.
    C.SetKeyFieldNames(AKey);
    C.SetDataSource(&Source);
  }
};

// ---------------------------------------------------------------------------
// Field helpers, adapters, binding

TEST(cxDBFieldHelpers, TextEditingAndFormatsByFieldType) {
  auto ds = MakeProducts(1);
  // Definitions are added between Close and Open, and Open makes the new fields available by name.
  // The record outlives this: its ID is still read as 1 near the end of the test.
  ds->Close();
  ds->FieldDefs().Add("Memo", ftMemo);
  ds->FieldDefs().Add("Pic", ftBlob);
  ds->FieldDefs().Add("Unit Price", ftFloat);
  ds->Open();
  struct Case {
    const char* Field;
    bool EditText, HasFormat;
  };
  // EditText is the answer expected when the second argument of cxCanEditFieldText is false; when
  // it is true, the loop expects each of these fields to be editable.
  const Case cases[] = {{"Name", true, false}, {"ID", true, false},   {"Price", true, true},
                        {"Flag", true, true},   {"Memo", false, true}, {"Pic", false, true}};
  for (const Case& c : cases) {
    TField* f = ds->FieldByName(c.Field);
    EXPECT_EQ(cxCanEditFieldText(f, false), c.EditText) << c.Field;
    EXPECT_TRUE(cxCanEditFieldText(f, true)) << c.Field;
    EXPECT_EQ(cxFieldHasTextFormat(f, true), c.HasFormat) << c.Field;
  }
  TField* memo = ds->FieldByName("Memo");
  // An empty handler is enough: the same call gave false for Memo in the table above, and the
  // presence of OnSetText turns it to true.
  memo->OnSetText = [](TField*, const String&) {};
  EXPECT_TRUE(cxCanEditFieldText(memo, false));
  // ID had no text format in the table even with the second argument true. With a display format
  // set it has one, even with that argument false.
  static_cast<TNumericField*>(ds->FieldByName("ID"))->SetDisplayFormat("0000");
  EXPECT_TRUE(cxFieldHasTextFormat(ds->FieldByName("ID"), false));
  ds->FieldByName("Name")->SetReadOnly(true);
  // Read-only outranks the second argument, which made the same field editable in the loop.
  EXPECT_FALSE(cxCanEditFieldText(ds->FieldByName("Name"), true));
  EXPECT_TRUE(cxIsDefaultCurrencyField(ds->FieldByName("Price")));
  // The field type decides, not the name: Unit Price is a plain float, Price an ftCurrency field.
  EXPECT_FALSE(cxIsDefaultCurrencyField(ds->FieldByName("Unit Price")));

  // Filter names: identifiers as they are, anything else bracketed, with a
  // "]" in the name doubled so it cannot end the bracket.
  EXPECT_EQ(cxFieldFilterName(ds->FieldByName("Unit Price"), true), "[Unit Price]");
  EXPECT_EQ(cxFieldFilterName(ds->FieldByName("Price"), true), "Price");
  // With an origin set, passing false yields the origin and passing true still yields the field's
  // own name.
  ds->FieldByName("Price")->SetOrigin("P.Price");
  EXPECT_EQ(cxFieldFilterName(ds->FieldByName("Price"), false), "P.Price");
  EXPECT_EQ(cxFieldFilterName(ds->FieldByName("Price"), true), "Price");
  String odd = "a]b";
  // The argument is changed in place. For "a]b" the inner bracket is doubled to "a]]b", then the
  // outer pair is put around it.
  cxQuoteFieldName(odd);
  EXPECT_EQ(odd, "[a]]b]");
  String chinese = "单价";
  // Letters outside ASCII do not count as a plain identifier here, so the name gets brackets
  // although it holds neither a space nor a "]".
  cxQuoteFieldName(chinese);
  EXPECT_EQ(chinese, "[单价]");

  // No fields give Null, not an empty array.
  EXPECT_TRUE(cxGetFieldListValue(ds.get(), {}).IsNull());
  // Two fields give an array in the order of the list, read from the current record: element 0 is
  // the ID, here 1.
  const Variant two = cxGetFieldListValue(ds.get(), ds->GetFieldList("ID;Name"));
  ASSERT_TRUE(two.IsArray());
  EXPECT_EQ(two.HighBound() - two.LowBound() + 1, 2);
  EXPECT_EQ(two.GetElement(0).AsInteger(), 1);
  // The count follows the separators, and the blank after the first one makes no difference.
  EXPECT_EQ(cxFieldNameCount("A; B;C"), 3);
  EXPECT_FALSE(cxIsMultiFieldList("A"));
}

// Adds no behaviour to its base. It exists as a second item class, so the list can be asked to
// tell two registrations apart by item class as well as by dataset class.
class TOtherAdapter : public TcxDBAdapterItem {
  TOVANI_CLASS(TOtherAdapter, TcxDBAdapterItem)
 public:
  using TcxDBAdapterItem::TcxDBAdapterItem;
};
TOVANI_IMPLEMENT_CLASS(TOtherAdapter, TcxDBAdapterItem)

TEST(cxDBAdapters, MostSpecificRegistrationWins) {
  TcxDBAdapterList list;
  // The more specific class is registered first on purpose of the check below: the list has to put
  // TDataSet in front by itself, whatever the order of the calls.
  list.RegisterAdapter(TMemDataSet::StaticClass(), cxDBAdapterItemClass<TOtherAdapter>());
  list.RegisterAdapter(TDataSet::StaticClass(), cxDBAdapterItemClass<TcxDBAdapterItem>());
  ASSERT_EQ(list.Count(), 2);
  EXPECT_EQ(list.GetItem(0)->DataSetClass(), TDataSet::StaticClass());   // ancestors first
  Integer i = -1;
  ASSERT_TRUE(list.FindAdapter(TMemDataSet::StaticClass(), i));
  EXPECT_EQ(list.GetItem(i)->DataSetClass(), TMemDataSet::StaticClass());
  // TADOQuery has no registration of its own, so the search falls back to the one for its ancestor
  // TDataSet.
  ASSERT_TRUE(list.FindAdapter(TADOQuery::StaticClass(), i));
  EXPECT_EQ(list.GetItem(i)->DataSetClass(), TDataSet::StaticClass());
  // Both classes must match for an entry to go. Here the dataset class fits and the item class
  // does not, so the count stays at 2.
  list.UnregisterAdapter(TMemDataSet::StaticClass(), TcxDBAdapterItem::StaticClass());   // other item class
  EXPECT_EQ(list.Count(), 2);
  list.UnregisterAdapter(TMemDataSet::StaticClass(), TOtherAdapter::StaticClass());
  EXPECT_EQ(list.Count(), 1);
  TcxDBAdapterList empty;
  // The variable still holds the index of the last successful search, so the -1 below shows that a
  // failed search writes to it too.
  EXPECT_FALSE(empty.FindAdapter(TDataSet::StaticClass(), i));
  EXPECT_EQ(i, -1);
}

TEST(cxDBDataBinding, ClearedTextStoresNullForNumbersAndEmptyForText) {
  auto ds = MakeProducts(2);
  TDataSource src;
  src.SetDataSet(ds.get());
  for (const char* name : {"ID", "Name"}) {
    TcxCustomDBDataBinding b(nullptr, nullptr);
    b.SetDataSource(&src);
    b.SetDataField(name);
    ASSERT_TRUE(b.IsDataAvailable());
    // Before any edit the stored value reads the same as the field's display text, for the number
    // and for the text alike.
    EXPECT_EQ(VarToStr(b.GetStoredValue(1, false)), ds->FieldByName(name)->DisplayText());
    // No Edit call comes first: storing a value puts the dataset into edit state by itself, as the
    // next line checks.
    b.SetStoredValue(0, Variant(""));
    EXPECT_EQ(ds->State(), dsEdit);
    if (String(name) == "ID")
      EXPECT_TRUE(ds->FieldByName("ID")->IsNull());
    else
      EXPECT_EQ(ds->FieldByName("Name")->AsString(), "");
    // Drops the blanked value and ends the edit, so the next field, and later the lookup built on
    // this dataset, start from unchanged records.
    ds->Cancel();
  }
  // A lookup field whose key fields can be changed counts as changeable.
  auto lookup = MakeProducts(2);
  // Closed first, because its field objects are then made by hand and attached before the dataset
  // is opened again.
  lookup->Close();
  TField* lf = CreateFieldForType(ftString);
  lf->SetFieldName("KeyName");
  lf->SetFieldKind(fkLookup);
  lf->SetKeyFields("ID");
  lf->SetLookupDataSet(ds.get());
  lf->SetLookupKeyFields("ID");
  lf->SetLookupResultField("Name");
  // The ordinary fields get objects as well as the lookup field, since the lookup names ID as its
  // key and the end of the test fetches that field by name.
  for (Integer i = 0; i < lookup->FieldDefs().Count(); ++i) lookup->FieldDefs()[i].CreateField()->SetDataSet(lookup.get());
  lf->SetDataSet(lookup.get());
  lookup->Open();
  EXPECT_TRUE(cxCanModifyLookupField(lf));
  // The lookup field itself is untouched. Making its key field read-only is enough to turn the
  // answer to false.
  lookup->FieldByName("ID")->SetReadOnly(true);
  EXPECT_FALSE(cxCanModifyLookupField(lf));
}

// ---------------------------------------------------------------------------
// Loading, keys, focus

TEST(cxDBDataController, LoadsRecordsWithTypesFromFields) {
  TBound b(6);
  TTestDBController& c = b.C;
  // These four columns join while the data source is already attached, so the controller has to
  // fill them in for records it has loaded before.
  const Integer born = c.AddColumn("Born");
  const Integer flag = c.AddColumn("Flag");
  const Integer unbound = c.AddColumn("");
  const Integer again = c.AddColumn("name");   // same field, other case
  ASSERT_EQ(c.GetRecordCount(), 6);
  EXPECT_EQ(c.GetItemValueTypeClass(0), TcxIntegerValueType::Class());
  EXPECT_EQ(c.GetItemValueTypeClass(1), TcxStringValueType::Class());
  EXPECT_EQ(c.GetItemValueTypeClass(2), TcxFloatValueType::Class());
  EXPECT_EQ(c.GetItemValueTypeClass(born), TcxDateTimeValueType::Class());
  EXPECT_EQ(c.GetItemValueTypeClass(flag), TcxBooleanValueType::Class());
  // Record indexes start at 0 and IDs at 1: record 2 is ID 3 with the name "张3", and record 3
  // below is ID 4 with the price 4 * 1.5 = 6.0.
  EXPECT_EQ(VarToStr(c.GetValue(2, 1)), "张3");
  EXPECT_DOUBLE_EQ(c.GetValue(3, 2).AsDouble(), 6.0);
  EXPECT_EQ(c.GetItemField(1), b.DataSet->FieldByName("Name"));
  EXPECT_EQ(c.GetItemField(unbound), nullptr);
  // A bound item keeps the field's type; an unbound one may change it.
  c.ChangeValueTypeClass(0, TcxStringValueType::Class());
  EXPECT_EQ(c.GetItemValueTypeClass(0), TcxIntegerValueType::Class());
  // Two items of one field share their values.
  EXPECT_EQ(VarToStr(c.GetValue(4, again)), "钱5");
  // The currency field shows as currency: summaries treat it so.
  EXPECT_TRUE(static_cast<TcxDBDataField*>(c.FieldOfItemIndex(2))->IsCurrency());
}

// Keys beyond 2^53 that one double cannot tell apart are still two keys;
// every numeric kind of one value still finds its record.
TEST(cxDBDataController, LargeIntegerKeysKeepEveryDigit) {
  TMemDataSet ds;
  ds.FieldDefs().Add("ID", ftLargeint);
  ds.FieldDefs().Add("Price", ftCurrency);
  ds.CreateDataSet();
  // A double has 53 bits for its digits, so base + 1 rounds to base when converted. A lookup that
  // compared keys as doubles would mix up records 0 and 1, and likewise records 4 and 5.
  const Int64 base = 9007199254740992;  // 2^53
  // In both close pairs the key that rounds stands before the one it rounds to, so a lookup by
  // rounded value would stop at the wrong record. The prices are the IDs modulo 1000 (993, 992,
  // 994, 7, -993, -992), distinct enough to serve as keys later on.
  for (Int64 id : {base + 1, base, base + 2, Int64(7), -base - 1, -base})
    ds.AppendRecord({Variant(id), Variant(double(id % 1000))});
  TDataSource source;
  source.SetDataSet(&ds);
  TTestDBController c;
  c.AddColumn("ID");
  c.AddColumn("Price");
  c.SetKeyFieldNames("ID");
  c.SetDataSource(&source);
  ASSERT_EQ(c.GetRecordCount(), 6);
  // The table mixes integer and double keys. double(base) is exact and must find record 1 and not
  // record 0; 7.5 must not be cut down to 7; base + 3 is not in the data.
  struct Case {
    Variant Key;
    Integer Record;
  } cases[] = {{Variant(base + 1), 0}, {Variant(base), 1},   {Variant(base + 2), 2},   {Variant(Int64(7)), 3},
               {Variant(7.0), 3},      {Variant(Integer(7)), 3}, {Variant(double(base)), 1}, {Variant(-base - 1), 4},
               {Variant(-base), 5},    {Variant(double(-base)), 5}, {Variant(base + 3), -1}, {Variant(7.5), -1}};
  for (const Case& k : cases) EXPECT_EQ(c.FindRecordIndexByKey(k.Key), k.Record) << VarToStr(k.Key);
  // Amount keys: a whole amount finds the same record as the number.
  c.SetKeyFieldNames("Price");
  // From here the key is the currency column. Record 3 has the price 7, so an integer finds it.
  EXPECT_EQ(c.FindRecordIndexByKey(Variant(Integer(7))), 3);
  Variant seven;
  // This makes the variant hold a Currency, another numeric kind than the integer just tried, and
  // the same record has to come out.
  seven = Currency(7.0);
  EXPECT_EQ(c.FindRecordIndexByKey(seven), 3);
}

TEST(cxDBDataController, CompositeKeyReadsAsArrayAndKeyLookupIsHashed) {
  TBound b(50, "ID;Name");
  TTestDBController& c = b.C;
  ASSERT_NE(c.KeyField(), nullptr);
  EXPECT_EQ(c.KeyField()->FieldCount(), 2);
  // With two key fields the record id is an array with one element per field, in the order of the
  // key names. Record 7 holds ID 8, and the names start over after seven, hence "李8".
  const Variant id = c.GetRecordId(7);
  ASSERT_TRUE(id.IsArray());
  EXPECT_EQ(id.GetElement(0).AsInteger(), 8);
  EXPECT_EQ(VarToStr(id.GetElement(1)), "李8");
  EXPECT_EQ(c.FindRecordIndexByKey(id), 7);
  // The ID exists but the name differs; matching one part of the key is not enough.
  EXPECT_EQ(c.FindRecordIndexByKey(VarArrayOf({Variant(8), Variant("nope")})), -1);
  EXPECT_EQ(c.FindRecordIndexByKey(Variant(8)), -1);   // wrong shape

  // Key names can change on a loaded controller. From here on a key is a single value, and an
  // array is refused even when it holds just one element.
  c.SetKeyFieldNames("ID");
  EXPECT_EQ(c.FindRecordIndexByKey(Variant(30)), 29);
  EXPECT_EQ(c.FindRecordIndexByKey(Variant(30.0)), 29);   // any numeric kind
  EXPECT_EQ(c.FindRecordIndexByKey(VarArrayOf({Variant(30)})), -1);
  // The index follows changes of the stored values.
  c.SetValue(29, 0, Variant(300));
  // ID 30 became 300 in record 29, so the old key has to be gone and the new one has to lead to
  // the same record.
  EXPECT_EQ(c.FindRecordIndexByKey(Variant(30)), -1);
  EXPECT_EQ(c.FindRecordIndexByKey(Variant(300)), 29);
  // The check compares the shape of the values with the field names. One field takes a single
  // value, Null included; two fields need an array of two; a name the dataset does not know fails.
  EXPECT_TRUE(TcxDBDataController::CheckLocateFields(b.DataSet.get(), "ID", Variant(1)));
  EXPECT_TRUE(TcxDBDataController::CheckLocateFields(b.DataSet.get(), "ID", Variant::Null()));
  EXPECT_FALSE(TcxDBDataController::CheckLocateFields(b.DataSet.get(), "ID;Name", Variant(1)));
  EXPECT_FALSE(TcxDBDataController::CheckLocateFields(b.DataSet.get(), "ID;Name", VarArrayOf({Variant(1)})));
  EXPECT_FALSE(TcxDBDataController::CheckLocateFields(b.DataSet.get(), "Nope", Variant(1)));
}

TEST(cxDBDataController, CursorAndFocusFollowEachOther) {
  // The second pass has no key fields, so the controller has to match cursor and focus without
  // looking up a key.
  for (const char* key : {"ID", ""}) {
    SCOPED_TRACE(key);
    TBound b(8, key);
    TTestDBController& c = b.C;
    TMemDataSet* ds = b.DataSet.get();
    // Sorted by Name descending, row 3 is not record 3. Mixing up row and record indexes would
    // show in the comparisons that follow.
    if (*key) c.ChangeSorting(1, soDescending);   // stored order differs from the rows
    EXPECT_EQ(c.FocusedValue(0).AsInteger(), ds->FieldByName("ID")->AsInteger());
    // First direction: the controller's focus moves the dataset's cursor. From Locate on, the
    // dataset moves and the focus has to follow.
    ASSERT_TRUE(c.ChangeFocusedRowIndex(3));
    EXPECT_EQ(ds->FieldByName("ID")->AsInteger(), c.FocusedValue(0).AsInteger());
    ASSERT_TRUE(ds->Locate("ID", Variant(6), TLocateOptions()));
    EXPECT_EQ(c.FocusedValue(0).AsInteger(), 6);
    ds->Last();
    EXPECT_EQ(c.FocusedValue(0).AsInteger(), 8);
    ds->Prior();
    EXPECT_EQ(c.FocusedValue(0).AsInteger(), 7);
    if (*key) {
      EXPECT_TRUE(c.FocusRecordByKey(Variant(2)));
      EXPECT_EQ(ds->FieldByName("ID")->AsInteger(), 2);
      // A key that is not in the data is reported by the return value.
      EXPECT_FALSE(c.FocusRecordByKey(Variant(99)));
    }
  }
  // Without sync mode the cursor stays where it is.
  TBound b(8);
  b.C.DataModeController()->SetSyncMode(false);
  b.DataSet->First();
  b.C.ChangeFocusedRowIndex(4);
  // Row 4 would be ID 5; the dataset still stands on ID 1, where First() left it.
  EXPECT_EQ(b.DataSet->FieldByName("ID")->AsInteger(), 1);
}

TEST(cxDBDataController, DataSetInsertStartsAControllerInsertUnlessSwitchedOff) {
  TBound b(3);
  TTestDBController& c = b.C;
  EXPECT_TRUE(c.DataModeController()->InsertSyncEnabled);
  b.DataSet->Insert();
  EXPECT_TRUE(c.GetEditState() & dceInsert);
  // The insert adds a provisional record to the three loaded ones before anything is posted.
  EXPECT_EQ(c.GetRecordCount(), 4);
  b.DataSet->FieldByName("ID")->SetAsInteger(10);
  b.DataSet->FieldByName("Name")->SetAsString("新");
  b.DataSet->Post();
  EXPECT_FALSE(c.GetEditState() & dceInsert);
  // Posting turns the provisional record into a stored one. The count stays at 4, where a second
  // copy from a reload would make it 5, and the new key 10 can be found.
  EXPECT_EQ(c.GetRecordCount(), 4);
  EXPECT_NE(c.FindRecordIndexByKey(Variant(10)), -1);

  // What the lookup lists set up: no sync, no insert tracking.
  TBound l(3);
  l.C.DataModeController()->SetSyncMode(false);
  l.C.DataModeController()->InsertSyncEnabled = false;
  // The dataset is now in insert state, yet the controller has no editing record and keeps its
  // count of 3, both during the insert and after the cancel.
  l.DataSet->Append();
  EXPECT_EQ(l.C.Provider()->EditingRecordIndex(), cxNullEditingRecord);
  EXPECT_EQ(l.C.GetRecordCount(), 3);
  l.DataSet->Cancel();
  EXPECT_EQ(l.C.GetRecordCount(), 3);
}

TEST(cxDBDataController, EditThroughControllerPostsToDataSet) {
  TBound b(4);
  TTestDBController& c = b.C;
  // The view is unsorted, so row 1 is the record with ID 2, the one looked up again after the
  // post.
  c.ChangeFocusedRowIndex(1);
  ASSERT_TRUE(c.CanEditItem(1));
  // Setting a value through the controller puts the dataset into edit state. The value reaches the
  // stored record with Post, which ends the edit on both sides.
  ASSERT_TRUE(c.SetEditValue(1, Variant("改"), 0));
  EXPECT_EQ(b.DataSet->State(), dsEdit);
  c.Post();
  EXPECT_EQ(b.DataSet->State(), dsBrowse);
  ASSERT_TRUE(b.DataSet->Locate("ID", Variant(2), TLocateOptions()));
  EXPECT_EQ(b.DataSet->FieldByName("Name")->AsString(), "改");
  // The controller holds its own copy of the values, so it is compared separately from the dataset
  // field above.
  EXPECT_EQ(VarToStr(c.GetValue(c.FindRecordIndexByKey(Variant(2)), 1)), "改");
}

// ---------------------------------------------------------------------------
// Grid mode

TEST(cxDBDataController, GridModeHoldsAWindowAndScrollsAtTheEdge) {
  TBound b(1000);
  TTestDBController& c = b.C;
  // A negative count is stored as 0. With 0 in place the window opened below holds 100 of the 1000
  // records.
  c.DataModeController()->SetGridModeBufferCount(-5);
  EXPECT_EQ(c.DataModeController()->GridModeBufferCount(), 0);
  c.DataModeController()->SetGridMode(true);
  ASSERT_TRUE(c.IsGridMode());
  // Grid mode switches key mode off, although the controller was given ID as its key.
  EXPECT_FALSE(c.IsKeyMode());
  EXPECT_EQ(c.GetRecordCount(), 100);
  EXPECT_EQ(c.GetValue(0, 0).AsInteger(), 1);
  EXPECT_EQ(c.GetValue(99, 0).AsInteger(), 100);
  Variant beyond;
  // Position 150 lies outside the window of 100. The answer is Null, and the dataset is not moved
  // to fetch the value.
  c.Provider()->GridModeValue(150, c.FieldOfItemIndex(0), beyond);
  EXPECT_TRUE(beyond.IsNull());

  // From ID 1 this leads to ID 100, the last row of the window, so the next step has to shift the
  // window.
  b.DataSet->MoveBy(99);
  EXPECT_EQ(c.GetFocusedRowIndex(), 99);
  // One step past the edge moves the window by one record: it now covers IDs 2 to 101, and the
  // focus stays on row 99, which shows 101.
  c.Provider()->ScrollBy(1);
  EXPECT_EQ(b.DataSet->FieldByName("ID")->AsInteger(), 101);
  EXPECT_EQ(c.GetRecordCount(), 100);
  EXPECT_EQ(c.GetFocusedRowIndex(), 99);
  EXPECT_EQ(c.GetValue(99, 0).AsInteger(), 101);
  EXPECT_EQ(c.GetValue(0, 0).AsInteger(), 2);

  // Focusing inside the window moves the dataset by the distance.
  c.ChangeFocusedRowIndex(10);
  // The window starts at ID 2 by now, so row 10 is ID 12.
  EXPECT_EQ(b.DataSet->FieldByName("ID")->AsInteger(), 12);
  // A key outside the window is located in the dataset.
  c.SetKeyFieldNames("ID");
  // ID 700 is far from the window. The call moves the dataset there, and the window has to follow
  // for the focused value to be 700.
  EXPECT_TRUE(c.FocusRecordByKey(Variant(700)));
  EXPECT_EQ(b.DataSet->FieldByName("ID")->AsInteger(), 700);
  EXPECT_EQ(c.FocusedValue(0).AsInteger(), 700);

  // A new buffer count takes effect at once, without leaving grid mode.
  c.DataModeController()->SetGridModeBufferCount(10);
  EXPECT_EQ(c.GetRecordCount(), 10);
}

TEST(cxDBDataController, BookmarkSelectionGrowsAndShrinksByOneWithoutAWalk) {
  TBound b(300);
  TTestDBController& c = b.C;
  c.DataModeController()->SetGridMode(true);
  c.SetMultiSelect(true);
  Integer scrolls = 0;
  // Counts the dataset's moves as a measure of work done: walking the whole range again would take
  // some fifty of them.
  b.DataSet->AfterScroll = [&](TDataSet*) { ++scrolls; };
  c.SetSelectionAnchor(0);
  // Rows 0 to 50, both ends included, make 51 bookmarks.
  c.SelectFromAnchor(50, false);
  auto* sel = static_cast<TcxDBDataSelection*>(c.GetSelection());
  EXPECT_EQ(sel->BookmarkCount(), 51);
  EXPECT_EQ(c.GetSelectedCount(), 51);
  scrolls = 0;
  c.SelectFromAnchor(51, false);
  EXPECT_EQ(sel->BookmarkCount(), 52);
  // The range grew by one row. The limit of 10 leaves room to visit that row and come back, but
  // not to walk the range.
  EXPECT_LT(scrolls, 10);
  scrolls = 0;
  c.SelectFromAnchor(50, false);
  EXPECT_EQ(sel->BookmarkCount(), 51);
  EXPECT_LT(scrolls, 10);
  // The range shrinks to the anchor itself, so the bookmark left over must equal the anchor's.
  c.SelectFromAnchor(0, false);
  EXPECT_EQ(sel->BookmarkCount(), 1);
  EXPECT_EQ(c.GetSelectedBookmark(0), c.GetSelectionAnchorBookmark());
  EXPECT_TRUE(c.IsRowSelected(0));

  // Deleting a selected record drops its bookmark at the next refresh.
  c.SelectFromAnchor(3, false);
  // The range 0 to 3 holds four bookmarks. ID 3 is row 2 of it, so deleting that record leaves
  // three.
  ASSERT_TRUE(b.DataSet->Locate("ID", Variant(3), TLocateOptions()));
  b.DataSet->Delete();
  EXPECT_EQ(sel->BookmarkCount(), 3);

  c.SelectAll();
  // 300 records less the deleted one. The selection reaches beyond the 100 records the window
  // holds.
  EXPECT_EQ(sel->BookmarkCount(), 299);
  TBound plain(3);
  // A controller on which neither grid mode nor multi-selection was switched on has no bookmark to
  // hand out, and it says so with an exception.
  EXPECT_THROW(plain.C.GetSelectedBookmark(0), EcxInvalidDataControllerOperation);
}

// ---------------------------------------------------------------------------
// Filter

TEST(cxDBDataFilter, DataSetFilterWrittenOnlyOnChange) {
  TBound b(6);
  TTestDBController& c = b.C;
  TCountingLink watcher;
  watcher.SetDataSource(&b.Source);
  auto* f = static_cast<TcxDBDataFilterCriteria*>(c.Filter());
  f->SetAutoDataSetFilter(true);
  // Automatic writing is on but the criteria are not active yet, so the dataset's filter stays
  // empty.
  EXPECT_EQ(b.DataSet->Filter(), "");
  EXPECT_FALSE(b.DataSet->Filtered());
  f->SetActive(true);
  watcher.Changes = 0;
  // The condition takes effect as soon as it is added: filter text, flag and both record counts
  // are checked with no further call.
  f->Root()->AddCondition(c.GetItem(1), focEqual, Variant("王2"), "王2");
  EXPECT_EQ(b.DataSet->Filter(), "(Name = '王2')");
  EXPECT_TRUE(b.DataSet->Filtered());
  EXPECT_EQ(b.DataSet->RecordCount(), 1);
  EXPECT_EQ(c.GetRecordCount(), 1);
  // Filter text and flag change together with the controls disabled (one
  // event); the controller's reload walk is announced once more.
  EXPECT_GE(watcher.Changes, 1);
  EXPECT_LE(watcher.Changes, 2);
  watcher.Changes = 0;
  f->SignalChanged();   // nothing differs: the dataset is left alone
  EXPECT_EQ(watcher.Changes, 0);
  // Quotes in a value stay inside its literal.
  f->Root()->ClearItems();
  f->Root()->AddCondition(c.GetItem(1), focEqual, Variant("O'Brien"), "");
  // The quote is doubled within the literal. No product has this name, so the controller ends up
  // empty rather than failing.
  EXPECT_EQ(b.DataSet->Filter(), "(Name = 'O''Brien')");
  EXPECT_EQ(c.GetRecordCount(), 0);
  // Removing the last condition clears the text and also switches Filtered off, which brings the
  // six records back.
  f->Root()->ClearItems();
  EXPECT_EQ(b.DataSet->Filter(), "");
  EXPECT_FALSE(b.DataSet->Filtered());
  EXPECT_EQ(c.GetRecordCount(), 6);
  watcher.SetDataSource(nullptr);
}

// A field whose name holds "]" is filtered end to end: the controller
// writes its name bracketed with the "]" doubled, and the dataset's filter
// reads it back as that field.
TEST(cxDBDataFilter, AFieldNameWithABracketIsFilteredEndToEnd) {
  auto ds = std::make_unique<TMemDataSet>();
  ds->FieldDefs().Add("ID", ftInteger);
  ds->FieldDefs().Add("规格]a", ftString, 20);
  ds->CreateDataSet();
  // Odd IDs get "x]y" and even ones "z": three records match the equality below and two match its
  // opposite.
  for (Integer i = 1; i <= 5; ++i) ds->AppendRecord({Variant(i), Variant(i % 2 ? "x]y" : "z")});
  ds->First();
  TDataSource source;
  source.SetDataSet(ds.get());
  TTestDBController c;
  c.AddColumn("ID");
  c.AddColumn("规格]a");
  c.SetKeyFieldNames("ID");
  c.SetDataSource(&source);
  ASSERT_EQ(c.GetRecordCount(), 5);
  auto* f = static_cast<TcxDBDataFilterCriteria*>(c.Filter());
  f->SetAutoDataSetFilter(true);
  f->SetActive(true);
  f->Root()->AddCondition(c.GetItem(1), focEqual, Variant("x]y"), "x]y");
  // The bracket is doubled in the field name but not in the value, which is protected by its
  // quotes.
  EXPECT_EQ(ds->Filter(), "([规格]]a] = 'x]y')");
  EXPECT_EQ(ds->RecordCount(), 3);
  EXPECT_EQ(c.GetRecordCount(), 3);
  f->Root()->ClearItems();
  f->Root()->AddCondition(c.GetItem(1), focNotEqual, Variant("x]y"), "");
  EXPECT_EQ(c.GetRecordCount(), 2);
  f->Root()->ClearItems();
  EXPECT_EQ(c.GetRecordCount(), 5);
  c.SetDataSource(nullptr);
}

TEST(cxDBDataFilter, FailedPostSwitchesTheFilterOff) {
  TBound b(3);
  TTestDBController& c = b.C;
  // Prepares a post that must fail: the field is required and is blanked further down while the
  // record is being edited.
  b.DataSet->FieldByName("Name")->SetRequired(true);
  auto* f = static_cast<TcxDBDataFilterCriteria*>(c.Filter());
  f->SetActive(true);
  b.DataSet->Edit();
  b.DataSet->FieldByName("Name")->Clear();
  // Changing an active filter posts the pending edit first. That post fails on the empty required
  // field, and the exception reaches the caller of AddCondition.
  EXPECT_THROW(f->Root()->AddCondition(c.GetItem(0), focGreater, Variant(1), "1"), EDatabaseError);
  EXPECT_FALSE(f->Active());
  EXPECT_EQ(b.DataSet->State(), dsEdit);   // the user's edit is still there
  b.DataSet->Cancel();
}

// ---------------------------------------------------------------------------
// Master-detail

class TDetailView : public TObject {
  TOVANI_CLASS(TDetailView, TObject)
 public:
  // The view owns its controller, so deleting the view also deletes the clone in it.
  std::unique_ptr<TTestDBController> C = std::make_unique<TTestDBController>();
};
TOVANI_IMPLEMENT_CLASS(TDetailView, TObject)

// A dataset with a published "Params" list, as a query has: it counts how
// often it is opened.
class TParamDataSet : public TMemDataSet {
  TOVANI_CLASS(TParamDataSet, TMemDataSet)
 public:
  TParamDataSet() {
    AfterOpen = [this](TDataSet*) { ++Opens; };
  }
  // The list stays a member of the dataset; callers get a pointer to it and must not delete it.
  TParams* Params() { return &FParams; }
  Integer Opens = 0;

 private:
  TParams FParams;
};
TOVANI_IMPLEMENT_CLASS(TParamDataSet, TMemDataSet)
}  // namespace
// Has a getter and no setter: parameters can be added and changed through the pointer, but the
// list cannot be replaced. The unnamed namespace is closed around this line, so the registration
// stands at global scope.
TOVANI_PUBLISHED(TParamDataSet) { Property<TParams*>("Params", [](TParamDataSet* d) { return d->Params(); }, nullptr); }
namespace {

// A master controller that makes one clone per expanded master record, as
// a control with detail views does.
class TMasterController : public TTestDBController {
 public:
  // Not owned. It has to be set before a record is expanded and must outlive the clones that are
  // attached to it.
  TDataSource* DetailSource = nullptr;
  // Sets the link fields, the key and the master relation before the data source, so that the
  // clone already knows its master record when it first loads. The new view is passed on as a raw
  // pointer, and nothing in this class deletes it.
  TObject* CreateDetailLinkObject(TcxCustomDataRelation* ARelation, Integer ARecord) override {
    auto* v = new TDetailView;
    v->C->AddColumn("L_ID");
    v->C->AddColumn("O_ID");
    v->C->SetDetailLinkFieldNames("O_ID");
    v->C->SetMasterLinkFieldNames("O_ID");
    v->C->SetKeyFieldNames("L_ID");
    v->C->SetMultiSelect(true);
    v->C->SetMasterRelation(ARelation, ARecord);
    v->C->SetDataSource(DetailSource);
    return v;
  }
  TcxCustomDataController* GetDetailControllerOfLink(TObject* ALink) override {
    // The cast yields null for a null link and for an object of another type, and both lead to a
    // null result.
    auto* v = dynamic_cast<TDetailView*>(ALink);
    return v ? v->C.get() : nullptr;
  }
};

// Four orders (O_ID 1..4, O_NO "N1".."N4") with two lines each (L_ID 1..8),
// and a data source on each.
struct TOrdersAndLines {
  // The data sources are declared after the datasets and so are destroyed before them.
  std::unique_ptr<TMemDataSet> Orders = std::make_unique<TMemDataSet>();
  std::unique_ptr<TMemDataSet> Lines = std::make_unique<TMemDataSet>();
  TDataSource OrdersSource, LinesSource;
  TOrdersAndLines() {
    Orders->FieldDefs().Add("O_ID", ftInteger);
    Orders->FieldDefs().Add("O_NO", ftString, 20);
    Orders->CreateDataSet();
    for (Integer i = 1; i <= 4; ++i) Orders->AppendRecord({Variant(i), Variant("N" + std::to_string(i))});
    Orders->First();
    Lines->FieldDefs().Add("L_ID", ftInteger);
    Lines->FieldDefs().Add("O_ID", ftInteger);
    Lines->CreateDataSet();
    // Integer division pairs the lines: L_ID 1 and 2 belong to order 1, 3 and 4 to order 2, and 7
    // and 8 to order 4.
    for (Integer i = 1; i <= 8; ++i) Lines->AppendRecord({Variant(i), Variant((i + 1) / 2)});
    Lines->First();
    OrdersSource.SetDataSet(Orders.get());
    LinesSource.SetDataSet(Lines.get());
  }
};

TEST(cxDBDataDetails, DetailModesAndMasterFollowingDetail) {
  TOrdersAndLines data;
  TMemDataSet* orders = data.Orders.get();
  TMemDataSet* lines = data.Lines.get();
  TDataSource& os = data.OrdersSource;
  TDataSource& ls = data.LinesSource;

  TMasterController master;
  master.DetailSource = &ls;
  master.AddColumn("O_ID");
  master.AddColumn("O_NO");
  master.SetKeyFieldNames("O_ID");
  master.SetDataSource(&os);
  // The detail mode is 0 for a controller without a master, 1 for a pattern and 2 for a clone
  // bound to a master record; the test meets them in this order.
  EXPECT_EQ(master.GetDetailMode(), 0);

  TObject relationItem;
  TcxCustomDataRelation* rel = master.Relations()->Add(&relationItem);
  TTestDBController pattern;
  pattern.AddColumn("L_ID");
  pattern.AddColumn("O_ID");
  pattern.SetKeyFieldNames("L_ID");
  pattern.SetDetailLinkFieldNames("O_ID");
  pattern.SetMasterLinkFieldNames("O_ID");
  // Becomes a pattern before it gets its data source, and so holds no records once the source is
  // set.
  pattern.SetPatternRelation(rel, true);
  pattern.SetDataSource(&ls);
  EXPECT_EQ(pattern.GetDetailMode(), 1);
  EXPECT_EQ(pattern.GetRecordCount(), 0);   // a pattern keeps no records
  EXPECT_EQ(pattern.GetMasterController(), &master);
  master.ReloadData();   // binds the relation's master key field

  // Expanding a master record makes its clone, bound to that record.
  EXPECT_FALSE(master.ChangeDetailExpanding(99, true));
  bool allow = false;
  // The handler captures allow by reference, so changing the variable later changes its answer
  // without a new handler.
  master.OnDetailExpandQuery = [&](TcxCustomDataController*, Integer, bool& a) { a = allow; };
  EXPECT_FALSE(master.ChangeDetailExpanding(1, true));
  EXPECT_FALSE(master.GetDetailExpanded(1));
  allow = true;
  ASSERT_TRUE(master.ChangeDetailExpanding(1, true));
  EXPECT_TRUE(master.GetDetailExpanded(1));
  auto* clone = dynamic_cast<TcxDBDataController*>(master.GetDetailDataController(1, 0));
  ASSERT_NE(clone, nullptr);
  EXPECT_EQ(clone->GetDetailMode(), 2);
  EXPECT_EQ(clone->GetMasterRecordIndex(), 1);
  // Record index 1 is the second order, so the key value handed to the detail is O_ID 2.
  EXPECT_EQ(clone->MasterDetailKeyValues().AsInteger(), 2);
  EXPECT_EQ(clone->GetPatternController(), &pattern);

  // Moving the detail dataset to a line of order 3 takes the master along.
  master.ChangeFocusedRowIndex(0);
  ASSERT_TRUE(lines->Locate("L_ID", Variant(6), TLocateOptions()));
  EXPECT_EQ(orders->FieldByName("O_ID")->AsInteger(), 3);
  EXPECT_EQ(master.FocusedValue(0).AsInteger(), 3);

  // Detail adapter: datasets without "Params" are located, never reopened.
  auto* adapter = static_cast<TcxDBProviderDetailFilterAdapter*>(pattern.GetDetailFilterAdapter());
  EXPECT_FALSE(adapter->IsCurrentQuery(lines, "O_ID", Variant(2)));
  // Preset to the opposite of the expected answer, to show that the call writes it.
  bool reopened = true;
  adapter->ReopenQuery(lines, "O_ID", Variant(2), reopened);
  EXPECT_FALSE(reopened);   // nothing to reopen
  reopened = false;
  adapter->PositionDetail(lines, "O_ID", Variant(4), false, reopened);
  EXPECT_FALSE(reopened);
  // Two lines belong to order 4, L_ID 7 and 8; the dataset is placed on the first.
  EXPECT_EQ(lines->FieldByName("L_ID")->AsInteger(), 7);
  master.CollapseDetails();
  EXPECT_FALSE(master.GetDetailExpanded(1));
  // Takes the pattern off its relation while the master still exists.
  pattern.SetMasterRelation(nullptr, -1);
}

// A master record whose detail was expanded on its second relation comes
// back expanded on that relation when a deletion moves it to another index,
// and the detail made anew for it selects the line that was selected.
TEST(cxDBDataDetails, ExpandedDetailsComeBackByKeyAfterAReload) {
  TOrdersAndLines data;
  TMemDataSet* orders = data.Orders.get();
  TDataSource& os = data.OrdersSource;
  TDataSource& ls = data.LinesSource;
  TMasterController master;
  master.DetailSource = &ls;
  master.AddColumn("O_ID");
  master.SetKeyFieldNames("O_ID");
  master.SetDataSource(&os);
  TObject items[2];
  TTestDBController patterns[2];
  for (Integer i = 0; i < 2; ++i) {
    TTestDBController& pattern = patterns[i];
    pattern.AddColumn("L_ID");
    pattern.AddColumn("O_ID");
    pattern.SetKeyFieldNames("L_ID");
    pattern.SetDetailLinkFieldNames("O_ID");
    pattern.SetMasterLinkFieldNames("O_ID");
    // Each pattern gets a relation of its own, so the index in patterns is also the relation index
    // used below.
    pattern.SetPatternRelation(master.Relations()->Add(&items[i]), true);
    pattern.SetDataSource(&ls);
  }
  master.ReloadData();

  const Integer r3 = master.FindRecordIndexByKey(Variant(3));
  ASSERT_EQ(r3, 2);
  ASSERT_TRUE(master.ChangeDetailExpanding(r3, true));
  master.ChangeDetailActiveRelationIndex(r3, 1);
  auto* detail = master.GetDetailDataController(r3, 1);
  ASSERT_NE(detail, nullptr);
  ASSERT_EQ(detail->GetRowCount(), 2);
  detail->ChangeRowSelection(1, true);
  ASSERT_EQ(detail->GetSelectedCount(), 1);

  // The reload frees the detail controllers: the one asked for below is new.
  ASSERT_TRUE(orders->Locate("O_ID", Variant(1), TLocateOptions()));
  // Without order 1 the others move up: order 3 goes from index 2 to index 1. State kept by index
  // would now belong to order 4.
  orders->Delete();
  const Integer moved = master.FindRecordIndexByKey(Variant(3));
  ASSERT_EQ(moved, 1);
  EXPECT_TRUE(master.GetDetailExpanded(moved));
  EXPECT_EQ(master.GetDetailActiveRelationIndex(moved), 1);
  // Order 2 was not expanded before the deletion and must not become so when its index changes.
  EXPECT_FALSE(master.GetDetailExpanded(master.FindRecordIndexByKey(Variant(2))));
  auto* again = master.GetDetailDataController(moved, 1);
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(again->GetRowCount(), 2);
  ASSERT_EQ(again->GetSelectedCount(), 1);
  // The selection gives a row index, while GetValue wants a record index; GetRowInfo leads from
  // one to the other.
  EXPECT_EQ(again->GetValue(again->GetRowInfo(again->GetSelectedRowIndex(0)).RecordIndex, 0).AsInteger(), 6);
  master.CollapseDetails();
  for (TTestDBController& pattern : patterns) pattern.SetMasterRelation(nullptr, -1);
}

// The detail adapter reopens a dataset with "Params" for new key values,
// binding one value per key name; a values array of another length is
// refused before anything is touched, and a dataset without "Params" is
// reported not reopened.
TEST(cxDBDataDetails, ReopenQueryBindsOneValuePerKeyName) {
  TParamDataSet q;
  q.FieldDefs().Add("A", ftInteger);
  q.CreateDataSet();
  q.Params()->CreateParam(ftInteger, "A");
  // The dataset has no field B. The adapter binds parameters by name and does not need a field
  // behind them.
  q.Params()->CreateParam(ftInteger, "B");
  TcxDBProviderDetailFilterAdapter adapter(TDataSet::StaticClass());
  // Creating the dataset may have opened it already, so later counts are compared with this value
  // instead of zero.
  const Integer opens = q.Opens;
  bool reopened = false;
  adapter.ReopenQuery(&q, "A;B", VarArrayOf({Variant(1), Variant(2)}), reopened);
  EXPECT_TRUE(reopened);
  EXPECT_EQ(q.Opens, opens + 1);
  EXPECT_EQ(q.Params()->ParamByName("B")->Value().AsInteger(), 2);
  EXPECT_TRUE(adapter.IsCurrentQuery(&q, "A;B", VarArrayOf({Variant(1), Variant(2)})));
  // The same values only move to the first record.
  adapter.ReopenQuery(&q, "A;B", VarArrayOf({Variant(1), Variant(2)}), reopened);
  EXPECT_FALSE(reopened);
  EXPECT_EQ(q.Opens, opens + 1);
  // One value too few or too many: a clear error, the dataset as it was.
  for (const Variant& bad : {VarArrayOf({Variant(7)}), VarArrayOf({Variant(7), Variant(8), Variant(9)}), Variant(7)}) {
    EXPECT_FALSE(adapter.IsCurrentQuery(&q, "A;B", bad));
    // Preset to true, so the false after the exception shows that the flag is reset even when the
    // call throws.
    reopened = true;
    EXPECT_THROW(adapter.ReopenQuery(&q, "A;B", bad, reopened), EcxInvalidDataControllerOperation);
    EXPECT_FALSE(reopened);
    EXPECT_TRUE(q.Active());
    // The parameter still has the value of the successful call and not the 7 of the refused ones.
    EXPECT_EQ(q.Params()->ParamByName("A")->Value().AsInteger(), 1);
  }
  EXPECT_EQ(q.Opens, opens + 1);
}

// ---------------------------------------------------------------------------
// Over a SQLite file

class cxDBDataAdo : public ::testing::Test {
 protected:
  void SetUp() override {
    // An empty TMPDIR is treated like a missing one; otherwise the directory would be created at
    // the file system's root.
    const char* tmp = std::getenv("TMPDIR");
    std::string dir = std::string(tmp && *tmp ? tmp : "/tmp") + "/tovani-cxdata-tests";
    ::mkdir(dir.c_str(), 0755);
    // One file per process: other checkouts may run the same tests at once.
    Path = dir + "/" + ::testing::UnitTest::GetInstance()->current_test_info()->name() + "-" +
           std::to_string(::getpid()) + ".mdb";
    // Process ids come round again, and CREATE TABLE would fail on a file left over from an
    // earlier run.
    std::remove(Path.c_str());
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open_v2(Path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr), SQLITE_OK);
    // The generated keys run from 1 to 5. C3 has no name, which the test for blank conditions
    // relies on.
    const char* schema =
        "CREATE TABLE Customers (C_ID INTEGER PRIMARY KEY AUTOINCREMENT, C_NO TEXT(20), C_Name TEXT(50));"
        "INSERT INTO Customers (C_NO, C_Name) VALUES ('C1', '张三'), ('C2', '李四'), ('C3', NULL), ('C4', '王五'),"
        " ('C5', '赵六');";
    char* err = nullptr;
    ASSERT_EQ(sqlite3_exec(db, schema, nullptr, nullptr, &err), SQLITE_OK) << (err ? err : "");
    // The raw handle only builds the file and is closed before the ADO connection opens it.
    sqlite3_close(db);
    Conn = std::make_unique<TADOConnection>();
    Conn->SetLoginPrompt(false);
    // The string names the Jet provider and the file ends in ".mdb", yet the file behind it is the
    // SQLite database just made.
    Conn->SetConnectionString("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=" + Path);
    Conn->Open();
    Query = std::make_unique<TADOQuery>();
    Query->SetConnection(Conn.get());
    Query->SQL()->SetText("SELECT C_ID, C_NO, C_Name FROM Customers ORDER BY C_NO");
    Query->Open();
    Source.SetDataSet(Query.get());
    C.AddColumn("C_ID");
    C.AddColumn("C_NO");
    C.AddColumn("C_Name");
    C.SetKeyFieldNames("C_ID");
    C.SetDataSource(&Source);
  }
  // Takes things apart from the user to the used: controller, source, query, connection, then the
  // file. The fixture's members are destroyed later and by then have nothing left to detach from.
  void TearDown() override {
    C.SetDataSource(nullptr);
    Source.SetDataSet(nullptr);
    Query.reset();
    Conn.reset();
    std::remove(Path.c_str());
  }
  String Scalar(const String& sql) {
    TADOQuery q;
    q.SetConnection(Conn.get());
    q.SQL()->SetText(sql);
    q.Open();
    return q.IsEmpty() ? String("<none>") : q.Fields()[0]->AsString();
  }
  std::string Path;
  std::unique_ptr<TADOConnection> Conn;
  std::unique_ptr<TADOQuery> Query;
  TDataSource Source;
  TTestDBController C;
};

TEST_F(cxDBDataAdo, AutoIncrementPostKeepsTheRecord) {
  C.DataModeController()->SetSmartRefresh(true);
  ASSERT_TRUE(C.IsSmartRefresh());
  ASSERT_EQ(C.GetRecordCount(), 5);
  // C_ID is not filled in before the post. After keys 1 to 5 the database assigns 6, and the
  // controller has to learn that key to find its record again.
  C.Append();
  ASSERT_TRUE(C.GetEditState() & dceInsert);
  ASSERT_TRUE(C.SetEditValue(1, Variant("C6"), 0));
  ASSERT_TRUE(C.SetEditValue(2, Variant("孙七"), 0));
  C.Post();
  EXPECT_EQ(Query->State(), dsBrowse);
  EXPECT_EQ(C.GetRecordCount(), 6);
  const Integer r = C.FindRecordIndexByKey(Variant(6));
  ASSERT_NE(r, -1);
  EXPECT_EQ(VarToStr(C.GetValue(r, 2)), "孙七");
  EXPECT_EQ(Scalar("SELECT C_Name FROM Customers WHERE C_ID = 6"), "孙七");
}

TEST_F(cxDBDataAdo, KeyModeDeleteAndRefreshKeepThePosition) {
  C.SetMultiSelect(true);
  C.ChangeFocusedRowIndex(1);
  C.ChangeRowSelection(1, true);
  C.ChangeRowSelection(3, true);
  // The ids are read before the deletion, because row indexes no longer point to the same records
  // afterwards.
  const Variant gone1 = C.GetRecordId(C.GetRowInfo(1).RecordIndex);
  const Variant gone2 = C.GetRecordId(C.GetRowInfo(3).RecordIndex);
  C.DeleteSelection();
  EXPECT_EQ(C.GetRecordCount(), 3);
  EXPECT_EQ(Query->RecordCount(), 3);
  EXPECT_EQ(Scalar("SELECT COUNT(*) FROM Customers WHERE C_ID IN (" + VarToStr(gone1) + "," + VarToStr(gone2) + ")"),
            "0");
  EXPECT_EQ(C.FindRecordIndexByKey(gone1), -1);

  // The last of the three rows left. Its key is remembered, since the refresh has to restore focus
  // and cursor by key.
  C.ChangeFocusedRowIndex(2);
  const Variant focused = C.FocusedValue(0);
  C.RefreshData();
  EXPECT_EQ(C.FocusedValue(0).AsInteger(), focused.AsInteger());
  EXPECT_EQ(Query->FieldByName("C_ID")->AsInteger(), focused.AsInteger());
}

TEST_F(cxDBDataAdo, BlankConditionOnAQueryIsWrittenIsNull) {
  auto* f = static_cast<TcxDBDataFilterCriteria*>(C.Filter());
  f->Root()->AddCondition(C.GetItem(2), focEqual, Variant::Null(), "");
  // In SQL a comparison with "= NULL" is not true for any row, so a blank condition on a query
  // needs IS NULL.
  EXPECT_EQ(f->BuildFilterText(), "(C_Name IS NULL)");
  f->Root()->ClearItems();
  f->Root()->AddCondition(C.GetItem(2), focNotEqual, Variant::Null(), "");
  EXPECT_EQ(f->BuildFilterText(), "(C_Name IS NOT NULL)");
  f->SetAutoDataSetFilter(true);
  f->SetActive(true);
  // Four of the five customers have a name.
  EXPECT_EQ(Query->RecordCount(), 4);
  EXPECT_EQ(C.GetRecordCount(), 4);

  // The same condition over a dataset that is no query.
  TBound b(3);
  auto* g = static_cast<TcxDBDataFilterCriteria*>(b.C.Filter());
  g->Root()->AddCondition(b.C.GetItem(1), focEqual, Variant::Null(), "");
  // A memory dataset gets the plain comparison. The text alone is checked; this filter is not
  // switched on.
  EXPECT_EQ(g->BuildFilterText(), "(Name = NULL)");
}

// A date column of the file may hold what is no date (a text, binary data,
// a number of days past 9999-12-31). The controller loads such rows, shows
// the value as "(无效日期)", and orders it after every date wherever it
// compares: sorting, grouping, filtering (its own and the dataset's) and
// footer totals; grid mode shows it the same way.
TEST_F(cxDBDataAdo, DatesThatAreNoDatesLoadShowSortFilterAndTotal) {
  // SQLite does not enforce a column's declared type, so a text, a blob and an out-of-range number
  // fit into a DATETIME column.
  Conn->Execute("CREATE TABLE Dated (D_ID INTEGER PRIMARY KEY, D_Date DATETIME)");
  Conn->Execute("INSERT INTO Dated VALUES (1, '2024-03-01 00:00:00'), (2, 'no date'), (3, x'0102'),"
                " (4, 2958466), (5, '2024-01-15 00:00:00'), (6, NULL), (7, '2024-03-01 00:00:00')");
  TADOQuery q;
  q.SetConnection(Conn.get());
  q.SQL()->SetText("SELECT D_ID, D_Date FROM Dated ORDER BY D_ID");
  q.Open();
  TDataSource src;
  src.SetDataSet(&q);
  TTestDBController c;
  const Integer id = c.AddColumn("D_ID"), date = c.AddColumn("D_Date");
  c.SetKeyFieldNames("D_ID");
  c.SetDataSource(&src);
  ASSERT_EQ(c.GetRecordCount(), 7);
  const String bad = "(无效日期)";
  // Walks the rows and not the records, so the strings also show the current order. Each pairs the
  // ID with the display text of the date, which is empty for Null.
  auto idsAndTexts = [&] {
    std::vector<String> out;
    for (Integer i = 0; i < c.GetRowCount(); ++i) {
      const Integer r = c.GetRowInfo(i).RecordIndex;
      out.push_back(VarToStr(c.GetValue(r, id)) + " " + c.GetDisplayText(r, date));
    }
    return out;
  };
  EXPECT_EQ(idsAndTexts(), (std::vector<String>{"1 2024-03-01", "2 " + bad, "3 " + bad, "4 " + bad, "5 2024-01-15",
                                                "6 ", "7 2024-03-01"}));
  // The stored value, too, reads as the notice when turned into text, not just the display text.
  EXPECT_EQ(VarToStr(c.GetValue(1, date)), bad);

  // Null first, then the dates, then the invalid ones (in their order).
  c.ChangeSorting(date, soAscending);
  EXPECT_EQ(idsAndTexts(), (std::vector<String>{"6 ", "5 2024-01-15", "1 2024-03-01", "7 2024-03-01", "2 " + bad,
                                                "3 " + bad, "4 " + bad}));
  c.ChangeSorting(date, soDescending);
  // Invalid dates count as equal to each other and keep their order, so record 2 leads in the
  // descending view as well, not record 4.
  EXPECT_EQ(idsAndTexts().front(), "2 " + bad);

  // Footer totals: the invalid date is the greatest value and has no number.
  TcxDataFooterSummaryItems* f = c.Summary()->FooterSummaryItems();
  // The five summary items are added within one update and read after it has ended.
  c.Summary()->BeginUpdate();
  f->Add(c.GetItem(date), spFooter, skMin);
  f->Add(c.GetItem(date), spFooter, skMax);
  f->Add(c.GetItem(date), spFooter, skCount);
  f->Add(c.GetItem(date), spFooter, skSum);
  f->Add(c.GetItem(date), spFooter, skAverage);
  c.Summary()->EndUpdate();
  // The minimum passes over the Null, although Null sorts before the dates.
  EXPECT_EQ(VarToStr(c.Summary()->FooterSummaryValue(0)), "2024-01-15");
  EXPECT_EQ(VarToStr(c.Summary()->FooterSummaryValue(1)), bad);
  EXPECT_EQ(c.Summary()->FooterSummaryText(1), "MAX=" + bad);
  // Counts the records, whatever the date holds: three dates, three invalid values and one Null.
  EXPECT_EQ(c.Summary()->FooterSummaryValue(2).AsInteger(), 7);
  const double sound = EncodeDate(2024, 1, 15) + 2 * EncodeDate(2024, 3, 1);
  EXPECT_DOUBLE_EQ(c.Summary()->FooterSummaryValue(3).AsDouble(), sound);
  // The divisor is 4, for the three dates and the Null; the three invalid values add nothing to
  // the sum and are left out of the count.
  EXPECT_DOUBLE_EQ(c.Summary()->FooterSummaryValue(4).AsDouble(), sound / 4);   // the Null counts

  // Grouped by the date: one group for the invalid ones, shown as such.
  c.ChangeSorting(date, soAscending);
  c.ChangeGroupIndex(date, 0);
  TcxDataGroups* g = c.DataControllerInfo()->Groups();
  ASSERT_EQ(g->Count(), 4);   // Null, 2024-01-15, 2024-03-01, invalid
  // The indexes include both ends, so a difference of 2 means three rows: D_ID 2, 3 and 4.
  EXPECT_EQ(g->Items(3).LastIndex - g->Items(3).FirstIndex, 2);
  // The grouping is taken off again, so the later steps work on plain record rows.
  c.ChangeGroupIndex(date, -1);

  // Filters: after 2024-02-01 are the two dates of March and the invalid
  // ones; before it the one of January. The dataset's own filter agrees.
  auto* crit = static_cast<TcxDBDataFilterCriteria*>(c.Filter());
  // Leaves the record without a date out, so the "less" case counts the January record alone.
  crit->SetOptions({fcoIgnoreNull});
  // Runs the same cases with the filter applied by the controller and then by the dataset; the
  // counts must not differ.
  for (bool onDataSet : {false, true}) {
    SCOPED_TRACE(onDataSet);
    crit->SetAutoDataSetFilter(onDataSet);
    struct {
      TcxFilterOperatorCode Op;
      Integer Count;
    } cases[] = {{focGreater, 5}, {focLess, 1}, {focEqual, 0}};
    // Greater than 2024-02-01 are the two March dates and the three invalid values, which makes 5.
    // No record has that very day.
    for (const auto& k : cases) {
      crit->Root()->ClearItems();
      crit->Root()->AddCondition(c.GetItem(date), k.Op, Variant::FromDate(EncodeDate(2024, 2, 1)), "2024-02-01");
      crit->SetActive(true);
      EXPECT_EQ(c.GetFilteredRecordCount(), k.Count) << crit->BuildFilterText();
      // Switched off before the next case clears the conditions, so each case starts from
      // unfiltered data.
      crit->SetActive(false);
    }
  }

  // Grid mode reads the rows where they stand and shows them alike.
  c.Summary()->FooterSummaryItems()->Clear();
  // Without sorting the rows follow the query's order by D_ID, so row 1 in the check below is D_ID
  // 2.
  c.ChangeSorting(date, soNone);
  c.DataModeController()->SetGridMode(true);
  ASSERT_TRUE(c.IsGridMode());
  EXPECT_EQ(idsAndTexts()[1], "2 " + bad);
  EXPECT_EQ(VarToStr(c.GetValue(2, date)), bad);
}

}  // namespace
