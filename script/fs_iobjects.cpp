// The objects scripts reach, and the objects scripts make and free.
//
// Every object that becomes a script value (fsObjectToVariant) is entered
// in a registry of live objects under a tag, a number never given out
// before, which the value carries with it. The registry hears of every
// object's destruction (ObjectDestroyedHook), however it went: freed by
// the script, by its owner, with its parent item or document, by the host.
// A value whose object has left the registry, or whose address now belongs
// to a later object under another tag, is "already freed" wherever a script
// uses it; nothing is read or written through it. The addresses of known
// objects that went are remembered until a new object is made there
// (ObjectCreatedHook), so a stale pointer that comes back to a script from a
// place that holds plain pointers (a TList, TStrings.Objects) is "already
// freed" too, not a new object at freed memory.
//
// A script may free only what it made itself (a class's default-made
// instance, what a constructor returned) and the elements of XML trees it
// made; the report running the script, the report's objects, forms and
// everything else the host hands to scripts belong to the host.
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "fs_iinterpreter.h"
#include "fs_xml.h"

namespace {

struct TKnown {
  uint32_t Tag;
  bool Owned = false;     // the script made it: it may free it
  bool OwnsTree = false;  // the root item of an XML document the script made
};

struct TRegistry {
  std::unordered_map<const TObject*, TKnown> Known;
  std::unordered_set<const TObject*> Gone;   // addresses of known objects that went
  uint32_t LastTag = 0;

  TKnown& Enter(const TObject* Obj) {
    auto [it, added] = Known.try_emplace(Obj);
    if (added) {
      if (++LastTag == 0) ++LastTag;   // 0 marks references made elsewhere
      it->second.Tag = LastTag;
    }
    return it->second;
  }
};

TRegistry& Registry() {
  // Lives to the end of the process: objects are destroyed during exit.
  static auto* registry = [] {
    auto* r = new TRegistry;
    ObjectDestroyedHook = [](const TObject* Obj) {
      TRegistry& reg = Registry();
      for (TfsLastLive& last : fsLastLive)
        if (Obj == last.Object) last = TfsLastLive();
      if (!reg.Known.empty() && reg.Known.erase(Obj)) reg.Gone.insert(Obj);
    };
    ObjectCreatedHook = [](const TObject* Obj) {
      auto& gone = Registry().Gone;
      if (!gone.empty()) gone.erase(Obj);
    };
    return r;
  }();
  return *registry;
}

// A script may free an element of an XML tree it made: an item below a
// root item the script made, or below the root of a document it made.
bool InScriptTree(TObject* Obj) {
  auto* item = dynamic_cast<TfsXMLItem*>(Obj);
  if (!item || !item->Parent()) return false;
  TfsXMLItem* root = item->Root();
  const auto& known = Registry().Known;
  auto it = known.find(root);
  return it != known.end() && (it->second.Owned || it->second.OwnsTree);
}

std::vector<std::pair<TClass, TfsFreeCheck>>& FreeChecks() {
  static std::vector<std::pair<TClass, TfsFreeCheck>> checks;
  return checks;
}

// Asks the hosts' checks of Obj and of everything it owns, which its
// destructor frees in turn: one that may not go now stops the Free before
// anything is freed.
void CheckFree(TObject* Obj) {
  const auto& checks = FreeChecks();
  if (checks.empty()) return;
  std::vector<TObject*> pending{Obj};
  while (!pending.empty()) {
    TObject* o = pending.back();
    pending.pop_back();
    for (const auto& [cls, check] : checks)
      if (o->InheritsFrom(cls)) check(o);
    if (auto* owner = dynamic_cast<TComponent*>(o))
      for (Integer i = 0; i < owner->ComponentCount(); ++i) pending.push_back(owner->Components(i));
  }
}

}  // namespace

void fsRegisterFreeCheck(TClass Cls, TfsFreeCheck Check) {
  for (auto& entry : FreeChecks())
    if (entry.first == Cls) {
      entry.second = Check;
      return;
    }
  FreeChecks().emplace_back(Cls, Check);
}

Variant fsObjectToVariant(const TObject* Obj) {
  // No object is nil, as the script's own nil is: Format refuses it as
  // it refuses an object.
  if (!Obj) return fsNil();
  TRegistry& reg = Registry();
  // A stale pointer to an object that went: a value under a tag no live
  // object has, so every use of it is the freed-object error.
  if (!reg.Gone.empty() && reg.Gone.count(Obj)) return Variant::FromObject(Obj, UINT32_MAX);
  return Variant::FromObject(Obj, Registry().Enter(Obj).Tag);
}

bool fsSearchLiveObject(const TObject* Obj, uint32_t Tag) {
  if (Obj == fsLastLive[1].Object && Tag == fsLastLive[1].Tag) {
    std::swap(fsLastLive[0], fsLastLive[1]);
    return true;
  }
  ++fsWorkCounts.ObjectSearches;
  const auto& known = Registry().Known;
  auto it = known.find(Obj);
  if (it == known.end() || it->second.Tag != Tag) return false;
  fsLastLive[1] = fsLastLive[0];
  fsLastLive[0] = TfsLastLive{Obj, Tag};
  return true;
}

void fsNoteScriptObject(TObject* Obj) {
  if (!Obj) return;
  TRegistry& r = Registry();
  r.Enter(Obj).Owned = true;
  if (auto* doc = dynamic_cast<TfsXMLDocument*>(Obj)) r.Enter(doc->Root()).OwnsTree = true;
}

void fsForgetScriptObject(const TObject* Obj) {
  auto& known = Registry().Known;
  auto it = known.find(Obj);
  if (it != known.end()) it->second.Owned = false;
}

void fsFreeScriptObject(TObject* Obj) {
  if (!Obj) return;
  auto& known = Registry().Known;
  auto it = known.find(Obj);
  if ((it == known.end() || !it->second.Owned) && !InScriptTree(Obj))
    throw EfsScriptError("Free: 脚本只能释放它自己创建的对象");
  CheckFree(Obj);
  // The destructor takes the object, and whatever it frees in turn (owned
  // components, child items), out of the registry.
  delete Obj;
}
