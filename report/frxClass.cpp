/*
 * Implements the base of the report's object tree, with the options, frames and styles that go
 * with it. A component has an owner in the class library's sense, the report where there is one,
 * and a parent whose FObjects holds it; searches, unique names, fonts and absolute positions go by
 * the parent's side. Loading, saving and copying of components pass through TfrxXMLSerializer,
 * copies by way of a memory stream. Styles are a collection that reads and writes XML and then
 * puts the memos' style names through their setters again.
 */
#include "frxClass.h"

#include <windows.h>
#undef GetProp
#undef SetProp

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <mutex>

#include "CodePage.h"
#include "DateUtils.h"
#include "Graphics.h"
#include "Streaming.h"
#include "Streams.h"
#include "Strings.h"
#include "SysUtils.h"
#include "TypInfo.h"
#include "ImgList.h"
#include "frxDsgnIntf.h"
#include "frxRes.h"
#include "frxUtils.h"
#include "frxVariables.h"
#include "frxXML.h"
#include "frxXMLSerializer.h"

TOVANI_IMPLEMENT_ENUM_INFO(TfrxRestriction, "rfDontModify", "rfDontSize", "rfDontMove", "rfDontDelete", "rfDontEdit")
TOVANI_IMPLEMENT_ENUM_INFO(TfrxAlign, "baNone", "baLeft", "baRight", "baCenter", "baWidth", "baBottom", "baClient")
TOVANI_IMPLEMENT_ENUM_INFO(TfrxFrameStyle, "fsSolid", "fsDash", "fsDot", "fsDashDot", "fsDashDotDot", "fsDouble",
                           "fsAltDot", "fsSquare")
TOVANI_IMPLEMENT_ENUM_INFO(TfrxFrameType, "ftLeft", "ftRight", "ftTop", "ftBottom")
TOVANI_IMPLEMENT_ENUM_INFO(TfrxSilentMode, "simMessageBoxes", "simSilent", "simReThrow")
TOVANI_IMPLEMENT_ENUM_INFO(TfrxPreviewButton, "pbPrint", "pbLoad", "pbSave", "pbExport", "pbZoom", "pbFind",
                           "pbOutline", "pbPageSetup", "pbTools", "pbEdit", "pbNavigator", "pbExportQuick",
                           "pbNoClose", "pbNoFullScreen", "pbNoEmail")
TOVANI_IMPLEMENT_ENUM_INFO(TfrxZoomMode, "zmDefault", "zmWholePage", "zmPageWidth", "zmManyPages")
TOVANI_IMPLEMENT_ENUM_INFO(TfrxPrintMode, "pmDefault", "pmSplit", "pmJoin", "pmScale")
TOVANI_IMPLEMENT_ENUM_INFO(TfrxPrintPages, "ppAll", "ppOdd", "ppEven")

TOVANI_IMPLEMENT_CLASS(TfrxObjectList, TList)
TOVANI_IMPLEMENT_CLASS_FACTORY(TfrxComponent, TComponent)
TOVANI_IMPLEMENT_CLASS(TfrxReportComponent, TfrxComponent)
TOVANI_IMPLEMENT_CLASS_FACTORY(TfrxDialogComponent, TfrxReportComponent)
TOVANI_IMPLEMENT_CLASS_FACTORY(TfrxFrameLine, TPersistent)
TOVANI_IMPLEMENT_CLASS_FACTORY(TfrxFrame, TPersistent)
TOVANI_IMPLEMENT_CLASS_FACTORY(TfrxEngineOptions, TPersistent)
TOVANI_IMPLEMENT_CLASS_FACTORY(TfrxPreviewOptions, TPersistent)
TOVANI_IMPLEMENT_CLASS_FACTORY(TfrxPrintOptions, TPersistent)
TOVANI_IMPLEMENT_CLASS_FACTORY(TfrxReportOptions, TPersistent)
TOVANI_IMPLEMENT_CLASS_FACTORY(TfrxStyleItem, TCollectionItem)
TOVANI_IMPLEMENT_CLASS(TfrxStyles, TCollection)

TfrxPasswordQuery frxPasswordQuery;
TfrxPasswordPrompt frxPasswordPrompt = nullptr;

namespace {

// Serialises XML loading of reports in thread-safe mode.
std::recursive_mutex& frxCriticalSection() {
  // Recursive, so that a load started from within another on the same thread does not lock itself
  // out.
  static std::recursive_mutex cs;
  return cs;
}

// Report fonts: Arial 10 at 96 dpi, black, DEFAULT_CHARSET.
void InitReportFont(TFont* Font) {
  // The resolution comes before the size, because a size in points becomes a height in pixels by
  // it: 10 points at 96 dpi are about 13 pixels.
  Font->SetPixelsPerInch(96);
  Font->SetName("Arial");
  Font->SetSize(10);
  Font->SetColor(clBlack);
  Font->SetCharset(DEFAULT_CHARSET);
}

// The leading blank lets the pieces be strung together as they are. The value is not escaped here,
// so text such as a font's name has to be converted by the caller.
String Quoted(const char* name, const String& value) { return String(" ") + name + "=\"" + value + "\""; }

}  // namespace

// Differences of up to 0.0001 count as none, so rounding in positions does not show as a change:
// 10 and 10.00005 are equal, 10 and 10.001 are not.
bool frxFloatDiff(Extended a, Extended b) { return std::fabs(a - b) > 1e-4; }

// Rounds to eight decimals; under the default rounding mode an exact half goes to the even
// neighbour.
Extended frxRound8(Extended x) { return std::nearbyint(x * 1e8) / 1e8; }

// Compares names, case included, up the chain of classes, so a caller can ask about a class whose
// declaration it does not include. Null is of no kind.
bool frxIsKindOf(const TObject* Obj, const char* ClassName) {
  if (!Obj) return false;
  for (TClass c = Obj->ClassType(); c; c = c->Parent)
    if (std::strcmp(c->Name, ClassName) == 0) return true;
  return false;
}

// ---------------------------------------------------------------------------
// TfrxComponent

// Name again, so that names read from XML get the report's uniqueness rule.
TOVANI_PUBLISHED(TfrxComponent) {
  Property("Name", &TfrxComponent::Name, &TfrxComponent::SetName).Stored(false);
}

// A report component given as owner stands for the report that holds it, which is null when it is
// in none; any other owner stands for itself.
TComponent* TfrxComponent::ClassLibraryOwner(TComponent* AOwner) {
  if (AOwner && AOwner->Is<TfrxComponent>()) return static_cast<TfrxComponent*>(AOwner)->GetReport();
  return AOwner;
}

TfrxComponent::TfrxComponent(TComponent* AOwner) : TComponent(ClassLibraryOwner(AOwner)) {
  // The font has to exist before SetParent, which may copy the parent's font into it.
  Init();
  if (AOwner && AOwner->Is<TfrxComponent>()) SetParent(static_cast<TfrxComponent*>(AOwner));
}

void TfrxComponent::Init() {
  FFont = std::make_unique<TFont>();
  InitReportFont(FFont.get());
  // Set after the defaults, so that filling them in does not run FontChanged, which would clear
  // FParentFont.
  FFont->OnChange = [this](TObject* Sender) { FontChanged(Sender); };
}

// Does later what the constructor does at once, for an object made before its place was known.
// When AOwner leads to no report, the present owner is kept and only the parent changes.
void TfrxComponent::AttachTo(TComponent* AOwner) {
  if (TComponent* owner = ClassLibraryOwner(AOwner)) {
    if (Owner() != owner) {
      if (Owner()) Owner()->RemoveComponent(this);
      owner->InsertComponent(this);
    }
  }
  if (AOwner && AOwner->Is<TfrxComponent>()) SetParent(static_cast<TfrxComponent*>(AOwner));
}

void TfrxComponent::DesignCreate(TComponent* AOwner, Word) {
  // From here on the setters of position and size obey FRestrictions.
  FIsDesigning = true;
  AttachTo(AOwner);
}

TfrxComponent::~TfrxComponent() {
  // Leaving the parent takes this object out of its list, so the parent does not delete it a
  // second time. The children go next, while the list they take themselves out of still exists.
  SetParent(nullptr);
  Clear();
  // The handler holds this, so it is cut before the members are destroyed.
  FFont->OnChange = nullptr;
}

void TfrxComponent::SetParentComponent(TComponent* Value) {
  // A form resource creates report objects with their parent as owner; the
  // report that holds the parent owns them instead.
  AttachTo(Value);
}

// Goes by parent, not by owner: the report owns the objects, yet each is handed over under the
// object that holds it, in list order.
void TfrxComponent::GetChildren(const TGetChildProc& Proc, TComponent*) {
  for (Integer i = 0; i < FObjects.Count(); ++i) Proc(static_cast<TfrxComponent*>(FObjects[i]));
}

// Moves the object from the old parent's list to the end of the new one's. Null takes it out of
// the tree but does not delete it, and the owner stays the same.
void TfrxComponent::SetParent(TfrxComponent* AParent) {
  if (FParent != AParent) {
    if (FParent) {
      // Searched from the end: children mostly leave last first (Clear), so
      // freeing a page of many objects stays linear.
      TList& siblings = FParent->FObjects;
      for (Integer i = siblings.Count() - 1; i >= 0; --i)
        if (siblings[i] == this) {
          siblings.Delete(i);
          break;
        }
    }
    if (AParent) AParent->FObjects.Add(this);
  }
  FParent = AParent;
  if (FParent) FDetachedByScript = false;
  // An object that follows its parent's font takes the new parent's at once. Passing the flag as
  // it stands leaves an object with a font of its own unchanged.
  if (FParent) SetParentFont(FParentFont);
}

// Lists all descendants, each before its own children, without this object itself. The list is a
// member that every call refills, FindObject's calls included: a caller that makes such calls
// while walking it must copy what it needs first, as TfrxStyles::Apply does.
TList* TfrxComponent::AllObjects() {
  FAllObjects.Clear();
  std::function<void(TfrxComponent*)> add = [&](TfrxComponent* c) {
    TList* children = c->GetObjects();
    for (Integer i = 0; i < children->Count(); ++i) {
      auto* child = static_cast<TfrxComponent*>(children->Items(i));
      FAllObjects.Add(child);
      add(child);
    }
  };
  add(this);
  return &FAllObjects;
}

// The search begins with the object itself, so a report answers with itself; an object whose chain
// of parents ends without a report gets null.
TfrxReport* TfrxComponent::GetReport() {
  for (TfrxComponent* c = this; c; c = c->FParent)
    if (TfrxReport* r = c->AsReport()) return r;
  return nullptr;
}

TfrxComponent* TfrxComponent::GetPage() {
  for (TfrxComponent* c = this; c; c = c->FParent)
    if (frxIs<TfrxPage>(c)) return c;
  return nullptr;
}

// Looks only below this object, ignoring case, and takes the first match in the order of
// AllObjects. Each call walks the whole tree again, which counts in loops over many names.
TfrxComponent* TfrxComponent::FindObject(const String& AName) {
  TList* all = AllObjects();
  for (Integer i = 0; i < all->Count(); ++i) {
    auto* c = static_cast<TfrxComponent*>(all->Items(i));
    if (SameText(c->Name(), AName)) return c;
  }
  return nullptr;
}

void TfrxComponent::Clear() {
  // A copy is walked, because each deleted child takes itself out of FObjects.
  std::vector<TfrxComponent*> children;
  for (Integer i = 0; i < FObjects.Count(); ++i) children.push_back(static_cast<TfrxComponent*>(FObjects[i]));
  // Last first: each child leaves the end of the list.
  for (auto it = children.rbegin(); it != children.rend(); ++it) {
    TfrxComponent* c = *it;
    // An object that came from an ancestor report stays; the descent goes on into it to delete
    // what was added beneath.
    if (c->ComponentState().Contains(csAncestor)) c->Clear();
    else delete c;
  }
}

bool TfrxComponent::IsLoading() const { return FIsLoading || ComponentState().Contains(csLoading); }

bool TfrxComponent::IsAncestor() const { return FAncestor || ComponentState().Contains(csAncestor); }

// Drops the first "Tfrx" and the first "View" from the class's name: TfrxMemoView gives Memo, to
// which AssignUniqueName adds a number.
String TfrxComponent::BaseName() const {
  String s = ClassName();
  size_t p = s.find("Tfrx");
  if (p != String::npos) s.erase(p, 4);
  p = s.find("View");
  if (p != String::npos) s.erase(p, 4);
  return s;
}

void TfrxComponent::SetName(const String& Value) {
  // A change of letter case alone counts as no change and leaves the old spelling.
  if (SameText(Value, Name())) return;
  TfrxReport* report = GetReport();
  // Names are unique across the whole report, not just among siblings. An empty name, or an object
  // outside a report, skips both tests and goes straight to the class library.
  if (!Value.empty() && report) {
    TfrxComponent* other = report->FindObject(Value);
    if (other && other != this) throw Exception(frxGetResources()->Get("prDupl"));
    if (IsAncestor()) throw Exception("Could not rename " + Name() + ", it was introduced in the ancestor report");
  }
  TComponent::SetName(Value);
}

void TfrxComponent::AssignUniqueName() {
  // Outside a report the parent's descendants are the names to avoid; with no parent either, the
  // list stays empty and the number is 1.
  TfrxComponent* scope = GetReport();
  if (!scope) scope = FParent;
  TStringList names;
  // Find searches by halves and needs a sorted list.
  names.SetSorted(true);
  if (scope) {
    TList* all = scope->AllObjects();
    for (Integer i = 0; i < all->Count(); ++i) names.Add(static_cast<TfrxComponent*>(all->Items(i))->Name());
  }
  String base = BaseName();
  // The lowest free number wins, so gaps are filled: with Memo1 and Memo3 taken, the new name is
  // Memo2.
  for (Integer i = 1;; ++i) {
    String candidate = base + IntToStr(i);
    Integer at;
    if (!names.Find(candidate, at)) {
      SetName(candidate);
      return;
    }
  }
}

// The restriction binds only an object being designed, and then the value is dropped without an
// error. Code that places objects outside the designer can still move a locked one. The three
// setters below work the same way.
void TfrxComponent::SetLeft(Extended Value) {
  if (!FIsDesigning || !FRestrictions.Contains(rfDontMove)) FLeft = Value;
}

void TfrxComponent::SetTop(Extended Value) {
  if (!FIsDesigning || !FRestrictions.Contains(rfDontMove)) FTop = Value;
}

void TfrxComponent::SetWidth(Extended Value) {
  if (!FIsDesigning || !FRestrictions.Contains(rfDontSize)) FWidth = Value;
}

void TfrxComponent::SetHeight(Extended Value) {
  if (!FIsDesigning || !FRestrictions.Contains(rfDontSize)) FHeight = Value;
}

// Each part passes its own setter, so an object that may not be moved can still be resized, and
// the other way round.
void TfrxComponent::SetBounds(Extended ALeft, Extended ATop, Extended AWidth, Extended AHeight) {
  SetLeft(ALeft);
  SetTop(ATop);
  SetWidth(AWidth);
  SetHeight(AHeight);
}

namespace {

// Whether C is a dialog page, on whose form the positions of its objects
// start. Asked at every level of every object's position, many times for
// each object a page draws: the classes found not to be dialog pages are
// remembered (a class's answer never changes, so a slot read while another
// thread fills it holds either nothing or a right answer).
bool IsDialogPage(const TfrxComponent* C) {
  static std::atomic<TClass> notDialog[64];
  const TClass cls = C->ClassType();
  // The product spreads the class's address over 64 bits, and the shift by 58 keeps the top 6, a
  // slot from 0 to 63. Two classes that share a slot merely push each other out: the one missing
  // is looked up again, and the answer stays right.
  std::atomic<TClass>& slot = notDialog[(reinterpret_cast<uintptr_t>(cls) * 0x9E3779B97F4A7C15ull) >> 58];
  if (slot.load(std::memory_order_relaxed) == cls) return false;
  static const TClass dialog = TfrxDialogPage::StaticClass();
  // Dialog pages are not remembered, so a filled slot has just one meaning: the class in it is not
  // one.
  if (cls->InheritsFrom(dialog)) return true;
  slot.store(cls, std::memory_order_relaxed);
  return false;
}

}  // namespace

// Adds up the positions through all parents, the page's own included, and stops below a dialog
// page. A memo at 10 in a band at 5 on a page at 0 is at 15; a control at 10 on a dialog page is
// at 10 wherever the form stands.
Extended TfrxComponent::AbsLeft() const {
  if (FParent && !IsDialogPage(FParent)) return FLeft + FParent->AbsLeft();
  return FLeft;
}

Extended TfrxComponent::AbsTop() const {
  if (FParent && !IsDialogPage(FParent)) return FTop + FParent->AbsTop();
  return FTop;
}

void TfrxComponent::SetFont(TFont* Value) {
  FFont->Assign(Value);
  // A font given directly ends the following of the parent's. SetParentFont, which comes through
  // here too, sets its flag again afterwards.
  FParentFont = false;
}

// The flag is written last because SetFont clears it on the way. Without a parent the flag alone
// is kept, and SetParent fetches the font once there is one.
void TfrxComponent::SetParentFont(bool Value) {
  if (Value && FParent) SetFont(FParent->Font());
  FParentFont = Value;
}

// Runs on a change made through the font object itself as well, so changing just the size also
// ends the following of the parent. Children that still follow copy the new font, and their own
// handlers carry it further down.
void TfrxComponent::FontChanged(TObject*) {
  FParentFont = false;
  for (Integer i = 0; i < FObjects.Count(); ++i) {
    auto* c = static_cast<TfrxComponent*>(FObjects[i]);
    if (c->FParentFont) c->SetParentFont(true);
  }
}

void TfrxComponent::SetVisible(bool Value) { FVisible = Value; }

String TfrxComponent::GetTypeCaption() { return ClassName(); }

// Replaces the children and then reads this object from XML. The present children are gone even if
// the reading fails, except those that came from an ancestor.
void TfrxComponent::LoadFromStream(TStream* Stream) {
  Clear();
  TfrxReport* report = GetReport();
  TfrxXMLSerializer xs(Stream);
  xs.SetRootComponent(report);
  // A guard rather than a plain call at the end: the serializer lives on this stack, and the
  // report must drop its pointer to it also when reading throws.
  struct TCurrent {
    TfrxReport* report;
    ~TCurrent() {
      if (report) report->SetXMLSerializer(nullptr);
    }
  } current{report};
  if (report) report->SetXMLSerializer(&xs);
  if (report && report->EngineOptions()->EnableThreadSafe) {
    // Held for the reading alone, and by all reports together, since the mutex is one for the
    // program.
    std::lock_guard<std::recursive_mutex> lock(frxCriticalSection());
    xs.ReadComponentTree(this);
  } else {
    xs.ReadComponentTree(this);
  }
  // What the serializer could not load is gathered in the report's errors; without a report it is
  // dropped here.
  if (report) report->Errors()->AddStrings(xs.LoadErrors());
}

void TfrxComponent::SaveToStream(TStream* Stream, bool SaveChildren, bool WriteDefaults, bool UseAncestor) {
  TfrxXMLSerializer xs(Stream);
  xs.SetRootComponent(GetReport());
  xs.WriteDefaults = WriteDefaults;
  if (Is<TfrxReport>()) {
    auto* report = static_cast<TfrxReport*>(this);
    // Tells the serializer which object of the parent report to compare with: the report's own
    // name leads to the parent report itself, any other name is searched among its objects. Null
    // means there is nothing to compare with.
    xs.AncestorLookup = [report](const String& AName) -> TPersistent* {
      TfrxReport* parent = report->ParentReportObject();
      if (!parent) return nullptr;
      if (SameText(AName, report->Name())) return parent;
      return parent->FindObject(AName);
    };
  }
  xs.WriteComponentTree(this, SaveChildren, nullptr, UseAncestor);
}

// Copies by writing the source and reading it back. Defaults are written too, so that a source's
// default value overwrites another one set here. The source's children are not copied, yet
// LoadFromStream clears this object's own.
void TfrxComponent::Assign(TPersistent* Source) {
  if (!Source || !Source->Is<TfrxComponent>()) return;
  TMemoryStream stream;
  static_cast<TfrxComponent*>(Source)->SaveToStream(&stream, false, true);
  stream.SetPosition(0);
  LoadFromStream(&stream);
}

// Unlike Assign, brings the source's children along, and can write against the ancestor report.
void TfrxComponent::CopyFrom(TfrxComponent* Source, bool UseAncestor) {
  if (!Source) return;
  TMemoryStream stream;
  Source->SaveToStream(&stream, true, true, UseAncestor);
  stream.SetPosition(0);
  LoadFromStream(&stream);
}

String TfrxComponent::DifferenceText(TfrxComponent* ATemplate) { return BaseDifferenceText(ATemplate); }

// Gives just what differs from the template, each piece with a blank before it: a left of 10
// against the template's 12 gives l="10". ATemplate must not be null; FullDifferenceText tests it
// before coming here.
String TfrxComponent::BaseDifferenceText(TfrxComponent* ATemplate) {
  String s;
  TfrxComponent* t = ATemplate;
  if (frxFloatDiff(FLeft, t->FLeft)) s += Quoted("l", FloatToStr(FLeft));
  // A band's top is written even when it equals the template's.
  if (frxFloatDiff(FTop, t->FTop) || frxIs<TfrxBand>(this)) s += Quoted("t", FloatToStr(FTop));
  auto* memo = frxAs<TfrxCustomMemoView>(this);
  // A memo that sets its own width leaves it out, whatever the template's is.
  const bool autoWidth = memo && memo->AutoWidth;
  if (frxFloatDiff(FWidth, t->FWidth) && !autoWidth) s += Quoted("w", FloatToStr(FWidth));
  if (frxFloatDiff(FHeight, t->FHeight)) s += Quoted("h", FloatToStr(FHeight));
  if (FVisible != t->FVisible) s += Quoted("Visible", FVisible ? "1" : "0");
  // An object that follows its parent's font needs only the flag below; the parts of the font are
  // written, one by one, for an object with its own.
  if (!FParentFont) {
    TFont* f = FFont.get();
    TFont* tf = t->FFont.get();
    if (f->Name() != tf->Name()) s += Quoted("Font.Name", frxStringToXMLValue(f->Name()));
    if (f->Size() != tf->Size()) s += Quoted("Font.Size", IntToStr(f->Size()));
    if (f->Color() != tf->Color()) s += Quoted("Font.Color", IntToStr(f->Color()));
    // The set of styles goes out as the number of its bit mask.
    if (f->Style() != tf->Style()) s += Quoted("Font.Style", IntToStr(f->Style().Mask()));
    if (f->Charset() != tf->Charset()) s += Quoted("Font.Charset", IntToStr(f->Charset()));
  }
  if (FParentFont != t->FParentFont) s += Quoted("ParentFont", FParentFont ? "1" : "0");
  if (Tag() != t->Tag()) s += Quoted("Tag", IntToStr(Tag()));
  return s;
}

String TfrxComponent::FullDifferenceText(TfrxComponent* ATemplate) {
  TStringStream stream;
  TfrxXMLSerializer xs(&stream);
  xs.SetRootComponent(GetReport());
  xs.WriteComponent(this);
  const String& line = stream.DataString();
  size_t blank = line.find(' ');
  // Keeps the attributes alone: all after the first blank, less the two characters that close the
  // element. In a line of 10 characters with its first blank at index 2, that is 5 characters from
  // index 3. A line without a blank has no attributes.
  String s = blank == String::npos ? String() : line.substr(blank + 1, line.size() - blank - 1 - 2);
  if (ATemplate) s += " " + BaseDifferenceText(ATemplate);
  return s;
}

// Places the views among the children as their Align asks, in three passes: left edges going
// right, then right edges and widths going back, then what depends on this object's size alone.
// The order counts: a baWidth view gets its Left in the first pass, and the second reckons its
// Width from that Left.
void TfrxComponent::AlignChildren() {
  struct TEntry {
    String Key;
    TfrxComponent* View;
    TfrxAlign Align;
  };
  // Align is read through the type information, so a class that does not publish it counts as
  // baNone.
  auto alignOf = [](TfrxComponent* c) {
    const TPropInfo* p = GetPropInfo(c, "Align");
    return p && p->GetOrd ? TfrxAlign(p->GetOrd(c)) : baNone;
  };
  std::vector<TEntry> list;
  bool aligned = false, sided = false;
  for (Integer i = 0; i < FObjects.Count(); ++i) {
    auto* c = static_cast<TfrxComponent*>(FObjects[i]);
    if (!frxIs<TfrxView>(c)) continue;
    const TfrxAlign align = alignOf(c);
    aligned = aligned || align != baNone;
    sided = sided || align == baLeft || align == baRight || align == baWidth;
    // Views without an alignment are listed too, since others may be placed against them.
    list.push_back({String(), c, align});
  }
  // Most bands align nothing: every page rebuilt for printing comes here.
  if (!aligned) return;
  // Views placed against their neighbours are taken from left to right.
  if (sided) {
    for (TEntry& e : list) {
      TfrxComponent* c = e.View;
      // The keys are compared as text, so the number is padded to nine places: 5.00 with its five
      // blanks sorts before 100.00 with three, where unpadded text would put 100.00 first. The
      // leading 1 sorts positions from zero up after the negative ones.
      e.Key = c->Left() >= 0 ? "1" + Format("%9.2f", {c->Left()}) : "0" + Format("%9.2f", {-c->Left()});
    }
    // Stable, so that views with the same key keep the order they have in FObjects.
    std::stable_sort(list.begin(), list.end(), [](const TEntry& a, const TEntry& b) { return a.Key < b.Key; });
  }

  const Integer count = Integer(list.size());
  // Finds the nearest view in the list that shares some height with view i. The index goes down by
  // step, so 1 searches towards the start of the list, to the left, and -1 towards its end. Null
  // means the parent's edge is the limit.
  auto neighbour = [&](Integer i, Integer step) -> TfrxComponent* {
    TfrxComponent* v = list[i].View;
    for (Integer j = i; j >= 0 && j < count; j -= step) {
      TfrxComponent* c = list[j].View;
      if (c == v) continue;
      // Views that merely touch are not side by side: one from 0 to 20 and one that starts at 20
      // pass each other by, with 1e-4 allowed for rounding.
      if (c->AbsTop() >= v->AbsTop() + v->Height() - 1e-4 || v->AbsTop() >= c->AbsTop() + c->Height() - 1e-4)
        continue;
      // A view stretched between two others takes as its left neighbour none that starts further
      // right than itself, and as its right neighbour none that ends further left.
      if (list[i].Align == baWidth) {
        if (step == 1 && c->Left() > v->Left()) continue;
        if (step == -1 && v->Left() + v->Width() > c->Left() + c->Width()) continue;
      }
      return c;
    }
    return nullptr;
  };

  for (Integer i = 0; i < count; ++i) {
    if (list[i].Align != baLeft && list[i].Align != baWidth) continue;
    TfrxComponent* nb = neighbour(i, 1);
    // Starts where the neighbour ends: one at 10 that is 50 wide puts this view at 60, and no
    // neighbour puts it at 0. Neighbours earlier in the list have been moved already.
    list[i].View->SetLeft(nb ? nb->Left() + nb->Width() : 0);
  }
  // Backwards, so that the neighbour on the right has its final place before a view is set against
  // it.
  for (Integer i = count - 1; i >= 0; --i) {
    TfrxComponent* v = list[i].View;
    if (list[i].Align == baRight) {
      TfrxComponent* nb = neighbour(i, -1);
      // Ends where the neighbour begins or at the parent's width: in a parent 200 wide a view of
      // 50 with no neighbour goes to 150.
      v->SetLeft((nb ? nb->Left() : Width()) - v->Width());
    } else if (list[i].Align == baWidth) {
      TfrxComponent* nb = neighbour(i, -1);
      v->SetWidth((nb ? nb->Left() : Width()) - v->Left());
    }
  }
  for (const TEntry& e : list) {
    TfrxComponent* c = e.View;
    switch (e.Align) {
      // Equal margins: a view of 50 in a parent 200 wide gets a left of 75.
      case baCenter: c->SetLeft((Width() - c->Width()) / 2); break;
      case baBottom: c->SetTop(Height() - c->Height()); break;
      case baClient: c->SetBounds(0, 0, Width(), Height()); break;
      default: break;
    }
  }
}

// ---------------------------------------------------------------------------
// TfrxReportComponent

TOVANI_PUBLISHED(TfrxReportComponent) {
  Property("Description", &TfrxReportComponent::Description, &TfrxReportComponent::SetDescription);
}

TfrxReportComponent::TfrxReportComponent(TComponent* AOwner) : TfrxComponent(AOwner) {}
TfrxReportComponent::~TfrxReportComponent() = default;

// Right and Bottom hold the width and the height here, not the edges; AfterPrint reads them back
// in that sense. What printing does to the bounds in between is undone there.
void TfrxReportComponent::BeforePrint() { OriginalRect() = TfrxFloatRect{Left(), Top(), Width(), Height()}; }

void TfrxReportComponent::AfterPrint() {
  const TfrxFloatRect& r = OriginalRect();
  SetBounds(r.Left, r.Top, r.Right, r.Bottom);
}

// Here Right and Bottom are true edges, unlike in OriginalRect.
TfrxFloatRect TfrxReportComponent::GetAbsBounds() {
  return TfrxFloatRect{AbsLeft(), AbsTop(), AbsLeft() + Width(), AbsTop() + Height()};
}

// ---------------------------------------------------------------------------
// TfrxDialogComponent

TOVANI_PUBLISHED(TfrxDialogComponent) {}

TfrxDialogComponent::TfrxDialogComponent(TComponent* AOwner) : TfrxReportComponent(AOwner) {
  SetfrComponentStyle(frComponentStyle() - csPreviewVisible);
  SetWidth(28);
  SetHeight(28);
}

// The wrapped component is owned by this object and goes with it.
TfrxDialogComponent::~TfrxDialogComponent() { delete FComponent; }

// Takes ownership of v and deletes the one held before. The test for the same pointer comes first,
// or the component would be deleted and then kept.
void TfrxDialogComponent::SetComponent(TComponent* v) {
  if (v == FComponent) return;
  delete FComponent;
  FComponent = v;
}

void TfrxDialogComponent::DefineProperties(TFiler* Filer) {
  TfrxReportComponent::DefineProperties(Filer);
  bool inReport = GetReport() != nullptr;
  // The positions are stored as whole numbers, 10.6 as 11, and written only for an object inside a
  // report. Reading goes through the setters, so their restrictions apply.
  Filer->DefineProperty(
      "pLeft", [this](TReader* r) { SetLeft(r->ReadInteger()); },
      [this](TWriter* w) { w->WriteInteger(Int64(std::nearbyint(Left()))); }, inReport);
  Filer->DefineProperty(
      "pTop", [this](TReader* r) { SetTop(r->ReadInteger()); },
      [this](TWriter* w) { w->WriteInteger(Int64(std::nearbyint(Top()))); }, inReport);
}

void TfrxDialogComponent::Draw(TCanvas* Canvas, Extended, Extended, Extended, Extended) {
  // The size is put back at each drawing, so a resized icon does not stay so. The scales and
  // offsets passed in are not used: the box is drawn at its own position.
  SetWidth(28);
  SetHeight(28);
  Integer l = Integer(std::nearbyint(Left())), t = Integer(std::nearbyint(Top()));
  TRect r(l, t, l + 28, t + 28);
  Canvas->Brush()->SetColor(clBtnFace);
  Canvas->Brush()->SetStyle(bsSolid);
  Canvas->FillRect(r);
  RECT rc{r.Left, r.Top, r.Right, r.Bottom};
  DrawEdge(Canvas->Handle(), &rc, EDGE_RAISED, BF_RECT);
  const Integer image = frxObjectRegistry()->ImageIndexOf(ClassType());
  // A class without an image, or an index past the end of the list, leaves the box empty.
  if (TImageList* images = image >= 0 ? frxGetResources()->GetObjectImages() : nullptr)
    if (image < images->Count()) images->Draw(Canvas, r.Left + 6, r.Top + 6, image);
  Canvas->Font()->SetName("Tahoma");
  Canvas->Font()->SetSize(8);
  Canvas->Font()->SetColor(clBlack);
  Canvas->Font()->SetStyle({});
  Canvas->Brush()->SetColor(clWindow);
  Integer w = Canvas->TextWidth(Name());
  // Centred below the box: a name 40 wide starts (28 - 40) / 2 = -6, that is 6 pixels left of it.
  Canvas->TextOut(r.Left + (28 - w) / 2, r.Bottom + 4, Name());
}

// ---------------------------------------------------------------------------
// Frames

TOVANI_PUBLISHED(TfrxFrameLine) {
  Property("Color", &TfrxFrameLine::Color, &TfrxFrameLine::SetColor).Stored(&TfrxFrameLine::IsColorStored);
  Property("Style", &TfrxFrameLine::Style, &TfrxFrameLine::SetStyle).Stored(&TfrxFrameLine::IsStyleStored);
  Property("Width", &TfrxFrameLine::Width, &TfrxFrameLine::SetWidth).Stored(&TfrxFrameLine::IsWidthStored);
}

// FFrame is not copied: the line stays with its own frame and goes on comparing its values with
// that one.
void TfrxFrameLine::Assign(TPersistent* Source) {
  if (Source && Source->Is<TfrxFrameLine>()) {
    auto* l = static_cast<TfrxFrameLine*>(Source);
    FColor = l->FColor;
    FStyle = l->FStyle;
    FWidth = l->FWidth;
  }
}

// A line stores just what differs from its frame, and a line without a frame stores all three
// values.
bool TfrxFrameLine::IsColorStored() const { return !FFrame || FColor != FFrame->Color(); }
bool TfrxFrameLine::IsStyleStored() const { return !FFrame || FStyle != FFrame->Style(); }
bool TfrxFrameLine::IsWidthStored() const { return !FFrame || FWidth != FFrame->Width(); }

TOVANI_PUBLISHED(TfrxFrame) {
  Property("Color", &TfrxFrame::Color, &TfrxFrame::SetColor).Default(0);
  Property("DropShadow", &TfrxFrame::DropShadow, &TfrxFrame::SetDropShadow).Default(false);
  Property("ShadowColor", &TfrxFrame::ShadowColor, &TfrxFrame::SetShadowColor).Default(0);
  Property("ShadowWidth", &TfrxFrame::ShadowWidth, &TfrxFrame::SetShadowWidth)
      .Stored([](TObject* o) { return static_cast<TfrxFrame*>(o)->ShadowWidth() != 4; });
  Property("Style", &TfrxFrame::Style, &TfrxFrame::SetStyle).Default(fsSolid);
  Property("Typ", &TfrxFrame::Typ, &TfrxFrame::SetTyp).Default(TfrxFrameTypes());
  Property("Width", &TfrxFrame::Width, &TfrxFrame::SetWidth)
      .Stored([](TObject* o) { return static_cast<TfrxFrame*>(o)->Width() != 1; });
  // The lines stand after Color, Style and Width, whose setters overwrite all four of them. Read
  // the other way round, a line's own values would be lost.
  Property("LeftLine", &TfrxFrame::LeftLine, &TfrxFrame::SetLeftLine);
  Property("TopLine", &TfrxFrame::TopLine, &TfrxFrame::SetTopLine);
  Property("RightLine", &TfrxFrame::RightLine, &TfrxFrame::SetRightLine);
  Property("BottomLine", &TfrxFrame::BottomLine, &TfrxFrame::SetBottomLine);
}

TfrxFrame::TfrxFrame()
    : FLeftLine(std::make_unique<TfrxFrameLine>(this)),
      FTopLine(std::make_unique<TfrxFrameLine>(this)),
      FRightLine(std::make_unique<TfrxFrameLine>(this)),
      FBottomLine(std::make_unique<TfrxFrameLine>(this)) {}

TfrxFrame::~TfrxFrame() = default;

// Overwrites the colour of each line, so a caller who wants one line different sets the frame
// first. SetStyle and SetWidth do the same with theirs.
void TfrxFrame::SetColor(TColor v) {
  FColor = v;
  for (auto* l : {FLeftLine.get(), FTopLine.get(), FRightLine.get(), FBottomLine.get()}) l->SetColor(v);
}

void TfrxFrame::SetStyle(TfrxFrameStyle v) {
  FStyle = v;
  for (auto* l : {FLeftLine.get(), FTopLine.get(), FRightLine.get(), FBottomLine.get()}) l->SetStyle(v);
}

void TfrxFrame::SetWidth(Extended v) {
  FWidth = v;
  for (auto* l : {FLeftLine.get(), FTopLine.get(), FRightLine.get(), FBottomLine.get()}) l->SetWidth(v);
}

void TfrxFrame::Assign(TPersistent* Source) {
  if (!Source || !Source->Is<TfrxFrame>()) return;
  auto* f = static_cast<TfrxFrame*>(Source);
  // The fields are copied directly, not through the setters, which would spread the frame's values
  // over the lines; these bring their own below.
  FColor = f->FColor;
  FDropShadow = f->FDropShadow;
  FShadowColor = f->FShadowColor;
  FShadowWidth = f->FShadowWidth;
  FStyle = f->FStyle;
  FTyp = f->FTyp;
  FWidth = f->FWidth;
  FLeftLine->Assign(f->FLeftLine.get());
  FTopLine->Assign(f->FTopLine.get());
  FRightLine->Assign(f->FRightLine.get());
  FBottomLine->Assign(f->FBottomLine.get());
}

// ---------------------------------------------------------------------------
// Options

TOVANI_PUBLISHED(TfrxEngineOptions) {
  Property("ConvertNulls", &TfrxEngineOptions::ConvertNulls).Default(true);
  Property("DoublePass", &TfrxEngineOptions::DoublePass).Default(false);
  Property("MaxMemSize", &TfrxEngineOptions::MaxMemSize).Default(10);
  Property("PrintIfEmpty", &TfrxEngineOptions::PrintIfEmpty).Default(true);
  Property("SilentMode", &TfrxEngineOptions::SilentMode, &TfrxEngineOptions::SetSilentMode).Default(false);
  Property("NewSilentMode", &TfrxEngineOptions::NewSilentMode).Default(simMessageBoxes);
  Property("TempDir", &TfrxEngineOptions::TempDir);
  Property("UseFileCache", &TfrxEngineOptions::UseFileCache).Default(false);
}

TfrxEngineOptions::TfrxEngineOptions() = default;

void TfrxEngineOptions::Assign(TPersistent* Source) {
  if (!Source || !Source->Is<TfrxEngineOptions>()) return;
  auto* o = static_cast<TfrxEngineOptions*>(Source);
  // EnableThreadSafe is neither copied here nor published, so it keeps the value it has in this
  // object.
  ConvertNulls = o->ConvertNulls;
  DoublePass = o->DoublePass;
  MaxMemSize = o->MaxMemSize;
  PrintIfEmpty = o->PrintIfEmpty;
  NewSilentMode = o->NewSilentMode;
  TempDir = o->TempDir;
  UseFileCache = o->UseFileCache;
}

// Puts back just these two; the other options keep their values.
void TfrxEngineOptions::Clear() {
  ConvertNulls = true;
  DoublePass = false;
}

TOVANI_PUBLISHED(TfrxPreviewOptions) {
  Property("AllowEdit", &TfrxPreviewOptions::AllowEdit).Default(true);
  Property("Buttons", &TfrxPreviewOptions::Buttons).Default(frxDefaultPreviewButtons);
  Property("DoubleBuffered", &TfrxPreviewOptions::DoubleBuffered).Default(true);
  Property("Maximized", &TfrxPreviewOptions::Maximized).Default(true);
  Property("MDIChild", &TfrxPreviewOptions::MDIChild).Default(false);
  Property("Modal", &TfrxPreviewOptions::Modal).Default(true);
  Property("OutlineExpand", &TfrxPreviewOptions::OutlineExpand).Default(true);
  Property("OutlineVisible", &TfrxPreviewOptions::OutlineVisible).Default(false);
  Property("OutlineWidth", &TfrxPreviewOptions::OutlineWidth).Default(120);
  Property("PagesInCache", &TfrxPreviewOptions::PagesInCache).Default(50);
  Property("ThumbnailVisible", &TfrxPreviewOptions::ThumbnailVisible).Default(false);
  Property("ShowCaptions", &TfrxPreviewOptions::ShowCaptions).Default(false);
  Property("Zoom", &TfrxPreviewOptions::Zoom);
  Property("ZoomMode", &TfrxPreviewOptions::ZoomMode).Default(zmDefault);
  Property("PictureCacheInFile", &TfrxPreviewOptions::PictureCacheInFile).Default(false);
}

TfrxPreviewOptions::TfrxPreviewOptions() = default;

void TfrxPreviewOptions::Assign(TPersistent* Source) {
  if (!Source || !Source->Is<TfrxPreviewOptions>()) return;
  auto* o = static_cast<TfrxPreviewOptions*>(Source);
  AllowEdit = o->AllowEdit;
  Buttons = o->Buttons;
  DoubleBuffered = o->DoubleBuffered;
  Maximized = o->Maximized;
  MDIChild = o->MDIChild;
  Modal = o->Modal;
  OutlineExpand = o->OutlineExpand;
  OutlineVisible = o->OutlineVisible;
  OutlineWidth = o->OutlineWidth;
  PagesInCache = o->PagesInCache;
  ThumbnailVisible = o->ThumbnailVisible;
  ShowCaptions = o->ShowCaptions;
  Zoom = o->Zoom;
  ZoomMode = o->ZoomMode;
  PictureCacheInFile = o->PictureCacheInFile;
  // Not among the published properties, so it travels by Assign but not by them.
  RTLPreview = o->RTLPreview;
}

// Resets the outline, the thumbnails and the cache. The window's own settings, its buttons and the
// zoom stay as they are.
void TfrxPreviewOptions::Clear() {
  OutlineExpand = true;
  OutlineVisible = false;
  OutlineWidth = 120;
  PagesInCache = 50;
  ThumbnailVisible = false;
}

TOVANI_PUBLISHED(TfrxPrintOptions) {
  Property("Copies", &TfrxPrintOptions::Copies).Default(1);
  Property("Collate", &TfrxPrintOptions::Collate).Default(true);
  Property("PageNumbers", &TfrxPrintOptions::PageNumbers);
  Property("Printer", &TfrxPrintOptions::Printer);
  Property("PrintMode", &TfrxPrintOptions::PrintMode).Default(pmDefault);
  Property("PrintOnSheet", &TfrxPrintOptions::PrintOnSheet).Default(0);
  Property("PrintPages", &TfrxPrintOptions::PrintPages).Default(ppAll);
  Property("Reverse", &TfrxPrintOptions::Reverse).Default(false);
  Property("ShowDialog", &TfrxPrintOptions::ShowDialog).Default(true);
}

// Clear holds the defaults, so a new object and a cleared one are the same.
TfrxPrintOptions::TfrxPrintOptions() { Clear(); }

void TfrxPrintOptions::Assign(TPersistent* Source) {
  if (!Source || !Source->Is<TfrxPrintOptions>()) return;
  auto* o = static_cast<TfrxPrintOptions*>(Source);
  Copies = o->Copies;
  Collate = o->Collate;
  PageNumbers = o->PageNumbers;
  Printer = o->Printer;
  PrintMode = o->PrintMode;
  PrintOnSheet = o->PrintOnSheet;
  PrintPages = o->PrintPages;
  Reverse = o->Reverse;
  ShowDialog = o->ShowDialog;
}

void TfrxPrintOptions::Clear() {
  Copies = 1;
  Collate = true;
  PageNumbers.clear();
  // The default printer goes by the text of a resource, not by an empty name.
  Printer = frxGetResources()->Get("prDefault");
  PrintMode = pmDefault;
  PrintOnSheet = 0;
  PrintPages = ppAll;
  Reverse = false;
  ShowDialog = true;
  PagesOnSheet = 0;
}

TOVANI_PUBLISHED(TfrxReportOptions) {
  Property("Author", &TfrxReportOptions::Author);
  Property("Compressed", &TfrxReportOptions::Compressed).Default(false);
  Property("ConnectionName", &TfrxReportOptions::ConnectionName);
  Property("CreateDate", &TfrxReportOptions::CreateDate);
  Property("Description", &TfrxReportOptions::Description, &TfrxReportOptions::SetDescription);
  Property("InitString", &TfrxReportOptions::InitString);
  Property("Name", &TfrxReportOptions::Name);
  Property("LastChange", &TfrxReportOptions::LastChange);
  Property("Password", &TfrxReportOptions::Password);
  Property("Picture", &TfrxReportOptions::Picture, &TfrxReportOptions::SetPicture);
  Property("VersionBuild", &TfrxReportOptions::VersionBuild);
  Property("VersionMajor", &TfrxReportOptions::VersionMajor);
  Property("VersionMinor", &TfrxReportOptions::VersionMinor);
  Property("VersionRelease", &TfrxReportOptions::VersionRelease);
}

TfrxReportOptions::TfrxReportOptions()
    : FDescription(std::make_unique<TStringList>()), FPicture(std::make_unique<TPicture>()) {
  Clear();
}

TfrxReportOptions::~TfrxReportOptions() = default;

TStrings* TfrxReportOptions::Description() const { return FDescription.get(); }
void TfrxReportOptions::SetDescription(TStrings* v) { FDescription->Assign(v); }
void TfrxReportOptions::SetPicture(TPicture* v) { FPicture->Assign(v); }

void TfrxReportOptions::Assign(TPersistent* Source) {
  if (!Source || !Source->Is<TfrxReportOptions>()) return;
  auto* o = static_cast<TfrxReportOptions*>(Source);
  Author = o->Author;
  Compressed = o->Compressed;
  ConnectionName = o->ConnectionName;
  CreateDate = o->CreateDate;
  FDescription->Assign(o->FDescription.get());
  InitString = o->InitString;
  LastChange = o->LastChange;
  Name = o->Name;
  Password = o->Password;
  FPicture->Assign(o->FPicture.get());
  VersionBuild = o->VersionBuild;
  VersionMajor = o->VersionMajor;
  VersionMinor = o->VersionMinor;
  VersionRelease = o->VersionRelease;
}

void TfrxReportOptions::Clear() {
  // With Info set, the fields that describe the report survive a Clear; the connection, the name
  // and the passwords below go in either case.
  if (!Info) {
    Author.clear();
    Compressed = false;
    CreateDate = Now();
    FDescription->Clear();
    LastChange = Now();
    FPicture->Assign(nullptr);
    VersionBuild.clear();
    VersionMajor.clear();
    VersionMinor.clear();
    VersionRelease.clear();
  }
  ConnectionName.clear();
  InitString.clear();
  Name.clear();
  Password.clear();
  // Goes with the password, so that one accepted for the former report is not remembered for the
  // next.
  PrevPassword.clear();
}

// A report without a password passes at once, and so does one whose password has been accepted
// before: PrevPassword keeps it, so the user is asked once until it changes.
bool TfrxReportOptions::CheckPassword() {
  if (Password.empty() || Password == PrevPassword) return true;
  // In thread-safe mode no question is put to the user, so a password not accepted before fails.
  bool threadSafe = Report && Report->EngineOptions()->EnableThreadSafe;
  String typed;
  bool accepted = false;
  // The prompt is preferred to the query when both are set. It is given a test to try entries
  // with, but what it returns is compared once more here.
  if (!threadSafe && frxPasswordPrompt)
    accepted = frxPasswordPrompt(typed, [this](const String& s) { return s == Password; }) && typed == Password;
  else if (!threadSafe && frxPasswordQuery)
    accepted = frxPasswordQuery(typed) && typed == Password;
  if (accepted) {
    PrevPassword = Password;
    return true;
  }
  // Without a report the result alone tells of the failure.
  if (Report) {
    Report->Errors()->Add(frxGetResources()->Get("Invalid password"));
    frxReportError(Report, frxGetResources()->Get("clErrors") + "\r\n" + Report->Errors()->Text());
  }
  return false;
}

// ---------------------------------------------------------------------------
// Styles

TOVANI_PUBLISHED(TfrxStyleItem) {
  Property("Name", &TfrxStyleItem::Name, &TfrxStyleItem::SetName);
  Property("Color", &TfrxStyleItem::Color, &TfrxStyleItem::SetColor);
  Property("Font", &TfrxStyleItem::Font, &TfrxStyleItem::SetFont);
  Property("Frame", &TfrxStyleItem::Frame, &TfrxStyleItem::SetFrame);
}

TfrxStyleItem::TfrxStyleItem(TCollection* ACollection)
    : TCollectionItem(ACollection),
      FColor(clNone),
      FFont(std::make_unique<TFont>()),
      FFrame(std::make_unique<TfrxFrame>()) {
  InitReportFont(FFont.get());
}

TfrxStyleItem::~TfrxStyleItem() = default;

void TfrxStyleItem::SetFont(TFont* v) { FFont->Assign(v); }

void TfrxStyleItem::SetName(const String& Value) {
  // Names are unique within the collection, ignoring case; an item in no collection takes any
  // name. The test comes before the change, so a refused name leaves the old one.
  if (TCollection* c = Collection())
    for (Integer i = 0; i < c->Count(); ++i) {
      auto* other = static_cast<TfrxStyleItem*>(c->Items(i));
      if (other != this && AnsiSameText(other->FName, Value)) throw Exception("样式名称重复: '" + Value + "'");
    }
  FName = Value;
}

void TfrxStyleItem::Assign(TPersistent* Source) {
  if (!Source || !Source->Is<TfrxStyleItem>()) return;
  auto* s = static_cast<TfrxStyleItem*>(Source);
  // Set directly, without SetName's test: a copy within one collection shares its source's name,
  // and Find returns the first of the two.
  FName = s->FName;
  FColor = s->FColor;
  FFont->Assign(s->FFont.get());
  FFrame->Assign(s->FFrame.get());
}

TfrxStyles::TfrxStyles(TfrxReport* AReport) : TCollection(TfrxStyleItem::StaticClass()), FReport(AReport) {}

TfrxStyleItem* TfrxStyles::Find(const String& AName) const {
  for (Integer i = 0; i < Count(); ++i)
    if (AnsiSameText(Items(i)->Name(), AName)) return Items(i);
  return nullptr;
}

void TfrxStyles::GetList(TStrings* List) const {
  List->Clear();
  for (Integer i = 0; i < Count(); ++i) List->Add(Items(i)->Name());
}

// Gives each memo its own style name again, so that its setter runs against the styles as they are
// now. A name that is no longer found is emptied. Without a report there is nothing to do.
void TfrxStyles::Apply() {
  if (!FReport) return;
  TList* all = FReport->AllObjects();
  // Gathered first, because the list of AllObjects is refilled if a setter causes another call to
  // it.
  std::vector<TfrxComponent*> memos;
  for (Integer i = 0; i < all->Count(); ++i) {
    auto* c = static_cast<TfrxComponent*>(all->Items(i));
    if (frxIs<TfrxCustomMemoView>(c)) memos.push_back(c);
  }
  for (TfrxComponent* memo : memos) {
    const TPropInfo* p = GetPropInfo(memo, "Style");
    if (!p || p->Kind() != tkString || !p->HasSetter()) continue;
    String style = GetStrProp(memo, p);
    SetStrProp(memo, p, Find(style) ? style : String());
  }
}

void TfrxStyles::SaveToXMLItem(TfrxXMLItem* Item) {
  // No stream is needed: the serializer is used only to turn an item's properties into attributes,
  // and in LoadFromXMLItem back again.
  TfrxXMLSerializer xs(nullptr);
  xs.SetRootComponent(FReport);
  Item->SetName("style");
  // The name as every string of a report file is written: in code page 936,
  // a reference for each character it lacks.
  Item->SetAttrText("Name=\"" + frxStringToXMLValue(FName) + "\"");
  for (Integer i = 0; i < Count(); ++i) {
    TfrxXMLItem* node = Item->Add();
    node->SetName("item");
    node->SetAttrText(xs.ObjectToAttributes(Items(i)));
  }
}

void TfrxStyles::LoadFromXMLItem(TfrxXMLItem* Item, bool OldFormat) {
  Clear();
  TfrxXMLSerializer xs(nullptr);
  xs.SetRootComponent(FReport);
  // Set before any item is read, since it applies to the strings in their attributes.
  xs.LegacyStrings = OldFormat;
  // Legacy files hold the name in their code page: convert before resolving references.
  FName = OldFormat ? frxUnescapeXMLText(GbkToUtf8(Item->GetRawProp("Name"))) : Item->GetProp("Name");
  for (Integer i = 0; i < Item->Count(); ++i) {
    TfrxXMLItem* node = Item->Items(i);
    // The item is added empty and then filled from its attributes; nodes of any other name are
    // passed over.
    if (SameText(node->Name(), "item")) xs.AttributesToObject(node->AttrText(), Add());
  }
  // The memos of the report pick up the loaded styles, and names the new set lacks are emptied.
  Apply();
}

void TfrxStyles::SaveToStream(TStream* Stream) {
  TfrxXMLDocument doc;
  doc.SetIndented(true);
  SaveToXMLItem(doc.Root());
  doc.SaveToStream(Stream);
}

void TfrxStyles::SaveToFile(const String& FileName) {
  TFileStream f(FileName, fmCreate);
  SaveToStream(&f);
}

void TfrxStyles::LoadFromStream(TStream* Stream) {
  // Comes before the root is looked at, so a document that holds no styles leaves the collection
  // empty and raises no error of its own.
  Clear();
  TfrxXMLDocument doc;
  doc.LoadFromStream(Stream);
  if (SameText(doc.Root()->Name(), "style")) LoadFromXMLItem(doc.Root(), doc.LegacyVersion());
}

void TfrxStyles::LoadFromFile(const String& FileName) {
  // Others may read the file meanwhile but not write to it.
  TFileStream f(FileName, fmOpenRead | fmShareDenyWrite);
  LoadFromStream(&f);
}

