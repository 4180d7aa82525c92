// Compiler translator: the intermediate program into variables, routines,
// statements, designators and expressions, with every semantic check.
#include <algorithm>
#include <memory>

#include "Streams.h"
#include "SysUtils.h"
#include "fs_iexpression.h"
#include "fs_iilparser.h"
#include "fs_iparser.h"
#include "fs_xml.h"

namespace {

// Compile errors of the translator; caught by IntermediateToObjects.
TOVANI_EXCEPTION(EfsCompileError, Exception)

String Lower(const String& s) {
  String r = s;
  // Only ASCII capitals change, 'A' (65) to 'a' (97), so the bytes of multi-byte text pass through
  // untouched.
  for (char& c : r)
    if (c >= 'A' && c <= 'Z') c = char(c + 32);
  return r;
}

String Quoted(const String& s) { return "'" + fsMessageText(s) + "'"; }

// SameText ignores case, so element names match however the tree spells them.
bool IsNamed(TfsXMLItem* item, const char* name) { return SameText(item->Name, name); }

// Largest Variant array a script may declare or create.
constexpr Int64 MaxArrayElements = 16 * 1024 * 1024;

// Whether a step holds all the indexes of a declared array whose elements
// may take more (Variants, strings, objects): those that follow in the
// same brackets (R++Orodiv's M[0][1], anyone's M[0, 1]) index the element,
// as a step of their own.
bool IndexesTheElement(TfsDesignatorItem* Step) {
  auto* helper = dynamic_cast<TfsArrayHelper*>(Step->Ref);
  // A step that still lacks an index answers false: with two dimensions and one index so far, the
  // next index belongs to the array itself and not to its element.
  if (!helper || helper->RequiredParamCount() != helper->ParamCount() || Step->Count() != helper->ParamCount())
    return false;
  return helper->Typ == fvtVariant || helper->Typ == fvtString || helper->Typ == fvtClass;
}

// The expressions that follow child I of a designator element (its node's
// indexes or arguments).
Integer ArgumentsAfter(TfsXMLItem* Element, Integer I) {
  Integer n = 0;
  while (I + 1 + n < Element->Count() && IsNamed(Element->Items(I + 1 + n), "expr")) ++n;
  return n;
}

}  // namespace

TOVANI_IMPLEMENT_CLASS(EfsCompileError, Exception)

void TfsILParser::Error(const String& Message) { throw EfsCompileError(Message); }

void TfsILParser::SetErrorPos(TfsXMLItem* Element) {
  // An element without a position keeps the last one known, so an error raised there still points
  // near its cause instead of nowhere.
  String pos = Element->Prop("pos");
  if (!pos.empty()) FErrPos = pos;
}

void TfsILParser::IntermediateToObjects() {
  // Both containers hold raw pointers into variables and tree items, so entries of an earlier run
  // must go before a new tree is read.
  FWithList.clear();
  FTypesOf.clear();
  FProgram->ErrorUnitName.clear();
  FCurrentUnit.clear();
  try {
    BuildBlock(FILScript->Root(), FProgram);
    // The location is cleared only once the whole tree is built; on failure the handler below
    // fills it instead.
    FProgram->ErrorLocation.clear();
  } catch (std::exception& e) {
    // This has to come before what() is read, since the message is copied from the exception right
    // after.
    if (auto* ex = dynamic_cast<Exception*>(&e)) fsLocalizeError(*ex);
    String msg = e.what();
    // An exception without a message still gets a text, a fixed one meaning "compile error", so
    // ErrorText is not left empty on failure.
    FProgram->ErrorText = msg.empty() ? String("编译错误") : msg;
    FProgram->ErrorLocation = FErrPos;
    // BuildUses puts the former unit back only on its normal way out, so after an error inside a
    // unit FCurrentUnit still names that unit here.
    FProgram->ErrorUnitName = FCurrentUnit;
  }
}

TfsDesignator* TfsILParser::BuildLateDesignator(TfsXMLItem* Element, TfsScript* Prog) {
  // With the flag set, BuildDesignator no longer reads a Variant's current value to decide what a
  // member means, but collects the remaining steps in a TfsVariantChain. The flag is not cleared
  // here, so it holds for every designator this object builds from now on.
  FLateBinding = true;
  return BuildDesignator(Element, Prog, DesignatorMode::Plain);
}

// ---------------------------------------------------------------------------
// Blocks and routines

void TfsILParser::BuildBlock(TfsXMLItem* Element, TfsScript* Prog) {
  // ResolveTypeName looks for type names in FCurrentBlock first, so the outer block must be back
  // in place afterwards, also when an error passes through.
  TfsXMLItem* saved = FCurrentBlock;
  FCurrentBlock = Element;
  try {
    // Routines are declared before any statement is built, so a call may name a routine that
    // stands further down, and BuildStatement can find each routine's variable when it comes to
    // its body.
    DeclareRoutines(Element, Prog);
    BuildStatements(Element, Prog, Prog->Statement());
  } catch (...) {
    FCurrentBlock = saved;
    throw;
  }
  FCurrentBlock = saved;
}

void TfsILParser::DeclareRoutines(TfsXMLItem* Element, TfsScript* Prog) {
  // Compound statements are searched because their routines belong to the same scope. Routine
  // elements are not: what is nested in them is declared when BuildBlock runs on their own body,
  // in their own scope.
  for (Integer i = 0; i < Element->Count(); ++i) {
    TfsXMLItem* c = Element->Items(i);
    if (IsNamed(c, "procedure")) DeclareRoutine(c, Prog, false);
    else if (IsNamed(c, "function")) DeclareRoutine(c, Prog, true);
    else if (IsNamed(c, "compoundstmt")) DeclareRoutines(c, Prog);
  }
}

void TfsILParser::DeclareRoutine(TfsXMLItem* Element, TfsScript* Prog, bool IsFunction) {
  SetErrorPos(Element);
  String name, typeName;
  TfsVarType typ = fvtInt;
  bool isFunc = false;
  if (!IsFunction) {
    if (Element->Count() > 0) name = Element->Items(0)->Prop("text");
  } else {
    // A function without a type gives a Variant. One whose type is "void" is still resolved as a
    // type, but is made with isFunc false, as a procedure is.
    typ = fvtVariant;
    Integer t = Element->Find("type");
    if (t >= 0) {
      typeName = Element->Items(t)->Prop("text");
      SetErrorPos(Element->Items(t));
      String resolved = typeName;
      typ = ResolveTypeName(resolved);
    }
    Integer n = Element->Find("name");
    if (n >= 0) name = Element->Items(n)->Prop("text");
    isFunc = !SameText(typeName, "void");
  }
  // The check covers Prog's own names only, so a routine may hide a name of an outer scope.
  CheckRedeclared(Prog, name);
  auto* proc = new TfsProcVariable(name, typ, typeName, Prog, isFunc);
  proc->SourcePos = Element->Prop("pos");
  proc->SourceUnit = FCurrentUnit;
  Prog->Add(name, proc);

  for (Integer i = 0; i < Element->Count(); ++i) {
    TfsXMLItem* params = Element->Items(i);
    if (!IsNamed(params, "parameters")) continue;
    // There are two by-reference marks. "varparams" applies to the whole group after it, while
    // "varparam" inside a group applies to the next name only. So varparams, var(a, b) makes both
    // a and b by reference, and var(varparam, a, b) makes only a so.
    bool byRefGroup = false;
    for (Integer j = 0; j < params->Count(); ++j) {
      TfsXMLItem* group = params->Items(j);
      if (IsNamed(group, "varparams")) {
        byRefGroup = true;
        continue;
      }
      if (!IsNamed(group, "var")) continue;
      bool byRefNext = false;
      for (Integer k = 0; k < group->Count(); ++k) {
        TfsXMLItem* c = group->Items(k);
        if (IsNamed(c, "varparam")) {
          byRefNext = true;
          continue;
        }
        if (!IsNamed(c, "ident")) continue;
        String pname = c->Prop("text");
        SetErrorPos(c);
        // Parameters live in the routine's own scope, so they may share a name with a global but
        // not with each other.
        CheckRedeclared(proc->Prog(), pname);
        // The cast holds because IsParam is true, which makes CreateVariable return a
        // TfsParamItem. The null statement list makes it work out an initial value at once instead
        // of building an assignment for it.
        auto* param = static_cast<TfsParamItem*>(
            CreateVariable(group, proc->Prog(), byRefGroup || byRefNext, true, nullptr, pname));
        // The value the parameter starts with is its default; CheckArguments passes it when a call
        // leaves the argument out.
        param->DefValue = param->ReadValue();
        // The parameter is entered twice: in the routine, where its place matches the argument's,
        // and in the routine's scope, where the body finds it by name.
        proc->Add(param);
        proc->Prog()->Add(pname, param);
        byRefNext = false;
      }
      byRefGroup = false;
    }
  }
}

// ---------------------------------------------------------------------------
// Statements

void TfsILParser::BuildStatements(TfsXMLItem* Element, TfsScript* Prog, TfsStatement* List) {
  for (Integer i = 0; i < Element->Count(); ++i) BuildStatement(Element->Items(i), Prog, List);
}

void TfsILParser::BuildStatement(TfsXMLItem* Element, TfsScript* Prog, TfsStatement* List) {
  // What a compile builds counts toward its run's memory (TfsScript::Compile).
  fsMemoryTick();
  // Folded to lower case once, so that the chain below can compare with ==.
  const String name = Lower(Element->Name);
  SetErrorPos(Element);
  const String pos = Element->Prop("pos");
  // Stays null for branches that make no statement here, and then no line is recorded at the end.
  // Branches that return early either leave recording to the statements inside them or do it
  // themselves.
  TfsStatement* built = nullptr;
  auto append = [&](TfsStatement* s) {
    List->Add(s);
    built = s;
  };
  auto expr = [&](TfsXMLItem* e) -> TfsCustomExpression* { return BuildExpression(e, Prog); };

  if (name == "assignstmt") {
    // RodidOdazav's Set m = C: SET's rule wraps the assignment it reads
    // in an assignment element of its own; the inner one is the statement.
    TfsXMLItem* assignment = Element;
    if (Element->Count() == 1 && IsNamed(Element->Items(0), "assignstmt")) assignment = Element->Items(0);
    BuildAssignment(assignment, Prog, List);
    // BuildAssignment adds to List without going through append, so the line is recorded here.
    FProgram->RecordStatementLine(FCurrentUnit, pos);
    return;
  } else if (name == "callstmt" || name == "delete") {
    // The statement stays in a unique_ptr until its parts are built, so an Error thrown on the way
    // frees it. Only append hands it over to List.
    auto stmt = std::make_unique<TfsCallStmt>(Prog, FCurrentUnit, pos);
    stmt->Designator = BuildDesignator(Element->Items(0), Prog,
                                       name == "delete" ? DesignatorMode::Delete : DesignatorMode::Plain);
    // A modifier behind a call element means that the designator is changed and not just
    // evaluated, hence the read-only check. The position is set back to the statement first, as
    // building the designator has moved it.
    if (name == "callstmt" && Element->Count() > 1 && IsNamed(Element->Items(1), "modificator")) {
      stmt->Modificator = Element->Items(1)->Prop("text");
      SetErrorPos(Element);
      if (stmt->Designator->IsReadOnly) Error(SLeftCantAssigned);
    }
    append(stmt.release());
  } else if (name == "ifstmt") {
    auto stmt = std::make_unique<TfsIfStmt>(Prog, FCurrentUnit, pos);
    stmt->Condition = expr(Element->Items(0));
    // The children after the condition are told apart by name, so a missing else branch just
    // leaves ElseStmt empty.
    for (Integer i = 1; i < Element->Count(); ++i) {
      TfsXMLItem* c = Element->Items(i);
      if (IsNamed(c, "thenstmt")) BuildStatements(c, Prog, stmt.get());
      else if (IsNamed(c, "elsestmt")) BuildStatements(c, Prog, stmt->ElseStmt);
    }
    append(stmt.release());
  } else if (name == "casestmt") {
    auto stmt = std::make_unique<TfsCaseStmt>(Prog, FCurrentUnit, pos);
    stmt->Condition = expr(Element->Items(0));
    for (Integer i = 1; i < Element->Count(); ++i) {
      TfsXMLItem* c = Element->Items(i);
      if (IsNamed(c, "caseselector")) {
        // A selector is exactly a set of values and one statement; with another number of children
        // it is passed over.
        if (c->Count() != 2) continue;
        SetErrorPos(c);
        auto sel = std::make_unique<TfsCaseSelector>(Prog, FCurrentUnit, c->Prop("pos"));
        sel->SetExpression = BuildSetExpression(c->Items(0), Prog);
        BuildStatement(c->Items(1), Prog, sel.get());
        stmt->Add(sel.release());
      } else if (i == Element->Count() - 1) {
        BuildStatement(c, Prog, stmt->ElseStmt);
      }
    }
    append(stmt.release());
  } else if (name == "forstmt" || name == "vbforstmt") {
    BuildFor(Element, Prog, List, name == "vbforstmt");
    // BuildFor adds the loop to List itself, and the loop's body goes into the loop, so the last
    // item of List is the loop just built.
    built = List->Items(List->Count() - 1);
  } else if (name == "cppforstmt") {
    auto stmt = std::make_unique<TfsCppForStmt>(Prog, FCurrentUnit, pos);
    // The children count by place: start, condition, step, body. An omitted condition must
    // therefore still fill its place with an element other than "expr", and Condition is then not
    // set.
    if (Element->Count() > 0) BuildStatement(Element->Items(0), Prog, stmt->FirstStmt);
    if (Element->Count() > 1 && IsNamed(Element->Items(1), "expr")) stmt->Condition = expr(Element->Items(1));
    if (Element->Count() > 2) BuildStatement(Element->Items(2), Prog, stmt->SecondStmt);
    if (Element->Count() > 3) BuildStatement(Element->Items(3), Prog, stmt.get());
    append(stmt.release());
  } else if (name == "whilestmt") {
    auto stmt = std::make_unique<TfsWhileStmt>(Prog, FCurrentUnit, pos);
    stmt->Condition = expr(Element->Items(0));
    if (Element->Count() > 1) BuildStatement(Element->Items(1), Prog, stmt.get());
    append(stmt.release());
  } else if (name == "repeatstmt") {
    auto stmt = std::make_unique<TfsRepeatStmt>(Prog, FCurrentUnit, pos);
    // The condition stands last, or just before a closing "inverse" mark. For s1, s2, expr,
    // inverse, cond goes from 3 to 2 and the statements are items 0 and 1.
    Integer cond = Element->Count() - 1;
    if (cond >= 0 && IsNamed(Element->Items(cond), "inverse")) {
      stmt->InverseCondition = true;
      --cond;
    }
    if (cond < 0) Error(SIncompatibleTypes);
    // The body is built before the condition, so the condition can use variables declared in the
    // body.
    for (Integer i = 0; i < cond; ++i) BuildStatement(Element->Items(i), Prog, stmt.get());
    stmt->Condition = expr(Element->Items(cond));
    append(stmt.release());
  } else if (name == "trystmt") {
    auto stmt = std::make_unique<TfsTryStmt>(Prog, FCurrentUnit, pos);
    for (Integer i = 0; i < Element->Count(); ++i) {
      TfsXMLItem* c = Element->Items(i);
      if (IsNamed(c, "exceptstmt")) {
        // The except and finally parts both fill ExceptStmt; only IsExcept tells them apart.
        stmt->IsExcept = true;
        BuildStatements(c, Prog, stmt->ExceptStmt);
      } else if (IsNamed(c, "finallystmt")) {
        BuildStatements(c, Prog, stmt->ExceptStmt);
      } else {
        BuildStatement(c, Prog, stmt.get());
      }
    }
    append(stmt.release());
  } else if (name == "break") {
    append(new TfsBreakStmt(Prog, FCurrentUnit, pos));
  } else if (name == "continue") {
    append(new TfsContinueStmt(Prog, FCurrentUnit, pos));
  } else if (name == "exit") {
    append(new TfsExitStmt(Prog, FCurrentUnit, pos));
  } else if (name == "return") {
    if (Element->Count() == 1) {
      // return x: assign Result, then exit.
      TfsXMLItem value;
      value.CopyTree(Element->Items(0));
      TfsXMLItem assign;
      assign.Name = "assignstmt";
      assign.Text = Element->Text;
      TfsXMLItem* d = assign.Add();
      d->Name = "dsgn";
      d->SetProp("pos", value.Prop("pos"));
      TfsXMLItem* n = d->Add();
      n->Name = "node";
      n->SetProp("text", "Result");
      n->SetProp("pos", value.Prop("pos"));
      assign.Add()->CopyTree(&value);
      BuildAssignment(&assign, Prog, List);
    }
    // The exit follows the assignment in List, so Result is set before the routine is left.
    append(new TfsExitStmt(Prog, FCurrentUnit, pos));
  } else if (name == "with") {
    BuildWith(Element, Prog, List);
    return;
  } else if (name == "compoundstmt") {
    BuildStatements(Element, Prog, List);
    return;
  } else if (name == "uses") {
    BuildUses(Element, Prog);
    return;
  } else if (name == "var") {
    BuildVar(Element, Prog, List);
    return;
  } else if (name == "const") {
    BuildConst(Element, Prog);
    return;
  } else if (name == "procedure" || name == "function") {
    String rname;
    // The name is read just as DeclareRoutine reads it: a procedure's from the first child, a
    // function's from its "name" child. The two places must agree, or the body would not find its
    // routine.
    if (name == "procedure") {
      rname = Element->Count() > 0 ? Element->Items(0)->Prop("text") : String();
    } else {
      Integer n = Element->Find("name");
      if (n >= 0) rname = Element->Items(n)->Prop("text");
    }
    auto* proc = dynamic_cast<TfsProcVariable*>(FindVariable(Prog, rname));
    // The body is built in the routine's own scope, where DeclareRoutine has already put the
    // parameters.
    if (proc) BuildBlock(Element, proc->Prog());
    return;
  } else {
    return;   // names, types, parameters, empty statements
  }
  if (built) FProgram->RecordStatementLine(FCurrentUnit, pos);
}

void TfsILParser::BuildAssignment(TfsXMLItem* Element, TfsScript* Prog, TfsStatement* List) {
  SetErrorPos(Element);
  const String pos = Element->Prop("pos");
  std::unique_ptr<TfsDesignator> d(BuildDesignator(Element->Items(0), Prog, DesignatorMode::Plain));
  char mod = ' ';
  TfsXMLItem* valueEl;
  if (Element->Count() > 2 && IsNamed(Element->Items(1), "modificator")) {
    String m = Element->Items(1)->Prop("text");
    // The first character alone selects the operation, so "+=" and "+" both give '+'. A blank
    // means a plain assignment.
    mod = m.empty() ? ' ' : m[0];
    valueEl = Element->Items(2);
  } else {
    valueEl = Element->Items(1);
  }
  std::unique_ptr<TfsExpression> e(BuildExpression(valueEl, Prog));
  // Building the two sides has moved the position. Errors about the assignment as a whole point at
  // the statement again.
  FErrPos = pos;
  if (d->IsReadOnly) Error(SLeftCantAssigned);
  CheckAssignable(d.get(), e.get());
  // v := v + e becomes the compound assignment of e, and v += e is one:
  // either way its operator is the one of v + e, typed there, so that S +=
  // [fsBold] of a set works on the set's bits and v := v + 1 gives what w
  // := v + 1 gives.
  if (mod == ' ') mod = e->SelfReferenceToModifier(d.get());
  else e->SettleCompound(mod, d.get());
  std::unique_ptr<TfsAssignmentStmt> stmt;
  // A blank, and any modifier not listed, gives the plain assignment.
  switch (mod) {
    case '+': stmt = std::make_unique<TfsAssignPlusStmt>(Prog, FCurrentUnit, pos); break;
    case '-': stmt = std::make_unique<TfsAssignMinusStmt>(Prog, FCurrentUnit, pos); break;
    case '*': stmt = std::make_unique<TfsAssignMulStmt>(Prog, FCurrentUnit, pos); break;
    case '/': stmt = std::make_unique<TfsAssignDivStmt>(Prog, FCurrentUnit, pos); break;
    default: stmt = std::make_unique<TfsAssignmentStmt>(Prog, FCurrentUnit, pos);
  }
  // Both sides are in place before BindDirect is called. From here on the statement owns them.
  stmt->Designator = d.release();
  stmt->Expression = e.release();
  stmt->BindDirect();
  List->Add(stmt.release());
}

void TfsILParser::BuildFor(TfsXMLItem* Element, TfsScript* Prog, TfsStatement* List, bool VbStyle) {
  const String pos = Element->Prop("pos");
  TfsXMLItem* ident = Element->Items(0);
  SetErrorPos(ident);
  // FindVariable does not return null: it finds the name, declares it or throws. So var can be
  // used without a check.
  TfsCustomVariable* var = FindVariable(Prog, ident->Prop("text"));
  // The counter must be a variable of its own, not a member of an object, and hold an Integer, a
  // Float or a Variant.
  if (!var->Is<TfsVariable>() || !(var->Typ == fvtInt || var->Typ == fvtFloat || var->Typ == fvtVariant))
    Error(SForError);
  Integer i = 1;
  // Hands out the children after the counter one by one, then null. That lets the optional parts
  // below be tested and skipped without counting places.
  auto next = [&]() -> TfsXMLItem* { return i < Element->Count() ? Element->Items(i++) : nullptr; };
  auto checked = [&](TfsXMLItem* e) -> TfsCustomExpression* {
    // A missing bound arrives as null and is reported like one that is no expression. Each bound
    // and the step must also be assignable to the counter.
    if (!e || !IsNamed(e, "expr")) Error(SIncompatibleTypes);
    std::unique_ptr<TfsExpression> x(BuildExpression(e, Prog));
    SetErrorPos(e);
    CheckAssignable(var, x.get());
    return x.release();
  };
  if (!VbStyle) {
    auto stmt = std::make_unique<TfsForStmt>(Prog, FCurrentUnit, pos);
    stmt->Variable = var;
    stmt->BeginValue = checked(next());
    // The "downto" mark is optional and stands between the bounds: ident, expr, downto, expr,
    // body. When it is there, the end value is the child after it.
    TfsXMLItem* c = next();
    if (c && IsNamed(c, "downto")) {
      stmt->Down = true;
      c = next();
    }
    stmt->EndValue = checked(c);
    if (TfsXMLItem* body = next()) BuildStatement(body, Prog, stmt.get());
    List->Add(stmt.release());
  } else {
    auto stmt = std::make_unique<TfsVbForStmt>(Prog, FCurrentUnit, pos);
    stmt->Variable = var;
    stmt->BeginValue = checked(next());
    stmt->EndValue = checked(next());
    // A third expression is the step, anything else the body. "1 to 10 step 2" comes as three
    // expressions before the body; without a step, the third child after the counter already is
    // the body.
    TfsXMLItem* c = next();
    if (c && IsNamed(c, "expr")) {
      stmt->Step = checked(c);
      c = next();
    }
    if (c) BuildStatement(c, Prog, stmt.get());
    List->Add(stmt.release());
  }
}

String TfsILParser::NextWithVariableName(TfsScript* Prog) {
  // Takes the lowest number that is free in Prog and among the open with statements, which may
  // belong to another scope. BuildWith leaves its variables in Prog, so two with statements in a
  // row get _WithList_0 and _WithList_1.
  for (Integer n = 0;; ++n) {
    String name = "_WithList_" + IntToStr(n);
    if (Prog->FindLocal(name)) continue;
    bool used = false;
    for (const WithEntry& w : FWithList)
      if (SameText(w.Name, name)) used = true;
    if (!used) return name;
  }
}

void TfsILParser::BuildWith(TfsXMLItem* Element, TfsScript* Prog, TfsStatement* List) {
  // The list is cut back to this size on both ways out, so the entries of enclosing with
  // statements stay and the ones opened here stop taking part in name lookup.
  const size_t opened = FWithList.size();
  try {
    for (Integer i = 0; i < Element->Count(); ++i) {
      TfsXMLItem* c = Element->Items(i);
      if (!IsNamed(c, "dsgn")) continue;
      SetErrorPos(c);
      std::unique_ptr<TfsDesignator> d(BuildDesignator(c, Prog, DesignatorMode::Plain));
      // Like every error about a name, this one points just behind the
      // (last) name of the designator.
      for (Integer k = c->Count(); k-- > 0;)
        if (IsNamed(c->Items(k), "node")) {
          SetErrorPos(c->Items(k));
          break;
        }
      // Only an object or a Variant can have members to look names up in.
      if (d->Typ != fvtClass && d->Typ != fvtVariant) Error(SClassRequired);
      String name = NextWithVariableName(Prog);
      // A hidden variable stands for the designator's value. Names in the body resolve to members
      // of this variable, so the designator itself is not built into each of them.
      auto* var = new TfsVariable(name, d->Typ, d->TypeName);
      Prog->Add(name, var);
      auto* stmt = new TfsWithStmt(Prog, FCurrentUnit, c->Prop("pos"));
      stmt->Designator = d.release();
      stmt->Variable = var;
      List->Add(stmt);
      FProgram->RecordStatementLine(FCurrentUnit, c->Prop("pos"));
      // The entry is added before the next designator is built, so in "with a, b do" the name b
      // may already be a member of a.
      FWithList.push_back({name, var});
    }
    // The statement (absent when it is empty) follows the designators.
    for (Integer i = 0; i < Element->Count(); ++i)
      if (!IsNamed(Element->Items(i), "dsgn")) BuildStatement(Element->Items(i), Prog, List);
  } catch (...) {
    FWithList.resize(opened);
    throw;
  }
  FWithList.resize(opened);
}

// ---------------------------------------------------------------------------
// Declarations

void TfsILParser::BuildVar(TfsXMLItem* Element, TfsScript* Prog, TfsStatement* List) {
  for (Integer i = 0; i < Element->Count(); ++i) {
    TfsXMLItem* c = Element->Items(i);
    if (!IsNamed(c, "ident")) continue;
    String name = c->Prop("text");
    SetErrorPos(c);
    CheckRedeclared(Prog, name);
    // The variable joins Prog only after its initial value is built, so its own name inside that
    // value does not refer to the variable being declared.
    TfsCustomVariable* v = CreateVariable(Element, Prog, false, false, List, name);
    Prog->Add(name, v);
  }
}

TfsCustomVariable* TfsILParser::CreateVariable(TfsXMLItem* Element, TfsScript* Prog, bool ByRef, bool IsParam,
                                               TfsStatement* List, const String& Name) {
  // The callers have just set the position to the name. The type and the initial value move it on,
  // so it is kept for SourcePos.
  const String entryPos = FErrPos;
  String typeName = "Variant";
  Integer typeIndex = Element->Find("type");
  if (typeIndex >= 0) {
    typeName = Element->Items(typeIndex)->Prop("text");
    SetErrorPos(Element->Items(typeIndex));
  }
  // With the type first, each name has its own array and initial value: in "int a, b = 5" the scan
  // for a stops at b, so only b gets 5. With the type after the names, "a, b: Integer = 5", they
  // share what follows, and both get 5.
  const bool typeFirst = typeIndex == 0;
  String resolved = typeName;
  TfsVarType kind = ResolveTypeName(resolved);

  Variant def;
  // The value a variable has before any assignment. Kinds not listed, objects among them, start as
  // 0.
  switch (kind) {
    case fvtBool: def = Variant(false); break;
    case fvtChar: case fvtString: def = Variant(String()); break;
    case fvtArray: case fvtVariant: case fvtEnum: case fvtConstructor: def = Variant::Null(); break;
    default: def = Variant(Integer(0));
  }

  // What follows the name's own ident child: its array type and initial value.
  TfsXMLItem* arrayEl = nullptr;
  TfsXMLItem* initEl = nullptr;
  {
    Integer i = 0;
    while (i < Element->Count() &&
           !(IsNamed(Element->Items(i), "ident") && SameText(Element->Items(i)->Prop("text"), Name)))
      ++i;
    // The first step passes the name itself. If the name was not found, i is already beyond the
    // end and neither an array nor an initial value is taken.
    for (++i; i < Element->Count(); ++i) {
      TfsXMLItem* c = Element->Items(i);
      if (typeFirst && IsNamed(c, "ident")) break;
      if (IsNamed(c, "array") && !arrayEl) arrayEl = c;
      if (IsNamed(c, "init") && !initEl) initEl = c;
    }
  }
  TfsArrayHelper* helper = nullptr;
  if (arrayEl) {
    // The declared type becomes the type of the elements, kept in the helper, while the variable
    // itself turns into an fvtArray. The helper sits in Prog without a name and is reached through
    // RefItem, which BuildDesignator follows at a "[".
    Integer dims = 0;
    def = MakeArrayValue(arrayEl, Prog, dims);
    helper = new TfsArrayHelper(String(), dims, kind, typeName);
    Prog->Add(String(), helper);
    kind = fvtArray;
  }
  // Without a statement list, as for a parameter, the initial value is worked out now and becomes
  // the start value. The temporary variable serves only to check it against the declared type.
  if (initEl && !List) {
    TfsXMLItem* valueEl = initEl->Count() > 0 ? initEl->Items(0) : nullptr;
    if (valueEl) {
      TfsVariable temp(String(), kind, typeName);
      std::unique_ptr<TfsExpression> e(BuildExpression(valueEl, Prog));
      CheckAssignable(&temp, e.get());
      def = e->ReadValue();
    }
  }

  std::unique_ptr<TfsCustomVariable> item;
  if (IsParam) item = std::make_unique<TfsParamItem>(Name, kind, typeName, initEl != nullptr, ByRef);
  else if (kind == fvtChar || kind == fvtString) item = std::make_unique<TfsStringVariable>(Name, kind, typeName);
  else item = std::make_unique<TfsVariable>(Name, kind, typeName);
  item->WriteValue(def);
  item->RefItem = helper;
  item->SourcePos = entryPos;
  item->SourceUnit = FCurrentUnit;
  item->OnGetVarValue = FProgram->OnGetVarValue;

  // With a statement list, the initial value becomes an assignment that runs where the declaration
  // stands, so it may depend on values known only at run time. The designator is made from the
  // pointer, because the variable is not yet in Prog and could not be found by name.
  if (initEl && List && initEl->Count() > 0) {
    SetErrorPos(Element);
    auto stmt = std::make_unique<TfsAssignmentStmt>(Prog, FCurrentUnit, Element->Prop("pos"));
    stmt->Designator = MakeVariableDesignator(item.get(), Prog);
    stmt->Expression = BuildExpression(initEl->Items(0), Prog);
    SetErrorPos(Element);
    CheckAssignable(item.get(), stmt->Expression);
    stmt->BindDirect();
    List->Add(stmt.release());
  }
  return item.release();
}

Variant TfsILParser::MakeArrayValue(TfsXMLItem* ArrayElement, TfsScript* Prog, Integer& Dims) {
  // The bounds are kept flat as low, high pairs, so two dimensions give four entries and Dims is
  // half the size.
  std::vector<Integer> bounds;
  Int64 total = 1;
  for (Integer i = 0; i < ArrayElement->Count(); ++i) {
    TfsXMLItem* dim = ArrayElement->Items(i);
    if (!IsNamed(dim, "dim")) continue;
    SetErrorPos(dim);
    std::vector<Integer> values;
    for (Integer k = 0; k < dim->Count(); ++k) {
      if (!IsNamed(dim->Items(k), "expr")) continue;
      std::unique_ptr<TfsExpression> e(BuildExpression(dim->Items(k), Prog));
      // The bounds are evaluated while translating, so they count with the values their parts have
      // at that moment.
      values.push_back(e->ReadValue().AsInteger());
    }
    if (values.empty()) continue;
    // A single value is a number of elements, two values are the bounds: [10] gives 0..9, [1..5]
    // gives 1..5.
    Integer lo = values.size() > 1 ? values[0] : 0;
    Integer hi = values.size() > 1 ? values[1] : values[0] - 1;
    // A high bound one below the low one is an empty dimension and is allowed: [0] gives 0..-1, a
    // length of 0.
    if (hi < lo - 1) Error("Invalid array bounds " + IntToStr(lo) + ".." + IntToStr(hi));
    // The limit is tested after each dimension and not only at the end. That keeps the product in
    // range: at most 2^24 so far times at most 2^32 for a 32-bit dimension is 2^56, which fits an
    // Int64.
    total *= Int64(hi) - lo + 1;
    if (total > MaxArrayElements) Error("Array too large");
    bounds.push_back(lo);
    bounds.push_back(hi);
  }
  // An array declared without any size gets the single element 0; total is still 1 then.
  if (bounds.empty()) bounds = {0, 0};
  Dims = Integer(bounds.size() / 2);
  // The array is asked of the compile's run before it is made.
  fsCheckMemoryRequest(total * Int64(sizeof(Variant)));
  return VarArrayCreate(bounds, varVariant);
}

void TfsILParser::BuildConst(TfsXMLItem* Element, TfsScript* Prog) {
  if (Element->Count() < 2) return;
  String name = Element->Items(0)->Prop("text");
  SetErrorPos(Element->Items(0));
  CheckRedeclared(Prog, name);
  // The value is computed once, here, and its expression also gives the constant its type. The
  // expression itself is not kept.
  std::unique_ptr<TfsExpression> e(BuildExpression(Element->Items(1), Prog));
  auto* v = new TfsVariable(name, e->Typ, e->TypeName);
  // Until Prog->Add the variable has no owner, so it must be freed by hand if reading or storing
  // the value fails.
  try {
    v->WriteValue(e->ReadValue());
  } catch (...) {
    delete v;
    throw;
  }
  v->IsReadOnly = true;
  v->SourcePos = Element->Items(0)->Prop("pos");
  v->SourceUnit = FCurrentUnit;
  Prog->Add(name, v);
}

void TfsILParser::BuildUses(TfsXMLItem* Element, TfsScript* Prog) {
  const String saved = FCurrentUnit;
  // Positions, recorded lines and SourceOf all go by FCurrentUnit, so it must name the unit while
  // its contents are built.
  FCurrentUnit = Element->Prop("unit");
  String il;
  // A handler may supply the unit's intermediate program as text, which then takes precedence over
  // the blocks held in the element. Either way the unit is built straight into Prog, so its names
  // are checked against those already declared there.
  if (FProgram->OnGetILUnit) FProgram->OnGetILUnit(FProgram, FCurrentUnit, il);
  if (!il.empty()) {
    TfsXMLDocument doc;
    TStringStream stream(il);
    doc.LoadFromStream(&stream);
    BuildBlock(doc.Root(), Prog);
  } else {
    for (Integer i = 0; i < Element->Count(); ++i) BuildBlock(Element->Items(i), Prog);
  }
  FCurrentUnit = saved;
}

// ---------------------------------------------------------------------------
// Names and types

TfsVarType TfsILParser::ResolveTypeName(String& TypeName) {
  // The name is looked up in the types of the current block, then of the script's root, then of
  // the grammar, and the first entry wins. It is mapped once only: the result goes to TypeOf as it
  // stands, as does a name without an entry. TypeName itself is not changed.
  String lookup = TypeName;
  auto mapIn = [&](TfsXMLItem* block) -> bool {
    if (!block) return false;
    // A block may have thousands of declarations: its type map is looked
    // up once, not once per declaration.
    auto cached = FTypesOf.find(block);
    if (cached == FTypesOf.end()) {
      Integer t = block->Find("types");
      // A block without types is remembered as null, so it is not searched again either.
      cached = FTypesOf.emplace(block, t < 0 ? nullptr : block->Items(t)).first;
    }
    TfsXMLItem* types = cached->second;
    if (!types) return false;
    Integer m = types->Find(TypeName);
    if (m < 0) return false;
    lookup = types->Items(m)->Prop("type");
    return true;
  };
  if (!mapIn(FCurrentBlock) && !mapIn(FILScript->Root())) mapIn(FGrammarRoot);
  TfsVarType kind = FProgram->TypeOf(lookup);
  // Called for its error alone: a type taken for a class must be one the program knows.
  if (kind == fvtClass) RequireClass(lookup);
  return kind;
}

TfsClassVariable* TfsILParser::RequireClass(const String& Name) {
  TfsClassVariable* cls = FProgram->FindClass(Name);
  // Callers use the result unchecked; an unknown class ends in an exception and not in null.
  if (!cls) Error(SUnknownType + Quoted(Name));
  return cls;
}

TfsCustomVariable* TfsILParser::FindVariable(TfsScript* Prog, const String& Name) {
  // If the name is unknown and declarations are not required, it becomes a Variant of the whole
  // program, even when Prog is a routine. Two routines that use the same undeclared name thus
  // share one variable.
  if (TfsCustomVariable* v = Prog->Find(Name)) return v;
  if (FNeedDeclareVars) Error(SIdUndeclared + Quoted(Name));
  auto* v = new TfsVariable(Name, fvtVariant, String());
  v->OnGetVarValue = FProgram->OnGetVarValue;
  FProgram->Add(Name, v);
  return v;
}

void TfsILParser::CheckRedeclared(TfsScript* Prog, const String& Name) {
  if (Prog->FindLocal(Name)) Error(SIdRedeclared + Quoted(Name));
}

void TfsILParser::CheckAssignable(TfsCustomVariable* Item, TfsCustomVariable* Expr) {
  // A set constructor given to a set: a set of its type.
  if (auto* e = dynamic_cast<TfsExpression*>(Expr); e && Item->Typ == fvtEnum) {
    // The result is the position of the element that does not fit, or an empty string when all is
    // well. The error is then reported at that element and not at the whole expression.
    String bad = e->SettleSetType(Item->TypeName);
    if (!bad.empty()) {
      FErrPos = bad;
      Error(SIncompatibleTypes);
    }
  }
  if (!AssignmentCompatible(Item, Expr, FProgram))
    Error(SIncompatibleTypes + ": " + Quoted(Item->KindName()) + ", " + Quoted(Expr->KindName()));
  // A number kept where a number is asked holds no set: a set's bits given
  // to an Integer are a plain number there (a set's own places mark what
  // they give when they are read).
  if (auto* e = dynamic_cast<TfsExpression*>(Expr); e && (Item->Typ == fvtInt || Item->Typ == fvtFloat))
    e->MarkSet(0);
}

TfsDesignator* TfsILParser::MakeVariableDesignator(TfsCustomVariable* Var, TfsScript* Prog) {
  // A designator of one step that points straight at the variable. No name is looked up, so it
  // also works for a variable that is not in any scope yet.
  auto* d = new TfsVariableDesignator(Prog);
  auto* step = new TfsDesignatorItem;
  step->Ref = Var;
  d->Add(step);
  d->SettleKind();
  return d;
}

// ---------------------------------------------------------------------------
// Expressions

String TfsILParser::SourceOf(TfsXMLItem* Element) {
  String p0 = Element->Prop("pos"), p1 = Element->Prop("pos1");
  // An empty result stands for "source not known"; the same goes for a unit without a stored text
  // and for positions outside the text.
  if (p0.empty() || p1.empty()) return String();
  TfsParser* parser = FParser.get();
  if (!FCurrentUnit.empty()) {
    auto text = UnitTexts.find(fsUpperName(FCurrentUnit));
    if (text == UnitTexts.end()) return String();
    // One parser per unit is kept, so the unit's text is handed over once and not for each
    // expression.
    auto& cached = FUnitParsers[text->first];
    if (!cached) {
      cached = std::make_unique<TfsParser>();
      cached->SetSourceText(text->second);
    }
    parser = cached.get();
  }
  Integer l0, c0, l1, c1;
  ParseLineColumn(p0, l0, c0);
  ParseLineColumn(p1, l1, c1);
  // The positions are read as line and column, but this call takes the column first.
  Integer a = parser->OffsetOfLineColumn(c0, l0), b = parser->OffsetOfLineColumn(c1, l1);
  // Offsets count from 1 and the end is exclusive: 5 and 8 give substr(4, 3), the characters 5 to
  // 7. Equal offsets give an empty text.
  if (a < 1 || b < a || b - 1 > parser->Size() + 1) return String();
  return parser->SourceText().substr(size_t(a - 1), size_t(b - a));
}

void TfsILParser::AddExpressionItems(TfsExpression* Expr, TfsXMLItem* Element, TfsScript* Prog) {
  const Integer n = Element->Count();
  for (Integer i = 0; i < n; ++i) {
    TfsXMLItem* c = Element->Items(i);
    SetErrorPos(c);
    // Set before the item is added, so that what is added next can be tied to its place in the
    // source.
    Expr->CurSourcePos = c->Prop("pos");
    const String name = Lower(c->Name);
    if (name == "op") {
      String op = Lower(c->Prop("text"));
      // An operator in last place has no right operand and is dropped; a closing bracket needs
      // none and is kept.
      if (op != ")" && i == n - 1) continue;
      Expr->AddOperator(op);
    } else if (name == "number" || name == "string") {
      Expr->AddConst(LiteralToVariant(c->Prop("text")));
    } else if (name == "dsgn") {
      Expr->AddDesignator(BuildDesignator(c, Prog, DesignatorMode::Plain));
    } else if (name == "set") {
      Expr->AddSet(BuildSetExpression(c, Prog));
    } else if (name == "new") {
      if (c->Count() > 0) Expr->AddDesignator(BuildDesignator(c->Items(0), Prog, DesignatorMode::New));
    } else if (name == "expr") {
      // A nested element adds its items to the same expression in order; it does not become an
      // expression of its own.
      AddExpressionItems(Expr, c, Prog);
    }
  }
}

TfsExpression* TfsILParser::BuildExpression(TfsXMLItem* Element, TfsScript* Prog) {
  auto e = std::make_unique<TfsExpression>(FProgram);
  e->SourcePos = Element->Prop("pos");
  SetErrorPos(Element);
  AddExpressionItems(e.get(), Element, Prog);
  e->Source = SourceOf(Element);
  // Finalize needs all items to be in. It returns the position of an item that does not fit, or an
  // empty string, and that position replaces the current one in the error.
  String bad = e->Finalize();
  if (!bad.empty()) {
    FErrPos = bad;
    Error(SIncompatibleTypes);
  }
  return e.release();
}

TfsSetExpression* TfsILParser::BuildSetExpression(TfsXMLItem* Element, TfsScript* Prog) {
  auto s = std::make_unique<TfsSetExpression>();
  for (Integer i = 0; i < Element->Count(); ++i) {
    TfsXMLItem* c = Element->Items(i);
    // The entries keep the order of the children; a null one marks a range, as opposed to the
    // expressions around it.
    if (IsNamed(c, "expr")) s->Add(BuildExpression(c, Prog));
    else if (IsNamed(c, "range")) s->Add(nullptr);
  }
  return s.release();
}

// ---------------------------------------------------------------------------
// Designators

bool TfsILParser::ResolveWithMember(const String& Name, TfsDesignator* D, TfsXMLItem* Element, TfsScript* Prog,
                                    bool& Deferred) {
  Deferred = false;
  // Searched from the end, so the innermost with statement is asked first.
  for (auto it = FWithList.rbegin(); it != FWithList.rend(); ++it) {
    // A with variable counts only in the scope it was added to, so entries of other scopes are
    // passed over.
    if (Prog->FindLocal(it->Name) != it->Var) continue;
    TfsDesignatorItem* step = D->Items(D->Count() - 1);
    if (it->Var->Typ == fvtVariant) {
      // What members a Variant has is not known yet, so an ordinary variable of that name wins and
      // ends the search.
      if (Prog->Find(Name)) return false;
      step->Ref = it->Var;
      D->SettleKind();
      // Otherwise the member is settled at run time. The designator is bound late from a copy of
      // its element with the with variable put in front, so Caption becomes _WithList_0.Caption.
      TfsXMLItem copy;
      copy.CopyTree(Element);
      auto* node = new TfsXMLItem;
      node->Name = "node";
      node->SetProp("text", it->Name);
      node->SetProp("pos", step->SourcePos);
      copy.InsertItem(0, node);
      D->SetLateBinding(&copy);
      Deferred = true;
      return true;
    }
    TfsClassVariable* cls = RequireClass(it->Var->TypeName);
    TfsCustomHelper* m = cls->FindMember(Name);
    // A class that lacks the name passes it on to the next enclosing with statement.
    if (!m) continue;
    step->Ref = m;
    // The caller's step becomes the member, and the with variable is inserted before it, so the
    // designator reads as if both had been written out.
    auto* first = new TfsDesignatorItem;
    first->Ref = it->Var;
    first->SourcePos = step->SourcePos;
    D->Insert(D->Count() - 1, first);
    return true;
  }
  return false;
}

void TfsILParser::BuildVariantChain(TfsDesignator* D, TfsXMLItem* Element, Integer From, TfsScript* Prog) {
  // All children from From on go into one single step. For v.Items[0].Name, starting at Items, the
  // chain gets the steps Items, "[" with the argument 0, and Name.
  auto chain = std::make_unique<TfsVariantChain>(Prog);
  String pos;
  for (Integer i = From; i < Element->Count(); ++i) {
    TfsXMLItem* c = Element->Items(i);
    SetErrorPos(c);
    if (IsNamed(c, "node")) {
      if (pos.empty()) pos = c->Prop("pos");
      chain->AddStep(c->Prop("text"), c->Prop("pos"));
    } else if (IsNamed(c, "expr") && chain->StepCount() == 0) {
      // Indexes of an element written in its array's brackets: an index
      // step of their own.
      pos = c->Prop("pos");
      chain->AddStep("[", pos);
      chain->AddArgument(BuildExpression(c, Prog));
    } else if (IsNamed(c, "expr")) {
      chain->AddArgument(BuildExpression(c, Prog));
    }
  }
  auto* step = new TfsDesignatorItem;
  // Ref is taken before the move, which leaves chain null. The step owns the chain through
  // OwnedRef.
  step->Ref = chain.get();
  step->OwnedRef = std::move(chain);
  step->SourcePos = pos;
  D->Add(step);
}

void TfsILParser::BuildOLEChain(TfsDesignator* D, TfsXMLItem* Element, Integer From, TfsScript* Prog) {
  for (Integer i = From; i < Element->Count(); ++i) {
    TfsXMLItem* c = Element->Items(i);
    SetErrorPos(c);
    if (IsNamed(c, "node")) {
      String t = c->Prop("text");
      // Brackets make no step here: the indexes behind them become arguments of the name before,
      // so Cells[1] is treated as Cells with the argument 1.
      if (t == "[") continue;
      auto* helper = new TfsOLEHelper(t);
      Prog->Add(String(), helper);
      auto* step = new TfsDesignatorItem;
      step->Ref = helper;
      step->SourcePos = c->Prop("pos");
      D->Add(step);
    } else if (IsNamed(c, "expr") && D->Count() > 0) {
      TfsDesignatorItem* last = D->Items(D->Count() - 1);
      last->Add(BuildExpression(c, Prog));
      // The helper gets one Variant parameter for each argument, so the two counts stay equal.
      last->Ref->Add(new TfsParamItem(String(), fvtVariant, String(), false, false));
    }
  }
}

TfsDesignator* TfsILParser::BuildDesignator(TfsXMLItem* Element, TfsScript* Prog, DesignatorMode Mode) {
  // Each name or "[" opens a step, and what it means follows from the step before it: the first is
  // a variable or a with member, later ones are members, indexes or characters. Expressions are
  // added to the last step as its arguments. Kind and arguments are settled at the end, once all
  // steps are known.
  auto d = std::make_unique<TfsDesignator>(Prog);
  SetErrorPos(Element);
  const Integer n = Element->Count();
  for (Integer i = 0; i < n; ++i) {
    TfsXMLItem* c = Element->Items(i);
    SetErrorPos(c);
    const String cname = Lower(c->Name);
    // Indexes beyond a declared array's own index its element: they begin
    // the step an index in brackets of its own would.
    const bool ofElement = cname == "expr" && d->Count() > 1 && IndexesTheElement(d->Items(d->Count() - 1));
    if (cname == "node" || ofElement) {
      // An index for the element acts as though a "[" stood before it: it opens the step here and
      // is then added to it below. In M[0, 1] on a one-dimensional array, 1 becomes the argument
      // of a second step.
      const String t = ofElement ? String("[") : c->Prop("text");
      auto* step = new TfsDesignatorItem;
      step->SourcePos = c->Prop("pos");
      d->Add(step);
      if (d->Count() == 1) {
        bool deferred = false;
        if (!ResolveWithMember(t, d.get(), Element, Prog, deferred)) step->Ref = FindVariable(Prog, t);
        // Late binding already covers the whole element, so there is nothing left to build.
        if (deferred) return d.release();
        // The class name is followed by a step for Create. As it is then the last step, the
        // arguments that follow become the constructor's.
        if (Mode == DesignatorMode::New) {
          auto* cls = dynamic_cast<TfsClassVariable*>(step->Ref);
          if (!cls) Error(SClassRequired);
          TfsCustomHelper* create = cls->FindMember("Create");
          if (!create) Error(SIdUndeclared + Quoted("Create"));
          auto* ctor = new TfsDesignatorItem;
          ctor->Ref = create;
          ctor->SourcePos = step->SourcePos;
          d->Add(ctor);
        }
        continue;
      }
      TfsDesignatorItem* prevStep = d->Items(d->Count() - 2);
      TfsCustomVariable* P = prevStep->Ref;
      if (t == "[" && P->Is<TfsArrayHelper>() && prevStep->Count() < P->RequiredParamCount()) {
        // An element of a declared array of several dimensions indexed one
        // dimension at a time (M[1][0] is M[1, 0]): the indexes go on.
        d->Remove(step);
        delete step;
        continue;
      }
      auto* method = dynamic_cast<TfsMethodHelper*>(P);
      // An indexed property takes its first brackets into its own step. Flag records that they
      // have been seen, so in Items[0][1] the first index belongs to Items and only the second
      // opens a step on its result.
      const bool indexPending = method && method->IndexMethod && !prevStep->Flag;
      TfsVarType kind = P->Typ;
      String typeName = P->TypeName;
      if (kind == fvtVariant && !indexPending) {
        if (FLateBinding) {
          // Bound when first evaluated: what the steps from here on mean
          // follows from the value they act on, at each evaluation.
          d->Remove(step);
          delete step;
          BuildVariantChain(d.get(), Element, i, Prog);
          break;
        }
        // The value the item holds now decides what the member means. Only
        // items that hold values are read while compiling; any other chain
        // (and one whose item holds nothing yet) is bound when first
        // evaluated.
        Variant v = Variant::Null();
        if (P->Is<TfsVariable>() || P->Is<TfsParamItem>() || P->Is<TfsComponentHelper>()) v = P->ReadValue();
        if (v.IsNull() || v.IsEmpty()) {
          d->Remove(step);
          delete step;
          // The steps built so far do not matter here: the whole element is kept and bound from
          // its first name.
          d->SettleKind();
          d->SetLateBinding(Element);
          return d.release();
        }
        if (VarIsStr(v)) {
          kind = fvtString;
        } else if (v.Kind() == varDispatch || v.Kind() == varUnknown || fsIsAutomationObject(v)) {
          // Names on an automation object cannot be checked here, so the rest is taken as written
          // and the argument check at the end is skipped.
          d->Remove(step);
          delete step;
          BuildOLEChain(d.get(), Element, i, Prog);
          d->SettleKind();
          return d.release();
        } else if (v.IsArray()) {
          if (t != "[") Error(SIndexRequired);
          if (ArgumentsAfter(Element, i) > v.DimCount()) {
            // More indexes than the array has dimensions (R++Orodiv's
            // A[0][2]): what the levels below are follows from the values
            // there, at each evaluation.
            d->Remove(step);
            delete step;
            BuildVariantChain(d.get(), Element, i, Prog);
            break;
          }
          step->Ref = FindVariable(Prog, "__ArrayHelper");
          continue;
        } else {
          TObject* obj = fsVariantToObject(v);
          if (!obj) Error("Cannot read " + Quoted(t) + " of nil");
          // The class scripts know the object by (a memo's lines are the
          // script's TWideStrings), or its nearest known ancestor.
          TfsClassVariable* known = FProgram->ScriptClassOf(obj->ClassType());
          typeName = known ? known->Name() : String(obj->ClassName());
          kind = fvtClass;
        }
      }
      if (indexPending) {
        // The step just opened is given up, and the expressions that follow are added to the
        // property's own step.
        prevStep->Flag = true;
        d->Remove(step);
        delete step;
        FErrPos = prevStep->SourcePos;
        if (t != "[") Error(SIndexRequired);
        continue;
      }
      if (kind == fvtString) {
        // A string has no members, only characters to index.
        if (t != "[") Error(SStringError);
        step->Ref = FindVariable(Prog, "__StringHelper");
      } else if (kind == fvtClass) {
        TfsClassVariable* cls = RequireClass(typeName);
        if (t != "[") {
          if (TfsCustomHelper* m = cls->FindMember(t)) {
            step->Ref = m;
          } else {
            // An owned component of a component value, found by name.
            TComponent* owned = nullptr;
            // The component is looked up now, in the value held while translating, and the
            // designator keeps the object found through a nameless variable in Prog.
            if (P->Is<TfsVariable>() || P->Is<TfsComponentHelper>()) {
              TObject* obj = fsVariantToObject(P->ReadValue());
              if (auto* comp = dynamic_cast<TComponent*>(obj)) owned = comp->FindComponent(t);
            }
            if (!owned) Error(SIdUndeclared + Quoted(t));
            TfsClassVariable* known = FProgram->ScriptClassOf(owned->ClassType());
            auto* holder = new TfsVariable(String(), fvtClass, known ? known->Name() : String(owned->ClassName()));
            holder->StoredValue() = fsObjectToVariant(owned);
            Prog->Add(String(), holder);
            step->Ref = holder;
          }
        } else {
          // These brackets are the default property's own, so they are marked as seen; a further
          // "[" then indexes the result.
          step->Flag = true;
          if (!cls->DefProperty) Error(Format(SClassError, {fsMessageText(typeName)}));
          step->Ref = cls->DefProperty;
        }
      } else {
        // RefItem is the helper that CreateVariable attached to the declared array. It takes the
        // indexes as its arguments.
        if (kind != fvtArray || !P->RefItem) Error(SArrayRequired);
        step->Ref = P->RefItem;
      }
    }
    if (cname == "expr") {
      if (d->Count() == 0) continue;
      d->Items(d->Count() - 1)->Add(BuildExpression(c, Prog));
    } else if (cname == "addr") {
      // The address of a name is just that name as a string: @Button1Click gives 'Button1Click'.
      // The mark and one name must be the only children, and the loop ends here because the name
      // is already used.
      if (n != 2) Error(SVarRequired);
      auto* s = new TfsStringVariable(String(), fvtString, "String");
      s->WriteValue(Variant(Element->Items(1)->Prop("text")));
      Prog->Add(String(), s);
      auto* step = new TfsDesignatorItem;
      step->Ref = s;
      step->SourcePos = c->Prop("pos");
      d->Add(step);
      break;
    }
  }
  if (d->Count() == 0) Error(SVarRequired);
  // Delete is a call of Free on the value. A chain bound at run time gets it as one more chain
  // step, anything else as a step with the Free of TObject.
  if (Mode == DesignatorMode::Delete && d->Items(d->Count() - 1)->Ref->Is<TfsVariantChain>()) {
    static_cast<TfsVariantChain*>(d->Items(d->Count() - 1)->Ref)->AddStep("Free", d->Items(d->Count() - 1)->SourcePos);
  } else if (Mode == DesignatorMode::Delete) {
    TfsCustomVariable* last = d->Items(d->Count() - 1)->Ref;
    if (last->Typ != fvtClass && last->Typ != fvtVariant) Error(SClassRequired);
    TfsCustomHelper* m = RequireClass("TObject")->FindMember("Free");
    if (!m) Error(SIdUndeclared + Quoted("Free"));
    auto* step = new TfsDesignatorItem;
    step->Ref = m;
    d->Add(step);
  }
  // The kind depends on all steps, so it is settled after the last one is added. It then selects
  // the specialised class, which takes over the steps of the general one.
  d->SettleKind();
  std::unique_ptr<TfsDesignator> result;
  switch (d->Kind()) {
    case dkVariable: result = std::make_unique<TfsVariableDesignator>(Prog); break;
    case dkStringArray: result = std::make_unique<TfsStringDesignator>(Prog); break;
    case dkArray: result = std::make_unique<TfsArrayDesignator>(Prog); break;
    default: break;
  }
  if (result) {
    result->AdoptFrom(d.get());
    d = std::move(result);
  }
  CheckArguments(d.get(), Prog);
  return d.release();
}

void TfsILParser::CheckArguments(TfsDesignator* D, TfsScript* Prog) {
  (void)Prog;
  for (Integer i = 0; i < D->Count(); ++i) {
    TfsDesignatorItem* step = D->Items(i);
    TfsCustomVariable* r = step->Ref;
    if (!r || r->Is<TfsDesignator>()) continue;
    FErrPos = step->SourcePos;
    // Fewer arguments than required or more than declared is an error at the step's own position;
    // anything between is filled up below.
    if (step->Count() < r->RequiredParamCount()) Error(SNotEnoughParams);
    if (step->Count() > r->ParamCount()) Error(STooManyParams);
    // Omitted arguments are added as constants, so afterwards a step has one for each parameter.
    // With the parameters a and b, b optional with default 5, a call with one argument gets the
    // constant 5 at k = 1.
    for (Integer k = step->Count(); k < r->ParamCount(); ++k) {
      auto e = std::make_unique<TfsExpression>(FProgram);
      e->AddConst(r->Params(k)->DefValue);
      e->Finalize();
      step->Add(e.release());
    }
    for (Integer k = 0; k < step->Count(); ++k) {
      TfsCustomExpression* arg = step->Args(k);
      // An argument without a position, as the filled-in ones may be, leaves the last one set in
      // place.
      if (!arg->SourcePos.empty()) FErrPos = arg->SourcePos;
      CheckAssignable(r->Params(k), arg);
    }
  }
}
