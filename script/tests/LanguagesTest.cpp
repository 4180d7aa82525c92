// The other three script languages: each grammar's example programs
// compiled and run, the intermediate elements their special forms produce,
// and their syntax errors.
#include <cstdlib>

#include "GrammarFormsHost.h"
#include "GrammarFormsPrograms.h"
#include "ScriptTestUtils.h"
#include "Streams.h"
#include "fs_xml.h"
#include "fs_iilparser.h"
#include "fs_itools.h"
#include "gtest.h"

namespace {

// The intermediate program of Text, for checking what a form produces.
String Intermediate(const String& Language, const String& Text) {
  TfsScript prog(nullptr);
  prog.AddRTTI();
  TfsILParser parser(&prog);
  parser.LoadGrammar(Language);
  // Script texts come from their line lists, whose lines end in CR LF.
  String crlf;
  for (char c : Text) crlf += c == '\n' ? String("\r\n") : String(1, c);
  if (!parser.SourceToIntermediate(crlf)) return "error: " + prog.ErrorText + " @" + prog.ErrorLocation;
  TStringStream out;
  parser.ILScript()->SaveToStream(&out);
  return out.DataString();
}

}  // namespace

TEST(ScriptLanguages, FourRegisteredInOrder) {
  std::vector<String> names = ScriptLanguageNames();
  ASSERT_GE(names.size(), 4u);
  EXPECT_EQ(names[0], "JScript");
  EXPECT_EQ(names[1], "RodidOdazav");
  EXPECT_EQ(names[2], "R++Orodiv");
  EXPECT_EQ(names[3], "PascalScript");
  EXPECT_NE(ScriptLanguageGrammar("r++orodiv").find("<language text=\"R++Orodiv\">"), String::npos);
}

TEST(ScriptLanguages, RppOrodivExample) {
  LanguageRun r("R++Orodiv");
  ASSERT_TRUE(r.Run(R"(#define LIMIT 5
int i, total = 0, k;
int grid[3][4];
bool same, differ;
string s;
int sq(int x) { return x * x; }
void addTo(int &v, int n) { v += n; }
/* block comment */
{
  for (i = 0; i < LIMIT; i++) total += sq(i);   // 0+1+4+9+16
  same = total == 30;
  differ = total != 30;
  if (differ) s = "bad"; else s = "ok";
  k = 0;
  do { k++; } while (k < 3);
  while (k < 10) { k += 2; }
  addTo(k, 100);
  switch (total) { case 29, 31: s = "near"; case 30: s = s + "!"; default: s = "none"; }
  grid[1][2] = 7;
  grid[2][3] = grid[1][2] * 0x10;
  try { i = StrToInt("x"); } except { s = s + "?"; }
}
)")) << r.Error();
  EXPECT_EQ(r.Get("total"), Variant(30));
  EXPECT_EQ(r.Get("same"), Variant(true));
  EXPECT_EQ(r.Get("differ"), Variant(false));
  EXPECT_EQ(r.Get("k"), Variant(111));
  EXPECT_EQ(r.Get("s"), Variant("ok!?"));
  EXPECT_EQ(r.Get("LIMIT"), Variant(5));
}

TEST(ScriptLanguages, JScriptExample) {
  LanguageRun r("JScript");
  ASSERT_TRUE(r.Run(R"(var total = 0, s, k = 0;
function sq(x) { return x * x; }
for (var i = 0; i < 5; i++) total += sq(i)
s = "n" + IntToStr(total);
do k++; while (k < 3);
while (k < 10) { k = k + 2 }
if (total == 30) s = s + "!"; else s = "bad";
switch (k) { case 11: s = s + "k"; default: s = "none"; }
)")) << r.Error();
  EXPECT_EQ(r.Get("total"), Variant(30));
  EXPECT_EQ(r.Get("k"), Variant(11));
  EXPECT_EQ(r.Get("s"), Variant("n30!k"));
}

TEST(ScriptLanguages, RodidOdazavExample) {
  LanguageRun r("RodidOdazav");
  ASSERT_TRUE(r.Run(R"(Dim total = 0, s = "", k
' a line comment
Function Sq(x)
  Return x * x
End Function
Sub AddTo(ByRef v, n)
  v = v + n
End Sub
For i = 0 To 4
  total = total + Sq(i)
Next
a = 1 : b = 2
If total = 30 Then s = "ok"
If total <> 30 Then
  s = "bad"
ElseIf a = 1 Then
  s = s & "!"
Else
  s = "none"
End If
k = 0
Do
  k = k + 1
Loop While k < 3
Do
  k = k + 1
Loop Until k >= 5
While k < 10
  k = k + 2
Wend
AddTo(k, 100)
c = 1 + _
    2
Select Case total
Case 29, 31: s = "near"
Case 30: s = s & "?"
Case Else: s = "none"
End Select
)")) << r.Error();
  EXPECT_EQ(r.Get("total"), Variant(30));
  EXPECT_EQ(r.Get("s"), Variant("ok!?"));
  EXPECT_EQ(r.Get("b"), Variant(2));
  EXPECT_EQ(r.Get("c"), Variant(3));
  EXPECT_EQ(r.Get("k"), Variant(111));
}

// RodidOdazav's Set is SET and an assignment behind it: of a host object,
// of a member, of a number, compound too; a bare Set wants its assignment.
TEST(ScriptLanguages, RodidOdazavSetAssigns) {
  grammarforms::Host host("RodidOdazav");
  EXPECT_EQ(host.Output("Dim m, k\nSet m = C\nm.Tag = 4\nPrint(C.Tag)\nSet m.Tag = 5 : Print(C.Tag)\n"
                        "Set k = 2\nSet k += 3\nPrint(k)\nSet m = L\nm.Add(\"a\")\nPrint(L.Count)\n"),
            "4 | 5 | 5 | 1 | ok");
  grammarforms::Host bare("RodidOdazav");
  EXPECT_EQ(bare.Output("Dim m\nSet\n"), "compile 2:4 Expression expected");
}

TEST(ScriptLanguages, SpecialFormsInTheIntermediateProgram) {
  struct Case {
    const char* Language;
    const char* Text;
    const char* Expected;   // a piece the intermediate program holds
  } cases[] = {
      {"R++Orodiv", "int a, b; bool c; { c = a == b; }", "<op text=\"=\""},
      {"R++Orodiv", "int a, b; bool c; { c = a != b; }", "<op text=\"&#60;&#62;\""},
      {"R++Orodiv", "int x; { x++; }", "<callstmt"},
      {"R++Orodiv", "int x; { x += 2; }", "<modificator text=\"+\""},
      {"R++Orodiv", "int a[3][4]; { }", "<array"},
      {"R++Orodiv", "int i; { for (i = 0, i = 1; i < 2; i++) ; }", "<cppforstmt"},
      {"RodidOdazav", "Do\nx = 1\nLoop While x < 1\n", "<inverse"},
      {"RodidOdazav", "For i = 1 To 2 Step 1\nNext\n", "<vbforstmt"},
      {"RodidOdazav", "Sub P\nEnd Sub\n", "<exit"},
      {"JScript", "do x = 1; while (x < 1);", "<inverse"},
      {"JScript", "var x = 1\nx = 2", "<assignstmt"},
  };
  for (const Case& c : cases) {
    String il = Intermediate(c.Language, c.Text);
    EXPECT_NE(il.find(c.Expected), String::npos) << c.Language << ": " << c.Text << "\n" << il;
  }
  // Do ... Loop Until loops until the condition holds: no inverse leaf.
  EXPECT_EQ(Intermediate("RodidOdazav", "Do\nx = 1\nLoop Until x < 1\n").find("<inverse"), String::npos);
}

TEST(ScriptLanguages, SyntaxErrors) {
  struct Case {
    const char* Language;
    const char* Text;
    const char* Error;
    const char* Position = nullptr;
  } cases[] = {
      {"R++Orodiv", "int x; { If (x) x = 1; }", "';' expected"},   // keywords only in lower case
      {"R++Orodiv", "int x; { x = 1; ", "'}' expected"},
      {"R++Orodiv", "int x; { do x = 1; (x < 1); }", "'WHILE' expected"},
      {"JScript", "while x < 1) x = 1;", "'(' expected"},
      {"RodidOdazav", "For i = 1 To 2\nx = 1\n", "'NEXT' expected"},
      {"RodidOdazav", "If x Then\nx = 1\nEnd\n", "'IF' expected"},
      {"RodidOdazav", "x = 1 y = 2\n", "End of line expected"},
      {"RodidOdazav", "While x < 1\nx = 1\n", "'WEND' expected"},
      // Exit is a bare EXIT: what follows it is not read.
      {"RodidOdazav", "Sub P\n  Exit Sub\nEnd Sub\n", "End of line expected", "2:8"},
      // A statement the grammar cannot read ends no program silently: the
      // text left behind the statements it read is refused where it starts.
      {"JScript", "x = 1; v = v * -5; y = 2;", "';' expected", "1:14"},
      {"JScript", "x = 1;\nif (x > 0) { v = 2 }\nv = v * -5;\ny = 2;\n", "';' expected", "3:7"},
      {"JScript", "x = 1; } y = 2;", "';' expected", "1:8"},
      {"RodidOdazav", "x = 1\n* 5\ny = 2\n", "Statement expected", "2:1"},
  };
  for (const Case& c : cases) {
    LanguageRun r(c.Language);
    EXPECT_FALSE(r.Compile(c.Text)) << c.Text;
    EXPECT_EQ(r.Script->ErrorText, c.Error) << c.Language << ": " << c.Text;
    if (c.Position) {
      EXPECT_EQ(r.Script->ErrorLocation, c.Position) << c.Language << ": " << c.Text;
    }
  }
  // Blank lines and comments behind the last statement are no statement.
  for (const char* text : {"x = 1; // done\n\n", "x = 1 /* done */\n  \n"}) {
    LanguageRun r("JScript");
    EXPECT_TRUE(r.Compile(text)) << text << ": " << r.Error();
  }
  LanguageRun basic("RodidOdazav");
  EXPECT_TRUE(basic.Compile("x = 1\n' done\n\n")) << basic.Error();
}

// Blanks of every kind and empty statements are nothing, at the end as in
// the middle, and so is the text a new report carries: what an input
// method, a web page or a report left in a template runs whole.
TEST(ScriptLanguages, BlanksAndEmptyStatementsAreNothing) {
  const String ideographic = "\xE3\x80\x80", noBreak = "\xC2\xA0", byteOrder = "\xEF\xBB\xBF",
               fullWidthSemicolon = "\xEF\xBC\x9B";
  const struct {
    const char* Language;
    String Text;
    const char* Output;
  } compile[] = {
      {"JScript", "begin\r\n\r\nend.", "ok"},
      {"RodidOdazav", "begin\r\n\r\nend.", "ok"},
      {"JScript", "function P() { Print(1); }\r\nP();\r\nbegin\r\n\r\nend.\r\n", "1 | ok"},
      {"RodidOdazav", "Print(1)\r\nbegin\r\n\r\nend.\r\n\r\n", "1 | ok"},
      {"JScript", "Print(1);;\r\nPrint(2);", "1 | 2 | ok"},
      {"JScript", ";\r\nPrint(1);", "1 | ok"},
      {"JScript", "if (1 == 2) ; else Print(3);\r\nwhile (false) ;\r\nPrint(4);", "3 | 4 | ok"},
      {"JScript", "Print(1);" + ideographic, "1 | ok"},
      {"JScript", "Print(1);" + noBreak + "Print(2);" + noBreak, "1 | 2 | ok"},
      {"JScript", byteOrder + "Print(1);" + byteOrder, "1 | ok"},
      {"JScript", "Print(1)" + fullWidthSemicolon, "1 | ok"},
      {"JScript", "Print(1)" + fullWidthSemicolon + "\r\nPrint(2)" + fullWidthSemicolon + ideographic, "1 | 2 | ok"},
      {"RodidOdazav", "Print(1)\r\n" + ideographic, "1 | ok"},
      {"RodidOdazav", "Print(1)\r\n" + ideographic + "\r\nPrint(2)" + noBreak + "\r\n" + byteOrder, "1 | 2 | ok"},
      {"PascalScript", "begin" + ideographic + "Print(1)" + fullWidthSemicolon + " Print(2) end.", "1 | 2 | ok"},
  };
  for (const auto& c : compile) {
    grammarforms::Host host(c.Language);
    EXPECT_EQ(host.Output(c.Text), c.Output) << c.Language << ":\n" << c.Text;
  }
  // A report's script, whose names may hold any character: the wide blank
  // still ends a name.
  grammarforms::Host report("JScript", true);
  EXPECT_EQ(report.Output("var 合计 = 1;" + ideographic + "Print(合计" + ideographic + ");" + ideographic), "1 | ok");
}

// A line comment ends where its line does, and the line end behind it
// still ends a RodidOdazav statement: behind every statement form, on the
// first line, behind a part of a statement on a line of its own (Then,
// Else, Case ...:, Try, a continued line). A line that ends in a line or
// paragraph separator or a next-line character ends a line comment there
// too, in every language: what follows is read (RodidOdazav refuses a
// statement behind it on the same line, as it refuses one behind a blank).
// A full-width semicolon last on a RodidOdazav line is nothing; one with
// more of the line behind it is refused.
TEST(ScriptLanguages, ALineCommentEndsWhereItsLineEnds) {
  const String ls = "\xE2\x80\xA8", ps = "\xE2\x80\xA9", nel = "\xC2\x85", semicolon = "\xEF\xBC\x9B",
               ideographic = "\xE3\x80\x80";
  const struct {
    const char* Language;
    String Text;
    const char* Output;
  } cases[] = {
      {"RodidOdazav", "x = 1 ' 数量\r\nPrint(x)\r\n", "1 | ok"},
      {"RodidOdazav", "Print(1) ' c", "1 | ok"},
      {"RodidOdazav", "Dim a ' c\r\na = 2 rem c\r\na += 1 ' c\r\nPrint(a) ' c\r\n", "3 | ok"},
      {"RodidOdazav", "Sub P ' c\r\n  Print(1) ' c\r\n  Exit ' c\r\nEnd Sub rem c\r\nP() ' c\r\n", "1 | ok"},
      {"RodidOdazav", "Function Twice(p) ' c\r\n  Return p * 2 ' c\r\nEnd Function ' c\r\nPrint(Twice(3)) ' c\r\n", "6 | ok"},
      {"RodidOdazav",
       "If 1 = 2 Then ' c\r\n  Print(1) ' c\r\nElseIf 2 = 2 Then ' c\r\n  Print(2) ' c\r\nElse ' c\r\n  Print(3)\r\n"
       "End If ' c\r\nIf 1 = 1 Then Print(4) ' c\r\n",
       "2 | 4 | ok"},
      {"RodidOdazav", "For i = 1 To 2 ' c\r\n  Print(i) ' c\r\nNext ' c\r\n", "1 | 2 | ok"},
      {"RodidOdazav", "i = 0\r\nWhile i < 2 ' c\r\n  i = i + 1 ' c\r\n  If i = 1 Then Continue ' c\r\nWend ' c\r\nPrint(i)\r\n",
       "2 | ok"},
      {"RodidOdazav", "i = 0\r\nDo ' c\r\n  i = i + 1\r\n  If i = 3 Then Break ' c\r\nLoop Until i > 5 ' c\r\nPrint(i)\r\n",
       "3 | ok"},
      {"RodidOdazav",
       "Select Case 2 ' c\r\nCase 1: ' c\r\n  Print(1)\r\nCase 2: Print(2) ' c\r\nCase Else: ' c\r\n  Print(3)\r\nEnd Select ' c\r\n",
       "2 | ok"},
      {"RodidOdazav",
       "Try ' c\r\n  RaiseException(\"坏了\") ' c\r\nCatch ' c\r\n  Print(ExceptionMessage) ' c\r\nEnd Try ' c\r\n"
       "Try\r\n  Print(1)\r\nFinally ' c\r\n  Print(2)\r\nEnd Try\r\n",
       "'坏了' | 1 | 2 | ok"},
      {"RodidOdazav", "With C ' c\r\n  Tag = 5 ' c\r\nEnd With ' c\r\nC.Tag += 1 ' c\r\nC.Tag++ ' c\r\nPrint(C.Tag)\r\n", "7 | ok"},
      {"RodidOdazav", "x = 1 : Print(x) ' c\r\nx = 1 + _ ' c\r\n  2 ' c\r\nPrint(x)\r\n", "1 | 3 | ok"},
      // A statement goes on on the next line only behind "_".
      {"RodidOdazav", "x = 1 ' c\r\n+ 2\r\nPrint(x)\r\n", "compile 2:1 Statement expected"},
      {"JScript", "Print(1); // 说明" + ls + "Print(2);", "1 | 2 | ok"},
      {"JScript", "Print(1) // 说明" + ps + "Print(2)" + nel + "// 说明" + nel + "Print(3);", "1 | 2 | 3 | ok"},
      {"JScript", "// 说明" + ls + "Print(1);", "1 | ok"},
      {"PascalScript", "begin Print(1); // 说明" + ls + "Print(2); end.", "1 | 2 | ok"},
      {"RodidOdazav", "' 说明" + ls + "Print(1)\r\nPrint(2) ' 说明" + ps + "\r\nPrint(3) ' c" + nel, "1 | 2 | 3 | ok"},
      {"RodidOdazav", "Print(1) ' 说明" + ls + "Print(2)\r\n", "compile 1:21 End of line expected"},
      {"RodidOdazav", "Print(1)" + semicolon + "\r\nPrint(2)" + semicolon + "\r\n", "1 | 2 | ok"},
      {"RodidOdazav", semicolon + "\r\nPrint(1)", "1 | ok"},
      {"RodidOdazav",
       "If 1 = 1 Then" + semicolon + "\r\n  Print(1)" + semicolon + " ' c\r\nEnd If" + semicolon + ideographic + "\r\n" +
           semicolon + semicolon,
       "1 | ok"},
      {"RodidOdazav", "Print(1)" + semicolon + " Print(2)\r\n", "compile 1:9 End of line expected"},
  };
  for (const auto& c : cases) {
    grammarforms::Host host(c.Language);
    EXPECT_EQ(host.Output(c.Text), c.Output) << c.Language << ":\n" << c.Text;
  }
}

// RodidOdazav's rem opens a comment as a word of its own, in any letter
// case, at the start of a line as behind a statement, also glued to the
// Chinese text it opens; a name that begins with it (remain, remaining,
// Remark, rem_1) is a name; a report script, where every byte above 127
// may be in a name, reads it the same.
TEST(ScriptLanguages, RemIsACommentAsAWholeWord) {
  const struct {
    String Text;
    const char* Output;
  } cases[] = {
      {"remain = 5\r\nPrint(Remain)\r\n", "5 | ok"},
      {"Dim remaining\r\nremaining = 3\r\nPrint(remaining)\r\n", "3 | ok"},
      {"L.Add(\"a\")\r\nRemark = L.Count + 1\r\nPrint(remark)\r\n", "2 | ok"},
      {"REM 说明\r\nRem 说明\r\nrem\r\nPrint(1) REM c\r\nx = 2 Rem c\r\nPrint(x) rem\r\n", "1 | 2 | ok"},
      {"x = 1 rem\xE3\x80\x80" "c\r\nPrint(x)\r\n", "1 | ok"},
      {"x = \"a\" rem说明\r\nPrint(x)\r\n", "'a' | ok"},
      {"rem说明 这是标题\r\nREM说明\r\nPrint(2) Rem说明\r\n", "2 | ok"},
      {"rem_1 = 4\r\nPrint(REM_1) rem说明\r\n", "4 | ok"},
  };
  for (bool extended : {false, true})
    for (const auto& c : cases) {
      grammarforms::Host host("RodidOdazav", extended);
      EXPECT_EQ(host.Output(c.Text), c.Output) << c.Text << (extended ? " (extended)" : "");
    }
}

// Text the grammar cannot read, a comment left open, a first line that is
// no statement and R++Orodiv text behind the main block are refused where
// reading stops, never taken for the end of the program (empty statements
// and comments may follow the main block).
TEST(ScriptLanguages, UnreadableTextIsRefusedWhereReadingStops) {
  const struct {
    const char* Language;
    String Text;
    const char* Output;
  } refused[] = {
      {"JScript", "Print(1);\r\n@", "compile 2:1 ';' expected"},
      {"JScript", "Print(1);\r\n@\r\nPrint(2);", "compile 2:1 ';' expected"},
      {"RodidOdazav", "Print(1)\r\n@", "compile 2:1 Statement expected"},
      {"RodidOdazav", "Print(1)\r\n@\r\nPrint(2)", "compile 2:1 Statement expected"},
      {"JScript", "Print(1);\r\nend.;\r\nPrint(2);", "compile 2:4 ';' expected"},
      {"RodidOdazav", "begin\r\nend.\r\nPrint(1)", "compile 3:1 Statement expected"},
      {"RodidOdazav", "#x\r\nPrint(1)", "compile 1:1 Statement expected"},
      {"RodidOdazav", "# 报表\r\nPrint(1)\r\n", "compile 1:1 Statement expected"},
      {"JScript", "Print(1);\r\n/* open\r\nPrint(2);", "compile 2:1 '*/' expected"},
      {"JScript", "Print(1); /*/ Print(2);", "compile 1:11 '*/' expected"},
      {"JScript", "Print(1); /* one */ /* two", "compile 1:21 '*/' expected"},
      {"RodidOdazav", "Print(1)\r\n/\\ open\r\nPrint(2)", "compile 2:1 '/\\' expected"},
      {"R++Orodiv", "{ } Print(\"Z9\");", "compile 1:5 End of program expected"},
      {"R++Orodiv", "{ Print(1); }\r\n;\r\nint F() { return 1; }\r\n", "compile 3:1 End of program expected"},
      {"R++Orodiv", "{ Print(1); } // c\r\n}", "compile 2:1 End of program expected"},
      {"R++Orodiv", "{ Print(1); }\r\n/* open\r\nPrint(2);", "compile 2:1 '*/' expected"},
  };
  for (const auto& c : refused) {
    grammarforms::Host host(c.Language);
    EXPECT_EQ(host.Output(c.Text), c.Output) << c.Language << ":\n" << c.Text;
  }
  for (const char* text : {"{ Print(1); };", "{ Print(1); }\r\n; ;\xEF\xBC\x9B // c\r\n/* c */\r\n\r\n"}) {
    grammarforms::Host host("R++Orodiv");
    EXPECT_EQ(host.Output(text), "1 | ok") << text;
  }
  // A grammar whose program fails without naming an error: the program is
  // refused at its first statement, not compiled as nothing.
  AddScriptLanguage("NamesOnly",
                    "<?xml version=\"1.0\"?><language text=\"NamesOnly\"><parser><keywords/><errors>"
                    "<err3 text=\"Name expected\"/></errors></parser><types/><empty/>"
                    "<program><loop><ident/></loop></program></language>");
  LanguageRun names("NamesOnly");
  EXPECT_FALSE(names.Compile("  \r\n  42")) << "compiled as nothing";
  EXPECT_EQ(names.Error(), "Name expected @2:3");
}

// Generated programs of the grammars' forms in the four languages give
// what the model gives (GrammarFormsPrograms.h). TOVANI_GRAMMAR_FORMS sets
// how many; scripts/script_compare.sh runs many more through two builds.
TEST(ScriptLanguages, GeneratedGrammarFormsFollowTheModel) {
  const char* count = std::getenv("TOVANI_GRAMMAR_FORMS");
  const uint32_t n = count ? uint32_t(std::atol(count)) : 800;
  int failed = 0;
  for (uint32_t seed = 0; seed < n && failed < 5; ++seed) {
    const grammarforms::Program p = grammarforms::Make(seed);
    grammarforms::Host host(p.Language, p.Extended);
    const String out = host.Output(p.Text);
    if (!grammarforms::Agrees(out, p.Expected)) {
      ++failed;
      ADD_FAILURE() << "seed " << seed << ", " << p.Language << " " << p.Family << ":\n"
                    << p.Text << "\nmodel: " << p.Expected << "\ngave:  " << out;
    }
  }
}
