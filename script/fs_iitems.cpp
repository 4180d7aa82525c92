// Script items: variables, parameters, script procedures, host classes and
// their members, designators and set expressions.
#include <algorithm>
#include <cstring>
#include <deque>
#include <typeinfo>

#include "Strings.h"
#include "SysUtils.h"
#include "fs_iexpression.h"
#include "fs_iilparser.h"
#include "fs_iinterpreter.h"
#include "fs_xml.h"

TOVANI_IMPLEMENT_CLASS(EfsScriptError, Exception)
TOVANI_IMPLEMENT_CLASS(TfsItemList, TObject)
TOVANI_IMPLEMENT_CLASS(TfsCustomVariable, TfsItemList)
TOVANI_IMPLEMENT_CLASS(TfsVariable, TfsCustomVariable)
TOVANI_IMPLEMENT_CLASS(TfsStringVariable, TfsVariable)
TOVANI_IMPLEMENT_CLASS(TfsSetType, TfsVariable)
TOVANI_IMPLEMENT_CLASS(TfsTypeVariable, TfsCustomVariable)
TOVANI_IMPLEMENT_CLASS(TfsParamItem, TfsCustomVariable)
TOVANI_IMPLEMENT_CLASS(TfsProcVariable, TfsCustomVariable)
TOVANI_IMPLEMENT_CLASS(TfsCustomExpression, TfsCustomVariable)
TOVANI_IMPLEMENT_CLASS(TfsCustomHelper, TfsCustomVariable)
TOVANI_IMPLEMENT_CLASS(TfsPropertyHelper, TfsCustomHelper)
TOVANI_IMPLEMENT_CLASS(TfsMethodHelper, TfsCustomHelper)
TOVANI_IMPLEMENT_CLASS(TfsComponentHelper, TfsCustomHelper)
TOVANI_IMPLEMENT_CLASS(TfsEventHelper, TfsCustomHelper)
TOVANI_IMPLEMENT_CLASS(TfsArrayHelper, TfsCustomHelper)
TOVANI_IMPLEMENT_CLASS(TfsStringHelper, TfsCustomHelper)
TOVANI_IMPLEMENT_CLASS(TfsOLEHelper, TfsCustomHelper)
TOVANI_IMPLEMENT_CLASS(TfsClassVariable, TfsCustomVariable)
TOVANI_IMPLEMENT_CLASS(TfsCustomEvent, TObject)
TOVANI_IMPLEMENT_CLASS(TfsDesignatorItem, TfsItemList)
TOVANI_IMPLEMENT_CLASS(TfsDesignator, TfsCustomVariable)
TOVANI_IMPLEMENT_CLASS(TfsVariableDesignator, TfsDesignator)
TOVANI_IMPLEMENT_CLASS(TfsStringDesignator, TfsDesignator)
TOVANI_IMPLEMENT_CLASS(TfsArrayDesignator, TfsDesignator)
TOVANI_IMPLEMENT_CLASS(TfsSetExpression, TfsCustomVariable)

String fsUpperName(const String& S) {
  String r = S;
  for (char& c : r)
    if (c >= 'a' && c <= 'z') c = char(c - 32);
  return r;
}

namespace {
// The program whose statements are running (the main program while it
// executes, a routine's own program while the routine runs); nil between
// runs. Terminate holds for the whole run, wherever it lands: a routine
// called from a terminated program starts terminated, and a routine that
// ends terminated terminates the program that called it.
TfsScript* RunningProgram = nullptr;
}  // namespace

TfsScript* fsSwapRunningProgram(TfsScript* Program) {
  TfsScript* previous = RunningProgram;
  RunningProgram = Program;
  return previous;
}

TObject* fsVariantToObject(const Variant& V) {
  switch (V.Kind()) {
    case varEmpty:
    case varNull:
      return nullptr;
    case varObject: {
      auto* obj = static_cast<TObject*>(V.AsObject());
      const uint32_t tag = V.ObjectTag();
      if (tag && !fsIsLiveObject(obj, tag)) throw EfsScriptError("对象已经被释放");
      return obj;
    }
    case varSmallint: case varInteger: case varShortInt: case varByte: case varWord: case varLongWord:
    case varInt64:
      if (V.AsInt64() == 0) return nullptr;
      break;
    default:
      break;
  }
  // Scripts cannot make object references from numbers or texts.
  throw EfsScriptError("此处需要对象引用, 得到的却是 " + fsMessageText(VarToStr(V)));
}

namespace {
// Text between Open and Close in Text from Start on; false when there is
// none. Start moves behind Close.
bool Between(const String& Text, size_t& Start, const char* Open, const char* Close, String& Out) {
  const size_t a = Text.find(Open, Start);
  if (a == String::npos) return false;
  const size_t from = a + std::strlen(Open);
  const size_t b = Text.find(Close, from);
  if (b == String::npos) return false;
  Out = Text.substr(from, b - from);
  Start = b + std::strlen(Close);
  return true;
}

bool StartsWith(const String& Text, const char* Prefix) { return Text.rfind(Prefix, 0) == 0; }

// The Chinese text of a class library error, or "" for one it does not
// know.
String LocalText(const Exception& E) {
  const String& m = E.Message();
  String a, b;
  size_t at = 0;
  if (E.Is<EVariantTypeCastError>() && StartsWith(m, "Could not convert variant of type") &&
      Between(m, at, "(", ") into type", a) && Between(m, at, "(", ")", b))
    return "无法将 " + a + " 类型的值转换为 " + b + " 类型";
  if (E.Is<EVariantOverflowError>() && StartsWith(m, "Overflow while converting variant of type") &&
      Between(m, at, "(", ") into type", a) && Between(m, at, "(", ")", b))
    return "将 " + a + " 类型的值转换为 " + b + " 类型时溢出";
  static const struct {
    const char* Text;
    const char* Local;
  } fixed[] = {
      {"Invalid variant operation", "无效的 Variant 运算"},
      {"Variant or safe array index out of bounds", "Variant 数组的下标越界"},
      {"Variant is not an array", "Variant 不是数组"},
      {"Error creating variant or safe array", "无法创建 Variant 数组"},
      {"Variant arrays nested more than 256 deep", "Variant 数组嵌套超过 256 层"},
      {"Invalid variant type", "无效的 Variant 类型"},
      {"Division by zero", "除数为零"},
      {"Integer overflow", "整数溢出"},
      {"Floating point division by zero", "浮点数除数为零"},
      {"Invalid floating point operation", "无效的浮点运算"},
  };
  if (E.Is<EVariantError>() || E.Is<EIntError>() || E.Is<EMathError>())
    for (const auto& f : fixed)
      if (m == f.Text) return f.Local;
  if (E.Is<EInvalidCast>() && StartsWith(m, "Invalid class typecast"))
    return "无效的类型转换" + m.substr(std::strlen("Invalid class typecast"));
  if (E.Is<EConvertError>()) {
    // Format: "Format '%d' invalid or incompatible with argument", "No
    // argument for format '%d %d'", "Format '%*d' width 100000000 is larger
    // than 1048576" (or a precision, or less than -1048576).
    if (StartsWith(m, "Format '") && (at = m.rfind("' ")) != String::npos && at >= 7) {
      const String format = m.substr(7, at - 7 + 1), rest = m.substr(at + 2);
      if (rest == "invalid or incompatible with argument") return "格式 " + format + " 无效或与参数不相容";
      for (const auto& [what, local] :
           {std::pair<const char*, const char*>{"width ", "宽度 "}, {"precision ", "精度 "}}) {
        if (!StartsWith(rest, what)) continue;
        const size_t larger = rest.find(" is larger than "), less = rest.find(" is less than ");
        const size_t end = larger != String::npos ? larger : less;
        if (end == String::npos) break;
        const String size = rest.substr(std::strlen(what), end - std::strlen(what));
        return "格式 " + format + " 的" + local + size +
               (larger != String::npos ? " 超过上限 " + rest.substr(larger + 16)
                                       : " 低于下限 " + rest.substr(less + 14));
      }
    }
    if (StartsWith(m, "No argument for format '")) return "格式 " + m.substr(std::strlen("No argument for format ")) + " 缺少参数";
    if (m == "Invalid argument to date encode") return "无效的日期: 年、月或日超出范围";
    if (m == "Invalid argument to time encode") return "无效的时间: 时、分、秒或毫秒超出范围";
    // TPersistent.Assign: "Cannot assign a TBrush to a TFont".
    if (StartsWith(m, "Cannot assign a ") && (at = m.rfind(" to a ")) != String::npos && at > 16)
      return "不能将 " + m.substr(16, at - 16) + " 赋值给 " + m.substr(at + 6);
    // StrToInt and its kin: "'x' is not a valid integer value".
    static const struct {
      const char* Kind;
      const char* Local;
    } kinds[] = {{"integer value", "整数"},   {"floating point value", "浮点数"}, {"number", "数字"},
                 {"date and time", "日期时间"}, {"date", "日期"},                 {"time", "时间"}};
    const size_t is = m.rfind("' is not a valid ");
    if (StartsWith(m, "'") && is != String::npos)
      for (const auto& k : kinds)
        if (m.compare(is + 17, String::npos, k.Kind) == 0) return m.substr(0, is + 1) + " 不是有效的" + k.Local;
  }
  if (E.Is<EStringListError>()) {
    if (m == "Operation not allowed on sorted list") return "排序的列表不允许此操作";
    if (m == "String list does not allow duplicates") return "此字符串列表不允许重复的项";
  }
  if (E.Is<EFOpenError>() || E.Is<EFCreateError>()) {
    // "Cannot open file \"name\". The system's reason".
    for (const auto& [text, local] : {std::pair<const char*, const char*>{"Cannot open file ", "无法打开文件 "},
                                      {"Cannot create file ", "无法创建文件 "}})
      if (StartsWith(m, text)) return local + m.substr(std::strlen(text));
  }
  if (E.Is<EListError>() || E.Is<EStringListError>()) {
    // "List index out of bounds (5)", "String list index out of bounds (5)".
    static const struct {
      const char* Text;
      const char* Local;
    } kinds[] = {{" index out of bounds", "索引越界"},
                 {" count out of bounds", "项数越界"},
                 {" capacity out of bounds", "容量越界"}},
      lists[] = {{"List", "列表"},           {"String list", "字符串列表"}, {"Wide string list", "字符串列表"},
                 {"Collection", "集合元素"}, {"XML item", "XML 元素"},      {"Style", "样式"}};
    for (const auto& k : kinds) {
      const size_t at = m.find(k.Text);
      if (at == String::npos) continue;
      String list = m.substr(0, at);
      for (const auto& l : lists)
        if (list == l.Text) list = l.Local;
      return list + k.Local + m.substr(at + std::strlen(k.Text));
    }
  }
  return String();
}
}  // namespace

void fsLocalizeError(Exception& E) {
  String local = LocalText(E);
  if (!local.empty()) E.SetMessage(local);
}

void fsCheckStringSize(size_t Size) {
  if (Size > fsMaxStringSize)
    throw EfsScriptError("字符串过长: 脚本的字符串最多 " + IntToStr(Int64(fsMaxStringSize)) + " 字节, 脚本运行中止");
  fsCheckMemoryRequest(int64_t(Size));
}

namespace {
// Two texts joined, refused before the join when too long.
Variant Joined(String L, const String& R) {
  fsCheckStringSize(L.size() + R.size());
  L += R;
  return Variant(std::move(L));
}
// A string result of another kind of "+" (a text and a number), checked.
Variant Checked(Variant V) {
  if (V.VType() == varString) fsCheckStringSize(V.AsString().size());
  return V;
}
}  // namespace

Variant fsAdd(const Variant& L, const Variant& R) {
  if (L.VType() == varString && R.VType() == varString) return Joined(L.AsString(), R.AsString());
  return Checked(L + R);
}

Variant fsStrCat(const Variant& L, const Variant& R) {
  if (L.Kind() == varString) return Joined(VarToStr(L), VarToStr(R));
  return Checked(L + R);
}

namespace {

// Character position check shared by the string helper and designator.
void CheckCharIndex(Integer index, const String& s) {
  if (index < 1 || index > Integer(s.size()))
    throw EfsScriptError("字符串下标 " + IntToStr(index) + " 超出范围 (1.." + IntToStr(Integer(s.size())) + ")");
}

String FirstChar(const Variant& v) {
  String t = VarToStr(v);
  return t.empty() ? String() : t.substr(0, 1);
}

}  // namespace

// ---------------------------------------------------------------------------
// TfsItemList

TfsItemList::~TfsItemList() { TfsItemList::Clear(); }

void TfsItemList::Clear() {
  std::vector<TObject*> items;
  items.swap(FItems);
  for (TObject* o : items) delete o;
}

Integer TfsItemList::Add(TObject* Item) {
  FItems.push_back(Item);
  return Integer(FItems.size() - 1);
}

void TfsItemList::Insert(Integer Index, TObject* Item) { FItems.insert(FItems.begin() + Index, Item); }

void TfsItemList::Remove(TObject* Item) {
  auto it = std::find(FItems.begin(), FItems.end(), Item);
  if (it != FItems.end()) FItems.erase(it);
}

// ---------------------------------------------------------------------------
// TfsCustomVariable

TfsCustomVariable::TfsCustomVariable(const String& AName, TfsVarType ATyp, const String& ATypeName)
    : Typ(ATyp), TypeName(ATypeName), FName(AName), FUpperName(fsUpperName(AName)) {
  FValue = Variant::Null();
}

uint8_t TfsCustomVariable::ClassifyAccess() const {
  // The exact C++ class: helper classes of the engine that declare no
  // class-registry entry of their own still override the value access.
  const std::type_info& t = typeid(*this);
  if (t == typeid(TfsParamItem) || t == typeid(TfsCustomVariable)) return acPlain;
  if (t == typeid(TfsVariable)) return acVariable;
  return acVirtual;
}

const Variant* TfsCustomVariable::OtherRef() {
  switch (Access()) {
    case acPlain: return &FValue;
    case acVariable:
      if (!OnGetVarValue) return &FValue;
      break;
    default: break;
  }
  return nullptr;
}

void TfsCustomVariable::WriteValue(const Variant& Value) {
  if (IsReadOnly) return;
  Changing();
  FValue = Value;
}

Variant TfsCustomVariable::ReadValue() { return FValue; }

TfsParamItem* TfsCustomVariable::Params(Integer Index) const {
  if (Index < 0 || Index >= Count()) throw EListError("List index out of bounds (" + IntToStr(Index) + ")");
  return static_cast<TfsParamItem*>(Get(Index));
}

Integer TfsCustomVariable::RequiredParamCount() const {
  Integer n = 0;
  for (Integer i = 0; i < Count(); ++i)
    if (!static_cast<TfsParamItem*>(Get(i))->IsOptional) ++n;
  return n;
}

// ---------------------------------------------------------------------------
// TfsVariable, TfsStringVariable

void TfsVariable::WriteValue(const Variant& Value) {
  if (IsReadOnly) return;
  Changing();
  switch (Typ) {
    case fvtInt: FValue = Variant(Value.AsInteger()); break;
    case fvtBool: FValue = Variant(Value.AsBoolean()); break;
    case fvtFloat: FValue = Variant(Value.AsDouble()); break;
    case fvtString: FValue = Variant(VarToStr(Value)); break;
    default: FValue = Value;
  }
}

Variant TfsVariable::ReadValue() {
  if (!OnGetVarValue) return FValue;
  Variant answer = OnGetVarValue(FName, Typ, FValue);
  return answer.IsNull() ? FValue : answer;
}

// ---------------------------------------------------------------------------
// Sets

TfsSetType::TfsSetType(const String& AName, uint32_t AElements)
    : TfsVariable(AName, fvtEnum, AName), Elements(AElements) {}

TfsSetType* fsFindSetType(TfsScript* Prog, const String& TypeName) {
  if (!Prog || TypeName.empty()) return nullptr;
  return dynamic_cast<TfsSetType*>(Prog->Find(TypeName));
}

uint32_t fsSetRange(uint32_t Lo, uint32_t Hi) {
  if (!Lo || !Hi) return 0;
  const int low = __builtin_ctz(Lo), high = 31 - __builtin_clz(Hi);
  if (high < low) return 0;
  const uint32_t upTo = high == 31 ? ~0u : (2u << high) - 1;
  return upTo & ~((1u << low) - 1);
}

namespace {
// "集合 TFontStyles " or "集合", before "的".
String SetName(const String& TypeName) { return TypeName.empty() ? String("集合") : "集合 " + TypeName + " "; }

// One element (or a set) of a set value.
uint32_t SetElementBits(const Variant& V, const String& TypeName, uint32_t Elements) {
  switch (V.Kind()) {
    case varEmpty: case varNull: return 0;
    case varSmallint: case varInteger: case varShortInt: case varByte: case varWord: case varLongWord:
    case varInt64: {
      const Int64 x = V.AsInt64();
      if (x < 0 || x > INT32_MAX || (Elements && (uint32_t(x) & ~Elements)))
        throw EfsScriptError(SetName(TypeName) + "的值 " + IntToStr(x) + " 超出范围 (0.." +
                             IntToStr(Int64(Elements ? Elements : INT32_MAX)) + ")");
      return uint32_t(x);
    }
    default: break;
  }
  String text = V.IsArray() ? String("(数组)") : fsMessageText(VarToStr(V));
  throw EfsScriptError("'" + text + "' 不是" + SetName(TypeName) + "的元素");
}
}  // namespace

uint32_t fsSetBits(const Variant& Value, const String& TypeName, uint32_t Elements) {
  if (!Value.IsArray()) return SetElementBits(Value, TypeName, Elements);
  // A set constructor's elements; lo, Null, hi is a range.
  uint32_t bits = 0;
  const Integer lo = Value.LowBound(), h = Value.HighBound();
  for (Integer i = lo; i <= h; ++i) {
    const Variant& e = Value.GetElement(i);
    if (e.IsArray()) throw EfsScriptError("'(数组)' 不是" + SetName(TypeName) + "的元素");
    if (i < h - 1 && Value.GetElement(i + 1).IsNull() && !e.IsNull()) {
      bits |= fsSetRange(SetElementBits(e, TypeName, Elements), SetElementBits(Value.GetElement(i + 2), TypeName, Elements));
      i += 2;
      continue;
    }
    bits |= SetElementBits(e, TypeName, Elements);
  }
  return bits;
}

Variant fsSetOperation(TfsSetOp Op, const Variant& L, const Variant& R, const String& TypeName, uint32_t Elements,
                       bool Typed) {
  const bool compare = Op != TfsSetOp::Union && Op != TfsSetOp::Difference && Op != TfsSetOp::Intersection;
  uint32_t x, y;
  if (!compare) {
    x = fsSetBits(L, TypeName, Elements);
    y = fsSetBits(R, TypeName, Elements);
  } else {
    // A comparison keeps no value: a side that is no set is just unequal.
    try {
      x = fsSetBits(L, TypeName, 0);
      y = fsSetBits(R, TypeName, 0);
    } catch (const EfsScriptError&) {
      if (Op == TfsSetOp::Equal || Op == TfsSetOp::NotEqual) return Variant(Op == TfsSetOp::NotEqual);
      throw;
    }
  }
  uint32_t bits;
  switch (Op) {
    case TfsSetOp::Union: bits = x | y; break;
    case TfsSetOp::Difference: bits = x & ~y; break;
    case TfsSetOp::Intersection: bits = x & y; break;
    case TfsSetOp::Equal: return Variant(x == y);
    case TfsSetOp::NotEqual: return Variant(x != y);
    case TfsSetOp::Subset: return Variant((x & ~y) == 0);
    case TfsSetOp::Superset: return Variant((y & ~x) == 0);
    default: return Variant(x != 0 && (y & x) == x);   // In
  }
  if (Typed) return fsMarkedSet(Variant(Integer(bits)), Elements);
  // A set of no type is the array of its elements, as a constructor gives
  // it, so that it stays a set for "in" and the operators after it.
  Integer n = 0;
  for (uint32_t b = bits; b; b &= b - 1) ++n;
  Variant arr = VarArrayCreate({0, n - 1}, varVariant);
  Integer i = 0;
  for (int bit = 0; bit < 32; ++bit)
    if ((bits >> bit) & 1) arr.PutElement(i++, Variant(Integer(uint32_t(1) << bit)));
  return fsMarkedSet(arr, Elements);
}

uint32_t fsOperandsElements(uint32_t Elements, const Variant& L, const Variant& R) {
  if (Elements) return Elements;
  // Two kept sets of different types meet on their bits, each within its
  // own type's elements, whichever stands first.
  return fsMarkedElements(L) | fsMarkedElements(R);
}

Variant fsMarkedSet(const Variant& V, uint32_t Elements) {
  Variant r = V.Deref();
  r.SetMark(fsSetMark(Elements));
  return r;
}

namespace {
bool IsIntegerKind(const Variant& V) {
  switch (V.Kind()) {
    case varSmallint: case varInteger: case varShortInt: case varByte: case varWord: case varLongWord: case varInt64:
      return true;
    default: return false;
  }
}
}  // namespace

bool fsNumberIsBits(const Variant& V, uint32_t Elements) {
  if (fsHoldsSet(V)) return true;
  switch (V.Kind()) {
    case varSmallint: case varInteger: case varShortInt: case varByte: case varWord: case varLongWord:
    case varInt64: {
      const Int64 x = V.AsInt64();
      return x >= 0 && (uint64_t(x) & ~uint64_t(Elements)) == 0;
    }
    case varSingle: case varDouble: case varCurrency: case varDate: return false;
    default: return true;
  }
}

bool fsMixedSetOperation(TfsSetOp Op, const Variant& L, bool LSet, const Variant& R, bool RSet,
                         const String& TypeName, uint32_t Elements, Variant& Out, bool LElement, bool RElement) {
  const bool ls = LSet || fsHoldsSet(L), rs = RSet || fsHoldsSet(R);
  if (!ls && !rs) return false;
  // fsBold <= fsItalic compares the elements' order wherever they were kept.
  if ((Op == TfsSetOp::Subset || Op == TfsSetOp::Superset) && (LElement || fsHoldsElement(L)) &&
      (RElement || fsHoldsElement(R)))
    return false;
  // Two arrays of no set type are equal element by element, as arrays
  // always were.
  if ((Op == TfsSetOp::Equal || Op == TfsSetOp::NotEqual) && TypeName.empty() && L.IsArray() && R.IsArray())
    return false;
  if (!(ls && rs)) {
    const Variant& set = ls ? L : R;
    const Variant& other = ls ? R : L;
    if (other.IsArray()) return false;
    const bool additive = Op == TfsSetOp::Union || Op == TfsSetOp::Difference;
    bool meaning;
    if (set.IsArray())
      meaning = additive || Op == TfsSetOp::Intersection || Op == TfsSetOp::Subset || Op == TfsSetOp::Superset ||
                IsIntegerKind(other);
    // A side typed as a set takes a plain number's bits for + and - where
    // they are all its elements, as it takes a literal's. A set's Integer
    // only kept (in a Variant, an untyped variable) meets a number as a
    // number, as it meets a literal: only a value marked as a set is one,
    // and a number an old script kept beside a kept style (s + big) adds
    // as it always did. Null and Empty are the empty set beside either,
    // as beside a set typed as one (x - v, v never given a value, leaves
    // x).
    else
      meaning = additive && (other.IsEmpty() || other.IsNull() ||
                             ((ls ? LSet : RSet) && IsIntegerKind(other) && fsNumberIsBits(other, Elements)));
    if (!meaning) return false;
  }
  const uint32_t elements = fsOperandsElements(Elements, L, R);
  // Where either side is a set's Integer the result is one; two arrays of
  // no type give the array of their elements.
  const bool typed = !TypeName.empty() || (ls && !L.IsArray()) || (rs && !R.IsArray());
  Out = fsSetOperation(Op, L, R, TypeName, elements, typed);
  return true;
}

void TfsStringVariable::WriteValue(const Variant& Value) { FStr = VarToStr(Value); }

Variant TfsStringVariable::ReadValue() {
  if (!OnGetVarValue) return Variant(FStr);
  Variant old(FStr);
  Variant answer = OnGetVarValue(FName, Typ, old);
  return answer.IsNull() ? Variant(FStr) : answer;
}

TfsParamItem::TfsParamItem(const String& AName, TfsVarType ATyp, const String& ATypeName, bool AIsOptional,
                           bool AIsVarParam)
    : TfsCustomVariable(AName, ATyp, ATypeName), IsOptional(AIsOptional), IsVarParam(AIsVarParam) {
  DefValue = Variant::Null();
}

// ---------------------------------------------------------------------------
// TfsProcVariable

TfsProcVariable::TfsProcVariable(const String& AName, TfsVarType ATyp, const String& ATypeName,
                                 TfsScript* AParent, bool AIsFunc)
    : TfsCustomVariable(AName, ATyp, ATypeName), FIsFunc(AIsFunc) {
  IsReadOnly = true;
  FProgram = new TfsScript(nullptr);
  FProgram->SetParent(AParent);
  if (FIsFunc) {
    RefItem = new TfsVariable("Result", ATyp, ATypeName);
    FProgram->Add("Result", RefItem);
  }
}

TfsProcVariable::~TfsProcVariable() {
  // The parameters are entries of the child program too: take them out
  // before the program frees its items.
  for (Integer i = 0; i < Count(); ++i) FProgram->Remove(Get(i));
  delete FProgram;
}

namespace {
// Nested script routine calls, bounded so that runaway recursion in a
// script ends in a script error instead of exhausting the thread's stack.
constexpr Integer MaxCallDepth = 256;
Integer CallDepth = 0;

[[gnu::noinline, gnu::cold]] void TooDeep(TfsProcVariable* P) {
  throw EfsScriptError("脚本例程嵌套过深 (" + fsMessageText(P->Name()) + ": 超过 " + IntToStr(MaxCallDepth) +
                       " 层调用)");
}

// A routine's run ended terminated: so does its caller's, and an outer
// activation of the same routine (recursion), which shares the flags.
[[gnu::noinline, gnu::cold]] void EndTerminated(TfsScript* Prog, TfsScript* Caller, bool WasExecuting) {
  Prog->ExitFlag = Prog->Terminated = WasExecuting;
  Prog->IsRunning = false;
  if (Caller) Caller->ExitFlag = Caller->Terminated = true;
}

// One activation of a script routine's program: what the running routine
// changes in its program and in the main program, given back when it ends
// (normally or by an exception).
struct Activation {
  TfsProcVariable* Proc;
  TfsScript* Prog;
  TfsScript* Main;
  TfsScript* SavedRunning;
  TfsScript* Caller;
  bool WasExecuting, OuterBreak, OuterContinue;

  [[gnu::always_inline]] explicit Activation(TfsProcVariable* P) : Proc(P), Prog(P->Prog()) {
    if (CallDepth >= MaxCallDepth) TooDeep(P);
    ++CallDepth;
    WasExecuting = P->Executing;
    // Whether the caller was terminated (a call still evaluated in its last
    // statement), asked before this program's flags start afresh: the
    // caller of a recursive call is this very program.
    Caller = RunningProgram;
    const bool callerTerminated = Caller && Caller->Terminated;
    // The break and continue flags of this program belong to the
    // activation that runs it: a stray break or continue (outside any
    // loop) ends the body, and the next call or an outer recursive
    // activation starts with its own flags again.
    OuterBreak = Prog->BreakFlag;
    OuterContinue = Prog->ContinueFlag;
    Prog->BreakFlag = Prog->ContinueFlag = false;
    // The exit and terminated flags start afresh, unless the caller was
    // terminated.
    Prog->ExitFlag = Prog->Terminated = callerTerminated;
    RunningProgram = Prog;
    Prog->IsRunning = true;
    P->Executing = true;
    Main = Prog;
    while (Main && !Main->IsMainProgram) Main = Main->Parent();
    // Given back when the activation ends; set on every path, so that no
    // path reads it unset.
    SavedRunning = Main ? Main->ProgramRunning : nullptr;
    if (Main) Main->ProgramRunning = Prog;
  }
  [[gnu::always_inline]] ~Activation() {
    Prog->BreakFlag = OuterBreak;
    Prog->ContinueFlag = OuterContinue;
    RunningProgram = Caller;
    if (Prog->Terminated) [[unlikely]]
      EndTerminated(Prog, Caller, WasExecuting);
    else
      Prog->ExitFlag = Prog->IsRunning = false;
    if (Main) Main->ProgramRunning = SavedRunning;
    Proc->Executing = WasExecuting;
    --CallDepth;
  }
};
}  // namespace

// The body run with the arguments already in the parameters: what reading
// the routine gives. Inlined into the call of a designator, the path every
// script call takes.
[[gnu::always_inline]] inline Variant TfsProcVariable::Run() {
  {
    Activation activation(this);
    if (FIsFunc) {
      // Result starts unassigned: for an Integer function that is the 0
      // WriteValue would convert Unassigned to.
      if (RefItem->Typ == fvtInt && !RefItem->IsReadOnly) RefItem->StoredValue() = Variant(Integer(0));
      else RefItem->WriteValue(Variant());
    }
    // A program's statement is a plain statement list; the callers of Run
    // have checked the stack.
    FProgram->Statement()->ExecuteBody();
  }
  if (!FIsFunc) return Variant::Null();
  if (const Variant* result = RefItem->PlainRef()) return *result;
  return RefItem->ReadValue();
}

Variant TfsProcVariable::ReadValue() {
  fsCheckStack();
  return Run();
}

void TfsProcVariable::FindLocals() {
  FLocals.clear();
  for (Integer k = 0; k < FProgram->Count(); ++k) {
    TObject* o = FProgram->Items(k);
    if (!o->Is<TfsVariable>() && !o->Is<TfsParamItem>()) continue;
    auto* v = static_cast<TfsCustomVariable*>(o);
    // Parameters and variables of the exact classes keep their value in
    // their stored value; a string variable keeps its text elsewhere.
    const std::type_info& t = typeid(*v);
    const bool stored = t == typeid(TfsParamItem) || t == typeid(TfsVariable);
    FLocals.push_back({stored ? &v->StoredValue() : nullptr, v});
  }
  FAllStored = std::all_of(FLocals.begin(), FLocals.end(), [](const TLocal& l) { return l.Stored != nullptr; });
  FFrameCount = uint8_t(FAllStored && FLocals.size() <= FrameLocals ? FLocals.size() : FrameLocals + 1);
  FLocalsVersion = FProgram->TableVersion();
}

inline size_t TfsProcVariable::SaveLocals() {
  if (FLocalsVersion != FProgram->TableVersion()) FindLocals();
  // The stack keeps its slots (Empty once restored) for the next call.
  const size_t mark = FSavedTop, top = mark + FLocals.size();
  if (FSaved.size() < top) FSaved.resize(top);
  FSavedTop = top;   // reserved before a value handler could save again
  // The slots above the top are Empty: values are constructed over them.
  if (FAllStored) {
    // Plain copies: no value handler runs meanwhile.
    const TLocal* locals = FLocals.data();
    Variant* slots = FSaved.data() + mark;
    for (size_t k = 0, n = top - mark; k < n; ++k) ::new (slots + k) Variant(*locals[k].Stored);
    return mark;
  }
  for (size_t k = 0; k < top - mark && k < FLocals.size(); ++k) {
    const TLocal l = FLocals[k];
    if (l.Stored) {
      ::new (&FSaved[mark + k]) Variant(*l.Stored);
      continue;
    }
    // A value handler may run script code that saves again (and moves
    // the stack): the slot is found after the read.
    Variant t;
    const Variant& x = l.Item->ReadRef(t);
    FSaved[mark + k] = &x == &t ? std::move(t) : Variant(x);
  }
  return mark;
}

inline void TfsProcVariable::RestoreLocals(size_t Mark) {
  // Entries added to the table meanwhile come after the saved ones.
  if (FLocalsVersion != FProgram->TableVersion()) FindLocals();
  if (FAllStored && FSavedTop - Mark == FLocals.size()) {
    const TLocal* locals = FLocals.data();
    Variant* slots = FSaved.data() + Mark;
    for (size_t k = 0, n = FSavedTop - Mark; k < n; ++k) *locals[k].Stored = std::move(slots[k]);
    FSavedTop = Mark;
    return;
  }
  size_t j = Mark;
  for (size_t k = 0; k < FLocals.size() && j < FSavedTop; ++k, ++j) {
    if (Variant* stored = FLocals[k].Stored) *stored = std::move(FSaved[j]);
    else {
      FLocals[k].Item->Assign(std::move(FSaved[j]));
      FSaved[j] = Variant();
    }
  }
  for (; j < FSavedTop; ++j) FSaved[j] = Variant();
  FSavedTop = Mark;
}

inline void TfsProcVariable::SaveLocals(TSavedLocals& Saved) {
  if (FLocalsVersion != FProgram->TableVersion()) FindLocals();
  const size_t n = FFrameCount;
  if (n > FrameLocals) [[unlikely]] {
    Saved.InFrame = false;
    Saved.Mark = SaveLocals();
    return;
  }
  // Plain copies: no value handler runs meanwhile.
  const TLocal* locals = FLocals.data();
  Variant* slots = Saved.Slots();
  for (size_t k = 0; k < n; ++k) ::new (slots + k) Variant(*locals[k].Stored);
  Saved.Count = n;
  Saved.Version = FLocalsVersion;
  Saved.InFrame = true;
}

inline void TfsProcVariable::RestoreLocals(TSavedLocals& Saved) {
  if (!Saved.InFrame) [[unlikely]]
    return RestoreLocals(Saved.Mark);
  // With the table unchanged since the save, the locals are the same.
  if (FProgram->TableVersion() != Saved.Version) [[unlikely]]
    return RestoreChangedLocals(Saved);
  const TLocal* locals = FLocals.data();
  Variant* slots = Saved.Slots();
  // Each value goes back as it lies, its slot left as raw storage: there
  // is nothing left in the frame to destroy.
  for (size_t k = 0, n = Saved.Count; k < n; ++k) {
    Variant* stored = locals[k].Stored;
    stored->~Variant();
    std::memcpy(static_cast<void*>(stored), static_cast<const void*>(slots + k), sizeof(Variant));
  }
}

void TfsProcVariable::RestoreChangedLocals(TSavedLocals& Saved) {
  // Entries added to the table meanwhile come after the saved ones.
  FindLocals();
  // Every slot is emptied, also when a variable's write raises.
  struct Slots {
    Variant* At;
    size_t Count, Next = 0;
    ~Slots() {
      for (; Next < Count; ++Next) At[Next].~Variant();
    }
  } slots{Saved.Slots(), Saved.Count};
  Saved.Count = 0;
  while (slots.Next < slots.Count) {
    const size_t k = slots.Next++;
    Variant v = std::move(slots.At[k]);
    if (k >= FLocals.size()) continue;
    if (Variant* stored = FLocals[k].Stored) *stored = std::move(v);
    else FLocals[k].Item->Assign(std::move(v));
  }
}

Variant TfsProcVariable::CallFromHost(const Variant& Values, Variant* Back) {
  fsMeasureStack();
  Integer lo = 0, n = 0;
  if (Values.IsArray()) {
    lo = Values.LowBound();
    n = Values.HighBound() - lo + 1;
    if (n > Count())
      throw EfsScriptError(STooManyParams + ": " + fsMessageText(Name()) + " takes " + IntToStr(Count()) +
                           " parameters, " + IntToStr(n) + " given");
  }
  // Entered again while it runs: the running activation's locals are kept
  // before the parameters take the new values and given back after the
  // parameters' values are read (Back is the host's, not the script's).
  const bool outer = Executing;
  const size_t mark = outer ? SaveLocals() : 0;
  Variant result;
  try {
    for (Integer i = 0; i < n; ++i) Params(i)->WriteValue(Values.GetElement(lo + i));
    result = ReadValue();
    if (Back)
      for (Integer i = 0; i < n; ++i) Back->PutElement(lo + i, Params(i)->ReadValue());
  } catch (...) {
    if (outer) RestoreLocals(mark);
    throw;
  }
  if (outer) RestoreLocals(mark);
  return result;
}

// ---------------------------------------------------------------------------
// Members

Variant TfsPropertyHelper::ReadValue() {
  Variant result = Variant::Null();
  TObject* instance = fsVariantToObject(ParentValue);
  if (IsPublished && instance) {
    const TPropInfo* prop = GetPropInfo(instance, FName);
    if (prop && prop->HasGetter()) {
      switch (prop->Kind()) {
        case tkChar:
        case tkWChar: {
          Int64 c = GetOrdProp(instance, prop);
          result = c < 0x80 ? Variant(String(1, char(c))) : Variant(std::u16string(1, char16_t(c))).AsType(varString);
          break;
        }
        case tkFloat: result = Variant(GetFloatProp(instance, prop)); break;
        case tkString: case tkLString: case tkWString: case tkUString:
          result = Variant(GetStrProp(instance, prop));
          break;
        case tkVariant: result = GetVariantProp(instance, prop); break;
        case tkClass: result = fsObjectToVariant(GetObjectProp(instance, prop)); break;
        case tkInteger: case tkEnumeration: case tkSet:
          result = Variant(Integer(GetOrdProp(instance, prop)));
          break;
        default: break;
      }
    }
  } else if (OnGetValue) {
    result = OnGetValue(instance, ClassRef, FUpperName);
    fsMemoryCheckIfDue();
  }
  if (Typ == fvtBool) {
    bool b = !result.IsNull() && !result.IsEmpty() && !(result == Variant(Integer(0)));
    result = Variant(b);
  }
  return result;
}

namespace {
std::vector<std::pair<TClass, TfsPropertyRequest>>& PropertyRequests() {
  static std::vector<std::pair<TClass, TfsPropertyRequest>> requests;
  return requests;
}
}  // namespace

void fsRegisterPropertyRequest(TClass Cls, TfsPropertyRequest Request) {
  for (auto& entry : PropertyRequests())
    if (entry.first == Cls) {
      entry.second = Request;
      return;
    }
  PropertyRequests().emplace_back(Cls, Request);
}

// An enumeration's value, or a set's elements, the property's type knows:
// the host keeps such values as its own enumerations and sets, and code
// that looks a value up in a table of them (a pen's styles, a dialog's
// icons) would read far beyond it.
namespace {
// TypeName: the name scripts know the type by, when they know it.
Integer OrdinalInRange(const TPropInfo* Prop, const String& TypeName, Integer Value) {
  const TTypeInfo* type = Prop->PropType;
  Int64 least = 0, most = 0;
  bool inRange = true;
  if (type->Kind == tkEnumeration) {
    least = type->MinValue;
    most = type->MaxValue;
    inRange = Value >= least && Value <= most;
  } else if (type->Kind == tkSet && type->CompType) {
    const size_t elements = std::min<size_t>(type->CompType->EnumNames.size(), 32);
    most = (Int64(1) << elements) - 1;
    inRange = (Int64(uint32_t(Value)) & ~most) == 0;
  } else if (type->Kind == tkInteger && type->OrdType != otSLong && type->OrdType != otULong) {
    // A Byte, ShortInt, SmallInt or Word property would keep only the low
    // bits of a number beyond it.
    least = type->MinValue;
    most = type->MaxValue;
    inRange = Value >= least && Value <= most;
  }
  if (!inRange)
    throw EfsScriptError("属性 " + Prop->Name + " 的值 " + IntToStr(Value) + " 超出 " +
                         (TypeName.empty() ? type->Name : TypeName) + " 的范围 (" + IntToStr(least) + ".." +
                         IntToStr(most) + ")");
  return Value;
}
}  // namespace

void TfsPropertyHelper::WriteValue(const Variant& Value) {
  if (IsReadOnly) return;
  TObject* instance = fsVariantToObject(ParentValue);
  if (IsPublished) {
    if (!instance) return;
    const TPropInfo* prop = GetPropInfo(instance, FName);
    if (!prop || !prop->HasSetter()) return;
    for (const auto& [cls, request] : PropertyRequests())
      if (instance->InheritsFrom(cls)) request(instance, prop->Name, Value);
    switch (prop->Kind()) {
      case tkChar: {
        String t = VarToStr(Value);
        SetOrdProp(instance, prop, t.empty() ? 0 : static_cast<unsigned char>(t[0]));
        break;
      }
      case tkWChar: {
        std::u16string t = Value.AsWideString();
        SetOrdProp(instance, prop, t.empty() ? 0 : t[0]);
        break;
      }
      case tkFloat: SetFloatProp(instance, prop, Value.AsDouble()); break;
      case tkString: case tkLString: case tkWString: case tkUString:
        SetStrProp(instance, prop, VarToStr(Value));
        break;
      case tkVariant: SetVariantProp(instance, prop, Value); break;
      case tkClass: SetObjectProp(instance, prop, fsVariantToObject(Value)); break;
      case tkSet:
        // Null is no set: a style emptied by a value never given (F.Style
        // := v) is refused, as an Integer property refuses it.
        if (Value.IsNull())
          throw EfsScriptError("属性 " + prop->Name + " 的值不能是 Null (集合 " +
                               (Typ == fvtEnum ? TypeName : prop->PropType->Name) + ")");
        if (Value.IsArray() || Value.IsEmpty()) {
          // A set constructor's elements, or the empty set.
          const String name = Typ == fvtEnum ? TypeName : prop->PropType->Name;
          SetOrdProp(instance, prop, OrdinalInRange(prop, name, Integer(fsSetBits(Value, name, 0))));
          break;
        }
        [[fallthrough]];
      case tkInteger: case tkEnumeration:
        if (Typ == fvtBool) SetOrdProp(instance, prop, Value == Variant(true) ? 1 : 0);
        else SetOrdProp(instance, prop, OrdinalInRange(prop, Typ == fvtEnum ? TypeName : String(), Value.AsInteger()));
        break;
      default: break;
    }
    fsMemoryCheckIfDue();
  } else if (OnSetValue) {
    OnSetValue(instance, ClassRef, FUpperName, Value);
    fsMemoryCheckIfDue();
  }
}

TfsMethodHelper::TfsMethodHelper(const String& ASyntax, TfsScript* Script)
    : TfsCustomHelper(String(), fvtVariant, String()), Syntax(ASyntax) {
  TfsCustomVariable* decl = ParseMethodDeclaration(ASyntax, Script);
  FName = decl->Name();
  FUpperName = decl->UpperName();
  Typ = decl->Typ;
  TypeName = decl->TypeName;
  IsMacro = decl->IsMacro;
  IsReadOnly = true;
  while (decl->Count() > 0) {
    TObject* p = decl->Get(0);
    decl->Remove(p);
    Add(p);
  }
  delete decl;
  FSetValue = Variant::Null();
}

Variant TfsMethodHelper::ParamValue(Integer Index) {
  if (Index == Count()) return FSetValue;
  return Params(Index)->ReadValue();
}

void TfsMethodHelper::SetParamValue(Integer Index, const Variant& Value) { Params(Index)->WriteValue(Value); }

Variant TfsMethodHelper::ReadValue() {
  TObject* instance = fsVariantToObject(ParentValue);
  if (IndexMethod && FGetName.empty()) FGetName = FUpperName + ".GET";
  const String& name = IndexMethod ? FGetName : FUpperName;
  if (OnCall) {
    Variant arr = Count() > 0 ? VarArrayCreate({0, Count() - 1}, varVariant) : Variant::Null();
    for (Integer i = 0; i < Count(); ++i) arr.PutElement(i, Params(i)->ReadValue());
    Variant result = OnCall(instance, ClassRef, name, arr);
    for (Integer i = 0; i < Count(); ++i)
      if (Params(i)->IsVarParam) Params(i)->WriteValue(arr.GetElement(i));
    fsMemoryCheckIfDue();
    return result;
  }
  if (OnCallCaller) {
    Variant result = OnCallCaller(instance, ClassRef, name, this);
    // What the host built counts toward the run's memory.
    fsMemoryCheckIfDue();
    if (Typ == fvtConstructor && ParentRef && ParentRef->Is<TfsClassVariable>()) {
      // A constructor that makes its object itself has freed the instance
      // the class name made.
      TObject* made = fsVariantToObject(result);
      if (made != instance) {
        fsForgetScriptObject(instance);
        fsNoteScriptObject(made);
      }
    }
    return result;
  }
  return Variant(Integer(0));
}

void TfsMethodHelper::WriteValue(const Variant& Value) {
  if (!IndexMethod) return;
  TObject* instance = fsVariantToObject(ParentValue);
  String name = FUpperName + ".SET";
  if (OnCall) {
    Variant arr = VarArrayCreate({0, Count()}, varVariant);
    for (Integer i = 0; i < Count(); ++i) arr.PutElement(i, Params(i)->ReadValue());
    arr.PutElement(Count(), Value);
    OnCall(instance, ClassRef, name, arr);
  } else if (OnCallCaller) {
    FSetValue = Value;
    try {
      OnCallCaller(instance, ClassRef, name, this);
    } catch (...) {
      FSetValue = Variant::Null();
      throw;
    }
    FSetValue = Variant::Null();
  }
  fsMemoryCheckIfDue();
}

TfsComponentHelper::TfsComponentHelper(TComponent* AComponent)
    : TfsCustomHelper(AComponent->Name(), fvtClass, AComponent->ClassName()), FComponent(AComponent) {}

Variant TfsComponentHelper::ReadValue() { return fsObjectToVariant(FComponent); }

TfsEventHelper::TfsEventHelper(const String& AName, TfsEventClass AEvent)
    : TfsCustomHelper(AName, fvtString, String()), FEvent(AEvent) {}

void TfsEventHelper::WriteValue(const Variant& Value) {
  TObject* instance = fsVariantToObject(ParentValue);
  if (!instance) return;
  String text = VarToStr(Value);
  TMethod method;
  if (text != "0") {
    TfsCustomVariable* item = Prog ? Prog->Find(text) : nullptr;
    auto* proc = dynamic_cast<TfsProcVariable*>(item);
    if (!proc) throw EfsScriptError(SEventError);
    TfsCustomEvent* adapter = FEvent(instance, proc);
    Prog->Add(String(), adapter);
    method = adapter->HandlerMethod();
  }
  const TPropInfo* prop = GetPropInfo(instance, FName);
  if (prop && prop->Kind() == tkMethod) SetMethodProp(instance, prop, method);
}

TfsArrayHelper::TfsArrayHelper(const String& AName, Integer DimCount, TfsVarType ATyp, const String& ATypeName)
    : TfsCustomHelper(AName, ATyp, ATypeName) {
  if (DimCount == -1) {
    Add(new TfsParamItem("", fvtInt, "", false, false));
    Add(new TfsParamItem("", fvtInt, "", true, false));
    Add(new TfsParamItem("", fvtInt, "", true, false));
  } else {
    for (Integer i = 0; i < DimCount; ++i) Add(new TfsParamItem("", fvtInt, "", false, false));
  }
}

Integer TfsArrayHelper::Indexes(Variant (&Out)[3]) {
  const Integer n = std::min<Integer>(Count(), 3);
  for (Integer i = 0; i < n; ++i) Out[i] = Index(i);
  return n;
}

bool TfsArrayHelper::ArrayStoredBy(TfsCustomVariable* Item) {
  // A plain item (a parameter) or a variable; a string variable, a set
  // type, a helper, a routine or a chain gives its value.
  return Item && Item->KeepsItsValue();
}

namespace {
// The indexes given of Count (those before the first Null), as Integers.
Integer GivenIndexes(const Variant* Indexes, Integer Count, Integer (&Out)[3]) {
  Integer n = 0;
  for (; n < Count && n < 3; ++n) {
    // An index left out of a form that takes more holds Null; a first
    // index is always given (Null there is no index: the conversion says so).
    if (n > 0 && Indexes[n].IsNull()) break;
    Out[n] = Indexes[n].AsInteger();
  }
  return n;
}

Integer ArrayDims(const Variant& A) {
  const Integer dims = A.IsArray() ? A.DimCount() : 0;
  return dims >= 1 && dims <= 3 ? dims : 0;
}

// An array whose elements scripts do not index: one of more than three
// dimensions (VarArrayCreate makes up to 64). An element of it reads as
// Null; a write there is refused, not dropped.
bool OtherArray(const Variant& A) { return A.IsArray() && !ArrayDims(A); }

[[noreturn]] void OtherArrayWrite(const Variant& A) {
  throw EfsScriptError("不能写入 " + IntToStr(A.DimCount()) + " 维数组的元素: 脚本只能写入 1 到 3 维数组的元素");
}

[[noreturn]] void TooFewIndexes(Integer Dims) {
  throw EfsScriptError("Array needs " + IntToStr(Dims) + " indexes");
}

// More indexes than an array of arrays has levels.
[[noreturn]] void NoArrayLeft() { throw EVariantNotAnArrayError("Variant is not an array"); }

const Variant& ElementAt(const Variant& A, const Integer* Idx, Integer Dims) {
  switch (Dims) {
    case 1: return A.GetElement(Idx[0]);
    case 2: return A.GetElement({Idx[0], Idx[1]});
    default: return A.GetElement({Idx[0], Idx[1], Idx[2]});
  }
}

void PutElementAt(Variant& A, const Integer* Idx, Integer Dims, const Variant& Value) {
  switch (Dims) {
    case 1: A.PutElement(Idx[0], Value); break;
    case 2: A.PutElement({Idx[0], Idx[1]}, Value); break;
    default: A.PutElement({Idx[0], Idx[1], Idx[2]}, Value); break;
  }
}

// Indexes N of Idx into A and, while some are left, into the element:
// the element's element. The array's own bounds check raises
// EVariantBadIndexError for a bad index; an element that is no array
// given more indexes raises EVariantNotAnArrayError.
void PutNested(Variant& A, const Integer* Idx, Integer N, const Variant& Value) {
  const Integer dims = ArrayDims(A);
  if (!dims) {
    if (OtherArray(A)) OtherArrayWrite(A);
    NoArrayLeft();
  }
  if (dims > N) TooFewIndexes(dims);
  if (dims == N) return PutElementAt(A, Idx, dims, Value);
  Variant inner = ElementAt(A, Idx, dims);
  PutNested(inner, Idx + dims, N - dims, Value);
  PutElementAt(A, Idx, dims, inner);
}
}  // namespace

Variant TfsArrayHelper::ElementOf(const Variant& Array, const Variant* Indexes, Integer Count) {
  Integer idx[3];
  const Integer n = GivenIndexes(Indexes, Count, idx);
  Integer dims = ArrayDims(Array);
  if (!dims) return Variant::Null();
  const Variant* a = &Array;
  for (Integer used = 0;;) {
    if (dims > n - used) TooFewIndexes(dims);
    a = &ElementAt(*a, idx + used, dims);
    used += dims;
    if (used == n) return *a;
    dims = ArrayDims(*a);
    if (!dims) {
      if (OtherArray(*a)) return Variant::Null();
      NoArrayLeft();
    }
  }
}

void TfsArrayHelper::PutElementOf(Variant& Array, const Variant* Indexes, Integer Count, const Variant& Value) {
  Integer idx[3];
  const Integer n = GivenIndexes(Indexes, Count, idx);
  // No array: nothing is written, as nothing is read.
  if (!ArrayDims(Array)) {
    if (OtherArray(Array)) OtherArrayWrite(Array);
    return;
  }
  PutNested(Array, idx, n, Value);
}

void TfsArrayHelper::NoArray() { NoArrayLeft(); }
void TfsArrayHelper::TooFewIndexes(Integer Dims) { ::TooFewIndexes(Dims); }
void TfsArrayHelper::OtherArrayWrite(const Variant& A) { ::OtherArrayWrite(A); }
Integer TfsArrayHelper::Dimensions(const Variant& A) { return ArrayDims(A); }
bool TfsArrayHelper::IsOtherArray(const Variant& A) { return OtherArray(A); }

const Variant* TfsArrayHelper::Descend(const Variant& Array, const Integer* Idx, Integer Count, Integer& Taken) {
  const Variant* a = &Array;
  Taken = 0;
  while (Taken < Count) {
    const Integer dims = ArrayDims(*a);
    if (!dims && !OtherArray(*a)) NoArrayLeft();
    if (!dims || Count - Taken < dims) break;
    a = &ElementAt(*a, Idx + Taken, dims);
    Taken += dims;
  }
  return a;
}

const Variant* TfsArrayHelper::DescendBy(const Variant& Array, const Integer* Pending, Integer NPending,
                                         const Variant* Values, Integer NValues, Integer& Taken) {
  const Variant* a = &Array;
  const Integer count = NPending + NValues;
  Taken = 0;
  while (Taken < count) {
    const Integer dims = ArrayDims(*a);
    if (!dims || count - Taken < dims) break;
    Integer idx[3];
    for (Integer t = 0; t < dims; ++t) {
      const Integer k = Taken + t;
      idx[t] = k < NPending ? Pending[k] : Values[k - NPending].AsInteger();
    }
    a = &ElementAt(*a, idx, dims);
    Taken += dims;
  }
  return a;
}

namespace {
// Indexes as Integers, in a buffer of a few kept where the call is.
struct IndexList {
  Integer Few[8];
  std::vector<Integer> More;
  Integer* Data = Few;
  IndexList(const Variant* Indexes, Integer Count) {
    if (Count > 8) {
      More.resize(size_t(Count));
      Data = More.data();
    }
    for (Integer i = 0; i < Count; ++i) Data[i] = Indexes[i].AsInteger();
  }
};
}  // namespace

Variant TfsArrayHelper::FlatElement(const Variant& Array, const Variant* Indexes, Integer Count) {
  const IndexList idx(Indexes, Count);
  Integer taken;
  const Variant* e = Descend(Array, idx.Data, Count, taken);
  if (taken < Count) {
    if (OtherArray(*e)) return Variant::Null();
    ::TooFewIndexes(ArrayDims(*e));
  }
  return *e;
}

void TfsArrayHelper::PutFlatElement(Variant& Array, const Variant* Indexes, Integer Count, const Variant& Value) {
  const IndexList idx(Indexes, Count);
  Variant* a = &Array;
  for (Integer used = 0;;) {
    const Integer dims = ArrayDims(*a);
    if (!dims) {
      if (OtherArray(*a)) OtherArrayWrite(*a);
      NoArrayLeft();
    }
    if (Count - used < dims) ::TooFewIndexes(dims);
    if (Count - used == dims) return PutElementAt(*a, idx.Data + used, dims, Value);
    // An element of an array that is not itself held as constant: the
    // array goes on in place.
    a = &const_cast<Variant&>(ElementAt(*a, idx.Data + used, dims));
    used += dims;
  }
}

bool TfsArrayHelper::IndexesOf(const Variant& Array, Integer (&Out)[3], Integer& Dims) {
  Dims = ArrayDims(Array);
  const Integer n = std::min<Integer>(Count(), 3);
  // An index left out of a form that takes more holds Null.
  if (!Dims || Dims > n || (Dims < n && !Index(Dims).IsNull())) return false;
  for (Integer i = 0; i < Dims; ++i) Out[i] = Index(i).AsInteger();
  return true;
}

Variant TfsArrayHelper::ReadValue() {
  const Variant& array = ArrayStoredBy(ParentRef) ? ParentRef->Stored() : ParentValue;
  // As many indexes as the array has dimensions, read straight.
  Integer idx[3], dims;
  if (IndexesOf(array, idx, dims)) [[likely]]
    return ElementAt(array, idx, dims);
  Variant given[3];
  return ElementOf(array, given, Indexes(given));
}

void TfsArrayHelper::WriteValue(const Variant& Value) {
  Variant& array = ArrayStoredBy(ParentRef) ? ParentRef->StoredValue() : ParentValue;
  Integer idx[3], dims;
  if (IndexesOf(array, idx, dims)) [[likely]]
    return PutElementAt(array, idx, dims, Value);
  Variant given[3];
  PutElementOf(array, given, Indexes(given), Value);
}

TfsStringHelper::TfsStringHelper() : TfsCustomHelper("__StringHelper", fvtChar, String()) {
  Add(new TfsParamItem("", fvtInt, "", false, false));
}

Variant TfsStringHelper::ReadValue() {
  String s = VarToStr(ParentValue);
  Integer i = Params(0)->ReadValue().AsInteger();
  CheckCharIndex(i, s);
  return Variant(s.substr(size_t(i - 1), 1));
}

void TfsStringHelper::WriteValue(const Variant& Value) {
  String s = VarToStr(ParentValue);
  Integer i = Params(0)->ReadValue().AsInteger();
  CheckCharIndex(i, s);
  String c = FirstChar(Value);
  if (c.empty()) return;
  s[size_t(i - 1)] = c[0];
  if (ParentRef) ParentRef->WriteValue(Variant(s));
}

TfsOLEHelper::TfsOLEHelper(const String& AName) : TfsCustomHelper(AName, fvtVariant, String()) {}

Variant TfsOLEHelper::ReadValue() { return Invoke(false, Variant()); }
void TfsOLEHelper::WriteValue(const Variant& Value) { Invoke(true, Value); }

// ---------------------------------------------------------------------------
// TfsClassVariable

TfsClassVariable::TfsClassVariable(TClass AClass, const String& Ancestor, const String& ScriptName)
    : TfsCustomVariable(ScriptName.empty() ? String(AClass->Name) : ScriptName, fvtClass,
                        ScriptName.empty() ? String(AClass->Name) : ScriptName),
      ClassRef(AClass),
      AncestorName(Ancestor) {
  AddPublishedProperties(AClass);
  Add(new TfsParamItem("", fvtVariant, "", true, false));
}

TfsClassVariable::~TfsClassVariable() = default;

Variant TfsClassVariable::ReadValue() {
  TfsParamItem* cast = Params(0);
  Variant v = cast->ReadValue();
  Variant result;
  if (v.IsNull()) {
    // The bare class name: a new default-made instance, which a following
    // constructor member completes.
    if (ClassRef && ClassRef->Factory) {
      TObject* made = ClassRef->Factory();
      fsNoteScriptObject(made);
      result = fsObjectToVariant(made);
    } else {
      result = Variant::Null();
    }
  } else {
    result = v;
  }
  cast->WriteValue(Variant::Null());
  return result;
}

void TfsClassVariable::AddMember(TfsCustomHelper* Member) { FMembers.Add(Member); }

TfsCustomHelper* TfsClassVariable::Members(Integer Index) const {
  return static_cast<TfsCustomHelper*>(FMembers.Get(Index));
}

void TfsClassVariable::AddConstructor(const String& Syntax, const TfsCallerMethodHandler& Handler) {
  size_t sp = Syntax.find(' ');
  String rest = sp == String::npos ? String() : Syntax.substr(sp + 1);
  AddMethod("function " + rest + ": Constructor", Handler);
}

TfsMethodHelper* TfsClassVariable::AddMethod(const String& Syntax, const TfsCallerMethodHandler& Handler) {
  auto* m = new TfsMethodHelper(Syntax, Prog);
  m->ClassRef = ClassRef;
  m->OnCallCaller = Handler;
  AddMember(m);
  return m;
}

TfsPropertyHelper* TfsClassVariable::AddProperty(const String& Name, const String& Typ,
                                                 const TfsPropertyGetter& Getter, const TfsPropertySetter& Setter) {
  auto* p = new TfsPropertyHelper(Name, Prog ? Prog->TypeOf(Typ) : ::TypeOf(Typ, nullptr), Typ);
  p->ClassRef = ClassRef;
  p->OnGetValue = Getter;
  p->OnSetValue = Setter;
  p->IsReadOnly = !Setter;
  AddMember(p);
  return p;
}

TfsMethodHelper* TfsClassVariable::AddIndexProperty(const String& Name, const String& Params, const String& Typ,
                                                    const TfsCallerMethodHandler& Handler, bool IsReadOnly) {
  String decl = "function " + Name + "(";
  std::vector<String> types;
  {
    size_t start = 0;
    while (start <= Params.size()) {
      size_t comma = Params.find(',', start);
      String t = Trim(Params.substr(start, comma == String::npos ? String::npos : comma - start));
      if (!t.empty()) types.push_back(t);
      if (comma == String::npos) break;
      start = comma + 1;
    }
  }
  for (size_t i = 0; i < types.size(); ++i) {
    if (i) decl += "; ";
    decl += "p" + IntToStr(Integer(i)) + ": " + types[i];
  }
  decl += "): " + Typ;
  TfsMethodHelper* m = AddMethod(decl, Handler);
  m->IsReadOnly = IsReadOnly;
  m->IndexMethod = true;
  return m;
}

TfsMethodHelper* TfsClassVariable::AddDefaultProperty(const String& Name, const String& Params, const String& Typ,
                                                      const TfsCallerMethodHandler& Handler, bool IsReadOnly) {
  TfsMethodHelper* m = AddIndexProperty(Name, Params, Typ, Handler, IsReadOnly);
  DefProperty = m;
  return m;
}

TfsEventHelper* TfsClassVariable::AddEvent(const String& Name, TfsEventClass Event) {
  auto* e = new TfsEventHelper(Name, Event);
  e->ClassRef = ClassRef;
  AddMember(e);
  return e;
}

TfsComponentHelper* TfsClassVariable::AddComponent(TComponent* Component) {
  auto* c = new TfsComponentHelper(Component);
  AddMember(c);
  return c;
}

void TfsClassVariable::AddPublishedProperties(TClass AClass) {
  for (const TPropInfo* prop : GetPropList(AClass)) {
    const TTypeInfo* t = prop->PropType;
    if (!t || t->Kind == tkMethod) continue;
    TfsVarType typ = fvtInt;
    String typeName = t->Name;
    switch (t->Kind) {
      case tkChar: case tkWChar: typ = fvtChar; break;
      case tkEnumeration:
        typ = (SameText(t->Name, "Boolean") || SameText(t->Name, "bool")) ? fvtBool : fvtEnum;
        break;
      case tkFloat: typ = fvtFloat; break;
      case tkString: case tkLString: case tkWString: case tkUString: typ = fvtString; break;
      case tkSet: typ = fvtEnum; break;
      case tkClass:
        typ = fvtClass;
        if (t->ClassType) typeName = t->ClassType->Name;
        break;
      case tkVariant: typ = fvtVariant; break;
      default: typ = fvtInt;
    }
    auto* p = new TfsPropertyHelper(prop->Name, typ, typeName);
    p->ClassRef = AClass;
    p->IsPublished = true;
    p->PropType = t;
    p->IsReadOnly = !prop->HasSetter();
    AddMember(p);
  }
}

void TfsClassVariable::SettlePublishedTypes() {
  if (!Prog) return;
  // An enumeration or set type the program registered under the name.
  auto enumType = [this](const String& Name) {
    TfsCustomVariable* v = Name.empty() ? nullptr : Prog->Find(Name);
    return v && v->Typ == fvtEnum;
  };
  for (Integer i = 0; i < FMembers.Count(); ++i) {
    auto* p = dynamic_cast<TfsPropertyHelper*>(Members(i));
    if (!p || !p->IsPublished || !p->PropType) continue;
    const TTypeInfo* t = p->PropType;
    switch (t->Kind) {
      case tkClass: {
        if (TfsClassVariable* known = Prog->ScriptClassOf(t->ClassType)) p->TypeName = known->Name();
        break;
      }
      case tkEnumeration:
        if (p->Typ == fvtBool) break;
        if (enumType(t->Name)) {
          p->Typ = fvtEnum;
          p->TypeName = t->Name;
        } else {
          // Values scripts cannot name: read and written as numbers.
          p->Typ = fvtInt;
          p->TypeName = "Integer";
        }
        break;
      case tkSet: {
        p->Typ = fvtEnum;
        p->TypeName = t->Name;
        if (enumType(t->Name)) break;
        // A set is registered under its own name with a constant of value 1
        // for its first element.
        TfsCustomVariable* first =
            t->CompType && !t->CompType->EnumNames.empty() ? Prog->Find(t->CompType->EnumNames[0]) : nullptr;
        if (first && first->Typ == fvtEnum && enumType(first->TypeName) && first->ReadValue() == Variant(Integer(1))) {
          p->TypeName = first->TypeName;
        } else {
          p->Typ = fvtInt;
          p->TypeName = "Integer";
        }
        break;
      }
      default: break;
    }
  }
}

TfsCustomHelper* TfsClassVariable::FindMember(const String& Name) {
  for (TfsClassVariable* cls = this; cls;) {
    for (Integer i = 0; i < cls->FMembers.Count(); ++i) {
      auto* m = cls->Members(i);
      if (SameText(m->Name(), Name)) return m;
    }
    if (cls->AncestorName.empty() || !cls->Prog) break;
    TfsClassVariable* anc = cls->Prog->FindClass(cls->AncestorName);
    if (anc == cls) break;
    cls = anc;
  }
  return nullptr;
}

void TfsCustomEvent::CallHandler(const std::vector<Variant>& Params) {
  if (FHandler->Executing) return;
  // A handler the host fires (a window's click, say) is a run of its own
  // unless one goes on: what it holds is measured against the bound.
  TfsMemoryRun run(FHandler->Prog()->CompiledMemory());
  for (Integer i = 0; i < FHandler->Count(); ++i)
    FHandler->Params(i)->WriteValue(size_t(i) < Params.size() ? Params[size_t(i)] : Variant::Null());
  try {
    FHandler->ReadValue();
    run.End();
  } catch (Exception& e) {
    fsLocalizeError(e);
    throw;
  }
}

// ---------------------------------------------------------------------------
// Designators

TfsDesignator::TfsDesignator(TfsScript* AProgram)
    : TfsCustomVariable(String(), fvtVariant, String()), FProgram(AProgram) {}

TfsDesignator::~TfsDesignator() { delete FLateBindingXML; }

void TfsDesignator::SetLateBinding(const TfsXMLItem* Element) {
  delete FLateBindingXML;
  FLateBindingXML = new TfsXMLItem;
  FLateBindingXML->CopyTree(Element);
}

void TfsDesignator::BindLateNow() {
  // Building evaluates nothing: what the steps behind a Variant value mean
  // is found at each evaluation. A binding that fails (a name in an index
  // the program does not know) leaves the chain unbound, to be bound again
  // the next time it is evaluated.
  TfsILParser parser(FProgram);
  std::unique_ptr<TfsDesignator> built(parser.BuildLateDesignator(FLateBindingXML, FProgram));
  AdoptFrom(built.get());
  delete FLateBindingXML;
  FLateBindingXML = nullptr;
}

void TfsDesignator::AdoptFrom(TfsDesignator* Source) {
  std::swap(FItems, Source->FItems);
  FKind = Source->FKind;
  FRef1 = Source->FRef1;
  FRef2 = Source->FRef2;
  Typ = Source->Typ;
  TypeName = Source->TypeName;
  IsReadOnly = Source->IsReadOnly;
  RefItem = Source->RefItem;
  FChain = Source->FChain;
}

void TfsDesignator::SettleKind() {
  if (Count() == 0) return;
  TfsCustomVariable* last = Items(Count() - 1)->Ref;
  Typ = last->Typ;
  TypeName = last->TypeName;
  IsReadOnly = last->IsReadOnly;
  if (Typ == fvtConstructor) {
    Typ = fvtClass;
    TypeName = Count() > 1 ? Items(Count() - 2)->Ref->TypeName : String();
  }
  FKind = dkOther;
  FChain = dynamic_cast<TfsVariantChain*>(last);
  TfsCustomVariable* first = Items(0)->Ref;
  if (Count() == 1 && first->Is<TfsVariable>()) {
    FKind = dkVariable;
    RefItem = first;
  } else if (Count() == 2 && first->Is<TfsStringVariable>() && Items(1)->Count() > 0) {
    FKind = dkStringArray;
    RefItem = first;
    FRef1 = Items(1)->Args(0);
  } else if (Count() == 2 && first->Is<TfsVariable>() && first->Typ == fvtArray) {
    FKind = dkArray;
    RefItem = first;
    FRef1 = first->RefItem;
    FRef2 = Items(1);
  }
}

TfsCustomVariable* TfsDesignator::PlainParameter() const {
  if (FLateBindingXML || Count() != 1 || Items(0)->Count() != 0) return nullptr;
  TfsCustomVariable* r = Items(0)->Ref;
  return r && typeid(*r) == typeid(TfsParamItem) ? r : nullptr;
}

TfsDesignatorItem::TStepKind TfsDesignatorItem::Classify() const {
  if (Ref->Is<TfsDesignator>()) return skDesignator;
  if (Ref->Is<TfsVariantChain>()) return skChain;
  if (dynamic_cast<TfsProcVariable*>(Ref)) return skProc;
  if (dynamic_cast<TfsCustomHelper*>(Ref)) return skHelper;
  return skOther;
}

TfsDesignatorItem::TByReference TfsDesignatorItem::FindByReference() const {
  TByReference r = brNone;
  for (Integer k = 0; k < Count() && k < Ref->Count(); ++k) {
    if (!static_cast<TfsParamItem*>(Ref->Get(k))->IsVarParam) continue;
    r = brVariables;
    // A plain variable, or a parameter of the calling routine passed on,
    // is its own place; anything else (an element, a property, a chain
    // bound late) is fixed at the call.
    TfsDesignator* d = Args(k)->Designated();
    if (d && (d->HasLateBinding() || (d->Kind() != dkVariable && !d->PlainParameter()))) return brPlaces;
  }
  return r;
}

namespace {
// An argument's value, as ReadValue gives it.
[[gnu::always_inline]] inline Variant Argument(TfsCustomExpression* E) {
  Variant t;
  const Variant& v = E->Evaluator()->Eval(t);
  return &v == &t ? std::move(t) : Variant(v);
}

[[gnu::noinline, gnu::cold]] void TooManyParams(Integer Given, Integer Expected) {
  throw EfsScriptError(STooManyParams + " (" + IntToStr(Given) + " given, " + IntToStr(Expected) + " expected)");
}

// The values of a call's arguments until they are passed, and of its
// by-reference parameters until they are written back: a stack that keeps
// its slots (Empty when free), so that calls allocate nothing once it has
// grown. Scripts run on one thread at a time.
std::vector<Variant> ArgStack;
size_t ArgTop = 0;

// Slots of the argument stack taken for one call, given back (emptied) when
// it goes. Evaluations meanwhile may call again and push above them (moving
// the stack): the slots are found by index.
class StackedValues {
 public:
  StackedValues() = default;
  StackedValues(const StackedValues&) = delete;
  StackedValues& operator=(const StackedValues&) = delete;
  ~StackedValues() {
    if (FTaken) Release();
  }
  void Take(Integer N) {
    FBase = ArgTop;
    ArgTop += size_t(N);
    if (ArgStack.size() < ArgTop) ArgStack.resize(ArgTop);
    FTaken = true;
  }
  Variant& operator[](Integer K) { return ArgStack[FBase + size_t(K)]; }

 private:
  [[gnu::noinline]] void Release() {
    for (size_t i = FBase; i < ArgTop; ++i) ArgStack[i] = Variant();
    ArgTop = FBase;
  }
  size_t FBase = 0;
  bool FTaken = false;
};

// The places of a call's by-reference arguments, fixed at the call until
// the values are written back: a stack of slots kept from call to call
// (emptied when free, their argument lists keeping their room), so that
// such calls allocate nothing once it has grown. A deque: a slot stays
// where it is while evaluations meanwhile push more above it.
std::deque<TfsPlace> PlaceStack;
size_t PlaceTop = 0;

class StackedPlaces {
 public:
  explicit StackedPlaces(Integer N) : FBase(PlaceTop) {
    PlaceTop += size_t(std::max<Integer>(N, 0));
    if (PlaceStack.size() < PlaceTop) PlaceStack.resize(PlaceTop);
  }
  StackedPlaces(const StackedPlaces&) = delete;
  StackedPlaces& operator=(const StackedPlaces&) = delete;
  ~StackedPlaces() {
    for (size_t i = FBase; i < PlaceTop; ++i) PlaceStack[i].Reset();
    PlaceTop = FBase;
  }
  TfsPlace& operator[](Integer K) { return PlaceStack[FBase + size_t(K)]; }

 private:
  size_t FBase;
};

// The value of argument K of a call step: its source text for a macro
// routine; for a by-reference parameter whose argument names a place
// (Places given), the value there, the place being fixed now.
Variant ArgumentValue(TfsDesignatorItem* Step, TfsCustomVariable* R, Integer K, StackedPlaces* Places) {
  if (R->IsMacro) return Variant(Step->Args(K)->Source);
  if (Places && static_cast<TfsParamItem*>(R->Get(K))->IsVarParam)
    if (TfsDesignator* d = Step->Args(K)->Designated()) return d->ReadPlace((*Places)[K]);
  return Argument(Step->Args(K));
}

// Passes the arguments of a call step into the routine's parameters (their
// source texts for a macro routine). Every argument is evaluated before any
// parameter is overwritten. A recursive call (Recursive set) saves the
// outer activation's locals in between: after the arguments, whose calls
// may change them, and before the parameters take the new values. With
// Places (one per argument), by-reference arguments fix their places.
[[gnu::noinline]] void PassArguments(TfsDesignatorItem* Step, TfsCustomVariable* R, Integer Args,
                                     TfsProcVariable* Recursive, TfsProcVariable::TSavedLocals& Saved, bool& Kept,
                                     StackedPlaces* Places = nullptr) {
  auto param = [R](Integer k) { return static_cast<TfsParamItem*>(R->Get(k)); };
  auto save = [&] {
    if (Recursive) {
      Recursive->SaveLocals(Saved);
      Kept = true;
    }
  };
  if (Args == 1) {
    if (!Recursive && !Places) {
      R->IsMacro ? param(0)->Assign(Variant(Step->Args(0)->Source)) : param(0)->Assign(Argument(Step->Args(0)));
      return;
    }
    Variant v = ArgumentValue(Step, R, 0, Places);
    save();
    param(0)->Assign(std::move(v));
    return;
  }
  StackedValues values;
  if (Args > 0) {
    values.Take(Args);
    for (Integer k = 0; k < Args; ++k) {
      Variant v = ArgumentValue(Step, R, k, Places);
      values[k] = std::move(v);
    }
  }
  save();
  for (Integer k = 0; k < Args; ++k) param(k)->Assign(std::move(values[k]));
}

// Ends a call of a routine with by-reference parameters: takes their
// values, gives a recursive call's outer activation its locals back (Kept
// set), then writes the values through the arguments, in parameter order,
// into the caller's own variables, or into the places fixed at the call
// (Places given). Every value is read before any is written: an argument
// may name a parameter of the routine itself.
[[gnu::noinline]] void ReturnByReference(TfsDesignatorItem* Step, TfsCustomVariable* R, Integer Args,
                                         TfsProcVariable* Kept, TfsProcVariable::TSavedLocals& Saved,
                                         StackedPlaces* Places = nullptr) {
  auto param = [R](Integer k) { return static_cast<TfsParamItem*>(R->Get(k)); };
  // Up to the last by-reference parameter.
  Integer n = std::min(Args, R->Count());
  while (n > 0 && !param(n - 1)->IsVarParam) --n;
  StackedValues values;
  try {
    if (n > 0) values.Take(n);
    for (Integer k = 0; k < n; ++k)
      if (param(k)->IsVarParam) values[k] = param(k)->ReadValue();
  } catch (...) {
    if (Kept) Kept->RestoreLocals(Saved);
    throw;
  }
  if (Kept) Kept->RestoreLocals(Saved);
  for (Integer k = 0; k < n; ++k) {
    if (!param(k)->IsVarParam) continue;
    TfsCustomExpression* arg = Step->Args(k);
    TfsDesignator* d = R->IsMacro ? nullptr : arg->Designated();
    if (!d) {
      arg->WriteValue(values[k]);
    } else if (arg->IsReadOnly) {
    } else if (Places) {
      d->WritePlace((*Places)[k], values[k]);
    } else if (TfsCustomVariable* p = d->Kind() == dkVariable ? d->RefItem : d->PlainParameter()) {
      // A variable, or a parameter passed on, straight.
      p->WriteValue(values[k]);
    } else {
      arg->WriteValue(values[k]);
    }
  }
}
// Gives a recursive call's outer activation its locals back, out of line
// where the call is not the common case.
[[gnu::noinline]] void RestoreOuter(TfsProcVariable* R, TfsProcVariable::TSavedLocals& Saved) {
  R->RestoreLocals(Saved);
}

// A call step whose by-reference arguments name places other than plain
// variables: each place is fixed as its argument is evaluated, and the
// values the routine leaves are written there. R is a script routine or a
// member acting on Prev and ParentValue.
[[gnu::noinline]] Variant CallWithPlaces(TfsDesignatorItem* Step, TfsCustomVariable* R, TfsCustomVariable* Prev,
                                         Variant&& ParentValue, TfsScript* Prog, bool NeedResult) {
  const Integer args = Step->Count();
  if (args > R->Count()) TooManyParams(args, R->Count());
  auto* proc = Step->StepKind() == TfsDesignatorItem::skProc ? static_cast<TfsProcVariable*>(R) : nullptr;
  TfsProcVariable* const recursive = proc && proc->Executing ? proc : nullptr;
  TfsProcVariable::TSavedLocals saved;
  bool kept = false;
  StackedPlaces places(args);
  Variant result;
  try {
    PassArguments(Step, R, args, recursive, saved, kept, &places);
    if (Step->StepKind() == TfsDesignatorItem::skHelper) {
      auto* helper = static_cast<TfsCustomHelper*>(R);
      helper->ParentRef = Prev;
      helper->ParentValue = std::move(ParentValue);
      helper->Prog = Prog;
    }
    R->NeedResult = NeedResult;
    result = R->ReadValue();
  } catch (...) {
    if (kept) RestoreOuter(recursive, saved);
    throw;
  }
  ReturnByReference(Step, R, args, kept ? recursive : nullptr, saved, &places);
  return result;
}
}  // namespace

Variant& TfsDesignator::CallRoutine(TfsDesignatorItem* Step, TfsProcVariable* R, Variant& Result) {
  fsCheckStack();
  // Arguments and parameters counted by the size of their lists.
  if (Step->FItems.size() > R->FItems.size()) TooManyParams(Step->Count(), R->Count());
  const TfsDesignatorItem::TByReference byReference = Step->ByReference();
  if (byReference == TfsDesignatorItem::brPlaces) [[unlikely]] {
    ::new (&Result) Variant(CallWithPlaces(Step, R, nullptr, Variant(), FProgram, NeedResult));
    return Result;
  }
  const Integer args = Step->Count();
  // A recursive call keeps the outer activation's locals, saved once the
  // arguments are evaluated and restored before by-reference parameters
  // are written back.
  TfsProcVariable* const recursive = R->Executing ? R : nullptr;
  TfsProcVariable::TSavedLocals saved;
  bool kept = false;
  try {
    // One argument, the common call, is passed here.
    if (args == 1 && !R->IsMacro) {
      Variant t;
      const Variant& v = Step->Args(0)->Evaluator()->Eval(t);
      auto* param = static_cast<TfsParamItem*>(R->Get(0));
      if (recursive) {
        // The value is held apart while the locals are saved.
        if (&v != &t) t = v;
        R->SaveLocals(saved);
        kept = true;
        param->Assign(std::move(t));
      } else if (&v == &t) {
        param->Assign(std::move(t));
      } else if (Variant* slot = param->PlainSlot()) [[likely]] {
        // A parameter keeps what it is given: a value read in place is
        // copied straight into it.
        *slot = v;
      } else {
        param->Assign(Variant(v));
      }
    } else if (args > 0 || recursive) {
      PassArguments(Step, R, args, recursive, saved, kept);
    }
    R->NeedResult = NeedResult;
    ::new (&Result) Variant(R->Run());
  } catch (...) {
    if (kept) R->RestoreLocals(saved);
    throw;
  }
  if (byReference != TfsDesignatorItem::brNone) [[unlikely]]
    ReturnByReference(Step, R, args, kept ? R : nullptr, saved);
  else if (kept)
    R->RestoreLocals(saved);
  return Result;
}

inline void TfsDesignator::EvaluateSteps(Integer From, Integer To, Variant& Value, TfsCustomVariable*& Prev,
                                         const Variant& NewValue, bool Write) {
  const Integer n = Count();
  for (Integer i = From; i < To; ++i) {
    TfsDesignatorItem* step = Items(i);
    TfsCustomVariable* r = step->Ref;
    const TfsDesignatorItem::TStepKind kind = step->StepKind();
    if (kind == TfsDesignatorItem::skDesignator) {
      Value = r->ReadValue();
      Prev = r;
      continue;
    }
    const Integer args = step->Count();
    const TfsDesignatorItem::TByReference byReference =
        args > 0 ? step->ByReference() : TfsDesignatorItem::brNone;
    if (byReference == TfsDesignatorItem::brPlaces && !(Write && i == n - 1)) [[unlikely]] {
      Value = CallWithPlaces(step, r, Prev, std::move(Value), FProgram, i == n - 1 ? NeedResult : true);
      Prev = r;
      continue;
    }
    // A recursive call keeps the outer activation's locals, as in
    // CallRoutine.
    TfsProcVariable* recursive = nullptr;
    if (kind == TfsDesignatorItem::skProc && static_cast<TfsProcVariable*>(r)->Executing)
      recursive = static_cast<TfsProcVariable*>(r);
    TfsProcVariable::TSavedLocals saved;
    bool kept = false;
    try {
      if (args > r->Count()) TooManyParams(args, r->Count());
      if (args > 0 || recursive) PassArguments(step, r, args, recursive, saved, kept);
      if (kind == TfsDesignatorItem::skHelper) {
        auto* helper = static_cast<TfsCustomHelper*>(r);
        helper->ParentRef = Prev;
        helper->ParentValue = std::move(Value);
        helper->Prog = FProgram;
      }
      Prev = r;
      if (Write && i == n - 1) {
        r->WriteValue(NewValue);
      } else {
        r->NeedResult = i == n - 1 ? NeedResult : true;
        Value = r->ReadValue();
      }
    } catch (...) {
      if (kept) RestoreOuter(recursive, saved);
      throw;
    }
    if (byReference != TfsDesignatorItem::brNone) ReturnByReference(step, r, args, kept ? recursive : nullptr, saved);
    else if (kept) RestoreOuter(recursive, saved);
  }
}

inline TfsCustomHelper* TfsDesignator::MemberOfVariable() {
  if (!FChain->OneMember() || Count() != 2) return nullptr;
  TfsDesignatorItem* first = Items(0);
  TfsCustomVariable* v = first->Ref;
  if (first->Count() != 0 || !v->KeepsItsValue()) return nullptr;
  const Variant* value = v->PlainRef();
  return value ? FChain->MemberActingOn(*value, v) : nullptr;
}

Variant TfsDesignator::CalculateChain(const Variant& NewValue, bool Write) {
  fsCheckStack();
  if (FChain) [[unlikely]] {
    if (TfsCustomHelper* r = FChain->ElementsOnly() ? nullptr : MemberOfVariable()) {
      if (Write) {
        r->WriteValue(NewValue);
        return Variant();
      }
      r->NeedResult = NeedResult;
      return r->ReadValue();
    }
    return EvaluateChain(Write ? TfsVariantChain::cmWrite : TfsVariantChain::cmRead, NewValue, nullptr);
  }
  Variant value = Variant::Null();
  TfsCustomVariable* prev = nullptr;
  EvaluateSteps(0, Count(), value, prev, NewValue, Write);
  return value;
}

Variant TfsDesignator::EvaluateChain(TfsVariantChain::TMode Mode, const Variant& NewValue, TfsPlace* Place) {
  const Integer n = Count() - 1;   // the steps before the chain's
  TfsDesignatorItem* first = Items(0);
  TfsCustomVariable* root = first->Count() == 0 && first->Ref->KeepsItsValue() && first->Ref->PlainRef()
                                ? first->Ref
                                : nullptr;
  auto isOfDeclared = [&] {
    return root && n == 2 && root->Typ == fvtArray && Items(1)->Ref == root->RefItem &&
           Items(1)->Count() == root->RefItem->Count();
  };
  if (root && Mode != TfsVariantChain::cmPlace) [[likely]] {
    if (FChain->ElementsOnly()) {
      // Elements of elements, every index pure (A[j][i]): where they are.
      if (n == 1 || isOfDeclared()) {
        TfsDesignatorItem* pre = n == 1 ? nullptr : Items(1);
        if (Mode == TfsVariantChain::cmRead) {
          Variant value;
          if (FChain->ReadElement(root, pre, value)) return value;
        } else if (FChain->WriteElement(root, pre, NewValue)) {
          return Variant();
        }
      }
    } else if (n == 1 && FChain->MemberFirst()) {
      // Members of a variable's or a parameter's object (o.Count,
      // Sender.Font.Size, o.Strings[k]).
      return FChain->EvaluateMembers(*root->PlainRef(), root, Mode, NewValue, NeedResult);
    }
  }
  const bool ofDeclared = isOfDeclared();
  if (FChain->MemberFirst() && Mode != TfsVariantChain::cmPlace) {
    // Members of what the steps before read.
    if (!ofDeclared && Mode == TfsVariantChain::cmRead) {
      TfsCustomVariable* prev = nullptr;
      Variant value = Variant::Null();
      EvaluateSteps(0, n, value, prev, Variant(), false);
      return FChain->EvaluateMembers(value, prev, Mode, NewValue, NeedResult);
    }
  }
  TfsVariantChain::TStart start;
  if (root && n == 1) {
    // A variable or a parameter: its value, where it is.
    start.Root = start.Prev = root;
  } else if (ofDeclared) {
    // An element of a declared array: the array where it is, and the
    // indexes into it.
    TfsDesignatorItem* index = Items(1);
    start.Indexes.reserve(size_t(index->Count()));
    for (Integer k = 0; k < index->Count(); ++k) start.Indexes.push_back(Argument(index->Args(k)));
    start.Root = root;
    start.Prev = index->Ref;
  } else if (Mode == TfsVariantChain::cmRead) {
    TfsCustomVariable* prev = nullptr;
    start.Value = Variant::Null();
    EvaluateSteps(0, n, start.Value, prev, Variant(), false);
    start.Prev = prev;
  } else {
    // What the steps before name, and where: an element or a character
    // written is written into its array or string there.
    start.Place = std::make_unique<TfsPlace>();
    start.Value = ReadPlaceOfSteps(n, *start.Place);
    start.Prev = Items(n - 1)->Ref;
  }
  return FChain->Evaluate(start, Mode, NewValue, Place, NeedResult);
}

namespace {
// Makes Place's target act on what it acted on when the place was fixed:
// its parent and its arguments.
void SetUpPlace(TfsPlace& Place, TfsScript* Prog) {
  TfsCustomVariable* r = Place.Target;
  for (size_t k = 0; k < Place.Args.size(); ++k) static_cast<TfsParamItem*>(r->Get(Integer(k)))->Assign(Variant(Place.Args[k]));
  if (Place.Member) {
    auto* helper = static_cast<TfsCustomHelper*>(r);
    helper->ParentRef = Place.ParentRef;
    helper->ParentValue = Place.ParentValue;
    helper->Prog = Prog;
  }
}
}  // namespace

Variant TfsDesignator::ReadPlace(TfsPlace& Place) {
  fsCheckStack();
  BindLate();
  Place.Reset();
  switch (FKind) {
    case dkVariable:
      Place.Target = RefItem;
      return RefItem->ReadValue();
    case dkStringArray: {
      Place.Target = RefItem;
      Place.CharOfString = true;
      Place.Args.push_back(FRef1->ReadValue());
      const String& s = static_cast<TfsStringVariable*>(RefItem)->Str();
      const Integer i = Place.Args[0].AsInteger();
      CheckCharIndex(i, s);
      return Variant(s.substr(size_t(i - 1), 1));
    }
    case dkArray: {
      const Integer args = FRef2->Count();
      if (args > FRef1->Count()) throw EfsScriptError(STooManyParams);
      for (Integer k = 0; k < args; ++k) Place.Args.push_back(Argument(FRef2->Args(k)));
      Place.Target = FRef1;
      Place.ParentRef = RefItem;
      Place.Member = true;
      SetUpPlace(Place, FProgram);
      return FRef1->ReadValue();
    }
    default:
      break;
  }
  return ReadPlaceOfSteps(Count(), Place);
}

bool TfsDesignator::EndsInCharacter() const {
  const Integer n = Count();
  return n >= 2 && Items(n - 1)->Count() > 0 && Items(n - 1)->Ref->Is<TfsStringHelper>();
}

Variant TfsDesignator::ReadPlaceOfSteps(Integer N, TfsPlace& Place) {
  if (N == 0) return Variant::Null();
  if (FChain && N == Count()) return EvaluateChain(TfsVariantChain::cmPlace, Variant(), &Place);
  TfsDesignatorItem* last = Items(N - 1);
  TfsCustomVariable* r = last->Ref;
  const TfsDesignatorItem::TStepKind kind = last->StepKind();
  Variant value = Variant::Null();
  TfsCustomVariable* prev = nullptr;
  // A chain that ends in a call of a script routine, in a nested chain or
  // in a member that itself passes by reference names no place: its value
  // is all there is.
  if (kind == TfsDesignatorItem::skProc || kind == TfsDesignatorItem::skDesignator || last->PassesByReference()) {
    EvaluateSteps(0, N, value, prev, Variant(), false);
    return value;
  }
  if (N >= 2 && last->Count() > 0 && r->Is<TfsStringHelper>()) {
    // A character: the place of its string, then its position.
    auto of = std::make_unique<TfsPlace>();
    const String s = VarToStr(ReadPlaceOfSteps(N - 1, *of));
    Place.Args.push_back(Argument(last->Args(0)));
    const Integer i = Place.Args[0].AsInteger();
    CheckCharIndex(i, s);
    Place.StringPlace = std::move(of);
    return Variant(s.substr(size_t(i - 1), 1));
  }
  const Integer args = last->Count();
  if (N >= 2 && r->Is<TfsArrayHelper>() && !TfsArrayHelper::ArrayStoredBy(Items(N - 2)->Ref)) {
    // An element of an array the step before gives as a value: the place
    // of that array, then the indexes.
    auto of = std::make_unique<TfsPlace>();
    const Variant array = ReadPlaceOfSteps(N - 1, *of);
    if (args > r->Count()) TooManyParams(args, r->Count());
    for (Integer k = 0; k < args; ++k) Place.Args.push_back(Argument(last->Args(k)));
    Place.ArrayPlace = std::move(of);
    return TfsArrayHelper::ElementOf(array, Place.Args.data(), args);
  }
  EvaluateSteps(0, N - 1, value, prev, Variant(), false);
  if (args > r->Count()) TooManyParams(args, r->Count());
  // Every argument is evaluated before the target takes any.
  for (Integer k = 0; k < args; ++k)
    Place.Args.push_back(r->IsMacro ? Variant(last->Args(k)->Source) : Argument(last->Args(k)));
  Place.Target = r;
  Place.ParentRef = prev;
  Place.ParentValue = std::move(value);
  Place.Member = kind == TfsDesignatorItem::skHelper;
  SetUpPlace(Place, FProgram);
  r->NeedResult = true;
  return r->ReadValue();
}

bool TfsDesignator::NamesPlace() {
  BindLate();
  if (FKind != dkOther) return true;
  const Integer n = Count();
  if (n == 0) return false;
  TfsDesignatorItem* last = Items(n - 1);
  const TfsDesignatorItem::TStepKind kind = last->StepKind();
  return kind != TfsDesignatorItem::skProc && kind != TfsDesignatorItem::skDesignator && !last->PassesByReference();
}

bool TfsDesignator::StepsPure() const {
  // Steps behind a Variant value may read members.
  if (FLateBindingXML || FChain) return false;
  const Integer n = Count();
  for (Integer k = 0; k < n; ++k) {
    TfsDesignatorItem* step = Items(k);
    if (k + 1 < n && !(step->Ref && step->Ref->Is<TfsVariable>())) return false;
    for (Integer j = 0; j < step->Count(); ++j)
      if (!step->Args(j)->IsPure()) return false;
  }
  return true;
}

namespace {
// Whether a fixed place can be read again and written: a call's value, or
// a character of it, is not.
bool IsWritable(const TfsPlace& Place) {
  return Place.Target || (Place.StringPlace && IsWritable(*Place.StringPlace)) ||
         (Place.ArrayPlace && IsWritable(*Place.ArrayPlace));
}
}  // namespace

Variant TfsDesignator::ReadAtPlace(TfsPlace& Place, TfsScript* Prog) {
  if (Place.Flat) {
    // An element of every level down from its array, copied alone.
    const Integer n = Integer(Place.Args.size());
    if (Place.ArrayPlace)
      return TfsArrayHelper::FlatElement(ReadAtPlace(*Place.ArrayPlace, Prog), Place.Args.data(), n);
    if (const Variant* a = Place.Target->PlainRef()) return TfsArrayHelper::FlatElement(*a, Place.Args.data(), n);
    return TfsArrayHelper::FlatElement(Place.Target->ReadValue(), Place.Args.data(), n);
  }
  if (Place.ArrayPlace)
    return TfsArrayHelper::ElementOf(ReadAtPlace(*Place.ArrayPlace, Prog), Place.Args.data(),
                                     Integer(Place.Args.size()));
  if (Place.StringPlace || Place.CharOfString) {
    const String s = Place.StringPlace ? VarToStr(ReadAtPlace(*Place.StringPlace, Prog))
                                       : static_cast<TfsStringVariable*>(Place.Target)->Str();
    const Integer i = Place.Args[0].AsInteger();
    CheckCharIndex(i, s);
    return Variant(s.substr(size_t(i - 1), 1));
  }
  if (!Place.Target) return Variant::Null();
  SetUpPlace(Place, Prog);
  Place.Target->NeedResult = true;
  return Place.Target->ReadValue();
}

void TfsDesignator::WritePlaceOf(TfsPlace& Place, const Variant& Value, TfsScript* Prog) {
  if (Place.Flat) {
    const Integer n = Integer(Place.Args.size());
    if (!Place.ArrayPlace) {
      TfsCustomVariable* root = Place.Target;
      if (root->IsReadOnly) return;
      if (root->KeepsItsValue()) {
        // A variable's or a parameter's array, written where it is.
        TfsArrayHelper::PutFlatElement(root->StoredValue(), Place.Args.data(), n, Value);
        return;
      }
      Variant array = root->ReadValue();
      TfsArrayHelper::PutFlatElement(array, Place.Args.data(), n, Value);
      root->WriteValue(array);
      return;
    }
    TfsPlace& of = *Place.ArrayPlace;
    if (!IsWritable(of)) return;
    Variant array = ReadAtPlace(of, Prog);
    TfsArrayHelper::PutFlatElement(array, Place.Args.data(), n, Value);
    WritePlaceOf(of, array, Prog);
    return;
  }
  if (Place.ArrayPlace) {
    // The array as it is now, with the one element replaced, goes back to
    // where the array is.
    TfsPlace& of = *Place.ArrayPlace;
    if (!IsWritable(of)) return;
    Variant array = ReadAtPlace(of, Prog);
    TfsArrayHelper::PutElementOf(array, Place.Args.data(), Integer(Place.Args.size()), Value);
    WritePlaceOf(of, array, Prog);
    return;
  }
  if (Place.StringPlace) {
    // The string as it is now, with the one character replaced, goes back
    // to where the string is.
    TfsPlace& of = *Place.StringPlace;
    if (!IsWritable(of)) return;
    String s = VarToStr(ReadAtPlace(of, Prog));
    const Integer i = Place.Args[0].AsInteger();
    CheckCharIndex(i, s);
    const String c = FirstChar(Value);
    if (c.empty()) return;
    s[size_t(i - 1)] = c[0];
    WritePlaceOf(of, Variant(std::move(s)), Prog);
    return;
  }
  if (!Place.Target) return;
  if (Place.CharOfString) {
    String& s = static_cast<TfsStringVariable*>(Place.Target)->Str();
    const Integer i = Place.Args[0].AsInteger();
    CheckCharIndex(i, s);
    String c = FirstChar(Value);
    if (!c.empty()) s[size_t(i - 1)] = c[0];
    return;
  }
  SetUpPlace(Place, Prog);
  Place.Target->WriteValue(Value);
}

Variant TfsDesignator::ReadValue() { return ReadChain(); }

bool TfsDesignator::EndsInElementOfValue() const {
  const Integer n = Count();
  return n >= 2 && Items(n - 1)->Ref->Is<TfsArrayHelper>() && !TfsArrayHelper::ArrayStoredBy(Items(n - 2)->Ref);
}

void TfsDesignator::WriteValue(const Variant& Value) {
  BindLate();
  if (FChain) {
    fsCheckStack();
    // Elements of elements (A[j][i] := v) are no member: straight on.
    TfsCustomHelper* r = FChain->ElementsOnly() ? nullptr : MemberOfVariable();
    if (r) r->WriteValue(Value);
    else EvaluateChain(TfsVariantChain::cmWrite, Value, nullptr);
    return;
  }
  if (EndsInCharacter() || EndsInElementOfValue()) [[unlikely]] {
    // A character of a string that is not a string variable of its own, or
    // an element of an array no variable stores (an element of an
    // element): written into its string or array at the place the chain
    // names, which is read there again (an index that calls a routine may
    // move a member the chain went through), and written back there.
    TfsPlace place;
    fsCheckStack();
    ReadPlaceOfSteps(Count(), place);
    WritePlace(place, Value);
    return;
  }
  CalculateChain(Value, true);
}

Variant TfsStringDesignator::ReadValue() {
  String& s = static_cast<TfsStringVariable*>(RefItem)->Str();
  Integer i = FRef1->ReadValue().AsInteger();
  CheckCharIndex(i, s);
  return Variant(s.substr(size_t(i - 1), 1));
}

void TfsStringDesignator::WriteValue(const Variant& Value) {
  String& s = static_cast<TfsStringVariable*>(RefItem)->Str();
  Integer i = FRef1->ReadValue().AsInteger();
  CheckCharIndex(i, s);
  String c = FirstChar(Value);
  if (!c.empty()) s[size_t(i - 1)] = c[0];
}

void TfsArrayDesignator::Prepare() {
  auto* helper = static_cast<TfsCustomHelper*>(FRef1);
  const Integer args = FRef2->Count();
  if (args > helper->Count()) throw EfsScriptError(STooManyParams);
  if (FLaterIndexes == liUnknown) {
    FLaterIndexes = liPure;
    for (Integer k = 1; k < args; ++k)
      if (!FRef2->Args(k)->IsPure()) FLaterIndexes = liCalling;
  }
  if (FLaterIndexes == liPure) [[likely]] {
    // No index after the first runs script code: each goes into the helper
    // as it is evaluated.
    for (Integer k = 0; k < args; ++k) helper->Params(k)->WriteValue(FRef2->Args(k)->ReadValue());
  } else {
    // The helper is the array's own, shared by every access to the array:
    // a later index that calls a routine reading or writing the same array
    // (T[1, ColOf(102)]) leaves that access's indexes in it. Every index is
    // evaluated before the helper takes any.
    StackedValues given;
    given.Take(args);
    for (Integer k = 0; k < args; ++k) given[k] = Argument(FRef2->Args(k));
    for (Integer k = 0; k < args; ++k) helper->Params(k)->Assign(std::move(given[k]));
  }
  helper->ParentRef = RefItem;
}

Variant TfsArrayDesignator::ReadValue() {
  Prepare();
  return FRef1->ReadValue();
}

void TfsArrayDesignator::WriteValue(const Variant& Value) {
  Prepare();
  FRef1->WriteValue(Value);
}

// ---------------------------------------------------------------------------
// TfsSetExpression

TfsSetExpression::TfsSetExpression() : TfsCustomVariable(String(), fvtVariant, String()) {}

Variant TfsSetExpression::ReadValue() {
  if (Count() == 0) return VarArrayCreate({0, -1}, varVariant);
  Variant arr = VarArrayCreate({0, Count() - 1}, varVariant);
  for (Integer i = 0; i < Count(); ++i) arr.PutElement(i, Element(i) ? Element(i)->ReadValue() : Variant::Null());
  return arr;
}

bool TfsSetExpression::Contains(const Variant& Value) {
  // A set kept as the array of its elements (v := [fsBold, fsItalic]) is
  // its bits here, as it is for =.
  if (Value.IsArray() && fsHoldsSet(Value)) return Contains(Variant(Integer(fsSetBits(Value, String(), 0))));
  for (Integer i = 0; i < Count(); ++i) {
    if (!Element(i)) continue;
    if (i + 2 < Count() && !Element(i + 1)) {
      if (Value >= Element(i)->ReadValue() && Value <= Element(i + 2)->ReadValue()) return true;
      i += 2;
      continue;
    }
    if (Value == Element(i)->ReadValue()) return true;
  }
  return false;
}
