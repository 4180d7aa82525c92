// By-reference parameters and assignments whose source calls a routine, in
// every language with by-reference parameters: written cases, and programs
// made by a generator whose results are checked against a small model of
// the rules (arguments and operands evaluated left to right; by-reference
// parameters copied in at the call and written back into the caller's
// variables, in parameter order, when the routine returns).
#include <cstdint>
#include <optional>
#include <random>
#include <vector>

#include "ScriptTestUtils.h"
#include "gtest.h"

namespace {

struct Expected {
  const char* Name;
  Integer Value;
};

struct Case {
  const char* Language;
  const char* What;
  const char* Text;
  std::vector<Expected> Values;
};

void RunCases(const std::vector<Case>& Cases) {
  for (const Case& c : Cases) {
    SCOPED_TRACE(String(c.Language) + ": " + c.What);
    LanguageRun r(c.Language);
    ASSERT_TRUE(r.Run(c.Text)) << r.Error();
    for (const Expected& e : c.Values) EXPECT_EQ(VarToStr(r.Get(e.Name)), IntToStr(e.Value)) << e.Name;
  }
}

}  // namespace

// Writes through by-reference parameters made by inner activations of a
// recursive routine reach the caller; so do writes made by calls in the
// arguments of a recursive call, and the values written back are the ones
// the routine returned.
TEST(ScriptByReference, RecursiveCallsWriteBackIntoTheCaller) {
  RunCases({
      {"PascalScript", "counting down", R"(var total: Integer;
procedure Count(n: Integer; var c: Integer);
begin if n > 0 then begin c := c + 1; Count(n - 1, c) end end;
begin total := 0; Count(3, total) end.)",
       {{"total", 3}}},
      {"PascalScript", "written at the deepest call", R"(var v: Integer;
procedure P(n: Integer; var x: Integer);
begin if n > 0 then P(n - 1, x) else x := x + 100 end;
begin v := 5; P(3, v) end.)",
       {{"v", 105}}},
      {"PascalScript", "swap three calls deep", R"(var a, b: Integer;
procedure S(n: Integer; var x, y: Integer);
var t: Integer;
begin if n > 0 then S(n - 1, x, y) else begin t := x; x := y; y := t end end;
begin a := 1; b := 2; S(3, a, b) end.)",
       {{"a", 2}, {"b", 1}}},
      {"PascalScript", "a call in the arguments", R"(var got: Integer;
function Bump(var v: Integer): Integer; begin v := v + 1; Result := v end;
procedure P(n, x: Integer);
begin if n > 0 then begin P(n - 1, Bump(x)); got := x end end;
begin P(1, 10) end.)",
       {{"got", 11}}},
      {"PascalScript", "a parameter passed on by reference", R"(var g, u, v: Integer;
procedure R(n: Integer; var a, b: Integer);
begin if n > 0 then R(n - 1, b, g) else begin a := 100; b := 7 end end;
begin u := 1; v := 2; R(1, u, v) end.)",
       {{"g", 7}, {"u", 1}, {"v", 100}}},
      {"PascalScript", "a recursive function in a general chain", R"(var s: String; k: Integer;
function Digits(n: Integer; var c: Integer): String;
begin c := c + 1; if n > 0 then Result := Digits(n - 1, c)[1] + IntToStr(n) else Result := ' ' end;
begin k := 0; s := Digits(3, k) end.)",
       {{"k", 4}}},

      {"R++Orodiv", "counting down", R"(int total;
void Count(int n, int &c) { if (n > 0) { c = c + 1; Count(n - 1, c); } }
{ total = 0; Count(3, total); })",
       {{"total", 3}}},
      {"R++Orodiv", "swap three calls deep", R"(int a, b;
void S(int n, int &x, int &y) { int t; if (n > 0) S(n - 1, x, y); else { t = x; x = y; y = t; } }
{ a = 1; b = 2; S(3, a, b); })",
       {{"a", 2}, {"b", 1}}},
      {"R++Orodiv", "a call in the arguments", R"(int got;
int Bump(int &v) { v = v + 1; return v; }
void P(int n, int x) { if (n > 0) { P(n - 1, Bump(x)); got = x; } }
{ P(1, 10); })",
       {{"got", 11}}},
      {"R++Orodiv", "a parameter passed on by reference", R"(int g, u, v;
void R(int n, int &a, int &b) { if (n > 0) R(n - 1, b, g); else { a = 100; b = 7; } }
{ u = 1; v = 2; R(1, u, v); })",
       {{"g", 7}, {"u", 1}, {"v", 100}}},

      {"JScript", "counting down", R"(var total = 0;
function Count(n, &c) { if (n > 0) { c = c + 1; Count(n - 1, c); } }
Count(3, total);)",
       {{"total", 3}}},
      {"JScript", "swap three calls deep", R"(var a = 1, b = 2;
function S(n, &x, &y) { var t; if (n > 0) S(n - 1, x, y); else { t = x; x = y; y = t; } }
S(3, a, b);)",
       {{"a", 2}, {"b", 1}}},
      {"JScript", "a call in the arguments", R"(var got;
function Bump(&v) { v = v + 1; return v; }
function P(n, x) { if (n > 0) { P(n - 1, Bump(x)); got = x; } }
P(1, 10);)",
       {{"got", 11}}},
      {"JScript", "a parameter passed on by reference", R"(var g = 0, u = 1, v = 2;
function R(n, &a, &b) { if (n > 0) R(n - 1, b, g); else { a = 100; b = 7; } }
R(1, u, v);)",
       {{"g", 7}, {"u", 1}, {"v", 100}}},

      {"RodidOdazav", "counting down", R"(Dim total As Integer
Sub Count(n, ByRef c)
  If n > 0 Then
    c = c + 1
    Count(n - 1, c)
  End If
End Sub
total = 0
Count(3, total)
)",
       {{"total", 3}}},
      {"RodidOdazav", "swap three calls deep", R"(Dim a As Integer, b As Integer
Sub S(n, ByRef x, ByRef y)
  Dim t
  If n > 0 Then
    S(n - 1, x, y)
  Else
    t = x : x = y : y = t
  End If
End Sub
a = 1 : b = 2
S(3, a, b)
)",
       {{"a", 2}, {"b", 1}}},
      {"RodidOdazav", "a call in the arguments", R"(Dim got
Function Bump(ByRef v)
  v = v + 1
  Return v
End Function
Sub P(n, x)
  If n > 0 Then
    P(n - 1, Bump(x))
    got = x
  End If
End Sub
P(1, 10)
)",
       {{"got", 11}}},
      {"RodidOdazav", "a parameter passed on by reference", R"(Dim g = 0, u = 1, v = 2
Sub R(n, ByRef a, ByRef b)
  If n > 0 Then
    R(n - 1, b, g)
  Else
    a = 100 : b = 7
  End If
End Sub
R(1, u, v)
)",
       {{"g", 7}, {"u", 1}, {"v", 100}}},
  });
}

// An error in an inner activation still gives the outer one its locals
// back, and nothing is written back through the failed call.
TEST(ScriptByReference, FailedRecursiveCallKeepsTheCallersValues) {
  ScriptRun r;
  ASSERT_TRUE(r.Run(R"(var g, seen, after: Integer;
procedure P(n: Integer; var x: Integer);
var mine: Integer;
begin
  mine := n * 10; x := x + 1;
  if n = 0 then RaiseException('deep');
  try P(n - 1, x) except seen := mine end;
  after := x
end;
begin g := 0; P(2, g) end.)"))
      << r.Error();
  // Level 1 caught the failure of level 0 with its own local and its x
  // of 2, which it wrote back into level 2's x and level 2 into g.
  EXPECT_EQ(r.Get("seen"), Variant(10));
  EXPECT_EQ(r.Get("after"), Variant(2));
  EXPECT_EQ(r.Get("g"), Variant(2));
}

// x := F + x, where F changes x: F first, then x, whatever the target's
// type; x := x + F reads x first.
TEST(ScriptByReference, AssignmentSourceCallsChangingTheTarget) {
  struct Typed {
    const char* Type;
    const char* Zero;
  };
  for (const Typed& t : {Typed{"Integer", "0"}, Typed{"Double", "0.0"}, Typed{"Variant", "0"}}) {
    SCOPED_TRACE(t.Type);
    ScriptRun r;
    ASSERT_TRUE(r.Run(String("var x, a, y, z, w, m, k: ") + t.Type + R"(;
function F: Integer; begin x := 5; Result := 2 end;
function Bump(var v: )" + t.Type + R"(): Integer; begin v := v + 10; Result := 3 end;
begin
  x := )" + t.Zero + R"(; x := F + x; a := x;
  x := )" + t.Zero + R"(; y := F + x;
  x := )" + t.Zero + R"(; z := x + F;
  w := 1; w := Bump(w) + w;
  m := 2; m := Bump(m) * m;
  k := 1; k := k + Bump(k);
end.)"))
        << r.Error();
    EXPECT_EQ(r.Get("a").AsInteger(), 7);
    EXPECT_EQ(r.Get("y").AsInteger(), 7);
    EXPECT_EQ(r.Get("z").AsInteger(), 2);
    EXPECT_EQ(r.Get("w").AsInteger(), 14);
    EXPECT_EQ(r.Get("m").AsInteger(), 36);
    EXPECT_EQ(r.Get("k").AsInteger(), 4);
  }
  RunCases({{"R++Orodiv", "int", R"(int x, y;
int F() { x = 5; return 2; }
{ x = 0; x = F() + x; y = 0; y = 3 + y; })",
             {{"x", 7}, {"y", 3}}},
            {"RodidOdazav", "As Integer", R"(Dim x As Integer
Function F()
  x = 5
  Return 2
End Function
x = 0
x = F() * x
)",
             {{"x", 10}}}});
}

namespace {

// Generated programs: a few routines, each with a depth parameter n that
// bounds the recursion, value and by-reference Integer parameters and
// locals; calls only under "if n > 0", always passing n - 1 on. Calls take
// globals, parameters and locals by reference (the same one twice, at
// times), and other calls among their value arguments; assignments mix
// calls with the target they assign (x := F(...) + x). Some calls go
// through the host: a host method of the routine's parameters that calls
// the routine by name and passes its by-reference results on, so that a
// routine is also entered again from the host while it runs.
struct Ref {
  enum TScope { Global, Param, Local } Scope;
  int Index;   // a parameter's index counts n as parameter 0
};

struct Expr {
  enum TKind { Const, Read, Add, Sub, Mul, Call } Kind;
  int64_t Value = 0;
  Ref Var{Ref::Global, 0};
  int Left = -1, Right = -1;   // operands (expression indexes)
  int Callee = -1;
  std::vector<int> Args;   // by-reference arguments are Read expressions
  bool ThroughHost = false;
};

struct Stmt {
  bool IsCall;
  Ref Target;   // an assignment's
  int Source;   // the assigned expression, or the call
};

struct Routine {
  bool IsFunc;
  std::vector<bool> ByRef;   // the parameters after n
  int Locals;
  std::vector<Stmt> Before, Guarded, After;   // Guarded runs when n > 0
  int Result = -1;
};

struct Program {
  static constexpr int Globals = 3;
  std::vector<Expr> Exprs;
  std::vector<Routine> Routines;
  std::vector<Stmt> Main;
};

class Generator {
 public:
  // The calls that go through the host are drawn apart, so that a seed
  // makes the same program whichever way its calls go.
  explicit Generator(uint32_t Seed) : FRandom(Seed), FHostRandom(~Seed) {}

  Program Make() {
    const int routines = Pick(2, 4);
    for (int i = 0; i < routines; ++i) {
      Routine r;
      r.IsFunc = Pick(0, 2) > 0;
      for (int k = Pick(1, 3); k > 0; --k) r.ByRef.push_back(Pick(0, 2) > 0);
      r.Locals = Pick(0, 2);
      P.Routines.push_back(r);
    }
    for (int i = 0; i < routines; ++i) {
      FCurrent = i;
      Routine& r = P.Routines[size_t(i)];
      // Locals start with what the previous call left: each is given a
      // value first, from anything but the locals.
      FNoLocals = true;
      for (int l = 0; l < r.Locals; ++l) r.Before.push_back({false, {Ref::Local, l}, Plain(1)});
      FNoLocals = false;
      for (int k = Pick(0, 1); k > 0; --k) r.Before.push_back(Assignment(false));
      for (int k = Pick(1, 3); k > 0; --k) r.Guarded.push_back(Pick(0, 2) ? CallStatement() : Assignment(true));
      for (int k = Pick(0, 2); k > 0; --k) r.After.push_back(Assignment(false));
      if (r.IsFunc) r.Result = Plain(2);
    }
    FCurrent = -1;
    for (int g = 0; g < Program::Globals; ++g) P.Main.push_back({false, {Ref::Global, g}, Constant(Pick(0, 9))});
    for (int k = Pick(2, 3); k > 0; --k) P.Main.push_back(Pick(0, 1) ? CallStatement() : Assignment(true));
    return std::move(P);
  }

 private:
  int Pick(int Lo, int Hi) { return std::uniform_int_distribution<int>(Lo, Hi)(FRandom); }
  int Add(Expr E) {
    P.Exprs.push_back(std::move(E));
    return int(P.Exprs.size()) - 1;
  }
  int Constant(int64_t V) {
    Expr e{Expr::Const};
    e.Value = V;
    return Add(e);
  }
  int Reading(Ref R) {
    Expr e{Expr::Read};
    e.Var = R;
    return Add(e);
  }
  // A variable the current code may read or assign (not n): a global, a
  // parameter or a local alike; within each, the first is favoured, so
  // that the same one often comes twice.
  Ref Variable() {
    int params = 0, locals = 0;
    if (FCurrent >= 0) {
      params = int(P.Routines[size_t(FCurrent)].ByRef.size());
      locals = FNoLocals ? 0 : P.Routines[size_t(FCurrent)].Locals;
    }
    auto favoured = [this](int n) { return std::min(Pick(0, n - 1), Pick(0, n - 1)); };
    const int scope = Pick(0, 4);
    if (scope >= 3 && locals > 0) return {Ref::Local, favoured(locals)};
    if (scope >= 1 && params > 0) return {Ref::Param, 1 + favoured(params)};
    return {Ref::Global, favoured(Program::Globals)};
  }
  // An expression; Depth limits its size, Calls how deep calls nest.
  int Operand(int Depth, int Calls) {
    const int choice = Pick(0, Depth > 0 ? (Calls > 0 ? 5 : 4) : 2);
    if (choice == 0) return Constant(Pick(0, 3));
    if (choice <= 2) {
      if (FCurrent >= 0 && Pick(0, 3) == 0) return Reading({Ref::Param, 0});
      return Reading(Variable());
    }
    if (choice == 5) {
      if (int f = Function(); f >= 0) return CallOf(f, Calls - 1);
    }
    Expr e{Pick(0, 1) ? Expr::Add : Expr::Sub};
    e.Left = Operand(Depth - 1, Calls);
    e.Right = Operand(Depth - 1, Calls);
    return Add(e);
  }
  int Plain(int Depth) { return Operand(Depth, 0); }
  // A routine of the kind asked for; the running one (a recursive call)
  // half of the time it qualifies.
  int Callee(bool Func) {
    if (FCurrent >= 0 && P.Routines[size_t(FCurrent)].IsFunc == Func && Pick(0, 1)) return FCurrent;
    std::vector<int> f;
    for (size_t i = 0; i < P.Routines.size(); ++i)
      if (P.Routines[i].IsFunc == Func) f.push_back(int(i));
    return f.empty() ? -1 : f[size_t(Pick(0, int(f.size()) - 1))];
  }
  int Function() { return Callee(true); }
  int CallOf(int Callee, int Calls) {
    Expr e{Expr::Call};
    e.Callee = Callee;
    e.ThroughHost = std::uniform_int_distribution<int>(0, 2)(FHostRandom) == 0;
    if (FCurrent >= 0) {
      Expr less{Expr::Sub};
      less.Left = Reading({Ref::Param, 0});
      less.Right = Constant(1);
      e.Args.push_back(Add(less));
    } else {
      e.Args.push_back(Constant(Pick(1, 3)));
    }
    for (bool byRef : P.Routines[size_t(Callee)].ByRef)
      e.Args.push_back(byRef ? Reading(Variable()) : Operand(1, Calls));
    return Add(e);
  }
  Stmt CallStatement() {
    const int proc = Callee(false);
    if (proc < 0) return Assignment(true);
    return {true, {}, CallOf(proc, 1)};
  }
  Stmt Assignment(bool Calls) {
    const Ref target = Variable();
    const int f = Calls ? Function() : -1;
    if (f < 0 || Pick(0, 2) == 0) return {false, target, Operand(2, Calls ? 1 : 0)};
    // The target on one side, a call on the other.
    static constexpr Expr::TKind kinds[] = {Expr::Add, Expr::Add, Expr::Sub, Expr::Mul};
    Expr e{kinds[Pick(0, 3)]};
    const int call = CallOf(f, 1), self = Reading(target);
    const bool callFirst = Pick(0, 2) > 0;
    e.Left = callFirst ? call : self;
    e.Right = callFirst ? self : call;
    return {false, target, Add(e)};
  }

  std::mt19937 FRandom, FHostRandom;
  Program P;
  int FCurrent = -1;
  bool FNoLocals = false;
};

// The rules as a direct interpreter of the generated program.
class Model {
 public:
  explicit Model(const Program& AP) : P(AP) {}
  // The globals at the end, or nothing when a value leaves Integer's range
  // (the program is then not used).
  std::optional<std::vector<int64_t>> Run() {
    try {
      Frame main;
      for (const Stmt& s : P.Main) Exec(main, s);
    } catch (const Overflow&) {
      return std::nullopt;
    }
    return G;
  }

 private:
  struct Overflow {};
  struct Frame {
    std::vector<int64_t> Params, Locals;
    int64_t Result = 0;
  };
  int64_t& At(Frame& F, Ref R) {
    switch (R.Scope) {
      case Ref::Global: return G[size_t(R.Index)];
      case Ref::Param: return F.Params[size_t(R.Index)];
      default: return F.Locals[size_t(R.Index)];
    }
  }
  static int64_t Checked(int64_t V) {
    if (V < INT32_MIN || V > INT32_MAX) throw Overflow();
    return V;
  }
  int64_t Eval(Frame& F, int Index) {
    const Expr& e = P.Exprs[size_t(Index)];
    switch (e.Kind) {
      case Expr::Const: return e.Value;
      case Expr::Read: return At(F, e.Var);
      case Expr::Call: return Call(F, e);
      default: break;
    }
    const int64_t l = Eval(F, e.Left);
    const int64_t r = Eval(F, e.Right);
    return Checked(e.Kind == Expr::Add ? l + r : e.Kind == Expr::Sub ? l - r : l * r);
  }
  int64_t Call(Frame& Caller, const Expr& C) {
    const Routine& r = P.Routines[size_t(C.Callee)];
    Frame f;
    for (int a : C.Args) f.Params.push_back(Eval(Caller, a));
    f.Locals.assign(size_t(r.Locals), 0);
    for (const Stmt& s : r.Before) Exec(f, s);
    if (f.Params[0] > 0)
      for (const Stmt& s : r.Guarded) Exec(f, s);
    for (const Stmt& s : r.After) Exec(f, s);
    if (r.IsFunc) f.Result = Eval(f, r.Result);
    for (size_t k = 0; k < r.ByRef.size(); ++k)
      if (r.ByRef[k]) At(Caller, P.Exprs[size_t(C.Args[k + 1])].Var) = f.Params[k + 1];
    return f.Result;
  }
  void Exec(Frame& F, const Stmt& S) {
    if (S.IsCall) {
      Call(F, P.Exprs[size_t(S.Source)]);
      return;
    }
    const int64_t v = Eval(F, S.Source);
    At(F, S.Target) = v;
  }

  const Program& P;
  std::vector<int64_t> G = std::vector<int64_t>(Program::Globals, 0);
};

// The program's text in one of the languages.
class Writer {
 public:
  Writer(const Program& AP, const String& ALanguage)
      : P(AP), Pascal(ALanguage == "PascalScript"), Basic(ALanguage == "RodidOdazav"), Js(ALanguage == "JScript") {}

  String Text() {
    String t;
    if (Pascal) t += "var g0, g1, g2: Integer;\n";
    else if (Basic) t += "Dim g0 As Integer, g1 As Integer, g2 As Integer\n";
    else if (Js) t += "var g0, g1, g2;\n";
    else t += "int g0, g1, g2;\n";
    for (size_t i = 0; i < P.Routines.size(); ++i) t += RoutineText(int(i));
    if (Pascal) t += "begin\n";
    else if (!Basic && !Js) t += "{\n";
    for (const Stmt& s : P.Main) t += StmtText(s);
    if (Pascal) t += "end.\n";
    else if (!Basic && !Js) t += "}\n";
    return t;
  }

 private:
  String Name(Ref R) const {
    if (R.Scope == Ref::Global) return "g" + IntToStr(R.Index);
    if (R.Scope == Ref::Local) return "l" + IntToStr(R.Index);
    return R.Index == 0 ? String("n") : "p" + IntToStr(R.Index - 1);
  }
  String ExprText(int Index, bool Outer = false) const {
    const Expr& e = P.Exprs[size_t(Index)];
    switch (e.Kind) {
      case Expr::Const: return IntToStr(e.Value);
      case Expr::Read: return Name(e.Var);
      case Expr::Call: {
        String t = (e.ThroughHost ? "H" : "R") + IntToStr(e.Callee) + "(";
        for (size_t k = 0; k < e.Args.size(); ++k) t += (k ? ", " : "") + ExprText(e.Args[k], true);
        return t + ")";
      }
      default: break;
    }
    const char* op = e.Kind == Expr::Add ? " + " : e.Kind == Expr::Sub ? " - " : " * ";
    const String t = ExprText(e.Left) + op + ExprText(e.Right);
    return Outer ? t : "(" + t + ")";
  }
  String Line(const String& S) const {
    String t = String(size_t(FIndent) * 2, ' ') + S;
    return t + (Basic ? "\n" : ";\n");
  }
  String StmtText(const Stmt& S) const {
    if (S.IsCall) return Line(ExprText(S.Source, true));
    return Line(Name(S.Target) + (Pascal ? " := " : " = ") + ExprText(S.Source, true));
  }
  String Params(const Routine& R) const {
    String t;
    auto one = [&](const String& Name, bool ByRef) {
      if (!t.empty()) t += Pascal ? "; " : ", ";
      if (Pascal) t += String(ByRef ? "var " : "") + Name + ": Integer";
      else if (Basic) t += String(ByRef ? "ByRef " : "") + Name + " As Integer";
      else if (Js) t += String(ByRef ? "&" : "") + Name;
      else t += String("int ") + (ByRef ? "&" : "") + Name;
    };
    one("n", false);
    for (size_t k = 0; k < R.ByRef.size(); ++k) one("p" + IntToStr(Integer(k)), R.ByRef[k]);
    return t;
  }
  String RoutineText(int Index) {
    const Routine& r = P.Routines[size_t(Index)];
    const String name = "R" + IntToStr(Index);
    String t;
    if (Pascal) {
      t += String(r.IsFunc ? "function " : "procedure ") + name + "(" + Params(r) + ")" + (r.IsFunc ? ": Integer" : "") +
           ";\n";
      if (r.Locals) t += r.Locals == 1 ? "var l0: Integer;\n" : "var l0, l1: Integer;\n";
      t += "begin\n";
    } else if (Basic) {
      t += String(r.IsFunc ? "Function " : "Sub ") + name + "(" + Params(r) + ")" + (r.IsFunc ? " As Integer" : "") + "\n";
      for (int l = 0; l < r.Locals; ++l) t += "  Dim l" + IntToStr(l) + " As Integer\n";
    } else {
      t += (Js ? String("function ") : String(r.IsFunc ? "int " : "void ")) + name + "(" + Params(r) + ") {\n";
      for (int l = 0; l < r.Locals; ++l) t += Js ? "  var l" + IntToStr(l) + ";\n" : "  int l" + IntToStr(l) + ";\n";
    }
    FIndent = 1;
    for (const Stmt& s : r.Before) t += StmtText(s);
    t += Pascal ? "  if n > 0 then begin\n" : Basic ? "  If n > 0 Then\n" : "  if (n > 0) {\n";
    FIndent = 2;
    for (const Stmt& s : r.Guarded) t += StmtText(s);
    FIndent = 1;
    t += Pascal ? "  end;\n" : Basic ? "  End If\n" : "  }\n";
    for (const Stmt& s : r.After) t += StmtText(s);
    if (r.IsFunc) t += Line((Pascal ? "Result := " : Basic ? "Return " : "return ") + ExprText(r.Result, true));
    FIndent = 0;
    t += Pascal ? "end;\n" : Basic ? (r.IsFunc ? "End Function\n" : "End Sub\n") : "}\n";
    return t;
  }

  const Program& P;
  bool Pascal, Basic, Js;
  int FIndent = 0;
};

// The host methods H0, H1, ... of the routines' parameters: each calls its
// routine R0, R1, ... by name with the arguments it was given and gives its
// by-reference parameters the values the routine left in them.
void AddHostCalls(const Program& P, TfsScript* Script) {
  for (size_t i = 0; i < P.Routines.size(); ++i) {
    const Routine& r = P.Routines[i];
    String params = "n: Integer";
    for (size_t k = 0; k < r.ByRef.size(); ++k)
      params += String("; ") + (r.ByRef[k] ? "var " : "") + "p" + IntToStr(Integer(k)) + ": Integer";
    const String index = IntToStr(Integer(i));
    Script->AddMethodOldStyle(
        String(r.IsFunc ? "function" : "procedure") + " H" + index + "(" + params + ")" + (r.IsFunc ? ": Integer" : ""),
        [Script, index](TObject*, TClass, const String&, Variant& Params) {
          return Script->CallFunctionVarParams("R" + index, Params);
        });
  }
}

}  // namespace

// Generated programs in every language give the globals the model gives.
TEST(ScriptByReference, GeneratedProgramsFollowTheModel) {
  int used = 0;
  for (uint32_t seed = 1; used < 120; ++seed) {
    ASSERT_LT(seed, 1000u) << "too few programs stay in Integer's range";
    const Program p = Generator(seed).Make();
    const std::optional<std::vector<int64_t>> expected = Model(p).Run();
    if (!expected) continue;
    ++used;
    for (const char* language : {"PascalScript", "R++Orodiv", "JScript", "RodidOdazav"}) {
      const String text = Writer(p, language).Text();
      SCOPED_TRACE("seed " + IntToStr(Integer(seed)) + ", " + language + ":\n" + text);
      LanguageRun r(language);
      AddHostCalls(p, r.Script.get());
      ASSERT_TRUE(r.Run(text)) << r.Error();
      for (int g = 0; g < Program::Globals; ++g)
        ASSERT_EQ(VarToStr(r.Get("g" + IntToStr(g))), IntToStr((*expected)[size_t(g)])) << "g" << g;
    }
  }
}
