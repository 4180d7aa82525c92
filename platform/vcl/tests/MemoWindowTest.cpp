// The memo's window with long texts: one paragraph of a megabyte shown,
// wrapped, scrolled, typed into and pasted into; its lines after edits;
// and a data-aware memo at the longest value its dataset stores.
#include <algorithm>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>
#include "DBCtrls.h"
#include "Forms.h"
#include "MemDataSet.h"
#include "MemoWindow.h"
#include "StdCtrls.h"
#include "TestWindows.h"
#include "Utf8.h"
#include "gtest.h"
#include <imm.h>

namespace {

struct MemoFixture : ::testing::Test {
  std::unique_ptr<TForm> Form;
  void SetUp() override {
    Form.reset(new TForm(nullptr));
    Form->SetBounds(60, 60, 640, 400);
    Form->Show();
    PumpMessages();
  }
  TMemo* AddMemo(int Left, int Top, int Width, int Height) {
    auto* m = new TMemo(Form.get());
    m->SetParent(Form.get());
    m->SetBounds(Left, Top, Width, Height);
    return m;
  }
  // Chooses the item of Key from H's right-button menu (its key, taken by
  // the menu).
  void ChooseFromMenu(HWND H, WORD Key) {
    POINT at{40, 20};
    ClientToScreen(H, &at);
    PostMessageW(H, WM_KEYDOWN, Key, 1);
    TWorkBound bound(30, [] { EndMenu(); });
    SendMessageW(H, WM_CONTEXTMENU, WPARAM(H), MAKELPARAM(at.x, at.y));
    PumpMessages();
    EXPECT_FALSE(bound.Fired()) << "the menu took no key";
  }
};

// One paragraph of Units units: Chinese and Latin words, Chinese
// punctuation, as a product's description runs on.
std::u16string Paragraph(size_t Units, unsigned Seed = 1) {
  static const char16_t* const words[] = {u"订单", u"Order ", u"客户名称", u"delivery ", u"数量与单价，",
                                          u"备注内容。", u"ABC-123 ", u"付款方式 ", u"（含税）", u"“样品”"};
  std::mt19937 random(Seed);
  std::u16string s;
  while (s.size() < Units) s += words[random() % 10];
  s.resize(Units);
  return s;
}

std::vector<size_t> LineStarts(HWND Memo) {
  std::vector<size_t> starts;
  const LRESULT n = SendMessageW(Memo, EM_GETLINECOUNT, 0, 0);
  for (LRESULT i = 0; i < n; ++i) starts.push_back(size_t(SendMessageW(Memo, EM_LINEINDEX, WPARAM(i), 0)));
  return starts;
}

int XOf(HWND Memo, size_t Pos) { return short(LOWORD(SendMessageW(Memo, EM_POSFROMCHAR, Pos, 0))); }
int YOf(HWND Memo, size_t Pos) { return short(HIWORD(SendMessageW(Memo, EM_POSFROMCHAR, Pos, 0))); }

RECT FormatRect(HWND Memo) {
  RECT r{};
  SendMessageW(Memo, EM_GETRECT, 0, LPARAM(&r));
  return r;
}

std::u16string TextOf(HWND Memo) {
  std::u16string t(size_t(GetWindowTextLengthW(Memo)) + 1, u'\0');
  t.resize(size_t(GetWindowTextW(Memo, reinterpret_cast<LPWSTR>(t.data()), int(t.size()))));
  return t;
}

void SetUnits(TCustomMemo* Memo, const std::u16string& Text) {
  SetWindowTextW(Memo->Handle(), reinterpret_cast<LPCWSTR>(Text.c_str()));
}

}  // namespace

// A paragraph of a megabyte is shown at once, from its start, laid out on
// lines that fill the box, and scrolled to its end; a character typed at
// either end goes in there.
TEST_F(MemoFixture, ALongParagraphIsShownWrappedAndScrolledToItsEnd) {
  TMemo* memo = AddMemo(10, 10, 400, 120);
  memo->SetScrollBars(ssVertical);
  const HWND h = memo->Handle();
  const std::u16string text = Paragraph(1 << 20);
  memo->SetText(Utf16ToUtf8(text));
  EXPECT_EQ(TextOf(h), text);
  const std::vector<std::string> start = InkOf(WindowPixels(h), 400 - 4 - GetSystemMetrics(SM_CXVSCROLL));
  EXPECT_FALSE(start.empty()) << "nothing of the text is shown";
  const std::vector<size_t> lines = LineStarts(h);
  ASSERT_GT(lines.size(), 10000u) << "the paragraph is not wrapped";
  EXPECT_EQ(SendMessageW(h, EM_GETFIRSTVISIBLELINE, 0, 0), 0);
  // No line is wider than the box (but for blanks hanging past its edge),
  // and none starts with a comma or a full stop.
  const RECT box = FormatRect(h);
  for (size_t i = 0; i + 1 < lines.size(); ++i) {
    size_t last = lines[i + 1] - 1;
    while (last > lines[i] && text[last] == u' ') --last;
    ASSERT_LE(XOf(h, last), box.right) << "line " << i;
    ASSERT_NE(text[lines[i + 1]], u'，') << "line " << i + 1;
    ASSERT_NE(text[lines[i + 1]], u'。') << "line " << i + 1;
  }

  memo->SetFocus();
  PostKeys(h, {VK_END}, false, true);
  EXPECT_EQ(memo->SelStart(), Integer(text.size()));
  const int lineHeight = YOf(h, lines[1]) - YOf(h, lines[0]);
  ASSERT_GT(lineHeight, 0);
  const LRESULT top = SendMessageW(h, EM_GETFIRSTVISIBLELINE, 0, 0);
  EXPECT_EQ(top, LRESULT(lines.size()) - (box.bottom - box.top) / lineHeight) << "the end is not shown";
  EXPECT_NE(InkOf(WindowPixels(h), 400 - 4 - GetSystemMetrics(SM_CXVSCROLL)), start);
  SCROLLINFO si{sizeof si, SIF_ALL, 0, 0, 0, 0, 0};
  GetScrollInfo(h, SB_VERT, &si);
  EXPECT_EQ(si.nMax, int(lines.size()) - 1);
  EXPECT_EQ(si.nPos, int(top));

  // The keys move over the wrapped lines: End stays on its line, Down
  // goes to the next one, Ctrl+Home back to the start.
  PostKeys(h, {VK_HOME}, false, true);
  EXPECT_EQ(SendMessageW(h, EM_GETFIRSTVISIBLELINE, 0, 0), 0);
  // The wheel scrolls it as well (a box without scroll bars shows the rest
  // so).
  UINT wheelLines = 3;
  SystemParametersInfoW(SPI_GETWHEELSCROLLLINES, 0, &wheelLines, 0);
  SendMessageW(h, WM_MOUSEWHEEL, MAKEWPARAM(0, WORD(-WHEEL_DELTA)), 0);
  EXPECT_EQ(SendMessageW(h, EM_GETFIRSTVISIBLELINE, 0, 0), LRESULT(wheelLines));
  SendMessageW(h, WM_MOUSEWHEEL, MAKEWPARAM(0, WORD(WHEEL_DELTA)), 0);
  EXPECT_EQ(SendMessageW(h, EM_GETFIRSTVISIBLELINE, 0, 0), 0);
  PostKeys(h, {VK_END});
  EXPECT_EQ(memo->CaretPos().Y, 0);
  EXPECT_EQ(size_t(memo->SelStart()), lines[1]);
  PostKeys(h, {VK_DOWN});
  EXPECT_EQ(memo->CaretPos().Y, 1);
  PostKeys(h, {VK_HOME});
  EXPECT_EQ(size_t(memo->SelStart()), lines[1]);

  // Typed at the start and at the end.
  PostKeys(h, {VK_HOME}, false, true);
  PostMessageW(h, WM_CHAR, u'甲', 1);
  PumpMessages(0);
  PostKeys(h, {VK_END}, false, true);
  PostMessageW(h, WM_CHAR, u'乙', 1);
  PumpMessages(0);
  EXPECT_EQ(TextOf(h), u"甲" + text + u"乙");
  EXPECT_TRUE(memo->Modified());
}

// One paragraph of Units units of Chinese without a blank, as a note
// pasted from a document runs on: with a key typed before them, all its
// lines after it move by one character.
std::u16string ChineseParagraph(size_t Units) {
  static const char16_t kChars[] = u"订单客户名称数量与单价备注内容付款方式含税样品交货日期规格型号";
  std::u16string s;
  s.reserve(Units);
  for (size_t i = 0; s.size() < Units; ++i) {
    s += kChars[(i * 7) % (sizeof kChars / 2 - 1)];
    if (i % 13 == 12) s += u'，';
    if (i % 41 == 40) s += u'。';
  }
  s.resize(Units);
  return s;
}

// The lines after any edit are those the whole text laid out anew has,
// wrapped and not: asked for all at once, or one question at a time
// between edits, while the lines after an edit in a long paragraph of
// Chinese are not laid out again yet. Edits at the start, at the end, going
// on where the last ended and anywhere else; an undo of an edit made far
// from the last one brings back the text before it, and a second undo the
// text after it.
TEST_F(MemoFixture, EditsLayTheLinesOutAsTheWholeTextWould) {
  for (const bool wrap : {true, false}) {
    SCOPED_TRACE(wrap ? "wrapped" : "not wrapped");
    TMemo* edited = AddMemo(10, 10, 300, 100);
    TMemo* fresh = AddMemo(320, 10, 300, 100);
    for (TMemo* m : {edited, fresh}) {
      m->SetWordWrap(wrap);
      m->SetScrollBars(wrap ? ssVertical : ssBoth);
    }
    const HWND h = edited->Handle(), f = fresh->Handle();
    std::u16string text = Paragraph(20000, 7);
    // Paragraphs of every kind of line break, tabs, a long word, a rare
    // character, paragraphs of Chinese without a blank.
    text.insert(3000, u"\r\n");
    text.insert(6000, u"\n\n");
    text.insert(9000, u"\r");
    text.insert(12000, u"\tTab\t");
    text.insert(15000, std::u16string(300, u'W'));
    text.insert(17000, u"\U00020000\U00020000");
    text.insert(4000, u"\r\n" + ChineseParagraph(5000) + u"\r\n");
    text += ChineseParagraph(3000);
    SetUnits(edited, text);
    // (Halves of characters alone too, which may pair with a half beside,
    // and line breaks in halves, which may pair with a unit beside.)
    const std::u16string snippets[] = {u"x",      u" ",         u"\r\n",       u"，",    u"长长的一句话没有空格",
                                       u"word ", u"\U00020000", std::u16string(80, u'm'), u"\t", u"。”",
                                       std::u16string(1, char16_t(0xD840)), std::u16string(1, char16_t(0xDC01)),
                                       u"\r",     u"\n"};
    const size_t kinds = sizeof snippets / sizeof snippets[0];
    std::mt19937 random(11);
    size_t typedTo = 0;
    // (The selection the last round left.)
    size_t selA = 0, selB = 0;
    for (int round = 0; round < 200; ++round) {
      SCOPED_TRACE(testing::Message() << "edit " << round);
      // (A third of the edits go on where the last one ended, as typing
      // does; a sixth at the start, a sixth at the end.)
      const unsigned where = random() % 6;
      size_t from = where < 2    ? std::min(typedTo, text.size())
                    : where == 2 ? 0
                    : where == 3 ? text.size()
                                 : random() % (text.size() + 1);
      size_t to = std::min(text.size(), from + (random() % 3 == 0 ? random() % 400 : 0));
      std::u16string put = random() % 4 == 0 ? u"" : snippets[random() % kinds];
      // (Never between two halves or the two units of a line break.)
      auto whole = [&](size_t p) {
        const bool pair = p > 0 && p < text.size() && text[p - 1] >= 0xD800 && text[p - 1] < 0xDC00 &&
                          text[p] >= 0xDC00 && text[p] < 0xE000;
        return pair || (p > 0 && p < text.size() && text[p - 1] == u'\r' && text[p] == u'\n') ? p + 1 : p;
      };
      from = whole(from);
      to = std::max(from, whole(to));
      // (An edit after the caret moved is an undo step of its own.)
      const bool ownStep = (from != selA || to != selB) && (to > from || !put.empty());
      SendMessageW(h, EM_SETSEL, from, to);
      SendMessageW(h, EM_REPLACESEL, TRUE, LPARAM(put.c_str()));
      const std::u16string before = text;
      text.replace(from, to - from, put);
      typedTo = selA = selB = from + put.size();
      ASSERT_EQ(TextOf(h), text);
      // (What a data-aware memo counts against the longest value.)
      ASSERT_EQ(vcl::MemoTextBytes(h), int64_t(Utf16ToUtf8(text).size()));
      if (ownStep && random() % 4 == 0) {
        SendMessageW(h, EM_UNDO, 0, 0);
        ASSERT_TRUE(TextOf(h) == before) << "the undo did not bring back the text before the edit";
        ASSERT_EQ(vcl::MemoTextBytes(h), int64_t(Utf16ToUtf8(before).size()));
        SendMessageW(h, EM_UNDO, 0, 0);
        ASSERT_TRUE(TextOf(h) == text) << "the second undo did not bring back the edit";
        // (The text it brought back is selected.)
        selA = from;
        selB = from + put.size();
      }
      SetUnits(fresh, text);
      if (round % 10 == 9) {
        const std::vector<size_t> lines = LineStarts(h);
        ASSERT_EQ(lines, LineStarts(f));
        // The scroll bar holds every line once they are all laid out.
        SCROLLINFO si{sizeof si, SIF_RANGE, 0, 0, 0, 0, 0};
        GetScrollInfo(h, SB_VERT, &si);
        EXPECT_EQ(si.nMax, int(lines.size()) - 1);
        continue;
      }
      // One question, answered where it is asked.
      const WPARAM pos = random() % (text.size() + 1);
      const WPARAM line = random() % (text.size() / 8 + 1);
      switch (random() % 4) {
        case 0: ASSERT_EQ(SendMessageW(h, EM_LINEFROMCHAR, pos, 0), SendMessageW(f, EM_LINEFROMCHAR, pos, 0)); break;
        case 1: ASSERT_EQ(SendMessageW(h, EM_LINEINDEX, line, 0), SendMessageW(f, EM_LINEINDEX, line, 0)); break;
        case 2: ASSERT_EQ(SendMessageW(h, EM_LINELENGTH, pos, 0), SendMessageW(f, EM_LINELENGTH, pos, 0)); break;
        default: break;
      }
    }
    delete edited;
    delete fresh;
  }
}

// Lines of Chinese characters hold as many as the box takes; lines of
// words end after a blank, before the word that would not fit.
TEST_F(MemoFixture, LinesAreFilledAsFarAsTheBoxTakes) {
  TMemo* memo = AddMemo(10, 10, 301, 200);
  const HWND h = memo->Handle();
  const RECT box = FormatRect(h);
  const int width = box.right - box.left;

  std::u16string chinese;
  for (int i = 0; i < 3000; ++i) chinese += char16_t(0x4E00 + (i * 37) % 2000);
  SetUnits(memo, chinese);
  const int w = XOf(h, 1) - XOf(h, 0);
  ASSERT_GT(w, 0);
  const std::vector<size_t> lines = LineStarts(h);
  for (size_t i = 0; i + 1 < lines.size(); ++i) EXPECT_EQ(lines[i + 1] - lines[i], size_t(width / w)) << "line " << i;

  std::u16string words;
  static const char16_t* const list[] = {u"alpha", u"be", u"gamma-ray", u"d", u"epsilonic", u"zeta"};
  for (int i = 0; i < 600; ++i) (words += list[(i * 7) % 6]) += u' ';
  SetUnits(memo, words);
  const int blank = XOf(h, 6) - XOf(h, 5);   // (after "alpha")
  const std::vector<size_t> wordLines = LineStarts(h);
  for (size_t i = 0; i + 1 < wordLines.size(); ++i) {
    const size_t next = wordLines[i + 1];
    ASSERT_EQ(words[next - 1], u' ') << "line " << i << " ends inside a word";
    const size_t nextEnd = words.find(u' ', next);
    const int lineEnd = XOf(h, next - 1) - box.left;   // where its last blank begins
    const int nextWord = XOf(h, nextEnd) - XOf(h, next);
    EXPECT_LE(lineEnd, width) << "line " << i;
    EXPECT_GT(lineEnd + blank + nextWord, width) << "line " << i << " had room for the next word";
  }
}

// A paste of a megabyte goes in at the caret at once, as one change that
// one undo takes back.
TEST_F(MemoFixture, AMegabytePasteGoesInWholeAndIsUndoneWhole) {
  TMemo* memo = AddMemo(10, 10, 400, 120);
  const HWND h = memo->Handle();
  int changes = 0;
  memo->OnChange = [&](TObject*) { ++changes; };
  memo->SetText("前后");
  const std::u16string pasted = Paragraph(1 << 20, 3) + u"\r\n末行";
  SetClipboardUnits(pasted);
  memo->SetFocus();
  SendMessageW(h, EM_SETSEL, 1, 1);
  PostKeys(h, {'V'}, false, true);
  EXPECT_EQ(TextOf(h), u"前" + pasted + u"后");
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(memo->SelStart(), Integer(1 + pasted.size()));
  EXPECT_GT(SendMessageW(h, EM_GETFIRSTVISIBLELINE, 0, 0), 1000) << "the caret is not in view";
  PostKeys(h, {'Z'}, false, true);
  EXPECT_EQ(TextOf(h), u"前后");
  // The whole text copied and pasted again.
  memo->SetText(Utf16ToUtf8(pasted));
  memo->SelectAll();
  PostKeys(h, {'C'}, false, true);
  EXPECT_EQ(ClipboardUnits(), pasted);
}

namespace {
// A dataset that stores values of at most Longest bytes in a field.
class TBoundedData : public TMemDataSet {
 public:
  using TMemDataSet::TMemDataSet;
  Int64 Longest = 0;
  Int64 LongestValueBytes(const TField*) const override { return Longest; }
};
}  // namespace

// A data-aware memo takes a paste or a character up to the longest value
// its dataset stores, and refuses one past it in words, keeping its text.
TEST_F(MemoFixture, ADataMemoRefusesWhatPassesTheLongestValueInWords) {
  auto* data = new TBoundedData(Form.get());
  data->FieldDefs().Add("C_Note", ftWideMemo);
  data->CreateDataSet();
  data->AppendRecord({Variant("")});
  data->Longest = 4000;
  auto* source = new TDataSource(Form.get());
  source->SetDataSet(data);
  auto* memo = new TDBMemo(Form.get());
  memo->SetParent(Form.get());
  memo->SetBounds(10, 10, 300, 100);
  memo->SetDataSource(source);
  memo->SetDataField("C_Note");
  std::vector<String> shown;
  Application->OnException = [&](TObject*, Exception* e) { shown.push_back(e->Message()); };
  memo->SetFocus();
  PumpMessages();
  const HWND h = memo->Handle();
  auto paste = [&](const std::u16string& Text) {
    SetClipboardUnits(Text);
    PostKeys(h, {'V'}, false, true);
  };
  // 3,000 bytes, then 1,001 more: refused, the record not even edited.
  const std::u16string thousand(1000, u'货');
  paste(thousand);
  EXPECT_EQ(data->State(), dsEdit);
  data->Post();
  ASSERT_TRUE(shown.empty());
  paste(thousand.substr(0, 333) + u"ab");
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_NE(shown[0].find("C_Note太长，不能粘贴：粘贴后有 3.9 KB"), String::npos) << shown[0];
  EXPECT_NE(shown[0].find("没有粘贴"), String::npos) << shown[0];
  EXPECT_EQ(data->State(), dsBrowse);
  EXPECT_EQ(TextOf(h), thousand);
  // Exactly to the longest value, which is stored; a character more is
  // refused.
  paste(thousand.substr(0, 333) + u"a");
  EXPECT_EQ(shown.size(), 1u);
  PostMessageW(h, WM_CHAR, u'x', 1);
  PumpMessages(0);
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_NE(shown[1].find("不能再输入"), String::npos) << shown[1];
  data->Post();
  EXPECT_EQ(data->FieldByName("C_Note")->AsString().size(), 4000u);
  // What takes the place of a selection counts less what it replaces.
  SendMessageW(h, EM_SETSEL, 0, 2);
  PostMessageW(h, WM_CHAR, u'y', 1);
  PumpMessages(0);
  EXPECT_EQ(shown.size(), 2u);
  EXPECT_EQ(TextOf(h).substr(0, 2), u"y货");
  Application->OnException = nullptr;
}

// A memo given its long text before its window is made (a dialog whose
// memo shows a record's note) shows it once the window is made; so does
// an edit, without a change told for it.
TEST_F(MemoFixture, ALongTextGivenBeforeTheWindowIsShown) {
  auto* edit = new TEdit(Form.get());
  const String line(40000, 'n');
  edit->SetText(line);
  int changes = 0;
  edit->OnChange = [&](TObject*) { ++changes; };
  edit->SetParent(Form.get());
  ASSERT_TRUE(edit->HandleAllocated());
  EXPECT_EQ(edit->Text(), line);
  EXPECT_EQ(changes, 0);

  auto* memo = new TMemo(Form.get());
  const std::u16string text = Paragraph(1 << 20, 5);
  memo->SetText(Utf16ToUtf8(text));
  memo->SetBounds(10, 10, 300, 100);
  memo->SetParent(Form.get());
  PumpMessages();
  ASSERT_TRUE(memo->HandleAllocated());
  EXPECT_TRUE(IsWindowVisible(memo->Handle()));
  EXPECT_EQ(TextOf(memo->Handle()), text);
  EXPECT_FALSE(InkOf(WindowPixels(memo->Handle()), 296).empty());
}

// The memo's menu of the right button, as the system's edit has it: its
// items cut, copy, paste and select through the control.
TEST_F(MemoFixture, TheRightButtonMenuCopiesAndPastes) {
  TMemo* memo = AddMemo(10, 10, 300, 100);
  const HWND h = memo->Handle();
  memo->SetText("剪贴板的内容");
  memo->SetFocus();
  PumpMessages();
  auto choose = [&](WORD Key) { ChooseFromMenu(h, Key); };
  choose('A');   // 全选
  EXPECT_EQ(memo->SelLength(), 6);
  choose('C');   // 复制
  EXPECT_EQ(ClipboardUnits(), u"剪贴板的内容");
  memo->SetSelStart(6);
  choose('P');   // 粘贴
  EXPECT_EQ(memo->Text(), "剪贴板的内容剪贴板的内容");
}

// Keys typed at the end of a data memo's long text, the first of them
// putting its record in edit, go over what the box shows, not the text:
// as many units at the end of 12 MB as at the end of 64 KB. The keys go
// in at the caret, and the record holds them.
TEST_F(MemoFixture, KeysAtTheEndOfALongDataMemoGoOverWhatIsShown) {
  auto* data = new TMemDataSet(Form.get());
  data->FieldDefs().Add("C_Note", ftWideMemo);
  data->CreateDataSet();
  const String shortNote = Utf16ToUtf8(Paragraph(32 << 10, 3)), longNote = Utf16ToUtf8(Paragraph(6 << 20, 4));
  data->AppendRecord({Variant(shortNote)});
  data->AppendRecord({Variant(longNote)});
  auto* source = new TDataSource(Form.get());
  source->SetDataSet(data);
  auto* memo = new TDBMemo(Form.get());
  memo->SetParent(Form.get());
  memo->SetBounds(10, 10, 512, 70);
  memo->SetDataSource(source);
  memo->SetDataField("C_Note");
  const HWND h = memo->Handle();
  auto typedAtTheEnd = [&](int Record, const String& Note) {
    data->SetRecNo(Record);
    memo->SetFocus();
    PumpMessages();
    PostKeys(h, {VK_END}, false, true);
    const int64_t before = vcl::MemoUnitsVisited();
    for (char c : std::string("abcdefghij")) PostMessageW(h, WM_CHAR, WPARAM(c), 1);
    PumpMessages();
    const int64_t visited = vcl::MemoUnitsVisited() - before;
    EXPECT_EQ(data->State(), dsEdit);
    data->Post();
    EXPECT_EQ(data->FieldByName("C_Note")->AsString(), Note + "abcdefghij");
    return visited;
  };
  const int64_t atShort = typedAtTheEnd(1, shortNote), atLong = typedAtTheEnd(2, longNote);
  EXPECT_LE(atLong, 2 * atShort + 2000) << "ten keys at the end of 12 MB went over " << atLong
                                        << " units, at the end of 64 KB " << atShort;
}

// Keys typed at the start, in the middle and at the end of one paragraph
// of 12 MB of Chinese without a blank (each key moves every line after it)
// go over what the box shows, as many units as the same keys in a
// paragraph of 64 KB, wrapped and not; the lines are then those of the
// whole text laid out anew, and the scroll bar holds them all.
TEST_F(MemoFixture, KeysAnywhereInALongParagraphGoOverWhatIsShown) {
  const std::u16string big = ChineseParagraph(4 << 20), small = ChineseParagraph((64 << 10) / 3);
  for (const bool wrap : {true, false}) {
    SCOPED_TRACE(wrap ? "wrapped" : "not wrapped");
    TMemo* memo = AddMemo(10, 10, 512, 70);
    memo->SetWordWrap(wrap);
    memo->SetScrollBars(wrap ? ssVertical : ssBoth);
    const HWND h = memo->Handle();
    memo->SetFocus();
    PumpMessages();
    // The units gone over by ten keys typed at a place (0: the start, 1: the
    // middle, 2: the end), each drawn before the next.
    auto keysAt = [&](const std::u16string& Text, int Place) {
      SetUnits(memo, Text);
      const size_t at = Place == 0 ? 0 : Place == 1 ? Text.size() / 2 : Text.size();
      SendMessageW(h, EM_SETSEL, at, at);
      SendMessageW(h, EM_SCROLLCARET, 0, 0);
      UpdateWindow(h);
      const int64_t before = vcl::MemoUnitsVisited();
      for (char16_t c : std::u16string(u"abcdefghij")) {
        SendMessageW(h, WM_CHAR, c, 1);
        UpdateWindow(h);
      }
      return vcl::MemoUnitsVisited() - before;
    };
    for (int place = 0; place < 3; ++place) {
      SCOPED_TRACE(testing::Message() << "place " << place);
      const int64_t inSmall = keysAt(small, place), inBig = keysAt(big, place);
      EXPECT_LE(inBig, 2 * inSmall + 2000)
          << "ten keys in 12 MB went over " << inBig << " units, in 64 KB " << inSmall;
      std::u16string typed = big;
      typed.insert(place == 0 ? 0 : place == 1 ? big.size() / 2 : big.size(), u"abcdefghij");
      ASSERT_TRUE(TextOf(h) == typed);
      TMemo* fresh = AddMemo(10, 100, 512, 70);
      fresh->SetWordWrap(wrap);
      fresh->SetScrollBars(wrap ? ssVertical : ssBoth);
      SetUnits(fresh, typed);
      const std::vector<size_t> lines = LineStarts(h);
      EXPECT_EQ(lines, LineStarts(fresh->Handle()));
      SCROLLINFO si{sizeof si, SIF_RANGE, 0, 0, 0, 0, 0};
      GetScrollInfo(h, SB_VERT, &si);
      EXPECT_EQ(si.nMax, int(lines.size()) - 1);
      delete fresh;
    }
    delete memo;
  }
}

// What an input method composes stays its own beside an edit of the text:
// a paste, a deletion and an undo before it (from the right-button menu,
// or EM_REPLACESEL) move it with the text, its next update replaces its own
// characters only, and what it completes goes in where it stands; a text
// given anew while it composes (a data memo's record changed) ends it,
// with nothing of it shown or typed into the new text.
TEST_F(MemoFixture, AComposedTextStaysItsOwnBesideEditsOfTheText) {
  TMemo* memo = AddMemo(10, 10, 300, 100);
  const HWND h = memo->Handle();
  memo->SetText("前面的文字。后面的文字。");
  memo->SetFocus();
  PumpMessages();
  auto compose = [&](const std::u16string& Units, bool Complete) {
    HIMC imc = ImmGetContext(h);
    ASSERT_NE(imc, nullptr);
    ImmSetOpenStatus(imc, TRUE);
    ImmSetCompositionStringW(imc, SCS_SETSTR, const_cast<char16_t*>(Units.c_str()), DWORD(Units.size() * 2), nullptr,
                             0);
    if (Complete) ImmNotifyIME(imc, NI_COMPOSITIONSTR, CPS_COMPLETE, 0);
    ImmReleaseContext(h, imc);
    PumpMessages(0);
  };
  auto choose = [&](WORD Key) { ChooseFromMenu(h, Key); };
  // Composing after "前面的文字。".
  SendMessageW(h, EM_SETSEL, 6, 6);
  compose(u"ni", false);
  EXPECT_EQ(TextOf(h), u"前面的文字。ni后面的文字。");
  // A paste at the start, and a deletion of "的" before the composition.
  SetClipboardUnits(u"粘贴");
  SendMessageW(h, EM_SETSEL, 0, 0);
  choose('P');
  EXPECT_EQ(TextOf(h), u"粘贴前面的文字。ni后面的文字。");
  SendMessageW(h, EM_SETSEL, 4, 5);
  choose('D');
  EXPECT_EQ(TextOf(h), u"粘贴前面文字。ni后面的文字。");
  compose(u"nihao", false);
  EXPECT_EQ(TextOf(h), u"粘贴前面文字。nihao后面的文字。");
  // The deletion undone: "的" back, the composition moved again.
  choose('U');
  EXPECT_EQ(TextOf(h), u"粘贴前面的文字。nihao后面的文字。");
  // A program's replacement of a selection after it.
  SendMessageW(h, EM_SETSEL, 13, 14);
  SendMessageW(h, EM_REPLACESEL, TRUE, LPARAM(u"前"));
  EXPECT_EQ(TextOf(h), u"粘贴前面的文字。nihao前面的文字。");
  compose(u"你好", true);
  EXPECT_EQ(TextOf(h), u"粘贴前面的文字。你好前面的文字。");
  // The undo holds the user's text only: the completed characters typed.
  SendMessageW(h, EM_UNDO, 0, 0);
  EXPECT_EQ(TextOf(h), u"粘贴前面的文字。前面的文字。");

  // A data memo whose record changes while composing.
  auto* data = new TMemDataSet(Form.get());
  data->FieldDefs().Add("C_Note", ftWideMemo);
  data->CreateDataSet();
  data->AppendRecord({Variant("第一条的备注")});
  data->AppendRecord({Variant("第二条的备注")});
  data->First();
  auto* source = new TDataSource(Form.get());
  source->SetDataSet(data);
  auto* dbMemo = new TDBMemo(Form.get());
  dbMemo->SetParent(Form.get());
  dbMemo->SetBounds(10, 120, 300, 100);
  dbMemo->SetDataSource(source);
  dbMemo->SetDataField("C_Note");
  const HWND d = dbMemo->Handle();
  dbMemo->SetFocus();
  PumpMessages();
  data->Edit();
  SendMessageW(d, EM_SETSEL, 3, 3);
  HIMC imc = ImmGetContext(d);
  ASSERT_NE(imc, nullptr);
  ImmSetOpenStatus(imc, TRUE);
  const std::u16string pinyin = u"beizhu";
  ImmSetCompositionStringW(imc, SCS_SETSTR, const_cast<char16_t*>(pinyin.c_str()), DWORD(pinyin.size() * 2), nullptr,
                           0);
  PumpMessages(0);
  EXPECT_EQ(TextOf(d), u"第一条beizhu的备注");
  // Saved while composing: the record holds what was typed.
  data->Post();
  EXPECT_EQ(data->FieldByName("C_Note")->AsString(), "第一条的备注");
  EXPECT_EQ(TextOf(d), u"第一条beizhu的备注") << "the composition is kept";
  data->Next();
  PumpMessages();
  EXPECT_EQ(TextOf(d), u"第二条的备注");
  // What the input method would have completed is not typed into it.
  ImmNotifyIME(imc, NI_COMPOSITIONSTR, CPS_COMPLETE, 0);
  ImmReleaseContext(d, imc);
  PumpMessages();
  EXPECT_EQ(TextOf(d), u"第二条的备注");
  EXPECT_EQ(data->State(), dsBrowse);
  EXPECT_EQ(data->FieldByName("C_Note")->AsString(), "第二条的备注");
}

// An undo takes back one step: the edits that followed one another with
// nothing between them, never one before a move of the caret; a line
// query over a selection answers the line its first character is on.
TEST_F(MemoFixture, AnUndoStepEndsWhereTheCaretMovedAndALineIsTheSelectionsFirst) {
  TMemo* memo = AddMemo(10, 10, 300, 100);
  const HWND h = memo->Handle();
  memo->SetText("abcdef");
  memo->SetFocus();
  PumpMessages();
  SendMessageW(h, EM_SETSEL, 6, 6);
  PostKeys(h, {VK_BACK});   // "f" (its step)
  PostKeys(h, {VK_LEFT, VK_LEFT, VK_RIGHT, VK_RIGHT});
  PostKeys(h, {VK_LEFT, VK_LEFT}, true);   // "de" selected
  SendMessageW(h, WM_CLEAR, 0, 0);
  EXPECT_EQ(TextOf(h), u"abc");
  SendMessageW(h, EM_UNDO, 0, 0);
  EXPECT_EQ(TextOf(h), u"abcde") << "the undo took back the deletion before the caret moved too";
  // Keys typed one after the other are one step, as are Backspaces.
  memo->SetText("xy");
  SendMessageW(h, EM_SETSEL, 2, 2);
  for (char16_t c : std::u16string(u"123")) PostMessageW(h, WM_CHAR, c, 1);
  PostKeys(h, {VK_BACK, VK_BACK});
  PumpMessages(0);
  EXPECT_EQ(TextOf(h), u"xy1");
  SendMessageW(h, EM_UNDO, 0, 0);
  EXPECT_EQ(TextOf(h), u"xy123");

  // A paragraph wrapped: the selection from the start of its second line.
  const std::u16string text = Paragraph(2000, 9);
  SetUnits(memo, text);
  const std::vector<size_t> lines = LineStarts(h);
  ASSERT_GT(lines.size(), 3u);
  SendMessageW(h, EM_SETSEL, lines[1] + 3, lines[1] + 3);
  // Shift and a click past the first line's end: the caret there, after
  // its wrap, the selection from the second line's start.
  const RECT box = FormatRect(h);
  const LPARAM end = MAKELPARAM(box.right - 1, YOf(h, 0) + 2);
  SendMessageW(h, WM_LBUTTONDOWN, MK_LBUTTON | MK_SHIFT, end);
  SendMessageW(h, WM_LBUTTONUP, MK_SHIFT, end);
  ASSERT_EQ(size_t(memo->SelStart()), lines[1]) << "the selection does not begin where the second line does";
  ASSERT_EQ(memo->SelLength(), 3);
  EXPECT_EQ(SendMessageW(h, EM_LINEFROMCHAR, WPARAM(-1), 0), 1);
}

// A composition that shows nothing (the input method's string emptied, or
// all of it cut by the limit of a text already past it) still moves with
// an edit before it: its next update and the caret stand between whole
// characters, and a Delete there takes one whole character.
TEST_F(MemoFixture, AnEmptyCompositionMovesWithAnEditBeforeIt) {
  const std::u16string face = u"\U0001F600";
  // (Long texts compared say where they differ, not themselves.)
  auto same = [](const std::u16string& Got, const std::u16string& Want) -> ::testing::AssertionResult {
    if (Got == Want) return ::testing::AssertionSuccess();
    size_t at = 0;
    while (at < Got.size() && at < Want.size() && Got[at] == Want[at]) ++at;
    return ::testing::AssertionFailure() << Got.size() << " units, not " << Want.size() << ", differing from unit " << at;
  };
  struct TCase {
    const char* What;
    size_t Faces;
    int Limit;   // 0: none
  };
  for (const TCase& c : {TCase{"a text past its limit", 100000, 1000}, TCase{"an emptied composition", 50, 0}}) {
    SCOPED_TRACE(c.What);
    TMemo* memo = AddMemo(10, 10, 300, 100);
    const HWND h = memo->Handle();
    memo->SetMaxLength(c.Limit);
    std::u16string text;
    for (size_t i = 0; i < c.Faces; ++i) text += face;
    SetUnits(memo, text);
    memo->SetFocus();
    PumpMessages();
    HIMC imc = ImmGetContext(h);
    ASSERT_NE(imc, nullptr);
    ImmSetOpenStatus(imc, TRUE);
    auto compose = [&](const std::u16string& Units) {
      ImmSetCompositionStringW(imc, SCS_SETSTR, const_cast<char16_t*>(Units.c_str()), DWORD(Units.size() * 2),
                               nullptr, 0);
      PumpMessages(0);
    };
    // Composing after the tenth face; past the limit nothing of it shows.
    SendMessageW(h, EM_SETSEL, 20, 20);
    compose(u"ni");
    if (c.Limit == 0) compose(u"");
    ASSERT_TRUE(same(TextOf(h), text));
    // The first face replaced by one unit: every place after it moves by one.
    SendMessageW(h, EM_SETSEL, 0, 2);
    SendMessageW(h, EM_REPLACESEL, TRUE, LPARAM(u"x"));
    compose(u"hao");
    std::u16string want = u"x" + text.substr(2);
    if (c.Limit == 0) want.insert(19, u"hao");
    EXPECT_TRUE(same(TextOf(h), want)) << "the composition's update is not after the ninth face that is left";
    DWORD s = 0, e = 0;
    SendMessageW(h, EM_GETSEL, WPARAM(&s), LPARAM(&e));
    EXPECT_EQ(s, DWORD(c.Limit == 0 ? 22 : 19));
    // Ended, and a Delete at the caret.
    ImmNotifyIME(imc, NI_COMPOSITIONSTR, CPS_CANCEL, 0);
    ImmReleaseContext(h, imc);
    PumpMessages();
    PostKeys(h, {VK_DELETE});
    PumpMessages(0);
    want = u"x" + text.substr(2, 18) + text.substr(22);
    EXPECT_TRUE(same(TextOf(h), want)) << "a Delete did not take the face after the caret whole";
    delete memo;
  }
}
