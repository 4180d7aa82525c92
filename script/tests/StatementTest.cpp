// PascalScript programs compiled and run: every statement kind, loops with
// break/continue/exit, try blocks, procedures with var parameters and
// recursion.
#include <windows.h>

#include "ScriptTestUtils.h"
#include "gtest.h"

// Compiles small PascalScript programs through ScriptRun, runs them and compares the script's
// global variables, read by name with Get, with values worked out by hand. Programs meant to
// succeed mostly go through Run. Where a test needs a runtime error, a second run or a value set
// by the host, it calls Compile first and then Script->Execute, so a compile error cannot pass for
// the expected failure. Global variables keep their values from one Execute to the next, and
// several expected numbers rest on that.
TEST(ScriptStatements, AssignmentsAndCompoundAssignments) {
  ScriptRun r;
  ASSERT_TRUE(r.Run("var i: Integer; s: String; f: Extended; v: Variant;\n"
                    "begin i := 1 + 2 * 3; s := 'a' + 'b'; s := s + 'c'; s := 'x' + s;\n"
                    "  f := 7 / 2; f := f * 2; v := i; v := v - 1; i := i - 1; end."))
      << r.Error();
  // i is 7 when v copies it; each is then lowered by one on its own, so both end at 6.
  EXPECT_EQ(r.Get("i"), Variant(6));
  EXPECT_EQ(r.Get("s"), Variant("xabc"));
  // The slash divides as real numbers even between integers: 7 / 2 is 3.5, and doubled it is 7.0.
  // A whole-number division would give 6.
  EXPECT_EQ(r.Get("f"), Variant(7.0));
  EXPECT_EQ(r.Get("v"), Variant(6));
}

TEST(ScriptStatements, IfAndCase) {
  ScriptRun r;
  ASSERT_TRUE(r.Run("var a, b, c, k: Integer; s: String;\n"
                    "begin\n"
                    "  if 1 > 2 then a := 1 else a := 2;\n"
                    "  if a = 2 then begin b := 10; c := 20 end;\n"
                    "  for k := 1 to 6 do\n"
                    "    case k of\n"
                    "      1, 3..5: s := s + 'x';\n"
                    "      2: s := s + 'y';\n"
                    "    else s := s + 'z'\n"
                    "    end;\n"
                    "end."))
      << r.Error();
  EXPECT_EQ(r.Get("a"), Variant(2));
  EXPECT_EQ(r.Get("b"), Variant(10));
  EXPECT_EQ(r.Get("c"), Variant(20));
  // One letter per pass for k = 1 to 6: 1 and the range 3..5 add x, 2 adds y, and 6 matches no
  // label and falls to else. The string is built up from its empty starting value.
  EXPECT_EQ(r.Get("s"), Variant("xyxxxz"));
}

TEST(ScriptStatements, ForLoops) {
  ScriptRun r;
  ASSERT_TRUE(r.Run("var i, j, n, m: Integer; t: String;\n"
                    "begin\n"
                    "  for i := 5 downto 3 do t := t + IntToStr(i);\n"
                    "  j := 7; for j := 1 to 0 do n := 99;\n"
                    "  m := 3; for n := 1 to m do m := 10;\n"
                    "end."))
      << r.Error();
  EXPECT_EQ(r.Get("t"), Variant("543"));
  // After the loop the variable holds the last value the body ran with, 3, not the 2 that would
  // follow it.
  EXPECT_EQ(r.Get("i"), Variant(3));
  EXPECT_EQ(r.Get("j"), Variant(7));   // zero runs leave the variable alone
  EXPECT_EQ(r.Get("n"), Variant(3));   // the count is fixed before the loop
}

TEST(ScriptStatements, WhileRepeatBreakContinue) {
  ScriptRun r;
  ASSERT_TRUE(r.Run("var i, sum, once, w: Integer;\n"
                    "begin\n"
                    "  i := 0;\n"
                    "  while i < 10 do begin\n"
                    "    i := i + 1;\n"
                    "    if i mod 2 = 0 then continue;\n"
                    "    if i > 7 then break;\n"
                    "    sum := sum + i;\n"
                    "  end;\n"
                    "  repeat once := once + 1 until True;\n"
                    "  repeat w := w + 1; if w = 3 then break; until False;\n"
                    "end."))
      << r.Error();
  // Even values of i are skipped by continue, so 1, 3, 5 and 7 are added, 16 in all. The 9 meets
  // the break before it reaches the sum, which is why i stops at 9.
  EXPECT_EQ(r.Get("sum"), Variant(1 + 3 + 5 + 7));
  EXPECT_EQ(r.Get("i"), Variant(9));
  // The condition of repeat is tested after the body, so the body runs once even though the
  // condition is True from the start.
  EXPECT_EQ(r.Get("once"), Variant(1));
  EXPECT_EQ(r.Get("w"), Variant(3));
  // The program used both break and continue, yet both flags must be down once it has ended.
  EXPECT_FALSE(r.Script->BreakFlag);
  EXPECT_FALSE(r.Script->ContinueFlag);
}

TEST(ScriptStatements, ProceduresVarParamsAndRecursion) {
  ScriptRun r;
  ASSERT_TRUE(r.Run("var a, b, f, g: Integer;\n"
                    "procedure Swap(var x, y: Integer);\n"
                    "var t: Integer;\n"
                    "begin t := x; x := y; y := t; end;\n"
                    "function Fact(n: Integer): Integer;\n"
                    "begin if n <= 1 then Result := 1 else Result := n * Fact(n - 1); end;\n"
                    "function AddDef(p: Integer; q: Integer = 5): Integer;\n"
                    "begin Result := p + q; end;\n"
                    "begin a := 1; b := 2; Swap(a, b); f := Fact(6); g := AddDef(1) + AddDef(1, 1); end."))
      << r.Error();
  EXPECT_EQ(r.Get("a"), Variant(2));
  EXPECT_EQ(r.Get("b"), Variant(1));
  // Every level of Fact needs its own n after the inner call has returned: 6 * 5 * 4 * 3 * 2 * 1
  // is 720.
  EXPECT_EQ(r.Get("f"), Variant(720));
  // AddDef(1) takes the default 5 for q and gives 6, AddDef(1, 1) gives 2, together 8.
  EXPECT_EQ(r.Get("g"), Variant(8));
}

TEST(ScriptStatements, ExitAndFunctionWithoutResult) {
  ScriptRun r;
  ASSERT_TRUE(r.Run("var log: String; v: Variant;\n"
                    "procedure P;\n"
                    "begin\n"
                    "  try log := log + 'a'; exit; log := log + 'b';\n"
                    "  finally log := log + 'f'; end;\n"
                    "  log := log + 'c';\n"
                    "end;\n"
                    "function NoResult: Variant; begin end;\n"
                    "begin P; log := log + 'm'; v := NoResult; end."))
      << r.Error();
  // exit leaves P from inside the try, but the finally part still runs on the way out and adds f.
  // The b and c statements are skipped, and the main program goes on with m, since exit ended just
  // the procedure.
  EXPECT_EQ(r.Get("log"), Variant("afm"));
  // A function that assigns no Result hands back an empty Variant, not zero or an empty string.
  EXPECT_TRUE(r.Get("v").IsEmpty());

  // exit in the main program ends it.
  ScriptRun m;
  ASSERT_TRUE(m.Run("var x: Integer; begin x := 1; exit; x := 2; end.")) << m.Error();
  EXPECT_EQ(m.Get("x"), Variant(1));
}

TEST(ScriptStatements, TryExceptAndFinally) {
  ScriptRun r;
  ASSERT_TRUE(r.Run("var log, msg, cls: String; i: Integer;\n"
                    "begin\n"
                    "  try\n"
                    "    try i := StrToInt('12a'); log := 'no';\n"
                    "    finally log := log + 'F'; end;\n"
                    "  except\n"
                    "    msg := ExceptionMessage; cls := ExceptionClassName; log := log + 'E';\n"
                    "  end;\n"
                    "  try RaiseException('boom') except log := log + ExceptionMessage end;\n"
                    "end."))
      << r.Error();
  // StrToInt fails before log becomes 'no', the inner finally adds F while the error passes
  // through, and the outer except adds E. The second try adds the text given to RaiseException.
  EXPECT_EQ(r.Get("log"), Variant("FEboom"));
  EXPECT_EQ(r.Get("cls"), Variant("EConvertError"));
  // The check asks just that the message quotes the offending text, so its wording may change.
  EXPECT_NE(VarToStr(r.Get("msg")).find("12a"), String::npos);

  // An error nobody handles leaves Execute; the program stays usable.
  ScriptRun u;
  ASSERT_TRUE(u.Compile("var n: Integer; begin n := n + 1; RaiseException('stop'); end.")) << u.Error();
  try {
    u.Script->Execute();
    // Reached when Execute returns normally, which would mean the script's error got lost.
    ADD_FAILURE();
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), "stop");
  }
  // The running mark must be taken back also when an exception leaves Execute.
  EXPECT_FALSE(u.Script->IsRunning);
  EXPECT_THROW(u.Script->Execute(), Exception);
  // Both runs raise n before they fail. The second run starts from the 1 left by the first,
  // without a new compile, so n is 2.
  EXPECT_EQ(u.Get("n"), Variant(2));
}

TEST(ScriptStatements, ConstantsInitialValuesAndArrays) {
  ScriptRun r;
  ASSERT_TRUE(r.Run("const K = 3; Name = 'k';\n"
                    "var a: array[1..3] of Integer; m: array[2, 2] of Variant; s: String = 'ab'; i, t: Integer;\n"
                    "begin\n"
                    "  for i := 1 to K do a[i] := i * i;\n"
                    "  m[1, 1] := 'z';\n"
                    "  t := a[1] + a[2] + a[3];\n"
                    "  s[2] := 'X'; s := s + s[1] + Name;\n"
                    "end."))
      << r.Error();
  // The loop stores squares in a[1] to a[3]: 1 + 4 + 9 is 14.
  EXPECT_EQ(r.Get("t"), Variant(14));
  // String indexes start at 1, so s[2] := 'X' turns 'ab' into 'aX'; then s[1], which is 'a', and
  // the constant 'k' are appended.
  EXPECT_EQ(r.Get("s"), Variant("aXak"));
  EXPECT_EQ(VarArrayGet(r.Get("m"), {1, 1}), Variant("z"));
}

TEST(ScriptStatements, OutOfRangeIndexesAreScriptErrors) {
  // Writes one past the end and reads one before the start, for strings and for an array declared
  // 1..3, and last an index beyond a string held in a Variant.
  const char* programs[] = {
      "var s: String; begin s := 'abc'; s[4] := 'x'; end.",
      "var s: String; c: String; begin s := 'abc'; c := s[0]; end.",
      "var a: array[1..3] of Integer; begin a[4] := 1; end.",
      "var a: array[1..3] of Integer; i: Integer; begin i := a[0]; end.",
      "var v: Variant; s: String; begin v := 'abc'; s := v[9]; end.",
  };
  for (const char* text : programs) {
    ScriptRun r;
    // The indexes are constants, yet the programs must compile: the range is checked when the
    // statement runs.
    ASSERT_TRUE(r.Compile(text)) << text << " " << r.Error();
    EXPECT_THROW(r.Script->Execute(), Exception) << text;
  }
}

// Calls of many arguments: every argument is evaluated before any
// parameter changes, arguments that call the routine again pass their own
// arguments meanwhile, and an argument that fails leaves the next call
// unharmed.
TEST(ScriptStatements, CallsOfManyArguments) {
  ScriptRun r;
  ASSERT_TRUE(r.Run("var x, y: String; z: Integer;\n"
                    "function Six(a, b, c, d, e, f: String): String;\n"
                    "begin Result := a + b + c + d + e + f; end;\n"
                    "function Swap6(a, b, c, d, e, f: Integer): Integer;\n"
                    "begin if a = 0 then Result := f * 10 + e else Result := Swap6(a - 1, f, e, d, c, b) * 100 + a; end;\n"
                    "begin\n"
                    "  x := Six('1', Six('a', 'b', 'c', 'd', 'e', 'f'), '3', '4', Six('u', 'v', 'w', 'x', 'y', 'z'), '6');\n"
                    "  try y := Six('a', 'b', 'c', IntToStr(1 div z), 'e', 'f'); except y := 'failed'; end;\n"
                    "  y := y + ':' + Six('p', 'q', 'r', 's', 't', 'u');\n"
                    "  z := Swap6(2, 1, 2, 3, 4, 5);\n"
                    "end."))
      << r.Error();
  // The second and fifth arguments are themselves calls of Six made while the outer call is
  // collecting its own. Their letters must land in place without disturbing '1', '3', '4' and '6'.
  EXPECT_EQ(r.Get("x"), Variant("1abcdef34uvwxyz6"));
  // z is still 0 here, so 1 div z fails in the middle of the argument list. The next call of Six
  // must start with a full set of its own arguments.
  EXPECT_EQ(r.Get("y"), Variant("failed:pqrstu"));
  // Swap6 passes b to f on in reverse order. Two levels down they are 1 to 5 again, so a = 0 gives
  // 5 * 10 + 4 = 54. The level with a = 1 makes 5401 of it and the level with a = 2 makes 540102,
  // so each must still have its own a.
  EXPECT_EQ(r.Get("z"), Variant(540102));
}

TEST(ScriptStatements, RunawayRecursionIsAScriptError) {
  ScriptRun r;
  ASSERT_TRUE(r.Compile("var n: Integer;\n"
                        "function Down(k: Integer): Integer; begin n := k; Result := Down(k + 1); end;\n"
                        "begin Down(0); end."))
      << r.Error();
  EXPECT_THROW(r.Script->Execute(), EfsScriptError);
  // n is set before the next call, so it tells how deep the script got: the bodies for k = 0 to
  // 255 started, 256 nested calls, and the one after them was refused.
  EXPECT_EQ(r.Get("n"), Variant(255));
  // The program is usable afterwards: nothing is left marked as running.
  r.Script->Clear();
  // Fib(15) makes 1973 calls but nests at most 15 deep, so it finishes only if the depth is
  // counted down again as calls return.
  ASSERT_TRUE(r.Compile("var m: Integer; function Fib(k: Integer): Integer;\n"
                        "begin if k < 2 then Result := k else Result := Fib(k - 1) + Fib(k - 2); end;\n"
                        "begin m := Fib(15); end."))
      << r.Error();
  r.Script->Execute();
  EXPECT_EQ(r.Get("m"), Variant(610));
}

namespace {

// A function recursing to the depth the host sets whose every level adds
// up Terms terms: Result := Nest(n - 1) + 1 + 1 + ...
String NestedSumProgram(int Terms) {
  String sum = "Nest(n - 1)";
  // Starts at 1 because the call of Nest is the first term. With Terms = 3 the sum is Nest(n - 1)
  // + 1 + 1, so each level adds Terms - 1.
  for (int i = 1; i < Terms; ++i) sum += " + 1";
  // The script declares depth but does not assign it; the host sets it between Compile and
  // Execute.
  return "var r, depth: Integer;\n"
         "function Nest(n: Integer): Integer;\n"
         "begin if n = 0 then Result := 0 else Result := " +
         sum + "; end;\nbegin r := Nest(depth); end.";
}

// Carries the program into the thread and the error text back out. Run is a borrowed pointer, and
// the whole struct lives in the test's frame, so the test has to wait for the thread before it
// leaves.
struct ThreadRun {
  ScriptRun* Run;
  String Error;
};

// A C++ exception must not leave a thread's entry function, as that would end the process. It is
// turned into text of the form class name, colon, message, which the test compares on its own
// thread; an empty Error means the script finished.
DWORD WINAPI ExecuteOnThread(void* Param) {
  auto* t = static_cast<ThreadRun*>(Param);
  try {
    t->Run->Script->Execute();
  } catch (const Exception& e) {
    t->Error = e.ClassName() + ": " + e.Message();
  }
  return 0;
}

}  // namespace

TEST(ScriptStatements, DeepNestingNeverExhaustsTheStack) {
  // Short, valid scripts whose native recursion (calls times the nesting
  // of each level's expression) could outgrow the 1 MB main thread stack:
  // they either finish or stop with a script error.
  const struct {
    // Depth stays at 250 or below, so with the closing n = 0 call at most 251 calls nest, fewer
    // than the 256 that RunawayRecursionIsAScriptError reaches. What strains the stack here is the
    // length of the sum at each level.
    int Terms, Depth;
  } cases[] = {{15, 250}, {100, 50}, {400, 200}};
  for (const auto& c : cases) {
    ScriptRun r;
    ASSERT_TRUE(r.Compile(NestedSumProgram(c.Terms))) << r.Error();
    r.Script->SetVariable("depth", Variant(c.Depth));
    try {
      r.Script->Execute();
      // When the script finishes, its result must be right as well: 15 terms at depth 250 give 14
      // * 250 = 3500.
      EXPECT_EQ(r.Get("r"), Variant((c.Terms - 1) * c.Depth)) << c.Terms << " terms, depth " << c.Depth;
    } catch (const EfsScriptError& e) {
      EXPECT_EQ(e.Message(), "Stack overflow") << c.Terms << " terms, depth " << c.Depth;
    }
  }

  // On a thread with a small stack the same kind of script must stop with
  // the error, and the program stays usable afterwards.
  ScriptRun r;
  ASSERT_TRUE(r.Compile(NestedSumProgram(100))) << r.Error();
  r.Script->SetVariable("depth", Variant(200));
  ThreadRun run{&r, String()};
  // The flag makes 192 KB the reserved size of the stack. Without it the number would set the
  // initially committed size, and the thread could still grow to the default reservation.
  HANDLE thread = CreateThread(nullptr, 192 * 1024, ExecuteOnThread, &run, STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
  ASSERT_TRUE(thread);
  // The thread writes run.Error and uses r, so both are left alone until it has ended.
  WaitForSingleObject(thread, INFINITE);
  CloseHandle(thread);
  EXPECT_EQ(run.Error, "EfsScriptError: Stack overflow");
  r.Script->SetVariable("depth", Variant(5));
  r.Script->Execute();
  // Run on the test's own thread without a new compile: 100 terms add 99 per level, at depth 5
  // that is 495.
  EXPECT_EQ(r.Get("r"), Variant(99 * 5));
}

TEST(ScriptStatements, StrayBreakAndContinueEndOnlyTheirBody) {
  // A break or continue outside any loop ends the statement list it is in;
  // later calls of the routine and later runs start afresh.
  ScriptRun r;
  ASSERT_TRUE(r.Compile("var i, n, m, k: Integer;\n"
                        "procedure P; begin for i := 1 to 3 do n := n + 1; break; n := n + 100; end;\n"
                        "procedure Q; begin m := m + 1; m := m + 10; continue; m := m + 100; end;\n"
                        "begin P; P; Q; Q; for i := 1 to 3 do k := k + 1; break; k := k + 100; end."))
      << r.Error();
  r.Script->Execute();
  // The for loop inside P adds 3 per call and the stray break then skips the + 100. Two calls give
  // 6, so the first break did not stop the second call from looping.
  EXPECT_EQ(r.Get("n"), Variant(6));
  // Each call of Q adds 1 and 10 before continue ends its body, so two calls make 22.
  EXPECT_EQ(r.Get("m"), Variant(22));
  EXPECT_EQ(r.Get("k"), Variant(3));
  // The second run adds the same amounts to the kept globals, which doubles all three. A break
  // left over from the end of the first run would make them smaller.
  r.Script->Execute();
  EXPECT_EQ(r.Get("n"), Variant(12));
  EXPECT_EQ(r.Get("m"), Variant(44));
  EXPECT_EQ(r.Get("k"), Variant(6));
}

TEST(ScriptStatements, OversizedSourceIsACompileError) {
  String sum = "1";
  // Builds a flat sum of 3001 terms, above the limit of 2000 that the error text names.
  for (int i = 0; i < 3000; ++i) sum += "+1";
  ScriptRun big;
  EXPECT_FALSE(big.Compile("var x: Integer; begin x := " + sum + "; end."));
  EXPECT_EQ(big.Script->ErrorText, "表达式过于复杂 (超过 2000 项)");

  // A single term inside 2000 pairs of parentheses: the number of terms is no problem here, the
  // nesting is, and it has its own error text.
  String deep = String(2000, '(') + "1" + String(2000, ')');
  ScriptRun nested;
  EXPECT_FALSE(nested.Compile("var x: Integer; begin x := " + deep + "; end."));
  EXPECT_EQ(nested.Script->ErrorText, "程序嵌套过深");

  // Moderate nesting must still compile, and the parenthesised 2 times 3 gives 6.
  String ok = String(50, '(') + "2" + String(50, ')');
  ScriptRun fine;
  ASSERT_TRUE(fine.Run("var x: Integer; begin x := " + ok + " * 3; end.")) << fine.Error();
  EXPECT_EQ(fine.Get("x"), Variant(6));
}
