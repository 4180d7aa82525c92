// Scripts working with the class library's forms, controls, dialogs and
// drawing: a script form whose events run script procedures (var
// parameters handed back to the control), a canvas drawn by a script, and
// the input dialogs.
#include "Dialogs.h"
#include "Forms.h"
#include "Graphics.h"
#include "ScriptTestUtils.h"
#include "Printers.h"
#include "StdCtrls.h"
#include "Utf8.h"
#include "fs_iclassesrtti.h"
#include "fs_idialogsrtti.h"
#include "fs_iformsrtti.h"
#include "fs_igraphicsrtti.h"
#include "gtest.h"

namespace {

// Answers the next dialog box with an action once it is shown.
struct DialogAnswer {
  static inline std::function<void(HWND)> Action;
  HHOOK Hook;
  static void CALLBACK Fire(HWND d, UINT, UINT_PTR, DWORD) {
    KillTimer(d, 79);
    if (Action) Action(d);
  }
  static LRESULT CALLBACK Proc(int code, WPARAM w, LPARAM l) {
    if (code == HCBT_ACTIVATE) {
      wchar_t cls[32] = {};
      GetClassNameW(reinterpret_cast<HWND>(w), cls, 32);
      if (lstrcmpW(cls, L"#32770") == 0) SetTimer(reinterpret_cast<HWND>(w), 79, 50, Fire);
    }
    return CallNextHookEx(nullptr, code, w, l);
  }
  explicit DialogAnswer(std::function<void(HWND)> action) {
    Action = std::move(action);
    Hook = SetWindowsHookExW(WH_CBT, Proc, nullptr, GetCurrentThreadId());
  }
  ~DialogAnswer() {
    UnhookWindowsHookEx(Hook);
    Action = nullptr;
  }
};

void Press(HWND dlg, int id) {
  PostMessageW(dlg, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(dlg, id)));
}

}  // namespace

TEST(ScriptForms, AScriptFormWithEvents) {
  FormsRun r;
  ASSERT_TRUE(r.Run(R"(var Form: TForm; Edit: TEdit; Button: TButton; List: TListBox;
    clicks, lastKey, resized: Integer; closing: String;
procedure ButtonClick(Sender: TObject);
begin clicks := clicks + 1; end;
procedure EditKeyPress(Sender: TObject; var Key: Char);
begin if Key = 'a' then Key := 'Zq'; end;
procedure EditKeyDown(Sender: TObject; var Key: Word; Shift: Integer);
begin lastKey := Key; if Key = VK_F2 then Key := VK_F3; end;
procedure FormCloseQuery(Sender: TObject; var CanClose: Boolean);
begin CanClose := closing = 'yes'; end;
procedure FormCanResize(Sender: TObject; var NewWidth, NewHeight: Integer; var Resize: Boolean);
begin resized := resized + 1; if NewWidth > 500 then NewWidth := 500; end;
begin
  Form := TForm.Create(nil);
  Form.SetBounds(10, 10, 300, 200);
  Edit := TEdit.Create(Form);
  Edit.Parent := Form;
  Edit.OnKeyPress := 'EditKeyPress';
  Edit.OnKeyDown := 'EditKeyDown';
  Button := TButton.Create(Form);
  Button.Parent := Form;
  Button.SetBounds(10, 40, 80, 24);
  Button.OnClick := 'ButtonClick';
  List := TListBox.Create(Form);
  List.Parent := Form;
  Form.OnCloseQuery := 'FormCloseQuery';
  Form.OnCanResize := 'FormCanResize';
end.)")) << r.Error();
  auto* form = dynamic_cast<TForm*>(fsVariantToObject(r.Get("Form")));
  auto* edit = dynamic_cast<TEdit*>(fsVariantToObject(r.Get("Edit")));
  auto* button = dynamic_cast<TButton*>(fsVariantToObject(r.Get("Button")));
  ASSERT_TRUE(form && edit && button);
  EXPECT_EQ(edit->Parent(), form);
  EXPECT_EQ(button->Left(), 10);
  EXPECT_EQ(button->Width(), 80);

  button->Click();
  button->Click();
  EXPECT_EQ(r.Get("clicks"), Variant(2));

  // Key press: a one-character text replaces the key, a longer one gives
  // its first character; other keys pass unchanged.
  for (wchar_t ch : {L'a', L'b'}) SendMessageW(edit->Handle(), WM_CHAR, ch, 0);
  EXPECT_EQ(edit->Text(), "Zb");
  // Key down: the changed key code reaches the control's own handling.
  Word seen = 0;
  TKeyEvent scripted = edit->OnKeyDown;
  edit->OnKeyDown = [&](TObject* s, Word& key, TShiftState shift) {
    scripted(s, key, shift);
    seen = key;
  };
  SendMessageW(edit->Handle(), WM_KEYDOWN, VK_F2, 0);
  EXPECT_EQ(r.Get("lastKey"), Variant(Integer(VK_F2)));
  EXPECT_EQ(seen, VK_F3);

  bool canClose = true;
  form->OnCloseQuery(form, canClose);
  EXPECT_FALSE(canClose);
  ASSERT_TRUE(r.Run("begin closing := 'yes'; end.")) << r.Error();

  form->SetBounds(0, 0, 900, 200);
  EXPECT_GT(r.Get("resized").AsInteger(), 0);
  EXPECT_EQ(form->Width(), 500);
  delete form;
}

// A script's own form takes what a script writes to any property it
// publishes, whatever the value's kind: texts (an empty one too), its
// name, an object, a set constructor kept in a Variant, a size; each reads
// back as written, in every language. (Only the properties that size or
// show a form are read as a size before they are written.)
TEST(ScriptForms, AScriptsOwnFormTakesEveryProperty) {
  const struct {
    const char* Property;
    const char* Value;  // in PascalScript's quotes
    const char* Read;
    const char* Expected;
  } writes[] = {
      {"Caption", "'销售管理'", "Fo.Caption", "销售管理"},
      {"Caption", "''", "Fo.Caption", ""},
      {"Hint", "'按客户查看'", "Fo.Hint", "按客户查看"},
      {"Name", "'SaleForm'", "Fo.Name", "SaleForm"},
      {"Font", "F", "Fo.Font.Size", "14"},
      {"BorderIcons", "v", "Fo.BorderIcons", "5"},
      {"Width", "640", "Fo.Width", "640"},
  };
  // Each language's program: v holds a set constructor, Fo is a new form;
  // %s stands for the property's statement and then the read.
  const struct {
    const char* Language;
    const char* Assign;
    const char* Text;
  } languages[] = {
      {"PascalScript", " := ",
       "var Fo: TForm; v, got: Variant;\nbegin\n  v := [biSystemMenu, biMaximize];\n  Fo := TForm.Create(nil);\n"
       "  %s;\n  got := %s\nend."},
      {"R++Orodiv", " = ",
       "TForm Fo; Variant v, got;\n{\n  v = [biSystemMenu, biMaximize];\n  Fo = TForm.Create(nil);\n  %s;\n"
       "  got = %s;\n}\n"},
      {"JScript", " = ",
       "var Fo, v, got;\nv = [biSystemMenu, biMaximize];\nFo = TForm.Create(nil);\n%s;\ngot = %s;\n"},
      {"RodidOdazav", " = ",
       "Dim Fo, v, got\nv = [biSystemMenu, biMaximize]\nFo = TForm.Create(nil)\n%s\ngot = %s\n"},
  };
  // The font F, of size 14, lies where an object's address is beyond an
  // Integer's range, as objects do where the heap lies high.
  void* room = VirtualAlloc(nullptr, sizeof(TFont), MEM_RESERVE | MEM_COMMIT | MEM_TOP_DOWN, PAGE_READWRITE);
  ASSERT_TRUE(room);
  ASSERT_GT(reinterpret_cast<uintptr_t>(room), uintptr_t(INT32_MAX));
  struct THighFont {
    TFont* Font;
    void* Room;
    ~THighFont() {
      Font->~TFont();
      VirtualFree(Room, 0, MEM_RELEASE);
    }
  } high{new (room) TFont, room};
  high.Font->SetSize(14);
  for (const auto& l : languages) {
    for (const auto& w : writes) {
      String value = w.Value;
      if (String(l.Language) != "PascalScript")
        for (char& c : value)
          if (c == '\'') c = '"';
      const String statement = "Fo." + String(w.Property) + l.Assign + value;
      String text = l.Text;
      text.replace(text.find("%s"), 2, statement);
      text.replace(text.find("%s"), 2, w.Read);
      FormsRun r;
      r.Script->SetSyntaxType(l.Language);
      r.Script->AddObject("F", high.Font);
      ASSERT_TRUE(r.Compile(text)) << l.Language << ":\n" << text << "\n" << r.Error();
      try {
        r.Script->Execute();
        EXPECT_EQ(VarToStr(r.Get("got")), w.Expected) << l.Language << ":\n" << text;
      } catch (const Exception& e) {
        ADD_FAILURE() << l.Language << ":\n" << text << "\nends with " << e.Message();
      }
      delete fsVariantToObject(r.Get("Fo"));
    }
  }
}

TEST(ScriptForms, ListsCombosAndTheApplication) {
  FormsRun r;
  TForm form(nullptr);
  TListBox list(&form);
  list.SetParent(&form);
  list.SetMultiSelect(true);
  for (const char* s : {"a", "b", "c"}) list.Items()->Add(s);
  r.Script->AddObject("List", &list);
  ASSERT_TRUE(r.Run(R"(var n: Integer; second: Boolean; exe: String; failed: Boolean;
begin
  List.Selected[0] := True;
  List.Selected[2] := True;
  n := List.SelCount;
  second := List.Selected[1];
  exe := Application.ExeName;
  try List.Selected[7] := True; except failed := True; end;
end.)")) << r.Error();
  EXPECT_EQ(r.Get("n"), Variant(2));
  EXPECT_EQ(r.Get("second"), Variant(false));
  EXPECT_EQ(r.Get("failed"), Variant(true));
  EXPECT_NE(VarToStr(r.Get("exe")).find("script_tests"), String::npos);
}

TEST(ScriptGraphics, AScriptDrawsOnABitmapCanvas) {
  FormsRun r;
  // The picture the script draws, for a person to look at.
  const String path = String(TOVANI_TEST_BINARY_DIR) + "/script_canvas.bmp";
  DeleteFileW(reinterpret_cast<LPCWSTR>(Utf8ToUtf16(path).c_str()));
  r.Script->AddVariable("Path", "String", Variant(path));
  ASSERT_TRUE(r.Run(R"(var Bmp, Small: TBitmap; corner, inside, stretched, wide: Integer;
begin
  Small := TBitmap.Create;
  Small.Width := 2;
  Small.Height := 2;
  Small.Canvas.Pixels[0, 0] := clBlue;
  Small.Canvas.Pixels[1, 0] := clBlue;
  Small.Canvas.Pixels[0, 1] := clBlue;
  Small.Canvas.Pixels[1, 1] := clBlue;
  Bmp := TBitmap.Create;
  Bmp.Width := 40;
  Bmp.Height := 30;
  Bmp.Canvas.Brush.Color := clWhite;
  Bmp.Canvas.Pen.Color := clWhite;
  Bmp.Canvas.Rectangle(0, 0, 40, 30);
  Bmp.Canvas.Brush.Color := clRed;
  Bmp.Canvas.Pen.Color := clBlack;
  Bmp.Canvas.Rectangle(2, 2, 12, 12);
  Bmp.Canvas.StretchDraw(20, 10, 36, 26, Small);
  corner := Bmp.Canvas.Pixels[2, 2];
  inside := Bmp.Canvas.Pixels[6, 6];
  stretched := Bmp.Canvas.Pixels[30, 20];
  wide := Bmp.Canvas.TextWidth('WWWW');
  Bmp.Canvas.MoveTo(0, 29);
  Bmp.Canvas.LineTo(39, 29);
  Bmp.SaveToFile(Path);
end.)")) << r.Error();
  EXPECT_EQ(r.Get("corner"), Variant(Integer(clBlack)));
  EXPECT_EQ(r.Get("inside"), Variant(Integer(clRed)));
  EXPECT_EQ(r.Get("stretched"), Variant(Integer(clBlue)));
  EXPECT_GT(r.Get("wide").AsInteger(), 8);
  auto* bmp = dynamic_cast<TBitmap*>(fsVariantToObject(r.Get("Bmp")));
  ASSERT_TRUE(bmp);
  EXPECT_EQ(bmp->Canvas()->Pixels(20, 29), clBlack);
  TBitmap saved;
  saved.LoadFromFile(path);
  EXPECT_EQ(saved.Width(), 40);
  EXPECT_EQ(saved.Canvas()->Pixels(6, 6), clRed);
  delete bmp;
  delete fsVariantToObject(r.Get("Small"));
  // The colour map: red, green and blue parts and the system colours.
  EXPECT_EQ(r.Get("clSkyBlue"), Variant(Integer(0xF0CAA6)));
  EXPECT_EQ(r.Get("clBtnFace"), Variant(Integer(clBtnFace)));
}

// A number given to an enumeration or a set the host keeps is one of its
// values or elements: the host looks such values up in tables of its own
// (a pen's styles and modes, a dialog's icons), so a number beyond them
// ends the run with an error naming the property and the range instead of
// ending the process. Each value of the range is taken.
TEST(ScriptGraphics, EnumerationsAndSetsTakeOnlyTheirOwnValues) {
  const String prefix = "var B: TBitmap;\nbegin B := TBitmap.Create; B.Width := 4; B.Height := 4;\n  ";
  const struct {
    const char* Statements;
    const char* Error;  // nullptr: runs
  } cases[] = {
      {"B.Canvas.Pen.Mode := 100000000; B.Canvas.LineTo(3, 3)", "属性 Mode 的值 100000000 超出 TPenMode 的范围 (0..15)"},
      {"B.Canvas.Pen.Style := 7; B.Canvas.LineTo(3, 3)", "属性 Style 的值 7 超出 TPenStyle 的范围 (0..6)"},
      {"B.Canvas.Pen.Style := -1", "属性 Style 的值 -1 超出 TPenStyle 的范围 (0..6)"},
      {"B.Canvas.Brush.Style := 100000000; B.Canvas.Rectangle(0, 0, 3, 3)", "超出 TBrushStyle 的范围"},
      {"B.Canvas.Font.Style := 16", "属性 Style 的值 16 超出 TFontStyles 的范围 (0..15)"},
      {"B.Canvas.Font.Style := -1", "超出 TFontStyles 的范围"},
      {"MessageDlg('x', 100000000, [mbOK], 0)", "MessageDlg 的 DlgType 值 100000000 超出 TMsgDlgType 的范围 (0..4)"},
      {"B.Canvas.Pen.Mode := pmNotXor; B.Canvas.Pen.Style := psInsideFrame; B.Canvas.LineTo(3, 3);\n"
       "  B.Canvas.Pen.Mode := 0; B.Canvas.Brush.Style := bsDiagCross; B.Canvas.Rectangle(0, 0, 3, 3);\n"
       "  B.Canvas.Font.Style := 15; B.Canvas.Font.Style := fsBold + fsStrikeout; B.Canvas.Font.Style := 0",
       nullptr},
  };
  for (const auto& c : cases) {
    FormsRun r;
    ASSERT_TRUE(r.Compile(prefix + c.Statements + ";\n  B.Free\nend.")) << c.Statements << ": " << r.Error();
    try {
      r.Script->Execute();
      EXPECT_FALSE(c.Error) << c.Statements;
    } catch (const Exception& e) {
      ASSERT_TRUE(c.Error) << c.Statements << ": " << e.Message();
      EXPECT_NE(e.Message().find(c.Error), String::npos) << c.Statements << ": " << e.Message();
      delete fsVariantToObject(r.Get("B"));
    }
  }
}

TEST(ScriptDialogs, InputQueryWritesBackOnlyWhenConfirmed) {
  const char* program = R"(var answer: String; ok: Boolean;
begin answer := 'old'; ok := InputQuery('标题', '名称：', answer); end.)";
  {
    FormsRun r;
    DialogAnswer answer([](HWND d) {
      SetDlgItemTextW(d, 101, L"新名称");
      Press(d, IDOK);
    });
    ASSERT_TRUE(r.Run(program)) << r.Error();
    EXPECT_EQ(r.Get("ok"), Variant(true));
    EXPECT_EQ(r.Get("answer"), Variant("新名称"));
  }
  {
    FormsRun r;
    DialogAnswer answer([](HWND d) { Press(d, IDCANCEL); });
    ASSERT_TRUE(r.Run(program)) << r.Error();
    EXPECT_EQ(r.Get("ok"), Variant(false));
    EXPECT_EQ(r.Get("answer"), Variant("old"));
  }
  {
    FormsRun r;
    DialogAnswer answer([](HWND d) { Press(d, IDYES); });
    ASSERT_TRUE(r.Run("var res: Integer; begin res := MessageDlg('继续?', mtConfirmation, [mbYes, mbNo], 0); end."))
        << r.Error();
    EXPECT_EQ(r.Get("res"), Variant(Integer(mrYes)));
  }
  {
    // The printer-setup dialog: confirmed, the spooler's chosen (default)
    // printer becomes the program's printer.
    FormsRun r;
    DialogAnswer answer([](HWND d) { Press(d, IDOK); });
    ASSERT_TRUE(r.Run("var d: TPrinterSetupDialog; ok: Boolean;\n"
                      "begin d := TPrinterSetupDialog.Create(nil); ok := d.Execute; d.Free; end."))
        << r.Error();
    EXPECT_EQ(r.Get("ok"), Variant(true));
    EXPECT_EQ(Printer()->Printers()->Strings(Printer()->PrinterIndex()), "TovaniPDF");
  }
}

TEST(ScriptGraphics, AMetafileRecordedOnItsCanvasAndDrawn) {
  FormsRun r;
  ASSERT_TRUE(r.Run(R"(var mf: TMetafile; mc: TMetafileCanvas; bmp: TBitmap; drawn, empty: Integer;
begin
  mf := TMetafile.Create;
  mf.Width := 20;
  mf.Height := 20;
  mc := TMetafileCanvas.Create(mf, 0);
  mc.Brush.Color := clGreen;
  mc.Pen.Color := clGreen;
  mc.Rectangle(0, 0, 20, 20);
  mc.Free;
  bmp := TBitmap.Create;
  bmp.Width := 40;
  bmp.Height := 40;
  bmp.Canvas.Brush.Color := clWhite;
  bmp.Canvas.Pen.Color := clWhite;
  bmp.Canvas.Rectangle(0, 0, 40, 40);
  bmp.Canvas.Draw(10, 10, mf);
  drawn := bmp.Canvas.Pixels[20, 20];
  empty := bmp.Canvas.Pixels[35, 35];
  bmp.Free;
  mf.Free;
end.)")) << r.Error();
  EXPECT_EQ(r.Get("drawn"), Variant(Integer(clGreen)));
  EXPECT_EQ(r.Get("empty"), Variant(Integer(clWhite)));
}
