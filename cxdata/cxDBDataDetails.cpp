// Dataset data controller, master and detail side: link field names and
// the master's key values, positioning or reopening a detail dataset for a
// master record, the master following a detail, and which clone of a
// shared detail dataset is current.
#include <algorithm>

#include "DBUtil.h"
#include "cxDBData.h"
#include "cxVariants.h"
#include "cxDataScopes.h"

// Links a detail dataset to its master record through two lists of field names and a Variant
// holding the master's key values. SetMasterRelation stores those values; DetailFirst then
// positions or reopens the dataset for them, while DetailIsCurrentQuery and IsDetailOutOfSync test
// whether the dataset still stands on that master's records. In the other direction,
// SyncMasterPosition moves the master's dataset to the record the detail belongs to and looks up
// the matching detail controller there. Changing either name list informs the relation, and new
// detail names also drop the cached key field list, which is rebuilt on its next use.
void TcxDBDataController::SetDetailLinkFieldNames(const String& Value) {
  if (FDetailLinkFieldNames == Value) return;
  FDetailLinkFieldNames = Value;
  FMasterDetailKeyFields.clear();
  FMasterDetailKeyFieldsValid = false;
  if (auto* r = dynamic_cast<TcxDBDataRelation*>(GetMasterRelation())) r->LinkNamesChanged();
}

void TcxDBDataController::SetMasterLinkFieldNames(const String& Value) {
  if (FMasterLinkFieldNames == Value) return;
  FMasterLinkFieldNames = Value;
  if (auto* r = dynamic_cast<TcxDBDataRelation*>(GetMasterRelation())) {
    r->LinkNamesChanged();
    // The internal key field built from these names belongs to the relation on the master's side,
    // so the master has to rebind it; otherwise that field would keep the old names.
    if (TcxCustomDataController* m = GetMasterController())
      if (auto* dm = dynamic_cast<TcxDBDataController*>(m)) dm->RebindRelationKeyFields();
  }
}

// Detail names count only once master names are set too. With detail names "OrderID" and no master
// names the result is empty, which the methods here take to mean that there is no link.
String TcxDBDataController::GetMasterDetailKeyFieldNames() const {
  return FMasterLinkFieldNames.empty() ? String() : FDetailLinkFieldNames;
}

const std::vector<TField*>& TcxDBDataController::MasterDetailKeyFieldList() {
  // The flag is kept apart from the vector so that an empty result is cached as well and not
  // looked up again on each call.
  if (!FMasterDetailKeyFieldsValid) {
    FMasterDetailKeyFields.clear();
    TDataSet* ds = GetDataSet();
    const String names = GetMasterDetailKeyFieldNames();
    if (ds && !names.empty()) {
      FMasterDetailKeyFields = ds->GetFieldList(names);
      // The list holds plain pointers to fields owned elsewhere, so each field is asked to report
      // its own destruction.
      for (TField* f : FMasterDetailKeyFields) f->FreeNotification(Notifier());
    }
    FMasterDetailKeyFieldsValid = true;
  }
  return FMasterDetailKeyFields;
}

void TcxDBDataController::SetMasterRelation(TcxCustomDataRelation* ARelation, Integer AMasterRecord) {
  BeginUpdate();
  try {
    TcxCustomDataController::SetMasterRelation(ARelation, AMasterRecord);
    auto* r = dynamic_cast<TcxDBDataRelation*>(ARelation);
    // A master record of -1 has no key to read, so the stored key values stay as they were.
    if (r && AMasterRecord != -1) {
      FMasterDetailKeyValues = r->GetMasterKeyValues(AMasterRecord);
      LayoutChanged(2);
    }
  } catch (...) {
    EndUpdate();
    throw;
  }
  EndUpdate();
}

void TcxDBDataController::RebindRelationKeyFields() {
  for (Integer i = 0; i < Relations()->Count(); ++i) {
    auto* r = dynamic_cast<TcxDBDataRelation*>(Relations()->Items(i));
    if (!r) continue;
    const String n = r->MasterKeyFieldNames();
    if (!n.empty()) {
      if (!r->FMasterKeyField) r->FMasterKeyField = static_cast<TcxDBDataField*>(CreateInternalField());
      NameDataField(r->FMasterKeyField, n, false);
    } else if (r->FMasterKeyField) {
      // The member is cleared before the delete, so code reached from the field's destructor
      // cannot pick up a half-destroyed field through the relation.
      TcxDBDataField* f = r->FMasterKeyField;
      r->FMasterKeyField = nullptr;
      delete f;
      AddChanges(ccData);
    }
  }
}

TcxDBAdapterItem* TcxDBDataController::GetDetailFilterAdapter() {
  TDataSet* ds = GetDataSet();
  Integer i;
  // FindAdapter fills in i, so the index has a meaning only after a successful search. A missing
  // dataset and a missing adapter end in the same error.
  if (!ds || !cxGetDetailFilterAdapters()->FindAdapter(ds->ClassType(), i))
    cxDataControllerError(cxSDBDetailFilterControllerNotFound);
  return cxGetDetailFilterAdapters()->GetItem(i);
}

bool TcxDBDataController::DetailIsCurrentQuery(const String& ANames, const Variant& AValues) {
  TcxDBDataModeController* m = FDataModeController.get();
  // An assigned handler replaces the adapter's test completely; the two answers are not combined.
  if (m->OnDetailIsCurrentQuery) return m->OnDetailIsCurrentQuery(m, GetDataSet(), ANames, AValues);
  return static_cast<TcxDBProviderDetailFilterAdapter*>(GetDetailFilterAdapter())->IsCurrentQuery(GetDataSet(), ANames,
                                                                                                   AValues);
}

void TcxDBDataController::DetailFirst(const String& ANames, const Variant& AValues, bool& AReopened) {
  // Cleared up front because the adapter's plain locate path does not write it.
  AReopened = false;
  TcxDBDataModeController* m = FDataModeController.get();
  if (m->OnDetailFirst) {
    m->OnDetailFirst(m, GetDataSet(), ANames, AValues, AReopened);
    return;
  }
  static_cast<TcxDBProviderDetailFilterAdapter*>(GetDetailFilterAdapter())
      ->PositionDetail(GetDataSet(), ANames, AValues, m->DetailInSQLMode(), AReopened);
}

void TcxDBDataController::EnsureDetailQuery() {
  if (!FDataModeController->DetailInSQLMode() || !IsDetailMode()) return;
  if (DetailIsCurrentQuery(GetMasterDetailKeyFieldNames(), FMasterDetailKeyValues)) return;
  TcxDBDataProvider* p = DBProvider();
  // While this flag is up, IsEnsuringDetailQuery answers true for each controller in the same
  // group of shared providers, not just for this one.
  TcxFlagScope checking(FInCurrentQueryCheck);
  p->LockNotifications();
  try {
    p->MoveToFirst();
    p->SavePosition();
    p->RestorePosition();
    p->RecordIndex = 0;
  } catch (...) {
    p->UnlockNotifications();
    throw;
  }
  p->UnlockNotifications();
}

bool TcxDBDataController::IsDetailOutOfSync() {
  if (!IsDetailMode() || !FDataModeController->DetailInSQLMode()) return false;
  if (!FDataModeController->DetailSyncEnabled) return true;
  // There is nothing to compare when this clone is already the current one or has no key. An
  // unassigned or plain null Variant counts as no key, but an array goes on to the comparison.
  if (DBProvider()->IsDataSetCurrent() || FMasterDetailKeyValues.IsEmpty() ||
      (FMasterDetailKeyValues.IsNull() && !FMasterDetailKeyValues.IsArray()))
    return false;
  TDataSet* ds = GetDataSet();
  const String names = GetMasterDetailKeyFieldNames();
  if (!ds || !ds->Active() || names.empty()) return false;
  // Several link fields are compared as a whole: a dataset record with keys 3 and 7 is out of sync
  // with stored keys 3 and 8.
  return !cxVarEquals(ds->FieldValues(names), FMasterDetailKeyValues);
}

// Asks the controllers of all shared providers, since one of them may be moving the dataset that
// the others also read.
bool TcxDBDataController::IsEnsuringDetailQuery() const {
  for (TcxDBDataProvider* p : DBProvider()->SharedProviders()) {
    TcxDBDataController* c = p->DBDataController();
    if (c->FInCurrentQueryCheck) return true;
    if (TcxCustomDataController* m = c->GetMasterController())
      if (m->CreatingLinkObject()) return true;
  }
  return false;
}

void TcxDBDataController::ReloadDetails(bool ASkipSelf) {
  TcxCustomDataRelation* rel = GetMasterRelation();
  if (!rel) return;
  ForEachDetailController(rel, [this, ASkipSelf](TcxCustomDataController* c) {
    if (ASkipSelf && c == this) return;
    c->UpdateFields();
    c->AddChanges(ccData);
  });
}

// ---------------------------------------------------------------------------
// Focus across master and details

void TcxDBDataController::FocusedRecordChanged(Integer APrevRecord, Integer ARecord) {
  TcxCustomDataController::FocusedRecordChanged(APrevRecord, ARecord);
  if (ARecord == -1) return;
  TcxDBDataProvider* p = DBProvider();
  // CanFocusedRowChange returns true at once while this flag is set, so a focus change set off by
  // SetDataSetFocus does not go through the posting steps again.
  TcxFlagScope resetting(p->ResettingDataSetCurrent);
  p->SetDataSetFocus(true);
}

bool TcxDBDataController::CanFocusedRowChange() {
  TcxDBDataProvider* p = DBProvider();
  if (p->ResettingDataSetCurrent) return true;
  TcxCustomDataController* m = GetMasterController();
  if (!m || !IsDetailMode()) return true;
  // The master is asked first, so a refusal higher up stops this level before it posts anything.
  if (!m->CanFocusedRowChange()) return false;
  // Posting may run event handlers that free either controller: the
  // listener links tell whether both still exist afterwards.
  TcxDataListenerLink* mine = CreateListenerLink();
  TcxDataListenerLink* master = m->CreateListenerLink();
  try {
    m->CheckBrowseMode();
    // Posting the master may have freed this controller, so the link is tested before one of its
    // methods is called.
    if (mine->Ref) CheckBrowseMode();
  } catch (...) {
    FreeListenerLink(master);
    FreeListenerLink(mine);
    throw;
  }
  const bool alive = mine->Ref && master->Ref;
  FreeListenerLink(master);
  FreeListenerLink(mine);
  return alive;
}

// Opens the detail of the focused master row and returns its controller. The result is null when
// no row is focused, the row has no record, or the record does not expand.
TcxCustomDataController* TcxDBDataController::FindDetailForKeys(TcxCustomDataController* AController,
                                                                Integer ARelationIndex, const Variant& AValues) {
  const Integer row = AController->GetFocusedRowIndex();
  if (row < 0) return nullptr;
  const Integer r = AController->GetRowInfo(row).RecordIndex;
  if (r < 0) return nullptr;
  AController->ChangeDetailExpanding(r, true);
  if (!AController->GetDetailExpanded(r)) return nullptr;
  const Integer active = AController->GetDetailActiveRelationIndex(r);
  // If another relation is active and its dataset already stands on the wanted keys, that detail
  // is returned and the active relation is not switched.
  if (active != ARelationIndex && active >= 0) {
    auto* d = dynamic_cast<TcxDBDataController*>(AController->GetDetailDataController(r, active));
    TDataSet* ds = d ? d->GetDataSet() : nullptr;
    const String names = d ? d->GetMasterDetailKeyFieldNames() : String();
    if (ds && ds->Active() && !names.empty() && cxVarEquals(ds->FieldValues(names), AValues)) return d;
  }
  AController->ChangeDetailActiveRelationIndex(r, ARelationIndex);
  return AController->GetDetailDataController(r, ARelationIndex);
}

TcxCustomDataController* TcxDBDataController::SyncMasterPosition() {
  if (FUpdatingDataSetPos || FInCheckBrowseMode) return this;
  if (!IsDetailMode() || GetMasterDetailKeyFieldNames().empty()) return this;
  auto* rel = dynamic_cast<TcxDBDataRelation*>(GetMasterRelation());
  if (!rel) return nullptr;
  auto* master = dynamic_cast<TcxDBDataController*>(GetMasterController());
  if (!master || !DBProvider()->IsSyncMode() || master->CreatingLinkObject()) return nullptr;
  // The whole chain of masters is checked before a dataset is moved, because a Locate would leave
  // a record that is being edited.
  for (TcxCustomDataController* c = master; c; c = c->GetMasterController()) {
    auto* dc = dynamic_cast<TcxDBDataController*>(c);
    if (!dc || !dc->IsKeyMode() || !dc->DBProvider()->IsSyncMode() || dc->DBProvider()->IsDataSetEditing()) return nullptr;
    // Ends the loop at a controller that names itself as its master.
    if (c->GetMasterController() == c) break;
  }
  TDataSet* ds = GetDataSet();
  TDataSet* mds = master->GetDataSet();
  if (!ds || !mds || !ds->Active() || !mds->Active()) return nullptr;
  TcxCustomDataController* result = nullptr;
  {
    TcxFlagScope updating(master->FUpdatingDataSetPos);
    const Variant v = ds->FieldValues(FDetailLinkFieldNames);
    const Variant w = mds->FieldValues(FMasterLinkFieldNames);
    const bool equal = cxVarEquals(v, w);
    if (equal && master->FocusingDetails()) return nullptr;
    bool located = equal;
    if (!equal) {
      TcxDBDataProvider* mp = master->DBProvider();
      // The locate state is left on both paths, so a failing Locate does not leave the provider in
      // it.
      mp->EnterLocate();
      try {
        located = mds->Locate(FMasterLinkFieldNames, v, TLocateOptions());
      } catch (...) {
        mp->LeaveLocate();
        throw;
      }
      mp->LeaveLocate();
    }
    if (located) {
      master->RestoreFocus();
      TcxCustomDataController* m = master->SyncMasterPosition();
      // w was read before the Locate and fits only if nothing moved. With v = 5 and w = 3 the
      // master now stands on 5, so v is passed on.
      if (m) result = FindDetailForKeys(m, rel->Index(), equal ? w : v);
    }
  }
  AfterLoad();
  return result;
}
