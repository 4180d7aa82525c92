// Expression trees: operand and operator nodes, building by priority,
// typing and evaluation.
#include "fs_iexpression.h"

#include <new>
#include <typeinfo>

TOVANI_IMPLEMENT_CLASS(TfsExpression, TfsCustomExpression)

// Results are built in place in a caller's Tmp, which is Empty on entry:
// an Empty Variant owns nothing, so constructing over it loses nothing and
// saves the assignment and the temporary's destruction.
#define FS_PUT(Tmp, Value) (::new (&(Tmp)) Variant(Value))

namespace {

enum TOpCode {
  opNone, opGreat, opLess, opLessEq, opGreatEq, opNonEq, opEq, opPlus, opStrCat, opMinus, opOr, opXor,
  opMul, opDivFloat, opDivInt, opMod, opAnd, opShl, opShr, opLeftBracket, opRightBracket, opNot,
  opUnMinus, opIn, opIs,
  // Operators on sets (operands of a set type): union, difference,
  // intersection, equality, inequality, subset, superset and membership.
  // The typing gives them in place of +, -, *, =, <>, <=, >= and in.
  opSetUnion, opSetDiff, opSetMul, opSetEq, opSetNonEq, opSetSub, opSetSuper, opSetIn
};

int PriorityOf(TOpCode op) {
  switch (op) {
    case opNone: return 7;
    case opLeftBracket: return 6;
    case opRightBracket: return 5;
    case opGreat: case opLess: case opLessEq: case opGreatEq: case opNonEq: case opEq: case opIn: case opIs:
      return 4;
    case opPlus: case opStrCat: case opMinus: case opOr: case opXor: return 3;
    case opMul: case opDivFloat: case opDivInt: case opMod: case opAnd: case opShl: case opShr: return 2;
    case opNot: case opUnMinus: return 1;
    case opSetEq: case opSetNonEq: case opSetSub: case opSetSuper: case opSetIn: return 4;
    case opSetUnion: case opSetDiff: return 3;
    case opSetMul: return 2;
  }
  return 7;
}

// The set operator an operator code stands for (+ a union, <= a subset).
TfsSetOp SetOpOf(TOpCode Op);

bool IsRelational(TOpCode op) {
  return op == opGreat || op == opLess || op == opLessEq || op == opGreatEq || op == opNonEq || op == opEq;
}

TOpCode OpCodeOf(const String& text) {
  String t = fsUpperName(text);
  static const struct { const char* Text; TOpCode Code; } table[] = {
      {" ", opNone}, {">", opGreat}, {"<", opLess}, {"<=", opLessEq}, {">=", opGreatEq},
      {"<>", opNonEq}, {"=", opEq}, {"+", opPlus}, {"STRCAT", opStrCat}, {"-", opMinus},
      {"OR", opOr}, {"XOR", opXor}, {"*", opMul}, {"/", opDivFloat}, {"DIV", opDivInt},
      {"MOD", opMod}, {"AND", opAnd}, {"SHL", opShl}, {"SHR", opShr}, {"(", opLeftBracket},
      {")", opRightBracket}, {"NOT", opNot}, {"UNMINUS", opUnMinus}, {"IN", opIn}, {"IS", opIs}};
  for (const auto& e : table)
    if (t == e.Text) return e.Code;
  throw EfsScriptError("未知的运算符 '" + fsMessageText(text) + "'");
}

bool FitsInt32(const Variant& v) {
  switch (v.Kind()) {
    case varSmallint: case varInteger: case varShortInt: case varByte: case varWord: case varBoolean:
      return true;
    default: return false;
  }
}

Variant Shift(const Variant& a, const Variant& b, bool left) {
  if (a.IsNull() || b.IsNull()) return Variant::Null();
  Int64 count = b.AsInt64();
  if (FitsInt32(a) && FitsInt32(b)) {
    uint32_t v = uint32_t(a.AsInteger());
    unsigned n = unsigned(count) & 31;
    return Variant(Integer(left ? v << n : v >> n));
  }
  uint64_t v = uint64_t(a.AsInt64());
  unsigned n = unsigned(count) & 63;
  return Variant(Int64(left ? v << n : v >> n));
}

}  // namespace

// ---------------------------------------------------------------------------
// Nodes

class TfsExpressionNode : public TfsCustomExpression {
 public:
  TfsExpressionNode() : TfsCustomExpression(String(), fvtVariant, String()) {}
  ~TfsExpressionNode() override {
    delete FLeft;
    delete FRight;
  }
  virtual int Priority() const = 0;
  // The node's value: a reference to a value that stays put while the
  // caller uses it (a constant, a variable's stored value), or Tmp holding
  // a computed one. Tmp is Empty on entry.
  const Variant& Eval(Variant& Tmp) override = 0;
  bool IsPure() const override { return Pure; }
  Variant ReadValue() override {
    Variant t;
    const Variant& v = Eval(t);
    return &v == &t ? std::move(t) : Variant(v);
  }
  void AddNode(TfsExpressionNode* Node) {
    if (!FLeft) FLeft = Node;
    else FRight = Node;
    Node->FParentNode = this;
  }
  void ReplaceChild(TfsExpressionNode* Old, TfsExpressionNode* New) {
    if (FLeft == Old) FLeft = New;
    else if (FRight == Old) FRight = New;
    if (New) New->FParentNode = this;
  }
  TfsExpressionNode* FLeft = nullptr;
  TfsExpressionNode* FRight = nullptr;
  TfsExpressionNode* FParentNode = nullptr;
  String Pos;
  // Evaluating the node calls no routine, so it changes no value another
  // operand has already given (set when the tree is typed).
  bool Pure = false;
  // Where an operator can take the value without calling Eval: a
  // constant's value, or the variable a designator names (read through
  // ReadRef, as Eval would).
  const Variant* FConstant = nullptr;
  TfsCustomVariable* FVariable = nullptr;
};

namespace {

class TfsOperandNode : public TfsExpressionNode {
 public:
  explicit TfsOperandNode(const Variant& Value) {
    FValue = Value;
    FConstant = &FValue;
    Pure = true;
    switch (Value.Kind()) {
      case varBoolean: Typ = fvtBool; break;
      case varSingle: case varDouble: case varCurrency: Typ = fvtFloat; break;
      case varString: case varOleStr: Typ = fvtString; break;
      default: Typ = fvtInt;
    }
  }
  int Priority() const override { return 0; }
  const Variant& Eval(Variant&) override { return FValue; }
};

class TfsDesignatorNode : public TfsOperandNode {
 public:
  explicit TfsDesignatorNode(TfsDesignator* D) : TfsOperandNode(Variant()), FDesignator(D) {
    Typ = D->Typ;
    TypeName = D->TypeName;
    // A variable, or a routine's parameter, is read in place.
    TfsCustomVariable* param = D->PlainParameter();
    const bool variable = D->Is<TfsVariableDesignator>() || param;
    FSource = param ? param : variable ? D->RefItem : D;
    FConstant = nullptr;
    if (variable) FVariable = FSource;
    // A chain of the plain designator class is read by its chain walk.
    FChain = !variable && typeid(*D) == typeid(TfsDesignator);
    // Reading a variable runs no script code (a value handler only answers
    // the read).
    Pure = variable;
  }
  ~TfsDesignatorNode() override { delete FDesignator; }
  const Variant& Eval(Variant& Tmp) override {
    // A bound call of one script routine (only a chain has one).
    if (FCall) [[likely]]
      return FDesignator->CallRoutine(FCall, static_cast<TfsProcVariable*>(FCall->Ref), Tmp);
    return EvalOther(Tmp);
  }
  // Eval of every other designator.
  [[gnu::noinline]] const Variant& EvalOther(Variant& Tmp) {
    if (FChain) {
      // TfsDesignator::ReadValue, without its virtual call.
      FS_PUT(Tmp, FDesignator->ReadChain());
      // Once bound, a call of one script routine is made straight.
      if (!FDesignator->HasLateBinding() && FDesignator->Count() == 1 &&
          FDesignator->Items(0)->StepKind() == TfsDesignatorItem::skProc)
        FCall = FDesignator->Items(0);
      return Tmp;
    }
    if (FSource == FDesignator) {
      FS_PUT(Tmp, FDesignator->ReadValue());
      return Tmp;
    }
    return FSource->ReadRef(Tmp);
  }
  TfsDesignator* FDesignator;
  TfsCustomVariable* FSource;
  bool FChain = false;
  TfsDesignatorItem* FCall = nullptr;   // the step of a bound call of one routine
};

class TfsSetNode : public TfsOperandNode {
 public:
  explicit TfsSetNode(TfsSetExpression* S) : TfsOperandNode(Variant()), FSet(S) {
    FConstant = nullptr;
    Typ = fvtVariant;
    Pure = false;
  }
  ~TfsSetNode() override { delete FSet; }
  const Variant& Eval(Variant& Tmp) override {
    if (FTyped) {
      FS_PUT(Tmp, Integer(Bits()));
      Tmp.SetMark(fsSetMark(FElements));
      return Tmp;
    }
    Tmp = FSet->ReadValue();
    if (FMark) Tmp.SetMark(FMark);
    return Tmp;
  }
  // A constructor of a set type gives its elements' union.
  uint32_t Bits() {
    uint32_t bits = 0;
    const Integer n = FSet->Count();
    for (Integer i = 0; i < n; ++i) {
      TfsCustomVariable* e = FSet->Element(i);
      if (!e) continue;
      const uint32_t b = fsSetBits(e->ReadValue(), TypeName, FElements);
      if (i + 2 < n && !FSet->Element(i + 1) && FSet->Element(i + 2)) {
        bits |= fsSetRange(b, fsSetBits(FSet->Element(i + 2)->ReadValue(), TypeName, FElements));
        i += 2;
        continue;
      }
      bits |= b;
    }
    return bits;
  }
  TfsSetExpression* FSet;
  // The constructor is of a set type (TypeName): it gives an Integer, the
  // bits of its elements, each of which must lie in FElements.
  bool FTyped = false;
  uint32_t FElements = 0;
  // A constructor of a set type's elements that stays the array of its
  // values (no place asked for a set): the set's mark its array carries.
  uint32_t FMark = 0;
};

const Variant& UnmarkedValue(const Variant& V, Variant& Tmp);

// The root of an expression whose value holds a set, or goes where an
// Integer is asked: its operand's value with the set's mark (FMark), or
// with none (FMark 0: a set's bits, and nil the Integer 0, are plain
// numbers there).
class TfsSetMarkNode : public TfsExpressionNode {
 public:
  TfsSetMarkNode(TfsExpressionNode* Operand, uint32_t Mark) : FMark(Mark) {
    FLeft = Operand;
    Operand->FParentNode = this;
    Typ = Operand->Typ;
    TypeName = Operand->TypeName;
    Pure = Operand->Pure;
    Pos = Operand->Pos;
  }
  int Priority() const override { return 0; }
  const Variant& Eval(Variant& Tmp) override {
    const Variant& v = FLeft->Eval(Tmp);
    if (!FMark) return UnmarkedValue(v, Tmp);
    // Only Integers and arrays hold sets.
    auto holdsKind = [](const Variant& x) {
      switch (x.Kind()) {
        case varSmallint: case varInteger: case varShortInt: case varByte: case varWord: case varLongWord:
        case varInt64:
          return true;
        default: return x.IsArray();
      }
    };
    if (!holdsKind(v) || v.Mark() == FMark) return v;
    return Remarked(v, Tmp, FMark);
  }
  // V (Eval's value in Tmp, or another) with Mark, in Tmp.
  static const Variant& Remarked(const Variant& V, Variant& Tmp, uint32_t Mark) {
    if (&V != &Tmp) {
      Tmp = V.Deref();
    } else if (Tmp.IsByRef()) {
      Variant value = Tmp.Deref();
      Tmp = std::move(value);
    }
    Tmp.SetMark(Mark);
    return Tmp;
  }
  uint32_t FMark;
};

// V as an Integer place keeps it: without a mark, a set kept as the array
// of its elements as its bits.
const Variant& UnmarkedValue(const Variant& V, Variant& Tmp) {
  if (!V.Mark()) [[likely]]
    return V;
  if (V.IsArray() && fsHoldsSet(V)) {
    Variant bits(Integer(fsSetBits(V, String(), 0)));
    Tmp = std::move(bits);
    return Tmp;
  }
  return TfsSetMarkNode::Remarked(V, Tmp, 0);
}

class TfsOperatorNode : public TfsExpressionNode {
 public:
  explicit TfsOperatorNode(TOpCode Op) : FOp(Op) {}
  int Priority() const override { return PriorityOf(FOp); }
  const Variant& Eval(Variant& Tmp) override { return FDirect ? EvalDirect(Tmp) : EvalTree(Tmp); }
  bool Test() override;
  // l op r, l and r being the operands' values: what Eval gives for them
  // (a compound assignment's target and source). Tmp is Empty on entry.
  const Variant& Combine(const Variant& l, const Variant& r, Variant& Tmp) {
    switch (FOp) {
      case opSetUnion: case opSetDiff: case opSetMul: return SetArithmetic(l, r, Tmp);
      default: break;
    }
    if (l.VType() == varInteger && r.VType() == varInteger && !MixedCase(l, r) &&
        IntegerOp(l.AsInteger(), r.AsInteger(), Tmp))
      return Tmp;
    return Apply(l, r, Tmp);
  }
  TOpCode FOp;
  bool OptimizeBool = false;
  // A binary operation whose operands are both read in place (constants,
  // variables): evaluated without the general dispatch.
  bool FDirect = false;
  // A comparison of two operands read in place (conditions such as
  // n < 2), tested first.
  bool FDirectTest = false;
  // A comparison's answer for each ordering of two integers: bit 0 when
  // the left one is less, bit 1 when equal, bit 2 when greater.
  uint8_t FOrderMask = 0;
  // The set type of a set operator's operands (for messages) and its
  // elements' bits; where a plain operator has a set on one side and a
  // Variant on the other, the set type an array the Variant holds meets.
  String FSetName;
  uint32_t FSetElements = 0;
  // An operator whose operands may hold sets only known when it runs: 1
  // where neither side is typed as a set (two Variants: their marks
  // decide), 2 where one is (FSetLeft, FSetRight) beside a Variant.
  uint8_t FMixed = 0;
  bool FSetLeft = false, FSetRight = false;
  // The side typed as a set is a lone element (fsBold).
  bool FElementLeft = false, FElementRight = false;
  // A union or difference whose left (1) or right (2) side is a Variant
  // beside a set typed as one: a number it holds that is no set's bits
  // keeps the Integer meaning.
  uint8_t FNumberSide = 0;

 private:
  // Two Integers that take the set meaning here: the operator is mixed and
  // a side is typed as a set or holds one.
  [[gnu::always_inline]] bool MixedCase(const Variant& l, const Variant& r) const {
    return FMixed && (FMixed == 2 || ((l.Mark() | r.Mark()) & fsSetMarkBit));
  }
  // A missing operand (only in a damaged intermediate program) reads as Empty.
  [[gnu::always_inline]] static const Variant& Operand(TfsExpressionNode* n, Variant& Tmp) {
    if (!n) return Tmp;
    if (n->FConstant) return *n->FConstant;
    if (n->FVariable) return n->FVariable->ReadRef(Tmp);
    return n->Eval(Tmp);
  }
  // The operation on two Integers without the general Variant rules
  // (which give the same result); false where those rules must decide.
  [[gnu::always_inline]] inline bool IntegerOp(Integer x, Integer y, Variant& Out) const;
  const Variant& Binary(Variant& Tmp);
  // The operation on two operand values, by the Variant rules.
  const Variant& Apply(const Variant& l, const Variant& r, Variant& Tmp);
  // An operand read in place (FDirect).
  [[gnu::always_inline]] static const Variant& Direct(TfsExpressionNode* n, Variant& Tmp) {
    return n->FConstant ? *n->FConstant : n->FVariable->ReadRef(Tmp);
  }
  // The same where no value handler must answer, else nil: the common
  // case keeps no temporaries.
  [[gnu::always_inline]] static const Variant* DirectRef(TfsExpressionNode* n) {
    return n->FConstant ? n->FConstant : n->FVariable->PlainRef();
  }
  // Eval and Test of an FDirect operation other than one of two Integers
  // read in place.
  [[gnu::noinline]] const Variant& DirectHandled(Variant& Tmp);
  [[gnu::noinline]] bool DirectHandledTest();
  // Eval and Test of the other operations, apart so that the direct ones
  // stay short.
  [[gnu::noinline]] const Variant& EvalTree(Variant& Tmp);
  // Eval of an FDirect operation.
  [[gnu::noinline]] const Variant& EvalDirect(Variant& Tmp);
  [[gnu::noinline]] bool TestTree();
  // Eval of an operator on sets: on their bits.
  [[gnu::noinline]] const Variant& SetBinary(Variant& Tmp);
  // A set's union, difference or intersection of two values, or the
  // Integer meaning of + and - where FNumberSide holds a number that is
  // no set's bits.
  const Variant& SetArithmetic(const Variant& l, const Variant& r, Variant& Tmp);
  // A plain operator that meets a constructor's array (its values, where
  // no set type made it a set) works on sets: + - * and the comparisons;
  // the array of elements it gives stays a set for the next operator.
  bool MeetsArray(const Variant& l, const Variant& r) const;
  [[gnu::noinline, gnu::cold]] const Variant& ArraySet(const Variant& l, const Variant& r, Variant& Tmp);
  // A comparison of two values that are not both Integers.
  bool CompareValues(const Variant& l, const Variant& r);
  // Test of anything but a comparison of two operands read in place.
  [[gnu::noinline]] bool TestOther();
  // A comparison operator on two integers or two Variants.
  template <class T>
  static bool Compare(TOpCode Op, const T& l, const T& r) {
    switch (Op) {
      case opGreat: return l > r;
      case opLess: return l < r;
      case opLessEq: return l <= r;
      case opGreatEq: return l >= r;
      case opNonEq: return l != r;
      default: return l == r;
    }
  }
};


bool IsInteger(const Variant& v) {
  switch (v.Kind()) {
    case varSmallint: case varInteger: case varShortInt: case varByte: case varWord: case varLongWord: case varInt64:
      return true;
    default: return false;
  }
}

Variant InArray(const Variant& value, const Variant& arr) {
  if (!arr.IsArray()) {
    // A number on the right is a set's bits (a set property read into a
    // Variant): the element on the left is in it when its bits are.
    if (IsInteger(value) && IsInteger(arr)) {
      const Int64 x = value.AsInt64(), y = arr.AsInt64();
      return Variant(x > 0 && (x & y) == x);
    }
    return Variant(value == arr);
  }
  Integer lo = arr.LowBound(), h = arr.HighBound();
  for (Integer i = lo; i <= h; ++i) {
    const Variant& e = arr.GetElement(i);
    if (i < h - 1 && arr.GetElement(i + 1).IsNull()) {
      if (value >= e && value <= arr.GetElement(i + 2)) return Variant(true);
      i += 2;
      continue;
    }
    if (value == e) return Variant(true);
  }
  return Variant(false);
}

// Keeps a value another operand's evaluation could change: a reference
// that is not the caller's own Tmp becomes a copy in Tmp.
const Variant& Keep(const Variant& V, Variant& Tmp) {
  if (&V == &Tmp) return Tmp;
  Tmp = V;
  return Tmp;
}

inline bool TfsOperatorNode::IntegerOp(Integer x, Integer y, Variant& Out) const {
  Int64 r;
  switch (FOp) {
    case opPlus: case opStrCat: r = Int64(x) + y; break;
    case opMinus: r = Int64(x) - y; break;
    case opMul: r = Int64(x) * y; break;
    case opDivInt: case opMod:
      if (y == 0) return false;
      r = FOp == opDivInt ? Int64(x) / y : Int64(x) % y;
      break;
    case opAnd: r = x & y; break;
    case opOr: r = x | y; break;
    case opXor: r = x ^ y; break;
    case opDivFloat:
      if (y == 0) return false;
      FS_PUT(Out, double(x) / double(y));
      return true;
    case opGreat: FS_PUT(Out, x > y); return true;
    case opLess: FS_PUT(Out, x < y); return true;
    case opLessEq: FS_PUT(Out, x <= y); return true;
    case opGreatEq: FS_PUT(Out, x >= y); return true;
    case opNonEq: FS_PUT(Out, x != y); return true;
    case opEq: FS_PUT(Out, x == y); return true;
    default: return false;
  }
  if (r >= INT32_MIN && r <= INT32_MAX) FS_PUT(Out, Integer(r));
  else FS_PUT(Out, r);
  return true;
}

const Variant& TfsOperatorNode::EvalDirect(Variant& Tmp) {
  // Reading a constant or a variable changes neither operand: no copy of
  // the left one, and no deeper evaluation to guard the stack for. The
  // right one is read after the left one, each once.
  // Two Integers are taken here; the rest is read again (in place or from
  // its handler, once) by DirectHandled.
  const Variant* l = DirectRef(FLeft);
  const Variant* r = l ? DirectRef(FRight) : nullptr;
  if (r && l->VType() == varInteger && r->VType() == varInteger && !MixedCase(*l, *r) &&
      IntegerOp(l->AsInteger(), r->AsInteger(), Tmp)) [[likely]]
    return Tmp;
  return DirectHandled(Tmp);
}

const Variant& TfsOperatorNode::EvalTree(Variant& Tmp) {
  fsCheckStack();
  switch (FOp) {
    case opNone: return Operand(FLeft, Tmp);
    case opNot: {
      Variant t;
      Tmp = !Operand(FLeft, t);
      return Tmp;
    }
    case opUnMinus: {
      Variant t;
      const Variant& a = Operand(FLeft, t);
      if (a.VType() == varInteger && a.AsInteger() != INT32_MIN) FS_PUT(Tmp, Integer(-a.AsInteger()));
      else Tmp = -a;
      return Tmp;
    }
    case opOr:
    case opAnd:
      if (OptimizeBool) {
        const Variant& l = Operand(FLeft, Tmp);
        if ((FOp == opOr) == l.AsBoolean()) return l;
        if (&l == &Tmp) Tmp = Variant();
        return Operand(FRight, Tmp);
      }
      break;
    case opIn: {
      Variant lt;
      const Variant& l = Keep(Operand(FLeft, lt), lt);
      if (auto* set = dynamic_cast<TfsSetNode*>(FRight)) Tmp = Variant(set->FSet->Contains(l));
      else {
        Variant rt;
        Tmp = InArray(l, Operand(FRight, rt));
      }
      return Tmp;
    }
    case opSetUnion: case opSetDiff: case opSetMul: case opSetEq: case opSetNonEq: case opSetSub: case opSetSuper:
    case opSetIn:
      return SetBinary(Tmp);
    case opIs: {
      Variant lt;
      TObject* obj = fsVariantToObject(Operand(FLeft, lt));
      auto* d = dynamic_cast<TfsDesignatorNode*>(FRight);
      if (!obj || !d || d->FDesignator->Count() == 0) {
        Tmp = Variant(false);
        return Tmp;
      }
      auto* cls = dynamic_cast<TfsClassVariable*>(d->FDesignator->Items(0)->Ref);
      Tmp = Variant(cls && cls->ClassRef && obj->InheritsFrom(cls->ClassRef));
      return Tmp;
    }
    default: break;
  }
  return Binary(Tmp);
}

TfsSetOp SetOpOf(TOpCode Op) {
  switch (Op) {
    case opSetUnion: case opPlus: return TfsSetOp::Union;
    case opSetDiff: case opMinus: return TfsSetOp::Difference;
    case opSetMul: case opMul: return TfsSetOp::Intersection;
    case opSetEq: case opEq: return TfsSetOp::Equal;
    case opSetNonEq: case opNonEq: return TfsSetOp::NotEqual;
    case opSetSub: case opLessEq: return TfsSetOp::Subset;
    case opSetSuper: case opGreatEq: return TfsSetOp::Superset;
    default: return TfsSetOp::In;
  }
}

const Variant& TfsOperatorNode::SetBinary(Variant& Tmp) {
  Variant lt, rt;
  const Variant* lp = &Operand(FLeft, lt);
  if (FRight && !FRight->Pure) lp = &Keep(*lp, lt);
  // A set that is no Integer is a constructor's elements, or the empty
  // set of an unassigned variable.
  const Variant& r = Operand(FRight, rt);
  switch (FOp) {
    case opSetUnion: case opSetDiff: case opSetMul: return SetArithmetic(*lp, r, Tmp);
    default: break;
  }
  Tmp = fsSetOperation(SetOpOf(FOp), *lp, r, FSetName, FSetElements, true);
  return Tmp;
}

const Variant& TfsOperatorNode::SetArithmetic(const Variant& l, const Variant& r, Variant& Tmp) {
  if (FNumberSide && !fsNumberIsBits(FNumberSide == 1 ? l : r, FSetElements)) [[unlikely]] {
    Tmp = FOp == opSetUnion ? fsAdd(l, r) : l - r;
    return Tmp;
  }
  Tmp = fsSetOperation(SetOpOf(FOp), l, r, FSetName, FSetElements, true);
  return Tmp;
}

bool TfsOperatorNode::MeetsArray(const Variant& l, const Variant& r) const {
  if (!l.IsArray() && !r.IsArray()) [[likely]]
    return false;
  // Only an array that holds a set (a constructor of elements, a set
  // operation's) is one: any other is the array of its values.
  if ((l.IsArray() && !fsHoldsSet(l)) || (r.IsArray() && !fsHoldsSet(r))) return false;
  switch (FOp) {
    case opPlus: case opMinus: case opMul: case opLessEq: case opGreatEq: return true;
    // An array equals a number that is its set's bits; two arrays of no
    // set type compare element by element, and an array is unequal to
    // anything else, as they always were.
    case opEq: case opNonEq:
      if (l.IsArray() && r.IsArray()) return !FSetName.empty();
      return IsInteger(l.IsArray() ? r : l);
    default: return false;
  }
}

const Variant& TfsOperatorNode::ArraySet(const Variant& l, const Variant& r, Variant& Tmp) {
  Tmp = fsSetOperation(SetOpOf(FOp), l, r, FSetName, fsOperandsElements(FSetElements, l, r), !FSetName.empty());
  return Tmp;
}

const Variant& TfsOperatorNode::DirectHandled(Variant& Tmp) {
  Variant lt, rt;
  const Variant& l = Direct(FLeft, lt);
  const Variant& r = Direct(FRight, rt);
  if (l.VType() == varInteger && r.VType() == varInteger && !MixedCase(l, r) &&
      IntegerOp(l.AsInteger(), r.AsInteger(), Tmp))
    return Tmp;
  return Apply(l, r, Tmp);
}

bool TfsOperatorNode::DirectHandledTest() {
  Variant lt, rt;
  const Variant& l = Direct(FLeft, lt);
  const Variant& r = Direct(FRight, rt);
  if (l.VType() == varInteger && r.VType() == varInteger && !MixedCase(l, r))
    return Compare(FOp, l.AsInteger(), r.AsInteger());
  return CompareValues(l, r);
}

bool TfsOperatorNode::CompareValues(const Variant& l, const Variant& r) {
  if (FMixed) {
    Variant t;
    if (fsMixedSetOperation(SetOpOf(FOp), l, FSetLeft, r, FSetRight, FSetName, FSetElements, t, FElementLeft,
                                      FElementRight)) return t.AsBoolean();
  }
  if (MeetsArray(l, r)) {
    Variant t;
    return ArraySet(l, r, t).AsBoolean();
  }
  return Compare(FOp, l, r);
}

bool TfsOperatorNode::Test() {
  if (FDirectTest) [[likely]] {
    const Variant* l = DirectRef(FLeft);
    const Variant* r = l ? DirectRef(FRight) : nullptr;
    if (r && l->VType() == varInteger && r->VType() == varInteger && !MixedCase(*l, *r)) [[likely]] {
      const Integer x = l->AsInteger(), y = r->AsInteger();
      return (FOrderMask >> (int(x > y) + int(x >= y))) & 1;
    }
    return DirectHandledTest();
  }
  return TestOther();
}

bool TfsOperatorNode::TestOther() {
  if (!IsRelational(FOp)) return TfsExpressionNode::Test();
  if (FDirect) return DirectHandledTest();
  return TestTree();
}

bool TfsOperatorNode::TestTree() {
  Variant lt, rt;
  fsCheckStack();
  const Variant* lp = &Operand(FLeft, lt);
  if (FRight && !FRight->Pure) lp = &Keep(*lp, lt);
  const Variant& l = *lp;
  const Variant& r = Operand(FRight, rt);
  if (l.VType() == varInteger && r.VType() == varInteger && !MixedCase(l, r))
    return Compare(FOp, l.AsInteger(), r.AsInteger());
  return CompareValues(l, r);
}

const Variant& TfsOperatorNode::Binary(Variant& Tmp) {
  Variant lt, rt;
  const Variant* lp = &Operand(FLeft, lt);
  // The right operand is evaluated after the left one's value was taken.
  if (FRight && !FRight->Pure) lp = &Keep(*lp, lt);
  const Variant& l = *lp;
  const Variant& r = Operand(FRight, rt);
  if (l.VType() == varInteger && r.VType() == varInteger && !MixedCase(l, r) &&
      IntegerOp(l.AsInteger(), r.AsInteger(), Tmp))
    return Tmp;
  return Apply(l, r, Tmp);
}

const Variant& TfsOperatorNode::Apply(const Variant& l, const Variant& r, Variant& Tmp) {
  if (FMixed && fsMixedSetOperation(SetOpOf(FOp), l, FSetLeft, r, FSetRight, FSetName, FSetElements, Tmp,
                                  FElementLeft, FElementRight)) return Tmp;
  if (MeetsArray(l, r)) return ArraySet(l, r, Tmp);
  switch (FOp) {
    case opGreat: FS_PUT(Tmp, l > r); break;
    case opLess: FS_PUT(Tmp, l < r); break;
    case opLessEq: FS_PUT(Tmp, l <= r); break;
    case opGreatEq: FS_PUT(Tmp, l >= r); break;
    case opNonEq: FS_PUT(Tmp, l != r); break;
    case opEq: FS_PUT(Tmp, l == r); break;
    case opPlus: Tmp = fsAdd(l, r); break;
    case opStrCat: Tmp = fsStrCat(l, r); break;
    case opMinus: Tmp = l - r; break;
    case opOr: Tmp = l | r; break;
    case opXor: Tmp = l ^ r; break;
    case opMul: Tmp = l * r; break;
    case opDivFloat: Tmp = l / r; break;
    case opDivInt: Tmp = VarIntDiv(l, r); break;
    case opMod: Tmp = VarMod(l, r); break;
    case opAnd: Tmp = l & r; break;
    case opShl: Tmp = Shift(l, r, true); break;
    case opShr: Tmp = Shift(l, r, false); break;
    default: Tmp = Variant(); break;
  }
  return Tmp;
}

TfsOperatorNode* AsOperator(TfsExpressionNode* n) { return dynamic_cast<TfsOperatorNode*>(n); }
bool IsBracket(TfsExpressionNode* n) {
  auto* op = AsOperator(n);
  return op && op->FOp == opLeftBracket;
}

bool OperatorSuits(TOpCode op, TfsVarType l) {
  switch (l) {
    case fvtBool:
      return op == opEq || op == opNonEq || op == opOr || op == opXor || op == opAnd || op == opNot;
    case fvtChar:
    case fvtString:
      return IsRelational(op) || op == opPlus || op == opStrCat || op == opIn;
    case fvtClass:
    case fvtArray:
      return op == opEq || op == opNonEq;
    default: return true;
  }
}

// The set type of a typed node, or nil.
TfsSetType* SetTypeOf(TfsExpressionNode* n, TfsScript* prog) {
  return n && n->Typ == fvtEnum ? fsFindSetType(prog, n->TypeName) : nullptr;
}

// The set type of a constructor's elements: that of its first element of
// a set type, or nil.
TfsSetType* ElementsSetType(TfsSetNode* s, TfsScript* prog) {
  for (Integer i = 0; i < s->FSet->Count(); ++i) {
    TfsCustomVariable* e = s->FSet->Element(i);
    if (e && e->Typ == fvtEnum)
      if (TfsSetType* type = fsFindSetType(prog, e->TypeName)) return type;
  }
  return nullptr;
}

// The set type a constructor's items are elements of (fsBold, a range of
// elements), the others being Integers or Variants; nil where an item is
// neither, or none is an element.
TfsSetType* ElementItemsSetType(TfsSetNode* s, TfsScript* prog) {
  TfsSetType* type = nullptr;
  for (Integer i = 0; i < s->FSet->Count(); ++i) {
    TfsCustomVariable* e = s->FSet->Element(i);
    if (!e) continue;
    auto* x = dynamic_cast<TfsExpression*>(e);
    if (x && x->NamesSetElement()) {
      TfsSetType* t = fsFindSetType(prog, e->TypeName);
      if (!t || (type && t != type)) return nullptr;
      type = t;
    } else if (!(e->Typ == fvtInt || e->Typ == fvtVariant)) {
      return nullptr;
    }
  }
  return type;
}

// One of a set type's elements named by itself (fsBold), not a set read
// from a variable or property.
bool IsSetElement(TfsExpressionNode* n) {
  auto* d = dynamic_cast<TfsDesignatorNode*>(n);
  auto* v = d ? dynamic_cast<TfsVariable*>(d->FVariable) : nullptr;
  return v && v->IsReadOnly && v->Typ == fvtEnum && !v->Is<TfsSetType>();
}

// A set constructor is a set of the set type Hint its place gives (the
// other side of a set operator, the target of an assignment), or of its
// elements' own set type where they have one. Its other elements must be
// Integers or Variants, whose bits are checked when it is evaluated; an
// element of another type leaves the first such element's position in
// errPos.
void TypeSetNode(TfsSetNode* s, TfsScript* prog, String& errPos, TfsSetType* Hint) {
  if (s->FTyped) return;
  TfsSetType* type = nullptr;
  String bad;
  for (Integer i = 0; i < s->FSet->Count(); ++i) {
    TfsCustomVariable* e = s->FSet->Element(i);
    if (!e) continue;
    TfsSetType* t = e->Typ == fvtEnum ? fsFindSetType(prog, e->TypeName) : nullptr;
    if (t && (!type || t == type)) type = t;
    else if (!(e->Typ == fvtInt || e->Typ == fvtVariant) && bad.empty())
      bad = e->SourcePos.empty() ? String("0:0") : e->SourcePos;
  }
  if (!type) type = Hint;
  if (!type) return;
  if (!bad.empty()) {
    if (errPos.empty()) errPos = bad;
    return;
  }
  s->FTyped = true;
  s->FElements = type->Elements;
  s->Typ = fvtEnum;
  s->TypeName = type->Name();
}

bool IsSetOperator(TOpCode op) {
  switch (op) {
    case opPlus: case opMinus: case opMul: case opEq: case opNonEq: case opLessEq: case opGreatEq: return true;
    default: return false;
  }
}

// A number written as it is (a literal) that + and - beside a set of
// Elements take as the set's bits: a whole number whose bits are all
// elements. Any other number keeps the Integer meaning there.
bool LiteralIsBits(TfsExpressionNode* n, uint32_t Elements) {
  return n->FConstant && fsNumberIsBits(*n->FConstant, Elements);
}

// The set type a set operator works in, or nil where its operands are no
// sets; constructors beside a set become sets of its type. A set's other
// side makes it one of:
// - a set, or a constructor: an operator on sets (two elements compared
//   with <= and >= keep their order, as Integers);
// - a number written as it is: + and - take it as the set's bits where
//   they are all elements of the set, as old templates' numbers beside a
//   style were not (F.Style + 100 is 113); the others keep their Integer
//   meaning;
// - an operand typed Integer (an Integer variable or property, a
//   routine's result, an expression): the Integer meaning, so that i +
//   F.Style, and i += F.Style, add as scripts always added;
// - a Variant: + and - on sets, unless it holds a number that is no set's
//   bits (FNumberSide: decided as it runs, as for a literal); the others
//   are on sets only where the Variant holds a constructor's array
//   (SetSide is then set).
// Between two constructors, or a constructor and a Variant or number, a
// constructor of a set type's elements makes the operator one of that set.
TfsSetType* SettleSetOperator(TfsOperatorNode* op, TfsScript* prog, String& errPos, bool& SetSide) {
  SetSide = false;
  TfsExpressionNode* l = op->FLeft;
  TfsExpressionNode* r = op->FRight;
  auto* ls = dynamic_cast<TfsSetNode*>(l);
  auto* rs = dynamic_cast<TfsSetNode*>(r);
  TfsSetType* lt = SetTypeOf(l, prog);
  TfsSetType* rt = SetTypeOf(r, prog);
  TfsSetType* type = lt ? lt : rt;
  if (type) {
    for (TfsSetNode* s : {ls, rs})
      if (s) TypeSetNode(s, prog, errPos, type);
    if (lt && rt) {
      if ((op->FOp == opLessEq || op->FOp == opGreatEq) && IsSetElement(l) && IsSetElement(r)) return nullptr;
      return type;
    }
    TfsExpressionNode* other = lt ? r : l;
    if (dynamic_cast<TfsSetNode*>(other)) return type;
    const bool additive = op->FOp == opPlus || op->FOp == opMinus;
    if (other->Typ == fvtInt) return additive && LiteralIsBits(other, type->Elements) ? type : nullptr;
    if (other->Typ != fvtVariant) return nullptr;
    if (additive) {
      op->FNumberSide = other == l ? 1 : 2;
      return type;
    }
    // What the Variant holds decides when the operator runs.
    SetSide = true;
    op->FMixed = 2;
    op->FSetLeft = lt != nullptr;
    op->FSetRight = rt != nullptr;
    op->FElementLeft = lt && IsSetElement(l);
    op->FElementRight = rt && IsSetElement(r);
    return type;
  }
  TfsSetType* le = ls ? ElementsSetType(ls, prog) : nullptr;
  TfsSetType* re = rs ? ElementsSetType(rs, prog) : nullptr;
  type = le ? le : re;
  if (!type) return nullptr;
  for (TfsSetNode* s : {ls, rs})
    if (s) TypeSetNode(s, prog, errPos, type);
  TfsExpressionNode* other = le ? r : l;
  if (dynamic_cast<TfsSetNode*>(other)) return type;
  if (op->FOp == opPlus || op->FOp == opMinus) {
    // A constructor of elements is a set typed as one beside a number.
    if (other->Typ == fvtInt) return LiteralIsBits(other, type->Elements) ? type : nullptr;
    if (other->Typ == fvtVariant) op->FNumberSide = other == l ? 1 : 2;
  }
  if (other->Typ == fvtInt || other->Typ == fvtVariant) return type;
  return nullptr;
}

void TypeOperator(TfsOperatorNode* op, TfsScript* prog, String& errPos);

// Types the subtree; records the first unfit operator's position in errPos.
void TypeNode(TfsExpressionNode* node, TfsScript* prog, String& errPos) {
  // A constructor alone is the array of its values: it is a set only
  // where its place asks for one. The array of a set type's elements holds
  // that set.
  if (auto* s = dynamic_cast<TfsSetNode*>(node)) {
    if (!s->FTyped) {
      if (TfsSetType* type = ElementItemsSetType(s, prog)) s->FMark = fsSetMark(type->Elements);
      // [] is the empty set, of no type.
      else if (s->FSet->Count() == 0) s->FMark = fsSetMarkBit;
    }
    return;
  }
  auto* op = AsOperator(node);
  if (!op) return;
  if (op->FLeft) TypeNode(op->FLeft, prog, errPos);
  if (op->FRight) TypeNode(op->FRight, prog, errPos);
  TypeOperator(op, prog, errPos);
}

// Types an operator whose operands are typed.
void TypeOperator(TfsOperatorNode* op, TfsScript* prog, String& errPos) {
  TfsVarType l = fvtVariant, r = fvtVariant;
  String lName, rName;
  if (op->FLeft) {
    l = op->FLeft->Typ;
    lName = op->FLeft->TypeName;
  }
  if (op->FRight) {
    r = op->FRight->Typ;
    rName = op->FRight->TypeName;
  }
  TfsSetType* setType = nullptr;
  bool setSide = false;
  if (op->FLeft && op->FRight && IsSetOperator(op->FOp)) {
    setType = SettleSetOperator(op, prog, errPos, setSide);
    l = op->FLeft->Typ;
    lName = op->FLeft->TypeName;
    r = op->FRight->Typ;
    rName = op->FRight->TypeName;
    // Two Variants (untyped variables, routines' results, constructors of
    // values): a set operator where one holds a set.
    if (!setType && l == fvtVariant && r == fvtVariant) op->FMixed = 1;
  } else if (op->FOp == opIn && op->FLeft && op->FRight && !dynamic_cast<TfsSetNode*>(op->FRight)) {
    // An element in a set (the right side a constructor stays a list of
    // values).
    setType = SetTypeOf(op->FLeft, prog);
    if (!setType) setType = SetTypeOf(op->FRight, prog);
  }
  op->Pure = (!op->FLeft || op->FLeft->Pure) && (!op->FRight || op->FRight->Pure);
  if (l == fvtBool && r == fvtBool) op->OptimizeBool = true;
  auto direct = [](TfsExpressionNode* n) { return n && (n->FConstant || n->FVariable); };
  switch (op->FOp) {
    case opNone: case opLeftBracket: case opRightBracket: case opNot: case opUnMinus: case opIn: case opIs:
      break;
    default:
      op->FDirect = direct(op->FLeft) && direct(op->FRight) &&
                    !(op->OptimizeBool && (op->FOp == opOr || op->FOp == opAnd));
  }
  op->FDirectTest = op->FDirect && IsRelational(op->FOp);
  switch (op->FOp) {
    case opLess: op->FOrderMask = 0b001; break;
    case opLessEq: op->FOrderMask = 0b011; break;
    case opEq: op->FOrderMask = 0b010; break;
    case opGreatEq: op->FOrderMask = 0b110; break;
    case opGreat: op->FOrderMask = 0b100; break;
    case opNonEq: op->FOrderMask = 0b101; break;
    default: break;
  }
  bool ok = (op->FOp == opIs && l == fvtClass && r == fvtClass) ||
            (KindsCompatible(l, lName, r, rName, prog) && OperatorSuits(op->FOp, l));
  if (!ok) {
    if (errPos.empty()) errPos = op->Pos.empty() ? String("0:0") : op->Pos;
    return;
  }
  op->Typ = l;
  op->TypeName = lName;
  if ((l == fvtInt && r == fvtFloat) || (l == fvtFloat && r == fvtInt)) op->Typ = fvtFloat;
  if (op->FOp == opDivFloat && l == fvtInt && r == fvtInt) op->Typ = fvtFloat;
  if (IsRelational(op->FOp) || op->FOp == opIn || op->FOp == opIs) {
    op->Typ = fvtBool;
    op->TypeName.clear();
  } else if ((!setType || setSide) && SetTypeOf(op, prog)) {
    // A set in an Integer operation (S and 3, S * 2, -S) gives a number,
    // which the operators after it take as one; beside a Variant, either.
    op->Typ = setSide ? fvtVariant : fvtInt;
    op->TypeName.clear();
  }
  if (!setType) return;
  op->FSetName = setType->Name();
  op->FSetElements = setType->Elements;
  if (setSide) return;
  // Operands of a set type: the operator works on their bits.
  TOpCode setOp;
  switch (op->FOp) {
    case opPlus: setOp = opSetUnion; break;
    case opMinus: setOp = opSetDiff; break;
    case opMul: setOp = opSetMul; break;
    case opEq: setOp = opSetEq; break;
    case opNonEq: setOp = opSetNonEq; break;
    case opLessEq: setOp = opSetSub; break;
    case opGreatEq: setOp = opSetSuper; break;
    case opIn: setOp = opSetIn; break;
    default: return;
  }
  op->FOp = setOp;
  op->FDirect = op->FDirectTest = false;
  if (setOp == opSetUnion || setOp == opSetDiff || setOp == opSetMul) {
    op->Typ = fvtEnum;
    op->TypeName = setType->Name();
  }
}

// An operator typed Integer whose Variant operand may hold a set kept as
// the array of its elements (j + v), which it then meets as a set.
bool MeetsKeptSet(TfsExpressionNode* n) {
  auto* op = AsOperator(n);
  if (!op || !(op->FOp == opPlus || op->FOp == opMinus || op->FOp == opMul)) return false;
  return (op->FLeft && op->FLeft->Typ == fvtVariant) || (op->FRight && op->FRight->Typ == fvtVariant);
}

// The node a mark node wraps, or the node itself.
TfsExpressionNode* Unmarked(TfsExpressionNode* n) {
  auto* m = dynamic_cast<TfsSetMarkNode*>(n);
  return m ? m->FLeft : n;
}

TfsVariableDesignator* VarDesignatorOf(TfsExpressionNode* n) {
  auto* d = dynamic_cast<TfsDesignatorNode*>(n);
  return d ? dynamic_cast<TfsVariableDesignator*>(d->FDesignator) : nullptr;
}

}  // namespace

// ---------------------------------------------------------------------------
// TfsExpression

TfsExpression::TfsExpression(TfsScript* AProgram)
    : TfsCustomExpression(String(), fvtVariant, String()), FProgram(AProgram) {
  FRoot = FCurrent = new TfsOperatorNode(opNone);
  FEvaluator = FRoot;
}

TfsExpression::~TfsExpression() {
  delete FRoot;
  delete FCompound;
}

Variant TfsExpression::ReadValue() { return FRoot->ReadValue(); }
const Variant& TfsExpression::Eval(Variant& Tmp) { return FRoot->Eval(Tmp); }
bool TfsExpression::Test() { return FRoot->Test(); }
bool TfsExpression::IsPure() const { return FRoot->Pure; }

void TfsExpression::WriteValue(const Variant& Value) {
  if (IsReadOnly) return;
  if (TfsDesignator* d = Designated()) d->WriteValue(Value);
}

TfsDesignator* TfsExpression::Designated() const {
  if (FDesignatedRoot != FRoot) {
    auto* d = dynamic_cast<TfsDesignatorNode*>(Unmarked(FRoot));
    FDesignated = d ? d->FDesignator : nullptr;
    FDesignatedRoot = FRoot;
  }
  return FDesignated;
}

namespace {
// Trees are evaluated recursively: their size is bounded so that evaluation
// cannot exhaust the stack.
constexpr Integer MaxExpressionNodes = 2000;
String TooComplex() { return "表达式过于复杂 (超过 " + IntToStr(MaxExpressionNodes) + " 项)"; }
}  // namespace

void TfsExpression::AddOperand(TfsExpressionNode* Node) {
  if (++FNodeCount > MaxExpressionNodes) {
    delete Node;
    throw EfsScriptError(TooComplex());
  }
  Node->Pos = CurSourcePos;
  FCurrent->AddNode(Node);
  FCurrent = Node;
}

void TfsExpression::AddConst(const Variant& Value) { AddOperand(new TfsOperandNode(Value)); }
void TfsExpression::AddDesignator(TfsDesignator* Designator) { AddOperand(new TfsDesignatorNode(Designator)); }
void TfsExpression::AddSet(TfsSetExpression* Set) { AddOperand(new TfsSetNode(Set)); }

void TfsExpression::AddOperator(const String& Op) {
  if (Op == "(" || Op == "unminus" || Op == "not") {
    AddOperand(new TfsOperatorNode(OpCodeOf(Op)));
    return;
  }
  TOpCode code = OpCodeOf(Op);
  const int p = PriorityOf(code);
  if (code == opRightBracket) {
    TfsExpressionNode* node = FCurrent;
    while (node && p >= node->Priority()) node = node->FParentNode;
    if (!node || !IsBracket(node) || !node->FParentNode) return;   // unbalanced: nothing to close
    TfsExpressionNode* sub = node->FLeft;
    node->FLeft = nullptr;
    node->FParentNode->ReplaceChild(node, sub);
    delete node;
    FCurrent = sub ? sub : FRoot;
    return;
  }
  if (++FNodeCount > MaxExpressionNodes) throw EfsScriptError(TooComplex());
  auto* n = new TfsOperatorNode(code);
  n->Pos = CurSourcePos;
  if (FCurrent == FRoot) {
    FRoot->AddNode(n);
    FCurrent = n;
    return;
  }
  TfsExpressionNode* candidate = IsBracket(FCurrent) ? nullptr : FCurrent;
  TfsExpressionNode* node = candidate ? candidate->FParentNode : FCurrent;
  while (node->FParentNode && p >= node->Priority()) {
    candidate = node;
    node = node->FParentNode;
  }
  if (candidate) {
    node->ReplaceChild(candidate, n);
    n->FLeft = candidate;
    candidate->FParentNode = n;
  } else {
    node->AddNode(n);
  }
  FCurrent = n;
}

String TfsExpression::Finalize() {
  // Drop the placeholder: its operand becomes the root.
  TfsExpressionNode* placeholder = FRoot;
  TfsExpressionNode* root = placeholder->FLeft;
  if (root) {
    placeholder->FLeft = nullptr;
    root->FParentNode = nullptr;
    delete placeholder;
    FRoot = root;
    FEvaluator = FRoot;
  }
  FCurrent = FRoot;
  String errPos;
  TypeNode(FRoot, FProgram, errPos);
  if (FRoot == placeholder) {
    Typ = fvtVariant;
    TypeName.clear();
  } else {
    Typ = FRoot->Typ;
    TypeName = FRoot->TypeName;
  }
  auto* d = dynamic_cast<TfsDesignatorNode*>(FRoot);
  IsReadOnly = !(d && !d->FDesignator->IsReadOnly);
  // A set read from a variable, a property or a routine is marked as one,
  // so that it stays a set wherever its value is kept.
  if (d && FRoot->Typ == fvtEnum)
    if (TfsSetType* type = fsFindSetType(FProgram, FRoot->TypeName))
      MarkSet(fsSetMark(type->Elements, IsSetElement(FRoot)));
  return errPos;
}

bool TfsExpression::NamesSetElement() const { return IsSetElement(Unmarked(FRoot)); }

void TfsExpression::MarkSet(uint32_t Mark) {
  if (auto* m = dynamic_cast<TfsSetMarkNode*>(FRoot)) {
    m->FMark = Mark;
    return;
  }
  if (!Mark && !(FRoot->Typ == fvtVariant || (FRoot->Typ == fvtEnum && fsFindSetType(FProgram, FRoot->TypeName)) ||
                 MeetsKeptSet(FRoot)))
    return;
  FRoot = FCurrent = new TfsSetMarkNode(FRoot, Mark);
  FEvaluator = FRoot;
}

String TfsExpression::SettleSetType(const String& SetName) {
  auto* s = dynamic_cast<TfsSetNode*>(FRoot);
  if (!s || s->FTyped) return String();
  TfsSetType* type = fsFindSetType(FProgram, SetName);
  if (!type) return String();
  String errPos;
  TypeSetNode(s, FProgram, errPos, type);
  Typ = FRoot->Typ;
  TypeName = FRoot->TypeName;
  return errPos;
}

char TfsExpression::SelfReferenceToModifier(TfsDesignator* Designator) {
  auto* target = dynamic_cast<TfsVariableDesignator*>(Designator);
  // An Integer target (i := i + v) takes the combined value unmarked, as
  // it takes the expression's: the rewrite keeps that.
  auto* unmark = dynamic_cast<TfsSetMarkNode*>(FRoot);
  if (unmark && unmark->FMark) return ' ';
  auto* op = AsOperator(unmark ? unmark->FLeft : FRoot);
  if (!target || !op) return ' ';
  char mod;
  switch (op->FOp) {
    case opPlus: mod = '+'; break;
    case opMinus: mod = '-'; break;
    case opMul: mod = '*'; break;
    case opDivFloat: mod = '/'; break;
    default: return ' ';
  }
  TfsExpressionNode* keep = nullptr;
  bool swapped = false;
  if (auto* l = VarDesignatorOf(op->FLeft); l && l->RefItem == target->RefItem) {
    keep = op->FRight;
    op->FRight = nullptr;
  } else if (auto* r = VarDesignatorOf(op->FRight);
             r && r->RefItem == target->RefItem && (mod == '+' || mod == '*') &&
             target->RefItem->Typ != fvtString && target->RefItem->Typ != fvtVariant && op->FLeft->Pure) {
    // e + x as x + e reads x first: only where evaluating e cannot change
    // x (no routine is called).
    keep = op->FLeft;
    op->FLeft = nullptr;
    swapped = true;
  }
  if (!keep) return ' ';
  // The operator stays, without its operands, to combine the target's
  // value with the source's as it did in the tree: the rewrite saves the
  // tree's walk and never changes a result.
  keep->FParentNode = nullptr;
  delete op->FLeft;
  delete op->FRight;
  op->FLeft = op->FRight = nullptr;
  op->FParentNode = nullptr;
  if (unmark) {
    unmark->FLeft = nullptr;
    delete unmark;
  }
  FCompound = op;
  FCompoundSwapped = swapped;
  FCompoundUnmarked = unmark != nullptr;
  FRoot = FCurrent = keep;
  FEvaluator = FRoot;
  return mod;
}

void TfsExpression::SettleCompound(char Modifier, TfsDesignator* Target) {
  TOpCode code;
  switch (Modifier) {
    case '+': code = opPlus; break;
    case '-': code = opMinus; break;
    case '*': code = opMul; break;
    case '/': code = opDivFloat; break;
    default: return;
  }
  // The value an Integer target is given is unmarked: the combined value
  // then, not the source, so that i += v combines what i := i + v does.
  if (auto* unmark = dynamic_cast<TfsSetMarkNode*>(FRoot); unmark && !unmark->FMark) {
    FRoot = FCurrent = unmark->FLeft;
    FRoot->FParentNode = nullptr;
    FEvaluator = FRoot;
    unmark->FLeft = nullptr;
    delete unmark;
    FCompoundUnmarked = true;
  }
  // Typed as the expression target op (source) would be, so that v += e
  // gives what v := v + e gives. The target stands in as an operand of its
  // type; a compile error of that typing is no error here (the assignment
  // was checked as it always was): the operator then keeps its plain
  // meaning.
  auto* op = new TfsOperatorNode(code);
  delete FCompound;
  FCompound = op;
  FCompoundSwapped = false;
  auto* target = new TfsOperandNode(Variant());
  target->Typ = Target->Typ;
  target->TypeName = Target->TypeName;
  target->FConstant = nullptr;
  op->FLeft = target;
  op->FRight = FRoot;
  String errPos;
  TypeOperator(op, FProgram, errPos);
  op->FLeft = op->FRight = nullptr;
  delete target;
  FRoot->FParentNode = nullptr;
  // A constructor the operator made a set of its target's type.
  Typ = FRoot->Typ;
  TypeName = FRoot->TypeName;
}

const Variant& TfsExpression::CombineCompound(const Variant& Target, const Variant& Source, Variant& Tmp) {
  auto* op = static_cast<TfsOperatorNode*>(FCompound);
  const Variant& v = FCompoundSwapped ? op->Combine(Source, Target, Tmp) : op->Combine(Target, Source, Tmp);
  return FCompoundUnmarked ? UnmarkedValue(v, Tmp) : v;
}

bool TfsExpression::CompoundShape(uint8_t& Mixed) const {
  auto* op = static_cast<TfsOperatorNode*>(FCompound);
  if (!op) return false;
  Mixed = op->FMixed;
  switch (op->FOp) {
    case opPlus: case opMinus: case opMul: return true;
    default: return false;
  }
}

TfsCustomVariable* TfsExpression::SingleItem() {
  // A value marked or unmarked is no single operand's as it is.
  if (dynamic_cast<TfsSetMarkNode*>(FRoot)) return nullptr;
  if (auto* d = dynamic_cast<TfsDesignatorNode*>(FRoot)) {
    if (d->FDesignator->Is<TfsVariableDesignator>()) return d->FDesignator->RefItem;
    if (TfsCustomVariable* param = d->FDesignator->PlainParameter()) return param;
    return d->FDesignator;
  }
  if (dynamic_cast<TfsSetNode*>(FRoot)) return nullptr;
  if (dynamic_cast<TfsOperandNode*>(FRoot)) return FRoot;
  return nullptr;
}
