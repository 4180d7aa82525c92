// The script engine against Lua 5.4 on the work report scripts do most:
// recursion of a script function, a long integer loop, an Integer adding
// a Variant, calls of a host routine, by-reference parameters, elements of
// elements and members reached through a Variant (beside the same members
// through a typed variable and the host's name). Each pair runs both sides in the same run, in every iteration,
// taking turns at going first so that neither always meets a warmer or
// cooler machine; only execution is timed (both sides compile once, before
// the loop). The reported time is the script engine's processor time (the
// machine is shared, so wall time wanders more); the counters give Lua's
// time for the same work and the ratio of the two medians, by processor
// time ("ratio") and by wall time ("ratio_wall").
#include <algorithm>
#include <memory>
#include <vector>

#include "PairTiming.h"
#include "ScriptBenchLua.h"
#include "StdCtrls.h"
#include "Strings.h"
#include "SysUtils.h"
#include "benchmark.h"
#include "fs_iclassesrtti.h"
#include "fs_iformsrtti.h"
#include "fs_igraphicsrtti.h"
#include "fs_iinterpreter.h"

namespace {

std::unique_ptr<TfsScript> Compiled(const String& text) {
  auto script = std::make_unique<TfsScript>(nullptr);
  script->AddRTTI();
  // The host routine of the call pair: its integer argument plus one.
  script->AddMethod("function AddOne(x: Integer): Integer",
                    [](TObject*, TClass, const String&, TfsMethodHelper* caller) {
                      return Variant(caller->ParamValue(0).AsInteger() + 1);
                    });
  script->Lines()->SetText(text);
  if (!script->Compile()) throw Exception(script->ErrorText + " at " + script->ErrorLocation);
  return script;
}

// Runs the script and the Lua chunk in turn, each first every other
// iteration; both must leave Expected in their variable Name.
void RunPair(benchmark::State& state, const char* scriptText, const char* lua, const char* name, long long expected) {
  auto script = Compiled(scriptText);
  std::string error;
  LuaChunk* chunk = LuaCompile(lua, error);
  if (!chunk) {
    state.SkipWithError(error.c_str());
    return;
  }
  std::vector<double> scriptCpu, luaCpu, scriptWall, luaWall;
  bool luaFailed = false;
  auto runLua = [&] {
    return Timed([&] {
      if (!luaFailed && !LuaRun(chunk, error)) luaFailed = true;
    });
  };
  auto runScript = [&] { return Timed([&] { script->Execute(); }); };
  bool scriptFirst = true;
  for (auto _ : state) {
    Took ours, theirs;
    if (scriptFirst) {
      ours = runScript();
      theirs = runLua();
    } else {
      theirs = runLua();
      ours = runScript();
    }
    scriptFirst = !scriptFirst;
    if (luaFailed) {
      state.SkipWithError(error.c_str());
      break;
    }
    scriptCpu.push_back(ours.Cpu);
    luaCpu.push_back(theirs.Cpu);
    scriptWall.push_back(ours.Wall);
    luaWall.push_back(theirs.Wall);
    state.SetIterationTime(ours.Cpu);
  }
  const long long ours = script->Find(name)->ReadValue().AsInt64(), theirs = LuaGlobalInteger(chunk, name);
  if (ours != expected || theirs != expected) {
    static std::string message;
    message = "wrong result: " + std::to_string(ours) + " and " + std::to_string(theirs);
    state.SkipWithError(message.c_str());
  }
  LuaFree(chunk);
  if (!luaCpu.empty() && Median(luaCpu) > 0) {
    state.counters["lua_ms"] = Median(luaCpu) * 1e3;
    state.counters["ratio"] = Median(scriptCpu) / Median(luaCpu);
    if (Median(luaWall) > 0) state.counters["ratio_wall"] = Median(scriptWall) / Median(luaWall);
  }
}

double Minimum(const std::vector<double>& v) { return v.empty() ? 0 : *std::min_element(v.begin(), v.end()); }

void BM_Fib30_ScriptVsLua(benchmark::State& state) {
  RunPair(state,
          "var r: Integer;\n"
          "function Fib(n: Integer): Integer;\n"
          "begin if n < 2 then Result := n else Result := Fib(n - 1) + Fib(n - 2); end;\n"
          "begin r := Fib(30); end.",
          "local function Fib(n) if n < 2 then return n else return Fib(n - 1) + Fib(n - 2) end end\n"
          "r = Fib(30)",
          "r", 832040);
}
BENCHMARK(BM_Fib30_ScriptVsLua)->Unit(benchmark::kMillisecond)->UseManualTime()->ComputeStatistics("min", Minimum);

void BM_Loop10M_ScriptVsLua(benchmark::State& state) {
  RunPair(state,
          "var i, sum: Integer;\n"
          "begin sum := 0; for i := 1 to 10000000 do sum := sum + i mod 7; end.",
          "local s = 0\n"
          "for i = 1, 10000000 do s = s + i % 7 end\n"
          "sum = s",
          "sum", 29999997);
}
BENCHMARK(BM_Loop10M_ScriptVsLua)->Unit(benchmark::kMillisecond)->UseManualTime()->ComputeStatistics("min", Minimum);

// An Integer variable adding a Variant (i := i + v), as report scripts add
// a dataset's value to a total: the assignment runs as a compound one.
void BM_IntegerPlusVariant10M_ScriptVsLua(benchmark::State& state) {
  RunPair(state,
          "var i, k, s: Integer; v: Variant;\n"
          "begin v := 3; i := 0; for k := 1 to 10000000 do i := i + v; s := i end.",
          "local v = 3\n"
          "local i = 0\n"
          "for k = 1, 10000000 do i = i + v end\n"
          "s = i",
          "s", 30000000);
}
BENCHMARK(BM_IntegerPlusVariant10M_ScriptVsLua)->Unit(benchmark::kMillisecond)->UseManualTime()->ComputeStatistics("min", Minimum);

void BM_HostCalls1M_ScriptVsLua(benchmark::State& state) {
  RunPair(state,
          "var i, s: Integer;\n"
          "begin s := 0; for i := 1 to 1000000 do s := AddOne(i); end.",
          "local t = 0\n"
          "for i = 1, 1000000 do t = AddOne(i) end\n"
          "s = t",
          "s", 1000001);
}
BENCHMARK(BM_HostCalls1M_ScriptVsLua)->Unit(benchmark::kMillisecond)->UseManualTime()->ComputeStatistics("min", Minimum);

// By-reference parameters: a routine that passes its own by-reference
// parameter on to itself (5 million calls), and an array element passed by
// reference (2 million calls). Lua passes the counter in a table of one
// cell, and the array with the element's index.
void BM_ByRefPassedOn5M_ScriptVsLua(benchmark::State& state) {
  RunPair(state,
          "var i, c: Integer;\n"
          "procedure D(n: Integer; var c: Integer);\n"
          "begin if n > 0 then begin c := c + 1; D(n - 1, c) end end;\n"
          "begin c := 0; for i := 1 to 50000 do D(100, c); end.",
          "local function D(n, c) if n > 0 then c[1] = c[1] + 1; D(n - 1, c) end end\n"
          "local box = {0}\n"
          "for i = 1, 50000 do D(100, box) end\n"
          "c = box[1]",
          "c", 5000000);
}
BENCHMARK(BM_ByRefPassedOn5M_ScriptVsLua)->Unit(benchmark::kMillisecond)->UseManualTime()->ComputeStatistics("min", Minimum);

void BM_ByRefElement2M_ScriptVsLua(benchmark::State& state) {
  RunPair(state,
          "var i, s: Integer; A: array[0..9] of Integer;\n"
          "procedure Inc1(var x: Integer); begin x := x + 1 end;\n"
          "begin for i := 0 to 9 do A[i] := 0; for i := 1 to 2000000 do Inc1(A[i mod 10]);\n"
          "s := 0; for i := 0 to 9 do s := s + A[i]; end.",
          "local A = {}\n"
          "for i = 1, 10 do A[i] = 0 end\n"
          "local function Inc1(t, k) t[k] = t[k] + 1 end\n"
          "for i = 1, 2000000 do Inc1(A, i % 10 + 1) end\n"
          "local t = 0\n"
          "for i = 1, 10 do t = t + A[i] end\n"
          "s = t",
          "s", 2000000);
}
BENCHMARK(BM_ByRefElement2M_ScriptVsLua)->Unit(benchmark::kMillisecond)->UseManualTime()->ComputeStatistics("min", Minimum);

// Elements of elements: an array of 100 arrays of 100 kept in a Variant,
// A[j mod 100][i mod 100], read or written 100,000 times, beside Lua's table
// of tables and beside the script's own declared array[0..99, 0..99] read or
// written as D[j mod 100, i mod 100]: an element is reached where it is, so
// its cost does not grow with the arrays. Each side builds its arrays on its
// first run (not timed: the median leaves it out). The counters give Lua's
// time and the declared array's, and the ratios to each.
void RunTrio(benchmark::State& state, const char* nested, const char* declared, const char* lua, long long expected) {
  auto script = Compiled(nested), plain = Compiled(declared);
  std::string error;
  LuaChunk* chunk = LuaCompile(lua, error);
  if (!chunk) {
    state.SkipWithError(error.c_str());
    return;
  }
  std::vector<double> ours, theirs, declaredCpu;
  bool luaFailed = false;
  int turn = 0;
  for (auto _ : state) {
    Took a, b, c;
    auto runLua = [&] {
      return Timed([&] {
        if (!luaFailed && !LuaRun(chunk, error)) luaFailed = true;
      });
    };
    auto runNested = [&] { return Timed([&] { script->Execute(); }); };
    auto runDeclared = [&] { return Timed([&] { plain->Execute(); }); };
    // Each side goes first in turn.
    switch (turn++ % 3) {
      case 0: a = runNested(); b = runLua(); c = runDeclared(); break;
      case 1: b = runLua(); c = runDeclared(); a = runNested(); break;
      default: c = runDeclared(); a = runNested(); b = runLua(); break;
    }
    if (luaFailed) {
      state.SkipWithError(error.c_str());
      break;
    }
    ours.push_back(a.Cpu);
    theirs.push_back(b.Cpu);
    declaredCpu.push_back(c.Cpu);
    state.SetIterationTime(a.Cpu);
  }
  const long long got = script->Find("s")->ReadValue().AsInt64(), gotPlain = plain->Find("s")->ReadValue().AsInt64(),
                  gotLua = LuaGlobalInteger(chunk, "s");
  if (got != expected || gotPlain != expected || gotLua != expected) {
    static std::string message;
    message = "wrong result: " + std::to_string(got) + ", " + std::to_string(gotPlain) + " and " + std::to_string(gotLua);
    state.SkipWithError(message.c_str());
  }
  LuaFree(chunk);
  if (!theirs.empty() && Median(theirs) > 0 && Median(declaredCpu) > 0) {
    state.counters["lua_ms"] = Median(theirs) * 1e3;
    state.counters["declared_ms"] = Median(declaredCpu) * 1e3;
    state.counters["ratio"] = Median(ours) / Median(theirs);
    state.counters["ratio_declared"] = Median(ours) / Median(declaredCpu);
  }
}

// The arrays of Rows rows of Rows elements, built on a side's first run:
// element [j][i] is j + i.
String NestedArrays(int Rows) {
  const String last = IntToStr(Rows - 1);
  return "var A, R: Variant; Built: Boolean; i, j, s: Integer;\n"
         "procedure Build;\n"
         "begin A := VarArrayCreate([0, " + last + "], 12);\n"
         "  for j := 0 to " + last + " do begin R := VarArrayCreate([0, " + last + "], 12);\n"
         "    for i := 0 to " + last + " do R[i] := j + i; A[j] := R end; Built := True end;\n";
}
String DeclaredArray(int Rows) {
  const String last = IntToStr(Rows - 1);
  return "var D: array[0.." + last + ", 0.." + last + "] of Integer; Built: Boolean; i, j, s: Integer;\n"
         "procedure Build;\n"
         "begin for j := 0 to " + last + " do for i := 0 to " + last + " do D[j, i] := j + i; Built := True end;\n";
}
String LuaArrays(int Rows) {
  const String last = IntToStr(Rows - 1);
  return "if not A then A = {} for j = 0, " + last + " do local r = {} for i = 0, " + last +
         " do r[i + 1] = j + i end A[j + 1] = r end end\n";
}

void BM_NestedElementRead100K_ScriptVsLua(benchmark::State& state) {
  RunTrio(state,
          (NestedArrays(100) +
           "begin if VarType(A) = 1 then Build; s := 0;\n"
           "  for j := 0 to 999 do for i := 0 to 99 do s := s + A[j mod 100][i mod 100] end.").c_str(),
          (DeclaredArray(100) +
           "begin if not Built then Build; s := 0;\n"
           "  for j := 0 to 999 do for i := 0 to 99 do s := s + D[j mod 100, i mod 100] end.").c_str(),
          (LuaArrays(100) +
           "local t = 0\n"
           "for j = 0, 999 do for i = 0, 99 do t = t + A[j % 100 + 1][i % 100 + 1] end end\n"
           "s = t").c_str(),
          9900000);
}
BENCHMARK(BM_NestedElementRead100K_ScriptVsLua)->Unit(benchmark::kMillisecond)->UseManualTime()->ComputeStatistics("min", Minimum);

void BM_NestedElementWrite100K_ScriptVsLua(benchmark::State& state) {
  RunTrio(state,
          (NestedArrays(100) +
           "begin if VarType(A) = 1 then Build;\n"
           "  for j := 0 to 999 do for i := 0 to 99 do A[j mod 100][i mod 100] := j + i;\n"
           "  s := A[99][99] + A[3][4] end.").c_str(),
          (DeclaredArray(100) +
           "begin if not Built then Build;\n"
           "  for j := 0 to 999 do for i := 0 to 99 do D[j mod 100, i mod 100] := j + i;\n"
           "  s := D[99, 99] + D[3, 4] end.").c_str(),
          (LuaArrays(100) +
           "for j = 0, 999 do for i = 0, 99 do A[j % 100 + 1][i % 100 + 1] = j + i end end\n"
           "s = A[100][100] + A[4][5]").c_str(),
          2005);
}
BENCHMARK(BM_NestedElementWrite100K_ScriptVsLua)->Unit(benchmark::kMillisecond)->UseManualTime()->ComputeStatistics("min", Minimum);

// The same writes over 1,000 rows of 1,000, each element written once a
// run: arrays past what the processor's nearest caches hold. (The side
// asks its flag whether it built its arrays: VarType(A) would copy them.)
void BM_NestedElementWrite1M_ScriptVsLua(benchmark::State& state) {
  RunTrio(state,
          (NestedArrays(1000) +
           "begin if not Built then Build;\n"
           "  for j := 0 to 999 do for i := 0 to 999 do A[j][i] := j - i;\n"
           "  s := A[999][0] + A[3][4] end.").c_str(),
          (DeclaredArray(1000) +
           "begin if not Built then Build;\n"
           "  for j := 0 to 999 do for i := 0 to 999 do D[j, i] := j - i;\n"
           "  s := D[999, 0] + D[3, 4] end.").c_str(),
          (LuaArrays(1000) +
           "for j = 0, 999 do for i = 0, 999 do A[j + 1][i + 1] = j - i end end\n"
           "s = A[1000][1] + A[4][5]").c_str(),
          998);
}
BENCHMARK(BM_NestedElementWrite1M_ScriptVsLua)->Unit(benchmark::kMillisecond)->UseManualTime()->ComputeStatistics("min", Minimum);

// Members reached through a Variant (o.Count, A[i].Tag, a handler's
// Sender.Tag: what JScript's and RodidOdazav's report handlers do with
// every Sender), beside the same members through a variable of the
// object's class and through the name the host gave the object, with Lua
// reading the same fields of its tables as the anchor. Every side runs in
// turn, each first in turn; the time reported is the Variant side's, the
// counters give the others' and the ratios of the Variant side to each.
struct Objects {
  TStringList List;
  TLabel Label{nullptr};
  TComponent Component{nullptr};
  TEdit Edit{nullptr};
  void AddTo(TfsScript* Script) {
    Script->AddObject("L", &List);
    Script->AddObject("C", &Label);
    Script->AddObject("K", &Component);
    Script->AddObject("P", &Edit);
  }
};

struct Side {
  const char* Counter;   // the counter of its time ("" for the Variant side)
  String Text;
  const char* Language = "PascalScript";
};

void RunSides(benchmark::State& state, const std::vector<Side>& sides, const char* lua, long long expected) {
  Objects objects;
  objects.List.Add("a");
  objects.List.Add("b");
  objects.List.Add("c");
  objects.Label.Font()->SetSize(9);
  static const bool registered = [] {
    fsRegisterClassesRTTI();
    fsRegisterGraphicsRTTI();
    fsRegisterFormsRTTI();
    return true;
  }();
  (void)registered;
  std::vector<std::unique_ptr<TfsScript>> scripts;
  for (const Side& s : sides) {
    auto script = std::make_unique<TfsScript>(nullptr);
    script->SetSyntaxType(s.Language);
    script->AddRTTI();
    objects.AddTo(script.get());
    script->Lines()->SetText(s.Text);
    if (!script->Compile()) {
      static std::string message;
      message = std::string(s.Counter) + ": " + script->ErrorText + " at " + script->ErrorLocation;
      state.SkipWithError(message.c_str());
      return;
    }
    scripts.push_back(std::move(script));
  }
  std::string error;
  LuaChunk* chunk = LuaCompile(lua, error);
  if (!chunk) {
    state.SkipWithError(error.c_str());
    return;
  }
  const size_t n = scripts.size();
  std::vector<std::vector<double>> cpu(n + 1);
  bool luaFailed = false;
  size_t turn = 0;
  for (auto _ : state) {
    std::vector<Took> took(n + 1);
    for (size_t k = 0; k <= n; ++k) {
      const size_t side = (turn + k) % (n + 1);
      if (side == n)
        took[side] = Timed([&] {
          if (!luaFailed && !LuaRun(chunk, error)) luaFailed = true;
        });
      else
        took[side] = Timed([&] { scripts[side]->Execute(); });
    }
    ++turn;
    if (luaFailed) {
      state.SkipWithError(error.c_str());
      break;
    }
    for (size_t k = 0; k <= n; ++k) cpu[k].push_back(took[k].Cpu);
    state.SetIterationTime(took[0].Cpu);
  }
  String wrong;
  for (size_t k = 0; k < n; ++k) {
    const long long got = scripts[k]->Find("s")->ReadValue().AsInt64();
    if (got != expected) wrong += String(" ") + (k ? sides[k].Counter : "variant") + " " + std::to_string(got);
  }
  const long long gotLua = LuaGlobalInteger(chunk, "s");
  if (gotLua != expected) wrong += " lua " + std::to_string(gotLua);
  LuaFree(chunk);
  if (!wrong.empty()) {
    static std::string message;
    message = "wrong result:" + wrong;
    state.SkipWithError(message.c_str());
    return;
  }
  if (cpu[0].empty() || Median(cpu[n]) <= 0) return;
  const double ours = Median(cpu[0]);
  state.counters["lua_ms"] = Median(cpu[n]) * 1e3;
  state.counters["ratio"] = ours / Median(cpu[n]);
  for (size_t k = 1; k < n; ++k) {
    state.counters[String(sides[k].Counter) + "_ms"] = Median(cpu[k]) * 1e3;
    state.counters["ratio_" + String(sides[k].Counter)] = ours / Median(cpu[k]);
  }
}

// A string list's Count, 1,000,000 times: through a Variant, a TStringList
// variable and the host's name L, and through a Variant in the other
// three languages (every variable of JScript and RodidOdazav is one).
void BM_VariantMemberCount1M_ScriptVsLua(benchmark::State& state) {
  const char* const loop = "begin ob := L; s := 0; for i := 1 to 1000000 do s := s + ob.Count end.";
  RunSides(state,
           {{"", String("var ob: Variant; i, s: Integer;\n") + loop},
            {"typed", String("var ob: TStringList; i, s: Integer;\n") + loop},
            {"host", "var i, s: Integer;\nbegin s := 0; for i := 1 to 1000000 do s := s + L.Count end."},
            {"jscript", "var ob, i, s; ob = L; s = 0; for (i = 1; i <= 1000000; i++) s = s + ob.Count;", "JScript"},
            {"basic", "Dim ob, i, s\nob = L : s = 0\nFor i = 1 To 1000000\n  s = s + ob.Count\nNext\n",
             "RodidOdazav"},
            {"cpp", "Variant ob; int i, s;\n{ ob = L; s = 0; for (i = 1; i <= 1000000; i++) s = s + ob.Count; }",
             "R++Orodiv"}},
           "local ob = {Count = 3}\n"
           "local t = 0\n"
           "for i = 1, 1000000 do t = t + ob.Count end\n"
           "s = t",
           3000000);
}
BENCHMARK(BM_VariantMemberCount1M_ScriptVsLua)->Unit(benchmark::kMillisecond)->UseManualTime()->ComputeStatistics("min", Minimum);

// A string list's Strings[i mod 3] (an indexed property, its index an
// argument), 1,000,000 times: through a Variant, a TStringList variable
// and the host's name L.
void BM_VariantIndexedMember1M_ScriptVsLua(benchmark::State& state) {
  const char* const loop =
      "begin ob := L; s := 0; for i := 1 to 1000000 do s := s + Length(ob.Strings[i mod 3]) end.";
  RunSides(state,
           {{"", String("var ob: Variant; i, s: Integer;\n") + loop},
            {"typed", String("var ob: TStringList; i, s: Integer;\n") + loop},
            {"host", "var i, s: Integer;\n"
                     "begin s := 0; for i := 1 to 1000000 do s := s + Length(L.Strings[i mod 3]) end."}},
           "local ob = {Strings = {\"a\", \"b\", \"c\"}}\n"
           "local t = 0\n"
           "for i = 1, 1000000 do t = t + #ob.Strings[i % 3 + 1] end\n"
           "s = t",
           1000000);
}
BENCHMARK(BM_VariantIndexedMember1M_ScriptVsLua)->Unit(benchmark::kMillisecond)->UseManualTime()->ComputeStatistics("min", Minimum);

// The Tag of an element of an array of three objects of three classes (a
// label, a component, a timer), 1,000,000 times: A[i mod 3].Tag through a
// Variant's array, D[i mod 3].Tag through a declared array of TComponent,
// and the host's name C.Tag; A[i mod 3].Tag in JScript and RodidOdazav.
void BM_ElementMemberTag1M_ScriptVsLua(benchmark::State& state) {
  const char* const tags = "C.Tag := 2; K.Tag := 2; P.Tag := 2; s := 0;\n";
  RunSides(state,
           {{"", String("var A: Variant; i, s: Integer;\nbegin A := [C, K, P]; ") + tags +
                     "for i := 1 to 1000000 do s := s + A[i mod 3].Tag end."},
            {"typed", String("var D: array[0..2] of TComponent; i, s: Integer;\nbegin D[0] := C; D[1] := K; D[2] := P; ") +
                          tags + "for i := 1 to 1000000 do s := s + D[i mod 3].Tag end."},
            {"host", String("var i, s: Integer;\nbegin ") + tags + "for i := 1 to 1000000 do s := s + C.Tag end."},
            {"jscript", "var A = [C, K, P], i, s; C.Tag = 2; K.Tag = 2; P.Tag = 2; s = 0;\n"
                        "for (i = 1; i <= 1000000; i++) s = s + A[i % 3].Tag;", "JScript"},
            {"basic", "Dim A, i, s\nA = [C, K, P] : C.Tag = 2 : K.Tag = 2 : P.Tag = 2 : s = 0\n"
                      "For i = 1 To 1000000\n  s = s + A[i Mod 3].Tag\nNext\n", "RodidOdazav"}},
           "local A = {{Tag = 2}, {Tag = 2}, {Tag = 2}}\n"
           "local t = 0\n"
           "for i = 1, 1000000 do t = t + A[i % 3 + 1].Tag end\n"
           "s = t",
           2000000);
}
BENCHMARK(BM_ElementMemberTag1M_ScriptVsLua)->Unit(benchmark::kMillisecond)->UseManualTime()->ComputeStatistics("min", Minimum);

// A handler given its Sender, 200,000 calls, each setting the sender's Tag
// and its font's Size: Sender a Variant (as every handler of JScript and
// RodidOdazav has it), a TLabel, and the host's name C in a handler without
// a Sender; the Variant's handler in JScript and RodidOdazav.
void BM_HandlerSenderTag200K_ScriptVsLua(benchmark::State& state) {
  const char* const tail = "s := C.Tag + C.Font.Size end.";
  RunSides(
      state,
      {{"", String("var i, s: Integer;\nprocedure H(Sender: Variant);\n"
                   "begin Sender.Tag := i; Sender.Font.Size := 8 + i mod 4 end;\n"
                   "begin for i := 1 to 200000 do H(C); ") + tail},
       {"typed", String("var i, s: Integer;\nprocedure H(Sender: TLabel);\n"
                        "begin Sender.Tag := i; Sender.Font.Size := 8 + i mod 4 end;\n"
                        "begin for i := 1 to 200000 do H(C); ") + tail},
       {"host", String("var i, s: Integer;\nprocedure H;\nbegin C.Tag := i; C.Font.Size := 8 + i mod 4 end;\n"
                       "begin for i := 1 to 200000 do H; ") + tail},
       {"jscript", "var i, s;\nfunction H(Sender) { Sender.Tag = i; Sender.Font.Size = 8 + i % 4; }\n"
                   "for (i = 1; i <= 200000; i++) H(C);\ns = C.Tag + C.Font.Size;", "JScript"},
       {"basic", "Dim i, s\nSub H(Sender)\n  Sender.Tag = i\n  Sender.Font.Size = 8 + i Mod 4\nEnd Sub\n"
                 "For i = 1 To 200000\n  H(C)\nNext\ns = C.Tag + C.Font.Size\n", "RodidOdazav"}},
      "local C = {Tag = 0, Font = {Size = 9}}\n"
      "local function H(Sender, i) Sender.Tag = i; Sender.Font.Size = 8 + i % 4 end\n"
      "for i = 1, 200000 do H(C, i) end\n"
      "s = C.Tag + C.Font.Size",
      200008);
}
BENCHMARK(BM_HandlerSenderTag200K_ScriptVsLua)->Unit(benchmark::kMillisecond)->UseManualTime()->ComputeStatistics("min", Minimum);

// Elements whose index calls a routine, A[j mod 10][Fx(i)], read 1,000,000
// times over ten rows of 10,000 elements kept in a Variant, beside the same
// reads over rows of 100 (an element is reached where it is: the rows'
// length costs nothing) and Lua's table of tables. Each side builds its
// rows on its first run (the median leaves it out); element [j][i] is j + i.
String ImpureIndexReads(int RowLength) {
  const String last = IntToStr(RowLength - 1);
  return "var A, R: Variant; i, j, s: Integer;\n"
         "function Fx(k: Integer): Integer; begin Result := k mod 100 end;\n"
         "begin if VarType(A) = 1 then begin A := VarArrayCreate([0, 9], 12);\n"
         "  for j := 0 to 9 do begin R := VarArrayCreate([0, " + last + "], 12);\n"
         "    for i := 0 to " + last + " do R[i] := j + i; A[j] := R end end;\n"
         "  s := 0; for j := 0 to 9999 do for i := 0 to 99 do s := s + A[j mod 10][Fx(i)] end.";
}

void BM_ImpureIndexRead1M_ScriptVsLua(benchmark::State& state) {
  RunSides(state, {{"", ImpureIndexReads(10000)}, {"rows100", ImpureIndexReads(100)}},
           "if not A then A = {} for j = 0, 9 do local r = {} for i = 0, 9999 do r[i + 1] = j + i end A[j + 1] = r end end\n"
           "local function Fx(k) return k % 100 end\n"
           "local t = 0\n"
           "for j = 0, 9999 do for i = 0, 99 do t = t + A[j % 10 + 1][Fx(i) + 1] end end\n"
           "s = t",
           54000000);
}
BENCHMARK(BM_ImpureIndexRead1M_ScriptVsLua)->Unit(benchmark::kMillisecond)->UseManualTime()->ComputeStatistics("min", Minimum);

// The same through a declared array whose row is read by an index that
// reads the array itself, M[0][Fx(i)] with Fx reading M[9], 50,000 times
// over a row of 10,000 elements, beside rows of 100 ("rows100") and the
// rows kept in a Variant ("held"): a read inside the index copies nothing.
// Every element is 1.
String DeclaredImpureIndexReads(int RowLength, bool Declared) {
  const String last = IntToStr(RowLength - 1);
  return String("var ") + (Declared ? "M: array[0..9] of Variant; R" : "M, R") + ": Variant; i, s: Integer;\n" +
         "function Fx(k: Integer): Integer; begin Result := (k + M[9]) mod " + IntToStr(RowLength) + " end;\n" +
         "begin if VarType(M" + (Declared ? "[0]" : "") + ") < 2 then begin\n" +
         (Declared ? "" : "  M := VarArrayCreate([0, 9], 12);\n") +
         "  R := VarArrayCreate([0, " + last + "], 12); for i := 0 to " + last + " do R[i] := 1;\n"
         "  M[0] := R; M[9] := 0 end;\n"
         "  s := 0; for i := 1 to 50000 do s := s + M[0][Fx(i)] end.";
}

void BM_DeclaredImpureIndexRead50K_ScriptVsLua(benchmark::State& state) {
  RunSides(state,
           {{"", DeclaredImpureIndexReads(10000, true)},
            {"rows100", DeclaredImpureIndexReads(100, true)},
            {"held", DeclaredImpureIndexReads(10000, false)}},
           "if not M then M = {} local r = {} for i = 0, 9999 do r[i + 1] = 1 end M[1] = r M[10] = 0 end\n"
           "local function Fx(k) return (k + M[10]) % 10000 end\n"
           "local t = 0\n"
           "for i = 1, 50000 do t = t + M[1][Fx(i) + 1] end\n"
           "s = t",
           50000);
}
BENCHMARK(BM_DeclaredImpureIndexRead50K_ScriptVsLua)->Unit(benchmark::kMillisecond)->UseManualTime()->ComputeStatistics("min", Minimum);

}  // namespace

namespace {

// Compiling a script of N top-level variable declarations: the time per
// declaration stays flat as N grows (the fitted complexity is printed).
void BM_CompileDeclarations(benchmark::State& state) {
  const Integer n = Integer(state.range(0));
  String text = "var\n";
  for (Integer i = 0; i < n; ++i) text += "  v" + IntToStr(i) + ": Integer;\n";
  text += "begin end.";
  for (auto _ : state) {
    state.PauseTiming();
    auto script = std::make_unique<TfsScript>(nullptr);
    script->AddRTTI();
    script->Lines()->SetText(text);
    state.ResumeTiming();
    if (!script->Compile()) state.SkipWithError(script->ErrorText.c_str());
    state.PauseTiming();
    script.reset();
    state.ResumeTiming();
  }
  state.SetComplexityN(n);
}
BENCHMARK(BM_CompileDeclarations)->RangeMultiplier(3)->Range(1000, 81000)->Complexity()->Unit(benchmark::kMillisecond);

}  // namespace
