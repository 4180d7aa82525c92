// Data controller: the provider, which holds the editing state (which
// record is edited or inserted, a saved copy of its values) and carries out
// edit, insert, post, cancel and delete on the controller's records.
#include <algorithm>

#include "cxCustomData.h"
#include "cxDataScopes.h"

// Edits run on one cycle: DoEdit or DoInsert picks the target record, Post or Cancel finishes it,
// and both end in ResetEditing, which drops the saved copy and clears the flags. Negative record
// indexes denote internal storage records, kept apart from the rows counted by GetRecordCount, and
// 0 in FSavedRecordIndex means no copy is held. When a custom source is attached, the Source
// methods translate a record index into the handle kept in storage and a field into its item index
// before they call it. Storage changes and notifications go through the controller, and change
// notices come back through DataChanged.
TOVANI_IMPLEMENT_CLASS(TcxCustomDataProvider, TObject)

TcxCustomDataProvider::TcxCustomDataProvider(TcxCustomDataController* AController) : FDataController(AController) {}

// Gives back the saved copy if an edit was still open, then unregisters from the source so that it
// keeps no pointer to a dead provider. The catch-all is needed because an exception leaving a
// destructor ends the program.
TcxCustomDataProvider::~TcxCustomDataProvider() {
  if (FSavedRecordIndex != 0 && FDataController->DataStorage()) {
    try {
      FDataController->DataStorage()->RemoveRecord(FSavedRecordIndex);
    } catch (...) {
    }
  }
  FSavedRecordIndex = 0;
  if (FCustomDataSource) FCustomDataSource->RemoveProvider(this);
}

// --- custom data source -----------------------------------------------------

void TcxCustomDataProvider::AttachCustomSource(TcxCustomDataSource* ASource) {
  // Attaching the same source again is a no-op, which avoids a needless structure rebuild. Passing
  // null detaches: the old source is told to remove this provider and nothing is added in its
  // place.
  if (!AcceptsCustomSource() || ASource == FCustomDataSource) return;
  if (FCustomDataSource) FCustomDataSource->RemoveProvider(this);
  FCustomDataSource = ASource;
  if (FCustomDataSource) FCustomDataSource->AddProvider(this);
  // Values now come from somewhere else, so the structure is rebuilt, except during teardown, when
  // there is no point in building it again.
  if (!FDataController->IsDestroying()) FDataController->RecreateStructure();
}

// The handle is an opaque pointer stored as an integer in the controller's handle field. Null is
// returned both when that field is absent and when the record has no handle stored, so callers
// can't tell the two apart.
void* TcxCustomDataProvider::RecordHandle(Integer ARecord) const {
  TcxCustomDataField* f = FDataController->FRecordHandlesField;
  if (!f || !f->ValueDef()) return nullptr;
  Variant v = FDataController->DataStorage()->ValueAt(ARecord, f->ValueDef());
  return v.IsNull() ? nullptr : reinterpret_cast<void*>(static_cast<intptr_t>(v.AsInteger()));
}

// Linear scan, so the cost grows with the record count; avoid calling it per record in a loop. The
// first match wins, and a null AHandle matches the first record that has no handle. Returns -1
// when nothing matches.
Integer TcxCustomDataProvider::RecordOfHandle(void* AHandle) const {
  for (Integer r = 0; r < FDataController->GetRecordCount(); ++r)
    if (RecordHandle(r) == AHandle) return r;
  return -1;
}

// Adds a storage record that holds just the handle and returns its index, or returns -1 and adds
// nothing when there is no source or no handle field.
Integer TcxCustomDataProvider::StoreRecordHandle(void* AHandle) {
  TcxCustomDataField* f = FDataController->FRecordHandlesField;
  if (!FCustomDataSource || !f) return -1;
  const Integer r = FDataController->DataStorage()->AddRecord();
  FDataController->DataStorage()->SetValueAt(r, f->ValueDef(),
                                             Variant(static_cast<Integer>(reinterpret_cast<intptr_t>(AHandle))));
  return r;
}

void TcxCustomDataProvider::LoadFromSource() {
  if (!FCustomDataSource) return;
  // SetProvider comes before the call because a source can have several providers registered and
  // must know which one it is working for. The other Source methods follow the same order.
  FCustomDataSource->SetProvider(this);
  FCustomDataSource->LoadRecordHandles();
}

void TcxCustomDataProvider::SortRecordsBySource() {
  if (!FCustomDataSource) return;
  FCustomDataSource->SetProvider(this);
  FCustomDataSource->CustomSort();
}

bool TcxCustomDataProvider::SourceSortsRecords() {
  if (!FCustomDataSource) return false;
  FCustomDataSource->SetProvider(this);
  return FCustomDataSource->IsCustomSorting();
}

bool TcxCustomDataProvider::SourceHasRecordIds() {
  if (!FCustomDataSource) return false;
  FCustomDataSource->SetProvider(this);
  return FCustomDataSource->IsRecordIdSupported();
}

void* TcxCustomDataProvider::SourceAppendRecord() {
  if (!FCustomDataSource) return nullptr;
  FCustomDataSource->SetProvider(this);
  return FCustomDataSource->AppendRecord();
}

void TcxCustomDataProvider::SourceDeleteRecord(Integer ARecord) {
  if (!FCustomDataSource) return;
  FCustomDataSource->SetProvider(this);
  // The handle is looked up in storage, so this has to run while ARecord is still there and its
  // index has not shifted.
  FCustomDataSource->DeleteRecord(RecordHandle(ARecord));
}

bool TcxCustomDataProvider::SourceDetailHasChildren(Integer ARecord, Integer ARelationIndex) {
  if (!FCustomDataSource) return false;
  FCustomDataSource->SetProvider(this);
  return FCustomDataSource->DetailHasChildren(RecordHandle(ARecord), ARelationIndex);
}

void TcxCustomDataProvider::SourceDisplayText(Integer ARecord, TcxCustomDataField* AField, String& AText) {
  // Cleared first, so without a source the caller gets empty text and not what the string held
  // before.
  AText.clear();
  if (!FCustomDataSource) return;
  FCustomDataSource->SetProvider(this);
  AText = FCustomDataSource->GetDisplayText(RecordHandle(ARecord), FDataController->ItemIndexOfField(AField));
}

void TcxCustomDataProvider::GridModeDisplayText(Integer, TcxCustomDataField*, String& AText) { AText.clear(); }

void TcxCustomDataProvider::GridModeValue(Integer, TcxCustomDataField*, Variant& AValue) { AValue = Variant::Null(); }

void TcxCustomDataProvider::SourceRecordId(Integer ARecord, Variant& AValue) {
  AValue = Variant::Null();
  if (!FCustomDataSource) return;
  FCustomDataSource->SetProvider(this);
  AValue = FCustomDataSource->GetRecordId(RecordHandle(ARecord));
}

void TcxCustomDataProvider::SourceValue(Integer ARecord, TcxCustomDataField* AField, Variant& AValue) {
  AValue = Variant::Null();
  if (!FCustomDataSource) return;
  FCustomDataSource->SetProvider(this);
  AValue = FCustomDataSource->GetValue(RecordHandle(ARecord), FDataController->ItemIndexOfField(AField));
}

void* TcxCustomDataProvider::SourceInsertRecord(Integer ARecord) {
  if (!FCustomDataSource) return nullptr;
  FCustomDataSource->SetProvider(this);
  return FCustomDataSource->InsertRecord(RecordHandle(ARecord));
}

// Compares two records by one column under the storage's own comparison rules, even when values
// live in the source. Two internal records, or a provider without a source, are compared in
// storage directly. Otherwise both values are fetched and written to temporary internal records.
// For records -3 and 4, the first value is read from storage and the second from the source. A
// field without a value definition compares as equal.
int TcxCustomDataProvider::SourceCompareRecords(Integer ARecord1, Integer ARecord2, TcxCustomDataField* AField) {
  TcxValueDef* def = AField->ValueDef();
  if (!def) return 0;
  TcxDataStorage* s = FDataController->DataStorage();
  if (ARecord1 < 0 && ARecord2 < 0) return s->CompareRecordValues(ARecord1, ARecord2, def);
  if (!FCustomDataSource) return s->CompareRecordValues(ARecord1, ARecord2, def);
  // Each side's value: the storage's for an internal record, the source's
  // for a source record; compared as the column's values.
  auto valueOf = [&](Integer r) {
    Variant v;
    if (r < 0)
      v = s->ValueAt(r, def);
    else
      SourceValue(r, AField, v);
    return v;
  };
  // Both values are read before the temporary records are acquired, so an exception from the
  // source at this point leaves nothing to release.
  const Variant v1 = valueOf(ARecord1), v2 = valueOf(ARecord2);
  const Integer probe1 = s->AcquireInternalRecord(), probe2 = s->AcquireInternalRecord();
  int r = 0;
  try {
    s->SetValueAt(probe1, def, v1);
    s->SetValueAt(probe2, def, v2);
    r = s->CompareRecordValues(probe1, probe2, def);
  } catch (...) {
    // The temporary records must go on failure too, or they would stay in storage after a failed
    // comparison.
    s->RemoveRecord(probe2);
    s->RemoveRecord(probe1);
    throw;
  }
  s->RemoveRecord(probe2);
  s->RemoveRecord(probe1);
  return r;
}

int TcxCustomDataProvider::SourceCompareValues(Integer ARecord1, Integer ARecord2, TcxCustomDataField* AField) {
  if (!FCustomDataSource) return 0;
  FCustomDataSource->SetProvider(this);
  return FCustomDataSource->CompareValues(RecordHandle(ARecord1), RecordHandle(ARecord2),
                                          FDataController->ItemIndexOfField(AField));
}

void TcxCustomDataProvider::SourceSetRecordCount(Integer ACount) {
  if (!FCustomDataSource) return;
  FCustomDataSource->SetProvider(this);
  FCustomDataSource->SetRecordCount(ACount);
}

void TcxCustomDataProvider::SourceSetValue(Integer ARecord, TcxCustomDataField* AField, const Variant& AValue) {
  if (!FCustomDataSource) return;
  FCustomDataSource->SetProvider(this);
  FCustomDataSource->SetValue(RecordHandle(ARecord), FDataController->ItemIndexOfField(AField), AValue);
}

// --- editing -------------------------------------------------------------------

bool TcxCustomDataProvider::CanDelete() { return FDataController->GetRecordCount() > 0; }

// An out-of-range record is checked before any state changes. Editing starts only if it is not
// already under way, so a second call during the same edit just marks it as changing again.
bool TcxCustomDataProvider::CanInitEditing(Integer ARecord) {
  FDataController->CheckRecordRange(ARecord);
  if (!IsEditing()) StartEditing();
  SetChangingFlag();
  return true;
}

void TcxCustomDataProvider::Edit() { DoEdit(); }

void TcxCustomDataProvider::Insert() { DoInsert(false); }

void TcxCustomDataProvider::Append() { DoInsert(true); }

void TcxCustomDataProvider::DoEdit() {
  TcxCustomDataController* c = FDataController;
  // Editing on the focused new item row means creating a record, so the request becomes an insert.
  // The IsInserting test keeps an insert already in progress from starting another.
  if (c->UseNewItemRowForEditing() && c->NewItemRowFocused() && !IsInserting()) {
    Insert();
    return;
  }
  FEditingRecordIndex = c->GetEditingTargetRecord();
  if (FEditingRecordIndex >= 0) {
    // Remembers one neighbour of the focused row: the following row if there is one, otherwise the
    // preceding one. With 4 rows, focus on row 1 stores the record of row 2 as next; focus on row
    // 3 stores that of row 2 as previous. A single row stores its own record as previous.
    FPrevRecordIndex = FNextRecordIndex = cxNullEditingRecord;
    const Integer row = c->GetFocusedRowIndex();
    if (row >= 0) {
      const Integer rows = c->GetRowCount();
      if (row < rows - 1)
        FNextRecordIndex = c->GetRowInfo(row + 1).RecordIndex;
      else
        FPrevRecordIndex = c->GetRowInfo(row > 0 ? row - 1 : row).RecordIndex;
    }
  }
  if (FEditingRecordIndex == cxNullEditingRecord) return;
  // The copy lets Cancel put the old values back. A record being inserted needs none, since Cancel
  // deletes it. An internal record already held is reused, not acquired again.
  if ((!SourceIsOpen() || c->IsSmartRefresh()) && !FInserting) {
    if (FSavedRecordIndex == 0) FSavedRecordIndex = c->DataStorage()->AcquireInternalRecord();
    c->CopyRecord(FEditingRecordIndex, FSavedRecordIndex);
  }
  c->AddChanges(ccRecordEdit);
}

void TcxCustomDataProvider::DoInsert(bool AAppend) {
  TcxCustomDataController* c = FDataController;
  // An insert that is still untouched is left as it is, so repeated Insert calls don't pile up
  // blank records.
  if (!SourceIsOpen() && IsInserting() && !IsChanging() && !IsModified()) return;
  // Pending input is finished before a new record begins: the editor's data is written first, then
  // the record is posted, because the code below overwrites FEditingRecordIndex.
  if (IsEditing() && (IsChanging() || IsModified()) && !SourceIsOpen()) {
    if (IsChanging()) PostEditingData();
    Post(false);
  }
  c->NotifyInserting();
  Integer editing = cxNullEditingRecord;
  {
    TcxUpdateScope lock(c);
    Variant groupValues;
    Integer base;
    if (c->UseNewItemRowForEditing()) {
      // The base record supplies the group values the new record starts with. If no real record
      // has focus, the first row's record is used.
      base = c->GetFocusedRecordIndex();
      if (base < 0 && c->GetRowCount() > 0) base = c->GetRowInfo(0).RecordIndex;
      groupValues = c->GetGroupValues(base);
      editing = c->GetNewItemRecordIndex();
      c->SetNewItemRowFocused(true);
    } else {
      if (!AAppend) c->ClearSelection();
      // In grid mode no storage record is added; the current record serves as the one being
      // edited.
      if (GridModeActive()) {
        base = c->GetCurrentRecordIndex();
        groupValues = c->GetGroupValues(base);
        editing = base;
      } else if (AAppend) {
        // Appending takes its group values from the last displayed row, and base is -1 when there
        // are no rows.
        base = c->GetRowCount() > 0 ? c->GetRowInfo(c->GetRowCount() - 1).RecordIndex : -1;
        groupValues = c->GetGroupValues(base);
        editing = c->AppendStorageRecord();
        FPrevRecordIndex = base;
      } else {
        const Integer row = c->GetFocusedRowIndex();
        base = row >= 0 ? c->GetRowInfo(row).RecordIndex : 0;
        if (base < 0) base = 0;
        // Group values are read before the insertion, which shifts record indexes from base
        // onward.
        groupValues = c->GetGroupValues(base);
        base = std::min(base, c->GetRecordCount());
        editing = c->InsertStorageRecord(base);
        FNextRecordIndex = base;
        // The record that stood at base has moved up by one. With 5 records and base 2, if the new
        // record lands at 2, the count is 6 and the next record becomes 3.
        if (base >= editing && FNextRecordIndex < c->GetRecordCount() - 1) ++FNextRecordIndex;
      }
    }
    FEditingRecordIndex = editing;
    // Values are filled in before ResetChanging, so that presetting them doesn't count as a
    // pending editor change.
    AssignGroupValues(editing, groupValues);
    ResetChanging();
    FInserting = true;
  }
  // Focus moves only after the update scope above has closed, when the new record and the editing
  // state are both in place.
  c->ChangeFocusedRecordIndex(FEditingRecordIndex);
  c->NotifyRecordInserted();
}

// Writes straight to the controller. Unlike SetEditValue it doesn't set FModified itself, which
// matters because Post treats an unmodified insert as cancelled.
void TcxCustomDataProvider::AssignItemValue(Integer ARecord, TcxCustomDataField* AField, const Variant& AValue) {
  FDataController->SetValue(ARecord, FDataController->ItemIndexOfField(AField), AValue);
}

void TcxCustomDataProvider::AssignGroupValues(Integer ARecord, const Variant& AValues) {
  TcxCustomDataController* c = FDataController;
  TcxGroupingFieldList* g = c->DataControllerInfo()->GroupingList();
  if (g->Count() > 0 && (c->Options() & dcoAssignGroupingValues) && AValues.IsArray()) {
    for (Integer i = 0; i < g->Count(); ++i) {
      // Stops when there are more grouping fields than values. With 2 fields and an array bounded
      // 0 to 0, only the first field is assigned.
      if (i < AValues.LowBound() || i > AValues.HighBound()) break;
      TcxCustomDataField* f = g->Items(i).Field;
      if (f->Item()) AssignItemValue(ARecord, f, AValues.GetElement(i));
    }
  }
  // Sent whether or not group values were assigned, so record initialisation also happens without
  // grouping.
  c->NotifyRecordInit(ARecord);
}

// Ends the edit by keeping it. An insert that was never modified is cancelled instead unless
// AForce is set, so leaving a blank new record doesn't store it. The posted notification waits
// until the update scope has closed and is skipped on the cancel path.
void TcxCustomDataProvider::Post(bool AForce) {
  TcxCustomDataController* c = FDataController;
  Integer posted = -1;
  bool posting = false;
  {
    TcxUpdateScope lock(c);
    // Must come before the test below, since writing the editor's data can be what makes the
    // record modified.
    UpdateData();
    if (!IsInserting() || IsModified() || AForce) {
      c->NotifyPosting();
      posting = true;
      // Saved now because ResetEditing clears FEditingRecordIndex, and the index is still needed
      // for DataChanged.
      posted = FEditingRecordIndex;
      if (IsInserting() && c->UseNewItemRowForEditing() && FEditingRecordIndex == c->FNewItemRecordIndex &&
          FEditingRecordIndex != cxNullEditingRecord) {
        // Appending may make the source report a change. With this flag on, DataChanged calls
        // ResetChanging and not ResetEditing, so the editing index survives for the copy that
        // follows.
        TcxFlagScope locked(FDataChangedLocked, FCustomDataSource != nullptr);
        const Integer r = c->AppendStorageRecord();
        InsertedRecordIndex = r;
        // The new item row is edited in an internal record, so its values are copied to the real
        // one. This has to precede ResetEditing, which removes the internal record.
        c->CopyRecord(FEditingRecordIndex, r);
        posted = r;
      }
      ResetEditing();
    } else {
      Cancel();
      posted = -1;
    }
    c->DataChanged(dcRecord, -1, posted == cxNullEditingRecord ? -1 : posted);
  }
  if (posting) c->NotifyRecordPosted();
}

// Ends the edit by discarding it: an inserted record is deleted, while an edited one gets its
// saved copy back if one was taken. The index test skips a record that no longer exists but still
// admits the new item record.
void TcxCustomDataProvider::Cancel() {
  TcxCustomDataController* c = FDataController;
  c->NotifyCancelling();
  {
    TcxUpdateScope lock(c);
    const Integer e = FEditingRecordIndex;
    if (IsEditing() && (e < c->GetRecordCount() || e == c->FNewItemRecordIndex)) {
      if (FInserting) {
        const Integer f = c->GetFocusedRecordIndex();
        if (e >= 0) c->DeleteStorageRecord(e);
        // Deleting the record can leave focus past the end. If the record at 5 is removed from 6
        // and focus was 5, the count is now 5 and focus moves to 4.
        if (!c->CancellingFlag() && f >= c->GetRecordCount()) c->ChangeFocusedRecordIndex(f - 1);
      } else if (FSavedRecordIndex != 0 && e >= 0) {
        c->CopyRecord(FSavedRecordIndex, e);
      }
    }
    ResetEditing();
  }
  c->NotifyEditCancelled();
}

void TcxCustomDataProvider::ResetEditing() {
  TcxCustomDataController* c = FDataController;
  // Only the new item row's internal record is removed here. A real record has a non-negative
  // index and stays in storage.
  if (FEditingRecordIndex != cxNullEditingRecord && FEditingRecordIndex == c->FNewItemRecordIndex &&
      FEditingRecordIndex < 0) {
    c->DataStorage()->RemoveRecord(FEditingRecordIndex);
    c->FNewItemRecordIndex = 0;
  }
  FEditingRecordIndex = FPrevRecordIndex = FNextRecordIndex = cxNullEditingRecord;
  FInserting = FChanging = FModified = false;
  if (FSavedRecordIndex != 0) {
    // The field is cleared before the removal, so if RemoveRecord fails or leads back here, the
    // same record isn't removed twice.
    const Integer saved = FSavedRecordIndex;
    FSavedRecordIndex = 0;
    c->DataStorage()->RemoveRecord(saved);
  }
}

void TcxCustomDataProvider::UpdateData() {
  // Writing the editor's data can lead back here, for instance through Post; the flag turns such a
  // nested call into a no-op.
  if (FInUpdateData) return;
  TcxFlagScope guard(FInUpdateData, true);
  if (FChanging) FDataController->UpdateData();
}

void TcxCustomDataProvider::PostEditingData() {
  UpdateData();
  ResetChanging();
}

bool TcxCustomDataProvider::SetEditValue(Integer ARecord, TcxCustomDataField* AField, Integer ASource,
                                         const Variant& AValue) {
  Variant v = AValue;
  // When ASource is 1, a value that is blank as text is stored as Null; from another source an
  // empty string stays an empty string.
  if (ASource == 1 && (v.IsNull() || v.IsEmpty() || VarToStr(v).empty())) v = Variant::Null();
  FDataController->SetValue(ARecord, FDataController->ItemIndexOfField(AField), v);
  FModified = true;
  return true;
}

bool TcxCustomDataProvider::GetEditValue(Integer ARecord, TcxCustomDataField* AField, Variant& AValue, Integer) {
  if (ARecord == cxNullEditingRecord) {
    // Set before the error call, so the caller's variable doesn't keep an old value.
    AValue = Variant::Null();
    cxDataControllerError(cxSDataRecordIndexError);
  }
  AValue = FDataController->GetRecordValue(ARecord, AField);
  return true;
}

// --- deleting ------------------------------------------------------------------

void TcxCustomDataProvider::BeginDeleting() {
  TcxCustomDataController* c = FDataController;
  if (GridModeActive()) return;
  Integer r = c->GetFocusedRowIndex();
  if (r < 0) return;
  if (c->IsSingleSelect() || c->IsRowSelected(r) || c->GetSelectedCount() == 0)
    r = c->GetNearestRowIndex(r);
  c->NearestRecordIndex = r >= 0 ? c->GetRowInfo(r).RecordIndex : -1;
}

void TcxCustomDataProvider::EndDeleting() { FDataController->NearestRecordIndex = -1; }

void TcxCustomDataProvider::DeleteFocused() {
  TcxCustomDataController* c = FDataController;
  const Integer r = c->GetFocusedRecordIndex();
  if (r == -1) return;
  c->NotifyDeleting(r);
  const bool keepState = FCustomDataSource != nullptr;
  // With a custom source the deletion and the focus change sit inside one full update, which is
  // closed on the error path as well so that the pair stays balanced.
  if (keepState) c->BeginFullUpdate();
  try {
    c->DeleteStorageRecord(r);
    c->RestoreFocusAfterDelete();
  } catch (...) {
    if (keepState) c->EndFullUpdate();
    throw;
  }
  if (keepState) c->EndFullUpdate();
  c->NotifyRecordDeleted();
}

void TcxCustomDataProvider::DeleteRecords(const std::vector<Integer>& AList) {
  TcxCustomDataController* c = FDataController;
  const bool keepState = FCustomDataSource != nullptr;
  if (keepState) c->BeginFullUpdate();
  try {
    TcxUpdateScope lock(c);
    // Runs backwards, so AList must be in ascending order. For 2 and 5, deleting 5 first leaves 2
    // valid; deleting 2 first would move the other record to 4.
    for (auto it = AList.rbegin(); it != AList.rend(); ++it) {
      c->NotifyDeleting(*it);
      c->DeleteStorageRecord(*it);
      c->NotifyRecordDeleted();
    }
    if (c->DeletingSelection) c->ClearSelection();
  } catch (...) {
    if (keepState) c->EndFullUpdate();
    throw;
  }
  if (keepState) c->EndFullUpdate();
  c->RestoreFocusAfterDelete();
}

// Gathers record indexes before deleting anything, since selection and row numbers change once
// records go. Stale selected rows are skipped.
void TcxCustomDataProvider::DeleteSelection() {
  TcxCustomDataController* c = FDataController;
  std::vector<Integer> list;
  const Integer levels = c->Groups()->GroupingItemCount();
  for (Integer i = 0; i < c->GetSelectedCount(); ++i) {
    const Integer row = c->GetSelectedRowIndex(i);
    if (row < 0 || row >= c->GetRowCount()) continue;
    const TcxRowInfo info = c->GetRowInfo(row);
    // Levels below the grouping count are group rows, which stand for the records under them. With
    // 2 grouping items, levels 0 and 1 are groups and level 2 is a record.
    if (info.Level < levels)
      c->Groups()->AddRecordsOfRow(list, row);
    else
      list.push_back(info.RecordIndex);
  }
  // DeleteRecords reads this flag to clear the selection after the deletion, so it must be set
  // before the list is handed over.
  TcxFlagScope flag(c->DeletingSelection, true);
  c->DeleteRecordList(list);
}

// --- notifications from the source --------------------------------------------

void TcxCustomDataProvider::ActiveChanged(bool AActive) {
  FDataController->ActiveChanged(AActive);
  ResetEditing();
}

// A nonzero FLockCount holds back only the forwarding to the controller; the editing state is
// still reset. That reset ends the current edit, except while Post has FDataChangedLocked set
// during its append.
void TcxCustomDataProvider::DataChanged(Integer AKind, Integer AItemIndex, Integer ARecord) {
  if (FLockCount == 0) FDataController->DataChanged(AKind, AItemIndex, ARecord);
  if (FDataChangedLocked)
    ResetChanging();
  else
    ResetEditing();
}

void TcxCustomDataProvider::CursorMoved(Integer AHint) {
  FDataController->ProviderScrolled(AHint);
  ResetChanging();
}

void TcxCustomDataProvider::LayoutChanged(Integer AKind) { FDataController->LayoutChanged(AKind); }
