// Report datasets: the dataset abstraction with its record range, user
// datasets, database datasets with field aliases, the report's list of
// usable datasets and the process-wide list of all of them.
#include <algorithm>
#include <iterator>
#include <mutex>

#include "Collation.h"
#include "Strings.h"
#include "SysUtils.h"
#include "Utf8.h"
#include "TypInfo.h"
#include "frxClass.h"
#include "frxRes.h"

// Keeps track of every dataset in the process and of those a report uses, and lets bands walk them
// record by record. A dataset enters the global list when built and leaves it when destroyed,
// under one mutex. Components find a dataset by user name, in that list or in the report's own
// collection, depending on an engine option. The base class holds the record counter and range
// behind First, Next and Eof, while derived classes supply fields and values through events or
// aliases. InitializeAll ties each dataset to its report, which is where run errors then go.
TOVANI_IMPLEMENT_ENUM_INFO(TfrxRangeBegin, "rbFirst", "rbCurrent")
TOVANI_IMPLEMENT_ENUM_INFO(TfrxRangeEnd, "reLast", "reCurrent", "reCount")
TOVANI_IMPLEMENT_ENUM_INFO(TfrxFieldType, "fftNumeric", "fftString", "fftBoolean")
TOVANI_IMPLEMENT_CLASS(TfrxDataSet, TfrxDialogComponent)
TOVANI_IMPLEMENT_CLASS_FACTORY(TfrxUserDataSet, TfrxDataSet)
TOVANI_IMPLEMENT_CLASS(TfrxCustomDBDataSet, TfrxDataSet)
TOVANI_IMPLEMENT_CLASS(TfrxCustomDatabase, TfrxDialogComponent)
TOVANI_IMPLEMENT_CLASS_FACTORY(TfrxDataSetItem, TCollectionItem)
TOVANI_IMPLEMENT_CLASS(TfrxReportDataSets, TCollection)

namespace {

// Lock guards Items. The pointers are not owned: the TfrxDataSet constructor and destructor keep
// the list in step with the living objects.
struct TGlobalDataSetList {
  std::recursive_mutex Lock;
  std::vector<TfrxDataSet*> Items;
};

// The list is built at the first call, so a dataset constructed during static initialisation finds
// it ready, and the list also outlives such a dataset.
TGlobalDataSetList& GlobalList() {
  static TGlobalDataSetList list;
  return list;
}

}  // namespace

// Returns a copy taken under the lock, so the caller can walk it without holding the mutex. The
// pointers in it are good only as long as their datasets live.
std::vector<TfrxDataSet*> frxGlobalDataSets() {
  std::lock_guard<std::recursive_mutex> lock(GlobalList().Lock);
  return GlobalList().Items;
}

// An empty name gives null even when Default is set, and without a report Default comes back with
// no search. Otherwise the first match in order of creation wins, ignoring case.
TfrxDataSet* frxFindGlobalDataSet(TfrxReport* Report, const String& Name, TfrxDataSet* Default) {
  if (Name.empty()) return nullptr;
  if (!Report) return Default;
  std::lock_guard<std::recursive_mutex> lock(GlobalList().Lock);
  for (TfrxDataSet* ds : GlobalList().Items) {
    if (AnsiCompareText(ds->UserName(), Name) != 0) continue;
    // A dataset that belongs to another report is not this report's.
    TComponent* owner = ds->Owner();
    // Only a dataset owned directly by a different report is passed over. One owned by a form, or
    // by nothing, is open to all reports.
    if (owner && owner->Is<TfrxReport>() && owner != Report) continue;
    return ds;
  }
  return Default;
}

// The two paths treat a miss differently: the global search falls back to Default, while the
// report's own list gives null and does not look at Default.
TfrxDataSet* TfrxComponent::LookupDataSet(TfrxDataSet* Default, const String& AName) {
  TfrxReport* report = GetReport();
  if (!report || report->EngineOptions()->UseGlobalDataSetList) return frxFindGlobalDataSet(report, AName, Default);
  TfrxDataSetItem* item = report->DataSets()->Find(AName);
  return item ? item->DataSet() : nullptr;
}

// ---------------------------------------------------------------------------
// TfrxDataSet

TOVANI_PUBLISHED(TfrxDataSet) {
  Property("Enabled", &TfrxDataSet::Enabled, &TfrxDataSet::SetEnabled).Default(true);
  Property("RangeBegin", &TfrxDataSet::RangeBegin, &TfrxDataSet::SetRangeBegin).Default(rbFirst);
  Property("RangeEnd", &TfrxDataSet::RangeEnd, &TfrxDataSet::SetRangeEnd).Default(reLast);
  Property("RangeEndCount", &TfrxDataSet::RangeEndCount, &TfrxDataSet::SetRangeEndCount).Default(0);
  Property("UserName", &TfrxDataSet::UserName, &TfrxDataSet::SetUserName);
  Property("Description", &TfrxDataSet::Description, &TfrxDataSet::SetDescription);
  Property("OnCheckEOF", &TfrxDataSet::OnCheckEOF);
  Property("OnFirst", &TfrxDataSet::OnFirst);
  Property("OnNext", &TfrxDataSet::OnNext);
  Property("OnPrior", &TfrxDataSet::OnPrior);
}

TfrxDataSet::TfrxDataSet(TComponent* AOwner) : TfrxDialogComponent(AOwner) {
  std::lock_guard<std::recursive_mutex> lock(GlobalList().Lock);
  GlobalList().Items.push_back(this);
}

TfrxDataSet::~TfrxDataSet() {
  std::lock_guard<std::recursive_mutex> lock(GlobalList().Lock);
  // Searched from the end: the datasets of a page's band copies are made
  // and freed in turn, the last made first.
  auto& items = GlobalList().Items;
  auto it = std::find(items.rbegin(), items.rend(), this);
  // base() of a reverse iterator points one element further on, hence the step. With A, B, C in
  // the list and B found, it.base() is C and next(it).base() is B.
  if (it != items.rend()) items.erase(std::next(it).base());
}

void TfrxDataSet::SetName(const String& Value) {
  // The user name follows the component name while it is empty or still equal to it. Renaming
  // "ds1" to "ds2" changes both, but with the user name "Orders" only the component name changes.
  if (!Value.empty() && (FUserName.empty() || FUserName == Name())) {
    String old = FUserName;
    // Set before the base call, so code run by that call already sees the new user name. If the
    // base refuses the name, the old one is put back.
    FUserName = Value;
    try {
      TfrxDialogComponent::SetName(Value);
    } catch (...) {
      FUserName = old;
      throw;
    }
    return;
  }
  TfrxDialogComponent::SetName(Value);
}

// A name of blanks alone is refused, but the value is stored untrimmed, so spaces around a name
// count in later lookups.
void TfrxDataSet::SetUserName(const String& Value) {
  if (Trim(Value).empty()) throw Exception(frxGetResources()->Get("prInvProp"));
  FUserName = Value;
}

// The report set by InitializeAll comes before the owning one, because a dataset may lie outside
// the report that is running it. With neither, the message is dropped.
void TfrxDataSet::AddRunError(const String& Text) {
  TfrxReport* report = FReportRef ? FReportRef : GetReport();
  if (report) report->Errors()->Add(report->CurObject + ": " + Text);
}

WideString TfrxDataSet::GetDisplayText(const String&) { return WideString(); }
Integer TfrxDataSet::GetDisplayWidth(const String&) { return 10; }
TfrxFieldType TfrxDataSet::GetFieldType(const String&) { return fftNumeric; }
Variant TfrxDataSet::GetValue(const String&) { return Variant::Null(); }

void TfrxDataSet::Open() {
  if (OnOpen) OnOpen(this);
}

void TfrxDataSet::Close() {
  if (OnClose) OnClose(this);
}

void TfrxDataSet::First() {
  FRecNo = 0;
  FEof = false;
  if (OnFirst) OnFirst(this);
}

// With reCount and a count of 3, two calls go from record 0 to 2 and fire OnNext. The third
// reaches 3, steps back to 2, sets FEof and does not fire, so the counter stays on the last
// record.
void TfrxDataSet::Next() {
  FEof = false;
  ++FRecNo;
  if (FRangeEnd == reCount && FRecNo >= FRangeEndCount) {
    FRecNo = FRangeEndCount - 1;
    FEof = true;
    return;
  }
  if (OnNext) OnNext(this);
}

// No lower bound is kept: from record 0 the counter goes to -1, so the caller has to stop at the
// first record.
void TfrxDataSet::Prior() {
  --FRecNo;
  if (OnPrior) OnPrior(this);
}

bool TfrxDataSet::Eof() {
  // Both tests are needed: the counter catches a count of 0 right after First, and FEof catches
  // the end after Next has put the counter back in range.
  bool result = FRangeEnd == reCount && (FRecNo >= FRangeEndCount || FEof);
  if (OnCheckEOF) OnCheckEOF(this, result);
  return result;
}

// The count is known only for a range from the first record to a fixed count. In other cases 0
// means unknown, not empty.
Integer TfrxDataSet::RecordCount() {
  return FRangeBegin == rbFirst && FRangeEnd == reCount ? FRangeEndCount : 0;
}

void TfrxDataSet::GetFieldList(TStrings* List) { List->Clear(); }

// Fills a fresh list through the virtual GetFieldList on every call, so it costs more than a plain
// lookup.
bool TfrxDataSet::HasField(const String& FieldName) {
  TStringList list;
  GetFieldList(&list);
  return list.IndexOf(FieldName) >= 0;
}

// ---------------------------------------------------------------------------
// TfrxUserDataSet

TOVANI_PUBLISHED(TfrxUserDataSet) {
  Property("Fields", &TfrxUserDataSet::Fields, &TfrxUserDataSet::SetFields);
  Property("OnGetValue", &TfrxUserDataSet::OnGetValue);
  Property("OnNewGetValue", &TfrxUserDataSet::OnNewGetValue);
}

TfrxUserDataSet::TfrxUserDataSet(TComponent* AOwner)
    : TfrxDataSet(AOwner), FFields(std::make_unique<TStringList>()) {}
TfrxUserDataSet::~TfrxUserDataSet() = default;

TStrings* TfrxUserDataSet::Fields() const { return FFields.get(); }
void TfrxUserDataSet::SetFields(TStrings* Value) { FFields->Assign(Value); }
Integer TfrxUserDataSet::FieldsCount() { return FFields->Count(); }
void TfrxUserDataSet::GetFieldList(TStrings* List) { List->Assign(FFields.get()); }

// When both handlers are set both run, the newer form last and starting from what the first one
// left. With neither the value is Null.
Variant TfrxUserDataSet::GetValue(const String& Index) {
  Variant v = Variant::Null();
  if (OnGetValue) OnGetValue(Index, v);
  if (OnNewGetValue) OnNewGetValue(this, Index, v);
  return v;
}

// Here each handler starts from Null and the later text replaces the earlier. The handlers run
// again for the text, so they must bear being called more than once for a record.
WideString TfrxUserDataSet::GetDisplayText(const String& Index) {
  WideString text;
  if (OnGetValue) {
    Variant v = Variant::Null();
    OnGetValue(Index, v);
    text = Utf8ToUtf16(VarToStr(v));
  }
  if (OnNewGetValue) {
    Variant v = Variant::Null();
    OnNewGetValue(this, Index, v);
    text = Utf8ToUtf16(VarToStr(v));
  }
  return text;
}

// ---------------------------------------------------------------------------
// TfrxCustomDBDataSet

TOVANI_PUBLISHED(TfrxCustomDBDataSet) {
  Property("CloseDataSource", &TfrxCustomDBDataSet::CloseDataSource, &TfrxCustomDBDataSet::SetCloseDataSource);
  Property("FieldAliases", &TfrxCustomDBDataSet::FieldAliases, &TfrxCustomDBDataSet::SetFieldAliases);
  Property("OpenDataSource", &TfrxCustomDBDataSet::OpenDataSource, &TfrxCustomDBDataSet::SetOpenDataSource)
      .Default(true);
  Property("OnOpen", &TfrxCustomDBDataSet::OnOpen);
  Property("OnClose", &TfrxCustomDBDataSet::OnClose);
}

TfrxCustomDBDataSet::TfrxCustomDBDataSet(TComponent* AOwner)
    : TfrxDataSet(AOwner), FAliases(std::make_unique<TStringList>()), FFields(std::make_unique<TStringList>()) {
  // Duplicates are checked only in a sorted list, so dupIgnore depends on this line.
  FFields->SetSorted(true);
  FFields->SetDuplicates(dupIgnore);
}

TfrxCustomDBDataSet::~TfrxCustomDBDataSet() = default;

TStrings* TfrxCustomDBDataSet::FieldAliases() const { return FAliases.get(); }
void TfrxCustomDBDataSet::SetFieldAliases(TStrings* Value) { FAliases->Assign(Value); }

// Lines read field=alias. With "CustNo=Customer No", the alias "customer no" gives "CustNo". The
// first '=' splits the line, and an unknown alias comes back unchanged, so real field names pass
// through.
String TfrxCustomDBDataSet::AliasToFieldName(const String& Alias) const {
  for (Integer i = 0; i < FAliases->Count(); ++i) {
    const String& line = (*FAliases)[i];
    size_t eq = line.find('=');
    if (eq == String::npos) continue;
    if (AnsiSameText(line.substr(eq + 1), Alias)) return line.substr(0, eq);
  }
  return Alias;
}

Integer TfrxCustomDBDataSet::FieldsCount() {
  TStringList list;
  GetFieldList(&list);
  return list.Count();
}

// ---------------------------------------------------------------------------
// Dataset items

TOVANI_PUBLISHED(TfrxDataSetItem) {
  Property("DataSet", &TfrxDataSetItem::DataSet, &TfrxDataSetItem::SetDataSet);
  Property("DataSetName", &TfrxDataSetItem::DataSetName, &TfrxDataSetItem::SetDataSetName);
}

// The name is stored next to the pointer. The report asks for a free notification so that it hears
// when the dataset is destroyed, as it does not own it.
void TfrxDataSetItem::SetDataSet(TfrxDataSet* Value) {
  FDataSet = Value;
  FDataSetName = Value ? Value->UserName() : String();
  auto* list = static_cast<TfrxReportDataSets*>(Collection());
  if (Value && list && list->Report()) Value->FreeNotification(list->Report());
}

// While linked, the dataset's current user name is used, so renaming it shows here at once.
String TfrxDataSetItem::DataSetName() const { return FDataSet ? FDataSet->UserName() : FDataSetName; }

// The name is kept even when no dataset answers to it yet, so an unresolved item still knows what
// it refers to. An empty name drops the link.
void TfrxDataSetItem::SetDataSetName(const String& Value) {
  FDataSetName = Value;
  if (Value.empty()) {
    FDataSet = nullptr;
    return;
  }
  auto* list = static_cast<TfrxReportDataSets*>(Collection());
  if (list && list->Report()) {
    // The present dataset is passed as the default and a null result is ignored, so a failed
    // lookup leaves the link as it was.
    TfrxDataSet* ds = list->Report()->LookupDataSet(FDataSet, Value);
    if (ds) {
      FDataSet = ds;
      ds->FreeNotification(list->Report());
    }
  }
}

void TfrxDataSetItem::Assign(TPersistent* Source) {
  if (!Source || !Source->Is<TfrxDataSetItem>()) return;
  auto* item = static_cast<TfrxDataSetItem*>(Source);
  FDataSet = item->FDataSet;
  FDataSetName = item->FDataSetName;
}

TfrxReportDataSets::TfrxReportDataSets(TfrxReport* AReport)
    : TCollection(TfrxDataSetItem::StaticClass()), FReport(AReport) {}

void TfrxReportDataSets::Add(TfrxDataSet* ds) { Add()->SetDataSet(ds); }

TfrxDataSetItem* TfrxReportDataSets::Find(TfrxDataSet* DataSet) const {
  for (Integer i = 0; i < Count(); ++i)
    if (Items(i)->DataSet() == DataSet) return Items(i);
  return nullptr;
}

TfrxDataSetItem* TfrxReportDataSets::Find(const String& Name) const {
  // A name written as the dataset's own needs no comparison by collation
  // (this runs for every field reference on every row).
  for (Integer i = 0; i < Count(); ++i)
    if (TfrxDataSet* ds = Items(i)->DataSet()) {
      const String& user = ds->UserName();
      // The plain comparison comes first and settles the usual case cheaply. Items without a
      // dataset are skipped, and the first match wins.
      if (user == Name || AnsiSameText(user, Name)) return Items(i);
    }
  return nullptr;
}

// Deleting the item also takes it out of the collection, as a TCollectionItem does in its
// destructor.
void TfrxReportDataSets::Delete(const String& Name) {
  if (TfrxDataSetItem* item = Find(Name)) delete item;
}

void TfrxReportDataSets::InitializeAll() {
  for (Integer i = 0; i < Count(); ++i)
    if (TfrxDataSet* ds = Items(i)->DataSet()) {
      // Set before Initialize, so that errors raised while the dataset starts up go to this
      // report. A dataset shared by several reports points to the one that initialised it last.
      ds->SetReportRef(FReport);
      ds->Initialize();
    }
}

void TfrxReportDataSets::FinalizeAll() {
  for (Integer i = 0; i < Count(); ++i)
    if (TfrxDataSet* ds = Items(i)->DataSet()) ds->Finalize();
}
