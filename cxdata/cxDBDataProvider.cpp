// Dataset data controller: the mode settings, the provider that reads the
// dataset into the controller's storage (or shows its record buffer in grid
// mode) and turns edits into dataset calls, and the data link that turns
// the dataset's events into controller notifications.
#include <algorithm>

#include "DBUtil.h"
#include "Utf8.h"
#include "cxDBData.h"
#include "cxVariants.h"
#include "cxDataScopes.h"

// Connects a grid-style data controller to a dataset in both directions. Dataset events enter
// through the data link, which picks a full reload, a smart refresh of one stored record, an
// update of the grid mode window or a plain cursor move, and hands it to the provider. Edits leave
// through the provider as dataset calls, and their effects come back as link events. Flags held
// for the length of a scope let either side recognise events that it caused itself. Providers that
// share a dataset find one another through a process-wide registry, and their locks decide who may
// react to an event.
TOVANI_IMPLEMENT_CLASS(TcxDBDataModeController, TPersistent)
TOVANI_IMPLEMENT_CLASS(TcxDBDataAssignedFields, TObject)
TOVANI_IMPLEMENT_CLASS(TcxValueDefDBReader, TcxValueDefReader)
TOVANI_IMPLEMENT_CLASS(TcxDBDataLink, TDataLink)
TOVANI_IMPLEMENT_CLASS(TcxDBDataProvider, TcxCustomDataProvider)

namespace {

// Pairs DisableControls with EnableControls, so the controls come back on an early return or an
// exception too. A null dataset is accepted and does nothing. The pointer is kept, so the dataset
// must outlive the scope.
struct TControlsDisabled {
  TDataSet* D;
  explicit TControlsDisabled(TDataSet* d) : D(d) {
    if (D) D->DisableControls();
  }
  ~TControlsDisabled() {
    if (D) D->EnableControls();
  }
};

// Every dataset provider of the process: the providers bound to one
// dataset co-ordinate through it.
std::vector<TcxDBDataProvider*>& ProviderRegistry() {
  // The list is built on the first call, so a provider constructed during static initialisation
  // already finds it ready.
  static std::vector<TcxDBDataProvider*> list;
  return list;
}

}  // namespace

// ---------------------------------------------------------------------------
// Mode settings

TPersistent* TcxDBDataModeController::GetOwner() { return nullptr; }

// Settings that the controller must react to go through their setters; the others are plain
// copies. The detail settings are copied before SetGridMode, because that call may rebuild the
// structure at once. A source of another class is left to the base class.
void TcxDBDataModeController::Assign(TPersistent* Source) {
  auto* src = dynamic_cast<TcxDBDataModeController*>(Source);
  if (!src) {
    TPersistent::Assign(Source);
    return;
  }
  FDetailInSQLMode = src->FDetailInSQLMode;
  DetailSyncEnabled = src->DetailSyncEnabled;
  SetGridMode(src->FGridMode);
  SetGridModeBufferCount(src->FGridModeBufferCount);
  SetSmartRefresh(src->FSmartRefresh);
  InsertSyncEnabled = src->InsertSyncEnabled;
  SetSyncMode(src->FSyncMode);
  OnDetailFirst = src->OnDetailFirst;
  OnDetailIsCurrentQuery = src->OnDetailIsCurrentQuery;
}

void TcxDBDataModeController::SetGridMode(bool Value) {
  if (FGridMode == Value) return;
  // The controller is asked before and after the change, because other conditions can keep grid
  // mode off while the setting is on. The structure is rebuilt only if the effective mode really
  // flipped.
  const bool was = FDataController->IsGridMode();
  FGridMode = Value;
  if (FDataController->IsGridMode() != was) FDataController->RecreateStructure();
}

void TcxDBDataModeController::SetGridModeBufferCount(Integer Value) {
  // Negative counts become 0, and 0 means that the controller's default buffer count is used when
  // the window is sized. So -5 over a stored 0 is no change and returns on the next line.
  Value = std::max(Value, 0);
  if (FGridModeBufferCount == Value) return;
  FGridModeBufferCount = Value;
  FDataController->UpdateGridModeBufferCount();
}

void TcxDBDataModeController::SetSmartRefresh(bool Value) {
  if (FSmartRefresh == Value) return;
  FSmartRefresh = Value;
  // A distance of 0 moves nothing; it makes the provider work out its record index and focus again
  // under the new setting.
  if (!FDataController->IsGridMode()) FDataController->DBProvider()->CursorMoved(0);
}

void TcxDBDataModeController::SetSyncMode(bool Value) {
  if (FSyncMode == Value) return;
  FSyncMode = Value;
  // Nothing is resynchronised while the dataset is closed or its controls are disabled, since
  // HasData is false in both cases.
  if (FDataController->DBProvider()->HasData()) FDataController->DBProvider()->CursorMoved(0);
}

// ---------------------------------------------------------------------------
// Assigned fields

void TcxDBDataAssignedFields::AddField(TField* AField) {
  // Null fields and duplicates are dropped here, and the two bulk methods below come through this
  // one, so the list holds each field once.
  if (AField && !IsFieldExists(AField)) FFields.push_back(AField);
}

void TcxDBDataAssignedFields::AddFields(const std::vector<TField*>& AFields) {
  for (TField* f : AFields) AddField(f);
}

void TcxDBDataAssignedFields::AddFieldsByName(TDataSet* ADataSet, const String& AFieldNames) {
  if (ADataSet) AddFields(ADataSet->GetFieldList(AFieldNames));
}

bool TcxDBDataAssignedFields::IsFieldExists(TField* AField) const {
  return std::find(FFields.begin(), FFields.end(), AField) != FFields.end();
}

// ---------------------------------------------------------------------------
// Reader

namespace {
TcxDBDataField* DBFieldOfDef(TcxValueDef* ADef) { return dynamic_cast<TcxDBDataField*>(ADef->LinkedObject()); }
}  // namespace

// Finds the cached entry of a definition, or adds it on first sight. The reference points into a
// vector that grows, so use it before asking for another definition.
const TcxValueDefDBReader::TDefInfo& TcxValueDefDBReader::Info(TcxValueDef* ADef) {
  // Definitions come in the same order for every record: look at the one
  // after the last first.
  const size_t n = FInfos.size();
  // The search starts at FLast and wraps around. With three entries and FLast at 1 it tries 1, 2,
  // 0; after a hit on the last entry FLast is 3, which the modulo turns back into 0. With no
  // entries the loop body never runs, so there is no division by zero.
  for (size_t k = 0; k < n; ++k) {
    const size_t i = (FLast + k) % n;
    if (FInfos[i].Def == ADef) {
      FLast = i + 1;
      return FInfos[i];
    }
  }
  TcxDBDataField* f = DBFieldOfDef(ADef);
  // A definition that is not linked to a dataset field object is marked internal, which makes
  // LoadAllRecords pass over it. A linked one whose field is not bound keeps a null field and
  // reads as Null.
  FInfos.push_back({ADef, f ? f->Field() : nullptr, !f || f->IsInternalForReading()});
  FLast = FInfos.size();
  return FInfos.back();
}

String TcxValueDefDBReader::ReadDisplayText(TcxValueDef* ADef) {
  const TDefInfo& i = Info(ADef);
  if (i.Field) return i.Field->DisplayText();
  return TcxValueDefReader::ReadDisplayText(ADef);
}

Variant TcxValueDefDBReader::ReadValue(TcxValueDef* ADef) {
  const TDefInfo& i = Info(ADef);
  return i.Field ? cxGetFieldValue(i.Field) : Variant::Null();
}

bool TcxValueDefDBReader::IsInternalDef(TcxValueDef* ADef) { return Info(ADef).Internal; }

// ---------------------------------------------------------------------------
// Data link

TcxDBDataLink::TcxDBDataLink(TcxDBDataProvider* AProvider) : FProvider(AProvider) { SetVisualControl(true); }

void TcxDBDataLink::ActiveChanged() {
  {
    // The flag covers the whole notification, so code called from it can tell that the dataset is
    // just being opened or closed.
    TcxFlagScope changing(FProvider->ActiveChanging);
    FProvider->ActiveChanged(Active());
    TcxDBDataController* c = FProvider->DBDataController();
    TComponent* owner = c->Owner();
    // While the owner is still being streamed in, the controller is marked as loaded here.
    if (owner && owner->ComponentState().Contains(csLoading)) c->FLoaded = true;
  }
  // The dataset may already be inserting when the link becomes active. The flag then lets the next
  // EditingChanged start the matching insert in the controller, although no new insert happens in
  // the dataset.
  FProvider->SettingDataSource = DataSet() && DataSet()->State() == dsInsert;
  // A layout change still waiting belongs to the open dataset and is dropped when it closes.
  if (!Active()) PendingLayoutChange = false;
}

void TcxDBDataLink::DataEvent(TDataEvent Event, NativeInt Info) {
  TDataLink::DataEvent(Event, Info);
  // Raised after the base class has handled the event, so the flag affects the next DataSetChanged
  // and not the one that may run inside the call above.
  if (Event == deDisabledStateChange && Info == 0) PendingLayoutChange = true;
}

// Mirrors in the controller an insert that the dataset has already begun. The flag stops
// DataSetChanged from starting the same insert a second time.
void TcxDBDataLink::StartInsertFromDataSet() {
  TcxFlagScope inserting(FProvider->InsertingFromDataSet);
  TDataSet* ds = DataSet();
  // Eof at the start of an insert marks an append. Insert() on the provider sets InsertOperation,
  // so an insert made there counts as an insert even if the dataset reports Eof.
  FProvider->DoInsert(ds->Eof() && !FProvider->InsertOperation);
}

void TcxDBDataLink::DataSetChanged() {
  TcxDBDataProvider* p = FProvider;
  TcxDBDataController* c = p->DBDataController();
  if (PendingLayoutChange) {
    LayoutChanged();
    return;
  }
  // The first test also has a side effect: it can enter this provider in the other one's
  // listeners. That is why it must run before this event is dropped.
  if (p->IsOtherProviderLocked() || c->IsDetailOutOfSync()) return;
  // In the middle of a lock or a locate the records are not reread; only the position is followed.
  if (p->IsDataSetBusy()) {
    DataSetScrolled(0);
    return;
  }
  TDataSet* ds = DataSet();
  if (p->GridModeActive()) {
    {
      // While this flag is set, GridModeFocusedRecord answers with the new item row during an
      // insert instead of the editing record.
      TcxFlagScope updating(p->GridModeUpdating);
      TcxUpdateScope lock(c);
      // The window is refreshed first, then bookmarks that are no longer valid leave the
      // selection, and an insert starts last, on rows that are already current. The update lock
      // keeps all this to one round of notifications.
      p->UpdateGridModeBuffer();
      if (c->MultiSelect()) c->DBSelection()->DropInvalidBookmarks();
      c->CheckBookmark(-1);
      if (ds && ds->State() == dsInsert) StartInsertFromDataSet();
    }
    // Done after the update lock is released. Window rows now show other records, so details
    // opened under them no longer fit.
    if (c->HasDetailControllers()) c->CollapseDetails();
    return;
  }
  if (!ds || !IsEditMode(ds->State())) {
    // Smart refresh touches just the record that was edited, while the normal way reloads
    // everything. In both cases the cursor is followed afterwards, when the stored records are up
    // to date.
    if (c->IsSmartRefresh())
      p->SmartRefreshUpdate();
    else
      c->DataChanged(dcAll, -1, -1);
    DataSetScrolled(0);
    // Must come last, because SmartRefreshUpdate reads the indexes that this call clears.
    p->ResetUpdatingRecord();
  } else if (ds->State() == dsInsert) {
    // Follows an insert begun outside the controller. It is skipped if this provider is inserting
    // already or if insert following is off. Among clones of one detail dataset, only the one
    // holding the dataset focus takes the new record.
    if (!p->IsInsertingFlag() && (!c->IsDetailMode() || p->HasDataSetFocus()) && p->CanFollowDataSetInsert() &&
        !p->InsertingFromDataSet)
      StartInsertFromDataSet();
  }
}

void TcxDBDataLink::DataSetScrolled(Integer Distance) { FProvider->CursorMoved(Distance); }

// Follows the dataset into and out of its edit states. When a record is posted this runs before
// DataSetChanged, so whatever the smart refresh needs later has to be saved here.
void TcxDBDataLink::EditingChanged() {
  TcxDBDataProvider* p = FProvider;
  TcxDBDataController* c = p->DBDataController();
  if (p->IsSyncMode()) {
    TDataSet* ds = DataSet();
    if (Active() && ds && IsEditMode(ds->State())) {
      if (ds->State() == dsEdit) {
        TcxFlagScope copy(c->FUnboundCopy);
        p->DoEdit();
      } else if (ds->State() == dsInsert && !ds->ControlsDisabled() &&
                 (p->SettingDataSource || c->FChangingBufferCount) && p->GridModeActive() && !p->InInsert) {
        StartInsertFromDataSet();
      }
    } else {
      // The record being left was entered in the new item row, which gets cleared. Its values,
      // unbound ones included, are copied to a fresh storage record first, and the index of that
      // copy is kept for SmartRefreshUpdate.
      if (c->IsSmartRefresh() && p->EditingRecordIndex() == c->NewItemRecordIndex() && c->NewItemRecordIndex() != 0 &&
          p->UpdatingRecordIsInserting) {
        TcxFlagScope copy(c->FUnboundCopy);
        const Integer r = c->AppendStorageRecord();
        p->UpdatingNewRecordIndex = r;
        c->CopyRecord(c->NewItemRecordIndex(), r);
      }
      // Must follow the copy above, which still depends on the editing index.
      p->ResetEditing();
    }
  }
  // The flag is good for one event and is cleared even if the mode does not synchronise.
  p->SettingDataSource = false;
}

void TcxDBDataLink::LayoutChanged() {
  TDataSet* ds = DataSet();
  if ((ds && ds->State() == dsInsert) ||
      (FProvider->DBDataController()->IsSmartRefresh() && PreventLayoutChange)) {
    DataSetChanged();
    return;
  }
  FProvider->LayoutChanged(3);
  PendingLayoutChange = false;
}

void TcxDBDataLink::FocusControl(TField** AField) {
  if (!AField || !*AField) return;
  TcxDBDataController* c = FProvider->DBDataController();
  for (Integer i = 0; i < c->GetItemCount(); ++i) {
    TcxDBDataField* f = c->DBField(i);
    if (f->Field() != *AField) continue;
    // Setting the caller's pointer to null tells the dataset that the field has been focused, so
    // it stops asking other links. The search ends at the first item showing the field, even if
    // that item could not take the focus.
    bool done = false;
    c->FocusItemControl(i, done);
    if (done) *AField = nullptr;
    return;
  }
}

void TcxDBDataLink::RecordChanged(TField* AField) { FProvider->RecordChanged(AField); }

void TcxDBDataLink::UpdateData() {
  // The editors write their values into the dataset first; only then is the controller's editing
  // record refreshed from them, and the changing state is cleared at the end. The provider ignores
  // which field is passed, so nullptr is enough.
  FProvider->UpdateData();
  FProvider->RecordChanged(nullptr);
  FProvider->ResetChanging();
}

// ---------------------------------------------------------------------------
// Provider

TcxDBDataProvider::TcxDBDataProvider(TcxCustomDataController* AController)
    : TcxCustomDataProvider(AController),
      FDataLink(std::make_unique<TcxDBDataLink>(this)),
      FAssignedFields(std::make_unique<TcxDBDataAssignedFields>()) {
  ProviderRegistry().push_back(this);
}

TcxDBDataProvider::~TcxDBDataProvider() {
  // This provider must leave the listener lists of the others before it goes, or they would later
  // notify a dead object. It is also out of the registry before the link is detached, so events
  // raised by detaching find it among no shared providers.
  auto& reg = ProviderRegistry();
  for (TcxDBDataProvider* p : reg) {
    auto& l = p->Listeners;
    l.erase(std::remove(l.begin(), l.end(), this), l.end());
  }
  reg.erase(std::remove(reg.begin(), reg.end(), this), reg.end());
  FDataLink->SetDataSource(nullptr);
}

TcxDBDataController* TcxDBDataProvider::DBDataController() const {
  return static_cast<TcxDBDataController*>(FDataController);
}

void TcxDBDataProvider::SetDataSource(TDataSource* Value) {
  if (DataSource() == Value) return;
  const bool wasActive = FDataLink->Active();
  {
    TcxFlagScope setting(SettingDataSource);
    FDataLink->SetDataSource(Value);
  }
  // If the link was open before and is open after, as when one open dataset replaces another, the
  // new fields are announced here as a layout change. A switch between closed and open is reported
  // by ActiveChanged instead.
  if (FDataLink->Active() == wasActive && !FDataController->IsDestroying()) FDataController->LayoutChanged(1);
}

TDataSet* TcxDBDataProvider::ActiveDataSet() const {
  TDataSet* ds = DataSet();
  return ds && ds->Active() ? ds : nullptr;
}

// Matches by dataset and not by data source, so two sources on one dataset count as shared. The
// result includes this provider itself; without a dataset it is empty and the loops over it do
// nothing.
std::vector<TcxDBDataProvider*> TcxDBDataProvider::SharedProviders() const {
  std::vector<TcxDBDataProvider*> r;
  TDataSet* ds = DataSet();
  if (!ds) return r;
  for (TcxDBDataProvider* p : ProviderRegistry())
    if (p->DataSet() == ds) r.push_back(p);
  return r;
}

bool TcxDBDataProvider::IsLocating() const { return LocateCount() > 0; }

bool TcxDBDataProvider::IsAnyInitEditing() const {
  for (TcxDBDataProvider* p : SharedProviders())
    if (p->InCanInitEditing) return true;
  return false;
}

// The first shared provider found locked, notifying or locating decides the answer, and the rest
// are not looked at. This provider is one of the candidates.
bool TcxDBDataProvider::IsDataSetBusy() const {
  TcxDBDataController* c = DBDataController();
  // A running locate moves the dataset on purpose only where records are found through it, so it
  // counts as busy only in key mode or grid mode.
  const bool locatingCounts = c->IsKeyMode() || c->IsGridMode();
  for (TcxDBDataProvider* p : SharedProviders()) {
    if (p->LockCount() > 0 || p->NotifyingListeners || (p->IsLocating() && locatingCounts)) {
      if (p->NotifyingListeners) return !FPostLocate;
      // After a locate or lock that interrupted an edit, the dataset's change has to be processed
      // in full, so the dataset is reported as not busy despite the lock.
      if (FPostLocate) return false;
      // A grid mode controller with its own grid mode lock is not held up. For example, with
      // GridModeLockCount at 1 the answer is false although a shared provider is locked.
      return !(c->IsGridMode() && c->GridModeLockCount() > 0);
    }
  }
  return false;
}

// More than a query: when it returns true it may also have added this provider to the listeners of
// the locked one. The search before push_back keeps it from being entered twice.
bool TcxDBDataProvider::IsOtherProviderLocked() {
  const bool keyMode = DBDataController()->IsKeyMode();
  for (TcxDBDataProvider* p : SharedProviders()) {
    if (p == this) continue;
    if (p->LockCount() > 0 || (p->IsLocating() && keyMode)) {
      auto& l = p->Listeners;
      if (p->DBDataController()->GridModeLockCount() == 0 && std::find(l.begin(), l.end(), this) == l.end())
        l.push_back(this);
      return true;
    }
  }
  return false;
}

bool TcxDBDataProvider::HasLockedDetailProvider() const {
  for (TcxDBDataProvider* p : SharedProviders())
    if (p->LockCount() > 0 && p->DBDataController()->IsDetailMode()) return true;
  return false;
}

bool TcxDBDataProvider::IsOtherProviderInserting() const {
  for (TcxDBDataProvider* p : SharedProviders())
    if (p != this && p->InInsert) return true;
  return false;
}

// Marks the providers on this dataset so that the events of the interrupted edit are not swallowed
// as busy. SmartRefreshUpdate clears the mark again.
void TcxDBDataProvider::SetPostLocate() {
  for (TcxDBDataProvider* p : SharedProviders())
    if (!p->DBDataController()->IsPatternController()) p->FPostLocate = true;
}

// --- answers -------------------------------------------------------------------

bool TcxDBDataProvider::GridModeActive() const {
  TcxDBDataController* c = DBDataController();
  TDataSet* ds = DataSet();
  // The setting alone is not enough. A unidirectional dataset cannot go back to fill a window, and
  // a pending need for all records also forces a full load. Having no dataset does not switch grid
  // mode off.
  return c->DataModeController()->GridMode() && !(ds && ds->IsUniDirectional()) && !LoadAllNeeded &&
         !c->IsPatternController();
}

bool TcxDBDataProvider::SourceIsOpen() const {
  TDataSet* ds = DataSet();
  return ds && ds->State() != dsInactive;
}

bool TcxDBDataProvider::HasData() const {
  TDataSet* ds = DataSet();
  // Disabled controls count as no data, because the cursor may be in the middle of somebody's
  // walk.
  return ds && ds->Active() && !ds->ControlsDisabled();
}

bool TcxDBDataProvider::CanBuildFields() const {
  TDataSet* ds = DataSet();
  // A closed dataset can supply fields only if they were created at design time or in code;
  // default fields exist only while it is open.
  return ds && ds->FieldCount() > 0 && (ds->Active() || !ds->DefaultFields());
}

// Tells whether cursor and edit state follow the dataset. Grid mode implies it; otherwise the
// setting decides, and detail controllers have to pass further tests.
bool TcxDBDataProvider::IsSyncMode() const {
  TDataSet* ds = DataSet();
  if (!ds || !ds->Active() || ds->IsUniDirectional()) return false;
  TcxDBDataController* c = DBDataController();
  TcxDBDataModeController* m = c->DataModeController();
  const bool grid = GridModeActive();
  if (!grid && !m->SyncMode()) return false;
  if (c->IsDetailMode()) {
    if (!m->DetailSyncEnabled) return false;
    // This and HasDataSetFocus call each other, but without looping: with DetailInSQLMode on,
    // HasDataSetFocus returns its stored flag before it would ask IsSyncMode. Keep both tests in
    // this order.
    if (m->DetailInSQLMode() && !HasDataSetFocus()) return false;
    // In a full load, a detail can match the cursor to its stored rows only by key, since it holds
    // the records of just one master.
    if (!c->IsKeyMode() && !grid) return false;
  }
  return true;
}

bool TcxDBDataProvider::IsDataSetEditing() const {
  TDataSet* ds = DataSet();
  return ds && IsEditMode(ds->State());
}

bool TcxDBDataProvider::CanModify() {
  TDataSet* ds = DataSet();
  return ds && ds->Active() && ds->CanModify() && IsSyncMode();
}

bool TcxDBDataProvider::IsEditing() const {
  TDataSet* ds = DataSet();
  // The same test as CanModify, which cannot be called here because it is not const. If the
  // dataset is not driven by this controller, its edit state says nothing about the controller, so
  // the base class answers.
  const bool readOnlyMode = !(ds && ds->Active() && ds->CanModify() && IsSyncMode());
  if (readOnlyMode) return TcxCustomDataProvider::IsEditing();
  return IsDataSetEditing();
}

bool TcxDBDataProvider::IsInserting() const {
  TDataSet* ds = DataSet();
  return ds && ds->State() == dsInsert;
}

bool TcxDBDataProvider::IsModified() const { return TcxCustomDataProvider::IsModified() || IsDataSetModified(); }

bool TcxDBDataProvider::IsDataSetModified() const {
  TDataSet* ds = DataSet();
  // Values filled in by the program do not make a new record modified. If inserting into a group
  // sets only the group's field, the record counts as unmodified until some other field is not
  // null. With no assigned fields, the dataset's own flag is enough.
  if (ds && ds->Modified()) {
    if (FAssignedFields->IsEmpty()) return true;
    for (TField* f : ds->Fields())
      if (!FAssignedFields->IsFieldExists(f) && !f->IsNull()) return true;
  }
  // Editable items without a dataset field are invisible to the dataset, so their values are
  // looked up in the editing record.
  if (TcxCustomDataProvider::IsModified()) {
    TcxDBDataController* c = DBDataController();
    for (Integer i = 0; i < c->GetItemCount(); ++i) {
      TcxDBDataField* f = c->DBField(i);
      if (!f->CanModifyWithoutSource()) continue;
      const Integer r = FEditingRecordIndex;
      if (r == cxNullEditingRecord) continue;
      if (!c->GetRecordValue(r, f).IsNull()) return true;
    }
  }
  return false;
}

bool TcxDBDataProvider::SourceAtFirst() {
  TDataSet* ds = DataSet();
  if (!ds) return true;
  // Having no dataset or an inactive link counts as being at the first and also at the last
  // record, so a loading loop ends at once.
  return ds->Bof() || !FDataLink->Active();
}

Variant TcxDBDataProvider::ReadDetailKeyValues() const {
  TDataSet* ds = DataSet();
  const String names = DBDataController()->GetMasterDetailKeyFieldNames();
  if (!ds || names.empty()) return Variant::Null();
  return ds->FieldValues(names);
}

bool TcxDBDataProvider::SourceAtLast() {
  TDataSet* ds = DataSet();
  if (!ds) return true;
  TcxDBDataController* c = DBDataController();
  // Outside detail mode the dataset's own end is the end of the load. A detail ends earlier, where
  // the records of its master stop.
  if (!c->IsDetailMode() || GridModeActive()) return ds->Eof() || !FDataLink->Active();
  const Variant& master = c->MasterDetailKeyValues();
  // A master without a key value has no details. An array holds a compound key and goes on to the
  // comparison.
  if (VarIsNullOrEmpty(master) && !master.IsArray()) return true;
  if (ds->Eof()) return true;
  // A record being edited may not have its master key yet, so a key difference does not end the
  // range.
  if (IsEditMode(ds->State())) return false;
  // Relies on the details of one master standing together. With detail keys 7, 7, 8 and master key
  // 7, the load stops when the cursor reaches 8.
  return !cxVarEquals(ReadDetailKeyValues(), master);
}

bool TcxDBDataProvider::InGridModeUpdate() const { return GridModeActive() && GridModeUpdating; }

bool TcxDBDataProvider::CanDelete() {
  TDataSet* ds = DataSet();
  return CanModify() && ds && !ds->IsEmpty();
}

bool TcxDBDataProvider::IsBookmarkValid(const TBookmark& ABookmark) const {
  TDataSet* ds = DataSet();
  return ds && ds->BookmarkValid(ABookmark);
}

Integer TcxDBDataProvider::CompareBookmarks(const TBookmark& A, const TBookmark& B) const {
  TDataSet* ds = DataSet();
  // Without an active link the result is -1 and not 0, so two bookmarks are not taken for the same
  // record.
  if (!ds || !FDataLink->Active()) return -1;
  return ds->CompareBookmarks(A, B);
}

Integer TcxDBDataProvider::GridModeFocusedRecord() {
  TcxDBDataController* c = DBDataController();
  if (IsInserting()) {
    // Outside a window update the inserted record is the editing record. During the update the new
    // item row is preferred if it is active; otherwise the link's active row is used.
    if (!GridModeUpdating) return FEditingRecordIndex;
    if (c->IsNewItemRowActive()) return c->GetNewItemRecordIndex();
  }
  return RecordIndex;
}

void TcxDBDataProvider::RecordWasRead(Integer ARecord) {
  TcxDBDataController* c = DBDataController();
  // A full load done by LoadAllRecords leaves the cursor in place while records are added, so the
  // bookmark test below would match every one of them; that method sets the index itself. In key
  // mode CursorMoved finds the record by its key.
  if (LoadingAll || c->IsKeyMode() || SavePosInfo.Bookmark.empty()) return;
  TDataSet* ds = DataSet();
  if (ds && ds->Bookmark() == SavePosInfo.Bookmark) RecordIndex = ARecord;
}

// --- cursor --------------------------------------------------------------------

void TcxDBDataProvider::MoveToFirst() {
  TcxFlagScope moving(MovingToFirst);
  TcxCustomDataProvider::MoveToFirst();
  TcxDBDataController* c = DBDataController();
  TDataSet* ds = DataSet();
  if (!ds) return;
  if (!c->IsDetailMode() || GridModeActive()) {
    if (ds->Active()) ds->First();
    return;
  }
  const Variant& master = c->MasterDetailKeyValues();
  // An empty or plain null master key means there are no details, and the shared dataset is left
  // where it stands.
  if (master.IsEmpty() || (master.IsNull() && !master.IsArray())) return;
  bool reopened = false;
  c->DetailFirst(c->GetMasterDetailKeyFieldNames(), master, reopened);
  // A reopened dataset makes the saved bookmark stale, so the position is taken again.
  if (reopened) SavePosition();
  // This controller now steers the dataset, so clones under the same relation give up the focus.
  SetDataSetFocus(true);
  if (FieldsRecreated) c->ReloadDetails(!c->FInCurrentQueryCheck);
}

void TcxDBDataProvider::MoveToPrior() {
  if (TDataSet* ds = DataSet()) ds->Prior();
}
void TcxDBDataProvider::MoveToNext() {
  if (TDataSet* ds = DataSet()) ds->Next();
}
void TcxDBDataProvider::MoveToLast() {
  if (TDataSet* ds = ActiveDataSet()) ds->Last();
}
void TcxDBDataProvider::MoveBy(Integer ADistance) {
  if (TDataSet* ds = DataSet()) ds->MoveBy(ADistance);
}

// Scrolls the window by the given number of rows. The cursor first has to cross the rows between
// it and the window's edge. With 10 rows and the active one at 3, a scroll of -2 moves by -5, and
// a scroll of +2 moves by 2 + (10 - 3 - 1) = 8.
void TcxDBDataProvider::ScrollBy(Integer ADistance) {
  if (!GridModeActive() || ADistance == 0 || !HasData()) return;
  TDataSet* ds = DataSet();
  const Integer active = FDataLink->ActiveRecord();
  if (ADistance < 0)
    ds->MoveBy(ADistance - active);
  else
    ds->MoveBy(ADistance + (FDataLink->RecordCount() - active - 1));
  DBDataController()->UpdatePrevSelectionInfo();
  DBDataController()->SetFocusedSelected(true);
}

void TcxDBDataProvider::SavePosition() {
  TDataSet* ds = DataSet();
  // The old data is cleared even if nothing can be saved. An empty bookmark then tells
  // RestorePosition and RecordWasRead that there is no position to look for.
  SavePosInfo = TcxDBDataProviderSavePosInfo();
  if (!ds || !ds->Active()) return;
  SavePosInfo.Bookmark = ds->BookmarkAvailable() ? ds->Bookmark() : TBookmark();
  SavePosInfo.ActiveRecord = FDataLink->ActiveRecord();
  SavePosInfo.BOF = ds->Bof();
  SavePosInfo.EOF_ = ds->Eof();
  SavePosInfo.RecNo = ds->RecNo();
}

void TcxDBDataProvider::RestorePosition() {
  TDataSet* ds = DataSet();
  if (!ds || SavePosInfo.Bookmark.empty() || !ds->BookmarkValid(SavePosInfo.Bookmark)) return;
  try {
    ds->GotoBookmark(SavePosInfo.Bookmark);
    // Put the record back on its old row of the link's window.
    const Integer a = FDataLink->ActiveRecord(), s = SavePosInfo.ActiveRecord;
    const Integer buffers = FDataLink->BufferCount();
    if (a < s) {
      ds->MoveBy(buffers - 1 - s);
      ds->MoveBy(-(buffers - 1 - s));
    } else if (a > s) {
      ds->MoveBy(-s);
      ds->MoveBy(s);
    }
    // Going to a bookmark clears Bof and Eof. One more step at the edge raises the flag again
    // without leaving the record.
    if (SavePosInfo.BOF && !ds->Bof()) ds->Prior();
    if (SavePosInfo.EOF_ && !ds->Eof()) ds->Next();
  } catch (const EDatabaseError&) {
  }
}

// --- editing -------------------------------------------------------------------

bool TcxDBDataProvider::CanInitEditing(Integer ARecord) {
  // If the dataset cannot be modified through this controller, the base class handles the edit;
  // the other editing methods below make the same split.
  if (!CanModify()) return TcxCustomDataProvider::CanInitEditing(ARecord);
  TcxFlagScope inInit(InCanInitEditing);
  TcxDBDataController* c = DBDataController();
  // Starting to type in the new item row means inserting a record, not editing the one the dataset
  // stands on.
  if (c->IsNewItemRowActive() && !IsInserting()) {
    Insert();
    return true;
  }
  if (!FDataLink->Edit()) return false;
  SetChangingFlag();
  if (c->IsNewItemRowActive()) c->AddChanges(ccRecordEdit);
  return true;
}

void TcxDBDataProvider::Edit() {
  if (!CanModify()) {
    TcxCustomDataProvider::Edit();
    return;
  }
  if (TDataSet* ds = DataSet()) ds->Edit();
}

// Shared body of Append and Insert. InInsert is set throughout, so events raised by the dataset do
// not start a second insert in the controller.
void TcxDBDataProvider::DoInsertOrAppend(bool AAppend) {
  TDataSet* ds = DataSet();
  if (!ds) return;
  TcxFlagScope inInsert(InInsert);
  auto op = [&] {
    if (AAppend)
      ds->Append();
    else
      ds->Insert();
  };
  if (!IsEditMode(ds->State())) {
    op();
    return;
  }
  TcxDBDataController* c = DBDataController();
  if (!c->IsSmartRefresh()) {
    // A pending insert is finished through the controller. If the dataset is still editing after
    // that, the editors' values are written to it, and the dataset itself posts the old record as
    // part of the new insert.
    if (ds->State() == dsInsert) c->CheckBrowseMode();
    if (IsEditMode(ds->State())) FDataLink->UpdateRecord();
    op();
    return;
  }
  // With controls disabled the link gets no events from this post, so the steps it would trigger
  // are made by hand. The stored record is refreshed before its indexes are reset, and only then
  // does the new insert begin.
  TControlsDisabled disabled(ds);
  ds->CheckBrowseMode();
  SmartRefreshUpdate();
  ResetUpdatingRecord();
  ResetEditing();
  op();
}

void TcxDBDataProvider::Append() {
  if (!CanModify()) {
    TcxCustomDataProvider::Append();
    return;
  }
  DoInsertOrAppend(true);
}

void TcxDBDataProvider::Insert() {
  if (!CanModify()) {
    TcxCustomDataProvider::Insert();
    return;
  }
  TcxFlagScope op(InsertOperation);
  DoInsertOrAppend(false);
}

void TcxDBDataProvider::Post(bool AForce) {
  if (!CanModify()) {
    TcxCustomDataProvider::Post(AForce);
    return;
  }
  TDataSet* ds = DataSet();
  if (!ds) return;
  TcxDBDataController* c = DBDataController();
  auto run = [&] {
    // Post writes the record even if nothing was changed, whereas CheckBrowseMode posts a modified
    // record and cancels an unmodified one.
    if (AForce)
      ds->Post();
    else
      ds->CheckBrowseMode();
  };
  if (c->IsSmartRefresh()) {
    run();
  } else {
    TcxUpdateScope lock(c);
    run();
  }
}

void TcxDBDataProvider::Cancel() {
  if (!CanModify()) {
    TcxCustomDataProvider::Cancel();
    return;
  }
  TcxDBDataController* c = DBDataController();
  if (c->IsSmartRefresh()) {
    // Smart refresh does no reload after a cancel, so the controller's stored copy is put back by
    // the base class before the dataset cancels.
    TcxFlagScope copy(c->FUnboundCopy);
    TcxCustomDataProvider::Cancel();
  }
  CancelDataSet();
}

void TcxDBDataProvider::CancelDataSet() {
  TDataSet* ds = DataSet();
  if (!ds) return;
  TcxDBDataController* c = DBDataController();
  // Cancelling an insert at the end can leave the cursor on another master's record. The last row
  // is the one being cancelled, so the row before it is the target: with three rows, row 1
  // (counted from 0). Its key is read before Cancel changes the rows, and the controls stay off
  // until the cursor is there.
  if (c->IsDetailMode() && SourceAtLast()) {
    TControlsDisabled disabled(ds);
    Variant key;
    bool haveKey = false;
    if (c->GetRowCount() >= 2 && c->IsKeyMode()) {
      const Integer r = c->GetRowInfo(c->GetRowCount() - 2).RecordIndex;
      if (r >= 0) {
        key = c->GetRecordId(r);
        haveKey = true;
      }
    }
    ds->Cancel();
    if (haveKey) ds->Locate(c->KeyFieldNames(), key, TLocateOptions());
    return;
  }
  ds->Cancel();
}

bool TcxDBDataProvider::GetEditValue(Integer ARecord, TcxCustomDataField* AField, Variant& AValue, Integer ASource) {
  AValue = Variant::Null();
  auto* f = dynamic_cast<TcxDBDataField*>(AField);
  TField* field = f ? f->Field() : nullptr;
  if (field) {
    // Source 1 asks for the edit text and source 2 for the key behind a lookup field; anything
    // else gets the plain value. A null field still gives its text if it has an OnGetText handler,
    // which may want to show something for null.
    if (ASource == 1) {
      if (!field->IsNull() || field->OnGetText) AValue = Variant(field->Text());
    } else if (ASource == 2 && field->Lookup() && !field->KeyFields().empty()) {
      AValue = field->DataSet()->FieldValues(field->KeyFields());
    } else if (!field->IsNull()) {
      AValue = field->Value();
    }
    return true;
  }
  if (f && f->CanModifyWithoutSource()) return TcxCustomDataProvider::GetEditValue(ARecord, AField, AValue, ASource);
  // A field that cannot hold a value is still answered, with Null. SetEditValue reports failure in
  // the same case.
  return true;
}

bool TcxDBDataProvider::SetEditValue(Integer ARecord, TcxCustomDataField* AField, Integer ASource,
                                     const Variant& AValue) {
  auto* f = dynamic_cast<TcxDBDataField*>(AField);
  TField* field = f ? f->Field() : nullptr;
  if (field) {
    // A field with an OnSetText handler is set through its text whatever the source, so the
    // handler does the conversion.
    if (ASource == 1 || field->OnSetText) {
      field->SetText(VarToStr(AValue));
    } else if (ASource == 2 && field->Lookup() && !field->KeyFields().empty()) {
      field->DataSet()->SetFieldValues(field->KeyFields(), AValue);
    } else {
      cxSetFieldValue(field, AValue);
    }
    return true;
  }
  if (f && f->CanModifyWithoutSource()) return TcxCustomDataProvider::SetEditValue(ARecord, AField, ASource, AValue);
  return false;
}

void TcxDBDataProvider::AssignItemValue(Integer, TcxCustomDataField* AField, const Variant& AValue) {
  auto* f = dynamic_cast<TcxDBDataField*>(AField);
  TField* field = f ? f->Field() : nullptr;
  if (!field) return;
  // A lookup field's value follows from its key fields, so these are written. They are also what
  // gets recorded as assigned, which keeps IsDataSetModified from counting them as user input.
  if (field->Lookup() && !field->KeyFields().empty()) {
    field->DataSet()->SetFieldValues(field->KeyFields(), AValue);
    FAssignedFields->AddFieldsByName(field->DataSet(), field->KeyFields());
  } else {
    field->SetValue(AValue);
    FAssignedFields->AddField(field);
  }
}

void TcxDBDataProvider::AssignGroupValues(Integer ARecord, const Variant& AValues) {
  TcxDBDataController* c = DBDataController();
  if (InInsert || InCanInitEditing || IsOtherProviderInserting()) {
    // The list describes one new record, so it is emptied before the group values are assigned
    // again.
    FAssignedFields->Clear();
    TcxCustomDataProvider::AssignGroupValues(ARecord, AValues);
    if ((c->Options() & dcoAssignMasterDetailKeys) && c->IsDetailMode()) {
      TDataSet* ds = DataSet();
      const String names = c->GetMasterDetailKeyFieldNames();
      if (ds && !names.empty() && !c->MasterDetailKeyValues().IsEmpty()) {
        // A record inserted in a detail gets its master's key here, after the group values, so the
        // key wins if both set the same field.
        ds->SetFieldValues(names, c->MasterDetailKeyValues());
        FAssignedFields->AddFieldsByName(ds, names);
      }
    }
    c->FieldsAssigned(ARecord);
  }
  // Runs for plain edits as well, so the editing record shows what the dataset now holds.
  c->UpdateEditingRecord();
}

void TcxDBDataProvider::PostEditingData() {
  if (FDataLink->Active()) FDataLink->UpdateRecord();
}

void TcxDBDataProvider::RecordChanged(TField*) {
  TcxDBDataController* c = DBDataController();
  // A detail that synchronises but lacks the dataset focus ignores the change, because the edit
  // belongs to another clone of the same dataset.
  if (IsDataSetEditing() && !(c->IsDetailMode() && c->DataModeController()->DetailSyncEnabled && !HasDataSetFocus()))
    c->UpdateEditingRecord();
  ResetChanging();
}

// --- deleting ------------------------------------------------------------------

void TcxDBDataProvider::DeleteFocused() {
  TDataSet* ds = DataSet();
  TcxDBDataController* c = DBDataController();
  if (!ds) return;
  const Integer focused = c->GetFocusedRecordIndex();
  // An index of -1 means that no record is focused, and the dataset is not touched.
  if (focused == -1) return;
  const bool smart = c->IsSmartRefresh();
  if (smart) UpdatingPrevFocusedRecordIndex = focused;
  {
    TControlsDisabled disabled(ds);
    try {
      ds->Delete();
      FDataLink->PreventLayoutChange = true;
      if (c->NearestRecordIndex != -1) c->SyncDataSetPos(c->NearestRecordIndex);
    } catch (...) {
      FDataLink->PreventLayoutChange = false;
      throw;
    }
    FDataLink->PreventLayoutChange = false;
  }
  // The stored record goes only after the dataset has deleted its own; an exception above skips
  // this. The range test covers a record count that has changed in the meantime.
  if (smart) {
    const Integer r = UpdatingPrevFocusedRecordIndex;
    UpdatingPrevFocusedRecordIndex = -1;
    if (r >= 0 && r < c->GetRecordCount()) c->DeleteStorageRecord(r);
    c->RestoreFocus();
  }
}

void TcxDBDataProvider::DeleteRecords(const std::vector<Integer>& AList) {
  TDataSet* ds = DataSet();
  TcxDBDataController* c = DBDataController();
  if (!ds || AList.empty()) return;
  const bool smart = c->IsSmartRefresh();
  TControlsDisabled disabled(ds);
  if (smart) c->BeginUpdate();
  try {
    if (c->IsKeyMode()) {
      // All keys are collected before the first delete, because deleting stored records shifts the
      // indexes in AList.
      std::vector<Variant> keys;
      keys.reserve(AList.size());
      for (Integer r : AList) keys.push_back(c->GetRecordId(r));
      for (size_t i = keys.size(); i-- > 0;) {
        if (!ds->Locate(c->KeyFieldNames(), keys[i], TLocateOptions())) continue;
        if (smart) {
          // The stored record is looked up while the dataset is still on it, since its key can no
          // longer be read after the delete. A record that is not in storage is skipped.
          const Integer stored = c->LocateByKey([c](std::vector<TcxCustomDataField*>& l) { c->GetKeyFields(l); });
          if (stored == -1) continue;
          ds->Delete();
          c->DeleteStorageRecord(stored);
        } else {
          ds->Delete();
        }
      }
      if (smart) c->RestoreFocus();
    } else if (c->CanFocusRecord(AList.back())) {
      // Records follow the dataset's order: walk back from the last one.
      Integer prev = AList.back();
      bool prevWasLast = false;
      for (size_t i = AList.size(); i-- > 0;) {
        const Integer r = AList[i];
        // Assumes an ascending list and the cursor on its last entry. For 2, 5, 6 the moves are 0,
        // -1 and -3, because after a delete the following record takes the freed place.
        Integer move = r - prev;
        // After the last record is deleted the cursor falls back by one, so one step less is
        // needed. If 6 was the last record, the move to 5 is -1 + 1 = 0.
        if (prevWasLast) move += 1;
        if (move != 0) ds->MoveBy(move);
        ds->Delete();
        prevWasLast = ds->Eof();
        prev = r;
      }
    }
  } catch (...) {
    // The update lock has no scope object here, so it is released by hand on both ways out.
    if (smart) c->EndUpdate();
    throw;
  }
  if (smart) {
    c->EndUpdate();
    if (c->DeletingSelection) c->ClearSelection();
  } else if (!c->IsKeyMode()) {
    c->ClearSelection();
  }
}

void TcxDBDataProvider::DeleteSelection() {
  if (!GridModeActive()) {
    TcxCustomDataProvider::DeleteSelection();
    return;
  }
  TDataSet* ds = DataSet();
  TcxDBDataController* c = DBDataController();
  if (!ds) return;
  TcxDBDataSelection* sel = c->DBSelection();
  TControlsDisabled disabled(ds);
  // Going backwards keeps the remaining positions valid while entries are removed from the list.
  for (Integer i = sel->BookmarkCount() - 1; i >= 0; --i) {
    ds->GotoBookmark(sel->Bookmarks(i));
    ds->Delete();
    sel->DeleteEntry(i);
  }
}

void TcxDBDataProvider::EndDeleting() {
  TcxDBDataController* c = DBDataController();
  // The nearest record is checked against the count after deletion; if it is gone, the base class
  // is left to settle the focus.
  if (c->NearestRecordIndex != -1 && c->NearestRecordIndex < c->GetRecordCount())
    c->ChangeFocusedRecordIndex(c->NearestRecordIndex);
  TcxCustomDataProvider::EndDeleting();
}

// --- locks ---------------------------------------------------------------------

void TcxDBDataProvider::EnterLocate() {
  TcxCustomDataProvider::EnterLocate();
  if (IsDataSetEditing()) SetPostLocate();
}

void TcxDBDataProvider::LockNotifications() {
  TDataSet* ds = DataSet();
  if (ds) {
    ds->DisableControls();
    if (ds->Active() && IsEditMode(ds->State())) {
      // The mark is set before Cancel, so it is already in place when the dataset changes state.
      SetPostLocate();
      ds->Cancel();
    }
  }
  TcxCustomDataProvider::LockNotifications();
}

void TcxDBDataProvider::UnlockNotifications() {
  // Controls are enabled while the provider still holds its lock, so events released by this call
  // find the dataset busy. Unlocking first would let them start a reload.
  if (TDataSet* ds = DataSet()) ds->EnableControls();
  TcxCustomDataProvider::UnlockNotifications();
}

// --- notifications -------------------------------------------------------------

void TcxDBDataProvider::ActiveChanged(bool AActive) {
  TcxCustomDataProvider::ActiveChanged(AActive);
  TDataSet* ds = DataSet();
  // Default fields are destroyed when the dataset closes, so the controller must let go of its
  // pointers to them.
  if (ds && !ds->Active() && ds->DefaultFields()) DBDataController()->DetachFields();
}

void TcxDBDataProvider::LayoutChanged(Integer AKind) {
  // A detail on the same dataset is in the middle of its own work. Only the field bindings are
  // renewed, because a reload would move the cursor under it.
  if (HasLockedDetailProvider()) {
    if (HasData()) DBDataController()->UpdateFields();
    return;
  }
  TcxCustomDataProvider::LayoutChanged(AKind);
}

void TcxDBDataProvider::CursorMoved(Integer ADistance) {
  TcxDBDataController* c = DBDataController();
  if (GridModeActive()) {
    // In grid mode a record index is a row of the link's window, so it is read from the link and
    // not counted.
    RecordIndex = FDataLink->ActiveRecord();
    TcxUpdateScope lock(c);
    if (ADistance != 0) c->DataResynced();
    if (c->HasDetailControllers()) c->CollapseDetails();
  } else if (c->IsKeyMode() && IsSyncMode() && c->GetRecordCount() > 0) {
    // Records are identified by key: the cursor's record is found by its key
    // (the stored order may differ from the dataset's).
    const Integer r = c->LocateByKey([c](std::vector<TcxCustomDataField*>& l) { c->GetKeyFields(l); });
    // If the key is not stored, for instance because the record has not been loaded, the old index
    // is kept.
    if (r != -1) RecordIndex = r;
  } else {
    // Without keys the stored order is the dataset's order, so the distance applies directly:
    // index 4 with a distance of -1 gives 3.
    RecordIndex += ADistance;
  }
  // While the controller itself moves the dataset (it is focusing a row),
  // the focus is its own to set.
  if (!IsLocating()) TcxCustomDataProvider::CursorMoved(ADistance);
  else ResetChanging();
  if (GridModeActive() && c->IsDataSetSequenced()) c->DataScrolled();
}

// --- full load -----------------------------------------------------------------

bool TcxDBDataProvider::LoadAllRecords() {
  // The dataset keeps its records in memory in the order a walk would
  // visit them: the values are read in place, record by record, without
  // moving the cursor for each one. Details (which read one master's
  // records) and editing datasets are walked as usual.
  TcxDBDataController* c = DBDataController();
  TDataSet* ds = DataSet();
  // Returning false leaves the records to be read by the normal walk. That is possible here and at
  // the aggregate test below, since nothing has been added to storage yet.
  if (!ds || !ds->Active() || c->IsDetailMode() || GridModeActive() || IsEditMode(ds->State()) ||
      ds->IsUniDirectional())
    return false;
  struct TPlan {
    TcxValueDef* Def;
    TField* Field;
    bool Data;   // a data field, read in place
    bool Wide;
  };
  std::vector<TPlan> values, texts;
  TcxDataStorage* storage = c->DataStorage();
  TcxValueDefs* defs = storage->ValueDefs();
  TcxValueDefDBReader reader;
  for (Integer i = 0; i < defs->DefCount(); ++i) {
    TcxValueDef* def = defs->DefAt(i);
    if (reader.IsInternalDef(def) || !def->HasLaidOutSlot()) continue;
    auto* f = dynamic_cast<TcxDBDataField*>(def->LinkedObject());
    TField* field = f ? f->Field() : nullptr;
    if (field && field->FieldKind() == fkAggregate) return false;
    const TPlan plan{def, field, field && (field->FieldKind() == fkData || field->FieldKind() == fkInternalCalc),
                     field && field->Is<TWideStringField>()};
    values.push_back(plan);
    if (def->HasLaidOutText()) texts.push_back(plan);
  }
  TcxFlagScope loadingAll(LoadingAll);
  // The record the cursor stood on is the record the focus goes to.
  const Integer current = SavePosInfo.Bookmark.empty() ? -1 : SavePosInfo.RecNo - 1;
  const Integer n = ds->ViewCount();
  for (Integer v = 0; v < n; ++v) {
    const TRecordData* rec = ds->ViewRecord(v);
    const Integer r = storage->AddRecord();
    Byte* b = storage->EnsureRecordBuffer(r);
    for (const TPlan& p : values) {
      if (!p.Field) {
        p.Def->WriteSlotValue(b, Variant::Null());
        continue;
      }
      // Data fields are read in place from the record; the others are computed for it. A data
      // field with no stored value falls back to the empty value and is written as null.
      const TDBValue* in = p.Data ? ds->RecordDataValue(rec, p.Field) : nullptr;
      const TDBValue calc = p.Data ? TDBValue() : ds->RecordFieldValue(rec, p.Field);
      const TDBValue& d = in ? *in : calc;
      if (DBValueIsNull(d))
        p.Def->SetSlotNull(b, true);
      else if (p.Wide)
        p.Def->WriteSlotValue(b, Variant(Utf8ToUtf16(std::get<String>(d))));
      else
        p.Def->WriteSlotValue(b, DBValueToVariant(d, p.Field->DataType()));
    }
    c->RecordRead(r);
  }
  // Display texts need the record to be the dataset's current one.
  if (!texts.empty()) {
    // Stored record r belongs to the r-th record of this walk, which holds because the records
    // were added above in view order. The Eof test ends the walk early if it turns out shorter.
    ds->First();
    for (Integer r = 0; r < n && !ds->Eof(); ++r) {
      Byte* b = storage->EnsureRecordBuffer(r);
      for (const TPlan& p : texts) p.Def->WriteSlotDisplayText(b, p.Field ? p.Field->DisplayText() : String());
      ds->Next();
    }
  }
  // Set after the walk for texts, whose cursor moves could change the index. In key mode the index
  // is left to the lookup by key.
  if (!c->IsKeyMode() && current >= 0 && current < n) RecordIndex = current;
  return true;
}

// --- grid mode -----------------------------------------------------------------

void TcxDBDataProvider::LoadGridModeBuffer() {
  if (!FDataLink->Active()) return;
  TcxDBDataController* c = DBDataController();
  const Integer n = c->DataModeController()->GridModeBufferCount();
  // The window is sized first, since this changes the record count and the active row read below.
  // Storage receives only the number of rows; the values are fetched from the link when asked for.
  FDataLink->SetBufferCount(n > 0 ? n : c->GetDefaultBufferCount());
  c->DataStorage()->ClearAll(true);
  c->DataStorage()->SetRecordTotal(FDataLink->RecordCount());
  RecordIndex = FDataLink->ActiveRecord();
}

// Points the link at another row of its window, so that fields read from that row's buffer,
// without moving the dataset. The old row is put back even if the read throws; otherwise later
// reads and edits would use the wrong record.
void TcxDBDataProvider::SetActiveRecordGuarded(Integer ARecord, const std::function<void()>& ARead) {
  const Integer saved = FDataLink->ActiveRecord();
  FDataLink->SetActiveRecord(ARecord);
  try {
    ARead();
  } catch (...) {
    FDataLink->SetActiveRecord(saved);
    throw;
  }
  FDataLink->SetActiveRecord(saved);
}

void TcxDBDataProvider::GridModeValue(Integer ARecord, TcxCustomDataField* AField, Variant& AValue) {
  AValue = Variant::Null();
  auto* f = dynamic_cast<TcxDBDataField*>(AField);
  TField* field = f ? f->Field() : nullptr;
  if (!field) return;
  // The record being inserted is not read through the window but from the current buffer below. A
  // row outside the window gives Null, except during an insert or an incremental search, which
  // asks for index -1 and means the current record.
  if (ARecord >= 0 && ARecord < FDataLink->RecordCount() && !(IsInserting() && ARecord == RecordIndex)) {
    SetActiveRecordGuarded(ARecord, [&] { AValue = cxGetFieldValue(field); });
  } else if (IsInserting() || IncrementalSearching) {
    AValue = cxGetFieldValue(field);
  }
}

void TcxDBDataProvider::GridModeDisplayText(Integer ARecord, TcxCustomDataField* AField, String& AText) {
  AText.clear();
  auto* f = dynamic_cast<TcxDBDataField*>(AField);
  TField* field = f ? f->Field() : nullptr;
  if (!field) return;
  if (ARecord >= 0 && ARecord < FDataLink->RecordCount() && !(IsInserting() && ARecord == RecordIndex)) {
    SetActiveRecordGuarded(ARecord, [&] { AText = field->DisplayText(); });
  } else if (IsInserting() || IncrementalSearching) {
    AText = field->DisplayText();
  }
}

void TcxDBDataProvider::UpdateGridModeBuffer() {
  TcxDBDataController* c = DBDataController();
  if (!FDataLink->Active() || !GridModeActive()) return;
  const Integer n = c->DataModeController()->GridModeBufferCount();
  FDataLink->SetBufferCount(n > 0 ? n : c->GetDefaultBufferCount());
  RecordIndex = FDataLink->ActiveRecord();
  TDataSet* ds = DataSet();
  // A changed row count or an insert alters the rows themselves. With the count unchanged only the
  // contents are refreshed, and during an edit not even that, so the open editor is left alone.
  if (c->GetRecordCount() != FDataLink->RecordCount() || (ds && ds->State() == dsInsert)) {
    c->DataChanged(dcAll, -1, -1);
    // Resizing the window during an edit raises no editing event, so it is repeated here and
    // EditingChanged can start the insert again.
    if (c->FChangingBufferCount && IsDataSetEditing() && !FDataLink->ReadOnly()) FDataLink->DoEditingChanged();
  } else if (!IsDataSetEditing()) {
    c->DataChanged(dcRecord, -1, -1);
  }
  c->RestoreFocus();
}

bool TcxDBDataProvider::SearchInDataSet(const String& AText, bool AForward, bool ANext) {
  TDataSet* ds = DataSet();
  TcxDBDataController* c = DBDataController();
  // Bof together with Eof means an empty dataset. An edit in progress also refuses the search,
  // since moving the cursor would post it.
  if (IsDataSetEditing() || !ds || !ds->Active() || (ds->Bof() && ds->Eof())) return false;
  const Integer item = c->Search()->ItemIndex();
  if (item < 0) return false;
  auto matches = [&] {
    TcxFlagScope searching(IncrementalSearching);
    return cxTextMatches(c->GetIncrementalSearchText(-1, item), AText, true);
  };
  // A new search accepts the record it stands on, without locking or moving anything; a search for
  // the next match has to leave that record first.
  if (!ANext && matches()) {
    c->RestoreFocus();
    return true;
  }
  bool found = false;
  LockNotifications();
  try {
    SavePosition();
    const TBookmark start = ds->Bookmark();
    if (ANext) {
      if (AForward)
        ds->Next();
      else
        ds->Prior();
    }
    bool wrapped = false;
    for (;;) {
      if (AForward ? ds->Eof() : ds->Bof()) {
        // Only a new search wraps, and only once. From record 3 of 5 going forward it tries 3, 4,
        // 5, 1, 2 and stops on reaching 3 again, while the next-match search tries 4 and 5 and
        // gives up.
        if (ANext || wrapped) break;
        wrapped = true;
        if (AForward)
          ds->First();
        else
          ds->Last();
      }
      if (wrapped && ds->Bookmark() == start) break;
      if (matches()) {
        found = true;
        break;
      }
      if (AForward)
        ds->Next();
      else
        ds->Prior();
    }
    if (!found) RestorePosition();
  } catch (...) {
    UnlockNotifications();
    c->AfterLoad();
    throw;
  }
  // The lock is released before the controller is told, so the layout change is handled by an
  // unlocked provider.
  UnlockNotifications();
  if (found) {
    c->UpdatePrevSelectionInfo();
    c->AddChanges(ccLayout);
  }
  c->AfterLoad();
  return found;
}

// --- smart refresh -------------------------------------------------------------

void TcxDBDataProvider::ResetUpdatingRecord() {
  UpdatingRecordIndex = cxNullEditingRecord;
  UpdatingNewRecordIndex = -1;
  UpdatingRecordIsInserting = false;
}

void TcxDBDataProvider::SmartRefreshUpdate() {
  TcxDBDataController* c = DBDataController();
  if (UpdatingRecordIndex != cxNullEditingRecord) {
    Integer r = c->GetFocusedRecordIndex();
    // The new item row has a negative index and is cleared by now, so the copy that EditingChanged
    // saved takes its place.
    if (r < 0 && UpdatingNewRecordIndex != -1) r = UpdatingNewRecordIndex;
    if (r == UpdatingRecordIndex || (UpdatingRecordIndex < 0 && r == UpdatingNewRecordIndex)) {
      // Compares the key in storage with that of the dataset's current record. If they are equal,
      // the cursor is still on the edited record and rereading it is enough.
      const Variant oldKey = r >= 0 ? c->GetRecordId(r) : c->GetRecordValue(r, c->KeyField());
      const Variant newKey = c->DataSetKeyValues();
      if (cxVarEquals(oldKey, newKey)) {
        c->RereadRecord(r);
      } else {
        std::vector<TcxCustomDataField*> keys;
        c->GetKeyFields(keys);
        auto* kf = keys.size() == 1 ? dynamic_cast<TcxDBDataField*>(keys[0]) : nullptr;
        if (UpdatingRecordIsInserting && oldKey.IsNull() && kf && kf->Field() && kf->Field()->DataType() == ftAutoInc &&
            c->FindRecordIndexByKey(newKey) == -1) {
          // A new record got its auto-increment key: keep it.
          if (c->IsNewItemRowActive() || r < 0) {
            // The new record needs a real place in storage. The copy saved when editing ended is
            // used if there is one; otherwise a record is appended and filled from the new item
            // row.
            if (UpdatingNewRecordIndex != -1) {
              r = UpdatingNewRecordIndex;
            } else {
              const Integer n = c->AppendStorageRecord();
              c->CopyRecord(r, n);
              r = n;
            }
          }
          c->RereadRecord(r);
        } else {
          const Integer owner = c->FindRecordIndexByKey(oldKey);
          if (owner == -1 || owner == r) {
            if (r != -1 && r >= 0) c->DeleteStorageRecord(r);
            c->RestoreFocus();
          }
        }
      }
      if (r != -1 && UpdatingRecordIndex != cxNullEditingRecord) c->DataChanged(dcRecord, c->PendingDataChangeItem(), r);
    }
  }
  // The edited values may pass the filter differently, so the filter runs first and the focus is
  // checked against its result.
  c->FilterChanged();
  c->CheckFocusing(false);
  ClearPostLocate();
}

// --- dataset focus for clones of one detail dataset -----------------------------

bool TcxDBDataProvider::HasDataSetFocus() const {
  TcxDBDataController* c = DBDataController();
  // Where clones do not compete record by record, the stored flag decides. The order matters:
  // testing DetailInSQLMode before IsSyncMode prevents endless recursion between the two.
  if (!c->IsDetailMode() || c->DataModeController()->DetailInSQLMode() || !IsSyncMode()) return FDataSetCurrent;
  if (InCanInitEditing) {
    const bool viaRow = c->IsNewItemRowActive();
    return !InInsert && ((c->GetFocusedRowIndex() == -1 && !FDataSetCurrent) || IsOtherProviderInserting()) && !viaRow;
  }
  // Another clone is just starting an edit, so the dataset belongs to it for that time.
  if (IsAnyInitEditing()) return false;
  return true;
}

void TcxDBDataProvider::SetDataSetFocus(bool Value) {
  if (Value && !FDataSetCurrent) {
    TcxDBDataController* c = DBDataController();
    TcxCustomDataRelation* rel = c->GetMasterRelation();
    for (TcxDBDataProvider* p : SharedProviders()) {
      // Changing a clone's focus can lead back to this method, so clones already being reset are
      // skipped. Details under another relation keep their focus.
      if (p == this || p->ResettingDataSetCurrent) continue;
      TcxDBDataController* o = p->DBDataController();
      if (o->GetMasterRelation() != rel) continue;
      TcxFlagScope resetting(p->ResettingDataSetCurrent);
      p->FDataSetCurrent = false;
      o->ChangeFocusedRecordIndex(-1);
    }
  }
  // The controller is notified only when the flag really changes.
  if (FDataSetCurrent == Value) return;
  FDataSetCurrent = Value;
  DBDataController()->DataSetCurrentChanged(Value);
}

bool TcxDBDataProvider::CanFollowDataSetInsert() const {
  TcxDBDataController* c = DBDataController();
  return !c->IsPatternController() && c->DataModeController()->InsertSyncEnabled && IsSyncMode();
}

bool TcxDBDataProvider::SourceDetailHasChildren(Integer ARecord, Integer ARelationIndex) {
  TcxDBDataController* c = DBDataController();
  TcxCustomDataRelation* rel = c->Relations()->Items(ARelationIndex);
  auto* dbRel = dynamic_cast<TcxDBDataRelation*>(rel);
  auto* detail = dbRel ? dynamic_cast<TcxDBDataController*>(rel->DetailDataController()) : nullptr;
  if (!detail) return TcxCustomDataProvider::SourceDetailHasChildren(ARecord, ARelationIndex);
  const Variant v = dbRel->GetMasterKeyValues(ARecord);
  if (c->OnDetailHasRecords) {
    // If the handler leaves the answer alone, the record counts as having details.
    bool has = true;
    c->OnDetailHasRecords(c, ARecord, ARelationIndex, detail->GetMasterDetailKeyFieldNames(), v, has);
    return has;
  }
  // The detail's dataset may not hold this master's records at the moment, so details are assumed
  // without a search.
  if (detail->IsGridMode() || detail->DataModeController()->DetailInSQLMode()) return true;
  TDataSet* ds = detail->GetDataSet();
  if (!ds || !ds->Active()) return false;
  TcxDBDataProvider* p = detail->DBProvider();
  bool found = false;
  // The detail's own dataset is moved for the search. The lock keeps its controls from following,
  // and the position is restored before the lock is released.
  p->LockNotifications();
  try {
    p->SavePosition();
    found = ds->Locate(detail->GetMasterDetailKeyFieldNames(), v, TLocateOptions());
    p->RestorePosition();
  } catch (...) {
    p->UnlockNotifications();
    throw;
  }
  p->UnlockNotifications();
  detail->AfterLoad();
  return found;
}
