// The on-screen preview of prepared reports: page layout, drawing at a zoom,
// scrolling, page moves, zoom modes and the text search.
#include "frxPreview.h"

#include <windows.h>
#include <commctrl.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstddef>

#include "Dialogs.h"
#include "Forms.h"
#include "Graphics.h"
#include "SysUtils.h"
#include "Utf8.h"
#include "frxDMPClass.h"
#include "frxGraphicUtils.h"
#include "frxPreviewPages.h"
#include "frxRes.h"
#include "frxUtils.h"

TOVANI_IMPLEMENT_CLASS_FACTORY(TfrxPreviewWorkspace, TfrxScrollWin)
TOVANI_IMPLEMENT_CLASS_FACTORY(TfrxPreview, TfrxCustomPreview)

namespace {
constexpr Integer kDefaultPageWidth = 794;
constexpr Integer kDefaultPageHeight = 1123;
// Both steps are shared by the scroll bars of the workspace and by HandleKey, so the keys and the
// bars move the pages by the same amounts.
constexpr Integer kLargeChange = 300;
constexpr Integer kSmallChange = 8;
// Posted by the preview to itself when the outline was clicked: the tree
// tells of the click before it selects the node.
constexpr UINT kOutlineClicked = WM_APP + 0x3F1;

// Milliseconds of a steady clock: the system tick count moves in steps too
// coarse for the few milliseconds a page or a double click takes.
DWORD TickMs() {
  using namespace std::chrono;
  // The cast keeps the low 32 bits, so the value wraps about every 49.7 days. Callers only
  // subtract two readings as unsigned numbers, which stays right across one wrap.
  return DWORD(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}
}  // namespace

// ---------------------------------------------------------------------------
// TfrxPageList

void TfrxPageList::AppendPage(Integer Width, Integer Height, Extended Zoom) {
  // Sizes are stored already scaled, so a change of zoom means clearing the list and adding every
  // page again. At zoom 0.1 a page of 794 by 1123 is kept as 79 by 112.
  TfrxPageItem item;
  item.Width = Integer(std::nearbyint(Width * Zoom));
  item.Height = Integer(std::nearbyint(Height * Zoom));
  FItems.push_back(item);
}

// Fills rows from left to right and centres each one. With Width 1000 and pages 397 wide, two fit
// (407 + 397 = 804) and a third does not (814 + 397 = 1211). The row is then moved by (1000 - 814
// + 10) / 2 + 10 = 108, which puts the pages at 108 and 515.
void TfrxPageList::ArrangePages(Integer Width) {
  FMaxWidth = 0;
  Integer top = 10;
  size_t i = 0;
  while (i < FItems.size()) {
    const size_t first = i;
    Integer rowWidth = 0, rowHeight = 0;
    // The first page of a row is taken whatever its width. Without that exception a page wider
    // than the window would never be placed and the outer loop would not end.
    while (i < FItems.size() && (i == first || rowWidth + FItems[i].Width <= Width)) {
      FItems[i].OffsetLeft = rowWidth;
      FItems[i].OffsetTop = top;
      rowWidth += FItems[i].Width + 10;
      rowHeight = std::max(rowHeight, FItems[i].Height);
      ++i;
    }
    FMaxWidth = std::max(FMaxWidth, rowWidth);
    Integer d = (Width - rowWidth + 10) / 2;
    // A row wider than the window starts at 10 instead of at a negative offset, where scrolling
    // could not reach it.
    d = d < 0 ? 10 : d + 10;
    for (size_t j = first; j < i; ++j) FItems[j].OffsetLeft += d;
    top += rowHeight + 10;
  }
}

// Works in two ways. With X = 0 only the height counts, and a page is already chosen when its top
// is within a fifth of its height below Y: a page 562 high at top 582 is chosen from Y = 470 on.
// With another X the page containing the point is preferred. The result is -1 for an empty list or
// a point above the first page.
Integer TfrxPageList::PageAtPoint(Integer Y, Integer X) const {
  const Integer n = Count();
  if (n == 0) return -1;
  // The last page whose top (less the lead) is at or above Y.
  Integer lo = 0, hi = n - 1, found = -1;
  while (lo <= hi) {
    const Integer mid = (lo + hi) / 2;
    const TfrxPageItem& p = FItems[size_t(mid)];
    const Integer lead = X == 0 ? Integer(std::nearbyint(p.Height / 5.0)) : 0;
    if (p.OffsetTop <= Y + lead) {
      found = mid;
      lo = mid + 1;
    } else {
      hi = mid - 1;
    }
  }
  // Pages of one row share their top, so the search by height ends on the last of them. The
  // neighbours on both sides are tested to find the one really under X; a point in a gap keeps the
  // result of the search by height.
  if (X != 0) {
    for (Integer i = std::max(0, found - 20); i <= std::min(n - 1, found + 20); ++i) {
      const TfrxPageItem& p = FItems[size_t(i)];
      if (X >= p.OffsetLeft && X < p.OffsetLeft + p.Width && Y >= p.OffsetTop && Y < p.OffsetTop + p.Height)
        return i;
    }
  }
  return found;
}

TRect TfrxPageList::PageRect(Integer Index, Integer ClientWidth, bool RTL, Extended Zoom) const {
  if (Index >= 0 && Index < Count()) {
    const TfrxPageItem& p = FItems[size_t(Index)];
    // Layout is stored from left to right only; a right-to-left preview mirrors it here, so the
    // stored offsets never depend on the reading direction.
    const Integer left = RTL ? ClientWidth - p.Width - p.OffsetLeft : p.OffsetLeft;
    return TRect(left, p.OffsetTop, left + p.Width, p.OffsetTop + p.Height);
  }
  // An index outside the list still gives a usable rectangle of a default page, so callers can ask
  // for page 0 or for a page of an empty list without a check of their own.
  const Integer w = Integer(std::nearbyint(kDefaultPageWidth * Zoom));
  const Integer h = Integer(std::nearbyint(kDefaultPageHeight * Zoom));
  const Integer top = Integer(std::nearbyint(10 * Zoom));
  Integer left = (ClientWidth - w) / 2;
  if (left < 0) left = 10;
  return TRect(left, top, left + w, top + h);
}

TPoint TfrxPageList::ContentSize() const {
  if (FItems.empty()) return TPoint(0, 0);
  const TfrxPageItem& last = FItems.back();
  return TPoint(FMaxWidth, last.OffsetTop + last.Height);
}

TfrxSearchState& frxSearchState() {
  // One state serves every preview in the process, since the metafile callback reads it from here
  // and not from its parameter. A search started in one preview replaces the text and the match of
  // another.
  static TfrxSearchState state;
  return state;
}

// ---------------------------------------------------------------------------
// TfrxPreviewWorkspace

TfrxPreviewWorkspace::TfrxPreviewWorkspace(TComponent* AOwner) : TfrxScrollWin(AOwner) {
  FControlStyle.Include(csDoubleClicks);
  SetBorderStyle(bsNone);
  SetBounds(0, 0, 100, 100);
  SetLargeChange(kLargeChange);
  SetSmallChange(kSmallChange);
  SetCursor(DefaultCursor);
}

// The preview's pages when the workspace is one of a preview's: a report
// that goes detaches its pages from the preview, and with them from here.
TfrxCustomPreviewPages* TfrxPreviewWorkspace::Pages() const { return Preview ? Preview->PreviewPages : PreviewPages; }

TfrxPreviewWorkspace::~TfrxPreviewWorkspace() {
  // The workspace owns the recorded page that SearchNext keeps between searches.
  if (FMetafile) DeleteEnhMetaFile(FMetafile);
}

void TfrxPreviewWorkspace::AddPageSize(Integer Width, Integer Height) { FPageList.AppendPage(Width, Height, Zoom); }

void TfrxPreviewWorkspace::ArrangePages(Integer Width) { FPageList.ArrangePages(Width); }

void TfrxPreviewWorkspace::ArrangeForClient() {
  // The width of a scroll bar is taken off the outer width whether or not the bar is showing, so
  // its appearance cannot change how many pages fit in a row. UpdatePages subtracts the same
  // amounts for the page-width zoom.
  ArrangePages(Width() - GetSystemMetrics(SM_CXVSCROLL) - 26);
}

void TfrxPreviewWorkspace::ClearPages() {
  FPageList.Clear();
  // The recording was made from the old pages and would give matches for text that is gone.
  // Setting the page to -1 makes the next search record afresh.
  if (FMetafile) DeleteEnhMetaFile(FMetafile);
  FMetafile = nullptr;
  FMetafilePage = -1;
}

void TfrxPreviewWorkspace::UpdateScrollBars() {
  const TPoint size = FPageList.ContentSize();
  SetHorzRange(size.X + 10);
  SetVertRange(size.Y + 10);
}

void TfrxPreviewWorkspace::Resize() {
  inherited::Resize();
  SetHorzPage(ClientWidth());
  SetVertPage(ClientHeight());
}

// FOffset keeps the position the window was last drawn at. Going from 100 to 130 gives dx = -30,
// so the picture moves 30 pixels left and only the uncovered strip needs painting. FOffset changes
// first because that painting already uses it.
void TfrxPreviewWorkspace::OnHScrollChange() {
  const Integer dx = FOffset.X - HorzPosition();
  FOffset.X = HorzPosition();
  if (dx && HandleAllocated()) ScrollWindow(Handle(), dx, 0, nullptr, nullptr);
}

void TfrxPreviewWorkspace::OnVScrollChange() {
  const Integer dy = FOffset.Y - VertPosition();
  FOffset.Y = VertPosition();
  if (dy && HandleAllocated()) ScrollWindow(Handle(), 0, dy, nullptr, nullptr);
  // The page at the top becomes current, without scrolling back to it.
  if (!IsThumbnail && Preview && !Preview->FScrollingToPage)
    MakePageCurrent(FPageList.PageAtPoint(FOffset.Y, 0) + 1);
}

// Used when the page was chosen by scrolling or clicking in this very window. DisableUpdate makes
// ScrollToPage do nothing here while the preview's other window still follows, and it is cleared
// on an exception too, or this window would stop following page changes.
void TfrxPreviewWorkspace::MakePageCurrent(Integer PageNo_) {
  if (!Preview) return;
  DisableUpdate = true;
  try {
    Preview->SetPageNo(PageNo_);
  } catch (...) {
    DisableUpdate = false;
    throw;
  }
  DisableUpdate = false;
}

void TfrxPreviewWorkspace::ScrollToPage(Integer PageNo_) {
  if (DisableUpdate) return;
  // Ten pixels above the page stay in view, the gap that ArrangePages leaves; for the first page
  // this gives position 0.
  SetVertPosition(FPageList.PageRect(PageNo_ - 1, ClientWidth(), RTL, Zoom).Top - 10);
}

void TfrxPreviewWorkspace::ScrollToPosition(Integer PageNo_, Extended Position) {
  Integer offset = 0;
  // Position counts unscaled pixels from below the top margin, so the margin is converted from
  // millimetres and added. At 96 dots per inch a margin of 10 mm is 37.8 pixels; with Position 100
  // and zoom 0.5 the offset is 69. Position 0 means the edge of the paper, so the margin is left
  // out.
  if (Position != 0 && Pages()) {
    if (auto* page = dynamic_cast<TfrxReportPage*>(Pages()->GetPage(PageNo_ - 1))) {
      HDC dc = GetDC(nullptr);
      const Extended pxPerMm = GetDeviceCaps(dc, LOGPIXELSY) / 25.4;
      ReleaseDC(nullptr, dc);
      offset = Integer(std::nearbyint((page->TopMargin * pxPerMm + Position) * Zoom));
    }
  }
  SetVertPosition(FPageList.PageRect(PageNo_ - 1, ClientWidth(), RTL, Zoom).Top + offset - 10);
}

TRect TfrxPreviewWorkspace::PageRectOnScreen(Integer Index) {
  TRect r = FPageList.PageRect(Index, ClientWidth(), RTL, Zoom);
  OffsetRect(r, -FOffset.X, -FOffset.Y);
  return r;
}

// Undoes both the scrolling and the mirroring of PageRect, so the result can be compared with the
// stored offsets. Any change to the right-to-left formula there needs its counterpart here.
TPoint TfrxPreviewWorkspace::ContentPoint(Integer X, Integer Y) {
  const Integer cx = RTL ? ClientWidth() - FOffset.X - X : X + FOffset.X;
  return TPoint(cx, Y + FOffset.Y);
}

Integer TfrxPreviewWorkspace::PageAtClientPoint(Integer X, Integer Y) {
  const TPoint c = ContentPoint(X, Y);
  // x = 0 asks for the page by its top only; a point at the very left edge
  // still looks for the page containing it.
  return FPageList.PageAtPoint(c.Y, c.X == 0 ? 1 : c.X);
}

void TfrxPreviewWorkspace::MouseDown(TMouseButton Button, TShiftState Shift, Integer X, Integer Y) {
  inherited::MouseDown(Button, Shift, X, Y);
  if (Button != mbLeft || FPageList.Count() == 0 || Locked) return;
  FLastPoint = TPoint(X, Y);
  FMouseDown = true;
}

// Either drags the pages or tells the object under the mouse about the move. Thumbnails do
// neither.
void TfrxPreviewWorkspace::MouseMove(TShiftState Shift, Integer X, Integer Y) {
  inherited::MouseMove(Shift, X, Y);
  if (FPageList.Count() == 0 || Locked || IsThumbnail) return;
  if (FMouseDown) {
    // Dragging moves the pages with the mouse.
    SetHorzPosition(HorzPosition() - (X - FLastPoint.X));
    SetVertPosition(VertPosition() - (Y - FLastPoint.Y));
    // The start point moves along with the mouse, so each move scrolls only by the distance since
    // the one before.
    FLastPoint = TPoint(X, Y);
    return;
  }
  if (!Pages()) return;
  const Integer page = PageAtClientPoint(X, Y);
  const TRect r = PageRectOnScreen(page);
  TfrxPreviewPages::THoverInfo info;
  info.Cursor = DefaultCursor;
  // Only this class of pages reports a cursor and a hint; with other pages info keeps the default
  // cursor and an empty hint.
  if (auto* pages = dynamic_cast<TfrxPreviewPages*>(Pages()))
    pages->MouseOverObject(page, X, Y, Integer(mbLeft), 0, false, false, Zoom, r.Left, r.Top, info);
  else
    Pages()->MouseOverObject(page, X, Y, Integer(mbLeft), 0, false, false, Zoom, r.Left, r.Top);
  SetCursor(info.Cursor);
  // The hint of the object under the mouse becomes the preview's hint.
  if (Preview && Preview->UseReportHints) {
    if (!info.Hint.empty()) {
      // A hint may hold a short and a long text divided by a bar, and only the short one is shown:
      // "Open|Opens the page" gives "Open".
      const size_t bar = info.Hint.find('|');
      Preview->SetHint(bar == String::npos ? info.Hint : info.Hint.substr(0, bar));
      Preview->SetShowHint(true);
    } else if (info.HintsOff) {
      Preview->SetShowHint(false);
    }
  }
}

void TfrxPreviewWorkspace::MouseUp(TMouseButton Button, TShiftState Shift, Integer X, Integer Y) {
  inherited::MouseUp(Button, Shift, X, Y);
  // The preview's own click event comes before the checks below, so it is raised for a locked or
  // empty preview as well.
  if (!IsThumbnail && Preview && Preview->OnClick) Preview->OnClick(Preview);
  if (FPageList.Count() == 0 || Locked) return;
  FMouseDown = false;
  const Integer page = PageAtClientPoint(X, Y);
  // In the thumbnails this is the whole effect of a click: the page becomes current and the main
  // window scrolls to it. In the main window the click goes on to the objects of the page.
  MakePageCurrent(page + 1);
  if (IsThumbnail || Button == mbRight || !Pages()) return;
  const TRect r = PageRectOnScreen(page);
  const DWORD now = TickMs();
  bool click = true;
  // With a double-click time of 500 ms and clicks at 1000, 1200 and 1300, the first is a click,
  // the second a double click, and the third a click again because FLastClick was set back to 0.
  if (now - FLastClick > GetDoubleClickTime()) {
    FLastClick = now;
  } else {
    // A second click within the double-click time; a third one is a click again.
    FLastClick = 0;
    click = false;
  }
  Pages()->MouseOverObject(page, X, Y, Integer(Button), Integer(Shift.Mask()), click, !click, Zoom, r.Left,
                                r.Top);
}

void TfrxPreviewWorkspace::DblClick() {
  inherited::DblClick();
  if (!IsThumbnail && Preview && Preview->OnDblClick) Preview->OnDblClick(Preview);
}

void TfrxPreviewWorkspace::Paint() { DrawPages(false); }

void TfrxPreviewWorkspace::DrawPages(bool FramesOnly) {
  if (!HandleAllocated() || !Visible()) return;
  DrawPagesOn(Canvas(), ClientWidth(), ClientHeight(), FramesOnly);
}

// Paints in three steps: the background around the pages, the frame of the current page, then the
// pages. FramesOnly stops after the frame, which lets SetPageNo move the frame without drawing any
// page.
void TfrxPreviewWorkspace::DrawPagesOn(TCanvas* Canvas, Integer ClientW, Integer ClientH, bool FramesOnly) {
  HDC dc = Canvas->Handle();
  auto fillBack = [&]() {
    HBRUSH b = CreateSolidBrush(ColorToRGB(BackColor));
    RECT rc{0, 0, ClientW, ClientH};
    FillRect(dc, &rc, b);
    DeleteObject(b);
  };
  // Pages may be changing while the preview is locked, so nothing is asked of them and only the
  // background is painted.
  if (Locked || FPageList.Count() == 0 || !Pages()) {
    fillBack();
    return;
  }
  const Integer first = FPageList.PageAtPoint(FOffset.Y, 0);
  // Only 40 pages on each side of the topmost one are considered, so painting a report of
  // thousands of pages costs no more than painting a short one.
  const Integer from = std::max(0, first - 40), to = std::min(FPageList.Count() - 1, first + 40);
  auto visible = [&](const TRect& r) {
    RECT rc{r.Left, r.Top, r.Right, r.Bottom};
    return r.Top < ClientH && r.Bottom > 0 && RectVisible(dc, &rc);
  };
  // Only the background between the pages is painted, so pages never flash.
  HRGN saved = CreateRectRgn(0, 0, 0, 0);
  // GetClipRgn gives 1 only when a clip region was set. Otherwise the clip must be removed with a
  // null region, as selecting the empty saved one would hide all later drawing.
  const bool hadClip = GetClipRgn(dc, saved) == 1;
  for (Integer i = from; i <= to; ++i) {
    const TRect r = PageRectOnScreen(i);
    // Taking the pages out of the clip must come before the fill. This also paints over a former
    // frame, which lies outside its page.
    if (visible(r)) ExcludeClipRect(dc, r.Left, r.Top, r.Right, r.Bottom);
  }
  fillBack();
  SelectClipRgn(dc, hadClip ? saved : nullptr);
  DeleteObject(saved);
  // The frame around the current page, one pixel outside it.
  {
    const TRect r = PageRectOnScreen(PageNo - 1);
    HPEN pen = CreatePen(PS_SOLID, 2, ColorToRGB(ActiveFrameColor));
    HGDIOBJ old = SelectObject(dc, pen);
    POINT pts[5] = {{r.Left - 1, r.Top - 1}, {r.Right + 1, r.Top - 1}, {r.Right + 1, r.Bottom + 1},
                    {r.Left - 1, r.Bottom + 1}, {r.Left - 1, r.Top - 2}};
    Polyline(dc, pts, 5);
    SelectObject(dc, old);
    DeleteObject(pen);
  }
  if (FramesOnly) return;
  for (Integer i = from; i <= to; ++i) {
    TRect r = PageRectOnScreen(i);
    r.Bottom += 1;
    if (visible(r)) PaintPage(Canvas, i, r);
  }
}

// The order matters: white paper with its border, the objects, the number of a thumbnail, and last
// the search match, which inverts what is already there. R.Bottom arrives one larger than the
// page, hence the subtraction below.
void TfrxPreviewWorkspace::PaintPage(TCanvas* Canvas, Integer Index, const TRect& R) {
  HDC dc = Canvas->Handle();
  {
    HPEN pen = CreatePen(PS_SOLID, 1, ColorToRGB(FrameColor));
    HGDIOBJ oldPen = SelectObject(dc, pen);
    HGDIOBJ oldBrush = SelectObject(dc, GetStockObject(WHITE_BRUSH));
    Rectangle(dc, R.Left, R.Top, R.Right, R.Bottom - 1);
    SelectObject(dc, oldBrush);
    SelectObject(dc, oldPen);
    DeleteObject(pen);
  }
  Pages()->DrawPage(Index, Canvas, Zoom, Zoom, R.Left, R.Top);
  if (IsThumbnail) {
    const String text = " " + IntToStr(Index + 1) + " ";
    const std::u16string w = Utf8ToUtf16(text);
    // The number is sized for the screen and not for the zoom, which would make it unreadable at
    // 0.1. Eight points at 96 dots per inch are 11 pixels.
    HFONT font = CreateFontW(-MulDiv(8, GetDeviceCaps(dc, LOGPIXELSY), 72), 0, 0, 0, FW_NORMAL, 0, 0, 0,
                             DEFAULT_CHARSET, 0, 0, 0, 0, L"Arial");
    HGDIOBJ old = SelectObject(dc, font);
    SetTextColor(dc, RGB(255, 255, 255));
    SetBkColor(dc, ColorToRGB(BackColor));
    SetBkMode(dc, OPAQUE);
    ExtTextOutW(dc, R.Left + 1, R.Top + 1, ETO_OPAQUE, nullptr, reinterpret_cast<const WCHAR*>(w.c_str()),
                UINT(w.size()), nullptr);
    SelectObject(dc, old);
    DeleteObject(font);
  }
  TfrxSearchState& s = frxSearchState();
  // The match was measured on a page recorded at zoom 1, so it is scaled and moved to the page's
  // place. Left 100 at zoom 1.5 on a page starting at 20 becomes 169, with the extra pixel at the
  // side.
  if (s.Found && LastFoundPage == Index) {
    // The match is shown inverted.
    const Integer l = Integer(std::nearbyint(s.FoundRect.Left * Zoom)) + R.Left - 1;
    const Integer rr = Integer(std::nearbyint(s.FoundRect.Right * Zoom)) + R.Left + 1;
    const Integer t = Integer(std::nearbyint(s.FoundRect.Top * Zoom)) + R.Top;
    const Integer b = Integer(std::nearbyint(s.FoundRect.Bottom * Zoom)) + R.Top;
    HPEN pen = CreatePen(PS_SOLID, 1, RGB(255, 255, 255));
    HGDIOBJ old = SelectObject(dc, pen);
    // XOR with white flips every colour bit, so black text on white turns white on black.
    // Inverting twice would restore the original, but each painting draws the page anew before
    // this step.
    const int rop = SetROP2(dc, R2_XORPEN);
    for (Integer y = t; y < b; ++y) {
      MoveToEx(dc, l, y, nullptr);
      LineTo(dc, rr, y);
    }
    SetROP2(dc, rop);
    SelectObject(dc, old);
    DeleteObject(pen);
  }
}

namespace {
// Looks at one metafile record for the search text.
int CALLBACK frxSearchTextRecord(HDC, HANDLETABLE*, const ENHMETARECORD* Rec, int, LPARAM) {
  TfrxSearchState& s = frxSearchState();
  // Every record is counted, not only text, so a number names the same record each time the same
  // recording is read. SearchNext relies on this to continue after the last match.
  const Integer no = s.RecordNo++;
  if (Rec->iType == EMR_GDICOMMENT) {
    // The characters of a text the next record draws by glyph numbers.
    const auto* c = reinterpret_cast<const EMRGDICOMMENT*>(Rec);
    const size_t head = offsetof(EMRGDICOMMENT, Data);
    // The size is compared before the subtraction, because an unsigned difference would wrap to a
    // huge number for a record shorter than its header.
    if (Rec->nSize >= head && c->cbData <= Rec->nSize - head) frxGlyphTextOfComment(c->Data, c->cbData, s.GlyphText);
    return 1;
  }
  if (Rec->iType != EMR_EXTTEXTOUTW && Rec->iType != EMR_EXTTEXTOUTA) return 1;
  const auto* t = reinterpret_cast<const EMREXTTEXTOUTW*>(Rec);
  std::u16string text;
  if (t->emrtext.fOptions & ETO_GLYPH_INDEX) {
    // Glyph numbers are no text: the comment before them gave it.
    text.swap(s.GlyphText);
  } else {
    const DWORD chars = t->emrtext.nChars;
    const DWORD offset = t->emrtext.offString;
    // A damaged record whose text lies outside it is passed over.
    if (offset > Rec->nSize || chars > (Rec->nSize - offset) / 2) return 1;
    const auto* p = reinterpret_cast<const char16_t*>(reinterpret_cast<const BYTE*>(Rec) + offset);
    text.assign(p, p + chars);
  }
  // A comment serves only the text record after it; left in place, its characters could be taken
  // for those of a later text.
  s.GlyphText.clear();
  std::u16string what = Utf8ToUtf16(s.Text);
  if (what.empty()) return 1;
  if (!s.CaseSensitive) {
    // Case is folded by whole characters: a letter beyond the basic plane
    // is two UTF-16 units, which no unit-by-unit folding changes.
    text = Utf8ToUtf16(AnsiUpperCase(Utf16ToUtf8(text)));
    what = Utf8ToUtf16(AnsiUpperCase(s.Text));
  }
  // The text must lie within a single record, so words drawn in separate pieces are not joined. A
  // record holding the text twice counts as one match, because the whole record is marked and the
  // next search starts after it.
  if (text.find(what) != std::u16string::npos && no > s.LastFoundRecord) {
    // The bounds of a record include their last pixel while a TRect ends one past it, so right and
    // bottom grow by one.
    s.FoundRect = TRect(t->rclBounds.left, t->rclBounds.top, t->rclBounds.right + 1, t->rclBounds.bottom + 1);
    s.LastFoundRecord = no;
    s.Found = true;
    // Zero ends the enumeration, so the first match after the last one found stays in the state.
    return 0;
  }
  return 1;
}
}  // namespace

// Continues from LastFoundPage and LastFoundRecord, which Find sets and each match moves on. A
// page is searched by recording its drawing into a metafile and reading the text records back. The
// recording is kept, so several matches on one page need only one drawing.
void TfrxPreviewWorkspace::SearchNext() {
  TfrxSearchState& s = frxSearchState();
  s.Found = false;
  if (!Pages()) return;
  const Integer count = Pages()->GetPageCount();
  while (LastFoundPage >= 0 && LastFoundPage < count) {
    if (!FMetafile || FMetafilePage != LastFoundPage) {
      if (FMetafile) DeleteEnhMetaFile(FMetafile);
      FMetafile = nullptr;
      HDC ref = GetDC(nullptr);
      HDC mdc = CreateEnhMetaFileW(ref, nullptr, nullptr, nullptr);
      ReleaseDC(nullptr, ref);
      if (!mdc) return;
      {
        TCanvas canvas;
        canvas.SetHandle(mdc);
        try {
          Pages()->DrawPage(LastFoundPage, &canvas, 1, 1, 0, 0);
        } catch (...) {
          // The canvas lets go of the handle before the metafile is closed, since closing ends the
          // device context. The unfinished recording is closed and deleted here, so an exception
          // leaves no handle behind.
          canvas.SetHandle(nullptr);
          DeleteEnhMetaFile(CloseEnhMetaFile(mdc));
          throw;
        }
        canvas.SetHandle(nullptr);
      }
      FMetafile = CloseEnhMetaFile(mdc);
      FMetafilePage = LastFoundPage;
    }
    s.RecordNo = 0;
    s.GlyphText.clear();
    EnumEnhMetaFile(nullptr, FMetafile, frxSearchTextRecord, nullptr, nullptr);
    if (s.Found) break;
    // A new page is searched from its first record. When no page is left LastFoundPage equals the
    // page count, so further calls find nothing until Find sets a new start.
    s.LastFoundRecord = -1;
    ++LastFoundPage;
  }
  if (!s.Found) return;
  const TRect page = FPageList.PageRect(LastFoundPage, ClientWidth(), RTL, Zoom);
  const Integer top = Integer(std::nearbyint(s.FoundRect.Top * Zoom));
  const Integer bottom = Integer(std::nearbyint(s.FoundRect.Bottom * Zoom));
  const Integer left = Integer(std::nearbyint(s.FoundRect.Left * Zoom));
  const Integer right = Integer(std::nearbyint(s.FoundRect.Right * Zoom));
  // The window scrolls only if the match is not wholly in view, and then leaves 20 pixels below
  // it. A match ending at 2000 in a window 600 high gives position 1420, so the view ends at 2020.
  if (page.Top + top < VertPosition() || page.Top + bottom > VertPosition() + ClientHeight())
    SetVertPosition(page.Top + bottom - ClientHeight() + 20);
  if (page.Left + left < HorzPosition() || page.Left + right > HorzPosition() + ClientWidth())
    SetHorzPosition(page.Left + right - ClientWidth() + 20);
  Invalidate();
}

// ---------------------------------------------------------------------------
// TfrxPreview

TOVANI_PUBLISHED(TfrxPreview) {
  Property("ActiveFrameColor", &TfrxPreview::ActiveFrameColor, &TfrxPreview::SetActiveFrameColor)
      .Default(TColor(8405024));
  Property("BackColor", &TfrxPreview::BackColor, &TfrxPreview::SetBackColor).Default(TColor(8421504));
  Property("BevelEdges", &TfrxPreview::BevelEdges, &TfrxPreview::SetBevelEdges)
      .Default(TBevelEdges{beLeft, beTop, beRight, beBottom});
  Property("BevelInner", &TfrxPreview::BevelInner, &TfrxPreview::SetBevelInner).Default(bvRaised);
  Property("BevelOuter", &TfrxPreview::BevelOuter, &TfrxPreview::SetBevelOuter).Default(bvLowered);
  Property("BorderStyle", &TfrxPreview::BorderStyle, &TfrxPreview::SetBorderStyle).Default(bsSingle);
  Property("FrameColor", &TfrxPreview::FrameColor, &TfrxPreview::SetFrameColor).Default(TColor(0));
  Property("OutlineColor", &TfrxPreview::OutlineColor, &TfrxPreview::SetOutlineColor).Default(clWindow);
  Property("OutlineVisible", &TfrxPreview::OutlineVisible, &TfrxPreview::SetOutlineVisible);
  Property("OutlineWidth", &TfrxPreview::OutlineWidth, &TfrxPreview::SetOutlineWidth);
  Property("ThumbnailVisible", &TfrxPreview::ThumbnailVisible, &TfrxPreview::SetThumbnailVisible);
  Property("UseReportHints", &TfrxPreview::UseReportHints).Default(true);
}

TfrxPreview::TfrxPreview(TComponent* AOwner) : TfrxCustomPreview(AOwner) {
  SetBounds(0, 0, 100, 100);
  FControlStyle.Include(csOpaque);
  TfrxResources* res = frxGetResources();

  FOutlinePopup = new TPopupMenu(this);
  FOutlinePopup->SetImages(res->GetPreviewButtonImages());
  auto addItem = [&](Integer textId, Integer image, void (TfrxPreview::*action)()) {
    auto* item = new TMenuItem(FOutlinePopup);
    item->SetCaption(frxResourceTextById(textId));
    item->SetImageIndex(image);
    // The member pointer is captured by value, as the local names are gone by the time the item is
    // clicked.
    item->OnClick = [this, action](TObject*) { (this->*action)(); };
    FOutlinePopup->Items()->Add(item);
  };
  addItem(601, 13, &TfrxPreview::CollapseOutline);
  addItem(600, 14, &TfrxPreview::ExpandOutline);

  FOutline = new TTreeView(this);
  FOutline->SetParent(this);
  FOutline->SetAlign(alLeft);
  FOutline->SetHideSelection(false);
  FOutline->SetBorderStyle(bsNone);
  FOutline->SetBevelKind(bkFlat);
  FOutline->SetReadOnly(true);
  FOutline->OnClick = [this](TObject*) { OutlineClick(); };
  FOutline->SetPopupMenu(FOutlinePopup);
  FOutline->SetWidth(120);

  FThumbnail = new TfrxPreviewWorkspace(this);
  FThumbnail->SetParent(this);
  FThumbnail->SetAlign(alLeft);
  FThumbnail->SetVisible(false);
  FThumbnail->SetWidth(120);
  // A fixed zoom, set again by UpdatePages; the zoom of the preview applies to the main window
  // only.
  FThumbnail->Zoom = 0.1;
  FThumbnail->IsThumbnail = true;
  FThumbnail->Preview = this;

  FSplitter = new TSplitter(this);
  FSplitter->SetParent(this);
  FSplitter->SetAlign(alLeft);
  FSplitter->SetWidth(4);
  // Controls aligned to the same side are ordered by their left edge, so the splitter is placed
  // just past the strip it resizes.
  FSplitter->SetLeft(FOutline->Left() + FOutline->Width() + 1);
  FSplitter->OnMoved = [this](TObject*) { UpdatePages(); };

  FWorkspace = new TfrxPreviewWorkspace(this);
  FWorkspace->SetParent(this);
  FWorkspace->SetAlign(alClient);
  FWorkspace->Preview = this;

  FMessagePanel = new TPanel(this);
  FMessagePanel->SetParent(this);
  FMessagePanel->SetVisible(false);
  FMessagePanel->SetBounds(0, 0, 260, 75);
  FMessageLabel = new TLabel(FMessagePanel);
  FMessageLabel->SetParent(FMessagePanel);
  FMessageLabel->SetAutoSize(false);
  FMessageLabel->SetAlignment(taCenter);
  FMessageLabel->SetBounds(4, 20, 255, 20);
  FCancelB = new TButton(FMessagePanel);
  FCancelB->SetParent(FMessagePanel);
  FCancelB->SetVisible(false);
  FCancelB->SetBounds(92, 44, 75, 25);
  FCancelB->SetCaption(res->Get("clCancel"));
  FCancelB->OnClick = [this](TObject*) { CancelBuild(); };
}

TfrxPreview::~TfrxPreview() {
  // The report would otherwise keep a pointer to a deleted preview. It is left alone when it has
  // since been given another one.
  if (Report && Report->Preview() == this) Report->SetPreview(nullptr);
}

void TfrxPreview::CreateParams(TCreateParams& Params) {
  inherited::CreateParams(Params);
  if (FBorderStyle == bsSingle) {
    // With 3-D controls the single border is the client edge.
    if (Ctl3D())
      Params.ExStyle |= WS_EX_CLIENTEDGE;
    else
      Params.Style |= WS_BORDER;
  }
}

void TfrxPreview::Resize() {
  inherited::Resize();
  if (FZoomMode == zmWholePage || FZoomMode == zmPageWidth || FZoomMode == zmManyPages) UpdatePages();
}

void TfrxPreview::SetActiveFrameColor(TColor v) {
  FWorkspace->ActiveFrameColor = v;
  FWorkspace->Invalidate();
}

void TfrxPreview::SetBackColor(TColor v) {
  FWorkspace->BackColor = v;
  FWorkspace->Invalidate();
}

void TfrxPreview::SetFrameColor(TColor v) {
  FWorkspace->FrameColor = v;
  FWorkspace->Invalidate();
}

void TfrxPreview::SetBorderStyle(TBorderStyle v) {
  if (FBorderStyle == v) return;
  FBorderStyle = v;
  // The border is part of the window's creation styles, so a window that exists has to be made
  // again for the change to show.
  if (HandleAllocated()) RecreateWnd();
}

void TfrxPreview::SetOutlineColor(TColor v) {
  FOutlineColor = v;
  FOutline->SetColor(v);
}

bool TfrxPreview::OutlineVisible() const { return FOutline->Visible(); }
bool TfrxPreview::ThumbnailVisible() const { return FThumbnail->Visible(); }
Integer TfrxPreview::OutlineWidth() const { return FOutline->Width(); }

void TfrxPreview::SetOutlineWidth(Integer v) {
  FOutline->SetWidth(v);
  // The two strips share one width because they take each other's place; in the form designer only
  // the outline gets it.
  if (!ComponentState().Contains(csDesigning)) FThumbnail->SetWidth(v);
}

void TfrxPreview::ApplyPanelLayout(bool OutlineShown, bool ThumbsShown) {
  // The splitter stands right of whichever strip is shown.
  FSplitter->SetVisible(OutlineShown || ThumbsShown);
  if (OutlineShown) FSplitter->SetLeft(FOutline->Left() + FOutline->Width() + 1);
  if (ThumbsShown) FSplitter->SetLeft(FThumbnail->Left() + FThumbnail->Width() + 1);
}

// At most one strip is shown by these setters: showing the outline hides the thumbnails, and
// SetThumbnailVisible does the reverse. The pages are laid out again only after a real change, as
// that also resets the search.
void TfrxPreview::SetOutlineVisible(bool v) {
  const bool changed = FOutline->Visible() != v;
  FSplitter->SetVisible(v || FThumbnail->Visible());
  FOutline->SetVisible(v);
  if (v) FThumbnail->SetVisible(false);
  ApplyPanelLayout(v, FThumbnail->Visible());
  if (FHost) FHost->OutlineVisibleChanged(v);
  if (changed) UpdatePages();
}

void TfrxPreview::SetThumbnailVisible(bool v) {
  const bool changed = FThumbnail->Visible() != v;
  FSplitter->SetVisible(v || FOutline->Visible());
  FThumbnail->SetVisible(v);
  if (v) {
    FOutline->SetVisible(false);
    FThumbnail->SetHorzPosition(FThumbnail->HorzPosition());
    FThumbnail->SetVertPosition(FThumbnail->VertPosition());
  }
  ApplyPanelLayout(FOutline->Visible(), v);
  if (FHost) FHost->ThumbnailVisibleChanged(v);
  if (changed) UpdatePages();
}

// Takes over the pages and options of the report and starts at its first page. The options come
// before UpdatePages, which needs the zoom and the strip widths for the layout. If the options ask
// for both strips the thumbnails win, being set last.
void TfrxPreview::InitFromReport() {
  FWorkspace->PreviewPages = PreviewPages;
  FThumbnail->PreviewPages = PreviewPages;
  TfrxSearchState& s = frxSearchState();
  s.Found = false;
  s.LastFoundRecord = -1;
  FWorkspace->LastFoundPage = 0;
  FAllowFindNext = false;
  FWorkspace->SetDoubleBuffered(true);
  if (Report) {
    TfrxPreviewOptions* o = Report->PreviewOptions();
    SetOutlineWidth(o->OutlineWidth);
    SetOutlineVisible(o->OutlineVisible);
    SetThumbnailVisible(o->ThumbnailVisible);
    FWorkspace->RTL = o->RTLPreview;
    FThumbnail->RTL = o->RTLPreview;
    FZoomMode = o->ZoomMode;
    // The fields are set directly, since SetZoom would turn the mode to zmDefault and lay out the
    // pages too early.
    FZoom = o->Zoom;
  }
  // Page jumps of hyperlinks and anchors on the pages.
  if (auto* pages = dynamic_cast<TfrxPreviewPages*>(PreviewPages))
    pages->OnJump = [this](Integer Page, Integer Top) { ShowAtPosition(Page + 1, Top); };
  UpdatePages();
  UpdateOutline();
  GotoFirstPage();
}

// Stops layout, page drawing and mouse actions while the pages change. The lock is a plain flag
// and not a count, so the first Unlock ends it however often Lock was called.
void TfrxPreview::Lock() {
  FLocked = true;
  FWorkspace->Locked = true;
  FThumbnail->Locked = true;
  if (FHost) FHost->UpdateControls();
}

void TfrxPreview::Unlock() {
  HideStatusMessage();
  // The flag must fall before UpdatePages, which returns at once while the preview is locked.
  FLocked = false;
  FWorkspace->Locked = false;
  FThumbnail->Locked = false;
  UpdatePages();
  FWorkspace->Invalidate();
  FThumbnail->Invalidate();
  if (FHost) FHost->UpdateControls();
}

template <class F>
void TfrxPreview::WithLock(F&& Body) {
  // Body runs with the preview locked, and both ways out unlock it. An exception still reaches the
  // caller, after the layout has been brought up to date.
  Lock();
  try {
    Body();
  } catch (...) {
    Unlock();
    throw;
  }
  Unlock();
}

// Builds the report again while keeping the page and scroll position. FRefreshing makes the
// progress events skip their clearing and page-by-page display, so the user does not see the
// preview start over.
void TfrxPreview::RefreshReport() {
  if (!Report) return;
  const Integer hpos = FWorkspace->HorzPosition();
  const Integer vpos = FWorkspace->VertPosition();
  const Integer page = FPageNo;
  Lock();
  FRefreshing = true;
  try {
    Report->PrepareReport(true);
    // The lock is lifted in two parts. UpdatePages needs FLocked off, while the main window stays
    // locked until its old position is restored, so it is not painted at a wrong place.
    FLocked = false;
    FThumbnail->Locked = false;
    FPageNo = page > GetPageCount() ? 1 : page;
    FWorkspace->PageNo = FPageNo;
    FThumbnail->PageNo = FPageNo;
    UpdatePages();
    UpdateOutline();
  } catch (...) {
    // A failed build leaves nothing locked behind.
    FRefreshing = false;
    FLocked = false;
    FThumbnail->Locked = false;
    FWorkspace->Locked = false;
    throw;
  }
  FRefreshing = false;
  FWorkspace->SetHorzPosition(hpos);
  FWorkspace->SetVertPosition(vpos);
  FWorkspace->Locked = false;
  FWorkspace->Invalidate();
  FThumbnail->Invalidate();
  // The old position means nothing if the new report is too short for the old page, so the view
  // goes to the start.
  if (GetPageCount() < page) SetPageNo(1);
}

void TfrxPreview::ProgressStarted(TfrxReport*, TfrxProgressType, Integer) {
  if (FRefreshing) return;
  // Clearing has to come before FRunning is set, because ClearPages does nothing during a build.
  ClearPages();
  if (Report) Report->DrillState()->Clear();
  FRunning = true;
  if (FHost) FHost->UpdateControls();
}

void TfrxPreview::ProgressAdvanced(TfrxReport* AReport, TfrxProgressType, Integer Progress) {
  if (FRefreshing) {
    DoPageChanged();
    return;
  }
  TfrxReport* r = AReport ? AReport : Report;
  // A report may be built in more than one pass, and only the pages of the final pass are worth
  // laying out.
  const bool finalPass = r && r->Engine() && r->Engine()->FinalPass;
  if (finalPass && PreviewPages && Progress < 50) {
    // The first pages are shown as they arrive.
    const TfrxFloatRect size = PreviewPages->GetPageSize(Progress);
    FWorkspace->AddPageSize(Integer(size.Right), Integer(size.Bottom));
    FWorkspace->ArrangeForClient();
  }
  if (Progress == 0) {
    SetPageNo(1);
    if (finalPass) UpdatePages();
    if (FHost) FHost->SetCancelCaption(frxGetResources()->Get("clCancel"));
    FTick = TickMs();
  } else if (Progress == 1) {
    // How long the second page took decides how often later pages are announced.
    const DWORD ms = TickMs() - FTick;
    // Slow pages are announced more often. If the second page took 7 ms every 20th page is
    // reported, at 30 ms every 5th, and below 5 ms every 50th, so the display does not hold up a
    // fast build.
    FRefreshInterval = ms < 5 ? 50 : ms < 10 ? 20 : 5;
    SetPageNo(1);
    if (finalPass) UpdatePages();
  } else if (Progress % FRefreshInterval == 0) {
    DoPageChanged();
    if (finalPass) FWorkspace->UpdateScrollBars();
  }
  frxProcessMessages(Progress < 2);
}

void TfrxPreview::ProgressStopped(TfrxReport*, TfrxProgressType, Integer) {
  if (FRefreshing) return;
  // FRunning must be off before UpdatePages, which leaves the thumbnail list alone during a build.
  // This is where the thumbnails of the new pages are laid out.
  FRunning = false;
  DoPageChanged();
  FWorkspace->UpdateScrollBars();
  FThumbnail->UpdateScrollBars();
  UpdatePages();
  UpdateOutline();
  if (FHost) {
    FHost->SetCancelCaption(frxGetResources()->Get("clClose"));
    FHost->SetStatusText("", false);
    FHost->UpdateControls();
  }
}

void TfrxPreview::DoPageChanged() {
  if (OnPageChanged) OnPageChanged(this, FPageNo);
}

Integer TfrxPreview::GetPageCount() { return PreviewPages ? PreviewPages->GetPageCount() : 0; }

// Numbers start at 1 and are limited to the existing pages; with no pages the second limit gives
// 0. The page-changed event is raised even when the number stays the same.
void TfrxPreview::SetPageNo(Integer Value) {
  if (Value < 1) Value = 1;
  if (Value > GetPageCount()) Value = GetPageCount();
  const Integer old = FPageNo;
  FPageNo = Value;
  FWorkspace->PageNo = Value;
  FThumbnail->PageNo = Value;
  if (old != Value) {
    // Only the frames move: the old one is painted over, the new one drawn.
    FWorkspace->DrawPages(true);
    FThumbnail->DrawPages(true);
  }
  // Without this flag the scrolling below would itself choose a page. With pages 1 to 3 in one
  // row, going to page 2 would end on page 3, since the search by height gives the last page of a
  // row.
  FScrollingToPage = true;
  try {
    FWorkspace->ScrollToPage(Value);
    FThumbnail->ScrollToPage(Value);
  } catch (...) {
    FScrollingToPage = false;
    throw;
  }
  FScrollingToPage = false;
  DoPageChanged();
}

void TfrxPreview::ShowAtPosition(Integer PageN, Extended Position) {
  // The limits come in the other order than in SetPageNo, so an empty preview gives page 1. The
  // current page is not set here but follows from the scrolling.
  if (PageN > GetPageCount()) PageN = GetPageCount();
  if (PageN <= 0) PageN = 1;
  FWorkspace->ScrollToPosition(PageN, Position);
}

void TfrxPreview::SetZoom(Extended Value) {
  FZoom = Value < 0.25 ? 0.25 : Value;
  // A zoom given by number ends the fitted modes, or the next UpdatePages would replace it.
  FZoomMode = zmDefault;
  UpdatePages();
}

void TfrxPreview::SetZoomMode(TfrxZoomMode Value) {
  FZoomMode = Value;
  UpdatePages();
}

void TfrxPreview::WheelScroll(Integer Delta, bool Horizontal, bool ZoomKey) {
  if (Delta == 0) return;
  // Only the direction of the wheel counts, not how far it turned. Each message changes the zoom
  // by 0.1, down to 0.3, or scrolls by 20 pixels.
  const Integer sign = Delta > 0 ? 1 : -1;
  if (ZoomKey) {
    Extended z = FZoom + sign * 0.1;
    if (z < 0.3) z = 0.3;
    SetZoom(z);
  } else if (Horizontal) {
    FWorkspace->SetHorzPosition(FWorkspace->HorzPosition() - sign * 20);
  } else {
    FWorkspace->SetVertPosition(FWorkspace->VertPosition() - sign * 20);
  }
}

// Works out the zoom for the current mode and rebuilds both page lists from the sizes of all
// pages. It must run after a change of zoom, window width or pages. It also ends a running search,
// so FindNextText does nothing until Find is called again.
void TfrxPreview::UpdatePages() {
  if (FLocked || GetPageCount() == 0) return;
  FAllowFindNext = false;
  FWorkspace->ForgetSearchPage();
  const TfrxFloatRect size = PreviewPages->GetPageSize(std::max(0, FPageNo - 1));
  const Extended pw = size.Right, ph = size.Bottom;
  if (ph == 0) return;
  const Integer sb = GetSystemMetrics(SM_CXVSCROLL);
  // At least 1, because the sizes are divisors below and a window may have no client area yet.
  const Integer cw = std::max(1, ClientWidth()), ch = std::max(1, ClientHeight());
  bool showAt = false;
  switch (FZoomMode) {
    case zmWholePage:
      // The tighter direction decides. A page of 794 by 1123 in an area of 1000 by 700 gives 1.60
      // against 0.79, so the height rules; with the workspace also 700 high the zoom is (700 - 26)
      // / 1123, about 0.6.
      if (ph / ch >= pw / cw)
        FZoom = (FWorkspace->Height() - 26) / ph;
      else
        FZoom = (FWorkspace->Width() - sb - 26) / pw;
      showAt = true;
      break;
    case zmPageWidth:
      FZoom = (FWorkspace->Width() - sb - 26) / pw;
      break;
    default:
      break;
  }
  const bool thumbs = !FRunning;
  const bool buffered = FThumbnail->DoubleBuffered();
  // Buffering is switched on only while the thumbnails are rebuilt, and the former setting is put
  // back at the end.
  FThumbnail->SetDoubleBuffered(true);
  FWorkspace->Zoom = FZoom;
  FThumbnail->Zoom = 0.1;
  FWorkspace->ClearPages();
  if (thumbs) FThumbnail->ClearPages();
  for (Integer i = 0; i < GetPageCount(); ++i) {
    const TfrxFloatRect s = PreviewPages->GetPageSize(i);
    FWorkspace->AddPageSize(Integer(s.Right), Integer(s.Bottom));
    if (thumbs) FThumbnail->AddPageSize(Integer(s.Right), Integer(s.Bottom));
  }
  FWorkspace->ArrangeForClient();
  if (thumbs) FThumbnail->ArrangeForClient();
  FWorkspace->UpdateScrollBars();
  FThumbnail->UpdateScrollBars();
  FWorkspace->SetHorzPosition(FWorkspace->HorzPosition());
  FWorkspace->SetVertPosition(FWorkspace->VertPosition());
  // In whole-page mode the current page is brought to the top again, as the old scroll position
  // belongs to another zoom.
  if (showAt) ShowAtPosition(FPageNo, 0);
  if (!FRefreshing) {
    FWorkspace->Invalidate();
    FThumbnail->Invalidate();
  }
  FThumbnail->SetDoubleBuffered(buffered);
  if (FHost) FHost->UpdateZoom();
}

// The outline is read through a cursor: EnterItem goes down to the children of an item and LevelUp
// comes back. Each descent needs its return, or the next ReadItem would read from the wrong level.
// The depth check returns before moving the cursor, so the pairs stay matched.
void TfrxPreview::AddOutlineLevel(TfrxCustomOutline* Outline, TTreeNode* Parent) {
  // A damaged prepared file may nest its outline without end; a tree this
  // deep is not readable anyway.
  if (Parent && Parent->Level() >= 64) return;
  for (Integer i = 0; i < Outline->ItemCount(); ++i) {
    String text;
    Integer page = 0, top = 0;
    Outline->ReadItem(i, text, page, top);
    TTreeNode* node = FOutline->Items()->AddChild(Parent, text);
    // The image index carries the page number counted from 1 and the state index the height on the
    // page. OutlineClick reads the target from these two, so they must not be used for pictures.
    node->SetImageIndex(page + 1);
    node->SetSelectedIndex(page + 1);
    node->SetStateIndex(top);
    Outline->EnterItem(i);
    AddOutlineLevel(Outline, node);
    Outline->LevelUp();
  }
}

void TfrxPreview::UpdateOutline() {
  TTreeNodes* nodes = FOutline->Items();
  nodes->BeginUpdate();
  try {
    nodes->Clear();
    if (PreviewPages && PreviewPages->Outline()) {
      TfrxCustomOutline* outline = PreviewPages->Outline();
      // The cursor belongs to the shared outline, so it is put at the root before reading and left
      // there for the next user.
      outline->LevelRoot();
      AddOutlineLevel(outline, nullptr);
      outline->LevelRoot();
    }
    if (Report && Report->PreviewOptions()->OutlineExpand) FOutline->FullExpand();
    // Expanding can leave the tree scrolled down, so the first node is brought back to the top.
    if (TTreeNode* first = nodes->GetFirstNode()) FOutline->SetTopItem(first);
  } catch (...) {
    nodes->EndUpdate();
    throw;
  }
  nodes->EndUpdate();
}

void TfrxPreview::ExpandOutline() {
  FOutline->FullExpand();
  if (TTreeNode* first = FOutline->Items()->GetFirstNode()) FOutline->SetTopItem(first);
}

void TfrxPreview::CollapseOutline() { FOutline->FullCollapse(); }

void TfrxPreview::OutlineClick() {
  TTreeNode* node = FOutline->Selected();
  if (!node) return;
  ShowAtPosition(node->ImageIndex(), node->StateIndex());
  // The focus goes back to the preview, so the arrow keys scroll the pages and do not walk through
  // the tree.
  if (HandleAllocated() && IsWindowVisible(Handle()) && CanFocus()) SetFocus();
}

void TfrxPreview::ShowStatusMessage(const String& Text) {
  FMessagePanel->SetBounds((Width() - 260) / 2, (Height() - 75) / 3, 260, 75);
  FMessageLabel->SetCaption(Text);
  FMessagePanel->SetVisible(true);
  FMessagePanel->BringToFront();
  // Painted at once, because saving or loading follows directly and no paint message would be
  // handled until it is over.
  FMessagePanel->Repaint();
}

void TfrxPreview::HideStatusMessage() {
  FMessagePanel->SetVisible(false);
  FCancelB->SetVisible(false);
}

void TfrxPreview::SavePreparedWithDialog() {
  if (FRunning) return;
  TSaveDialog dlg(Application);
  dlg.SetOptions(dlg.Options() + ofNoChangeDir);
  dlg.SetFilter(frxGetResources()->Get("clFP3files") + " (*.fp3)|*.fp3");
  if (!dlg.Execute()) return;
  // The area the dialog covered is painted before the saving starts, as it would stay blank
  // meanwhile.
  FWorkspace->Repaint();
  // The extension is forced: a name typed as "sales.txt" is saved as "sales.fp3".
  SavePrepared(ChangeFileExt(dlg.FileName(), ".fp3"));
}

void TfrxPreview::SavePrepared(const String& FileName) {
  if (FRunning || !PreviewPages) return;
  WithLock([&] {
    ShowStatusMessage(frxGetResources()->Get("clSaving"));
    PreviewPages->SaveToFile(FileName);
  });
}

void TfrxPreview::LoadPreparedWithDialog() {
  if (FRunning) return;
  TOpenDialog dlg(nullptr);
  dlg.SetOptions(TOpenOptions{ofHideReadOnly, ofNoChangeDir});
  dlg.SetFilter(frxGetResources()->Get("clFP3files") + " (*.fp3)|*.fp3");
  if (!dlg.Execute()) return;
  FWorkspace->Repaint();
  LoadPrepared(dlg.FileName());
}

void TfrxPreview::LoadPrepared(const String& FileName) {
  if (FRunning || !PreviewPages) return;
  Lock();
  ShowStatusMessage(frxGetResources()->Get("clLoading"));
  // Runs after success and after failure alike, so a file that cannot be read leaves the preview
  // unlocked and showing what the pages now hold. The page is set before unlocking because
  // UpdatePages takes the zoom from the size of the current page.
  auto finish = [&] {
    SetPageNo(1);
    UpdateOutline();
    Unlock();
  };
  try {
    PreviewPages->LoadFromFile(FileName);
  } catch (...) {
    finish();
    throw;
  }
  finish();
}

// Copies the current page into a temporary report, frees its objects from bands and data, and
// opens it in the designer. The prepared pages change only if the designer reports an accepted
// edit.
void TfrxPreview::EditCurrentPage() {
  if (!PreviewPages || !Report) return;
  try {
    TfrxComponent* prepared = PreviewPages->GetPage(FPageNo - 1);
    if (!prepared) return;
    TfrxReport report;
    // The copy has to be of the same kind as the prepared page, so dot-matrix pages are told apart
    // first.
    TfrxReportPage* page = dynamic_cast<TfrxDMPPage*>(prepared) ? new TfrxDMPPage(&report)
                                                                 : new TfrxReportPage(&report);
    page->CopyFrom(prepared);
    // The page as it was printed, every object straight on the page.
    TList* all = page->AllObjects();
    std::vector<TfrxComponent*> objects;
    // The pointers are copied first, because the loop below changes the parents of the objects it
    // visits.
    for (Integer i = 0; i < all->Count(); ++i) objects.push_back(static_cast<TfrxComponent*>(all->Items(i)));
    std::vector<TfrxComponent*> bands;
    for (TfrxComponent* c : objects) {
      if (auto* v = dynamic_cast<TfrxView*>(c)) {
        // The text is already filled in, so its links to data are cut, and restrictions of the
        // template do not hinder the editing.
        v->DataField.clear();
        v->SetDataSet(nullptr);
        v->SetRestrictions({});
      }
      if (dynamic_cast<TfrxBand*>(c)) bands.push_back(c);
      if (c->Parent() != page && !dynamic_cast<TfrxBand*>(c)) {
        // The absolute place must be read while the object still hangs on its band. An object at
        // 20 in a band that starts at 10 reads 30, which becomes its left on the page.
        const Extended left = c->AbsLeft(), top = c->AbsTop();
        c->SetParent(page);
        c->SetLeft(left);
        c->SetTop(top);
        c->SetParentFont(false);
        if (auto* v = dynamic_cast<TfrxView*>(c))
          if (v->Align() == baBottom || v->Align() == baClient) v->SetAlign(baNone);
      }
    }
    // The bands go last: deleting one earlier would delete the objects still on it.
    for (TfrxComponent* b : bands) delete b;
    if (report.EditPreparedPageInDesigner()) {
      WithLock([&] { PreviewPages->ModifyPage(FPageNo - 1, static_cast<TfrxComponent*>(report.Pages(0))); });
    }
  } catch (...) {
    // Editing a page never disturbs the preview.
  }
}

void TfrxPreview::EditTemplate() {
  auto* pages = dynamic_cast<TfrxPreviewPages*>(PreviewPages);
  if (!pages) return;
  TfrxReport report;
  TList* list = report.Objects();
  // The source pages are only lent to the temporary report. The list must be emptied on every way
  // out, or the report's destructor would delete pages that the preview still uses.
  for (Integer i = 0; i < pages->SourcePageCount(); ++i) list->Add(pages->SourcePage(i));
  try {
    report.OpenDesigner();
  } catch (...) {
    list->Clear();
    throw;
  }
  // The source pages belong to the prepared pages, not to this report.
  list->Clear();
}

void TfrxPreview::ClearPages() {
  if (FRunning) return;
  // The unlocking inside cannot lay out an empty set of pages, since UpdatePages returns when
  // there are none. The lists and the scroll ranges are therefore cleared by hand below.
  if (PreviewPages) WithLock([&] { PreviewPages->Clear(); });
  FWorkspace->ClearPages();
  FThumbnail->ClearPages();
  UpdateOutline();
  SetPageNo(1);
  FWorkspace->SetHorzRange(0);
  FWorkspace->SetVertRange(0);
  if (FThumbnail->Visible()) {
    FThumbnail->SetHorzRange(0);
    FThumbnail->SetVertRange(0);
  }
}

void TfrxPreview::InsertEmptyPage() {
  if (FRunning || !PreviewPages || GetPageCount() == 0) return;
  PreviewPages->AddEmptyPage(FPageNo - 1);
  UpdatePages();
  SetPageNo(FPageNo);
}

void TfrxPreview::RemoveCurrentPage() {
  if (FRunning || !PreviewPages || GetPageCount() == 0) return;
  PreviewPages->DeletePage(FPageNo - 1);
  // The page after the removed one takes its place; past the end, the last page.
  if (FPageNo > GetPageCount()) FPageNo = std::max(1, GetPageCount());
  FWorkspace->PageNo = FPageNo;
  FThumbnail->PageNo = FPageNo;
  UpdatePages();
  DoPageChanged();
}

// Starts a new search from the first page or from the top of the current one. Record -1 stands
// before every record, so a match in record 0 counts too.
void TfrxPreview::Find(const String& Text, bool CaseSensitive, bool FromTop) {
  TfrxSearchState& s = frxSearchState();
  s.Text = Text;
  s.CaseSensitive = CaseSensitive;
  FWorkspace->LastFoundPage = FromTop ? 0 : FPageNo - 1;
  s.LastFoundRecord = -1;
  FWorkspace->SearchNext();
  FAllowFindNext = true;
}

void TfrxPreview::FindNextText() {
  if (FAllowFindNext) FWorkspace->SearchNext();
}

void TfrxPreview::CancelBuild() {
  // This only tells the report to stop. FRunning stays set until ProgressStopped, so saving,
  // loading and page changes remain refused until then.
  if (Report) Report->SetTerminated(true);
}

void TfrxPreview::CancelIfRunning() {
  if (FRunning) CancelBuild();
}

void TfrxPreview::HandleKey(Word Key, bool Ctrl) {
  // Without a report the set is empty, so F3 and the Ctrl shortcuts do nothing while scrolling and
  // page keys still work. A button left out of the options takes its shortcut with it.
  const TfrxPreviewButtons buttons = Report ? Report->PreviewOptions()->Buttons : TfrxPreviewButtons{};
  switch (Key) {
    case VK_UP: FWorkspace->SetVertPosition(FWorkspace->VertPosition() - kSmallChange); break;
    case VK_DOWN: FWorkspace->SetVertPosition(FWorkspace->VertPosition() + kSmallChange); break;
    case VK_LEFT: FWorkspace->SetHorzPosition(FWorkspace->HorzPosition() - kSmallChange); break;
    case VK_RIGHT: FWorkspace->SetHorzPosition(FWorkspace->HorzPosition() + kSmallChange); break;
    case VK_PRIOR:
      if (Ctrl)
        GotoPriorPage();
      else
        FWorkspace->SetVertPosition(FWorkspace->VertPosition() - kLargeChange);
      break;
    case VK_NEXT:
      if (Ctrl)
        GotoNextPage();
      else
        FWorkspace->SetVertPosition(FWorkspace->VertPosition() + kLargeChange);
      break;
    case VK_HOME: GotoFirstPage(); break;
    case VK_END: GotoLastPage(); break;
    case VK_F3:
      if (buttons.Contains(pbFind)) FindNextText();
      break;
    case 'P':
      if (Ctrl && buttons.Contains(pbPrint)) PrintPages();
      break;
    case 'S':
      if (Ctrl && buttons.Contains(pbSave)) SavePreparedWithDialog();
      break;
    case 'F':
      if (Ctrl && buttons.Contains(pbFind)) ShowFindDialog();
      break;
    case 'O':
      if (Ctrl && buttons.Contains(pbLoad)) LoadPreparedWithDialog();
      break;
    default:
      break;
  }
}

void TfrxPreview::Dispatch(TMessage& Message) {
  switch (Message.Msg) {
    case WM_NOTIFY: {
      // The click is recognised before the tree handles it but acted on through a posted message,
      // when the selection has changed. The handle is checked again because a click handler may
      // have closed the window.
      const auto* h = reinterpret_cast<const NMHDR*>(Message.LParam);
      const bool outlineClick = h && h->code == UINT(NM_CLICK) && FOutline->HandleAllocated() &&
                                h->hwndFrom == FOutline->Handle();
      inherited::Dispatch(Message);
      if (outlineClick && HandleAllocated()) PostMessageW(Handle(), kOutlineClicked, 0, 0);
      return;
    }
    case kOutlineClicked:
      OutlineClick();
      return;
    case WM_GETDLGCODE:
      // Asks a surrounding dialog to pass the arrow keys on, which it would otherwise use to move
      // the focus.
      Message.Result = DLGC_WANTARROWS;
      return;
    case WM_ERASEBKGND:
      // Claims the background as erased, so no blank area flashes before the painting.
      Message.Result = 1;
      return;
    case WM_MOUSEWHEEL:
      // The high word holds a signed distance, so it must go through short: 0xFF88 is -120, a turn
      // towards the user, and not 65416.
      WheelScroll(short(HIWORD(Message.WParam)), false, (LOWORD(Message.WParam) & MK_CONTROL) != 0);
      Message.Result = 0;
      return;
    default:
      break;
  }
  inherited::Dispatch(Message);
}

void TfrxPreview::KeyDown(Word& Key, TShiftState Shift) {
  inherited::KeyDown(Key, Shift);
  // Key is passed by reference, so a handler called above can set it to 0, which matches no case
  // in HandleKey, and so keep the preview from acting on it.
  HandleKey(Key, Shift.Contains(ssCtrl));
}
