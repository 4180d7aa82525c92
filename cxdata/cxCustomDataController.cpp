// Data controller: construction, items, records and values, editing entry
// points, locks and loading, rows, focus, selection, sorting, filtering,
// searching, comparing and the notification protocol.
#include <algorithm>

#include "Collation.h"
#include "SysUtils.h"
#include "cxCustomData.h"
#include "cxDataUtils.h"
#include "cxVariants.h"
#include "cxDataScopes.h"

// Holds records in a storage and presents them to a control as filtered, sorted and grouped rows.
// Edits and source loads pass through a provider, DataChanged notes what changed, and the engine
// object behind DataControllerInfo() works out the rows. Changes gather as bits in FChanges, and
// CheckChanges hands them to ApplyChanges once no update lock is held, so several steps can be
// bracketed by BeginUpdate and EndUpdate or a TcxUpdateScope. Record indexes address the storage,
// row indexes the view; -1 stands for none, though the new item record may also have a negative
// index.
TOVANI_IMPLEMENT_CLASS(TcxCustomDataController, TPersistent)

// ---------------------------------------------------------------------------
// Construction

TcxCustomDataController::TcxCustomDataController(TComponent* AOwner)
    : FOwner(AOwner),
      FStorage(new TcxDataStorage),
      FGroups(new TcxDataControllerGroups(this)),
      FFields(new TcxCustomDataFieldList(this)) {
  ResetDataChangeInfo();
  FNotifier = std::make_unique<TcxDataControllerNotifier>(this);
  // The callback captures this, so the destructor has to disconnect it before it clears the
  // storage.
  FStorage->OnInternalRecordsFreed = [this](TcxDataStorage*) { StorageCleared(); };
  FStorage->SetUsesRecordIds(false);
}

// Tears down in dependency order. FDestroying is set first, which makes FieldRemoved and
// CheckChanges return early while the parts below go away one after another.
TcxCustomDataController::~TcxCustomDataController() {
  BeforeDestruction();
  FNotifier.reset();
  FRelations.reset();
  FInfo.reset();
  FSummary.reset();
  FFilter.reset();
  // Each criteria leaves the list before it is deleted, so FExtraFilters holds no pointer to an
  // object that is being destroyed.
  while (!FExtraFilters.empty()) {
    TcxDataFilterCriteria* f = FExtraFilters.back();
    FExtraFilters.pop_back();
    delete f;
  }
  // Clearing the storage below could otherwise call StorageCleared on a controller that is half
  // taken apart.
  FStorage->OnInternalRecordsFreed = nullptr;
  // The fields drop their columns; the storage goes after them.
  FFields.reset();
  FStorage->ClearAll(false);
  FGroups.reset();
  FProvider.reset();
  FStorage.reset();
  FSearch.reset();
  FDataChangedListeners.clear();
  // The links belong to their creators and may outlive the controller. A null Ref is how Post
  // learns that the controller went away during a call.
  for (TcxDataListenerLink* l : FListenerLinks) l->Ref = nullptr;
  FListenerLinks.clear();
}

void TcxCustomDataController::BeforeDestruction() { FDestroying = true; }

TcxCustomDataField* TcxCustomDataController::CreateField(bool) { return new TcxCustomDataField(FFields.get()); }

TcxCustomDataField* TcxCustomDataController::CreateInternalField() { return CreateFieldFor(nullptr, true); }

// The internal flag and the item are set before AddField, so the list receives a field that is
// already complete. An internal field has no item and reports item index -1.
TcxCustomDataField* TcxCustomDataController::CreateFieldFor(TObject* AItem, bool AInternal) {
  TcxCustomDataField* f = CreateField(AInternal);
  f->FInternal = AInternal;
  f->SetItem(AItem);
  FFields->AddField(f);
  return f;
}

TcxCustomDataProvider* TcxCustomDataController::CreateProvider() { return new TcxCustomDataProvider(this); }
TcxDataSelection* TcxCustomDataController::CreateSelection() { return new TcxDataSelection(this); }
TcxDataFilterCriteria* TcxCustomDataController::CreateFilter() { return new TcxDataFilterCriteria(this); }
TcxDataControllerSearch* TcxCustomDataController::CreateSearch() { return new TcxDataControllerSearch(this); }
TcxDataSummary* TcxCustomDataController::CreateSummary() { return new TcxDataSummary(this); }

TcxCustomDataRelation* TcxCustomDataController::CreateRelation(TcxCustomDataRelationList* AList, TObject* AItem) {
  return new TcxCustomDataRelation(AList, AItem);
}

// Created on first use through the virtual-style factory CreateProvider. The const queries test
// FProvider directly and create nothing, so a controller without a provider counts as neither grid
// mode nor provider mode.
TcxCustomDataProvider* TcxCustomDataController::Provider() {
  if (!FProvider) FProvider.reset(CreateProvider());
  return FProvider.get();
}

TcxCustomDataControllerInfo* TcxCustomDataController::DataControllerInfo() {
  if (!FInfo) FInfo = std::make_unique<TcxCustomDataControllerInfo>(this);
  return FInfo.get();
}

TcxDataSummary* TcxCustomDataController::Summary() {
  if (!FSummary) FSummary.reset(CreateSummary());
  return FSummary.get();
}

TcxDataFilterCriteria* TcxCustomDataController::Filter() {
  if (!FFilter) FFilter.reset(CreateFilter());
  return FFilter.get();
}

TcxDataControllerSearch* TcxCustomDataController::Search() {
  if (!FSearch) FSearch.reset(CreateSearch());
  return FSearch.get();
}

TcxCustomDataRelationList* TcxCustomDataController::Relations() {
  if (!FRelations) FRelations = std::make_unique<TcxCustomDataRelationList>(this);
  return FRelations.get();
}

// Copies options, filter, summary and event handlers. Records, fields, OnUpdateControl and the
// data listeners stay as they are in the target.
void TcxCustomDataController::Assign(TPersistent* Source) {
  auto* src = dynamic_cast<TcxCustomDataController*>(Source);
  if (!src) {
    TPersistent::Assign(Source);
    return;
  }
  SetOptions(src->FOptions);
  Filter()->Assign(src->Filter());
  Summary()->Assign(src->Summary());
  OnInserting = src->OnInserting;
  OnRecordInserted = src->OnRecordInserted;
  OnPosting = src->OnPosting;
  OnRecordPosted = src->OnRecordPosted;
  OnCancelling = src->OnCancelling;
  OnEditCancelled = src->OnEditCancelled;
  OnDeleting = src->OnDeleting;
  OnRecordDeleted = src->OnRecordDeleted;
  // Goes through the setter, unlike the plain handlers around it, because a changed record filter
  // must signal the filter so that the rows are worked out again.
  SetOnRecordFilter(src->FOnRecordFilter);
  OnRecordInit = src->OnRecordInit;
  OnCompare = src->OnCompare;
  OnDataChange = src->OnDataChange;
  OnDetailExpandQuery = src->OnDetailExpandQuery;
  OnDetailCollapseQuery = src->OnDetailCollapseQuery;
  OnDetailExpandDone = src->OnDetailExpandDone;
  OnDetailCollapseDone = src->OnDetailCollapseDone;
  OnGroupingChange = src->OnGroupingChange;
  OnRecordChange = src->OnRecordChange;
  OnSortingChange = src->OnSortingChange;
}

// ---------------------------------------------------------------------------
// State queries

bool TcxCustomDataController::IsLoading() const {
  return FOwner && FOwner->ComponentState().Contains(csLoading);
}

bool TcxCustomDataController::IsReading() const {
  return FOwner && FOwner->ComponentState().Contains(csReading);
}

bool TcxCustomDataController::IsOwnerDestroying() const {
  return FOwner && FOwner->ComponentState().Contains(csDestroying);
}

bool TcxCustomDataController::IsDestroying() const { return FDestroying || IsOwnerDestroying(); }

bool TcxCustomDataController::IsGridMode() const {
  return FProvider && FProvider->GridModeActive();
}

bool TcxCustomDataController::IsProviderMode() const {
  return FProvider && FProvider->CustomDataSource() != nullptr;
}

bool TcxCustomDataController::HasDataSource() const { return IsProviderMode(); }

void TcxCustomDataController::SetOptions(TcxDataControllerOptions Value) {
  if (FOptions == Value) return;
  FOptions = Value;
  OptionsChanged();
}

// Tells the engine to treat the records as changed, which redoes filtering and sorting with the
// current settings. The scope holds notifications back until that is done.
void TcxCustomDataController::OptionsChanged() {
  TcxUpdateScope lock(this);
  DataControllerInfo()->RecordsChanged();
}

// ---------------------------------------------------------------------------
// Items

Integer TcxCustomDataController::GetItemCount() const { return FFields->ItemCount(); }

void TcxCustomDataController::CheckItemRange(Integer Index) const {
  if (Index < 0 || Index >= GetItemCount()) cxDataControllerError(cxSDataItemIndexError);
}

TcxCustomDataField* TcxCustomDataController::FieldOfItemIndex(Integer Index) const {
  CheckItemRange(Index);
  return FFields->Items(Index);
}

// Internal fields and null give -1, so handlers that receive an item index see -1 for fields the
// user has no item for.
Integer TcxCustomDataController::ItemIndexOfField(const TcxCustomDataField* AField) const {
  if (!AField || AField->IsInternalField()) return -1;
  return FFields->IndexOf(AField);
}

TcxCustomDataField* TcxCustomDataController::AddItem(TObject* AItem) {
  if (FFields->FieldByItem(AItem)) cxDataControllerError(cxSDataItemExistError);
  return CreateFieldFor(AItem, false);
}

// References in the engine are dropped while the field still exists, and the scope keeps
// notifications from running between that step and the delete.
void TcxCustomDataController::RemoveItem(TObject* AItem) {
  TcxCustomDataField* f = FFields->FieldByItem(AItem);
  if (!f) return;
  TcxUpdateScope lock(this);
  DataControllerInfo()->RemoveFieldReferences(f);
  delete f;
}

// Brings the field order in line with the order GetItem reports, then asks for a layout
// notification.
void TcxCustomDataController::UpdateItemIndexes() {
  for (Integer i = 0; i < GetItemCount(); ++i)
    if (TcxCustomDataField* f = FFields->FieldByItem(GetItem(i))) f->SetIndex(i);
  AddChanges(ccLayout);
}

String TcxCustomDataController::GetItemName(TObject* AItem) const {
  if (auto* c = dynamic_cast<TComponent*>(AItem)) return c->Name();
  return String();
}

TObject* TcxCustomDataController::FindItemByID(Integer AID) const {
  for (Integer i = 0; i < GetItemCount(); ++i)
    if (GetItemID(GetItem(i)) == AID) return GetItem(i);
  return nullptr;
}

TObject* TcxCustomDataController::FindItemByName(const String& AName) const {
  for (Integer i = 0; i < GetItemCount(); ++i)
    if (AnsiSameText(GetItemName(GetItem(i)), AName)) return GetItem(i);
  return nullptr;
}

bool TcxCustomDataController::GetItemTextStored(Integer Index) const { return FieldOfItemIndex(Index)->TextStored(); }

void TcxCustomDataController::SetItemTextStored(Integer Index, bool Value) {
  TcxCustomDataField* f = FieldOfItemIndex(Index);
  if (f->TextStored() == Value) return;
  f->SetTextStored(Value);
  DataControllerInfo()->FieldChanged(f);
}

TcxValueTypeClass TcxCustomDataController::GetItemValueTypeClass(Integer Index) const {
  return FieldOfItemIndex(Index)->ValueTypeClass();
}

// In provider mode the stored structure depends on the value types, so it is rebuilt before the
// engine is told that the field changed.
void TcxCustomDataController::SetItemValueTypeClass(Integer Index, TcxValueTypeClass Value) {
  TcxCustomDataField* f = FieldOfItemIndex(Index);
  if (f->ValueTypeClass() == Value) return;
  f->SetValueTypeClass(Value);
  if (IsProviderMode()) RecreateStructure();
  DataControllerInfo()->FieldChanged(f);
  ItemValueTypeChanged(Index);
}

void TcxCustomDataController::SetItemAttribute(Integer Index, bool Value) {
  TcxCustomDataField* f = FieldOfItemIndex(Index);
  if (f->Attribute() == Value) return;
  f->SetAttribute(Value);
  DataControllerInfo()->FieldChanged(f);
}

bool TcxCustomDataController::IsItemTextCompared(Integer Index, bool) const { return GetItemTextStored(Index); }

// Entry point for rebuilding fields from the source. The flag stops a rebuild from starting a
// second one inside itself.
void TcxCustomDataController::RefreshItemFields(bool AForce) {
  if (FInRefreshItemFields) return;
  TcxFlagScope guard(FInRefreshItemFields, true);
  // Under a lock the rebuild is remembered in StructureChanged. UpdateStructure then skips
  // loading, and CheckChanges runs LayoutChanged after the last unlock, which loads the data.
  if (DataControllerInfo()->LockCount() > 0) StructureChanged = true;
  if (HasDataSource()) UpdateStructure(AForce);
}

// ---------------------------------------------------------------------------
// Records and values

Integer TcxCustomDataController::GetRecordCount() const { return FStorage->RecordTotal(); }

// Accepts normal indexes from 0 to count - 1, and also the new item record and the provider's
// saved record, which may lie outside that range. Other indexes raise the record index error.
void TcxCustomDataController::CheckRecordRange(Integer ARecord) {
  // Makes sure the new item record exists, so that its index can match in the test below.
  if (FUseNewItemRowForEditing) GetNewItemRecordIndex();
  if (ARecord >= 0 && ARecord < GetRecordCount()) return;
  // Zero in FNewItemRecordIndex means that there is no such record. Without the test for 0, index
  // 0 would pass as valid in an empty storage.
  if (ARecord != 0 && (ARecord == FNewItemRecordIndex ||
                       (FProvider && ARecord == FProvider->SavedRecordIndex())))
    return;
  cxDataControllerError(cxSDataRecordIndexError);
}

// Grows or shrinks the storage at its end. Negative counts become 0, and grid mode ignores the
// call because its records come from the source. Going from 10 to 7 drops the selection entries of
// records 7, 8 and 9 before those records go.
void TcxCustomDataController::SetRecordCount(Integer Value) {
  if (IsGridMode()) return;
  Value = std::max(Value, 0);
  const Integer old = GetRecordCount();
  if (Value == old) return;
  TcxUpdateScope lock(this);
  DataControllerInfo()->SnapshotBeforeChange();
  if (Value < old) {
    // Focus and selection follow the records that stay; the records that go
    // are at the end, so no other index moves.
    DataControllerInfo()->Selection()->RemoveEntriesIf(
        [Value](const TcxDataSelectionEntry& e) { return e.Level != -1 && e.RecordIndex >= Value; });
  }
  FStorage->SetRecordTotal(Value);
  AfterRecordsChange(-1);
  // With -1 the check looks at the new count alone: editing is reset if the edited record no
  // longer exists and goes on otherwise.
  CheckEditingRecord(-1);
  DataChanged(old < Value ? dcInserted : dcDeleted, -1, -1);
}

Integer TcxCustomDataController::AppendStorageRecord() {
  const Integer r = FStorage->AddRecord();
  DataChanged(dcInserted, -1, -1);
  return r;
}

// Inserts before Index and moves the remembered indexes along. With Index 3, a selection or focus
// on record 3 becomes 4 while record 2 stays. Index may equal the record count, which appends.
Integer TcxCustomDataController::InsertStorageRecord(Integer Index) {
  if (Index < 0 || Index > GetRecordCount()) cxDataControllerError(cxSDataRecordIndexError);
  DataControllerInfo()->SnapshotBeforeChange();
  FStorage->InsertRecordAt(Index);
  // Remembered record indexes at or after the new one move up.
  TcxCustomDataControllerInfo* info = DataControllerInfo();
  for (auto& e : info->Selection()->Entries())
    if (e.Level != -1 && e.RecordIndex >= Index) ++e.RecordIndex;
  TcxDataFocusingInfo* focus = info->Focus();
  if (focus->RecordIndex >= Index) ++focus->RecordIndex;
  if (FBookmarkRecordIndex >= Index) ++FBookmarkRecordIndex;
  if (NearestRecordIndex >= Index) ++NearestRecordIndex;
  RecordInserted(Index);
  DataChanged(dcInserted, -1, -1);
  return Index;
}

// Removes one record and keeps selection and focus pointing at the same data. NearestRecordIndex
// is not shifted here; DeleteFocusedRecord and DeleteRecordList adjust it before they call the
// provider.
void TcxCustomDataController::DeleteStorageRecord(Integer Index) {
  CheckRecordRange(Index);
  if (IsSmartLoad()) {
    SmartDeleteRecord(Index);
    return;
  }
  // The new item record lies outside the counted records, so no other index shifts. Setting the
  // index to 0 lets GetNewItemRecordIndex acquire a fresh record next time.
  if (Index == FNewItemRecordIndex && Index < 0) {
    if (Provider()->EditingRecordIndex() == Index) Provider()->ForgetEditingRecord();
    FStorage->RemoveRecord(Index);
    FNewItemRecordIndex = 0;
    DataChanged(dcDeleted, -1, -1);
    return;
  }
  if (Index == Provider()->EditingRecordIndex()) Provider()->ForgetEditingRecord();
  DataControllerInfo()->SnapshotBeforeChange();
  FStorage->RemoveRecord(Index);
  // Remembered record indexes after the deleted one move down; the deleted
  // record's own selection entry goes.
  TcxCustomDataControllerInfo* info = DataControllerInfo();
  TcxDataSelection* sel = info->Selection();
  auto& entries = sel->Entries();
  bool selChanged = false;
  // Walks backwards because DeleteEntry shortens the list; the entries still to be visited keep
  // their positions.
  for (Integer i = Integer(entries.size()) - 1; i >= 0; --i) {
    TcxDataSelectionEntry& e = entries[size_t(i)];
    if (e.Level == -1) continue;
    if (e.RecordIndex == Index) {
      sel->DeleteEntry(i);
      selChanged = true;
    } else if (e.RecordIndex > Index) {
      --e.RecordIndex;
    }
  }
  // Shifted indexes still name the same records, so a selection change is reported only when an
  // entry was really removed.
  if (selChanged) info->AddChanges(dcicSelectionChanged);
  TcxDataFocusingInfo* focus = info->Focus();
  if (focus->RecordIndex == Index)
    focus->RecordIndex = -1;
  else if (focus->RecordIndex > Index)
    --focus->RecordIndex;
  if (FBookmarkRecordIndex > Index) --FBookmarkRecordIndex;
  // Runs after the storage has shrunk, since RecordDeleted compares against the new record count.
  RecordDeleted(Index);
  AfterRecordsChange(Index);
  DataChanged(dcDeleted, -1, -1);
}

void TcxCustomDataController::AfterRecordsChange(Integer ARecord) {
  DataControllerInfo()->CheckSelectionRecords();
  CheckBookmark(ARecord);
}

// Index arguments below 0 belong to internal records, which have no details and shift nothing. For
// the rest, the record that now sits at ARecord is the one that followed the deleted record.
void TcxCustomDataController::RecordDeleted(Integer ARecord) {
  if (ARecord < 0) return;
  CheckEditingRecord(ARecord);
  ShiftDetailMasterIndexes(ARecord, -1);
}

// After an insert at 3 the old record 3 sits at 4, so the shift starts at ARecord + 1; the new
// record has no details to correct.
void TcxCustomDataController::RecordInserted(Integer ARecord) { ShiftDetailMasterIndexes(ARecord + 1, 1); }

void TcxCustomDataController::ShiftDetailMasterIndexes(Integer AFrom, Integer ADelta) {
  // The clones of later master records keep pointing at their records.
  if (!FRelations || !FRelations->DetailObjectsField()) return;
  for (Integer r = std::max(AFrom, 0); r < GetRecordCount(); ++r)
    for (Integer i = 0; i < FRelations->Count(); ++i) {
      // Details that were not created yet hold no master index, so they are passed over.
      if (!FRelations->IsDetailDataControllerExist(r, i)) continue;
      TcxDetailObject* d = FRelations->DetailObjectOf(r);
      TcxCustomDataController* c = d ? GetDetailControllerOfLink(d->LinkObject(i)) : nullptr;
      if (c && c->FMasterRecordIndex >= 0) c->FMasterRecordIndex += ADelta;
    }
}

// Ends an edit whose record index can no longer be relied on. Deleting record 5 resets an edit on
// record 5 or 8 but leaves one on record 2 alone. Negative editing indexes are not touched.
void TcxCustomDataController::CheckEditingRecord(Integer ARecord) {
  if (!FProvider) return;
  const Integer e = FProvider->EditingRecordIndex();
  if (e == cxNullEditingRecord || e < 0) return;
  if ((ARecord >= 0 && e >= ARecord) || e >= GetRecordCount()) FProvider->ResetEditing();
}

// Fills the new record from the left: surplus values are ignored and items without a value are
// left as the storage created them. The scope turns the single changes into one round of
// notifications.
Integer TcxCustomDataController::AppendRecordWithValues(const std::vector<Variant>& AValues) {
  TcxUpdateScope lock(this);
  const Integer r = AppendStorageRecord();
  for (size_t i = 0; i < AValues.size() && Integer(i) < GetItemCount(); ++i) SetValue(r, Integer(i), AValues[i]);
  return r;
}

// Picks where the value lives: the provider's grid buffer for provider fields in grid mode, the
// source for fields without a stored value in provider mode, and the storage otherwise. A field
// with no value definition gives Null. ARecord is not checked here; GetValue does that first.
Variant TcxCustomDataController::GetRecordValue(Integer ARecord, TcxCustomDataField* AField) {
  if (IsGridMode() && IsProviderField(AField)) {
    Variant v;
    Provider()->GridModeValue(ARecord, AField, v);
    return v;
  }
  // Negative records exist in the storage alone, so they are not asked of the source.
  if (IsProviderMode() && ARecord >= 0 && !AField->IsInternalField() && !AField->ValueDef()) {
    Variant v;
    Provider()->SourceValue(ARecord, AField, v);
    return v;
  }
  TcxValueDef* def = AField->ValueDef();
  return def ? FStorage->ValueAt(ARecord, def) : Variant::Null();
}

String TcxCustomDataController::GetRecordDisplayText(Integer ARecord, TcxCustomDataField* AField) {
  if (IsGridMode() && IsProviderField(AField)) {
    String s;
    Provider()->GridModeDisplayText(ARecord, AField, s);
    return s;
  }
  TcxValueDef* def = AField->ValueDef();
  return def ? FStorage->DisplayTextAt(ARecord, def) : String();
}

Variant TcxCustomDataController::GetValue(Integer ARecord, Integer AItem) {
  CheckRecordRange(ARecord);
  return GetRecordValue(ARecord, FieldOfItemIndex(AItem));
}

// Common first half of SetValue and SetDisplayText. It returns null, which makes the caller do
// nothing, in grid mode or when the field has no stored value. The snapshot has to be taken before
// the caller writes.
TcxValueDef* TcxCustomDataController::BeginStoredChange(Integer ARecord, Integer AItem) {
  CheckRecordRange(ARecord);
  TcxCustomDataField* f = FieldOfItemIndex(AItem);
  if (IsGridMode() || !f->ValueDef()) return nullptr;
  DataControllerInfo()->SnapshotBeforeChange();
  return f->ValueDef();
}

void TcxCustomDataController::SetValue(Integer ARecord, Integer AItem, const Variant& AValue) {
  if (TcxValueDef* def = BeginStoredChange(ARecord, AItem)) {
    FStorage->SetValueAt(ARecord, def, AValue);
    DataChanged(dcValue, AItem, ARecord);
  }
}

String TcxCustomDataController::GetDisplayText(Integer ARecord, Integer AItem) {
  CheckRecordRange(ARecord);
  return GetRecordDisplayText(ARecord, FieldOfItemIndex(AItem));
}

void TcxCustomDataController::SetDisplayText(Integer ARecord, Integer AItem, const String& AText) {
  if (TcxValueDef* def = BeginStoredChange(ARecord, AItem)) {
    FStorage->SetDisplayTextAt(ARecord, def, AText);
    DataChanged(dcValue, AItem, ARecord);
  }
}

// The shape of the result depends on the number of fields: Null for none, the plain value for one,
// and a zero-based variant array in field order for two or more. Compare results only if they were
// read with the same fields.
void TcxCustomDataController::GetRecordValues(Integer ARecord, const std::vector<TcxCustomDataField*>& AFields,
                                              Variant& AValue) {
  if (AFields.empty()) {
    AValue = Variant::Null();
  } else if (AFields.size() == 1) {
    AValue = GetRecordValue(ARecord, AFields[0]);
  } else {
    Variant arr = VarArrayCreate({0, Integer(AFields.size()) - 1}, varVariant);
    for (size_t i = 0; i < AFields.size(); ++i) arr.PutElement(Integer(i), GetRecordValue(ARecord, AFields[i]));
    AValue = arr;
  }
}

// Stricter than CheckRecordRange: the new item record and the saved record raise an error here.
// Storages without record ids give Null.
Variant TcxCustomDataController::GetRecordId(Integer ARecord) {
  if (ARecord < 0 || ARecord >= GetRecordCount()) cxDataControllerError(cxSDataRecordIndexError);
  if (FStorage->UsesRecordIds()) return Variant(FStorage->RecordIdAt(ARecord));
  return Variant::Null();
}

Variant TcxCustomDataController::GetGroupingValue(Integer ARecord, TcxCustomDataField* AField) {
  return GetRecordValue(ARecord, AField);
}

// Gives one array element per grouping level. A record index out of range still yields an array of
// the right size, filled with Null, while a view without grouping yields plain Null.
Variant TcxCustomDataController::GetGroupValues(Integer ARecord) {
  TcxGroupingFieldList* g = DataControllerInfo()->GroupingList();
  if (g->Count() == 0) return Variant::Null();
  Variant arr = VarArrayCreate({0, g->Count() - 1}, varVariant);
  for (Integer i = 0; i < g->Count(); ++i) arr.PutElement(i, Variant::Null());
  if (ARecord >= 0 && ARecord < GetRecordCount())
    for (Integer i = 0; i < g->Count(); ++i) arr.PutElement(i, GetGroupingValue(ARecord, g->Items(i).Field));
  return arr;
}

// Copies through a reader placed on the source record. BeginReaderUse and EndReaderUse are paired
// on the failing path too.
void TcxCustomDataController::CopyRecord(Integer ASource, Integer ADest) {
  TcxValueDefRecordReader reader(this, ASource);
  BeginReaderUse();
  try {
    FStorage->LoadRecord(ADest, &reader);
  } catch (...) {
    EndReaderUse();
    throw;
  }
  EndReaderUse();
  // A negative target is an internal record outside the view, so filling it raises no data change.
  if (ADest >= 0) DataChanged(dcRecord, -1, -1);
}

// ---------------------------------------------------------------------------
// Editing

void TcxCustomDataController::Append() {
  if (Provider()->CanAppend()) Provider()->Append();
}

void TcxCustomDataController::Insert() {
  if (Provider()->CanInsert()) Provider()->Insert();
}

void TcxCustomDataController::Edit() {
  if (Provider()->CanModify()) Provider()->Edit();
}

// Handlers called during the post may destroy this controller. The link tells: the destructor sets
// Ref to null, and the members are then left alone after the call. InsertedRecordIndex is cleared
// whether the post succeeds or throws.
void TcxCustomDataController::Post(bool AForce) {
  TcxDataListenerLink* link = CreateListenerLink();
  try {
    CheckFocusingAfterFilter = true;
    if (Provider()->IsEditing()) Provider()->Post(AForce);
  } catch (...) {
    if (link->Ref) Provider()->InsertedRecordIndex = -1;
    FreeListenerLink(link);
    throw;
  }
  if (link->Ref) Provider()->InsertedRecordIndex = -1;
  FreeListenerLink(link);
}

// Cancelling can remove an inserted row, so the old focused row is limited to the last row that is
// left. With 5 rows left, row 5 becomes 4; in an empty view the result is -1. The flag ignores
// calls that come back in while cancelling.
void TcxCustomDataController::Cancel() {
  if (FCancelling) return;
  TcxFlagScope guard(FCancelling, true);
  Integer r = GetFocusedRowIndex();
  if (Provider()->IsEditing()) Provider()->Cancel();
  r = std::min(r, GetRowCount() - 1);
  if (!DataControllerInfo()->InCanFocus()) ChangeFocusedRowIndex(r);
}

// A focused group row deletes the records beneath it, a data row deletes just its own record.
// BeginDeleting and EndDeleting stay paired when a delete throws.
void TcxCustomDataController::DeleteFocused() {
  const Integer row = GetFocusedRowIndex();
  if (row < 0 || !Provider()->CanDelete()) return;
  Provider()->BeginDeleting();
  try {
    const TcxRowInfo info = GetRowInfo(row);
    // Levels below the number of grouping items belong to group rows.
    if (info.Level < FGroups->GroupingItemCount()) {
      std::vector<Integer> list;
      FGroups->AddRecordsOfRow(list, row);
      DeleteRecordList(list);
    } else {
      DeleteFocusedRecord();
    }
    ClearSelection();
  } catch (...) {
    Provider()->EndDeleting();
    throw;
  }
  Provider()->EndDeleting();
}

void TcxCustomDataController::DeleteSelection() {
  if (GetSelectedCount() == 0 || !Provider()->CanDelete()) return;
  Provider()->BeginDeleting();
  try {
    if (IsSingleSelect())
      DeleteFocusedRecord();
    else
      Provider()->DeleteSelection();
  } catch (...) {
    Provider()->EndDeleting();
    throw;
  }
  Provider()->EndDeleting();
}

// Corrects NearestRecordIndex, the record to focus afterwards, before the delete shifts the
// records. With record 4 focused and 5 as the nearest, 5 becomes 4, which is where that record
// will be.
void TcxCustomDataController::DeleteFocusedRecord() {
  const Integer focused = GetFocusedRecordIndex();
  if (NearestRecordIndex >= focused && NearestRecordIndex != -1 && focused >= 0) --NearestRecordIndex;
  try {
    Provider()->DeleteFocused();
  } catch (...) {
    // The delete failed, so focus should return to the record it was on.
    NearestRecordIndex = focused;
    throw;
  }
}

// Sorts the list in place and removes duplicates. The search below needs the order, and a
// duplicate would be counted twice.
void TcxCustomDataController::DeleteRecordList(std::vector<Integer>& AList) {
  std::sort(AList.begin(), AList.end());
  AList.erase(std::unique(AList.begin(), AList.end()), AList.end());
  const Integer focused = GetFocusedRecordIndex();
  if (NearestRecordIndex != -1) {
    const Integer n = NearestRecordIndex;
    // Subtracts the number of deleted records at or before n. For the list 2, 5, 9 and n = 6 that
    // is two, giving 4. If n itself is deleted, the result is the kept record before it, or -1 if
    // there is none.
    NearestRecordIndex -= Integer(std::upper_bound(AList.begin(), AList.end(), n) - AList.begin());
  }
  try {
    Provider()->DeleteRecords(AList);
  } catch (...) {
    NearestRecordIndex = focused;
    throw;
  }
}

// Without a nearest record the last row gets the focus, provided that no lock is held and nothing
// else has taken it. A nearest index past the end is ignored.
void TcxCustomDataController::RestoreFocusAfterDelete() {
  if (NearestRecordIndex == -1) {
    if (GetLockCount() == 0 && GetFocusedRecordIndex() == -1 && GetRowCount() > 0)
      ChangeFocusedRowIndex(GetRowCount() - 1);
  } else if (NearestRecordIndex < GetRecordCount()) {
    ChangeFocusedRecordIndex(NearestRecordIndex);
  }
}

void TcxCustomDataController::PostEditingData() { Provider()->PostEditingData(); }

// A field may allow changes without a source even if the provider does not allow modifying. The
// provider still has the last word on whether editing can start on the target record.
bool TcxCustomDataController::CanEditItem(Integer AItem) {
  CheckItemRange(AItem);
  TcxCustomDataField* f = FieldOfItemIndex(AItem);
  if (!Provider()->CanModify() && !f->CanModifyWithoutSource()) return false;
  return Provider()->CanInitEditing(GetEditingRecordIndex());
}

// A focused new item row in which no insert has begun has no values yet, so it reads as Null
// instead of showing what its internal record holds.
Variant TcxCustomDataController::GetEditValue(Integer AItem, Integer ASource) {
  CheckItemRange(AItem);
  if (FUseNewItemRowForEditing && FNewItemRowFocused && GetFocusedRecordIndex() < 0 && !Provider()->IsInserting())
    return Variant::Null();
  Variant v;
  Provider()->GetEditValue(GetEditingRecordIndex(), FieldOfItemIndex(AItem), v, ASource);
  return v;
}

// Returns false without a change when the item cannot be edited. With immediate posting, the
// accepted value is posted before the method returns.
bool TcxCustomDataController::SetEditValue(Integer AItem, const Variant& AValue, Integer ASource) {
  if (!CanEditItem(AItem)) return false;
  const bool ok = Provider()->SetEditValue(GetEditingRecordIndex(), FieldOfItemIndex(AItem), ASource, AValue);
  if (ok && IsImmediatePost()) Post(false);
  return ok;
}

// A record already being edited wins over the focus; otherwise this is the record an edit would
// start on.
Integer TcxCustomDataController::GetEditingRecordIndex() {
  const Integer e = Provider()->EditingRecordIndex();
  return e != cxNullEditingRecord ? e : GetEditingTargetRecord();
}

// Answers with the new item record while its row is focused and no normal record is, else with the
// focused row's record. cxNullEditingRecord means there is no target.
Integer TcxCustomDataController::GetEditingTargetRecord() {
  if (FNewItemRowFocused && GetFocusedRecordIndex() < 0) return GetNewItemRecordIndex();
  const Integer row = GetFocusedRowIndex();
  if (row < 0) return cxNullEditingRecord;
  return GetRowInfo(row).RecordIndex;
}

// Acquires the record on first use. Zero means none, and StorageCleared sets it back to 0, so ask
// for the index again after the storage was cleared instead of keeping it.
Integer TcxCustomDataController::GetNewItemRecordIndex() {
  if (FNewItemRecordIndex == 0) FNewItemRecordIndex = FStorage->AcquireInternalRecord();
  return FNewItemRecordIndex;
}

// Insert hides edit, so the two bits do not appear together. The changing and modified bits are
// reported only next to one of them.
Byte TcxCustomDataController::GetEditState() {
  Byte s = 0;
  TcxCustomDataProvider* p = Provider();
  if (p->IsInserting())
    s |= dceInsert;
  else if (p->IsEditing())
    s |= dceEdit;
  if (s) {
    if (p->IsChanging()) s |= dceChanging;
    if (p->IsModified()) s |= dceModified;
  }
  return s;
}

Byte TcxCustomDataController::GetEditOperations() {
  Byte s = 0;
  TcxCustomDataProvider* p = Provider();
  if (p->CanAppend()) s |= dceopAppend;
  if (p->CanDelete()) s |= dceopDelete;
  if (p->CanModify()) s |= dceopEdit;
  if (p->CanInsert()) s |= dceopInsert;
  if (!p->SourceIsOpen() || p->IsSyncMode()) s |= dceopShowEditor;
  return s;
}

bool TcxCustomDataController::IsEditing() {
  return (GetEditState() & (dceInsert | dceEdit)) != 0 && Provider()->EditingRecordIndex() != cxNullEditingRecord;
}

// Without an open source, the edit in progress is posted before the focus goes to another record.
// The result is true even so.
bool TcxCustomDataController::CanFocusRecord(Integer ARecord) {
  if (!Provider()->SourceIsOpen() && Provider()->IsEditing() && ARecord != Provider()->EditingRecordIndex())
    Post(false);
  return true;
}

// Called before the sort order or grouping changes, so that a pending edit is stored while its row
// is still in place.
void TcxCustomDataController::CheckBeforeSorting() { Post(false); }

// ---------------------------------------------------------------------------
// Locks and loading

void TcxCustomDataController::BeginUpdate() { DataControllerInfo()->LockUpdates(); }

// CheckChanges does nothing while outer locks remain, so nested pairs deliver their changes at the
// outermost EndUpdate.
void TcxCustomDataController::EndUpdate() {
  DataControllerInfo()->UnlockUpdates();
  CheckChanges();
}

Integer TcxCustomDataController::GetLockCount() const { return FInfo ? FInfo->LockCount() : 0; }

// Takes a snapshot for the outermost call and holds one update lock until the matching
// EndFullUpdate. Nested calls merely count.
void TcxCustomDataController::BeginFullUpdate() {
  if (FFullUpdateLockCount++ == 0) {
    LockUpdate();
    FSaveObject = std::make_unique<TcxSaveObject>();
    FSaveObject->TakeSnapshot(this);
  }
}

// The snapshot is applied while the lock is still held, so observers do not see the state in
// between. It is freed before unlocking on both paths, because unlocking can run handlers.
void TcxCustomDataController::EndFullUpdate() {
  if (--FFullUpdateLockCount != 0) return;
  try {
    if (FSaveObject) FSaveObject->ApplySnapshot(this);
  } catch (...) {
    FSaveObject.reset();
    UnlockUpdate();
    throw;
  }
  FSaveObject.reset();
  UnlockUpdate();
}

void TcxCustomDataController::BeginGridModeLock() {
  ++FGridModeLockCount;
  Provider()->EnterLocate();
}

void TcxCustomDataController::EndGridModeLock() {
  --FGridModeLockCount;
  Provider()->LeaveLocate();
}

// Fields are rebuilt first, so the master is told about a detail that already has its new
// structure.
void TcxCustomDataController::ActiveChanged(bool AActive) {
  FActive = AActive;
  RefreshItemFields(Provider()->HasData());
  NotifyMasterOfChange();
}

void TcxCustomDataController::LayoutChanged(Integer) { RefreshItemFields(Provider()->HasData()); }

// Rebuilds the fields from the source, loads the records and refreshes the rows under one lock.
// Without a source, or when the provider cannot build fields and AForce is false, only the rows
// are refreshed.
void TcxCustomDataController::UpdateStructure(bool AForce) {
  LockUpdate();
  try {
    if (HasDataSource() && (AForce || Provider()->CanBuildFields())) {
      // While field updates are locked the rebuild is just marked as pending and no data is
      // loaded.
      if (FUpdateFieldsLockCount > 0) {
        FUpdateFieldsPending = true;
      } else {
        if (!(Provider()->InGridModeUpdate() && (Provider()->IsInserting() || FFields->FieldDestroyed)))
          UpdateFields();
        // A set StructureChanged means that CheckChanges will rebuild again after unlocking, so
        // loading now would be wasted work.
        if (!StructureChanged) LoadStorage();
      }
    }
    DataControllerInfo()->RecordsChanged();
  } catch (...) {
    UnlockUpdate();
    throw;
  }
  UnlockUpdate();
}

// Updating one field can destroy others, which moves the list under the loop. The walk then starts
// again from the beginning, and the Processed marks keep finished fields from being updated twice.
void TcxCustomDataController::UpdateFields() {
  for (Integer i = 0; i < FFields->Count(); ++i) FFields->Items(i)->Processed = false;
  bool again = true;
  while (again) {
    again = false;
    FFields->FieldDestroyed = false;
    for (Integer i = 0; i < FFields->Count(); ++i) {
      TcxCustomDataField* f = FFields->Items(i);
      if (f->Processed) continue;
      f->Processed = true;
      UpdateField(f);
      if (FFields->FieldDestroyed) {
        again = true;
        break;
      }
    }
  }
}

// Refills the storage from the source, then has the rows, bookmark and focus follow. Smart loading
// keeps the stored records and skips the refill. A pattern controller is cleared but reads no
// records of its own.
void TcxCustomDataController::LoadStorage() {
  if (!IsSmartLoad()) FStorage->ClearAll(true);
  if (Provider()->HasData() && !IsSmartLoad()) {
    if (!IsPattern()) {
      TcxCustomDataProvider* p = Provider();
      if (IsGridMode()) {
        FStorage->BeginLoading();
        p->LoadGridModeBuffer();
        FStorage->EndLoading();
      } else {
        // Reading moves the source's current record, so notifications stay locked from saving the
        // position until it is restored. The catch block releases the lock as well.
        p->LockNotifications();
        try {
          SaveSourcePosition();
          p->MoveToFirst();
          // Moving the source may have recreated its fields; the links must be renewed before a
          // record is read through them.
          if (p->FieldsRecreated) UpdateFields();
          BeginLoadRecords();
          if (IsProviderMode()) {
            p->LoadFromSource();
          } else if (!p->LoadAllRecords()) {
            std::unique_ptr<TcxValueDefReader> reader(p->CreateValueReader());
            while (!p->SourceAtLast()) {
              AddRecordFromReader(reader.get());
              p->MoveToNext();
            }
          }
          EndLoadRecords();
          RestoreSourcePosition();
        } catch (...) {
          p->UnlockNotifications();
          throw;
        }
        p->UnlockNotifications();
      }
    }
    // The flag stays set while the rows are rebuilt and the focus is restored, so code reached
    // from here can tell loading from an ordinary change.
    TcxFlagScope loading(LoadingStorage, true);
    DataControllerInfo()->RecordsChanged();
    CheckBookmark(-1);
    RestoreFocus();
  }
  AddChanges(ccData);
  AfterLoad();
}

void TcxCustomDataController::AfterLoad() { AfterLoadStorage(); }

// Rebuilds everything that depends on the kind of data source. Editing is reset before the storage
// is cleared, because the edited record would vanish under it.
void TcxCustomDataController::RecreateStructure() {
  LockUpdate();
  try {
    Provider()->ResetEditing();
    if (!UsesOwnStorage() || !IsProviderMode()) FStorage->ClearAll(true);
    ClearBookmark();
    DataControllerInfo()->RecordsChanged();
    // In provider and grid mode the values stay with the source, so the storage is told to keep
    // only those that must be stored.
    FStorage->SetOnlyStoredValues(IsProviderMode() || IsGridMode());
    FStorage->SetUsesRecordIds(UsesOwnStorage() && UsesRecordIDs());
    // The internal integer field for record handles exists in provider mode alone. The member is
    // cleared before the delete, so it does not point to a field that is being destroyed.
    if (!IsProviderMode()) {
      if (FRecordHandlesField) {
        TcxCustomDataField* f = FRecordHandlesField;
        FRecordHandlesField = nullptr;
        delete f;
      }
    } else if (!FRecordHandlesField) {
      FRecordHandlesField = CreateInternalField();
      FRecordHandlesField->SetValueTypeClass(TcxIntegerValueType::Class());
    }
    LayoutChanged(2);
  } catch (...) {
    UnlockUpdate();
    throw;
  }
  UnlockUpdate();
}

void TcxCustomDataController::CheckGridModeChange() {
  // A grouped view needs every record, so a source shown as a window of
  // records loads them all while grouping levels exist.
  TcxCustomDataProvider* p = Provider();
  const bool was = p->GridModeActive();
  p->LoadAllNeeded = DataControllerInfo()->GroupingList()->Count() > 0;
  if (p->GridModeActive() != was) RecreateStructure();
}

// A pattern has no records to reload; the details built from it are cleared through the root
// controller. Other controllers just mark their data as changed.
void TcxCustomDataController::ReloadData() {
  if (IsDestroying()) return;
  if (IsPatternController() && FMasterRelation) {
    GetRootController()->ClearDetailsOfRelation(FMasterRelation->Item());
    return;
  }
  AddChanges(ccData);
}

Integer TcxCustomDataController::AddRecordFromReader(TcxValueDefReader* AReader) {
  const Integer r = FStorage->AddRecord();
  LoadRecordFromProvider(r, AReader);
  RecordRead(r);
  return r;
}

void TcxCustomDataController::LoadRecordFromProvider(Integer ARecord, TcxValueDefReader* AReader) {
  FStorage->LoadRecord(ARecord, AReader);
}

void TcxCustomDataController::RecordRead(Integer ARecord) { Provider()->RecordWasRead(ARecord); }

// Writes a stored value back to the source, followed by its display text if the field stores one.
// Internal fields and fields without stored values are skipped.
void TcxCustomDataController::CopyValueToSource(Integer ARecord, TcxCustomDataField* AField) {
  if (AField->IsInternalField() || !AField->ValueDef()) return;
  Provider()->SourceSetValue(ARecord, AField, FStorage->ValueAt(ARecord, AField->ValueDef()));
  if (AField->TextStored())
    Provider()->SetDisplayText(ARecord, AField, FStorage->DisplayTextAt(ARecord, AField->ValueDef()));
}

void TcxCustomDataController::FieldNotification(TComponent* AComponent) { FFields->ComponentRemoved(AComponent); }

TComponent* TcxCustomDataController::Notifier() const { return FNotifier.get(); }

void TcxCustomDataController::ProviderScrolled(Integer) { DataControllerInfo()->TakeFocusFromController(); }

void TcxCustomDataController::CheckFocusing(bool AForce) {
  if (AForce) DataControllerInfo()->TakeFocusFromController();
  if (GetFocusedRowIndex() == -1 && GetRowCount() > 0) CheckFocusedRow();
}

// Delivers what was held back while the owner was loading, such as the data change that
// NotifyDataChanged put aside.
void TcxCustomDataController::Loaded() {
  if (FDataChangedPending) NotifyDataChanged();
  if (AfterSummaryPending) Summary()->DoAfterSummary();
}

// The storage has freed its internal records, so the indexes remembered for the saved record and
// the new item record no longer name anything.
void TcxCustomDataController::StorageCleared() {
  if (FProvider) FProvider->ClearSavedRecordIndex();
  FNewItemRecordIndex = 0;
}

// During destruction the parts that hold field pointers are already gone or about to go, so there
// is nothing to clean up.
void TcxCustomDataController::FieldRemoved(TcxCustomDataField* AField) {
  if (FDestroying) return;
  BeforeFieldRemove(AField);
}

// Clears the pointers to the field kept by relations, filters, summary, engine, incremental
// filter, summary sorting and search. A new member that stores a field pointer needs a line here
// too, or it will dangle after the field is deleted.
void TcxCustomDataController::BeforeFieldRemove(TcxCustomDataField* AField) {
  if (AField == FRecordHandlesField) FRecordHandlesField = nullptr;
  if (FRelations) FRelations->RemoveField(AField);
  for (TcxDataFilterCriteria* f : FExtraFilters) f->RemoveItemByField(AField);
  if (FFilter) FFilter->RemoveItemByField(AField);
  if (FSummary) FSummary->ForgetField(AField);
  if (FInfo) FInfo->RemoveFieldReferences(AField);
  if (AField == FIncrementalFilterField) ResetIncrementalFilter();
  if (AField == FSortingBySummaryField) FSortingBySummaryField = nullptr;
  if (AField == FSearchField) {
    if (FSearch) FSearch->Cancel();
    FSearchField = nullptr;
  }
}

// Notes one change, lets the engine react and tries to notify. Under a lock, changes are merged:
// values of items 2 and 5 changed in record 7 become one dcRecord for record 7, and changes in two
// different records become dcAll.
void TcxCustomDataController::DataChanged(Integer AKind, Integer AItemIndex, Integer ARecord) {
  // An FDataChangeRecord of -1 normally means that nothing is pending, but the new item record can
  // itself have the index -1. The second half detects that case.
  const bool pending = FDataChangeRecord != -1 || (FUseNewItemRowForEditing && FDataChangeRecord == FNewItemRecordIndex &&
                                                    FNewItemRecordIndex != 0);
  if (pending && ARecord != FDataChangeRecord)
    FDataChangeKind = dcAll;
  else if (AKind != dcValue || FDataChangeItem == -1 || AItemIndex == FDataChangeItem)
    FDataChangeKind = AKind;
  else {
    FDataChangeKind = dcRecord;
    AItemIndex = -1;
  }
  FDataChangeItem = AItemIndex;
  FDataChangeRecord = ARecord;
  // UpdateStructure reloads and ends by refreshing the rows itself, so RecordsChanged is called
  // directly for the other kinds only.
  if (AKind == dcAll) {
    UpdateStructure(false);
  } else {
    if (AKind == dcInserted || AKind == dcDeleted) DataControllerInfo()->NoteRowsMoved(false);
    DataControllerInfo()->RecordsChanged();
  }
  NotifyMasterOfChange();
  CheckChanges();
}

// ---------------------------------------------------------------------------
// Rows and focus

Integer TcxCustomDataController::GetRowCount() const { return FInfo ? FInfo->RowCount() : 0; }

TcxRowInfo TcxCustomDataController::GetRowInfo(Integer ARow) const {
  if (!FInfo) cxDataControllerError(cxSDataRowIndexError);
  return FInfo->RowInfo(ARow);
}

Integer TcxCustomDataController::GetRowIndexByRecordIndex(Integer ARecord, bool AMakeVisible) {
  CheckRecordRange(ARecord);
  return DataControllerInfo()->RowOfRecord(ARecord, AMakeVisible);
}

Integer TcxCustomDataController::GetNearestRowIndex(Integer ARow) const {
  return FInfo ? FInfo->NearestRow(ARow) : -1;
}

Integer TcxCustomDataController::GetFilteredRecordCount() const { return FInfo ? FInfo->RecordListCount() : 0; }

Integer TcxCustomDataController::GetFilteredRecordIndex(Integer AIndex) const {
  if (!FInfo || AIndex < 0 || AIndex >= FInfo->RecordListCount()) return -1;
  return FInfo->RecordAt(AIndex);
}

Integer TcxCustomDataController::GetFilteredIndexOfRecord(Integer ARecord) const {
  return FInfo ? FInfo->RecordListIndexOf(ARecord) : -1;
}

Integer TcxCustomDataController::GetFocusedRowIndex() const { return FInfo ? FInfo->FocusedRowIndex() : -1; }

Integer TcxCustomDataController::GetFocusedRecordIndex() const { return FInfo ? FInfo->FocusedRecordIndex() : -1; }

Integer TcxCustomDataController::GetLastRowRecordIndex() const {
  const Integer n = GetRowCount();
  return n == 0 ? -1 : GetRowInfo(n - 1).RecordIndex;
}

// Returns false only when a move is refused in sync mode. True does not prove that the focus
// reached ARow, so callers that care compare the focused row afterwards, as FocusSelectedRow does.
bool TcxCustomDataController::ChangeFocusedRowIndex(Integer ARow) {
  TcxCustomDataProvider* p = Provider();
  if (p->IsSyncMode() && !p->IsInserting() && ARow != GetFocusedRowIndex() && !CanFocusedRowChange()) return false;
  // Edits open in detail views are posted before the master row loses the focus.
  if (ARow != GetFocusedRowIndex()) PostDetailEdits();
  DataControllerInfo()->ChangeFocusedRowLocked(ARow);
  return true;
}

// A negative record removes the focus. Otherwise the record's row is made visible first, which may
// involve expanding the groups around it.
bool TcxCustomDataController::ChangeFocusedRecordIndex(Integer ARecord) {
  return ChangeFocusedRowIndex(ARecord < 0 ? -1 : GetRowIndexByRecordIndex(ARecord, true));
}

// Leaves the focus alone while the new item row is active, because that row counts as focused
// although the row index is -1.
void TcxCustomDataController::CheckFocusedRow() {
  if (GetFocusedRowIndex() == -1 && !IsNewItemRowActive()) ChangeFocusedRowIndex(0);
}

void TcxCustomDataController::GotoFirst() {
  if (IsGridMode()) Provider()->MoveToFirst(); else ChangeFocusedRowIndex(0);
}

void TcxCustomDataController::GotoLast() {
  if (IsGridMode()) Provider()->MoveToLast(); else ChangeFocusedRowIndex(GetRowCount() - 1);
}

void TcxCustomDataController::GotoNext() {
  if (IsGridMode()) Provider()->MoveToNext(); else ChangeFocusedRowIndex(GetFocusedRowIndex() + 1);
}

// Limited to 0 because -1 would remove the focus. With nothing focused, -2 also becomes 0, the
// first row.
void TcxCustomDataController::GotoPrev() {
  if (IsGridMode()) Provider()->MoveToPrior(); else ChangeFocusedRowIndex(std::max(GetFocusedRowIndex() - 1, 0));
}

// Only the lower end is limited here: from row 2 a distance of -5 gives -3 and thus row 0.
void TcxCustomDataController::MoveBy(Integer ADistance) {
  if (IsGridMode())
    Provider()->MoveBy(ADistance);
  else
    ChangeFocusedRowIndex(std::max(GetFocusedRowIndex() + ADistance, 0));
}

void TcxCustomDataController::Scroll(Integer ADistance) {
  if (IsGridMode()) Provider()->ScrollBy(ADistance);
}

// FProvider can be used without a check, since IsGridMode is true only if it exists. Outside grid
// mode an empty view is at its beginning and at its end at once.
bool TcxCustomDataController::IsBOF() const {
  if (IsGridMode()) return FProvider->SourceAtFirst();
  return GetRowCount() == 0 || GetFocusedRowIndex() == 0;
}

bool TcxCustomDataController::IsEOF() const {
  if (IsGridMode()) return FProvider->SourceAtLast();
  return GetRowCount() == 0 || GetFocusedRowIndex() == GetRowCount() - 1;
}

bool TcxCustomDataController::FocusSelectedRow(Integer AIndex) {
  const Integer row = GetSelectedRowIndex(AIndex);
  if (row < 0) return false;
  ChangeFocusedRowIndex(row);
  return GetFocusedRowIndex() == row;
}

// Counts are read again on each pass, so a callback that removes rows shortens the walk. Selected
// entries without a valid row are passed over.
void TcxCustomDataController::ForEachRow(bool ASelectedOnly, const TcxForEachRowProc& AProc) {
  if (ASelectedOnly) {
    for (Integer i = 0; i < GetSelectedCount(); ++i) {
      const Integer row = GetSelectedRowIndex(i);
      if (row >= 0 && row < GetRowCount()) AProc(row, GetRowInfo(row));
    }
  } else {
    for (Integer row = 0; row < GetRowCount(); ++row) AProc(row, GetRowInfo(row));
  }
}

// Moves the focus between the normal rows and the new item row. Entering removes the normal row
// focus, since the new item row has no row index; leaving posts the edit unless the owner is being
// destroyed.
void TcxCustomDataController::SetNewItemRowFocused(bool Value) {
  if (FNewItemRowFocused != Value) {
    TcxUpdateScope lock(this);
    if (Value)
      DataControllerInfo()->ChangeFocusedRow(-1, false);
    else if (!IsOwnerDestroying())
      Post(false);
    DataControllerInfo()->NoteRowsMoved(true);
    DataControllerInfo()->AddChanges(dcicFocusMoved);
    // Changed last, so that during Post the queries GetEditingTargetRecord and IsNewItemRowActive
    // still answer for the new item row.
    FNewItemRowFocused = Value;
  }
  // Outside the block above, so the update scope has ended. It also runs when the flag did not
  // change, which starts an insert on a repeated call if none is open.
  if ((FOptions & dcoInsertOnNewItemRowFocusing) && IsNewItemRowActive() && !Provider()->IsInserting()) Insert();
}

// Drops the flag without posting or moving the focus. Changed makes the next NotifyFocusChanged
// report to the control even if no record was or is focused.
void TcxCustomDataController::ResetNewItemRowFocus() {
  if (!FNewItemRowFocused) return;
  FNewItemRowFocused = false;
  DataControllerInfo()->PrevFocus()->Changed = true;
}

bool TcxCustomDataController::IsNewItemRowActive() const {
  return FNewItemRowFocused && FUseNewItemRowForEditing && GetFocusedRecordIndex() < 0;
}

// ---------------------------------------------------------------------------
// Selection

void TcxCustomDataController::SetMultiSelect(bool Value) {
  if (FMultiSelect == Value) return;
  FMultiSelect = Value;
  if (!Value) ClearSelection();
}

// In single selection nothing is stored: the selection is the focused row if FFocusedSelected is
// set, so the count is 0 or 1.
Integer TcxCustomDataController::GetSelectedCount() const {
  if (FMultiSelect) return FInfo ? FInfo->SelectedCount() : 0;
  return FFocusedSelected && GetFocusedRowIndex() != -1 ? 1 : 0;
}

Integer TcxCustomDataController::GetSelectedRowIndex(Integer AIndex) const {
  if (FMultiSelect) {
    if (!FInfo || AIndex < 0 || AIndex >= FInfo->SelectedCount()) return -1;
    return FInfo->SelectedRow(AIndex);
  }
  return AIndex == 0 && FFocusedSelected ? GetFocusedRowIndex() : -1;
}

bool TcxCustomDataController::IsRowSelected(Integer ARow) const {
  if (FMultiSelect) return FInfo && FInfo->IsRowSelected(ARow);
  return FFocusedSelected && ARow != -1 && ARow == GetFocusedRowIndex();
}

void TcxCustomDataController::ChangeRowSelection(Integer ARow, bool ASelect) {
  if (!FMultiSelect) return;
  TcxUpdateScope lock(this);
  DataControllerInfo()->SetRowSelected(ARow, ASelect);
}

void TcxCustomDataController::ClearSelection() {
  TcxUpdateScope lock(this);
  DataControllerInfo()->EmptySelection();
}

// Takes the ends in either order and includes both. It adds to the present selection and does
// nothing in single selection.
void TcxCustomDataController::SelectRows(Integer AFrom, Integer ATo) {
  if (!FMultiSelect) return;
  if (AFrom > ATo) std::swap(AFrom, ATo);
  TcxUpdateScope lock(this);
  for (Integer r = AFrom; r <= ATo; ++r) DataControllerInfo()->SetRowSelected(r, true);
}

void TcxCustomDataController::SelectAll() {
  if (GetRowCount() > 0) SelectRows(0, GetRowCount() - 1);
}

void TcxCustomDataController::SelectFocusedOnly() {
  if (!FMultiSelect) return;
  TcxUpdateScope lock(this);
  ClearSelection();
  if (GetFocusedRowIndex() != -1) ChangeRowSelection(GetFocusedRowIndex(), true);
}

void TcxCustomDataController::SetSelectionAnchor(Integer ARow) {
  DataControllerInfo()->CheckRow(ARow);
  DataControllerInfo()->Selection()->AnchorRowIndex = ARow;
}

Integer TcxCustomDataController::GetSelectionAnchorRowIndex() const {
  return FInfo ? FInfo->Selection()->AnchorRowIndex : -1;
}

// Selects from the anchor to ARow, as in range selection with Shift. Without an anchor nothing
// happens.
void TcxCustomDataController::SelectFromAnchor(Integer ARow, bool AKeepSelection) {
  if (!IsSelectionAnchorSet()) return;
  TcxUpdateScope lock(this);
  const Integer anchor = GetSelectionAnchorRowIndex();
  if (!AKeepSelection) ClearSelection();
  // The anchor was read before clearing and is put back here, so the next range starts from the
  // same row whatever clearing did to it.
  DataControllerInfo()->Selection()->AnchorRowIndex = anchor;
  SelectRows(anchor, ARow);
}

// Makes the selection match the focused row, which also becomes the anchor in multiple selection.
// Without a focused row it is just emptied.
void TcxCustomDataController::SyncSelected() {
  TcxUpdateScope lock(this);
  const Integer row = GetFocusedRowIndex();
  if (row == -1) {
    ClearSelection();
    return;
  }
  ClearSelection();
  if (FMultiSelect) {
    DataControllerInfo()->Selection()->AnchorRowIndex = row;
    ChangeRowSelection(row, true);
  }
}

// Switches whether the focused row counts as selected; multiple selection ignores it.
void TcxCustomDataController::SetFocusedSelected(bool Value) {
  if (FMultiSelect || FFocusedSelected == Value) return;
  FFocusedSelected = Value;
  if (GetFocusedRowIndex() != -1) {
    // Makes the next NotifySelectionChanged name the focused row as the earlier selection, so the
    // control repaints it. Switching off at row 4 reports the pair 4 and -1, switching on reports
    // 4 and 4.
    FPrevSelectedCount = 1;
    FPrevSelectedRow = GetFocusedRowIndex();
    AddChanges(ccSelection);
  }
}

TcxDataSelection* TcxCustomDataController::GetSelection() const { return FInfo ? FInfo->Selection() : nullptr; }

// Refreshes the remembered single row after the rows have moved, so a later notification does not
// name a stale row. Other counts hold no row worth correcting.
void TcxCustomDataController::UpdatePrevSelectionInfo() {
  if (FPrevSelectedCount != 1) return;
  FPrevSelectedCount = GetSelectedCount();
  FPrevSelectedRow = FPrevSelectedCount == 1 ? GetSelectedRowIndex(0) : -1;
}

// ---------------------------------------------------------------------------
// Sorting and grouping

void TcxCustomDataController::ChangeSorting(Integer AItem, TcxDataSortOrder AOrder) {
  CheckItemRange(AItem);
  TcxCustomDataField* f = FieldOfItemIndex(AItem);
  if (DataControllerInfo()->SortingList()->OrderOf(f) == AOrder) return;
  CheckBeforeSorting();
  SortingChanged = true;
  TcxUpdateScope lock(this);
  DataControllerInfo()->ApplySortOrder(f, AOrder);
}

void TcxCustomDataController::ClearSorting(bool AKeepGrouping) {
  TcxUpdateScope lock(this);
  DataControllerInfo()->ClearSortOrders(AKeepGrouping);
}

// The sorting list is asked first; a field that is only grouped reports the order of its grouping
// level.
TcxDataSortOrder TcxCustomDataController::GetItemSortOrder(Integer AItem) const {
  TcxCustomDataField* f = FieldOfItemIndex(AItem);
  if (!FInfo) return soNone;
  TcxDataSortOrder o = FInfo->SortingList()->OrderOf(f);
  if (o == soNone) o = FInfo->GroupingList()->OrderOf(f);
  return o;
}

// Sorts again if the item takes part in the order, with -1 standing for all items. The result
// tells whether a refresh was made.
bool TcxCustomDataController::RefreshItemSorting(Integer AItem) {
  const bool r = AItem == -1 || GetItemSortOrder(AItem) != soNone;
  if (r) OptionsChanged();
  return r;
}

// Moves an item into, out of or within the grouping. A negative AGroupIndex takes it out, and an
// index it already has changes nothing.
void TcxCustomDataController::ChangeGroupIndex(Integer AItem, Integer AGroupIndex) {
  CheckItemRange(AItem);
  TcxCustomDataField* f = FieldOfItemIndex(AItem);
  TcxGroupingFieldList* g = DataControllerInfo()->GroupingList();
  const Integer cur = g->IndexOf(f);
  if (cur == AGroupIndex || (cur < 0 && AGroupIndex < 0)) return;
  CheckBeforeSorting();
  TcxUpdateScope lock(this);
  GroupingChanged = true;
  g->SetGroupIndex(f, AGroupIndex);
  // The levels take over the sort directions of their fields, so a column sorted downwards keeps
  // its direction when it is grouped.
  g->CopyOrdersFrom(DataControllerInfo()->SortingList());
  DataControllerInfo()->Selection()->ResetSelection();
}

Integer TcxCustomDataController::GetItemGroupIndex(Integer AItem) const {
  TcxCustomDataField* f = FieldOfItemIndex(AItem);
  return FInfo ? FInfo->GroupingList()->IndexOf(f) : -1;
}

void TcxCustomDataController::ClearGrouping() {
  TcxGroupingFieldList* g = DataControllerInfo()->GroupingList();
  if (g->Count() == 0) return;
  TcxUpdateScope lock(this);
  GroupingChanged = true;
  g->Clear();
  DataControllerInfo()->Selection()->ResetSelection();
}

void TcxCustomDataController::FullExpand() {
  TcxUpdateScope lock(this);
  DataControllerInfo()->Groups()->SetAllExpanded(true);
  DataControllerInfo()->NoteRevealed();
  DataControllerInfo()->AddChanges(dcicCheckFocusedRow);
}

void TcxCustomDataController::FullCollapse() {
  TcxUpdateScope lock(this);
  DataControllerInfo()->Groups()->SetAllExpanded(false);
  DataControllerInfo()->NoteRevealed();
  DataControllerInfo()->AddChanges(dcicCheckFocusedRow);
}

// Expands or collapses a group row, with its subgroups if ARecursive is set. A data row has no
// group and is ignored, as is a state that is already there.
void TcxCustomDataController::ChangeExpanding(Integer ARow, bool AExpanded, bool ARecursive) {
  TcxCustomDataControllerInfo* info = DataControllerInfo();
  info->CheckRow(ARow);
  TcxDataGroups* groups = info->Groups();
  Integer nearest;
  const Integer g = groups->GroupOfRow(ARow, nearest);
  if (g < 0) return;
  TcxUpdateScope lock(this);
  bool changed = false;
  const Integer level = groups->Items(g).Level;
  for (Integer i = g; i < groups->Count(); ++i) {
    // Subgroups directly follow their parent with a higher level, so the first group of the same
    // or a lower level ends the branch. With levels 0, 1, 1, 0, starting at the first touches
    // three groups.
    if (i > g && groups->Items(i).Level <= level) break;
    if (i > g && !ARecursive) break;
    if (groups->Items(i).Expanded != AExpanded) {
      groups->Items(i).Expanded = AExpanded;
      changed = true;
    }
  }
  if (!changed) return;
  // The flags were written directly, so the row positions must be worked out again before the view
  // is used.
  groups->RecomputeRowIndexes();
  info->NoteRevealed();
  info->AddChanges(dcicCheckFocusedRow);
}

// Sent at once, past FChanges and the update locks, because the control must hear of it before the
// grouping changes.
void TcxCustomDataController::NotifyGroupingChanging() {
  TcxGroupingChangingInfo info;
  if (OnUpdateControl) {
    TcxFlagScope n(FNotifying, true);
    UpdateControl(&info);
  }
}

// Passing -1 switches sorting by summary off. While the owner is being destroyed the field is
// stored but nothing is announced.
void TcxCustomDataController::SetSortingBySummaryItemIndex(Integer AItem) {
  TcxCustomDataField* f = nullptr;
  if (AItem != -1) f = FieldOfItemIndex(AItem);
  if (f == FSortingBySummaryField) return;
  FSortingBySummaryField = f;
  if (!IsOwnerDestroying()) {
    SortingBySummaryChanged = true;
    AddChanges(ccSorting);
  }
}

Integer TcxCustomDataController::GetSortingBySummaryItemIndex() const {
  return FSortingBySummaryField ? ItemIndexOfField(FSortingBySummaryField) : -1;
}

// ---------------------------------------------------------------------------
// Filtering

void TcxCustomDataController::FilterChanged() {
  CheckFocusingAfterFilter = true;
  Cancel();
  OptionsChanged();
  CheckBookmark(-1);
  UpdatePrevSelectionInfo();
}

// Setting no handler where there was none signals nothing, so Assign between two controllers
// without this event causes no extra filtering.
void TcxCustomDataController::SetOnRecordFilter(const TcxDataFilterRecordEvent& Value) {
  const bool had = bool(FOnRecordFilter);
  FOnRecordFilter = Value;
  if (had || Value) Filter()->SignalChanged();
}

bool TcxCustomDataController::FilterRecordByEvent(Integer ARecord) {
  bool accept = true;
  if (FOnRecordFilter) FOnRecordFilter(this, ARecord, accept);
  return accept;
}

// The controller owns the criteria returned here; the destructor deletes it, and removed fields
// are dropped from it.
TcxDataFilterCriteria* TcxCustomDataController::CreateFilterCriteria() {
  TcxDataFilterCriteria* f = CreateFilter();
  FExtraFilters.push_back(f);
  return f;
}

// Filters as the user types and returns the first matching record, or -1 if nothing matches. An
// empty text keeps the field but filters nothing, see HasIncrementalFilter.
Integer TcxCustomDataController::SetIncrementalFilter(Integer AItem, const String& AText) {
  CheckItemRange(AItem);
  FIncrementalFilterField = FieldOfItemIndex(AItem);
  FIncrementalFilterText = AText;
  OptionsChanged();
  return GetFilteredRecordCount() > 0 ? GetFilteredRecordIndex(0) : -1;
}

// The rows are rebuilt only if a filter was set and neither controller nor owner is going away.
void TcxCustomDataController::ResetIncrementalFilter() {
  const bool had = FIncrementalFilterField != nullptr;
  FIncrementalFilterField = nullptr;
  FIncrementalFilterText.clear();
  if (had && !IsOwnerDestroying() && !FDestroying) OptionsChanged();
}

bool TcxCustomDataController::HasIncrementalFilter() const {
  return FIncrementalFilterField != nullptr && !FIncrementalFilterText.empty();
}

Integer TcxCustomDataController::IncrementalFilterItemIndex() const { return ItemIndexOfField(FIncrementalFilterField); }

bool TcxCustomDataController::ChangeIncrementalFilterText(const String& AText) {
  if (!FIncrementalFilterField || AText == FIncrementalFilterText) return false;
  SetIncrementalFilter(ItemIndexOfField(FIncrementalFilterField), AText);
  return true;
}

// Needs an incremental filter field, so test HasIncrementalFilter before calling. The display text
// is compared, not the stored value.
bool TcxCustomDataController::MatchesIncrementalFilter(Integer ARecord) {
  return cxTextMatches(GetRecordDisplayText(ARecord, FIncrementalFilterField), FIncrementalFilterText, true);
}

// ---------------------------------------------------------------------------
// Searching, locating and comparing

Integer TcxCustomDataController::FindRecordByText(Integer AStartIndex, Integer AItem, bool AForward, bool AWrap,
                                                  bool APartial, const String& AText) {
  const Integer n = GetFilteredRecordCount();
  if (AStartIndex < 0 || AStartIndex >= n) return -1;
  CheckItemRange(AItem);
  auto test = [&](Integer p) { return cxTextMatches(GetDisplayText(GetFilteredRecordIndex(p), AItem), AText, APartial); };
  if (AForward) {
    for (Integer p = AStartIndex; p < n; ++p)
      if (test(p)) return GetFilteredRecordIndex(p);
    if (AWrap)
      for (Integer p = 0; p < AStartIndex; ++p)
        if (test(p)) return GetFilteredRecordIndex(p);
  } else {
    for (Integer p = AStartIndex; p >= 0; --p)
      if (test(p)) return GetFilteredRecordIndex(p);
    if (AWrap)
      for (Integer p = n - 1; p > AStartIndex; --p)
        if (test(p)) return GetFilteredRecordIndex(p);
  }
  return -1;
}

// Looks through the storage, filtered or not, for the first record whose fields equal those of
// ARecord. The way to compare is settled once per field and kept in CompareMode during the loop: 2
// for display text, 1 for values, -1 for direct comparison in storage or source.
Integer TcxCustomDataController::FindRecordByFields(Integer ARecord, const std::vector<TcxCustomDataField*>& AFields) {
  if (AFields.empty()) return -1;
  std::vector<Integer> saved;
  for (TcxCustomDataField* f : AFields) {
    saved.push_back(f->CompareMode);
    // UsesValueCompare returns a settled mode unchanged, so it must be reset before it can be
    // asked afresh.
    f->CompareMode = 0;
    f->CompareMode = UsesValueCompare(f) ? (IsSortedByDisplayText(f) ? 2 : 1) : -1;
  }
  auto restore = [&] {
    for (size_t i = 0; i < AFields.size(); ++i) AFields[i]->CompareMode = saved[i];
  };
  Integer found = -1;
  try {
    for (Integer r = 0; r < GetRecordCount() && found < 0; ++r) {
      bool equal = true;
      for (TcxCustomDataField* f : AFields)
        if (CompareRecords(r, ARecord, f) != 0) {
          equal = false;
          break;
        }
      if (equal) found = r;
    }
  } catch (...) {
    restore();
    throw;
  }
  // Both ways out put the old modes back, because sorting reads the same member.
  restore();
  return found;
}

// Binary search over the filtered list, which must already be sorted by at least the first
// AFieldCount sort fields. If several records match, it returns one of them, not necessarily the
// first.
Integer TcxCustomDataController::FindRecordBySortedFields(Integer ARecord, Integer AFieldCount) {
  TcxCustomDataControllerInfo* info = DataControllerInfo();
  Integer lo = 0, hi = info->RecordListCount() - 1;
  const Integer count = std::min(AFieldCount, info->TotalSortingList()->Count());
  while (lo <= hi) {
    const Integer mid = lo + (hi - lo) / 2;
    const Integer r = info->RecordAt(mid);
    int c = 0;
    for (Integer i = 0; i < count && c == 0; ++i) c = info->CompareForGrouping(r, ARecord, i);
    if (c < 0)
      lo = mid + 1;
    else if (c > 0)
      hi = mid - 1;
    else
      return r;
  }
  return -1;
}

// Compares by the options: the locale's collation, with or without case, upper-cased text, or the
// plain Variant order. PrepareFieldSortKeys must build keys that give the same order.
int TcxCustomDataController::CompareTexts(const String& A, const String& B) const {
  const bool ansi = FOptions & dcoAnsiSort, nocase = FOptions & dcoCaseInsensitive;
  if (ansi && nocase) return AnsiCompareText(A, B);
  if (ansi) return AnsiCompareStr(A, B);
  if (nocase) {
    const int c = AnsiUpperCase(A).compare(AnsiUpperCase(B));
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
  }
  return cxVarCompare(Variant(A), Variant(B));
}

void TcxCustomDataController::PrepareFieldSortKeys(TcxCustomDataField* AField) {
  // Texts compared by the locale's collation (or upper-cased) get one sort
  // key per record, so the sort compares keys instead of collating the same
  // texts again and again.
  if (AField->SortKeysValid || OnCompare) return;
  // Without either option texts compare cheaply as they are, so keys would not pay off.
  const bool ansi = FOptions & dcoAnsiSort, nocase = FOptions & dcoCaseInsensitive;
  if (!ansi && !nocase) return;
  const Integer n = GetRecordCount();
  AField->SortKeys.assign(size_t(n), std::string());
  // Stored texts of the storage are read in place (no Variant copies) when
  // the values compared are the stored ones.
  TcxValueDef* def = AField->ValueDef();
  // In provider and grid mode the values come from elsewhere, and mode 2 compares display texts,
  // so both must go through GetComparedValue.
  const bool inPlace = AField->CompareMode == 1 && def && !IsProviderMode() && !IsGridMode() &&
                       def->ValueTypeClass() == TcxStringValueType::Class();
  for (Integer r = 0; r < n; ++r) {
    std::string& key = AField->SortKeys[size_t(r)];
    const String* text = nullptr;
    Variant v;
    if (inPlace) {
      const void* k = nullptr;
      if (!FStorage->GetCompareKey(r, def, k) && k) text = static_cast<const String*>(k);
    } else {
      v = GetComparedValue(r, AField);
      const TVarType t = v.Kind();
      if (!v.IsNull() && !v.IsEmpty()) {
        if (t != varString && t != varOleStr) {
          // Not a text: no key, the record is compared the usual way.
          AField->SortKeys.clear();
          return;
        }
      }
    }
    if (inPlace ? !text : (v.IsNull() || v.IsEmpty())) {
      key.assign(1, '\0');   // sorts first, like Null in the Variant order
      continue;
    }
    String owned;
    if (!inPlace) owned = v.AsString();
    const String& s = inPlace ? *text : owned;
    // The leading byte 1 puts texts, even empty ones, after the single zero byte that stands for
    // Null.
    key.assign(1, '\1');
    if (ansi)
      AppendCollationSortKey(key, s, nocase);
    else
      key += AnsiUpperCase(s);
  }
  // Set only after the last key is built; the early exits above leave the field without usable
  // keys.
  AField->SortKeysValid = true;
}

// Collects a pointer and a null flag per record for direct comparison of stored values. Keys have
// to be built again after the storage changes, since the pointers may then lead nowhere.
void TcxCustomDataController::PrepareFieldCompareKeys(TcxCustomDataField* AField) {
  // Keys point into the record buffers, which stay put while a sort or a
  // group build runs (nothing writes to the storage meanwhile).
  TcxValueDef* def = AField->ValueDef();
  if (AField->CompareKeysValid || !def || IsProviderMode() || IsGridMode()) return;
  const Integer n = GetRecordCount();
  AField->CompareKeys.resize(size_t(n));
  AField->CompareNulls.resize(size_t(n));
  for (Integer r = 0; r < n; ++r) {
    const void* key = nullptr;
    AField->CompareNulls[size_t(r)] = FStorage->GetCompareKey(r, def, key) ? 1 : 0;
    AField->CompareKeys[size_t(r)] = key;
  }
  AField->CompareKeysValid = true;
}

Variant TcxCustomDataController::GetComparedValue(Integer ARecord, TcxCustomDataField* AField) {
  if (AField->CompareMode == 2) return Variant(GetRecordDisplayText(ARecord, AField));
  return GetRecordValue(ARecord, AField);
}

// Tells whether CompareRecords should fetch both values and compare them as Variants or texts. A
// CompareMode other than 0 is an answer settled earlier; 0 means work it out now.
bool TcxCustomDataController::UsesValueCompare(TcxCustomDataField* AField) {
  if (AField->CompareMode != 0) return AField->CompareMode > 0;
  if (AField->Attribute() || NeedsTextCompare(AField) || IsSortedByDisplayText(AField)) return true;
  if (IsProviderMode()) {
    TcxCustomDataSource* s = Provider()->CustomDataSource();
    // The source is told which provider is asking before it is questioned.
    s->SetProvider(Provider());
    return !s->IsCustomCompare();
  }
  return false;
}

bool TcxCustomDataController::NeedsTextCompare(TcxCustomDataField* AField) const {
  if (!(FOptions & (dcoAnsiSort | dcoCaseInsensitive))) return false;
  TcxValueDef* def = AField->ValueDef();
  return def && def->IsTextValued();
}

// An internal find compares values even if the view sorts by display text, and so do fields
// without an item.
bool TcxCustomDataController::IsSortedByDisplayText(TcxCustomDataField* AField) const {
  if (FInternalFind || AField->IsInternalField() || !AField->Item()) return false;
  const Integer i = ItemIndexOfField(AField);
  return i >= 0 && IsItemSortedByDisplayText(i, (FOptions & dcoSortByDisplayText) != 0);
}

bool TcxCustomDataController::IsItemComparedByText(Integer AItem) {
  if (IsItemSortedByDisplayText(AItem, true)) return true;
  TcxValueDef* def = FieldOfItemIndex(AItem)->ValueDef();
  return (FOptions & dcoAnsiSort) && def && def->IsTextValued();
}

// Turns the sign round for descending order: a result of -1 becomes 1 and equal records stay 0.
int TcxCustomDataController::CompareRecordsBySortInfo(Integer ARecord1, Integer ARecord2, const TcxDataSortInfo& AInfo) {
  const int r = CompareRecords(ARecord1, ARecord2, AInfo.Field);
  return AInfo.SortOrder == soDescending ? -r : r;
}

// Returns a negative number, 0 or a positive number. The first way that applies wins: the
// OnCompare handler, the source's own comparison, prepared sort keys, fetched values, and for
// other fields the source, prepared compare keys or the storage.
int TcxCustomDataController::CompareRecords(Integer ARecord1, Integer ARecord2, TcxCustomDataField* AField) {
  if ((OnCompare && !AField->IsInternalField()) || UsesValueCompare(AField)) {
    if (!OnCompare && IsProviderMode() && ARecord1 >= 0 && ARecord2 >= 0) {
      TcxCustomDataSource* s = Provider()->CustomDataSource();
      s->SetProvider(Provider());
      if (s->IsCustomCompare()) return Provider()->SourceCompareValues(ARecord1, ARecord2, AField);
    }
    // Negative records and records beyond the prepared range have no key, so they are compared by
    // their values further down.
    if (!OnCompare && AField->SortKeysValid && ARecord1 >= 0 && ARecord2 >= 0 &&
        ARecord1 < Integer(AField->SortKeys.size()) && ARecord2 < Integer(AField->SortKeys.size())) {
      const int c = AField->SortKeys[size_t(ARecord1)].compare(AField->SortKeys[size_t(ARecord2)]);
      return c < 0 ? -1 : (c > 0 ? 1 : 0);
    }
    const Variant v1 = GetComparedValue(ARecord1, AField);
    const Variant v2 = GetComparedValue(ARecord2, AField);
    if (OnCompare) {
      int compare = 0;
      OnCompare(this, ARecord1, ARecord2, ItemIndexOfField(AField), v1, v2, compare);
      return compare;
    }
    auto isText = [](const Variant& v) {
      const TVarType t = v.Kind();
      return !v.IsNull() && !v.IsEmpty() && (t == varString || t == varOleStr);
    };
    // The text options apply only if both values are texts. A text against Null or a number
    // follows the general Variant order.
    if (isText(v1) && isText(v2)) return CompareTexts(v1.AsString(), v2.AsString());
    return cxVarCompare(v1, v2);
  }
  TcxValueDef* def = AField->ValueDef();
  // Without a stored value there is nothing to tell the records apart, so they count as equal.
  if (!def) return 0;
  if (IsProviderMode()) return Provider()->SourceCompareRecords(ARecord1, ARecord2, AField);
  // Same results as the storage comparison below, but without looking up both record buffers for
  // each pair.
  if (AField->CompareKeysValid && ARecord1 >= 0 && ARecord2 >= 0 &&
      ARecord1 < Integer(AField->CompareKeys.size()) && ARecord2 < Integer(AField->CompareKeys.size()))
    return def->CompareKeys(AField->CompareNulls[size_t(ARecord1)] != 0, AField->CompareNulls[size_t(ARecord2)] != 0,
                            AField->CompareKeys[size_t(ARecord1)], AField->CompareKeys[size_t(ARecord2)]);
  return FStorage->CompareRecordValues(ARecord1, ARecord2, def);
}

// ---------------------------------------------------------------------------
// Key snapshots and bookmark

Variant TcxCustomDataController::GetKeyValues(Integer ARecord, const std::vector<TcxCustomDataField*>& AFields) {
  if (AFields.empty()) {
    if (IsProviderMode()) {
      Variant v;
      Provider()->SourceRecordId(ARecord, v);
      return v;
    }
    return Variant::Null();
  }
  Variant v;
  GetRecordValues(ARecord, AFields, v);
  return v;
}

bool TcxCustomDataController::CanIdentifyRecordsByKey() const {
  if (IsKeyMode()) return true;
  return IsProviderMode() && FProvider->SourceHasRecordIds();
}

// Returns whether the bookmark moved, so a caller can skip repainting if it was already on the
// focused record.
bool TcxCustomDataController::SetBookmark() {
  const Integer r = GetFocusedRecordIndex();
  if (r == FBookmarkRecordIndex) return false;
  FBookmarkRecordIndex = r;
  return true;
}

bool TcxCustomDataController::IsBookmarkRow(Integer ARow) const {
  if (!HasBookmark() || ARow < 0 || ARow >= GetRowCount()) return false;
  return GetRowInfo(ARow).RecordIndex == FBookmarkRecordIndex;
}

void TcxCustomDataController::GotoBookmark() {
  if (HasBookmark()) ChangeFocusedRecordIndex(FBookmarkRecordIndex);
}

// The bookmark is lost when its record is the one passed in or is no longer in the filtered list.
// Passing -1 tests the list alone.
bool TcxCustomDataController::IsBookmarkRecordInvalid(Integer ARecord) const {
  return ARecord == FBookmarkRecordIndex || GetFilteredIndexOfRecord(FBookmarkRecordIndex) < 0;
}

void TcxCustomDataController::CheckBookmark(Integer ARecord) {
  if (!HasBookmark() || !IsBookmarkRecordInvalid(ARecord)) return;
  ClearBookmark();
  AddChanges(ccBookmark);
}

// ---------------------------------------------------------------------------
// Notifications

void TcxCustomDataController::AddChanges(TcxDataControllerChanges AChanges) {
  FChanges |= AChanges;
  CheckChanges();
}

// Delivers pending changes unless a lock is held, the engine is calculating or the controller is
// being destroyed. The bits stay in FChanges in those cases and wait for the next call.
void TcxCustomDataController::CheckChanges() {
  if (GetLockCount() > 0 || FDestroying) return;
  if (FInfo && FInfo->Calculating()) return;
  BeforeApplyChanges();
  if (FChanges == 0) return;
  // The flag is cleared first, so that the rebuild started by LayoutChanged does load the data;
  // UpdateStructure skips loading while it is set.
  if (StructureChanged) {
    StructureChanged = false;
    LayoutChanged(1);
  }
  ApplyChanges();
}

// The engine's bits are merged as they come, so they must already carry the meaning of the cc
// flags.
void TcxCustomDataController::NotifyDataControllerChanged(Word AEngineChanges) {
  FChanges |= AEngineChanges;
  CheckChanges();
}

// Turns the collected bits into notifications, from the widest to the narrowest. A data change
// covers a layout change, which covers a record edit, so one of the three is sent; focus,
// selection, search and bookmark are reported on their own.
void TcxCustomDataController::ApplyChanges() {
  const TcxDataControllerChanges c = FChanges;
  // Cleared before the handlers run, so changes they cause are kept for a new round and not wiped
  // out afterwards.
  FChanges = 0;
  if (c & ccData) {
    NotifyDataChangedInfo();
  } else if (c & (ccLayout | ccDetails | ccRows)) {
    TcxLayoutChangedInfo info;
    NotifyControl(&info);
  } else if (c & ccRecordEdit) {
    TcxUpdateRecordInfo info;
    info.RecordIndex = GetFocusedRecordIndex();
    NotifyControl(&info);
    Search()->Cancel();
  }
  if (c & ccFocus) NotifyFocusChanged();
  if (c & ccSelection) NotifySelectionChanged();
  if (c & ccSearch) {
    TcxSearchChangedInfo info;
    NotifyControl(&info);
  }
  if (c & ccBookmark) {
    TcxBookmarkChangedInfo info;
    NotifyControl(&info);
  }
  if ((c & ccGrouping) && !IsReading() && OnGroupingChange) OnGroupingChange(this);
  // A handler that changes the sorting again is not called from within itself, and reading the
  // owner from its stream raises no event.
  if ((c & ccSorting) && !IsReading() && !FInSortingChanged && OnSortingChange) {
    TcxFlagScope guard(FInSortingChanged, true);
    OnSortingChange(this);
  }
}

void TcxCustomDataController::UpdateControl(TcxUpdateControlInfo* AInfo) {
  if (OnUpdateControl) OnUpdateControl(AInfo);
}

void TcxCustomDataController::NotifyControl(TcxUpdateControlInfo* AInfo) {
  TcxFlagScope guard(FNotifying, true);
  UpdateControl(AInfo);
}

// Back to nothing known: dcAll with no item and no record. DataChanged narrows this down with the
// first change.
void TcxCustomDataController::ResetDataChangeInfo() {
  FDataChangeKind = dcAll;
  FDataChangeItem = -1;
  FDataChangeRecord = -1;
}

void TcxCustomDataController::NotifyDataChangedInfo() {
  // The destructor resets the change details on each way out, also when a handler throws, so old
  // details do not mix with the next change.
  struct TReset {
    TcxCustomDataController* C;
    ~TReset() { C->ResetDataChangeInfo(); }
  } reset{this};
  if (FDataChangeKind == dcValue && FDataChangeItem == -1) FDataChangeKind = dcRecord;
  // A record index of -1 usually means none but can also be the new item record, which is a real
  // target.
  const bool newItem = FDataChangeRecord != 0 && FDataChangeRecord == FNewItemRecordIndex;
  // A value or record change that names no record cannot be narrowed down, so it is reported as
  // dcAll. CopyRecord ends up here when no other change is pending.
  if (FDataChangeKind < dcInserted && FDataChangeRecord == -1 && !newItem) FDataChangeKind = dcAll;
  TcxDataChangedInfo info;
  info.Kind = FDataChangeKind;
  info.ItemIndex = FDataChangeItem;
  info.RecordIndex = FDataChangeRecord;
  NotifyControl(&info);
  NotifyDataChanged();
}

// Calls OnRecordChange for a change in one record, then OnDataChange, then the listeners. While
// the owner is loading it only sets a flag, and Loaded calls it again.
void TcxCustomDataController::NotifyDataChanged() {
  if (IsOwnerDestroying() || FDestroying) return;
  if (!OnDataChange && !OnRecordChange && FDataChangedListeners.empty()) return;
  if (IsLoading()) {
    FDataChangedPending = true;
    return;
  }
  FDataChangedPending = false;
  if (!IsPattern() && OnRecordChange && FDataChangeKind < dcInserted &&
      (FDataChangeRecord != -1 || (FDataChangeRecord != 0 && FDataChangeRecord == FNewItemRecordIndex)))
    OnRecordChange(this, FDataChangeRecord, FDataChangeItem);
  if (OnDataChange) OnDataChange(this);
  // In grid mode a running locate moves the source about, and listeners are spared those passing
  // states.
  if (IsGridMode() && Provider()->LocateCount() > 0) return;
  // Listeners may remove themselves while being called: walk a copy.
  const auto listeners = FDataChangedListeners;
  for (const auto& l : listeners)
    if (l.Method) l.Method(this);
}

// Compares the engine's focus with the one reported last and sends row and record changes
// separately, because a row can move while its record stays the same.
void TcxCustomDataController::NotifyFocusChanged() {
  TcxCustomDataControllerInfo* engine = DataControllerInfo();
  TcxDataFocusingInfo* prev = engine->PrevFocus();
  TcxDataFocusingInfo* cur = engine->Focus();
  if (prev->RowIndex != cur->RowIndex) {
    TcxFocusedRowChangedInfo info;
    info.PrevFocusedRowIndex = prev->RowIndex;
    info.FocusedRowIndex = cur->RowIndex;
    NotifyControl(&info);
  }
  const Integer prevRec = prev->RowIndex == -1 && prev->RecordIndex >= 0 ? prev->RecordIndex : prev->RecordIndex;
  const Integer curRec = GetFocusedRecordIndex();
  if (prevRec >= 0 || curRec >= 0 || prev->Changed) {
    TcxFocusedRecordChangedInfo info;
    info.PrevFocusedRecordIndex = prevRec;
    info.FocusedRecordIndex = curRec;
    info.PrevFocusedRowIndex = prev->RowIndex;
    info.FocusedRowIndex = cur->RowIndex;
    info.NewItemRowFocusingChanged = prev->Changed;
    NotifyControl(&info);
    // The running search refers to the record that had the focus, so it ends here.
    Search()->Cancel();
  }
  // Taken over last, since the notifications above still need the old state; the next call
  // compares against it.
  prev->CopyFrom(cur);
}

// Names the two affected rows if at most one row was selected before and at most one is now.
// Moving from row 3 to row 5 gives 3 and 5. Once several rows are involved both stay -1.
void TcxCustomDataController::NotifySelectionChanged() {
  const Integer count = GetSelectedCount();
  const Integer row = count == 1 ? GetSelectedRowIndex(0) : -1;
  Integer r1 = -1, r2 = -1;
  if (FPrevSelectedCount <= 1 && count <= 1) {
    if (FPrevSelectedCount == 1) r1 = FPrevSelectedRow;
    r2 = row;
  }
  TcxSelectionChangedInfo info(r1, r2);
  NotifyControl(&info);
  FPrevSelectedCount = count;
  FPrevSelectedRow = row;
}

void TcxCustomDataController::AddDataChangedListener(TObject* AObject, const TNotifyEvent& AMethod) {
  FDataChangedListeners.push_back({AObject, AMethod});
}

// Removes the first entry of the object, so one that was added twice has to be removed twice.
void TcxCustomDataController::RemoveDataChangedListener(TObject* AObject) {
  for (auto it = FDataChangedListeners.begin(); it != FDataChangedListeners.end(); ++it)
    if (it->Object == AObject) {
      FDataChangedListeners.erase(it);
      return;
    }
}

// The caller must hand the link to FreeListenerLink. Until then Ref shows whether the controller
// still exists.
TcxDataListenerLink* TcxCustomDataController::CreateListenerLink() {
  auto* link = new TcxDataListenerLink();
  link->Ref = this;
  FListenerLinks.push_back(link);
  return link;
}

void TcxCustomDataController::FreeListenerLink(TcxDataListenerLink* ALink) {
  if (!ALink) return;
  // With a null Ref the controller and its list are gone, so the link just needs deleting. The
  // list is reached through Ref, not through this.
  if (TcxCustomDataController* c = ALink->Ref) {
    auto& links = c->FListenerLinks;
    links.erase(std::remove(links.begin(), links.end(), ALink), links.end());
  }
  delete ALink;
}
