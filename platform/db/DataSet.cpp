// TDataSet: states, the record buffers that data links read, navigation,
// editing with its events, bookmarks and searching over the record cache.
#include <algorithm>
#include <stdexcept>
#include <utility>
#include "DB.h"
#include "DBFilter.h"
#include "DBUtil.h"
#include "Streams.h"
#include "Strings.h"
#include "SysUtils.h"

// Keeps a dataset's state, current position and pending edit over a cache of records held in
// FStore, which several datasets can share. FView lists the records that pass the filter, in sort
// order, and FBuffers is a sliding window of positions in that view, with FActiveRecord marking
// the current one. Edits gather in FEditValues; Post offers them to the descendant's
// InternalPostRecord before they reach the cached record, and Cancel drops them. After a change to
// the records, filter or order, the view is rebuilt or adjusted first and the window refilled from
// it second, because the buffers hold positions, not records. Linked data sources learn of changes
// through data events, which are held back while controls are disabled.
TOVANI_IMPLEMENT_CLASS(TDataSet, TComponent)

namespace {
const char* const SNotEditing = "Dataset not in edit or insert mode";
const char* const SDataSetClosed = "Cannot perform this operation on a closed dataset";
const char* const SDataSetOpen = "Cannot perform this operation on an open dataset";
const char* const SDataSetEmpty = "Cannot perform this operation on an empty dataset";
const char* const SDataSetReadOnly = "Cannot modify a read-only dataset";
const char* const SFieldNotFound = "Field '%s' not found";
const char* const SFieldRequired = "Field '%s' must have a value";
const char* const SBookmarkNotFound = "Record not found";

// Encodes a record id as an opaque bookmark.
TBookmark MakeBookmark(UInt64 id) {
  String b(sizeof id, '\0');
  // The lowest byte goes first whatever the machine's byte order: id 258 (0x0102) becomes the
  // bytes 2, 1 and then zeros. ReadBookmark relies on the same order.
  for (size_t i = 0; i < sizeof id; ++i) b[i] = char((id >> (8 * i)) & 0xFF);
  return b;
}
// Only the length is checked, so false means a string of the wrong size, and id is then left
// untouched. Callers must either test the result before using id or give it a value beforehand.
bool ReadBookmark(const TBookmark& b, UInt64& id) {
  if (b.size() != sizeof id) return false;
  id = 0;
  // The cast to Byte comes before the widening because char may be signed: a byte of 0xFF would
  // otherwise widen to all ones and overwrite the higher bytes of the id.
  for (size_t i = 0; i < sizeof id; ++i) id |= UInt64(Byte(b[i])) << (8 * i);
  return true;
}
}  // namespace

// Both paths throw, so callers go on without a return of their own; FieldByName, for one, depends
// on control not coming back here when the field is null.
void DatabaseError(const String& message, const TDataSet* component) {
  if (component && !component->Name().empty()) throw EDatabaseError(component->Name() + ": " + message);
  throw EDatabaseError(message);
}

void DatabaseErrorFmtField(const String& message, const String& fieldName, const TDataSet* component) {
  DatabaseError(Format(message, {fieldName}), component);
}

// Master/detail: the detail dataset follows its master's data source.
class TDataSet::MasterLink : public TDataLink {
 public:
  // Being marked as no visual control is what lets the detail keep following its master while the
  // master's controls are disabled: SendDataEvent still passes events on to such links then.
  explicit MasterLink(TDataSet* detail) : FDetail(detail) { SetVisualControl(false); }
 protected:
  void ActiveChanged() override { Changed(); }
  void RecordChanged(TField* field) override {
    // A change of one master field matters only while it is not being
    // typed; the detail follows when the master record is posted or moved.
    if (field == nullptr) Changed();
  }
  void DataSetScrolled(Integer) override { Changed(); }
  void DataSetChanged() override { Changed(); }
  void LayoutChanged() override { Changed(); }
 private:
  void Changed() {
    // A link being taken off its source (the source is going away) asks for nothing.
    if (!DataSource()) return;
    // FInChange stops a second reload when MasterChanged itself causes another event on the
    // master. It is cleared on the exception path too, otherwise one failed reload would leave the
    // detail ignoring its master from then on.
    if (FDetail->Active() && !FInChange) {
      FInChange = true;
      try { FDetail->MasterChanged(); } catch (...) { FInChange = false; throw; }
      FInChange = false;
    }
  }
  TDataSet* FDetail;
  bool FInChange = false;
};

TDataSet::TDataSet(TComponent* owner)
    : TComponent(owner), FFields(this), FStore(std::make_shared<TRecordStore>()) {
  // A store's Users list must name every dataset that shows its records, this one included:
  // ClearRecords, StoreChanged and DiscardRecord decide from it whether others are affected.
  FStore->Users.push_back(this);
  FBuffers.resize(1);
}

TDataSet::~TDataSet() {
  Destroying();
  // The master link goes before the close, so that events of the master cannot ask for a reload
  // while the dataset is being taken down.
  FMasterLink.reset();
  if (Active()) {
    // Destruction closes without events of its own.
    BeforeClose = nullptr; AfterClose = nullptr;
    // An exception leaving a destructor would end the program, so a failing close is swallowed
    // here.
    try { Close(); } catch (...) {}
  }
  while (!FDataSources.empty()) FDataSources.back()->SetDataSet(nullptr);
  while (!FFields.FList.empty()) {
    TField* f = FFields.FList.back();
    // The field leaves the list and loses its FDataSet before it is deleted, so its destructor
    // finds no dataset to detach from and the loop ends even though the list is changing.
    FFields.FList.pop_back();
    f->FDataSet = nullptr;
    delete f;
  }
}

// ---------------------------------------------------------------------------
// Opening and closing.

void TDataSet::GetChildren(const TGetChildProc& proc, TComponent* root) {
  // Fields made by CreateFields are left out: they are built again from the field definitions at
  // the next open, and storing them would turn them into persistent ones.
  for (TField* f : FFields.FList)
    if (!f->FDefaultField && f->Owner() == root) proc(f);
}

void TDataSet::Loaded() {
  TComponent::Loaded();
  // Carries out the opening that SetActive only noted while the component was loading. The note is
  // erased first, so it cannot trigger a second opening.
  if (FStreamedActive) {
    FStreamedActive = false;
    SetActive(true);
  }
}

void TDataSet::Notification(TComponent* c, TOperation op) {
  TComponent::Notification(c, op);
  if (op == opRemove && c == FMasterSource) {
    // The link is given no source before the pointer is dropped. MasterLink ignores changes
    // without a source, so losing the master does not reload the detail.
    if (FMasterLink) FMasterLink->SetDataSource(nullptr);
    FMasterSource = nullptr;
  }
}

void TDataSet::SetActive(bool v) {
  if (ComponentState().Contains(csLoading)) {
    // A form file sets Active before the connection and fields are read.
    FStreamedActive = v;
    return;
  }
  if (v == Active()) return;
  if (v) {
    Notify(BeforeOpen);
    // If the cursor fails to open, the exception leaves from here with the state back at
    // dsInactive, so neither AfterOpen nor AfterScroll is called.
    OpenCursor();
    SetState(dsBrowse);
    DoAfterOpen();
    if (!IsEmpty()) Notify(AfterScroll);
  } else {
    Notify(BeforeClose);
    // The state change is announced while the records still exist, so links learn of the closing
    // before CloseCursor frees what they were showing. A pending edit is not posted here;
    // CloseCursor merely clears it.
    SetState(dsInactive);
    CloseCursor();
    Notify(AfterClose);
  }
}

void TDataSet::Open() { SetActive(true); }
void TDataSet::Close() { SetActive(false); }
void TDataSet::DoAfterOpen() { Notify(AfterOpen); }

void TDataSet::OpenCursor() {
  FInOpen = true;
  // Set directly, not through SetState, so that no event goes out for a half-open dataset;
  // SetActive announces dsBrowse once everything is ready. FInOpen lets CheckInactive pass
  // meanwhile and keeps SetSort from rebuilding a view that does not exist yet.
  FState = dsOpening;
  try {
    // Decided before anything is created: only a dataset that had no fields gets default ones, and
    // the flag later tells the close to delete them again.
    FDefaultFields = FFields.Count() == 0;
    ClearRecords();
    InternalOpen();
    if (FDefaultFields) CreateFields();
    // Binding comes before sort, filter and view, because all of these read values through the
    // FOffset that is assigned here.
    BindFields(true);
    if (!FSortText.empty()) SetSort(FSortText);   // re-resolve sort fields
    if (FFiltered && !FFilterText.empty() && !FFilterExpr) FFilterExpr = TDBFilterExpr::Parse(FFilterText);
    RebuildView();
    FBOF = true;
    FEOF = FView.Empty();
    FActiveRecord = 0;
    FillBuffers(0, 0);
  } catch (...) {
    // Undoes the steps of a failed opening. Errors from InternalClose are swallowed so that the
    // caller gets the exception that caused the failure, not one from the cleanup.
    FState = dsInactive;
    FInOpen = false;
    try { InternalClose(); } catch (...) {}
    BindFields(false);
    if (FDefaultFields) DestroyDefaultFields();
    ClearRecords();
    throw;
  }
  FInOpen = false;
}

void TDataSet::CloseCursor() {
  FEditValues.clear();
  FInsertRecord.reset();
  InternalClose();
  BindFields(false);
  if (FDefaultFields) DestroyDefaultFields();
  ClearRecords();
  // Must follow ClearRecords: if clones share the records, that call has already given this
  // dataset a store of its own, and the id counter restarts there instead of in the clones' store,
  // where ids would then repeat.
  FStore->LastId = 0;
  FRecordCount = 0;
  FActiveRecord = 0;
  FBOF = FEOF = true;
  FModified = false;
}

void TDataSet::CreateFields() {
  for (Integer i = 0; i < FFieldDefs.Count(); ++i) {
    const TFieldDef& d = FFieldDefs[i];
    TField* f = d.CreateField();
    // This mark is what DestroyDefaultFields and GetChildren go by to tell created fields from
    // persistent ones.
    f->FDefaultField = true;
    f->SetDataSet(this);
  }
}

void TDataSet::DestroyDefaultFields() {
  // Collected first, because each deletion takes the field out of FFields.FList and would upset a
  // loop running over that list.
  std::vector<TField*> doomed;
  for (TField* f : FFields.FList)
    if (f->FDefaultField) doomed.push_back(f);
  for (TField* f : doomed) delete f;   // the destructor detaches it
  DataEvent(deFieldListChange, 0);
}

// Binds each data field to its column of the record cache and gives the
// calculated and lookup fields their slots in the buffers' calc values.
void TDataSet::BindFields(bool binding) {
  // A count of -1 means not known, which makes CalcFieldCount count the fields afresh. The cached
  // figure is set only after binding has gone through, so a failure halfway leaves no wrong count
  // behind.
  FCalcFieldCount = -1;
  Integer calc = 0;
  for (TField* f : FFields.FList) {
    f->FLookupList.reset();   // a cached lookup list is read again on first use
    f->FDeferred = false;
    f->FUnwritable = false;
    // An offset of -1 marks an unbound field; the reading methods test for it and give no value.
    if (!binding) { f->FOffset = -1; f->FFieldNo = 0; continue; }
    if (f->FFieldKind == fkData || f->FFieldKind == fkInternalCalc) {
      Integer idx = FFieldDefs.IndexOf(f->FFieldName);
      if (idx < 0) DatabaseErrorFmtField(SFieldNotFound, f->FFieldName, this);
      const TFieldDef& d = FFieldDefs[idx];
      // A persistent field must keep values the way the column does.
      if (StorageKindOf(f->FDataType) != StorageKindOf(d.DataType))
        DatabaseError(Format("Type mismatch for field '%s', expecting: %s actual: %s",
                             {f->FFieldName, FieldTypeName(f->FDataType), FieldTypeName(d.DataType)}),
                      this);
      f->FOffset = idx;
      f->FFieldNo = idx + 1;
      f->FDeferred = ColumnDeferred(idx);
      f->FUnwritable = f->FFieldKind == fkData && !ColumnWritable(idx);
      // The column's size is taken only when the field has none: with a column of size 20, a field
      // of size 0 becomes 20 while one of size 10 stays at 10.
      if (f->FSize == 0 && d.Size) f->FSize = d.Size;
    } else {
      // Calculated and lookup fields are numbered on their own, apart from the columns. For the
      // list data, calculated, data, lookup, the calculated field gets slot 0 and the lookup field
      // slot 1, both indexes into a buffer's Calc.
      f->FOffset = calc++;
      f->FFieldNo = -1;
    }
  }
  if (binding) FCalcFieldCount = CalcFieldCount();
}

Integer TDataSet::CalcFieldCount() const {
  // Asked for every record moved to: known while the fields are bound.
  if (FCalcFieldCount >= 0) return FCalcFieldCount;
  Integer n = 0;
  for (TField* f : FFields.FList)
    if (f->FFieldKind == fkCalculated || f->FFieldKind == fkLookup) ++n;
  return n;
}

void TDataSet::CheckActive() const {
  if (!Active()) DatabaseError(SDataSetClosed, this);
}
void TDataSet::CheckInactive() const {
  // While OpenCursor runs, the dataset still counts as closed for this check, so an opening
  // descendant may do what is refused on an open one.
  if (Active() && !FInOpen) DatabaseError(SDataSetOpen, this);
}

void TDataSet::SetState(TDataSetState s) {
  if (FState == s) return;
  FState = s;
  // Every real change of state starts unmodified. CheckBrowseMode later uses this flag to choose
  // between Post and Cancel.
  FModified = false;
  DataEvent(deUpdateState, 0);
}

// ---------------------------------------------------------------------------
// Record cache.

void TDataSet::ClearRecords() {
  // The view goes first because it holds plain pointers to records owned by the store.
  FView.Clear();
  FViewStale = false;
  FRecordsJustRead = false;
  if (FStore->Users.size() > 1) {
    // Clones keep showing the shared records; this dataset gets a store of its own.
    auto& users = FStore->Users;
    users.erase(std::remove(users.begin(), users.end(), this), users.end());
    FStore = std::make_shared<TRecordStore>();
    FStore->Users.push_back(this);
  } else {
    FStore->Clear();
  }
}

void TDataSet::ShareRecords(TDataSet* source) {
  if (!source || source->FStore == FStore) return;
  // The dataset's own records are dropped and its view emptied before it joins the other store.
  // Nothing is shown from the shared records until the view is rebuilt.
  ClearRecords();
  FStore = source->FStore;
  FStore->Users.push_back(this);
}

TDataSet* TDataSet::RecordsSharedWith() const {
  for (TDataSet* u : FStore->Users)
    if (u != this) return u;
  return nullptr;
}

void TDataSet::StoreChanged() {
  // The other datasets are only marked. Each rebuilds its view when it next calls
  // RefreshStaleView, for instance on a move, so a post does not disturb what a clone is doing at
  // that moment.
  for (TDataSet* u : FStore->Users)
    if (u != this) u->FViewStale = true;
}

// Rebuilds the view after a clone changed the shared records, keeping the
// current record current where it still is in the view.
void TDataSet::RefreshStaleView() {
  // Outside dsBrowse the stale mark stays set and the work is put off: a rebuilt view would change
  // the positions that the edit buffer and FInsertViewPos refer to.
  if (!FViewStale || FState != dsBrowse) return;
  FViewStale = false;
  if (FDisableCount > 0) FDisabledChanged = true;   // other records, or in another order
  // Read from the old view. This works because DiscardRecord takes a record out of the clones'
  // views before freeing it, so the pointer can still be followed to its Id.
  TRecordData* cur = ActiveRecordData();
  RebuildView();
  Integer pos = cur ? ViewPosOf(cur->Id) : -1;
  ResyncAt(pos < 0 ? 0 : pos);
  if (FView.Empty()) FBOF = FEOF = true;
}

void TDataSet::ReplaceRecords(const std::function<void()>& load, bool keepPosition) {
  CheckActive();
  TRecordData* cur = ActiveRecordData();
  // The row key is copied before ClearRecords frees the record. Ids are no use for finding the row
  // again, as the records loaded are new ones; a key of 0 counts as having none.
  Int64 key = cur ? cur->RowKey : 0;
  Integer pos = cur ? ViewPosOf(cur->Id) : 0;
  ClearRecords();
  try {
    load();
  } catch (...) {
    // A failed load still leaves a consistent dataset: whatever did arrive is shown from its first
    // record, the links are told, and then the exception goes on.
    RebuildView();
    FillBuffers(0, 0);
    FBOF = true;
    FEOF = FView.Empty();
    DataEvent(deDataSetChange, 0);
    throw;
  }
  RebuildView();
  if (keepPosition) {
    Integer found = -1;
    if (key != 0)
      FView.ForEach([&](TRecordData* r, Integer i) {
        if (r->RowKey != key) return true;
        found = i;
        return false;
      });
    // Without a match the old position is kept as nearly as possible: position 7 with 5 records
    // left becomes 4. With no records the result is -1, which ResyncAt handles as an empty view.
    ResyncAt(found >= 0 ? found : std::min(pos, FView.Count() - 1));
  } else {
    FActiveRecord = 0;
    FillBuffers(0, 0);
    FBOF = true;
    FEOF = FView.Empty();
  }
  DataEvent(deDataSetChange, 0);
}

void TDataSet::DiscardRecord(TRecordData* rec) {
  // Clones must not keep the record in their views once it is freed; one
  // that is editing it drops the edit.
  for (TDataSet* u : std::vector<TDataSet*>(FStore->Users)) {
    if (u == this) continue;
    // Cancel runs the clone's own events, which could change the list of users; that is why the
    // loop goes over a copy of it.
    if (u->FState == dsEdit && u->ActiveRecordDataForEdit() == rec) u->Cancel();
    u->FView.Remove(rec);
    // Still needed after the removal, since the clone's buffers hold view positions and those
    // behind the removed record have moved by one.
    u->FViewStale = true;
  }
  FView.Remove(rec);
  // Last, because this ends the record's life and every view must have let go of it by then.
  FStore->Discard(rec);
}

void TDataSet::RebuildView() {
  FStore->Compact();
  // Built aside and assigned at the end, so a filter that raises partway leaves FView as it was;
  // SetFilter depends on this when it goes back to the previous filter. The buffers are not
  // touched, so callers must refill them afterwards.
  std::vector<TRecordData*> view;
  view.reserve(FStore->Records.size());
  bool filtering = FFiltered && (FFilterExpr || OnFilterRecord);
  // The flag is used up by this one rebuild, whichever branch is taken. The shortcut applies only
  // to a store with a single user and no filter, since it skips the tests for deleted, out-of-view
  // and filtered records.
  if (std::exchange(FRecordsJustRead, false) && !filtering && FStore->Users.size() == 1) {
    // Records just read are all shown: nothing to look at in each.
    for (auto& r : FStore->Records) view.push_back(r.get());
  } else {
    for (auto& r : FStore->Records) {
      if (r->Status == TRecordStatus::Deleted) continue;
      if (!RecordInView(r.get())) continue;
      if (filtering && !RecordMatchesFilter(r.get())) continue;
      view.push_back(r.get());
    }
  }
  if (!FSortKeys.empty()) ApplySort(view);
  FView.Assign(std::move(view));
}

const std::vector<std::unique_ptr<TRecordData>>& TDataSet::Records() const {
  FStore->Compact();
  return FStore->Records;
}

std::vector<std::unique_ptr<TRecordData>>& TDataSet::RecordStore() {
  FStore->Compact();
  return FStore->Records;
}

TRecordData* TDataSet::ViewRecord(Integer i) const {
  if (i < 0 || i >= FView.Count()) throw std::out_of_range("TDataSet::ViewRecord");
  return FView.At(i);
}

// After a change of order or filter: keep the current record when it is
// still visible, otherwise go to the first record.
void TDataSet::ChangeView(TRecordData* keep) {
  // A closed dataset stops after the rebuild, with no buffers to fill and no links to tell. The
  // record to keep is then looked up by Id, since its position may have changed.
  RebuildView();
  if (!Active()) return;
  Integer pos = keep ? ViewPosOf(keep->Id) : -1;
  if (pos < 0) {
    FActiveRecord = 0;
    FillBuffers(0, 0);
    FBOF = true;
    FEOF = FView.Empty();
  } else {
    ResyncAt(pos);
  }
  DataEvent(deDataSetChange, 0);
}

// ---------------------------------------------------------------------------
// Buffers.

void TDataSet::ClearBuffers() {
  FRecordCount = 0;
  FActiveRecord = 0;
}

void TDataSet::FillBuffers(Integer first, Integer active) {
  Integer n = FView.Count();
  if ((Integer)FBuffers.size() < FBufferCount) FBuffers.resize(size_t(FBufferCount));
  // The window is cut off at the end of the view: with room for 5, 12 records and first 9, three
  // buffers are used and an active index of 4 is clamped to 2. FBOF and FEOF are left to the
  // caller.
  FRecordCount = std::max(0, std::min(FBufferCount, n - first));
  for (Integer i = 0; i < FRecordCount; ++i) {
    FBuffers[size_t(i)].ViewPos = first + i;
    // Calculation happens for each buffer filled, so OnCalcFields runs once per record in the
    // window, not just for the current one.
    CalculateFields(i);
  }
  FActiveRecord = FRecordCount == 0 ? 0 : std::clamp(active, 0, FRecordCount - 1);
}

// Puts the record at a view position into the buffers, keeping it at the
// same buffer index as the active record had where the records allow.
void TDataSet::ResyncAt(Integer viewPos) {
  Integer n = FView.Count();
  if (n == 0) {
    FillBuffers(0, 0);
    FBOF = FEOF = true;
    return;
  }
  // Callers may pass a position just outside the view, such as Count() - 1 of a shorter view; it
  // is brought to the nearest record.
  viewPos = std::clamp(viewPos, 0, n - 1);
  Integer act = std::min({FActiveRecord, FBufferCount - 1, viewPos});
  // Near the end the window takes records from before instead, so that it
  // stays as full as the records allow.
  Integer first = viewPos - act;
  // With 10 records, 4 buffers, active index 1 and position 9, first starts as 8 and is pulled
  // back to 6, so the record ends up at index 3 of a full window.
  if (first + FBufferCount > n) first = std::max(0, n - FBufferCount);
  FillBuffers(first, viewPos - first);
  // Both flags are cleared even when the record is the first or last one. A caller that wants one
  // of them set has to do so after this call, as First does for its own fill.
  FBOF = FEOF = false;
}

void TDataSet::Resync() {
  CheckActive();
  RefreshStaleView();
  TRecordData* cur = ActiveRecordData();
  Integer pos = cur ? ViewPosOf(cur->Id) : 0;
  ResyncAt(pos < 0 ? 0 : pos);
  DataEvent(deDataSetChange, 0);
}

// Null means there is no cached record behind the active buffer: an empty window, or a record
// being inserted, whose ViewPos is -1.
TRecordData* TDataSet::ActiveRecordData() const {
  if (FRecordCount == 0 || FActiveRecord >= FRecordCount) return nullptr;
  Integer pos = FBuffers[size_t(FActiveRecord)].ViewPos;
  if (pos < 0 || pos >= FView.Count()) return nullptr;
  return FView.At(pos);
}

void TDataSet::SetBufferCount(Integer v) {
  if (v < 1) v = 1;
  if (v == FBufferCount) return;
  TRecordData* cur = (FState == dsInsert) ? nullptr : ActiveRecordData();
  Integer oldActive = FActiveRecord;
  FBufferCount = v;
  if ((Integer)FBuffers.size() < v) FBuffers.resize(size_t(v));
  if (!Active() || FState == dsInsert || FState == dsEdit) {
    // While editing the window stays; it is refilled by the next resync.
    if (FRecordCount > v) FRecordCount = v;
    // The active index must stay inside the smaller window even while its contents are left alone.
    if (FActiveRecord >= v) FActiveRecord = v - 1;
    return;
  }
  if (!cur) { FillBuffers(0, 0); return; }
  Integer pos = ViewPosOf(cur->Id);
  Integer n = FView.Count();
  // Keep as many records before the current one as before, then fill the
  // window forward and, near the end, backward.
  Integer act = std::min(oldActive, v - 1);
  Integer first = pos - act;
  // Growing to 6 buffers with 10 records and the current one at position 8 and index 0 gives first
  // 8, pulled back to 4; the record then sits at index 4.
  if (first + v > n) first = std::max(0, n - v);
  FillBuffers(first, pos - first);
}

void TDataSet::UpdateBufferCount() {
  Integer n = 1;
  // The link that needs the most buffers decides: links asking for 1 and 20 give a window of 20.
  // Without links it is a single buffer.
  for (TDataSource* ds : FDataSources)
    for (TDataLink* l : ds->FDataLinks) n = std::max(n, l->FBufferCount);
  SetBufferCount(n);
}

// Computes the calculated and lookup fields of one buffer.
void TDataSet::CalculateFields(Integer bufferIndex) {
  Integer count = CalcFieldCount();
  Buffer& b = FBuffers[size_t(bufferIndex)];
  if (count == 0) {   // nothing to calculate (every field change comes here)
    b.Calc.clear();
    return;
  }
  b.Calc.assign(size_t(count), TDBValue{});
  // All of this is saved because calculations can nest, for example when a handler or a lookup
  // leads to another calculation. restore puts it back on the normal and on the exception path.
  TDataSetState saveState = FState;
  Integer saveSlot = FCalcSlot;
  Integer saveActive = FActiveRecord;
  const TRecordData* saveRec = FCalcRecordPtr;
  std::vector<TDBValue>* saveTarget = FCalcTarget;
  // Pointing both the slot and the active index at this buffer makes field reads take its record
  // and calculated writes land in its Calc. Clearing FCalcTarget keeps an outer calculation of a
  // record outside the buffers from catching them instead.
  FCalcSlot = bufferIndex;
  FActiveRecord = bufferIndex;
  FCalcRecordPtr = nullptr;
  FCalcTarget = nullptr;
  FState = dsCalcFields;
  auto restore = [&] {
    FState = saveState; FCalcSlot = saveSlot; FActiveRecord = saveActive;
    FCalcRecordPtr = saveRec; FCalcTarget = saveTarget;
  };
  try {
    // Lookups come before OnCalcFields so that the handler can use their values. A lookup whose
    // key is itself calculated by the handler finds that key still null and gives no value.
    for (TField* f : FFields.FList)
      if (f->FFieldKind == fkLookup) b.Calc[size_t(f->FOffset)] = CalculateLookup(f);
    if (OnCalcFields) OnCalcFields(this);
  } catch (...) {
    restore();
    throw;
  }
  restore();
}

// The counterpart of CalculateFields for a record that need not be in the window: FCalcRecordPtr
// supplies its stored values and FCalcTarget receives the calculated ones. Both are put back
// before returning, so a caller that wants to read the results through fields must set them again.
void TDataSet::CalculateRecord(const TRecordData* rec, std::vector<TDBValue>& calc) {
  calc.assign(size_t(CalcFieldCount()), TDBValue{});
  if (calc.empty()) return;
  TDataSetState saveState = FState;
  const TRecordData* saveRec = FCalcRecordPtr;
  std::vector<TDBValue>* saveTarget = FCalcTarget;
  FCalcRecordPtr = rec;
  FCalcTarget = &calc;
  FState = dsCalcFields;
  auto restore = [&] { FState = saveState; FCalcRecordPtr = saveRec; FCalcTarget = saveTarget; };
  try {
    for (TField* f : FFields.FList)
      if (f->FFieldKind == fkLookup) calc[size_t(f->FOffset)] = CalculateLookup(f);
    if (OnCalcFields) OnCalcFields(this);
  } catch (...) {
    restore();
    throw;
  }
  restore();
}

// The lookup value of the record being calculated.
TDBValue TDataSet::CalculateLookup(TField* f) {
  TDataSet* src = f->FLookupDataSet;
  if (!src || !src->Active() || f->FKeyFields.empty() || f->FLookupKeyFields.empty() ||
      f->FLookupResultField.empty())
    return {};
  std::vector<TField*> keys = GetFieldList(f->FKeyFields);
  std::vector<Variant> values;
  for (TField* k : keys) {
    if (k->IsNull()) return {};   // no key: no lookup value
    values.push_back(k->AsVariant());
  }
  // The values are in the order of FKeyFields, which has to correspond to the order of
  // FLookupKeyFields.
  return f->LookupValue(values);
}

// Value of a field in any cached record: data fields from the record,
// calculated and lookup fields as OnCalcFields and the lookup give them.
TDBValue TDataSet::RecordFieldValue(const TRecordData* rec, const TField* f) const {
  if (!rec) return {};
  if (f->FFieldKind == fkData || f->FFieldKind == fkInternalCalc) {
    // A column the record has no value for reads as null instead of running past the end of its
    // values.
    if (f->FOffset < 0 || size_t(f->FOffset) >= rec->Values.size()) return {};
    return StoredValue(rec, f);
  }
  if (f->FFieldKind != fkLookup && f->FFieldKind != fkCalculated) return {};
  if (f->FOffset < 0) return {};
  // The record a filter is testing has its values calculated already.
  if (FCalcTarget && rec == FCalcRecordPtr)
    return size_t(f->FOffset) < FCalcTarget->size() ? (*FCalcTarget)[size_t(f->FOffset)] : TDBValue{};
  if (f->FFieldKind == fkLookup) {
    if (!f->FLookupDataSet || !f->FLookupDataSet->Active()) return {};
    std::vector<Variant> values;
    // The keys are read through this same method, so a key may be a calculated or lookup field of
    // the record too.
    for (TField* k : GetFieldList(f->FKeyFields)) {
      TDBValue kv = RecordFieldValue(rec, k);
      if (DBValueIsNull(kv)) return {};
      values.push_back(DBValueToVariant(kv, k->FDataType));
    }
    return const_cast<TField*>(f)->LookupValue(values);
  }
  // Calculating changes only the temporary calculation state, which is
  // restored before returning.
  std::vector<TDBValue> calc;
  // This computes all the calculated and lookup fields of the record to return one of them, so a
  // Locate on a calculated field runs OnCalcFields for every record it examines.
  const_cast<TDataSet*>(this)->CalculateRecord(rec, calc);
  return size_t(f->FOffset) < calc.size() ? calc[size_t(f->FOffset)] : TDBValue{};
}

const TDBValue* TDataSet::RecordDataValue(const TRecordData* rec, const TField* f) const {
  // Two results must be kept apart: nullptr says the field is not a stored one and
  // RecordFieldValue has to be asked, while a pointer to this null says it is stored but has no
  // value. LocateRecord and ApplySort rely on the difference.
  static const TDBValue null;
  if (f->FFieldKind != fkData && f->FFieldKind != fkInternalCalc) return nullptr;
  if (!rec || f->FOffset < 0 || size_t(f->FOffset) >= rec->Values.size()) return &null;
  return &StoredValue(rec, f);
}

const TDBValue* TDataSet::ReadFieldValue(const TField* f) const {
  // The branches below depend on their order: the plain browse case, then a record calculated
  // outside the buffers, then the calculated values of a buffer, the record under filter test, the
  // pending edit, and last the active record itself. Null means there is nothing to read.
  if (f->FOffset < 0) return nullptr;
  if (FState == dsBrowse && (f->FFieldKind == fkData || f->FFieldKind == fkInternalCalc)) {
    // The common case first: a stored value of the active record.
    if (FActiveRecord >= FRecordCount) return nullptr;
    Integer pos = FBuffers[size_t(FActiveRecord)].ViewPos;
    if (pos < 0 || pos >= FView.Count()) return nullptr;
    const TRecordData* rec = FView.At(pos);
    return size_t(f->FOffset) < rec->Values.size() ? &StoredValue(rec, f) : nullptr;
  }
  if (FCalcTarget && (FState == dsCalcFields || FState == dsFilter)) {
    // A record calculated outside the buffers.
    if (f->FFieldKind == fkCalculated || f->FFieldKind == fkLookup)
      return size_t(f->FOffset) < FCalcTarget->size() ? &(*FCalcTarget)[size_t(f->FOffset)] : nullptr;
    const TRecordData* rec = FCalcRecordPtr;
    return rec && size_t(f->FOffset) < rec->Values.size() ? &StoredValue(rec, f) : nullptr;
  }
  if (f->FFieldKind == fkCalculated || f->FFieldKind == fkLookup) {
    // During CalculateFields the slot names the buffer being calculated; otherwise the active one
    // is meant.
    Integer slot = FCalcSlot >= 0 ? FCalcSlot : FActiveRecord;
    if (FState == dsFilter) return nullptr;
    if (slot < 0 || slot >= (Integer)FBuffers.size()) return nullptr;
    const Buffer& b = FBuffers[size_t(slot)];
    if (size_t(f->FOffset) >= b.Calc.size()) return nullptr;
    return &b.Calc[size_t(f->FOffset)];
  }
  if (FState == dsFilter) {
    // OnFilterRecord reads the record being tested.
    const TRecordData* rec = FFilterRecordPtr;
    return rec && size_t(f->FOffset) < rec->Values.size() ? &StoredValue(rec, f) : nullptr;
  }
  // FCalcEditing marks a calculation for the edit buffer, so that OnCalcFields sees the values
  // being typed and not those still in the cached record.
  bool editing = (FState == dsEdit || FState == dsInsert ||
                  (FState == dsCalcFields && FCalcEditing));
  // The buffers of other records in the window do not match FEditBuffer and go on reading their
  // own cached records below.
  if (editing && FActiveRecord == FEditBuffer) {
    return size_t(f->FOffset) < FEditValues.size() ? &FEditValues[size_t(f->FOffset)] : nullptr;
  }
  if (FRecordCount == 0 || FActiveRecord >= FRecordCount) return nullptr;
  Integer pos = FBuffers[size_t(FActiveRecord)].ViewPos;
  if (pos < 0 || pos >= FView.Count()) return nullptr;
  const TRecordData* rec = FView.At(pos);
  return size_t(f->FOffset) < rec->Values.size() ? &StoredValue(rec, f) : nullptr;
}

void TDataSet::WriteFieldValue(TField* f, const TDBValue& v) { WriteFieldValue(f, TDBValue(v)); }

void TDataSet::WriteFieldValue(TField* f, TDBValue&& v) {
  if ((f->FFieldKind == fkCalculated || f->FFieldKind == fkLookup) && FCalcTarget && FState == dsCalcFields) {
    if (size_t(f->FOffset) < FCalcTarget->size()) (*FCalcTarget)[size_t(f->FOffset)] = std::move(v);
  } else if (f->FFieldKind == fkCalculated || f->FFieldKind == fkLookup) {
    // Same choice of slot as in ReadFieldValue, so that what is written here is what is read back.
    Integer slot = FCalcSlot >= 0 ? FCalcSlot : FActiveRecord;
    if (slot < 0 || slot >= (Integer)FBuffers.size()) return;
    Buffer& b = FBuffers[size_t(slot)];
    if (size_t(f->FOffset) >= b.Calc.size()) b.Calc.resize(size_t(f->FOffset) + 1);
    b.Calc[size_t(f->FOffset)] = std::move(v);
  } else {
    // Outside an edit FEditValues is empty, and an unbound offset of -1 turns into a huge index,
    // so in both cases the write is dropped without an error.
    if (size_t(f->FOffset) >= FEditValues.size()) return;
    MoveDBValue(FEditValues[size_t(f->FOffset)], std::move(v));
  }
}

// ---------------------------------------------------------------------------
// Fields.

TField* TDataSet::FieldByName(const String& name) const {
  TField* f = FFields.FindField(name);
  if (!f) DatabaseErrorFmtField(SFieldNotFound, name, this);
  return f;
}

std::vector<TField*> TDataSet::GetFieldList(const String& names) const {
  std::vector<TField*> out;
  for (const String& n : SplitFieldNames(names)) out.push_back(FieldByName(n));
  return out;
}

std::vector<String> TDataSet::FieldNames() const {
  std::vector<String> out;
  // Without fields, as before the first opening, the names come from the field definitions
  // instead.
  if (FFields.Count() > 0) {
    for (TField* f : FFields.FList) out.push_back(f->FFieldName);
  } else {
    for (Integer i = 0; i < FFieldDefs.Count(); ++i) out.push_back(FFieldDefs[i].Name);
  }
  return out;
}

void TDataSet::GetFieldNames(TStrings* list) const {
  list->BeginUpdate();
  list->Clear();
  for (const String& n : FieldNames()) list->Add(n);
  list->EndUpdate();
}

namespace {
// Collects the bytes written and stores them in the field when freed.
class TBlobStream : public TMemoryStream {
 public:
  TBlobStream(TField* field, TBlobStreamMode mode) : FField(field), FMode(mode) {
    // Reading modes start with the field's present content and the position at 0. bmWrite starts
    // empty, so what is written replaces the old value entirely.
    if (mode != bmWrite) {
      String data = field->AsString();
      if (!data.empty()) WriteBuffer(data.data(), LongInt(data.size()));
      SetPosition(0);
    }
  }
  ~TBlobStream() override {
    if (FMode == bmRead) return;
    try {
      // The field changes only now, in one piece, when the stream is freed. The stream must
      // therefore go before the record is posted and while the field still exists; a failure at
      // this point is lost.
      String data(size_t(Size()), '\0');
      SetPosition(0);
      if (!data.empty()) ReadBuffer(data.data(), LongInt(data.size()));
      FField->SetAsString(data);
    } catch (...) {
      // A destructor cannot report; the caller saw the dataset's state.
    }
  }
 private:
  TField* FField;
  TBlobStreamMode FMode;
};
}  // namespace

std::unique_ptr<TStream> TDataSet::CreateBlobStream(TField* field, TBlobStreamMode mode) {
  if (!field || field->DataSet() != this) DatabaseError("Field is not a field of this dataset", this);
  // Checked when the stream is created, although the write happens at its destruction: the dataset
  // has to stay in the edit state for as long as the stream lives.
  if (mode != bmRead && !IsEditMode(FState)) DatabaseError("Dataset not in edit or insert mode", this);
  return std::make_unique<TBlobStream>(field, mode);
}

Variant TDataSet::FieldValues(const String& names) const {
  std::vector<TField*> fields = GetFieldList(names);
  // One name gives the plain value, several give an array in the order of the names.
  // SetFieldValues takes its argument in the same two shapes.
  if (fields.size() == 1) return fields[0]->AsVariant();
  std::vector<Variant> values;
  for (TField* f : fields) values.push_back(f->AsVariant());
  return VarArrayFromList(values);
}

void TDataSet::SetFieldValues(const String& names, const Variant& v) {
  std::vector<TField*> fields = GetFieldList(names);
  if (fields.size() == 1) { fields[0]->SetAsVariant(v); return; }
  for (size_t i = 0; i < fields.size(); ++i) fields[i]->SetAsVariant(VarElement(v, Integer(i)));
}

void TDataSet::ClearFields() {
  if (!IsEditMode(FState)) DatabaseError(SNotEditing, this);
  // A value that could not be given is not taken either: a read-only
  // field's, a column the dataset does not write (each would be posted as
  // cleared, and then written or not).
  std::vector<bool> keep(FEditValues.size(), false);
  // Key values being set up are no record to be written, so in dsSetKey everything is cleared,
  // read-only fields included.
  if (FState != dsSetKey) {
    for (size_t i = 0; i < keep.size(); ++i) keep[i] = !ColumnWritable(Integer(i));
    for (TField* f : FFields.FList)
      if (f->FFieldKind == fkData && f->FReadOnly && f->FOffset >= 0 && size_t(f->FOffset) < keep.size())
        keep[size_t(f->FOffset)] = true;
  }
  for (size_t i = 0; i < FEditValues.size(); ++i)
    if (!keep[i]) FEditValues[i] = TDBValue{};
  for (Integer i = 0; i < FRecordCount; ++i)
    if (i == FEditBuffer) CalculateFields(i);
  DataEvent(deDataSetChange, 0);
}

// ---------------------------------------------------------------------------
// Navigation.

bool TDataSet::IsEmpty() const { return FView.Empty() && FState != dsInsert; }

Integer TDataSet::RecordCount() const {
  CheckActive();
  // Counts the view, so records hidden by a filter are left out, and so is a new record that has
  // not been posted.
  return FView.Count();
}

Integer TDataSet::RecNo() const {
  // An unposted new record has no place in the view yet and reports -1, like a closed or empty
  // dataset. Positions are counted from 1.
  if (!Active() || FState == dsInsert) return -1;
  TRecordData* r = ActiveRecordData();
  if (!r) return -1;
  return ViewPosOf(r->Id) + 1;
}

void TDataSet::SetRecNo(Integer v) {
  CheckBrowseMode();
  Integer n = FView.Count();
  if (n == 0) return;
  // Out-of-range numbers go to the nearest end: with 5 records, 9 means record 5. Asking for the
  // current record then ends without any scroll events.
  v = std::clamp(v, 1, n);
  if (v == RecNo()) return;
  Notify(BeforeScroll);
  ResyncAt(v - 1);
  MoveEvent(deDataSetChange, 0);
  Notify(AfterScroll);
}

void TDataSet::First() {
  CheckBrowseMode();
  RefreshStaleView();
  Notify(BeforeScroll);
  FActiveRecord = 0;
  FillBuffers(0, 0);
  FBOF = true;
  FEOF = FView.Empty();
  MoveEvent(deDataSetChange, 0);
  Notify(AfterScroll);
}

void TDataSet::Last() {
  CheckBrowseMode();
  RefreshStaleView();
  Notify(BeforeScroll);
  Integer n = FView.Count();
  // With 10 records and 4 buffers the window starts at 6 and the active index is 3. For an empty
  // view the index works out as -1, which FillBuffers turns into 0.
  Integer first = std::max(0, n - FBufferCount);
  FillBuffers(first, n - 1 - first);
  FEOF = true;
  FBOF = n == 0;
  MoveEvent(deDataSetChange, 0);
  Notify(AfterScroll);
}

// Moves the buffers in use one place towards the first (Up) or the last
// buffer, the one falling off an end coming round to the other. Without
// calculated fields only the record positions move (a scan of every record
// comes here once per record).
void TDataSet::ShiftBuffers(bool Up) {
  if (FRecordCount < 2) return;
  auto first = FBuffers.begin(), last = FBuffers.begin() + FRecordCount;
  if (CalcFieldCount() == 0) {
    if (Up) {
      // Window positions 4, 5, 6 moved up become 5, 6, 4. The caller then overwrites the entry
      // that came round with the position of the record entering the window.
      Integer head = first->ViewPos;
      for (auto b = first; b + 1 != last; ++b) b->ViewPos = (b + 1)->ViewPos;
      (last - 1)->ViewPos = head;
    } else {
      Integer tail = (last - 1)->ViewPos;
      for (auto b = last - 1; b != first; --b) b->ViewPos = (b - 1)->ViewPos;
      first->ViewPos = tail;
    }
    return;
  }
  // With calculated fields whole buffers rotate, so the Calc values stay with their records and
  // only the record coming in has to be calculated.
  if (Up) std::rotate(first, first + 1, last);
  else std::rotate(first, last - 1, last);
}

Integer TDataSet::MoveBy(Integer distance) {
  CheckBrowseMode();
  RefreshStaleView();
  Integer result = 0;
  Notify(BeforeScroll);
  // At an end that was already reached, or for a distance of 0, nothing moves and AfterScroll is
  // not called, though BeforeScroll has been.
  if ((distance > 0 && !FEOF) || (distance < 0 && !FBOF)) {
    FBOF = FEOF = false;
    Integer oldCount = FRecordCount;
    Integer scroll = 0;
    Integer n = FView.Count();
    while (distance > 0) {
      if (FActiveRecord < FRecordCount - 1) {
        ++FActiveRecord;
      } else {
        Integer next = FRecordCount == 0 ? n : FBuffers[size_t(FRecordCount - 1)].ViewPos + 1;
        // FEOF is set by trying to go past the last record, not by arriving on it. A loop that
        // steps until FEOF therefore still gets to handle the last one.
        if (next >= n) { FEOF = true; break; }
        if (FRecordCount < FBufferCount) {
          ++FRecordCount;
        } else {
          ShiftBuffers(true);
          // scroll counts how far the window's contents shifted, negative when going forward. With
          // a window of 3 on positions 4 to 6, active index 2, MoveBy(2) leaves it on 6 to 8 with
          // scroll -2 and returns 2.
          --scroll;
        }
        FBuffers[size_t(FRecordCount - 1)].ViewPos = next;
        CalculateFields(FRecordCount - 1);
        FActiveRecord = FRecordCount - 1;
      }
      --distance;
      ++result;
    }
    while (distance < 0) {
      if (FActiveRecord > 0) {
        --FActiveRecord;
      } else {
        Integer prior = FRecordCount == 0 ? -1 : FBuffers[0].ViewPos - 1;
        if (prior < 0) { FBOF = true; break; }
        if (FRecordCount < FBufferCount) {
          ++FRecordCount;
        } else {
          ++scroll;
        }
        // Runs whether the window grew or not. When it grew, the buffer just added at the end
        // comes round to the front, where it takes the prior record.
        ShiftBuffers(false);
        FBuffers[0].ViewPos = prior;
        CalculateFields(0);
        FActiveRecord = 0;
      }
      ++distance;
      --result;
    }
    // A window that gained buffers cannot be described as a scroll, so links are told that the
    // data changed as a whole; otherwise they get the distance and can shift what they show.
    if (FRecordCount != oldCount)
      MoveEvent(deDataSetChange, 0);
    else
      MoveEvent(deDataSetScroll, scroll);
    Notify(AfterScroll);
  }
  return result;
}

// ---------------------------------------------------------------------------
// Editing.

void TDataSet::CheckCanModify() const {
  if (!CanModify()) DatabaseError(SDataSetReadOnly, this);
}

// Runs an operation until it succeeds or the handler gives up; without a handler the error goes
// straight on. Because daRetry runs op again from the start, op must leave things as they were
// when it fails. Exceptions other than EDatabaseError pass through without asking the handler.
template <class Op>
void TDataSet::CheckOperation(Op&& op, const TDataSetErrorEvent& handler) {
  for (;;) {
    try {
      op();
      return;
    } catch (EDatabaseError& e) {
      TDataAction action = daFail;
      if (handler) handler(this, e, action);
      if (action == daFail) throw;
      if (action == daAbort) Abort();
      // daRetry: run the operation again.
    }
  }
}

void TDataSet::Edit() {
  if (FState == dsEdit || FState == dsInsert) return;
  CheckActive();
  // There is nothing to edit in an empty dataset, so editing starts a new record instead, with the
  // insert events and not the edit ones.
  if (FRecordCount == 0) { Insert(); return; }
  CheckBrowseMode();
  CheckCanModify();
  Notify(BeforeEdit);
  TRecordData* rec = ActiveRecordData();
  CheckOperation([&] { InternalEditRecord(rec); }, OnEditError);
  // (The record edited holds every value it is posted with.)
  if (rec->Deferred) ReadDeferredValues(rec);
  // The edit works on a copy, so the cached record stays as it was until Post and cancelling needs
  // only to drop the copy.
  FEditValues = rec->Values.ToVector();
  FEditBuffer = FActiveRecord;
  FAppending = false;
  SetState(dsEdit);
  CalcEditBuffer();
  DataEvent(deRecordChange, 0);
  Notify(AfterEdit);
}

void TDataSet::BeginInsertAppend() {
  // An edit still open is posted or cancelled first, so the window and positions used by Insert
  // and Append are settled before the new record takes its buffer.
  CheckBrowseMode();
  CheckCanModify();
  Notify(BeforeInsert);
  Notify(BeforeScroll);
}

void TDataSet::EndInsertAppend() {
  // The state is set before OnNewRecord so that its handler can already give values to fields. If
  // it raises, the new record is taken out again and the dataset goes back to browsing.
  SetState(dsInsert);
  try {
    DoOnNewRecord();
  } catch (...) {
    FEditValues.clear();
    RemoveInsertBuffer();
    SetState(dsBrowse);
    DataEvent(deDataSetChange, 0);
    throw;
  }
  // Defaults given by OnNewRecord do not count as changes: leaving a new record nobody touched
  // makes CheckBrowseMode cancel it instead of posting it.
  FModified = false;
  DataEvent(deDataSetChange, 0);
  Notify(AfterInsert);
  Notify(AfterScroll);
}

void TDataSet::DoOnNewRecord() {
  if (OnNewRecord) OnNewRecord(this);
}

void TDataSet::InitEditRecord() {
  FEditValues.clear();
  // One null value per column definition, indexed by FOffset; the descendant can then put its own
  // starting values in.
  FEditValues.resize(size_t(FFieldDefs.Count()));
  InternalInitRecord(FEditValues);
}

void TDataSet::Insert() {
  CheckActive();
  BeginInsertAppend();
  // The new record takes the active buffer's place; the records from there
  // on move one buffer down (the last one leaves a full window).
  Integer at = FRecordCount == 0 ? 0 : FActiveRecord;
  FInsertViewPos = FRecordCount == 0 ? FView.Count() : FBuffers[size_t(at)].ViewPos;
  if (FRecordCount < FBufferCount) ++FRecordCount;
  // Copied from the end backwards so that no buffer is overwritten before it is moved. A full
  // window 5, 6, 7, 8 with active index 1 becomes 5, new, 6, 7, and FInsertViewPos is 6.
  for (Integer i = FRecordCount - 1; i > at; --i) FBuffers[size_t(i)] = FBuffers[size_t(i - 1)];
  FBuffers[size_t(at)].ViewPos = -1;
  FActiveRecord = at;
  FEditBuffer = at;
  FAppending = false;
  InitEditRecord();
  CalcEditBuffer();
  EndInsertAppend();
}

void TDataSet::Append() {
  CheckActive();
  BeginInsertAppend();
  // The window shows the last records with the new one after them.
  Integer n = FView.Count();
  // One buffer is kept free for the new record: with 10 records and 4 buffers, positions 7 to 9
  // are shown and the new record gets index 3. With a single buffer none of the existing records
  // stay in the window.
  Integer before = std::min(n, FBufferCount - 1);
  FillBuffers(n - before, 0);
  FRecordCount = before + 1;
  FBuffers[size_t(before)].ViewPos = -1;
  FActiveRecord = before;
  FEditBuffer = before;
  FInsertViewPos = n;
  FAppending = true;
  FBOF = false;
  FEOF = true;
  InitEditRecord();
  CalcEditBuffer();
  EndInsertAppend();
}

// Takes the insert buffer out of the window again (Cancel of an insert).
void TDataSet::RemoveInsertBuffer() {
  // With FEditBuffer reset to -1 at the end, calling this a second time changes nothing. The
  // window is left one record short until the next resync.
  if (FEditBuffer < 0 || FEditBuffer >= FRecordCount) return;
  for (Integer i = FEditBuffer; i < FRecordCount - 1; ++i) FBuffers[size_t(i)] = FBuffers[size_t(i + 1)];
  --FRecordCount;
  FEditBuffer = -1;
}

void TDataSet::CalcEditBuffer() {
  if (FEditBuffer < 0 || FEditBuffer >= (Integer)FBuffers.size()) return;
  // Reset on both paths, since a flag left on would make later calculations read the edit values
  // for a buffer that is not being edited.
  FCalcEditing = true;
  try { CalculateFields(FEditBuffer); } catch (...) { FCalcEditing = false; throw; }
  FCalcEditing = false;
}

void TDataSet::CheckRequiredFields() {
  for (TField* f : FFields.FList)
    if (f->FRequired && !f->FReadOnly && f->FFieldKind == fkData && f->IsNull())
      f->CheckRequired();
}

void TDataSet::UpdateRecord() {
  if (!IsEditMode(FState)) DatabaseError(SNotEditing, this);
  // Gives the linked controls the chance to store what has been typed, so this has to come before
  // any decision based on FModified or the field values.
  DataEvent(deUpdateRecord, 0);
}

void TDataSet::Post() {
  UpdateRecord();
  // A dataset in dsSetKey gets past UpdateRecord but has no record to write, so it stops here.
  if (FState != dsEdit && FState != dsInsert) return;
  DataEvent(deCheckBrowseMode, 0);
  Notify(BeforePost);
  // After BeforePost, so that a handler may still fill in missing values. A failure leaves the
  // dataset editing with its values intact.
  CheckRequiredFields();
  bool inserting = FState == dsInsert;
  Integer newPos = 0;
  CheckOperation([&] {
    if (inserting) {
      // The edit values move into the new record once written; a failed
      // write leaves them, so the record can be corrected and posted again.
      // (The edit vector keeps its room for the next insert.)
      const size_t room = FEditValues.size();
      auto rec = FStore->Arena.NewRoom(room);
      rec->Status = TRecordStatus::Inserted;
      InternalPostRecord(rec.get(), FEditValues, true);
      if (FEditValues.size() == room) TRecordArena::Fill(rec.get(), FEditValues);
      else rec->Values = std::move(FEditValues);
      // The id is drawn only after the write succeeded, so a rejected post uses none up.
      rec->Id = NextRecordId();
      // Place the record: at the end when appending, else before the record
      // that was current, in the cache and in the view.
      Integer pos = std::clamp(FInsertViewPos, 0, FView.Count());
      TRecordData* before = pos < FView.Count() && !FAppending ? FView.At(pos) : nullptr;
      TRecordData* raw = FStore->Insert(std::move(rec), before);
      FView.Insert(pos, raw);
      newPos = pos;
    } else {
      TRecordData* rec = ActiveRecordDataForEdit();
      // A copy, because InternalPostRecord may change the values and then fail; the retry, or the
      // user's correction, must start from what was entered.
      std::vector<TDBValue> values = FEditValues;
      InternalPostRecord(rec, values, false);
      rec->Values = std::move(values);
      // A record that was inserted and then edited stays marked as inserted, as it has still to be
      // treated as new.
      if (rec->Status == TRecordStatus::Unmodified) rec->Status = TRecordStatus::Modified;
      newPos = ViewPosOf(rec->Id);
    }
  }, OnPostError);
  FEditValues.clear();
  FEditBuffer = -1;
  StoreChanged();
  SetState(dsBrowse);
  // The record stays where it is in the view even if its new values no longer fit the filter or
  // sort order; that is sorted out when the view is next rebuilt. The state had to be dsBrowse
  // first, or RefreshStaleView would do nothing.
  ResyncAt(newPos);
  RefreshStaleView();   // records that changed meanwhile (a clone's post, a rollback)
  DataEvent(deDataSetChange, 0);
  Notify(AfterPost);
}

TRecordData* TDataSet::ActiveRecordDataForEdit() const {
  // Goes by FEditBuffer rather than the active index, so it finds the edited record even while a
  // calculation has moved FActiveRecord. For an insert the ViewPos of -1 gives null.
  if (FEditBuffer < 0 || FEditBuffer >= FRecordCount) return nullptr;
  Integer pos = FBuffers[size_t(FEditBuffer)].ViewPos;
  return pos >= 0 && pos < FView.Count() ? FView.At(pos) : nullptr;
}

void TDataSet::Cancel() {
  if (FState != dsEdit && FState != dsInsert) return;
  DataEvent(deCheckBrowseMode, 0);
  Notify(BeforeCancel);
  bool inserting = FState == dsInsert;
  Integer pos = 0;
  if (inserting) {
    RemoveInsertBuffer();
    // Returns to the record that was current before the insert, or to the last one after an
    // append. In an empty view this is -1, which ResyncAt accepts.
    pos = std::min(FInsertViewPos, FView.Count() - 1);
    if (FAppending) pos = FView.Count() - 1;
  } else {
    TRecordData* rec = ActiveRecordDataForEdit();
    pos = rec ? ViewPosOf(rec->Id) : 0;
  }
  FEditValues.clear();
  FEditBuffer = -1;
  SetState(dsBrowse);
  // ResyncAt tries to keep the current buffer index, so it must be a valid one after the insert
  // buffer has gone.
  if (inserting && FActiveRecord >= FRecordCount) FActiveRecord = std::max(0, FRecordCount - 1);
  ResyncAt(pos);
  RefreshStaleView();
  DataEvent(deDataSetChange, 0);
  Notify(AfterCancel);
}

void TDataSet::Delete() {
  CheckActive();
  // A record still being inserted is in no cache yet, so deleting it just cancels the insert, and
  // the delete events are not called.
  if (FState == dsInsert) { Cancel(); return; }
  if (FView.Empty() || FRecordCount == 0) DatabaseError(SDataSetEmpty, this);
  if (FState == dsEdit) {
    // Deleting the record being edited drops the edit first.
    FEditValues.clear();
    FEditBuffer = -1;
  }
  DataEvent(deCheckBrowseMode, 0);
  CheckCanModify();
  Notify(BeforeDelete);
  Notify(BeforeScroll);
  TRecordData* rec = ActiveRecordData();
  // Noted now because the record may be freed by the operation below; from then on rec serves only
  // as a pointer to compare, not to read through.
  Integer pos = FBuffers[size_t(FActiveRecord)].ViewPos;
  CheckOperation([&] { InternalDeleteRecord(rec); }, OnDeleteError);
  // The descendant has discarded the record (which takes it out of the
  // view) or marked it deleted.
  FView.Remove(rec);
  StoreChanged();
  SetState(dsBrowse);
  // The following record moves into the deleted one's position and becomes current. Deleting
  // position 9 of 10 goes to 8, the new last record.
  ResyncAt(std::min(pos, FView.Count() - 1));
  DataEvent(deDataSetChange, 0);
  Notify(AfterDelete);
  Notify(AfterScroll);
}

void TDataSet::InternalDeleteRecord(TRecordData* rec) { DiscardRecord(rec); }

void TDataSet::CheckBrowseMode() {
  CheckActive();
  DataEvent(deCheckBrowseMode, 0);
  switch (FState) {
    case dsEdit:
    case dsInsert:
      // First, since storing the controls' contents can set FModified, which decides between
      // posting and cancelling in the next line.
      UpdateRecord();
      if (FModified) Post(); else Cancel();
      break;
    case dsSetKey:
      Post();
      break;
    default:
      break;
  }
}

void TDataSet::Refresh() {
  CheckBrowseMode();
  Notify(BeforeRefresh);
  InternalRefresh();
  Notify(AfterRefresh);
}

void TDataSet::InternalRefresh() {
  // The cache is the data: nothing to read again; the view is rebuilt.
  TRecordData* cur = ActiveRecordData();
  ChangeView(cur);
}

// Unassigned values leave their fields as the new record has them.
void TDataSet::AppendRecord(const std::vector<Variant>& values) {
  Append();
  // Values are matched to fields by their order in the field list, and surplus values are ignored.
  // If one is refused, the exception leaves the dataset still inserting.
  for (size_t i = 0; i < values.size() && i < FFields.FList.size(); ++i)
    if (!values[i].IsEmpty()) FFields.FList[i]->SetAsVariant(values[i]);
  Post();
}

void TDataSet::InsertRecord(const std::vector<Variant>& values) {
  Insert();
  for (size_t i = 0; i < values.size() && i < FFields.FList.size(); ++i)
    if (!values[i].IsEmpty()) FFields.FList[i]->SetAsVariant(values[i]);
  Post();
}

// ---------------------------------------------------------------------------
// Controls and events.

void TDataSet::BuffersSeen(std::vector<UInt64>& ids) const {
  ids.clear();
  for (Integer i = 0; i < FRecordCount; ++i) {
    Integer pos = FBuffers[size_t(i)].ViewPos;
    // A buffer without a cached record, such as the one of an insert, is noted as 0. Ids are kept
    // rather than positions, so a later comparison notices when other records have taken the same
    // places.
    ids.push_back(pos >= 0 && pos < FView.Count() ? FView.At(pos)->Id : 0);
  }
}

void TDataSet::DisableControls() {
  // Calls may be nested; only the outermost one takes the snapshot that EnableControls compares
  // against.
  if (FDisableCount == 0) {
    FDisabledState = FState;
    FEnableEvent = deDataSetChange;
    FHasPendingEnableEvent = false;
    FDisabledChanged = false;
    BuffersSeen(FDisabledBuffers);
    FDisabledActive = FActiveRecord;
    FDisabledBOF = FBOF;
    FDisabledEOF = FEOF;
  }
  ++FDisableCount;
}

void TDataSet::EnableControls() {
  // A surplus call is ignored, so the counter cannot fall below zero.
  if (FDisableCount == 0) return;
  if (--FDisableCount == 0) {
    if (FDisabledState != FState) DataEvent(deUpdateState, 0);
    if (FDisabledState != dsInactive && FState != dsInactive && FHasPendingEnableEvent) {
      bool backWhereSeen = false;
      // If only moves happened and the same records, active buffer and end flags are back, the
      // controls already show the right thing and no event is sent. MoveBy(1) followed by
      // MoveBy(-1) in the middle of the window is such a case.
      if (!FDisabledChanged && FDisabledState == FState && FEnableEvent == deDataSetChange &&
          FActiveRecord == FDisabledActive && FBOF == FDisabledBOF && FEOF == FDisabledEOF) {
        std::vector<UInt64> now;
        BuffersSeen(now);
        backWhereSeen = now == FDisabledBuffers;
      }
      if (!backWhereSeen) DataEvent(FEnableEvent, 0);
    }
    FHasPendingEnableEvent = false;
  }
}

void TDataSet::MoveEvent(TDataEvent event, NativeInt info) {
  // A mark for one event only; it tells SendDataEvent that the records themselves did not change.
  FMoveEvent = true;
  DataEvent(event, info);
}

void TDataSet::SendDataEvent(TDataEvent event, NativeInt info) {
  // Taken and cleared at the very start, so that events raised by handlers further down are not
  // mistaken for moves.
  bool move = std::exchange(FMoveEvent, false);
  if (event == deFieldChange) {
    TField* f = reinterpret_cast<TField*>(info);
    // Only stored fields make the record modified; writing a calculated one does not cause a post.
    if (f->FFieldKind == fkData || f->FFieldKind == fkInternalCalc) FModified = true;
    if (FState != dsSetKey && FAutoCalcFields && CalcFieldCount() > 0) CalcEditBuffer();
    if (f->OnChange) f->OnChange(f);
  }
  // With controls disabled the method goes on even without data sources, because the pending event
  // for EnableControls has to be noted.
  if (FDataSources.empty() && FDisableCount == 0) return;
  if (FDisableCount == 0) {
    // Copy: a handler may link or unlink data sources.
    std::vector<TDataSource*> sources = FDataSources;
    for (TDataSource* ds : sources)
      if (std::find(FDataSources.begin(), FDataSources.end(), ds) != FDataSources.end())
        ds->DataEvent(event, info);
  } else {
    // Links that are no controls (detail datasets) still follow.
    std::vector<TDataSource*> sources = FDataSources;
    for (TDataSource* ds : sources)
      if (std::find(FDataSources.begin(), FDataSources.end(), ds) != FDataSources.end())
        ds->DataEvent(event, info, true);
    // Asking the links to store their edits changes nothing by itself.
    if (!move && event != deCheckBrowseMode) FDisabledChanged = true;
    // A layout change or a closing outweighs plain data changes: once noted it is not replaced by
    // deDataSetChange, as the controls must rebuild and not merely redraw.
    if ((event == deUpdateState && FState == dsInactive) || event == deLayoutChange) {
      FEnableEvent = deLayoutChange;
      FHasPendingEnableEvent = true;
    } else if (event != deUpdateState && FEnableEvent != deLayoutChange) {
      FEnableEvent = deDataSetChange;
      FHasPendingEnableEvent = true;
    }
  }
}

void TDataSet::AddDataSource(TDataSource* ds) {
  FDataSources.push_back(ds);
  UpdateBufferCount();
}

void TDataSet::RemoveDataSource(TDataSource* ds) {
  auto it = std::find(FDataSources.begin(), FDataSources.end(), ds);
  if (it != FDataSources.end()) FDataSources.erase(it);
  // The window may shrink when the link that needed the most buffers has gone.
  UpdateBufferCount();
}

bool TDataSet::IsLinkedTo(TDataSource* ds) const {
  // Whether this dataset is (through masters) linked to the data source.
  const TDataSet* d = this;
  // Masters could be chained in a ring that does not contain ds; the limit of 64 steps ends such a
  // walk with false.
  int guard = 0;
  while (d && guard++ < 64) {
    TDataSource* m = d->GetDataSource();
    if (!m) return false;
    if (m == ds) return true;
    d = m->DataSet();
  }
  return false;
}

void TDataSet::SetMasterSource(TDataSource* ds) {
  if (ds == FMasterSource) return;
  if (ds && ds->DataSet() == this) DatabaseError("Circular datalinks are not allowed", this);
  if (FMasterSource) FMasterSource->RemoveFreeNotification(this);
  FMasterSource = ds;
  // Asks to be told when the source is freed, upon which Notification clears FMasterSource. The
  // request to the previous source was withdrawn above.
  if (ds) ds->FreeNotification(this);
  if (!FMasterLink) FMasterLink = std::make_unique<MasterLink>(this);
  FMasterLink->SetDataSource(ds);
}

// ---------------------------------------------------------------------------
// Bookmarks.

TBookmark TDataSet::GetBookmark() const {
  // An empty bookmark stands for no record; CompareBookmarks sorts it before all others.
  if (!Active() || FState == dsInsert) return {};
  TRecordData* r = ActiveRecordData();
  return r ? MakeBookmark(r->Id) : TBookmark{};
}

bool TDataSet::BookmarkValid(const TBookmark& b) const {
  UInt64 id;
  if (!Active() || !ReadBookmark(b, id)) return false;
  return ViewPosOf(id) >= 0;
}

void TDataSet::GotoBookmark(const TBookmark& b) {
  CheckBrowseMode();
  UInt64 id;
  // A bookmark of the wrong length is treated like one whose record has gone, and both raise the
  // same error before any scroll event or move.
  Integer pos = ReadBookmark(b, id) ? ViewPosOf(id) : -1;
  if (pos < 0) DatabaseError(SBookmarkNotFound, this);
  Notify(BeforeScroll);
  // The record goes to the middle of the window, as after Locate.
  FActiveRecord = (FBufferCount - 1) / 2;
  // ResyncAt reads FActiveRecord as the wanted index: with 5 buffers that is 2, though position 0
  // still lands at index 0 because no records come before it.
  ResyncAt(pos);
  DataEvent(deDataSetChange, 0);
  Notify(AfterScroll);
}

Integer TDataSet::CompareBookmarks(const TBookmark& a, const TBookmark& b) const {
  if (a.empty() && b.empty()) return 0;
  if (a.empty()) return -1;
  if (b.empty()) return 1;
  UInt64 ia = 0, ib = 0;
  ReadBookmark(a, ia);
  ReadBookmark(b, ib);
  if (ia == ib) return 0;
  // Order follows the current view and not the ids, so after sorting, id 9 at position 0 comes
  // before id 2 at position 5.
  Integer pa = ViewPosOf(ia), pb = ViewPosOf(ib);
  // Records that are not in the view (filtered out, deleted) sort by id
  // after the visible ones, so the order stays total.
  if (pa < 0 && pb < 0) return ia < ib ? -1 : 1;
  if (pa < 0) return 1;
  if (pb < 0) return -1;
  return pa < pb ? -1 : 1;
}

// ---------------------------------------------------------------------------
// Locate and Lookup.

bool TDataSet::LocateRecord(const String& keyFields, const Variant& keyValues, TLocateOptions options,
                            Integer& found) {
  CheckActive();
  std::vector<TField*> fields = GetFieldList(keyFields);
  if (fields.empty()) return false;
  struct Key {
    TField* Field;
    TStorageKind Kind;
    TDBValue Value;
    String Text;   // folded when case-insensitive
  };
  std::vector<Key> keys;
  bool ci = options.Contains(loCaseInsensitive);
  bool partial = options.Contains(loPartialKey);
  for (size_t i = 0; i < fields.size(); ++i) {
    Key k{fields[i], StorageKindOf(fields[i]->DataType()), {}, {}};
    Variant v = fields.size() == 1 && VarElementCount(keyValues) == 1 ? VarElement(keyValues, 0)
                                                                     : VarElement(keyValues, Integer(i));
    // A value that cannot be a value of the field (2.5 for an integer
    // field) matches nothing.
    try {
      if (!VariantToFieldValue(v, k.Kind, k.Value)) return false;
    } catch (Exception&) {
      return false;
    }
    if (k.Kind == TStorageKind::Text && !DBValueIsNull(k.Value)) {
      k.Text = std::get<String>(k.Value);
      // The key is folded once here, while the text of each record is folded as it is compared.
      if (ci) k.Text = FoldCase(k.Text);
    }
    keys.push_back(std::move(k));
  }
  bool any = false;
  // A scan from the first record of the view, so hidden records are not found and the earliest
  // match wins. In the callback, returning true goes on to the next record and false ends the
  // scan.
  FView.ForEach([&](TRecordData* rec, Integer r) {
    for (const Key& k : keys) {
      const TDBValue* p = RecordDataValue(rec, k.Field);
      TDBValue copy;
      // copy keeps a computed value alive for as long as p points at it; stored values are
      // compared in place without copying.
      if (!p) p = &(copy = RecordFieldValue(rec, k.Field));
      const TDBValue& v = *p;
      // Null matches only null, and a null key field does not decide the match by itself: the
      // remaining keys are still compared.
      if (DBValueIsNull(k.Value) || DBValueIsNull(v)) {
        if (DBValueIsNull(k.Value) != DBValueIsNull(v)) return true;
        continue;
      }
      if (k.Kind == TStorageKind::Text) {
        const String& raw = std::get<String>(v);
        String folded;
        const String& t = ci ? (folded = FoldCase(raw)) : raw;
        // With a partial key, "Smi" finds "Smith", and an empty text finds any text that is not
        // null. Fields of other kinds are compared in full even then.
        if (partial ? t.compare(0, k.Text.size(), k.Text) != 0 : t != k.Text) return true;
      } else if (CompareDBValues(v, k.Value, k.Kind, false) != 0) {
        return true;
      }
    }
    found = r;
    any = true;
    return false;
  });
  return any;
}

bool TDataSet::Locate(const String& keyFields, const Variant& keyValues, TLocateOptions options) {
  CheckBrowseMode();
  Integer pos = -1;
  // When nothing is found the position stays and no scroll events are called, although an open
  // edit has already been posted or cancelled by CheckBrowseMode.
  if (!LocateRecord(keyFields, keyValues, options, pos)) return false;
  Notify(BeforeScroll);
  FActiveRecord = (FBufferCount - 1) / 2;
  ResyncAt(pos);
  DataEvent(deDataSetChange, 0);
  Notify(AfterScroll);
  return true;
}

Variant TDataSet::Lookup(const String& keyFields, const Variant& keyValues, const String& resultFields) {
  Integer pos = -1;
  // Unlike Locate, this neither moves nor ends an edit. It reads the cached records, so values
  // typed but not yet posted are not seen.
  if (!LocateRecord(keyFields, keyValues, TLocateOptions(), pos)) return Variant::Null();
  std::vector<TField*> results = GetFieldList(resultFields);
  TRecordData* rec = FView.At(pos);
  std::vector<Variant> values;
  for (TField* f : results) values.push_back(DBValueToVariant(RecordFieldValue(rec, f), f->DataType()));
  if (values.size() == 1) return values[0];
  return VarArrayFromList(values);
}

// ---------------------------------------------------------------------------
// Filter and sort.

void TDataSet::SetFilter(const String& v) {
  // The same text is processed again if it has no parsed expression yet.
  if (v == FFilterText && (FFilterExpr || v.empty())) return;
  std::unique_ptr<TDBFilterExpr> expr;
  if (!Trim(v).empty()) expr = TDBFilterExpr::Parse(v);   // raises on a malformed text
  // After parsing, so a malformed text changes nothing, and before the swap, so an open edit is
  // finished under the old filter.
  if (Active() && FFiltered) CheckBrowseMode();
  String oldText = FFilterText;
  std::unique_ptr<TDBFilterExpr> oldExpr = std::move(FFilterExpr);
  FFilterText = v;
  FFilterExpr = std::move(expr);
  if (Active() && FFiltered) {
    TRecordData* keep = ActiveRecordData();
    try {
      ChangeView(keep);
    } catch (...) {
      // A filter that cannot be evaluated (unknown field, value of the wrong
      // type) leaves the previous filter in force.
      FFilterText = oldText;
      FFilterExpr = std::move(oldExpr);
      // Works with the same record as before, since the failed rebuild did not replace the view;
      // the previous filter is then applied again in full.
      ChangeView(keep);
      throw;
    }
  }
}

void TDataSet::SetFiltered(bool v) {
  if (v == FFiltered) return;
  if (Active()) CheckBrowseMode();
  // Set only after a pending edit has been dealt with, so that the post still runs with the view
  // it started from.
  FFiltered = v;
  if (Active()) ChangeView(ActiveRecordData());
}

void TDataSet::SetFilterOptions(TFilterOptions v) {
  if (v == FFilterOptions) return;
  FFilterOptions = v;
  if (Active() && FFiltered) {
    CheckBrowseMode();
    ChangeView(ActiveRecordData());
  }
}

void TDataSet::SetOnFilterRecord(TFilterRecordEvent e) {
  OnFilterRecord = std::move(e);
  if (Active() && FFiltered) {
    CheckBrowseMode();
    ChangeView(ActiveRecordData());
  }
}

bool TDataSet::RecordMatchesFilter(TRecordData* rec) {
  // The filter sees the record's calculated and lookup values too.
  const TRecordData* saveCalcRec = FCalcRecordPtr;
  std::vector<TDBValue>* saveTarget = FCalcTarget;
  std::vector<TDBValue> calc;
  bool calculated = CalcFieldCount() > 0;
  if (calculated) CalculateRecord(rec, calc);
  // Puts the calculation pointers back however the method is left, including by an exception from
  // the expression; otherwise they would go on pointing at the local calc.
  struct Restore {
    TDataSet* ds; const TRecordData* r; std::vector<TDBValue>* t; bool on;
    ~Restore() { if (on) { ds->FCalcRecordPtr = r; ds->FCalcTarget = t; } }
  } restoreCalc{this, saveCalcRec, saveTarget, calculated};
  // CalculateRecord has reset these on return. Setting them again lets the expression and
  // OnFilterRecord read the values just calculated instead of having them computed once more for
  // every field.
  if (calculated) { FCalcRecordPtr = rec; FCalcTarget = &calc; }
  if (FFilterExpr) {
    TDBFilterExpr::Options opt;
    opt.IgnoreCase = FFilterOptions.Contains(foCaseInsensitive) || FilterIgnoresCase();
    opt.PartialCompare = !FFilterOptions.Contains(foNoPartialCompare);
    // The expression is tested first, so OnFilterRecord is called only for records it lets
    // through; a record must pass both.
    if (!FFilterExpr->Evaluate(*this, rec, opt)) return false;
  }
  if (OnFilterRecord) {
    bool accept = true;
    TDataSetState save = FState;
    const TRecordData* saveRec = FFilterRecordPtr;
    // In this state field reads are directed to the record under test instead of the active one.
    // It is set directly, so no event goes out for each record tested.
    FState = dsFilter;
    FFilterRecordPtr = rec;
    try {
      OnFilterRecord(this, accept);
    } catch (...) {
      FState = save;
      FFilterRecordPtr = saveRec;
      throw;
    }
    FState = save;
    FFilterRecordPtr = saveRec;
    if (!accept) return false;
  }
  return true;
}

void TDataSet::SetSort(const String& v) {
  // "[A], B DESC, [C] ASC"
  std::vector<SortKey> keys;
  std::vector<std::pair<String, bool>> parsed;
  size_t i = 0;
  while (i < v.size()) {
    while (i < v.size() && (v[i] == ' ' || v[i] == ',' || v[i] == '\t')) ++i;
    if (i >= v.size()) break;
    String name;
    // Brackets allow names with spaces or commas in them. Without brackets the name ends at the
    // first of either.
    if (v[i] == '[') {
      size_t e = v.find(']', i + 1);
      if (e == String::npos) DatabaseError("Invalid sort text: " + v, this);
      name = v.substr(i + 1, e - i - 1);
      i = e + 1;
    } else {
      size_t e = i;
      while (e < v.size() && v[e] != ' ' && v[e] != ',') ++e;
      name = v.substr(i, e - i);
      i = e;
    }
    while (i < v.size() && v[i] == ' ') ++i;
    bool desc = false;
    size_t e = i;
    while (e < v.size() && v[e] != ' ' && v[e] != ',') ++e;
    // The next word is looked at without being consumed; only a direction moves i on. In "A, B
    // DESC" the word after A is empty, as a comma follows, so A sorts ascending, while "A B" is
    // refused because B is no direction.
    String word = UpperCase(v.substr(i, e - i));
    if (word == "DESC" || word == "DESCENDING") { desc = true; i = e; }
    else if (word == "ASC" || word == "ASCENDING") { i = e; }
    else if (!word.empty()) DatabaseError("Invalid sort text: " + v, this);
    parsed.emplace_back(name, desc);
  }
  // A closed dataset has no fields to resolve the names with, so only the text is kept and
  // OpenCursor calls this again. On an open one an unknown name raises before the current sort is
  // changed.
  if (Active()) {
    for (auto& [name, desc] : parsed) keys.push_back({FieldByName(name), desc});
  }
  FSortText = v;
  FSortKeys = std::move(keys);
  // During opening the view is built by OpenCursor itself right after this.
  if (Active() && !FInOpen) {
    CheckBrowseMode();
    ChangeView(ActiveRecordData());
  }
}

void TDataSet::ApplySort(std::vector<TRecordData*>& rows) const {
  // Fewer than two rows cannot be out of order, so no keys are made for them.
  if (FSortKeys.empty() || rows.size() < 2) return;
  // Sort values are made once per record (collation keys for text), all of
  // them in one block; the sort moves small items that point into it. A
  // stored value is copied from its record, a calculated or lookup one made.
  const size_t n = rows.size(), nk = FSortKeys.size();
  std::vector<TStorageKind> kinds;
  for (auto& k : FSortKeys) kinds.push_back(StorageKindOf(k.Field->DataType()));
  // (The block is made of chunks of a few dozen kilobytes: memory the heap
  // hands out again at the next sort, where one large block would be new
  // pages from the system each time.)
  const size_t chunkRecords = std::max<size_t>(1, (size_t(64) << 10) / (nk * sizeof(TDBValue)));
  std::vector<std::unique_ptr<TDBValue[]>> keys;
  struct Item {
    const TDBValue* Keys;
    TRecordData* Rec;
  };
  std::vector<Item> items(n);
  for (size_t i = 0; i < n; ++i) {
    // A new chunk starts whenever the last one is full. Growing the outer vector moves only the
    // owning pointers, not the chunks, so the Keys already stored in items stay valid. With 800
    // records a chunk, record 1700 is entry 100 of the third.
    if (i % chunkRecords == 0) keys.push_back(std::make_unique<TDBValue[]>(chunkRecords * nk));
    TDBValue* at = &keys.back()[(i % chunkRecords) * nk];
    for (size_t k = 0; k < nk; ++k) {
      const TField* f = FSortKeys[k].Field;
      TDBValue made;
      const TDBValue* v = RecordDataValue(rows[i], f);
      if (!v) {
        made = RecordFieldValue(rows[i], f);
        v = &made;
      }
      if (kinds[k] == TStorageKind::Text && !DBValueIsNull(*v)) {
        at[k].emplace<String>();
        // Text is replaced by a collation key, so that the many comparisons of the sort can be
        // plain string compares that still give the collated order.
        AppendCollationSortKey(std::get<String>(at[k]), std::get<String>(*v), true);
      } else {
        at[k] = *v;
      }
    }
    items[i] = {at, rows[i]};
  }
  // Stable, so records with equal keys keep the order they had in the store.
  std::stable_sort(items.begin(), items.end(), [&](const Item& a, const Item& b) {
    for (size_t k = 0; k < nk; ++k) {
      const TDBValue& x = a.Keys[k];
      const TDBValue& y = b.Keys[k];
      int c;
      if (kinds[k] == TStorageKind::Text && !DBValueIsNull(x) && !DBValueIsNull(y))
        c = std::get<String>(x).compare(std::get<String>(y));
      else
        c = CompareDBValues(x, y, kinds[k], false);
      // Descending turns the test round rather than swapping the operands or reversing the result,
      // so equal records keep their order there too, and the comparison still gives false for
      // equal keys, as the sort requires.
      if (c != 0) return FSortKeys[k].Desc ? c > 0 : c < 0;
    }
    return false;
  });
  for (size_t i = 0; i < n; ++i) rows[i] = items[i].Rec;
}
