/*
 * Implements a box that shows one line of text and drops down a tree in its own popup window, with
 * a dataset lookup layer and a field-writing layer on top. DropDown binds, places and focuses the
 * tree; CloseUp hides it, returns the focus and, for an accepted node, calls the virtual
 * AcceptSelection, which the upper layers extend. The lookup layers read the choice from the
 * current record of the list dataset, so the position noted at drop-down is put back on cancel.
 * The popup draws its own bar with a size grip and a close button, and reports Enter, Escape and
 * loss of activation to the box through CloseUp.
 */
#include "dxdbtrel.h"

#include "dxdbtreeKeys.h"

#include <commctrl.h>

#include <algorithm>

#include "Forms.h"
#include "ImgList.h"
#include "Menus.h"
#include "Messages.h"
#include "SysUtils.h"
#include "TypInfo.h"

TOVANI_IMPLEMENT_ENUM_INFO(TTVTextStyle, "tvtsShort", "tvtsFull")
TOVANI_IMPLEMENT_CLASS(TPopupDBTreeView, TdxDBTreeView)
TOVANI_IMPLEMENT_CLASS(TCustomdxVTreeViewEdit, TCustomControl)
TOVANI_IMPLEMENT_CLASS(TDataLinkLookupTreeView, TDataLink)
TOVANI_IMPLEMENT_CLASS(TCustomdxLookupTreeView, TCustomdxVTreeViewEdit)
TOVANI_IMPLEMENT_CLASS_FACTORY(TdxDBLookupTreeView, TCustomdxLookupTreeView)

TOVANI_PUBLISHED(TCustomdxVTreeViewEdit) {
  Property("CanSelectParents", &TCustomdxVTreeViewEdit::CanSelectParents, &TCustomdxVTreeViewEdit::SetCanSelectParents);
  Property("DropDownRows", &TCustomdxVTreeViewEdit::DropDownRows, &TCustomdxVTreeViewEdit::SetDropDownRows).Default(7);
  // A width below 1 means the width of the box; CloseUp overwrites the value with the width the
  // list had when it closed.
  Property("DropDownWidth", &TCustomdxVTreeViewEdit::DropDownWidth, &TCustomdxVTreeViewEdit::SetDropDownWidth)
      .Default(0);
  Property("Text", &TCustomdxVTreeViewEdit::Text, &TCustomdxVTreeViewEdit::SetText);
  Property("TreeViewColor", &TCustomdxVTreeViewEdit::TreeViewColor, &TCustomdxVTreeViewEdit::SetTreeViewColor);
  Property("TreeViewCursor", &TCustomdxVTreeViewEdit::TreeViewCursor, &TCustomdxVTreeViewEdit::SetTreeViewCursor);
  Property("TreeViewFont", &TCustomdxVTreeViewEdit::TreeViewFont, &TCustomdxVTreeViewEdit::SetTreeViewFont);
  Property("TreeViewHint", &TCustomdxVTreeViewEdit::TreeViewHint, &TCustomdxVTreeViewEdit::SetTreeViewHint);
  Property("TreeViewImages", &TCustomdxVTreeViewEdit::TreeViewImages, &TCustomdxVTreeViewEdit::SetTreeViewImages);
  Property("TreeViewIndent", &TCustomdxVTreeViewEdit::TreeViewIndent, &TCustomdxVTreeViewEdit::SetTreeViewIndent);
  Property("TreeViewPopupMenu", &TCustomdxVTreeViewEdit::TreeViewPopupMenu,
           &TCustomdxVTreeViewEdit::SetTreeViewPopupMenu);
  Property("TreeViewReadOnly", &TCustomdxVTreeViewEdit::TreeViewReadOnly, &TCustomdxVTreeViewEdit::SetTreeViewReadOnly);
  Property("TreeViewShowButtons", &TCustomdxVTreeViewEdit::TreeViewShowButtons,
           &TCustomdxVTreeViewEdit::SetTreeViewShowButtons);
  Property("TreeViewShowLines", &TCustomdxVTreeViewEdit::TreeViewShowLines,
           &TCustomdxVTreeViewEdit::SetTreeViewShowLines);
  Property("TreeViewShowRoot", &TCustomdxVTreeViewEdit::TreeViewShowRoot, &TCustomdxVTreeViewEdit::SetTreeViewShowRoot);
  Property("TreeViewShowHint", &TCustomdxVTreeViewEdit::TreeViewShowHint,
           &TCustomdxVTreeViewEdit::SetTreeViewShowHint);
  Property("TreeViewSortType", &TCustomdxVTreeViewEdit::TreeViewSortType,
           &TCustomdxVTreeViewEdit::SetTreeViewSortType);
  Property("TreeViewStateImages", &TCustomdxVTreeViewEdit::TreeViewStateImages,
           &TCustomdxVTreeViewEdit::SetTreeViewStateImages);
  Property("OnCustomDraw", &TCustomdxVTreeViewEdit::OnCustomDraw, &TCustomdxVTreeViewEdit::SetOnCustomDraw);
  Property("OnCloseUp", &TCustomdxVTreeViewEdit::OnCloseUp);
  Property("OnDropDown", &TCustomdxVTreeViewEdit::OnDropDown);
  Property("OnGetImageIndex", &TCustomdxVTreeViewEdit::OnGetImageIndex);
  Property("OnGetSelectedIndex", &TCustomdxVTreeViewEdit::OnGetSelectedIndex);
}

TOVANI_PUBLISHED(TCustomdxLookupTreeView) {
  Property("DisplayField", &TCustomdxLookupTreeView::DisplayField, &TCustomdxLookupTreeView::SetDisplayField);
  Property("DividedChar", &TCustomdxLookupTreeView::DividedChar, &TCustomdxLookupTreeView::SetDividedChar);
  Property("ImageIndexField", &TCustomdxLookupTreeView::ImageIndexField, &TCustomdxLookupTreeView::SetImageIndexField);
  Property("ListSource", &TCustomdxLookupTreeView::ListSource, &TCustomdxLookupTreeView::SetListSource);
  Property("KeyField", &TCustomdxLookupTreeView::KeyField, &TCustomdxLookupTreeView::SetKeyField);
  Property("ListField", &TCustomdxLookupTreeView::ListField, &TCustomdxLookupTreeView::SetListField);
  Property("ParentField", &TCustomdxLookupTreeView::ParentField, &TCustomdxLookupTreeView::SetParentField);
  Property("StateIndexField", &TCustomdxLookupTreeView::StateIndexField, &TCustomdxLookupTreeView::SetStateIndexField);
  // With no default to compare against, the stored test decides: an empty set is left out of the
  // stream.
  Property("Options", &TCustomdxLookupTreeView::Options, &TCustomdxLookupTreeView::SetOptions)
      .NoDefault()
      .Stored([](TObject* o) { return !static_cast<TCustomdxLookupTreeView*>(o)->Options().Empty(); });
  Property("RootValue", &TCustomdxLookupTreeView::RootValue, &TCustomdxLookupTreeView::SetRootValue);
  Property("TextStyle", &TCustomdxLookupTreeView::TextStyle, &TCustomdxLookupTreeView::SetTextStyle);
  Property("OnAddNewItem", &TCustomdxLookupTreeView::OnAddNewItem, &TCustomdxLookupTreeView::SetOnAddNewItem);
  Property("OnSetDisplayItemText", &TCustomdxLookupTreeView::OnSetDisplayItemText);
}

TOVANI_PUBLISHED(TdxDBLookupTreeView) {
  Property("AssignField", &TdxDBLookupTreeView::AssignField, &TdxDBLookupTreeView::SetAssignField);
  Property("DataField", &TdxDBLookupTreeView::DataField, &TdxDBLookupTreeView::SetDataField);
  Property("DataSource", &TdxDBLookupTreeView::DataSource, &TdxDBLookupTreeView::SetDataSource);
  Property("ReadOnly", &TdxDBLookupTreeView::ReadOnly, &TdxDBLookupTreeView::SetReadOnly).Default(false);
}

namespace {

bool IsNullish(const Variant& v) { return dxKeyIsNull(v); }
bool SameKey(const Variant& a, const Variant& b) { return dxKeyEqual(a, b); }
bool LocateIn(TField* field, const Variant& value) { return dxLocateKey(field, value); }

}  // namespace

// Walks from Node up to the root and puts each text in front of what it has. Nodes without text
// are skipped together with their divider: root "A", an empty child and leaf "C" with divider "/"
// give "A/C". A null Node gives an empty string.
String NodePathText(TTreeNode* Node, const String& Divider) {
  String text;
  for (TTreeNode* n = Node; n; n = n->Parent()) {
    if (!n->Text().empty() && !text.empty()) text = n->Text() + Divider + text;
    else if (!n->Text().empty()) text = n->Text();
  }
  return text;
}

// ---------------------------------------------------------------- drop-down window

TPopupDBTreeView::TPopupDBTreeView(TComponent* AOwner) : TdxDBTreeView(AOwner) {
  SetVisible(false);
  SetDragMode(dmManual);
}

void TPopupDBTreeView::CreateParams(TCreateParams& Params) {
  TdxDBTreeView::CreateParams(Params);
  // A popup window is not clipped by a parent, so the list can reach past the form. WS_VISIBLE
  // goes because DropDown shows the window itself once it is placed.
  Params.Style = (Params.Style & ~(WS_CHILD | WS_VISIBLE)) | WS_POPUP | WS_BORDER;
  Params.ExStyle &= ~WS_EX_CLIENTEDGE;
  // A tool window gets no taskbar button.
  Params.ExStyle |= WS_EX_TOOLWINDOW;
  // Owned by the form that holds the box, so it stays above it.
  if (FEdit) {
    TWinControl* owner = GetParentForm(FEdit);
    if (!owner) {
      // Without a form, the topmost control in the parent chain owns the window.
      owner = FEdit;
      while (owner->Parent()) owner = owner->Parent();
    }
    Params.WndParent = owner->Handle();
  }
}

// Gives the larger of caption + 1 and scroll + 3, so the bar has room for the close button, which
// is caption - 2 high. With scroll 17, a caption of 22 gives 23 and a caption of 18 gives 20.
Integer TPopupDBTreeView::BarHeight() const {
  Integer scroll = GetSystemMetrics(SM_CYHSCROLL), caption = GetSystemMetrics(SM_CYSIZE);
  return caption > scroll + 2 ? caption + 1 : scroll + 3;
}

// Chooses the corner that holds the size grip: 0 bottom right, 1 top right, 2 bottom left, 3 top
// left. The other bar methods and the kSizing table depend on this numbering. For a box whose
// bottom is at 200, a list ending at 400 has its bar at the bottom, and one opened above and
// ending at 180 has it at the top. Without both handles the last corner stays.
void TPopupDBTreeView::UpdateCorner() {
  if (!FEdit || !FEdit->HandleAllocated() || !HandleAllocated()) return;
  RECT owner;
  GetClientRect(FEdit->Handle(), &owner);
  // Passing two points converts both corners of the rectangle to screen coordinates, the system
  // GetWindowRect uses below.
  MapWindowPoints(FEdit->Handle(), nullptr, reinterpret_cast<POINT*>(&owner), 2);
  RECT d;
  GetWindowRect(Handle(), &d);
  bool right = owner.left < d.right, bottom = owner.bottom < d.bottom;
  FCorner = right ? (bottom ? 0 : 1) : (bottom ? 2 : 3);
}

// The result is relative to the window's top left corner, not to the client area, because the bar
// lies outside the client area. A 200 by 150 window with border 1, bar 20 and corner 0 gives left
// 1, top 129, right 199, bottom 149.
TRect TPopupDBTreeView::BarRect() {
  RECT w;
  GetWindowRect(Handle(), &w);
  Integer width = w.right - w.left, height = w.bottom - w.top, border = GetSystemMetrics(SM_CXBORDER);
  Integer bar = BarHeight();
  bool bottom = FCorner == 0 || FCorner == 2;
  return bottom ? TRect{border, height - border - bar, width - border, height - border}
                : TRect{border, border, width - border, border + bar};
}

// A square as high as the bar, at the end where the corner is; a bar from 1 to 199 that is 20 high
// gives a grip from 179 to 199 on the right.
TRect TPopupDBTreeView::GripRect() {
  TRect bar = BarRect();
  Integer size = bar.Height();
  bool right = FCorner == 0 || FCorner == 1;
  return right ? TRect{bar.Right - size, bar.Top, bar.Right, bar.Bottom} : TRect{bar.Left, bar.Top, bar.Left + size, bar.Bottom};
}

// Sits at the end of the bar opposite the grip, one pixel in and centred vertically. In a bar of
// 23 a button of 20 starts at (23 - 20) / 2 = 1, so the odd pixel is left below it.
TRect TPopupDBTreeView::CloseRect() {
  TRect bar = BarRect();
  Integer w = GetSystemMetrics(SM_CXSIZE), h = GetSystemMetrics(SM_CYSIZE) - 2;
  Integer top = bar.Top + (bar.Height() - h) / 2;
  bool gripRight = FCorner == 0 || FCorner == 1;
  return gripRight ? TRect{bar.Left + 1, top, bar.Left + 1 + w, top + h} : TRect{bar.Right - 1 - w, top, bar.Right - 1, top + h};
}

void TPopupDBTreeView::PaintBar() {
  // The window DC has its origin at the window corner and reaches the non-client area, which
  // matches the coordinates of BarRect; a client DC could not draw there.
  HDC dc = GetWindowDC(Handle());
  TRect bar = BarRect();
  RECT r{bar.Left, bar.Top, bar.Right, bar.Bottom};
  FillRect(dc, &r, GetSysColorBrush(COLOR_BTNFACE));
  // The line between bar and tree.
  bool bottom = FCorner == 0 || FCorner == 2;
  RECT line{bar.Left, bottom ? bar.Top : bar.Bottom - 1, bar.Right, bottom ? bar.Top + 1 : bar.Bottom};
  FillRect(dc, &line, GetSysColorBrush(COLOR_WINDOWFRAME));
  TRect g = GripRect();
  RECT gr{g.Left + 2, g.Top + 2, g.Right, g.Bottom};
  DrawFrameControl(dc, &gr, DFC_SCROLL, DFCS_SCROLLSIZEGRIP);
  TRect c = CloseRect();
  RECT cr{c.Left, c.Top, c.Right, c.Bottom};
  UINT state = DFCS_CAPTIONCLOSE | DFCS_FLAT | (FClosePressed ? DFCS_PUSHED : 0);
  DrawFrameControl(dc, &cr, DFC_CAPTION, state);
  if (FCloseHot || FClosePressed) DrawEdge(dc, &cr, FClosePressed ? BDR_SUNKENOUTER : BDR_RAISEDINNER, BF_RECT);
  ReleaseDC(Handle(), dc);
}

void TPopupDBTreeView::KeyDown(Word& Key, TShiftState Shift) {
  if (FEdit && (Key == VK_RETURN || Key == VK_ESCAPE)) {
    bool accept = Key == VK_RETURN;
    // Cleared before closing, so the key is not handled again by whoever looks at it after this
    // method.
    Key = 0;
    FEdit->CloseUp(accept);
    return;
  }
  TdxDBTreeView::KeyDown(Key, Shift);
}

void TPopupDBTreeView::Dispatch(TMessage& Message) {
  // Turns the screen position packed in a mouse message into window coordinates. The casts to
  // short keep the sign on monitors left of or above the primary one: a low word of 0xFFF6 is -10,
  // and with the window's left at -50 that gives 40.
  auto windowPoint = [&](LPARAM lp) {
    RECT w;
    GetWindowRect(Handle(), &w);
    return TPoint{static_cast<short>(LOWORD(lp)) - w.left, static_cast<short>(HIWORD(lp)) - w.top};
  };
  switch (Message.Msg) {
    case WM_MOUSEACTIVATE:
      // A click in the list must not activate its window by itself; DropDown gives it the focus
      // explicitly.
      Message.Result = MA_NOACTIVATE;
      return;
    case WM_ACTIVATE:
      TdxDBTreeView::Dispatch(Message);
      // Switching to another window cancels the list. CloseUp clears its open flag before hiding
      // the window, so the deactivation caused by the hiding itself fails the DroppedDown test and
      // does not close twice.
      if (LOWORD(Message.WParam) == WA_INACTIVE && FEdit && FEdit->DroppedDown()) FEdit->CloseUp(false);
      return;
    case WM_GETDLGCODE:
      // Asks for Enter, Escape and Tab as well, which dialog navigation could otherwise take
      // before KeyDown sees them.
      Message.Result = DLGC_WANTALLKEYS;
      return;
    case WM_GETMINMAXINFO: {
      TdxDBTreeView::Dispatch(Message);
      auto* mm = reinterpret_cast<MINMAXINFO*>(Message.LParam);
      mm->ptMinTrackSize = POINT{100, 100};
      return;
    }
    case WM_NCCALCSIZE: {
      // The inherited handling reduces the rectangle to the client area first; the bar's height
      // then comes off the side where the bar is. LParam points to a RECT in both forms of this
      // message, since NCCALCSIZE_PARAMS begins with one.
      TdxDBTreeView::Dispatch(Message);
      auto* r = reinterpret_cast<RECT*>(Message.LParam);
      if (FCorner == 0 || FCorner == 2) r->bottom -= BarHeight();
      else r->top += BarHeight();
      return;
    }
    case WM_NCPAINT:
      TdxDBTreeView::Dispatch(Message);
      // Drawn after the inherited frame, which would otherwise paint over the bar.
      PaintBar();
      return;
    case WM_NCHITTEST: {
      TPoint p = windowPoint(Message.LParam);
      // Indexed by FCorner. Answering with a sizing code lets Windows run the whole resize when
      // the grip is dragged.
      static const LRESULT kSizing[4] = {HTBOTTOMRIGHT, HTTOPRIGHT, HTBOTTOMLEFT, HTTOPLEFT};
      bool hot = false;
      if (GripRect().Contains(p)) {
        Message.Result = kSizing[FCorner];
      } else if (CloseRect().Contains(p)) {
        // HTBORDER makes a press here arrive as WM_NCLBUTTONDOWN without starting a resize.
        Message.Result = HTBORDER;
        hot = true;
      } else {
        TdxDBTreeView::Dispatch(Message);
      }
      // Repaints only when the hover state changes, as hit tests come with every mouse move.
      if (hot != FCloseHot) {
        FCloseHot = hot;
        PaintBar();
      }
      return;
    }
    case WM_NCLBUTTONDOWN:
      if (CloseRect().Contains(windowPoint(Message.LParam))) {
        FClosePressed = true;
        // With the capture held, the release arrives here as a client WM_LBUTTONUP even when the
        // mouse has left the button.
        SetCapture(Handle());
        PaintBar();
        return;
      }
      break;
    case WM_LBUTTONUP:
      if (FClosePressed) {
        // WM_LBUTTONUP carries client coordinates, so the point goes to the screen first and then
        // through windowPoint to match CloseRect.
        POINT p{static_cast<short>(LOWORD(Message.LParam)), static_cast<short>(HIWORD(Message.LParam))};
        ::ClientToScreen(Handle(), &p);
        bool over = CloseRect().Contains(windowPoint(MAKELPARAM(p.x, p.y)));
        // Cleared before ReleaseCapture, which sends WM_CAPTURECHANGED before it returns; that
        // case then no longer sees a press in progress.
        FClosePressed = false;
        ReleaseCapture();
        // Releasing away from the button abandons the press and leaves the list open.
        if (over && FEdit) FEdit->CloseUp(false);
        else PaintBar();
        return;
      }
      break;
    case WM_CAPTURECHANGED:
    case WM_NCMOUSELEAVE:
      if (FClosePressed || FCloseHot) {
        FClosePressed = FCloseHot = false;
        if (HandleAllocated()) PaintBar();
      }
      break;
    case WM_WINDOWPOSCHANGED:
      TdxDBTreeView::Dispatch(Message);
      // A move can put the list on the other side of the box, so the corner is worked out again
      // from the final position.
      UpdateCorner();
      return;
  }
  TdxDBTreeView::Dispatch(Message);
}

// ---------------------------------------------------------------- the box

TCustomdxVTreeViewEdit::TCustomdxVTreeViewEdit(TComponent* AOwner) : TCustomControl(AOwner) {
  SetTabStop(true);
  SetParentColor(false);
  SetColor(clWindow);
  // The height passed here has no effect, because SetBounds replaces it with one taken from the
  // font.
  SetBounds(Left(), Top(), 121, 21);
}

TCustomForm* TCustomdxVTreeViewEdit::OutermostForm() const {
  return GetParentForm(const_cast<TCustomdxVTreeViewEdit*>(this));
}

void TCustomdxVTreeViewEdit::CreateParams(TCreateParams& Params) {
  TCustomControl::CreateParams(Params);
  // A sunken edge in the 3D look, a plain line without it.
  if (Ctl3D()) Params.ExStyle |= WS_EX_CLIENTEDGE;
  else Params.Style |= WS_BORDER;
}

Integer TCustomdxVTreeViewEdit::ButtonWidth() const { return GetSystemMetrics(SM_CXVSCROLL); }

// Measures on a screen DC, so it works before the box has a window; SetBounds needs it as early as
// the constructor. The old font is selected back before the DC is released.
Integer TCustomdxVTreeViewEdit::RowHeight() {
  HDC dc = GetDC(nullptr);
  HGDIOBJ old = SelectObject(dc, Font()->Handle());
  TEXTMETRICW tm;
  GetTextMetricsW(dc, &tm);
  SelectObject(dc, old);
  ReleaseDC(nullptr, dc);
  return tm.tmHeight;
}

void TCustomdxVTreeViewEdit::SetBounds(Integer ALeft, Integer ATop, Integer AWidth, Integer AHeight) {
  // The height always follows the font: text, the border and 4 pixels.
  Integer border = Ctl3D() ? GetSystemMetrics(SM_CYEDGE) : GetSystemMetrics(SM_CYBORDER);
  // With text 13 high and a 3D edge of 2 this gives 13 + 4 + 4 = 21.
  Integer height = RowHeight() + 2 * border + 4;
  TCustomControl::SetBounds(ALeft, ATop, AWidth, height);
  (void)AHeight;
}

void TCustomdxVTreeViewEdit::SetDividedChar(const String& v) {
  FDividedChar = v;
  Invalidate();
}

void TCustomdxVTreeViewEdit::SetText(const String& v) {
  if (v == FText) return;
  FText = v;
  Invalidate();
}

void TCustomdxVTreeViewEdit::SetTextStyle(TTVTextStyle v) {
  FTextStyle = v;
  Invalidate();
}

// Each use defines a getter and setter that pass straight to the popup tree; the box keeps no
// copy. Without a tree the getter returns the given default and the setter drops the value.
#define TREE_PASS(Type, Name, Default)                                   \
  Type TCustomdxVTreeViewEdit::TreeView##Name() const {                  \
    TPopupDBTreeView* t = GetPopupTree();                                \
    return t ? t->Name() : Default;                                      \
  }                                                                      \
  void TCustomdxVTreeViewEdit::SetTreeView##Name(Type v) {               \
    if (TPopupDBTreeView* t = GetPopupTree()) t->Set##Name(v);           \
  }
TREE_PASS(TColor, Color, clNone)
TREE_PASS(TCursor, Cursor, TCursor(-1))
TREE_PASS(TFont*, Font, nullptr)
TREE_PASS(String, Hint, String())
TREE_PASS(Integer, Indent, -1)
TREE_PASS(TPopupMenu*, PopupMenu, nullptr)
TREE_PASS(bool, ShowHint, false)
TREE_PASS(TCustomImageList*, StateImages, nullptr)
TREE_PASS(TCustomImageList*, Images, nullptr)
TREE_PASS(bool, ReadOnly, false)
TREE_PASS(bool, ShowButtons, false)
TREE_PASS(bool, ShowLines, false)
TREE_PASS(bool, ShowRoot, false)
TREE_PASS(TSortType, SortType, stNone)
#undef TREE_PASS

TTreeViewCustomDraw TCustomdxVTreeViewEdit::OnCustomDraw() const {
  TPopupDBTreeView* t = GetPopupTree();
  return t ? t->OnCustomDraw : TTreeViewCustomDraw();
}

void TCustomdxVTreeViewEdit::SetOnCustomDraw(TTreeViewCustomDraw v) {
  if (TPopupDBTreeView* t = GetPopupTree()) t->OnCustomDraw = std::move(v);
}

bool TCustomdxVTreeViewEdit::CanSelect(TTreeNode* Node) const {
  // A leaf can be chosen in either mode, a node with children only when FCanSelectParents is set,
  // and a null node not at all.
  return Node && (FCanSelectParents || !Node->HasChildren());
}

// Hooks the tree's events to the box. GetPopupTree must already return a tree, which is why the
// lookup constructor creates FTree before calling this.
void TCustomdxVTreeViewEdit::InitPopupTree() {
  TPopupDBTreeView* tree = GetPopupTree();
  tree->SetVisible(false);
  tree->SetShowNodeHint(false);
  // Refuses the selection change itself, so keyboard and mouse moves follow the same rule as
  // CloseUp.
  tree->OnChanging = [this](TObject*, TTreeNode* node, bool& allow) { allow = CanSelect(node); };
  tree->OnDblClick = [this, tree](TObject*) {
    // The event brings no position, so the cursor is read and converted to the tree's client area.
    POINT p;
    GetCursorPos(&p);
    TPoint c = tree->ScreenToClient(TPoint{p.x, p.y});
    THitTests hit = tree->GetHitTestInfoAt(c.X, c.Y);
    bool onItem = hit.Contains(htOnItem) || hit.Contains(htOnIcon) || hit.Contains(htOnLabel) ||
                  hit.Contains(htOnStateIcon);
    // The node under the cursor must also be the selected one: a double click on a parent that
    // OnChanging refused, or on blank space, must not accept the node selected earlier.
    if (onItem && tree->GetNodeAt(c.X, c.Y) == tree->Selected() && CanSelect(tree->Selected())) CloseUp(true);
  };
  tree->OnClick = [this](TObject*) { Click(); };
}

// Runs at each drop-down, so handlers assigned since the last opening reach the tree.
void TCustomdxVTreeViewEdit::PreparePopupTree() {
  TPopupDBTreeView* tree = GetPopupTree();
  tree->OnGetImageIndex = OnGetImageIndex;
  tree->OnGetSelectedIndex = OnGetSelectedIndex;
}

void TCustomdxVTreeViewEdit::AcceptSelection() {
  TPopupDBTreeView* tree = GetPopupTree();
  // With no node selected the text stays as it was. The full style shows the path from the root,
  // the other style the node's own text.
  if (TTreeNode* n = tree ? tree->Selected() : nullptr)
    SetText(FTextStyle == tvtsFull ? NodePathText(n, FDividedChar) : n->Text());
}

void TCustomdxVTreeViewEdit::DropDown() {
  if (FDroppedDown) return;
  TPopupDBTreeView* tree = GetPopupTree();
  if (!tree) return;
  // The event comes before the tree is prepared and measured, so a handler can still change
  // handlers or the drop-down size.
  if (OnDropDown) OnDropDown(this);
  PreparePopupTree();
  TPoint p = ClientToScreen(TPoint{0, 0});
  RECT box;
  GetWindowRect(Handle(), &box);
  Integer x = box.left, y = box.bottom;
  Integer width = FDropDownWidth < 1 ? Width() : FDropDownWidth;
  // CloseUp takes off the same 26 before it divides, so the row count survives a round trip: 7
  // rows of 13 give 117, and (117 - 26) / 13 is 7 again.
  Integer height = RowHeight() * FDropDownRows + 26;
  MONITORINFO mi{};
  mi.cbSize = sizeof mi;
  RECT work;
  // Uses the work area of the monitor nearest the box's lower left corner, or that of the primary
  // monitor if the query fails.
  if (GetMonitorInfoW(MonitorFromPoint(POINT{x, y}, MONITOR_DEFAULTTONEAREST), &mi)) work = mi.rcWork;
  else SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
  if (x < work.left) x = work.left;
  // Applied after the left limit, so for a list wider than the work area the right edge wins.
  if (x + width > work.right) x = work.right - width;
  if (y < work.top) y = work.top;
  // Too little room below puts the list above the box. With the work area ending at 1040, a box
  // from 980 to 1001 and a height of 117, the end would be 1118, so the top becomes 980 - 117 =
  // 863.
  if (y + height > work.bottom) y = box.top - height;
  (void)p;
  tree->SetBounds(x, y, width, height);
  // Set before the window is shown and focused, so messages sent during those steps already find
  // the list open.
  FDroppedDown = true;
  tree->HandleNeeded();
  // SWP_FRAMECHANGED forces a new WM_NCCALCSIZE even when the size is unchanged, so the space for
  // the bar follows the current corner.
  SetWindowPos(tree->Handle(), HWND_TOP, x, y, width, height, SWP_NOACTIVATE | SWP_SHOWWINDOW | SWP_FRAMECHANGED);
  tree->SetVisible(true);
  ::SetFocus(tree->Handle());
  // The form's caption stays active while the list is open.
  if (TCustomForm* f = OutermostForm(); f && f->HandleAllocated()) SendMessageW(f->Handle(), WM_NCACTIVATE, TRUE, 0);
  Invalidate();
}

// Ends the drop-down and does nothing when it is not open. The order counts: the size is read
// while the tree still has it, the flag falls before the window is hidden, and the choice is taken
// after the focus has gone back.
void TCustomdxVTreeViewEdit::CloseUp(bool Accept) {
  if (!FDroppedDown) return;
  TPopupDBTreeView* tree = GetPopupTree();
  if (Accept && !CanSelect(tree->Selected())) Accept = false;
  FDropDownWidth = tree->Width();
  // A row height of at least 1 keeps the division valid. A list dragged to 180 high with rows of
  // 13 is remembered as (180 - 26) / 13 = 11 rows, and no fewer than 2 are kept.
  Integer rh = std::max(1, RowHeight());
  FDropDownRows = std::max(2, (tree->Height() - 26) / rh);
  if (GetCapture() == tree->Handle()) ReleaseCapture();
  // Hiding the window deactivates it, which calls CloseUp again from WM_ACTIVATE; with the flag
  // down that call returns at once.
  FDroppedDown = false;
  if (tree->HandleAllocated() && IsWindowVisible(tree->Handle())) {
    ShowWindow(tree->Handle(), SW_HIDE);
    tree->SetVisible(false);
    // The focus goes back to the form, which hands it to its active control
    // (the box, when the list was opened from it).
    TWinControl* target = OutermostForm();
    if (!target) {
      target = this;
      while (target->Parent()) target = target->Parent();
    }
    if (target->HandleAllocated()) ::SetFocus(target->Handle());
  }
  Invalidate();
  if (Accept && !IsDataReadOnly()) AcceptSelection();
  // Runs last, so the handler sees the new text, and receives Accept as false when the node could
  // not be chosen.
  if (OnCloseUp) OnCloseUp(this, Accept);
}

void TCustomdxVTreeViewEdit::Paint() {
  TCanvas* c = Canvas();
  TRect r = ClientRect();
  c->Font()->Assign(Font());
  // While the list is open it holds the focus and shows the selection, so the box drops its
  // highlight.
  bool highlight = Focused() && !FDroppedDown;
  c->Brush()->SetColor(highlight ? clHighlight : Color());
  c->FillRect(r);
  if (highlight) c->Font()->SetColor(clHighlightText);
  // Comes after the highlight colour, so a disabled box is drawn grey in either case.
  if (!Enabled()) c->Font()->SetColor(clGrayText);
  Integer bw = ButtonWidth();
  TRect textArea{r.Left, r.Top, r.Right - bw, r.Bottom};
  String text = GetShownText();
  Integer tw = c->TextWidth(text);
  // For a text area from 0 to 104 and text 40 wide, right alignment starts at 104 - 3 - 40 = 61
  // and centring at (104 - 40) / 2 = 32.
  Integer x = FAlignment == taRightJustify ? textArea.Right - 3 - tw
              : FAlignment == taCenter    ? (textArea.Left + textArea.Right - tw) / 2
                                          : 2;
  c->TextRect(textArea, x, 2, text);
  if (highlight) {
    RECT fr{textArea.Left + 1, textArea.Top + 1, textArea.Right - 1, textArea.Bottom - 1};
    DrawFocusRect(c->Handle(), &fr);
  }
  RECT button{r.Right - bw, r.Top, r.Right, r.Bottom};
  UINT state = DFCS_SCROLLCOMBOBOX | (FButtonPressed ? DFCS_FLAT | DFCS_PUSHED : 0) | (Enabled() ? 0 : DFCS_INACTIVE);
  DrawFrameControl(c->Handle(), &button, DFC_SCROLL, state);
}

void TCustomdxVTreeViewEdit::KeyDown(Word& Key, TShiftState Shift) {
  if (Key == VK_DOWN && Shift.Contains(ssAlt)) {
    DropDown();
    // Marks the key as used, so the inherited KeyDown and its handlers do not get it.
    Key = 0;
    return;
  }
  TCustomControl::KeyDown(Key, Shift);
}

void TCustomdxVTreeViewEdit::MouseDown(TMouseButton Button, TShiftState Shift, Integer X, Integer Y) {
  if (Button == mbLeft && Enabled()) {
    if (FDroppedDown) {
      // A press on the open list (the box holds the mouse) is the list's;
      // any other press closes it. The focus stays with the list meanwhile
      // (taking it to the box would deactivate the list, which closes it);
      // closing gives it back to the box.
      TPopupDBTreeView* tree = GetPopupTree();
      TPoint screen = ClientToScreen(TPoint{X, Y});
      RECT list{};
      if (tree && tree->HandleAllocated()) GetWindowRect(tree->Handle(), &list);
      if (tree && tree->HandleAllocated() && PtInRect(&list, POINT{screen.X, screen.Y})) {
        TPoint p = tree->ScreenToClient(screen);
        // The press landed on the box, so it is handed to the tree in the tree's own coordinates.
        // SmallInt keeps negative values intact when they are packed into words.
        tree->Perform(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(Word(SmallInt(p.X)), Word(SmallInt(p.Y))));
      } else {
        CloseUp(false);
      }
    } else {
      if (CanFocus()) SetFocus();
      // Set before DropDown so the button is drawn pressed. The list opens for a press anywhere in
      // the box; this only decides the look of the button.
      FButtonPressed = X >= Width() - ButtonWidth();
      DropDown();
    }
  }
  TCustomControl::MouseDown(Button, Shift, X, Y);
}

void TCustomdxVTreeViewEdit::Dispatch(TMessage& Message) {
  switch (Message.Msg) {
    case WM_GETDLGCODE:
      // Keeps the arrow keys from moving the focus between controls, so Alt+Down reaches KeyDown.
      Message.Result = DLGC_WANTARROWS;
      return;
    case WM_LBUTTONUP:
    case CM_MOUSELEAVE:
      if (FButtonPressed) {
        FButtonPressed = false;
        Invalidate();
      }
      break;
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
      // Paint chooses its colours by focus, so both changes need a repaint.
      Invalidate();
      break;
    case CM_FONTCHANGED:
      TCustomControl::Dispatch(Message);
      // The height depends on the font, so it is worked out again once the inherited handler has
      // run.
      SetBounds(Left(), Top(), Width(), Height());
      return;
    case CM_CTL3DCHANGED:
      TCustomControl::Dispatch(Message);
      // The edge style is fixed when the window is created, so an existing window has to be
      // rebuilt; the height then follows the new border.
      if (HandleAllocated()) RecreateWnd();
      SetBounds(Left(), Top(), Width(), Height());
      return;
  }
  TCustomControl::Dispatch(Message);
}

// ---------------------------------------------------------------- lookup

void TDataLinkLookupTreeView::ActiveChanged() { FOwner->BindListFields(); }

TCustomdxLookupTreeView::TCustomdxLookupTreeView(TComponent* AOwner)
    : TCustomdxVTreeViewEdit(AOwner),
      FTree(new TPopupDBTreeView(this)),
      FListLink(std::make_unique<TDataLinkLookupTreeView>(this)),
      FChosenKey(Variant::Null()) {
  // Must come before the tree gets a window, because its CreateParams looks up the owner window
  // through FEdit.
  FTree->SetEdit(this);
  InitPopupTree();
}

// Detached in the destructor body, while the members still exist, because the link calls back into
// BindListFields when its state changes.
TCustomdxLookupTreeView::~TCustomdxLookupTreeView() { FListLink->SetDataSource(nullptr); }

void TCustomdxLookupTreeView::SetListSource(TDataSource* v) {
  if (v != FListLink->DataSource()) FListLink->SetDataSource(v);
}

void TCustomdxLookupTreeView::SetName(String& name, const String& value) {
  if (name == value) return;
  // Stored before rebinding, because BindListFields reads the names from the members.
  name = value;
  BindListFields();
}

// Resolves the field names against the list dataset and takes the key and text of its current
// record. The pointers are cleared first, so a closed list leaves none pointing at fields of an
// earlier dataset.
void TCustomdxLookupTreeView::BindListFields() {
  FAssignField = FKeyField = FListField = FParentField = nullptr;
  if (!FListLink->Active()) return;
  TDataSet* ds = FListLink->DataSet();
  // An empty name simply means no field; FieldByName raises for a name the dataset does not have.
  auto bind = [&](const String& n) { return n.empty() ? nullptr : ds->FieldByName(n); };
  FKeyField = bind(FKeyFieldName);
  FListField = bind(FListFieldName);
  FAssignField = bind(FAssignFieldName);
  FParentField = bind(FParentFieldName);
  FChosenKey = FKeyField ? FKeyField->Value() : Variant::Null();
  SetText(FListField ? FListField->DisplayText() : String());
}

// Searches by the same field DropDown read the position from, the assign field before the key
// field. A null position moves nothing.
void TCustomdxLookupTreeView::RestoreListPosition() {
  LocateIn(FAssignField ? FAssignField : FKeyField, FListPosition);
}

void TCustomdxLookupTreeView::DropDown() {
  if (DroppedDown()) return;
  // The popup's owner window is fixed at creation, so a box that has moved to another form needs
  // the tree window rebuilt.
  if (TCustomForm* f = OutermostForm(); f != FParentForm) {
    FParentForm = f;
    if (FTree->HandleAllocated()) FTree->RecreateWnd();
  }
  FTree->SetKeyField(FKeyFieldName);
  FTree->SetParentField(FParentFieldName);
  FTree->SetListField(FListFieldName);
  FTree->SetDisplayField(FDisplayFieldName);
  FTree->OnSetDisplayItemText = OnSetDisplayItemText;
  FTree->SetImageIndexField(FImageIndexFieldName);
  FTree->SetStateIndexField(FStateIndexFieldName);
  // Attached after the field names, so the tree meets the dataset with its binding complete.
  FTree->SetDataSource(ListSource());
  FTree->HandleNeeded();
  if (!IsNullish(FChosenKey)) FTree->SelectNodeByKey(FChosenKey);
  TField* pos = FAssignField ? FAssignField : FKeyField;
  // Taken after the chosen key is selected and before the inherited DropDown, whose
  // PreparePopupTree may select another node. This is the record a cancelled list returns to.
  FListPosition = pos ? pos->Value() : Variant::Null();
  TCustomdxVTreeViewEdit::DropDown();
}

void TCustomdxLookupTreeView::CloseUp(bool Accept) {
  if (!DroppedDown()) return;
  // A node the box may not choose (a parent the native tree selected when
  // its branch was collapsed) is no choice: the box keeps the one it had.
  if (Accept && !CanSelect(FTree->Selected())) Accept = false;
  // A cancelled list goes back first, so that nothing done while the focus
  // returns (the box writing its field on exit) sees the abandoned choice.
  if (!Accept) RestoreListPosition();
  TCustomdxVTreeViewEdit::CloseUp(Accept);
  // Detached last, because AcceptSelection, called inside the inherited CloseUp, still needs the
  // selected node.
  FTree->SetDataSource(nullptr);
}

void TCustomdxLookupTreeView::AcceptSelection() {
  TCustomdxVTreeViewEdit::AcceptSelection();
  // The list dataset is expected to stand on the accepted node's record here, and its key is what
  // the next drop-down selects.
  FChosenKey = FKeyField ? FKeyField->Value() : Variant::Null();
  // The short style shows the list field in its display format, in place of the node text set by
  // the inherited method.
  if (TextStyle() == tvtsShort && FListField) SetText(FListField->DisplayText());
}

// ---------------------------------------------------------------- data-aware lookup

TdxDBLookupTreeView::TdxDBLookupTreeView(TComponent* AOwner)
    : TCustomdxLookupTreeView(AOwner), FDataLink(std::make_unique<TFieldDataLink>()) {
  FDataLink->SetControl(this);
  FDataLink->OnDataChange = [this](TObject* s) { DataChange(s); };
  FDataLink->OnUpdateData = [this](TObject* s) { UpdateData(s); };
  FDataLink->OnActiveChange = [this](TObject* s) { CheckCircularLinks(s); };
}

TdxDBLookupTreeView::~TdxDBLookupTreeView() {
  // The handlers go first, because detaching the source would otherwise call them on an object
  // being destroyed.
  FDataLink->OnDataChange = nullptr;
  FDataLink->OnUpdateData = nullptr;
  FDataLink->OnActiveChange = nullptr;
  FDataLink->SetDataSource(nullptr);
}

void TdxDBLookupTreeView::SetDataSource(TDataSource* v) {
  FDataLink->SetDataSource(v);
  // Asks to be told when the source is freed, even if it belongs to another owner; Notification
  // then drops it.
  if (v) v->FreeNotification(this);
}

void TdxDBLookupTreeView::Notification(TComponent* AComponent, TOperation Operation) {
  TCustomdxLookupTreeView::Notification(AComponent, Operation);
  if (Operation == opRemove && FDataLink && AComponent == FDataLink->DataSource()) FDataLink->SetDataSource(nullptr);
  if (Operation == opRemove && FListLink && AComponent == FListLink->DataSource()) FListLink->SetDataSource(nullptr);
}

void TdxDBLookupTreeView::CheckCircularLinks(TObject*) {
  // The test needs both datasets, so it waits until both links are active; opening either one runs
  // it again.
  if (!FDataLink->Active() || !FListLink->Active()) return;
  TDataSet* data = FDataLink->DataSet();
  TDataSet* list = FListLink->DataSet();
  if ((data && data->IsLinkedTo(FListLink->DataSource())) || (list && list->IsLinkedTo(FDataLink->DataSource())))
    throw EDatabaseError("Circular datalinks are not allowed");
}

// The check runs before any field is bound. DataChange comes last and replaces the text of the
// list's current record with the text that belongs to the data field's value.
void TdxDBLookupTreeView::BindListFields() {
  CheckCircularLinks();
  TCustomdxLookupTreeView::BindListFields();
  DataChange(nullptr);
}

void TdxDBLookupTreeView::DataChange(TObject*) {
  // Edit and SetValue in UpdateData report changes of their own; those are ignored until the write
  // is finished.
  if (FUpdating) return;
  if (FListField) SetAlignment(FListField->Alignment());
  SetText(FDataLink->Field() ? LookupText() : String());
  Invalidate();
}

// Finds the data field's value in the list and returns its text, in the full style with its
// ancestors in front. It moves the list's cursor to do so, hence the disabled controls and the
// return to the old key. With Paris under Europe under World and divider "/", the text grows from
// "Paris" to "Europe/Paris" to "World/Europe/Paris", and ends when World's parent is not found.
String TdxDBLookupTreeView::LookupText() {
  TField* data = FDataLink->Field();
  if (!data || !FKeyField || !FListField || !FParentField || !FListLink->Active()) return String();
  TDataSet* list = FListLink->DataSet();
  // Controls the caller had already disabled stay disabled afterwards.
  bool wasOff = list->ControlsDisabled();
  if (!wasOff) list->DisableControls();
  String text;
  Variant back = FKeyField->Value();
  if (LocateIn(FAssignField ? FAssignField : FKeyField, data->Value())) {
    text = FListField->Text();
    if (TextStyle() == tvtsFull) {
      std::vector<Variant> seen{FKeyField->Value()};
      while (true) {
        Variant parent = FParentField->Value();
        if (SameKey(parent, FKeyField->Value())) break;  // a root that is its own parent
        if (!LocateIn(FKeyField, parent)) break;
        Variant key = FKeyField->Value();
        // Stops at a key already visited. With 5 under 6 and 6 under 5 the walk from 5 adds 6,
        // meets 5 again and ends instead of looping for good.
        if (std::any_of(seen.begin(), seen.end(), [&](const Variant& k) { return SameKey(k, key); })) break;
        seen.push_back(key);
        if (SameKey(FParentField->Value(), key)) break;  // a root naming itself is left out
        text = FListField->Text() + DividedChar() + text;
      }
    }
  }
  // Goes back before the controls are enabled, so they do not show the records visited meanwhile.
  LocateIn(FKeyField, back);
  if (!wasOff) list->EnableControls();
  return text;
}

// Writes the list's current assign value, or its key when there is no assign field, to the data
// field. FUpdating is cleared on the error path too; left set, it would stop DataChange from
// refreshing the box.
void TdxDBLookupTreeView::UpdateData(TObject*) {
  FUpdating = true;
  try {
    if (FDataLink->Active() && !FDataLink->Editing()) FDataLink->Edit();
    TDataSet* ds = FDataLink->DataSet();
    // Edit may leave the dataset in browse mode, so the state is tested before the value is set.
    if (ds && FDataLink->Field() && (ds->State() == dsInsert || ds->State() == dsEdit)) {
      Variant value = !FListLink->Active() ? Variant::Null()
                      : FAssignField        ? FAssignField->Value()
                      : FKeyField           ? FKeyField->Value()
                                            : Variant::Null();
      FDataLink->Field()->SetValue(value);
    }
  } catch (...) {
    FUpdating = false;
    throw;
  }
  FUpdating = false;
}

void TdxDBLookupTreeView::PreparePopupTree() {
  TCustomdxLookupTreeView::PreparePopupTree();
  // The tree is already bound when this runs, so the field's current value takes the selection
  // over from the last chosen key.
  if (TField* f = FDataLink->Field()) FTree->SelectNodeByKey(f->Value());
}

void TdxDBLookupTreeView::DropDown() {
  TCustomdxLookupTreeView::DropDown();
  // Marks the link as changed, so its UpdateRecord on leaving the box calls UpdateData; a
  // cancelled CloseUp withdraws the mark.
  FDataLink->Modified_();
}

void TdxDBLookupTreeView::CloseUp(bool Accept) {
  // Closing moves the focus and may write the field, and both can lead back here; the nested call
  // returns before it can reset the link.
  if (FInCloseUp) return;
  FInCloseUp = true;
  // A cancelled choice leaves the field as it was: the link forgets the
  // change it was told of at drop-down, so leaving the box writes nothing.
  if (!Accept) FDataLink->Reset();
  try {
    TCustomdxLookupTreeView::CloseUp(Accept);
  } catch (...) {
    // Lowered before the error goes on, or the list could not be closed again.
    FInCloseUp = false;
    throw;
  }
  FInCloseUp = false;
}

void TdxDBLookupTreeView::AcceptSelection() {
  TCustomdxLookupTreeView::AcceptSelection();
  UpdateData(nullptr);
  // The change notices of UpdateData were suppressed, so the text is refreshed once the field
  // holds its new value.
  DataChange(nullptr);
}

void TdxDBLookupTreeView::Dispatch(TMessage& Message) {
  if (Message.Msg == CM_GETDATALINK) {
    // Hands out the pointer only; the box keeps ownership of the link.
    Message.Result = reinterpret_cast<LRESULT>(FDataLink.get());
    return;
  }
  if (Message.Msg == CM_EXIT) {
    try {
      // Writes a pending change before the focus leaves. If that raises, the box takes the focus
      // back and the error goes on, so the inherited exit handling does not run.
      FDataLink->UpdateRecord();
    } catch (...) {
      SetFocus();
      throw;
    }
  }
  TCustomdxLookupTreeView::Dispatch(Message);
}
