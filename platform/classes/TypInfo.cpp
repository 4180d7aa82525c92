/*
 * Finds, reads and writes the published properties of objects by name or descriptor, calls their
 * published methods, and makes the type descriptors these rely on. Registration hangs property and
 * method records on each class through its TypeData slot; lookups then walk the parent chain, with
 * properties going through a cached index per class. Access by name resolves to a descriptor
 * first, checks object, owner and kind, and then calls the accessor stored in the descriptor.
 * Whole-value access with Variants is built on those typed accessors. Type descriptors are shared,
 * kept until the process ends, and guarded by a single lock, which is not recursive, so no maker
 * may call another while holding it.
 */
#include "TypInfo.h"
#include "Utf8.h"
#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <unordered_map>

#include "Currency.h"
#include "Variant.h"

namespace {

// Folds only a to z, so 'a' (97) matches 'A' (65) while bytes of multi-byte characters must be
// identical. The size test comes first because folding never changes a length.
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

// Forms the keys of TypeRegistry. Storing and finding must both go through it, or a type
// registered as "Integer" would not be found as "integer".
String Upper(const String& s) {
  String r = s;
  for (char& c : r)
    if (c >= 'a' && c <= 'z') c = char(c - 32);
  return r;
}

// Property names compare without regard to ASCII case.
struct TNameHash {
  // Has to fold exactly the letters SameName folds: names that compare equal must hash equal, or
  // the map would look for them in different buckets.
  size_t operator()(const String& s) const {
    size_t h = 1469598103934665603ull;
    for (unsigned char c : s) {
      if (c >= 'a' && c <= 'z') c = static_cast<unsigned char>(c - 32);
      h = (h ^ c) * 1099511628211ull;
    }
    return h;
  }
};
struct TNameEqual {
  bool operator()(const String& a, const String& b) const { return SameName(a, b); }
};

// Every property a class has, its own and its ancestors', by name: the
// nearest class's wins, as a walk up the class chain finds it. Made on the
// first lookup and again after a property was published anywhere since
// (Generation), so that readers of report and form files find a property
// without comparing its name with every name of the chain.
struct TPropIndex {
  // PropGeneration starts at 1, so this 0 matches no count until GetPropInfo stamps the index.
  uint64_t Generation = 0;
  std::unordered_map<String, const TPropInfo*, TNameHash, TNameEqual> ByName;
};

// Counts the properties published so far.
std::atomic<uint64_t> PropGeneration{1};

// What platform/classes hangs on TClassInfo::TypeData: the properties and
// methods the class itself publishes.
struct TClassTypeData {
  // Held by pointer, so a record stays at its address when the vector grows. Property lists,
  // indexes and callers keep plain pointers to these records.
  std::vector<std::unique_ptr<TPropInfo>> Props;
  std::vector<std::unique_ptr<TMethodInfo>> Methods;
  // Belongs to the class that was asked, but also covers its ancestors. Replacing it frees only
  // the map; the property records it points to are owned by Props.
  std::unique_ptr<TPropIndex> Index;
};

// With create false, a class that has published nothing gives null, which the chain walks skip.
// With create true, null comes back only for a null class. The slot in TClassInfo is untyped, so
// the cast holds only as long as nothing else is stored there.
TClassTypeData* TypeDataOf(TClass cls, bool create) {
  if (!cls) return nullptr;
  auto* info = const_cast<TClassInfo*>(cls);
  if (!info->TypeData && create) info->TypeData = new TClassTypeData;  // lives as long as the class
  return static_cast<TClassTypeData*>(info->TypeData);
}

// Built-in and registered types by upper-case name.
std::map<String, const TTypeInfo*>& TypeRegistry() {
  static std::map<String, const TTypeInfo*> r;
  return r;
}

// Types made on first use and kept for the life of the process.
const TTypeInfo* Keep(std::unique_ptr<TTypeInfo> t, bool registerName) {
  // The vector may move its pointers as it grows, but not the descriptors, so the address returned
  // stays good.
  static std::vector<std::unique_ptr<TTypeInfo>> all;
  const TTypeInfo* p = t.get();
  all.push_back(std::move(t));
  // Does not replace an entry: the first type registered under a name keeps it, and a later one is
  // reachable only through its pointer. The caller must hold TypeLock, since neither the vector
  // nor the registry locks itself.
  if (registerName) TypeRegistry().emplace(Upper(p->Name), p);
  return p;
}

std::mutex& TypeLock() {
  static std::mutex m;
  return m;
}

[[noreturn]] void PropError(const char* fmt, const String& arg) {
  // fmt contains exactly one %s
  String f = fmt;
  size_t at = f.find("%s");
  // The argument is joined in as plain text and never read as a format, so a percent sign in a
  // property name comes out unchanged.
  throw EPropertyError(f.substr(0, at) + arg + f.substr(at + 2));
}

const TPropInfo* Need(TObject* obj, const TPropInfo* prop) {
  if (!obj) throw EPropertyError("Invalid property access: object is nil");
  if (!prop) throw EPropertyError("Invalid property access: property is nil");
  // Accessors are written for the owner class, so a descriptor taken from an unrelated class is
  // refused before any of them runs. A descriptor without an owner skips this test.
  if (prop->Owner && !obj->InheritsFrom(prop->Owner))
    throw EPropertyError("Property " + prop->Name + " does not exist in " + obj->ClassName());
  return prop;
}

// Differs from GetPropInfo in that a missing property throws instead of giving null, so the
// by-name functions can pass the result straight on.
const TPropInfo* Need(TObject* obj, const String& name) {
  if (!obj) throw EPropertyError("Invalid property access: object is nil");
  const TPropInfo* p = GetPropInfo(obj, name);
  if (!p) PropError("Property %s does not exist", name);
  return p;
}

// Lists the kinds whose values travel through GetOrd and SetOrd. Class properties are missing on
// purpose: GetOrdProp and SetOrdProp deal with them before asking here.
bool IsOrdinal(TTypeKind k) {
  return k == tkInteger || k == tkChar || k == tkWChar || k == tkEnumeration || k == tkSet ||
         k == tkInt64;
}

// Being noreturn, it can end a value-returning switch, as in GetPropValue, without a return after
// it.
[[noreturn]] void WrongKind(const TPropInfo* p) { PropError("Invalid property type: %s", p->Name); }

template <class F>
const F& Getter(const TPropInfo* p, const F& f) {
  // An empty accessor is how a descriptor says that a direction is not supported. Testing it here
  // turns that into a property error that carries the name.
  if (!f) PropError("Property %s is write-only", p->Name);
  return f;
}
template <class F>
const F& Setter(const TPropInfo* p, const F& f) {
  if (!f) PropError("Property %s is read-only", p->Name);
  return f;
}

}  // namespace

Int64 typinfo_detail::CurrencyRawOf(double v) { return Currency(v).Raw(); }

bool TPropInfo::HasGetter() const {
  // GetCurrRaw is not counted: it is an extra route for currency values, used beside GetFloat.
  return GetOrd || GetFloat || GetStr || GetObj || GetMethod || GetVar;
}
bool TPropInfo::HasSetter() const {
  return SetOrd || SetFloat || SetStr || SetObj || SetMethod || SetVar;
}

// ---------------------------------------------------------------------------
// Lookup

TPropList GetPropList(TClass cls, TTypeKinds kinds) {
  std::vector<TClass> chain;
  for (TClass c = cls; c; c = c->Parent) chain.push_back(c);
  TPropList list;
  // Goes from the root class down, so inherited properties come first. A redeclared property takes
  // over the ancestor's place in the list instead of being added at the end.
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
    TClassTypeData* td = TypeDataOf(*it, false);
    if (!td) continue;
    for (auto& p : td->Props) {
      bool replaced = false;
      for (auto& q : list)
        if (SameName(q->Name, p->Name)) {
          q = p.get();
          replaced = true;
          break;
        }
      if (!replaced) list.push_back(p.get());
    }
  }
  // Filtering has to wait until the chain is merged. If a descendant redeclares an integer
  // property as a string, filtering earlier would let the hidden integer version back in.
  if (kinds != tkAny) {
    TPropList filtered;
    for (auto* p : list)
      if (kinds.Contains(p->Kind())) filtered.push_back(p);
    return filtered;
  }
  return list;
}

TPropList GetPropList(const TObject* obj, TTypeKinds kinds) {
  return obj ? GetPropList(obj->ClassType(), kinds) : TPropList();
}

const TPropInfo* GetPropInfo(TClass cls, const String& name) {
  if (!cls) return nullptr;
  static std::mutex indexLock;
  // Covers both the check and the rebuild, so two lookups cannot replace the same index at once,
  // and the iterator below is not left pointing into a freed map.
  std::lock_guard<std::mutex> lock(indexLock);
  // Creates the record even for a class that publishes nothing itself, because the index needs a
  // place to live.
  TClassTypeData* own = TypeDataOf(cls, true);
  // Read once, so that the test and the stamp on the new index use the same number.
  const uint64_t generation = PropGeneration.load();
  if (!own->Index || own->Index->Generation != generation) {
    auto index = std::make_unique<TPropIndex>();
    index->Generation = generation;
    // Walks from the class up to the root. Since emplace leaves an existing key alone, a
    // descendant's property hides its ancestor's of the same name, the same outcome GetPropList
    // reaches by replacing.
    for (TClass c = cls; c; c = c->Parent) {
      TClassTypeData* td = TypeDataOf(c, false);
      if (!td) continue;
      for (auto& p : td->Props) index->ByName.emplace(p->Name, p.get());   // the first found stays
    }
    own->Index = std::move(index);
  }
  auto it = own->Index->ByName.find(name);
  return it == own->Index->ByName.end() ? nullptr : it->second;
}

const TPropInfo* GetPropInfo(const TObject* obj, const String& name) {
  return obj ? GetPropInfo(obj->ClassType(), name) : nullptr;
}

bool IsPublishedProp(const TObject* obj, const String& name) { return GetPropInfo(obj, name) != nullptr; }

bool IsStoredProp(TObject* obj, const TPropInfo* prop) { return Need(obj, prop)->IsStored(obj); }

TTypeKind PropType(const TObject* obj, const String& name) {
  // The const_cast only satisfies the signature of Need, which reads the object's class and
  // changes nothing.
  return Need(const_cast<TObject*>(obj), name)->Kind();
}

bool PropIsType(const TObject* obj, const String& name, TTypeKind kind) { return PropType(obj, name) == kind; }

TClass GetObjectPropClass(const TPropInfo* prop) {
  return prop && prop->PropType && prop->Kind() == tkClass ? prop->PropType->ClassType : nullptr;
}

// ---------------------------------------------------------------------------
// Access

Int64 GetOrdProp(TObject* obj, const TPropInfo* prop) {
  Need(obj, prop);
  // The ordinal value of a class property is the object's address, so callers that treat values as
  // plain numbers can carry references too.
  if (prop->Kind() == tkClass) return Int64(reinterpret_cast<intptr_t>(Getter(prop, prop->GetObj)(obj)));
  if (!IsOrdinal(prop->Kind())) WrongKind(prop);
  return Getter(prop, prop->GetOrd)(obj);
}

void SetOrdProp(TObject* obj, const TPropInfo* prop, Int64 value) {
  Need(obj, prop);
  // Turns the number back into a pointer and goes through SetObjectProp, so the class check there
  // applies to this route as well. Zero clears the reference.
  if (prop->Kind() == tkClass)
    return SetObjectProp(obj, prop, reinterpret_cast<TObject*>(static_cast<intptr_t>(value)));
  if (!IsOrdinal(prop->Kind())) WrongKind(prop);
  Setter(prop, prop->SetOrd)(obj, value);
}

Int64 GetOrdProp(TObject* obj, const String& name) { return GetOrdProp(obj, Need(obj, name)); }
void SetOrdProp(TObject* obj, const String& name, Int64 value) { SetOrdProp(obj, Need(obj, name), value); }
// The ordinal accessors already carry 64 bits, so this pair needs no path of its own.
Int64 GetInt64Prop(TObject* obj, const TPropInfo* prop) { return GetOrdProp(obj, prop); }
void SetInt64Prop(TObject* obj, const TPropInfo* prop, Int64 value) { SetOrdProp(obj, prop, value); }

String GetEnumProp(TObject* obj, const TPropInfo* prop) {
  Need(obj, prop);
  if (prop->Kind() != tkEnumeration) WrongKind(prop);
  return GetEnumName(prop->PropType, Integer(GetOrdProp(obj, prop)));
}

void SetEnumProp(TObject* obj, const TPropInfo* prop, const String& value) {
  Need(obj, prop);
  if (prop->Kind() != tkEnumeration) WrongKind(prop);
  Integer v = GetEnumValue(prop->PropType, value);
  // GetEnumValue answers -1 for an unknown name. Stopping here keeps that -1 from being stored as
  // a value.
  if (v < 0) PropError("Invalid property element: %s", value);
  SetOrdProp(obj, prop, v);
}

String GetEnumProp(TObject* obj, const String& name) { return GetEnumProp(obj, Need(obj, name)); }
void SetEnumProp(TObject* obj, const String& name, const String& value) { SetEnumProp(obj, Need(obj, name), value); }

String GetSetProp(TObject* obj, const TPropInfo* prop, bool brackets) {
  Need(obj, prop);
  if (prop->Kind() != tkSet) WrongKind(prop);
  return SetToString(prop->PropType, uint32_t(GetOrdProp(obj, prop)), brackets);
}

void SetSetProp(TObject* obj, const TPropInfo* prop, const String& value) {
  Need(obj, prop);
  if (prop->Kind() != tkSet) WrongKind(prop);
  // The mask is unsigned 32-bit and widens to Int64 without a sign, so a set with element 31
  // arrives as a positive number.
  SetOrdProp(obj, prop, StringToSet(prop->PropType, value));
}

String GetSetProp(TObject* obj, const String& name, bool brackets) { return GetSetProp(obj, Need(obj, name), brackets); }
void SetSetProp(TObject* obj, const String& name, const String& value) { SetSetProp(obj, Need(obj, name), value); }

double GetFloatProp(TObject* obj, const TPropInfo* prop) {
  Need(obj, prop);
  if (prop->Kind() != tkFloat) WrongKind(prop);
  return Getter(prop, prop->GetFloat)(obj);
}

void SetFloatProp(TObject* obj, const TPropInfo* prop, double value) {
  Need(obj, prop);
  if (prop->Kind() != tkFloat) WrongKind(prop);
  Setter(prop, prop->SetFloat)(obj, value);
}

double GetFloatProp(TObject* obj, const String& name) { return GetFloatProp(obj, Need(obj, name)); }
void SetFloatProp(TObject* obj, const String& name, double value) { SetFloatProp(obj, Need(obj, name), value); }

String GetStrProp(TObject* obj, const TPropInfo* prop) {
  Need(obj, prop);
  // Tests the accessors rather than the kind, so one check serves all string kinds. A property
  // with only SetStr passes here and is then reported as write-only by Getter, not as having the
  // wrong type.
  if (!prop->GetStr && !prop->SetStr) WrongKind(prop);
  return Getter(prop, prop->GetStr)(obj);
}

void SetStrProp(TObject* obj, const TPropInfo* prop, const String& value) {
  Need(obj, prop);
  if (!prop->GetStr && !prop->SetStr) WrongKind(prop);
  Setter(prop, prop->SetStr)(obj, value);
}

String GetStrProp(TObject* obj, const String& name) { return GetStrProp(obj, Need(obj, name)); }
void SetStrProp(TObject* obj, const String& name, const String& value) { SetStrProp(obj, Need(obj, name), value); }

TObject* GetObjectProp(TObject* obj, const TPropInfo* prop) {
  Need(obj, prop);
  if (prop->Kind() != tkClass) WrongKind(prop);
  return Getter(prop, prop->GetObj)(obj);
}

void SetObjectProp(TObject* obj, const TPropInfo* prop, TObject* value) {
  Need(obj, prop);
  if (prop->Kind() != tkClass) WrongKind(prop);
  // Null skips the class test, since clearing a reference is valid for any class. Otherwise the
  // object must descend from the declared class, because the setter receives it as a bare TObject
  // pointer.
  if (value && !value->InheritsFrom(prop->PropType->ClassType)) throw EInvalidCast("Invalid class typecast");
  Setter(prop, prop->SetObj)(obj, value);
}

TObject* GetObjectProp(TObject* obj, const String& name) { return GetObjectProp(obj, Need(obj, name)); }
void SetObjectProp(TObject* obj, const String& name, TObject* value) { SetObjectProp(obj, Need(obj, name), value); }

TMethod GetMethodProp(TObject* obj, const TPropInfo* prop) {
  Need(obj, prop);
  if (prop->Kind() != tkMethod) WrongKind(prop);
  return Getter(prop, prop->GetMethod)(obj);
}

void SetMethodProp(TObject* obj, const TPropInfo* prop, const TMethod& value) {
  Need(obj, prop);
  if (prop->Kind() != tkMethod) WrongKind(prop);
  Setter(prop, prop->SetMethod)(obj, value);
}

TMethod GetMethodProp(TObject* obj, const String& name) { return GetMethodProp(obj, Need(obj, name)); }
void SetMethodProp(TObject* obj, const String& name, const TMethod& value) { SetMethodProp(obj, Need(obj, name), value); }

Variant GetVariantProp(TObject* obj, const TPropInfo* prop) {
  Need(obj, prop);
  if (prop->Kind() != tkVariant) WrongKind(prop);
  return Getter(prop, prop->GetVar)(obj);
}

void SetVariantProp(TObject* obj, const TPropInfo* prop, const Variant& value) {
  Need(obj, prop);
  if (prop->Kind() != tkVariant) WrongKind(prop);
  Setter(prop, prop->SetVar)(obj, value);
}

// Picks the Variant type from the property's kind. preferStrings affects only enumerations and
// sets, and Boolean ignores it.
Variant GetPropValue(TObject* obj, const TPropInfo* prop, bool preferStrings) {
  Need(obj, prop);
  switch (prop->Kind()) {
    case tkInteger:
    case tkChar:
    case tkWChar:
      return Variant(Integer(GetOrdProp(obj, prop)));
    case tkInt64:
      return Variant(static_cast<long long>(GetOrdProp(obj, prop)));
    case tkEnumeration:
      // Boolean is an enumeration here and is told apart by its exact type name, the one
      // BooleanType sets. It has to be tested before preferStrings, or True would come back as
      // text.
      if (prop->PropType->Name == "Boolean") return Variant(GetOrdProp(obj, prop) != 0);
      if (preferStrings) return Variant(GetEnumProp(obj, prop));
      return Variant(Integer(GetOrdProp(obj, prop)));
    case tkSet:
      if (preferStrings) return Variant(GetSetProp(obj, prop));
      // With a 32-bit Integer, a set holding element 31 comes back negative: mask 2147483648
      // becomes -2147483648. SetPropValue casts to uint32_t, which restores the same bits.
      return Variant(Integer(GetOrdProp(obj, prop)));
    case tkFloat:
      // Currency is handed over as its raw integer. A property that offers GetCurrRaw gives it
      // directly; otherwise the double from GetFloat is converted.
      if (prop->PropType->FloatType == ftCurr)
        return Variant::FromCurrencyRaw(prop->GetCurrRaw ? prop->GetCurrRaw(obj)
                                                         : typinfo_detail::CurrencyRawOf(GetFloatProp(obj, prop)));
      return Variant(GetFloatProp(obj, prop));
    case tkString:
    case tkLString:
    case tkWString:
    case tkUString:
      return Variant(GetStrProp(obj, prop));
    case tkVariant:
      return GetVariantProp(obj, prop);
    case tkClass:
      return Variant::FromObject(GetObjectProp(obj, prop));
    default:
      WrongKind(prop);
  }
}

void SetPropValue(TObject* obj, const TPropInfo* prop, const Variant& value) {
  Need(obj, prop);
  switch (prop->Kind()) {
    case tkInteger:
    case tkChar:
    case tkWChar:
      // Text given to a character property stores its first byte, so "A" becomes 65 and an empty
      // string becomes 0. Integer properties skip this branch and let the Variant convert itself.
      if (prop->Kind() != tkInteger && value.Kind() == varString) {
        String s = value.AsString();
        SetOrdProp(obj, prop, s.empty() ? 0 : (unsigned char)s[0]);
      } else {
        SetOrdProp(obj, prop, value.AsInteger());
      }
      break;
    case tkInt64:
      SetOrdProp(obj, prop, value.AsInt64());
      break;
    case tkEnumeration:
      // Text is looked up as an element name and throws if unknown. Booleans and numbers are
      // stored as ordinals, so True becomes 1.
      if (value.Kind() == varString || value.Kind() == varOleStr) SetEnumProp(obj, prop, value.AsString());
      else if (value.Kind() == varBoolean) SetOrdProp(obj, prop, value.AsBoolean() ? 1 : 0);
      else SetOrdProp(obj, prop, value.AsInteger());
      break;
    case tkSet:
      if (value.Kind() == varString || value.Kind() == varOleStr) SetSetProp(obj, prop, value.AsString());
      else SetOrdProp(obj, prop, uint32_t(value.AsInt64()));
      break;
    case tkFloat:
      SetFloatProp(obj, prop, value.AsDouble());
      break;
    case tkString:
    case tkLString:
    case tkWString:
    case tkUString:
      SetStrProp(obj, prop, VarToStr(value));
      break;
    case tkVariant:
      SetVariantProp(obj, prop, value);
      break;
    case tkClass:
      // Empty and Null both mean no object and are caught before AsObject is asked.
      SetObjectProp(obj, prop, static_cast<TObject*>(value.IsEmpty() || value.IsNull() ? nullptr : value.AsObject()));
      break;
    default:
      WrongKind(prop);
  }
}

Variant GetPropValue(TObject* obj, const String& name, bool preferStrings) {
  return GetPropValue(obj, Need(obj, name), preferStrings);
}
void SetPropValue(TObject* obj, const String& name, const Variant& value) {
  SetPropValue(obj, Need(obj, name), value);
}

// ---------------------------------------------------------------------------
// Enumerations and sets

String GetEnumName(const TTypeInfo* type, Integer value) {
  if (!type) return String();
  if (type->Kind == tkEnumeration) {
    if (value < 0 || size_t(value) >= type->EnumNames.size()) return String();
    return type->EnumNames[size_t(value)];
  }
  return std::to_string(value);
}

// The position in EnumNames is the ordinal value. Returns -1 for an unknown name, a null type or a
// type that is not an enumeration, so callers must test for a negative result.
Integer GetEnumValue(const TTypeInfo* type, const String& name) {
  if (!type || type->Kind != tkEnumeration) return -1;
  for (size_t i = 0; i < type->EnumNames.size(); ++i)
    if (SameName(type->EnumNames[i], name)) return Integer(i);
  return -1;
}

namespace {
// Lets the set functions take either the set type or its element type directly.
const TTypeInfo* ElementType(const TTypeInfo* type) {
  if (type && type->Kind == tkSet) return type->CompType;
  return type;
}
// Strips control characters such as tabs and line ends as well as spaces. The unsigned casts keep
// bytes from 128 up from looking negative and being cut away. Text made only of blanks gives an
// empty string.
String TrimBlanks(const String& s) {
  size_t a = 0, b = s.size();
  while (a < b && (unsigned char)s[a] <= ' ') ++a;
  while (b > a && (unsigned char)s[b - 1] <= ' ') --b;
  return s.substr(a, b - a);
}
}  // namespace

// Walks the bits from low to high, so the order of the text follows the ordinal values. With
// elements A, B and C, mask 5 has bits 0 and 2 and gives "[A,C]", or "A,C" without brackets. An
// empty mask gives "[]" or an empty string.
String SetToString(const TTypeInfo* type, uint32_t mask, bool brackets) {
  const TTypeInfo* elem = ElementType(type);
  String r;
  for (unsigned i = 0; i < 32; ++i) {
    if (!(mask & (uint32_t(1) << i))) continue;
    if (!r.empty()) r += ',';
    String name = GetEnumName(elem, Integer(i));
    r += name.empty() ? std::to_string(i) : name;
  }
  return brackets ? "[" + r + "]" : r;
}

// The reverse of SetToString for named elements. With elements A, B and C, "[A, C]" loses its
// brackets, "A" sets bit 0 and "C" sets bit 2, which gives 5. Brackets are optional, but an
// opening one needs its partner.
uint32_t StringToSet(const TTypeInfo* type, const String& value) {
  const TTypeInfo* elem = ElementType(type);
  String s = TrimBlanks(value);
  if (!s.empty() && s.front() == '[') {
    if (s.back() != ']') PropError("Invalid property element: %s", value);
    s = s.substr(1, s.size() - 2);
  }
  uint32_t mask = 0;
  size_t start = 0;
  // The last item has no comma, so comma becomes s.size() and start moves one past it, which ends
  // the loop. Empty text runs through once and leaves the mask at 0.
  while (start <= s.size()) {
    size_t comma = s.find(',', start);
    if (comma == String::npos) comma = s.size();
    String item = TrimBlanks(s.substr(start, comma - start));
    if (!item.empty()) {
      Integer v = GetEnumValue(elem, item);
      // The mask has 32 bits, so a later element cannot be held, and shifting by 32 or more would
      // be undefined.
      if (v < 0 || v >= 32) PropError("Invalid property element: %s", item);
      mask |= uint32_t(1) << v;
    } else if (comma < s.size()) {
      // Reached only when a comma follows the empty item: "A,,C" throws, while "A," passes because
      // nothing comes after its last comma.
      PropError("Invalid property element: %s", item);
    }
    start = comma + 1;
  }
  return mask;
}

const TTypeInfo* FindTypeInfo(const String& name) {
  using namespace typinfo_detail;
  // make sure the built-in names are there
  BooleanType();
  StringType();
  OrdinalType("Integer", otSLong, INT32_MIN, INT32_MAX);
  FloatType(ftDouble);
  std::lock_guard<std::mutex> lock(TypeLock());
  auto it = TypeRegistry().find(Upper(name));
  return it == TypeRegistry().end() ? nullptr : it->second;
}

// ---------------------------------------------------------------------------
// Methods

const TMethodInfo* FindPublishedMethod(TClass cls, const String& name) {
  for (TClass c = cls; c; c = c->Parent) {
    TClassTypeData* td = TypeDataOf(c, false);
    if (!td) continue;
    for (auto& m : td->Methods)
      if (SameName(m->Name, name)) return m.get();
  }
  return nullptr;
}

// Unlike GetPropList, it drops nothing: a method published again by a descendant appears twice,
// the ancestor's entry first.
std::vector<const TMethodInfo*> GetMethodList(TClass cls) {
  std::vector<TClass> chain;
  for (TClass c = cls; c; c = c->Parent) chain.push_back(c);
  std::vector<const TMethodInfo*> list;
  for (auto it = chain.rbegin(); it != chain.rend(); ++it)
    if (TClassTypeData* td = TypeDataOf(*it, false))
      for (auto& m : td->Methods) list.push_back(m.get());
  return list;
}

// Takes args by reference and hands the same vector to the invoker, so changes made to its
// elements reach the caller. A null object is reported as a method not found. If the invoker
// writes no result, a default Variant is returned.
Variant InvokePublishedMethod(TObject* obj, const String& name, std::vector<Variant>& args) {
  const TMethodInfo* m = obj ? FindPublishedMethod(obj->ClassType(), name) : nullptr;
  if (!m) throw EMethodNotFound("Method '" + Utf8Escaped(name) + "' not found");
  if (!m->Invoke) throw EInvalidOperation("Method " + m->Name + " cannot be called late-bound");
  // Has to come before the call, because the ArgTo helpers index the vector without a range check.
  if (Integer(args.size()) != m->ParamCount)
    throw EInvalidArgument("Method " + m->Name + " takes " + std::to_string(m->ParamCount) + " parameters");
  Variant result;
  m->Invoke(obj, args, &result);
  return result;
}

// Two unassigned methods are equal, and an assigned one never equals an unassigned one. When both
// are assigned, object and name decide; without a name there is nothing to compare, so the answer
// is false.
bool SameMethod(const TMethod& a, const TMethod& b) {
  if (!a.Assigned() || !b.Assigned()) return a.Assigned() == b.Assigned();
  return !a.Name.empty() && a.Data == b.Data && SameName(a.Name, b.Name);
}

// ---------------------------------------------------------------------------
// Type construction and registration

namespace typinfo_detail {

// The registry serves as the cache, so a second call with the same name returns the first
// descriptor and ignores its own range and storage type.
const TTypeInfo* OrdinalType(const char* name, TOrdType ot, Int64 min, Int64 max) {
  std::lock_guard<std::mutex> lock(TypeLock());
  auto it = TypeRegistry().find(Upper(name));
  if (it != TypeRegistry().end()) return it->second;
  auto t = std::make_unique<TTypeInfo>();
  t->Kind = tkInteger;
  t->Name = name;
  t->OrdType = ot;
  t->MinValue = min;
  t->MaxValue = max;
  return Keep(std::move(t), true);
}

const TTypeInfo* BooleanType() {
  // A function-local static is initialised once even when threads race for it. The lock inside is
  // still needed, because Keep changes containers that other makers share.
  static const TTypeInfo* info = [] {
    auto t = std::make_unique<TTypeInfo>();
    t->Kind = tkEnumeration;
    t->Name = "Boolean";
    t->OrdType = otUByte;
    t->MaxValue = 1;
    t->EnumNames = {"False", "True"};
    std::lock_guard<std::mutex> lock(TypeLock());
    return Keep(std::move(t), true);
  }();
  return info;
}

// Every kind except tkWChar uses the first slot, and the first call fixes the Kind stored there,
// so pass only tkChar or tkWChar.
const TTypeInfo* CharType(TTypeKind kind) {
  static const TTypeInfo* chars[2] = {nullptr, nullptr};
  std::lock_guard<std::mutex> lock(TypeLock());
  int i = kind == tkWChar ? 1 : 0;
  if (!chars[i]) {
    auto t = std::make_unique<TTypeInfo>();
    t->Kind = kind;
    t->Name = i ? "WideChar" : "Char";
    t->OrdType = i ? otUWord : otUByte;
    t->MaxValue = i ? 0xFFFF : 0xFF;
    chars[i] = Keep(std::move(t), true);
  }
  return chars[i];
}

const TTypeInfo* Int64Type(bool isUnsigned) {
  static const TTypeInfo* types[2] = {nullptr, nullptr};
  std::lock_guard<std::mutex> lock(TypeLock());
  int i = isUnsigned ? 1 : 0;
  if (!types[i]) {
    auto t = std::make_unique<TTypeInfo>();
    t->Kind = tkInt64;
    t->Name = i ? "UInt64" : "Int64";
    t->MinValue = i ? 0 : INT64_MIN;
    t->MaxValue = INT64_MAX;
    types[i] = Keep(std::move(t), true);
  }
  return types[i];
}

const TTypeInfo* FloatType(TFloatType ft) {
  static const TTypeInfo* types[5] = {};
  // Indexed by the TFloatType value, as is types. The names must stay in the order of that enum,
  // and both arrays must grow with it.
  static const char* names[5] = {"Single", "Double", "Extended", "Comp", "Currency"};
  std::lock_guard<std::mutex> lock(TypeLock());
  if (!types[ft]) {
    auto t = std::make_unique<TTypeInfo>();
    t->Kind = tkFloat;
    t->Name = names[ft];
    t->FloatType = ft;
    types[ft] = Keep(std::move(t), true);
  }
  return types[ft];
}

const TTypeInfo* StringType() {
  static const TTypeInfo* info = [] {
    auto t = std::make_unique<TTypeInfo>();
    t->Kind = tkString;
    t->Name = "String";
    std::lock_guard<std::mutex> lock(TypeLock());
    return Keep(std::move(t), true);
  }();
  return info;
}

const TTypeInfo* VariantType() {
  static const TTypeInfo* info = [] {
    auto t = std::make_unique<TTypeInfo>();
    t->Kind = tkVariant;
    t->Name = "Variant";
    std::lock_guard<std::mutex> lock(TypeLock());
    return Keep(std::move(t), true);
  }();
  return info;
}

// Keeps one descriptor for each element type, so equal sets share a pointer. A null element type
// is accepted and shown as "?" in the name.
const TTypeInfo* SetType(const TTypeInfo* comp) {
  static std::map<const TTypeInfo*, const TTypeInfo*> sets;
  std::lock_guard<std::mutex> lock(TypeLock());
  auto it = sets.find(comp);
  if (it != sets.end()) return it->second;
  auto t = std::make_unique<TTypeInfo>();
  t->Kind = tkSet;
  t->Name = "set of " + (comp ? comp->Name : String("?"));
  t->CompType = comp;
  t->OrdType = otULong;
  const TTypeInfo* p = Keep(std::move(t), false);
  sets.emplace(comp, p);
  return p;
}

const TTypeInfo* ClassType(TClass cls) {
  static std::map<TClass, const TTypeInfo*> classes;
  std::lock_guard<std::mutex> lock(TypeLock());
  auto it = classes.find(cls);
  if (it != classes.end()) return it->second;
  auto t = std::make_unique<TTypeInfo>();
  t->Kind = tkClass;
  t->Name = cls ? cls->Name : "TObject";
  t->ClassType = cls;
  const TTypeInfo* p = Keep(std::move(t), false);
  classes.emplace(cls, p);
  return p;
}

const TTypeInfo* MethodType(const std::type_info& sig) {
  static std::map<const std::type_info*, const TTypeInfo*> methods;
  std::lock_guard<std::mutex> lock(TypeLock());
  // Compares the type_info objects themselves, since the language does not promise a single
  // address for each type. A lookup by key would compare addresses and could make a second
  // descriptor for the same signature.
  for (auto& [k, v] : methods)
    if (*k == sig) return v;
  auto t = std::make_unique<TTypeInfo>();
  t->Kind = tkMethod;
  t->Name = sig == typeid(void(TObject*)) ? "TNotifyEvent" : "TMethod";
  t->Signature = &sig;
  const TTypeInfo* p = Keep(std::move(t), false);
  methods.emplace(&sig, p);
  return p;
}

// Names take the values 0, 1, 2 and so on in the order given. Nothing is cached: each call makes a
// new descriptor, so the caller should keep the pointer it gets.
const TTypeInfo* EnumType(const char* name, std::initializer_list<const char*> names) {
  auto t = std::make_unique<TTypeInfo>();
  t->Kind = tkEnumeration;
  t->Name = name;
  for (const char* n : names) t->EnumNames.push_back(n);
  t->MaxValue = Int64(t->EnumNames.size()) - 1;
  // With 256 names the highest value is 255, which still fits a byte; one more name needs a word.
  t->OrdType = t->EnumNames.size() <= 256 ? otUByte : otUWord;
  std::lock_guard<std::mutex> lock(TypeLock());
  return Keep(std::move(t), true);
}

// Returns the record with only name, type and owner set, for the caller to fill in the accessors.
TPropInfo* AddProperty(TClass cls, const char* name, const TTypeInfo* type) {
  TClassTypeData* td = TypeDataOf(cls, true);
  for (auto& p : td->Props)
    if (SameName(p->Name, name)) {  // published twice: the later registration wins
      *p = TPropInfo();
      p->Name = name;
      p->PropType = type;
      p->Owner = cls;
      return p.get();
    }
  auto p = std::make_unique<TPropInfo>();
  p->Name = name;
  p->PropType = type;
  p->Owner = cls;
  td->Props.push_back(std::move(p));
  // Makes the index of every class out of date, since the new property may be inherited by any of
  // them. Each is rebuilt at its next lookup.
  ++PropGeneration;
  return td->Props.back().get();
}

// Does not look for an earlier method of the same name. Both are kept, and FindPublishedMethod
// returns the one added first.
TMethodInfo* AddMethod(TClass cls, const char* name, const std::type_info& sig) {
  TClassTypeData* td = TypeDataOf(cls, true);
  auto m = std::make_unique<TMethodInfo>();
  m->Name = name;
  m->Owner = cls;
  m->Signature = &sig;
  td->Methods.push_back(std::move(m));
  return td->Methods.back().get();
}

// These helpers convert between Variants and native arguments and results. The index must be below
// the size of the vector.
Int64 ArgToInt(const std::vector<Variant>& a, size_t i) { return a[i].AsInt64(); }
double ArgToFloat(const std::vector<Variant>& a, size_t i) { return a[i].AsDouble(); }
bool ArgToBool(const std::vector<Variant>& a, size_t i) { return a[i].AsBoolean(); }
String ArgToStr(const std::vector<Variant>& a, size_t i) { return VarToStr(a[i]); }
TObject* ArgToObject(const std::vector<Variant>& a, size_t i, TClass cls) {
  const Variant& v = a[i];
  if (v.IsEmpty() || v.IsNull()) return nullptr;
  auto* o = static_cast<TObject*>(v.AsObject());
  // A null class accepts any object. Otherwise a wrong class throws here, before the object can be
  // used as something it is not.
  if (o && cls && !o->InheritsFrom(cls)) throw EInvalidCast("Invalid class typecast");
  return o;
}
const Variant& ArgRef(const std::vector<Variant>& a, size_t i) { return a[i]; }
// Uses the narrow Variant type whenever the value fits: 2147483647 is stored as an Integer,
// 2147483648 as a long long.
void IntToArg(Variant* out, Int64 v) {
  *out = (v >= INT32_MIN && v <= INT32_MAX) ? Variant(Integer(v)) : Variant(static_cast<long long>(v));
}
void FloatToArg(Variant* out, double v) { *out = Variant(v); }
void BoolToArg(Variant* out, bool v) { *out = Variant(v); }
void StrToArg(Variant* out, const String& v) { *out = Variant(v); }
void ObjectToArg(Variant* out, TObject* v) { *out = Variant::FromObject(v); }
void VariantToArg(Variant* out, const Variant& v) { *out = v; }
// Gives the address of the element itself, so writing through it changes the caller's argument.
// Resizing the vector would leave the pointer dangling.
Variant* ArgAt(std::vector<Variant>& a, size_t i) { return &a[i]; }

void MethodDoesNotFit(const TMethodInfo* m, const TPropInfo* prop) {
  throw EPropertyError("Method '" + Utf8Escaped(m->Name) + "' does not fit event " + prop->Name);
}

// Resolves the name against the actual class of the object in Data, so a method of a descendant is
// found too. Without an object it throws just as for an unknown name, and the result is never
// null.
const TMethodInfo* FindMethodForEvent(const TMethod& m) {
  const TMethodInfo* mi = m.Data ? FindPublishedMethod(m.Data->ClassType(), m.Name) : nullptr;
  if (!mi) throw EMethodNotFound("Method '" + Utf8Escaped(m.Name) + "' not found");
  return mi;
}

}  // namespace typinfo_detail
