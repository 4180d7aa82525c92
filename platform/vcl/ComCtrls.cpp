/*
 * Wraps the Windows common controls for status bars, tabs, date pickers and month calendars as
 * component classes, and draws a tool bar and its buttons itself. The wrapped controls keep their
 * settings in fields: CreateParams turns them into window styles, InitializeWindow sends the rest
 * once the window exists, and a setter sends a message or, for a creation style, makes the window
 * again. What the user does in tabs and date controls comes back through Dispatch as CN_NOTIFY,
 * which updates the state before OnChange runs. The date controls read their value back in
 * DestroyWnd, before the window that holds it goes.
 */
#include "ComCtrls.h"
#include <algorithm>
#include <cmath>
#include "ActnList.h"
#include "DateUtils.h"
#include "Forms.h"
#include "Menus.h"
#include "VclUtils.h"

using vcl::ToUtf16;
using vcl::W;

TOVANI_IMPLEMENT_CLASS_FACTORY(TStatusPanel, TCollectionItem)
TOVANI_IMPLEMENT_CLASS(TStatusPanels, TCollection)
TOVANI_IMPLEMENT_CLASS_FACTORY(TStatusBar, TWinControl)
TOVANI_IMPLEMENT_CLASS(TCustomTabControl, TWinControl)
TOVANI_IMPLEMENT_CLASS_FACTORY(TTabControl, TCustomTabControl)
TOVANI_IMPLEMENT_CLASS_FACTORY(TTabSheet, TWinControl)
TOVANI_IMPLEMENT_CLASS_FACTORY(TPageControl, TCustomTabControl)
TOVANI_IMPLEMENT_CLASS(TToolButtonActionLink, TControlActionLink)
TOVANI_IMPLEMENT_CLASS_FACTORY(TToolButton, TGraphicControl)
TOVANI_IMPLEMENT_CLASS_FACTORY(TToolBar, TCustomControl)
TOVANI_IMPLEMENT_CLASS_FACTORY(TDateTimePicker, TWinControl)
TOVANI_IMPLEMENT_CLASS_FACTORY(TMonthCalendar, TWinControl)

TOVANI_IMPLEMENT_ENUM_INFO(TStatusPanelStyle, "psText", "psOwnerDraw")
TOVANI_IMPLEMENT_ENUM_INFO(TStatusPanelBevel, "pbNone", "pbLowered", "pbRaised")
TOVANI_IMPLEMENT_ENUM_INFO(TTabPosition, "tpTop", "tpBottom", "tpLeft", "tpRight")
TOVANI_IMPLEMENT_ENUM_INFO(TTabStyle, "tsTabs", "tsButtons", "tsFlatButtons")
TOVANI_IMPLEMENT_ENUM_INFO(TToolButtonStyle, "tbsButton", "tbsCheck", "tbsDropDown", "tbsSeparator", "tbsDivider")
TOVANI_IMPLEMENT_ENUM_INFO(TEdgeBorder, "ebLeft", "ebTop", "ebRight", "ebBottom")
TOVANI_IMPLEMENT_ENUM_INFO(TDateTimeKind, "dtkDate", "dtkTime")
TOVANI_IMPLEMENT_ENUM_INFO(TDTDateFormat, "dfShort", "dfLong")
TOVANI_IMPLEMENT_ENUM_INFO(TDTDateMode, "dmComboBox", "dmUpDown")

TOVANI_PUBLISHED(TStatusPanel) {
  Property("Alignment", &TStatusPanel::Alignment, &TStatusPanel::SetAlignment).Default(taLeftJustify);
  Property("Bevel", &TStatusPanel::Bevel, &TStatusPanel::SetBevel).Default(pbLowered);
  Property("Style", &TStatusPanel::Style, &TStatusPanel::SetStyle).Default(psText);
  Property("Text", &TStatusPanel::Text, &TStatusPanel::SetText);
  Property("Width", &TStatusPanel::Width, &TStatusPanel::SetWidth);
}

TOVANI_PUBLISHED(TStatusBar) {
  Property("AutoHint", &TStatusBar::AutoHint, &TStatusBar::SetAutoHint).Default(false);
  Property("Panels", &TStatusBar::Panels, &TStatusBar::SetPanels);
  Property("SimplePanel", &TStatusBar::SimplePanel, &TStatusBar::SetSimplePanel).Default(false);
  Property("SimpleText", &TStatusBar::SimpleText, &TStatusBar::SetSimpleText);
  Property("SizeGrip", &TStatusBar::SizeGrip, &TStatusBar::SetSizeGrip).Default(true);
  Property("OnDrawPanel", &TStatusBar::OnDrawPanel);
  Property("OnHint", &TStatusBar::OnHint);
}

TOVANI_PUBLISHED(TCustomTabControl) {
  Property("HotTrack", &TCustomTabControl::HotTrack, &TCustomTabControl::SetHotTrack).Default(false);
  Property("Images", &TCustomTabControl::Images, &TCustomTabControl::SetImages);
  Property("MultiLine", &TCustomTabControl::MultiLine, &TCustomTabControl::SetMultiLine).Default(false);
  Property("Style", &TCustomTabControl::Style, &TCustomTabControl::SetStyle).Default(tsTabs);
  Property("TabPosition", &TCustomTabControl::TabPosition, &TCustomTabControl::SetTabPosition).Default(tpTop);
  Property("OnChange", &TCustomTabControl::OnChange);
  Property("OnChanging", &TCustomTabControl::OnChanging);
}

TOVANI_PUBLISHED(TTabControl) {
  Property("TabIndex", &TTabControl::TabIndex, &TTabControl::SetTabIndex).Default(-1);
  Property("Tabs", &TTabControl::Tabs, &TTabControl::SetTabs);
}

TOVANI_PUBLISHED(TTabSheet) {
  Property("Caption", &TTabSheet::Caption, &TTabSheet::SetCaption);
  Property("ImageIndex", &TTabSheet::ImageIndex, &TTabSheet::SetImageIndex).Default(-1);
  // The page control and the page index are not stored: the first follows from the parent, the
  // second from the order of the pages.
  Property("PageControl", &TTabSheet::PageControl, &TTabSheet::SetPageControl).Stored(false);
  Property("PageIndex", &TTabSheet::PageIndex, &TTabSheet::SetPageIndex).Stored(false);
  Property("TabVisible", &TTabSheet::TabVisible, &TTabSheet::SetTabVisible).Default(true);
  Property("OnHide", &TTabSheet::OnHide);
  Property("OnShow", &TTabSheet::OnShow);
}

TOVANI_PUBLISHED(TPageControl) {
  Property("ActivePage", &TPageControl::ActivePage, &TPageControl::SetActivePage);
}

TOVANI_PUBLISHED(TToolButton) {
  Property("AllowAllUp", &TToolButton::AllowAllUp, &TToolButton::SetAllowAllUp).Default(false);
  Property("Caption", &TToolButton::Caption, &TToolButton::SetCaption);
  Property("Down", &TToolButton::Down, &TToolButton::SetDown).Default(false);
  Property("DropdownMenu", &TToolButton::DropdownMenu, &TToolButton::SetDropdownMenu);
  Property("Grouped", &TToolButton::Grouped, &TToolButton::SetGrouped).Default(false);
  Property("ImageIndex", &TToolButton::ImageIndex, &TToolButton::SetImageIndex).Default(-1);
  Property("Marked", &TToolButton::Marked, &TToolButton::SetMarked).Default(false);
  Property("Style", &TToolButton::Style, &TToolButton::SetStyle).Default(tbsButton);
  Property("Wrap", &TToolButton::Wrap, &TToolButton::SetWrap).Default(false);
}

TOVANI_PUBLISHED(TToolBar) {
  Property("AutoSize", &TToolBar::AutoSize, &TToolBar::SetAutoSize).Default(false);
  Property("ButtonHeight", &TToolBar::ButtonHeight, &TToolBar::SetButtonHeight).Default(22);
  Property("ButtonWidth", &TToolBar::ButtonWidth, &TToolBar::SetButtonWidth).Default(23);
  Property("Caption", &TToolBar::Caption, &TToolBar::SetCaption);
  Property("DisabledImages", &TToolBar::DisabledImages, &TToolBar::SetDisabledImages);
  Property("EdgeBorders", &TToolBar::EdgeBorders, &TToolBar::SetEdgeBorders).Default(TEdgeBorders{ebTop});
  Property("Flat", &TToolBar::Flat, &TToolBar::SetFlat).Default(true);
  Property("HotImages", &TToolBar::HotImages, &TToolBar::SetHotImages);
  Property("Images", &TToolBar::Images, &TToolBar::SetImages);
  Property("Indent", &TToolBar::Indent, &TToolBar::SetIndent).Default(0);
  Property("List", &TToolBar::List, &TToolBar::SetList).Default(false);
  Property("ShowCaptions", &TToolBar::ShowCaptions, &TToolBar::SetShowCaptions).Default(false);
  Property("Transparent", &TToolBar::Transparent, &TToolBar::SetTransparent).Default(false);
  Property("Wrapable", &TToolBar::Wrapable, &TToolBar::SetWrapable).Default(true);
}

TOVANI_PUBLISHED(TDateTimePicker) {
  Property("Checked", &TDateTimePicker::Checked, &TDateTimePicker::SetChecked).Default(true);
  Property("Date", &TDateTimePicker::Date, &TDateTimePicker::SetDate);
  Property("DateFormat", &TDateTimePicker::DateFormat, &TDateTimePicker::SetDateFormat).Default(dfShort);
  Property("DateMode", &TDateTimePicker::DateMode, &TDateTimePicker::SetDateMode).Default(dmComboBox);
  Property("Format", &TDateTimePicker::Format, &TDateTimePicker::SetFormat);
  Property("Kind", &TDateTimePicker::Kind, &TDateTimePicker::SetKind).Default(dtkDate);
  Property("MaxDate", &TDateTimePicker::MaxDate, &TDateTimePicker::SetMaxDate);
  Property("MinDate", &TDateTimePicker::MinDate, &TDateTimePicker::SetMinDate);
  Property("ShowCheckbox", &TDateTimePicker::ShowCheckbox, &TDateTimePicker::SetShowCheckbox).Default(false);
  Property("Time", &TDateTimePicker::Time, &TDateTimePicker::SetTime);
  Property("OnChange", &TDateTimePicker::OnChange);
  Property("OnCloseUp", &TDateTimePicker::OnCloseUp);
  Property("OnDropDown", &TDateTimePicker::OnDropDown);
}

TOVANI_PUBLISHED(TMonthCalendar) {
  Property("Date", &TMonthCalendar::Date, &TMonthCalendar::SetDate);
  Property("MaxDate", &TMonthCalendar::MaxDate, &TMonthCalendar::SetMaxDate);
  Property("MinDate", &TMonthCalendar::MinDate, &TMonthCalendar::SetMinDate);
  Property("ShowToday", &TMonthCalendar::ShowToday, &TMonthCalendar::SetShowToday).Default(true);
  Property("OnChange", &TMonthCalendar::OnChange);
}

void InitCommonControlClasses() {
  // The static runs the registration once per process, however many controls ask. Each
  // CreateParams that names a common-control class calls this first, as the class must exist
  // before a subclass of it is made.
  static bool done = [] {
    INITCOMMONCONTROLSEX icc{};
    icc.dwSize = sizeof(icc);
    icc.dwICC = ICC_BAR_CLASSES | ICC_TAB_CLASSES | ICC_DATE_CLASSES | ICC_TREEVIEW_CLASSES | ICC_WIN95_CLASSES;
    return InitCommonControlsEx(&icc) != FALSE;
  }();
  (void)done;
}

// ---------------------------------------------------------------------------
// Status bar

void TStatusPanel::Assign(TPersistent* Source) {
  if (auto* p = dynamic_cast<TStatusPanel*>(Source)) {
    // The fields are copied directly, not through the setters, so the change is reported once and
    // not up to five times.
    FText = p->FText;
    FWidth = p->FWidth;
    FAlignment = p->FAlignment;
    FBevel = p->FBevel;
    FStyle = p->FStyle;
    Changed(false);
    return;
  }
  TCollectionItem::Assign(Source);
}

// The last argument goes to Changed, and only Width passes true: a new width moves the edges of
// the panels after it. A setter given the value it already has reports nothing, so the bar is not
// sent again.
#define PANEL_SETTER(Prop, Type, Field, All) \
  void TStatusPanel::Set##Prop(Type v) {     \
    if (Field == v) return;                  \
    Field = v;                               \
    Changed(All);                            \
  }
PANEL_SETTER(Text, const String&, FText, false)
PANEL_SETTER(Width, Integer, FWidth, true)
PANEL_SETTER(Alignment, TAlignment, FAlignment, false)
PANEL_SETTER(Bevel, TStatusPanelBevel, FBevel, false)
PANEL_SETTER(Style, TStatusPanelStyle, FStyle, false)
#undef PANEL_SETTER

TStatusPanels::TStatusPanels(TStatusBar* AStatusBar) : TCollection(TStatusPanel::StaticClass()), FStatusBar(AStatusBar) {}

TPersistent* TStatusPanels::GetOwner() { return FStatusBar; }

// Whichever item changed, the whole bar is sent again, since the panel edges are running sums of
// the widths.
void TStatusPanels::Update(TCollectionItem*) {
  if (FStatusBar) FStatusBar->UpdatePanels();
}

TStatusBar::TStatusBar(TComponent* AOwner)
    : TWinControl(AOwner), FPanels(new TStatusPanels(this)), FCanvas(new TControlCanvas) {
  FControlStyle = {csCaptureMouse, csClickEvents, csDoubleClicks, csOpaque};
  FColor = clBtnFace;
  FParentColor = false;
  // FColor is assigned directly above, so the brush has to be given the colour as well.
  FBrush->SetColor(FColor);
  FHeight = 19;
  FWidth = 200;
  FAlign = alBottom;
  FCanvas->SetControl(this);
}

TStatusBar::~TStatusBar() {
  // The canvas lets go of its handle first, while the window it belongs to still exists.
  FCanvas->FreeHandle();
  DestroyHandle();
}

void TStatusBar::CreateParams(TCreateParams& Params) {
  InitCommonControlClasses();
  TWinControl::CreateParams(Params);
  CreateSubClass(Params, u"msctls_statusbar32");
  // These styles switch off the control's own placing and sizing along the parent's edge, so that
  // Align decides where the bar goes, as for other controls.
  Params.Style |= CCS_NOPARENTALIGN | CCS_NORESIZE | CCS_NOMOVEY | CCS_BOTTOM;
  // A size grip only where it sits in the form's corner.
  if (FSizeGrip && FParent && FParent == GetParentForm(this) && !dynamic_cast<TCustomForm*>(FParent)->Menu() &&
      static_cast<TCustomForm*>(FParent)->BorderStyle() == bsSizeable)
    Params.Style |= SBARS_SIZEGRIP;
}

void TStatusBar::InitializeWindow() { UpdatePanels(); }

void TStatusBar::UpdatePanels() {
  // Without a window there is nothing to send; InitializeWindow calls this again once there is
  // one.
  if (!FHandle) return;
  // A bar without panels is shown in simple mode too, with an empty text. Below this block there
  // is thus at least one panel, and edges[n - 1] exists.
  if (FSimplePanel || FPanels->Count() == 0) {
    SendMessageW(FHandle, SB_SIMPLE, TRUE, 0);
    std::u16string w = vcl::ToDrawnUtf16(FSimplePanel ? FSimpleText : String());
    // Part number 255 addresses the text of simple mode.
    SendMessageW(FHandle, SB_SETTEXTW, 255, reinterpret_cast<LPARAM>(w.c_str()));
    return;
  }
  SendMessageW(FHandle, SB_SIMPLE, FALSE, 0);
  // Panels after the 64th are not sent to the control.
  Integer n = std::min(FPanels->Count(), 64);
  std::vector<int> edges(static_cast<size_t>(n));
  Integer x = 0;
  for (Integer i = 0; i < n; ++i) {
    // SB_SETPARTS wants right edges, not widths: widths of 50, 100 and 80 give 50, 150 and 230,
    // and the last is then replaced by -1.
    x += FPanels->Items(i)->Width();
    edges[size_t(i)] = x;
  }
  edges[size_t(n - 1)] = -1;   // the last panel takes the rest
  SendMessageW(FHandle, SB_SETPARTS, WPARAM(n), reinterpret_cast<LPARAM>(edges.data()));
  for (Integer i = 0; i < n; ++i) {
    TStatusPanel* p = FPanels->Items(i);
    // The message takes the panel number in the low byte and the drawing flags above it, so the
    // two can be combined with OR.
    UINT flags = UINT(i);
    if (p->Bevel() == pbNone) flags |= SBT_NOBORDERS;
    if (p->Bevel() == pbRaised) flags |= SBT_POPOUT;
    if (p->Style() == psOwnerDraw) {
      // An owner-drawn panel has no text to send; the panel's address goes along as item data. The
      // drawing request comes back as CN_DRAWITEM, where Dispatch finds the panel by its number.
      SendMessageW(FHandle, SB_SETTEXTW, flags | SBT_OWNERDRAW, reinterpret_cast<LPARAM>(p));
      continue;
    }
    std::u16string w = vcl::ToDrawnUtf16(p->Text());
    // Windows aligns on tabs: one tab centres, two right-align.
    if (p->Alignment() == taCenter) w = u"\t" + w;
    else if (p->Alignment() == taRightJustify) w = u"\t\t" + w;
    SendMessageW(FHandle, SB_SETTEXTW, flags, reinterpret_cast<LPARAM>(w.c_str()));
  }
}

void TStatusBar::SetSimplePanel(bool v) {
  if (FSimplePanel == v) return;
  FSimplePanel = v;
  UpdatePanels();
}

void TStatusBar::SetSimpleText(const String& v) {
  FSimpleText = v;
  // The text is kept in either mode but sent only while it shows; SetSimplePanel sends it when the
  // mode is switched on.
  if (FSimplePanel) UpdatePanels();
}

void TStatusBar::SetSizeGrip(bool v) {
  if (FSizeGrip == v) return;
  FSizeGrip = v;
  // The grip style is applied only in CreateParams, so the window is made again, and
  // InitializeWindow then sends the panels anew.
  RecreateWnd();
}

TRect TStatusBar::PanelRect(Integer Index) {
  RECT r{};
  SendMessageW(Handle(), SB_GETRECT, WPARAM(Index), reinterpret_cast<LPARAM>(&r));
  return {r.left, r.top, r.right, r.bottom};
}

bool TStatusBar::ExecuteAction(TBasicAction* Action) { return TWinControl::ExecuteAction(Action); }

void TStatusBar::Dispatch(TMessage& Message) {
  switch (Message.Msg) {
    case CN_DRAWITEM: {
      auto* dis = reinterpret_cast<DRAWITEMSTRUCT*>(Message.LParam);
      Integer index = Integer(dis->itemID);
      // A number outside the present panels draws nothing, but the message still counts as
      // handled.
      if (OnDrawPanel && index >= 0 && index < FPanels->Count()) {
        // The handler draws into the device context Windows passed, with the bar's font and face
        // colour set up beforehand.
        FCanvas->DrawOn(dis->hDC, [&] {
          FCanvas->Font()->Assign(FFont.get());
          FCanvas->Brush()->SetColor(clBtnFace);
          OnDrawPanel(this, FPanels->Items(index), {dis->rcItem.left, dis->rcItem.top, dis->rcItem.right, dis->rcItem.bottom});
        });
      }
      Message.Result = 1;
      return;
    }
    case WM_SIZE:
      // The status bar keeps its own height; the panels follow the width.
      TWinControl::Dispatch(Message);
      if (FHandle) SendMessageW(FHandle, WM_SIZE, 0, 0);
      return;
  }
  TWinControl::Dispatch(Message);
}

// ---------------------------------------------------------------------------
// Tabs

TCustomTabControl::TCustomTabControl(TComponent* AOwner) : TWinControl(AOwner) {
  FControlStyle = {csAcceptsControls, csDoubleClicks};
  FWidth = 289;
  FHeight = 193;
  FTabStop = true;
}

TCustomTabControl::~TCustomTabControl() = default;

void TCustomTabControl::CreateParams(TCreateParams& Params) {
  InitCommonControlClasses();
  TWinControl::CreateParams(Params);
  CreateSubClass(Params, u"SysTabControl32");
  Params.Style |= WS_CLIPCHILDREN | TCS_FOCUSONBUTTONDOWN;
  if (FMultiLine) Params.Style |= TCS_MULTILINE;
  if (FStyle == tsButtons) Params.Style |= TCS_BUTTONS;
  // The flat style has an effect only together with TCS_BUTTONS, so both are set.
  if (FStyle == tsFlatButtons) Params.Style |= TCS_BUTTONS | TCS_FLATBUTTONS;
  if (FHotTrack) Params.Style |= TCS_HOTTRACK;
  if (FTabPosition == tpBottom) Params.Style |= TCS_BOTTOM;
  // Tabs at a side need TCS_MULTILINE even when FMultiLine is false. TCS_RIGHT has the same bit as
  // TCS_BOTTOM and means the right side only together with TCS_VERTICAL.
  if (FTabPosition == tpLeft) Params.Style |= TCS_VERTICAL | TCS_MULTILINE;
  if (FTabPosition == tpRight) Params.Style |= TCS_VERTICAL | TCS_RIGHT | TCS_MULTILINE;
}

void TCustomTabControl::InitializeWindow() {
  // The image list goes in before the tabs, whose items refer to its images by index.
  if (FImages) SendMessageW(FHandle, TCM_SETIMAGELIST, 0, reinterpret_cast<LPARAM>(FImages->Handle()));
  UpdateTabs();
}

void TCustomTabControl::UpdateTabs() {
  if (!FHandle) return;
  // The tabs are removed and built again as a whole. Meanwhile FUpdating makes Dispatch ignore
  // reported selection changes, so a rebuild does not count as the user picking a tab.
  FUpdating = true;
  SendMessageW(FHandle, TCM_DELETEALLITEMS, 0, 0);
  std::vector<String> texts = TabTexts();
  std::vector<Integer> images = TabImages();
  for (size_t i = 0; i < texts.size(); ++i) {
    std::u16string w = vcl::ToDrawnUtf16(texts[i]);
    TCITEMW item{};
    item.mask = TCIF_TEXT | TCIF_IMAGE;
    item.pszText = W(w);
    // The list of images may be shorter than the list of texts; a tab without an entry gets -1, no
    // image.
    item.iImage = i < images.size() ? images[i] : -1;
    SendMessageW(FHandle, TCM_INSERTITEMW, WPARAM(i), reinterpret_cast<LPARAM>(&item));
  }
  // Deleting the tabs lost the native selection, so it is set again from CurrentTab.
  SendMessageW(FHandle, TCM_SETCURSEL, WPARAM(CurrentTab()), 0);
  FUpdating = false;
  // New tabs may fill more or fewer rows, which changes DisplayRect and with it the place of the
  // children.
  Realign();
}

Integer TCustomTabControl::NativeTabIndex() { return FHandle ? Integer(SendMessageW(FHandle, TCM_GETCURSEL, 0, 0)) : CurrentTab(); }

void TCustomTabControl::SetNativeTabIndex(Integer v) {
  // TCM_SETCURSEL sends no TCN_SELCHANGE, so a tab set from code does not come back through
  // TabSelected and Change.
  if (FHandle) SendMessageW(FHandle, TCM_SETCURSEL, WPARAM(v), 0);
}

TRect TCustomTabControl::DisplayRect() {
  TRect r = ClientRect();
  if (FHandle) {
    RECT rr{r.Left, r.Top, r.Right, r.Bottom};
    // With FALSE the message turns the control's rectangle into the area that is left for the
    // children beside the tabs.
    SendMessageW(FHandle, TCM_ADJUSTRECT, FALSE, reinterpret_cast<LPARAM>(&rr));
    r = {rr.left, rr.top, rr.right, rr.bottom};
  } else {
    // Without a window the tab row is taken as 24 pixels high, with a margin of 4 around the rest:
    // a client area of 289 by 193 gives left 4, top 28, right 285, bottom 189.
    r.Top += 24;
    InflateRect(r, -4, -4);
  }
  return r;
}

void TCustomTabControl::AdjustClientRect(TRect& Rect) {
  // The incoming rectangle is replaced, not narrowed: children are aligned inside the display
  // area, so an alClient sheet does not cover the tabs.
  Rect = DisplayRect();
  TWinControl::AdjustClientRect(Rect);
}

bool TCustomTabControl::CanChange() {
  // Without a handler the change is allowed; a handler gets the flag by reference and may clear
  // it.
  bool allow = true;
  if (OnChanging) OnChanging(this, allow);
  return allow;
}

void TCustomTabControl::Change() {
  if (OnChange) OnChange(this);
}

void TCustomTabControl::SetMultiLine(bool v) {
  // Multi-line, position, style and hot tracking are applied in CreateParams. Their setters store
  // the value and make the window again, and InitializeWindow rebuilds the tabs in it; the test
  // for an equal value saves that work.
  if (FMultiLine == v) return;
  FMultiLine = v;
  RecreateWnd();
}
void TCustomTabControl::SetTabPosition(TTabPosition v) {
  if (FTabPosition == v) return;
  FTabPosition = v;
  RecreateWnd();
}
void TCustomTabControl::SetStyle(TTabStyle v) {
  if (FStyle == v) return;
  FStyle = v;
  RecreateWnd();
}
void TCustomTabControl::SetHotTrack(bool v) {
  if (FHotTrack == v) return;
  FHotTrack = v;
  RecreateWnd();
}

void TCustomTabControl::SetImages(TCustomImageList* v) {
  // The free notification is kept in step with the field, dropped from the old list and asked of
  // the new one, so that Notification hears when the list is destroyed.
  if (FImages) FImages->RemoveFreeNotification(this);
  FImages = v;
  if (v) v->FreeNotification(this);
  if (FHandle) SendMessageW(FHandle, TCM_SETIMAGELIST, 0, reinterpret_cast<LPARAM>(v ? v->Handle() : nullptr));
}

void TCustomTabControl::Notification(TComponent* AComponent, TOperation Operation) {
  TWinControl::Notification(AComponent, Operation);
  // SetImages also takes the list away from the native control, which clearing the field alone
  // would not do.
  if (Operation == opRemove && AComponent == FImages) SetImages(nullptr);
}

void TCustomTabControl::Dispatch(TMessage& Message) {
  if (Message.Msg == CN_NOTIFY) {
    auto* hdr = reinterpret_cast<NMHDR*>(Message.LParam);
    if (hdr->code == TCN_SELCHANGING) {
      // A result of 1 keeps the old tab; 0 lets the change go on.
      Message.Result = CanChange() ? 0 : 1;
      return;
    }
    if (hdr->code == TCN_SELCHANGE) {
      if (!FUpdating) {
        // The native control has already moved, so its index is the new tab. TabSelected runs
        // before Change, so that an OnChange handler finds the new selection in place.
        TabSelected(NativeTabIndex());
        Change();
      }
      return;
    }
  }
  if (Message.Msg == WM_SIZE) {
    TWinControl::Dispatch(Message);
    // The display area follows the size, and a new width may wrap the tabs into other rows, so the
    // children are laid out again.
    Realign();
    return;
  }
  TWinControl::Dispatch(Message);
}

TTabControl::TTabControl(TComponent* AOwner) : TCustomTabControl(AOwner), FTabs(new TStringList) {
  // Keeps the index inside the list before the tabs are rebuilt. With three tabs and index 2,
  // removing one gives 1, clearing the list gives -1, and adding a first tab again gives 0.
  FTabs->OnChange = [this](TObject*) {
    if (FTabIndex >= FTabs->Count()) FTabIndex = FTabs->Count() - 1;
    if (FTabIndex < 0 && FTabs->Count() > 0) FTabIndex = 0;
    UpdateTabs();
  };
}

// The handler captures this; it is taken off before the members go, so the list cannot call into a
// half-destroyed control.
TTabControl::~TTabControl() { FTabs->OnChange = nullptr; }

std::vector<String> TTabControl::TabTexts() {
  std::vector<String> v;
  for (Integer i = 0; i < FTabs->Count(); ++i) v.push_back(FTabs->Strings(i));
  return v;
}

void TTabControl::SetTabIndex(Integer v) {
  // An index out of range selects no tab: with three tabs, 3 and -2 both become -1. OnChange is
  // not called here.
  if (v < -1 || v >= FTabs->Count()) v = -1;
  FTabIndex = v;
  SetNativeTabIndex(v);
}

// --- pages

TTabSheet::TTabSheet(TComponent* AOwner) : TWinControl(AOwner) {
  FControlStyle = {csAcceptsControls, csClickEvents, csDoubleClicks, csParentBackground};
  // A sheet starts hidden; ChangeActivePage shows it when it becomes the active one.
  FVisible = false;
  FAlign = alClient;
}

TTabSheet::~TTabSheet() {
  // A sheet destroyed on its own leaves the list, so the page control keeps no pointer to it. When
  // the page control goes first, its destructor has cleared FPageControl and this is skipped.
  if (FPageControl) FPageControl->RemovePage(this);
}

void TTabSheet::CreateParams(TCreateParams& Params) {
  TWinControl::CreateParams(Params);
  // Without these class styles a change of size does not repaint the whole sheet, which lessens
  // flicker.
  Params.WindowClass.style &= ~UINT(CS_HREDRAW | CS_VREDRAW);
}

void TTabSheet::SetPageControl(TPageControl* v) {
  if (FPageControl == v) return;
  // The old control forgets the sheet before the parent changes; SetParent then finds FPageControl
  // empty and enters the sheet in the new one.
  if (FPageControl) FPageControl->RemovePage(this);
  SetParent(v);
}

void TTabSheet::SetParent(TWinControl* AParent) {
  TWinControl::SetParent(AParent);
  auto* pc = dynamic_cast<TPageControl*>(AParent);
  // The parent and the page list must agree, whichever way the sheet was moved: a parent that is
  // no page control only takes it off the old list, another page control also takes it into its
  // own.
  if (pc != FPageControl) {
    if (FPageControl) FPageControl->RemovePage(this);
    if (pc) pc->InsertPage(this);
  }
}

Integer TTabSheet::PageIndex() const {
  if (!FPageControl) return -1;
  auto& v = FPageControl->FPages;
  auto it = std::find(v.begin(), v.end(), this);
  return it == v.end() ? -1 : Integer(it - v.begin());
}

void TTabSheet::SetPageIndex(Integer v) {
  if (!FPageControl) return;
  auto& pages = FPageControl->FPages;
  auto it = std::find(pages.begin(), pages.end(), this);
  if (it == pages.end()) return;
  // The sheet comes out first, so v is its final position: moving A of A, B, C to 2 leaves B, C,
  // and inserting at 2 gives B, C, A. Values out of range go to the nearer end.
  pages.erase(it);
  v = std::clamp(v, 0, Integer(pages.size()));
  pages.insert(pages.begin() + v, this);
  FPageControl->PagesChanged();
}

Integer TTabSheet::TabIndex() const {
  // Hidden sheets are not counted, unlike in PageIndex: with A, a hidden B and C, sheet C has
  // PageIndex 2 and TabIndex 1. A hidden sheet has no tab and answers -1.
  if (!FPageControl || !FTabVisible) return -1;
  Integer n = 0;
  for (TTabSheet* p : FPageControl->FPages) {
    if (p == this) return n;
    if (p->FTabVisible) ++n;
  }
  return -1;
}

void TTabSheet::SetTabVisible(bool v) {
  if (FTabVisible == v) return;
  FTabVisible = v;
  if (FPageControl) FPageControl->PagesChanged();
}

void TTabSheet::SetImageIndex(Integer v) {
  if (FImageIndex == v) return;
  FImageIndex = v;
  if (FPageControl) FPageControl->PagesChanged();
}

void TTabSheet::Dispatch(TMessage& Message) {
  // The base class goes first, so that the new caption or showing state is in place when the tabs
  // are rebuilt or the handlers run.
  TWinControl::Dispatch(Message);
  if (Message.Msg == CM_TEXTCHANGED && FPageControl) FPageControl->PagesChanged();
  if (Message.Msg == CM_SHOWINGCHANGED) {
    if (Showing() && OnShow) OnShow(this);
    else if (!Showing() && OnHide) OnHide(this);
  }
}

TPageControl::TPageControl(TComponent* AOwner) : TCustomTabControl(AOwner) {}

TPageControl::~TPageControl() {
  // Sheets still here are children and go with the control; they forget it first.
  for (TTabSheet* p : FPages) p->FPageControl = nullptr;
  FPages.clear();
}

void TPageControl::InsertPage(TTabSheet* Page) {
  FPages.push_back(Page);
  Page->FPageControl = this;
  // The first sheet becomes the active one at once, except while loading, when Loaded chooses
  // after the sheets have been read.
  if (!FActivePage && !ComponentState().Contains(csLoading)) ChangeActivePage(Page);
  PagesChanged();
}

void TPageControl::RemovePage(TTabSheet* Page) {
  auto it = std::find(FPages.begin(), FPages.end(), Page);
  if (it == FPages.end()) return;
  // The successor is looked up before the sheet is erased, since the search starts from its
  // position. When it is the only sheet, the search comes round to the sheet itself, hence the
  // test that follows.
  TTabSheet* next = FActivePage == Page ? FindNextPage(Page, true, false) : FActivePage;
  if (next == Page) next = nullptr;
  FPages.erase(std::find(FPages.begin(), FPages.end(), Page));
  Page->FPageControl = nullptr;
  if (FActivePage == Page) {
    // Cleared first, so that ChangeActivePage does not touch the sheet that is leaving, which may
    // be in its destructor.
    FActivePage = nullptr;
    if (!ComponentState().Contains(csDestroying)) ChangeActivePage(next);
  }
  if (!ComponentState().Contains(csDestroying)) PagesChanged();
}

void TPageControl::PagesChanged() { UpdateTabs(); }

std::vector<String> TPageControl::TabTexts() {
  std::vector<String> v;
  for (TTabSheet* p : FPages)
    if (p->FTabVisible) v.push_back(p->Caption());
  return v;
}

std::vector<Integer> TPageControl::TabImages() {
  // This must leave out the same sheets as TabTexts, since UpdateTabs pairs the two lists by
  // position.
  std::vector<Integer> v;
  for (TTabSheet* p : FPages)
    if (p->FTabVisible) v.push_back(p->FImageIndex);
  return v;
}

Integer TPageControl::CurrentTab() { return FActivePage ? FActivePage->TabIndex() : -1; }

void TPageControl::TabSelected(Integer Index) {
  // Index counts visible tabs only, so hidden sheets are passed over without counting: with B
  // hidden among A, B and C, index 1 is C.
  Integer n = 0;
  for (TTabSheet* p : FPages) {
    if (!p->FTabVisible) continue;
    if (n++ == Index) {
      ChangeActivePage(p);
      return;
    }
  }
}

void TPageControl::ChangeActivePage(TTabSheet* Page) {
  if (FActivePage == Page) return;
  TCustomForm* form = GetParentForm(this);
  // The focus leaves the old sheet before it is hidden; otherwise the form would keep an active
  // control that nobody can see.
  if (form && FActivePage && FActivePage->ContainsControl(form->ActiveControl())) form->SetActiveControl(nullptr);
  if (Page) {
    // The new sheet is shown on top before the old one is hidden, so the bare background does not
    // appear between them.
    Page->BringToFront();
    Page->SetVisible(true);
  }
  if (FActivePage) FActivePage->SetVisible(false);
  FActivePage = Page;
  if (Page) {
    // The page may have been changed from code, so the native tab is set too; after a click it
    // already stands there.
    SetNativeTabIndex(Page->TabIndex());
    // A page hidden until now lays its aligned controls out for the size it
    // has been given meanwhile (they were laid out while it had none).
    Page->Realign();
  }
}

void TPageControl::SetActivePage(TTabSheet* v) {
  // A sheet of another page control is refused silently; nullptr is accepted and leaves no page
  // active.
  if (v && v->FPageControl != this) return;
  if (ComponentState().Contains(csLoading)) {
    // The name is kept as well, because Loaded hides every sheet and chooses the active one anew
    // by this name.
    FLoadedActivePage = v ? v->Name() : String();
  }
  ChangeActivePage(v);
}

Integer TPageControl::ActivePageIndex() const { return FActivePage ? FActivePage->PageIndex() : -1; }

void TPageControl::SetActivePageIndex(Integer v) {
  // An index out of range leaves no page active.
  if (v >= 0 && v < PageCount()) SetActivePage(FPages[size_t(v)]);
  else SetActivePage(nullptr);
}

TTabSheet* TPageControl::FindNextPage(TTabSheet* CurPage, bool GoForward, bool CheckTabVisible) {
  if (FPages.empty()) return nullptr;
  Integer n = Integer(FPages.size());
  auto it = std::find(FPages.begin(), FPages.end(), CurPage);
  // An unknown or null CurPage starts the walk so that its first step lands at an end: forward
  // from n - 1 reaches sheet 0, backward from 0 reaches the last one.
  Integer start = it == FPages.end() ? (GoForward ? n - 1 : 0) : Integer(it - FPages.begin());
  Integer i = start;
  for (Integer k = 0; k < n; ++k) {
    // The walk wraps round and comes to CurPage last, so it may return CurPage itself. Adding n
    // keeps the backward step from going negative: with 3 sheets, backward from 0 gives (0 - 1 +
    // 3) % 3 = 2.
    i = GoForward ? (i + 1) % n : (i - 1 + n) % n;
    TTabSheet* p = FPages[size_t(i)];
    if (!CheckTabVisible || p->FTabVisible) return p;
  }
  return nullptr;
}

void TPageControl::SelectNextPage(bool GoForward, bool CheckTabVisible) {
  TTabSheet* p = FindNextPage(FActivePage, GoForward, CheckTabVisible);
  // This behaves like a click on a tab: OnChanging may refuse, and OnChange follows the change.
  // Coming back to the active page raises neither.
  if (p && p != FActivePage && CanChange()) {
    ChangeActivePage(p);
    Change();
  }
}

void TPageControl::GetChildren(const TGetChildProc& Proc, TComponent* Root) {
  // Sheets are reported in page order, which is kept in FPages and need not be the order of
  // ControlList. Other controls follow, but only those that Root owns.
  for (TTabSheet* p : FPages) Proc(p);
  for (TControl* c : ControlList())
    if (!dynamic_cast<TTabSheet*>(c) && c->Owner() == Root) Proc(c);
}

void TPageControl::Loaded() {
  TCustomTabControl::Loaded();
  TTabSheet* active = nullptr;
  for (TTabSheet* p : FPages)
    if (!FLoadedActivePage.empty() && p->Name() == FLoadedActivePage) active = p;
  // Without a sheet of the saved name, the one already active stays, or else the first is taken.
  if (!active && !FPages.empty()) active = FActivePage ? FActivePage : FPages.front();
  TTabSheet* keep = active;
  // ChangeActivePage returns at once when the page is already active. Clearing the field and
  // hiding all sheets makes it do its full work even for the same sheet, and leaves exactly one
  // visible.
  FActivePage = nullptr;
  for (TTabSheet* p : FPages) p->SetVisible(false);
  ChangeActivePage(keep);
  PagesChanged();
}

void TPageControl::Dispatch(TMessage& Message) {
  // A negative GetKeyState means the key is down. Ctrl+Tab goes forward, with Shift backward, and
  // the result of 1 marks the key as used.
  if (Message.Msg == CM_DIALOGKEY && Message.WParam == VK_TAB && GetKeyState(VK_CONTROL) < 0) {
    SelectNextPage(GetKeyState(VK_SHIFT) >= 0);
    Message.Result = 1;
    return;
  }
  TCustomTabControl::Dispatch(Message);
}

// ---------------------------------------------------------------------------
// Tool bar

TToolButton::TToolButton(TComponent* AOwner) : TGraphicControl(AOwner) {
  FControlStyle = {csCaptureMouse, csSetCaption, csClickEvents};
  FWidth = 23;
  FHeight = 22;
}

TToolBar* TToolButton::ToolBar() const { return dynamic_cast<TToolBar*>(FParent); }

void TToolButton::SetParent(TWinControl* AParent) {
  // ToolBar() is worked out from FParent, so the old bar must be asked before the parent changes
  // and the new one after.
  if (TToolBar* old = ToolBar()) old->RemoveButton(this);
  TGraphicControl::SetParent(AParent);
  if (TToolBar* bar = ToolBar()) bar->AddButton(this);
}

Integer TToolButton::Index() const {
  TToolBar* bar = ToolBar();
  if (!bar) return -1;
  auto it = std::find(bar->FButtons.begin(), bar->FButtons.end(), this);
  return it == bar->FButtons.end() ? -1 : Integer(it - bar->FButtons.begin());
}

void TToolButton::SetStyle(TToolButtonStyle v) {
  if (FStyle == v) return;
  FStyle = v;
  // The style decides the width of the button, so the whole row may move.
  if (TToolBar* bar = ToolBar()) bar->ArrangeButtons();
  Invalidate();
}

void TToolButton::SetImageIndex(Integer v) {
  if (FImageIndex == v) return;
  FImageIndex = v;
  Invalidate();
}

void TToolButton::SetWrap(bool v) {
  if (FWrap == v) return;
  FWrap = v;
  if (TToolBar* bar = ToolBar()) bar->ArrangeButtons();
}

void TToolButton::SetDown(bool v) {
  if (FDown == v) return;
  if (!v && FGrouped && !FAllowAllUp) {
    // The last button down of a group stays down.
    bool another = false;
    if (TToolBar* bar = ToolBar())
      for (TToolButton* b : bar->FButtons)
        if (b != this && b->FGrouped && b->FDown) another = true;
    if (!another) return;
  }
  FDown = v;
  if (v && FGrouped)
    if (TToolBar* bar = ToolBar()) {
      // The group is the run of grouped check buttons around this one.
      Integer i = Index();
      // The neighbours are released by writing FDown directly, as SetDown would apply the rule of
      // the last button down to them. The run ends at the first button that is not grouped or not
      // a check button, so a separator divides two groups.
      for (Integer j = i - 1; j >= 0 && bar->FButtons[size_t(j)]->FGrouped && bar->FButtons[size_t(j)]->FStyle == tbsCheck; --j)
        bar->FButtons[size_t(j)]->FDown = false, bar->FButtons[size_t(j)]->Invalidate();
      for (Integer j = i + 1; j < bar->ButtonCount() && bar->FButtons[size_t(j)]->FGrouped && bar->FButtons[size_t(j)]->FStyle == tbsCheck; ++j)
        bar->FButtons[size_t(j)]->FDown = false, bar->FButtons[size_t(j)]->Invalidate();
    }
  Invalidate();
}

void TToolButton::SetDropdownMenu(TPopupMenu* v) {
  if (FDropdownMenu) FDropdownMenu->RemoveFreeNotification(this);
  FDropdownMenu = v;
  if (v) v->FreeNotification(this);
}

void TToolButton::Notification(TComponent* AComponent, TOperation Operation) {
  TGraphicControl::Notification(AComponent, Operation);
  if (Operation == opRemove && AComponent == FDropdownMenu) FDropdownMenu = nullptr;
}

TToolButtonActionLink::TToolButtonActionLink(TToolButton* AClient) : TControlActionLink(AClient), FClient(AClient) {}

bool TToolButtonActionLink::IsCheckedLinked() {
  // The button follows the action only while the two agree: once Down has been set to something
  // else, the link no longer counts and SetChecked leaves the button alone. The image index works
  // the same way.
  return TControlActionLink::IsCheckedLinked() && FClient->Down() == CustomAction()->Checked();
}

bool TToolButtonActionLink::IsImageIndexLinked() {
  return TControlActionLink::IsImageIndexLinked() && FClient->ImageIndex() == CustomAction()->ImageIndex();
}

void TToolButtonActionLink::SetChecked(bool Value) {
  if (IsCheckedLinked()) FClient->SetDown(Value);
}

void TToolButtonActionLink::SetImageIndex(Integer Value) {
  if (IsImageIndexLinked()) FClient->SetImageIndex(Value);
}

std::unique_ptr<TControlActionLink> TToolButton::CreateActionLink() { return std::make_unique<TToolButtonActionLink>(this); }

void TToolButton::ActionChange(TObject* Sender, bool CheckDefaults) {
  TGraphicControl::ActionChange(Sender, CheckDefaults);
  if (auto* a = dynamic_cast<TCustomAction*>(Sender)) {
    // With CheckDefaults only values still at their default are taken from the action, so an image
    // the button was given itself stays.
    if (!CheckDefaults || FImageIndex == -1) SetImageIndex(a->ImageIndex());
    if (!CheckDefaults || !FDown) SetDown(a->Checked());
  }
}

void TToolButton::Click() {
  if (FStyle == tbsSeparator || FStyle == tbsDivider) return;
  // A check button toggles before the click is passed on, so handlers see the new state. In a
  // group SetDown may refuse to release it.
  if (FStyle == tbsCheck) SetDown(!FDown);
  TGraphicControl::Click();
}

void TToolButton::MouseDown(TMouseButton Button, TShiftState Shift, Integer X, Integer Y) {
  if (Button == mbLeft && IsEnabled() && FStyle != tbsSeparator && FStyle != tbsDivider) {
    FPressed = true;
    Invalidate();
    // The right 12 pixels are the arrow part, the same width ArrangeButtons adds for this style: a
    // button 35 wide opens its menu from X = 23 on.
    if (FStyle == tbsDropDown && FDropdownMenu && X >= FWidth - 12) {
      // The pressed state is dropped before the menu opens, so that the button is not drawn sunken
      // while the menu is up.
      FPressed = false;
      FControlState -= csClicked;
      TPoint p = ClientToScreen({0, FHeight});
      FDropdownMenu->Popup(p.X, p.Y);
      Invalidate();
    }
  }
  TGraphicControl::MouseDown(Button, Shift, X, Y);
}

void TToolButton::MouseUp(TMouseButton Button, TShiftState Shift, Integer X, Integer Y) {
  FPressed = false;
  Invalidate();
  TGraphicControl::MouseUp(Button, Shift, X, Y);
}

void TToolButton::Dispatch(TMessage& Message) {
  switch (Message.Msg) {
    case CM_MOUSEENTER:
      FHot = true;
      Invalidate();
      break;
    case CM_MOUSELEAVE:
      FHot = false;
      Invalidate();
      break;
    case CM_TEXTCHANGED:
      // The widest caption sets the width of all buttons while captions show, so one new text can
      // move the whole row.
      if (TToolBar* bar = ToolBar(); bar && bar->ShowCaptions()) bar->ArrangeButtons();
      Invalidate();
      break;
  }
  TGraphicControl::Dispatch(Message);
}

void TToolButton::Paint() {
  TCanvas* c = Canvas();
  TRect r = ClientRect();
  TToolBar* bar = ToolBar();
  if (FStyle == tbsSeparator || FStyle == tbsDivider) {
    if (FStyle == tbsDivider) {
      TRect line(r.Width() / 2 - 1, r.Top + 2, r.Width() / 2 + 1, r.Bottom - 2);
      DrawEdge(c->Handle(), reinterpret_cast<RECT*>(&line), EDGE_ETCHED, BF_LEFT);
    }
    return;
  }
  bool enabled = IsEnabled();
  // Down or pressed wins over hot, and hot over the raised edge of a bar that is not flat. A press
  // shows only with the mouse over the button, so dragging off it makes it look released.
  if (FDown || (FPressed && FHot)) {
    if (FDown && !FPressed) {
      c->Brush()->SetColor(cl3DLight);
      c->FillRect(r);
    }
    DrawEdge(c->Handle(), reinterpret_cast<RECT*>(&r), BDR_SUNKENOUTER, BF_RECT);
  } else if (FHot && enabled) {
    DrawEdge(c->Handle(), reinterpret_cast<RECT*>(&r), BDR_RAISEDINNER, BF_RECT);
  } else if (bar && !bar->Flat()) {
    DrawEdge(c->Handle(), reinterpret_cast<RECT*>(&r), EDGE_RAISED, BF_RECT);
  }
  // The image, the caption and the arrow move by one pixel along with the sunken edge.
  Integer offset = (FDown || (FPressed && FHot)) ? 1 : 0;
  TCustomImageList* images = bar ? bar->Images() : nullptr;
  if (bar && !enabled && bar->DisabledImages()) images = bar->DisabledImages();
  else if (bar && FHot && bar->HotImages()) images = bar->HotImages();
  bool showCaption = bar && bar->ShowCaptions();
  String caption = Caption();
  Integer textH = showCaption ? c->TextHeight("0") : 0;
  if (images && FImageIndex >= 0) {
    Integer x, y;
    if (showCaption && bar->List()) {
      x = 3;
      y = (r.Height() - images->Height()) / 2;
    } else {
      // The arrow part is left out of the centring: a width of 35 and an image of 16 give (35 - 16
      // - 12) / 2 = 3.
      x = (r.Width() - images->Width() - (FStyle == tbsDropDown ? 12 : 0)) / 2;
      y = showCaption ? 3 : (r.Height() - images->Height()) / 2;
    }
    // A picture from the list of disabled images already has the disabled look, so it is drawn as
    // an enabled one; without such a list Draw is told that the button is disabled.
    images->Draw(c, x + offset, y + offset, FImageIndex, enabled || (bar && bar->DisabledImages()));
  }
  if (showCaption && !caption.empty()) {
    c->Font()->Assign(FFont.get());
    c->Brush()->SetStyle(bsClear);
    TRect tr = r;
    // In list mode the caption stands to the right of the image, otherwise in a strip below it.
    if (bar->List() && images) tr.Left += images->Width() + 6;
    else if (images) tr.Top = r.Bottom - textH - 3;
    OffsetRect(tr, offset, offset);
    HDC dc = c->Handle();
    SetTextColor(dc, ColorToRGB(enabled ? FFont->Color() : clGrayText));
    RECT rr{tr.Left, tr.Top, tr.Right, tr.Bottom};
    vcl::DrawTextWhole(dc, caption, &rr, DT_SINGLELINE | DT_VCENTER | (bar->List() ? DT_LEFT : DT_CENTER));
  }
  if (FStyle == tbsDropDown) {
    // The arrow of the drop-down part.
    Integer ax = r.Right - 9 + offset, ay = r.Height() / 2 + offset;
    c->Pen()->SetColor(enabled ? clBtnText : clGrayText);
    // LineTo leaves out its end point, so the three rows are 5, 3 and 1 pixels long and form a
    // triangle pointing down.
    for (Integer i = 0; i < 3; ++i) {
      c->MoveTo(ax + i, ay - 1 + i);
      c->LineTo(ax + 5 - i, ay - 1 + i);
    }
  }
}

TToolBar::TToolBar(TComponent* AOwner) : TCustomControl(AOwner), FImageLink(new TChangeLink) {
  FControlStyle = {csAcceptsControls, csCaptureMouse, csClickEvents, csDoubleClicks, csMenuEvents, csSetCaption};
  FAlign = alTop;
  FHeight = 29;
  FWidth = 150;
  FColor = clBtnFace;
  FParentColor = true;
  // Images of another size change the room the buttons need, so a change in the list arranges the
  // row again.
  FImageLink->OnChange = [this](TObject*) {
    ArrangeButtons();
    Invalidate();
  };
}

TToolBar::~TToolBar() {
  // Takes the change link off the image list, which may outlive the bar and would otherwise keep a
  // pointer to a link that is gone.
  SetImages(nullptr);
  for (TToolButton* b : FButtons) b->FParent = b->FParent;   // buttons leave with their parent
  FButtons.clear();
  FItems.clear();
}

namespace {
// Controls read from a form file stand in the order of their positions.
template <class T>
void InsertByPosition(std::vector<T*>& List, T* c, bool Loading) {
  // While loading, the place is before the first item that stands lower, or further right at the
  // same height; items at an equal position keep their order of arrival. Otherwise the new item
  // goes to the end, whatever its position.
  auto it = List.begin();
  while (it != List.end() && ((*it)->Top() < c->Top() || ((*it)->Top() == c->Top() && (*it)->Left() <= c->Left()))) ++it;
  if (!Loading) it = List.end();
  List.insert(it, c);
}
}  // namespace

void TToolBar::AddButton(TToolButton* b) {
  // A button already listed is not added twice. FButtons holds the tool buttons only and FItems
  // everything in the row, so a button has to enter and leave both.
  if (std::find(FButtons.begin(), FButtons.end(), b) != FButtons.end()) return;
  const bool loading = ComponentState().Contains(csLoading) || b->ComponentState().Contains(csLoading);
  InsertByPosition(FButtons, b, loading);
  InsertByPosition(FItems, static_cast<TControl*>(b), loading);
  ArrangeButtons();
}

void TToolBar::RemoveButton(TToolButton* b) {
  FButtons.erase(std::remove(FButtons.begin(), FButtons.end(), b), FButtons.end());
  FItems.erase(std::remove(FItems.begin(), FItems.end(), b), FItems.end());
  if (!ComponentState().Contains(csDestroying)) ArrangeButtons();
}

void TToolBar::Dispatch(TMessage& Message) {
  if (Message.Msg == CM_CONTROLLISTCHANGE) {
    // Other controls (panels holding a combo box or an edit) take their
    // place in the row like buttons; tool buttons come through AddButton.
    auto* c = reinterpret_cast<TControl*>(Message.WParam);
    if (c && !dynamic_cast<TToolButton*>(c)) {
      // The control is taken out in either case, so that an insertion cannot list it twice; a
      // nonzero LParam then puts it back in.
      FItems.erase(std::remove(FItems.begin(), FItems.end(), c), FItems.end());
      if (Message.LParam)
        InsertByPosition(FItems, c, ComponentState().Contains(csLoading) || c->ComponentState().Contains(csLoading));
      if (!ComponentState().Contains(csDestroying)) ArrangeButtons();
    }
  }
  TCustomControl::Dispatch(Message);
}

void TToolBar::Loaded() {
  TCustomControl::Loaded();
  auto byPlace = [](TControl* a, TControl* b) {
    return a->Top() != b->Top() ? a->Top() < b->Top() : a->Left() < b->Left();
  };
  // Positions may have been set after a control joined the lists, so both are sorted once more
  // before the first arrangement. A stable sort keeps controls at equal positions in order.
  std::stable_sort(FButtons.begin(), FButtons.end(), byPlace);
  std::stable_sort(FItems.begin(), FItems.end(), byPlace);
  ArrangeButtons();
}

bool TToolBar::CanAutoSize(Integer& NewWidth, Integer& NewHeight) {
  Integer bottom = 0;
  for (TControl* b : FItems)
    if (b->Visible()) bottom = std::max(bottom, b->Top() + b->Height());
  TRect c = ClientRect();
  // FHeight less the client height is what the frame takes, and the top edge is already part of
  // each item's Top. Without a frame or a bottom edge, one row of 22 at Top 2 gives a height of
  // 24. The width is left as it is.
  NewHeight = FHeight - c.Height() + bottom + (FEdgeBorders.Contains(ebBottom) ? 2 : 0);
  (void)NewWidth;
  return true;
}

void TToolBar::ArrangeButtons() {
  // SetBounds below can set off an alignment that leads back here; FArranging stops that, here and
  // in AlignControls.
  if (FArranging || ComponentState().Contains(csLoading) || ComponentState().Contains(csDestroying)) return;
  FArranging = true;
  // The small bitmap only lends a canvas with the bar's font, so that text can be measured without
  // drawing on the bar.
  TBitmap scratch(1, 1);
  scratch.Canvas()->Font()->Assign(FFont.get());
  Integer bw = FButtonWidth, bh = FButtonHeight;
  if (FShowCaptions) {
    Integer textH = scratch.Canvas()->TextHeight("0");
    Integer imageH = FImages ? FImages->Height() : 0;
    // Captions below the images need room for both: an image of 16 and text of 13 give 16 + 13 + 8
    // = 37, used when it exceeds ButtonHeight. In list mode they stand side by side and the height
    // stays.
    if (!FList) bh = std::max(bh, imageH + textH + 8);
    for (TToolButton* b : FButtons)
      if (b->Style() != tbsSeparator && b->Style() != tbsDivider) {
        Integer tw = scratch.Canvas()->TextWidth(b->Caption()) + 8;
        if (FList) tw += FImages ? FImages->Width() + 4 : 0;
        // The buttons share one width, that of the widest caption, but at least ButtonWidth.
        bw = std::max(bw, tw);
      }
  }
  TRect client = ClientRect();
  Integer top = FEdgeBorders.Contains(ebTop) ? 2 : 0;
  Integer x = FIndent + (FEdgeBorders.Contains(ebLeft) ? 2 : 0), y = top;
  for (TControl* c : FItems) {
    if (!c->Visible()) continue;
    // A separator keeps a width below the common one, but gets at least 6: 10 stays 10 and 3
    // becomes 6, while 23 with a common width of 23 becomes 8. A drop-down button gets 12 more for
    // its arrow.
    auto* b = dynamic_cast<TToolButton*>(c);
    // A control that is no button keeps its own size.
    Integer w = !b ? c->Width()
                : (b->Style() == tbsSeparator || b->Style() == tbsDivider) ? std::max(6, b->Width() < bw ? b->Width() : 8)
                : b->Style() == tbsDropDown ? bw + 12 : bw;
    // An item wider than the bar stays in a row it starts, because x must be past the indent to
    // wrap. In a bar 100 wide without indent, four buttons of 23 end at 92 and the fifth, which
    // would reach 115, starts the next row.
    if (FWrapable && x > FIndent && x + w > client.Width()) {
      x = FIndent;
      y += bh;
    }
    if (b) ++b->FAlignLevel;
    c->SetBounds(x, y, w, b ? bh : c->Height());
    if (b) --b->FAlignLevel;
    x += w;
    if (b && b->Wrap()) {
      x = FIndent;
      y += bh;
    }
  }
  FArranging = false;
  // The size is adjusted last, since CanAutoSize measures the positions just given.
  if (FAutoSize) AdjustSize();
  Invalidate();
}

void TToolBar::AlignControls(TControl* AControl, TRect& Rect) {
  // Controls moved by the bar's own arrangement stay where it put them.
  if (FArranging) return;
  TCustomControl::AlignControls(AControl, Rect);
  ArrangeButtons();
}

void TToolBar::Paint() {
  TCanvas* c = Canvas();
  TRect r = ClientRect();
  if (!FTransparent) {
    c->Brush()->SetColor(FColor);
    c->FillRect(r);
  }
  UINT edges = 0;
  if (FEdgeBorders.Contains(ebLeft)) edges |= BF_LEFT;
  if (FEdgeBorders.Contains(ebTop)) edges |= BF_TOP;
  if (FEdgeBorders.Contains(ebRight)) edges |= BF_RIGHT;
  if (FEdgeBorders.Contains(ebBottom)) edges |= BF_BOTTOM;
  if (edges) DrawEdge(c->Handle(), reinterpret_cast<RECT*>(&r), EDGE_ETCHED, edges);
}

// The setters share one path: an equal value does nothing, any other arranges the row and
// repaints, also where only the look depends on it.
#define BAR_SETTER(Prop, Type, Field)  \
  void TToolBar::Set##Prop(Type v) {   \
    if (Field == v) return;            \
    Field = v;                         \
    ArrangeButtons();                  \
    Invalidate();                      \
  }
BAR_SETTER(ButtonWidth, Integer, FButtonWidth)
BAR_SETTER(ButtonHeight, Integer, FButtonHeight)
BAR_SETTER(ShowCaptions, bool, FShowCaptions)
BAR_SETTER(List, bool, FList)
BAR_SETTER(Flat, bool, FFlat)
BAR_SETTER(Transparent, bool, FTransparent)
BAR_SETTER(Wrapable, bool, FWrapable)
BAR_SETTER(EdgeBorders, TEdgeBorders, FEdgeBorders)
BAR_SETTER(Indent, Integer, FIndent)
#undef BAR_SETTER

void TToolBar::SetImages(TCustomImageList* v) {
  if (FImages) {
    FImages->UnRegisterChanges(FImageLink.get());
    FImages->RemoveFreeNotification(this);
  }
  FImages = v;
  if (v) {
    v->RegisterChanges(FImageLink.get());
    v->FreeNotification(this);
  }
  if (!ComponentState().Contains(csDestroying)) ArrangeButtons();
}

void TToolBar::SetDisabledImages(TCustomImageList* v) {
  if (FDisabledImages) FDisabledImages->RemoveFreeNotification(this);
  FDisabledImages = v;
  if (v) v->FreeNotification(this);
  Invalidate();
}

void TToolBar::SetHotImages(TCustomImageList* v) {
  if (FHotImages) FHotImages->RemoveFreeNotification(this);
  FHotImages = v;
  if (v) v->FreeNotification(this);
  Invalidate();
}

void TToolBar::Notification(TComponent* AComponent, TOperation Operation) {
  TCustomControl::Notification(AComponent, Operation);
  if (Operation != opRemove) return;
  // Only the fields are cleared here; nothing is unregistered from a list that is being destroyed.
  if (AComponent == FImages) FImages = nullptr;
  if (AComponent == FDisabledImages) FDisabledImages = nullptr;
  if (AComponent == FHotImages) FHotImages = nullptr;
}

// ---------------------------------------------------------------------------
// Dates

namespace {
SYSTEMTIME ToSystemTime(TDateTime v) {
  SYSTEMTIME st{};
  DateTimeToSystemTime(v, st);
  return st;
}
}  // namespace

TDateTimePicker::TDateTimePicker(TComponent* AOwner) : TWinControl(AOwner) {
  FWidth = 186;
  FHeight = 21;
  FTabStop = true;
  FColor = clWindow;
  FParentColor = false;
  FBrush->SetColor(FColor);
  // Both halves start at the present moment, so the half the control does not show has a value
  // too.
  FDateTime = Now();
}

void TDateTimePicker::CreateParams(TCreateParams& Params) {
  InitCommonControlClasses();
  TWinControl::CreateParams(Params);
  CreateSubClass(Params, u"SysDateTimePick32");
  // A time picker ignores DateFormat and gets up-down arrows whatever DateMode says, as it has no
  // calendar to drop down.
  if (FKind == dtkTime) Params.Style |= DTS_TIMEFORMAT;
  else Params.Style |= FDateFormat == dfLong ? DTS_LONGDATEFORMAT : DTS_SHORTDATEFORMAT;
  if (FDateMode == dmUpDown || FKind == dtkTime) Params.Style |= DTS_UPDOWN;
  if (FShowCheckbox) Params.Style |= DTS_SHOWNONE;
}

void TDateTimePicker::InitializeWindow() {
  if (!FFormat.empty()) {
    std::u16string w = ToUtf16(FFormat);
    SendMessageW(FHandle, DTM_SETFORMATW, 0, reinterpret_cast<LPARAM>(w.c_str()));
  }
  // The range goes in before the value, and the check mark is cleared last, since a GDT_VALID
  // message would set it again.
  ApplyRange();
  SYSTEMTIME st = ToSystemTime(FDateTime);
  SendMessageW(FHandle, DTM_SETSYSTEMTIME, GDT_VALID, reinterpret_cast<LPARAM>(&st));
  if (FShowCheckbox && !FChecked) SendMessageW(FHandle, DTM_SETSYSTEMTIME, GDT_NONE, reinterpret_cast<LPARAM>(&st));
}

void TDateTimePicker::DestroyWnd() {
  // Both are called for their side effect: they copy the control's value and check mark into the
  // fields, from which InitializeWindow fills the next window. After the base call there would be
  // no window left to ask.
  DateTime();
  FChecked = Checked();
  TWinControl::DestroyWnd();
}

void TDateTimePicker::ApplyRange() {
  if (!FHandle) return;
  SYSTEMTIME range[2]{};
  DWORD flags = 0;
  // A limit of 0 means none; its flag stays off and the control ignores that entry of the range.
  if (FMinDate != 0) {
    range[0] = ToSystemTime(FMinDate);
    flags |= GDTR_MIN;
  }
  if (FMaxDate != 0) {
    range[1] = ToSystemTime(FMaxDate);
    flags |= GDTR_MAX;
  }
  SendMessageW(FHandle, DTM_SETRANGE, flags, reinterpret_cast<LPARAM>(range));
}

TDateTime TDateTimePicker::DateTime() {
  if (FHandle) {
    SYSTEMTIME st{};
    // With the box unticked the answer is GDT_NONE and the last value stays. A TDateTime has the
    // day before the point and the time after it: with 45000.25 stored, picking day 45010 gives
    // 45010.25, while a time picker keeps the 45000.
    if (SendMessageW(FHandle, DTM_GETSYSTEMTIME, 0, reinterpret_cast<LPARAM>(&st)) == GDT_VALID) {
      TDateTime v = SystemTimeToDateTime(st);
      // The control edits one half of the value; the other half stays.
      if (FKind == dtkDate) FDateTime = std::trunc(v) + (FDateTime - std::trunc(FDateTime));
      else FDateTime = std::trunc(FDateTime) + (v - std::trunc(v));
    }
  }
  return FDateTime;
}

void TDateTimePicker::SetDateTime(TDateTime v) {
  if (FMinDate != 0 && v < FMinDate) throw EInvalidOperation("Date is less than minimum of " + FormatDateTime("yyyy-mm-dd", FMinDate));
  // The added day lets times during the last day through: a maximum of 45000 accepts 45000.75 and
  // refuses 45001.5. Both checks come before the assignment, so a refused value changes nothing.
  if (FMaxDate != 0 && v > FMaxDate + 1) throw EInvalidOperation("Date exceeds maximum of " + FormatDateTime("yyyy-mm-dd", FMaxDate));
  FDateTime = v;
  if (FHandle) {
    SYSTEMTIME st = ToSystemTime(v);
    SendMessageW(FHandle, DTM_SETSYSTEMTIME, GDT_VALID, reinterpret_cast<LPARAM>(&st));
  }
  // Setting the value from code calls OnChange too, except while loading.
  if (!ComponentState().Contains(csLoading)) Change();
}

// The day comes from v and the time from DateTime(), which asks the control first, so that a time
// the user has just edited is not lost. SetTime does the reverse.
void TDateTimePicker::SetDate(TDateTime v) { SetDateTime(std::trunc(v) + (DateTime() - std::trunc(DateTime()))); }

TDateTime TDateTimePicker::Time() {
  TDateTime v = DateTime();
  return v - std::trunc(v);
}

void TDateTimePicker::SetTime(TDateTime v) { SetDateTime(std::trunc(DateTime()) + (v - std::trunc(v))); }

void TDateTimePicker::SetKind(TDateTimeKind v) {
  if (FKind == v) return;
  FKind = v;
  RecreateWnd();
}

void TDateTimePicker::SetDateFormat(TDTDateFormat v) {
  if (FDateFormat == v) return;
  FDateFormat = v;
  RecreateWnd();
}

void TDateTimePicker::SetDateMode(TDTDateMode v) {
  if (FDateMode == v) return;
  FDateMode = v;
  RecreateWnd();
}

void TDateTimePicker::SetShowCheckbox(bool v) {
  if (FShowCheckbox == v) return;
  FShowCheckbox = v;
  RecreateWnd();
}

bool TDateTimePicker::Checked() {
  // Only a box that is shown can be asked; otherwise the stored value answers.
  if (FHandle && FShowCheckbox) {
    SYSTEMTIME st{};
    FChecked = SendMessageW(FHandle, DTM_GETSYSTEMTIME, 0, reinterpret_cast<LPARAM>(&st)) == GDT_VALID;
  }
  return FChecked;
}

void TDateTimePicker::SetChecked(bool v) {
  FChecked = v;
  if (FHandle && FShowCheckbox) {
    if (v) {
      // The tick and the value travel in one message, so ticking the box sends the stored value
      // again.
      SYSTEMTIME st = ToSystemTime(FDateTime);
      SendMessageW(FHandle, DTM_SETSYSTEMTIME, GDT_VALID, reinterpret_cast<LPARAM>(&st));
    } else {
      // Some controls want a time even with GDT_NONE.
      SYSTEMTIME st = ToSystemTime(FDateTime);
      SendMessageW(FHandle, DTM_SETSYSTEMTIME, GDT_NONE, reinterpret_cast<LPARAM>(&st));
    }
  }
}

void TDateTimePicker::SetFormat(const String& v) {
  FFormat = v;
  if (FHandle) {
    std::u16string w = ToUtf16(v);
    // A null pointer brings back the control's own format, which is how an empty string is passed
    // on.
    SendMessageW(FHandle, DTM_SETFORMATW, 0, v.empty() ? 0 : reinterpret_cast<LPARAM>(w.c_str()));
  }
}

void TDateTimePicker::SetMinDate(TDateTime v) {
  // The limits may not cross. A v of 0 lifts the limit and is accepted whatever the other one is.
  if (FMaxDate != 0 && v != 0 && v > FMaxDate) throw EInvalidOperation("Date exceeds maximum of " + FormatDateTime("yyyy-mm-dd", FMaxDate));
  FMinDate = v;
  ApplyRange();
}

void TDateTimePicker::SetMaxDate(TDateTime v) {
  if (FMinDate != 0 && v != 0 && v < FMinDate) throw EInvalidOperation("Date is less than minimum of " + FormatDateTime("yyyy-mm-dd", FMinDate));
  FMaxDate = v;
  ApplyRange();
}

void TDateTimePicker::Change() {
  TWinControl::Changed();
  if (OnChange) OnChange(this);
}

void TDateTimePicker::Dispatch(TMessage& Message) {
  if (Message.Msg == CN_NOTIFY) {
    auto* hdr = reinterpret_cast<NMHDR*>(Message.LParam);
    switch (hdr->code) {
      case DTN_DATETIMECHANGE: {
        auto* change = reinterpret_cast<NMDATETIMECHANGE*>(Message.LParam);
        // The new value is taken from the notification itself. As in DateTime, only the half that
        // FKind shows is replaced; an unticked box leaves FDateTime alone and clears FChecked.
        if (change->dwFlags == GDT_VALID) {
          TDateTime v = SystemTimeToDateTime(change->st);
          FDateTime = FKind == dtkDate ? std::trunc(v) + (FDateTime - std::trunc(FDateTime)) : std::trunc(FDateTime) + (v - std::trunc(v));
          FChecked = true;
        } else {
          FChecked = false;
        }
        Change();
        return;
      }
      case DTN_DROPDOWN:
        FDroppedDown = true;
        if (OnDropDown) OnDropDown(this);
        return;
      case DTN_CLOSEUP:
        FDroppedDown = false;
        if (OnCloseUp) OnCloseUp(this);
        return;
    }
  }
  TWinControl::Dispatch(Message);
}

TMonthCalendar::TMonthCalendar(TComponent* AOwner) : TWinControl(AOwner) {
  FWidth = 191;
  FHeight = 154;
  FTabStop = true;
  FDate = std::trunc(Now());
}

void TMonthCalendar::CreateParams(TCreateParams& Params) {
  InitCommonControlClasses();
  TWinControl::CreateParams(Params);
  CreateSubClass(Params, u"SysMonthCal32");
  if (!FShowToday) Params.Style |= MCS_NOTODAY;
}

void TMonthCalendar::InitializeWindow() {
  // The day and the limits live in fields until there is a window; a new window has no limits, so
  // only those that are set are sent.
  SYSTEMTIME st = ToSystemTime(FDate);
  SendMessageW(FHandle, MCM_SETCURSEL, 0, reinterpret_cast<LPARAM>(&st));
  SYSTEMTIME range[2]{};
  DWORD flags = 0;
  if (FMinDate != 0) range[0] = ToSystemTime(FMinDate), flags |= GDTR_MIN;
  if (FMaxDate != 0) range[1] = ToSystemTime(FMaxDate), flags |= GDTR_MAX;
  if (flags) SendMessageW(FHandle, MCM_SETRANGE, flags, reinterpret_cast<LPARAM>(range));
}

void TMonthCalendar::DestroyWnd() {
  // Called to bring the selected day into FDate while the window can still be asked;
  // InitializeWindow selects it again in the next one.
  Date();
  TWinControl::DestroyWnd();
}

TDateTime TMonthCalendar::Date() {
  if (FHandle) {
    SYSTEMTIME st{};
    if (SendMessageW(FHandle, MCM_GETCURSEL, 0, reinterpret_cast<LPARAM>(&st))) FDate = std::trunc(SystemTimeToDateTime(st));
  }
  return FDate;
}

void TMonthCalendar::SetDate(TDateTime v) {
  // The time of day is dropped. This method does not call OnChange, unlike
  // TDateTimePicker::SetDateTime.
  FDate = std::trunc(v);
  if (FHandle) {
    SYSTEMTIME st = ToSystemTime(FDate);
    SendMessageW(FHandle, MCM_SETCURSEL, 0, reinterpret_cast<LPARAM>(&st));
  }
}

void TMonthCalendar::SetMinDate(TDateTime v) {
  // The range is sent only by InitializeWindow, so a new limit needs a new window; that also
  // removes a limit set back to 0.
  FMinDate = v;
  RecreateWnd();
}

void TMonthCalendar::SetMaxDate(TDateTime v) {
  FMaxDate = v;
  RecreateWnd();
}

void TMonthCalendar::SetShowToday(bool v) {
  if (FShowToday == v) return;
  FShowToday = v;
  RecreateWnd();
}

TSize TMonthCalendar::MinimumSize() {
  RECT r{};
  // Only the native control knows the room one month needs, so this asks through Handle() and has
  // no fallback value.
  SendMessageW(Handle(), MCM_GETMINREQRECT, 0, reinterpret_cast<LPARAM>(&r));
  return {r.right - r.left, r.bottom - r.top};
}

void TMonthCalendar::Dispatch(TMessage& Message) {
  if (Message.Msg == CN_NOTIFY) {
    auto* hdr = reinterpret_cast<NMHDR*>(Message.LParam);
    // Both notifications store the day and call OnChange; MCN_SELECT, an explicit choice by the
    // user, counts as a click as well.
    if (hdr->code == MCN_SELCHANGE || hdr->code == MCN_SELECT) {
      auto* sel = reinterpret_cast<NMSELCHANGE*>(Message.LParam);
      FDate = std::trunc(SystemTimeToDateTime(sel->stSelStart));
      if (OnChange) OnChange(this);
      if (hdr->code == MCN_SELECT) Click();
      return;
    }
  }
  TWinControl::Dispatch(Message);
}
