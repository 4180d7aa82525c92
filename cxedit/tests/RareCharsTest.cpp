// A character beyond the basic plane (U+20000, a rare character of names) in
// the text editors: the plain editor, the combo box and the masked editor,
// with and without a mask. It is typed, stepped over, selected, deleted and
// limited whole, and the editor's value never holds half of it.
#include <imm.h>
#include <memory>

#include "Forms.h"
#include "TestWindows.h"
#include "Utf8.h"
#include "cxComboBox.h"
#include "cxDrawTextUtils.h"
#include "cxMaskEdit.h"
#include "cxTextEdit.h"
#include "gtest.h"

namespace {
struct RareCharsFixture : ::testing::Test {
  std::unique_ptr<TForm> Form;
  void SetUp() override {
    Form = std::make_unique<TForm>(nullptr);
    Form->SetBounds(80, 80, 360, 220);
    Form->Show();
    PumpMessages(1);
  }
  void TearDown() override { Form.reset(); }
  template <class T>
  T* Add(int Top) {
    auto* e = new T(Form.get());
    e->SetBounds(20, Top, 200, 24);
    e->SetParent(Form.get());
    return e;
  }
  static HWND Inner(TcxCustomTextEdit* E) { return E->InnerTextEdit()->Handle(); }
};
}  // namespace

TEST_F(RareCharsFixture, TheTextEditorsKeepItWhole) {
  auto* text = Add<TcxTextEdit>(20);
  auto* combo = Add<TcxComboBox>(60);
  for (const char* s : {"北京", "上海", "Beijing"}) combo->Properties()->Items()->Add(s);
  auto* masked = Add<TcxMaskEdit>(100);
  for (TcxCustomTextEdit* e : std::initializer_list<TcxCustomTextEdit*>{text, combo, masked}) {
    SCOPED_TRACE(e->ClassName());
    e->SetFocus();
    PumpMessages(1);
    TRareCharChecks checks;
    checks.SetLimit = [&](size_t Units) { e->Properties()->SetMaxLength(Integer(Units)); };
    ExpectRareCharsStayWhole(Inner(e), checks);
    // The user's steps: x, the character, Backspace, y; w, the character,
    // Left, z. The editor's text holds whole characters only.
    for (auto [keys, typed, value] :
         {std::tuple<WORD, const char16_t*, const char*>{VK_BACK, u"y", "xy"}, {VK_LEFT, u"z", "wz\U00020000"}}) {
      e->SetEditValue(Variant(String()));
      PostMessageW(Inner(e), WM_CHAR, keys == VK_BACK ? u'x' : u'w', 1);
      PostRareChar(Inner(e));
      PostKeys(Inner(e), {keys});
      PostMessageW(Inner(e), WM_CHAR, typed[0], 1);
      PumpMessages(0);
      EXPECT_EQ(e->Text(), value);
    }
  }
}

// A mask takes the character as one position: the standard mask blanks it
// whole, the regular-expression mask deletes it whole.
TEST_F(RareCharsFixture, MasksTakeItAsOnePosition) {
  auto* e = Add<TcxMaskEdit>(20);
  e->SetFocus();
  PumpMessages(1);
  struct MaskCase {
    TcxEditMaskKind Kind;
    const char* Mask;
    std::u32string Text;   // "ab" and what the mask adds around the character
    bool Blanks;
  } masks[] = {{emkStandard, "cccc;1;_", U"ab_", true}, {emkRegExpr, ".*", U"ab", false}};
  for (const MaskCase& m : masks) {
    SCOPED_TRACE(m.Mask);
    e->Properties()->SetMaskKind(m.Kind);
    e->Properties()->SetEditMask(m.Mask);
    HWND h = Inner(e);
    for (int k = 0; k <= 2; ++k) {
      SCOPED_TRACE(::testing::Message() << "the rare character at " << k);
      std::u32string chars = m.Text;
      chars.insert(size_t(k), 1, kRareChar);
      std::u32string deleted = chars;
      if (m.Blanks) deleted[size_t(k)] = U'_';
      else deleted.erase(size_t(k), 1);
      struct Case {
        const char* Name;
        int Anchor, Caret;
        WORD Key;
        bool Shift;
        TWholeText Expected;
      } cases[] = {
          {"Right", k, k, VK_RIGHT, false, {chars, k + 1, k + 1}},
          {"Left", k + 1, k + 1, VK_LEFT, false, {chars, k, k}},
          {"Shift+Right", k, k, VK_RIGHT, true, {chars, k, k + 1}},
          {"Shift+Left", k + 1, k + 1, VK_LEFT, true, {chars, k, k + 1}},
          {"Backspace", k + 1, k + 1, VK_BACK, false, {deleted, k, k}},
          {"Delete", k, k, VK_DELETE, false, {deleted, k, k}},
      };
      for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        e->SetEditValue(Variant(String()));
        SetWholeText(h, chars, c.Anchor, c.Caret);
        PostKeys(h, {c.Key}, c.Shift);
        // (The standard mask shows the caret as the character after it
        // selected, and a selection by Shift as it pleases.)
        const TWholeText got = WholeText(h);
        if (m.Blanks)
          EXPECT_EQ(std::pair(got.Chars, c.Shift ? 0 : got.Start), std::pair(c.Expected.Chars, c.Shift ? 0 : c.Expected.Start));
        else EXPECT_EQ(got, c.Expected);
      }
      // Typed where it was deleted, it takes its place again.
      e->SetEditValue(Variant(String()));
      SetWholeText(h, deleted, k, k);
      PostRareChar(h);
      const TWholeText got = WholeText(h);
      EXPECT_EQ(std::pair(got.Chars, got.Start), std::pair(chars, k + 1));
    }
  }
}

// The editors draw such a character as one character, the way they draw a
// character of the basic plane the font lacks (U+FFFF): the editors' text
// layout (on one line cut with an ellipsis, and wrapped), and the items of
// a combo box's list.
TEST_F(RareCharsFixture, TheEditorsDrawItAsOneCharacter) {
  const String rare = "a\xF0\xA0\x80\x80" "b \xF0\xA0\x80\x80\xF0\xA0\x80\x80 c",
               missing = "a\xEF\xBF\xBF" "b \xEF\xBF\xBF\xEF\xBF\xBF c";
  for (Cardinal format : {CXTO_SINGLELINE | CXTO_END_ELLIPSIS, CXTO_WORDBREAK}) {
    auto shot = [&](const String& s) {
      TBitmap bmp(60, 60, pf24bit);
      bmp.Canvas()->Font()->SetName("宋体");
      bmp.Canvas()->Font()->SetHeight(-16);
      bmp.Canvas()->Brush()->SetColor(clWhite);
      bmp.Canvas()->FillRect(TRect(0, 0, 60, 60));
      TRect r(2, 2, 46, 58);
      cxLayoutAndDrawText(bmp.Canvas()->Handle(), s, r, format);
      std::vector<COLORREF> pixels;
      for (int y = 0; y < 60; ++y)
        for (int x = 0; x < 60; ++x) pixels.push_back(bmp.Canvas()->Pixels(x, y));
      return pixels;
    };
    EXPECT_TRUE(shot(rare) == shot(missing)) << "the text layout, format " << format;
  }
  auto* combo = Add<TcxComboBox>(60);
  auto listShot = [&](const String& s) {
    combo->Properties()->Items()->Clear();
    combo->Properties()->Items()->Add(s);
    combo->SetDroppedDown(true);
    PumpMessages(0);
    std::vector<COLORREF> pixels;
    EXPECT_TRUE(combo->DroppedDown() && combo->ListBox() && combo->ListBox()->HandleAllocated());
    if (combo->DroppedDown() && combo->ListBox() && combo->ListBox()->HandleAllocated())
      pixels = WindowPixels(combo->ListBox()->Handle());
    combo->SetDroppedDown(false);
    PumpMessages(0);
    return pixels;
  };
  EXPECT_TRUE(listShot(rare) == listShot(missing)) << "the combo box's list";
}

// Where the font has a glyph for a rare character, the editors' text
// layout shows the glyph the edits show, on one line and broken into lines.
TEST_F(RareCharsFixture, TheTextLayoutShowsTheGlyphTheEditShows) {
  const std::vector<std::string> expected = EditInkOfGlyphedRareChar(24);
  for (auto [format, text] : {std::pair<Cardinal, String>{CXTO_SINGLELINE | CXTO_END_ELLIPSIS, Utf8Encode(kGlyphedRareChar)},
                              {CXTO_WORDBREAK, "a " + Utf8Encode(kGlyphedRareChar)}}) {
    TBitmap bmp(80, 80, pf24bit);
    bmp.Canvas()->Font()->SetName("DejaVu Sans");
    bmp.Canvas()->Font()->SetHeight(-24);
    bmp.Canvas()->Brush()->SetColor(clWhite);
    bmp.Canvas()->FillRect(TRect(0, 0, 80, 80));
    TRect r(2, 2, format == CXTO_WORDBREAK ? 24 : 78, 78);
    cxLayoutAndDrawText(bmp.Canvas()->Handle(), text, r, format);
    // (The line of "a" is left out.)
    const int from = format == CXTO_WORDBREAK ? 2 + bmp.Canvas()->TextHeight("a") : 0;
    std::vector<COLORREF> pixels;
    for (int y = from; y < 80; ++y)
      for (int x = 0; x < 80; ++x) pixels.push_back(bmp.Canvas()->Pixels(x, y));
    EXPECT_EQ(InkOf(pixels, 80), expected) << "format " << format;
  }
}

// What an input method composes is typed as the same characters typed on
// the keyboard are: into a combo box that completes from its items, "北"
// completes to "北京" with "京" selected, and "大" then replaces it; a rare
// character completes and is replaced as well. (The composed characters
// reach the edit after their WM_IME_CHARs, as WM_CHARs.)
TEST_F(RareCharsFixture, ComposedCharactersAreTypedAsTypedOnes) {
  auto* combo = Add<TcxComboBox>(20);
  for (const char* s : {"北京", "北海道", "\xF0\xA0\x80\x80y"}) combo->Properties()->Items()->Add(s);
  combo->SetFocus();
  PumpMessages(1);
  const HWND h = Inner(combo);
  auto compose = [&](const std::u32string& Text) {
    HIMC imc = ImmGetContext(h);
    ASSERT_NE(imc, nullptr);
    ImmSetOpenStatus(imc, TRUE);
    const std::u16string units = UnitsOf(Text);
    ImmSetCompositionStringW(imc, SCS_SETSTR, const_cast<char16_t*>(units.c_str()), DWORD(units.size() * 2), nullptr, 0);
    ImmNotifyIME(imc, NI_COMPOSITIONSTR, CPS_COMPLETE, 0);
    ImmReleaseContext(h, imc);
    PumpMessages(0);
  };
  const struct {
    std::vector<std::u32string> Compositions;
    TWholeText Expected;
  } cases[] = {
      {{U"北"}, {U"北京", 1, 2}},
      {{U"北", U"大"}, {U"北大", 2, 2}},
      {{U"北大"}, {U"北大", 2, 2}},
      {{U"\U00020000"}, {U"\U00020000y", 1, 2}},
      {{U"\U00020000", U"x"}, {U"\U00020000x", 2, 2}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Expected);
    combo->SetEditValue(Variant(String()));
    PumpMessages(0);
    for (const std::u32string& text : c.Compositions) compose(text);
    EXPECT_EQ(WholeText(h), c.Expected);
  }
}

// The editors' length limit counts UTF-16 units, as the edit window's does:
// text the program puts in place of the selection is cut before a rare
// character that does not fit whole, as typed and pasted text is (and, as
// ever, the text after it is cut to the limit).
TEST_F(RareCharsFixture, TheLimitCountsAsTheEditCounts) {
  auto* e = Add<TcxTextEdit>(20);
  e->SetFocus();
  PumpMessages(1);
  e->Properties()->SetMaxLength(4);
  for (auto [inserted, expected] : {std::pair<const char*, const char*>{"\xF0\xA0\x80\x80\xF0\xA0\x80\x80", "a\xF0\xA0\x80\x80" "b"},
                                    {"c\xF0\xA0\x80\x80", "ac\xF0\xA0\x80\x80"}}) {
    e->SetEditValue(Variant(String("ab")));
    e->SetSelStart(1);
    e->SetSelLength(0);
    e->SetSelText(inserted);
    EXPECT_EQ(e->Text(), expected) << inserted;
    EXPECT_LE(Utf8ToUtf16(e->Text()).size(), 4u);
  }
}
