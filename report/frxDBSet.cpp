/*
 * Lets a report walk the records of a TDataSet and read its fields by alias. Initialize fixes the
 * dataset in FDS and chains into its AfterOpen and BeforeClose events; Open then opens it and
 * fills the bound field list, through which values, texts and blobs are looked up. FInitialized
 * ties the calls together: the methods that move or read data run Open while it is false, and
 * BeforeClose resets it, so the next use opens again. Finalize goes back to the bookmarked record,
 * closes the dataset if so configured and gives the events back.
 */
#include "frxDBSet.h"

#include "Streams.h"
#include "Strings.h"
#include "SysUtils.h"
#include "TypInfo.h"
#include "Utf8.h"
#include "frxRes.h"
#include "frxUnicodeUtils.h"

TOVANI_IMPLEMENT_CLASS_FACTORY(TfrxDBDataset, TfrxCustomDBDataSet)

TOVANI_PUBLISHED(TfrxDBDataset) {
  Property("DataSet", &TfrxDBDataset::DataSet, &TfrxDBDataset::SetDataSet)
      .Stored([](TObject* o) { return static_cast<TfrxDBDataset*>(o)->ReferencesStored(); });
  Property("DataSource", &TfrxDBDataset::DataSource, &TfrxDBDataset::SetDataSource)
      .Stored([](TObject* o) { return static_cast<TfrxDBDataset*>(o)->ReferencesStored(); });
}

TfrxDBDataset::TfrxDBDataset(TComponent* AOwner) : TfrxCustomDBDataSet(AOwner) {}

TfrxDBDataset::~TfrxDBDataset() {
  // The installed handlers capture this, so they must be off the dataset before the object goes.
  Unhook();
  if (FDataSet) FDataSet->RemoveFreeNotification(this);
  if (FDataSource) FDataSource->RemoveFreeNotification(this);
}

TDataSet* TfrxDBDataset::GetDataSet() const {
  if (FDataSet) return FDataSet;
  return FDataSource ? FDataSource->DataSet() : nullptr;
}

void TfrxDBDataset::SetDataSet(TDataSet* Value) {
  if (FDataSet) FDataSet->RemoveFreeNotification(this);
  FDataSet = Value;
  if (FDataSet) {
    FDataSet->FreeNotification(this);
    // With null this only drops the data source; SetDataSource clears FDataSet just for a non-null
    // value, so the two setters do not undo each other.
    SetDataSource(nullptr);
    FDataSet = Value;
  }
}

void TfrxDBDataset::SetDataSource(TDataSource* Value) {
  if (FDataSource) FDataSource->RemoveFreeNotification(this);
  FDataSource = Value;
  if (FDataSource) {
    FDataSource->FreeNotification(this);
    if (FDataSet) FDataSet->RemoveFreeNotification(this);
    FDataSet = nullptr;
  }
}

void TfrxDBDataset::Notification(TComponent* AComponent, TOperation Operation) {
  TfrxCustomDBDataSet::Notification(AComponent, Operation);
  if (Operation != opRemove) return;
  // The three references are tested separately because one component can be both FDS and FDataSet.
  if (AComponent == FDS) {
    // The hooked dataset goes: its handlers go with it.
    FHooked = false;
    FDS = nullptr;
    FBoundCache.clear();
    FInitialized = false;
    FHasBookmark = false;
  }
  if (AComponent == FDataSet) FDataSet = nullptr;
  if (AComponent == FDataSource) FDataSource = nullptr;
}

// Puts the saved handlers back only while the hooks are in place and the dataset still exists;
// calling it twice does no harm.
void TfrxDBDataset::Unhook() {
  if (FHooked && FDS) {
    FDS->AfterOpen = FSaveOpenEvent;
    FDS->BeforeClose = FSaveCloseEvent;
  }
  FSaveOpenEvent = nullptr;
  FSaveCloseEvent = nullptr;
  FHooked = false;
}

void TfrxDBDataset::Initialize() {
  // Must come before the events are saved below: on a second Initialize the saved handler would
  // otherwise be our own lambda, and AfterOpen would call itself without end.
  Unhook();
  // FDS stays fixed from here; a later change of DataSet or DataSource takes effect at the next
  // Initialize.
  FDS = GetDataSet();
  if (!FDS) throw Exception(Format(frxGetResources()->Get("dbNotConn"), {Name()}));
  // Needed even though SetDataSet asks for it too: a dataset reached through the data source has
  // not been registered yet.
  FDS->FreeNotification(this);
  FSaveOpenEvent = FDS->AfterOpen;
  FSaveCloseEvent = FDS->BeforeClose;
  FDS->AfterOpen = [this](TDataSet* Sender) { AfterOpen(Sender); };
  FDS->BeforeClose = [this](TDataSet* Sender) { BeforeClose(Sender); };
  FHooked = true;
  FEofFlag = false;
  FInitialized = false;
  FBoundCache.clear();
}

// Rebuilds the alias list with a field pointer beside each name. An alias whose field is missing
// is kept with a null pointer, so it later reads as Null without an error, unlike an unknown
// alias. A null Sender marks a direct call, which leaves out the user's handler.
void TfrxDBDataset::AfterOpen(TDataSet* Sender) {
  TStringList names;
  GetFieldList(&names);
  FBoundCache.clear();
  BoundFields()->Clear();
  for (Integer i = 0; i < names.Count(); ++i) {
    TField* f = FDS ? FDS->FindField(AliasToFieldName(names[i])) : nullptr;
    BoundFields()->AddObject(names[i], f);
  }
  if (Sender && FSaveOpenEvent) FSaveOpenEvent(Sender);
}

void TfrxDBDataset::BeforeClose(TDataSet* Sender) {
  if (Sender && FSaveCloseEvent) FSaveCloseEvent(Sender);
  FBoundCache.clear();
  FBookmark.clear();
  FHasBookmark = false;
  FInitialized = false;
}

void TfrxDBDataset::Open() {
  if (FInitialized) return;
  if (!FDS) Initialize();
  // Set before the dataset opens and OnOpen runs, so that a handler reading values through this
  // object does not enter Open again.
  FInitialized = true;
  FDS->Open();
  // A dataset that was already open fires no event, so the list is filled here in any case.
  AfterOpen(nullptr);
  if (RangeBegin() == rbCurrent || RangeEnd() == reCurrent) {
    FBookmark = FDS->GetBookmark();
    FHasBookmark = true;
  } else {
    FHasBookmark = false;
  }
  if (OnOpen) OnOpen(this);
}

void TfrxDBDataset::Close() {
  if (OnClose) OnClose(this);
  // Resets the state only; the user's handler runs from the hook when FDS closes.
  BeforeClose(nullptr);
  if (FDS) FDS->Close();
}

void TfrxDBDataset::First() {
  if (!FInitialized) Open();
  if (RangeBegin() == rbCurrent && FHasBookmark) FDS->GotoBookmark(FBookmark);
  else FDS->First();
  FEofFlag = false;
  TfrxDataSet::First();
}

void TfrxDBDataset::Next() {
  if (!FInitialized) Open();
  FEofFlag = false;
  // The bookmarked record is the last one of the range, so the test comes before the move. With
  // the bookmark on record 3, Next on record 2 moves to 3; Next on 3 stays there and sets
  // FEofFlag, which makes Eof true.
  if (RangeEnd() == reCurrent && FHasBookmark) {
    if (FDS->CompareBookmarks(FDS->GetBookmark(), FBookmark) == 0) {
      FEofFlag = true;
      return;
    }
  }
  FDS->Next();
  TfrxDataSet::Next();
}

void TfrxDBDataset::Prior() {
  if (!FInitialized) Open();
  FDS->Prior();
  TfrxDataSet::Prior();
}

bool TfrxDBDataset::Eof() {
  if (!FInitialized) Open();
  return TfrxDataSet::Eof() || FDS->Eof() || FEofFlag;
}

Integer TfrxDBDataset::RecordCount() {
  if (!FInitialized) Open();
  return FDS->RecordCount();
}

void TfrxDBDataset::GetFieldList(TStrings* List) {
  List->Clear();
  TStrings* aliases = FieldAliases();
  // Alias lines read field=alias, and a leading minus hides the field: "CITY=Town" lists Town,
  // "CITY" lists CITY, "-CITY=Town" lists nothing. Once there are alias lines, fields without one
  // are not listed.
  if (aliases->Count() > 0) {
    for (Integer i = 0; i < aliases->Count(); ++i) {
      const String& line = (*aliases)[i];
      size_t eq = line.find('=');
      String field = eq == String::npos ? line : line.substr(0, eq);
      if (!field.empty() && field[0] == '-') continue;
      List->Add(eq == String::npos ? line : line.substr(eq + 1));
    }
    return;
  }
  TDataSet* ds = FDS ? FDS : GetDataSet();
  if (!ds) return;
  try {
    ds->GetFieldNames(List);
  } catch (const Exception&) {
  }
}

TField* TfrxDBDataset::BoundField(const String& Index, bool& Found) {
  auto at = FBoundCache.find(Index);
  if (at == FBoundCache.end()) {
    Integer i;
    // Misses are cached as well, with Found false and no field. The index i has a meaning only
    // when Find succeeds.
    TBound b{nullptr, BoundFields()->Find(Index, i)};
    if (b.Found) b.Field = static_cast<TField*>(BoundFields()->Objects(i));
    // A report asks for a bounded number of names; a run of made-up ones
    // does not grow the cache without end.
    if (FBoundCache.size() >= 4096) FBoundCache.clear();
    at = FBoundCache.emplace(Index, b).first;
  }
  Found = at->second.Found;
  return at->second.Field;
}

namespace {
// Customers and City give Customers."City".
String FieldReference(const String& UserName, const String& Index) {
  return UserName + ".\"" + Index + "\"";
}
}  // namespace

Variant TfrxDBDataset::GetValue(const String& Index) {
  if (!FInitialized) Open();
  bool found;
  TField* f = BoundField(Index, found);
  if (!found) {
    AddRunError(frxGetResources()->Get("dbFldNotFound") + " " + FieldReference(UserName(), Index));
    return Variant::Null();
  }
  if (!f) return Variant::Null();
  switch (f->DataType()) {
    // The typed getters return plain numbers, so NULL has to be sorted out first to stay distinct
    // from a value.
    case ftFMTBcd: return f->IsNull() ? Variant::Null() : Variant(f->AsCurrency());
    case ftLargeint: return f->IsNull() ? Variant::Null() : Variant(f->AsLargeInt());
    // Dates (time stamps too) as dates; one that is no date as the invalid
    // date, which groups and totals order after every date.
    default: return f->AsVariant();
  }
}

WideString TfrxDBDataset::GetDisplayText(const String& Index) {
  if (!FInitialized) Open();
  if (!FDS || !FDS->Active()) return Utf8ToUtf16(FieldReference(UserName(), Index));
  // Without bound names the index is taken as the field name itself.
  if (BoundFields()->Count() == 0) return Utf8ToUtf16(FDS->FieldByName(Index)->DisplayText());
  bool found;
  TField* f = BoundField(Index, found);
  if (!found) {
    String text = frxGetResources()->Get("dbFldNotFound") + " " + FieldReference(UserName(), Index);
    AddRunError(text);
    // The message also becomes the text, so it shows up where the value would have been printed.
    return Utf8ToUtf16(text);
  }
  if (!f) return WideString();
  return Utf8ToUtf16(f->DisplayText());
}

// Does not open the dataset: a closed one without field objects is answered from its field
// definitions, and 10 stands in when nothing is found or the definitions cannot be read.
Integer TfrxDBDataset::GetDisplayWidth(const String& Index) {
  TDataSet* ds = FDS ? FDS : GetDataSet();
  if (!ds) return 10;
  String name = AliasToFieldName(Index);
  if (TField* f = ds->FindField(name)) return f->DisplayWidth();
  try {
    if (TFieldDef* def = ds->FieldDefs().Find(name)) {
      switch (def->DataType) {
        case ftString: case ftWideString: return def->Size;
        case ftDateTime: return 20;
        case ftLargeint: return 15;
        default: return 10;
      }
    }
  } catch (const Exception&) {
  }
  return 10;
}

// Works without opening. Dates, and names with no field, count as numeric.
TfrxFieldType TfrxDBDataset::GetFieldType(const String& Index) {
  TDataSet* ds = FDS ? FDS : GetDataSet();
  TField* f = ds ? ds->FindField(AliasToFieldName(Index)) : nullptr;
  if (!f) return fftNumeric;
  switch (f->DataType()) {
    case ftString: case ftMemo: case ftWideString: case ftFixedChar: case ftWideMemo: case ftFixedWideChar:
      return fftString;
    case ftBoolean: return fftBoolean;
    default: return fftNumeric;
  }
}

bool TfrxDBDataset::IsBlobField(const String& Index) {
  if (!FInitialized) Open();
  bool found;
  TField* f = BoundField(Index, found);
  return f && f->IsBlob();
}

void TfrxDBDataset::AssignBlobTo(const String& Index, TObject* Target) {
  if (!FInitialized) Open();
  bool found;
  TField* f = BoundField(Index, found);
  if (!found) {
    AddRunError(frxGetResources()->Get("dbFldNotFound") + " " + FieldReference(UserName(), Index));
    return;
  }
  if (!f || !f->IsBlob() || !Target) return;
  // The cast relies on the IsBlob test above. A target that is neither kind below is left
  // untouched.
  auto* blob = static_cast<TBlobField*>(f);
  if (Target->Is<TfrxWideStrings>()) {
    // Memo texts are kept as UTF-8 in the record; wide memos likewise.
    TStringList lines;
    lines.SetText(blob->AsString());
    static_cast<TfrxWideStrings*>(Target)->Assign(&lines);
  } else if (Target->Is<TStream>()) {
    auto* stream = static_cast<TStream*>(Target);
    blob->SaveToStream(stream);
    // Rewound so that the reader starts at the first byte, not behind the data just written.
    stream->SetPosition(0);
  }
}

void TfrxDBDataset::Finalize() {
  if (FDS) {
    // Has to precede Close, which clears the bookmark; it returns the dataset to the record that
    // was current when Open ran.
    if (FHasBookmark && FDS->Active()) FDS->GotoBookmark(FBookmark);
    FBookmark.clear();
    FHasBookmark = false;
    if (CloseDataSource()) Close();
  }
  // Comes after Close so that the user's BeforeClose handler is still reached through the hook.
  Unhook();
  FInitialized = false;
}
