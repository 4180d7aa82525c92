// Compile errors are recorded with message and position, never raised:
// syntax errors of the grammar and every semantic check of the translator.
#include "Streams.h"
#include "ScriptTestUtils.h"
#include "fs_iilparser.h"
#include "fs_itools.h"
#include "fs_xml.h"
#include "gtest.h"

namespace {

// One script text that must fail, with the exact message and the "line:column" it is reported at.
// Both numbers start at 1: in "begin x := ; end." the semicolon is the twelfth character, giving
// 1:12.
struct ErrorCase {
  const char* Text;
  const char* Message;
  const char* Location;
};

// Compiles each text in a fresh ScriptRun, so an error or declaration left by one case cannot
// reach the next. The setup hook runs before Compile because names it registers must exist by
// then; an empty std::function throws when called, hence the test. The EXPECT macros let the
// remaining cases run after a mismatch, and the script text is printed to tell them apart.
void ExpectErrors(const std::vector<ErrorCase>& cases, const std::function<void(TfsScript*)>& setup = nullptr) {
  for (const ErrorCase& c : cases) {
    ScriptRun r;
    if (setup) setup(r.Script.get());
    EXPECT_FALSE(r.Compile(c.Text)) << c.Text;
    EXPECT_EQ(r.Script->ErrorText, c.Message) << c.Text;
    EXPECT_EQ(r.Script->ErrorLocation, c.Location) << c.Text;
  }
}

}  // namespace

// The position is that of the token found where the expected one was missing. In "a > = 1" the
// space splits the operator, so the condition ends after a and THEN is expected at the ">" in
// column 28, not at the "=". When the text runs out first, the position is 2:1 even for a one-line
// script, as with the missing final dot.
TEST(ScriptCompileErrors, SyntaxErrors) {
  ExpectErrors({
      {"begin x := ; end.", "Expression expected", "1:12"},
      {"var a: Integer; begin if a > = 1 then a := 1; end.", "'THEN' expected", "1:28"},
      {"var : Integer; begin end.", "Identifier expected", "1:5"},
      {"var a Integer; begin end.", "':' expected", "1:7"},
      {"begin a := 1 end", "'.' expected", "2:1"},
      {"var a: Integer; begin a := (1 + 2; end.", "')' expected", "1:34"},
      {"var a: Integer; begin a := 1 x end.", "';' expected", "1:30"},
      {"var a: Integer;\nbegin\n  while a < 1 a := 1;\nend.", "'DO' expected", "3:15"},
      {"var a: Integer; begin for a := 1 up 2 do ; end.", "'TO' or 'DOWNTO' expected", "1:34"},
      {"var a: Integer; begin repeat a := 1; end.", "'UNTIL' expected", "1:38"},
      {"begin try a := 1; end.", "'FINALLY' or 'EXCEPT' expected", "1:19"},
      {"var a: Integer; begin case a 1: ; end; end.", "'OF' expected", "1:30"},
      {"begin case 1 of 1: ; . end.", "'END' expected", "1:22"},
      {"const c 1; begin end.", "'=' expected", "1:9"},
      {"var a: Integer; begin a : 1; end.", "'=' expected", "1:27"},
      {"var a: array[1..2 of Integer; begin end.", "']' expected", "1:19"},
      {"var a: array[1..2] Integer; begin end.", "'OF' expected", "1:20"},
      {"var a: Integer; 5", "'BEGIN' expected", "1:17"},
      {"var a: Integer; x", "':' expected", "2:1"},
      {"var a: Integer; begin a := <ds.\"f\"; end.", "'>' expected", "2:1"},
      {"var a: Integer; begin a.; end.", "Identifier expected", "1:25"},
  });
}

// A grammar loop tries one more item and must end without an error when there is none. After "a:
// Integer;" another declaration is tried, finds "begin" and gives way. The same holds for empty
// statements, a last statement with or without its semicolon, and the comma after the last
// argument in "IntToStr(1, )".
TEST(ScriptCompileErrors, GrammarLoopsEndListsQuietly) {
  const char* texts[] = {
      "var a: Integer; b: String; begin end.",
      "var a: Integer; begin a := 1 end.",
      "var a: Integer; begin a := 1; end.",
      "var a: Integer; begin ; ; a := 1;; end.",
      "var a: Integer; begin case a of 1: ; 2: a := 2; else a := 3; end; end.",
      "begin IntToStr(1, ); end.",
  };
  for (const char* text : texts) {
    ScriptRun r;
    EXPECT_TRUE(r.Compile(text)) << text << " " << r.Error();
    // A failed attempt at one more item must not leave its position behind in a compile that
    // succeeds.
    EXPECT_EQ(r.Script->ErrorLocation, "") << text;
  }
}

// These texts fit the grammar and fail in the translator. Positions depend on the check: an
// undeclared name is reported just past its end, so x in column 7 gives 1:8, while a mismatched
// assignment is reported where the statement starts, 1:23. In the type messages the expected type
// comes first and the given one second, so StrToInt(1) says 'String', 'Integer'.
TEST(ScriptCompileErrors, SemanticErrors) {
  ExpectErrors({
      {"var a: Integer; begin a := 'x'; end.", "Incompatible types: 'Integer', 'String'", "1:23"},
      {"var a: Integer; begin a := 1.5; end.", "Incompatible types: 'Integer', 'Extended'", "1:23"},
      {"var a, a: Integer; begin end.", "Identifier redeclared: 'a'", "1:9"},
      {"var a: TNoSuchType; begin end.", "Unknown type: 'TNoSuchType'", "1:19"},
      {"begin x := 1; end.", "Undeclared identifier: 'x'", "1:8"},
      {"var a: Integer; begin a := IntToStr; end.", "Not enough actual parameters", "1:36"},
      {"var a: String; begin a := IntToStr(1, 2); end.", "Too many actual parameters", "1:35"},
      {"begin True := False; end.", "Left side cannot be assigned to", "1:7"},
      {"var s: String; begin for s := 1 to 2 do ; end.", "For loop variable must be numeric variable", "1:27"},
      {"var s: String; begin s.x := 1; end.", "Strings doesn't have properties or methods", "1:25"},
      {"var i: Integer; begin i[1] := 1; end.", "Array type required", "1:25"},
      {"var i: Integer; begin with i do ; end.", "Class type required", "1:29"},
      {"var s: String; begin with s, s do ; end.", "Class type required", "1:28"},
      {"var s: String; begin s := @s.Length; end.", "Variable required", "1:28"},
      {"var a: Integer; begin a := StrToInt(1); end.", "Incompatible types: 'String', 'Integer'", "1:37"},
  });
}

// Only the name inside the message is shortened; the position still counts the whole of it. "begin
// " takes 6 columns and the name 100000, so the column just past it is 100007.
TEST(ScriptCompileErrors, HugeNamesAreCutInMessages) {
  const String name(100000, 'x');
  ScriptRun r;
  EXPECT_FALSE(r.Compile("begin " + name + " := 1; end."));
  EXPECT_EQ(r.Script->ErrorText, "Undeclared identifier: '" + String(MaxMessageText, 'x') + "...'");
  EXPECT_EQ(r.Script->ErrorLocation, "1:100007");

  // Cut at a character boundary: 22 three-byte characters are 66 bytes.
  String wide;
  for (int i = 0; i < 22; ++i) wide += "名";
  // The 63 bytes kept are 21 whole characters. Keeping one or two bytes of the next would leave
  // broken UTF-8 at the end of the message.
  EXPECT_EQ(fsMessageText(wide), wide.substr(0, 63) + "...");
  EXPECT_EQ(fsMessageText("short"), "short");
}

// A redeclaration is an error only within one scope, unlike "var a, a". P is called after the
// global gets 1, so if its assignment reached the global, the result would be 5.
TEST(ScriptCompileErrors, LocalsMayHideGlobals) {
  ScriptRun r;
  ASSERT_TRUE(r.Run("var a: Integer;\n"
                    "procedure P; var a: Integer; begin a := 5; end;\n"
                    "begin a := 1; P; end."))
      << r.Error();
  EXPECT_EQ(r.Get("a"), Variant(1));
}

// The same script object is used for both compiles, so a message or position kept from the failed
// one would show after the good one.
TEST(ScriptCompileErrors, SuccessfulCompileClearsLocation) {
  ScriptRun r;
  EXPECT_FALSE(r.Compile("begin x := ; end."));
  EXPECT_EQ(r.Script->ErrorLocation, "1:12");
  r.Script->Clear();
  EXPECT_TRUE(r.Compile("begin end."));
  EXPECT_EQ(r.Script->ErrorLocation, "");
  EXPECT_EQ(r.Script->ErrorText, "");
}

// A missing language is raised as an exception, unlike errors in the script text, which are
// recorded. ADD_FAILURE is reached only if Compile returns normally.
TEST(ScriptCompileErrors, UnknownLanguageIsRaised) {
  ScriptRun r;
  r.Script->SetSyntaxType("Klingon");
  r.Script->Lines()->SetText("begin end.");
  try {
    r.Script->Compile();
    ADD_FAILURE();
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), "Language 'Klingon' not found");
  }
}

TEST(ScriptCompileErrors, MessagesCanBeReplaced) {
  // The message text is a global that other tests compare against, so it must be put back. The
  // checks in between are EXPECT and not ASSERT, because a failed ASSERT would leave the function
  // before the last line restores it.
  String saved = SIdUndeclared;
  SIdUndeclared = "未声明的标识符: ";
  ScriptRun r;
  EXPECT_FALSE(r.Compile("begin x := 1; end."));
  EXPECT_EQ(r.Script->ErrorText, "未声明的标识符: 'x'");
  SIdUndeclared = saved;
}

// The errors a run ends with are said in Chinese with what caused them: a
// string's index beyond it, routines called too deep, and the formats
// Format refuses, a width too large among them.
TEST(ScriptCompileErrors, RunErrorsSayTheirValues) {
  // These scripts compile and fail only when executed. String indexes start at 1, so for 'ab' both
  // 0 and 5 lie outside 1..2, in reading and in writing alike. A "*" in a format takes its number
  // from the argument list: in '%*d|' with [100000000, 7] the first is the width and the second
  // the value.
  const struct {
    const char* Text;
    const char* Message;
  } cases[] = {
      {"var s, c: String; begin s := 'ab'; c := s[5] end.", "字符串下标 5 超出范围 (1..2)"},
      {"var s: String; begin s := 'ab'; s[0] := 'x' end.", "字符串下标 0 超出范围 (1..2)"},
      {"procedure P; begin P end; begin P end.", "脚本例程嵌套过深 (P: 超过 256 层调用)"},
      {"var t: String; begin t := Format('%*d|', [100000000, 7]) end.", "格式 '%*d|' 的宽度 100000000 超过上限 1048576"},
      {"var t: String; begin t := Format('%.*f', [-2000000, 1.5]) end.", "格式 '%.*f' 的精度 -2000000 低于下限 -1048576"},
      {"var t: String; begin t := Format('%d', ['x']) end.", "格式 '%d' 无效或与参数不相容"},
      {"var t: String; begin t := Format('%d %d', [1]) end.", "格式 '%d %d' 缺少参数"},
  };
  for (const auto& c : cases) {
    ScriptRun r;
    // Compiling must succeed first, otherwise Execute would not be testing the run error.
    ASSERT_TRUE(r.Compile(c.Text)) << c.Text << ": " << r.Error();
    try {
      r.Script->Execute();
      ADD_FAILURE() << c.Text;
    } catch (const Exception& e) {
      EXPECT_EQ(e.Message(), c.Message) << c.Text;
    }
  }
  // The largest width Format takes is made.
  ScriptRun big;
  ASSERT_TRUE(big.Run("var t: String; begin t := Format('%*d|', [1048576, 7]) end.")) << big.Error();
  // The padded number fills 1048576 characters and the "|" after it adds one.
  EXPECT_EQ(VarToStr(big.Get("t")).size(), 1048577u);
}

// Parses to the intermediate tree without translating it. The grammar has to be loaded before the
// source is given. The root holds the declaration, the main block and, last, a "types" item.
TEST(ScriptIntermediate, WorkedExample) {
  TfsScript prog(nullptr);
  prog.AddRTTI();
  TfsILParser parser(&prog);
  parser.LoadGrammar("PascalScript");
  ASSERT_TRUE(parser.SourceToIntermediate("var i: Integer; begin i := 1 + 2 * 3; end."));
  TfsXMLItem* root = parser.ILScript()->Root();
  ASSERT_EQ(root->Count(), 3);
  TfsXMLItem* var = root->Items(0);
  EXPECT_EQ(var->Name, "var");
  EXPECT_EQ(var->Prop("pos"), "1:5");
  EXPECT_EQ(var->Items(0)->Prop("text"), "i");
  EXPECT_EQ(var->Items(1)->Name, "type");
  EXPECT_EQ(var->Items(1)->Prop("text"), "Integer");
  TfsXMLItem* compound = root->Items(1);
  EXPECT_EQ(compound->Name, "compoundstmt");
  EXPECT_EQ(compound->Prop("pos"), "1:17");
  TfsXMLItem* assign = compound->Items(0);
  EXPECT_EQ(assign->Name, "assignstmt");
  EXPECT_EQ(assign->Prop("pos"), "1:23");
  EXPECT_EQ(assign->Items(0)->Name, "dsgn");
  EXPECT_EQ(assign->Items(0)->Prop("pos"), "1:23");
  TfsXMLItem* expr = assign->Items(1);
  EXPECT_EQ(expr->Prop("pos"), "1:28");
  // pos is the first character of the expression and pos1 the one just past it: here the 1 in
  // column 28 and the semicolon in column 37.
  EXPECT_EQ(expr->Prop("pos1"), "1:37");
  String seq;
  for (Integer i = 0; i < expr->Count(); ++i) seq += expr->Items(i)->Name + ":" + expr->Items(i)->Prop("text") + " ";
  // Operands and operators stay a flat list in source order. The tree does not show that 2 * 3
  // binds tighter than the addition, so whoever reads it has to apply precedence.
  EXPECT_EQ(seq, "number:1 op:+ number:2 op:* number:3 ");
  EXPECT_EQ(root->Items(2)->Name, "types");
}

// Memo1, Lines and i are declared nowhere, yet this succeeds, because names are not checked at
// this stage. The grammar name is also found in lower case.
TEST(ScriptIntermediate, DesignatorsAndBracketReferences) {
  TfsScript prog(nullptr);
  TfsILParser parser(&prog);
  parser.LoadGrammar("pascalscript");
  ASSERT_TRUE(parser.SourceToIntermediate("begin Memo1.Lines[i] := <ds.\"a>b\">; end."));
  TfsXMLItem* assign = parser.ILScript()->Root()->Items(0)->Items(0);
  TfsXMLItem* d = assign->Items(0);
  // A designator is flat too: two names, the opening bracket and the index expression. The closing
  // bracket gets no item.
  ASSERT_EQ(d->Count(), 4);
  EXPECT_EQ(d->Items(0)->Prop("text"), "Memo1");
  EXPECT_EQ(d->Items(1)->Prop("text"), "Lines");
  EXPECT_EQ(d->Items(2)->Prop("text"), "[");
  EXPECT_EQ(d->Items(3)->Name, "expr");
  // A reference in angle brackets becomes a call of Get with its content as a quoted string
  // literal. The ">" inside the double quotes belongs to the name and does not end the reference.
  TfsXMLItem* get = assign->Items(1)->Items(0);
  EXPECT_EQ(get->Name, "dsgn");
  EXPECT_EQ(get->Items(0)->Prop("text"), "Get");
  EXPECT_EQ(get->Items(1)->Items(0)->Prop("text"), "'ds.\"a>b\"'");
}

TEST(ScriptIntermediate, UnitsAreIncludedOnce) {
  ScriptRun r;
  std::vector<String> asked;
  // The handler records each request, so asked shows how often and in what order units are
  // fetched. It holds asked by reference, so the vector has to outlive both scripts that use the
  // handler.
  r.Script->OnGetUnit = [&](TfsScript*, const String& name, String& text) {
    asked.push_back(name);
    if (name == "a.pas") text = "uses 'b.pas'; var fromA: Integer; begin fromA := 1; end.";
    if (name == "b.pas") text = "var fromB: Integer; begin fromB := 2; end.";
    if (name == "bad.pas") text = "begin x := ; end.";
  };
  ASSERT_TRUE(r.Run("uses 'a.pas', 'b.pas'; var t: Integer; begin t := fromA + fromB; end.")) << r.Error();
  // The sum 1 + 2 shows that the main blocks of both units ran before that of the program.
  EXPECT_EQ(r.Get("t"), Variant(3));
  // b.pas is requested first although it is listed second, and the "uses" inside a.pas does not
  // request it again.
  EXPECT_EQ(asked, (std::vector<String>{"b.pas", "a.pas"}));

  ScriptRun e;
  e.Script->OnGetUnit = r.Script->OnGetUnit;
  EXPECT_FALSE(e.Compile("uses 'bad.pas'; begin end."));
  EXPECT_EQ(e.Script->ErrorText, "Expression expected");
  // The position counts within the text of the unit, not of the program that uses it, so it has
  // meaning only together with ErrorUnitName.
  EXPECT_EQ(e.Script->ErrorLocation, "1:12");
  EXPECT_EQ(e.Script->ErrorUnitName, "bad.pas");
}

// Languages are looked up without regard to case, and adding one under an existing name replaces
// its grammar, so the number of names stays the same.
TEST(ScriptLanguages, Registry) {
  EXPECT_NE(ScriptLanguageGrammar("pascalscript").find("<language text=\"PascalScript\">"), String::npos);
  size_t count = ScriptLanguageNames().size();
  // The registry is shared by the other tests, so the real grammar is copied before "x" replaces
  // it and is put back below; until then no script in this language could be compiled.
  String saved = ScriptLanguageGrammar("PascalScript");
  AddScriptLanguage("PASCALSCRIPT", "x");
  EXPECT_EQ(ScriptLanguageGrammar("PascalScript"), "x");
  EXPECT_EQ(ScriptLanguageNames().size(), count);
  AddScriptLanguage("PascalScript", saved);

  // The grammar text is one line of XML that the model reads.
  TfsXMLDocument doc;
  TStringStream s(saved);
  doc.LoadFromStream(&s);
  EXPECT_EQ(saved.find('\n'), String::npos);
  // An exact count: adding or removing a keyword in the grammar means changing it here as well.
  EXPECT_EQ(doc.Root()->FindItem("parser")->FindItem("keywords")->Count(), 40);
  EXPECT_EQ(doc.Root()->FindItem("compoundstmt")->Items(2)->Prop("err"), "err5");
}

// Case is ignored in keywords and in identifiers, so X assigns the declared x. A leading
// "#language" line selects the grammar, and an unknown name there is raised, not recorded.
TEST(ScriptLanguages, KeywordsIgnoreCaseAndLanguageLine) {
  ScriptRun r;
  EXPECT_TRUE(r.Run("VAR x: Integer; Begin X := 2 END.")) << r.Error();
  EXPECT_EQ(r.Get("x"), Variant(2));

  ScriptRun l;
  EXPECT_TRUE(l.Run("#language PascalScript\r\nvar y: Integer; begin y := 3; end.")) << l.Error();
  EXPECT_EQ(l.Get("y"), Variant(3));
  ScriptRun u;
  try {
    u.Compile("#language NoSuch\r\nbegin end.");
    ADD_FAILURE();
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), "Language 'NoSuch' not found");
  }
}

// Quotes decide between an empty string and Null: two quote characters give "", no text at all
// gives Null. 2147483648 is one more than a 32-bit integer holds, so it becomes an Int64, while
// $FF is hexadecimal 255 and stays an Integer.
TEST(ScriptTools, LiteralsAndDeclarations) {
  EXPECT_EQ(LiteralToVariant("''"), Variant(""));
  EXPECT_EQ(LiteralToVariant("2147483648").Kind(), varInt64);
  EXPECT_EQ(LiteralToVariant("$FF").Kind(), varInteger);
  EXPECT_EQ(LiteralToVariant("$FF"), Variant(255));
  EXPECT_EQ(LiteralToVariant("1.5"), Variant(1.5));
  EXPECT_TRUE(LiteralToVariant("").IsNull());

  TfsScript prog(nullptr);
  prog.AddRTTI();
  // The caller owns the parsed declaration, hence the unique_ptr.
  std::unique_ptr<TfsCustomVariable> f(ParseMethodDeclaration("function Find(const Name: String): Integer", &prog));
  EXPECT_EQ(f->Name(), "Find");
  EXPECT_EQ(f->Typ, fvtInt);
  ASSERT_EQ(f->Count(), 1);
  EXPECT_EQ(f->Params(0)->Typ, fvtString);
  EXPECT_FALSE(f->Params(0)->IsVarParam);
  EXPECT_FALSE(f->Params(0)->IsOptional);

  // One "var" covers both names of the group A, B and ends at the semicolon, so it does not reach
  // C. A default value makes a parameter optional, which leaves 3 - 1 = 2 required.
  std::unique_ptr<TfsCustomVariable> p(ParseMethodDeclaration("procedure P(var A, B: Integer; C: String = 'x')", &prog));
  ASSERT_EQ(p->Count(), 3);
  EXPECT_TRUE(p->Params(0)->IsVarParam && p->Params(1)->IsVarParam);
  EXPECT_FALSE(p->Params(0)->IsOptional || p->Params(1)->IsOptional);
  EXPECT_TRUE(p->Params(2)->IsOptional);
  EXPECT_EQ(p->Params(2)->DefValue, Variant("x"));
  EXPECT_EQ(p->RequiredParamCount(), 2);

  std::unique_ptr<TfsCustomVariable> m(ParseMethodDeclaration(
      "macrofunction SUM(Expr: Variant; Band: Variant = 0; Flags: Integer = -1): Variant", &prog));
  EXPECT_TRUE(m->IsMacro);
  EXPECT_EQ(m->Name(), "SUM");
  ASSERT_EQ(m->Count(), 3);
  EXPECT_EQ(m->Params(1)->DefValue, Variant(0));
  // The sign belongs to the default value. With two defaults among three parameters, one stays
  // required.
  EXPECT_EQ(m->Params(2)->DefValue, Variant(-1));
  EXPECT_EQ(m->RequiredParamCount(), 1);

  std::unique_ptr<TfsCustomVariable> bare(ParseMethodDeclaration("procedure Randomize", &prog));
  EXPECT_EQ(bare->Count(), 0);

  Integer line, col;
  ParseLineColumn("12:7", line, col);
  EXPECT_EQ(line, 12);
  EXPECT_EQ(col, 7);
  ParseLineColumn("", line, col);
  // The 12 and 7 from the call before must be overwritten; left in place they would add up to 19.
  EXPECT_EQ(line + col, 0);
}

// The first kind and type name are the target, the second pair the value given to it. An enum
// value fits an Integer, but not another enum; enum names are compared without case. A class fits
// its ancestor: TfsScript descends from TComponent, while TStringList comes from TStrings and does
// not.
TEST(ScriptTools, TypeCompatibility) {
  TfsScript prog(nullptr);
  prog.AddRTTI();
  prog.AddEnum("TA", "a1, a2");
  prog.AddEnum("TB", "b1");
  prog.AddClass(TComponent::StaticClass(), "TPersistent");
  prog.AddClass(TfsScript::StaticClass(), "TComponent");
  prog.AddClass(TStringList::StaticClass(), "TStrings");
  EXPECT_TRUE(KindsCompatible(fvtInt, "", fvtEnum, "TA", &prog));
  EXPECT_FALSE(KindsCompatible(fvtEnum, "TA", fvtEnum, "TB", &prog));
  EXPECT_TRUE(KindsCompatible(fvtEnum, "TA", fvtEnum, "ta", &prog));
  EXPECT_TRUE(KindsCompatible(fvtFloat, "", fvtInt, "", &prog));
  EXPECT_TRUE(KindsCompatible(fvtClass, "TComponent", fvtClass, "TfsScript", &prog));
  EXPECT_FALSE(KindsCompatible(fvtClass, "TComponent", fvtClass, "TStringList", &prog));
  EXPECT_FALSE(KindsCompatible(fvtConstructor, "", fvtVariant, "", &prog));

  // The same rules seen through the compiler: a2 may be assigned to an Integer, 2.5 may not.
  ScriptRun r;
  r.Script->AddEnum("TA", "a1, a2");
  EXPECT_TRUE(r.Compile("var i: Integer; begin i := a2; end.")) << r.Error();
  EXPECT_FALSE(r.Compile("var i: Integer; begin i := 2.5; end."));
}
