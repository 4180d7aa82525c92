/*
 * Keeps sums, averages and counts over a dataset's records current, with a full scan when the
 * whole record set may have changed and small corrections as records are posted or deleted. The
 * producer chains its own handlers onto the dataset's events: edit and insert note a record's old
 * contribution in the items, post swaps it for the new one, and delete takes it out. A changed
 * item reports through its collection to the producer, which rescans. For a dataset that is not
 * sequenced, the scan can also fill a list of bookmarks in record order, from which record numbers
 * are worked out. Events must be hooked before RecalcAll does anything, and FRecalculating stops
 * the scan's own scrolling from starting another scan.
 */
#include "DBSumLst.h"
#include "PlatformEh.h"
#include "TypInfo.h"

TOVANI_IMPLEMENT_CLASS_FACTORY(TDBSum, TCollectionItem)
TOVANI_IMPLEMENT_CLASS(TDBSumCollection, TCollection)
TOVANI_IMPLEMENT_CLASS(TDBSumListProducer, TPersistent)
TOVANI_IMPLEMENT_ENUM_INFO(TGroupOperation, "goSum", "goAvg", "goCount")

TOVANI_PUBLISHED(TDBSum) {
  Property("FieldName", &TDBSum::FieldName, &TDBSum::SetFieldName);
  Property("GroupOperation", &TDBSum::GroupOperation, &TDBSum::SetGroupOperation).Default(goSum);
}

namespace {

// A field's value in the fixed-point money form: value x 10000, ties to even;
// 0 for a value the file holds that is no number (which the item counts as
// invalid, see TDBSum::Invalid).
bool FieldInvalid(TField* f) { return f && f->StoredInvalidValue(); }
// The field must not be null here. A null value and a stored non-number both come out as 0, so
// callers that need to tell them apart ask IsNull or FieldInvalid as well.
Currency FieldMoney(TField* f) { return f->IsNull() || FieldInvalid(f) ? Currency() : Currency(f->AsFloat()); }

// Total / Count to the nearest 1/10000, ties to even; 0 without values.
Currency Average(Currency Total, Integer Count) {
  if (Count == 0) return Currency();
  Int64 raw = Total.Raw();
  // The division truncates toward zero, so q and r carry the sign of the raw total, and the step
  // below moves q away from zero when the remainder is over half. For Count 2, raw 7 gives q 3 and
  // r 1, a tie with odd q, so 4; raw 5 gives q 2, a tie with even q, so it stays 2; raw -7 gives
  // -4.
  Int64 q = raw / Count, r = raw % Count;
  Int64 twice = 2 * (r < 0 ? -r : r);
  Int64 n = Count < 0 ? -Int64(Count) : Int64(Count);
  if (twice > n || (twice == n && (q % 2) != 0)) q += ((raw < 0) != (Count < 0)) ? -1 : 1;
  return Currency::FromRaw(q);
}

// How FieldMoney converts a field's stored value, for the numeric field
// classes whose conversion is plain; kNone for any other field.
enum class TStoredMoney { kNone, kBCD, kFloat, kInteger };

// The casts accept descendants of the three classes too. A null field fails them all and yields
// kNone.
TStoredMoney StoredMoneyKind(TField* f) {
  if (dynamic_cast<TBCDField*>(f)) return TStoredMoney::kBCD;
  if (dynamic_cast<TFloatField*>(f)) return TStoredMoney::kFloat;
  if (dynamic_cast<TIntegerField*>(f)) return TStoredMoney::kInteger;
  return TStoredMoney::kNone;
}

// A value as FieldMoney reads it, taken from a record's stored value instead
// of the field's current record. Answers false for a stored kind the field
// would convert otherwise.
bool StoredMoney(TStoredMoney kind, const TDBValue& v, Currency& out, bool& invalid) {
  invalid = false;
  if (DBValueIsNull(v)) {
    out = Currency();
    return true;
  }
  // This test comes before the switch because a text is reported as invalid with amount 0 for all
  // three numeric kinds, whereas any other unexpected alternative makes the function answer false.
  if (v.index() == 4 && kind != TStoredMoney::kNone) {
    // A stored text in a numeric field: a value that is no number.
    out = Currency();
    invalid = true;
    return true;
  }
  switch (kind) {
    case TStoredMoney::kBCD:
      // The integer alternative already holds the value scaled by 10000, so 2.5 is stored as
      // 25000. The detour through double keeps the result equal to FieldMoney even for large
      // values that a double cannot hold exactly.
      if (v.index() != 1) return false;
      // The same value as the field's AsFloat read back as money.
      out = Currency(Currency::FromRaw(std::get<Int64>(v)).ToDouble());
      return true;
    case TStoredMoney::kFloat:
      if (v.index() != 2) return false;
      out = Currency(std::get<double>(v));
      return true;
    case TStoredMoney::kInteger:
      if (v.index() != 1) return false;
      out = Currency(double(std::get<Int64>(v)));
      return true;
    default: return false;
  }
}

}  // namespace

// ---------------------------------------------------------------------------

void TDBSum::Assign(TPersistent* Source) {
  // The computed values are copied along with the settings, so they remain visible when the change
  // notice below leads to no recalculation, for instance because the target's producer is
  // inactive.
  if (auto* s = dynamic_cast<TDBSum*>(Source)) {
    FGroupOperation = s->FGroupOperation;
    FFieldName = s->FFieldName;
    FPreviousValue = s->FPreviousValue;
    FAggregateValue = s->FAggregateValue;
    FInvalidCount = s->FInvalidCount;
    Changed(false);
    return;
  }
  TCollectionItem::Assign(Source);
}

void TDBSum::SetFieldName(const String& v) {
  // An unchanged value returns early because a change notice leads to a scan of the whole dataset.
  if (v == FFieldName) return;
  FFieldName = v;
  Changed(false);
}

void TDBSum::SetGroupOperation(TGroupOperation v) {
  if (v == FGroupOperation) return;
  FGroupOperation = v;
  Changed(false);
}

TPersistent* TDBSumCollection::GetOwner() { return FOwner; }

void TDBSumCollection::Update(TCollectionItem*) {
  // The changed item is ignored: a change to one item recalculates them all.
  if (FOwner) FOwner->Update();
}

TDBSum* TDBSumCollection::FindSumItem(TGroupOperation Operation, const String& FieldName) const {
  // The first match in collection order wins, so a later item with the same operation and field is
  // not found here. The result is nullptr when nothing matches.
  for (Integer i = 0; i < Count(); ++i) {
    TDBSum* s = GetSumItem(i);
    if (s->GroupOperation() == Operation && AnsiCompareTextEh(s->FieldName(), FieldName) == 0) return s;
  }
  return nullptr;
}

// ---------------------------------------------------------------------------

TDBSumListProducer::TDBSumListProducer(TComponent* AOwner)
    : FOwner(AOwner), FSumCollection(new TDBSumCollection(this)), FVirtualRecordList(new TStringList) {}

TDBSumListProducer::~TDBSumListProducer() {
  // Passing false skips ClearSums, so SumListChanged is not raised from the destructor.
  Deactivate(false);
  // The items must not call back into a half-destroyed producer.
  FSumCollection.reset();
}

bool TDBSumListProducer::OwnerLoading() const {
  return FOwner && FOwner->ComponentState().Contains(csLoading);
}

bool TDBSumListProducer::OwnerDesigning() const {
  // FWorkAtDesignTime makes this answer false in the designer, which lets the producer hook events
  // and scan there as at run time.
  return FOwner && FOwner->ComponentState().Contains(csDesigning) && !FWorkAtDesignTime;
}

void TDBSumListProducer::Assign(TPersistent* Source) {
  if (auto* s = dynamic_cast<TDBSumListProducer*>(Source)) {
    // The order matters: the active state is set first so that AssignDataSet can carry it over to
    // the new dataset. The two recalculation callbacks are copied last, so scans started by the
    // steps in between still call the target's previous ones.
    SetActive(s->FActive);
    AssignDataSet(s->FDataSet);
    SetExternalRecalc(s->FExternalRecalc);
    FSumCollection->Assign(s->FSumCollection.get());
    SumListChanged = s->SumListChanged;
    SetVirtualRecords(s->FVirtualRecords);
    OnAfterRecalcAll = s->OnAfterRecalcAll;
    OnRecalcAll = s->OnRecalcAll;
    return;
  }
  TPersistent::Assign(Source);
}

void TDBSumListProducer::SetActive(bool v) {
  if (v) Activate(true);
  else Deactivate(true);
}

void TDBSumListProducer::Activate(bool ARecalcAll) {
  // The flag is set even when the owner is loading or being designed, which is how a streamed
  // active state survives until ActivateAfterLoad does the hooking and the scan.
  FActive = true;
  if (OwnerLoading() || OwnerDesigning()) return;
  HookDataSetEvents();
  if (ARecalcAll) RecalcAll();
}

void TDBSumListProducer::Deactivate(bool AClearValues) {
  FActive = false;
  if (OwnerLoading() || OwnerDesigning()) return;
  UnhookDataSetEvents();
  if (AClearValues) ClearSums();
}

void TDBSumListProducer::AssignDataSet(TDataSet* v) {
  // Passing the current dataset again while it is being destroyed means letting go of it: its
  // handlers are put back and the pointer is dropped. FActive and the sums stay as they are.
  if (v == FDataSet && v && v->ComponentState().Contains(csDestroying)) {
    UnhookDataSetEvents();
    FDataSet = nullptr;
    return;
  }
  if (v == FDataSet) return;
  if (OwnerLoading() || OwnerDesigning()) {
    FDataSet = v;
    return;
  }
  // Deactivate resets FActive, so the state is remembered first. It also has to run while FDataSet
  // still points to the old dataset, since the saved handlers belong to that one.
  bool wasActive = FActive;
  Deactivate(true);
  FDataSet = v;
  if (wasActive) Activate(true);
}

void TDBSumListProducer::ActivateAfterLoad() {
  if (FDataSet && FActive) Activate(true);
}

void TDBSumListProducer::SetExternalRecalc(bool v) {
  FExternalRecalc = v;
  RecalcAll();
}

void TDBSumListProducer::SetVirtualRecords(bool v) {
  FVirtualRecords = v;
  // Switching on needs a scan to collect the bookmarks. Switching off leaves the sums valid, so
  // nothing is recalculated.
  if (v) RecalcAll();
}

void TDBSumListProducer::Update() {
  // The check for destruction is made only here; RecalcAll does not repeat it. Without it, items
  // changing while the owner goes away could start a scan.
  if (OwnerLoading() || (FOwner && FOwner->ComponentState().Contains(csDestroying))) return;
  RecalcAll();
}

void TDBSumListProducer::DoSumListChanged() {
  if (SumListChanged) SumListChanged(this);
}

// --- records

bool TDBSumListProducer::VirtualRecordsInUse() {
  return FDataSet && !FDataSet->IsSequenced() && FVirtualRecords && FActive;
}

bool TDBSumListProducer::IsSequenced() {
  if (!FDataSet) return false;
  if (FDataSet->IsSequenced()) return true;
  if (!FVirtualRecords || !FActive) return false;
  // An empty bookmark list still counts as sequenced when the dataset itself is empty, with Bof
  // and Eof both true. Otherwise an empty list means that no positions are known.
  return FVirtualRecordList->Count() > 0 || (FDataSet->Bof() && FDataSet->Eof());
}

Integer TDBSumListProducer::GetRecNo() {
  // Record numbers start at 1. A bookmark that is not in the list gives -1 + 1 = 0, while a
  // missing dataset gives -1.
  if (VirtualRecordsInUse()) return FindVirtualRecord(FDataSet->GetBookmark()) + 1;
  return FDataSet ? FDataSet->RecNo() : -1;
}

void TDBSumListProducer::SetRecNo(Integer N) {
  if (!FDataSet) return;
  if (VirtualRecordsInUse()) {
    // With virtual records a number outside 1 to Count is ignored and the cursor stays where it
    // is.
    if (N >= 1 && N <= FVirtualRecordList->Count()) FDataSet->GotoBookmark(FVirtualRecordList->Strings(N - 1));
    return;
  }
  FDataSet->SetRecNo(N);
}

Integer TDBSumListProducer::GetRecordCount() {
  if (VirtualRecordsInUse()) return FVirtualRecordList->Count();
  return FDataSet ? FDataSet->RecordCount() : 0;
}

Integer TDBSumListProducer::FindVirtualRecord(const TBookmark& Bookmark) {
  Integer n = FVirtualRecordList->Count();
  if (n == 0) return -1;
  // The search starts at the last position visited, which makes lookups of neighbouring records
  // cheap. The index may be -1 after a recalculation or too high after deletions, so it is brought
  // back into range first.
  if (FLastFoundIndex < 0 || FLastFoundIndex >= n) FLastFoundIndex = 0;
  Integer i = FLastFoundIndex;
  Integer c = DataSetCompareBookmarksEh(FDataSet, FVirtualRecordList->Strings(i), Bookmark);
  if (c == 0) return i;
  // The list must be in bookmark order, because the first comparison alone fixes the direction.
  // With 10 entries and a start at 4, an entry that sorts before the bookmark leads to 5, 6 and on
  // to 9; a miss ends at the end of the list with -1.
  Integer step = c > 0 ? -1 : 1;
  for (i += step; i >= 0 && i < n; i += step) {
    FLastFoundIndex = i;
    if (DataSetCompareBookmarksEh(FDataSet, FVirtualRecordList->Strings(i), Bookmark) == 0) return i;
  }
  return -1;
}

// --- hooking

void TDBSumListProducer::HookDataSetEvents() {
  // Hooking twice would save the producer's own handlers as the previous ones, and each would then
  // call itself without end.
  if (!FDataSet || FEventsHooked) return;
  FMasterDataSet = GetMasterDataSetEh(FDataSet, GetPropInfo(FDataSet, "MasterSource"));
  FSavedAfterEdit = FDataSet->AfterEdit;
  FSavedAfterInsert = FDataSet->AfterInsert;
  FSavedAfterOpen = FDataSet->AfterOpen;
  FSavedAfterPost = FDataSet->AfterPost;
  FSavedAfterScroll = FDataSet->AfterScroll;
  FSavedBeforeDelete = FDataSet->BeforeDelete;
  FSavedAfterClose = FDataSet->AfterClose;
  FSavedAfterCancel = FDataSet->AfterCancel;
  FDataSet->AfterEdit = [this](TDataSet* d) { HandleAfterEdit(d); };
  FDataSet->AfterInsert = [this](TDataSet* d) { HandleAfterInsert(d); };
  FDataSet->AfterOpen = [this](TDataSet* d) { HandleAfterOpen(d); };
  FDataSet->AfterPost = [this](TDataSet* d) { HandleAfterPost(d); };
  // A named functor type is used instead of a lambda so that ScanInPlace can recognise this
  // handler through std::function's target.
  FDataSet->AfterScroll = TAfterScrollHook{this};
  FDataSet->BeforeDelete = [this](TDataSet* d) { HandleBeforeDelete(d); };
  FDataSet->AfterClose = [this](TDataSet* d) { HandleAfterClose(d); };
  FDataSet->AfterCancel = [this](TDataSet* d) { HandleAfterCancel(d); };
  if (FMasterDataSet) {
    FSavedMasterAfterScroll = FMasterDataSet->AfterScroll;
    FMasterDataSet->AfterScroll = [this](TDataSet* d) { HandleMasterAfterScroll(d); };
  }
  FEventsHooked = true;
}

void TDBSumListProducer::UnhookDataSetEvents() {
  if (!FEventsHooked) return;
  if (FDataSet) {
    FDataSet->AfterEdit = FSavedAfterEdit;
    FDataSet->AfterInsert = FSavedAfterInsert;
    FDataSet->AfterOpen = FSavedAfterOpen;
    FDataSet->AfterPost = FSavedAfterPost;
    FDataSet->AfterScroll = FSavedAfterScroll;
    FDataSet->BeforeDelete = FSavedBeforeDelete;
    FDataSet->AfterClose = FSavedAfterClose;
    FDataSet->AfterCancel = FSavedAfterCancel;
  }
  if (FMasterDataSet) FMasterDataSet->AfterScroll = FSavedMasterAfterScroll;
  FSavedAfterEdit = FSavedAfterInsert = FSavedAfterOpen = FSavedAfterPost = FSavedAfterScroll = nullptr;
  FSavedBeforeDelete = FSavedAfterClose = FSavedAfterCancel = FSavedMasterAfterScroll = nullptr;
  FMasterDataSet = nullptr;
  FEventsHooked = false;
  // The bookmarks are only meaningful for the dataset being released.
  FVirtualRecordList->Clear();
}

// --- event handlers

void TDBSumListProducer::HandleAfterCancel(TDataSet* DataSet) {
  if (FSavedAfterCancel) FSavedAfterCancel(DataSet);
  FPendingInsert = false;
}

void TDBSumListProducer::HandleAfterClose(TDataSet* DataSet) {
  if (FActive) {
    // FActive is still set after a close, so opening the dataset again recalculates through
    // HandleAfterOpen.
    ClearSums();
    DoSumListChanged();
    FRecalculating = false;
  }
  FVirtualRecordList->Clear();
  if (FSavedAfterClose) FSavedAfterClose(DataSet);
}

void TDBSumListProducer::HandleAfterEdit(TDataSet* DataSet) {
  if (FActive) {
    for (Integer i = 0; i < FSumCollection->Count(); ++i) {
      TDBSum* s = FSumCollection->GetSumItem(i);
      if (!s->Participates()) continue;
      if (s->FGroupOperation == goCount) {
        s->FPreviousValue = s->FFieldName.empty() || !FDataSet->FieldByName(s->FFieldName)->IsNull() ? 1 : 0;
      } else {
        TField* f = FDataSet->FieldByName(s->FFieldName);
        // This is the record's contribution before the edit, which HandleAfterPost subtracts. The
        // variant is kept as well because an amount of 0 does not show whether the field was null,
        // and the average needs to know that.
        s->FPreviousValue = FieldMoney(f);
        s->FPreviousInvalid = FieldInvalid(f);
        s->FPreviousFieldValue = f->AsVariant();
      }
    }
  }
  if (FSavedAfterEdit) FSavedAfterEdit(DataSet);
}

void TDBSumListProducer::HandleAfterInsert(TDataSet* DataSet) {
  if (FActive) {
    for (Integer i = 0; i < FSumCollection->Count(); ++i) {
      TDBSum* s = FSumCollection->GetSumItem(i);
      if (!s->Participates()) continue;
      if (s->FGroupOperation == goCount) {
        s->FPreviousValue = !s->FFieldName.empty() && !FDataSet->FieldByName(s->FFieldName)->IsNull() ? 1 : 0;
      } else {
        // A new record has contributed nothing yet, so the post adds its full value, and a Null
        // previous value makes the average count it as one more.
        s->FPreviousValue = Currency();
        s->FPreviousInvalid = false;
        s->FPreviousFieldValue = Null();
      }
    }
    if (VirtualRecordsInUse()) {
      TBookmark b = FDataSet->GetBookmark();
      // Without a bookmark the record has no place in the list yet. The flag makes HandleAfterPost
      // insert it once the bookmark can be read.
      if (b.empty()) FPendingInsert = true;
      else FVirtualRecordList->Add(b);
    }
  }
  if (FSavedAfterInsert) FSavedAfterInsert(DataSet);
}

void TDBSumListProducer::HandleAfterOpen(TDataSet* DataSet) {
  if (FActive) RecalcAll();
  if (FSavedAfterOpen) FSavedAfterOpen(DataSet);
}

void TDBSumListProducer::HandleAfterPost(TDataSet* DataSet) {
  if (FActive) {
    for (Integer i = 0; i < FSumCollection->Count(); ++i) {
      TDBSum* s = FSumCollection->GetSumItem(i);
      if (!s->Participates()) continue;
      TField* f = s->FFieldName.empty() ? nullptr : FDataSet->FieldByName(s->FFieldName);
      // The count moves by the difference of the two flags: +1 when a number became a non-number,
      // -1 for the reverse, 0 when nothing changed. The sum and average cases use f unchecked, so
      // they rely on Participates() having skipped items without a field name.
      if (s->FGroupOperation != goCount) s->FInvalidCount += Integer(FieldInvalid(f)) - Integer(s->FPreviousInvalid);
      switch (s->FGroupOperation) {
        case goSum: s->FAggregateValue = s->FAggregateValue - s->FPreviousValue + FieldMoney(f); break;
        case goAvg:
          // Four transitions are told apart, because the divisor changes only when the field turns
          // null or stops being null. With a total of 60 over 3 values, posting null over an old
          // 15 leaves 45 over 2, an average of 22.5; posting 30 over it leaves 75 over 3, which is
          // 25.
          if (f->IsNull()) {
            if (!VarIsNull(s->FPreviousFieldValue)) {
              --s->FNonNullCount;
              s->FRunningTotal -= s->FPreviousValue;
            }
          } else {
            if (VarIsNull(s->FPreviousFieldValue)) ++s->FNonNullCount;
            s->FRunningTotal += FieldMoney(f) - s->FPreviousValue;
          }
          s->FAggregateValue = Average(s->FRunningTotal, s->FNonNullCount);
          break;
        case goCount:
          s->FAggregateValue = s->FAggregateValue - s->FPreviousValue + ((!f || !f->IsNull()) ? Currency(1) : Currency());
          break;
      }
    }
    // The new bookmark is inserted in order, since FindVirtualRecord depends on it. For entries
    // sorted as 10, 20, 30, 40 and a new 25, walking up from index 0 and walking down from index 3
    // both stop at index 2. When every entry from the start position on sorts before it, i reaches
    // n and it is appended.
    if (VirtualRecordsInUse() && FPendingInsert) {
      TBookmark b = FDataSet->GetBookmark();
      Integer n = FVirtualRecordList->Count();
      Integer i = FLastFoundIndex < 0 || FLastFoundIndex >= n ? 0 : FLastFoundIndex;
      if (n > 0) {
        Integer c = DataSetCompareBookmarksEh(FDataSet, FVirtualRecordList->Strings(i), b);
        if (c < 0) {
          while (i < n && DataSetCompareBookmarksEh(FDataSet, FVirtualRecordList->Strings(i), b) < 0) ++i;
        } else if (c > 0) {
          while (i > 0 && DataSetCompareBookmarksEh(FDataSet, FVirtualRecordList->Strings(i - 1), b) > 0) --i;
        }
      }
      FVirtualRecordList->Insert(i, b);
      FPendingInsert = false;
    }
    DoSumListChanged();
  }
  if (FSavedAfterPost) FSavedAfterPost(DataSet);
}

void TDBSumListProducer::HandleAfterScroll(TDataSet* DataSet) {
  // The earlier handler runs first, so a filter it changes is noticed at once by the test below. A
  // different filter text matters only while Filtered is on.
  if (FSavedAfterScroll) FSavedAfterScroll(DataSet);
  if (FActive && !FRecalculating && FDataSet &&
      ((FDataSet->Filtered() && FDataSet->Filter() != FSavedFilter) || FDataSet->Filtered() != FSavedFiltered))
    RecalcAll();
}

void TDBSumListProducer::HandleMasterAfterScroll(TDataSet* DataSet) {
  if (FSavedMasterAfterScroll) FSavedMasterAfterScroll(DataSet);
  // A move in the master can select other detail records, which the per-record corrections cannot
  // follow, so everything is scanned again.
  if (FActive && !FRecalculating) RecalcAll();
}

void TDBSumListProducer::HandleBeforeDelete(TDataSet* DataSet) {
  // The earlier handler goes first: if it raises an exception to stop the deletion, the sums have
  // not been touched. The corrections happen before the deletion because the field values can
  // still be read then.
  if (FSavedBeforeDelete) FSavedBeforeDelete(DataSet);
  if (!FActive) return;
  for (Integer i = 0; i < FSumCollection->Count(); ++i) {
    TDBSum* s = FSumCollection->GetSumItem(i);
    if (!s->Participates()) continue;
    TField* f = s->FFieldName.empty() ? nullptr : FDataSet->FieldByName(s->FFieldName);
    if (s->FGroupOperation != goCount && FieldInvalid(f)) --s->FInvalidCount;
    switch (s->FGroupOperation) {
      case goSum: s->FAggregateValue -= FieldMoney(f); break;
      case goAvg:
        // A null field subtracts 0 and leaves the divisor alone. Deleting a 30 from a total of 60
        // over 3 leaves 30 over 2, an average of 15.
        s->FRunningTotal -= FieldMoney(f);
        if (!f->IsNull()) --s->FNonNullCount;
        s->FAggregateValue = Average(s->FRunningTotal, s->FNonNullCount);
        break;
      case goCount:
        if (!f || !f->IsNull()) s->FAggregateValue -= Currency(1);
        break;
    }
  }
  if (VirtualRecordsInUse()) {
    Integer i = FindVirtualRecord(FDataSet->GetBookmark());
    if (i >= 0) FVirtualRecordList->Delete(i);
  }
  DoSumListChanged();
}

// --- full scan

void TDBSumListProducer::ClearSums() {
  for (Integer i = 0; i < FSumCollection->Count(); ++i) {
    TDBSum* s = FSumCollection->GetSumItem(i);
    s->FAggregateValue = s->FPreviousValue = s->FRunningTotal = Currency();
    s->FNonNullCount = s->FInvalidCount = 0;
    s->FPreviousInvalid = false;
  }
  DoSumListChanged();
}

void TDBSumListProducer::RecalcAll() {
  // FEventsHooked is required because without the handlers the results would go stale at the next
  // post or delete.
  if (OwnerDesigning() || OwnerLoading() || !FActive || !FDataSet || !FDataSet->Active() || !FEventsHooked) return;
  ClearSums();
  FLastFoundIndex = -1;
  if (OnRecalcAll) OnRecalcAll(this);
  // With external recalculation the values are left to the OnRecalcAll handler, which finds them
  // cleared. The filter state is still recorded so that HandleAfterScroll does not see a change on
  // the next scroll.
  if (FExternalRecalc) {
    FSavedFiltered = FDataSet->Filtered();
    FSavedFilter = FDataSet->Filter();
    FRecalculating = false;
    DoSumListChanged();
    return;
  }
  bool anyItem = false;
  for (Integer i = 0; i < FSumCollection->Count(); ++i) anyItem = anyItem || FSumCollection->GetSumItem(i)->Participates();
  // Bookmarks can only be read at the cursor, so collecting them rules out ScanInPlace and
  // requires a scan even without any participating item.
  bool keepBookmarks = !FDataSet->IsSequenced() && FVirtualRecords;
  if (anyItem || keepBookmarks) {
    // The fields are looked up once; a missing one raises before any scrolling.
    std::vector<std::pair<TDBSum*, TField*>> items;
    for (Integer i = 0; i < FSumCollection->Count(); ++i) {
      TDBSum* s = FSumCollection->GetSumItem(i);
      if (s->Participates()) items.push_back({s, s->FFieldName.empty() ? nullptr : FDataSet->FieldByName(s->FFieldName)});
    }
    FDataSet->DisableControls();
    // The destructor also runs when the scan raises an exception, so the controls do not stay
    // disabled and later filter or master changes are not ignored.
    struct TEnable {
      TDBSumListProducer* P;
      ~TEnable() {
        P->FRecalculating = false;
        P->FDataSet->EnableControls();
      }
    } enable{this};
    FVirtualRecordList->Clear();
    // This has to be set before the first move, because First and Next can trigger the hooked
    // AfterScroll.
    FRecalculating = true;
    FDataSet->First();
    if (!keepBookmarks && ScanInPlace(items)) {
      // Done without scrolling.
    } else {
      // ScanInPlace may have added some records before giving up. If it stopped at the third, the
      // first two would be counted twice without this reset.
      for (auto& [s, f] : items)
        s->FAggregateValue = s->FRunningTotal = Currency(), s->FNonNullCount = s->FInvalidCount = 0;
      ScanByScrolling(items, keepBookmarks);
    }
    // The previous position is not restored: a recalculation that scans leaves the dataset on its
    // first record.
    FDataSet->First();
    // During the scan an average exists only as running total and count. Both are kept afterwards,
    // since the post and delete handlers continue from them.
    for (auto& [s, f] : items)
      if (s->FGroupOperation == goAvg) s->FAggregateValue = Average(s->FRunningTotal, s->FNonNullCount);
  }
  // The callback runs with the averages worked out and the controls enabled again, before
  // listeners hear of the new values.
  if (OnAfterRecalcAll) OnAfterRecalcAll(this);
  FSavedFiltered = FDataSet->Filtered();
  FSavedFilter = FDataSet->Filter();
  FRecalculating = false;
  DoSumListChanged();
}

// Reads the records where they are kept, without moving the cursor, which is
// much cheaper than scrolling to each record. Only where nothing could tell
// the difference: no one else follows the scrolling or calculates fields,
// and every value converts as the field itself would convert it. Answers
// false, with the sums left partial, when the scan has to scroll instead.
bool TDBSumListProducer::ScanInPlace(const std::vector<std::pair<TDBSum*, TField*>>& items) {
  // (An AfterScroll set after the sum list hooked the dataset replaced its
  // handler: it follows the scrolling too.)
  if (FDataSet->State() != dsBrowse || FDataSet->BeforeScroll || FSavedAfterScroll || FDataSet->OnCalcFields ||
      !FDataSet->AfterScroll.target<TAfterScrollHook>())
    return false;
  for (Integer i = 0; i < FDataSet->FieldCount(); ++i)
    if (FDataSet->Fields()[i]->FieldKind() != fkData) return false;   // fields calculated on scrolling
  // Entry k belongs to items[k], so each item must add exactly one entry, counts included.
  std::vector<TStoredMoney> kinds;
  for (auto& [s, f] : items) {
    if (f && !FDataSet->RecordDataValue(nullptr, f)) return false;   // no stored value
    kinds.push_back(s->FGroupOperation == goCount ? TStoredMoney::kNone : StoredMoneyKind(f));
    // A count only asks whether a value is null and works for every field class. Sums and averages
    // need a conversion known to match the field's own.
    if (s->FGroupOperation != goCount && kinds.back() == TStoredMoney::kNone) return false;
  }
  for (Integer i = 0, n = FDataSet->ViewCount(); i < n; ++i) {
    const TRecordData* rec = FDataSet->ViewRecord(i);
    for (size_t k = 0; k < items.size(); ++k) {
      auto [s, f] = items[k];
      if (s->FGroupOperation == goCount) {
        if (!f || !DBValueIsNull(*FDataSet->RecordDataValue(rec, f))) s->FAggregateValue += Currency(1);
        continue;
      }
      const TDBValue& v = *FDataSet->RecordDataValue(rec, f);
      Currency money;
      bool invalid;
      if (!StoredMoney(kinds[k], v, money, invalid)) return false;
      s->FInvalidCount += invalid;
      if (s->FGroupOperation == goSum) {
        s->FAggregateValue += money;
      } else {
        // A stored text is not null, so it raises the divisor while adding 0 to the total, just as
        // in ScanByScrolling.
        if (!DBValueIsNull(v)) ++s->FNonNullCount;
        s->FRunningTotal += money;
      }
    }
  }
  return true;
}

void TDBSumListProducer::ScanByScrolling(const std::vector<std::pair<TDBSum*, TField*>>& items, bool keepBookmarks) {
  // The caller has already moved to the first record, and an empty dataset is at Eof at once. The
  // sums must be zero on entry because this loop only adds.
  while (!FDataSet->Eof()) {
    for (auto& [s, f] : items) {
      if (s->FGroupOperation != goCount && FieldInvalid(f)) ++s->FInvalidCount;
      switch (s->FGroupOperation) {
        case goSum:
          if (!f->IsNull()) s->FAggregateValue += FieldMoney(f);
          break;
        case goAvg:
          if (!f->IsNull()) ++s->FNonNullCount;
          s->FRunningTotal += FieldMoney(f);
          break;
        case goCount:
          if (!f || !f->IsNull()) s->FAggregateValue += Currency(1);
          break;
      }
    }
    // Bookmarks are added in scrolling order, which gives the list the order that
    // FindVirtualRecord and the insertion after a post depend on.
    if (keepBookmarks) FVirtualRecordList->Add(FDataSet->GetBookmark());
    FDataSet->Next();
  }
}
