/*
 * Implements the ownership tree of components, the ordered collections, and the lookups that turn
 * a class or root name into a class or object. An owner holds its components in a list and keeps a
 * name index beside it; inserting, removing, renaming and reordering each update both, since
 * FindComponent trusts the index alone. Deletion runs through the same paths: a dying component
 * tells its linked listeners, destroys what it owns, then leaves its owner. Collections follow a
 * similar pattern, with items joining and leaving through InsertItem and RemoveItem, and an update
 * counter that merges many changes into one Update call. The registries are process-wide lists
 * with no locking of their own.
 */
#include "Classes.h"
#include "Utf8.h"
#include "Streaming.h"
#include "TypInfo.h"
#include <algorithm>
#include <unordered_map>

TOVANI_IMPLEMENT_ENUM_INFO(TAlignment, "taLeftJustify", "taRightJustify", "taCenter")

namespace {

// Folds ASCII letters alone, so bytes of multi-byte UTF-8 characters must match exactly. The
// folding has to stay the same as in NameKey: the name index is searched by key while the
// component lists are scanned with this function, and a difference would make the two disagree.
bool SameName(const String& a, const String& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    unsigned char x = a[i], y = b[i];
    if (x >= 'a' && x <= 'z') x -= 32;
    if (y >= 'a' && y <= 'z') y -= 32;
    if (x != y) return false;
  }
  return true;
}

// The key of a name in an owner's name index: names compare without regard
// to the case of ASCII letters.
String NameKey(const String& name) {
  String k = name;
  for (char& ch : k)
    if (ch >= 'a' && ch <= 'z') ch = char(ch - 32);
  return k;
}

[[noreturn]] void IndexError(Integer index) {
  throw EListError("List index out of bounds (" + std::to_string(index) + ")");
}

// A class sits in at most one of the two lists: registering takes it out of Hidden, unregistering
// takes it out of Registered and puts it in Hidden.
struct TStreamRegistry {
  std::vector<TClass> Registered;
  std::vector<TClass> Hidden;
};
TStreamRegistry& StreamRegistry() {
  // Built on first use, so that a registration made during static initialisation of another source
  // file finds the lists ready.
  static TStreamRegistry r;
  return r;
}

std::vector<TFindGlobalComponent>& GlobalProcs() {
  static std::vector<TFindGlobalComponent> procs;
  return procs;
}
std::vector<TComponent*>& GlobalRoots() {
  static std::vector<TComponent*> roots;
  return roots;
}

}  // namespace

// ---------------------------------------------------------------------------
// Class registry

void RegisterClass(TClass cls) {
  if (!cls) return;
  auto& r = StreamRegistry();
  // Registering lifts an earlier UnRegisterClass; otherwise the class would be listed as
  // registered and hidden at once.
  r.Hidden.erase(std::remove(r.Hidden.begin(), r.Hidden.end(), cls), r.Hidden.end());
  if (std::find(r.Registered.begin(), r.Registered.end(), cls) == r.Registered.end())
    r.Registered.push_back(cls);
  RegisterClassInfo(cls);
}

void RegisterClasses(std::initializer_list<TClass> classes) {
  for (TClass c : classes) RegisterClass(c);
}

void UnRegisterClass(TClass cls) {
  auto& r = StreamRegistry();
  r.Registered.erase(std::remove(r.Registered.begin(), r.Registered.end(), cls), r.Registered.end());
  if (std::find(r.Hidden.begin(), r.Hidden.end(), cls) == r.Hidden.end()) r.Hidden.push_back(cls);
}

TClass GetClass(const String& name) {
  auto& r = StreamRegistry();
  // Explicit registrations come first and in order, so the earliest one wins when two classes
  // share a name.
  for (TClass c : r.Registered)
    if (SameName(c->Name, name)) return c;
  TClass c = FindClassInfo(name);
  if (!c || !c->Factory) return nullptr;
  // FindClassInfo still knows a class after UnRegisterClass, so without this test the fallback
  // would bring it back.
  if (std::find(r.Hidden.begin(), r.Hidden.end(), c) != r.Hidden.end()) return nullptr;
  return c;
}

TClass FindClass(const String& name) {
  TClass c = GetClass(name);
  if (!c) throw EClassNotFound("Class " + Utf8Escaped(name) + " not found");
  return c;
}

bool IsValidIdent(const String& ident, bool allowDots) {
  if (ident.empty()) return false;
  auto alpha = [](unsigned char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; };
  auto digit = [](unsigned char c) { return c >= '0' && c <= '9'; };
  if (!alpha((unsigned char)ident[0])) return false;
  for (size_t i = 1; i < ident.size(); ++i) {
    unsigned char c = ident[i];
    if (alpha(c) || digit(c)) continue;
    // A dot needs a character on each side and no dot before it: "Form1.Edit1" passes, "A..B"
    // stops at the second dot and "A." at its last character.
    if (allowDots && c == '.' && ident[i - 1] != '.' && i + 1 < ident.size()) continue;
    return false;
  }
  return true;
}

namespace {
TExceptionHandlerProc& ApplicationHandleExceptionProc() {
  static TExceptionHandlerProc proc;
  return proc;
}
}  // namespace

// Replaces the earlier handler; an empty function takes it away, after which
// ApplicationHandleException answers false.
void SetApplicationHandleException(TExceptionHandlerProc proc) { ApplicationHandleExceptionProc() = std::move(proc); }

bool ApplicationHandleException(TObject* Sender) {
  const TExceptionHandlerProc& proc = ApplicationHandleExceptionProc();
  if (!proc) return false;
  proc(Sender);
  return true;
}

void RegisterFindGlobalComponentProc(TFindGlobalComponent proc) { GlobalProcs().push_back(std::move(proc)); }
void UnregisterFindGlobalComponentProcs() { GlobalProcs().clear(); }

TComponent* FindGlobalComponent(const String& name) {
  // Registered roots take precedence over the lookup procedures, which are then asked in the order
  // they were added until one gives a non-null answer.
  for (TComponent* c : GlobalRoots())
    if (SameName(c->Name(), name)) return c;
  for (auto& p : GlobalProcs())
    if (TComponent* c = p(name)) return c;
  return nullptr;
}

void RegisterGlobalRoot(TComponent* root) {
  auto& r = GlobalRoots();
  // A root is listed once however often it registers, and unregistering an unlisted one does
  // nothing, which lets the TComponent destructor unregister without asking.
  if (root && std::find(r.begin(), r.end(), root) == r.end()) r.push_back(root);
}

void UnregisterGlobalRoot(TComponent* root) {
  auto& r = GlobalRoots();
  r.erase(std::remove(r.begin(), r.end(), root), r.end());
}

// ---------------------------------------------------------------------------
// TComponent

TOVANI_IMPLEMENT_CLASS_FACTORY(TComponent, TPersistent)

TOVANI_PUBLISHED(TComponent) {
  Property("Name", &TComponent::Name, &TComponent::SetName).Stored(false);
  Property("Tag", &TComponent::Tag, &TComponent::SetTag).Default(0);
}

void TComponent::DefineProperties(TFiler* Filer) {
  TPersistent::DefineProperties(Filer);
  // Controls have Left and Top of their own (published properties are read
  // first), so these only reach components without a place on the form.
  auto low = [this] { return Integer(int16_t(FDesignInfo & 0xFFFF)); };
  // The shift is done unsigned and the 16-bit cast restores the sign. Left -8 and Top 16 are
  // packed as 0x0010FFF8: the low half 0xFFF8 reads back as -8, the high half 0x0010 as 16.
  auto high = [this] { return Integer(int16_t(uint32_t(FDesignInfo) >> 16)); };
  bool hasData = FDesignInfo != 0;
  // Each reader replaces its own half and packs the other back in unchanged, so Left and Top may
  // arrive in either order. Both entries share hasData, which is false only when both halves are
  // zero.
  Filer->DefineProperty(
      "Left", [this, high](TReader* r) { FDesignInfo = Integer((uint32_t(uint16_t(high())) << 16) | uint16_t(r->ReadInteger())); },
      [low](TWriter* w) { w->WriteInteger(low()); }, hasData);
  Filer->DefineProperty(
      "Top", [this, low](TReader* r) { FDesignInfo = Integer((uint32_t(uint16_t(r->ReadInteger())) << 16) | uint16_t(low())); },
      [high](TWriter* w) { w->WriteInteger(high()); }, hasData);
}

// Maps each name key to the first owned component of that name (names are
// unique within an owner, unless a class's rename check lets two through).
struct TComponent::TNameIndex {
  // The pointers do not own anything; an entry has to go, or move to another component, before its
  // component is deleted.
  std::unordered_map<String, TComponent*> Map;
  // Whether two owned components ever shared a name: only then does taking
  // one out need a look for another of that name.
  bool Shared = false;
};

void TComponent::IndexName(TComponent* AComponent) {
  // Unnamed components are never indexed, so an owner may hold many of them. A named one must
  // already be in FComponents when this is called, because a clash is settled by which of the two
  // comes first in that list.
  if (AComponent->FName.empty()) return;
  if (!FNameIndex) FNameIndex = std::make_unique<TNameIndex>();
  String key = NameKey(AComponent->FName);
  auto it = FNameIndex->Map.find(key);
  if (it == FNameIndex->Map.end()) {
    FNameIndex->Map.emplace(std::move(key), AComponent);
    return;
  }
  if (it->second == AComponent) return;
  // Another component of the same name: the first in the list stays found.
  FNameIndex->Shared = true;
  for (TComponent* c : FComponents)
    if (c == it->second || c == AComponent) {
      it->second = c;
      return;
    }
}

// The name is passed separately because SetName calls this after FName has changed. In that case
// AComponent is still in FComponents, hence the test that skips it; when Remove calls, it has
// already left the list.
void TComponent::UnindexName(TComponent* AComponent, const String& Name) {
  if (Name.empty() || !FNameIndex) return;
  auto it = FNameIndex->Map.find(NameKey(Name));
  // If the entry belongs to another component of the same name, the one leaving was not the one
  // being found and the index stays right.
  if (it == FNameIndex->Map.end() || it->second != AComponent) return;
  if (FNameIndex->Shared)
    for (TComponent* c : FComponents)
      if (c != AComponent && SameName(c->FName, Name)) {
        it->second = c;
        return;
      }
  FNameIndex->Map.erase(it);
}

TComponent::TComponent(TComponent* AOwner) {
  // Insertion happens while only the TComponent part exists: the name is still empty, virtual
  // calls on the new object reach the base versions, and an owner's opInsert handler must not
  // expect the derived class yet.
  if (AOwner) AOwner->InsertComponent(this);
}

TComponent::~TComponent() {
  // Marks the whole owned tree before the first notification goes out, so listeners can see
  // csDestroying. Listeners are told before DestroyComponents, while the owned components still
  // exist.
  Destroying();
  // Tell everyone who asked; each answer removes itself from the list.
  while (!FFreeNotifies.empty()) {
    TComponent* other = FFreeNotifies.back();
    other->Notification(this, opRemove);
    // The base Notification unlinks both sides; make sure of it even when an
    // override did not call it.
    FFreeNotifies.erase(std::remove(FFreeNotifies.begin(), FFreeNotifies.end(), other), FFreeNotifies.end());
    auto& theirs = other->FFreeNotifies;
    theirs.erase(std::remove(theirs.begin(), theirs.end(), this), theirs.end());
  }
  DestroyComponents();
  // Reached with an owner only when the component is deleted directly; DestroyComponents clears
  // FOwner before it deletes.
  if (FOwner) FOwner->RemoveComponent(this);
  UnregisterGlobalRoot(this);
}

TComponent* TComponent::Components(Integer Index) const {
  if (Index < 0 || Index >= ComponentCount()) IndexError(Index);
  return FComponents[size_t(Index)];
}

Integer TComponent::ComponentIndex() const {
  if (!FOwner) return -1;
  auto& l = FOwner->FComponents;
  auto it = std::find(l.begin(), l.end(), this);
  return it == l.end() ? -1 : Integer(it - l.begin());
}

void TComponent::SetComponentIndex(Integer Value) {
  if (!FOwner) return;
  Integer cur = ComponentIndex();
  if (cur < 0) return;
  auto& l = FOwner->FComponents;
  Integer count = Integer(l.size());
  // Out-of-range positions are clamped, not refused: among three components, 7 becomes 2 and -1
  // becomes 0.
  if (Value < 0) Value = 0;
  if (Value >= count) Value = count - 1;
  if (Value == cur) return;
  // Value is the final position, counted after the component is taken out: moving A to 2 in A, B,
  // C gives B, C and then B, C, A.
  l.erase(l.begin() + cur);
  l.insert(l.begin() + Value, this);
  // With a shared name the first in the list is the one found, so a move can change the answer.
  // The entry is dropped and rebuilt from the new order.
  if (!FName.empty() && FOwner->FNameIndex) {
    FOwner->FNameIndex->Map.erase(NameKey(FName));
    for (TComponent* c : l)
      if (SameName(c->FName, FName)) FOwner->IndexName(c);
  }
}

void TComponent::SetName(const String& NewName) {
  // The comparison is exact, so a change of letter case alone still goes through; ValidateRename
  // accepts it because it compares without case.
  if (FName == NewName) return;
  if (!NewName.empty() && !IsValidIdent(NewName))
    throw EComponentError("'" + Utf8Escaped(NewName) + "' is not a valid component name");
  // The owner checks the name because it knows the siblings. A throw here comes before any change,
  // leaving name and index as they were.
  if (FOwner)
    FOwner->ValidateRename(this, FName, NewName);
  else
    ValidateRename(nullptr, FName, NewName);
  // ChangeName is virtual and may store something other than NewName, so the index is updated from
  // what FName really holds afterwards. The copy is needed to find the old entry.
  String old = FName;
  ChangeName(NewName);
  if (FOwner && FName != old) {
    FOwner->UnindexName(this, old);
    FOwner->IndexName(this);
  }
}

TComponent* TComponent::FindComponent(const String& AName) const {
  if (AName.empty() || !FNameIndex) return nullptr;
  auto it = FNameIndex->Map.find(NameKey(AName));
  return it == FNameIndex->Map.end() ? nullptr : it->second;
}

void TComponent::ValidateRename(TComponent* AComponent, const String& CurName, const String& NewName) {
  // Clearing a name passes, since FindComponent answers null for an empty one.
  if (AComponent && !SameName(CurName, NewName) && AComponent->FOwner == this && FindComponent(NewName))
    throw EComponentError("A component named " + NewName + " already exists");
}

void TComponent::ValidateContainer(TComponent* AComponent) { AComponent->ValidateInsert(this); }

void TComponent::Insert(TComponent* AComponent) {
  // The list comes before the index, because IndexName may have to search FComponents for the
  // newcomer.
  FComponents.push_back(AComponent);
  AComponent->FOwner = this;
  IndexName(AComponent);
}

void TComponent::Remove(TComponent* AComponent) {
  AComponent->FOwner = nullptr;
  // Searched from the end: components are mostly removed last first.
  auto it = std::find(FComponents.rbegin(), FComponents.rend(), AComponent);
  if (it != FComponents.rend()) {
    // A reverse iterator's base() points one element further on, so it is advanced first: for the
    // last element, base() is end() while std::next(it).base() is the element itself.
    FComponents.erase(std::next(it).base());
    UnindexName(AComponent, AComponent->FName);
  }
}

void TComponent::InsertComponent(TComponent* AComponent) {
  if (!AComponent) return;
  if (AComponent->FOwner == this) return;
  if (AComponent->FOwner) AComponent->FOwner->RemoveComponent(AComponent);
  AComponent->ValidateContainer(this);
  // The rename check only looks at components already owned here; a
  // component arriving with a name this owner already has is refused too,
  // so that names stay unique within an owner.
  if (!AComponent->FName.empty() && FindComponent(AComponent->FName))
    throw EComponentError("A component named " + AComponent->FName + " already exists");
  // The component is not owned here yet, so the base check lets it pass; the call gives an
  // override its chance to refuse before anything is inserted.
  ValidateRename(AComponent, String(), AComponent->FName);
  Insert(AComponent);
  if (FComponentState.Contains(csDesigning)) AComponent->SetDesigning(true);
  // Sent after insertion, so handlers find the component in the list, and through the base the
  // newcomer hears of its own arrival too.
  Notification(AComponent, opInsert);
}

void TComponent::RemoveComponent(TComponent* AComponent) {
  if (!AComponent || AComponent->FOwner != this) return;
  // Check and notification both come before Remove, while the component still has its owner and
  // its place in the list.
  ValidateRename(AComponent, AComponent->FName, String());
  Notification(AComponent, opRemove);
  Remove(AComponent);
}

void TComponent::DestroyComponents() {
  // Each component is taken out before it is deleted, which ends the loop and keeps its destructor
  // from calling back into this owner. Only those marked csFreeNotification are announced; the
  // others leave silently, which spares a round through all siblings for each deletion.
  while (!FComponents.empty()) {
    TComponent* instance = FComponents.back();
    if (instance->FComponentState.Contains(csFreeNotification))
      RemoveComponent(instance);
    else
      Remove(instance);
    delete instance;
  }
}

void TComponent::Destroying() {
  if (FComponentState.Contains(csDestroying)) return;
  FComponentState.Include(csDestroying);
  for (TComponent* c : FComponents) c->Destroying();
}

void TComponent::FreeNotification(TComponent* AComponent) {
  if (!AComponent || AComponent == this) return;
  // Components under the same owner need no link, just the flag that makes DestroyComponents
  // announce this one. Otherwise both sides list each other: the call on AComponent calls back
  // here, finds the entry already present and stops.
  if (!FOwner || AComponent->FOwner != FOwner) {
    if (std::find(FFreeNotifies.begin(), FFreeNotifies.end(), AComponent) == FFreeNotifies.end()) {
      FFreeNotifies.push_back(AComponent);
      AComponent->FreeNotification(this);
    }
  }
  FComponentState.Include(csFreeNotification);
}

void TComponent::RemoveFreeNotification(TComponent* AComponent) {
  auto it = std::find(FFreeNotifies.begin(), FFreeNotifies.end(), AComponent);
  if (it == FFreeNotifies.end()) return;
  // Erased before the other side is called, so its call back here finds nothing and the recursion
  // ends.
  FFreeNotifies.erase(it);
  if (AComponent) AComponent->RemoveFreeNotification(this);
}

// On opRemove the link is dropped first, from both sides. The list is walked by index with its
// size read anew each time, because a handler may add or remove components, which would invalidate
// an iterator.
void TComponent::Notification(TComponent* AComponent, TOperation Operation) {
  if (Operation == opRemove && AComponent) RemoveFreeNotification(AComponent);
  // A component still being read from a stream is announced to its owner
  // only: telling every owned component about each one read made reading a
  // form take time growing with the square of its components, and a
  // half-read component offers nothing to act on (Loaded comes when the
  // whole stream is read).
  if (Operation == opInsert && AComponent && AComponent->FComponentState.Contains(csReading)) return;
  // Owned components hear about every insertion and removal in their owner.
  for (size_t i = 0; i < FComponents.size(); ++i) FComponents[i]->Notification(AComponent, Operation);
}

void TComponent::GetChildren(const TGetChildProc& Proc, TComponent* Root) {
  // A component that is not the root lists nothing here, and components with a parent are left for
  // that parent to list.
  if (Root != this) return;
  for (size_t i = 0; i < FComponents.size(); ++i)
    if (!FComponents[i]->HasParent()) Proc(FComponents[i]);
}

String TComponent::GetNamePath() { return FName; }

void TComponent::SetSubComponent(bool Value) {
  if (Value) FComponentStyle.Include(csSubComponent);
  else FComponentStyle.Exclude(csSubComponent);
}

void TComponent::SetDesigning(bool Value, bool SetChildren) {
  if (Value) FComponentState.Include(csDesigning);
  else FComponentState.Exclude(csDesigning);
  if (SetChildren)
    for (TComponent* c : FComponents) c->SetDesigning(Value);
}

void TComponent::SetAncestor(bool Value) {
  if (Value) FComponentState.Include(csAncestor);
  else FComponentState.Exclude(csAncestor);
  for (TComponent* c : FComponents) c->SetAncestor(Value);
}

// A plain flag, not a counter: one Updated ends any number of Updating calls.
void TComponent::Updating() { FComponentState.Include(csUpdating); }
void TComponent::Updated() { FComponentState.Exclude(csUpdating); }

void TComponent::Loaded() { FComponentState.Exclude(csLoading); }

void TComponent::ReadState(TReader* Reader) { Reader->ReadData(this); }
void TComponent::WriteState(TWriter* Writer) { Writer->WriteData(this); }

// ---------------------------------------------------------------------------
// TCollectionItem

TOVANI_IMPLEMENT_CLASS_FACTORY(TCollectionItem, TPersistent)

TCollectionItem::TCollectionItem(TCollection* ACollection) {
  if (ACollection) SetCollection(ACollection);
}

TCollectionItem::~TCollectionItem() {
  if (FCollection) FCollection->RemoveItem(this);
}

void TCollectionItem::SetCollection(TCollection* Value) {
  if (FCollection == Value) return;
  // The old collection is left first, since RemoveItem clears FCollection. The item then joins at
  // the end of the new one and gets a fresh ID there.
  if (FCollection) FCollection->RemoveItem(this);
  if (Value) Value->InsertItem(this, Value->Count());
}

Integer TCollectionItem::Index() const {
  if (!FCollection) return -1;
  auto& l = FCollection->FItems;
  auto it = std::find(l.begin(), l.end(), this);
  return it == l.end() ? -1 : Integer(it - l.begin());
}

void TCollectionItem::SetIndex(Integer Value) {
  Integer cur = Index();
  if (cur < 0 || Value == cur) return;
  auto& l = FCollection->FItems;
  // Unlike SetComponentIndex, a bad position raises an error. The ID stays the same when an item
  // moves.
  if (Value < 0 || Value >= Integer(l.size())) IndexError(Value);
  l.erase(l.begin() + cur);
  l.insert(l.begin() + Value, this);
  // Moving one item shifts others too, so the change is reported for all of them.
  Changed(true);
}

// The base stores no display name and merely reports a change; GetDisplayName answers the class
// name unless overridden.
void TCollectionItem::SetDisplayName(const String&) { Changed(false); }

String TCollectionItem::GetNamePath() {
  if (!FCollection) return ClassName();
  // Gives for example "Form1.Grid1.Columns[2]", or the collection's class name with the index when
  // the collection has no full path.
  return FCollection->GetNamePath() + "[" + std::to_string(Index()) + "]";
}

void TCollectionItem::Changed(bool AllItems) {
  // A change during BeginUpdate is not recorded; the EndUpdate that brings the counter to zero
  // sends one Update for the whole collection.
  if (FCollection && FCollection->FUpdateCount == 0) FCollection->Update(AllItems ? nullptr : this);
}

TPersistent* TCollectionItem::GetOwner() { return FCollection; }

// ---------------------------------------------------------------------------
// TCollection

TOVANI_IMPLEMENT_CLASS(TCollection, TPersistent)
TOVANI_IMPLEMENT_CLASS(TOwnedCollection, TCollection)

TCollection::TCollection(TClass AItemClass) : FItemClass(AItemClass) {
  if (!FItemClass) FItemClass = TCollectionItem::StaticClass();
}

// Deleting an item makes its destructor call RemoveItem, which shortens FItems; that is what ends
// the loop here and in Clear.
TCollection::~TCollection() {
  FUpdateCount = 1;   // no Update calls while items go
  while (!FItems.empty()) delete FItems.back();
}

TCollectionItem* TCollection::Add() {
  // The static_cast below is valid only for a class derived from TCollectionItem, so this is
  // checked before anything is created.
  if (!FItemClass->InheritsFrom(TCollectionItem::StaticClass()) || !FItemClass->Factory)
    throw EInvalidOperation(String("Cannot create an item of class ") + FItemClass->Name);
  TObject* obj = FItemClass->Factory();
  auto* item = static_cast<TCollectionItem*>(obj);
  item->AfterConstruction();
  // The factory takes no collection, so the item normally joins here; the test covers an
  // AfterConstruction override that has already joined it.
  if (item->FCollection != this) item->SetCollection(this);
  return item;
}

TCollectionItem* TCollection::Insert(Integer Index) {
  // The item is appended and then moved, so cnAdded reports it at the end. With three items before
  // the call, positions 0 to 3 are valid, and 3 leaves it last.
  TCollectionItem* item = Add();
  item->SetIndex(Index);
  return item;
}

void TCollection::Delete(Integer Index) {
  TCollectionItem* item = Items(Index);
  // Comes while the item is still whole. cnExtracting follows from RemoveItem during the item's
  // destructor, when its derived part is already gone.
  Notify(item, cnDeleting);
  delete item;
}

void TCollection::Clear() {
  if (FItems.empty()) return;
  BeginUpdate();
  try {
    while (!FItems.empty()) delete FItems.back();
  } catch (...) {
    EndUpdate();
    throw;
  }
  EndUpdate();
}

TCollectionItem* TCollection::Items(Integer Index) const {
  if (Index < 0 || Index >= Count()) IndexError(Index);
  return FItems[size_t(Index)];
}

TCollectionItem* TCollection::FindItemID(Integer ID) const {
  for (TCollectionItem* i : FItems)
    if (i->FID == ID) return i;
  return nullptr;
}

void TCollection::BeginUpdate() { ++FUpdateCount; }

void TCollection::EndUpdate() {
  // An EndUpdate without a BeginUpdate cannot push the counter below zero. After two BeginUpdate
  // calls the first EndUpdate goes from 2 to 1 silently, and the second reaches 0 and calls
  // Update.
  if (FUpdateCount > 0) --FUpdateCount;
  Changed();
}

void TCollection::Changed() {
  if (FUpdateCount == 0) Update(nullptr);
}

void TCollection::Update(TCollectionItem*) {}

void TCollection::Notify(TCollectionItem*, TCollectionNotification) {}

void TCollection::Assign(TPersistent* Source) {
  if (Source && Source->InheritsFrom(TCollection::StaticClass())) {
    auto* src = static_cast<TCollection*>(Source);
    // Assigning a collection to itself must stop here, or Clear would delete the items about to be
    // copied.
    if (src == this) return;
    BeginUpdate();
    try {
      Clear();
      // New items are of this collection's item class, whatever the source holds, and get IDs of
      // their own. The surrounding BeginUpdate keeps Clear and each Add from calling Update.
      for (TCollectionItem* i : src->FItems) Add()->Assign(i);
    } catch (...) {
      EndUpdate();
      throw;
    }
    EndUpdate();
    return;
  }
  TPersistent::Assign(Source);
}

String TCollection::PropName() {
  TPersistent* owner = GetOwner();
  if (!owner) return String();
  // Found by identity: each published class-type property of the owner is read until one returns
  // this very collection.
  for (const TPropInfo* p : GetPropList(owner, TTypeKinds{tkClass}))
    if (p->GetObj && p->GetObj(owner) == this) return p->Name;
  return String();
}

String TCollection::GetNamePath() {
  TPersistent* owner = GetOwner();
  if (!owner) return ClassName();
  String s = owner->GetNamePath();
  if (s.empty()) return ClassName();
  String p = PropName();
  if (p.empty()) return ClassName();
  return s + "." + p;
}

void TCollection::InsertItem(TCollectionItem* Item, Integer Index) {
  // An index out of range means append, not an error.
  if (Index < 0 || Index > Count()) Index = Count();
  FItems.insert(FItems.begin() + Index, Item);
  Item->FCollection = this;
  // IDs count up and are not reused after a removal, so FindItemID cannot mistake a new item for a
  // deleted one. List and ID are set before cnAdded, so a handler can use both.
  Item->FID = FNextID++;
  Notify(Item, cnAdded);
  Changed();
}

void TCollection::RemoveItem(TCollectionItem* Item) {
  // Sent while the item is still in the list, so a handler can still ask for its Index; Changed
  // comes once it is out.
  Notify(Item, cnExtracting);
  auto it = std::find(FItems.begin(), FItems.end(), Item);
  if (it != FItems.end()) FItems.erase(it);
  Item->FCollection = nullptr;
  Changed();
}
