// The grid style: how selected and highlighted cells are coloured, soft
// selection mixing a cell's colour with the highlight colour on true-colour
// displays, and whether the focus rectangle is drawn.
#include <algorithm>
#include <cmath>

#include "DBGridEh.h"
#include "Forms.h"

// Chooses background and font colours for highlighted grid cells from the selection, the focus and
// the number of colours the screen can show. A grid joins a style through SetStyle, which takes it
// off the old style's list and puts it on the new one's, so a grid's FStyle and the lists in
// FGridList have to agree. Each style reads the colour count when built and again when its hidden
// window hears a system colour change; both highlight methods then branch on that stored count.
TOVANI_IMPLEMENT_CLASS(TDBGridEhStyle, TPersistent)

namespace {
// Made at its first use; freed by the grid unit's finalization.
TDBGridEhStyle* GlobalGridStyle = nullptr;
}   // namespace

TDBGridEhStyle* GetGlobalGridStyle() {
  if (!GlobalGridStyle) {
    // Registers the finalization that later frees this style; repeated calls return at once until
    // that finalization has run.
    DBGridEhUnitStateMade();
    GlobalGridStyle = new TDBGridEhStyle;
  }
  return GlobalGridStyle;
}

void FreeGlobalGridStyle() {
  // (Its destructor, finding itself the global style, lets the grids that
  // still use it go without giving them another.)
  delete GlobalGridStyle;
  // Cleared only after the delete, because the destructor compares itself with this pointer. Null
  // lets a later call make a new style.
  GlobalGridStyle = nullptr;
}

namespace {

const wchar_t* StyleWindowClassName() { return reinterpret_cast<const wchar_t*>(u"TDBGridEhStyleUtilWindow"); }

}   // namespace

// The hidden window that hears the desktop's system messages for the style.
LRESULT CALLBACK TDBGridEhStyle::UtilityWindowProc(HWND Wnd, UINT Msg, WPARAM WParam, LPARAM LParam) {
  // Null before the constructor stores the pointer and after the destructor clears it; messages
  // then get default handling.
  auto* style = reinterpret_cast<TDBGridEhStyle*>(GetWindowLongPtrW(Wnd, GWLP_USERDATA));
  if (!style) return DefWindowProcW(Wnd, Msg, WParam, LParam);
  TMessage m{};
  m.Msg = Msg;
  m.WParam = WParam;
  m.LParam = LParam;
  try {
    style->UtilityWndProc(m);
  } catch (...) {
    // Never through the window procedure: the application shows it.
    if (Application) Application->HandleException(nullptr);
    return 0;
  }
  return m.Result;
}

TDBGridEhStyle::TDBGridEhStyle() {
  // Runs once per process and keeps the result. If registration fails, styles work without a
  // window and keep the colour count read at construction.
  static bool registered = [] {
    WNDCLASSW wc{};
    wc.lpfnWndProc = DefWindowProcW;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = reinterpret_cast<LPCWSTR>(StyleWindowClassName());
    return RegisterClassW(&wc) != 0;
  }();
  if (registered) {
    // A top-level window, though never shown, because WM_SYSCOLORCHANGE is sent to top-level
    // windows and a message-only one would miss it.
    FUtilityWindow = CreateWindowExW(WS_EX_TOOLWINDOW, reinterpret_cast<LPCWSTR>(StyleWindowClassName()), nullptr,
                                     WS_POPUP, 0, 0, 0, 0, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    if (FUtilityWindow) {
      SetWindowLongPtrW(FUtilityWindow, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
      SetWindowLongPtrW(FUtilityWindow, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&UtilityWindowProc));
    }
  }
  ColorDepthChanged();
}

void TDBGridEhStyle::UtilityWndProc(TMessage& Message) {
  if (Message.Msg == WM_SYSCOLORCHANGE) {
    ColorDepthChanged();
    Message.Result = 0;
    return;
  }
  Message.Result = DefWindowProcW(FUtilityWindow, Message.Msg, Message.WParam, Message.LParam);
}

TDBGridEhStyle::~TDBGridEhStyle() {
  if (FUtilityWindow && IsWindow(FUtilityWindow)) {
    // DestroyWindow sends messages of its own; with the pointer cleared they no longer reach a
    // style that is being destroyed.
    SetWindowLongPtrW(FUtilityWindow, GWLP_USERDATA, 0);
    DestroyWindow(FUtilityWindow);
  }
  FUtilityWindow = nullptr;
  // The grids fall back to the global style (none when this is it).
  while (!FGridList.empty()) {
    TCustomDBGridEh* g = FGridList.back();
    FGridList.pop_back();
    // Cleared first so that SetStyle doesn't call RemoveGrid on this dying style; its null
    // argument then selects the global one.
    g->FStyle = nullptr;
    if (this != GlobalGridStyle) g->SetStyle(nullptr);
  }
}

void TDBGridEhStyle::AddGrid(TCustomDBGridEh* Grid) {
  if (!HasGrid(Grid)) FGridList.push_back(Grid);
}

bool TDBGridEhStyle::HasGrid(TCustomDBGridEh* Grid) const {
  return std::find(FGridList.begin(), FGridList.end(), Grid) != FGridList.end();
}

void TDBGridEhStyle::RemoveGrid(TCustomDBGridEh* Grid) {
  FGridList.erase(std::remove(FGridList.begin(), FGridList.end(), Grid), FGridList.end());
}

void TDBGridEhStyle::ColorDepthChanged() {
  HDC dc = GetDC(nullptr);
  // NUMCOLORS gives -1 for displays deeper than 8 bits per pixel, which is the value the highlight
  // methods test for.
  FScreenColors = GetDeviceCaps(dc, NUMCOLORS);
  ReleaseDC(nullptr, dc);
}

// Each channel goes halfway to MixColor, then 60% of the way to 225; Contrast pushes it a quarter
// further from 122. Mixing 255 with 0 gives 127.5, then 186, and 202 with Contrast. The clamp
// matters at the top: 255 with 255 gives 237, then 265.75.
TColor TDBGridEhStyle::MixHighlightColor(TColor Color, TColor MixColor, bool Contrast) {
  COLORREF c = ColorToRGB(Color), g = ColorToRGB(MixColor);
  auto mix = [Contrast](double a, double b) {
    double m = a + (b - a) * 0.5;
    m = m + (225 - m) * 0.6;
    if (Contrast) m = m - (122 - m) * 0.25;
    double r = std::nearbyint(m);   // halves to the even neighbour
    return Integer(std::max(0.0, std::min(r, 255.0)));
  };
  return TColor(RGB(mix(GetRValue(c), GetRValue(g)), mix(GetGValue(c), GetGValue(g)), mix(GetBValue(c), GetBValue(g))));
}

// Returns true when the cell is painted as selected; Background and AFont change only then, but
// State can gain gdSelected even if the result is false.
bool TDBGridEhStyle::HighlightDataCellColor(TCustomDBGridEh* Grid, Integer ACol, TFont* AFont, TColor& Background,
                                            TGridDrawState& State, Integer DataRow, Integer DataCol) {
  TGridDataLinkEh* link = Grid->DataLink();
  TDBGridEhSelection* sel = Grid->Selection();
  // The order matters: the bookmark is fetched only with an active link and an existing selection.
  bool selected = link->Active() && sel->SelectionType() != gstNon &&
                  sel->IsCellSelected(DataCol, link->DataSet()->GetBookmark());
  bool currentRow = Grid->IsCurrentRecord(DataRow);
  bool rowSelect = Grid->Options().Contains(dgRowSelect);
  bool focus = false;
  if (!selected) {
    focus = Grid->HasFocus() && Grid->OptionsEh().Contains(dghHighlightFocus);
    // With no selection, the current row's other cells count as selected, and setting focus lets
    // them pass the test below even when the grid is unfocused.
    if (Grid->OptionsEh().Contains(dghRowHighlight) && currentRow && sel->SelectionType() == gstNon &&
        ACol != Grid->Col()) {
      focus = true;
      State += gdSelected;
    }
    if (State.Contains(gdSelected) || (currentRow && rowSelect))
      selected = (Grid->Options().Contains(dgAlwaysShowSelection) || focus) && (Grid->UpdateLock() == 0 || rowSelect);
  }
  if (!selected) return false;
  bool currentCell = currentRow && (ACol == Grid->Col() || rowSelect);
  if (Grid->HasFocus()) {
    // The current cell, or the whole current row under dgRowSelect, keeps the solid highlight so
    // that it stands out from softly mixed cells.
    if (FSoftSelection && FScreenColors == -1 && !currentCell) {
      Background = TColor(GetNearestColor(Grid->Canvas()->Handle(),
                                          ColorToRGB(MixHighlightColor(Background, clHighlight, true))));
    } else {
      Background = clHighlight;
      if (AFont) AFont->SetColor(clHighlightText);
    }
  } else if (currentCell && (Grid->Options().Contains(dgAlwaysShowSelection) || focus)) {
    Background = clBtnShadow;
    if (AFont) AFont->SetColor(clHighlightText);
  } else if (FScreenColors == -1) {
    Background = TColor(GetNearestColor(Grid->Canvas()->Handle(),
                                        ColorToRGB(MixHighlightColor(Background, clBtnShadow, false))));
  } else {
    Background = clBtnFace;
  }
  return true;
}

bool TDBGridEhStyle::HighlightNoDataCellColor(TCustomDBGridEh* Grid, TFont* AFont, TColor& Background,
                                              bool Highlight, Integer HorzKind, Integer VertKind) {
  if (!Highlight) return false;
  // Indicator, title and filter cells get the same dark grey whether or not the grid has focus.
  if (HorzKind == TCustomDBGridEh::caIndicatorEh ||
      VertKind == TCustomDBGridEh::raTitleEh || VertKind == TCustomDBGridEh::raFilterEh) {
    Background = TColor(RGB(64, 64, 64));
    if (AFont) AFont->SetColor(clWhite);
  } else if (Grid->HasFocus()) {
    if (FSoftSelection && FScreenColors == -1) {
      Background = MixHighlightColor(Background, clHighlight, true);
    } else {
      Background = clHighlight;
      if (AFont) AFont->SetColor(clHighlightText);
    }
  } else if (FScreenColors == -1) {
    Background = MixHighlightColor(Background, clBtnShadow, false);
  } else {
    Background = clBtnFace;
  }
  return true;
}

// ---------------------------------------------------------------------------
// The grid's side

void TCustomDBGridEh::SetStyle(TDBGridEhStyle* v) {
  // Null stands for the global style, so FStyle is never null after this call.
  if (!v) v = GetGlobalGridStyle();
  if (v == FStyle) return;
  if (FStyle) FStyle->RemoveGrid(this);
  FStyle = v;
  FStyle->AddGrid(this);
  Invalidate();
}
