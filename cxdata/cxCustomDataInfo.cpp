// Data controller: the update engine. It turns the records of the storage
// into the visible rows (record list, filter, sort, group tree), keeps the
// focus, the selection and the expanded groups on their records across
// rebuilds, starts the summaries and reports one set of changes.
#include <algorithm>
#include <string_view>

#include "cxCustomData.h"

// Turns pending change flags into visible rows. Setters and list handlers collect flags in
// FChanges, and ApplyPendingChanges runs Update once nothing is locked or calculating. Update
// saves the group states, then builds, filters, sorts and groups the record list, restores
// expansion, selection and focus, and reports the whole through Notify. The order matters: states
// are saved from the old tree, groups need sorted records, and rows need the expanded groups.
// FRecordList maps positions to records, and the lazily built FRecordPositions maps them back.
TOVANI_IMPLEMENT_CLASS(TcxCustomDataControllerInfo, TObject)

namespace {

// Sets the flag for one scope and clears it on every exit, exceptions included. It does not
// restore an earlier true, so it must be entered with the flag false.
struct TUpdateFlagGuard {
  bool& Flag;
  explicit TUpdateFlagGuard(bool& F) : Flag(F) { Flag = true; }
  ~TUpdateFlagGuard() { Flag = false; }
};

int SortingCompareProc(void* Context, Integer A, Integer B) {
  return static_cast<TcxCustomDataControllerInfo*>(Context)->CompareForSorting(A, B);
}

}  // namespace

TcxCustomDataControllerInfo::TcxCustomDataControllerInfo(TcxCustomDataController* AController)
    : FDataController(AController),
      FGroupingList(new TcxGroupingFieldList),
      FSortingList(new TcxSortingFieldList),
      FTotalSortingList(new TcxSortingFieldList),
      FGroups(new TcxDataGroups),
      FGroupStates(new TcxDataExpandingInfos),
      FFocus(new TcxDataFocusingInfo(this)),
      FPrevFocus(new TcxDataFocusingInfo(this)) {
  // The handlers only mark work. The calls that change the lists run ApplyPendingChanges
  // afterwards, so several edits can share one update.
  FGroupingList->OnChanged = [this] {
    FChanges |= dcicRegroup | dcicResort | dcicRecalcSummaries;
  };
  FSortingList->OnChanged = [this] { FChanges |= dcicResort; };
  FSelection.reset(AController->CreateSelection());
  FSelection->OnChanged = [this] {
    FChanges |= dcicSelectionChanged;
    const TcxSummaryOptions o = FDataController->Summary()->Options();
    // A new selection changes summary values only when they are calculated from the selected
    // records.
    if (o.Contains(soSelectedRecords) || o.Contains(soMultipleSelectedRecords)) FChanges |= dcicRecalcSummaries;
  };
}

TcxCustomDataControllerInfo::~TcxCustomDataControllerInfo() {
  // The handlers capture this object, so they are detached before its members go.
  FGroupingList->OnChanged = nullptr;
  FSortingList->OnChanged = nullptr;
  if (FSelection) FSelection->OnChanged = nullptr;
}

// ---------------------------------------------------------------------------
// Change requests

void TcxCustomDataControllerInfo::UnlockUpdates() {
  // The count stops at zero, so a surplus unlock does not turn into a negative lock.
  if (FLockCount > 0) --FLockCount;
  ApplyPendingChanges();
}

void TcxCustomDataControllerInfo::ApplyPendingChanges() {
  // During a calculation the flags just stay set; a nested Update would work on half-built lists.
  if (FChanges != 0 && FLockCount == 0 && !FCalculating) Update();
}

void TcxCustomDataControllerInfo::RecordsChanged() {
  FChanges |= dcicRebuildRecords;
  if (!(FDataController->IsGridMode() && FDataController->StructureChanged)) FChanges |= dcicRecalcSummaries;
  if (FSortingList->Count() > 0 || FGroupingList->Count() > 0) FChanges |= dcicResort;
  // IsGrouped covers the case where the grouping fields are gone but the old tree still stands and
  // has to be taken down.
  if (FGroupingList->Count() > 0 || IsGrouped()) FChanges |= dcicRegroup;
  // Done at once rather than in the update, because positions may be asked for while updates are
  // still locked.
  InvalidateRecordIndex();
  ApplyPendingChanges();
}

void TcxCustomDataControllerInfo::TakeFocusFromController() {
  FChanges |= dcicFocusFromController;
  FFocus->TakeFromController();
  ApplyPendingChanges();
}

void TcxCustomDataControllerInfo::SummaryItemsChanged(bool OneItemOnly) {
  // A change to one summary item normally needs just a new layout. If groups are sorted by a
  // summary, it may also change their order, so the values and the groups are redone.
  const bool bySummary = GroupsSortedBySummary();
  if (!OneItemOnly || bySummary)
    FChanges |= dcicRecalcSummaries;
  else
    FChanges |= dcicFieldLayout;
  if (bySummary) FChanges |= dcicRegroup;
  ApplyPendingChanges();
}

void TcxCustomDataControllerInfo::NoteRevealed() {
  FChanges |= dcicRevealed;
  // Kept beside the flag because Notify clears FChanges, while RowOfRecord and Update still need
  // to know that a group was opened.
  FRevealed = true;
}

void TcxCustomDataControllerInfo::NoteRowsMoved(bool AlsoPrevious) {
  FChanges |= dcicCheckFocusedRow;
  if (AlsoPrevious) FPrevFocus->Changed = true;
}

void TcxCustomDataControllerInfo::RemoveFieldReferences(TcxCustomDataField* AField) {
  FSortingList->Remove(AField);
  // Tested before the field leaves the grouping list. Selected group rows are stored by group
  // index, which means nothing once the tree changes.
  if (FGroupingList->IndexOf(AField) >= 0) FSelection->ResetSelection();
  FGroupingList->Remove(AField);
  // The grouping fields take their direction from the sorting list, so it is copied again after
  // either list has changed.
  FGroupingList->CopyOrdersFrom(FSortingList.get());
  FTotalSortingList->Remove(AField);
  FGroupStates->ForgetField(AField);
  if (FGroups->LevelCount() > 0) {
    for (Integer i = 0; i < FGroups->LevelCount(); ++i)
      if (FGroups->FieldByLevel(i) == AField) {
        // The tree refers to the field: drop it now, the next update regroups.
        FGroups->Clear();
        FChanges |= dcicRegroup;
        break;
      }
  }
  ApplyPendingChanges();
}

void TcxCustomDataControllerInfo::FieldChanged(TcxCustomDataField* AField) {
  FChanges |= dcicFieldLayout;
  FSortingList->TouchField(AField);
  FGroupingList->TouchField(AField);
  // Regrouping by a changed field can produce other groups, so neither selected group rows nor
  // remembered group values can be carried over.
  if (FGroupingList->IndexOf(AField) >= 0) FSelection->ResetSelection();
  FGroupStates->ForgetField(AField);
  ApplyPendingChanges();
}

void TcxCustomDataControllerInfo::ApplySortOrder(TcxCustomDataField* AField, TcxDataSortOrder AOrder) {
  FSortingList->SetFieldOrder(AField, AOrder);
  FGroupingList->CopyOrdersFrom(FSortingList.get());
  ApplyPendingChanges();
}

void TcxCustomDataControllerInfo::ClearSortOrders(bool KeepGrouped) {
  const Integer before = FSortingList->Count();
  if (KeepGrouped) {
    // Runs backwards, because a deletion shifts the items behind it.
    for (Integer i = FSortingList->Count() - 1; i >= 0; --i)
      if (FGroupingList->IndexOf(FSortingList->Items(i).Field) < 0) FSortingList->Delete(i);
  } else {
    FSortingList->Clear();
    // Groups cannot do without an order, so with the sorting cleared each grouping field goes back
    // to ascending.
    for (Integer i = 0; i < FGroupingList->Count(); ++i) FGroupingList->SetOrder(i, soAscending);
  }
  if (FSortingList->Count() != before) {
    FDataController->CheckBeforeSorting();
    FDataController->SortingChanged = true;
  }
  ApplyPendingChanges();
}

// ---------------------------------------------------------------------------
// Rows and records

Integer TcxCustomDataControllerInfo::RowCount() const {
  // With groups, a row is a line of the tree and hidden records have none. Without groups, rows
  // and positions in FRecordList are the same.
  return IsGrouped() ? FGroups->RowCount() : RecordListCount();
}

void TcxCustomDataControllerInfo::CheckRow(Integer Row) const {
  if (Row < 0 || Row >= RowCount()) cxDataControllerError(cxSDataRowIndexError);
}

TcxRowInfo TcxCustomDataControllerInfo::RowInfo(Integer Row) const {
  CheckRow(Row);
  TcxRowInfo info;
  if (IsGrouped()) {
    info = FGroups->RowInfoOf(Row);
  } else {
    info.Expanded = false;
    info.Level = 0;
    info.RecordListIndex = Row;
  }
  // A list position outside the list gives record -1 instead of a read past the end.
  info.RecordIndex = info.RecordListIndex >= 0 && info.RecordListIndex < RecordListCount()
                         ? FRecordList[size_t(info.RecordListIndex)]
                         : -1;
  return info;
}

// Finds the position of a record, or -1 if it is not in the list. The reverse map is built on
// first use: the list 4, 1, 3 gives record 4 position 0, record 1 position 1 and record 3 position
// 2. Code that changes FRecordList must call InvalidateRecordIndex, or old positions are returned.
Integer TcxCustomDataControllerInfo::RecordListIndexOf(Integer Record) const {
  if (!FRecordIndexValid) {
    Integer n = FDataController->GetRecordCount();
    // The list may still name records beyond the present count, so the map is sized to the largest
    // index found.
    for (Integer r : FRecordList) n = std::max(n, r + 1);
    FRecordPositions.assign(size_t(std::max(n, 0)), -1);
    for (size_t p = 0; p < FRecordList.size(); ++p)
      if (FRecordList[p] >= 0) FRecordPositions[size_t(FRecordList[p])] = Integer(p);
    FRecordIndexValid = true;
  }
  if (Record < 0 || Record >= Integer(FRecordPositions.size())) return -1;
  return FRecordPositions[size_t(Record)];
}

Integer TcxCustomDataControllerInfo::RecordRow(Integer Group, Integer Position, bool Reveal) {
  if (!Reveal) {
    // Without Reveal nothing is opened: a record in a collapsed or hidden group has no row.
    if (!FGroups->IsGroupShown(Group) || !FGroups->Items(Group).Expanded) return -1;
  } else if (FGroups->RevealGroup(Group, true)) {
    NoteRevealed();
  }
  // Read after the reveal, which can change the row of the group.
  const TcxDataGroupInfo& g = FGroups->Items(Group);
  // The records follow directly below their group row. With the group at row 5 and its first
  // position 10, position 12 is at 12 + 5 - 10 + 1 = row 8.
  return Position + g.RowIndex - g.FirstIndex + 1;
}

Integer TcxCustomDataControllerInfo::RowOfRecord(Integer Record, bool Reveal) {
  const Integer p = RecordListIndexOf(Record);
  if (p < 0) return -1;
  if (!IsGrouped()) return p;
  const Integer g = FGroups->DeepestGroupOfPosition(p);
  if (g < 0) return -1;
  const bool revealedBefore = FRevealed;
  Integer row = RecordRow(g, p, Reveal);
  // Applies the pending changes only if this call was the one to open a group. When one was
  // already noted as opened, that update is left to whoever noted it.
  if (Reveal && FRevealed && !revealedBefore) ApplyPendingChanges();
  return row;
}

// Picks a neighbouring row. Without groups it is the next row, or the previous one at the end; a
// single row gives 0. With groups a neighbour of the same level is preferred, next before
// previous, and only then one of another level.
Integer TcxCustomDataControllerInfo::NearestRow(Integer Row) const {
  const Integer n = RowCount();
  if (n == 0) return -1;
  if (!IsGrouped()) {
    if (Row + 1 < n) return Row + 1;
    return std::max(Row - 1, 0);
  }
  const Integer level = RowInfo(Row).Level;
  const bool hasNext = Row + 1 < n;
  if (hasNext && RowInfo(Row + 1).Level == level) return Row + 1;
  if (Row > 0 && RowInfo(Row - 1).Level == level) return Row - 1;
  if (!hasNext) return Row > 0 ? Row - 1 : Row;
  return Row + 1;
}

bool TcxCustomDataControllerInfo::GroupsAlwaysExpanded() const {
  return (FDataController->Options() & dcoGroupsAlwaysExpanded) != 0;
}

bool TcxCustomDataControllerInfo::SelectedRecordsSummaryMode() const {
  const TcxSummaryOptions o = FDataController->Summary()->Options();
  // The option for multiple selected records takes effect from two records on; with one selected,
  // the summaries cover all rows as usual.
  return o.Contains(soSelectedRecords) ||
         (o.Contains(soMultipleSelectedRecords) && FDataController->GetSelectedCount() > 1);
}

bool TcxCustomDataControllerInfo::GroupsSortedBySummary() const {
  TcxDataSummary* s = FDataController->Summary();
  const TcxSummaryOptions o = s->Options();
  // Summaries over the selection give no order for groups, so these options switch sorting by
  // summary off.
  if (o.Contains(soSelectedRecords) || o.Contains(soMultipleSelectedRecords)) return false;
  for (Integer L = 0; L < FGroupingList->Count(); ++L) {
    auto* items = dynamic_cast<TcxDataGroupSummaryItems*>(s->GroupItemsOfLevel(L));
    if (items && items->SortedItem()) return true;
  }
  return false;
}

// Gives each sorting field its compare mode for the coming comparisons: 2 for display text, 1 for
// values, -1 for the rest. The first two get sort keys, the rest compare keys. ResetCompareModes
// must follow on every path.
void TcxCustomDataControllerInfo::PrepareCompareModes() {
  for (Integer i = 0; i < FTotalSortingList->Count(); ++i) {
    TcxCustomDataField* f = FTotalSortingList->Items(i).Field;
    f->CompareMode = 0;
    Integer mode = -1;
    if (FDataController->UsesValueCompare(f)) mode = FDataController->IsSortedByDisplayText(f) ? 2 : 1;
    f->CompareMode = mode;
    if (mode > 0)
      FDataController->PrepareFieldSortKeys(f);
    else
      FDataController->PrepareFieldCompareKeys(f);
  }
}

void TcxCustomDataControllerInfo::ResetCompareModes() {
  for (Integer i = 0; i < FTotalSortingList->Count(); ++i) {
    TcxCustomDataField* f = FTotalSortingList->Items(i).Field;
    f->CompareMode = 0;
    // Inside an update the keys serve the sort and the group build; they go
    // when the update ends.
    if (!FCalculating) f->ClearSortCaches();
  }
}

// The order of records for the quicksort: the sorting fields in turn, then the record index. The
// last step leaves no two records equal, so the result does not depend on how an unstable sort
// moves them.
int TcxCustomDataControllerInfo::CompareForSorting(Integer A, Integer B) {
  if (A == B) return 0;
  TcxCustomDataProvider* prov = FDataController->Provider();
  const Integer E = prov->EditingRecordIndex();
  if (E != cxNullEditingRecord) {
    const Integer P = prov->PrevRecordIndex(), N = prov->NextRecordIndex();
    const bool pKnown = P != cxNullEditingRecord, nKnown = N != cxNullEditingRecord;
    if (pKnown || nKnown) {
      // The edited record keeps its place until it is posted.
      if (A == E) {
        if (pKnown) return 1;
        // With just the next record known, the edited one stands in its place and directly before
        // it. If record 7 is edited and 3 is next, 7 against 3 gives -1, and 7 against 5 is
        // compared as 3 against 5.
        if (B == N) return -1;
        A = N;
      } else if (B == E) {
        if (pKnown) return -1;
        if (A == N) return 1;
        B = N;
      }
      if (A == B) return 0;
    }
  }
  for (Integer i = 0; i < FTotalSortingList->Count(); ++i) {
    const int r = FDataController->CompareRecordsBySortInfo(A, B, FTotalSortingList->Items(i));
    if (r != 0) return r;
  }
  return FDataController->CompareRecordIndexes(A, B);
}

// Tells whether two records differ at one grouping level. Sort puts the grouping fields at the
// head of FTotalSortingList, so a level can be used directly as SortIndex.
int TcxCustomDataControllerInfo::CompareForGrouping(Integer A, Integer B, Integer SortIndex) {
  if (A == B) return 0;
  TcxCustomDataProvider* prov = FDataController->Provider();
  const Integer E = prov->EditingRecordIndex();
  if (E != cxNullEditingRecord && (A == E || B == E)) {
    if (prov->SavedRecordIndex() != 0) {
      // Editing does not move the record between groups: its values from
      // before editing decide.
      if (A == E) A = prov->SavedRecordIndex();
      if (B == E) B = prov->SavedRecordIndex();
    } else if (prov->PrevRecordIndex() != cxNullEditingRecord) {
      // The edited record then counts as equal to whatever it is compared with, so it opens no
      // group of its own.
      return 0;
    } else if (prov->NextRecordIndex() != cxNullEditingRecord) {
      // The next record speaks for the edited one, which therefore joins that record's group.
      const Integer N = prov->NextRecordIndex();
      if (A == E) A = N;
      if (B == E) B = N;
      if (A == B) return 0;
    }
  }
  // A level without a sorting field separates nothing.
  if (SortIndex < 0 || SortIndex >= FTotalSortingList->Count()) return 0;
  return FDataController->CompareRecordsBySortInfo(A, B, FTotalSortingList->Items(SortIndex));
}

// ---------------------------------------------------------------------------
// Update

void TcxCustomDataControllerInfo::Update() {
  if (FCalculating) return;
  FCalculating = true;
  // FRevealed is reset below and Notify clears the flags, so a reveal from before this update is
  // remembered here for the selection rows.
  const bool revealedBefore = (FChanges & dcicRevealed) != 0 || FRevealed;
  // How every update ends, also one that fails.
  auto finish = [&] {
    FGroupStates->ClearSnapshot();
    // Must come before ResetCompareModes, which keeps the key caches as long as a calculation is
    // running.
    FCalculating = false;
    ResetCompareModes();
    // The caches of one update never outlive it: they point into record buffers.
    for (Integer i = 0; i < FDataController->Fields()->Count(); ++i)
      FDataController->Fields()->Items(i)->ClearSortCaches();
    // An opened group shifts the rows below it, so the row numbers of the selection are worked out
    // again.
    if (FRevealed || revealedBefore) RecalcSelectionRows();
  };
  try {
    FDataController->CheckGridModeChange();
    if (FDataController->SortingBySummaryChanged) {
      FChanges |= dcicResort;
      // No longer sorted by a summary, the groups must return to their value order, which takes a
      // new tree.
      if (!GroupsSortedBySummary()) FChanges |= dcicRegroup | dcicRecalcSummaries;
    }
    const bool summaries = (FChanges & dcicRecalcSummaries) && !FDataController->IsReading() &&
                           !FDataController->IsOwnerDestroying();
    FRevealed = false;
    // Has to come before the lists are rebuilt, because the snapshot reads the old tree through
    // the old record list.
    DecideSaveGroupStates();
    if (FChanges & dcicRebuildRecords) {
      BuildRecordList();
      Filter();
    }
    // Summaries over all records start here and are finished after the states are restored. Those
    // over the selection run as a whole at the end, when the selection again refers to the right
    // rows.
    if (summaries && !SelectedRecordsSummaryMode()) FDataController->Summary()->StartCalculation();
    // A regroup sorts as well, since BuildGroups compares a record with the group opened last and
    // needs equal values side by side.
    if (FChanges & (dcicRegroup | dcicResort)) Sort();
    if (FChanges & dcicRegroup) {
      FDataController->NotifyGroupingChanging();
      BuildGroups();
    }
    if (FChanges & (dcicRegroup | dcicResort)) ResetFocusAfterReorder();
    RestoreStates();
    if (summaries) {
      if (SelectedRecordsSummaryMode())
        FDataController->Summary()->RunCalculation();
      else
        FDataController->Summary()->FinishCalculation();
    }
    // Sorting groups by a summary needs a group sorter; the controllers of
    // this program supply none, so the groups keep their value order.
  } catch (...) {
    finish();
    // Reports on failure too. Notify also clears the requests, so the failed update is not simply
    // started again by the next unlock.
    Notify();
    throw;
  }
  finish();
  // Must come before Notify, which sets FChanges to zero.
  if (FChanges & (dcicResort | dcicRevealed)) FDataController->UpdatePrevSelectionInfo();
  Notify();
}

void TcxCustomDataControllerInfo::RestoreStates() {
  // The groups come first, because the row of the focused record depends on which groups are open.
  RestoreGroupStates();
  RestoreFocus();
  FDataController->CheckBookmark(-1);
}

// Starts over with every record in storage order, so position and record index are the same until
// Filter and Sort change the list.
void TcxCustomDataControllerInfo::BuildRecordList() {
  const Integer n = FDataController->GetRecordCount();
  FRecordList.resize(size_t(std::max(n, 0)));
  for (Integer i = 0; i < n; ++i) FRecordList[size_t(i)] = i;
  InvalidateRecordIndex();
}

// Removes the records that fail the record event, the incremental filter or the criteria, tested
// in that order until one rejects. With none of them active the list stays as it is.
void TcxCustomDataControllerInfo::Filter() {
  TcxCustomDataController* c = FDataController;
  const bool incremental = c->HasIncrementalFilter();
  const bool criteria = c->Filter()->IsFiltering();
  const bool event = !c->IsGridMode() && c->HasRecordFilterEvent();
  if (!incremental && !criteria && !event) return;
  const Integer editing = c->Provider()->EditingRecordIndex();
  const size_t before = FRecordList.size();
  // Compacting in place keeps the filter linear in the record count.
  size_t w = 0;
  for (size_t p = 0; p < FRecordList.size(); ++p) {
    const Integer r = FRecordList[p];
    // The record being edited stays visible even if its values no longer pass.
    bool keep = r == editing;
    if (!keep) {
      keep = true;
      if (event && !c->FilterRecordByEvent(r))
        keep = false;
      else if (incremental && !c->MatchesIncrementalFilter(r))
        keep = false;
      else if (criteria && !c->Filter()->DoFilterRecord(r))
        keep = false;
    }
    // The write index never overtakes the read index, so no unread record is lost. If record 1 of
    // 0, 1, 2, 3 fails, the list becomes 0, 2, 3.
    if (keep) FRecordList[w++] = r;
  }
  FRecordList.resize(w);
  InvalidateRecordIndex();
  if (w != before) {
    FSelection->DropFilteredOut();
    // Works once per request. RestoreFocus reads FilterChangedFlag and may then focus the top row
    // if the filter has left nothing focused.
    if (c->CheckFocusingAfterFilter) {
      c->CheckFocusingAfterFilter = false;
      c->FilterChangedFlag = true;
    }
  }
}

// Combines the lists: grouping fields first, then the sorting fields not yet included. Grouped by
// A and sorted by B and A, the records are ordered by A, then B.
void TcxCustomDataControllerInfo::Sort() {
  FTotalSortingList->Clear();
  for (Integer i = 0; i < FGroupingList->Count(); ++i)
    FTotalSortingList->Add(FGroupingList->Items(i).Field, FGroupingList->Items(i).SortOrder);
  FTotalSortingList->AppendMissingFrom(FSortingList.get());
  // The combined list is complete before this exit, because CompareForGrouping reads it even when
  // no sorting is done here.
  if (FDataController->IsGridMode() || FRecordList.empty()) return;
  PrepareCompareModes();
  try {
    TcxCustomDataProvider* prov = FDataController->Provider();
    if (FDataController->IsProviderMode() && prov->SourceSortsRecords())
      prov->SortRecordsBySource();
    else if (!SortByKeys())
      QuickSortRecordIndexes(FRecordList.data(), 0, Integer(FRecordList.size()) - 1, SortingCompareProc, this);
  } catch (...) {
    // A comparison that throws can leave the list partly rearranged, so the reverse map is dropped
    // here as well.
    ResetCompareModes();
    InvalidateRecordIndex();
    throw;
  }
  ResetCompareModes();
  InvalidateRecordIndex();
}

// Returns false with the list untouched when the keys cannot be used; Sort then falls back to the
// quicksort.
bool TcxCustomDataControllerInfo::SortByKeys() {
  // When every sorted field has its collation keys, the records are sorted
  // by the keys directly: the same order as CompareForSorting gives (keys,
  // descending fields inverted, ties by record index, a total order), without
  // its calls per comparison.
  TcxCustomDataController* c = FDataController;
  if (c->OnCompare || c->IsProviderMode() || FTotalSortingList->Count() == 0) return false;
  TcxCustomDataProvider* prov = c->Provider();
  // With a known neighbour the edited record has a special place, which CompareForSorting works
  // out and plain keys cannot express.
  if (prov->EditingRecordIndex() != cxNullEditingRecord &&
      (prov->PrevRecordIndex() != cxNullEditingRecord || prov->NextRecordIndex() != cxNullEditingRecord))
    return false;
  struct TKeyField {
    const std::vector<std::string>* Keys;
    bool Descending;
  };
  std::vector<TKeyField> fields;
  const size_t n = FRecordList.size();
  for (Integer i = 0; i < FTotalSortingList->Count(); ++i) {
    const TcxDataSortInfo& info = FTotalSortingList->Items(i);
    TcxCustomDataField* f = info.Field;
    if (f->CompareMode <= 0 || !f->SortKeysValid) return false;
    fields.push_back({&f->SortKeys, info.SortOrder == soDescending});
  }
  // Keys are addressed by record index, not by list position. An index outside the first field's
  // keys sends the list to the other sort.
  for (Integer r : FRecordList)
    if (r < 0 || size_t(r) >= fields.front().Keys->size()) return false;
  if (fields.size() == 1) {
    const std::vector<std::string>& keys = *fields.front().Keys;
    const bool desc = fields.front().Descending;
    // Each key view sits next to its record, which saves a lookup per comparison. The views stay
    // valid because the key strings are not touched during the sort.
    std::vector<std::pair<std::string_view, Integer>> items;
    items.reserve(n);
    for (Integer r : FRecordList) items.emplace_back(keys[size_t(r)], r);
    std::sort(items.begin(), items.end(), [desc](const auto& a, const auto& b) {
      const int c = a.first.compare(b.first);
      // Descending turns the keys around but not the ties. Records 0, 1, 2 with keys b, a, b come
      // out as 0, 2, 1.
      if (c != 0) return desc ? c > 0 : c < 0;
      return a.second < b.second;
    });
    for (size_t i = 0; i < n; ++i) FRecordList[i] = items[i].second;
    return true;
  }
  std::sort(FRecordList.begin(), FRecordList.end(), [&fields](Integer a, Integer b) {
    for (const TKeyField& f : fields) {
      const int c = (*f.Keys)[size_t(a)].compare((*f.Keys)[size_t(b)]);
      if (c != 0) return f.Descending ? c > 0 : c < 0;
    }
    return a < b;
  });
  return true;
}

// Builds the tree as one flat list, each group followed by its subgroups. With two levels, three
// records and a new top value at the third, groups 0 and 1 serve the first two records, 2 and 3
// the last. FirstIndex is a group index on upper levels (1 and 3) and a record position on the
// deepest (0 and 2).
void TcxCustomDataControllerInfo::BuildGroups() {
  FGroups->Clear();
  // The fields are added even for an empty record list, so LevelCount matches the grouping while
  // there are no groups.
  for (Integer i = 0; i < FGroupingList->Count(); ++i) FGroups->AddField(FGroupingList->Items(i).Field);
  const Integer n = RecordListCount();
  const Integer levels = FGroupingList->Count();
  if (n == 0 || levels == 0) return;
  std::vector<Integer> open(static_cast<size_t>(levels)), first(static_cast<size_t>(levels));
  // The first record opens a group on each level. From then on, open holds the current group of
  // each level and first the record that later ones are compared with.
  for (Integer L = 0; L < levels; ++L) {
    const Integer g = FGroups->Add();
    TcxDataGroupInfo& gi = FGroups->Items(g);
    gi.Level = L;
    gi.RowIndex = 0;
    gi.Expanded = false;
    gi.FirstIndex = L < levels - 1 ? g + 1 : 0;
    open[size_t(L)] = g;
    first[size_t(L)] = FRecordList[0];
  }
  PrepareCompareModes();
  try {
    // All groups start collapsed, so only top groups have visible rows, and the row number is
    // simply the count of top groups before it.
    Integer top = 0;
    for (Integer p = 1; p < n; ++p) {
      const Integer r = FRecordList[size_t(p)];
      Integer L = 0;
      while (L < levels && CompareForGrouping(first[size_t(L)], r, L) == 0) ++L;
      // Equal on all levels: the record belongs to the groups that are already open.
      if (L == levels) continue;
      if (L == 0) ++top;
      // A difference at one level also ends the groups below it, even if their own values are
      // equal: the same city under another country is a new group.
      for (Integer lev = L; lev < levels; ++lev) {
        if (lev < levels - 1)
          FGroups->Items(open[size_t(lev)]).LastIndex = FGroups->Count() - 1;
        else
          FGroups->Items(open[size_t(lev)]).LastIndex = p - 1;
        const Integer g = FGroups->Add();
        TcxDataGroupInfo& gi = FGroups->Items(g);
        gi.Level = lev;
        gi.RowIndex = top;
        gi.Expanded = false;
        gi.FirstIndex = lev < levels - 1 ? g + 1 : p;
        open[size_t(lev)] = g;
        first[size_t(lev)] = r;
      }
    }
    // No further record closes the groups that are still open, so they get their ends here.
    for (Integer L = 0; L < levels; ++L)
      FGroups->Items(open[size_t(L)]).LastIndex = L < levels - 1 ? FGroups->Count() - 1 : n - 1;
  } catch (...) {
    ResetCompareModes();
    throw;
  }
  ResetCompareModes();
}

// Translates the internal flags into the change set of the controller and reports it once. The
// flags are cleared before the call, so changes requested while it is being handled start a new
// set and are not wiped afterwards.
void TcxCustomDataControllerInfo::Notify() {
  TcxCustomDataController* c = FDataController;
  Word changes = 0;
  if (FChanges & (dcicFieldLayout | dcicResort)) changes |= ccLayout;
  if (FChanges & (dcicRevealed | dcicRegroup | dcicRebuildRecords)) changes |= ccData;
  if (FChanges & (dcicCheckFocusedRow | dcicFocusFromController | dcicFocusMoved)) changes |= ccFocus;
  if (FChanges & dcicSelectionChanged) changes |= ccSelection;
  if (FChanges & dcicRecalcSummaries) changes |= ccRows;
  if (c->GroupingChanged) changes |= ccGrouping;
  if (c->SortingChanged) changes |= ccSorting;
  FChanges = 0;
  c->GroupingChanged = false;
  c->SortingChanged = false;
  c->FilterChangedFlag = false;
  c->SortingBySummaryChanged = false;
  c->NotifyDataControllerChanged(changes);
  // Cleared only after the report, so the flag can still be read during it.
  c->StorageLoaded = false;
}

// ---------------------------------------------------------------------------
// Focus

bool TcxCustomDataControllerInfo::CanFocusRow(Integer Row) {
  // A nested question is answered with yes. This stops an endless loop when the controller's check
  // leads back here.
  if (FInCanFocus) return true;
  TUpdateFlagGuard guard(FInCanFocus);
  // Row -1 means no focus and is asked as record -1, since RowInfo would raise an error for it.
  const Integer record = Row < 0 ? -1 : RowInfo(Row).RecordIndex;
  return FDataController->CanFocusRecord(record);
}

Integer TcxCustomDataControllerInfo::FocusedRecordIndex() const {
  return FFocus->RowIndex == -1 ? -1 : FFocus->RecordIndex;
}

// Moves the focus to a row and reports the change. Returns false if the row is already focused or
// the controller refuses; Force skips the question but not the report.
bool TcxCustomDataControllerInfo::ChangeFocusedRow(Integer Row, bool Force) {
  // Row is limited to -1 up to the last row. With no rows both limits are -1, so just "no focus"
  // is left.
  Row = std::clamp(Row, -1, RowCount() - 1);
  if (Row == FFocus->RowIndex) return false;
  FFocusing = true;
  // The previous focus is taken at the first move of a set. Several moves before the next Notify
  // are thus measured against the position where they began.
  if (!(FChanges & dcicFocusMoved)) FPrevFocus->CopyFrom(FFocus.get());
  bool allowed = false;
  auto finish = [&] {
    const Integer n = RowCount();
    // The calls to the controller may have changed the rows, so both row numbers are checked again
    // before they are used.
    if (FFocus->RowIndex >= n) FFocus->RowIndex = -1;
    if (FPrevFocus->RowIndex >= n) FPrevFocus->RowIndex = -1;
    if (allowed || FPrevFocus->RowIndex != -1) FFocus->SyncFromRow(FFocus->RowIndex);
    if (!FFocus->SamePosition(FPrevFocus.get())) {
      FChanges |= dcicFocusMoved | dcicCheckFocusedRow;
      if (FDataController->IsSingleSelect() && FDataController->Summary()->Options().Contains(soSelectedRecords))
        FChanges |= dcicRecalcSummaries;
      if (FFocus->RowIndex != -1 && FDataController->NewItemRowFocused()) FDataController->ResetNewItemRowFocus();
      FDataController->FocusedRecordChanged(FPrevFocus->RecordIndex, FFocus->RecordIndex);
      FDataController->SetFocusedSelected(true);
    }
    FFocusing = false;
  };
  try {
    allowed = Force || CanFocusRow(Row);
    if (allowed) {
      FDataController->BeforeFocusedRowChange(Row);
      FFocus->RowIndex = Row;
    }
  } catch (...) {
    // The closing steps also run after an exception; otherwise FFocusing would stay set.
    finish();
    throw;
  }
  finish();
  return allowed;
}

void TcxCustomDataControllerInfo::FocusRowFromTop(Integer Row) {
  // Forgets the position first, because ChangeFocusedRow returns at once for a row that is already
  // focused.
  FFocus->ClearPosition();
  ChangeFocusedRow(Row, false);
}

void TcxCustomDataControllerInfo::ChangeFocusedRowLocked(Integer Row) {
  // The lock holds back the update until the move is complete, and the failing path has to release
  // it too.
  FDataController->BeginUpdate();
  try {
    ChangeFocusedRow(Row, false);
  } catch (...) {
    FDataController->EndUpdate();
    throw;
  }
  FDataController->EndUpdate();
}

// Finds the row where the remembered focus now belongs, or -1 if its record has left the list. It
// may open groups to make that row visible.
Integer TcxCustomDataControllerInfo::FindFocusedRow() {
  const Integer rec = FFocus->RecordIndex;
  if (rec < 0) return -1;
  const Integer p = RecordListIndexOf(rec);
  if (p < 0) return -1;
  if (!IsGrouped()) return p;
  const Integer g = FGroups->DeepestGroupOfPosition(p);
  if (g < 0) return -1;
  const Integer levels = FGroups->LevelCount();
  const Integer level = FFocus->Level;
  // The focus was on a group row, or at an unknown level, and the record is still the first of its
  // group, so a group row can stand for it. Level -1 aims for the top group.
  if ((level == -1 || (level >= 0 && level < levels)) && FGroups->Items(g).FirstIndex == p) {
    Integer cur = g;
    const Integer target = level == -1 ? 0 : level;
    while (FGroups->Items(cur).Level > target) {
      const Integer parent = FGroups->ParentOf(cur);
      // Climbs only while the group is the first child of its parent. Otherwise the record is not
      // the first of the parent, and the parent's row would stand for another record.
      if (parent < 0 || FGroups->Items(parent).FirstIndex != cur) break;
      cur = parent;
    }
    if (FGroups->RevealGroup(cur, false)) NoteRevealed();
    return FGroups->Items(cur).RowIndex;
  }
  // In the other cases the focus goes to the record's own row, and the group is opened for it.
  return RecordRow(g, p, true);
}

void TcxCustomDataControllerInfo::RestoreFocus() {
  const Integer r = FindFocusedRow();
  if (r != FFocus->RowIndex) {
    const Integer cur = FFocus->RowIndex;
    bool move = cur < 0 || cur >= RowCount();
    if (!move) {
      const TcxRowInfo info = RowInfo(cur);
      // The current row is kept if it still shows the same record at the same level, even when the
      // search found another row. Then only the stored details are refreshed.
      move = info.RecordIndex != FFocus->RecordIndex || info.Level != FFocus->Level;
    }
    if (move) {
      if (r == -1) {
        // The remembered record left the rows: drop the focus.
        if (!(FChanges & dcicFocusMoved)) FPrevFocus->CopyFrom(FFocus.get());
        FFocus->RowIndex = -1;
        FFocus->SyncFromRow(-1);
        if (!FFocus->SamePosition(FPrevFocus.get())) {
          FChanges |= dcicFocusMoved | dcicCheckFocusedRow;
          FDataController->FocusedRecordChanged(FPrevFocus->RecordIndex, -1);
        }
      } else {
        // Forced, because this puts back a focus that was already allowed, and a refusal would
        // leave it on a wrong row.
        ChangeFocusedRow(r, true);
      }
    } else {
      FFocus->SyncFromRow(cur);
    }
  } else if (r != -1) {
    FFocus->SyncFromRow(r);
  }
  if ((FChanges & dcicFocusMoved) && FPrevFocus->RowIndex >= RowCount()) FPrevFocus->RowIndex = -1;
  TcxCustomDataController* c = FDataController;
  // After filtering, with nothing focused, the top row gets the focus, unless the new item row has
  // it or the provider is locating a record.
  if (c->FilterChangedFlag && FFocus->RowIndex == -1 && !c->NewItemRowFocused()) {
    c->FilterChangedFlag = false;
    if (c->Provider()->LocateCount() == 0) FocusRowFromTop(0);
  }
}

void TcxCustomDataControllerInfo::ResetFocusAfterReorder() {
  TcxCustomDataController* c = FDataController;
  if (!(c->Options() & dcoFocusTopRowAfterSorting) || c->Notifying()) return;
  if (c->GroupingChanged || c->SortingChanged || c->StorageLoaded) {
    c->StorageLoaded = false;
    // With the position cleared, RestoreFocus will not follow the old record to its new place, and
    // row 0 counts as a real move.
    FFocus->ClearPosition();
    ChangeFocusedRow(0, false);
    if (FSelection->Count() > 0) FSelection->ResetSelection();
  }
}

// ---------------------------------------------------------------------------
// Selection

void TcxCustomDataControllerInfo::SetRowSelected(Integer Row, bool Selected) {
  // Selects or deselects one row. FindRow also supplies the place where a missing entry belongs,
  // which keeps the entries in row order. A row the controller does not allow is left unselected.
  CheckRow(Row);
  Integer pos;
  const bool found = FSelection->FindRow(Row, pos);
  if (found && !Selected) {
    FSelection->RemoveEntryAt(pos);
  } else if (!found && Selected && FDataController->CanSelectRow(Row)) {
    // An entry has three forms. A group row has Level -1 and its group index in RecordIndex. A
    // record row below groups has the number of levels as its Level, and without groups 0; both
    // hold a real record index. Code that reads entries must look at Level first.
    if (IsGrouped()) {
      Integer nearest;
      const Integer g = FGroups->GroupOfRow(Row, nearest);
      if (g >= 0)
        FSelection->AddEntry(pos, Row, -1, g);
      else
        FSelection->AddEntry(pos, Row, FGroups->LevelCount(), RowInfo(Row).RecordIndex);
    } else {
      FSelection->AddEntry(pos, Row, 0, FRecordList[size_t(Row)]);
    }
  }
  ApplyPendingChanges();
}

void TcxCustomDataControllerInfo::EmptySelection() {
  FSelection->EmptyEntries();
  ApplyPendingChanges();
}

bool TcxCustomDataControllerInfo::IsRowSelected(Integer Row) const {
  CheckRow(Row);
  return FSelection->IsRowSelected(Row);
}

void TcxCustomDataControllerInfo::CheckSelectionRecords() {
  if (FSelection->Count() == 0) return;
  TcxCustomDataController* c = FDataController;
  const Integer count = c->GetRecordCount();
  if (count == 0) {
    FSelection->ResetSelection();
    return;
  }
  if (c->DeletingSelection && !c->LoadingStorage) return;
  if (c->UsesRecordIDs() && c->IsProviderMode() && !c->IsSmartRefresh()) return;
  if (FSelection->RemoveEntriesIf(
          [count](const TcxDataSelectionEntry& e) { return e.Level != -1 && e.RecordIndex >= count; }))
    FChanges |= dcicSelectionChanged;
}

// Works out the row of each entry again from its group or record. Entries without a visible row
// are dropped, and the rest are sorted because lookups go by row.
void TcxCustomDataControllerInfo::RecalcSelectionRows() {
  auto& entries = FSelection->Entries();
  bool dropped = false;
  for (auto& e : entries) {
    if (e.Level == -1)
      e.RowIndex = e.RecordIndex >= 0 && e.RecordIndex < FGroups->Count() ? FGroups->Items(e.RecordIndex).RowIndex : -1;
    else
      e.RowIndex = RowOfRecord(e.RecordIndex, false);
    if (e.RowIndex < 0) dropped = true;
  }
  if (dropped) FSelection->RemoveEntriesIf([](const TcxDataSelectionEntry& e) { return e.RowIndex < 0; });
  FSelection->SortByRow();
}

// ---------------------------------------------------------------------------
// Group states

void TcxCustomDataControllerInfo::DecideSaveGroupStates() {
  // Bit 1 asks for the expanded groups, bit 2 for the selection. A plain resort leaves the groups
  // as they are but moves records, so it matters only for the selection.
  Integer states = 0;
  if ((FDataController->Options() & dcoSaveExpanding) && (FChanges & (dcicRebuildRecords | dcicRegroup)))
    states |= 1;
  if (FSelection->Count() > 0 && (FChanges & (dcicRebuildRecords | dcicRegroup | dcicResort | dcicRevealed)))
    states |= 2;
  // A snapshot taken before the data changed (SnapshotBeforeChange, key
  // snapshots) already holds the groups by their old values.
  if (FGroupStates->SavedStates != 0 && states != 0 && (FGroupStates->SavedStates & states) == states) return;
  SaveGroupStates(states);
}

// To be called before record values change, while the tree still fits them. It does nothing if a
// snapshot exists, so the first one, with the oldest values, is kept.
void TcxCustomDataControllerInfo::SnapshotBeforeChange() {
  if (FCalculating || !IsGrouped() || FGroupStates->SavedStates != 0) return;
  Integer states = 0;
  if (FDataController->Options() & dcoSaveExpanding) states |= 1;
  if (FSelection->Count() > 0) states |= 2;
  if (states != 0) SaveGroupStates(states);
}

void TcxCustomDataControllerInfo::SaveGroupStates(Integer States) {
  if (FGroupStates->SavedStates == States && (States == 0 || FGroupStates->FieldCount() > 0 || !IsGrouped()))
    return;
  // The old tree is usable only if it was built from the present grouping fields. Otherwise the
  // saved values would belong to other fields than the new levels.
  bool matches = FGroups->LevelCount() == FGroupingList->Count() && RecordListCount() > 0;
  for (Integer i = 0; matches && i < FGroups->LevelCount(); ++i)
    if (FGroups->FieldByLevel(i) != FGroupingList->Items(i).Field) matches = false;
  FGroupStates->ClearSnapshot();
  FGroupStates->SavedStates = States;
  // The requested states stay noted without any group. RestoreGroupStates then finds that the
  // fields do not match and resets the selection if bit 2 is set.
  if (States == 0 || !matches) return;
  for (Integer i = 0; i < FGroups->LevelCount(); ++i) FGroupStates->AddLevelField(FGroups->FieldByLevel(i));
  if (!IsGrouped()) return;
  const bool saveSelected = (States & 2) != 0;
  // Selected group rows by group index, looked up once for all groups.
  std::vector<char> selected;
  if (saveSelected) {
    selected.assign(size_t(FGroups->Count()), 0);
    for (Integer i = 0; i < FSelection->Count(); ++i) {
      const TcxDataSelectionEntry& e = FSelection->Items(i);
      if (e.Level == -1 && e.RecordIndex >= 0 && e.RecordIndex < FGroups->Count()) selected[size_t(e.RecordIndex)] = 1;
    }
  }
  Integer skipBelow = -1;   // groups deeper than this level sit under a collapsed group
  for (Integer i = 0; i < FGroups->Count(); ++i) {
    const TcxDataGroupInfo& g = FGroups->Items(i);
    // After a collapsed group of level 0, groups of level 1 and deeper are passed over until the
    // next one of level 0. What was open inside a collapsed group is therefore not remembered.
    if (skipBelow >= 0 && g.Level > skipBelow) continue;
    skipBelow = -1;
    if (g.Expanded || saveSelected) SaveGroup(i, saveSelected && selected[size_t(i)]);
    if (!g.Expanded) skipBelow = g.Level;
  }
}

// Records a group by the value of its first record, because group indexes do not survive a
// rebuild. Groups that are neither open nor selected leave no entry.
void TcxCustomDataControllerInfo::SaveGroup(Integer Group, bool SaveSelected) {
  const TcxDataGroupInfo& g = FGroups->Items(Group);
  const Integer p = FGroups->FirstRecordPosition(Group);
  if (p < 0 || p >= RecordListCount()) return;
  const Integer r = FRecordList[size_t(p)];
  // Records may already have been deleted, in which case there is no value left to read.
  if (r >= FDataController->GetRecordCount()) return;
  Integer state = 0;
  // With groups that are always expanded, the open state is worth saving only if there is a
  // selection to restore.
  if (g.Expanded && !(FSelection->Count() == 0 && GroupsAlwaysExpanded())) state |= 1;
  if (SaveSelected) state |= 2;
  if (state == 0) return;
  TcxCustomDataField* f = FGroups->FieldByLevel(g.Level);
  // The form of the value follows the way the field is sorted, so text is saved where groups were
  // formed by text.
  Variant v = FDataController->IsSortedByDisplayText(f)
                  ? Variant(FDataController->GetRecordDisplayText(r, f))
                  : FDataController->GetRecordValue(r, f);
  FGroupStates->AddInfo(g.Level, v, state);
}

// Brings expansion and selection over to the new tree. If the grouping fields differ from the
// saved ones, the snapshot cannot be used and a saved selection is reset.
void TcxCustomDataControllerInfo::RestoreGroupStates() {
  if (IsGrouped() && GroupsAlwaysExpanded()) FGroups->SetAllExpanded(true);
  const Integer states = FGroupStates->SavedStates;
  if (states == 0) return;
  bool same = FGroupStates->FieldCount() == FGroups->LevelCount();
  for (Integer i = 0; same && i < FGroups->LevelCount(); ++i)
    if (FGroupStates->Fields(i) != FGroups->FieldByLevel(i)) same = false;
  if (!same) {
    if (states & 2) FSelection->ResetSelection();
    return;
  }
  const Integer levels = FGroups->LevelCount();
  // Old group indexes are useless in the new tree, so these entries go and ReapplyGroupSnapshot
  // adds them again by value. Record entries stay if their level fits the present number of
  // levels.
  FSelection->RemoveEntriesIf(
      [levels](const TcxDataSelectionEntry& e) { return e.Level == -1 || e.Level != levels; });
  if (IsGrouped()) {
    ReapplyGroupSnapshot();
    // The snapshot sets the Expanded marks directly, so the row numbers must be computed again
    // before the selection reads them.
    if (!GroupsAlwaysExpanded() && (states & 1)) FGroups->RecomputeRowIndexes();
    RecalcSelectionAfterRegroup();
  } else if (states & 2) {
    auto& entries = FSelection->Entries();
    for (auto& e : entries) e.RowIndex = FDataController->IsGridMode() ? e.RowIndex : RecordListIndexOf(e.RecordIndex);
    FSelection->RemoveEntriesIf([](const TcxDataSelectionEntry& e) { return e.RowIndex < 0; });
    FSelection->SortByRow();
  }
  Integer pos;
  // An anchor that is no longer on a selected row would start a range selection from the wrong
  // place.
  if (FSelection->AnchorRowIndex != -1 && !FSelection->FindRow(FSelection->AnchorRowIndex, pos))
    FSelection->ClearAnchor();
}

void TcxCustomDataControllerInfo::ReapplyGroupSnapshot() {
  if (FGroupStates->Count() == 0) return;
  const Integer levels = FGroups->LevelCount();
  // The groups of each level with their first record positions, in order,
  // for a binary search from a record position to its group.
  std::vector<std::vector<std::pair<Integer, Integer>>> byLevel(static_cast<size_t>(levels));
  for (Integer i = 0; i < FGroups->Count(); ++i) {
    const Integer L = FGroups->Items(i).Level;
    if (L >= 0 && L < levels) byLevel[size_t(L)].push_back({FGroups->FirstRecordPosition(i), i});
  }
  auto groupOf = [&](Integer Position, Integer Level) -> Integer {
    const auto& v = byLevel[size_t(Level)];
    // Finds the last group that starts at or before the position. With groups starting at 0, 4 and
    // 9, position 6 stops the search at 9, and the one before it, starting at 4, is the answer.
    auto it = std::upper_bound(v.begin(), v.end(), std::make_pair(Position, INT32_MAX));
    if (it == v.begin()) return -1;
    return std::prev(it)->second;
  };
  const Integer states = FGroupStates->SavedStates;
  TcxDataControllerGroupLocateObject locate(FDataController);
  TcxValueDefUnboundReader reader;
  Integer depth = 0;
  PrepareCompareModes();
  try {
    for (Integer k = 0; k < FGroupStates->Count(); ++k) {
      const TcxDataExpandingInfo& info = FGroupStates->Items(k);
      if (info.Level < 0 || info.Level >= levels) continue;
      // The reader holds the values on the path from the top level down. For saved levels 0, 1, 1,
      // the third entry keeps the value of level 0 and replaces that of level 1.
      if (info.Level < depth) reader.KeepFirst(info.Level);
      depth = info.Level + 1;
      TcxValueDef* def = FGroups->FieldByLevel(info.Level)->ValueDef();
      if (!def) continue;
      // Stored even if this group has nothing to restore, because the entries below it are located
      // with its value as well.
      reader.StoreValue(def, info.Value);
      const bool expand = (info.State & 1) && (states & 1);
      const bool select = (info.State & 2) != 0;
      if (!expand && !select) continue;
      locate.SetLevel(info.Level);
      locate.LoadProbe(&reader);
      const Integer rec = locate.FindRecord();
      // No record has these values any more, so the group is gone and its state is dropped.
      if (rec < 0) continue;
      const Integer p = RecordListIndexOf(rec);
      if (p < 0) continue;
      const Integer g = groupOf(p, info.Level);
      if (g < 0) continue;
      if (expand) FGroups->Items(g).Expanded = true;
      // The same group is entered once. Its row stays -1 until RecalcSelectionAfterRegroup knows
      // the final rows.
      if (select && FSelection->FindGroupEntry(g) < 0) FSelection->InsertEntry(-1, -1, -1, g);
    }
  } catch (...) {
    ResetCompareModes();
    throw;
  }
  ResetCompareModes();
}

// Gives the selection its rows in the new tree. Entries are sorted by list position and matched
// with the deepest groups in a single pass, instead of a search for each one.
void TcxCustomDataControllerInfo::RecalcSelectionAfterRegroup() {
  auto& entries = FSelection->Entries();
  if (entries.empty()) return;
  // RowIndex holds a list position for the time being. Group entries get -1, so they sort to the
  // front together with records that have left the list; the loop below keeps only the groups.
  for (auto& e : entries) e.RowIndex = e.Level == -1 ? -1 : RecordListIndexOf(e.RecordIndex);
  FSelection->SortByRow();
  std::vector<TcxDataSelectionEntry> result;
  result.reserve(entries.size());
  size_t k = 0;
  while (k < entries.size() && entries[k].RowIndex < 0) {
    if (entries[k].Level == -1) result.push_back(entries[k]);
    ++k;
  }
  // Walk the shown deepest groups in list (= position) order.
  const Integer deepest = FGroups->LevelCount() - 1;
  Integer skipBelow = -1;
  for (Integer i = 0; i < FGroups->Count() && k < entries.size(); ++i) {
    const TcxDataGroupInfo& g = FGroups->Items(i);
    if (skipBelow >= 0 && g.Level > skipBelow) continue;
    skipBelow = -1;
    if (!g.Expanded) skipBelow = g.Level;
    if (g.Level != deepest) continue;
    while (k < entries.size() && entries[k].RowIndex < g.FirstIndex) ++k;   // hidden: dropped
    // Records of a visible but closed group are stepped over without being kept, so they lose
    // their selection.
    while (k < entries.size() && entries[k].RowIndex <= g.LastIndex) {
      if (g.Expanded) {
        TcxDataSelectionEntry e = entries[k];
        // The same sum as in RecordRow: with the group at row 2 and its first position 3, position
        // 5 is at 5 + 2 - 3 + 1 = row 5.
        e.RowIndex = e.RowIndex + g.RowIndex - g.FirstIndex + 1;
        result.push_back(e);
      }
      ++k;
    }
  }
  for (auto& e : result)
    if (e.Level == -1) e.RowIndex = FGroups->Items(e.RecordIndex).RowIndex;
  const Integer anchor = FSelection->AnchorRowIndex;
  entries = std::move(result);
  FSelection->AnchorRowIndex = anchor;
  // Sorted once more, because the group entries were collected ahead of the records and belong
  // between them by row.
  FSelection->SortByRow();
}
