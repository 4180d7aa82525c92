/*
 * Keeps a dataset's records in memory across closing and opening, and can show them as the detail
 * of a master dataset. While the dataset is open its records sit in the base class's store;
 * closing moves them to FSaved and the next open moves them back. The master link filters the
 * view: a change of the master or of the field names asks for a new view, and RecordInView decides
 * which records belong to it.
 */
#include "MemDataSet.h"
#include "DBUtil.h"
#include "TypInfo.h"

TOVANI_IMPLEMENT_CLASS_FACTORY(TMemDataSet, TDataSet)

TMemDataSet::TMemDataSet(TComponent* owner) : TDataSet(owner) {}
TMemDataSet::~TMemDataSet() = default;

void TMemDataSet::InternalOpen() {
  if (FieldDefs().Count() == 0) {
    // Persistent data fields define the columns.
    for (TField* f : Fields())
      if (f->FieldKind() == fkData) FieldDefs().Add(f->FieldName(), f->DataType(), f->Size(), f->Required());
  }
  auto& store = RecordStore();
  store = std::move(FSaved);
  FSaved.clear();
  // The definitions may have changed while closed, so values are fitted by position: going from 3
  // columns to 5 adds two nulls, from 5 to 3 drops the last two.
  size_t cols = size_t(FieldDefs().Count());
  for (auto& r : store) {
    r->Id = NextRecordId();
    r->Values.resize(cols);
  }
  RecordsReplaced();
}

void TMemDataSet::InternalClose() { FSaved = std::move(RecordStore()); }

void TMemDataSet::EmptyDataSet() {
  FSaved.clear();
  if (Active()) {
    CheckBrowseMode();
    // The view holds plain pointers to these records, so it must be rebuilt as soon as they are
    // freed.
    RecordStore().clear();
    RebuildView();
    Resync();
  }
}

void TMemDataSet::SetMasterFields(const String& v) {
  FMasterFields = v;
  if (Active()) ChangeView(nullptr);
}

// On an open, linked dataset set this before MasterFields: while it is empty, the master's names
// are looked up in the detail too.
void TMemDataSet::SetDetailFields(const String& v) {
  FDetailFields = v;
  if (Active()) ChangeView(nullptr);
}

bool TMemDataSet::RecordInView(const TRecordData* rec) {
  TDataSource* src = DataSource();
  TDataSet* master = src ? src->DataSet() : nullptr;
  if (!master || FMasterFields.empty()) return true;
  if (!master->Active() || master->IsEmpty()) return false;
  std::vector<String> mnames = SplitFieldNames(FMasterFields);
  std::vector<String> dnames = SplitFieldNames(FDetailFields.empty() ? FMasterFields : FDetailFields);
  for (size_t i = 0; i < mnames.size() && i < dnames.size(); ++i) {
    TField* mf = master->FieldByName(mnames[i]);
    TField* df = FieldByName(dnames[i]);
    // A master value that is no value of the detail field (2.5 for an
    // integer key) links no record.
    TDBValue mv;
    if (!VariantToFieldValue(mf->AsVariant(), StorageKindOf(df->DataType()), mv)) return false;
    // A null master value links nothing, not even records whose own key is null.
    if (DBValueIsNull(mv) || CompareDBValues(RecordFieldValue(rec, df), mv, StorageKindOf(df->DataType()), false) != 0)
      return false;
  }
  return true;
}

void TMemDataSet::MasterChanged() {
  if (!Active() || FMasterFields.empty()) return;
  CheckBrowseMode();
  ChangeView(nullptr);
}

void TMemDataSet::DoOnNewRecord() {
  TDataSource* src = DataSource();
  TDataSet* master = src ? src->DataSet() : nullptr;
  if (master && master->Active() && !master->IsEmpty() && !FMasterFields.empty()) {
    std::vector<String> mnames = SplitFieldNames(FMasterFields);
    std::vector<String> dnames = SplitFieldNames(FDetailFields.empty() ? FMasterFields : FDetailFields);
    for (size_t i = 0; i < mnames.size() && i < dnames.size(); ++i)
      FieldByName(dnames[i])->SetAsVariant(master->FieldByName(mnames[i])->AsVariant());
  }
  TDataSet::DoOnNewRecord();
}

TOVANI_PUBLISHED(TMemDataSet) {
  Property<TDataSource*>("DataSource", [](TMemDataSet* d) { return d->DataSource(); },
                         [](TMemDataSet* d, TDataSource* v) { d->SetDataSource(v); });
  Property("MasterFields", &TMemDataSet::MasterFields, &TMemDataSet::SetMasterFields);
  Property("DetailFields", &TMemDataSet::DetailFields, &TMemDataSet::SetDetailFields);
}
