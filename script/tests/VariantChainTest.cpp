// Chains behind a Variant value (A[i].Tag, A[i][j], o.Count): what each
// step means is found from the value it acts on, at every evaluation, in
// every language; elements of elements are values, read and written where
// they are.
#include <windows.h>

#include <cstdio>

#include "GrammarFormsHost.h"
#include "ProcessEnd.h"
#include "gtest.h"
#include "fs_iinterpreter.h"

namespace {

struct ChainCase {
  const char* Language;
  const char* Text;
  const char* Output;
};

void RunChainCases(const ChainCase* Begin, const ChainCase* End) {
  for (const ChainCase* c = Begin; c != End; ++c) {
    grammarforms::Host host(c->Language);
    EXPECT_EQ(host.Output(c->Text), c->Output) << c->Language << ":\n" << c->Text;
  }
}

struct ThreadOutput {
  grammarforms::Host* Host;
  String Text, Out;
};

DWORD WINAPI OutputOnThread(void* Param) {
  auto* t = static_cast<ThreadOutput*>(Param);
  try {
    t->Out = t->Host->Output(t->Text);
  } catch (...) {
    t->Out = "an error no script handler takes";
  }
  return 0;
}

double ProcessorSeconds(HANDLE Thread) {
  FILETIME created, ended, kernel, user;
  if (!GetThreadTimes(Thread, &created, &ended, &kernel, &user)) return 0;
  auto seconds = [](const FILETIME& t) { return double(uint64_t(t.dwHighDateTime) << 32 | t.dwLowDateTime) / 1e7; };
  return seconds(kernel) + seconds(user);
}

// The cases run each on a thread of its own: a program that has not ended
// after 20 s of its thread's processor time (a bound for one that never
// ends, not a pace: each takes milliseconds) fails the test, which then
// ends the test program, since nothing can stop that thread.
void RunChainCasesBounded(const ChainCase* Begin, const ChainCase* End) {
  for (const ChainCase* c = Begin; c != End; ++c) {
    grammarforms::Host host(c->Language);
    ThreadOutput run{&host, c->Text, String()};
    HANDLE thread = CreateThread(nullptr, 0, OutputOnThread, &run, 0, nullptr);
    ASSERT_TRUE(thread);
    while (WaitForSingleObject(thread, 100) == WAIT_TIMEOUT) {
      if (ProcessorSeconds(thread) < 20) continue;
      ADD_FAILURE() << c->Language << ": the program did not end within 20 s of processor time:\n" << c->Text;
      std::fflush(stdout);
      EndProcessNow(1);
    }
    CloseHandle(thread);
    EXPECT_EQ(run.Out, c->Output) << c->Language << ":\n" << c->Text;
  }
}

}  // namespace

// A chain whose evaluation failed (a Null element, an index out of range, a
// member the class lacks) reads and writes what it names the next time; a
// routine whose index calls itself evaluates the chain within its own
// evaluation.
TEST(ScriptVariantChain, AnEvaluationThatFailedDoesNotChangeTheNext) {
  const ChainCase cases[] = {
      // The first element is Null: C's Tag is written, A stays the array.
      {"JScript", R"(var A = [Null, C], i;
for (i = 0; i < 2; i++) try { A[i].Tag = 7; } except { Print(ExceptionMessage); }
Print(C.Tag); Print(A[1].Tag);)",
       "'Cannot read 'Tag' of a Null value' | 7 | 7 | ok"},
      {"R++Orodiv", R"(Variant A; int i;
{ A = [Null, C];
  for (i = 0; i < 2; i++) try { A[i].Tag = 7; } except { Print(ExceptionMessage); }
  Print(C.Tag); Print(A[1].Tag); })",
       "'Cannot read 'Tag' of a Null value' | 7 | 7 | ok"},
      {"RodidOdazav", "A = [Null, C]\nFor i = 0 To 1\n  Try\n    A[i].Tag = 7\n  Catch\n    Print(ExceptionMessage)\n"
                      "  End Try\nNext\nPrint(C.Tag)\nPrint(A[1].Tag)\n",
       "'Cannot read 'Tag' of a Null value' | 7 | 7 | ok"},
      {"PascalScript", R"(var A: Variant; i: Integer;
begin A := [Null, C];
  for i := 0 to 1 do try A[i].Tag := 7 except Print(ExceptionMessage) end;
  Print(C.Tag); Print(A[1].Tag) end.)",
       "'Cannot read 'Tag' of a Null value' | 7 | 7 | ok"},
      // An index out of range, caught, then elements that are there.
      {"JScript", R"(var A = [C, D], ks = [7, 1, 0, -1], k, v, n;
C.Tag = 5; D.Tag = 6;
for (n = 0; n < 4; n++) { k = ks[n]; try { v = A[k].Tag; } except { v = -1; } Print(v); })",
       "-1 | 6 | 5 | -1 | ok"},
      {"R++Orodiv", R"(Variant A, ks; int k, v, n;
{ A = [C, D]; ks = [7, 1, 0, -1]; C.Tag = 5; D.Tag = 6;
  for (n = 0; n < 4; n++) { k = ks[n]; try { v = A[k].Tag; } except { v = -1; } Print(v); } })",
       "-1 | 6 | 5 | -1 | ok"},
      {"RodidOdazav", "A = [C, D] : ks = [7, 1, 0, -1] : C.Tag = 5 : D.Tag = 6\nFor n = 0 To 3\n  k = ks[n]\n  Try\n"
                      "    v = A[k].Tag\n  Catch\n    v = -1\n  End Try\n  Print(v)\nNext\n",
       "-1 | 6 | 5 | -1 | ok"},
      {"PascalScript", R"(var A, ks: Variant; k, v, n: Integer;
begin A := [C, D]; ks := [7, 1, 0, -1]; C.Tag := 5; D.Tag := 6;
  for n := 0 to 3 do begin k := ks[n]; try v := A[k].Tag except v := -1 end; Print(v) end end.)",
       "-1 | 6 | 5 | -1 | ok"},
      // A member the class lacks is refused each time, in words; the array
      // stays as it was.
      {"JScript", R"(var A = [C, D], i; D.Tag = 6;
for (i = 0; i < 2; i++) try { A[i].Tagg = 7; } except { Print(ExceptionMessage); }
Print(A[1].Tag);)",
       "'类 TLabel 没有成员 Tagg' | '类 TLabel 没有成员 Tagg' | 6 | ok"},
      {"RodidOdazav", "A = [C, D] : D.Tag = 6\nFor i = 0 To 1\n  Try\n    Print(A[i].Tagg)\n  Catch\n"
                      "    Print(ExceptionMessage)\n  End Try\nNext\nPrint(A[1].Tag)\n",
       "'类 TLabel 没有成员 Tagg' | '类 TLabel 没有成员 Tagg' | 6 | ok"},
      // A name the program does not know, found when the chain is first
      // evaluated: refused each time.
      {"PascalScript", R"(var A: Variant; i: Integer;
begin A := [C, D]; D.Tag := 6;
  for i := 0 to 1 do try A[Undefined].Tag := 7 except Print(ExceptionMessage) end;
  Print(A[1].Tag) end.)",
       "'Undeclared identifier: 'Undefined'' | 'Undeclared identifier: 'Undefined'' | 6 | ok"},
      // A routine whose index calls itself: Rf(n) = A[Rf(n - 1)].Tag.
      {"JScript", R"(var A = [C, D]; C.Tag = 1; D.Tag = 0;
function Rf(n) { if (n <= 0) return 0; return A[Rf(n - 1)].Tag; }
Print(Rf(3)); Print(Rf(4));)",
       "1 | 0 | ok"},
      {"R++Orodiv", R"(Variant A;
int Rf(int n) { if (n <= 0) return 0; return A[Rf(n - 1)].Tag; }
{ A = [C, D]; C.Tag = 1; D.Tag = 0; Print(Rf(3)); Print(Rf(4)); })",
       "1 | 0 | ok"},
      {"RodidOdazav", "A = [C, D] : C.Tag = 1 : D.Tag = 0\nFunction Rf(n)\n  If n <= 0 Then\n    Return 0\n  End If\n"
                      "  Return A[Rf(n - 1)].Tag\nEnd Function\nPrint(Rf(3))\nPrint(Rf(4))\n",
       "1 | 0 | ok"},
      {"PascalScript", R"(var A: Variant;
function Rf(n: Integer): Integer;
begin if n <= 0 then Result := 0 else Result := A[Rf(n - 1)].Tag end;
begin A := [C, D]; C.Tag := 1; D.Tag := 0; Print(Rf(3)); Print(Rf(4)) end.)",
       "1 | 0 | ok"},
  };
  RunChainCases(std::begin(cases), std::end(cases));
}

// A member read or written on objects of several classes is the member of
// each object's own class (a string list's Count, then a list's), and one
// the class lacks is refused in words; an index into an object element is
// its class's default property, or refused where it has none.
TEST(ScriptVariantChain, AMemberIsTheOneOfEachObjectsClass) {
  const ChainCase cases[] = {
      // (T is a list of two entries.)
      {"PascalScript", R"(function Cnt(o: Variant): Integer; begin Result := o.Count end;
begin L.Add('a'); L.Add('b'); L.Add('c'); Print(Cnt(L)); Print(Cnt(T)); Print(Cnt(L)) end.)",
       "3 | 2 | 3 | ok"},
      {"JScript", R"(function Cnt(o) { return o.Count; }
L.Add("a"); L.Add("b"); L.Add("c"); Print(Cnt(L)); Print(Cnt(T)); Print(Cnt(L));)",
       "3 | 2 | 3 | ok"},
      {"R++Orodiv", R"(int Cnt(Variant o) { return o.Count; }
{ L.Add("a"); L.Add("b"); L.Add("c"); Print(Cnt(L)); Print(Cnt(T)); Print(Cnt(L)); })",
       "3 | 2 | 3 | ok"},
      {"RodidOdazav", "Function Cnt(o)\n  Return o.Count\nEnd Function\nL.Add(\"a\") : L.Add(\"b\") : L.Add(\"c\")\n"
                      "Print(Cnt(L))\nPrint(Cnt(T))\nPrint(Cnt(L))\n",
       "3 | 2 | 3 | ok"},
      // A label and a string list: the list has no Caption, read or written.
      {"JScript", R"(var A = [C, L], i; C.Caption = "标签";
for (i = 0; i < 2; i++) try { Print(A[i].Caption); } except { Print(ExceptionMessage); }
for (i = 0; i < 2; i++) try { A[i].Caption = "新"; } except { Print(ExceptionMessage); }
Print(C.Caption);)",
       "'标签' | '类 TStringList 没有成员 Caption' | '类 TStringList 没有成员 Caption' | '新' | ok"},
      {"PascalScript", R"(var A: Variant; i: Integer;
begin A := [C, L]; C.Caption := '标签';
  for i := 0 to 1 do try A[i].Caption := A[i].Caption + '!' except Print(ExceptionMessage) end;
  Print(C.Caption) end.)",
       "'类 TStringList 没有成员 Caption' | '标签!' | ok"},
      // An index into an element that is an object: the list's default
      // property; a label has none; a number is no array.
      {"JScript", R"(var A = [[1, 2], L, C, 5], i; L.Add("a"); L.Add("b");
for (i = 0; i < 4; i++) try { Print(A[i][1]); } except { Print(ExceptionMessage); }
for (i = 0; i < 4; i++) try { A[i][1] = "9"; } except { Print(ExceptionMessage); }
Print(A[0]); Print(L.Text);)",
       "2 | 'b' | 'Class TLabel does not have a default property' | 'Variant 不是数组' | "
       "'Class TLabel does not have a default property' | 'Variant 不是数组' | [1,'9'] | 'a\r\n9\r\n' | ok"},
      {"RodidOdazav", "A = [[1, 2], L, C, 5] : L.Add(\"a\") : L.Add(\"b\")\nFor i = 0 To 3\n  Try\n    Print(A[i][1])\n"
                      "  Catch\n    Print(ExceptionMessage)\n  End Try\nNext\n",
       "2 | 'b' | 'Class TLabel does not have a default property' | 'Variant 不是数组' | ok"},
  };
  RunChainCases(std::begin(cases), std::end(cases));
}

// An element of an element is part of its array's value: a copy of the
// array, or of the element, is another value; an index that changes the
// array while the chain is evaluated leaves the element read the one of
// the array as it was, and the element written the one of the array as it
// is; more indexes than levels are refused as no array.
TEST(ScriptVariantChain, ElementsOfElementsAreValues) {
  const ChainCase cases[] = {
      {"JScript", R"(var A = [[1, 2], [3, 4]], B, X;
B = A; B[0][1] = 9; A[1][0] += 5; X = A[0]; X[0] = 7;
Print(A); Print(B); Print(X);
function Chg() { A[0] = [7, 8]; return 1; }
Print(A[0][Chg()]); Print(A[0]); A[0] = [1, 2]; A[0][Chg()] = 5; Print(A[0]);
function Other() { A = [[5, 6]]; return 0; }
Print(A[Other()][1]);
A[0] = A; Print(A[0][0][1]); A[0][0][1]--; Print(A);
try { Print(A[0][0][1][0]); } except { Print(ExceptionMessage); })",
       "[[1,2],[8,4]] | [[1,9],[3,4]] | [7,2] | 2 | [7,8] | [7,5] | 6 | 6 | [[[5,5]]] | 'Variant 不是数组' | ok"},
      {"R++Orodiv", R"(Variant A, B, X;
int Chg() { A[0] = [7, 8]; return 1; }
int Other() { A = [[5, 6]]; return 0; }
{ A = [[1, 2], [3, 4]];
  B = A; B[0][1] = 9; A[1][0] += 5; X = A[0]; X[0] = 7;
  Print(A); Print(B); Print(X);
  Print(A[0][Chg()]); Print(A[0]); A[0] = [1, 2]; A[0][Chg()] = 5; Print(A[0]);
  Print(A[Other()][1]);
  A[0] = A; Print(A[0][0][1]); A[0][0][1]--; Print(A);
  try { Print(A[0][0][1][0]); } except { Print(ExceptionMessage); } })",
       // (A[0][Chg()] is one step here, A[0, Chg()]: the element is read
       // once both indexes are.)
       "[[1,2],[8,4]] | [[1,9],[3,4]] | [7,2] | 8 | [7,8] | [7,5] | 6 | 6 | [[[5,5]]] | 'Variant 不是数组' | ok"},
      {"RodidOdazav", "A = [[1, 2], [3, 4]]\nB = A : B[0][1] = 9 : A[1][0] += 5 : X = A[0] : X[0] = 7\n"
                      "Print(A) : Print(B) : Print(X)\n"
                      "Function Chg()\n  A[0] = [7, 8]\n  Return 1\nEnd Function\n"
                      "Print(A[0][Chg()]) : Print(A[0]) : A[0] = [1, 2] : A[0][Chg()] = 5 : Print(A[0])\n"
                      "Function Other()\n  A = [[5, 6]]\n  Return 0\nEnd Function\nPrint(A[Other()][1])\n"
                      "A[0] = A : Print(A[0][0][1]) : A[0][0][1]-- : Print(A)\n"
                      "Try\n  Print(A[0][0][1][0])\nCatch\n  Print(ExceptionMessage)\nEnd Try\n",
       "[[1,2],[8,4]] | [[1,9],[3,4]] | [7,2] | 2 | [7,8] | [7,5] | 6 | 6 | [[[5,5]]] | 'Variant 不是数组' | ok"},
      {"PascalScript", R"(var A, B, X: Variant;
function Chg: Integer; begin A[0] := [7, 8]; Result := 1 end;
function Other: Integer; begin A := [[5, 6]]; Result := 0 end;
begin A := [[1, 2], [3, 4]];
  B := A; B[0][1] := 9; A[1][0] := A[1][0] + 5; X := A[0]; X[0] := 7;
  Print(A); Print(B); Print(X);
  Print(A[0][Chg]); Print(A[0]); A[0] := [1, 2]; A[0][Chg] := 5; Print(A[0]);
  Print(A[Other][1]);
  A[0] := A; Print(A[0][0][1]); Dec(A[0][0][1]); Print(A);
  try Print(A[0][0][1][0]) except Print(ExceptionMessage) end end.)",
       "[[1,2],[8,4]] | [[1,9],[3,4]] | [7,2] | 2 | [7,8] | [7,5] | 6 | 6 | [[[5,5]]] | 'Variant 不是数组' | ok"},
  };
  RunChainCases(std::begin(cases), std::end(cases));
}

// A string or an object kept in an array takes the indexes behind its
// own, in every language, R++Orodiv's one pair of brackets after another
// (one step, A[0, 2]) included: a character of the string, the object's
// default property (and a character of what it gives), read, written and
// passed by reference; a number and Null take none.
TEST(ScriptVariantChain, AStringOrAnObjectInAnArrayTakesTheIndexesBehindIt) {
  const char* const output =
      "'b' | 'aQc' | 'b' | 'a\r\nz\r\n' | 'z' | 'aQW' | 'a\r\nW\r\n' | 'Variant 不是数组' | "
      "'Cannot read '[' of a Null value' | '字符串下标 4 超出范围 (1..3)' | ok";
  const ChainCase cases[] = {
      {"R++Orodiv", R"(Variant A; int i;
void SetW(Variant &c) { c = "W"; }
{ A = ["abc", L, 5, Null]; L.Add("a"); L.Add("b");
  Print(A[0][2]); A[0][2] = "Q"; Print(A[0]);
  Print(A[1][1]); A[1][1] = "z"; Print(L.Text); Print(A[1][1][1]);
  SetW(A[0][3]); Print(A[0]); SetW(A[1][1]); Print(L.Text);
  for (i = 2; i < 5; i++) try { Print(A[i % 4][i]); } except { Print(ExceptionMessage); } })",
       output},
      {"JScript", R"(var A, i; function SetW(&c) { c = "W"; }
A = ["abc", L, 5, Null]; L.Add("a"); L.Add("b");
Print(A[0][2]); A[0][2] = "Q"; Print(A[0]);
Print(A[1][1]); A[1][1] = "z"; Print(L.Text); Print(A[1][1][1]);
SetW(A[0][3]); Print(A[0]); SetW(A[1][1]); Print(L.Text);
for (i = 2; i < 5; i++) try { Print(A[i % 4][i]); } except { Print(ExceptionMessage); })",
       output},
      {"RodidOdazav", "Sub SetW(ByRef c)\n  c = \"W\"\nEnd Sub\n"
                      "A = [\"abc\", L, 5, Null] : L.Add(\"a\") : L.Add(\"b\")\n"
                      "Print(A[0][2]) : A[0][2] = \"Q\" : Print(A[0])\n"
                      "Print(A[1][1]) : A[1][1] = \"z\" : Print(L.Text) : Print(A[1][1][1])\n"
                      "SetW(A[0][3]) : Print(A[0]) : SetW(A[1][1]) : Print(L.Text)\n"
                      "For i = 2 To 4\n  Try\n    Print(A[i Mod 4][i])\n  Catch\n    Print(ExceptionMessage)\n"
                      "  End Try\nNext\n",
       output},
      {"PascalScript", R"(var A: Variant; i: Integer;
procedure SetW(var c: Variant); begin c := 'W' end;
begin A := ['abc', L, 5, Null]; L.Add('a'); L.Add('b');
  Print(A[0][2]); A[0][2] := 'Q'; Print(A[0]);
  Print(A[1][1]); A[1][1] := 'z'; Print(L.Text); Print(A[1][1][1]);
  SetW(A[0][3]); Print(A[0]); SetW(A[1][1]); Print(L.Text);
  for i := 2 to 4 do try Print(A[i mod 4][i]) except Print(ExceptionMessage) end end.)",
       output},
      // R++Orodiv's one step is A[i, j] in the others.
      {"JScript", R"(var A = ["abc", L]; L.Add("a"); L.Add("b"); Print(A[0, 2]); A[1, 1] = "z"; Print(L.Text);)",
       "'b' | 'a\r\nz\r\n' | ok"},
  };
  RunChainCases(std::begin(cases), std::end(cases));
  // A value the program holds when compiled (an array a host gives) takes
  // them the same.
  for (const char* language : {"R++Orodiv", "JScript"}) {
    grammarforms::Host host(language);
    host.Script->AddVariable("HV", "Variant", VarArrayOf({Variant("abc"), Variant(5)}));
    const String text = String(language) == "R++Orodiv" ? "{ Print(HV[0][2]); HV[0][2] = \"Q\"; Print(HV[0]); Print(HV[1]); }"
                                                       : "Print(HV[0][2]); HV[0][2] = \"Q\"; Print(HV[0]); Print(HV[1]);";
    EXPECT_EQ(host.Output(text), "'b' | 'aQc' | 5 | ok") << language;
  }
}

// A declared array of several dimensions is indexed one dimension at a time
// as with all at once (M[1][0] is M[1, 0]), read, written and stepped; so is
// a Variant's array of several dimensions.
TEST(ScriptVariantChain, ADeclaredArrayTakesItsIndexesOneAtATime) {
  const ChainCase cases[] = {
      {"PascalScript", R"(var M: array[0..1, 0..2] of Integer; V: Variant;
begin M[1][2] := 3; M[0, 1] := 2; Inc(M[1][2]); Print(M[1, 2]); Print(M[0][1]);
  V := VarArrayCreate([0, 1, 0, 1], 12); V[1][0] := 5; Print(V[1, 0]) end.)",
       "4 | 2 | 5 | ok"},
      {"JScript", "var M[2, 3]; M[1][2] = 3; M[0, 1] = 2; M[1][2]++; Print(M[1, 2]); Print(M[0][1]);", "4 | 2 | ok"},
      {"RodidOdazav", "Dim M[2, 3]\nM[1][2] = 3 : M[0, 1] = 2 : M[1][2] += 1\nPrint(M[1, 2]) : Print(M[0][1])\n", "4 | 2 | ok"},
      {"R++Orodiv", "int M[2, 3];\n{ M[1][2] = 3; M[0, 1] = 2; M[1][2]++; Print(M[1, 2]); Print(M[0][1]); }", "4 | 2 | ok"},
      // Elements of a declared array that are arrays.
      {"PascalScript", R"(var M: array[0..1] of Variant;
begin M[0] := [1, 2]; M[1] := [[3, 4]]; M[0][1] := 9; Inc(M[1][0][1]); Print(M[0]); Print(M[1][0]) end.)",
       "[1,9] | [3,5] | ok"},
      {"JScript", "var M[2]; M[0] = [1, 2]; M[1] = [[3, 4]]; M[0][1] = 9; M[1][0][1]++; Print(M[0]); Print(M[1][0]);",
       "[1,9] | [3,5] | ok"},
      {"R++Orodiv", "Variant M[2];\n{ M[0] = [1, 2]; M[1] = [[3, 4]]; M[0][1] = 9; M[1][0][1]++; Print(M[0]); Print(M[1][0]); }",
       "[1,9] | [3,5] | ok"},
      {"RodidOdazav", "Dim M[2]\nM[0] = [1, 2] : M[1] = [[3, 4]] : M[0][1] = 9 : M[1][0][1] += 1\nPrint(M[0]) : Print(M[1][0])\n",
       "[1,9] | [3,5] | ok"},
      // Elements that are strings and objects: a character, the default
      // property, in an array of Variants, of strings, of objects.
      {"R++Orodiv", R"(Variant M[2]; string S[2]; TStringList T2[1];
{ M[0] = "abc"; M[1] = L; L.Add("a"); S[1] = "xyz"; T2[0] = L;
  M[0][2] = "Q"; M[1][0] = "z"; S[1][1] = "W"; Print(M[0][2]); Print(S[1]); Print(S[1][3]); Print(T2[0][0]);
  T2[0][0] = "y"; Print(M[1][0]); Print(M[0]); })",
       "'Q' | 'Wyz' | 'z' | 'z' | 'y' | 'aQc' | ok"},
      {"PascalScript", R"(var M: array[0..1] of Variant; S: array[0..1] of String;
begin M[0] := 'abc'; M[1] := L; L.Add('a'); S[1] := 'xyz';
  M[0][2] := 'Q'; M[1][0] := 'z'; S[1][1] := 'W'; Print(M[0][2]); Print(S[1]); Print(S[1][3]); Print(M[1][0]);
  Print(M[0]) end.)",
       "'Q' | 'Wyz' | 'z' | 'z' | 'aQc' | ok"},
      // An array of numbers takes no more indexes than its own.
      {"R++Orodiv", "int M[2];\n{ Print(M[0][1]); }", "compile 2:11 Too many actual parameters"},
  };
  RunChainCases(std::begin(cases), std::end(cases));
}

// An element of a declared array of two or three dimensions whose later
// indexes call a routine that reads (ColOf searching the header row, Fn) or
// writes (Fu) the same array is the element its indexes name, read, written
// and stepped, in the four languages' array forms: the routine's own access
// leaves nothing of its indexes behind (a build before wrote T[1, 1] into
// the header T[0, 1] and N[1, 2] into N[0, 2]).
TEST(ScriptVariantChain, AnIndexThatCallsARoutineOnTheSameDeclaredArrayNamesItsOwnElement) {
  const char* const expected = "5 | 0 | 11 | 6 | 100 | 102 | 105 | ok";
  const ChainCase cases[] = {
      {"PascalScript", R"(var Tb: array[0..3, 0..2] of Integer; N: array[0..1, 0..2] of Integer;
  U: array[0..1, 0..2, 0..2] of Integer;
function ColOf(Code: Integer): Integer; var k: Integer;
begin Result := -1; for k := 0 to 2 do if Tb[0, k] = Code then Result := k end;
function Fn(x: Integer): Integer; begin Result := x + N[0, 0] end;
function Fu(x: Integer): Integer; begin U[0, 0, 0] := U[0, 0, 0] + 1; Result := x end;
begin Tb[0, 1] := 102; Tb[1, 1] := 0; N[0, 0] := 0; N[0, 2] := 0; U[0, 0, 0] := 0; U[1, 2, 2] := 9;
  N[Fn(1), Fn(2)] := 5; Print(N[1, 2]); Print(N[0, 2]);
  U[1, Fu(2), Fu(1)] := U[1, 2, Fu(2)]; Inc(U[1][Fu(2)][Fu(1)], 2); Print(U[1, 2, Fu(1)]); Print(U[0, 0, 0]);
  Tb[1, ColOf(102)] := Tb[1, ColOf(102)] + 100; Print(Tb[1, 1]); Print(Tb[0, 1]);
  Inc(Tb[1][ColOf(102)], 5); Print(Tb[1, 1]) end.)",
       expected},
      {"JScript", R"(var Tb[4, 3], N[2, 3], U[2, 3, 3];
function ColOf(Code) { var k, r = -1; for (k = 0; k <= 2; k++) if (Tb[0, k] == Code) r = k; return r; }
function Fn(x) { return x + N[0, 0]; }
function Fu(x) { U[0, 0, 0] = U[0, 0, 0] + 1; return x; }
Tb[0, 1] = 102; Tb[1, 1] = 0; N[0, 0] = 0; N[0, 2] = 0; U[0, 0, 0] = 0; U[1, 2, 2] = 9;
N[Fn(1), Fn(2)] = 5; Print(N[1, 2]); Print(N[0, 2]);
U[1, Fu(2), Fu(1)] = U[1, 2, Fu(2)]; U[1][Fu(2)][Fu(1)]++; U[1, 2, 1]++; Print(U[1, 2, Fu(1)]); Print(U[0, 0, 0]);
Tb[1, ColOf(102)] = Tb[1, ColOf(102)] + 100; Print(Tb[1, 1]); Print(Tb[0, 1]);
Tb[1][ColOf(102)] += 5; Print(Tb[1, 1]);)",
       expected},
      {"RodidOdazav", "Dim Tb[4, 3], N[2, 3], U[2, 3, 3]\n"
                      "Function ColOf(Code)\n  Dim k, r\n  r = -1\n"
                      "  For k = 0 To 2\n    If Tb[0, k] = Code Then\n      r = k\n    End If\n  Next\n"
                      "  Return r\nEnd Function\n"
                      "Function Fn(x)\n  Return x + N[0, 0]\nEnd Function\n"
                      "Function Fu(x)\n  U[0, 0, 0] = U[0, 0, 0] + 1\n  Return x\nEnd Function\n"
                      "Tb[0, 1] = 102 : Tb[1, 1] = 0 : N[0, 0] = 0 : N[0, 2] = 0 : U[0, 0, 0] = 0 : U[1, 2, 2] = 9\n"
                      "N[Fn(1), Fn(2)] = 5 : Print(N[1, 2]) : Print(N[0, 2])\n"
                      "U[1, Fu(2), Fu(1)] = U[1, 2, Fu(2)] : U[1][Fu(2)][Fu(1)] += 2\n"
                      "Print(U[1, 2, Fu(1)]) : Print(U[0, 0, 0])\n"
                      "Tb[1, ColOf(102)] = Tb[1, ColOf(102)] + 100 : Print(Tb[1, 1]) : Print(Tb[0, 1])\n"
                      "Tb[1][ColOf(102)] += 5 : Print(Tb[1, 1])\n",
       expected},
      {"R++Orodiv", R"(int Tb[4][3], N[2][3], U[2][3][3];
int ColOf(int Code) { int k, r; r = -1; for (k = 0; k <= 2; k++) if (Tb[0][k] == Code) r = k; return r; }
int Fn(int x) { return x + N[0][0]; }
int Fu(int x) { U[0][0][0] = U[0][0][0] + 1; return x; }
{ Tb[0][1] = 102; Tb[1][1] = 0; N[0][0] = 0; N[0][2] = 0; U[0][0][0] = 0; U[1][2][2] = 9;
  N[Fn(1)][Fn(2)] = 5; Print(N[1][2]); Print(N[0][2]);
  U[1][Fu(2)][Fu(1)] = U[1][2][Fu(2)]; U[1, Fu(2), Fu(1)] += 2; Print(U[1][2][Fu(1)]); Print(U[0][0][0]);
  Tb[1][ColOf(102)] = Tb[1][ColOf(102)] + 100; Print(Tb[1][1]); Print(Tb[0][1]);
  Tb[1, ColOf(102)] += 5; Print(Tb[1][1]); })",
       expected},
      // A later index that reads an element of the same array goes through
      // the same helper as well.
      {"PascalScript", R"(var Mx: array[0..2, 0..2] of Integer;
begin Mx[0, 1] := 2; Mx[1, 2] := 7; Mx[0, 2] := 9;
  Print(Mx[1, Mx[0, 1]]); Mx[1, Mx[0, 1]] := 8; Print(Mx[1, 2]); Print(Mx[0, 2]) end.)",
       "7 | 8 | 9 | ok"},
      {"R++Orodiv", R"(int Mx[3][3];
{ Mx[0][1] = 2; Mx[1][2] = 7; Mx[0][2] = 9;
  Print(Mx[1][Mx[0][1]]); Mx[1][Mx[0][1]] += 1; Print(Mx[1][2]); Print(Mx[0][2]); })",
       "7 | 8 | 9 | ok"},
  };
  RunChainCases(std::begin(cases), std::end(cases));
}

// A member of an object reached through a Variant (o.Count, A[i].ClassName
// over objects of four classes, a handler's Sender.Tag and Sender.Font.Size)
// is looked up by name once for each class a step meets, not at each
// evaluation, and the object is found live without searching the registry
// again where the step before found it: what a member through a Variant
// costs more than one through a typed variable. Mark notes the counts
// between the three parts of each program.
TEST(ScriptVariantChain, AMemberOfAClassMetBeforeIsReadWithoutLookingItUpAgain) {
  const ChainCase cases[] = {
      {"PascalScript", R"(var ob, A: Variant; i, s: Integer; n: String;
procedure H(Sender: Variant); begin Sender.Tag := Sender.Tag + 1; Sender.Font.Size := 9 end;
begin L.Add('a'); L.Add('b'); ob := L; s := 0;
  Mark; for i := 1 to 200 do s := s + ob.Count;
  Mark; A := [C, L, T, F]; for i := 0 to 199 do n := A[i mod 4].ClassName;
  Mark; for i := 1 to 200 do H(C);
  Mark; Print(s); Print(n); Print(C.Tag) end.)",
       "400 | 'TFont' | 200 | ok"},
      {"JScript", R"(var ob, A, i, s = 0, n;
function H(Sender) { Sender.Tag = Sender.Tag + 1; Sender.Font.Size = 9; }
L.Add("a"); L.Add("b"); ob = L;
Mark(); for (i = 1; i <= 200; i++) s = s + ob.Count;
Mark(); A = [C, L, T, F]; for (i = 0; i < 200; i++) n = A[i % 4].ClassName;
Mark(); for (i = 1; i <= 200; i++) H(C);
Mark(); Print(s); Print(n); Print(C.Tag);)",
       "400 | 'TFont' | 200 | ok"},
      {"R++Orodiv", R"(Variant ob, A; int i, s; string n;
void H(Variant Sender) { Sender.Tag = Sender.Tag + 1; Sender.Font.Size = 9; }
{ L.Add("a"); L.Add("b"); ob = L; s = 0;
  Mark(); for (i = 1; i <= 200; i++) s = s + ob.Count;
  Mark(); A = [C, L, T, F]; for (i = 0; i < 200; i++) n = A[i % 4].ClassName;
  Mark(); for (i = 1; i <= 200; i++) H(C);
  Mark(); Print(s); Print(n); Print(C.Tag); })",
       "400 | 'TFont' | 200 | ok"},
      {"RodidOdazav", "Sub H(Sender)\n  Sender.Tag = Sender.Tag + 1\n  Sender.Font.Size = 9\nEnd Sub\n"
                      "L.Add(\"a\") : L.Add(\"b\") : ob = L : s = 0\n"
                      "Mark()\nFor i = 1 To 200\n  s = s + ob.Count\nNext\n"
                      "Mark()\nA = [C, L, T, F]\nFor i = 0 To 199\n  n = A[i Mod 4].ClassName\nNext\n"
                      "Mark()\nFor i = 1 To 200\n  H(C)\nNext\n"
                      "Mark()\nPrint(s) : Print(n) : Print(C.Tag)\n",
       "400 | 'TFont' | 200 | ok"},
  };
  for (const ChainCase& c : cases) {
    grammarforms::Host host(c.Language);
    std::vector<TfsWorkCounts> marks;
    host.Script->AddMethod("procedure Mark", [&](TObject*, TClass, const String&, TfsMethodHelper*) {
      marks.push_back(fsWorkCounts);
      return Variant();
    });
    ASSERT_EQ(host.Output(c.Text), c.Output) << c.Language;
    ASSERT_EQ(marks.size(), 4u) << c.Language;
    auto lookups = [&](size_t k) { return marks[k + 1].MemberLookups - marks[k].MemberLookups; };
    auto searches = [&](size_t k) { return marks[k + 1].ObjectSearches - marks[k].ObjectSearches; };
    // ob.Count, 200 times over one string list: its Count is looked up
    // once, the list found once.
    EXPECT_EQ(lookups(0), 1u) << c.Language;
    EXPECT_LE(searches(0), 2u) << c.Language;
    // A[i mod 4].ClassName over a label, a string list, a list and a font:
    // once for each class; one search an evaluation at most, each meeting
    // another object than the one before.
    EXPECT_EQ(lookups(1), 4u) << c.Language;
    EXPECT_LE(searches(1), 200u) << c.Language;
    // 200 calls of a handler naming Sender.Tag twice and Sender.Font.Size:
    // four steps, one class each; the label and its font met in turn.
    EXPECT_EQ(lookups(2), 4u) << c.Language;
    EXPECT_LE(searches(2), 400u) << c.Language;
  }
}

// A member of the object a Variant holds takes its arguments and the index
// an indexed property takes, read and written, and gives values back
// through its arguments; a member's value indexed (a character of a
// caption, written through the caption) and a member the class lacks are
// what they were.
TEST(ScriptVariantChain, AMemberOfAVariantsObjectTakesItsArgumentsAndIndex) {
  const ChainCase cases[] = {
      {"PascalScript", R"(var ob: Variant; k: Integer;
begin L.Add('a'); L.Add('b'); ob := L;
  Print(ob.Strings[1]); ob.Strings[0] := 'x'; ob.Values['n'] := 'v'; Print(ob.Values['n']); Print(ob.Count);
  Print(ob.IndexOf('b')); k := -1; Print(ob.Find('n=v', k)); Print(k);
  ob := C; ob.Caption := 'abc'; Print(ob.Caption[2]); ob.Caption[2] := 'Z'; Print(C.Caption);
  try Print(ob.Strings[0]) except Print(ExceptionMessage) end;
  ob := L; try ob.Strings := 'y' except Print(ExceptionMessage) end end.)",
       "'b' | 'v' | 3 | 1 | True | 2 | 'b' | 'aZc' | '类 TLabel 没有成员 Strings' | 'Not enough actual parameters' | ok"},
      {"JScript", R"(var ob, k; L.Add("a"); L.Add("b"); ob = L;
Print(ob.Strings[1]); ob.Strings[0] = "x"; ob.Values["n"] = "v"; Print(ob.Values["n"]); Print(ob.Count);
Print(ob.IndexOf("b")); k = -1; Print(ob.Find("n=v", k)); Print(k);
ob = C; ob.Caption = "abc"; Print(ob.Caption[2]); ob.Caption[2] = "Z"; Print(C.Caption);
try { Print(ob.Strings[0]); } except { Print(ExceptionMessage); }
ob = L; try { ob.Strings = "y"; } except { Print(ExceptionMessage); })",
       "'b' | 'v' | 3 | 1 | True | 2 | 'b' | 'aZc' | '类 TLabel 没有成员 Strings' | 'Not enough actual parameters' | ok"},
      {"R++Orodiv", R"(Variant ob; int k;
{ L.Add("a"); L.Add("b"); ob = L;
  Print(ob.Strings[1]); ob.Strings[0] = "x"; ob.Values["n"] = "v"; Print(ob.Values["n"]); Print(ob.Count);
  Print(ob.IndexOf("b")); k = -1; Print(ob.Find("n=v", k)); Print(k);
  ob = C; ob.Caption = "abc"; Print(ob.Caption[2]); ob.Caption[2] = "Z"; Print(C.Caption);
  try { Print(ob.Strings[0]); } except { Print(ExceptionMessage); }
  ob = L; try { ob.Strings = "y"; } except { Print(ExceptionMessage); } })",
       "'b' | 'v' | 3 | 1 | True | 2 | 'b' | 'aZc' | '类 TLabel 没有成员 Strings' | 'Not enough actual parameters' | ok"},
      {"RodidOdazav", "L.Add(\"a\") : L.Add(\"b\") : ob = L\n"
                      "Print(ob.Strings[1]) : ob.Strings[0] = \"x\" : ob.Values[\"n\"] = \"v\" : Print(ob.Values[\"n\"])\n"
                      "Print(ob.Count) : Print(ob.IndexOf(\"b\")) : k = -1 : Print(ob.Find(\"n=v\", k)) : Print(k)\n"
                      "ob = C : ob.Caption = \"abc\" : Print(ob.Caption[2]) : ob.Caption[2] = \"Z\" : Print(C.Caption)\n"
                      "Try\n  Print(ob.Strings[0])\nCatch\n  Print(ExceptionMessage)\nEnd Try\n"
                      "ob = L\nTry\n  ob.Strings = \"y\"\nCatch\n  Print(ExceptionMessage)\nEnd Try\n",
       "'b' | 'v' | 3 | 1 | True | 2 | 'b' | 'aZc' | '类 TLabel 没有成员 Strings' | 'Not enough actual parameters' | ok"},
  };
  RunChainCases(std::begin(cases), std::end(cases));
}

// An element whose index calls a routine (A[j][F(i)]) is read where it is,
// not from a copy of the array that holds it: under a bound of memory that
// holds a row of a million elements and not two, the row is read fifty
// times. A routine that writes the array while the index runs leaves the
// element read the one of the array as it was (only then is the row kept,
// once) and the element written the one of the array as it is; a routine
// that replaces the array, or a routine called again by its own index with
// another array for its parameter, leaves nothing read from what is gone.
TEST(ScriptVariantChain, AnIndexThatCallsARoutineReadsTheElementWhereItIs) {
  const ChainCase big[] = {
      {"PascalScript", R"(var A: Variant; i, s: Integer;
function Fx(k: Integer): Integer; begin Result := 3 + k mod 2 end;
begin A := [0, 1]; A[0] := VarArrayCreate([0, 999999], 12); A[0][3] := 7; A[0][4] := 1; s := 0;
  for i := 1 to 50 do s := s + A[0][Fx(i)]; Print(s) end.)",
       "200 | ok"},
      {"JScript", R"(var A = [0, 1], i, s = 0;
function Fx(k) { return 3 + k % 2; }
A[0] = VarArrayCreate([0, 999999], 12); A[0][3] = 7; A[0][4] = 1;
for (i = 1; i <= 50; i++) s = s + A[0][Fx(i)]; Print(s);)",
       "200 | ok"},
      {"R++Orodiv", R"(Variant A; int i, s;
int Fx(int k) { return 3 + k % 2; }
{ A = [0, 1]; A[0] = VarArrayCreate([0, 999999], 12); A[0][3] = 7; A[0][4] = 1; s = 0;
  for (i = 1; i <= 50; i++) s = s + A[0][Fx(i)]; Print(s); })",
       "200 | ok"},
      {"RodidOdazav", "Function Fx(k)\n  Return 3 + k Mod 2\nEnd Function\n"
                      "A = [0, 1] : A[0] = VarArrayCreate([0, 999999], 12) : A[0][3] = 7 : A[0][4] = 1 : s = 0\n"
                      "For i = 1 To 50\n  s = s + A[0][Fx(i)]\nNext\nPrint(s)\n",
       "200 | ok"},
  };
  {
    MemoryBound bound(int64_t(24) << 20);
    RunChainCases(std::begin(big), std::end(big));
  }
  const ChainCase changed[] = {
      {"PascalScript", R"(var A: Variant;
function Wipe: Integer; begin A := 0; Result := 1 end;
function Poke: Integer; begin A[0][1] := 99; Result := 1 end;
function Far: Integer; begin A[0][1] := 98; Result := 5 end;
function R(P: Variant; d: Integer): Integer;
begin if d = 0 then Result := 0 else Result := P[0][R([[7, 8]], d - 1) + 1] end;
begin A := [[1, 2, 3], [4, 5, 6]]; Print(A[0][Wipe]); Print(A);
  A := [[1, 2, 3], [4, 5, 6]]; Print(A[0][Poke]); Print(A[0]);
  A[0][Poke] := 5; Print(A[0]);
  try A[0][Far] := 5 except Print(ExceptionMessage) end; Print(A[0]);
  Print(R([[1, 2]], 1)) end.)",
       "2 | 0 | 2 | [1,99,3] | [1,5,3] | 'Variant 数组的下标越界' | [1,98,3] | 2 | ok"},
      {"JScript", R"(var A;
function Wipe() { A = 0; return 1; }
function Poke() { A[0][1] = 99; return 1; }
function Far() { A[0][1] = 98; return 5; }
function R(P, d) { if (d == 0) return 0; return P[0][R([[7, 8]], d - 1) + 1]; }
A = [[1, 2, 3], [4, 5, 6]]; Print(A[0][Wipe()]); Print(A);
A = [[1, 2, 3], [4, 5, 6]]; Print(A[0][Poke()]); Print(A[0]);
A[0][Poke()] = 5; Print(A[0]);
try { A[0][Far()] = 5; } except { Print(ExceptionMessage); } Print(A[0]);
Print(R([[1, 2]], 1));)",
       "2 | 0 | 2 | [1,99,3] | [1,5,3] | 'Variant 数组的下标越界' | [1,98,3] | 2 | ok"},
      {"RodidOdazav", "Dim A\nFunction Wipe()\n  A = 0\n  Return 1\nEnd Function\n"
                      "Function Poke()\n  A[0][1] = 99\n  Return 1\nEnd Function\n"
                      "Function Far()\n  A[0][1] = 98\n  Return 5\nEnd Function\n"
                      "Function R(P, d)\n  If d = 0 Then\n    Return 0\n  End If\n  Return P[0][R([[7, 8]], d - 1) + 1]\n"
                      "End Function\n"
                      "A = [[1, 2, 3], [4, 5, 6]] : Print(A[0][Wipe()]) : Print(A)\n"
                      "A = [[1, 2, 3], [4, 5, 6]] : Print(A[0][Poke()]) : Print(A[0])\n"
                      "A[0][Poke()] = 5 : Print(A[0])\n"
                      "Try\n  A[0][Far()] = 5\nCatch\n  Print(ExceptionMessage)\nEnd Try\nPrint(A[0])\n"
                      "Print(R([[1, 2]], 1))\n",
       "2 | 0 | 2 | [1,99,3] | [1,5,3] | 'Variant 数组的下标越界' | [1,98,3] | 2 | ok"},
  };
  RunChainCases(std::begin(changed), std::end(changed));
}

// An index into an array of more than three dimensions (VarArrayCreate
// makes up to 64): the element reads as Null, and so does what the indexes
// right behind it name (each of them still evaluated once); a write there,
// or a place fixed there (Inc, ++, +=), is refused in words. An array of
// three dimensions beside it is read and written, and a member of the Null
// read is refused as any Null's. Every program ends within a bound.
TEST(ScriptVariantChain, AnArrayOfMoreThanThreeDimensionsReadsNullAndTakesNoWrite) {
  const ChainCase cases[] = {
      {"PascalScript", R"(var A, A3: Variant; M: array[0..1, 0..1, 0..1, 0..1] of Integer;
begin A := VarArrayCreate([0, 1, 0, 1, 0, 1, 0, 1], 12); A3 := VarArrayCreate([0, 1, 0, 1, 0, 1], 12);
  Print(A[1]); Print(A[1, 1, 1, 1]); Print(A[1][Nk]); Print(Nk);
  try A[1] := 5 except Print(ExceptionMessage) end;
  try Inc(A[1, 0]) except Print(ExceptionMessage) end;
  try Print(A[1].Tag) except Print(ExceptionMessage) end;
  Print(M[1, 0, 1, 0]); try M[1, 0, 1, 0] := 5 except Print(ExceptionMessage) end;
  A3[1, 0, 1] := 7; Print(A3[1, 0, 1]) end.)",
       "Null | Null | Null | 2 | '不能写入 4 维数组的元素: 脚本只能写入 1 到 3 维数组的元素' | "
       "'不能写入 4 维数组的元素: 脚本只能写入 1 到 3 维数组的元素' | 'Cannot read 'Tag' of a Null value' | Null | "
       "'不能写入 4 维数组的元素: 脚本只能写入 1 到 3 维数组的元素' | 7 | ok"},
      {"JScript", R"(var A = VarArrayCreate([0, 1, 0, 1, 0, 1, 0, 1], 12), B = [A, 1], A3 = VarArrayCreate([0, 1, 0, 1, 0, 1], 12);
Print(B[0][1]); Print(B[0][1, 1, 1][0]); Print(B[1]);
try { B[0][1] = 5; } except { Print(ExceptionMessage); }
try { B[0][1]++; } except { Print(ExceptionMessage); }
A3[1, 0, 1] = 7; Print(A3[1, 0, 1]);)",
       "Null | Null | 1 | '不能写入 4 维数组的元素: 脚本只能写入 1 到 3 维数组的元素' | "
       "'不能写入 4 维数组的元素: 脚本只能写入 1 到 3 维数组的元素' | 7 | ok"},
      {"RodidOdazav", "Dim M[2, 2, 2, 2]\nA = VarArrayCreate([0, 1, 0, 1, 0, 1, 0, 1], 12)\nPrint(A[1, 1, 1, 1])\n"
                      "Try\n  A[1, 1, 1, 1] = 5\nCatch\n  Print(ExceptionMessage)\nEnd Try\n"
                      "Print(M[1, 0, 1, 0])\nTry\n  M[1, 0, 1, 0] += 5\nCatch\n  Print(ExceptionMessage)\nEnd Try\n",
       "Null | '不能写入 4 维数组的元素: 脚本只能写入 1 到 3 维数组的元素' | Null | "
       "'不能写入 4 维数组的元素: 脚本只能写入 1 到 3 维数组的元素' | ok"},
      {"R++Orodiv", R"(Variant A;
{ A = VarArrayCreate([0, 1, 0, 1, 0, 1, 0, 1], 12);
  Print(A[1][1]); Print(A[0][Nk()]); Print(Nk());
  try { A[1][1] = 2; } except { Print(ExceptionMessage); } })",
       "Null | Null | 2 | '不能写入 4 维数组的元素: 脚本只能写入 1 到 3 维数组的元素' | ok"},
  };
  RunChainCasesBounded(std::begin(cases), std::end(cases));
}

// A read of a declared array inside the index of an element of that array
// (M[0][Fx(i)], Fx reading M[9]) keeps no copy of the row: a read is not a
// write. Under a bound of memory that holds a row of a million elements and
// not two, the row is read fifty times, and no level is kept; a routine
// that writes the array while the index runs has the row kept as it was,
// once a read, and the element read from it.
TEST(ScriptVariantChain, AReadOfADeclaredArrayInsideAnIndexKeepsNoCopy) {
  const ChainCase reads[] = {
      {"PascalScript", R"(var M: array[0..9] of Variant; i, s: Integer;
function Fx(k: Integer): Integer; begin Result := 3 + (k + M[9]) mod 2 end;
begin M[9] := 0; M[0] := VarArrayCreate([0, 999999], 12); M[0][3] := 7; M[0][4] := 1; s := 0;
  for i := 1 to 50 do s := s + M[0][Fx(i)]; Print(s) end.)",
       "200 | ok"},
      {"JScript", R"(var M[10], i, s = 0;
function Fx(k) { return 3 + (k + M[9]) % 2; }
M[9] = 0; M[0] = VarArrayCreate([0, 999999], 12); M[0][3] = 7; M[0][4] = 1;
for (i = 1; i <= 50; i++) s = s + M[0][Fx(i)]; Print(s);)",
       "200 | ok"},
      {"R++Orodiv", R"(Variant M[10]; int i, s;
int Fx(int k) { return 3 + (k + M[9]) % 2; }
{ M[9] = 0; M[0] = VarArrayCreate([0, 999999], 12); M[0][3] = 7; M[0][4] = 1; s = 0;
  for (i = 1; i <= 50; i++) s = s + M[0][Fx(i)]; Print(s); })",
       "200 | ok"},
      {"RodidOdazav", "Dim M[10]\nFunction Fx(k)\n  Return 3 + (k + M[9]) Mod 2\nEnd Function\n"
                      "M[9] = 0 : M[0] = VarArrayCreate([0, 999999], 12) : M[0][3] = 7 : M[0][4] = 1 : s = 0\n"
                      "For i = 1 To 50\n  s = s + M[0][Fx(i)]\nNext\nPrint(s)\n",
       "200 | ok"},
  };
  {
    MemoryBound bound(int64_t(24) << 20);
    const uint64_t kept = fsWorkCounts.HeldLevelsKept;
    RunChainCases(std::begin(reads), std::end(reads));
    EXPECT_EQ(fsWorkCounts.HeldLevelsKept - kept, 0u);
  }
  // Fx writes M[9] (and M[0][3], read as it was): the row is kept once a
  // read.
  grammarforms::Host host("PascalScript");
  const uint64_t kept = fsWorkCounts.HeldLevelsKept;
  EXPECT_EQ(host.Output(R"(var M: array[0..9] of Variant; i, s: Integer;
function Fx(k: Integer): Integer; begin M[9] := M[9] + 1; M[0][3] := 0; Result := 3 end;
begin M[9] := 0; M[0] := [1, 2, 3, 4]; s := 0;
  for i := 1 to 50 do begin M[0][3] := 7; s := s + M[0][Fx(i)] end; Print(s); Print(M[9]) end.)"),
            "350 | 50 | ok");
  EXPECT_EQ(fsWorkCounts.HeldLevelsKept - kept, 50u);
}
