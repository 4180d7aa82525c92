// Compiled expressions. The translator feeds an expression the flat operand
// and operator sequence of the intermediate program; the expression builds a
// tree by operator priority as the items arrive, types it once and
// evaluates it on demand.
#pragma once
#include "fs_iinterpreter.h"

class TfsExpressionNode;

class TfsExpression : public TfsCustomExpression {
  TOVANI_CLASS(TfsExpression, TfsCustomExpression)
 public:
  explicit TfsExpression(TfsScript* AProgram);
  ~TfsExpression() override;

  Variant ReadValue() override;
  const Variant& Eval(Variant& Tmp) override;
  bool IsPure() const override;
  bool Test() override;
  // Writes through the designator the expression consists of (by-reference
  // arguments); ignored when the expression is read-only.
  void WriteValue(const Variant& Value) override;
  TfsDesignator* Designated() const override;

  void AddConst(const Variant& Value);
  void AddDesignator(TfsDesignator* Designator);   // takes ownership
  void AddSet(TfsSetExpression* Set);              // takes ownership
  // "+", "-", "*", "/", "(", ")", "unminus", "not", "or", "xor", "strcat",
  // "div", "mod", "and", "shl", "shr", "in", "is" and the relational texts.
  void AddOperator(const String& Op);
  // Types the tree; gives the position of the first operator whose operands
  // do not fit, or "".
  String Finalize();
  // An expression that is a set constructor takes the set type its target
  // has (SetName, when that names a set type): [] and elements that are
  // Integers or Variants become a set of that type. Gives the position of
  // an element that cannot be one, or "".
  String SettleSetType(const String& SetName);
  // The value goes where a set is asked (Mark: the set's, fsSetMark),
  // marked as one whatever it holds, or where an Integer is asked (Mark
  // 0), a set's bits, or nil's 0, unmarked. Finalize marks the value of a
  // set's variable, property or routine.
  void MarkSet(uint32_t Mark);
  // The expression is one of a set type's elements named by itself.
  bool NamesSetElement() const;
  // " " or the modifier ("+", "-", "*", "/") when the expression names the
  // target variable itself, which is then removed from the tree; its
  // operator is kept for CombineCompound.
  char SelfReferenceToModifier(TfsDesignator* Designator);
  // The source of a compound assignment written as one (v += e, Modifier
  // '+', '-', '*' or '/'): its operator is typed as in Target op (source).
  void SettleCompound(char Modifier, TfsDesignator* Target);
  // Target op source as the compound assignment's operator gives it (one
  // of the two above made it). Tmp is Empty on entry.
  const Variant& CombineCompound(const Variant& Target, const Variant& Source, Variant& Tmp);
  // The compound assignment's operator is a plain +, - or * (true), which
  // two Integers meet as Integers unless Mixed (as an operator's FMixed)
  // says that a set meaning may hold; false for a set operator or "/".
  bool CompoundShape(uint8_t& Mixed) const;
  // The single operand the expression is (variable, designator or constant
  // node), or nil.
  TfsCustomVariable* SingleItem();

  // Source position stamped on the nodes added next.
  String CurSourcePos;

 private:
  void AddOperand(TfsExpressionNode* Node);
  TfsExpressionNode* FRoot;
  TfsExpressionNode* FCurrent;
  TfsScript* FProgram;
  Integer FNodeCount = 0;
  // Designated's answer for the root it was found for (a by-reference
  // argument asks at every call).
  mutable const TfsExpressionNode* FDesignatedRoot = nullptr;
  mutable TfsDesignator* FDesignated = nullptr;
  // The operator of a compound assignment, without operands, and whether
  // the target was its right operand (e + v).
  TfsExpressionNode* FCompound = nullptr;
  bool FCompoundSwapped = false;
  // The target keeps numbers (an Integer): the combined value unmarked.
  bool FCompoundUnmarked = false;
};
