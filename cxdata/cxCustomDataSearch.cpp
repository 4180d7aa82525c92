// Data controller: incremental search, locate objects, value readers, the
// notifier, notification objects and the key snapshots of selection and
// detail state.
#include <algorithm>

#include "cxCustomData.h"
#include "cxDataScopes.h"
#include "cxDataUtils.h"
#include "cxVariants.h"

// Runs incremental text search over the filtered records, finds records through a temporary probe
// record, reads field values for loading, and keeps key snapshots that carry selection and
// expanded details over a reload. A search scans filtered positions, moves the focus under its own
// lock and leaves its text in the controller, where LocateNext picks it up. Locate objects compare
// a probe with the real records, so LoadProbe has to run before FindRecord. Snapshots work in two
// steps: Capture stores the keys sorted, Reapply matches them with the records present now and
// then drops them. Detail entries hold snapshots of their own, so both steps descend into expanded
// detail controllers.
TOVANI_IMPLEMENT_CLASS(TcxDataControllerSearch, TObject)
TOVANI_IMPLEMENT_CLASS(TcxDataControllerLocateObject, TObject)
TOVANI_IMPLEMENT_CLASS(TcxDataControllerKeyLocateObject, TcxDataControllerLocateObject)
TOVANI_IMPLEMENT_CLASS(TcxDataControllerGroupLocateObject, TcxDataControllerLocateObject)
TOVANI_IMPLEMENT_CLASS(TcxValueDefUnboundReader, TcxValueDefReader)
TOVANI_IMPLEMENT_CLASS(TcxValueDefRecordReader, TcxValueDefReader)
TOVANI_IMPLEMENT_CLASS(TcxDataControllerNotifier, TComponent)
TOVANI_IMPLEMENT_CLASS(TcxUpdateControlInfo, TObject)
TOVANI_IMPLEMENT_CLASS(TcxDataChangedInfo, TcxUpdateControlInfo)
TOVANI_IMPLEMENT_CLASS(TcxFocusedRecordChangedInfo, TcxUpdateControlInfo)
TOVANI_IMPLEMENT_CLASS(TcxFocusedRowChangedInfo, TcxUpdateControlInfo)
TOVANI_IMPLEMENT_CLASS(TcxUpdateRecordInfo, TcxUpdateControlInfo)
TOVANI_IMPLEMENT_CLASS(TcxSelectionChangedInfo, TcxUpdateControlInfo)
TOVANI_IMPLEMENT_CLASS(TcxGroupingChangingInfo, TcxUpdateControlInfo)
TOVANI_IMPLEMENT_CLASS(TcxLayoutChangedInfo, TcxUpdateControlInfo)
TOVANI_IMPLEMENT_CLASS(TcxBookmarkChangedInfo, TcxUpdateControlInfo)
TOVANI_IMPLEMENT_CLASS(TcxSearchChangedInfo, TcxUpdateControlInfo)
TOVANI_IMPLEMENT_CLASS(TcxKeyInfo, TObject)
TOVANI_IMPLEMENT_CLASS(TcxSelectedKeyInfo, TcxKeyInfo)
TOVANI_IMPLEMENT_CLASS(TcxDetailKeyInfo, TcxKeyInfo)
TOVANI_IMPLEMENT_CLASS(TcxKeys, TObject)
TOVANI_IMPLEMENT_CLASS(TcxSelectedKeys, TcxKeys)
TOVANI_IMPLEMENT_CLASS(TcxDetailKeys, TcxKeys)
TOVANI_IMPLEMENT_CLASS(TcxSaveObject, TObject)
TOVANI_IMPLEMENT_CLASS(TcxDataListenerLink, TObject)

// ---------------------------------------------------------------------------
// Incremental search

Integer TcxDataControllerSearch::ItemIndex() const {
  // Without a search field the answer is -1, which FindText and LocateNext take as nothing to
  // search.
  TcxCustomDataField* f = FDataController->SearchField();
  return f ? FDataController->ItemIndexOfField(f) : -1;
}

void TcxDataControllerSearch::SetItemIndex(Integer Value) {
  // The index is checked before it is turned into a field. The controller keeps the field, so
  // ItemIndex derives the index again on each call.
  FDataController->CheckItemRange(Value);
  FDataController->SetSearchField(FDataController->FieldOfItemIndex(Value));
}

bool TcxDataControllerSearch::Searching() const { return FDataController->Searching(); }

String TcxDataControllerSearch::SearchText() const { return FDataController->SearchText(); }

void TcxDataControllerSearch::Cancel() {
  // FocusPosition holds the lock while it moves the focus, so a cancel raised by that move cannot
  // end the search that caused it.
  if (FLocked || !FDataController->Searching()) return;
  FDataController->SetSearchState(false, String());
  FDataController->AddChanges(ccSearch);
}

// Returns a position in the filtered list, not a record index, or -1. Both ends are inclusive, and
// an AEnd of -1 means up to the end in the scan direction: with 10 filtered records and AStart 4,
// a forward scan covers 4 to 9 and a backward one 4 to 0.
Integer TcxDataControllerSearch::FindText(Integer AStart, Integer AEnd, bool AForward, const String& AText) {
  const Integer n = FDataController->GetFilteredRecordCount();
  if (n == 0) return -1;
  if (AEnd == -1) AEnd = AForward ? n - 1 : 0;
  const Integer item = ItemIndex();
  if (item < 0) return -1;
  const Integer step = AForward ? 1 : -1;
  for (Integer p = AStart; AForward ? p <= AEnd : p >= AEnd; p += step) {
    // A start outside the list ends the scan at once, so callers get -1 and no invalid position is
    // translated into a record.
    if (p < 0 || p >= n) break;
    const Integer r = FDataController->GetFilteredRecordIndex(p);
    if (cxTextMatches(FDataController->GetIncrementalSearchText(r, item), AText, true)) return p;
  }
  return -1;
}

void TcxDataControllerSearch::FocusPosition(Integer APosition) {
  // The lock must be released on the failing path too; otherwise Cancel would go on being ignored
  // after an exception from the focus change.
  Lock();
  try {
    FDataController->ChangeFocusedRecordIndex(FDataController->GetFilteredRecordIndex(APosition));
    FDataController->SyncSelected();
  } catch (...) {
    Unlock();
    throw;
  }
  Unlock();
}

bool TcxDataControllerSearch::Locate(Integer AItemIndex, const String& AText) {
  // These failures come before the field is switched, so they leave the search field as it was.
  if (AText.empty() || FDataController->GetFilteredRecordCount() == 0) return false;
  // FindText learns the item through ItemIndex, so the field has to be set before the scan. A miss
  // does not restore the previous field.
  SetItemIndex(AItemIndex);
  bool found;
  if (FDataController->IsGridMode()) {
    found = FDataController->SearchInDataSet(AText, true, false);
  } else {
    const Integer focused = FDataController->GetFocusedRecordIndex();
    // The focused record may be filtered out and then has no position; the scan starts at the top
    // in that case.
    Integer start = focused < 0 ? 0 : FDataController->GetFilteredIndexOfRecord(focused);
    if (start < 0) start = 0;
    // The focused record itself is tested first, so a search text that grows by one character can
    // stay on the same row.
    Integer p = FindText(start, -1, true, AText);
    // Wraps around to the part not yet scanned: with start 6 of 10 records the first call covers 6
    // to 9 and this one 0 to 5. The test for start > 0 also keeps start - 1 from becoming -1,
    // which FindText would read as no limit.
    if (p < 0 && start > 0) p = FindText(0, start - 1, true, AText);
    found = p >= 0;
    if (found) FocusPosition(p);
  }
  // The text is stored only after a hit, so LocateNext continues with text that was found at least
  // once.
  if (found) {
    FDataController->SetSearchState(true, AText);
    FDataController->AddChanges(ccSearch);
    if (!FDataController->IsSingleSelect()) FDataController->SyncSelected();
  }
  return found;
}

// Continues the search stored by Locate from the neighbour of the focused record. It does not
// wrap: at the last filtered row a forward call returns false and the focus stays.
bool TcxDataControllerSearch::LocateNext(bool AForward) {
  if (!Searching() || SearchText().empty() || ItemIndex() < 0 || FDataController->GetFilteredRecordCount() == 0)
    return false;
  bool found = false;
  if (FDataController->IsGridMode()) {
    found = FDataController->SearchInDataSet(SearchText(), AForward, true);
  } else {
    const Integer focused = FDataController->GetFocusedRecordIndex();
    if (focused < 0) return false;
    const Integer p = FDataController->GetFilteredIndexOfRecord(focused);
    // The focused record is left out, or a repeated call would find the same row again. If its
    // position is -1, a forward search begins at 0, while a backward one gets -2 and is rejected
    // by the range check below.
    const Integer start = AForward ? p + 1 : p - 1;
    if (start < 0 || start >= FDataController->GetFilteredRecordCount()) return false;
    const Integer hit = FindText(start, -1, AForward, SearchText());
    found = hit >= 0;
    if (found) FocusPosition(hit);
  }
  if (found && !FDataController->IsSingleSelect()) FDataController->SyncSelected();
  return found;
}

// ---------------------------------------------------------------------------
// Locate objects

TcxDataControllerLocateObject::~TcxDataControllerLocateObject() {
  // An exception leaving a destructor would end the program, so a failed release of the probe is
  // swallowed here.
  try {
    ReleaseProbe();
  } catch (...) {
  }
}

void TcxDataControllerLocateObject::ReleaseProbe() {
  if (FProbe == 0) return;
  // The member is cleared before the removal, so a second call, for instance from the destructor
  // after a failure, does not remove the same record twice. Zero means that no probe exists.
  const Integer probe = FProbe;
  FProbe = 0;
  FDataController->DataStorage()->RemoveRecord(probe);
}

void TcxDataControllerLocateObject::LoadProbe(TcxValueDefReader* AReader) {
  // The probe is acquired once and overwritten by later loads, so one locate object can serve many
  // lookups.
  if (FProbe == 0) FProbe = FDataController->DataStorage()->AcquireInternalRecord();
  FDataController->DataStorage()->LoadRecord(FProbe, AReader);
}

Integer TcxDataControllerKeyLocateObject::FindRecord() {
  // An empty field list would give the comparison no criterion, so it counts as not found, like a
  // probe that was never loaded.
  if (FProbe == 0 || Fields.empty()) return -1;
  return FDataController->FindRecordByFields(FProbe, Fields);
}

// Copies the grouping fields in grouping order when the object is made, so later changes of the
// grouping are not seen. One field sorted by display text turns binary search off for the whole
// object, because the records are then ordered by text while the probe is compared by value.
TcxDataControllerGroupLocateObject::TcxDataControllerGroupLocateObject(TcxCustomDataController* AController)
    : TcxDataControllerLocateObject(AController) {
  TcxGroupingFieldList* g = AController->DataControllerInfo()->GroupingList();
  for (Integer i = 0; i < g->Count(); ++i) {
    FGroupFields.push_back(g->Items(i).Field);
    if (AController->IsSortedByDisplayText(g->Items(i).Field)) FBinarySearch = false;
  }
  SetLevel(0);
}

void TcxDataControllerGroupLocateObject::SetLevel(Integer Value) {
  if (FLevel == Value) return;
  FLevel = Value;
  // Level n needs the fields of levels 0 to n. With three grouping fields, level 1 takes the first
  // two, level 5 is clamped to all three and level -1 gives none.
  FLinearFields.assign(FGroupFields.begin(),
                       FGroupFields.begin() + std::clamp<Integer>(Value + 1, 0, Integer(FGroupFields.size())));
}

Integer TcxDataControllerGroupLocateObject::FindRecord() {
  if (FProbe == 0) return -1;
  // Both ways compare the same leading fields: FLevel + 1 sorted ones here, the prefix built by
  // SetLevel in the linear search below.
  if (FBinarySearch) return FDataController->FindRecordBySortedFields(FProbe, FLevel + 1);
  // The flag is put back to its former value instead of to false, also after an exception, so a
  // find running inside another one does not switch it off for the outer one.
  const bool saved = FDataController->InternalFind();
  FDataController->SetInternalFind(true);
  Integer r;
  try {
    r = FDataController->FindRecordByFields(FProbe, FLinearFields);
  } catch (...) {
    FDataController->SetInternalFind(saved);
    throw;
  }
  FDataController->SetInternalFind(saved);
  return r;
}

// ---------------------------------------------------------------------------
// Value readers

Variant TcxValueDefUnboundReader::ReadValue(TcxValueDef* ADef) {
  // An internal definition is answered with the value of its main definition. Null stands for a
  // definition that was never stored and for one whose value KeepFirst cut off.
  if (auto* internal = dynamic_cast<TcxInternalValueDef*>(ADef)) ADef = internal->MainDef();
  for (size_t i = 0; i < FDefs.size(); ++i)
    if (FDefs[i] == ADef) return i < FValues.size() && FValues[i] ? *FValues[i] : Variant::Null();
  return Variant::Null();
}

bool TcxValueDefUnboundReader::IsInternalDef(TcxValueDef* ADef) {
  auto* f = dynamic_cast<TcxCustomDataField*>(ADef->LinkedObject());
  return f && f->IsInternalField();
}

void TcxValueDefUnboundReader::StoreValue(TcxValueDef* ADef, const Variant& AValue) {
  // A definition keeps the slot of its first store, and storing it again overwrites the value
  // there. FDefs and FValues run in parallel by that slot.
  size_t i = 0;
  while (i < FDefs.size() && FDefs[i] != ADef) ++i;
  if (i == FDefs.size()) FDefs.push_back(ADef);
  // After KeepFirst the values can be fewer than the definitions, so the slot has to exist before
  // it is indexed.
  if (FValues.size() < FDefs.size()) FValues.resize(FDefs.size());
  if (!FValues[i]) FValues[i] = std::make_unique<Variant>();
  *FValues[i] = AValue;
}

void TcxValueDefUnboundReader::KeepFirst(Integer ACount) {
  // Cuts off values but not definitions. After three stores KeepFirst(1) leaves the first value;
  // the other two read as Null until they are stored again in their old slots. A negative count
  // drops all values.
  if (ACount < 0) ACount = 0;
  if (Integer(FValues.size()) > ACount) FValues.resize(size_t(ACount));
}

Variant TcxValueDefRecordReader::ReadValue(TcxValueDef* ADef) {
  // Reads from the record at FRecordIndex when asked and keeps no copy. A definition that is not
  // linked to a field gives Null.
  if (auto* internal = dynamic_cast<TcxInternalValueDef*>(ADef)) ADef = internal->MainDef();
  auto* f = ADef ? dynamic_cast<TcxCustomDataField*>(ADef->LinkedObject()) : nullptr;
  return f ? FDataController->GetRecordValue(FRecordIndex, f) : Variant::Null();
}

String TcxValueDefRecordReader::ReadDisplayText(TcxValueDef* ADef) {
  if (auto* internal = dynamic_cast<TcxInternalValueDef*>(ADef)) ADef = internal->MainDef();
  auto* f = ADef ? dynamic_cast<TcxCustomDataField*>(ADef->LinkedObject()) : nullptr;
  // Internal fields have a value through ReadValue but no display text.
  if (!f || f->IsInternalField()) return String();
  return FDataController->GetRecordDisplayText(FRecordIndex, f);
}

bool TcxValueDefRecordReader::IsInternalDef(TcxValueDef* ADef) {
  auto* f = dynamic_cast<TcxCustomDataField*>(ADef->LinkedObject());
  return f && f->IsInternalField();
}

// ---------------------------------------------------------------------------

void TcxDataControllerNotifier::Notification(TComponent* AComponent, TOperation Operation) {
  TComponent::Notification(AComponent, Operation);
  if (Operation != opRemove) return;
  // The notifier's notice about its own removal during destruction is not passed on to the
  // controller.
  if (AComponent == this && (ComponentState().Contains(csDestroying))) return;
  if (FDataController) FDataController->FieldNotification(AComponent);
}

TcxSelectionChangedInfo::TcxSelectionChangedInfo(Integer ARow1, Integer ARow2) {
  // -1 stands for no row and a repeated row is listed once: (3, 3) gives one row, (-1, 5) gives
  // row 5 and (-1, -1) an empty list.
  if (ARow1 != -1) FRows.push_back(ARow1);
  if (ARow2 != -1 && ARow2 != ARow1) FRows.push_back(ARow2);
}

// ---------------------------------------------------------------------------
// Key snapshots

TcxDetailKeyInfo::~TcxDetailKeyInfo() { delete SubSnapshot; }

TcxKeys::~TcxKeys() {
  for (TcxKeyInfo* i : FInfos) delete i;
}

void TcxKeys::DropAll() {
  // The list is emptied before the first info is freed, so code reached from FreeKeyInfo never
  // sees pointers that are already gone.
  std::vector<TcxKeyInfo*> infos;
  infos.swap(FInfos);
  for (TcxKeyInfo* i : infos) FreeKeyInfo(i);
}

void TcxKeys::BindTo(TcxCustomDataController* AController) {
  FDataController = AController;
  // The key fields are fetched anew at each bind, because Reapply can be given another controller
  // than Capture.
  KeyFields.clear();
  AController->GetKeyFields(KeyFields);
}

void TcxKeys::Capture(TcxCustomDataController* AController) {
  // The order matters: CollectKeys reads the controller and key fields set by BindTo, and
  // FindKeyOfRecord needs the sorted list for its binary search.
  DropAll();
  BindTo(AController);
  CollectKeys();
  cxStableSort(FInfos, [](const TcxKeyInfo* a, const TcxKeyInfo* b) { return cxVarCompare(a->Key, b->Key); });
}

void TcxKeys::Reapply(TcxCustomDataController* AController) {
  BindTo(AController);
  // With nothing captured the controller's present state stays untouched. Otherwise the snapshot
  // is used up: the keys are dropped after they are applied, so a second call does nothing more.
  if (FInfos.empty()) return;
  ApplyKeys();
  DropAll();
}

void TcxKeys::RemoveAt(Integer APosition) {
  if (APosition < 0 || APosition >= Count()) return;
  TcxKeyInfo* info = FInfos[size_t(APosition)];
  FInfos.erase(FInfos.begin() + APosition);
  FreeKeyInfo(info);
}

bool TcxKeys::FindKeyOfRecord(Integer ARecord, Integer& APosition) {
  APosition = -1;
  if (FInfos.empty()) return false;
  const Variant key = FDataController->GetKeyValues(ARecord, KeyFields);
  // The infos are sorted by key: find the first one that is not below the
  // key, then check the run of equal keys from there.
  Integer lo = 0, hi = Count() - 1;
  // With the keys 10, 20, 20, 30 and a search for 20, mid 1 moves hi to 0, mid 0 moves lo to 1,
  // and the loop ends with lo at the first 20.
  while (lo <= hi) {
    const Integer mid = lo + (hi - lo) / 2;
    if (cxVarCompare(FInfos[size_t(mid)]->Key, key) < 0)
      lo = mid + 1;
    else
      hi = mid - 1;
  }
  // Two values can rank alike in the sort order without being equal, so each key of the run is
  // confirmed with cxVarEquals.
  for (Integer p = lo; p < Count() && cxVarCompare(FInfos[size_t(p)]->Key, key) == 0; ++p)
    if (cxVarEquals(FInfos[size_t(p)]->Key, key)) {
      APosition = p;
      return true;
    }
  return false;
}

void TcxSelectedKeys::CollectKeys() {
  TcxCustomDataControllerInfo* info = FDataController->DataControllerInfo();
  TcxDataSelection* sel = info->Selection();
  const Integer count = FDataController->GetRecordCount();
  for (Integer i = 0; i < sel->Count(); ++i) {
    const TcxDataSelectionEntry& e = sel->Items(i);
    // Entries of level -1 get no key, and ApplyKeys later leaves them in place. A record index
    // outside the present range has no key to read.
    if (e.Level == -1 || e.RecordIndex < 0 || e.RecordIndex >= count) continue;
    auto* k = new TcxSelectedKeyInfo();
    // The position ties the key to its selection entry, so ApplyKeys can write the new record
    // index into the same entry.
    k->EntryPosition = i;
    k->Key = FDataController->GetKeyValues(e.RecordIndex, KeyFields);
    FInfos.push_back(k);
  }
  info->SaveGroupStates(3);
}

void TcxSelectedKeys::ApplyKeys() {
  TcxCustomDataControllerInfo* info = FDataController->DataControllerInfo();
  TcxDataSelection* sel = info->Selection();
  if (sel->Count() == 0) {
    // An empty selection was cleared on purpose while the snapshot was held,
    // unless the controller is a new one that never had the saved entries.
    if (IntoNewController) SelectSavedRecords();
    return;
  }
  auto& entries = sel->Entries();
  const Integer count = FDataController->GetRecordCount();
  // Each matched info is removed, so one saved key is used for one record even if keys repeat, and
  // the loop ends once all are placed.
  for (Integer r = 0; r < count && !FInfos.empty(); ++r) {
    Integer pos;
    if (!FindKeyOfRecord(r, pos)) continue;
    auto* k = static_cast<TcxSelectedKeyInfo*>(FInfos[size_t(pos)]);
    // The selection may have become shorter since the capture, so the saved position is checked
    // before it is used.
    if (k->EntryPosition >= 0 && k->EntryPosition < sel->Count()) entries[size_t(k->EntryPosition)].RecordIndex = r;
    RemoveAt(pos);
  }
  // What is left belongs to records that no longer exist. Their entries are marked, or the old
  // index would now select some other record.
  for (TcxKeyInfo* i : FInfos) {
    auto* k = static_cast<TcxSelectedKeyInfo*>(i);
    if (k->EntryPosition >= 0 && k->EntryPosition < sel->Count()) entries[size_t(k->EntryPosition)].RecordIndex = -1;
  }
  // Removal waits until all positions have been used, because it shifts the entries behind. With
  // saved records 2, 5 and 7 and the second one gone, its entry is -1 by now and is the one
  // dropped.
  sel->RemoveEntriesIf([](const TcxDataSelectionEntry& e) { return e.Level != -1 && e.RecordIndex == -1; });
  info->NoteRevealed();
}

void TcxSelectedKeys::SelectSavedRecords() {
  if (!FDataController->MultiSelect()) return;
  TcxCustomDataControllerInfo* info = FDataController->DataControllerInfo();
  TcxDataSelection* sel = info->Selection();
  TcxUpdateScope<TcxCustomDataController> lock(FDataController);
  const Integer level = info->Groups()->LevelCount();
  const Integer count = FDataController->GetRecordCount();
  for (Integer r = 0; r < count && !FInfos.empty(); ++r) {
    Integer pos;
    if (!FindKeyOfRecord(r, pos)) continue;
    // Record entries carry the number of grouping levels as their level: with two groupings the
    // groups are on levels 0 and 1 and the records on 2.
    sel->AddEntry(-1, -1, level, r);
    RemoveAt(pos);
  }
  // The rows of the new entries are found (and the entries ordered by row)
  // at the end of the update the lock ends with.
  info->NoteRevealed();
}

void TcxDetailKeys::CollectKeys() {
  const Integer count = FDataController->GetRecordCount();
  for (Integer r = 0; r < count; ++r) {
    if (!FDataController->GetDetailExpanded(r)) continue;
    auto* k = new TcxDetailKeyInfo();
    k->Key = FDataController->GetKeyValues(r, KeyFields);
    k->ActiveRelationIndex = FDataController->GetDetailActiveRelationIndex(r);
    k->SubSnapshot = new TcxSaveObject();
    FInfos.push_back(k);
    TObject* link = FDataController->GetDetailLinkObject(r, k->ActiveRelationIndex);
    TcxCustomDataController* detail = link ? FDataController->GetDetailControllerOfLink(link) : nullptr;
    // Only a detail controller of the same class or one derived from it is captured. For others
    // the nested snapshot stays empty, and applying it changes no selection.
    if (detail && detail->InheritsFrom(FDataController->ClassType())) k->SubSnapshot->TakeSnapshot(detail);
  }
}

void TcxDetailKeys::ApplyKeys() {
  const Integer count = FDataController->GetRecordCount();
  for (Integer r = 0; r < count; ++r) {
    Integer pos;
    if (!FindKeyOfRecord(r, pos)) continue;
    auto* k = static_cast<TcxDetailKeyInfo*>(FInfos[size_t(pos)]);
    // A reload frees the detail controllers with the records that held them;
    // the one made for this record below is then a new controller.
    const bool existed = FDataController->IsDetailDataControllerExist(r, k->ActiveRelationIndex);
    // Expanding can create the detail controller, so its existence is asked before this call. The
    // relation is chosen after the expansion, and both results are tested below because either
    // request may not have taken effect.
    FDataController->ChangeDetailExpanding(r, true);
    FDataController->ChangeDetailActiveRelationIndex(r, k->ActiveRelationIndex);
    if (k->SubSnapshot && FDataController->GetDetailExpanded(r) &&
        FDataController->GetDetailActiveRelationIndex(r) == k->ActiveRelationIndex) {
      TObject* link = FDataController->GetDetailLinkObject(r, k->ActiveRelationIndex);
      TcxCustomDataController* detail = link ? FDataController->GetDetailControllerOfLink(link) : nullptr;
      if (detail && detail->InheritsFrom(FDataController->ClassType())) {
        // A new detail controller starts with an empty selection. The flag makes TcxSelectedKeys
        // add the saved records there instead of taking the empty selection as a deliberate
        // clearing.
        k->SubSnapshot->SelectedKeys()->IntoNewController = !existed;
        k->SubSnapshot->ApplySnapshot(detail);
      }
    }
  }
}

TcxSaveObject::TcxSaveObject() : FDetailKeys(new TcxDetailKeys), FSelectedKeys(new TcxSelectedKeys) {}

TcxSaveObject::~TcxSaveObject() {
  FSelectedKeys.reset();
  FDetailKeys.reset();
}

void TcxSaveObject::TakeSnapshot(TcxCustomDataController* AController) {
  // In these states nothing is captured and nothing is dropped, so keys from an earlier call
  // remain.
  if (AController->CreatingLinkObject() || AController->IsOwnerDestroying() ||
      !AController->CanIdentifyRecordsByKey())
    return;
  FDetailKeys->Capture(AController);
  FSelectedKeys->Capture(AController);
}

void TcxSaveObject::ApplySnapshot(TcxCustomDataController* AController) {
  if (AController->CreatingLinkObject()) return;
  // Without usable keys the records cannot be matched. The stored keys are then left alone, and
  // the controller only checks the selection and bookmark it has.
  if (AController->CanIdentifyRecordsByKey()) {
    FDetailKeys->Reapply(AController);
    FSelectedKeys->Reapply(AController);
  } else {
    AController->DataControllerInfo()->CheckSelectionRecords();
    AController->CheckBookmark(-1);
  }
}
