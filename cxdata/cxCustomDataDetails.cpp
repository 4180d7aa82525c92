// Data controller: binding a controller to a master relation, detail
// expansion and the active relation of each master record, and making and
// dropping the detail controllers of master records.
#include "cxCustomData.h"
#include "cxDataScopes.h"

// Null while the relation is in no list. GetMasterController passes that null on, so callers treat
// such a relation as having no master.
TcxCustomDataController* TcxCustomDataRelation::DataController() const {
  return FRelationList ? FRelationList->DataController() : nullptr;
}

void TcxCustomDataRelation::Changed() {
  if (FRelationList) FRelationList->RelationsChanged();
}

// ---------------------------------------------------------------------------
// Binding

void TcxCustomDataController::SetMasterRelation(TcxCustomDataRelation* ARelation, Integer AMasterRecord) {
  // Only a controller that is already unbound leaves early. Setting the same non-null relation and
  // record again runs the whole rebinding, LayoutChanged included.
  if (ARelation == FMasterRelation && AMasterRecord == FMasterRecordIndex && !ARelation && AMasterRecord == -1) return;
  TcxUpdateScope lock(this);
  if (FMasterRelation) {
    // A master record of -1 marks the pattern of a relation; other values mark the detail of one
    // record. The pattern slot is emptied only if it still holds this controller, so a pattern set
    // later is not lost.
    if (FMasterRecordIndex == -1) {
      if (FMasterRelation->DetailDataController() == this) FMasterRelation->SetDetailDataController(nullptr);
    } else {
      Provider()->AttachCustomSource(nullptr);
      // GetMasterController reads FMasterRelation, so the old master has to be reached before the
      // field is overwritten below.
      if (TcxCustomDataController* m = GetMasterController())
        if (m->FCreatingDataController == this) m->FCreatingDataController = nullptr;
    }
  }
  FMasterRelation = ARelation;
  if (ARelation) {
    if (AMasterRecord == -1) {
      ARelation->SetDetailDataController(this);
      ARelation->Changed();
    } else {
      // The detail of a record works on the custom source of its relation's pattern, if the
      // pattern has one.
      TcxCustomDataController* pattern = ARelation->DetailDataController();
      if (pattern && pattern != this && pattern->Provider()->CustomDataSource())
        Provider()->AttachCustomSource(pattern->Provider()->CustomDataSource());
      // FMasterRelation is already the new one here, so this is the new master. The entry lets
      // ForEachDetailController reach the detail before its link object is stored;
      // GetDetailLinkObject clears it again.
      if (TcxCustomDataController* m = GetMasterController()) m->FCreatingDataController = this;
    }
  }
  FMasterRecordIndex = AMasterRecord;
  LayoutChanged(2);
}

// One lock spans both steps. The catch block releases it before rethrowing, so a failure in either
// step does not leave the controller locked.
void TcxCustomDataController::SetPatternRelation(TcxCustomDataRelation* ARelation, bool AIsPattern) {
  LockUpdate();
  try {
    SetMasterRelation(ARelation, -1);
    SetIsPattern(AIsPattern);
  } catch (...) {
    UnlockUpdate();
    throw;
  }
  UnlockUpdate();
}

void TcxCustomDataController::SetIsPattern(bool Value) {
  const bool was = IsPatternController();
  FIsPattern = Value;
  // Writing the flag alone does not rebuild anything: the structure is recreated only if the
  // answer of IsPatternController flips, and not while the owner is being destroyed.
  if (IsPatternController() != was && !IsOwnerDestroying()) RecreateStructure();
}

// Gives 0 for a standalone controller, 1 for a pattern and 2 for the detail of a master record. A
// relation outranks FIsPattern: bound to record 3, the result is 2 even with the flag set.
Integer TcxCustomDataController::GetDetailMode() const {
  if (FMasterRelation) return FMasterRecordIndex == -1 ? 1 : 2;
  return FIsPattern ? 1 : 0;
}

TcxCustomDataController* TcxCustomDataController::GetMasterController() const {
  return FMasterRelation ? FMasterRelation->DataController() : nullptr;
}

TcxCustomDataController* TcxCustomDataController::GetRootController() {
  TcxCustomDataController* c = this;
  // A chain of masters ends at a controller without relation; the step
  // count guards against a relation that refers back to its own chain.
  for (int guard = 0; guard < 1000; ++guard) {
    TcxCustomDataController* m = c->GetMasterController();
    if (!m || m == c) break;
    c = m;
  }
  return c;
}

// Searches the patterns below AController. Its own relations are all tried before any recursion,
// so a direct match wins over one nested deeper.
TcxCustomDataController* TcxCustomDataController::FindDetailController(TcxCustomDataController* AController,
                                                                       TObject* AItem) {
  if (!AController || !AController->FRelations) return nullptr;
  for (Integer i = 0; i < AController->FRelations->Count(); ++i) {
    TcxCustomDataRelation* r = AController->FRelations->Items(i);
    if (r->Item() == AItem && r->DetailDataController()) return r->DetailDataController();
  }
  for (Integer i = 0; i < AController->FRelations->Count(); ++i) {
    TcxCustomDataController* d = AController->FRelations->Items(i)->DetailDataController();
    if (d && d != AController)
      if (TcxCustomDataController* found = FindDetailController(d, AItem)) return found;
  }
  return nullptr;
}

// Never returns null. A detail first asks its relation, then searches from the root for a pattern
// with the same Item, and finally falls back to itself.
TcxCustomDataController* TcxCustomDataController::GetPatternController() {
  if (!IsDetailMode()) return this;
  if (FMasterRelation->DetailDataController()) return FMasterRelation->DetailDataController();
  TcxCustomDataController* d = FindDetailController(GetRootController(), FMasterRelation->Item());
  return d ? d : this;
}

// Looks at the patterns set on the relations, not at controllers made for single records.
bool TcxCustomDataController::HasDetailControllers() {
  if (!FRelations) return false;
  for (Integer i = 0; i < FRelations->Count(); ++i)
    if (FRelations->Items(i)->DetailDataController()) return true;
  return false;
}

// ---------------------------------------------------------------------------
// Detail records

bool TcxCustomDataController::GetDetailExpanded(Integer ARecord) {
  if (!FRelations || ARecord < 0 || ARecord >= GetRecordCount()) return false;
  TcxDetailObject* d = FRelations->DetailObjectOf(ARecord);
  return d && d->Expanded;
}

bool TcxCustomDataController::CanChangeDetailExpanding(Integer ARecord, bool AExpanded) {
  bool allow = true;
  if (AExpanded)
    QueryDetailExpand(ARecord, allow);
  else
    QueryDetailCollapse(ARecord, allow);
  return allow;
}

bool TcxCustomDataController::ChangeDetailExpanding(Integer ARecord, bool AExpanded) {
  // True means the wanted state holds, not that something changed. Collapsing record -1 also
  // returns true, because GetDetailExpanded reports false for records out of range.
  if (GetDetailExpanded(ARecord) == AExpanded) return true;
  TcxFlagScope flag(FDetailExpanding, true);
  CheckBrowseMode();
  // Tested after CheckBrowseMode, so the index is checked against the record count which that call
  // leaves behind.
  if (ARecord < 0 || ARecord >= GetRecordCount()) return false;
  TcxDetailObject* d = Relations()->DetailObjectOf(ARecord);
  if (!d || !CanChangeDetailExpanding(ARecord, AExpanded)) return false;
  d->Expanded = AExpanded;
  TcxCustomDataController* m = GetMasterController();
  // With a locked master no ccDetails change is added here, yet the notification below is still
  // sent.
  if (!m || m->GetLockCount() == 0) AddChanges(ccDetails);
  if (AExpanded)
    NotifyDetailExpanded(ARecord);
  else
    NotifyDetailCollapsed(ARecord);
  return true;
}

// The result -1 also covers a missing pattern, a record out of range and a record without a detail
// object.
Integer TcxCustomDataController::GetDetailActiveRelationIndex(Integer ARecord) {
  if (!HasDetailControllers() || ARecord < 0 || ARecord >= GetRecordCount()) return -1;
  TcxDetailObject* d = FRelations->DetailObjectOf(ARecord);
  return d ? d->ActiveRelationIndex : -1;
}

void TcxCustomDataController::ChangeDetailActiveRelationIndex(Integer ARecord, Integer ARelation) {
  if (GetDetailActiveRelationIndex(ARecord) == ARelation) return;
  CheckBrowseMode();
  if (ARecord < 0 || ARecord >= GetRecordCount()) return;
  TcxDetailObject* d = Relations()->DetailObjectOf(ARecord);
  if (!d) return;
  d->ActiveRelationIndex = ARelation;
  AddChanges(ccDetails);
}

// Returns the link object of a record and relation, making it on first request. Callers that must
// not create one ask IsDetailDataControllerExist first.
TObject* TcxCustomDataController::GetDetailLinkObject(Integer ARecord, Integer ARelation) {
  if (ARecord < 0 || ARecord >= GetRecordCount() || ARelation < 0 || ARelation >= Relations()->Count())
    return nullptr;
  TcxDetailObject* d = FRelations->DetailObjectOf(ARecord);
  if (!d) return nullptr;
  TObject* link = d->LinkObject(ARelation);
  // A nested request during creation gets what is stored, possibly null, instead of starting a
  // second creation.
  if (link || FCreatingLinkObject) return link;
  TcxCustomDataController* pattern = GetPatternController();
  TObject* made = nullptr;
  {
    // Both flags must be reset before the retry below, or the nested call would return at the
    // FCreatingLinkObject test without making anything.
    TcxFlagScope creating(FCreatingLinkObject, true);
    TcxFlagScope patternCreating(pattern->FCreatingLinkObject, true);
    made = CreateDetailLinkObject(FRelations->Items(ARelation), ARecord);
    FCreatingDataController = nullptr;
  }
  // The record may have gone while the link object was made.
  if (ARecord >= GetRecordCount() || FRelations->DetailObjectOf(ARecord) != d) {
    delete made;
    made = nullptr;
  } else if (made) {
    d->SetLinkObject(ARelation, made);
  }
  // One more attempt, with FInGetLinkRetry stopping a third. It repeats all checks: if record 4
  // was asked for and only 4 records remain, the retry returns null; if another record took that
  // place, the link is made for it.
  if (!made && !FInGetLinkRetry) {
    TcxFlagScope retry(FInGetLinkRetry, true);
    return GetDetailLinkObject(ARecord, ARelation);
  }
  return made;
}

TcxCustomDataController* TcxCustomDataController::GetDetailDataController(Integer ARecord, Integer ARelation) {
  return GetDetailControllerOfLink(GetDetailLinkObject(ARecord, ARelation));
}

bool TcxCustomDataController::IsDetailDataControllerExist(Integer ARecord, Integer ARelation) {
  if (!FRelations || ARecord < 0 || ARecord >= GetRecordCount()) return false;
  return FRelations->IsDetailDataControllerExist(ARecord, ARelation);
}

// ARelation is not range-checked here, since ClearDetails and CollapseDetails pass -1 instead of a
// single relation.
void TcxCustomDataController::ClearDetailLinkObject(Integer ARecord, Integer ARelation) {
  if (!IsDetailDataControllerExist(ARecord, ARelation)) return;
  FRelations->ClearDetailObject(ARecord, ARelation);
  AddChanges(ccDetails);
}

void TcxCustomDataController::ClearDetails() {
  if (!FRelations) return;
  TcxUpdateScope lock(this);
  for (Integer r = 0; r < GetRecordCount(); ++r) ClearDetailLinkObject(r, -1);
}

void TcxCustomDataController::CollapseDetails() {
  if (!FRelations || !FRelations->DetailObjectsField()) return;
  CheckBrowseMode();
  TcxUpdateScope lock(this);
  for (Integer r = 0; r < GetRecordCount(); ++r) {
    ClearDetailLinkObject(r, -1);
    // Written directly rather than through ChangeDetailExpanding, so no handler is queried or
    // notified and none can refuse.
    if (TcxDetailObject* d = FRelations->DetailObjectOf(r)) d->Expanded = false;
  }
  AddChanges(ccDetails);
}

void TcxCustomDataController::ResetDetailObjects() {
  if (!FRelations || !FRelations->DetailObjectsField()) return;
  bool changed = false;
  for (Integer r = 0; r < GetRecordCount(); ++r) {
    TcxDetailObject* before = nullptr;
    {
      // The stored object is read straight from the storage, because DetailObjectOf below may give
      // back a different one.
      Variant v = FStorage->ValueAt(r, FRelations->DetailObjectsField()->ValueDef());
      if (!v.IsNull() && !v.IsEmpty()) before = static_cast<TcxDetailObject*>(v.AsObject());
    }
    // Copied before DetailObjectOf runs, as that call may alter the same object in place. A stored
    // index of 1 that comes back as 0 then counts as a change.
    const Integer active = before ? before->ActiveRelationIndex : -2;
    TcxDetailObject* after = FRelations->DetailObjectOf(r);
    if (after != before || (after && after->ActiveRelationIndex != active)) changed = true;
  }
  if (changed) AddChanges(ccLayout);
}

void TcxCustomDataController::FocusDetails(Integer ARecord) {
  const Integer rel = GetDetailActiveRelationIndex(ARecord);
  // The existence test keeps focusing from creating a detail controller as a side effect.
  if (rel < 0 || !IsDetailDataControllerExist(ARecord, rel)) return;
  TcxFlagScope flag(FFocusingDetails, true);
  if (TcxCustomDataController* d = GetDetailDataController(ARecord, rel)) d->CheckFocusedRow();
}

void TcxCustomDataController::ForEachDetailController(TcxCustomDataRelation* ARelation,
                                                      const std::function<void(TcxCustomDataController*)>& AProc) {
  // The relation indexes from the root down to ARelation.
  std::vector<Integer> chain;
  for (TcxCustomDataRelation* r = ARelation; r; ) {
    // Inserting at the front turns the upward walk into a path from the root. Relation 2 of a
    // controller that hangs under relation 0 of the root gives {0, 2}.
    chain.insert(chain.begin(), r->Index());
    TcxCustomDataController* m = r->DataController();
    r = m ? m->FMasterRelation : nullptr;
    if (chain.size() > 1000) break;
  }
  std::vector<TcxCustomDataController*> level{GetRootController()};
  // Each pass replaces the controllers of one level with their existing details under chain[i].
  // For {0, 2} the first pass collects the root's details of relation 0, the second their details
  // of relation 2.
  for (size_t i = 0; i < chain.size(); ++i) {
    std::vector<TcxCustomDataController*> next;
    for (TcxCustomDataController* c : level) {
      for (Integer r = 0; r < c->GetRecordCount(); ++r) {
        TcxCustomDataController* d =
            c->IsDetailDataControllerExist(r, chain[i]) ? c->GetDetailDataController(r, chain[i]) : nullptr;
        if (d) next.push_back(d);
      }
      // A controller still being made has no stored link yet, so it is added separately, whichever
      // relation it belongs to. DetachDetailsOfRelation therefore compares FMasterRelation itself.
      if (c->FCreatingDataController) next.push_back(c->FCreatingDataController);
    }
    level.swap(next);
  }
  // Called only after the walk has ended, so AProc can unbind controllers without disturbing the
  // search.
  for (TcxCustomDataController* c : level) AProc(c);
}

// At the level that owns a relation for AItem, the details of all records are cleared through
// ClearDetails. Other levels only pass the request down to details that already exist.
void TcxCustomDataController::ClearDetailsOfRelation(TObject* AItem) {
  if (FRelations && FRelations->FindByItem(AItem)) {
    ClearDetails();
    return;
  }
  if (!FRelations) return;
  for (Integer r = 0; r < GetRecordCount(); ++r)
    for (Integer i = 0; i < FRelations->Count(); ++i)
      if (FRelations->IsDetailDataControllerExist(r, i))
        if (TcxCustomDataController* d = GetDetailDataController(r, i)) d->ClearDetailsOfRelation(AItem);
}

void TcxCustomDataController::DetachDetailsOfRelation(TcxCustomDataRelation* ARelation) {
  ForEachDetailController(ARelation, [ARelation](TcxCustomDataController* c) {
    if (c->FMasterRelation == ARelation) c->SetMasterRelation(nullptr, -1);
  });
}

// Acts only for a detail whose data is available and not being edited. The master then compares
// its detail objects and adds a layout change only if one differs.
void TcxCustomDataController::NotifyMasterOfChange() {
  if (!(Provider()->SourceIsOpen() || IsProviderMode()) || !IsDetailMode() || Provider()->IsEditing()) return;
  if (TcxCustomDataController* m = GetMasterController()) m->ResetDetailObjects();
}
