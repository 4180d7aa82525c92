// Dragging onto and from the text of the text-based editors: the typing
// window passes what is dragged over or dropped on it to its editor, in the
// editor's coordinates, as a plain edit fires its own events; a press on the
// text of an editor that drags itself starts the editor's drag.
#include <memory>
#include <vector>

#include "Forms.h"
#include "StdCtrls.h"
#include "TestWindows.h"
#include "cxCalendar.h"
#include "cxDBLookupComboBox.h"
#include "cxMaskEdit.h"
#include "cxMemo.h"
#include "cxTextEdit.h"
#include "gtest.h"

namespace {
struct TDropRecord {
  Integer Overs = 0;
  TObject* DroppedSource = nullptr;
  TPoint DropPoint{-1, -1};
};
}  // namespace

// Each editor in turn is the target of a real drag: the mouse is pressed on
// the text of an editor that drags itself, moved and released over the
// target's text.
TEST(TextEditorsDrag, ADropOnTheTextReachesTheEditor) {
  TForm form(nullptr);
  form.SetBounds(40, 40, 560, 320);
  auto* source = new TcxTextEdit(&form);
  source->SetBounds(10, 10, 140, 24);
  source->SetParent(&form);
  source->SetText("drag me");
  source->SetDragMode(dmAutomatic);
  Integer starts = 0;
  source->OnStartDrag = [&](TObject*, TDragObject*&) { ++starts; };

  std::vector<std::pair<const char*, TControl*>> targets;
  auto place = [&](const char* name, TWinControl* c, Integer x, Integer y, Integer h = 24) {
    c->SetBounds(x, y, 150, h);
    c->SetParent(&form);
    targets.push_back({name, c});
  };
  place("plain edit", new TEdit(&form), 200, 10);
  place("text", new TcxTextEdit(&form), 200, 50);
  place("masked", new TcxMaskEdit(&form), 200, 90);
  place("date", new TcxDateEdit(&form), 200, 130);
  place("lookup combo", new TcxLookupComboBox(&form), 380, 10);
  place("memo", new TcxMemo(&form), 380, 50, 80);
  std::vector<TDropRecord> records(targets.size());
  for (size_t i = 0; i < targets.size(); ++i) {
    TDropRecord* r = &records[i];
    targets[i].second->OnDragOver = [=](TObject*, TObject* Source, Integer, Integer, TDragState, bool& Accept) {
      ++r->Overs;
      Accept = Source == source;
    };
    targets[i].second->OnDragDrop = [=](TObject*, TObject* Source, Integer X, Integer Y) {
      r->DroppedSource = Source;
      r->DropPoint = TPoint(X, Y);
    };
  }
  form.Show();
  PumpMessages(2);

  const TPoint grab = source->ClientToScreen(TPoint(20, 10));
  HWND sourceText = WindowFromPoint(POINT{grab.X, grab.Y});
  ASSERT_NE(sourceText, source->Handle()) << "the press lands on the typing window";
  POINT press{grab.X, grab.Y};
  ScreenToClient(sourceText, &press);
  for (size_t i = 0; i < targets.size(); ++i) {
    SCOPED_TRACE(targets[i].first);
    TControl* target = targets[i].second;
    const TPoint over = target->ClientToScreen(TPoint(30, 10));
    SetCursorPos(over.X, over.Y);
    PostMessageW(sourceText, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(press.x, press.y));
    PostMessageW(sourceText, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(press.x + 60, press.y + 40));
    PostMessageW(sourceText, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(press.x + 61, press.y + 40));
    PostMessageW(sourceText, WM_LBUTTONUP, 0, MAKELPARAM(press.x + 61, press.y + 40));
    PumpMessages(3);
    EXPECT_FALSE(source->Dragging());
    EXPECT_GT(records[i].Overs, 0);
    EXPECT_EQ(records[i].DroppedSource, source);
    EXPECT_EQ(records[i].DropPoint, TPoint(30, 10));
  }
  EXPECT_EQ(starts, Integer(targets.size()));
}
