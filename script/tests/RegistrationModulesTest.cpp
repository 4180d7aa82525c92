// The class-library and ini-file registration modules as scripts use them.
#include "ScriptTestUtils.h"
#include "fs_iclassesrtti.h"
#include "fs_iinirtti.h"
#include "fs_xml.h"
#include "gtest.h"

namespace {

struct ModulesFixture : ::testing::Test {
  void SetUp() override {
    fsRegisterIniRTTI();
    fsRegisterClassesRTTI();
    Run = std::make_unique<ScriptRun>();
  }
  void TearDown() override {
    Run.reset();
    fsUnregisterRTTIModule(&TfsClassesFunctions::CreateModule);
    fsUnregisterRTTIModule(&TfsIniFunctions::CreateModule);
  }
  std::unique_ptr<ScriptRun> Run;
};

TEST_F(ModulesFixture, StringListsFromScripts) {
  ASSERT_TRUE(Run->Run(
      "var l: TStringList; a, b, i, j: Integer; f, g: Boolean; s: String;\n"
      "begin l := TStringList.Create; a := l.Add('b'); b := l.Add('a');\n"
      " l.Sorted := True; f := l.Find('b', i); g := l.Find('ab', j);\n"
      " l.Values['k'] := 'v'; s := l.CommaText + '|' + l[0] + '|' + l.ClassName; l.Free end."))
      << Run->Error();
  EXPECT_EQ(Run->Get("a").AsInteger(), 0);
  EXPECT_EQ(Run->Get("b").AsInteger(), 1);
  EXPECT_TRUE(Run->Get("f").AsBoolean());
  EXPECT_EQ(Run->Get("i").AsInteger(), 1);
  EXPECT_FALSE(Run->Get("g").AsBoolean());
  EXPECT_EQ(Run->Get("j").AsInteger(), 1);
  EXPECT_EQ(VarToStr(Run->Get("s")), "a,b,k=v|a|TStringList");
}

TEST_F(ModulesFixture, StreamsReadWhatIsThereAndWriteOnlyTheirBuffer) {
  ASSERT_TRUE(Run->Run(
      "var m: TMemoryStream; n, w: Integer; b, e1, e2: String;\n"
      "begin m := TMemoryStream.Create; w := m.Write('0123456789', 10); m.Position := 6;\n"
      " n := m.Read(b, 10);\n"
      " try m.Write('ab', 3) except e1 := ExceptionMessage end;\n"
      " try m.Write('ab', -1) except e2 := ExceptionMessage end;\n"
      " m.Free end."))
      << Run->Error();
  EXPECT_EQ(Run->Get("w").AsInteger(), 10);
  EXPECT_EQ(Run->Get("n").AsInteger(), 4);
  EXPECT_EQ(VarToStr(Run->Get("b")), "6789");
  EXPECT_NE(VarToStr(Run->Get("e1")).find("TStream.Write"), String::npos);
  EXPECT_NE(VarToStr(Run->Get("e2")).find("TStream.Write"), String::npos);
}

TEST_F(ModulesFixture, NoObjectFromANumberOrOfAnotherClass) {
  for (const char* text :
       {"begin TStringList(1234).Add('x') end.",
        "var m: TMemoryStream; begin m := TMemoryStream.Create; TStringList(m).Add('x') end.",
        "var l: TList; begin l := TList.Create; l.Delete(5) end."}) {
    ASSERT_TRUE(Run->Compile(text)) << text << Run->Error();
    EXPECT_THROW(Run->Script->Execute(), Exception) << text;
  }
}

// Scripts free what they made while it lives, and the elements of XML
// trees they made; the host's objects are script errors. An object that is
// gone, however it went (freed by the script, by its owner, with its parent
// item or document), is "already freed" wherever a stale variable meets
// it, also when a later object took its place.
TEST_F(ModulesFixture, ScriptsFreeOnlyTheObjectsTheyMade) {
  TStringList host;
  host.Add("kept");
  TfsXMLDocument hostDoc;
  hostDoc.Root()->Name = "host";
  hostDoc.Root()->Add()->Name = "child";
  auto failure = [&](const String& text) -> String {
    ScriptRun run;
    run.Script->AddObject("Host", &host);
    run.Script->AddObject("HostDoc", &hostDoc);
    if (!run.Compile(text)) return "compile: " + run.Error();
    try {
      run.Script->Execute();
    } catch (const EfsScriptError& e) {
      return e.Message();
    }
    return String();
  };
  const String notMade = "Free: 脚本只能释放它自己创建的对象";
  const String freed = "对象已经被释放";
  const String components = "var o, c, d: TComponent; s: String; begin o := TComponent.Create(nil); c := TComponent.Create(o); ";
  const String items = "var p, i, q: TfsXMLItem; s: String; begin p := TfsXMLItem.Create; i := TfsXMLItem.Create; p.AddItem(i); ";
  const String document = "var d: TfsXMLDocument; r, i: TfsXMLItem; n: Integer; begin d := TfsXMLDocument.Create; ";
  const struct { String Text; String Error; } cases[] = {
      {"begin Host.Free end.", notMade},
      {document + "d.Root.Free end.", notMade},
      {"begin HostDoc.Root.Items[0].Free end.", notMade},
      {"var l: TStringList; begin l := TStringList.Create; l.Free; l.Free end.", freed},
      // Untyped: the member is found from the value when first run.
      {"var l: Variant; begin l := TStringList.Create; l.Free; l.Free end.", freed},
      {"var l: Variant; begin l := TStringList.Create; l.Free; l.Add('x') end.", freed},
      // Gone with their owner or parent, also once another object took the place.
      {components + "o.Free; c.Free end.", freed},
      {components + "o.Free; d := TComponent.Create(nil); c.Name := 'x' end.", freed},
      {components + "o.Free; d := TComponent.Create(nil); s := c.Name end.", freed},
      {items + "p.Free; i.Free end.", freed},
      {items + "p.Free; q := TfsXMLItem.Create; i.Name := 'x' end.", freed},
      {items + "p.Free; q := TfsXMLItem.Create; s := i.Name end.", freed},
      {document + "r := d.Root; i := r.Add; d.Free; i.Name := 'x' end.", freed},
      {document + "r := d.Root; d.Free; n := r.Count end.", freed},
      // Read back as a plain pointer from a list that still holds it.
      {"var l: TList; o: TStringList; begin l := TList.Create; o := TStringList.Create; l.Add(o);"
       " o.Free; o := TStringList(l[0]); o.Add('x') end.",
       freed},
      {"var l, o: TStringList; begin l := TStringList.Create; o := TStringList.Create;"
       " l.AddObject('a', o); o.Free; TStringList(l.Objects[0]).Add('x') end.",
       freed},
      // A new object made where a freed one was is a live object.
      {"var l: TList; o: TStringList; begin l := TList.Create; o := TStringList.Create; o.Free;"
       " o := TStringList.Create; l.Add(o); o := TStringList(l[0]); o.Add('x'); o.Free; l.Free end.",
       ""},
      // However many objects were freed since.
      {"var l, m: TStringList; k: Integer; begin l := TStringList.Create; l.Free;"
       " for k := 1 to 3000 do begin m := TStringList.Create; m.Free end; l.Add('x') end.",
       freed},
      // Freed first, they leave their owner and parent.
      {components + "c.Free; o.Free end.", ""},
      {items + "i.Free; p.Free end.", ""},
      // An element of the script's own tree, got through Add.
      {document + "i := d.Root.Add; i.Free; d.Free end.", ""},
      {document + "i := d.Root.Add; i.Free; i.Name := 'x' end.", freed},
      // A constructor that makes its own object.
      {"var i: TMemIniFile; begin i := TMemIniFile.Create(''); i.Free end.", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(failure(c.Text), c.Error) << c.Text;
  EXPECT_EQ(host.Count(), 1);
  ASSERT_EQ(hostDoc.Root()->Count(), 1);
  EXPECT_EQ(hostDoc.Root()->Items(0)->Name, "child");

  // Nothing is written through the stale variable: the object that took
  // the place keeps its own name; the freed element left its root.
  ScriptRun run, run2, run3;
  ASSERT_TRUE(run.Run(components +
                      "o.Free; d := TComponent.Create(nil); d.Name := 'd';"
                      " try c.Name := 'x' except s := ExceptionMessage end; s := s + '|' + d.Name end."))
      << run.Error();
  EXPECT_EQ(VarToStr(run.Get("s")), freed + "|d");
  ASSERT_TRUE(run2.Run(items +
                       "p.Free; q := TfsXMLItem.Create; q.Name := 'q';"
                       " try i.Name := 'x' except s := ExceptionMessage end; s := s + '|' + q.Name end."))
      << run2.Error();
  EXPECT_EQ(VarToStr(run2.Get("s")), freed + "|q");
  ASSERT_TRUE(run3.Run(document + "i := d.Root.Add; i.Free; n := d.Root.Count end.")) << run3.Error();
  EXPECT_EQ(run3.Get("n"), Variant(0));
}

TEST_F(ModulesFixture, IniListsAndSectionValues) {
  ASSERT_TRUE(Run->Run(
      "var ini: TMemIniFile; a, b, v: TStringList; s: String;\n"
      "begin ini := TMemIniFile.Create('');\n"
      " a := TStringList.Create; a.Add('x'); a.Add('y=z');\n"
      " ini.WriteTStrings('L', a); b := TStringList.Create; ini.ReadTStrings('L', b);\n"
      " ini.WriteString('S', 'A', '1'); ini.WriteString('S', 'B', '2');\n"
      " v := TStringList.Create; ini.ReadSectionValuesEx('S', v);\n"
      " s := b.Text + '|' + v.CommaText + '|' + IntToStr(ini.ReadInteger('L', 'Count', 0)) end."))
      << Run->Error();
  EXPECT_EQ(VarToStr(Run->Get("s")), "x\r\ny=z\r\n|1,2|2");
}

}  // namespace
