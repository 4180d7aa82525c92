#include "frxClassRTTI.h"

#include <algorithm>
#include <unordered_map>
#include <utility>
#include <vector>

#include "Contnrs.h"
#include "DateUtils.h"
#include "Graphics.h"
#include "Streams.h"
#include "Strings.h"
#include "SysUtils.h"
#include "Utf8.h"
#include "XmlLimits.h"
#include "frxClass.h"
#include "frxUnicodeUtils.h"
#include "frxVariables.h"
#include "fs_iclassesrtti.h"

TOVANI_IMPLEMENT_CLASS(TfrxReportFunctions, TfsRTTIModule)

void frxRegisterClassRTTI() { fsRegisterRTTIModule(&TfrxReportFunctions::CreateModule); }

namespace {

template <class T>
T* Arg(TfsMethodHelper* c, Integer i) {
  TObject* o = fsVariantToObject(c->ParamValue(i));
  if (o && !o->InheritsFrom(T::StaticClass()))
    throw EfsScriptError("A " + String(T::StaticClass()->Name) + " is expected, got a " + o->ClassName());
  return static_cast<T*>(o);
}

String Str(TfsMethodHelper* c, Integer i) { return VarToStr(c->ParamValue(i)); }
Variant Obj(const TObject* o) { return fsObjectToVariant(o); }
WideString Wide(const Variant& v) { return Utf8ToUtf16(VarToStr(v)); }
Variant FromWide(const WideString& s) { return Variant(Utf16ToUtf8(s)); }

// A report whose engine runs, or one a band of which a script showed to a
// build that runs: its objects are the build's until it ends.
bool ReportHeld(TfrxReport* R) { return R && ((R->Engine() && R->Engine()->Running) || R->HeldByBuild()); }

// Whether O itself is the build's, its parents left aside: shown to the
// build or taken out of its objects by a script, a report held, or an
// object a held report owns that others of it name (a child band, a
// dataset, a page out of the tree: objects of one owner hear of each
// other's end through it, and are marked by csFreeNotification only).
bool HeldItself(TfrxComponent* O) {
  if (O->HeldByBuild() || ReportHeld(O->AsReport())) return true;
  if (!O->ComponentState().Contains(csFreeNotification)) return false;
  auto* owner = dynamic_cast<TfrxComponent*>(O->Owner());
  return owner && ReportHeld(owner->AsReport());
}

// Whether a build that runs may hold C: C or an object it is in is the
// build's.
bool BuildHolds(TfrxComponent* C) {
  for (TfrxComponent* p = C; p; p = p->Parent())
    if (HeldItself(p)) return true;
  return false;
}

// What a script moves while pages are built may be held by the build.
void NoteMove(TfrxComponent* C) {
  if (TfrxReport::AnyBuilding() && BuildHolds(C)) C->NoteHeldByBuild();
}

// Scripts reach a report object's children and descendants as plain lists.
// What the tree cannot hold is refused there: anything but a report object
// (the engine would call it as one), an object of another report, and the
// object itself or one of its parents (the tree would hold a cycle, and
// building its pages would recurse without end). An object that goes into
// the children moves there from its old parent, so that it is in one list
// only; one that leaves them has no parent any more.
class TfrxObjectListGuard : public TfsListGuard {
 public:
  void Insert(TList* List, Integer Index, TObject* Item, bool Replace) override {
    auto* list = static_cast<TfrxObjectList*>(List);
    TfrxComponent* owner = list->Owner();
    TfrxComponent* child = Accepted(list, Item);
    if (list->IsAllObjects()) {
      // A list made afresh on every request: the tree does not change.
      if (Replace) list->SetItems(Index, child);
      else list->Insert(Index, child);
      return;
    }
    TfrxComponent* replaced = Replace ? static_cast<TfrxComponent*>(list->Items(Index)) : nullptr;
    if (replaced == child) return;
    // Where the object goes, counted without it.
    const Integer at = list->IndexOf(child);
    if (at >= 0 && at < Index) --Index;
    NoteMove(child);
    child->AttachTo(owner);
    list->Move(list->IndexOf(child), std::min(Index, list->Count() - 1));
    if (replaced) TakeOut(replaced);
  }
  void Delete(TList* List, Integer Index) override {
    auto* list = static_cast<TfrxObjectList*>(List);
    if (list->IsAllObjects()) list->Delete(Index);
    else TakeOut(static_cast<TfrxComponent*>(list->Items(Index)));
  }
  // An object a script takes out of the tree has no parent any more; its
  // report frees it when it is cleared.
  static void TakeOut(TfrxComponent* C) {
    NoteMove(C);
    C->SetParent(nullptr);
    C->SetDetachedByScript(true);
  }

 private:
  static TfrxComponent* Accepted(TfrxObjectList* List, TObject* Item) {
    return Accepted(List->Owner(), Item, List->IsAllObjects() ? ".AllObjects" : ".Objects", !List->IsAllObjects());
  }

  // Levels of the subtree below C (0 for an object without children).
  static Integer HeightBelow(TfrxComponent* C) {
    Integer height = 0;
    std::vector<std::pair<TfrxComponent*, Integer>> pending{{C, 0}};
    while (!pending.empty()) {
      auto [o, level] = pending.back();
      pending.pop_back();
      height = std::max(height, level);
      TList* children = o->Objects();
      for (Integer i = 0; i < children->Count(); ++i)
        pending.emplace_back(static_cast<TfrxComponent*>(children->Items(i)), level + 1);
    }
    return height;
  }

 public:
  static String NameOf(TfrxComponent* C) { return C->Name().empty() ? C->ClassName() : C->Name(); }
  // Whether Item may become a child of Owner (IntoTree) or go into a list
  // of its descendants; List names the list the script used in the error.
  // A text object holds no objects, as a report file cannot, and a tree
  // goes no deeper than a report file may (the loader, the engine, saving
  // and freeing walk it level by level).
  static TfrxComponent* Accepted(TfrxComponent* owner, TObject* Item, const char* List, bool IntoTree = true) {
    const String where = NameOf(owner) + List;
    if (!Item || !Item->Is<TfrxComponent>())
      throw EfsScriptError(where + " 中只能放入报表对象, 不能放入 " + (Item ? Item->ClassName() : String("nil")));
    auto* c = static_cast<TfrxComponent*>(Item);
    const String what = NameOf(c);
    if (c == owner) throw EfsScriptError(where + " 中不能放入 " + what + " 自己");
    Integer level = 1;  // of the owner, the topmost object being level 1
    for (TfrxComponent* p = owner->Parent(); p; p = p->Parent(), ++level)
      if (p == c) throw EfsScriptError(where + " 中不能放入 " + what + ": 它是 " + NameOf(owner) + " 的上级对象");
    TfrxReport* report = c->GetReport();
    if (report && report != owner->GetReport())
      throw EfsScriptError(where + " 中不能放入 " + what + ": 它属于另一个报表");
    if (!IntoTree) return c;
    if (owner->Is<TfrxCustomMemoView>())
      throw EfsScriptError(where + " 中不能放入 " + what + ": 文本对象中不能放入其他对象");
    if (level + 1 + HeightBelow(c) > MaxXMLElementDepth)
      throw EfsScriptError(where + " 中不能放入 " + what + ": 报表对象最多嵌套 " + IntToStr(MaxXMLElementDepth) + " 层");
    return c;
  }
};

// Create(AOwner) of a report object: created on another report object, it
// becomes that object's child, owned by its report. A new object can always
// go there; Create called again on an object of the tree is refused where
// a new parent would be.
void CreateReportObject(TComponent* Instance, TComponent* AOwner) {
  auto* self = static_cast<TfrxComponent*>(Instance);
  if (AOwner && AOwner->Is<TfrxComponent>())
    TfrxObjectListGuard::Accepted(static_cast<TfrxComponent*>(AOwner), self, ".Objects");
  NoteMove(self);
  self->AttachTo(AOwner);
}

// A report object freed while pages are built: the engine holds the
// objects of the run (the bands it fills, linked bands, the page list, the
// objects of a band being printed, a band a script shows, with the report
// it is in), and objects of the run hold the datasets, pages, bands and
// memos their properties name (which asked to hear of their end), so none
// of those goes until the build ends. Whatever no build holds goes at once:
// a memo the script made to measure a text, a dataset no band of a running
// report reads, a report of the script's own that it built and read
// (objects that name each other within it, and the links a preview left,
// are no build's). A report is not freed while it is prepared (its own
// script's main block runs within that), nor while its script runs (an
// event routine, an expression another script asked for).
class TBuildHoldsCheck {
 public:
  // Whether freeing O takes from a build what it holds: O is the build's,
  // or an object linked with O by free notifications is (a band reading
  // the dataset O, a subreport printing the page O), which O's end would
  // change under the engine.
  bool Takes(TfrxComponent* O) {
    if (HeldItself(O)) return true;
    if (!O->ComponentState().Contains(csFreeNotification)) return false;
    for (TComponent* p : O->FreeNotifies())
      if (auto* c = dynamic_cast<TfrxComponent*>(p); c && BuildHolds(c)) return true;
    // Those of O's owner hear of its end through the owner: a report owner
    // was asked above; any other owner (a component the script made) is
    // asked once whether it owns anything of a build.
    TComponent* owner = O->Owner();
    if (auto* frx = dynamic_cast<TfrxComponent*>(owner); !owner || (frx && frx->AsReport())) return false;
    auto [it, added] = FOwners.try_emplace(owner, false);
    if (added)
      for (TComponent* s : owner->ComponentList())
        if (auto* c = dynamic_cast<TfrxComponent*>(s); c && BuildHolds(c)) {
          it->second = true;
          break;
        }
    return it->second;
  }

 private:
  std::unordered_map<const TComponent*, bool> FOwners;
};

void CheckReportObjectFree(TObject* Obj) {
  auto* c = static_cast<TfrxComponent*>(Obj);
  if (TfrxReport::AnyBuilding()) {
    // The objects above C were asked by BuildHolds; each of C's subtree is
    // asked for itself.
    TBuildHoldsCheck check;
    bool held = BuildHolds(c);
    std::vector<TfrxComponent*> pending{c};
    while (!held && !pending.empty()) {
      TfrxComponent* o = pending.back();
      pending.pop_back();
      held = check.Takes(o);
      TList* children = o->Objects();
      for (Integer i = 0; i < children->Count(); ++i) pending.push_back(static_cast<TfrxComponent*>(children->Items(i)));
    }
    if (held) throw EfsScriptError("报表正在生成, 不能在生成中释放报表对象 " + TfrxObjectListGuard::NameOf(c));
  }
  if (TfrxReport* r = c->AsReport()) {
    if (r->Preparing())
      throw EfsScriptError("报表正在生成, 不能释放正在生成的报表 " + TfrxObjectListGuard::NameOf(c));
    if (r->ScriptRunning())
      throw EfsScriptError("报表的脚本正在运行, 不能释放报表 " + TfrxObjectListGuard::NameOf(c));
  }
}

// Clearing an object or reading it again frees its children (a report also
// frees what a script took out of its tree): while any report is built,
// each of them is asked as a script's Free of it would be.
void CheckChildrenFree(TfrxComponent* Self) {
  if (!TfrxReport::AnyBuilding()) return;
  TList* children = Self->Objects();
  for (Integer i = 0; i < children->Count(); ++i) CheckReportObjectFree(static_cast<TfrxComponent*>(children->Items(i)));
  if (Self->AsReport())
    for (Integer i = 0; i < Self->ComponentCount(); ++i)
      if (auto* c = dynamic_cast<TfrxComponent*>(Self->Components(i)); c && !c->Parent() && c->DetachedByScript())
        CheckReportObjectFree(c);
}

// Classes that live in units the report model does not know by type: their
// members are reached through published properties and the class name.
// Every class a linked unit declares is known here, abstract ones (views,
// memos, pages) included: they are the links through which their
// descendants inherit members.
TClass ClassByName(const char* Name) { return FindClassInfo(Name); }

// ---------------------------------------------------------------------------
// Memory a host routine asks for before it builds (fsCheckMemoryRequest):
// a short text or stream can make many lines or objects.

// A wide list of the lines of a UTF-8 text, and the UTF-16 copy of the
// whole text it is split from.
Int64 WideTextBytes(const String& Text) {
  TfsLinesMeasure m(TfsLinesMeasure::lmWide);
  m.Feed(Text.data(), Text.size());
  return m.Bytes() + 2 * m.Units();
}

// A line a wide list keeps from a UTF-8 text, and the UTF-16 copy it is
// made from. A short text is taken at its size (it has no more units than
// bytes): such a request only counts toward the next measure.
void WideLineRequest(const String& Text) {
  Int64 units = Int64(Text.size());
  if (units >= 65536) {
    TfsLinesMeasure m(TfsLinesMeasure::lmWide);
    m.Feed(Text.data(), Text.size());
    units = m.Units();
  }
  fsCheckMemoryRequest(2 * fsWideStringHeapBytes(units));
}

// A wide list loading what is left in Stream (TfrxWideStrings::
// LoadFromStream): the bytes read whole, their UTF-16 text (FF FE and
// UTF-16LE, or else UTF-8) and its lines.
void WideStreamRequest(TStream* Stream) {
  if (!Stream) return;
  TfsLinesMeasure m(TfsLinesMeasure::lmWide);
  String head;  // the first three bytes tell the encoding
  int utf16 = -1;
  Int64 bytes = 0;
  fsScanStream(Stream, [&](const char* Text, size_t Size) {
    bytes += Int64(Size);
    if (utf16 < 0) {
      const size_t k = std::min(Size, size_t(3) - head.size());
      head.append(Text, k);
      Text += k;
      Size -= k;
      if (head.size() < 3) return;
      utf16 = Byte(head[0]) == 0xFF && Byte(head[1]) == 0xFE;
      if (utf16) m.FeedUtf16LE(head.data() + 2, 1);
      else m.Feed(head.data(), head.size());
    }
    if (utf16) m.FeedUtf16LE(Text, Size);
    else m.Feed(Text, Size);
  });
  if (utf16 < 0) m.Feed(head.data(), head.size());
  fsCheckMemoryRequest(bytes + m.Bytes() + 2 * m.Units());
}

// A copy of a list's lines as a wide list keeps them (Assign of a wide or
// an 8-bit list; an 8-bit line has no more UTF-16 units than bytes).
void WideCopyRequest(TPersistent* Source) {
  Int64 count = 0, heap = 0;
  if (auto* wide = dynamic_cast<TfrxWideStrings*>(Source)) {
    count = wide->Count();
    for (Integer i = 0; i < wide->Count(); ++i) heap += fsWideStringHeapBytes(Int64(wide->Get(i).size()));
  } else if (auto* strings = dynamic_cast<TStrings*>(Source)) {
    count = strings->Count();
    for (Integer i = 0; i < strings->Count(); ++i) heap += fsWideStringHeapBytes(Int64(strings->Strings(i).size()));
  }
  fsCheckMemoryRequest(fsStringListBytes(count, heap));
}

// The whole text of a wide list as SaveToStream writes it: the UTF-16 text
// and its bytes.
Int64 WideSavedBytes(TfrxWideStrings* List) {
  Int64 units = 0;
  for (Integer i = 0; i < List->Count(); ++i) units += Int64(List->Get(i).size()) + 2;
  return 2 * units;
}

// A report tree, a style sheet or a report read from the XML left in
// Stream: every element may make a report object (a page takes some 4 KB),
// every line break and character reference may start a line of a memo,
// and the document, the texts the objects keep (in UTF-16) and their
// conversions take some ten times the bytes.
constexpr Int64 kXMLElementBytes = 4096;
constexpr Int64 kXMLLineBytes = 80;
constexpr Int64 kXMLBytesFactor = 10;
void XMLObjectsRequest(TStream* Stream) {
  if (!Stream) return;
  Int64 elements = 0, breaks = 0, bytes = 0;
  fsScanStream(Stream, [&](const char* Text, size_t Size) {
    bytes += Int64(Size);
    for (size_t i = 0; i < Size; ++i) {
      const char c = Text[i];
      if (c == '<') ++elements;
      else if (c == '&' || c == '\r' || c == '\n') ++breaks;
    }
  });
  fsCheckMemoryRequest(elements * kXMLElementBytes + breaks * kXMLLineBytes + bytes * kXMLBytesFactor);
}
void XMLFileRequest(const String& FileName) {
  if (!FileExistsW(FileName)) return;
  TFileStream f(FileName, fmOpenRead | fmShareDenyWrite);
  XMLObjectsRequest(&f);
}

// Published properties of report objects that build from what a script
// gives them: a memo's text becomes its lines, a list property takes a
// copy of another list's lines.
void ReportPropertyRequest(TObject* Instance, const String& PropName, const Variant& Value) {
  if (Instance->Is<TfrxCustomMemoView>() && (SameText(PropName, "Text") || SameText(PropName, "AnsiText"))) {
    // An 8-bit code page's text has no more UTF-16 units than bytes, and
    // its line breaks are those of UTF-8.
    fsCheckMemoryRequest(WideTextBytes(VarToStr(Value)));
    return;
  }
  const TPropInfo* prop = GetPropInfo(Instance, PropName);
  if (!prop || prop->Kind() != tkClass) return;
  auto* source = dynamic_cast<TPersistent*>(fsVariantToObject(Value));
  if (!source) return;
  TObject* target = GetObjectProp(Instance, prop);
  if (!target) return;
  if (target->Is<TfrxWideStrings>()) WideCopyRequest(source);
  else if (target->Is<TStrings>() && source->Is<TStrings>()) fsCheckListCopyRequest(static_cast<TStrings*>(source));
  else if (target->Is<TStrings>() && source->Is<TfrxWideStrings>()) WideCopyRequest(source);
}

Variant CallMethod(TObject* Instance, TClass ClassType, const String& M, TfsMethodHelper* c) {
  if (ClassType == TfrxWideStrings::StaticClass()) {
    if (M == "CREATE") {
      // The list the class name made is the script's: freed and made anew,
      // the new one could take its place in memory, where the script's
      // registry takes it for the freed one and a Free of it is refused.
      if (Instance && Instance->Is<TfrxWideStrings>()) return Obj(Instance);
      delete Instance;
      return Obj(new TfrxWideStrings);
    }
    auto* self = fsInstance<TfrxWideStrings>(Instance, M);
    auto check = [self](Integer i) {
      if (i < 0 || i >= self->Count()) throw EListError("Wide string list index out of bounds (" + IntToStr(i) + ")");
    };
    // A line the list keeps, asked for before it is converted.
    auto kept = [c](Integer i) {
      const String text = Str(c, i);
      WideLineRequest(text);
      return Utf8ToUtf16(text);
    };
    if (M == "ADD") return Variant(self->Add(kept(0)));
    if (M == "ADDOBJECT") return Variant(self->AddObject(kept(0), fsVariantToObject(c->ParamValue(1))));
    if (M == "ASSIGN") {
      TPersistent* source = Arg<TPersistent>(c, 0);
      WideCopyRequest(source);
      self->Assign(source);
    } else if (M == "CLEAR") self->Clear();
    else if (M == "DELETE") self->Delete(c->ParamValue(0).AsInteger());
    else if (M == "INDEXOF") return Variant(self->IndexOf(Wide(c->ParamValue(0))));
    else if (M == "INSERT") self->Insert(c->ParamValue(0).AsInteger(), kept(1));
    else if (M == "LOADFROMFILE") {
      const String name = Str(c, 0);
      {
        TFileStream f(name, fmOpenRead | fmShareDenyWrite);
        WideStreamRequest(&f);
      }
      self->LoadFromFile(name);
    } else if (M == "LOADFROMSTREAM") {
      TStream* stream = Arg<TStream>(c, 0);
      WideStreamRequest(stream);
      self->LoadFromStream(stream);
    } else if (M == "SAVETOFILE") {
      fsCheckMemoryRequest(2 * WideSavedBytes(self));
      self->SaveToFile(Str(c, 0));
    } else if (M == "SAVETOSTREAM") {
      TStream* stream = Arg<TStream>(c, 0);
      const Int64 bytes = WideSavedBytes(self);
      fsCheckMemoryRequest(2 * bytes);
      fsCheckStreamGrowth(stream, bytes);
      self->SaveToStream(stream);
    } else if (M == "OBJECTS.GET") {
      check(c->ParamValue(0).AsInteger());
      return Obj(self->Objects(c->ParamValue(0).AsInteger()));
    } else if (M == "OBJECTS.SET") {
      check(c->ParamValue(0).AsInteger());
      self->PutObject(c->ParamValue(0).AsInteger(), fsVariantToObject(c->ParamValue(1)));
    } else if (M == "STRINGS.GET") {
      check(c->ParamValue(0).AsInteger());
      return FromWide(self->Strings(c->ParamValue(0).AsInteger()));
    } else if (M == "STRINGS.SET") {
      check(c->ParamValue(0).AsInteger());
      self->SetStrings(c->ParamValue(0).AsInteger(), kept(1));
    }
  } else if (ClassType == TfrxDataSet::StaticClass()) {
    auto* ds = fsInstance<TfrxDataSet>(Instance, M);
    if (M == "OPEN") ds->Open();
    else if (M == "CLOSE") ds->Close();
    else if (M == "FIRST") ds->First();
    else if (M == "NEXT") ds->Next();
    else if (M == "PRIOR") ds->Prior();
    else if (M == "EOF") return Variant(ds->Eof());
    else if (M == "FIELDSCOUNT") return Variant(ds->FieldsCount());
    else if (M == "HASFIELD") return Variant(ds->HasField(Str(c, 0)));
    else if (M == "ISBLOBFIELD") return Variant(ds->IsBlobField(Str(c, 0)));
    else if (M == "RECORDCOUNT") return Variant(ds->RecordCount());
    else if (M == "GETFIELDLIST") {
      TStrings* list = Arg<TStrings>(c, 0);
      if (!list) throw EfsScriptError("GetFieldList: a TStrings is required");
      ds->GetFieldList(list);
    } else if (M == "DISPLAYTEXT.GET") return FromWide(ds->GetDisplayText(Str(c, 0)));
    else if (M == "DISPLAYWIDTH.GET") return Variant(ds->GetDisplayWidth(Str(c, 0)));
    else if (M == "FIELDTYPE.GET") return Variant(Integer(ds->GetFieldType(Str(c, 0))));
    else if (M == "VALUE.GET") return ds->GetValue(Str(c, 0));
  } else if (ClassType == TfrxComponent::StaticClass()) {
    auto* self = fsInstance<TfrxComponent>(Instance, M);
    // Objects of a report being built are in use by its engine.
    if (M == "CLEAR" || M == "LOADFROMSTREAM") {
      if (TfrxReport* report = self->GetReport()) report->CheckIdle(M == "CLEAR" ? "Clear" : "LoadFromStream");
      CheckChildrenFree(self);
    }
    if (M == "CLEAR") self->Clear();
    else if (M == "FINDOBJECT") return Obj(self->FindObject(Str(c, 0)));
    else if (M == "LOADFROMSTREAM") {
      TStream* s = Arg<TStream>(c, 0);
      if (!s) throw EfsScriptError("LoadFromStream: a stream is required");
      XMLObjectsRequest(s);
      // The pictures the objects hold are decoded as they are read.
      fsPictureCall([&] { self->LoadFromStream(s); });
    } else if (M == "SAVETOSTREAM") {
      TStream* s = Arg<TStream>(c, 0);
      if (!s) throw EfsScriptError("SaveToStream: a stream is required");
      self->SaveToStream(s, c->ParamValue(1).AsBoolean(), false, false);
    } else if (M == "SETBOUNDS") {
      self->SetBounds(c->ParamValue(0).AsDouble(), c->ParamValue(1).AsDouble(), c->ParamValue(2).AsDouble(),
                      c->ParamValue(3).AsDouble());
    }
  } else if (ClassType == TfrxDialogControl::StaticClass()) {
    if (M == "SETFOCUS") fsInstance<TfrxDialogControl>(Instance, M)->SetFocus();
  } else if (ClassType == TfrxVariables::StaticClass()) {
    if (M == "CREATE") return Obj(Instance ? Instance : new TfrxVariables);
    auto* self = fsInstance<TfrxVariables>(Instance, M);
    if (M == "VARIABLES.GET") return self->Variables(Str(c, 0));
    if (M == "VARIABLES.SET") self->SetVariables(Str(c, 0), fsNilAsNumber(c->ParamValue(1)));
  } else if (ClassType == TfrxArray::StaticClass()) {
    if (M == "CREATE") return Obj(Instance ? Instance : new TfrxArray);
    auto* self = fsInstance<TfrxArray>(Instance, M);
    if (M == "VARIABLES.GET") return self->Variables(c->ParamValue(0));
    if (M == "VARIABLES.SET") self->SetVariables(c->ParamValue(0), fsNilAsNumber(c->ParamValue(1)));
  } else if (ClassType == TfrxStyles::StaticClass()) {
    if (M == "CREATE") {
      delete Instance;
      return Obj(new TfrxStyles(Arg<TfrxReport>(c, 0)));
    }
    auto* self = fsInstance<TfrxStyles>(Instance, M);
    if (M == "ITEMS.GET") {
      Integer i = c->ParamValue(0).AsInteger();
      if (i < 0 || i >= self->Count()) throw EListError("Style index out of bounds (" + IntToStr(i) + ")");
      return Obj(self->Items(i));
    }
    if (M == "ADD") return Obj(self->Add());
    if (M == "FIND") return Obj(self->Find(Str(c, 0)));
    if (M == "APPLY") self->Apply();
    else if (M == "GETLIST") {
      TStrings* list = Arg<TStrings>(c, 0);
      if (!list) throw EfsScriptError("GetList: a TStrings is required");
      self->GetList(list);
    } else if (M == "LOADFROMFILE") {
      XMLFileRequest(Str(c, 0));
      self->LoadFromFile(Str(c, 0));
    } else if (M == "LOADFROMSTREAM") {
      XMLObjectsRequest(Arg<TStream>(c, 0));
      self->LoadFromStream(Arg<TStream>(c, 0));
    } else if (M == "SAVETOFILE") self->SaveToFile(Str(c, 0));
    else if (M == "SAVETOSTREAM") self->SaveToStream(Arg<TStream>(c, 0));
  } else if (ClassType == TfrxReport::StaticClass()) {
    auto* self = fsInstance<TfrxReport>(Instance, M);
    if (M == "CALC") return self->CalcInScript(Str(c, 0));
    if (M == "GETDATASET") return Obj(self->GetDataset(Str(c, 0)));
    if (M == "LOADFROMFILE") {
      // Refused before the report is cleared, as a report that cannot
      // load its file is.
      self->CheckIdle("LoadFromFile");
      CheckChildrenFree(self);
      XMLFileRequest(Str(c, 0));
      bool loaded = false;
      fsPictureCall([&] { loaded = self->LoadFromFile(Str(c, 0)); });
      return Variant(loaded);
    }
    if (M == "SAVETOFILE") self->SaveToFile(Str(c, 0));
    else if (M == "SHOWREPORT") self->ShowReport(true);
  } else if (ClassType == TfrxCustomEngine::StaticClass()) {
    auto* self = fsInstance<TfrxCustomEngine>(Instance, M);
    // Building pages works on the objects of the run: outside one (the main
    // block before it, an event in the preview after it) they may be gone.
    static const std::pair<const char*, const char*> kBuilding[] = {
        {"NEWPAGE", "NewPage"}, {"NEWCOLUMN", "NewColumn"}, {"SHOWBAND", "ShowBand"}, {"FREESPACE", "FreeSpace"}};
    if (!self->Running)
      for (const auto& [key, name] : kBuilding)
        if (M == key) throw EfsScriptError(String(name) + ": the report is not being built");
    if (M == "ADDANCHOR") {
      if (self->PreviewPages()) self->PreviewPages()->AddAnchor(Str(c, 0));
    } else if (M == "NEWPAGE") self->NewPage();
    else if (M == "NEWCOLUMN") self->NewColumn();
    else if (M == "SHOWBAND") {
      auto* band = Arg<TfrxComponent>(c, 0);
      if (!band) throw EfsScriptError("ShowBand: a band is required");
      // The band, and the report it is in, are the build's until it ends.
      band->NoteHeldByBuild();
      if (TfrxReport* report = band->GetReport()) report->NoteHeldByBuild();
      self->ShowBand(band);
    } else if (M == "STOPREPORT") self->StopReport();
    else if (M == "FREESPACE") return Variant(double(self->FreeSpace()));
    else if (M == "GETANCHORPAGE")
      return Variant(self->PreviewPages() ? self->PreviewPages()->GetAnchorPage(Str(c, 0)) : 1);
  } else if (ClassType == TfrxCustomOutline::StaticClass()) {
    auto* self = fsInstance<TfrxCustomOutline>(Instance, M);
    if (M == "ADDITEM") {
      TfrxCustomEngine* engine = self->Engine();
      self->AddItem(Str(c, 0), engine ? Integer(std::nearbyint(engine->CurY)) : 0);
    } else if (M == "LEVELROOT") self->LevelRoot();
    else if (M == "LEVELUP") self->LevelUp();
  } else if (ClassType == nullptr) {
    // Global routines.
    if (M == "DAYOF" || M == "MONTHOF" || M == "YEAROF") {
      TDateTime d = c->ParamValue(0).AsDateTime();
      const char* fmt = M == "DAYOF" ? "d" : M == "MONTHOF" ? "m" : "yyyy";
      return Variant(StrToInt(FormatDateTime(fmt, d)));
    }
  } else if (TClass picture = ClassByName("TfrxPictureView"); picture && ClassType == picture) {
    if (M == "LOADFROMFILE") {
      TObject* self = fsCheckedInstance(Instance, picture, M);
      if (const TPropInfo* p = GetPropInfo(self, "Picture"))
        if (auto* pic = dynamic_cast<TPicture*>(GetObjectProp(self, p)))
          fsPictureCall([&] { pic->LoadFromFile(Str(c, 0)); });
    }
  } else if (ClassType == TfrxDialogPage::StaticClass()) {
    if (M == "SHOWMODAL") return Variant(fsInstance<TfrxDialogPage>(Instance, M)->ShowModal());
  } else if (ClassType == TfrxStretcheable::StaticClass()) {
    if (M == "CALCHEIGHT") return Variant(double(fsInstance<TfrxStretcheable>(Instance, M)->CalcHeight()));
  } else if (ClassType == TfrxCustomMemoView::StaticClass()) {
    if (M == "CALCWIDTH") return Variant(double(fsInstance<TfrxCustomMemoView>(Instance, M)->CalcWidth()));
  }
  return Variant(Integer(0));
}

Variant ModuleGetProp(TObject* Instance, TClass ClassType, const String& P) {
  if (ClassType == TfrxWideStrings::StaticClass()) {
    auto* self = fsInstance<TfrxWideStrings>(Instance, P);
    if (P == "COUNT") return Variant(self->Count());
    if (P == "TEXT") return FromWide(self->Text());
  } else if (ClassType == TfrxDataSet::StaticClass()) {
    if (P == "RECNO") return Variant(fsInstance<TfrxDataSet>(Instance, P)->RecNo());
  } else if (ClassType == TfrxComponent::StaticClass()) {
    auto* self = fsInstance<TfrxComponent>(Instance, P);
    if (P == "OBJECTS") return Obj(self->Objects());
    if (P == "ALLOBJECTS") return Obj(self->AllObjects());
    if (P == "PARENT") return Obj(self->Parent());
    if (P == "PAGE") return Obj(self->GetPage());
    if (P == "ABSLEFT") return Variant(double(self->AbsLeft()));
    if (P == "ABSTOP") return Variant(double(self->AbsTop()));
  } else if (ClassType == TfrxEngineOptions::StaticClass()) {
    if (P == "DESTROYFORMS") return Variant(fsInstance<TfrxEngineOptions>(Instance, P)->DestroyForms);
  } else if (ClassType == TfrxReport::StaticClass()) {
    auto* self = fsInstance<TfrxReport>(Instance, P);
    if (P == "TERMINATED") return Variant(self->Terminated());
    if (P == "VARIABLES") return Obj(self->Variables());
    if (P == "STYLES") return Obj(self->Styles());
  } else if (ClassType == TfrxCustomMemoView::StaticClass() && P == "VALUE") {
    return fsInstance<TfrxCustomMemoView>(Instance, P)->Value;
  } else if (ClassType == TfrxBand::StaticClass() && P == "OVERFLOW") {
    return Variant(fsInstance<TfrxBand>(Instance, P)->Overflow);
  } else if (ClassType) {
    // Fields of classes of other units, reached by their published values.
    for (const char* name : {"TagStr", "Overflow", "ModalResult", "Text", "AnsiText", "Lines", "Value"}) {
      if (!SameText(P, name)) continue;
      TObject* self = fsCheckedInstance(Instance, ClassType, P);
      const TPropInfo* prop = GetPropInfo(self, name);
      if (!prop || !prop->HasGetter()) return Variant(Integer(0));
      switch (prop->Kind()) {
        case tkClass: return Obj(GetObjectProp(self, prop));
        case tkVariant: return GetVariantProp(self, prop);
        case tkString: case tkLString: case tkWString: case tkUString: return Variant(GetStrProp(self, prop));
        default: return Variant(Integer(GetOrdProp(self, prop)));
      }
    }
  }
  return Variant(Integer(0));
}

void ModuleSetProp(TObject* Instance, TClass ClassType, const String& P, const Variant& V) {
  if (ClassType == TfrxWideStrings::StaticClass()) {
    if (P == "TEXT") {
      auto* self = fsInstance<TfrxWideStrings>(Instance, P);
      const String text = VarToStr(V);
      fsCheckMemoryRequest(WideTextBytes(text));
      self->SetText(Utf8ToUtf16(text));
    }
  } else if (ClassType == TfrxComponent::StaticClass()) {
    if (P == "PARENT") {
      auto* self = fsInstance<TfrxComponent>(Instance, P);
      TObject* parent = fsVariantToObject(V);
      // A new parent takes the object into its children: the same objects
      // are refused there as through the children's list.
      if (parent && !parent->Is<TfrxComponent>())
        throw EfsScriptError(TfrxObjectListGuard::NameOf(self) + ".Parent 只能是报表对象, 不能是 " + parent->ClassName());
      if (!parent) {
        TfrxObjectListGuard::TakeOut(self);
      } else {
        TfrxObjectListGuard::Accepted(static_cast<TfrxComponent*>(parent), self, ".Objects");
        NoteMove(self);
        self->SetParent(static_cast<TfrxComponent*>(parent));
      }
    }
  } else if (ClassType == TfrxEngineOptions::StaticClass()) {
    if (P == "DESTROYFORMS") fsInstance<TfrxEngineOptions>(Instance, P)->DestroyForms = V.AsBoolean();
  } else if (ClassType == TfrxReport::StaticClass()) {
    if (P == "TERMINATED") fsInstance<TfrxReport>(Instance, P)->SetTerminated(V.AsBoolean());
  } else if (ClassType) {
    for (const char* name : {"TagStr", "ModalResult", "Text", "AnsiText", "Lines"}) {
      if (!SameText(P, name)) continue;
      TObject* self = fsCheckedInstance(Instance, ClassType, P);
      const TPropInfo* prop = GetPropInfo(self, name);
      if (!prop || !prop->HasSetter()) return;
      ReportPropertyRequest(self, name, V);
      switch (prop->Kind()) {
        case tkClass: {
          TObject* o = fsVariantToObject(V);
          if (auto* target = dynamic_cast<TPersistent*>(GetObjectProp(self, prop)))
            if (auto* src = dynamic_cast<TPersistent*>(o)) target->Assign(src);
          return;
        }
        case tkString: case tkLString: case tkWString: case tkUString: SetStrProp(self, prop, VarToStr(V)); return;
        default: SetOrdProp(self, prop, V.AsInteger()); return;
      }
    }
  }
}

}  // namespace

TfrxReportFunctions::TfrxReportFunctions(TfsScript* S) : TfsRTTIModule(S) {
  S->AddConst("fr01cm", "Extended", Variant(double(fr01cm)));
  S->AddConst("fr1cm", "Extended", Variant(double(fr1cm)));
  S->AddConst("fr01in", "Extended", Variant(double(fr01in)));
  S->AddConst("fr1in", "Extended", Variant(double(fr1in)));
  S->AddConst("fr1CharX", "Extended", Variant(double(fr1CharX)));
  S->AddConst("fr1CharY", "Extended", Variant(double(fr1CharY)));
  S->AddConst("clTransparent", "Integer", Variant(Integer(0x1FFFFFFF)));
  S->AddConst("crHand", "Integer", Variant(150));
  S->AddConst("crZoom", "Integer", Variant(151));
  S->AddConst("crFormat", "Integer", Variant(152));

  S->AddEnum("TfrxStretchMode", "smDontStretch, smActualHeight, smMaxHeight");
  S->AddEnum("TfrxShiftMode", "smDontShift, smAlways, smWhenOverlapped");
  S->AddEnum("TfrxDuplexMode", "dmNone, dmVertical, dmHorizontal, dmSimplex");
  S->AddEnum("TfrxAlign", "baNone, baLeft, baRight, baCenter, baWidth, baBottom");
  S->AddEnum("TfrxFrameStyle", "fsSolid, fsDash, fsDot, fsDashDot, fsDashDotDot, fsDouble");
  S->AddEnumSet("TfrxFrameTypes", "ftLeft, ftRight, ftTop, ftBottom");
  S->AddEnum("TfrxHAlign", "haLeft, haRight, haCenter, haBlock");
  S->AddEnum("TfrxVAlign", "vaTop, vaBottom, vaCenter");
  S->AddEnumSet("TfrxRestrictions", "rfDontModify, rfDontSize, rfDontMove, rfDontDelete, rfDontEdit");
  S->AddEnum("TfrxShapeKind", "skRectangle, skRoundRectangle, skEllipse, skTriangle, skDiamond, skDiagonal1, skDiagonal2");
  // The preview buttons in the order of the preview options' set; scripts
  // also know the outline button as pbTree, and pbRefresh (no button of
  // this preview) as the empty set.
  S->AddEnumSet("TfrxPreviewButtons",
                "pbPrint, pbLoad, pbSave, pbExport, pbZoom, pbFind, pbOutline, pbPageSetup, pbTools, pbEdit, "
                "pbNavigator, pbExportQuick, pbNoClose, pbNoFullScreen, pbNoEmail");
  S->AddConst("pbTree", "Integer", Variant(Integer(1 << pbOutline)));
  S->AddConst("pbRefresh", "Integer", Variant(Integer(0)));
  S->AddEnum("TfrxZoomMode", "zmDefault, zmWholePage, zmPageWidth, zmManyPages");
  S->AddEnum("TfrxPrintPages", "ppAll, ppOdd, ppEven");
  S->AddEnumSet("TfrxDMPFontStyles",
                "fsxBold, fsxItalic, fsxUnderline, fsxSuperScript, fsxSubScript, fsxCondensed, fsxWide, fsx12cpi, fsx15cpi");
  S->AddEnum("TfrxRangeBegin", "rbFirst, rbCurrent");
  S->AddEnum("TfrxRangeEnd", "reLast, reCurrent, reCount");
  S->AddEnum("TfrxFieldType", "fftNumeric, fftString, fftBoolean");
  S->AddEnum("TfrxFormatKind", "fkText, fkNumeric, fkDateTime, fkBoolean");

  TfsCallerMethodHandler m = CallMethod;
  TfsPropertyGetter g = ModuleGetProp;
  TfsPropertySetter st = ModuleSetProp;
  // A class of another unit, registered when that unit is in the program.
  auto add = [S](const char* Name, const char* Ancestor) -> TfsClassVariable* {
    TClass cls = ClassByName(Name);
    return cls ? S->AddClass(cls, Ancestor) : nullptr;
  };

  static TfrxObjectListGuard guard;
  fsRegisterListGuard(TfrxObjectList::StaticClass(), &guard);
  fsRegisterComponentCreate(TfrxComponent::StaticClass(), &CreateReportObject);
  fsRegisterFreeCheck(TfrxComponent::StaticClass(), &CheckReportObjectFree);
  fsRegisterPropertyRequest(TfrxComponent::StaticClass(), &ReportPropertyRequest);
  // Known by name too, for calls bound while the script runs.
  if (S->FindClass("TList")) S->AddClass(TfrxObjectList::StaticClass(), "TList");

  add("TJPEGImage", "TGraphic");
  add("TPNGObject", "TGraphic");
  if (S->FindClass("TPersistent")) {
    // Scripts know the wide string list of memo texts (a memo's Memo and
    // Lines) as TWideStrings.
    TfsClassVariable* c = S->AddClass(TfrxWideStrings::StaticClass(), "TPersistent", "TWideStrings");
    c->AddConstructor("constructor Create", m);
    c->AddMethod("function Add(const S: string): Integer", m);
    c->AddMethod("function AddObject(const S: string; AObject: TObject): Integer", m);
    c->AddMethod("procedure Assign(Source: TPersistent)", m);
    c->AddMethod("procedure Clear", m);
    c->AddMethod("procedure Delete(Index: Integer)", m);
    c->AddMethod("function IndexOf(const S: string): Integer", m);
    c->AddMethod("procedure Insert(Index: Integer; const S: string)", m);
    c->AddMethod("procedure LoadFromFile(const FileName: string)", m);
    c->AddMethod("procedure LoadFromStream(Stream: TStream)", m);
    c->AddMethod("procedure SaveToFile(const FileName: string)", m);
    c->AddMethod("procedure SaveToStream(Stream: TStream)", m);
    c->AddProperty("Count", "Integer", g);
    c->AddIndexProperty("Objects", "Integer", "TObject", m);
    c->AddDefaultProperty("Strings", "Integer", "string", m);
    c->AddProperty("Text", "string", g, st);
  }

  TfsClassVariable* c = S->AddClass(TfrxDataSet::StaticClass(), "TComponent");
  c->AddMethod("procedure Open", m);
  c->AddMethod("procedure Close", m);
  c->AddMethod("procedure First", m);
  c->AddMethod("procedure Next", m);
  c->AddMethod("procedure Prior", m);
  c->AddMethod("function Eof: Boolean", m);
  c->AddMethod("function FieldsCount: Integer", m);
  c->AddMethod("function HasField(const fName: String): Boolean", m);
  c->AddMethod("function IsBlobField(const fName: String): Boolean", m);
  c->AddMethod("function RecordCount: Integer", m);
  c->AddMethod("procedure GetFieldList(List: TStrings)", m);
  c->AddProperty("RecNo", "Integer", g);
  c->AddIndexProperty("DisplayText", "String", "String", m, true);
  c->AddIndexProperty("DisplayWidth", "String", "Integer", m, true);
  c->AddIndexProperty("FieldType", "String", "TfrxFieldType", m, true);
  c->AddIndexProperty("Value", "String", "Variant", m, true);
  S->AddClass(TfrxUserDataSet::StaticClass(), "TfrxDataSet");
  S->AddClass(TfrxCustomDBDataSet::StaticClass(), "TfrxDataSet");
  add("TfrxDBDataset", "TfrxCustomDBDataSet");

  c = S->AddClass(TfrxComponent::StaticClass(), "TComponent");
  c->AddMethod("procedure Clear", m);
  c->AddMethod("function FindObject(s: String): TfrxComponent", m);
  c->AddMethod("procedure LoadFromStream(Stream: TStream)", m);
  c->AddMethod("procedure SaveToStream(Stream: TStream; SaveChildren: Boolean = True)", m);
  c->AddMethod("procedure SetBounds(ALeft, ATop, AWidth, AHeight: Extended)", m);
  c->AddProperty("Objects", "TList", g);
  c->AddProperty("AllObjects", "TList", g);
  c->AddProperty("Parent", "TfrxComponent", g, st);
  c->AddProperty("Page", "TfrxPage", g);
  c->AddProperty("AbsLeft", "Extended", g);
  c->AddProperty("AbsTop", "Extended", g);
  S->AddClass(TfrxReportComponent::StaticClass(), "TfrxComponent");
  S->AddClass(TfrxDialogComponent::StaticClass(), "TfrxReportComponent");
  c = S->AddClass(TfrxDialogControl::StaticClass(), "TfrxReportComponent");
  c->AddMethod("procedure SetFocus", m);
  S->AddClass(TfrxFrameLine::StaticClass(), "TPersistent");
  S->AddClass(TfrxFrame::StaticClass(), "TPersistent");
  if ((c = add("TfrxView", "TfrxReportComponent"))) c->AddProperty("TagStr", "String", g, st);
  add("TfrxShapeView", "TfrxView");
  if ((c = add("TfrxStretcheable", "TfrxView"))) c->AddMethod("function CalcHeight: Extended", m);
  add("TfrxHighlight", "TPersistent");
  add("TfrxFormat", "TPersistent");
  if ((c = add("TfrxCustomMemoView", "TfrxStretcheable"))) {
    c->AddMethod("function CalcWidth: Extended", m);
    c->AddProperty("Text", "String", g, st);
    c->AddProperty("AnsiText", "String", g, st);
    c->AddProperty("Lines", "TWideStrings", g, st);
    c->AddProperty("Value", "Variant", g);
  }
  for (const char* n : {"TfrxMemoView", "TfrxSysMemoView", "TfrxDMPMemoView"}) add(n, "TfrxCustomMemoView");
  add("TfrxCustomLineView", "TfrxStretcheable");
  add("TfrxLineView", "TfrxCustomLineView");
  add("TfrxDMPLineView", "TfrxCustomLineView");
  add("TfrxDMPCommand", "TfrxView");
  if ((c = add("TfrxPictureView", "TfrxView"))) c->AddMethod("procedure LoadFromFile(filename: String)", m);
  add("TfrxSubreport", "TfrxView");
  if ((c = add("TfrxBand", "TfrxReportComponent"))) c->AddProperty("Overflow", "Boolean", g);
  for (const char* n : {"TfrxDataBand", "TfrxHeader", "TfrxFooter"}) add(n, "TfrxBand");
  for (const char* n : {"TfrxMasterData", "TfrxDetailData", "TfrxSubdetailData", "TfrxDataBand4", "TfrxDataBand5",
                        "TfrxDataBand6"})
    add(n, "TfrxDataBand");
  for (const char* n : {"TfrxPageHeader", "TfrxPageFooter", "TfrxColumnHeader", "TfrxColumnFooter",
                        "TfrxGroupHeader", "TfrxGroupFooter", "TfrxReportTitle", "TfrxReportSummary", "TfrxChild",
                        "TfrxOverlay"})
    add(n, "TfrxBand");
  add("TfrxPage", "TfrxComponent");
  add("TfrxReportPage", "TfrxPage");
  if ((c = add("TfrxDialogPage", "TfrxPage"))) {
    c->AddMethod("function ShowModal: Integer", m);
    c->AddProperty("ModalResult", "Integer", g, st);
  }
  add("TfrxDMPPage", "TfrxReportPage");
  add("TfrxDataPage", "TfrxPage");
  c = S->AddClass(TfrxEngineOptions::StaticClass(), "TPersistent");
  c->AddProperty("DestroyForms", "Boolean", g, st);
  S->AddClass(TfrxPrintOptions::StaticClass(), "TPersistent");
  S->AddClass(TfrxPreviewOptions::StaticClass(), "TPersistent");
  S->AddClass(TfrxReportOptions::StaticClass(), "TPersistent");
  S->AddClass(TfrxVariable::StaticClass(), "TCollectionItem");
  c = S->AddClass(TfrxVariables::StaticClass(), "TCollection");
  c->AddConstructor("constructor Create", m);
  c->AddDefaultProperty("Variables", "String", "Variant", m);
  S->AddClass(TfrxStyleItem::StaticClass(), "TCollectionItem");
  c = S->AddClass(TfrxStyles::StaticClass(), "TCollection");
  c->AddConstructor("constructor Create(AReport: TfrxReport)", m);
  c->AddDefaultProperty("Items", "Integer", "TfrxStyleItem", m, true);
  c->AddMethod("function Add: TfrxStyleItem", m);
  c->AddMethod("function Find(const Name: String): TfrxStyleItem", m);
  c->AddMethod("procedure Apply", m);
  c->AddMethod("procedure GetList(List: TStrings)", m);
  c->AddMethod("procedure LoadFromFile(const FileName: String)", m);
  c->AddMethod("procedure LoadFromStream(Stream: TStream)", m);
  c->AddMethod("procedure SaveToFile(const FileName: String)", m);
  c->AddMethod("procedure SaveToStream(Stream: TStream)", m);
  c = S->AddClass(TfrxArray::StaticClass(), "TCollection");
  c->AddConstructor("constructor Create", m);
  c->AddDefaultProperty("Variables", "Variant", "Variant", m);
  S->AddObject("frxGlobalVariables", frxGlobalVariables());

  c = S->AddClass(TfrxReport::StaticClass(), "TfrxComponent");
  c->AddMethod("function Calc(const Expr: String): Variant", m);
  c->AddMethod("function GetDataset(const Alias: String): TfrxDataset", m);
  c->AddMethod("function LoadFromFile(const FileName: String): Boolean", m);
  c->AddMethod("procedure SaveToFile(const FileName: String)", m);
  c->AddMethod("procedure ShowReport", m);
  c->AddProperty("Terminated", "Boolean", g, st);
  c->AddProperty("Variables", "TfrxVariables", g);
  c->AddProperty("Styles", "TfrxStyles", g);

  c = S->AddClass(TfrxCustomEngine::StaticClass(), "TPersistent");
  c->AddMethod("procedure AddAnchor(const Text: String)", m);
  c->AddMethod("procedure NewPage", m);
  c->AddMethod("procedure NewColumn", m);
  c->AddMethod("procedure ShowBand(Band: TfrxBand)", m);
  c->AddMethod("procedure StopReport", m);
  c->AddMethod("function FreeSpace: Extended", m);
  c->AddMethod("function GetAnchorPage(const Text: String): Integer", m);
  add("TfrxEngine", "TfrxCustomEngine");
  c = S->AddClass(TfrxCustomOutline::StaticClass(), "TPersistent");
  c->AddMethod("procedure AddItem(const Text: String)", m);
  c->AddMethod("procedure LevelRoot", m);
  c->AddMethod("procedure LevelUp", m);
  add("TfrxOutline", "TfrxCustomOutline");

  S->AddMethod("function DayOf(Date: TDateTime): Integer", m, "ctDate");
  S->AddMethod("function MonthOf(Date: TDateTime): Integer", m, "ctDate");
  S->AddMethod("function YearOf(Date: TDateTime): Integer", m, "ctDate");
  S->AddMethod("function IIF(Expr: Boolean; TrueValue, FalseValue: Variant): Variant", m, "ctOther");
  for (const char* fn : {"SUM", "AVG", "MIN", "MAX"})
    S->AddMethod(String("function ") + fn + "(Expr: Variant; Band: Variant = 0; Flags: Integer = 0): Variant", m,
                 "ctAggregate");
  S->AddMethod("function COUNT(Band: Variant = 0; Flags: Integer = 0): Variant", m, "ctAggregate");
}
