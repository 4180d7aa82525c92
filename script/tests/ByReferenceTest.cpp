// By-reference parameters and assignments whose source calls a routine, in
// every language with by-reference parameters: written cases, and programs
// made by a generator whose results are checked against a small model of
// the rules (arguments and operands evaluated left to right; by-reference
// parameters copied in at the call and written back into the caller's
// variables, in parameter order, when the routine returns).
#include <cstdint>
#include <memory>
#include <optional>
#include <random>
#include <vector>

#include "GrammarFormsHost.h"
#include "ScriptTestUtils.h"
#include "fs_iclassesrtti.h"
#include "gtest.h"

// The host object h of the generated programs: a property V and an
// indexed property Cell.
class TByRefHost : public TObject {
  TOVANI_CLASS(TByRefHost, TObject)
 public:
  Integer V = 0;
  Integer Cell[4] = {};
  // The string property S and the indexed string property T of the
  // programs of characters.
  String S;
  String T[2];
};
TOVANI_IMPLEMENT_CLASS(TByRefHost, TObject)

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

// A by-reference argument names its place when the call is made: the
// value the routine leaves goes to the element, character or property the
// argument named then, though the routine changed the index or the object,
// and an index that calls a routine runs once. The copy made at the call
// stays: Two(x, x) writes x twice, the later parameter last.
TEST(ScriptByReference, ThePlaceIsFixedAtTheCall) {
  RunCases({
      {"PascalScript", "places of every kind", R"(var A: array[0..1] of Integer; M: array[0..1, 0..1] of Integer;
  B: array[0..1] of Integer; v: Variant; s: String; x: Integer;
  i, calls, v0, v1, m00, m11, a0, a1, b0, b1, n0, n1, s1, s2, twice: Integer;
procedure P(var y: Integer); begin i := 1; y := 5 end;
procedure C(var c: String); begin i := 2; c := 'X' end;
procedure Two(var p, q: Integer); begin p := 3; q := 10 end;
function Ix: Integer; begin calls := calls + 1; Result := i end;
begin
  i := 0; A[0] := 0; A[1] := 0; P(A[i]);
  a0 := A[0]; a1 := A[1];
  i := 0; A[0] := 0; A[1] := 0; P(A[Ix]); Inc(A[Ix], 2);
  b0 := A[0]; b1 := A[1];
  v := VarArrayCreate([0, 1], varVariant); v[0] := 0; v[1] := 0;
  i := 0; P(v[i]); v0 := v[0]; v1 := v[1];
  M[0, 0] := 0; M[1, 1] := 0; i := 0; P(M[i, i]); m00 := M[0, 0]; m11 := M[1, 1];
  B[0] := 0; B[1] := 1; A[0] := 0; A[1] := 0; i := 0; P(A[B[i]]); n0 := A[0]; n1 := A[1];
  s := 'ab'; i := 1; C(s[i]); s1 := Ord(s[1]); s2 := Ord(s[2]);
  x := 0; Two(x, x); twice := x;
end.)",
       {{"a0", 5}, {"a1", 0}, {"calls", 2}, {"b0", 5}, {"b1", 2}, {"v0", 5}, {"v1", 0}, {"m00", 5}, {"m11", 0},
        {"n0", 5}, {"n1", 0}, {"s1", 'X'}, {"s2", 'b'}, {"twice", 10}}},
      {"R++Orodiv", "an element", R"(int A[2], i, a0, a1;
void P(int &x) { i = 1; x = 5; }
{ i = 0; A[0] = 0; A[1] = 0; P(A[i]); a0 = A[0]; a1 = A[1]; })",
       {{"a0", 5}, {"a1", 0}}},
      {"JScript", "an element", R"(var A[2], i, a0, a1;
function P(&x) { i = 1; x = 5; }
i = 0; A[0] = 0; A[1] = 0; P(A[i]); a0 = A[0]; a1 = A[1];)",
       {{"a0", 5}, {"a1", 0}}},
      {"RodidOdazav", "an element", R"(Dim A[2], i, a0, a1
Sub P(ByRef x)
  i = 1
  x = 5
End Sub
i = 0 : A[0] = 0 : A[1] = 0
P(A[i])
a0 = A[0] : a1 = A[1]
)",
       {{"a0", 5}, {"a1", 0}}},
  });
}

// A compound assignment reads its target and writes the result back to the
// same element: its index runs once, and a source that changes the index
// does not move the write.
TEST(ScriptCompoundAssignment, TheTargetIsReadAndWrittenAtOnePlace) {
  RunCases({
      {"R++Orodiv", "an element", R"(int A[2], i, calls, a0, a1;
int Ix() { calls = calls + 1; return i; }
int F() { i = 1; return 5; }
{ i = 0; calls = 0; A[0] = 0; A[1] = 0; A[Ix()] += 5; A[i] += F(); A[Ix()] *= 2; a0 = A[0]; a1 = A[1]; })",
       {{"a0", 10}, {"a1", 0}, {"calls", 2}}},
      {"JScript", "an element", R"(var A[2], i, calls, a0, a1;
function Ix() { calls = calls + 1; return i; }
function F() { i = 1; return 5; }
i = 0; calls = 0; A[0] = 0; A[1] = 0; A[Ix()] += 5; A[i] += F(); A[Ix()] *= 2; a0 = A[0]; a1 = A[1];)",
       {{"a0", 10}, {"a1", 0}, {"calls", 2}}},
      {"RodidOdazav", "an element", R"(Dim A[2], i, calls, a0, a1
Function Ix()
  calls = calls + 1
  Return i
End Function
Function F()
  i = 1
  Return 5
End Function
i = 0 : calls = 0 : A[0] = 0 : A[1] = 0
A[Ix()] += 5
A[i] += F()
A[Ix()] *= 2
a0 = A[0] : a1 = A[1]
)",
       {{"a0", 10}, {"a1", 0}, {"calls", 2}}},
      // Plain indexes and sources keep the direct path.
      {"JScript", "plain", R"(var A[3], k, s;
for (k = 0; k < 3; k++) A[k] = k; for (k = 0; k < 3; k++) A[k] += k * 10; s = A[0] + A[1] + A[2];)",
       {{"s", 33}}},
  });
  // A source that frees the object whose member is the target ends in the
  // script's error instead of writing to what is gone.
  fsRegisterClassesRTTI();
  struct Unregister {
    ~Unregister() { fsUnregisterRTTIModule(&TfsClassesFunctions::CreateModule); }
  } unregister;
  LanguageRun r("JScript");
  try {
    r.Run("var L, i; function F() { L.Free(); return \"b\"; }\n"
          "L = TStringList.Create(); L.Add(\"a\"); i = 0; L.Strings[i] += F();");
    ADD_FAILURE() << "no error";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), "对象已经被释放");
  }
}

// The same for the members of host objects (a property of the object an
// element holds, an indexed property) and for a host routine that calls
// the script routine back by name with the place's value.
TEST(ScriptByReference, HostPlacesAreFixedAtTheCall) {
  fsRegisterClassesRTTI();
  struct Unregister {
    ~Unregister() { fsUnregisterRTTIModule(&TfsClassesFunctions::CreateModule); }
  } unregister;
  ScriptRun r;
  r.Script->AddMethodOldStyle("procedure H(var x: Integer)",
                              [&r](TObject*, TClass, const String&, Variant& Params) {
                                return r.Script->CallFunctionVarParams("P", Params);
                              });
  ASSERT_TRUE(r.Run(R"(var X: array[0..1] of TfsXMLItem; L: TStringList; A: array[0..1] of Integer;
  i, calls, d0, d1, h0, h1: Integer; l0, l1: String;
procedure P(var y: Integer); begin i := 1; y := 5 end;
procedure S(var t: String); begin i := 1; t := 'X' end;
function Ix: Integer; begin calls := calls + 1; Result := i end;
begin
  X[0] := TfsXMLItem.Create; X[1] := TfsXMLItem.Create; X[0].Data := 0; X[1].Data := 0;
  i := 0; P(X[i].Data); d0 := X[0].Data; d1 := X[1].Data;
  L := TStringList.Create; L.Add('a'); L.Add('b');
  i := 0; calls := 0; S(L.Strings[Ix]); l0 := L.Strings[0]; l1 := L.Strings[1];
  A[0] := 0; A[1] := 0; i := 0; H(A[i]); h0 := A[0]; h1 := A[1];
  L.Free; X[0].Free; X[1].Free
end.)"))
      << r.Error();
  EXPECT_EQ(r.Get("d0"), Variant(5));
  EXPECT_EQ(r.Get("d1"), Variant(0));
  EXPECT_EQ(r.Get("l0"), Variant("X"));
  EXPECT_EQ(r.Get("l1"), Variant("b"));
  EXPECT_EQ(r.Get("calls"), Variant(1));
  EXPECT_EQ(r.Get("h0"), Variant(5));
  EXPECT_EQ(r.Get("h1"), Variant(0));
}

// A character of a string that is not a string variable of its own (a
// Variant, a property, a list's item, an element of an array of strings) is
// the place of its string plus the position: the routine's own change to
// the string stays, and the character goes into the string as it is when
// it is written, at the place the string had at the call, not into the
// object a member the chain went through acts on by then (another list,
// another element, a list made and freed meanwhile). The same for the
// target of a compound assignment, a host method's by-reference parameter
// and an index that calls a routine.
TEST(ScriptByReference, ACharacterIsWrittenIntoItsStringAsItIsThen) {
  fsRegisterClassesRTTI();
  struct Unregister {
    ~Unregister() { fsUnregisterRTTIModule(&TfsClassesFunctions::CreateModule); }
  } unregister;
  struct StringCase {
    const char* Language;
    const char* Text;
    std::vector<std::pair<const char*, const char*>> Values;
  };
  const StringCase cases[] = {
      {"PascalScript", R"(var v: Variant; L1, L2, L3: TStringList; SA: array[1..2] of String; i: Integer;
  t, r1, r2, r3, r4, r5, r6, r7: String;
procedure P(var c: String); begin v := 'xyz'; c := 'Q' end;
procedure Q(var c: String); begin t := L2.CommaText; c := 'Q' end;
procedure S(var c: String); begin t := SA[2]; c := 'Q' end;
procedure M(var c: String);
begin L3 := TStringList.Create; L3.Add('zz'); t := L3[0]; L3.Free; c := 'Q' end;
procedure N(var c: String); begin L1.CommaText := 'xyz'; c := 'Q' end;
function Ix: Integer; begin t := SA[2]; Result := 2 end;
begin
  v := 'abc'; P(v[1]); r1 := v;
  L1 := TStringList.Create; L2 := TStringList.Create; L1.CommaText := 'abc'; L2.CommaText := 'def';
  Q(L1.CommaText[1]); r2 := L1.CommaText + '/' + L2.CommaText;
  SA[1] := 'abc'; SA[2] := 'def'; S(SA[1][1]); r3 := SA[1] + '/' + SA[2];
  L1.Clear; L1.Add('abc'); M(L1[0][1]); r4 := L1[0];
  L1.CommaText := 'abc'; N(L1.CommaText[2]); r5 := L1.CommaText;
  SA[1] := 'abc'; SA[2] := 'def'; SA[1][Ix] := 'Q'; r6 := SA[1] + '/' + SA[2];
  L1.CommaText := 'abc'; i := 3; H(L1.CommaText[i]); r7 := L1.CommaText + '/' + L2.CommaText;
  L1.Free; L2.Free
end.)",
       {{"r1", "Qyz"}, {"r2", "Qbc/def"}, {"r3", "Qbc/def"}, {"r4", "Qbc"}, {"r5", "xQz"}, {"r6", "aQc/def"},
        {"r7", "abQ/def"}}},
      {"JScript", R"(var s, SA[3], L1, L2, t, r1, r2, r3, r4;
function P(&c) { s = "xyz"; c = "Q"; }
function F() { s = "xyz"; return "w"; }
function G() { SA[1] = "xyz"; t = SA[2]; return "w"; }
function K() { t = L2.CommaText; return "w"; }
s = "abc"; P(s[1]); r1 = s;
s = "abc"; s[1] += F(); r2 = s;
SA[1] = "abc"; SA[2] = "def"; SA[1][1] += G(); r3 = SA[1] + "/" + SA[2];
L1 = TStringList.Create(); L2 = TStringList.Create(); L1.CommaText = "abc"; L2.CommaText = "def";
L1.CommaText[2] += K(); r4 = L1.CommaText + "/" + L2.CommaText;
L1.Free(); L2.Free();)",
       {{"r1", "Qyz"}, {"r2", "ayz"}, {"r3", "ayz/def"}, {"r4", "abc/def"}}},
      {"R++Orodiv", R"(variant s; string r1, r2;
void P(variant &c) { s = "xyz"; c = "Q"; }
variant F() { s = "xyz"; return "w"; }
{ s = "abc"; P(s[1]); r1 = s; s = "abc"; s[2] += F(); r2 = s; })",
       {{"r1", "Qyz"}, {"r2", "xbz"}}},
      {"RodidOdazav", R"(Dim s, r1, r2
Sub P(ByRef c)
  s = "xyz"
  c = "Q"
End Sub
Function F()
  s = "xyz"
  Return "w"
End Function
s = "abc"
P(s[1])
r1 = s
s = "abc"
s[3] += F()
r2 = s
)",
       {{"r1", "Qyz"}, {"r2", "xyc"}}},
  };
  for (const StringCase& c : cases) {
    SCOPED_TRACE(c.Language);
    LanguageRun r(c.Language);
    // A host method whose by-reference parameter the script's routine Q
    // sets (through the host, by name).
    r.Script->AddMethodOldStyle("procedure H(var c: String)", [&r](TObject*, TClass, const String&, Variant& Params) {
      return r.Script->CallFunctionVarParams("Q", Params);
    });
    ASSERT_TRUE(r.Run(c.Text)) << r.Error();
    for (const auto& [name, value] : c.Values) EXPECT_EQ(VarToStr(r.Get(name)), value) << name;
  }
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
// routine is also entered again from the host while it runs. Places other
// than variables are read, assigned and passed by reference alike: the
// elements of a global array a[0..3], the cells of a host object's indexed
// property h.Cell[0..3] and its property h.V. Their indexes are constants,
// the global k, or calls Ix(c), which give k and set it to c; routines set
// k too, so a place passed by reference names another element after the
// call than at it.
struct Ref {
  enum TScope { Global, Param, Local, Element, Cell, Prop, Key } Scope;
  int Index;   // a parameter's index counts n as parameter 0; an element's or a cell's index expression
};

struct Expr {
  enum TKind { Const, Read, Add, Sub, Mul, Call, Ix } Kind;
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
  char Op = 0;  // a compound assignment's operator ('+', '-', '*'), 0 for a plain one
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
  static constexpr int Cells = 4;   // of the array a and of h.Cell
  std::vector<Expr> Exprs;
  std::vector<Routine> Routines;
  std::vector<Stmt> Main;
};

class Generator {
 public:
  // The calls that go through the host are drawn apart, so that a seed
  // makes the same program whichever way its calls go.
  // With Compound, some assignments are compound (target += source),
  // which PascalScript does not have.
  explicit Generator(uint32_t Seed, bool Compound = false)
      : FRandom(Seed), FHostRandom(~Seed), FCompound(Compound) {}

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
      for (int k = Pick(1, 3); k > 0; --k) {
        if (Pick(0, 3) == 0) r.Guarded.push_back(KeyStatement());
        r.Guarded.push_back(Pick(0, 2) ? CallStatement() : Assignment(true));
      }
      for (int k = Pick(0, 2); k > 0; --k) r.After.push_back(Assignment(false));
      if (r.IsFunc) r.Result = Plain(2);
    }
    FCurrent = -1;
    for (int g = 0; g < Program::Globals; ++g) P.Main.push_back({false, {Ref::Global, g}, Constant(Pick(0, 9))});
    P.Main.push_back({false, {Ref::Key, 0}, Constant(Pick(0, Program::Cells - 1))});
    for (int j = 0; j < Program::Cells; ++j) P.Main.push_back({false, {Ref::Element, Constant(j)}, Constant(Pick(0, 9))});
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
    switch (Pick(0, 7)) {
      case 0: return {Ref::Element, Index()};
      case 1: return {Ref::Cell, Index()};
      case 2: return {Ref::Prop, 0};
      default: break;
    }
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
  // An index: a constant, k, or a call of Ix.
  int Index() {
    switch (Pick(0, 2)) {
      case 0: return Constant(Pick(0, Program::Cells - 1));
      case 1: return Reading({Ref::Key, 0});
      default: {
        Expr e{Expr::Ix};
        e.Value = Pick(0, Program::Cells - 1);
        return Add(e);
      }
    }
  }
  Stmt KeyStatement() { return {false, {Ref::Key, 0}, Constant(Pick(0, Program::Cells - 1))}; }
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
    if (FCompound && Pick(0, 2) == 0) return {false, target, Operand(2, Calls ? 1 : 0), "+-*"[Pick(0, 2)]};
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
  bool FCompound;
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
  // The globals, then k, the elements of a, the cells of h and h.V.
  std::optional<std::vector<int64_t>> Run() {
    try {
      Frame main;
      for (const Stmt& s : P.Main) Exec(main, s);
    } catch (const Overflow&) {
      return std::nullopt;
    }
    std::vector<int64_t> all = G;
    all.push_back(K);
    all.insert(all.end(), A.begin(), A.end());
    all.insert(all.end(), Cl.begin(), Cl.end());
    all.push_back(V);
    return all;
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
      // The index is evaluated where the place is.
      case Ref::Element: return A[size_t(Eval(F, R.Index))];
      case Ref::Cell: return Cl[size_t(Eval(F, R.Index))];
      case Ref::Prop: return V;
      case Ref::Key: return K;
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
      case Expr::Ix: {
        const int64_t k = K;
        K = e.Value;
        return k;
      }
      default: break;
    }
    const int64_t l = Eval(F, e.Left);
    const int64_t r = Eval(F, e.Right);
    return Checked(e.Kind == Expr::Add ? l + r : e.Kind == Expr::Sub ? l - r : l * r);
  }
  int64_t Call(Frame& Caller, const Expr& C) {
    const Routine& r = P.Routines[size_t(C.Callee)];
    Frame f;
    // A by-reference argument's place is fixed when it is evaluated.
    std::vector<int64_t*> places(C.Args.size(), nullptr);
    for (size_t k = 0; k < C.Args.size(); ++k) {
      if (k > 0 && r.ByRef[k - 1]) {
        places[k] = &At(Caller, P.Exprs[size_t(C.Args[k])].Var);
        f.Params.push_back(*places[k]);
      } else {
        f.Params.push_back(Eval(Caller, C.Args[k]));
      }
    }
    f.Locals.assign(size_t(r.Locals), 0);
    for (const Stmt& s : r.Before) Exec(f, s);
    if (f.Params[0] > 0)
      for (const Stmt& s : r.Guarded) Exec(f, s);
    for (const Stmt& s : r.After) Exec(f, s);
    if (r.IsFunc) f.Result = Eval(f, r.Result);
    for (size_t k = 0; k < r.ByRef.size(); ++k)
      if (r.ByRef[k]) *places[k + 1] = f.Params[k + 1];
    return f.Result;
  }
  void Exec(Frame& F, const Stmt& S) {
    if (S.IsCall) {
      Call(F, P.Exprs[size_t(S.Source)]);
      return;
    }
    if (S.Op) {
      // The target's place (its index evaluated) and value first, then
      // the source; the result goes to that place.
      int64_t& place = At(F, S.Target);
      const int64_t old = place;
      const int64_t v = Eval(F, S.Source);
      place = Checked(S.Op == '+' ? old + v : S.Op == '-' ? old - v : old * v);
      return;
    }
    const int64_t v = Eval(F, S.Source);
    At(F, S.Target) = v;
  }

  const Program& P;
  std::vector<int64_t> G = std::vector<int64_t>(Program::Globals, 0);
  std::vector<int64_t> A = std::vector<int64_t>(Program::Cells, 0), Cl = A;
  int64_t V = 0, K = 0;
};

// The program's text in one of the languages.
class Writer {
 public:
  Writer(const Program& AP, const String& ALanguage)
      : P(AP), Pascal(ALanguage == "PascalScript"), Basic(ALanguage == "RodidOdazav"), Js(ALanguage == "JScript") {}

  String Text() {
    String t;
    if (Pascal) t += "var g0, g1, g2, k: Integer; a: array[0..3] of Integer;\n";
    else if (Basic) t += "Dim g0 As Integer, g1 As Integer, g2 As Integer, k As Integer\nDim a[4]\n";
    else if (Js) t += "var g0, g1, g2, k;\nvar a[4];\n";
    else t += "int g0, g1, g2, k, a[4];\n";
    if (Pascal) t += "function Ix(c: Integer): Integer; begin Result := k; k := c end;\n";
    else if (Basic) t += "Function Ix(c)\n  Dim r\n  r = k\n  k = c\n  Return r\nEnd Function\n";
    else if (Js) t += "function Ix(c) { var r; r = k; k = c; return r; }\n";
    else t += "int Ix(int c) { int r; r = k; k = c; return r; }\n";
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
    if (R.Scope == Ref::Element) return "a[" + ExprText(R.Index, true) + "]";
    if (R.Scope == Ref::Cell) return "h.Cell[" + ExprText(R.Index, true) + "]";
    if (R.Scope == Ref::Prop) return "h.V";
    if (R.Scope == Ref::Key) return "k";
    return R.Index == 0 ? String("n") : "p" + IntToStr(R.Index - 1);
  }
  String ExprText(int Index, bool Outer = false) const {
    const Expr& e = P.Exprs[size_t(Index)];
    switch (e.Kind) {
      case Expr::Const: return IntToStr(e.Value);
      case Expr::Read: return Name(e.Var);
      case Expr::Ix: return "Ix(" + IntToStr(e.Value) + ")";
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
    if (S.Op) return Line(Name(S.Target) + " " + S.Op + "= " + ExprText(S.Source, true));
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

void AddHost(TfsScript* Script, TByRefHost* Host) {
  TfsClassVariable* c = Script->AddClass(TByRefHost::StaticClass(), "");
  c->AddProperty(
      "V", "Integer",
      [](TObject* Instance, TClass, const String&) { return Variant(static_cast<TByRefHost*>(Instance)->V); },
      [](TObject* Instance, TClass, const String&, const Variant& Value) {
        static_cast<TByRefHost*>(Instance)->V = Value.AsInteger();
      });
  c->AddIndexProperty("Cell", "Integer", "Integer",
                      [](TObject* Instance, TClass, const String& Name, TfsMethodHelper* Caller) -> Variant {
                        auto* host = static_cast<TByRefHost*>(Instance);
                        const Integer i = Caller->ParamValue(0).AsInteger();
                        if (i < 0 || i >= Program::Cells) throw EfsScriptError("Cell " + IntToStr(i));
                        if (Name == "CELL.SET") {
                          host->Cell[i] = Caller->ParamValue(1).AsInteger();
                          return Variant();
                        }
                        return Variant(host->Cell[i]);
                      });
  c->AddProperty(
      "S", "String",
      [](TObject* Instance, TClass, const String&) { return Variant(static_cast<TByRefHost*>(Instance)->S); },
      [](TObject* Instance, TClass, const String&, const Variant& Value) {
        static_cast<TByRefHost*>(Instance)->S = VarToStr(Value);
      });
  c->AddIndexProperty("T", "Integer", "String",
                      [](TObject* Instance, TClass, const String& Name, TfsMethodHelper* Caller) -> Variant {
                        auto* host = static_cast<TByRefHost*>(Instance);
                        const Integer i = Caller->ParamValue(0).AsInteger();
                        if (i < 0 || i >= 2) throw EfsScriptError("T " + IntToStr(i));
                        if (Name == "T.SET") {
                          host->T[i] = VarToStr(Caller->ParamValue(1));
                          return Variant();
                        }
                        return Variant(host->T[i]);
                      });
  Script->AddObject("h", Host);
}


// Generated programs of characters: routines with a depth parameter n and
// String parameters, by value and by reference, that hold one character
// each. Characters of every kind of string are read, assigned, passed by
// reference (to script routines and, through the host, to host methods)
// and, in the languages that have them, are the targets of compound
// assignments whose source calls a routine: a typed string variable (a
// Variant one in the languages without types), a Variant, the elements of
// an array of strings sa[0..1], the items of two lists L[0..1] and M[0..1],
// the cells of a host object's indexed property h.T[0..1], its property
// h.S, and the CommaText of two lists C and D of one item. Their indexes
// and positions are constants, k (plus one) or calls of Ix, which give k
// and set it; routines replace whole strings, read other strings of the
// same kind (so that a member the chain of a place went through acts on
// another object or index by the write) and make and free a list of their
// own. A by-reference parameter may be passed on by reference.
struct StrRef {
  enum TKind { Typed, Var, Elem, Item, ItemM, Cell, Prop, CommaC, CommaD, Param } Kind;
  int Index = -1;   // Elem, Item, ItemM, Cell: the index expression; Param: the parameter (1 after n)
};

struct CharRef {
  StrRef Str;
  int Pos;   // the position expression
};

struct CExpr {
  // Int, Key, Ix, KeyPlus1 and IxPlus1 give integers; the others a text
  // (one character, or a whole string for Word and ReadStr).
  enum TKind { Int, Key, Ix, KeyPlus1, IxPlus1, Letter, Word, ReadStr, ReadChar, ReadParam, Call } Kind;
  int Value = 0;   // Int, Ix, IxPlus1: the constant; Letter, Word: which
  StrRef Str{StrRef::Typed};
  CharRef Char{{StrRef::Typed}, -1};
  int Callee = -1;
  std::vector<int> Args;   // n's, then one per parameter; by-reference ones are ReadChar or ReadParam
  bool ThroughHost = false;
};

struct CStmt {
  enum TKind { SetKey, AssignStr, AssignChar, AssignParam, CallStmt, Compound, Fresh } Kind;
  StrRef Str{StrRef::Typed};   // AssignStr's target; AssignParam's parameter
  CharRef Char{{StrRef::Typed}, -1};   // AssignChar's and Compound's target
  int Source = -1;   // the assigned expression, the call; SetKey: the value
};

struct CRoutine {
  bool IsFunc;
  std::vector<bool> ByRef;   // the parameters after n
  std::vector<CStmt> Before, Guarded, After;
  int Result = -1;
};

struct CharProgram {
  static constexpr const char* Words[] = {"nop", "qrs", "tuv", "wxy", "zab"};
  std::vector<CExpr> Exprs;
  std::vector<CRoutine> Routines;
  std::vector<CStmt> Main;
  // What a language needs: characters of indexed strings (Chained) cannot
  // be written in R++Orodiv, whose a[i][j] is one index of two dimensions;
  // PascalScript has no compound assignments.
  bool Chained = false, Compound = false;
};

class CharGenerator {
 public:
  CharGenerator(uint32_t Seed, bool Compound, bool Chained)
      : FRandom(Seed), FHostRandom(~Seed), FCompound(Compound), FChained(Chained) {}

  CharProgram Make() {
    P.Compound = FCompound;
    P.Chained = FChained;
    const int routines = Pick(2, 3);
    for (int i = 0; i < routines; ++i) {
      CRoutine r;
      r.IsFunc = Pick(0, 2) == 0;
      for (int k = Pick(1, 2); k > 0; --k) r.ByRef.push_back(Pick(0, 3) > 0);
      P.Routines.push_back(r);
    }
    // A function for the compound assignments' sources.
    if (FCompound) P.Routines[0].IsFunc = true;
    for (int i = 0; i < routines; ++i) {
      FCurrent = i;
      CRoutine& r = P.Routines[size_t(i)];
      for (int k = Pick(0, 1); k > 0; --k) r.Before.push_back(Statement(false));
      for (int k = Pick(1, 3); k > 0; --k) r.Guarded.push_back(Statement(true));
      for (int k = Pick(0, 2); k > 0; --k) r.After.push_back(Statement(false));
      if (r.IsFunc) r.Result = CharValue(0);
    }
    FCurrent = -1;
    for (int k = Pick(2, 4); k > 0; --k) P.Main.push_back(Statement(true));
    return std::move(P);
  }

 private:
  int Pick(int Lo, int Hi) { return std::uniform_int_distribution<int>(Lo, Hi)(FRandom); }
  int Add(CExpr E) {
    P.Exprs.push_back(std::move(E));
    return int(P.Exprs.size()) - 1;
  }
  int Simple(CExpr::TKind Kind, int Value = 0) {
    CExpr e{Kind};
    e.Value = Value;
    return Add(e);
  }
  // An index 0..1, a position 1..3. An element of sa is indexed by a
  // constant or k: in the languages without types its character is bound
  // when first evaluated, which evaluates the chain before it once more.
  int Index(bool Calls = true) {
    switch (Pick(0, Calls ? 2 : 1)) {
      case 0: return Simple(CExpr::Int, Pick(0, 1));
      case 1: return Simple(CExpr::Key);
      default: return Simple(CExpr::Ix, Pick(0, 1));
    }
  }
  int Position() {
    switch (Pick(0, 2)) {
      case 0: return Simple(CExpr::Int, Pick(1, 3));
      case 1: return Simple(CExpr::KeyPlus1);
      default: return Simple(CExpr::IxPlus1, Pick(0, 1));
    }
  }
  StrRef String(bool ForCharacter) {
    for (;;) {
      const auto kind = StrRef::TKind(Pick(StrRef::Typed, StrRef::CommaD));
      const bool indexed = kind == StrRef::Elem || kind == StrRef::Item || kind == StrRef::ItemM || kind == StrRef::Cell;
      if (ForCharacter && indexed && !FChained) continue;
      return {kind, indexed ? Index(kind != StrRef::Elem) : -1};
    }
  }
  CharRef Character() {
    StrRef s = String(true);
    return {s, Position()};
  }
  int Params() const { return FCurrent >= 0 ? int(P.Routines[size_t(FCurrent)].ByRef.size()) : 0; }
  // A one-character text.
  int CharValue(int Calls) {
    const int choice = Pick(0, Calls > 0 ? 4 : 3);
    if (choice == 0) return Simple(CExpr::Letter, Pick(0, 25));
    if (choice == 1 && Params() > 0) {
      CExpr e{CExpr::ReadParam};
      e.Value = 1 + Pick(0, Params() - 1);
      return Add(e);
    }
    if (choice == 4) {
      if (const int f = Callee(true); f >= 0) return CallOf(f, Calls - 1);
    }
    CExpr e{CExpr::ReadChar};
    e.Char = Character();
    return Add(e);
  }
  int Callee(bool Func) {
    if (FCurrent >= 0 && P.Routines[size_t(FCurrent)].IsFunc == Func && Pick(0, 1)) return FCurrent;
    std::vector<int> f;
    for (size_t i = 0; i < P.Routines.size(); ++i)
      if (P.Routines[i].IsFunc == Func) f.push_back(int(i));
    return f.empty() ? -1 : f[size_t(Pick(0, int(f.size()) - 1))];
  }
  int CallOf(int Callee, int Calls) {
    CExpr e{CExpr::Call};
    e.Callee = Callee;
    e.ThroughHost = std::uniform_int_distribution<int>(0, 2)(FHostRandom) == 0;
    // n - 1 inside a routine, 1..2 in the main block: the model reads it as
    // an integer expression of its own.
    e.Args.push_back(FCurrent >= 0 ? Simple(CExpr::Int, -1) : Simple(CExpr::Int, Pick(1, 2)));
    for (bool byRef : P.Routines[size_t(Callee)].ByRef) {
      if (byRef && Params() > 0 && Pick(0, 3) == 0) {
        CExpr pass{CExpr::ReadParam};
        pass.Value = 1 + Pick(0, Params() - 1);
        e.Args.push_back(Add(pass));
      } else if (byRef) {
        CExpr c{CExpr::ReadChar};
        c.Char = Character();
        e.Args.push_back(Add(c));
      } else {
        e.Args.push_back(CharValue(Calls));
      }
    }
    return Add(e);
  }
  CStmt Statement(bool Calls) {
    for (;;) {
      switch (Pick(0, 9)) {
        case 0: return {CStmt::SetKey, {}, {}, Pick(0, 1)};
        case 1: {
          CStmt s{CStmt::AssignStr, String(false)};
          if (Pick(0, 1)) {
            s.Source = Simple(CExpr::Word, Pick(0, 4));
          } else {
            CExpr e{CExpr::ReadStr};
            e.Str = String(false);
            s.Source = Add(e);
          }
          return s;
        }
        case 2:
        case 3: {
          CStmt s{CStmt::AssignChar};
          s.Source = CharValue(Calls ? 1 : 0);
          s.Char = Character();
          return s;
        }
        case 4:
          if (Params() == 0) continue;
          return {CStmt::AssignParam, {StrRef::Param, 1 + Pick(0, Params() - 1)}, {}, CharValue(Calls ? 1 : 0)};
        case 5:
          if (!FCompound || !Calls) continue;
          {
            CStmt s{CStmt::Compound};
            s.Char = Character();
            s.Source = CallOf(0, 0);
            return s;
          }
        case 6:
          if (Pick(0, 2)) continue;
          return {CStmt::Fresh};
        default: {
          if (!Calls) continue;
          const int proc = Callee(Pick(0, 3) == 0);
          if (proc < 0) continue;
          return {CStmt::CallStmt, {}, {}, CallOf(proc, 1)};
        }
      }
    }
  }

  std::mt19937 FRandom, FHostRandom;
  bool FCompound, FChained;
  CharProgram P;
  int FCurrent = -1;
};

// The strings of a program of characters, as the model and the test read
// them: ts, vs, sa[0..1], L[0..1], M[0..1], h.S, h.T[0..1], C's and D's
// items, k.
struct CharState {
  std::string Ts = "abc", Vs = "def", Sa[2] = {"ghi", "jkl"}, L[2] = {"mno", "pqr"}, M[2] = {"stu", "vwx"},
              S = "yza", T[2] = {"bcd", "efg"}, C = "hij", D = "klm";
  int K = 0;
  std::vector<std::string> All() const {
    return {Ts, Vs, Sa[0], Sa[1], L[0], L[1], M[0], M[1], S, T[0], T[1], C, D, std::to_string(K)};
  }
};

// The rules for characters: a character's place is its string's place
// (the variable, the element, the item, the property) and its position,
// both evaluated where the character is; the value written there replaces
// that character of the string as the string is at the write.
class CharModel {
 public:
  explicit CharModel(const CharProgram& AP) : P(AP) {}
  std::vector<std::string> Run() {
    Frame main;
    for (const CStmt& s : P.Main) Exec(main, s);
    return St.All();
  }
  CharState St;

 private:
  struct Frame {
    int N = 0;
    std::vector<std::string> Params;   // index 0 unused (n)
  };
  struct Place {
    std::string* Str;
    int Pos;
  };
  int Int(Frame& F, int Index) {
    const CExpr& e = P.Exprs[size_t(Index)];
    switch (e.Kind) {
      case CExpr::Int: return e.Value < 0 ? F.N - 1 : e.Value;
      case CExpr::Key: return St.K;
      case CExpr::KeyPlus1: return St.K + 1;
      default: {
        const int k = St.K;
        St.K = e.Value;
        return e.Kind == CExpr::IxPlus1 ? k + 1 : k;
      }
    }
  }
  std::string* StrAt(Frame& F, const StrRef& R) {
    switch (R.Kind) {
      case StrRef::Typed: return &St.Ts;
      case StrRef::Var: return &St.Vs;
      case StrRef::Elem: return &St.Sa[Int(F, R.Index)];
      case StrRef::Item: return &St.L[Int(F, R.Index)];
      case StrRef::ItemM: return &St.M[Int(F, R.Index)];
      case StrRef::Cell: return &St.T[Int(F, R.Index)];
      case StrRef::Prop: return &St.S;
      case StrRef::CommaC: return &St.C;
      case StrRef::CommaD: return &St.D;
      default: return &F.Params[size_t(R.Index)];
    }
  }
  Place CharAt(Frame& F, const CharRef& R) {
    std::string* s = StrAt(F, R.Str);
    return {s, Int(F, R.Pos)};
  }
  static std::string Read(const Place& At) { return At.Str->substr(size_t(At.Pos - 1), 1); }
  static void Write(const Place& At, const std::string& V) {
    if (!V.empty()) (*At.Str)[size_t(At.Pos - 1)] = V[0];
  }
  std::string Text(Frame& F, int Index) {
    const CExpr& e = P.Exprs[size_t(Index)];
    switch (e.Kind) {
      case CExpr::Letter: return std::string(1, char('A' + e.Value));
      case CExpr::Word: return CharProgram::Words[e.Value];
      case CExpr::ReadStr: return *StrAt(F, e.Str);
      case CExpr::ReadChar: return Read(CharAt(F, e.Char));
      case CExpr::ReadParam: return F.Params[size_t(e.Value)];
      default: return Call(F, e);
    }
  }
  std::string Call(Frame& Caller, const CExpr& C) {
    const CRoutine& r = P.Routines[size_t(C.Callee)];
    Frame f;
    f.N = Int(Caller, C.Args[0]);
    f.Params.emplace_back();
    // By-reference arguments fix their places when they are evaluated.
    std::vector<std::optional<Place>> chars(C.Args.size());
    std::vector<std::string*> vars(C.Args.size(), nullptr);
    for (size_t k = 1; k < C.Args.size(); ++k) {
      const CExpr& a = P.Exprs[size_t(C.Args[k])];
      if (r.ByRef[k - 1] && a.Kind == CExpr::ReadChar) {
        chars[k] = CharAt(Caller, a.Char);
        f.Params.push_back(Read(*chars[k]));
      } else if (r.ByRef[k - 1]) {
        vars[k] = &Caller.Params[size_t(a.Value)];
        f.Params.push_back(*vars[k]);
      } else {
        f.Params.push_back(Text(Caller, C.Args[k]));
      }
    }
    for (const CStmt& s : r.Before) Exec(f, s);
    if (f.N > 0)
      for (const CStmt& s : r.Guarded) Exec(f, s);
    for (const CStmt& s : r.After) Exec(f, s);
    const std::string result = r.IsFunc ? Text(f, r.Result) : std::string();
    for (size_t k = 1; k < C.Args.size(); ++k) {
      if (chars[k]) Write(*chars[k], f.Params[k]);
      else if (vars[k]) *vars[k] = f.Params[k];
    }
    return result;
  }
  void Exec(Frame& F, const CStmt& S) {
    switch (S.Kind) {
      case CStmt::SetKey: St.K = S.Source; break;
      case CStmt::AssignStr: {
        const std::string v = Text(F, S.Source);
        *StrAt(F, S.Str) = v;
        break;
      }
      case CStmt::AssignChar: {
        const std::string v = Text(F, S.Source);
        Write(CharAt(F, S.Char), v);
        break;
      }
      case CStmt::AssignParam: F.Params[size_t(S.Str.Index)] = Text(F, S.Source); break;
      case CStmt::CallStmt: Call(F, P.Exprs[size_t(S.Source)]); break;
      case CStmt::Compound: {
        const Place at = CharAt(F, S.Char);
        const std::string old = Read(at);
        Write(at, old + Text(F, S.Source));
        break;
      }
      case CStmt::Fresh: break;
    }
  }

  const CharProgram& P;
};

// A program of characters in one of the languages.
class CharWriter {
 public:
  CharWriter(const CharProgram& AP, const String& ALanguage)
      : P(AP), Pascal(ALanguage == "PascalScript"), Basic(ALanguage == "RodidOdazav"), Js(ALanguage == "JScript") {}

  String Text() {
    String t;
    if (Pascal) t += "var ts, t: String; vs: Variant; sa: array[0..1] of String; k: Integer; X: TStringList;\n";
    else if (Basic) t += "Dim ts, vs, t, X, k\nDim sa[2]\n";
    else if (Js) t += "var ts, vs, t, X, k;\nvar sa[2];\n";
    else t += "string ts, t; variant vs; string sa[2]; int k; TStringList X;\n";
    if (Pascal) t += "function Ix(c: Integer): Integer; begin Result := k; k := c end;\n";
    else if (Basic) t += "Function Ix(c)\n  Dim r\n  r = k\n  k = c\n  Return r\nEnd Function\n";
    else if (Js) t += "function Ix(c) { var r; r = k; k = c; return r; }\n";
    else t += "int Ix(int c) { int r; r = k; k = c; return r; }\n";
    for (size_t i = 0; i < P.Routines.size(); ++i) t += RoutineText(int(i));
    if (Pascal) t += "begin\n";
    else if (!Basic && !Js) t += "{\n";
    FIndent = 1;
    for (const char* init : {"ts = 'abc'", "vs = 'def'", "sa[0] = 'ghi'", "sa[1] = 'jkl'", "k = 0"}) {
      String line = init;
      const size_t eq = line.find(" = ");
      t += Line(line.substr(0, eq) + (Pascal ? " := " : " = ") + Quoted(line.substr(eq + 4, line.size() - eq - 5), line));
    }
    for (const CStmt& s : P.Main) t += StmtText(s);
    FIndent = 0;
    if (Pascal) t += "end.\n";
    else if (!Basic && !Js) t += "}\n";
    return t;
  }

 private:
  // The value of an initial line: k's number, or the quoted text.
  String Quoted(const String& Text, const String& Line) const {
    if (Line[0] == 'k') return "0";
    return Lit(Text);
  }
  String Lit(const String& Text) const { return Pascal ? "'" + Text + "'" : "\"" + Text + "\""; }
  String Name(const StrRef& R) const {
    switch (R.Kind) {
      case StrRef::Typed: return "ts";
      case StrRef::Var: return "vs";
      case StrRef::Elem: return "sa[" + IntText(R.Index) + "]";
      case StrRef::Item: return "L[" + IntText(R.Index) + "]";
      case StrRef::ItemM: return "M[" + IntText(R.Index) + "]";
      case StrRef::Cell: return "h.T[" + IntText(R.Index) + "]";
      case StrRef::Prop: return "h.S";
      case StrRef::CommaC: return "C.CommaText";
      case StrRef::CommaD: return "D.CommaText";
      default: return "p" + IntToStr(R.Index - 1);
    }
  }
  String CharName(const CharRef& R) const { return Name(R.Str) + "[" + IntText(R.Pos) + "]"; }
  String IntText(int Index) const {
    const CExpr& e = P.Exprs[size_t(Index)];
    switch (e.Kind) {
      case CExpr::Int: return e.Value < 0 ? String("n - 1") : IntToStr(e.Value);
      case CExpr::Key: return "k";
      case CExpr::KeyPlus1: return "k + 1";
      case CExpr::Ix: return "Ix(" + IntToStr(e.Value) + ")";
      default: return "Ix(" + IntToStr(e.Value) + ") + 1";
    }
  }
  String ExprText(int Index) const {
    const CExpr& e = P.Exprs[size_t(Index)];
    switch (e.Kind) {
      case CExpr::Letter: return Lit(String(1, char('A' + e.Value)));
      case CExpr::Word: return Lit(CharProgram::Words[e.Value]);
      case CExpr::ReadStr: return Name(e.Str);
      case CExpr::ReadChar: return CharName(e.Char);
      case CExpr::ReadParam: return "p" + IntToStr(e.Value - 1);
      case CExpr::Call: {
        String t = (e.ThroughHost ? "H" : "R") + IntToStr(e.Callee) + "(" + IntText(e.Args[0]);
        for (size_t k = 1; k < e.Args.size(); ++k) t += ", " + ExprText(e.Args[k]);
        return t + ")";
      }
      default: return IntText(Index);
    }
  }
  String Line(const String& S) const { return String(size_t(FIndent) * 2, ' ') + S + (Basic ? "\n" : ";\n"); }
  String Assign(const String& Target, const String& Source) const {
    return Line(Target + (Pascal ? " := " : " = ") + Source);
  }
  String StmtText(const CStmt& S) const {
    switch (S.Kind) {
      case CStmt::SetKey: return Assign("k", IntToStr(S.Source));
      case CStmt::AssignStr: return Assign(Name(S.Str), ExprText(S.Source));
      case CStmt::AssignChar: return Assign(CharName(S.Char), ExprText(S.Source));
      case CStmt::AssignParam: return Assign(Name(S.Str), ExprText(S.Source));
      case CStmt::CallStmt: return Line(ExprText(S.Source));
      case CStmt::Compound: return Line(CharName(S.Char) + " += " + ExprText(S.Source));
      case CStmt::Fresh: {
        // A list of the routine's own, made and freed.
        const String create = Pascal ? "TStringList.Create" : "TStringList.Create()";
        const String free = Pascal ? "X.Free" : "X.Free()";
        return Assign("X", create) + Line("X.Add(" + Lit("zz") + ")") + Assign("t", "X[0]") + Line(free);
      }
    }
    return String();
  }
  String Params(const CRoutine& R) const {
    String t = Pascal ? "n: Integer" : Basic ? "n" : Js ? "n" : "int n";
    for (size_t k = 0; k < R.ByRef.size(); ++k) {
      const String name = "p" + IntToStr(Integer(k));
      t += Pascal ? "; " : ", ";
      if (Pascal) t += String(R.ByRef[k] ? "var " : "") + name + ": String";
      else if (Basic) t += String(R.ByRef[k] ? "ByRef " : "") + name;
      else if (Js) t += String(R.ByRef[k] ? "&" : "") + name;
      else t += String("variant ") + (R.ByRef[k] ? "&" : "") + name;
    }
    return t;
  }
  String RoutineText(int Index) {
    const CRoutine& r = P.Routines[size_t(Index)];
    const String name = "R" + IntToStr(Index);
    String t;
    if (Pascal) t += String(r.IsFunc ? "function " : "procedure ") + name + "(" + Params(r) + ")" + (r.IsFunc ? ": String" : "") + ";\nbegin\n";
    else if (Basic) t += String(r.IsFunc ? "Function " : "Sub ") + name + "(" + Params(r) + ")\n";
    else t += (Js ? String("function ") : String(r.IsFunc ? "variant " : "void ")) + name + "(" + Params(r) + ") {\n";
    FIndent = 1;
    for (const CStmt& s : r.Before) t += StmtText(s);
    t += Pascal ? "  if n > 0 then begin\n" : Basic ? "  If n > 0 Then\n" : "  if (n > 0) {\n";
    FIndent = 2;
    for (const CStmt& s : r.Guarded) t += StmtText(s);
    FIndent = 1;
    t += Pascal ? "  end;\n" : Basic ? "  End If\n" : "  }\n";
    for (const CStmt& s : r.After) t += StmtText(s);
    if (r.IsFunc) t += Line((Pascal ? "Result := " : Basic ? "Return " : "return ") + ExprText(r.Result));
    FIndent = 0;
    t += Pascal ? "end;\n" : Basic ? (r.IsFunc ? "End Function\n" : "End Sub\n") : "}\n";
    return t;
  }

  const CharProgram& P;
  bool Pascal, Basic, Js;
  int FIndent = 0;
};

// The host methods H0, H1, ... of a program of characters: each calls its
// routine by name and passes the values the routine left on.
void AddCharHostCalls(const CharProgram& P, TfsScript* Script) {
  for (size_t i = 0; i < P.Routines.size(); ++i) {
    const CRoutine& r = P.Routines[i];
    String params = "n: Integer";
    for (size_t k = 0; k < r.ByRef.size(); ++k)
      params += String("; ") + (r.ByRef[k] ? "var " : "") + "p" + IntToStr(Integer(k)) + ": String";
    const String index = IntToStr(Integer(i));
    Script->AddMethodOldStyle(
        String(r.IsFunc ? "function" : "procedure") + " H" + index + "(" + params + ")" + (r.IsFunc ? ": String" : ""),
        [Script, index](TObject*, TClass, const String&, Variant& Params) {
          return Script->CallFunctionVarParams("R" + index, Params);
        });
  }
}

// Runs generated programs of characters in every language that can write
// them; each must leave the strings the model leaves.
void RunCharacterPrograms(int Programs) {
  fsRegisterClassesRTTI();
  struct Unregister {
    ~Unregister() { fsUnregisterRTTIModule(&TfsClassesFunctions::CreateModule); }
  } unregister;
  for (int seed = 1; seed <= Programs; ++seed) {
    const bool compound = seed % 3 == 0, chained = seed % 2 == 0;
    const CharProgram p = CharGenerator(uint32_t(seed), compound, chained).Make();
    const std::vector<std::string> expected = CharModel(p).Run();
    for (const char* language : {"PascalScript", "R++Orodiv", "JScript", "RodidOdazav"}) {
      if (compound && String(language) == "PascalScript") continue;
      if (chained && String(language) == "R++Orodiv") continue;
      const String text = CharWriter(p, language).Text();
      SCOPED_TRACE("seed " + IntToStr(seed) + ", " + language + ":\n" + text);
      const CharState init;
      auto host = std::make_unique<TByRefHost>();
      host->S = init.S;
      host->T[0] = init.T[0];
      host->T[1] = init.T[1];
      TStringList L, M, C, D;
      for (TStringList* l : {&L, &M}) l->Clear();
      L.Add(init.L[0]);
      L.Add(init.L[1]);
      M.Add(init.M[0]);
      M.Add(init.M[1]);
      C.Add(init.C);
      D.Add(init.D);
      LanguageRun r(language);
      AddCharHostCalls(p, r.Script.get());
      AddHost(r.Script.get(), host.get());
      r.Script->AddObject("L", &L);
      r.Script->AddObject("M", &M);
      r.Script->AddObject("C", &C);
      r.Script->AddObject("D", &D);
      ASSERT_TRUE(r.Run(text)) << r.Error();
      const Variant sa = r.Get("sa");
      const std::vector<std::string> got = {VarToStr(r.Get("ts")), VarToStr(r.Get("vs")), VarToStr(sa.GetElement(0)),
                                            VarToStr(sa.GetElement(1)), L.Strings(0), L.Strings(1), M.Strings(0),
                                            M.Strings(1), host->S, host->T[0], host->T[1], C.CommaText(),
                                            D.CommaText(), VarToStr(r.Get("k"))};
      ASSERT_EQ(got, expected) << "ts, vs, sa[0..1], L[0..1], M[0..1], h.S, h.T[0..1], C, D, k";
    }
  }
}
}  // namespace

// An increment or decrement (A[Nk()]++) is read, one added and written at
// one place too: its index runs once, for an element as for a host
// object's indexed property.
TEST(ScriptCompoundAssignment, AnIncrementReadsAndWritesOnePlace) {
  const struct {
    const char* Language;
    const char* Text;
  } cases[] = {
      {"JScript", R"(var A[4], k, a1, a2, c1, c2;
function Nk() { k = k + 1; return k; }
k = 0; A[1] = 20; A[2] = 30; h.Cell[1] = 20; h.Cell[2] = 30;
A[Nk()]++; k = 0; h.Cell[Nk()]--; k = 0; A[Nk() + 1]--; k = 1; h.Cell[Nk()]++;
a1 = A[1]; a2 = A[2]; c1 = h.Cell[1]; c2 = h.Cell[2];)"},
      {"R++Orodiv", R"(int A[4], k, a1, a2, c1, c2;
int Nk() { k = k + 1; return k; }
{ k = 0; A[1] = 20; A[2] = 30; h.Cell[1] = 20; h.Cell[2] = 30;
  A[Nk()]++; k = 0; h.Cell[Nk()]--; k = 0; A[Nk() + 1]--; k = 1; h.Cell[Nk()]++;
  a1 = A[1]; a2 = A[2]; c1 = h.Cell[1]; c2 = h.Cell[2]; })"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Language);
    auto host = std::make_unique<TByRefHost>();
    LanguageRun r(c.Language);
    AddHost(r.Script.get(), host.get());
    ASSERT_TRUE(r.Run(c.Text)) << r.Error();
    EXPECT_EQ(VarToStr(r.Get("a1")), "21");
    EXPECT_EQ(VarToStr(r.Get("a2")), "29");
    EXPECT_EQ(VarToStr(r.Get("c1")), "19");
    EXPECT_EQ(VarToStr(r.Get("c2")), "31");
    EXPECT_EQ(VarToStr(r.Get("k")), "2");
  }
}

// The same of an element of an array kept in a Variant (var A = [...]),
// whose chain is resolved only when it first runs: every compound form
// evaluates the index once and writes the element it read, the first
// time as every time after, in each language that has the form; the
// other elements stay as they were.
TEST(ScriptCompoundAssignment, AnArrayKeptInAVariantIsReadAndWrittenAtOnePlace) {
  const struct {
    const char* Form;
    const char* Element;   // A[1] afterwards, from 20
  } forms[] = {{"++", "21"}, {"--", "19"}, {" += 5", "25"}, {" -= 5", "15"}, {" *= 2", "40"}, {" /= 4", "5"}};
  for (const auto& f : forms) {
    const String op = f.Form;
    const struct {
      const char* Language;
      String Text;
    } cases[] = {
        {"JScript", "var A = [10, 20, 30];\nA[Nk()]" + op + ";\nPrint(A);"},
        {"JScript", "var A = [10, 20, 30];\nfunction P(X) { X[Nk()]" + op + "; Print(X); }\nP(A);"},
        {"R++Orodiv", "Variant A;\n{ A = [10, 20, 30]; A[Nk()]" + op + "; Print(A); }"},
        {"RodidOdazav", "A = [10, 20, 30]\nA[Nk()]" + op + "\nPrint(A)\n"},
    };
    for (const auto& c : cases) {
      grammarforms::Host host(c.Language);
      EXPECT_EQ(host.Output(c.Text), "[10," + String(f.Element) + ",30] | ok") << c.Language << ":\n" << c.Text;
      EXPECT_EQ(host.Calls, 1) << c.Language << ":\n" << c.Text;
    }
  }
  // PascalScript steps such an element through Inc and Dec.
  grammarforms::Host byIncDec("PascalScript");
  EXPECT_EQ(byIncDec.Output("var A: Variant; begin A := [10, 20, 30]; Inc(A[Nk()]); Dec(A[Nk()], 5); Print(A) end."),
            "[10,21,25] | ok");
  EXPECT_EQ(byIncDec.Calls, 2);
}


// A chain through an element of an array kept in a Variant, resolved only
// when it first runs: a member of an element (A[Nk() - 1].Tag) read,
// written, added to or stepped, and an element of an element
// (A[Nk() - 1][1]). Each index is evaluated once and the member or
// element read and written is the one it named, the first time the
// statement runs as the second (the element the first call of Nk names,
// then the second's); an element of an element is read in every language
// (R++Orodiv writes A[i][j] as A[i, j]: indexes beyond the dimensions
// index the element).
TEST(ScriptCompoundAssignment, AChainThroughAnElementEvaluatesEachIndexOnce) {
  const struct {
    const char* Statement;   // JScript, R++Orodiv and RodidOdazav; PascalScript's next
    const char* Pascal;
    const char* Output;      // with the Tags of C, D and E or the array printed behind
  } objects[] = {
      {"Print(A[Nk() - 1].Tag)", "Print(A[Nk() - 1].Tag)", "1 | 2 | 1 | 2 | 3 | ok"},
      {"A[Nk() - 1].Tag = 7", "A[Nk() - 1].Tag := 7", "7 | 7 | 3 | ok"},
      {"A[Nk() - 1].Tag += 5", "Inc(A[Nk() - 1].Tag, 5)", "6 | 7 | 3 | ok"},
      {"A[Nk() - 1].Tag++", "Inc(A[Nk() - 1].Tag)", "2 | 3 | 3 | ok"},
  }, nested[] = {
      {"Print(A[Nk() - 1][1])", "Print(A[Nk() - 1][1])", "2 | 4 | [[1,2],[3,4]] | ok"},
      {"A[Nk() - 1][1] = 9", "A[Nk() - 1][1] := 9", "[[1,9],[3,9]] | ok"},
      {"A[Nk() - 1][1] -= 5", "Dec(A[Nk() - 1][1], 5)", "[[1,-3],[3,-1]] | ok"},
      {"A[Nk() - 1][0]++", "Inc(A[Nk() - 1][0])", "[[2,2],[4,4]] | ok"},
      {"Print(A[1][0])", "Print(A[1][0])", "3 | 3 | [[1,2],[3,4]] | ok"},
  };
  auto run = [](const char* Language, const String& Text, const char* Output, Integer Calls) {
    grammarforms::Host host(Language);
    TLabel d(nullptr);
    TComponent e(nullptr);
    host.Script->AddObject("D", &d);
    host.Script->AddObject("E", &e);
    EXPECT_EQ(host.Output(Text), Output) << Language << ":\n" << Text;
    EXPECT_EQ(host.Calls, Calls) << Language << ":\n" << Text;
  };
  for (bool ofObjects : {true, false}) {
    for (const auto& f : ofObjects ? std::vector(std::begin(objects), std::end(objects))
                                   : std::vector(std::begin(nested), std::end(nested))) {
      const String st = f.Statement, pas = f.Pascal;
      const String array = ofObjects ? "[C, D, E]" : "[[1, 2], [3, 4]]";
      const String tags = ofObjects ? "C.Tag = 1; D.Tag = 2; E.Tag = 3;" : "";
      const String shown = ofObjects ? "Print(C.Tag); Print(D.Tag); Print(E.Tag);" : "Print(A);";
      const Integer calls = st.find("Nk") != String::npos ? 2 : 0;
      run("JScript", "var A = " + array + ";\n" + tags + "\nfor (var i = 0; i < 2; i++) " + st + ";\n" + shown, f.Output,
          calls);
      run("R++Orodiv", "Variant A; int i;\n{ A = " + array + "; " + tags + "\n  for (i = 0; i < 2; i++) " + st + ";\n  " +
          shown + " }", f.Output, calls);
      // RodidOdazav: statements of a line parted by ":".
      auto basic = [](const String& S) {
        return StringReplace(S.empty() ? S : S.substr(0, S.size() - 1), ";", " :", {rfReplaceAll});
      };
      run("RodidOdazav", "A = " + array + "\n" + basic(tags) + "\nFor i = 1 To 2\n  " + st + "\nNext\n" + basic(shown),
          f.Output, calls);
      run("PascalScript", "var A: Variant; i: Integer;\nbegin A := " + array + "; " +
          StringReplace(tags, " = ", " := ", {rfReplaceAll}) + "\n  for i := 1 to 2 do " + pas + ";\n  " + shown + " end.",
          f.Output, calls);
    }
  }
}

// Generated programs in every language leave the globals, the array's
// elements and the host object's values the model leaves.
// Programs with compound assignments, in the languages that have them, too;
// and programs of characters of every kind of string.
TEST(ScriptByReference, GeneratedProgramsFollowTheModel) {
  int used = 0;
  for (uint32_t seed = 1; used < 200; ++seed) {
    ASSERT_LT(seed, 2000u) << "too few programs stay in Integer's range";
    const bool compound = used >= 120;
    const Program p = Generator(seed, compound).Make();
    const std::optional<std::vector<int64_t>> expected = Model(p).Run();
    if (!expected) continue;
    ++used;
    for (const char* language : {"PascalScript", "R++Orodiv", "JScript", "RodidOdazav"}) {
      if (compound && String(language) == "PascalScript") continue;
      const String text = Writer(p, language).Text();
      SCOPED_TRACE("seed " + IntToStr(Integer(seed)) + ", " + language + ":\n" + text);
      auto host = std::make_unique<TByRefHost>();
      LanguageRun r(language);
      AddHostCalls(p, r.Script.get());
      AddHost(r.Script.get(), host.get());
      ASSERT_TRUE(r.Run(text)) << r.Error();
      std::vector<String> got;
      for (int g = 0; g < Program::Globals; ++g) got.push_back(VarToStr(r.Get("g" + IntToStr(g))));
      got.push_back(VarToStr(r.Get("k")));
      const Variant a = r.Get("a");
      for (int j = 0; j < Program::Cells; ++j) got.push_back(VarToStr(a.GetElement(j)));
      for (int j = 0; j < Program::Cells; ++j) got.push_back(IntToStr(host->Cell[j]));
      got.push_back(IntToStr(host->V));
      std::vector<String> want;
      for (int64_t v : *expected) want.push_back(IntToStr(v));
      ASSERT_EQ(got, want) << "g0..g2, k, a[0..3], h.Cell[0..3], h.V";
    }
  }
  RunCharacterPrograms(150);
}
