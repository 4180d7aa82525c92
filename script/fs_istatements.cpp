// Statement execution: lists, assignments, calls, conditionals, loops,
// try blocks, break/continue/exit and with.
#include "fs_iexpression.h"

#include <new>

TOVANI_IMPLEMENT_CLASS(TfsStatement, TfsItemList)
TOVANI_IMPLEMENT_CLASS(TfsAssignmentStmt, TfsStatement)
TOVANI_IMPLEMENT_CLASS(TfsAssignPlusStmt, TfsAssignmentStmt)
TOVANI_IMPLEMENT_CLASS(TfsAssignMinusStmt, TfsAssignmentStmt)
TOVANI_IMPLEMENT_CLASS(TfsAssignMulStmt, TfsAssignmentStmt)
TOVANI_IMPLEMENT_CLASS(TfsAssignDivStmt, TfsAssignmentStmt)
TOVANI_IMPLEMENT_CLASS(TfsCallStmt, TfsStatement)
TOVANI_IMPLEMENT_CLASS(TfsIfStmt, TfsStatement)
TOVANI_IMPLEMENT_CLASS(TfsCaseSelector, TfsStatement)
TOVANI_IMPLEMENT_CLASS(TfsCaseStmt, TfsStatement)
TOVANI_IMPLEMENT_CLASS(TfsRepeatStmt, TfsStatement)
TOVANI_IMPLEMENT_CLASS(TfsWhileStmt, TfsStatement)
TOVANI_IMPLEMENT_CLASS(TfsForStmt, TfsStatement)
TOVANI_IMPLEMENT_CLASS(TfsVbForStmt, TfsStatement)
TOVANI_IMPLEMENT_CLASS(TfsCppForStmt, TfsStatement)
TOVANI_IMPLEMENT_CLASS(TfsTryStmt, TfsStatement)
TOVANI_IMPLEMENT_CLASS(TfsBreakStmt, TfsStatement)
TOVANI_IMPLEMENT_CLASS(TfsContinueStmt, TfsStatement)
TOVANI_IMPLEMENT_CLASS(TfsExitStmt, TfsStatement)
TOVANI_IMPLEMENT_CLASS(TfsWithStmt, TfsStatement)

TfsStatement::TfsStatement(TfsScript* AProgram, const String& UnitName, const String& SourcePos)
    : FProgram(AProgram), FSourcePos(SourcePos), FUnitName(UnitName) {}

void TfsStatement::AnnounceToHook() {
  // DoRunLine's walk, without the call when no program on it has a hook.
  for (TfsScript* s = FProgram; s; s = s->Parent())
    if (s->OnRunLine) {
      FProgram->DoRunLine(FUnitName, FSourcePos);
      break;
    }
}

void TfsStatement::Execute() {
  fsCheckStack();
  TfsScript* p = FProgram;
  const Integer n = Count();
  for (Integer i = 0; i < n; ++i) {
    if (p->Terminated) break;
    Items(i)->Execute();
    // What the statement copied or built counts toward the run's memory
    // also where no loop or routine follows.
    fsMemoryCheckIfDue();
    if (p->BreakFlag || p->ContinueFlag || p->ExitFlag) break;
  }
}

// ---------------------------------------------------------------------------
// Assignments and calls

TfsAssignmentStmt::~TfsAssignmentStmt() {
  delete Designator;
  delete Expression;
}

void TfsAssignmentStmt::BindDirect() {
  FVar = Designator->Is<TfsVariableDesignator>() ? Designator->RefItem : Designator;
  FExpr = Expression;
  FSourcePure = Expression->IsPure();
  // A compound assignment reads its target and writes it back: an element
  // or member whose indexes call a routine, or that the source may move
  // (A[i] += F() where F changes i), is read and written at one place.
  FPlaced = FVar == Designator && !(FSourcePure && Designator->StepsPure());
  // An expression that names one variable reads it directly; any other
  // single operand (a constant, a call) is its tree's root, which the
  // expression's evaluator reaches in one call.
  if (auto* e = dynamic_cast<TfsExpression*>(Expression)) {
    if (TfsCustomVariable* single = e->SingleItem(); single && !dynamic_cast<TfsCustomExpression*>(single)) FExpr = single;
    FIntegerCompound = e->CompoundShape(FMixedSet);
  }
}

void TfsAssignmentStmt::Execute() {
  if (!Announce()) return;
  // A variable's value, copied straight.
  if (FExpr != Expression)
    if (const Variant* v = FExpr->PlainRef()) {
      if (Variant* slot = FVar->SlotFor(*v)) [[likely]] {
        *slot = *v;
        return;
      }
      return FVar->Assign(Variant(*v));
    }
  Variant t;
  const Variant& v = Source(t);
  if (&v == &t) return FVar->Assign(std::move(t));
  if (Variant* slot = FVar->SlotFor(v)) [[likely]] {
    *slot = v;
    return;
  }
  FVar->Assign(Variant(v));
}

namespace {
// Integer arithmetic of two Integers as the Variant operators do it: an
// Integer result, or Int64 when it needs more bits.
Variant IntegerResult(Int64 R) { return R >= INT32_MIN && R <= INT32_MAX ? Variant(Integer(R)) : Variant(R); }

Int64 IntegerOp(char Op, Int64 X, Int64 Y) { return Op == '+' ? X + Y : Op == '-' ? X - Y : X * Y; }

// Two Integers that may take a set meaning (as the operator's MixedCase):
// a side is typed as a set (Mixed 2), or holds one where marks decide.
bool MixedCase(uint8_t Mixed, const Variant& V, const Variant& E) {
  return Mixed && (Mixed == 2 || ((V.Mark() | E.Mark()) & fsSetMarkBit));
}
}  // namespace

Variant TfsAssignmentStmt::Combined(const Variant& V, const Variant& E) {
  Variant t;
  const Variant& r = static_cast<TfsExpression*>(Expression)->CombineCompound(V, E, t);
  return &r == &t ? std::move(t) : Variant(r);
}

void TfsAssignmentStmt::ExecuteCompound(char Op) {
  if (!Announce()) return;
  if (FPlaced) [[unlikely]]
    return ExecuteCompoundPlaced(Op);
  // The target read in place while the source cannot change it, when no
  // value handler answers for it; otherwise a copy.
  const Variant* v = FSourcePure ? FVar->PlainRef() : nullptr;
  if (!v) [[unlikely]]
    return ExecuteCompoundCopy(Op);
  Variant et;
  const Variant& e = Source(et);
  Combine(Op, *v, e);
}

void TfsAssignmentStmt::Combine(char Op, const Variant& V, const Variant& E) {
  const Variant* v = &V;
  const Variant& e = E;
  if (FIntegerCompound && v->VType() == varInteger && e.VType() == varInteger && !MixedCase(FMixedSet, *v, e)) {
    const Int64 r = IntegerOp(Op, v->AsInteger(), e.AsInteger());
    if (r >= INT32_MIN && r <= INT32_MAX)
      if (Variant* slot = FVar->IntegerSlot()) [[likely]] {
        *slot = Variant(Integer(r));
        return;
      }
    FVar->Assign(IntegerResult(r));
    return;
  }
  FVar->Assign(Combined(*v, e));
}

void TfsAssignmentStmt::ExecuteCompoundCopy(char Op) {
  // The target is read before the source; a reference to its stored value
  // only while the source cannot change it.
  Variant vt;
  const Variant* v = &FVar->ReadRef(vt);
  if (!FSourcePure && v != &vt) {
    vt = *v;
    v = &vt;
  }
  Variant et;
  const Variant& e = Source(et);
  Combine(Op, *v, e);
}

void TfsAssignmentStmt::ExecuteCompoundPlaced(char Op) {
  auto* d = static_cast<TfsDesignator*>(FVar);
  if (!d->NamesPlace()) return ExecuteCompoundCopy(Op);
  TfsPlace place;
  const Variant v = d->ReadPlace(place);
  Variant et;
  const Variant& e = Source(et);
  d->WritePlace(place, Combined(v, e));
}

void TfsAssignPlusStmt::Execute() { ExecuteCompound('+'); }
void TfsAssignMinusStmt::Execute() { ExecuteCompound('-'); }
void TfsAssignMulStmt::Execute() { ExecuteCompound('*'); }
void TfsAssignDivStmt::Execute() { ExecuteCompound('/'); }

TfsCallStmt::~TfsCallStmt() { delete Designator; }

void TfsCallStmt::Execute() {
  if (!Announce()) return;
  if (Modificator.empty()) {
    Designator->NeedResult = false;
    Designator->ReadValue();
    return;
  }
  auto step = [this](const Variant& v) {
    return Modificator == "+" ? v + Variant(Integer(1)) : v - Variant(Integer(1));
  };
  // A variable is read and written straight. An element, a member or a
  // character (A[F()]++) is read and written at one place, its indexes
  // evaluated once, as a compound assignment does. A chain resolved only
  // when it first runs (an element of an array kept in a Variant) is
  // resolved first: until then it names just its variable.
  Designator->BindLate();
  if (Designator->Kind() != dkVariable && Designator->NamesPlace()) {
    TfsPlace place;
    const Variant v = Designator->ReadPlace(place);
    Designator->WritePlace(place, step(v));
    return;
  }
  Designator->WriteValue(step(Designator->ReadValue()));
}

// ---------------------------------------------------------------------------
// Conditionals

TfsIfStmt::TfsIfStmt(TfsScript* AProgram, const String& UnitName, const String& SourcePos)
    : TfsStatement(AProgram, UnitName, SourcePos), ElseStmt(new TfsStatement(AProgram, UnitName, SourcePos)) {}

TfsIfStmt::~TfsIfStmt() {
  delete Condition;
  delete ElseStmt;
}

void TfsIfStmt::Execute() {
  if (!Announce()) return;
  // ElseStmt is a plain statement list: called without the virtual call.
  if (Test(Condition)) ExecuteList();
  else ElseStmt->ExecuteList();
}

TfsCaseSelector::~TfsCaseSelector() { delete SetExpression; }

TfsCaseStmt::TfsCaseStmt(TfsScript* AProgram, const String& UnitName, const String& SourcePos)
    : TfsStatement(AProgram, UnitName, SourcePos), ElseStmt(new TfsStatement(AProgram, UnitName, SourcePos)) {}

TfsCaseStmt::~TfsCaseStmt() {
  delete Condition;
  delete ElseStmt;
}

void TfsCaseStmt::Execute() {
  Variant value = Condition->ReadValue();
  if (!Announce()) return;
  for (Integer i = 0; i < Count(); ++i) {
    auto* sel = static_cast<TfsCaseSelector*>(Items(i));
    if (sel->SetExpression->Contains(value)) {
      sel->Execute();
      return;
    }
  }
  ElseStmt->Execute();
}

// ---------------------------------------------------------------------------
// Loops
//
// Each pass asks whether the program was terminated: once it was, no
// statement runs, so the loop's condition and counter stand still. A pass
// the line hook did not hear of announces the loop (PassHeard). Passes are
// counted toward the run's memory check (PassDone).

TfsRepeatStmt::~TfsRepeatStmt() { delete Condition; }

void TfsRepeatStmt::Execute() {
  if (!Announce()) return;
  TfsScript* p = FProgram;
  unsigned passes = 0;
  for (;;) {
    const unsigned mark = fsRunLineCalls;
    PassDone(passes);
    ExecuteList();
    if (p->BreakFlag || p->ExitFlag || p->Terminated) break;
    p->ContinueFlag = false;
    if (Test(Condition) == !InverseCondition || !PassHeard(mark)) break;
  }
  p->BreakFlag = false;
}

TfsWhileStmt::~TfsWhileStmt() { delete Condition; }

void TfsWhileStmt::Execute() {
  if (!Announce()) return;
  TfsScript* p = FProgram;
  unsigned passes = 0;
  for (;;) {
    const unsigned mark = fsRunLineCalls;
    PassDone(passes);
    if (!Test(Condition)) break;
    ExecuteList();
    if (p->BreakFlag || p->ExitFlag || p->Terminated) break;
    p->ContinueFlag = false;
    if (!PassHeard(mark)) break;
  }
  p->BreakFlag = false;
}

TfsForStmt::~TfsForStmt() {
  delete BeginValue;
  delete EndValue;
}

void TfsForStmt::Execute() {
  const Integer b = BeginValue->ReadValue().AsInteger();
  const Integer e = EndValue->ReadValue().AsInteger();
  if (!Announce()) return;
  TfsScript* p = FProgram;
  Variant& stored = Variable->StoredValue();
  // The count is fixed before the first iteration.
  Int64 count = Down ? Int64(b) - e + 1 : Int64(e) - b + 1;
  Int64 current = b;
  // Every pass starts at the same depth of the stack, and no pass starts
  // once the program was terminated (the end of the pass before asks): a
  // body of one statement is run straight.
  TfsStatement* const single = Count() == 1 ? Items(0) : nullptr;
  if (count > 0) fsCheckStack();
  for (Int64 k = 0; k < count; ++k) {
    if (k % kfsPassBatch == kfsPassBatch - 1) [[unlikely]]
      fsMemoryPassBatch();
    const unsigned mark = fsRunLineCalls;
    stored.~Variant();
    ::new (&stored) Variant(Integer(current));
    if (single) single->Execute();
    else TfsStatement::Execute();
    if (p->BreakFlag || p->ExitFlag || p->Terminated) break;
    p->ContinueFlag = false;
    if (!PassHeard(mark)) break;
    current += Down ? -1 : 1;
  }
  p->BreakFlag = false;
}

TfsVbForStmt::~TfsVbForStmt() {
  delete BeginValue;
  delete EndValue;
  delete Step;
}

void TfsVbForStmt::Execute() {
  Variant current = BeginValue->ReadValue();
  const Variant e = EndValue->ReadValue();
  const Variant step = Step ? Step->ReadValue() : Variant(Integer(1));
  const bool negative = step < Variant(Integer(0));
  if (!Announce()) return;
  TfsScript* p = FProgram;
  unsigned passes = 0;
  while (negative ? current >= e : current <= e) {
    const unsigned mark = fsRunLineCalls;
    PassDone(passes);
    Variable->StoredValue() = current;
    ExecuteList();
    if (p->BreakFlag || p->ExitFlag || p->Terminated) break;
    p->ContinueFlag = false;
    if (!PassHeard(mark)) break;
    current = current + step;
  }
  p->BreakFlag = false;
}

TfsCppForStmt::TfsCppForStmt(TfsScript* AProgram, const String& UnitName, const String& SourcePos)
    : TfsStatement(AProgram, UnitName, SourcePos),
      FirstStmt(new TfsStatement(AProgram, UnitName, SourcePos)),
      SecondStmt(new TfsStatement(AProgram, UnitName, SourcePos)) {}

TfsCppForStmt::~TfsCppForStmt() {
  delete FirstStmt;
  delete Condition;
  delete SecondStmt;
}

void TfsCppForStmt::Execute() {
  if (!Announce()) return;
  TfsScript* p = FProgram;
  unsigned passes = 0;
  FirstStmt->Execute();
  if (p->Terminated) return;
  for (;;) {
    const unsigned mark = fsRunLineCalls;
    PassDone(passes);
    if (Condition && !Test(Condition)) break;
    ExecuteList();
    if (p->BreakFlag || p->ExitFlag || p->Terminated) break;
    p->ContinueFlag = false;
    SecondStmt->Execute();
    if (p->Terminated || !PassHeard(mark)) break;
  }
  p->BreakFlag = false;
}

// ---------------------------------------------------------------------------
// Try

TfsTryStmt::TfsTryStmt(TfsScript* AProgram, const String& UnitName, const String& SourcePos)
    : TfsStatement(AProgram, UnitName, SourcePos), ExceptStmt(new TfsStatement(AProgram, UnitName, SourcePos)) {}

TfsTryStmt::~TfsTryStmt() { delete ExceptStmt; }

void TfsTryStmt::Execute() {
  if (!Announce()) return;
  TfsScript* p = FProgram;
  if (IsExcept) {
    try {
      TfsStatement::Execute();
    } catch (Exception& e) {
      fsLocalizeError(e);
      p->SetVariable("ExceptionClassName", Variant(e.ClassName()));
      p->SetVariable("ExceptionMessage", Variant(e.Message()));
      ExceptStmt->Execute();
    }
    return;
  }
  auto runFinally = [&] {
    bool exitFlag = p->ExitFlag;
    p->ExitFlag = false;
    ExceptStmt->Execute();
    p->ExitFlag = exitFlag || p->ExitFlag;
  };
  try {
    TfsStatement::Execute();
  } catch (...) {
    runFinally();
    throw;
  }
  runFinally();
}

// ---------------------------------------------------------------------------
// Jumps and with

void TfsBreakStmt::Execute() { FProgram->BreakFlag = true; }
void TfsContinueStmt::Execute() { FProgram->ContinueFlag = true; }

void TfsExitStmt::Execute() {
  FProgram->DoRunLine(FUnitName, FSourcePos);
  FProgram->ExitFlag = true;
}

TfsWithStmt::~TfsWithStmt() { delete Designator; }

void TfsWithStmt::Execute() {
  TfsStatement::Execute();
  Variable->WriteValue(Designator->ReadValue());
}
