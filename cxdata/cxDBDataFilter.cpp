// Dataset data controller: the filter criteria that can hand its text to
// the dataset's Filter, the SQL blank-value operators of query datasets,
// the summary item bound to a field by name, the grid-mode selection kept
// as dataset bookmarks, and the adapter registries.
#include <algorithm>

#include "SysUtils.h"
#include "DBUtil.h"
#include "TypInfo.h"
#include "cxDBData.h"
#include "cxDBFilter.h"
#include "cxVariants.h"
#include "cxDataScopes.h"

// Connects the generic filter, summary and selection classes to a dataset. When the filter
// criteria change, their text goes to a handler, into the dataset's own Filter, or stays with the
// inherited record filtering. The grid-mode selection is a sorted list of bookmarks kept parallel
// to the inherited entries; bulk selections run through RebuildByWalk, which moves the dataset,
// derives the entries again and puts the position back. The detail adapter either reopens a query
// with new parameters or locates the keys in the open dataset. Operator and detail adapters are
// looked up by dataset class in two registries.
TOVANI_IMPLEMENT_CLASS_FACTORY(TcxFilterSQLNullOperator, TcxFilterNullOperator)
TOVANI_IMPLEMENT_CLASS_FACTORY(TcxFilterSQLNotNullOperator, TcxFilterNotNullOperator)
TOVANI_IMPLEMENT_CLASS(TcxDBFilterOperatorAdapter, TcxDBAdapterItem)
TOVANI_IMPLEMENT_CLASS(TcxDBProviderDetailFilterAdapter, TcxDBAdapterItem)
TOVANI_IMPLEMENT_CLASS_FACTORY(TcxDBDataFilterCriteriaItem, TcxDataFilterCriteriaItem)
TOVANI_IMPLEMENT_CLASS(TcxDBDataFilterCriteria, TcxDataFilterCriteria)
TOVANI_IMPLEMENT_CLASS_FACTORY(TcxDBDataSummaryItem, TcxDataSummaryItem)
TOVANI_IMPLEMENT_CLASS(TcxDBDataSelection, TcxDataSelection)

namespace {

// The registries live from first use to the end of the program.
struct TRegistries {
  TcxDBAdapterList FilterOperators;
  TcxDBAdapterList Details;
  // Both lists get their TDataSet default here, before a caller can get hold of either list.
  TRegistries() {
    FilterOperators.RegisterAdapter(TDataSet::StaticClass(), cxDBAdapterItemClass<TcxDBFilterOperatorAdapter>());
    Details.RegisterAdapter(TDataSet::StaticClass(), cxDBAdapterItemClass<TcxDBProviderDetailFilterAdapter>());
  }
};

// A local static is built on the first call, so code that registers adapters during static
// initialisation finds the lists ready whatever order the units start in.
TRegistries& Registries() {
  static TRegistries r;
  return r;
}

}  // namespace

TcxDBAdapterList* cxGetFilterOperatorAdapters() { return &Registries().FilterOperators; }
TcxDBAdapterList* cxGetDetailFilterAdapters() { return &Registries().Details; }

// ---------------------------------------------------------------------------
// Filter operators of query datasets

void TcxDBFilterOperatorAdapter::PrepareOperatorClass(TObject*, TDataSet* ADataSet, TClass& AOperatorClass) {
  // One test lets both blank-value operators through, which relies on the not-null class
  // descending from the null class. That is also why the narrower class has to be tested first
  // below.
  if (!ADataSet || !AOperatorClass->InheritsFrom(TcxFilterNullOperator::StaticClass())) return;
  // The match may be anywhere in the upper-cased class name: "TMyQuery" qualifies, "TMyTable" does
  // not.
  if (AnsiUpperCase(ADataSet->ClassName()).find("QUERY") == String::npos) return;
  AOperatorClass = AOperatorClass->InheritsFrom(TcxFilterNotNullOperator::StaticClass())
                       ? TcxFilterSQLNotNullOperator::StaticClass()
                       : TcxFilterSQLNullOperator::StaticClass();
}

// Gives null instead of an error when there is no dataset or no fitting adapter; OperatorClass
// then keeps the inherited choice.
TcxDBFilterOperatorAdapter* GetFilterOperatorAdapter(TDataSet* ADataSet) {
  if (!ADataSet) return nullptr;
  Integer i;
  TcxDBAdapterList* list = cxGetFilterOperatorAdapters();
  if (!list->FindAdapter(ADataSet->ClassType(), i)) return nullptr;
  return dynamic_cast<TcxDBFilterOperatorAdapter*>(list->GetItem(i));
}

TClass TcxDBDataFilterCriteriaItem::OperatorClass() {
  TClass c = TcxDataFilterCriteriaItem::OperatorClass();
  auto* dc = dynamic_cast<TcxDBDataController*>(DataController());
  TDataSet* ds = dc ? dc->GetDataSet() : nullptr;
  if (TcxDBFilterOperatorAdapter* a = GetFilterOperatorAdapter(ds)) a->PrepareOperatorClass(this, ds, c);
  return c;
}

// ---------------------------------------------------------------------------
// Filter criteria

TcxDBDataFilterCriteria::TcxDBDataFilterCriteria(TcxCustomDataController* AController)
    : TcxDataFilterCriteria(AController) {
  // ResetSettings goes back to this same default, so the two places have to change together.
  FIgnoreOrigin = true;
}

TClass TcxDBDataFilterCriteria::ItemClass() const { return TcxDBDataFilterCriteriaItem::StaticClass(); }

void TcxDBDataFilterCriteria::SetAutoDataSetFilter(bool Value) {
  if (FAutoDataSetFilter == Value) return;
  FAutoDataSetFilter = Value;
  SignalChanged();
}

void TcxDBDataFilterCriteria::SetIgnoreOrigin(bool Value) {
  if (FIgnoreOrigin == Value) return;
  FIgnoreOrigin = Value;
  SignalChanged();
}

void TcxDBDataFilterCriteria::AssignFrom(TPersistent* Source, bool IgnoreLinkNames) {
  auto* src = dynamic_cast<TcxDBDataFilterCriteria*>(Source);
  if (!src) {
    TcxDataFilterCriteria::AssignFrom(Source, IgnoreLinkNames);
    return;
  }
  // Keeps the items and both settings together as one change, so that listeners do not see a
  // half-assigned filter.
  LockChanges();
  try {
    TcxDataFilterCriteria::AssignFrom(Source, IgnoreLinkNames);
    SetAutoDataSetFilter(src->FAutoDataSetFilter);
    SetIgnoreOrigin(src->FIgnoreOrigin);
  } catch (...) {
    UnlockChanges();
    throw;
  }
  UnlockChanges();
}

void TcxDBDataFilterCriteria::AssignEvents(TPersistent* Source) {
  TcxDataFilterCriteria::AssignEvents(Source);
  if (auto* src = dynamic_cast<TcxDBDataFilterCriteria*>(Source)) {
    OnBeforeChange = src->OnBeforeChange;
    OnFormatFilterTextValue = src->OnFormatFilterTextValue;
  }
}

void TcxDBDataFilterCriteria::ResetSettings() {
  LockChanges();
  try {
    TcxDataFilterCriteria::ResetSettings();
    FAutoDataSetFilter = false;
    FIgnoreOrigin = true;
  } catch (...) {
    UnlockChanges();
    throw;
  }
  UnlockChanges();
}

void TcxDBDataFilterCriteria::AdjustValueText(TcxFilterCriteriaItem*, const Variant& V, String& S) {
  if (OnFormatFilterTextValue) OnFormatFilterTextValue(this, V, S);
}

bool TcxDBDataFilterCriteria::IsDataSetFilterInEffect() const {
  // Smart refresh overrides the option: the dataset's Filter is then left alone and the controller
  // filters the records.
  return FAutoDataSetFilter && !DataController()->IsSmartRefresh();
}

bool TcxDBDataFilterCriteria::IsFiltering() const {
  // The controller filters records itself only when neither a handler nor the dataset has taken on
  // that work.
  return TcxDataFilterCriteria::IsFiltering() && !OnBeforeChange && !IsDataSetFilterInEffect();
}

void TcxDBDataFilterCriteria::FireChanged() {
  TcxCustomDataController* c = DataController();
  const auto& extra = c->ExtraFilters();
  // Criteria used as an extra filter stop here, so they neither overwrite the dataset's Filter nor
  // reach the inherited notification.
  if (std::find(extra.begin(), extra.end(), this) != extra.end()) return;
  auto* dc = static_cast<TcxDBDataController*>(c);
  TDataSet* ds = dc->GetDataSet();
  const bool destroying = Destroying || c->IsDestroying();
  // A pending edit is posted before the filter changes, as the new filter may move the dataset off
  // the edited record. During destruction nothing is posted.
  if (!destroying && ds && IsEditMode(ds->State())) {
    try {
      dc->CheckBrowseMode();
    } catch (...) {
      // The edit stays in the dataset; the filter that could not be applied
      // over it is switched off so that what the user sees stays true.
      LockChanges();
      SetActive(false);
      UnlockSilently();
      throw;
    }
  }
  // The handler is called even without a dataset, so ds can be null here.
  if (OnBeforeChange && !c->IsLoading()) OnBeforeChange(this, ds, BuildFilterText());
  if (IsDataSetFilterInEffect() && ds) {
    const String text = BuildFilterText();
    TFilterOptions options;
    if (Options().Contains(fcoCaseInsensitive)) options += foCaseInsensitive;
    // Active criteria without conditions produce an empty text, and filtering is then switched off
    // in the dataset.
    const bool filtered = Active() && !text.empty();
    // Setting filter properties can make an open dataset rebuild its records and move, so nothing
    // is assigned when all three already match.
    if (ds->Filter() != text || ds->FilterOptions() != options || ds->Filtered() != filtered) {
      // Bound controls are held back so that they do not redraw between the three assignments.
      ds->DisableControls();
      try {
        ds->SetFilter(text);
        ds->SetFilterOptions(options);
        ds->SetFiltered(filtered);
      } catch (...) {
        ds->EnableControls();
        throw;
      }
      ds->EnableControls();
    }
  }
  TcxDataFilterCriteria::FireChanged();
  if (!destroying && dc->DBProvider()->IsSyncMode()) c->CheckFocusedRow();
}

// ---------------------------------------------------------------------------
// Summary item

TcxDBDataSummaryItem::~TcxDBDataSummaryItem() {
  TcxDBDataField* f = FDataField;
  // Cleared first, so that DataField falls back to the inherited field if it is called while this
  // one is being destroyed.
  FDataField = nullptr;
  delete f;
}

TcxDBDataController* TcxDBDataSummaryItem::DBController() const {
  return dynamic_cast<TcxDBDataController*>(DataController());
}

void TcxDBDataSummaryItem::SetFieldName(const String& Value) {
  if (FFieldName == Value) return;
  FFieldName = Value;
  TcxDBDataController* c = DBController();
  // The name is kept even without a dataset controller, but no field can be bound then.
  if (!c) return;
  if (!Value.empty()) {
    // The field is created once and only renamed afterwards.
    if (!FDataField) FDataField = static_cast<TcxDBDataField*>(c->CreateInternalField());
    c->NameDataField(FDataField, Value, false);
  } else {
    TcxDBDataField* f = FDataField;
    FDataField = nullptr;
    delete f;
    c->AddChanges(ccData);
  }
}

void TcxDBDataSummaryItem::Assign(TPersistent* Source) {
  if (auto* src = dynamic_cast<TcxDBDataSummaryItem*>(Source)) {
    TcxDataSummaryItem::Assign(Source);
    // Goes through the setter because each item owns and deletes its internal field; copying the
    // pointer would make two items delete the same one.
    SetFieldName(src->FFieldName);
    return;
  }
  TcxDataSummaryItem::Assign(Source);
}

TcxCustomDataField* TcxDBDataSummaryItem::DataField() const {
  return FDataField ? FDataField : TcxDataSummaryItem::DataField();
}

bool TcxDBDataSummaryItem::IsCurrencyType(TVarType AType) const {
  auto* f = dynamic_cast<TcxDBDataField*>(DataField());
  if (f) {
    // A field that refers to another takes its currency nature from that one. If no dataset field
    // is bound in the end, the inherited test on the Variant type decides.
    auto* target = f->ReferenceField() ? dynamic_cast<TcxDBDataField*>(f->ReferenceField()) : f;
    if (target && target->Field()) return target->IsCurrency();
  }
  return TcxDataSummaryItem::IsCurrencyType(AType);
}

// ---------------------------------------------------------------------------
// Grid-mode selection

TcxDBDataController* TcxDBDataSelection::DBController() const {
  return static_cast<TcxDBDataController*>(DataController());
}

// While FInSelectAll is set the entries are being derived from the bookmarks, so changes to
// entries must not write back into the bookmark list.
bool TcxDBDataSelection::Active() const { return DBController()->IsGridMode() && !FInSelectAll; }

void TcxDBDataSelection::ClearAnchor() {
  TcxDataSelection::ClearAnchor();
  AnchorBookmark.clear();
}

void TcxDBDataSelection::InsertEntry(Integer Position, Integer Row, Integer Level, Integer Index) {
  TcxDataSelection::InsertEntry(Position, Row, Level, Index);
  if (!Active()) return;
  // The bookmark takes the same index as its entry. The clamp turns a position outside the list
  // into its nearest end: 9 with four bookmarks becomes 4, an append.
  const Integer p = std::clamp<Integer>(Position, 0, Integer(FBookmarks.size()));
  FBookmarks.insert(FBookmarks.begin() + p, RowBookmark(Row));
}

void TcxDBDataSelection::ClearEntries() {
  TcxDataSelection::ClearEntries();
  if (!FInSelectAll) FBookmarks.clear();
}

void TcxDBDataSelection::DeleteEntry(Integer Position) {
  TcxDataSelection::DeleteEntry(Position);
  if (!Active() || Position < 0 || Position >= Integer(FBookmarks.size())) return;
  // Tested before the erase, while the bookmark can still be compared; an anchor must not outlive
  // the selection of its row.
  if (FBookmarks[size_t(Position)] == AnchorBookmark) ClearAnchor();
  FBookmarks.erase(FBookmarks.begin() + Position);
}

// Binary search, so the list must stay sorted in the order of CompareBookmarks and free of
// duplicates. A miss returns the place to insert: with records 2, 5 and 9 selected and 7 sought,
// the search passes 5, then 9, and returns 2.
Integer TcxDBDataSelection::FindBookmark(const TBookmark& B, bool& Found) const {
  TcxDBDataProvider* p = DBController()->DBProvider();
  Integer lo = 0, hi = Integer(FBookmarks.size()) - 1;
  Found = false;
  while (lo <= hi) {
    const Integer mid = (lo + hi) / 2;
    const Integer c = p->CompareBookmarks(FBookmarks[size_t(mid)], B);
    if (c == 0) {
      Found = true;
      return mid;
    }
    if (c < 0)
      lo = mid + 1;
    else
      hi = mid - 1;
  }
  return lo;
}

// In grid mode Position is useful on a miss too: it is where a new bookmark keeps the list sorted.
bool TcxDBDataSelection::FindRow(Integer Row, Integer& Position) const {
  if (!DBController()->IsGridMode()) return TcxDataSelection::FindRow(Row, Position);
  bool found;
  Position = FindBookmark(RowBookmark(Row), found);
  return found;
}

TBookmark TcxDBDataSelection::RowBookmark(Integer Row) const {
  TcxDBDataController* c = DBController();
  if (!c->IsGridMode()) return TBookmark();
  TcxDBDataProvider* p = c->DBProvider();
  TDataSet* ds = p->DataSet();
  if (!ds || Row < 0) return TBookmark();
  TBookmark b;
  // A dataset gives out the bookmark of its active record only, so the provider makes Row active
  // before the read.
  p->SetActiveRecordGuarded(Row, [&] { b = ds->Bookmark(); });
  return b;
}

// Rebuilds the entries from the bookmarks, one per bookmark at the same index. With five records
// selected and only two of them among the loaded rows, two entries get row and record indexes and
// three keep -1.
void TcxDBDataSelection::SyncCount() {
  TcxFlagScope flag(FInSelectAll);
  auto& entries = Entries();
  entries.resize(FBookmarks.size(), TcxDataSelectionEntry{0, -1, -1});
  // Entries of buffer rows point at their rows; the others at none.
  TcxDBDataController* c = DBController();
  for (size_t i = 0; i < entries.size(); ++i) {
    entries[i].Level = 0;
    entries[i].RowIndex = -1;
    entries[i].RecordIndex = -1;
  }
  for (Integer r = 0; r < c->GetRowCount(); ++r) {
    bool found;
    const Integer i = FindBookmark(RowBookmark(r), found);
    if (found) {
      entries[size_t(i)].RowIndex = r;
      entries[size_t(i)].RecordIndex = c->GetRowInfo(r).RecordIndex;
    }
  }
}

void TcxDBDataSelection::DropInvalidBookmarks() {
  TcxDBDataProvider* p = DBController()->DBProvider();
  // Runs backwards, so an erase does not shift the bookmarks still to be checked.
  for (Integer i = Integer(FBookmarks.size()) - 1; i >= 0; --i) {
    if (!FBookmarks[size_t(i)].empty() && p->IsBookmarkValid(FBookmarks[size_t(i)])) continue;
    if (FBookmarks[size_t(i)] == AnchorBookmark) AnchorBookmark.clear();
    FBookmarks.erase(FBookmarks.begin() + i);
  }
  // Erasing bookmarks leaves the entries too long and shifted, so they are derived again.
  SyncCount();
}

void TcxDBDataSelection::SelectAll() {
  TcxDBDataController* c = DBController();
  TDataSet* ds = c->DBProvider()->DataSet();
  if (!c->IsGridMode() || !ds) return;
  RebuildByWalk([&] {
    ds->First();
    FBookmarks.clear();
    // Bookmarks can be read only by standing on each record, so the cost grows with the whole
    // dataset. Appending in walk order gives FindBookmark the sorted list it needs.
    while (!ds->Eof()) {
      if (c->CanSelectRow(-1)) FBookmarks.push_back(ds->Bookmark());
      ds->Next();
    }
  });
}

void TcxDBDataSelection::RebuildByWalk(const std::function<void()>& Walk) {
  TcxDBDataController* c = DBController();
  TcxDBDataProvider* p = c->DBProvider();
  // Keeps the controller from reacting to each step of the walk.
  p->LockNotifications();
  try {
    p->SavePosition();
    Walk();
    SyncCount();
  } catch (...) {
    // A walk that failed halfway leaves a partial list, so the selection is emptied rather than
    // left looking complete.
    FBookmarks.clear();
    SyncCount();
    p->RestorePosition();
    p->UnlockNotifications();
    throw;
  }
  // The old position comes back before notifications resume, so listeners do not see the record
  // where the walk ended. Selection changes are announced only after that, and only on success.
  p->RestorePosition();
  p->UnlockNotifications();
  Changed();
  c->DataControllerInfo()->AddChanges(dcicSelectionChanged);
  c->DataControllerInfo()->ApplyPendingChanges();
  c->AfterLoad();
}

void TcxDBDataSelection::SelectRange(const TBookmark& ABookmark, bool AKeepSelection) {
  TcxDBDataController* c = DBController();
  TcxDBDataProvider* p = c->DBProvider();
  TDataSet* ds = p->DataSet();
  // An insert standing at the end is an append with no stored record yet, so it cannot bound a
  // range.
  if (!c->IsGridMode() || !ds || (ds->State() == dsInsert && ds->Eof())) return;
  RebuildByWalk([&] {
    const TBookmark& a = AnchorBookmark;
    const TBookmark& b = ABookmark;
    // low is the earlier end whichever side the anchor is on. Equal bookmarks count as not forward
    // and are caught by the low == high case.
    const bool forward = p->CompareBookmarks(a, b) < 0;
    const TBookmark low = forward ? a : b, high = forward ? b : a;
    bool done = false;
    // Growing or shrinking a contiguous range by one record needs no walk.
    if (!AKeepSelection && !FBookmarks.empty()) {
      const size_t n = FBookmarks.size();
      if (low == high) {
        FBookmarks.assign(1, low);
        done = true;
      } else if (forward) {
        // Shrinking at the end: with 2, 3, 4, 5 selected from anchor 2 and a new end of 4, the
        // last but one is 4, so only 5 is dropped.
        if (n > 1 && FBookmarks[n - 2] == high && FBookmarks.front() == low) {
          FBookmarks.pop_back();
          done = true;
        } else if (FBookmarks.front() == low) {
          ds->GotoBookmark(high);
          ds->Prior();
          // Growing at the end: for 2, 3, 4 extended to 5, the record before 5 must be the current
          // last one, 4. The Bof test rules out a Prior that could not move and left the dataset
          // on high.
          if (!ds->Bof() || ds->Bookmark() != high)
            if (ds->Bookmark() == FBookmarks.back()) {
              FBookmarks.push_back(high);
              done = true;
            }
        }
      } else {
        // The same with the anchor at the end: 2, 3, 4, 5 with anchor 5 and a new start of 3 drops
        // 2 from the front.
        if (n > 1 && FBookmarks[1] == low && FBookmarks.back() == high) {
          FBookmarks.erase(FBookmarks.begin());
          done = true;
        } else if (FBookmarks.back() == high) {
          ds->GotoBookmark(low);
          ds->Next();
          // Growing at the front: 3, 4, 5 extended to 2 is accepted because the record after 2 is
          // the current first one.
          if (!ds->Eof() && ds->Bookmark() == FBookmarks.front()) {
            FBookmarks.insert(FBookmarks.begin(), low);
            done = true;
          }
        }
      }
    }
    if (!done) {
      if (!AKeepSelection) FBookmarks.clear();
      ds->GotoBookmark(low);
      while (!ds->Eof()) {
        const TBookmark cur = ds->Bookmark();
        if (c->CanSelectRow(-1)) {
          bool found;
          const Integer i = FindBookmark(cur, found);
          // A kept selection may already hold this record, so it is added only on a miss, at the
          // index that keeps the list sorted.
          if (!found) FBookmarks.insert(FBookmarks.begin() + i, cur);
        }
        // Tested after the insert, so the record at high belongs to the range.
        if (cur == high) break;
        ds->Next();
      }
    }
  });
}

// ---------------------------------------------------------------------------
// Detail adapter

namespace {

TParams* ParamsOf(TDataSet* ADataSet) {
  if (!ADataSet) return nullptr;
  // Params is found as a published property, so query classes need no common ancestor below
  // TDataSet. Datasets without such a property give null.
  const TPropInfo* info = GetPropInfo(ADataSet, "Params");
  if (!info) return nullptr;
  return dynamic_cast<TParams*>(GetObjectProp(ADataSet, info));
}

// The value for each name: a single name takes a plain value (or the one
// element of an array); several names take an array of exactly one element
// per name. Anything else is refused before a parameter is touched.
std::vector<Variant> KeyValuesOf(const std::vector<String>& ANames, const Variant& AValues) {
  std::vector<Variant> values;
  if (ANames.size() == 1 && !AValues.IsArray()) {
    values.push_back(AValues);
    return values;
  }
  if (!AValues.IsArray() || Integer(ANames.size()) != AValues.HighBound() - AValues.LowBound() + 1)
    throw EcxInvalidDataControllerOperation("The key values do not match the key fields");
  // A Variant array need not start at 0: with bounds 1 to 2, the first name takes element 1 and
  // the second element 2.
  for (size_t i = 0; i < ANames.size(); ++i) values.push_back(AValues.GetElement(AValues.LowBound() + Integer(i)));
  return values;
}

bool ParamsEqual(TParams* P, const String& ANames, const Variant& AValues) {
  const std::vector<String> names = SplitFieldNames(ANames);
  if (names.empty()) return false;
  // KeyValuesOf would throw on a count mismatch, so it is answered here: two names against the
  // plain value 7 simply count as not equal.
  if (!(names.size() == 1 && !AValues.IsArray()) &&
      (!AValues.IsArray() || Integer(names.size()) != AValues.HighBound() - AValues.LowBound() + 1))
    return false;
  const std::vector<Variant> values = KeyValuesOf(names, AValues);
  for (size_t i = 0; i < names.size(); ++i) {
    TParam* p = P->FindParam(names[i]);
    if (!p || !cxVarEquals(p->Value(), values[i])) return false;
  }
  return true;
}

}  // namespace

bool TcxDBProviderDetailFilterAdapter::IsCurrentQuery(TDataSet* ADataSet, const String& ANames, const Variant& AValues) {
  TParams* p = ParamsOf(ADataSet);
  return p && ParamsEqual(p, ANames, AValues);
}

void TcxDBProviderDetailFilterAdapter::ReopenQuery(TDataSet* ADataSet, const String& ANames, const Variant& AValues,
                                                   bool& AReopened) {
  AReopened = false;
  TParams* params = ParamsOf(ADataSet);
  if (!params) return;
  const std::vector<String> names = SplitFieldNames(ANames);
  // The values are matched to the names before the dataset is closed, so a mismatch throws with
  // the old result still open.
  const std::vector<Variant> values = KeyValuesOf(names, AValues);
  // With unchanged parameters the open result is still the right one, so the dataset is only
  // rewound and AReopened stays false.
  if (ParamsEqual(params, ANames, AValues)) {
    ADataSet->First();
    return;
  }
  ADataSet->DisableControls();
  try {
    // The query is closed before its parameters change and runs with them on Open. If a step
    // fails, AReopened stays false and the error goes on to the caller after the controls are
    // enabled again.
    ADataSet->Close();
    // The values are bound as parameters, never written into the SQL.
    for (size_t i = 0; i < names.size(); ++i) params->ParamByName(names[i])->SetValue(values[i]);
    ADataSet->Open();
    AReopened = true;
  } catch (...) {
    ADataSet->EnableControls();
    throw;
  }
  ADataSet->EnableControls();
}

void TcxDBProviderDetailFilterAdapter::PositionDetail(TDataSet* ADataSet, const String& ANames, const Variant& AValues,
                                                      bool ASQLMode, bool& AReopened) {
  // SQL mode fetches just the master's records, while the other mode keeps the open records and
  // moves among them, leaving AReopened as the caller set it.
  if (ASQLMode)
    ReopenQuery(ADataSet, ANames, AValues, AReopened);
  else
    ADataSet->Locate(ANames, AValues, TLocateOptions());
}
