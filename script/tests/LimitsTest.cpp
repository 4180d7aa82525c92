// What a hostile script cannot do: keep the compiler busy for ever with
// nesting, run on after Terminate, or take memory without bound.
#include "ScriptTestUtils.h"
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "Contnrs.h"
#include "Forms.h"
#include "Graphics.h"
#include "IniFiles.h"
#include "ProcessMemory.h"
#include "Streams.h"
#include "fs_iclassesrtti.h"
#include "fs_igraphicsrtti.h"
#include "fs_iinirtti.h"
#include "gtest.h"

namespace {

String Repeated(const String& S, int N) {
  String r;
  for (int i = 0; i < N; ++i) r += S;
  return r;
}

}  // namespace

// Every nesting level used to double the compiler's work: thirty levels
// would have taken days. The error is the one a single level reports.
TEST(ScriptLimits, NestedStatementsCompileInLinearTime) {
  auto text = [](int Levels, const char* Inner) {
    return "int x;\r\n{\r\n" + Repeated("if (x == 0) ", Levels) + Inner + "\r\n}\r\n";
  };
  LanguageRun one("R++Orodiv");
  ASSERT_FALSE(one.Compile(text(1, "x = ;")));
  const String message = one.Script->ErrorText;
  ASSERT_FALSE(message.empty());

  LanguageRun deep("R++Orodiv");
  ASSERT_FALSE(deep.Compile(text(30, "x = ;")));
  EXPECT_EQ(deep.Script->ErrorText, message);
  EXPECT_EQ(deep.Script->ErrorLocation, "3:" + IntToStr(30 * 12 + 5));

  LanguageRun valid("R++Orodiv");
  ASSERT_TRUE(valid.Run(text(30, "x = 7; else x = 1;"))) << valid.Error();
  EXPECT_EQ(valid.Get("x"), Variant(7));
}

// Past the nesting bound the compiler refuses at once, however deep the
// source goes: it does not try every other reading of the levels above.
TEST(ScriptLimits, TooDeepANestingIsRefusedAtOnce) {
  for (const char* level : {"{if (1) ", "{while (1) "}) {
    for (int levels : {70, 80, 10000}) {
      LanguageRun r("R++Orodiv");
      EXPECT_FALSE(r.Compile("int x;\r\n{\r\n" + Repeated(level, levels) + "x = 1;" + Repeated("}", levels) + "\r\n}\r\n"))
          << level << levels;
      EXPECT_EQ(r.Script->ErrorText, "程序嵌套过深") << level << levels;
    }
  }
  // The deepest nesting the bound allows compiles and runs.
  LanguageRun r("R++Orodiv");
  ASSERT_TRUE(r.Run("int x;\r\n{\r\n" + Repeated("{if (1) ", 64) + "x = 1;" + Repeated("}", 64) + "\r\n}\r\n"))
      << r.Error();
  EXPECT_EQ(r.Get("x"), Variant(1));
}

// Terminate ends the running loop of every language at once, whatever its
// condition and counter still say.
TEST(ScriptLimits, TerminateStopsTheLoopsOfEveryLanguage) {
  const struct { const char* Language; const char* Text; } loops[] = {
      {"JScript", "var i, n = 0; for (i = -2147483649; i < 0; i++) { n++; }"},
      {"JScript", "var n = 0; while (true) { n++; }"},
      {"JScript", "var n = 0; do { n++; } while (true);"},
      {"R++Orodiv", "int i, n; { for (i = 0; i >= 0; i = i) { n++; } }"},
      {"RodidOdazav", "n = 0\r\nFor i = -2147483649 To 0\r\nn = n + 1\r\nNext\r\n"},
      {"RodidOdazav", "n = 0\r\nDo\r\nn = n + 1\r\nLoop While True\r\n"},
      {"PascalScript", "var i, n: Integer; begin for i := -2147483647 to 2147483647 do n := n + 1 end."},
      {"PascalScript", "var n: Integer; begin while True do n := n + 1 end."},
      {"PascalScript", "var n: Integer; begin repeat n := n + 1 until False end."},
      {"PascalScript",
       "var n: Integer; procedure P; begin while True do n := n + 1 end; begin P; n := -1 end."},
      // Loops whose passes run no statement the hook hears of.
      {"RodidOdazav", "n = 1\r\nFor i = 1 To 2000000000\r\nNext\r\n"},
      {"RodidOdazav", "n = 1\r\nDo\r\nLoop While True\r\n"},
      {"PascalScript", "var i, n: Integer; begin n := 1; for i := 1 to 2000000000 do ; end."},
      {"PascalScript", "var n: Integer; begin n := 1; while True do begin end end."},
      {"PascalScript", "var n: Integer; begin n := 1; while True do continue end."},
      {"PascalScript", "var n: Integer; begin n := 1; repeat until False end."},
      {"JScript", "var n = 1; for (; true; ) {}"},
      {"JScript", "var n = 1; while (true) {}"},
      {"JScript", "var n = 1; do {} while (true);"},
      {"R++Orodiv", "int n; { n = 1; while (1) {} }"},
      {"R++Orodiv", "int n; { n = 1; for (; 1; ) {} }"},
  };
  for (const auto& l : loops) {
    LanguageRun r(l.Language);
    ASSERT_TRUE(r.Compile(l.Text)) << l.Text << " " << r.Error();
    int lines = 0, after = 0;
    r.Script->OnRunLine = [&](TfsScript*, const String&, const String&) {
      if (++lines == 100) r.Script->Terminate();
      if (lines > 100 && ++after > 100000) throw Exception("still running");
    };
    EXPECT_NO_THROW(r.Script->Execute()) << l.Text;
    EXPECT_LT(after, 10) << l.Text;
    EXPECT_GT(r.Get("n").AsInteger(), 0) << l.Text;
  }
}

// Terminate ends the run wherever it lands: in a routine the main program
// calls, in a routine an outer activation of the same routine still runs
// (also one that calls the routine again in the same expression), asked of
// the routine's program (the hook's sender) or of the main one.
TEST(ScriptLimits, TerminateInsideACalledRoutineEndsTheRun) {
  const struct { const char* Language; const char* Text; } programs[] = {
      {"JScript",
       "function sq(x) { return x * x; }\r\n"
       "var i, n = 0, total = 0; for (i = -2147483649; i < 0; i++) { total += sq(i); n++; }"},
      {"PascalScript",
       "var n: Integer;\n"
       "procedure P(d: Integer); begin if d > 0 then P(d - 1); while True do n := n + 1 end;\n"
       "begin P(3) end."},
      {"PascalScript",
       "var n: Integer;\n"
       "function F: Integer; begin n := n + 1; Result := 1 end;\n"
       "procedure G; begin while F > 0 do ; end;\n"
       "begin while True do G end."},
      {"PascalScript",
       "var n: Integer;\n"
       "function F(d: Integer): Integer; begin n := n + 1; if d < 20 then Result := F(d + 1) + F(d + 1) else Result := 0 end;\n"
       "begin F(0) end."},
  };
  for (const auto& prog : programs)
    for (bool bySender : {true, false}) {
      LanguageRun r(prog.Language);
      ASSERT_TRUE(r.Compile(prog.Text)) << prog.Text << " " << r.Error();
      int inRoutine = 0, after = 0;
      bool stopped = false;
      r.Script->OnRunLine = [&](TfsScript* Sender, const String&, const String&) {
        if (stopped && ++after > 100000) throw Exception("still running");
        if (Sender != r.Script.get() && ++inRoutine == 50) {
          stopped = true;
          (bySender ? Sender : r.Script.get())->Terminate();
        }
      };
      EXPECT_NO_THROW(r.Script->Execute()) << prog.Text << (bySender ? " (by the sender)" : "");
      EXPECT_TRUE(stopped) << prog.Text;
      EXPECT_LT(after, 10) << prog.Text << (bySender ? " (by the sender)" : "");
      EXPECT_GT(r.Get("n").AsInteger(), 0) << prog.Text;
    }
}

// A string that doubles at each step ends in a script error before it
// takes the memory of the machine; strings below the bound are built.
TEST(ScriptLimits, StringsHaveASizeBound) {
  const struct { const char* Language; const char* Text; } growing[] = {
      {"PascalScript", "var s: String; begin s := 'ab'; while True do s := s + s end."},
      {"PascalScript", "var s: String; begin s := 'ab'; while True do s := s + s + s + s end."},
      {"JScript", "var s = \"ab\"; while (true) s += s;"},
      {"PascalScript", "var s: String; begin s := 'ab'; while True do Insert(s, s, 1) end."},
      {"PascalScript", "var s: String; begin s := 'ab'; while True do s := Format('%s%s', [s, s]) end."},
      {"JScript", "var s = \"ab\"; while (true) s = s + s;"},
      {"RodidOdazav", "s = \"ab\"\r\nDo\r\ns = s & s\r\nLoop While True\r\n"},
  };
  struct Bound {
    size_t Saved = fsMaxStringSize;
    Bound() { fsMaxStringSize = 1 << 20; }
    ~Bound() { fsMaxStringSize = Saved; }
  } bound;
  for (const auto& g : growing) {
    LanguageRun r(g.Language);
    ASSERT_TRUE(r.Compile(g.Text)) << g.Text << " " << r.Error();
    try {
      r.Script->Execute();
      ADD_FAILURE() << "no error: " << g.Text;
    } catch (const EfsScriptError& e) {
      EXPECT_NE(e.Message().find("字符串过长"), String::npos) << e.Message();
    }
    EXPECT_LE(VarToStr(r.Get("s")).size(), fsMaxStringSize) << g.Text;
  }
  ScriptRun ok;
  ASSERT_TRUE(ok.Run("var s: String; i: Integer; begin s := 'a'; for i := 1 to 20 do s := s + s end.")) << ok.Error();
  EXPECT_EQ(VarToStr(ok.Get("s")).size(), fsMaxStringSize);
}

namespace {

// The class library's module, registered before the program is made.
struct ClassesModule {
  ClassesModule() { fsRegisterClassesRTTI(); }
  ~ClassesModule() { fsUnregisterRTTIModule(&TfsClassesFunctions::CreateModule); }
};
struct ClassesRun : ClassesModule, ScriptRun {};
struct IniModule {
  IniModule() { fsRegisterIniRTTI(); }
  ~IniModule() { fsUnregisterRTTIModule(&TfsIniFunctions::CreateModule); }
};
struct IniRun : ClassesModule, IniModule, ScriptRun {};
struct GraphicsModule {
  GraphicsModule() { fsRegisterGraphicsRTTI(); }
  ~GraphicsModule() { fsUnregisterRTTIModule(&TfsGraphicsFunctions::CreateModule); }
};
struct GraphicsRun : ClassesModule, GraphicsModule, ScriptRun {};

// A file of the test's own in the temporary folder.
String TempFile(const char* Name) {
  const char* tmp = std::getenv("TMPDIR");
  return String(tmp && *tmp ? tmp : "/tmp") + "/" + Name;
}
void WriteFile(const String& Name, const String& Text) {
  FILE* f = std::fopen(Name.c_str(), "wb");
  ASSERT_TRUE(f) << Name;
  std::fwrite(Text.data(), 1, Text.size(), f);
  std::fclose(f);
}
String ReadFile(const String& Name) {
  String t;
  FILE* f = std::fopen(Name.c_str(), "rb");
  if (!f) return t;
  char b[4096];
  for (size_t n; (n = std::fread(b, 1, sizeof b, f)) > 0;) t.append(b, n);
  std::fclose(f);
  return t;
}

}  // namespace

// A run that grows without end, whatever it grows (a list, objects, XML
// items, copies of a value, a recursion that fans out), ends with the error
// once it holds the run's bound, here lowered to 64 MB; a single request
// beyond what is left is refused when it is made.
TEST(ScriptLimits, ARunEndsOnceItHoldsTheMemoryBound) {
  const struct { const char* Text; const char* Error; } hostile[] = {
      {"var L: TStringList; begin L := TStringList.Create; while True do L.Add('abcdefgh') end.", "占用的内存超过 64 MB"},
      {"var o: TObject; begin while True do o := TObject.Create end.", "占用的内存超过 64 MB"},
      {"var x: TfsXMLItem; begin x := TfsXMLItem.Create; while True do x.Add end.", "占用的内存超过 64 MB"},
      // Copies of one value by plain assignment, no call between them.
      {"var a: array of Variant; s: String; i: Integer;\n"
       "begin s := 'x'; for i := 1 to 22 do s := s + s; SetLength(a, 100000); for i := 0 to 99999 do a[i] := s end.",
       "占用的内存超过 64 MB"},
      {"var L: TStringList;\n"
       "procedure F(d: Integer); begin L.Add('abcdefghijklmnopqrstuvwxyz'); if d < 40 then begin F(d + 1); F(d + 1) end end;\n"
       "begin L := TStringList.Create; F(0) end.",
       "占用的内存超过 64 MB"},
      {"var s: String; begin s := 'x'; while True do s := s + s end.", "脚本申请"},
      {"var s: String; begin SetLength(s, 2000000000) end.", "脚本申请 1907 MB 内存"},
      {"var a: array of Integer; begin SetLength(a, 2000000000) end.", "脚本申请 30517 MB 内存"},
      {"var v: Variant; begin v := VarArrayCreate([0, 2000000000], varVariant) end.", "脚本申请 30517 MB 内存"},
      {"var m: TMemoryStream; begin m := TMemoryStream.Create; m.Position := 1000000000000; m.Write('x', 1) end.",
       "脚本申请 953674 MB 内存"},
  };
  MemoryBound bound(int64_t(64) << 20);
  for (const auto& h : hostile) {
    ClassesRun r;
    ASSERT_TRUE(r.Compile(h.Text)) << h.Text << " " << r.Error();
    try {
      r.Script->Execute();
      ADD_FAILURE() << "no error: " << h.Text;
    } catch (const EfsScriptError& e) {
      EXPECT_NE(e.Message().find(h.Error), String::npos) << h.Text << ": " << e.Message();
    }
  }
  // What the bound leaves room for runs: a list of 200,000 lines.
  ClassesRun ok;
  ASSERT_TRUE(ok.Run("var L: TStringList; i, n: Integer;\n"
                     "begin L := TStringList.Create; for i := 1 to 200000 do L.Add(IntToStr(i)); n := L.Count end."))
      << ok.Error();
  EXPECT_EQ(ok.Get("n").AsInteger(), 200000);
}

// A main block of straight statements, without loops or routines, is
// measured too: what its statements build (string lists made from a text
// of line breaks alone, many times the text's size; texts of just under a
// megabyte each) ends the run with the error once it would hold the bound,
// here 64 MB, and the process grows by about the bound at most. What the
// run holds is counted, not what the process grew by: right after a run
// that built and freed three times the bound, which the process keeps, the
// texts still end at the bound (some 70 of them, not 70 more than what was
// freed). Lists that fit under the bound are made.
TEST(ScriptLimits, StraightStatementsAreMeasured) {
  // s: 524,288 line breaks.
  const String lines = "  s := Chr(10);\n" + [] {
    String t;
    for (int i = 0; i < 19; ++i) t += "  s := s + s;\n";
    return t;
  }();
  auto lists = [&](int Count) {
    String t = "var L: TStringList; s: String; n: Integer;\nbegin\n" + lines;
    for (int i = 0; i < Count; ++i) t += "  L := TStringList.Create; L.Text := s;\n";
    return t + "  n := L.Count\nend.";
  };
  String texts = "var a: array[0..399] of String;\nbegin\n";
  for (int i = 0; i < 400; ++i) texts += "  a[" + IntToStr(i) + "] := Format('%900000d', [" + IntToStr(i) + "]);\n";
  texts += "end.";
  FreedMemoryKept keep;
  {
    // 200 texts of the same size, built and freed: the process keeps them.
    ClassesRun freed;
    ASSERT_TRUE(freed.Run("var a: array[0..199] of String; i: Integer;\nbegin\n"
                          "  for i := 0 to 199 do a[i] := Format('%900000d', [i]);\n"
                          "  for i := 0 to 199 do a[i] := ''\nend."))
        << freed.Error();
  }
  MemoryBound bound(int64_t(64) << 20);
  const String hostiles[] = {texts, lists(40)};
  for (const String& hostile : hostiles) {
    ClassesRun r;
    ASSERT_TRUE(r.Compile(hostile)) << r.Error();
    const Int64 before = ProcessMemoryInUse();
    try {
      r.Script->Execute();
      ADD_FAILURE() << "no error: " << hostile.substr(0, 80);
    } catch (const EfsScriptError& e) {
      EXPECT_NE(e.Message().find("64 MB"), String::npos) << e.Message();
      EXPECT_NE(e.Message().find("脚本运行中止"), String::npos) << e.Message();
    }
    // What the run made is still held here.
    const Int64 grown = ProcessMemoryInUse() - before;
    EXPECT_LT(grown, Int64(80) << 20) << hostile.substr(0, 80);
    if (&hostile == &hostiles[0]) {
      const Variant a = r.Get("a");
      int built = 0;
      for (int i = 0; i < 400; ++i) built += !VarToStr(a.GetElement(i)).empty();
      // 64 MB hold 72 texts of 900,000 bytes.
      EXPECT_GE(built, 60);
      EXPECT_LE(built, 80);
    }
  }
  ClassesRun ok;
  ASSERT_TRUE(ok.Run(lists(2))) << ok.Error();
  EXPECT_EQ(ok.Get("n").AsInteger(), 524288);
}

// What a run frees of memory older than itself is no room for it to fill:
// a run that frees a list of 150 MB an earlier run built and kept, then
// builds texts of its own, ends once those hold its bound of 64 MB, as it
// would without the list. Its own texts, freed again within it, count no
// more once freed. What it built before the free counts as well: a run
// that built 40 texts, then freed the older list, went on to 104.
TEST(ScriptLimits, WhatARunFreesOfEarlierMemoryIsNoRoomForIt) {
  FreedMemoryKept keep;
  const char* texts[] = {
      "var L: TStringList; i: Integer;\nbegin\n  Old.Free; L := TStringList.Create;\n"
      "  for i := 1 to 40 do L.Add(Format('%1000000d', [i])); L.Clear;\n"
      "  for i := 1 to 120 do L.Add(Format('%1000000d', [i]))\nend.",
      "var L: TStringList; i: Integer;\nbegin\n  L := TStringList.Create;\n"
      "  for i := 1 to 40 do L.Add(Format('%1000000d', [i])); Old.Free;\n"
      "  for i := 1 to 120 do L.Add(Format('%1000000d', [i]))\nend.",
  };
  for (const char* text : texts) {
    ClassesRun earlier;
    ASSERT_TRUE(earlier.Run("var L: TStringList; i: Integer;\nbegin\n  L := TStringList.Create;\n"
                            "  for i := 1 to 150 do L.Add(Format('%1000000d', [i]))\nend."))
        << earlier.Error();
    MemoryBound bound(int64_t(64) << 20);
    ClassesRun r;
    r.Script->AddVariable("Old", "TStringList", earlier.Get("L"));
    ASSERT_TRUE(r.Compile(text)) << r.Error();
    try {
      r.Script->Execute();
      ADD_FAILURE() << "no error: " << text;
    } catch (const EfsScriptError& e) {
      EXPECT_NE(e.Message().find("64 MB"), String::npos) << e.Message();
    }
    auto* list = dynamic_cast<TStringList*>(fsVariantToObject(r.Get("L")));
    ASSERT_TRUE(list);
    // 64 MB hold 64 texts of a million bytes.
    EXPECT_GE(list->Count(), 50) << text;
    EXPECT_LE(list->Count(), 70) << text;
    delete list;
  }
}

// A run that builds a list of 2.2 million lines and frees it, then makes
// bitmaps of 2000 x 2000 (16 MB of pixels each, outside the heap), ends
// with the error once the bitmaps hold its bound of 512 MB: the list's
// block, taken by the heap and written only in part while it grew, must not
// leave the bitmaps uncounted (all 100 were made, 1.6 GB). With fewer
// bitmaps, the same run ends well.
TEST(ScriptLimits, PicturesAfterAFreedListCountInFull) {
  MemoryBound bound(int64_t(512) << 20);
  auto text = [](int Bitmaps) {
    return "var L: TStringList; B: TBitmap; i, n: Integer;\nbegin\n  L := TStringList.Create;\n"
           "  for i := 1 to 2200000 do L.Add(IntToStr(i));\n  L.Free;\n  for i := 1 to " +
           IntToStr(Bitmaps) +
           " do begin\n    B := TBitmap.Create; Kept.Add(B); B.Width := 2000; B.Height := 2000; n := i\n  end\nend.";
  };
  // The bitmaps the runs made, freed when the test ends.
  TList kept;
  struct TFreeAll {
    TList& List;
    ~TFreeAll() {
      for (Integer i = 0; i < List.Count(); ++i) delete static_cast<TBitmap*>(List.Items(i));
    }
  } freeAll{kept};
  {
    GraphicsRun r;
    r.Script->AddObject("Kept", &kept);
    ASSERT_TRUE(r.Compile(text(100))) << r.Error();
    try {
      r.Script->Execute();
      ADD_FAILURE() << "no error";
    } catch (const EfsScriptError& e) {
      EXPECT_NE(e.Message().find("512 MB"), String::npos) << e.Message();
    }
    // 512 MB hold 32 bitmaps.
    EXPECT_GE(r.Get("n").AsInteger(), 26);
    EXPECT_LE(r.Get("n").AsInteger(), 33);
  }
  GraphicsRun ok;
  ok.Script->AddObject("Kept", &kept);
  ASSERT_TRUE(ok.Run(text(24))) << ok.Error();
  EXPECT_EQ(ok.Get("n").AsInteger(), 24);
}

// What a run took counts as long as it holds it, also after it freed memory
// older than itself: a run that makes five bitmaps of 2000 x 2000 (16 MB
// of pixels each), frees the six an earlier run kept and makes more ends
// once its own hold its bound of 256 MB (16 bitmaps); the free made its
// first five count no more, and it went on to 21. A run that makes its
// bitmaps after the free alike, and one that makes fewer ends well.
TEST(ScriptLimits, WhatARunTookBeforeFreeingOlderMemoryStillCounts) {
  MemoryBound bound(int64_t(256) << 20);
  const char* make = "  B := TBitmap.Create; Mine.Add(B); B.Width := 2000; B.Height := 2000; n := n + 1;\n";
  auto text = [&](int Before, int After) {
    return "var B: TBitmap; i, n: Integer;\nbegin\n  for i := 1 to " + IntToStr(Before) + " do begin\n" + make +
           "  end;\n  for i := 0 to Old.Count - 1 do Old[i].Free;\n  Old.Clear;\n  for i := 1 to " +
           IntToStr(After) + " do begin\n" + make + "  end\nend.";
  };
  TList old, mine;
  struct TFreeAll {
    TList& List;
    ~TFreeAll() {
      for (Integer i = 0; i < List.Count(); ++i) delete static_cast<TBitmap*>(List.Items(i));
      List.Clear();
    }
  } freeOld{old}, freeMine{mine};
  const struct {
    int Before, After;
    bool Ends;
  } cases[] = {{5, 100, true}, {0, 100, true}, {5, 8, false}};
  for (const auto& c : cases) {
    {
      // The earlier run: six bitmaps, kept.
      GraphicsRun earlier;
      TList none;
      earlier.Script->AddObject("Old", &none);
      earlier.Script->AddObject("Mine", &old);
      ASSERT_TRUE(earlier.Run(text(6, 0))) << earlier.Error();
      ASSERT_EQ(old.Count(), 6);
    }
    GraphicsRun r;
    r.Script->AddObject("Old", &old);
    r.Script->AddObject("Mine", &mine);
    const String t = text(c.Before, c.After);
    ASSERT_TRUE(r.Compile(t)) << r.Error();
    try {
      r.Script->Execute();
      EXPECT_FALSE(c.Ends) << "no error: " << t;
    } catch (const EfsScriptError& e) {
      EXPECT_TRUE(c.Ends) << e.Message();
      EXPECT_NE(e.Message().find("256 MB"), String::npos) << e.Message();
    }
    const int made = r.Get("n").AsInteger();
    if (c.Ends) {
      EXPECT_GE(made, 13) << t;
      EXPECT_LE(made, 17) << t;
    } else {
      EXPECT_EQ(made, c.Before + c.After);
    }
    EXPECT_EQ(old.Count(), 0);
    TFreeAll{mine};
  }
}

// A memory stream's block, which grows in place, is the run's as much as
// its objects are: a run that writes 313 MB into a stream of its own, frees
// the 345 MB stream of an earlier run and writes on ends once its own
// stream holds its bound of 512 MB (it went on to 820 MB), as it does
// when it writes all after the free. Where the run ends well, it does so
// however big it lets its stream grow (500 MB), and a run that writes onto
// the older stream is charged what it wrote, not the whole block.
TEST(ScriptLimits, AMemoryStreamIsTheRunsWhateverOlderMemoryItFrees) {
  MemoryBound bound(int64_t(512) << 20);
  // Writes: megabytes into the run's stream M, before and after Old.Free;
  // Onto: megabytes written onto the older stream instead.
  const String start =
      "var M: TMemoryStream; s: String; i: Integer;\nbegin\n"
      "  s := 'x'; for i := 1 to 20 do s := s + s;\n  M := TMemoryStream.Create;\n";
  auto text = [&](int Before, int After, int Onto) {
    return start + "  for i := 1 to " + IntToStr(Before) + " do M.Write(s, Length(s));\n" +
           (Onto ? "  for i := 1 to " + IntToStr(Onto) + " do Old.Write(s, Length(s))\n"
                 : "  Old.Free;\n  for i := 1 to " + IntToStr(After) + " do M.Write(s, Length(s))\n") +
           "end.";
  };
  const struct {
    int Before, After, Onto;
    bool Ends;
  } cases[] = {{313, 1000, 0, true}, {0, 1000, 0, true}, {313, 187, 0, false}, {0, 0, 300, false}};
  for (const auto& c : cases) {
    Variant old;
    {
      // The earlier run: a stream of 345 MB, kept.
      ClassesRun earlier;
      ASSERT_TRUE(earlier.Run(start + "  for i := 1 to 345 do M.Write(s, Length(s))\nend.")) << earlier.Error();
      old = earlier.Get("M");
    }
    ClassesRun r;
    r.Script->AddVariable("Old", "TMemoryStream", old);
    const String t = text(c.Before, c.After, c.Onto);
    ASSERT_TRUE(r.Compile(t)) << r.Error();
    try {
      r.Script->Execute();
      EXPECT_FALSE(c.Ends) << "no error: " << t;
    } catch (const EfsScriptError& e) {
      EXPECT_TRUE(c.Ends) << e.Message() << "\n" << t;
      EXPECT_NE(e.Message().find("512 MB"), String::npos) << e.Message();
    }
    auto* mine = dynamic_cast<TMemoryStream*>(fsVariantToObject(r.Get("M")));
    ASSERT_TRUE(mine);
    const Int64 megabytes = mine->Size() >> 20;
    delete mine;
    if (c.Onto) {
      auto* older = dynamic_cast<TMemoryStream*>(fsVariantToObject(old));
      ASSERT_TRUE(older);
      EXPECT_EQ(older->Size() >> 20, 345 + c.Onto);
      delete older;
    }
    if (c.Ends) {
      EXPECT_GE(megabytes, 490) << t;
      EXPECT_LE(megabytes, 512) << t;
    } else {
      EXPECT_EQ(megabytes, c.Before + c.After) << t;
    }
  }
}

// The forms a run shows are drawn into window surfaces the X server shares
// with the process (some 4 MB for a form of 1200 x 900), which neither the
// heap nor the process's committed memory holds: a run that shows form
// after form ends once their surfaces hold its bound of 32 MB (about 7;
// for forms maximized, a bound of as many of their surfaces on the display
// the test runs on, whatever its size), whichever way it shows or grows
// them (forms shown through Visible, or grown once shown, held 1.5 GB
// under a bound of 256 MB, and a loop of fewer passes than a measure comes
// after ended well). A way no request weighs (a routine of the host's that
// shows the form) is measured before the run ends: nine forms end the run
// once they are shown. The forms of an earlier run, still shown, are not
// the run's; two forms are shown. (Few forms: one shown takes seconds to
// leave a bare display.)
TEST(ScriptLimits, ShownFormsCountTheirWindowSurfaces) {
  TList kept;
  struct TFreeAll {
    TList& List;
    ~TFreeAll() {
      for (Integer i = 0; i < List.Count(); ++i) delete static_cast<TForm*>(List.Items(i));
      List.Clear();
    }
  } freeAll{kept};
  auto text = [](int Forms, const String& Show) {
    return "var F: TForm; i, n: Integer;\nbegin\n  for i := 1 to " + IntToStr(Forms) +
           " do begin\n    F := TForm.Create(nil); Kept.Add(F); " + Show + "; n := i\n  end\nend.";
  };
  const String shows[] = {
      "F.SetBounds(0, 0, 1200, 900); F.Show",
      "F.SetBounds(0, 0, 1200, 900); F.Visible := True",
      "F.Visible := True; F.Width := 1200; F.Height := 900",
      "F.Visible := True; F.ClientWidth := 1200; F.ClientHeight := 900",
      "F.WindowState := wsMaximized; F.Visible := True",
      "ShowWide(F)",
  };
  // A form's surface: four bytes a pixel of its window, 1200 x 900 or
  // maximized on this display.
  const Int64 wide = Int64(1200) * 900 * 4;
  auto surface = [&](const String& Show) {
    return Show.find("wsMaximized") == String::npos
               ? wide
               : Int64(GetSystemMetrics(SM_CXMAXIMIZED)) * GetSystemMetrics(SM_CYMAXIMIZED) * 4;
  };
  for (const String& show : shows) {
    const bool weighed = show.find("ShowWide") == String::npos;
    // 32 MB for forms of 1200 x 900, as many of any other.
    const Int64 megabytes = (surface(show) * 32 + wide - 1) / wide;
    MemoryBound bound(megabytes << 20);
    // Twice: the forms of the first run are still shown in the second.
    for (int round = 0; round < (&show == &shows[0] ? 2 : 1); ++round) {
      FormsRun r;
      r.Script->AddObject("Kept", &kept);
      r.Script->AddMethodOldStyle("procedure ShowWide(F: TForm)", [](TObject*, TClass, const String&, Variant& Params) {
        auto* form = static_cast<TForm*>(fsVariantToObject(Params.GetElement(0)));
        form->SetBounds(0, 0, 1200, 900);
        form->Show();
        return Variant();
      });
      ASSERT_TRUE(r.Compile(text(weighed ? 40 : 9, show))) << r.Error();
      try {
        r.Script->Execute();
        ADD_FAILURE() << "no error: " << show;
      } catch (const EfsScriptError& e) {
        EXPECT_NE(e.Message().find(IntToStr(megabytes) + " MB"), String::npos) << show << ": " << e.Message();
      }
      if (weighed) {
        EXPECT_GE(r.Get("n").AsInteger(), 4) << show << ", round " << round;
        EXPECT_LE(r.Get("n").AsInteger(), 9) << show << ", round " << round;
      } else {
        EXPECT_EQ(r.Get("n").AsInteger(), 9) << show;
      }
    }
    TFreeAll{kept};
  }
  MemoryBound bound(int64_t(32) << 20);
  FormsRun ok;
  ok.Script->AddObject("Kept", &kept);
  ASSERT_TRUE(ok.Run(text(2, shows[2]))) << ok.Error();
  EXPECT_EQ(ok.Get("n").AsInteger(), 2);
}

// A measure of what a run holds walks the heap's free pieces: some ten
// milliseconds where a session left 200,000 of them. A run measures again
// once its work since paid for the last measure many times over, also
// before requests of a megabyte or more, which are weighed against the
// last measure and what was granted since: 300 texts of a megabyte took a
// measure each (and the run's checks more), now a few.
TEST(ScriptLimits, MeasuresArePacedByWhatTheyCost) {
  FreedMemoryKept keep;
  std::vector<void*> all(400000), kept;
  for (size_t i = 0; i < all.size(); ++i) all[i] = std::malloc(32 + (i / 2 % 65) * 32);
  for (size_t i = 0; i < all.size(); ++i)
    if (i % 2) std::free(all[i]);
    else kept.push_back(all[i]);
  const Int64 before = MemoryMeasuresTaken();
  ClassesRun r;
  ASSERT_TRUE(r.Run("var s: String; i, n: Integer;\n"
                    "begin for i := 1 to 300 do begin s := ''; SetLength(s, 1048576); n := n + Length(s) end end."))
      << r.Error();
  EXPECT_EQ(r.Get("n").AsInteger(), 300 * 1048576);
  EXPECT_LE(MemoryMeasuresTaken() - before, 50);
  for (void* p : kept) std::free(p);
}

// Format asks the run's memory for what its result can be: each argument
// as far as its directive uses it, and each width. A text of 2 MB beside 39
// numbers makes its 2 MB under a bound of 64 MB (asking for the longest
// argument at every directive, 80 MB, refused it); the same text forty
// times over by its index, or 80 widths of 900,000, is refused before it
// is made.
TEST(ScriptLimits, FormatAsksForWhatItsResultCanBe) {
  MemoryBound bound(int64_t(64) << 20);
  String numbers, values, twice, wide, ones;
  for (int i = 0; i < 39; ++i) {
    numbers += " %d";
    values += ", 1";
  }
  for (int i = 0; i < 40; ++i) twice += "%0:s";
  for (int i = 0; i < 80; ++i) {
    wide += "%900000d";
    ones += i ? ", 1" : "1";
  }
  const String start = "var s, r: String; i, n: Integer;\nbegin\n  s := 'x'; for i := 1 to 21 do s := s + s;\n";
  ScriptRun ok;
  ASSERT_TRUE(ok.Run(start + "  r := Format('%s" + numbers + "', [s" + values + "]); n := Length(r)\nend.")) << ok.Error();
  EXPECT_EQ(ok.Get("n").AsInteger(), (1 << 21) + 39 * 2);
  for (const String& call : {"Format('" + twice + "', [s])", "Format('" + wide + "', [" + ones + "])"}) {
    ScriptRun r;
    ASSERT_TRUE(r.Compile(start + "  r := " + call + "; n := Length(r)\nend.")) << r.Error();
    try {
      r.Script->Execute();
      ADD_FAILURE() << "no error: " << call.substr(0, 40);
    } catch (const EfsScriptError& e) {
      EXPECT_NE(e.Message().find("脚本申请"), String::npos) << e.Message();
    }
    EXPECT_EQ(VarToStr(r.Get("r")), "");
  }
}

// A look-up of a section of a long name (32,767 characters) in a file of
// 7,600 more headers takes one pass over the file: the name looked for is
// lower-cased once, not again at every header it meets (which took 15 s
// for one key). The characters of names one look-up lower-cases or
// compares are counted: fewer than the name and the file hold together.
// Found in another case, with its keys, by each routine.
TEST(ScriptLimits, ALongSectionNameIsFoundInOnePass) {
  const String file = TempFile("tovani-long-section.ini");
  String upper = "甲", lower = "甲";
  upper += String(32766, 'A');
  lower += String(32766, 'a');
  String text = "[" + upper + "]\nK=v\nCount=1\nItems0=w\n";
  for (int i = 0; i < 7600; ++i) text += "[s" + std::to_string(i) + "]\nx=" + std::to_string(i) + "\n";
  WriteFile(file, text);
  {
    TMemIniFile ini(file);
    const Int64 before = IniNameCharactersExamined();
    ASSERT_EQ(ini.ReadString(lower, "k", ""), "v");
    ASSERT_LT(IniNameCharactersExamined() - before, Int64(lower.size() + text.size()));
  }
  IniRun r;
  r.Script->AddVariable("Name", "String", Variant(lower));
  ASSERT_TRUE(r.Run("var ini: TMemIniFile; L: TStringList; s, t: String; i, n, m, c: Integer; e: Boolean;\nbegin\n"
                    "  ini := TMemIniFile.Create('" + file + "'); L := TStringList.Create;\n"
                    "  for i := 1 to 20 do begin\n"
                    "    s := ini.ReadString(Name, 'k', ''); if ini.ValueExists(Name, 'K') then n := n + 1;\n"
                    "    if ini.SectionExists(Name) then m := m + 1; ini.WriteString(Name, 'k', 'v' + IntToStr(i))\n"
                    "  end;\n"
                    "  ini.ReadTStrings(Name, L); t := L[0]; ini.ReadSection(Name, L); c := L.Count;\n"
                    "  ini.DeleteKey(Name, 'K'); e := ini.ValueExists(Name, 'k'); ini.Free; L.Free\nend."))
      << r.Error();
  EXPECT_EQ(VarToStr(r.Get("s")), "v19");
  EXPECT_EQ(r.Get("n").AsInteger(), 20);
  EXPECT_EQ(r.Get("m").AsInteger(), 20);
  EXPECT_EQ(VarToStr(r.Get("t")), "w");
  EXPECT_EQ(r.Get("c").AsInteger(), 3);
  EXPECT_FALSE(r.Get("e").AsBoolean());
  std::remove(file.c_str());
}

// An ini file on disk is read whole for every call: a file of four
// million line breaks (4 MB) would be held as four million lines for one
// ReadString. The call asks first and ends the run with the error under a
// bound of 64 MB; the process grows by little. A file of a quarter of a
// million lines is read, key by key and section by section.
TEST(ScriptLimits, AnIniFileOnDiskIsAskedForAtEveryCall) {
  const String file = TempFile("tovani-limits.ini");
  auto write = [&](const String& Text) { WriteFile(file, Text); };
  MemoryBound bound(int64_t(64) << 20);
  const String script = "var ini: TIniFile; L: TStringList; s: String; n: Integer;\nbegin\n  ini := TIniFile.Create('" +
                        file + "'); L := TStringList.Create;\n";
  write(String(4 << 20, '\n'));
  for (const char* call : {"s := ini.ReadString('a', 'k', '')", "ini.ReadSections(L)", "ini.WriteString('a', 'k', 'v')"}) {
    IniRun r;
    ASSERT_TRUE(r.Compile(script + "  " + call + "\nend.")) << r.Error();
    ResetPeakMemory();
    const double before = StatusKb("VmRSS");
    try {
      r.Script->Execute();
      ADD_FAILURE() << "no error: " << call;
    } catch (const EfsScriptError& e) {
      EXPECT_NE(e.Message().find("64 MB"), String::npos) << e.Message();
      EXPECT_NE(e.Message().find("脚本运行中止"), String::npos) << e.Message();
    }
    EXPECT_LT(StatusKb("VmHWM") - before, 96 * 1024) << call;
  }
  String text = "[a]\nk=v\n";
  while (text.size() < (1 << 20)) text += text;
  write(text);
  IniRun ok;
  ASSERT_TRUE(ok.Run(script + "  s := ini.ReadString('a', 'k', ''); ini.ReadSections(L); n := L.Count\nend."))
      << ok.Error();
  EXPECT_EQ(VarToStr(ok.Get("s")), "v");
  EXPECT_EQ(ok.Get("n").AsInteger(), 1);
  std::remove(file.c_str());
}

// A list kept in an ini file is read in one pass over its section: a file
// of 200,000 items (3 MB) was read whole twice for every item, which would
// take hours. Keys are found as a read of one key finds them (in any case,
// the first of two alike); a count beyond the items ends at the first one
// missing. Written back to the file at once, the list reads back as it was.
TEST(ScriptLimits, ListsInAnIniFileAreReadInOnePass) {
  const String file = TempFile("tovani-lists.ini");
  const String copy = file + ".copy";
  String text = "[other]\nItems0=no\n[L]\nCOUNT = 200005\n";
  for (int i = 0; i < 200000; ++i) text += (i % 2 ? "items" : "Items") + std::to_string(i) + "=v" + std::to_string(i) + "\n";
  text += "Items1=second\n";
  WriteFile(file, text);
  std::remove(copy.c_str());
  IniRun r;
  ASSERT_TRUE(r.Run("var ini: TIniFile; L, M: TStringList; n, k: Integer; a, b, c: String;\nbegin\n"
                    "  ini := TIniFile.Create('" + file + "'); L := TStringList.Create; M := TStringList.Create;\n"
                    "  ini.ReadTStrings('l', L); n := L.Count; a := L[0]; b := L[1]; c := L[199999];\n"
                    "  ini.Free; ini := TIniFile.Create('" + copy + "'); L.Delete(0); ini.WriteTStrings('L', L);\n"
                    "  ini.ReadTStrings('L', M); k := M.Count; if M.Text <> L.Text then k := -1\nend."))
      << r.Error();
  EXPECT_EQ(r.Get("n").AsInteger(), 200000);
  EXPECT_EQ(VarToStr(r.Get("a")), "v0");
  EXPECT_EQ(VarToStr(r.Get("b")), "v1");
  EXPECT_EQ(VarToStr(r.Get("c")), "v199999");
  EXPECT_EQ(r.Get("k").AsInteger(), 199999);
  // The list written at once gives the lines writing it item by item gives.
  for (const char* before : {"[a]\nx=1\n\n[L]\nItems0=old\n[b]\ny=2\n[l]\nCount=9\n\n", "", "[a]\nx=1"}) {
    WriteFile(file, before);
    WriteFile(copy, before);
    IniRun w;
    ASSERT_TRUE(w.Run("var ini: TIniFile; L: TStringList; i: Integer;\nbegin\n"
                      "  L := TStringList.Create; L.Add('甲'); L.Add(' b = c '); L.Add('');\n"
                      "  ini := TIniFile.Create('" + file + "'); ini.WriteTStrings('l', L); ini.Free;\n"
                      "  ini := TIniFile.Create('" + copy + "'); ini.EraseSection('l');\n"
                      "  for i := 0 to L.Count - 1 do ini.WriteString('l', 'Items' + IntToStr(i), L[i]);\n"
                      "  ini.WriteInteger('l', 'Count', L.Count)\nend."))
        << w.Error();
    EXPECT_EQ(ReadFile(file), ReadFile(copy)) << before;
  }
  std::remove(file.c_str());
  std::remove(copy.c_str());
}

// Under the machine's own bound a string of 100 MB is made and grown.
TEST(ScriptLimits, AStringOfAHundredMegabytesIsBuilt) {
  ScriptRun r;
  ASSERT_TRUE(r.Run("var s: String; n: Integer; begin SetLength(s, 100000000); s := s + 'x'; n := Length(s) end."))
      << r.Error();
  EXPECT_EQ(r.Get("n").AsInteger(), 100000001);
}

// A compile holds memory as a run does, and a run's bound holds while it
// compiles: a text of 100,000 statements (JScript held 400 MB compiling
// it, RodidOdazav 300 MB) is refused in words under a bound of 128 MB, the
// process growing by about the bound at most; so is an array declared
// larger than the bound, before it is made. What a compiled program keeps
// counts toward its runs: a list of some 80 MB that a run builds alone
// under the bound is refused behind a template of 3,000 event routines
// (18,000 lines, some 70 MB compiled), which compiles and runs under it.
TEST(ScriptLimits, ACompileIsHeldToItsRunsBound) {
  MemoryBound bound(int64_t(128) << 20);
  const struct {
    const char* Language;
    String Text;
    const char* Error;
  } hostile[] = {
      {"JScript", Repeated("n;\r\n", 100000), "脚本占用的内存超过 128 MB, 脚本编译中止"},
      {"RodidOdazav", Repeated("n\r\n", 100000), "脚本占用的内存超过 128 MB, 脚本编译中止"},
      {"JScript", "var a[16000000];\r\n", "脚本申请 244 MB 内存, 超过剩余可用的"},
  };
  for (const auto& h : hostile) {
    LanguageRun r(h.Language);
    r.Script->Lines()->SetText(h.Text);
    ResetPeakMemory();
    const double before = StatusKb("VmRSS");
    EXPECT_FALSE(r.Script->Compile()) << h.Language << " " << h.Text.substr(0, 20);
    EXPECT_LT(StatusKb("VmHWM") - before, 160.0 * 1024) << h.Language << " " << h.Text.substr(0, 20);
    EXPECT_EQ(r.Script->ErrorText.find(h.Error), 0u) << r.Error();
    EXPECT_NE(r.Script->ErrorText.find("脚本编译中止"), String::npos) << r.Error();
  }

  String routines;
  for (int i = 0; i < 3000; ++i) {
    const String n = IntToStr(i);
    routines += "function Memo" + n + "OnBeforePrint(Sender) {\r\n  var 合计 = " + n +
                ";\r\n  if (合计 > 5) { Sender.Tag = Sender.Tag + 合计; } else { 合计 += 2; }\r\n"
                "  for (i = 0; i < 3; i++) 合计++;\r\n  n = \"销售单：\" + IntToStr(合计);\r\n}\r\n";
  }
  const String main = "Memo7OnBeforePrint(C); Memo2999OnBeforePrint(C);\r\n";
  const String list = "var Lst = TStringList.Create(), j;\r\n"
                      "for (j = 0; j < 600000; j++) Lst.Add(\"0123456789012345678901234567890123456789012345678901\" + IntToStr(j));\r\n"
                      "n = Lst.Count;\r\n";
  const struct {
    String Text;
    const char* Ends;   // "" when it runs
    Integer Tag;        // C's afterwards
  } runs[] = {{routines + main, "", 7 + 2999},
              {list, "", 0},
              {routines + main + list, "脚本占用的内存超过 128 MB, 脚本运行中止", 7 + 2999}};
  for (const auto& run : runs) {
    TComponent c(nullptr);
    ClassesRun r;
    r.Script->SetSyntaxType("JScript");
    r.Script->ExtendedCharset = true;
    r.Script->AddObject("C", &c);
    ASSERT_TRUE(r.Compile(run.Text)) << r.Error();
    String ended;
    try {
      r.Script->Execute();
    } catch (const EfsScriptError& e) {
      ended = e.Message();
    }
    EXPECT_EQ(ended, run.Ends) << run.Text.substr(run.Text.size() - 60);
    EXPECT_EQ(c.Tag(), run.Tag);
  }
}

// An array nested in an array again and again is refused in words past 256
// levels, in every language, however it is nested (20,000 levels ended the
// process: copying, destroying or comparing such an array goes down its
// levels on the stack); an array of 256 levels is built, copied and read
// down to its innermost value.
TEST(ScriptLimits, ArraysNestAtMostTwoHundredAndFiftySixDeep) {
  const struct {
    const char* Language;
    const char* Text;
  } cases[] = {
      {"JScript", R"(var V = 1, A = [1], W, i, m1, m2, n1, n2;
try { for (i = 0; i < 20000; i++) V = [V]; } except { m1 = ExceptionMessage; } n1 = i;
try { for (i = 0; i < 20000; i++) A[0] = A; } except { m2 = ExceptionMessage; } n2 = i;
V = 1; for (i = 0; i < 256; i++) V = [V];
W = V; for (i = 0; i < 256; i++) W = W[0];)"},
      {"R++Orodiv", R"(Variant V, A, W, m1, m2; int i, n1, n2;
{ V = 1; A = [1];
  try { for (i = 0; i < 20000; i++) V = [V]; } except { m1 = ExceptionMessage; } n1 = i;
  try { for (i = 0; i < 20000; i++) A[0] = A; } except { m2 = ExceptionMessage; } n2 = i;
  V = 1; for (i = 0; i < 256; i++) V = [V];
  W = V; for (i = 0; i < 256; i++) W = W[0]; })"},
      {"RodidOdazav", "V = 1 : A = [1]\nTry\n  For i = 0 To 19999\n    V = [V]\n  Next\nCatch\n  m1 = ExceptionMessage\n"
                      "End Try\nn1 = i\nTry\n  For i = 0 To 19999\n    A[0] = A\n  Next\nCatch\n  m2 = ExceptionMessage\n"
                      "End Try\nn2 = i\nV = 1\nFor i = 0 To 255\n  V = [V]\nNext\nW = V\nFor i = 0 To 255\n  W = W[0]\nNext\n"},
      {"PascalScript", R"(var V, A, W, m1, m2: Variant; i, n1, n2: Integer;
begin V := 1; A := [1];
  try for i := 0 to 19999 do V := [V] except m1 := ExceptionMessage end; n1 := i;
  try for i := 0 to 19999 do A[0] := A except m2 := ExceptionMessage end; n2 := i;
  V := 1; for i := 1 to 256 do V := [V];
  W := V; for i := 1 to 256 do W := W[0] end.)"},
  };
  for (const auto& c : cases) {
    LanguageRun r(c.Language);
    ASSERT_TRUE(r.Run(c.Text)) << c.Language << ": " << r.Error();
    // V holds 257 levels when the copy of it for the next is refused; A
    // takes a copy of its 256 levels and holds 257.
    EXPECT_EQ(r.Get("m1"), Variant("Variant 数组嵌套超过 256 层")) << c.Language;
    EXPECT_EQ(r.Get("n1"), Variant(257)) << c.Language;
    EXPECT_EQ(r.Get("m2"), Variant("Variant 数组嵌套超过 256 层")) << c.Language;
    EXPECT_EQ(r.Get("n2"), Variant(256)) << c.Language;
    EXPECT_EQ(r.Get("W"), Variant(1)) << c.Language;
  }
}
