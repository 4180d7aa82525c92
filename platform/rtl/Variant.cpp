/*
 * Holds, converts, compares and calculates with values whose type is known only at run time. A
 * value is a type word (FType) plus a payload (FData): numbers sit in the payload itself, while
 * texts and arrays are heap blocks that the value owns and copies deeply. Public calls first
 * follow a by-reference value to its target and deal with arrays and Null, then pass a plain
 * scalar to the ToXxx helpers, CompareScalars or the typed branches of BinaryOp. Failures leave as
 * exceptions of the EVariantError family, or as the division and overflow exceptions of the
 * arithmetic.
 */
#include "Variant.h"

#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdio>

#include "Collation.h"
#include "Currency.h"
#include "DateUtils.h"
#include "MemoryUse.h"
#include "SysUtils.h"
#include "Utf8.h"

TOVANI_IMPLEMENT_CLASS(EVariantTypeCastError, EVariantError)
TOVANI_IMPLEMENT_CLASS(EVariantOverflowError, EVariantError)
TOVANI_IMPLEMENT_CLASS(EVariantInvalidOpError, EVariantError)
TOVANI_IMPLEMENT_CLASS(EVariantBadIndexError, EVariantError)
TOVANI_IMPLEMENT_CLASS(EVariantNotAnArrayError, EVariantError)
TOVANI_IMPLEMENT_CLASS(EVariantArrayCreateError, EVariantError)
TOVANI_IMPLEMENT_CLASS(EVariantBadVarTypeError, EVariantError)

struct Variant::ArrayData {
  // With varVariant an element may be of any type. With another type the elements are filled and
  // written by conversion, so that each has exactly this type.
  TVarType ElemType = varVariant;
  // Whether an element is, or was, an array: only such an array is gone
  // down level by level when it is copied or freed.
  bool HoldsArrays = false;
  // One entry per dimension. The product of the element counts must equal Items.size(), since
  // ElementAt checks indexes against the bounds alone before it reads Items.
  std::vector<TVarArrayBound> Bounds;
  // All dimensions in one flat run, the first index varying fastest.
  std::vector<Variant> Items;
};

// Access to the representation for the helpers of this file.
struct VariantAccess {
  static Variant::Data& D(Variant& v) { return v.FData; }
  static const Variant::Data& D(const Variant& v) { return v.FData; }
  static TVarType& T(Variant& v) { return v.FType; }
  static Variant::ArrayData* Arr(const Variant& v) { return v.FData.Arr; }
  // Only for types whose payload is FData.Int: the integer kinds, and Currency with its value
  // scaled by 10000.
  static Variant Make(TVarType type, Int64 value) {
    Variant r;
    r.FType = type;
    r.FData.Int = value;
    return r;
  }
  // The result takes ownership of data, and Release later frees it through FreeArray.
  static Variant MakeArray(Variant::ArrayData* data) {
    Variant r;
    r.FType = varArray | data->ElemType;
    r.FData.Arr = data;
    return r;
  }
  // Frees an array and the arrays within it one after another, not by
  // recursion down their levels: however deep arrays are nested (written
  // level under level in place), freeing them takes no more of the stack
  // than freeing one.
  static void FreeArray(Variant::ArrayData* Top) noexcept {
    // With no inner arrays the elements are scalars, so a plain delete cannot recurse.
    if (!Top->HoldsArrays) {
      delete Top;
      return;
    }
    // Work list of inner arrays detached from their parents and still to be freed.
    std::vector<Variant::ArrayData*> inner;
    for (Variant::ArrayData* a = Top;;) {
      for (Variant& v : a->Items) {
        // An array of no arrays goes with its own (one level down).
        if (!(v.FType & varArray) || !v.FData.Arr->HoldsArrays) continue;
        // The function is noexcept, so a failed allocation of the list must not escape from here.
        try {
          inner.push_back(v.FData.Arr);
        } catch (...) {
          continue;   // no room for the list: freed with its array, by recursion
        }
        // Detaches the child. If the element still pointed to it, deleting the parent would free
        // the child, and the list would free it a second time.
        v.FType = varEmpty;
        v.FData.Int = 0;
      }
      // Comes after the whole scan, when the children that hold arrays are already detached. What
      // remains goes with the element destructors.
      delete a;
      if (inner.empty()) return;
      a = inner.back();
      inner.pop_back();
    }
  }
};

namespace {

using VA = VariantAccess;

// Largest number of elements a variant array may have: a bound taken from a
// file or a script cannot make us allocate without limit.
constexpr Int64 kMaxArrayElements = Int64(1) << 24;

// These kinds share one representation, the value widened to 64 bits in FData.Int, whatever their
// nominal size. Boolean is not among them, as it lives in FData.Bool.
bool IsIntKind(TVarType k) {
  switch (k) {
    case varSmallint: case varInteger: case varShortInt: case varByte: case varWord:
    case varLongWord: case varInt64:
      return true;
    default:
      return false;
  }
}
bool IsFloatKind(TVarType k) { return k == varSingle || k == varDouble; }
bool IsStrKind(TVarType k) { return k == varString || k == varOleStr; }

// Being noreturn, this and the helpers below may end a function that returns a value without a
// return statement after them.
[[noreturn]] void CastError(TVarType from, TVarType to) {
  throw EVariantTypeCastError("Could not convert variant of type (" + VarTypeAsText(from) +
                              ") into type (" + VarTypeAsText(to) + ")");
}
[[noreturn]] void OverflowError(TVarType from, TVarType to) {
  throw EVariantOverflowError("Overflow while converting variant of type (" +
                              VarTypeAsText(from) + ") into type (" + VarTypeAsText(to) + ")");
}
[[noreturn]] void InvalidOp() { throw EVariantInvalidOpError("Invalid variant operation"); }
[[noreturn]] void BadIndex() {
  throw EVariantBadIndexError("Variant or safe array index out of bounds");
}
[[noreturn]] void NotAnArray() { throw EVariantNotAnArrayError("Variant is not an array"); }
[[noreturn]] void ArrayCreateError() {
  throw EVariantArrayCreateError("Error creating variant or safe array");
}

// Arrays within arrays: copying one goes down its levels by recursion, and
// so does comparing it. The copy counts the levels it is in as it goes
// (those that hold arrays, and the one below) and refuses past
// kMaxArrayNesting, so that no array deeper than that is made by copying
// (a script nesting an array in itself again and again) and every walk of
// one stays far within the stack.
constexpr Integer kMaxArrayNesting = 256;
// Counted per thread, so copies running at the same time do not add to each other's depth.
thread_local Integer tArrayNesting = 0;

// Scope guard held while one array that holds arrays is copied. The 255th nested guard still
// passes (254 + 1 is below 256) and the next one throws, which allows 255 such levels plus one
// level of plain elements. The throw comes before the increment, because the destructor does not
// run for an object whose constructor threw.
struct TArrayNestingLevel {
  TArrayNestingLevel() {
    // This level and the one below it.
    if (tArrayNesting + 1 >= kMaxArrayNesting)
      throw EVariantArrayCreateError("Variant arrays nested more than " + std::to_string(kMaxArrayNesting) + " deep");
    ++tArrayNesting;
  }
  ~TArrayNestingLevel() { --tArrayNesting; }
  TArrayNestingLevel(const TArrayNestingLevel&) = delete;
  TArrayNestingLevel& operator=(const TArrayNestingLevel&) = delete;
};

// Type word for messages: the kind with the array flag, by-reference followed.
TVarType MsgType(const Variant& v) { return v.Deref().VType(); }

// The caller must have checked IsStrKind: any other type would have its payload read as a string
// pointer. The result is UTF-8 for both text kinds.
String StrOf(const Variant& v) {
  return v.VType() == varOleStr ? Utf16ToUtf8(*VA::D(v).WStr) : *VA::D(v).Str;
}

// Round half to even, as the class library converts floating values to integers.
double RoundEven(double x) { return std::nearbyint(x); }

// Takes the two words or any number, where nonzero means true. On failure b is left unset, so
// callers may read it only after a true result.
bool ParseBool(const String& s, bool& b) {
  if (AnsiSameText(s, "True")) {
    b = true;
    return true;
  }
  if (AnsiSameText(s, "False")) {
    b = false;
    return true;
  }
  double d;
  if (TryStrToFloat(s, d)) {
    b = d != 0;
    return true;
  }
  return false;
}

bool DoubleToInt64(double d, Int64& r) {
  // Rounding comes before the range test, so the test sees the very value that is cast. Written as
  // a negation, the test also refuses NaN, for which both comparisons are false; casting a value
  // out of range would be undefined.
  d = RoundEven(d);
  // 2^63 is exactly representable; anything at or above it does not fit.
  if (!(d >= -9223372036854775808.0 && d < 9223372036854775808.0)) return false;
  r = static_cast<Int64>(d);
  return true;
}

// ---- conversions of a dereferenced, non-array Variant ----------------------

Int64 ToInt64(const Variant& v, TVarType target) {
  // The target is used for the error text only. The result is checked against the Int64 range, and
  // a narrower kind is checked afterwards by IntOfKind.
  const TVarType k = v.VType();
  const auto& d = VA::D(v);
  if (IsIntKind(k)) return d.Int;
  switch (k) {
    case varEmpty: return 0;
    // True is -1, all bits set, so a Boolean mixed with an integer in a bitwise operation acts as
    // a full mask.
    case varBoolean: return d.Bool ? -1 : 0;
    case varObject: return static_cast<Int64>(reinterpret_cast<intptr_t>(d.Ptr));
    case varSingle: case varDouble: case varDate: {
      double x = k == varSingle ? d.Sgl : d.Dbl;
      Int64 r;
      if (!DoubleToInt64(x, r)) OverflowError(k, target);
      return r;
    }
    case varCurrency: {
      // Half to even on the scaled value.
      Int64 q = d.Int / 10000, rem = d.Int % 10000;
      if (rem > 5000 || (rem == 5000 && (q & 1))) ++q;
      else if (rem < -5000 || (rem == -5000 && (q & 1))) --q;
      return q;
    }
    case varString: case varOleStr: {
      String s = StrOf(v);
      Int64 r;
      // The integer parse comes first because a Double holds only 53 bits: "9007199254740993"
      // would lose its last digit on the way through one. "2.5" fails here, parses as a float and
      // rounds to 2; after that only the words True and False are left for ParseBool.
      if (TryStrToInt64(s, r)) return r;
      double x;
      if (TryStrToFloat(s, x)) {
        if (!DoubleToInt64(x, r)) OverflowError(k, target);
        return r;
      }
      bool b;
      if (ParseBool(s, b)) return b ? -1 : 0;
      CastError(k, target);
    }
    default:
      CastError(MsgType(v), target);
  }
}

// Integers beyond 2^53 may lose low digits here, which is why the exact paths for integers and
// Currency elsewhere avoid this function. As in ToInt64, the target only names the type in the
// error.
double ToDouble(const Variant& v, TVarType target) {
  const TVarType k = v.VType();
  const auto& d = VA::D(v);
  if (IsIntKind(k)) return static_cast<double>(d.Int);
  switch (k) {
    case varEmpty: return 0;
    case varBoolean: return d.Bool ? -1 : 0;
    case varSingle: return d.Sgl;
    case varDouble: case varDate: return d.Dbl;
    case varCurrency: return static_cast<double>(d.Int) / 10000.0;
    case varString: case varOleStr: {
      String s = StrOf(v);
      double x;
      if (TryStrToFloat(s, x)) return x;
      bool b;
      if (ParseBool(s, b)) return b ? -1 : 0;
      CastError(k, target);
    }
    default:
      CastError(MsgType(v), target);
  }
}

TDateTime ToDate(const Variant& v) {
  if (IsStrKind(v.VType())) {
    String s = StrOf(v);
    TDateTime t;
    if (TryStrToDateTime(s, t)) return t;
    CastError(v.VType(), varDate);
  }
  return ToDouble(v, varDate);
}

// Returns the value times 10000: the integer 3 gives 30000 and True gives -10000.
Int64 ToCurrencyRaw(const Variant& v) {
  const TVarType k = v.VType();
  const auto& d = VA::D(v);
  auto fromInt = [&](Int64 i) {
    Int64 r;
    // The scaled value must fit in Int64, so the largest whole number accepted is 922337203685477.
    if (__builtin_mul_overflow(i, Int64(10000), &r)) OverflowError(k, varCurrency);
    return r;
  };
  auto fromDouble = [&](double x) {
    // The limit is the Int64 maximum divided by 10000. The negated form catches NaN as well,
    // before the value reaches the Currency constructor.
    if (!(std::fabs(x) < 922337203685477.5807)) OverflowError(k, varCurrency);
    return Currency(x).Raw();
  };
  if (IsIntKind(k)) return fromInt(d.Int);
  switch (k) {
    case varEmpty: return 0;
    case varBoolean: return d.Bool ? -10000 : 0;
    case varCurrency: return d.Int;
    case varSingle: return fromDouble(d.Sgl);
    case varDouble: case varDate: return fromDouble(d.Dbl);
    case varString: case varOleStr: {
      String s = StrOf(v);
      Currency c;
      if (TryStrToCurr(s, c)) return c.Raw();
      // Reached when the Currency parse has refused the text. The float parse serves only to
      // choose between an overflow error and a cast error.
      double x;
      if (TryStrToFloat(s, x)) OverflowError(k, varCurrency);   // a number, but too large
      bool b;
      if (ParseBool(s, b)) return b ? -10000 : 0;
      CastError(k, varCurrency);
    }
    default:
      CastError(MsgType(v), varCurrency);
  }
}

// Any nonzero number is true. A text must be one that ParseBool knows, so "abc" raises a cast
// error instead of counting as true because it is not empty.
bool ToBool(const Variant& v) {
  const TVarType k = v.VType();
  const auto& d = VA::D(v);
  if (IsIntKind(k)) return d.Int != 0;
  switch (k) {
    case varEmpty: return false;
    case varBoolean: return d.Bool;
    case varSingle: return d.Sgl != 0;
    case varDouble: case varDate: return d.Dbl != 0;
    case varCurrency: return d.Int != 0;
    case varString: case varOleStr: {
      bool b;
      if (ParseBool(StrOf(v), b)) return b;
      CastError(k, varBoolean);
    }
    default:
      CastError(MsgType(v), varBoolean);
  }
}

String ToStr(const Variant& v) {
  const TVarType k = v.VType();
  const auto& d = VA::D(v);
  if (IsIntKind(k)) return IntToStr(d.Int);
  switch (k) {
    case varEmpty: return String();
    case varBoolean: return d.Bool ? "True" : "False";
    // A Single shows the digits it holds, not those of its double widening.
    case varSingle: return FloatToStrF(d.Sgl, ffGeneral, 7, 0);
    case varDouble: return FloatToStr(d.Dbl);
    case varDate: return DateTimeToStr(d.Dbl);
    case varCurrency: return CurrToStr(Currency::FromRaw(d.Int));
    case varString: return *d.Str;
    case varOleStr: return Utf16ToUtf8(*d.WStr);
    default:
      CastError(MsgType(v), varString);
  }
}

void* ToObject(const Variant& v) {
  const TVarType k = v.VType();
  if (k == varObject) return VA::D(v).Ptr;
  if (k == varEmpty) return nullptr;
  // An integer is taken as the address itself, the reverse of the varObject case in ToInt64.
  if (IsIntKind(k)) return reinterpret_cast<void*>(static_cast<intptr_t>(VA::D(v).Int));
  CastError(MsgType(v), varObject);
}

// Range check of an integer for a target integer kind.
Variant IntOfKind(Int64 i, TVarType from, TVarType kind) {
  Int64 lo, hi;
  switch (kind) {
    case varShortInt: lo = INT8_MIN; hi = INT8_MAX; break;
    case varByte: lo = 0; hi = UINT8_MAX; break;
    case varSmallint: lo = INT16_MIN; hi = INT16_MAX; break;
    case varWord: lo = 0; hi = UINT16_MAX; break;
    case varInteger: lo = INT32_MIN; hi = INT32_MAX; break;
    case varLongWord: lo = 0; hi = UINT32_MAX; break;
    default: lo = INT64_MIN; hi = INT64_MAX; break;
  }
  if (i < lo || i > hi) OverflowError(from, kind);
  return VA::Make(kind, i);
}

Variant ArrayOf(TVarType elemType, const std::vector<TVarArrayBound>& bounds);

}  // namespace

// ---------------------------------------------------------------------------
// Construction, copying, destruction

Variant::Variant(unsigned long v) {
  // A value above the Int64 maximum has no integer kind to hold it and becomes a Double, with its
  // precision: 18446744073709551615 is stored as 18446744073709551616.
  if (v <= static_cast<unsigned long>(INT64_MAX)) {
    FType = varInt64;
    FData.Int = static_cast<Int64>(v);
  } else {
    FType = varDouble;
    FData.Dbl = static_cast<double>(v);
  }
}
Variant::Variant(unsigned long long v) : Variant(static_cast<unsigned long>(v)) {}
Variant::Variant(const Currency& v) : FType(varCurrency) { FData.Int = v.Raw(); }
Variant::Variant(const String& v) : FType(varString) {
  CountVariantBytes(v.size());
  FData.Str = new String(v);
}
Variant::Variant(String&& v) : FType(varString) {
  CountVariantBytes(v.size());
  FData.Str = new String(std::move(v));
}
// A null pointer gives an empty text, not an Empty variant. The char16_t constructor does the
// same.
Variant::Variant(const char* v) : FType(varString) { FData.Str = new String(v ? v : ""); }
Variant::Variant(char v) : FType(varString) { FData.Str = new String(1, v); }
Variant::Variant(const std::u16string& v) : FType(varOleStr) {
  FData.WStr = new std::u16string(v);
}
Variant::Variant(const char16_t* v) : FType(varOleStr) {
  FData.WStr = new std::u16string(v ? v : u"");
}


Variant Variant::FromDate(TDateTime v) {
  Variant r;
  r.FType = varDate;
  // A date has the same payload as a Double. Only the type word tells them apart, and it decides
  // how the value is printed and calculated with.
  r.FData.Dbl = v;
  return r;
}

Variant Variant::FromCurrencyRaw(Int64 scaled) { return VA::Make(varCurrency, scaled); }

Variant Variant::FromObject(const void* obj, uint32_t tag) {
  Variant r;
  r.FType = varObject;
  r.FTag = tag;
  // The pointer is stored without ownership: copying the variant copies the pointer, and the
  // object must outlive its users.
  r.FData.Ptr = const_cast<void*>(obj);
  return r;
}

// The result holds a bare pointer to the target. The caller must keep the target alive and in
// place for as long as the reference, or any copy of it, is used.
Variant Variant::ByRef(Variant& target) {
  Variant r;
  r.FType = varByRef | varVariant;
  // A reference to a reference refers to the final target.
  r.FData.Ref = const_cast<Variant*>(&target.Deref());
  return r;
}

Variant& Variant::AssignOwned(const Variant& other) {
  if (this != &other) {
    // The copy is finished before the old value is given up. A copy that throws leaves this
    // variant as it was, and other may be an element of the very array that is being replaced.
    Variant copy(other);
    *this = std::move(copy);
  }
  return *this;
}

// Call this only on a value that owns memory: an array, a varString or a varOleStr. The last
// branch takes whatever remains for a varOleStr, so an Integer would have its number deleted as a
// pointer.
void Variant::Release() noexcept {
  if (FType & varArray)
    VariantAccess::FreeArray(FData.Arr);
  else if (FType == varString)
    delete FData.Str;
  else
    delete FData.WStr;
  // Leaves an Empty value with a null payload, so the freed block is not reachable from here any
  // more.
  FType = varEmpty;
  FData.Int = 0;
}

// Overwrites the payload without freeing it, so this variant must own nothing when it is called.
// The type word is set last: if counting, nesting or allocation throws, the variant is not left
// claiming a block it does not have.
void Variant::CopyFrom(const Variant& other) {
  if (other.FType & varArray) {
    CountVariantBytes(other.FData.Arr->Items.size() * sizeof(Variant));
    if (other.FData.Arr->HoldsArrays) {
      // Must stay alive during the copy on the next line, which comes back to CopyFrom for each
      // inner array and adds one level each time. Arrays of plain elements take no guard, as they
      // are the level below that the guard already counts.
      const TArrayNestingLevel level;
      FData.Arr = new ArrayData(*other.FData.Arr);
    } else {
      FData.Arr = new ArrayData(*other.FData.Arr);
    }
  } else if (other.FType == varString) {
    CountVariantBytes(other.FData.Str->size());
    FData.Str = new String(*other.FData.Str);
  } else if (other.FType == varOleStr) {
    // Two bytes for each UTF-16 unit.
    CountVariantBytes(other.FData.WStr->size() * 2);
    FData.WStr = new std::u16string(*other.FData.WStr);
  } else {
    // Copied bit for bit. For an object or a by-reference variant this means that both copies
    // point to the same target.
    FData = other.FData;
  }
  FType = other.FType;
  FTag = other.FTag;
}

// ---------------------------------------------------------------------------
// Conversions

bool Variant::ConvertToBoolean() const {
  const Variant& v = Deref();
  if (v.IsArray() || v.FType == varNull) CastError(MsgType(v), varBoolean);
  return ToBool(v);
}

Int64 Variant::ConvertToInt64() const {
  const Variant& v = Deref();
  if (v.IsArray() || v.FType == varNull) CastError(MsgType(v), varInt64);
  return ToInt64(v, varInt64);
}

Integer Variant::ConvertToInteger() const {
  const Variant& v = Deref();
  if (v.IsArray() || v.FType == varNull) CastError(MsgType(v), varInteger);
  if (v.FType == varInteger) return static_cast<Integer>(v.FData.Int);
  // Goes through Int64 and then the range check, so an Int64 of 3000000000 raises the overflow
  // error instead of wrapping to a negative number. A Double of 2.5 gives 2.
  return static_cast<Integer>(VA::D(IntOfKind(ToInt64(v, varInteger), v.FType, varInteger)).Int);
}

double Variant::ConvertToDouble() const {
  const Variant& v = Deref();
  if (v.IsArray() || v.FType == varNull) CastError(MsgType(v), varDouble);
  return ToDouble(v, varDouble);
}

TDateTime Variant::AsDateTime() const {
  const Variant& v = Deref();
  if (v.IsArray() || v.FType == varNull) CastError(MsgType(v), varDate);
  return ToDate(v);
}

Int64 Variant::AsCurrencyRaw() const {
  const Variant& v = Deref();
  if (v.IsArray() || v.FType == varNull) CastError(MsgType(v), varCurrency);
  return ToCurrencyRaw(v);
}

Currency Variant::AsCurrency() const { return Currency::FromRaw(AsCurrencyRaw()); }

String Variant::AsString() const {
  const Variant& v = Deref();
  if (v.IsArray() || v.FType == varNull) CastError(MsgType(v), varString);
  return ToStr(v);
}

std::u16string Variant::AsWideString() const {
  const Variant& v = Deref();
  // Returns the stored text directly, without a detour through UTF-8 and back.
  if (v.FType == varOleStr) return *v.FData.WStr;
  if (v.IsArray() || v.FType == varNull) CastError(MsgType(v), varOleStr);
  return Utf8ToUtf16(ToStr(v));
}

void* Variant::AsObject() const {
  const Variant& v = Deref();
  // Null needs no test here, unlike in the other conversions: ToObject has no case for it and ends
  // in the cast error.
  if (v.IsArray()) CastError(MsgType(v), varObject);
  return ToObject(v);
}

// The order of the tests matters. By-reference targets are refused first, an array type is
// accepted only when it is the type the value already has, and the targets Variant, Empty and Null
// are served before arrays and Null are refused as sources.
Variant Variant::AsType(TVarType type) const {
  const Variant& v = Deref();
  if (type & varByRef) throw EVariantBadVarTypeError("Invalid variant type");
  if (type & varArray) {
    if (v.FType == type) return v;
    CastError(MsgType(v), type);
  }
  switch (type) {
    case varVariant: return v;
    case varEmpty: return Variant();
    case varNull: return Null();
    default: break;
  }
  // Same type: a plain copy, which also keeps the tag of an object.
  if (v.FType == type) return v;
  if (v.IsArray() || v.FType == varNull) CastError(MsgType(v), type);
  switch (type) {
    case varShortInt: case varByte: case varSmallint: case varWord: case varInteger:
    case varLongWord: case varInt64:
      return IntOfKind(ToInt64(v, type), v.FType, type);
    case varSingle: {
      double x = ToDouble(v, type);
      // Infinity and NaN exist as Single and pass through. A finite value such as 1e39 would not
      // survive the cast and is reported as an overflow.
      if (std::isfinite(x) && std::fabs(x) > FLT_MAX) OverflowError(v.FType, type);
      return Variant(static_cast<float>(x));
    }
    case varDouble: return Variant(ToDouble(v, type));
    case varDate: return FromDate(ToDate(v));
    case varCurrency: return FromCurrencyRaw(ToCurrencyRaw(v));
    case varBoolean: return Variant(ToBool(v));
    case varString: return Variant(ToStr(v));
    case varOleStr: return Variant(v.AsWideString());
    case varObject: return FromObject(ToObject(v));
    // Known types that have no conversion from another type give a cast error. A type word not
    // listed at all is a bad type.
    case varDispatch: case varError: case varUnknown: case varStrArg: case varAny:
      CastError(v.FType, type);
    default:
      throw EVariantBadVarTypeError("Invalid variant type");
  }
}

// ---------------------------------------------------------------------------
// Arrays

namespace {

Variant ArrayOf(TVarType elemType, const std::vector<TVarArrayBound>& bounds) {
  Int64 total = 1;
  for (const auto& b : bounds) {
    if (b.ElementCount < 0) ArrayCreateError();
    // Checked after every factor, so the running product is at most 2^24 when it is multiplied by
    // a 32-bit count and cannot overflow Int64. A count of 0 makes the whole array empty.
    total *= b.ElementCount;
    if (total > kMaxArrayElements) ArrayCreateError();
  }
  CountVariantBytes(UInt64(total) * sizeof(Variant));
  auto* data = new Variant::ArrayData;
  data->ElemType = elemType;
  Variant result = VA::MakeArray(data);   // owns data from here on
  data->Bounds = bounds;
  Variant zero;
  // Elements start as Empty converted to the element type: 0 for numbers and dates, an empty text
  // for varOleStr, False for varBoolean. In an array of Variant they stay Empty.
  if (elemType != varVariant) zero = Variant().AsType(elemType);
  data->Items.assign(static_cast<size_t>(total), zero);
  return result;
}

// Text arrays must use varOleStr: varString is not in the list and is refused. ArrayOf does not
// repeat this test, so its callers must pass a valid type.
bool ValidElementType(TVarType t) {
  switch (t) {
    case varSmallint: case varInteger: case varSingle: case varDouble: case varCurrency:
    case varDate: case varOleStr: case varBoolean: case varVariant: case varShortInt:
    case varByte: case varWord: case varLongWord: case varInt64:
      return true;
    default:
      return false;
  }
}

}  // namespace

Integer Variant::DimCount() const {
  const Variant& v = Deref();
  // A value that is not an array has 0 dimensions. The other array queries raise an error in that
  // case, so this one can serve as the test before them.
  return v.IsArray() ? static_cast<Integer>(v.FData.Arr->Bounds.size()) : 0;
}

Integer Variant::LowBound(Integer dim) const {
  const Variant& v = Deref();
  if (!v.IsArray()) NotAnArray();
  const auto& b = v.FData.Arr->Bounds;
  // Dimensions are numbered from 1, the vector from 0.
  if (dim < 1 || dim > static_cast<Integer>(b.size())) BadIndex();
  return b[dim - 1].LowBound;
}

Integer Variant::HighBound(Integer dim) const {
  const Variant& v = Deref();
  if (!v.IsArray()) NotAnArray();
  const auto& b = v.FData.Arr->Bounds;
  if (dim < 1 || dim > static_cast<Integer>(b.size())) BadIndex();
  // An empty dimension gives LowBound - 1, so a loop from the low to the high bound does not run.
  // The sum is made in Int64 because the parts could pass the 32-bit range on the way.
  return static_cast<Integer>(Int64(b[dim - 1].LowBound) + b[dim - 1].ElementCount - 1);
}

TVarType Variant::ElementType() const {
  const Variant& v = Deref();
  if (!v.IsArray()) NotAnArray();
  return v.FData.Arr->ElemType;
}

Integer Variant::ElementCount() const {
  const Variant& v = Deref();
  if (!v.IsArray()) NotAnArray();
  // Counts the elements of all dimensions together: a 3 by 4 array gives 12.
  return static_cast<Integer>(v.FData.Arr->Items.size());
}

// Returns a reference into Items. It stops being valid when the array is freed, replaced or grown
// by Redim.
const Variant& Variant::ElementAt(const Integer* idx, size_t count) const {
  const Variant& v = Deref();
  if (!v.IsArray()) NotAnArray();
  const ArrayData& a = *v.FData.Arr;
  if (count != a.Bounds.size()) BadIndex();
  // The first index varies fastest, as in the class library's safe arrays,
  // so that resizing the last dimension keeps every element in place.
  Int64 offset = 0, stride = 1;
  for (size_t i = 0; i < count; ++i) {
    // Taken in Int64, since a large index minus a negative low bound can pass 32 bits.
    Int64 rel = Int64(idx[i]) - a.Bounds[i].LowBound;
    if (rel < 0 || rel >= a.Bounds[i].ElementCount) BadIndex();
    offset += rel * stride;
    stride *= a.Bounds[i].ElementCount;
  }
  return a.Items[static_cast<size_t>(offset)];
}

// Writing through this reference neither converts to the element type nor sets HoldsArrays.
// PutElementAt does both before it stores.
Variant& Variant::ElementAt(const Integer* idx, size_t count) {
  return const_cast<Variant&>(static_cast<const Variant*>(this)->ElementAt(idx, count));
}

const Variant& Variant::GetElement(Integer index) const { return ElementAt(&index, 1); }
const Variant& Variant::GetElement(std::initializer_list<Integer> indexes) const {
  return ElementAt(indexes.begin(), indexes.size());
}
const Variant& Variant::GetElement(const std::vector<Integer>& indexes) const {
  return ElementAt(indexes.data(), indexes.size());
}

void Variant::PutElement(Integer index, const Variant& value) { PutElementAt(&index, 1, value); }
void Variant::PutElement(std::initializer_list<Integer> indexes, const Variant& value) {
  PutElementAt(indexes.begin(), indexes.size(), value);
}
void Variant::PutElement(const std::vector<Integer>& indexes, const Variant& value) {
  PutElementAt(indexes.data(), indexes.size(), value);
}
void Variant::PutElementAt(const Integer* indexes, size_t count, const Variant& value) {
  Variant& self = const_cast<Variant&>(Deref());
  if (!self.IsArray()) NotAnArray();
  TVarType elem = self.FData.Arr->ElemType;
  // Convert first: the array is untouched when the value does not fit. A
  // copy also keeps "a.PutElement(i, a)" safe.
  Variant converted = elem == varVariant ? Variant(value) : value.AsType(elem);
  // Must be set before an array is stored, since copying and freeing rely on it. It is never
  // cleared, and it stays set even if the index check on the next line throws: that costs only the
  // slower walk, while a missing flag would leave levels uncounted in copies.
  if (converted.IsArray()) self.FData.Arr->HoldsArrays = true;
  self.ElementAt(indexes, count) = std::move(converted);
}

void Variant::Redim(Integer highBound) {
  Variant& self = const_cast<Variant&>(Deref());
  if (!self.IsArray()) NotAnArray();
  ArrayData& a = *self.FData.Arr;
  // There is always a last dimension: VarArrayCreate refuses empty bounds and VarArrayOf passes
  // one.
  TVarArrayBound& last = a.Bounds.back();
  Int64 count = Int64(highBound) - last.LowBound + 1;
  // A high bound of LowBound - 1 gives a count of 0 and empties the array. Anything lower is an
  // error.
  if (count < 0) BadIndex();
  // Number of elements for each step of the last dimension: 12 items with a last count of 4 give
  // 3, so a new count of 6 means 18 items. With a last count of 0 there are no items to divide,
  // and the product of the other counts is formed instead.
  Int64 others = a.Items.size() / (last.ElementCount ? last.ElementCount : 1);
  if (last.ElementCount == 0) {
    others = 1;
    for (size_t i = 0; i + 1 < a.Bounds.size(); ++i) others *= a.Bounds[i].ElementCount;
  }
  if (others * count > kMaxArrayElements) ArrayCreateError();
  Variant zero;
  if (a.ElemType != varVariant) zero = Variant().AsType(a.ElemType);
  // Only growth is counted, and only the elements added.
  if (size_t(others * count) > a.Items.size()) CountVariantBytes((size_t(others * count) - a.Items.size()) * sizeof(Variant));
  a.Items.resize(static_cast<size_t>(others * count), zero);
  // Changed only after the resize has succeeded, so the bounds still match Items if it throws.
  last.ElementCount = static_cast<Integer>(count);
}

Variant VarArrayCreate(const std::vector<Integer>& bounds, TVarType elementType) {
  // The bounds come as pairs of low and high, so their number must be even, and 128 numbers allow
  // 64 dimensions.
  if (bounds.empty() || bounds.size() % 2 != 0 || bounds.size() > 128 ||
      !ValidElementType(elementType))
    ArrayCreateError();
  std::vector<TVarArrayBound> b;
  for (size_t i = 0; i < bounds.size(); i += 2) {
    // {1, 3} gives a count of 3, and {0, -1} gives an empty dimension. Int64 is needed because the
    // widest pair of bounds spans more than 32 bits, and the test below must pass before the count
    // is narrowed to Integer.
    Int64 count = Int64(bounds[i + 1]) - bounds[i] + 1;
    if (count < 0 || count > kMaxArrayElements) ArrayCreateError();
    b.push_back({bounds[i], static_cast<Integer>(count)});
  }
  return ArrayOf(elementType, b);
}

Variant VarArrayCreate(std::initializer_list<Integer> bounds, TVarType elementType) {
  return VarArrayCreate(std::vector<Integer>(bounds), elementType);
}

Variant VarArrayOf(const std::vector<Variant>& values) {
  if (values.size() > static_cast<size_t>(kMaxArrayElements)) ArrayCreateError();
  // One dimension counted from 0, with elements of any type.
  Variant r = ArrayOf(varVariant, {{0, static_cast<Integer>(values.size())}});
  // Replaces the Empty elements with copies of the values, arrays among them copied deeply. The
  // number stays the same, so the bounds still hold.
  VA::Arr(r)->Items = values;
  // Items was written directly, past PutElementAt, so the flag has to be set here.
  for (const Variant& v : values)
    if (v.IsArray()) VA::Arr(r)->HoldsArrays = true;
  return r;
}

Variant VarArrayOf(std::initializer_list<Variant> values) {
  return VarArrayOf(std::vector<Variant>(values));
}

Integer VarArrayDimCount(const Variant& v) { return v.DimCount(); }
Integer VarArrayLowBound(const Variant& v, Integer dim) { return v.LowBound(dim); }
Integer VarArrayHighBound(const Variant& v, Integer dim) { return v.HighBound(dim); }
Variant VarArrayGet(const Variant& v, std::initializer_list<Integer> indexes) {
  return v.GetElement(indexes);
}
void VarArrayPut(Variant& v, const Variant& value, std::initializer_list<Integer> indexes) {
  v.PutElement(indexes, value);
}
void VarArrayRedim(Variant& v, Integer highBound) { v.Redim(highBound); }

// ---------------------------------------------------------------------------
// Comparison

namespace {

int Sign(double a, double b) { return a < b ? -1 : (a > b ? 1 : 0); }
// Integers have their own overload so that large ones are not rounded to Double, and they are
// compared, not subtracted, as a difference could overflow.
int Sign(Int64 a, Int64 b) { return a < b ? -1 : (a > b ? 1 : 0); }

// Three-way comparison of two scalar values, neither Empty nor Null.
// Raises a type-cast error when the kinds have no common ground.
int CompareScalars(const Variant& a, const Variant& b) {
  const TVarType ka = a.VType(), kb = b.VType();
  const bool sa = IsStrKind(ka), sb = IsStrKind(kb);
  if (sa && sb) {
    if (ka == varString && kb == varString) {
      const String& x = *VA::D(a).Str;
      const String& y = *VA::D(b).Str;
      if (x == y) return 0;
      int c = AnsiCompareStr(x, y);
      // Collation may call different texts equal; keep the order total.
      return c != 0 ? c : (x < y ? -1 : 1);
    }
    // Two wide texts, or one of each kind, are compared as UTF-8 by the same rules as two Strings.
    String x = StrOf(a), y = StrOf(b);
    if (x == y) return 0;
    int c = AnsiCompareStr(x, y);
    return c != 0 ? c : (x < y ? -1 : 1);
  }
  if (sa || sb) {
    // A text next to a value of another kind is converted to that kind.
    const Variant& s = sa ? a : b;
    const Variant& o = sa ? b : a;
    int c;
    TVarType ko = o.VType();
    if (ko == varBoolean) {
      c = Sign(Int64(ToBool(s)), Int64(VA::D(o).Bool));
    } else if (ko == varDate) {
      c = Sign(ToDate(s), VA::D(o).Dbl);
    } else if (ko == varCurrency) {
      c = Sign(ToCurrencyRaw(s), VA::D(o).Int);
    } else if (IsIntKind(ko) || IsFloatKind(ko)) {
      // Both sides go through Double, so an integer beyond 2^53 is compared only to that
      // precision.
      c = Sign(ToDouble(s, ko), ToDouble(o, ko));
    } else {
      CastError(MsgType(s), MsgType(o));
    }
    return sa ? c : -c;
  }
  if (ka == varBoolean && kb == varBoolean)   // False before True
    return Sign(Int64(VA::D(a).Bool), Int64(VA::D(b).Bool));
  // Objects are ordered by address. Next to an object only an integer is accepted, taken as an
  // address too.
  if (ka == varObject || kb == varObject) {
    if (ka == varObject && kb == varObject) {
      auto x = reinterpret_cast<uintptr_t>(VA::D(a).Ptr), y = reinterpret_cast<uintptr_t>(VA::D(b).Ptr);
      return x < y ? -1 : (x > y ? 1 : 0);
    }
    const Variant& other = ka == varObject ? b : a;
    if (!IsIntKind(other.VType())) CastError(MsgType(a), MsgType(b));
    return Sign(ToInt64(a, varInt64), ToInt64(b, varInt64));
  }
  auto ordinal = [](TVarType k) { return IsIntKind(k) || k == varBoolean; };
  // A Boolean next to an integer counts as -1 or 0, so True equals -1 and not 1. Two Booleans were
  // settled earlier, because as -1 and 0 they would put True before False.
  if (ordinal(ka) && ordinal(kb)) return Sign(ToInt64(a, varInt64), ToInt64(b, varInt64));
  if ((ka == varCurrency || ordinal(ka)) && (kb == varCurrency || ordinal(kb))) {
    // Two Currency values compare exactly on their scaled integers, without passing through
    // Double.
    if (ka == varCurrency && kb == varCurrency) return Sign(VA::D(a).Int, VA::D(b).Int);
    // An integer too large for a Currency still compares, through Double.
    try {
      return Sign(ToCurrencyRaw(a), ToCurrencyRaw(b));
    } catch (EVariantOverflowError&) {
      return Sign(ToDouble(a, varDouble), ToDouble(b, varDouble));
    }
  }
  auto numeric = [&](TVarType k) { return ordinal(k) || k == varCurrency || IsFloatKind(k) || k == varDate; };
  if (numeric(ka) && numeric(kb)) return Sign(ToDouble(a, varDouble), ToDouble(b, varDouble));
  CastError(MsgType(a), MsgType(b));
}

// Arrays are equal only with the same shape, low bounds included: 0..2 and 1..3 differ even with
// the same contents. The element types are not compared, only the elements. Elements of kinds that
// cannot be compared raise the cast error of operator==.
bool ArraysEqual(const Variant& a, const Variant& b) {
  const auto* x = VA::Arr(a);
  const auto* y = VA::Arr(b);
  if (x->Bounds.size() != y->Bounds.size()) return false;
  for (size_t i = 0; i < x->Bounds.size(); ++i)
    if (x->Bounds[i].LowBound != y->Bounds[i].LowBound ||
        x->Bounds[i].ElementCount != y->Bounds[i].ElementCount)
      return false;
  for (size_t i = 0; i < x->Items.size(); ++i)
    if (!(x->Items[i] == y->Items[i])) return false;
  return true;
}

// Ordering with Null taken as Empty and Empty before every value.
int CompareForOrder(const Variant& a0, const Variant& b0) {
  const Variant& a = a0.Deref();
  const Variant& b = b0.Deref();
  if (a.IsArray() || b.IsArray()) InvalidOp();
  // Empty and Null have the two lowest type codes, 0 and 1, so one comparison covers both.
  const bool ea = a.VType() <= varNull, eb = b.VType() <= varNull;
  if (ea || eb) return ea && eb ? 0 : (ea ? -1 : 1);
  return CompareScalars(a, b);
}

}  // namespace

bool operator==(const Variant& a0, const Variant& b0) {
  const Variant& a = a0.Deref();
  const Variant& b = b0.Deref();
  if (a.IsArray() || b.IsArray()) return a.IsArray() && b.IsArray() && ArraysEqual(a, b);
  const TVarType ka = a.VType(), kb = b.VType();
  // Stricter than the ordering: Empty equals only Empty and Null only Null. For Empty and Null, ==
  // is therefore false while <= is true.
  if (ka <= varNull || kb <= varNull) return ka == kb;
  return CompareScalars(a, b) == 0;
}

bool operator<(const Variant& a, const Variant& b) { return CompareForOrder(a, b) < 0; }
bool operator<=(const Variant& a, const Variant& b) { return CompareForOrder(a, b) <= 0; }

TVariantRelationship VarCompareValue(const Variant& a0, const Variant& b0) {
  const Variant& a = a0.Deref();
  const Variant& b = b0.Deref();
  const TVarType ka = a.VType(), kb = b.VType();
  if (ka <= varNull || kb <= varNull) return ka == kb ? vrEqual : vrNotEqual;
  // Arrays have no order, so they are only equal or not equal. The ordering operators raise an
  // error for them instead.
  if (a.IsArray() || b.IsArray()) return a == b ? vrEqual : vrNotEqual;
  int c = CompareScalars(a, b);
  return c < 0 ? vrLessThan : (c > 0 ? vrGreaterThan : vrEqual);
}

// Values with no common ground, such as "abc" and 5, count as different. Only the cast error is
// caught; an overflow or any other exception still reaches the caller.
bool VarSameValue(const Variant& a, const Variant& b) {
  try {
    return a == b;
  } catch (EVariantTypeCastError&) {
    return false;
  }
}

// ---------------------------------------------------------------------------
// Arithmetic

namespace {

enum class Op { Add, Sub, Mul, Div, IntDiv, Mod, And, Or, Xor };

// Integer results are Integer unless an operand is Int64 or the value needs 64 bits.
Variant IntResult(Int64 r, TVarType ka, TVarType kb) {
  // Two Bytes of 200 and 100 add up to the Integer 300, so the small kinds do not wrap. 2147483647
  // + 1 becomes an Int64, and an Int64 operand keeps the result Int64 however small it is.
  if (ka != varInt64 && kb != varInt64 && r >= INT32_MIN && r <= INT32_MAX)
    return VA::Make(varInteger, r);
  return VA::Make(varInt64, r);
}

Variant StrResult(String s, TVarType ka, TVarType kb) {
  // Only two wide texts give a wide text; a mixed pair gives a String.
  if (ka == varOleStr && kb == varOleStr) return Variant(Utf8ToUtf16(s));
  return Variant(std::move(s));
}

// Brings both operands to numbers step by step, then picks the branch by their types. pa and pb
// point either to the arguments or to the local replacements ta and tb, so the arguments are never
// changed.
Variant BinaryOp(Op op, const Variant& a0, const Variant& b0) {
  const Variant* pa = &a0.Deref();
  const Variant* pb = &b0.Deref();
  if (pa->IsArray() || pb->IsArray()) InvalidOp();
  // Null makes the result Null whatever the other operand is, even a text that is no number.
  // Arrays are refused before this.
  if (pa->VType() == varNull || pb->VType() == varNull) return Null();

  // Empty takes part as 0, or as "" next to a text.
  Variant ta, tb;
  if (pa->VType() == varEmpty) {
    ta = IsStrKind(pb->VType()) ? Variant(String()) : Variant(0);
    pa = &ta;
  }
  if (pb->VType() == varEmpty) {
    // Looks at the first operand after its replacement, so two Empty values both become 0.
    tb = IsStrKind(pa->VType()) ? Variant(String()) : Variant(0);
    pb = &tb;
  }
  TVarType ka = pa->VType(), kb = pb->VType();

  // Only the sum of two texts joins them: "2" + "3" is "23", while "2" * "3" is 6 and "2" + 3 is
  // 5.
  if (IsStrKind(ka) && IsStrKind(kb) && op == Op::Add) return StrResult(StrOf(*pa) + StrOf(*pb), ka, kb);

  // A text meets a value: it becomes a date next to a date, a Boolean in a
  // logical operation on Booleans, and a Double otherwise.
  auto fromText = [&](const Variant& s, TVarType other) -> Variant {
    if (other == varDate) return Variant::FromDate(ToDate(s));
    if (other == varBoolean && (op == Op::And || op == Op::Or || op == Op::Xor)) return Variant(ToBool(s));
    return Variant(ToDouble(s, varDouble));
  };
  if (IsStrKind(ka)) {
    ta = fromText(*pa, kb);
    pa = &ta;
    ka = ta.VType();
  }
  if (IsStrKind(kb)) {
    // Uses the updated ka: with two texts the first is already a Double by now, so the second
    // becomes one too.
    tb = fromText(*pb, ka);
    pb = &tb;
    kb = tb.VType();
  }
  auto numeric = [](TVarType k) {
    return IsIntKind(k) || IsFloatKind(k) || k == varBoolean || k == varCurrency || k == varDate;
  };
  if (!numeric(ka) || !numeric(kb)) InvalidOp();
  const Variant& a = *pa;
  const Variant& b = *pb;

  switch (op) {
    case Op::And: case Op::Or: case Op::Xor: {
      // Two Booleans give a Boolean. Every other pair works on bits, with True as -1, so True and
      // 6 give 6.
      if (ka == varBoolean && kb == varBoolean) {
        bool x = VA::D(a).Bool, y = VA::D(b).Bool;
        return Variant(op == Op::And ? (x && y) : op == Op::Or ? (x || y) : (x != y));
      }
      Int64 x = ToInt64(a, varInt64), y = ToInt64(b, varInt64);
      Int64 r = op == Op::And ? (x & y) : op == Op::Or ? (x | y) : (x ^ y);
      return IntResult(r, ka, kb);
    }
    case Op::IntDiv: case Op::Mod: {
      // Both operands are rounded to integers before the division: 7.5 div 2 is 8 / 2 = 4, and a
      // divisor of 0.4 becomes 0 and raises the error. The quotient is cut toward zero, so -7 div
      // 2 is -3 with remainder -1.
      Int64 x = ToInt64(a, varInt64), y = ToInt64(b, varInt64);
      if (y == 0) throw EDivByZero("Division by zero");
      // The quotient would be 2^63, which does not fit, and C++ leaves both / and % undefined
      // here. The remainder is still well defined as 0.
      if (x == INT64_MIN && y == -1) {
        if (op == Op::Mod) return IntResult(0, ka, kb);
        throw EIntOverflow("Integer overflow");
      }
      return IntResult(op == Op::IntDiv ? x / y : x % y, ka, kb);
    }
    case Op::Div: {
      // This division is made in Double even for two integers: 7 / 2 gives 3.5.
      double x = ToDouble(a, varDouble), y = ToDouble(b, varDouble);
      if (y == 0) {
        if (x == 0 || std::isnan(x)) throw EInvalidOp("Invalid floating point operation");
        throw EZeroDivide("Floating point division by zero");
      }
      return Variant(x / y);
    }
    default:
      break;
  }

  // + - *
  if (ka == varDate || kb == varDate) {
    double x = ToDouble(a, varDouble), y = ToDouble(b, varDouble);
    if (op == Op::Mul) return Variant(x * y);
    if (op == Op::Sub) {
      if (ka == varDate && kb == varDate) return Variant(x - y);
      return Variant::FromDate(x - y);
    }
    return Variant::FromDate(x + y);
  }
  // A floating operand wins over Currency, so their result is a Double. Only two Singles give a
  // Single, calculated in Double and narrowed at the end.
  if (IsFloatKind(ka) || IsFloatKind(kb)) {
    double x = ToDouble(a, varDouble), y = ToDouble(b, varDouble);
    double r = op == Op::Add ? x + y : op == Op::Sub ? x - y : x * y;
    if (ka == varSingle && kb == varSingle) return Variant(static_cast<float>(r));
    return Variant(r);
  }
  // An integer operand is scaled to Currency first. One too large for that raises the overflow
  // error outside the try block, which only translates an EInvalidOp from the Currency operators.
  if (ka == varCurrency || kb == varCurrency) {
    Currency x = Currency::FromRaw(ToCurrencyRaw(a)), y = Currency::FromRaw(ToCurrencyRaw(b));
    try {
      return Variant(op == Op::Add ? x + y : op == Op::Sub ? x - y : x * y);
    } catch (EInvalidOp&) {
      throw EVariantOverflowError("Overflow while converting variant of type (Currency) into type (Currency)");
    }
  }
  // Integers and Booleans.
  Int64 x = ToInt64(a, varInt64), y = ToInt64(b, varInt64), r;
  bool overflow = op == Op::Add   ? __builtin_add_overflow(x, y, &r)
                  : op == Op::Sub ? __builtin_sub_overflow(x, y, &r)
                                  : __builtin_mul_overflow(x, y, &r);
  if (overflow) {
    // Beyond Int64 the result continues as a Double.
    double dx = static_cast<double>(x), dy = static_cast<double>(y);
    return Variant(op == Op::Add ? dx + dy : op == Op::Sub ? dx - dy : dx * dy);
  }
  return IntResult(r, ka, kb);
}

}  // namespace

Variant operator+(const Variant& a, const Variant& b) { return BinaryOp(Op::Add, a, b); }
Variant operator-(const Variant& a, const Variant& b) { return BinaryOp(Op::Sub, a, b); }
Variant operator*(const Variant& a, const Variant& b) { return BinaryOp(Op::Mul, a, b); }
Variant operator/(const Variant& a, const Variant& b) { return BinaryOp(Op::Div, a, b); }
Variant operator%(const Variant& a, const Variant& b) { return BinaryOp(Op::Mod, a, b); }
Variant operator&(const Variant& a, const Variant& b) { return BinaryOp(Op::And, a, b); }
Variant operator|(const Variant& a, const Variant& b) { return BinaryOp(Op::Or, a, b); }
Variant operator^(const Variant& a, const Variant& b) { return BinaryOp(Op::Xor, a, b); }
Variant VarIntDiv(const Variant& a, const Variant& b) { return BinaryOp(Op::IntDiv, a, b); }
Variant VarMod(const Variant& a, const Variant& b) { return BinaryOp(Op::Mod, a, b); }

Variant operator-(const Variant& a0) {
  const Variant& a = a0.Deref();
  if (a.IsArray()) InvalidOp();
  const TVarType k = a.VType();
  switch (k) {
    case varNull: return Null();
    case varEmpty: return Variant(0);
    case varSingle: return Variant(-VA::D(a).Sgl);
    case varDouble: return Variant(-VA::D(a).Dbl);
    case varDate: return Variant::FromDate(-VA::D(a).Dbl);
    case varCurrency: {
      Int64 r = VA::D(a).Int;
      // The lowest Int64 has no positive counterpart, so its negation would overflow.
      if (r == INT64_MIN) throw EVariantOverflowError("Overflow while converting variant of type (Currency) into type (Currency)");
      return Variant::FromCurrencyRaw(-r);
    }
    case varString: case varOleStr: return Variant(-ToDouble(a, varDouble));
    default: break;
  }
  if (IsIntKind(k) || k == varBoolean) {
    Int64 x = ToInt64(a, varInt64);
    // 2^63 does not fit in Int64, so the result goes on as a Double, as in BinaryOp.
    if (x == INT64_MIN) return Variant(-static_cast<double>(x));
    // Negating the Integer -2147483648 gives an Int64, since 2147483648 needs more than 32 bits.
    // Negating True gives 1.
    return IntResult(-x, k, k);
  }
  InvalidOp();
}

// Logical for a Boolean and bitwise for numbers: the result for 5 is -6, for Empty -1, and for
// 2.5, rounded to 2 first, -3.
Variant operator!(const Variant& a0) {
  const Variant& a = a0.Deref();
  if (a.IsArray()) InvalidOp();
  const TVarType k = a.VType();
  switch (k) {
    case varNull: return Null();
    case varBoolean: return Variant(!VA::D(a).Bool);
    case varString: case varOleStr: {
      String s = StrOf(a);
      Int64 i;
      // Passing varInt64 as both kinds makes the result Int64 whatever its size: "5" gives -6. The
      // text "True" fails here and gives the Boolean False.
      if (TryStrToInt64(s, i)) return IntResult(~i, varInt64, varInt64);
      bool b;
      if (ParseBool(s, b)) return Variant(!b);
      CastError(k, varBoolean);
    }
    default: break;
  }
  if (k == varEmpty || IsIntKind(k) || IsFloatKind(k) || k == varCurrency || k == varDate)
    return IntResult(~ToInt64(a, varInt64), k, k);
  InvalidOp();
}

Variant operator~(const Variant& a) { return !a; }

// ---------------------------------------------------------------------------
// Free functions

bool VarIsClear(const Variant& v) { return v.IsEmpty(); }

bool VarIsOrdinal(const Variant& v) {
  TVarType k = v.Deref().VType();
  return IsIntKind(k) || k == varBoolean;
}

bool VarIsFloat(const Variant& v) {
  TVarType k = v.Deref().VType();
  // Currency counts as floating here, although it is stored as a scaled integer.
  return IsFloatKind(k) || k == varCurrency;
}

// Boolean and Currency count as numeric. A date does not, although the arithmetic accepts it.
bool VarIsNumeric(const Variant& v) { return VarIsOrdinal(v) || VarIsFloat(v); }

bool VarIsStr(const Variant& v) {
  TVarType k = v.Deref().VType();
  return IsStrKind(k) || k == varStrArg;
}

// Compares the whole type word after following a reference, so an array of Integer is not of type
// varInteger.
bool VarIsType(const Variant& v, TVarType type) { return v.Deref().VType() == type; }

String VarToStr(const Variant& v) { return VarToStrDef(v, String()); }

String VarToStrDef(const Variant& v, const String& def) {
  // AsString raises a cast error for Null, so Null has to be caught before the call.
  return v.IsNull() ? def : v.AsString();
}

String VarFormatFloat(const String& format, const Variant& v) {
  // Integer kinds are formatted from Int64 and keep all their digits. The rest go through Double,
  // so a text must hold a number and Null raises the cast error.
  if (IsIntKind(v.Kind())) return FormatInt(format, v.AsInt64());
  return FormatFloat(format, v.AsDouble());
}

TDateTime VarToDateTime(const Variant& v) { return v.AsDateTime(); }
Variant VarAsType(const Variant& v, TVarType type) { return v.AsType(type); }
Variant VarFromDateTime(TDateTime v) { return Variant::FromDate(v); }

// Flags come first, then the kind: varArray with varInteger gives "Array Integer".
String VarTypeAsText(TVarType type) {
  String prefix;
  if (type & varByRef) prefix += "ByRef ";
  if (type & varArray) prefix += "Array ";
  const TVarType k = type & varTypeMask;
  // The position in the table is the type code, so names must not be moved or left out.
  static const char* const kNames[] = {"Empty", "Null", "Smallint", "Integer", "Single",
                                       "Double", "Currency", "Date", "OleStr", "Dispatch",
                                       "Error", "Boolean", "Variant", "Unknown", "Decimal"};
  // Indexed by the distance from varShortInt, so the order must follow the codes up to varInt64.
  static const char* const kNames16[] = {"ShortInt", "Byte", "Word", "LongWord", "Int64"};
  const char* name = nullptr;
  if (k < sizeof kNames / sizeof *kNames)
    name = kNames[k];
  else if (k >= varShortInt && k <= varInt64)
    name = kNames16[k - varShortInt];
  else if (k == varStrArg)
    name = "StrArg";
  else if (k == varObject)
    name = "Object";
  else if (k == varString)
    name = "String";
  else if (k == varAny)
    name = "Any";
  if (name) return prefix + name;
  char buf[8];
  // A code without a name is shown in hexadecimal, padded to four digits: 0x2A prints as $002A.
  std::snprintf(buf, sizeof buf, "$%.4X", static_cast<unsigned>(k));
  return prefix + buf;
}
