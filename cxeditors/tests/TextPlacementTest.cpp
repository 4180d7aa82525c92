// Where the text editors show their text on the screen: painted by the
// editor (a fixed list, an unfocused editor) or typed in its typing window,
// the text stands on the same pixels.
#include <memory>

#include "DateUtils.h"
#include "Forms.h"
#include "TestPng.h"
#include "TestWindows.h"
#include "cxButtonEdit.h"
#include "cxCalendar.h"
#include "cxComboBox.h"
#include "cxLabel.h"
#include "cxTextEdit.h"
#include "gtest.h"

namespace {
const COLORREF kInk = RGB(255, 0, 0);

// The box around the text's pixels on the screen, relative to the editor's
// window: pixels of the text colour (pure red) or a shade of it (smoothed
// edges). Empty (all -1) when there are none.
struct InkBox {
  int Left = -1, Top = -1, Right = -1, Bottom = -1;
  bool operator==(const InkBox&) const = default;
};

std::ostream& operator<<(std::ostream& S, const InkBox& B) {
  return S << "(" << B.Left << ", " << B.Top << ", " << B.Right << ", " << B.Bottom << ")";
}

InkBox FindInk(TWinControl* AControl) {
  HWND h = AControl->Handle();
  RedrawWindow(h, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
  PumpMessages(1);
  RECT r;
  GetWindowRect(h, &r);
  TBitmap bmp(r.right - r.left, r.bottom - r.top, pf24bit);
  HDC screen = GetDC(nullptr);
  BitBlt(bmp.Canvas()->Handle(), 0, 0, bmp.Width(), bmp.Height(), screen, r.left, r.top, SRCCOPY);
  ReleaseDC(nullptr, screen);
  InkBox b;
  for (int y = 0; y < bmp.Height(); ++y)
    for (int x = 0; x < bmp.Width(); ++x) {
      const COLORREF c = GetPixel(bmp.Canvas()->Handle(), x, y);
      if (GetRValue(c) <= GetGValue(c) + 60 || GetRValue(c) <= GetBValue(c) + 60) continue;
      if (b.Left < 0 || x < b.Left) b.Left = x;
      if (b.Top < 0) b.Top = y;
      b.Right = std::max(b.Right, x);
      b.Bottom = y;
    }
  return b;
}

struct TextPlacementFixture : ::testing::Test {
  std::unique_ptr<TForm> Form;
  TcxTextEdit* Elsewhere = nullptr;   // takes the focus away
  void SetUp() override {
    Form = std::make_unique<TForm>(nullptr);
    Form->SetBounds(60, 60, 460, 420);
    Elsewhere = new TcxTextEdit(Form.get());
    Elsewhere->SetBounds(260, 340, 120, 24);
    Elsewhere->SetParent(Form.get());
  }
  void TearDown() override { Form.reset(); }
  // An editor in red text, of the given size (its own height when 0).
  template <class T>
  T* Add(int ATop, int AHeight = 0, TAlignment AHorz = taLeftJustify, TcxEditVertAlignment AVert = taTopJustify) {
    auto* e = new T(Form.get());
    if (AHeight) e->SetAutoSize(false);
    e->SetBounds(20, ATop, 200, AHeight ? AHeight : 24);
    e->SetParent(Form.get());
    e->Style()->SetTextColor(TColor(kInk));
    e->Properties()->Alignment()->SetHorz(AHorz);
    e->Properties()->Alignment()->SetVert(AVert);
    e->Properties()->SetUseLeftAlignmentOnEditing(false);
    return e;
  }
  TcxComboBox* FixedList(int ATop, int AHeight = 0, TAlignment AHorz = taLeftJustify,
                         TcxEditVertAlignment AVert = taTopJustify) {
    auto* c = Add<TcxComboBox>(ATop, AHeight, AHorz, AVert);
    c->Properties()->SetDropDownListStyle(lsFixedList);
    c->Properties()->Items()->Add("Hg订单");
    c->SetItemIndexValue(0);
    return c;
  }
  void Show() {
    Form->Show();
    Elsewhere->SetFocus();
    PumpMessages(3);
  }
  // The editor focused with its text not selected (selected text would be
  // drawn in the highlight colours).
  void Focus(TcxCustomTextEdit* E) {
    E->SetFocus();
    PumpMessages(2);
    E->SetSelLength(0);
    PumpMessages(1);
  }
};
}  // namespace

// Text, button and date editors and a free-text combo box: the text does not
// move when the focus enters or leaves.
TEST_F(TextPlacementFixture, TextStandsStillWhenTheFocusEntersAndLeaves) {
  auto* text = Add<TcxTextEdit>(10);
  text->SetText("Hg订单");
  auto* button = Add<TcxButtonEdit>(50);
  button->SetText("Hg订单");
  auto* date = Add<TcxDateEdit>(90);
  date->SetDate(EncodeDate(2024, 3, 5));
  auto* combo = Add<TcxComboBox>(130);
  combo->SetText("Hg订单");
  auto* right = Add<TcxTextEdit>(170, 0, taRightJustify);
  right->SetText("123.45");
  Show();
  for (TcxCustomTextEdit* e : {static_cast<TcxCustomTextEdit*>(text), static_cast<TcxCustomTextEdit*>(button),
                               static_cast<TcxCustomTextEdit*>(date), static_cast<TcxCustomTextEdit*>(combo),
                               static_cast<TcxCustomTextEdit*>(right)}) {
    SCOPED_TRACE(e == right ? String("right-aligned text") : e->ClassName());
    const InkBox unfocused = FindInk(e);
    ASSERT_GE(unfocused.Left, 0) << "no text seen";
    Focus(e);
    EXPECT_EQ(FindInk(e), unfocused) << "focused";
    Elsewhere->SetFocus();
    PumpMessages(2);
    EXPECT_EQ(FindInk(e), unfocused) << "left again";
  }
  WriteWindowPng(Form.get(), "cxTextPlacement_editors");
}

// A fixed list paints its text itself; it stands where a combo box of the
// same size that is typed into shows the same text, at each alignment.
TEST_F(TextPlacementFixture, AFixedListShowsItsTextWhereTheTypingWindowDoes) {
  struct Case {
    const char* Name;
    int Height;
    TAlignment Horz;
    TcxEditVertAlignment Vert;
  } cases[] = {
      {"left, top", 0, taLeftJustify, taTopJustify},
      {"right, top", 0, taRightJustify, taTopJustify},
      {"left, centred, tall", 40, taLeftJustify, taVCenter},
      {"centred, bottom, tall", 40, taCenter, taBottomJustify},
  };
  int top = 10;
  struct Pair {
    const Case* C;
    TcxComboBox* Text;
    TcxComboBox* List;
  };
  std::vector<Pair> pairs;
  for (const Case& c : cases) {
    auto* text = Add<TcxComboBox>(top, c.Height, c.Horz, c.Vert);
    text->SetText("Hg订单");
    auto* list = FixedList(top + (c.Height ? c.Height : 24) + 6, c.Height, c.Horz, c.Vert);
    top += 2 * ((c.Height ? c.Height : 24) + 6);
    pairs.push_back({&c, text, list});
  }
  Show();
  WriteWindowPng(Form.get(), "cxTextPlacement_fixed_list");
  for (const Pair& p : pairs) {
    SCOPED_TRACE(p.C->Name);
    ASSERT_EQ(p.List->Height(), p.Text->Height());
    const InkBox list = FindInk(p.List);
    ASSERT_GE(list.Left, 0) << "no list text seen";
    Focus(p.Text);
    EXPECT_EQ(FindInk(p.Text), list);
  }
}

// The base line that neighbours line their own text up with lies at the same
// distance below the painted letters whatever the font's size, in a text
// editor and in a label.
TEST_F(TextPlacementFixture, TheTextBaseLineFollowsTheFont) {
  auto gap = [&](TcxCustomEdit* E, int ASize) {
    E->Style()->SetTextColor(TColor(kInk));
    E->Style()->Font()->SetSize(ASize);
    PumpMessages(2);
    const InkBox ink = FindInk(E);   // "H": its foot stands on the base line
    EXPECT_GE(ink.Bottom, 0) << "no text seen";
    return E->GetTextBaseLine() - ink.Bottom;
  };
  auto* text = Add<TcxTextEdit>(10);
  text->SetText("H");
  auto* label = new TcxLabel(Form.get());
  label->SetBounds(20, 100, 200, 60);
  label->SetParent(Form.get());
  label->SetCaption("H");
  Show();
  for (TcxCustomEdit* e : {static_cast<TcxCustomEdit*>(text), static_cast<TcxCustomEdit*>(label)}) {
    SCOPED_TRACE(e->ClassName());
    ASSERT_TRUE(e->HasTextBaseLine());
    const int small = gap(e, 9);
    EXPECT_EQ(gap(e, 20), small);
  }
}
