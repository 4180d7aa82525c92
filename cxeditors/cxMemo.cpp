/*
 * Wraps a multi-line Windows edit control as an editor with its own properties, measuring and
 * scroll bar painting. AdjustInnerEditParams turns the properties into window styles, and
 * PropertiesChanged makes the window anew when they differ from the FApplied copies. Messages of
 * the inner window pass through InnerEditMessage, which normalizes inserted text and carries
 * outside changes into the edit value. Keys go through KeyDown, DoEditKeyDown and DoEditKeyPress,
 * which share the WantReturns rule for Enter. Caret columns and the selection start count whole
 * characters, while the window counts UTF-16 units, so the code converts between the two.
 */
#include "cxMemo.h"

#include "TypInfo.h"

#include "Classes.h"
#include "Clipbrd.h"
#include "StdCtrls.h"
#include "SysUtils.h"
#include "Utf8.h"
#include "cxDrawTextUtils.h"

TOVANI_IMPLEMENT_CLASS_FACTORY(TcxCustomMemoProperties, TcxCustomTextEditProperties)
TOVANI_IMPLEMENT_CLASS_FACTORY(TcxMemoProperties, TcxCustomMemoProperties)
TOVANI_IMPLEMENT_CLASS(TcxCustomMemo, TcxCustomTextEdit)
TOVANI_IMPLEMENT_CLASS_FACTORY(TcxMemo, TcxCustomMemo)
TOVANI_IMPLEMENT_CLASS(TcxFilterMemoHelper, TcxFilterTextEditHelper)
TOVANI_IMPLEMENT_CLASS(TcxCustomMemoViewInfo, TcxCustomTextEditViewInfo)
TOVANI_IMPLEMENT_CLASS(TcxCustomMemoViewData, TcxCustomTextEditViewData)

namespace {
// Sets a flag for the length of a scope and then puts back the former value rather than plain
// false, so nested uses and exceptions leave it as it was. It keeps a reference: the flag has to
// outlive the guard.
struct MemoFlagGuard {
  bool& F;
  bool Old;
  MemoFlagGuard(bool& AF, bool AValue) : F(AF), Old(AF) { F = AValue; }
  ~MemoFlagGuard() { F = Old; }
};

const TcxResourceString scxSEditRepositoryMemoItem{"Memo|Represents an edit control that allows editing memo data"};
Integer GMemoUnitCounter = 0;
const TcxFilterMemoHelper GFilterMemoHelper;
}  // namespace

void cxMemoUnitStartup() {
  // The counter runs downwards. The first call finds 0, leaves -1 and registers; a second finds
  // -1, leaves -2 and returns. Each memo's constructor calls this, so repeated calls are normal.
  if (GMemoUnitCounter-- != 0) return;
  cxEditPropertiesRegistry()->AddClass(TcxMemoProperties::StaticClass(), cxLoadResourceText(scxSEditRepositoryMemoItem));
  cxRegisterFilterEditHelper(TcxFilterMemoHelper::StaticClass(), &GFilterMemoHelper);
  cxGetFilterEditsController()->AddClassPair(TcxMemoProperties::StaticClass(), TcxFilterMemoHelper::StaticClass());
}

void cxMemoUnitShutdown() {
  // Counts back up: at -2 a call only steps to -1, and the call that finds -1 leaves 0 and removes
  // the class pair.
  if (GMemoUnitCounter++ != -1) return;
  if (cxFilterEditsControllerExists())
    cxGetFilterEditsController()->RemoveClassPair(TcxMemoProperties::StaticClass(), TcxFilterMemoHelper::StaticClass());
}

TcxFilterEditOperators TcxFilterMemoHelper::GetAllowedOperators(TcxCustomEditProperties*, TcxValueTypeClass,
                                                                bool) const {
  // The arguments play no part: the same four operators, numbers 7 to 10, are joined into one mask
  // for whatever properties and value type are asked about.
  TcxFilterEditOperators result = 0;
  for (Integer op = 7; op <= 10; ++op) result |= cxFilterOperatorBit(op);
  return result;
}

namespace {
// Every LF followed by CR becomes two line breaks; a CR LF pair is one unit;
// lone CR or LF stay. The whole text is scanned, however much it grows.
template <class S>
S NormalizeLineBreaks(const S& AText) {
  S result;
  result.reserve(AText.size());
  for (size_t i = 0; i < AText.size(); ++i) {
    auto c = AText[i];
    bool next = i + 1 < AText.size();
    // This test comes before the LF CR one and takes both characters at once. In CR LF CR LF the
    // middle LF CR would otherwise be expanded, and text that is already normal would grow.
    if (c == '\r' && next && AText[i + 1] == '\n') {
      result += c;
      result += AText[++i];
    } else if (c == '\n' && next && AText[i + 1] == '\r') {
      // The four units a, LF, CR, b become the six units a, CR, LF, CR, LF, b, so the result can
      // outgrow the space reserved above.
      for (int k = 0; k < 2; ++k) {
        result += '\r';
        result += '\n';
      }
      ++i;
    } else {
      result += c;
    }
  }
  return result;
}
}  // namespace

// Scanning single units works for UTF-8 as well as UTF-16, since CR and LF are one unit in both
// and do not occur inside another character.
String cxNormalizeMemoLineBreaks(const String& AText) { return NormalizeLineBreaks(AText); }
std::u16string cxNormalizeMemoLineBreaks(const std::u16string& AText) { return NormalizeLineBreaks(AText); }

// ---------------------------------------------------------------------------
// Properties

TcxCustomMemoProperties::TcxCustomMemoProperties(TPersistent* AOwner) : TcxCustomTextEditProperties(AOwner) {
  GetAlignment()->SetVert(taTopJustify);
  // Has to agree with the Default(false) published for AutoSelect below, because a value equal to
  // its default is not stored.
  SetAutoSelect(false);
}

TClass TcxCustomMemoProperties::GetContainerClass() { return TcxMemo::StaticClass(); }

void TcxCustomMemoProperties::Assign(TPersistent* Source) {
  auto* s = dynamic_cast<TcxCustomMemoProperties*>(Source);
  if (!s) {
    TcxCustomTextEditProperties::Assign(Source);
    return;
  }
  // The setters below run as one update. It is closed on an exception too, as BeginUpdate and
  // EndUpdate have to stay paired.
  BeginUpdate();
  try {
    TcxCustomTextEditProperties::Assign(Source);
    SetScrollBars(s->FScrollBars);
    SetVisibleLineCount(s->FVisibleLineCount);
    SetWantReturns(s->FWantReturns);
    SetWantTabs(s->FWantTabs);
    SetWordWrap(s->FWordWrap);
  } catch (...) {
    EndUpdate();
    throw;
  }
  EndUpdate();
}

String TcxCustomMemoProperties::GetDisplayText(const Variant& AEditValue, bool AFullText, bool AIsInplace) {
  // The base is asked for the whole text whatever AFullText says, because the cut to the first
  // line is made below. For ab, CR, LF, cd without AFullText the loop stops at index 2 and ab is
  // left.
  String text = TcxCustomTextEditProperties::GetDisplayText(AEditValue, true, AIsInplace);
  // A value that is neither null nor empty but gave no text falls back to its plain string
  // conversion.
  if (text.empty() && !AEditValue.IsNull() && !AEditValue.IsEmpty()) text = VarToStr(AEditValue);
  std::u16string w = Utf8ToUtf16(text);
  size_t limit = std::min<size_t>(w.size(), 250);
  if (!AFullText)
    for (size_t i = 0; i < limit; ++i)
      if (w[i] == u'\r' || w[i] == u'\n') {
        limit = i;
        break;
      }
  if (limit < w.size()) w.resize(limit);
  return Utf16ToUtf8(w);
}

TcxEditValueSource TcxCustomMemoProperties::UsesDataDisplayFormat(bool) {
  // Without a provider of default values the answer is evsText; only a provider that reports a
  // blob gives evsValue.
  IcxEditDefaultValuesProvider* p = DefaultValuesProvider();
  return p && p->IsBlob() ? evsValue : evsText;
}

TClass TcxCustomMemoProperties::GetViewDataClass() { return TcxCustomMemoViewData::StaticClass(); }
TClass TcxCustomMemoProperties::GetViewInfoClass() { return TcxCustomMemoViewInfo::StaticClass(); }
TcxCustomEditViewInfo* TcxCustomMemoProperties::CreateViewInfo() { return new TcxCustomMemoViewInfo(); }

TcxCustomEditViewData* TcxCustomMemoProperties::CreateViewData(TcxCustomEditStyle* AStyle, bool AIsInplace,
                                                              bool APreviewMode) {
  auto* vd = new TcxCustomMemoViewData(this, AStyle, AIsInplace);
  vd->PreviewMode = APreviewMode;
  return vd;
}

// ---------------------------------------------------------------------------
// View data and view info

void TcxCustomMemoViewData::GetTextRect(TRect& AInsets) {
  // Left, top, right 1 and bottom 3 in a window of its own; 1 all round in place.
  AInsets = IsInplace ? TRect(1, 1, 1, 1) : TRect(1, 1, 1, 3);
}

// The rectangle holds the widths of four margins, not two corners, so opposite sides are added: 2
// by 4 in a window of its own, 2 by 2 in place.
TSize TcxCustomMemoViewData::GetTextOffsetsSize() {
  TRect r;
  GetTextRect(r);
  return TSize{r.Left + r.Right, r.Top + r.Bottom};
}

Integer TcxCustomMemoViewData::GetMaxLineCount() {
  Integer count = MemoProperties()->VisibleLineCount();
  // A VisibleLineCount of 0 sets no count and leaves the choice to the base.
  return count > 0 ? count : TcxCustomTextEditViewData::GetMaxLineCount();
}

Cardinal TcxCustomMemoViewData::GetDrawTextFlags() {
  Cardinal flags = HorzAlignment == taRightJustify ? CXTO_RIGHT
                   : HorzAlignment == taCenter     ? CXTO_CENTER_HORIZONTALLY
                                                   : CXTO_LEFT;
  flags |= CXTO_PREVENT_LEFT_EXCEED | CXTO_EXPANDTABS | CXTO_EDITCONTROL;
  TcxCustomMemoProperties* p = MemoProperties();
  // Lines wrap only with WordWrap on and no horizontal scroll bar, the same rule as in
  // AdjustInnerEditParams. Both places have to change together, or the drawn text would break its
  // lines differently from the edit window.
  if (p->WordWrap() && (p->ScrollBars() == ssNone || p->ScrollBars() == ssVertical))
    flags |= CXTO_WORDBREAK | CXTO_CHARBREAK;
  return flags;
}

TSize TcxCustomMemoViewData::GetEditContentSize(TcxCanvas* ACanvas, const Variant& AEditValue,
                                                const TcxEditSizeProperties& ASizeProperties) {
  String text;
  PrepareDisplayText(AEditValue, text);
  TcxEditSizeProperties sp = ASizeProperties;
  // VisibleLineCount goes in as it is, without the fall-back that GetMaxLineCount has for 0. The
  // change is made to a copy, as the caller's size properties are const.
  sp.MaxLineCount = MemoProperties()->VisibleLineCount();
  TSize size{0, 0};
  cxCalcTextEditContentSize(ACanvas, this, text, size, GetDrawTextFlags(), sp, 0, true);
  return size;
}

void TcxCustomMemoViewData::GetFixedPartSize(TcxCanvas* ACanvas, bool AIsInplace,
                                             const TcxEditSizeProperties& ASizeProperties,
                                             TcxCustomEditViewInfo* AViewInfo, TSize& AMinContentSize,
                                             TSize& AFixedSize) {
  TcxCustomTextEditViewData::GetFixedPartSize(ACanvas, AIsInplace, ASizeProperties, AViewInfo, AMinContentSize,
                                              AFixedSize);
  TcxCustomMemoProperties* p = MemoProperties();
  // The height of the horizontal bar is added only where there is a live editor, since without one
  // no bar is shown.
  if (Edit && (p->ScrollBars() == ssHorizontal || p->ScrollBars() == ssBoth))
    AFixedSize.cy += GetSystemMetrics(SM_CYHSCROLL);
  if (p->VisibleLineCount() > 0) {
    TcxCanvas* c = ACanvas ? ACanvas : cxSharedScreenCanvas();
    // The font has to be on the canvas before TextHeight measures with it, and it stays there
    // afterwards, on the shared screen canvas too.
    c->Font()->Assign(Style->GetVisibleTextFont());
    // The minimum is raised but not lowered. With 3 visible lines, a line height of 13 and margins
    // of 4, the content is at least 4 + 39 = 43 high.
    AMinContentSize.cy =
        std::max<Integer>(AMinContentSize.cy, GetTextOffsetsSize().cy + p->VisibleLineCount() * c->TextHeight("Zg"));
  }
}

// ---------------------------------------------------------------------------
// The editor

TcxCustomMemo::TcxCustomMemo(TComponent* AOwner, bool AIsInplace, const TcxEditPropertiesFactory& AProperties)
    : TcxCustomTextEdit(AOwner, AIsInplace,
                        AProperties ? AProperties : [](TPersistent* O) -> TcxCustomEditProperties* {
                          return new TcxCustomMemoProperties(O);
                        }) {
  cxMemoUnitStartup();
  SetBounds(Left(), Top(), 185, 89);
  if (!GetIsDesigning()) InnerTextEdit()->SetCursor(crIBeam);
  TcxCustomMemoProperties* p = ActiveProperties();
  // The three copies hold the values the edit window starts with, so that PropertiesChanged can
  // tell a change of window style from one that leaves the window alone.
  FAppliedScrollBars = p->ScrollBars();
  FAppliedWordWrap = p->WordWrap();
  FAppliedWantReturns = p->WantReturns();
}

TcxCustomMemo::~TcxCustomMemo() {
  // Comes before the base destructor runs, while this class's overrides are still in force for
  // calls coming back from the inner edit.
  if (InnerTextEdit()) InnerTextEdit()->EditorDestroying();
}

// With no scroll bars and both WordWrap and WantReturns on, the window gets ES_MULTILINE,
// ES_AUTOVSCROLL and ES_WANTRETURN and loses ES_AUTOHSCROLL. A multi-line edit wraps its lines
// exactly when that last style is missing.
void TcxCustomMemo::AdjustInnerEditParams(TCreateParams& Params) {
  TcxCustomMemoProperties* p = ActiveProperties();
  Params.Style |= ES_MULTILINE | ES_AUTOVSCROLL;
  if (p->WantReturns()) Params.Style |= ES_WANTRETURN;
  bool horzBar = p->ScrollBars() == ssHorizontal || p->ScrollBars() == ssBoth;
  bool vertBar = p->ScrollBars() == ssVertical || p->ScrollBars() == ssBoth;
  // Wrapped lines only where there is no horizontal scroll bar.
  if (p->WordWrap() && !horzBar) Params.Style &= ~DWORD(ES_AUTOHSCROLL);
  if (horzBar) Params.Style |= WS_HSCROLL;
  if (vertBar) Params.Style |= WS_VSCROLL;
  Params.WindowClass.style &= ~UINT(CS_VREDRAW);
  // CS_HREDRAW repaints the whole window when its width changes. Only wrapped lines break anew
  // with the width, so it is taken away in the other cases.
  if (horzBar || !p->WordWrap()) Params.WindowClass.style &= ~UINT(CS_HREDRAW);
}

void TcxCustomMemo::PropertiesChanged(TObject* Sender) {
  TcxCustomTextEdit::PropertiesChanged(Sender);
  if (InnerEditNotReady() || !InnerTextEdit()) return;
  TcxCustomMemoProperties* p = ActiveProperties();
  if (p->ScrollBars() != FAppliedScrollBars) {
    // HasScrollBars() answers false until this flag is set, so it is set before the bar controls
    // are brought up to date.
    FScrollBarsApplied = true;
    UpdateScrollBarControls();
  }
  if (p->ScrollBars() != FAppliedScrollBars || p->WordWrap() != FAppliedWordWrap ||
      p->WantReturns() != FAppliedWantReturns) {
    // Stored before RecreateWnd, so a nested call during the re-creation finds no difference and
    // does not start another. Without a handle this is enough: AdjustInnerEditParams reads the
    // properties when the window is made.
    FAppliedScrollBars = p->ScrollBars();
    FAppliedWordWrap = p->WordWrap();
    FAppliedWantReturns = p->WantReturns();
    // The edit window takes these styles only when it is made.
    if (InnerTextEdit()->HandleAllocated()) InnerTextEdit()->RecreateWnd();
  }
}

// The live lines of the text: changing them changes the memo's value.
TStrings* TcxCustomMemo::Lines() {
  // Made on first use and owned by the memo. Both functions hold this pointer, so the returned
  // lines must not be used after the memo is gone.
  if (!FLines) FLines = NewTextLines([this] { return Text(); }, [this](const String& S) { SetText(S); });
  return FLines.get();
}

void TcxCustomMemo::SetLines(TStrings* Value) {
  // The lines are copied and Value stays the caller's; null empties the memo.
  if (Value)
    Lines()->Assign(Value);
  else
    Lines()->Clear();
}

namespace {
// The edit window's own text: its lines and caret count these UTF-16 units.
std::u16string WindowUnits(HWND h) {
  // One unit more than the reported length leaves room for the closing null. That length can be
  // too high, so the next line keeps only the units really copied.
  std::u16string w(size_t(std::max(GetWindowTextLengthW(h), 0)) + 1, u'\0');
  w.resize(size_t(std::max(GetWindowTextW(h, reinterpret_cast<LPWSTR>(w.data()), int(w.size())), 0)));
  return w;
}

// A character beyond the basic plane is a lead unit followed by a trail unit. The two ranges do
// not overlap, so a single unit shows which half it is.
bool IsLeadUnit(char16_t u) { return u >= 0xD800 && u < 0xDC00; }
bool IsTrailUnit(char16_t u) { return u >= 0xDC00 && u < 0xE000; }
}  // namespace

// The column counts whole characters of the line, as SelStart does; the
// window counts UTF-16 units (two for a character beyond the basic plane).
TPoint TcxCustomMemo::CaretPos() {
  if (!InnerTextEdit() || !InnerTextEdit()->HandleAllocated()) return TPoint(0, 0);
  HWND h = InnerTextEdit()->Handle();
  DWORD start = 0;
  // Only the start of the selection is asked for: with text selected, the position returned is
  // where the selection begins.
  SendMessageW(h, EM_GETSEL, WPARAM(&start), 0);
  Integer line = Integer(SendMessageW(h, EM_LINEFROMCHAR, start, 0));
  Integer lineStart = Integer(SendMessageW(h, EM_LINEINDEX, WPARAM(line), 0));
  std::u16string w = WindowUnits(h);
  Integer column = 0;
  // Trail units are not counted. With a letter and a character beyond the basic plane before the
  // caret, the window is 3 units into the line and the column is 2.
  for (size_t i = size_t(std::max(lineStart, 0)); i < size_t(start) && i < w.size(); ++i)
    if (!IsTrailUnit(w[i])) ++column;
  return TPoint(column, line);
}

void TcxCustomMemo::SetCaretPos(const TPoint& Value) {
  if (!InnerTextEdit() || !InnerTextEdit()->HandleAllocated()) return;
  HWND h = InnerTextEdit()->Handle();
  // EM_LINEINDEX gives -1 for a line past the last one. The steps below are then skipped, and
  // EM_SETSEL with -1 merely drops the selection.
  LRESULT pos = SendMessageW(h, EM_LINEINDEX, WPARAM(Value.Y), 0);
  if (pos >= 0) {
    // Value.X whole characters on from the line's start.
    std::u16string w = WindowUnits(h);
    // Takes a lead and its trail as one step. From a line start of 10 with a letter at 10 and a
    // pair at 11 and 12, an X of 2 goes to 11, then to 12 and on to 13, so the caret does not land
    // inside the pair.
    for (Integer i = 0; i < Value.X; ++i) {
      ++pos;
      if (size_t(pos) < w.size() && IsTrailUnit(w[size_t(pos)])) ++pos;
    }
  }
  SendMessageW(h, EM_SETSEL, WPARAM(pos), LPARAM(pos));
}

// Tells the keys that put text into the memo from those left to the form or host. Ctrl+Enter
// counts even without WantReturns; ATabAlways makes Tab count without WantTabs.
bool TcxCustomMemo::IsMemoTextKey(Word Key, TShiftState Shift, bool ATabAlways) {
  TcxCustomMemoProperties* p = ActiveProperties();
  if (Key == VK_RETURN) return p->WantReturns() || Shift.Contains(ssCtrl);
  if (Key == VK_TAB) return p->WantTabs() || ATabAlways;
  return false;
}

bool TcxCustomMemo::IsEditorKey(Word Key, TShiftState Shift) {
  return TcxCustomTextEdit::IsEditorKey(Key, Shift) || IsMemoTextKey(Key, Shift, false);
}

// In place, the Enter that is memo text goes straight to the editing keys
// (not to the key events, nor to the host as a navigation key).
void TcxCustomMemo::KeyDown(Word& Key, TShiftState Shift) {
  // The comparison is true for plain Enter with WantReturns on and for Ctrl+Enter with it off.
  // Ctrl+Enter with WantReturns on takes the ordinary way below.
  if (IsInplace() && Key == VK_RETURN && Shift.Contains(ssCtrl) != ActiveProperties()->WantReturns()) {
    DoEditKeyDown(Key, Shift);
    return;
  }
  TcxCustomTextEdit::KeyDown(Key, Shift);
}

void TcxCustomMemo::DoEditKeyDown(Word& Key, TShiftState Shift) {
  // Enter that is memo text starts a new line instead of validating; it
  // still asks to edit first, as any editing key does.
  if (Key == VK_RETURN && IsMemoTextKey(Key, Shift, false)) {
    // A refused key is reported and set to 0, so nothing acts on it afterwards. An accepted one
    // keeps its value, and the edit window makes the new line from it.
    if (!AcceptsEditKey(Key, Shift)) {
      NotifyAfterKeyDown(Key, Shift);
      Key = 0;
    }
    return;
  }
  TcxCustomTextEdit::DoEditKeyDown(Key, Shift);
  // The base has had the key already; if it set Key to 0, nothing is selected here. In an empty
  // memo Ctrl+A is not used up.
  if ((Key == 'A' || Key == 'a') && Shift.Contains(ssCtrl) && !Shift.Contains(ssShift) && !Shift.Contains(ssAlt) &&
      !Text().empty()) {
    SelectAll();
    NotifyAfterKeyDown(Key, Shift);
    Key = 0;
  }
}

void TcxCustomMemo::DoEditKeyPress(char32_t& Key) {
  // Without WantReturns a plain Enter types nothing (Ctrl+Enter gives LF and does).
  if (Key == U'\r' && !ActiveProperties()->WantReturns() && !(GetKeyState(VK_CONTROL) < 0)) {
    Key = 0;
    return;
  }
  TcxCustomTextEdit::DoEditKeyPress(Key);
}

// The edit window fills the client area: the memo shows as many lines as fit.
void TcxCustomMemo::PlaceInnerEdit() {
  TcxCustomInnerTextEdit* inner = InnerTextEdit();
  if (!inner || FPlacingInner) return;
  // Moving the inner edit can lead back into this method; the flag makes such a nested call return
  // at once.
  MemoFlagGuard g(FPlacingInner, true);
  const TRect& r = GetViewInfo()->ClientRect;
  if (inner->BoundsRect() != r) inner->SetBoundsRect(r);
  UpdateInnerClip();
}

void TcxCustomMemo::InitializeViewData(TcxCustomEditViewData* AViewData) {
  TcxCustomTextEdit::InitializeViewData(AViewData);
  // The edit window's scroll bars are no part of the editor's layout.
  AViewData->HScrollBarVisible = AViewData->VScrollBarVisible = false;
}

// True means the message is dealt with here, with the edit's own handling run through PerformOwn
// or CallDefWndProc where it is wanted; false lets it go its usual way.
bool TcxCustomMemo::InnerEditMessage(TMessage& Message) {
  TcxCustomInnerTextEdit* inner = InnerTextEdit();
  switch (Message.Msg) {
    case WM_NCPAINT:
      PaintInnerNonClient(Message);
      return true;
    case WM_WINDOWPOSCHANGED:
      UpdateOwnScrollBarsLater();
      return false;
    case CN_COMMAND:
      // Scrolled or changed text moves the own scroll bars with it.
      if (HIWORD(Message.WParam) == EN_HSCROLL || HIWORD(Message.WParam) == EN_VSCROLL ||
          HIWORD(Message.WParam) == EN_CHANGE)
        UpdateOwnScrollBarsLater();
      return false;
    case EM_REPLACESEL: {
      // Inserted text keeps the memo's line breaks whoever inserts it.
      auto* text = reinterpret_cast<const char16_t*>(Message.LParam);
      if (!text) return false;
      std::u16string normal = cxNormalizeMemoLineBreaks(std::u16string(text));
      // Only a pointer is passed on, so the normalized copy has to live until PerformOwn returns.
      Message.Result = inner->PerformOwn(EM_REPLACESEL, Message.WParam, reinterpret_cast<LPARAM>(normal.c_str()));
      SynchronizeEditValue();
      return true;
    }
    case WM_SETTEXT:
      // The edit takes the text first, so that Text() gives the new one in the comparison below.
      // InternalTextSetting() keeps the memo's own writes from being taken for outside changes.
      Message.Result = inner->PerformOwn(Message.Msg, Message.WParam, Message.LParam);
      // Text set on the edit window from outside becomes the value.
      if (!InternalTextSetting() && !IsDestroying() && VarToStrDef(EditValue(), "") != Text())
        SetEditValueQuiet(Variant(Text()));
      return true;
    case WM_SETFONT:
      Message.Result = inner->PerformOwn(Message.Msg, Message.WParam, Message.LParam);
      // An edit control can work out new margins from a new font, so both are put back to 0 after
      // the font is set.
      if (inner->HandleAllocated()) SendMessageW(inner->Handle(), EM_SETMARGINS, EC_LEFTMARGIN | EC_RIGHTMARGIN, 0);
      return true;
    case CN_KEYDOWN:
      if (Message.WParam != VK_ESCAPE) return false;
      {
        // A WM_GETDLGCODE that arrives while Escape is handled finds this flag set and gives up
        // DLGC_WANTALLKEYS. For other keys the answer of the edit stays as it is.
        MemoFlagGuard g(FEscapePressed, true);
        Message.Result = inner->PerformOwn(Message.Msg, Message.WParam, Message.LParam);
      }
      return true;
    case WM_GETDLGCODE:
      Message.Result = inner->PerformOwn(Message.Msg, Message.WParam, Message.LParam);
      // Escape is left to the form (its Cancel button) rather than taken
      // by the multi-line edit, which asks for every key.
      if (FEscapePressed) Message.Result &= ~LRESULT(DLGC_WANTALLKEYS);
      return true;
  }
  return false;
}

bool TcxCustomMemo::HasScrollBars() {
  return FScrollBarsApplied && ActiveProperties()->ScrollBars() != ssNone;
}

// Line steps scroll the edit window by a line; any other code is the edit
// window's own scroll-bar handling. The bar then shows where the window is.
void TcxCustomMemo::ScrollContent(TScrollBarKind AKind, TScrollCode AScrollCode, Integer& APosition) {
  TcxCustomInnerTextEdit* inner = InnerTextEdit();
  if (!inner || !inner->HandleAllocated()) return;
  HWND h = inner->Handle();
  // The two words of a scroll message: the code is passed by its number, so the TScrollCode values
  // have to match the SB_ codes, and the position is held to 16 bits.
  WPARAM code = MAKEWPARAM(WORD(AScrollCode), WORD(APosition));
  if (AKind == sbVertical) {
    if (AScrollCode == scLineUp || AScrollCode == scLineDown)
      SendMessageW(h, EM_LINESCROLL, 0, AScrollCode == scLineUp ? -1 : 1);
    else
      inner->CallDefWndProc(WM_VSCROLL, code, LPARAM(VScrollBar() ? VScrollBar()->Handle() : nullptr));
    // The caller gets back the position the window really reached, which at the ends of the text
    // can differ from the one asked for.
    APosition = GetScrollPos(h, SB_VERT);
  } else {
    inner->CallDefWndProc(WM_HSCROLL, code, LPARAM(HScrollBar() ? HScrollBar()->Handle() : nullptr));
    APosition = GetScrollPos(h, SB_HORZ);
  }
  UpdateScrollBars(true);
}

void TcxCustomMemo::PaintInnerNonClient(TMessage& Message) {
  TcxCustomInnerTextEdit* inner = InnerTextEdit();
  if (!inner->HandleAllocated()) return;
  HWND h = inner->Handle();
  if (!HasScrollBars() || !cxScrollBarInfoAvailable()) {
    Message.Result = inner->CallDefWndProc(Message.Msg, Message.WParam, Message.LParam);
    return;
  }
  TScrollStyle bars = ActiveProperties()->ScrollBars();
  LONG style = GetWindowLongW(h, GWL_STYLE);
  // Without these two style bits the default handling paints the frame but no system scroll bars,
  // leaving their place to the memo's own.
  SetWindowLongW(h, GWL_STYLE, style & ~LONG(WS_HSCROLL | WS_VSCROLL));
  Message.Result = inner->CallDefWndProc(Message.Msg, Message.WParam, Message.LParam);
  // The bits are lifted for the painting only. They are set again from ScrollBars before any of
  // the returns below, so the window is not left without them.
  LONG restored = style & ~LONG(WS_HSCROLL | WS_VSCROLL);
  if (bars == ssHorizontal || bars == ssBoth) restored |= WS_HSCROLL;
  if (bars == ssVertical || bars == ssBoth) restored |= WS_VSCROLL;
  SetWindowLongW(h, GWL_STYLE, restored);
  if (bars != ssBoth) return;
  SCROLLBARINFO hi, vi;
  if (!cxGetScrollBarInfo(h, LONG(OBJID_HSCROLL), hi) || !cxGetScrollBarInfo(h, LONG(OBJID_VSCROLL), vi)) return;
  const DWORD hidden = STATE_SYSTEM_INVISIBLE | STATE_SYSTEM_OFFSCREEN;
  // The first state entry describes the bar as a whole. If either bar is hidden, there is no
  // corner between them to fill.
  if ((hi.rgstate[0] & hidden) || (vi.rgstate[0] & hidden)) return;
  // The corner right of the horizontal bar and below the vertical one, in
  // the window's own coordinates.
  RECT wr;
  GetWindowRect(h, &wr);
  // Bar rectangles come in screen coordinates. With the window at 100, 50, a vertical bar from 283
  // to 300 across and a horizontal one from 133 to 150 down, the corner runs from 183, 83 to 200,
  // 100.
  RECT corner{vi.rcScrollBar.left - wr.left, hi.rcScrollBar.top - wr.top, vi.rcScrollBar.right - wr.left,
              hi.rcScrollBar.bottom - wr.top};
  if (corner.right <= corner.left || corner.bottom <= corner.top) return;
  if (HDC dc = GetWindowDC(h)) {
    HBRUSH brush = CreateSolidBrush(ColorToRGB(GetPainter()->GetSizeGripColor()));
    FillRect(dc, &corner, brush);
    DeleteObject(brush);
    ReleaseDC(h, dc);
  }
}

// Runs once the inner edit has had the key and compares it with AState, taken before. Left at
// position 0 changes nothing and is reported; Left at position 5 moves to 4 and is not. Up, Down
// and keys already handled are not reported here.
void TcxCustomMemo::InnerKeyDownDone(Word AKey, const TcxCustomInnerTextEditPrevState& AState, bool AEditorHandled) {
  UpdateOwnScrollBarsLater();
  TcxCustomInnerTextEdit* inner = InnerTextEdit();
  if (AEditorHandled || !inner || !inner->HandleAllocated() || AKey == 0 || AKey == VK_UP || AKey == VK_DOWN) return;
  // A key that types (a letter, Enter, Tab) changes the text only with the
  // character that follows it: it is not reported here.
  if (MapVirtualKeyW(AKey, MAPVK_VK_TO_CHAR) != 0) return;
  // A key that moved nothing and changed nothing (Left at the start, Page
  // Down at the end) is the host's to use.
  if (inner->CharSelStart() != AState.PrevSelStart || inner->CharSelLength() != AState.PrevSelLength ||
      inner->Text() != AState.PrevText)
    return;
  NotifyAfterKeyDown(AKey, KeyboardStateToShiftState());
}

void TcxCustomMemo::WriteInnerText(const String& AText) {
  TcxCustomInnerTextEdit* inner = InnerTextEdit();
  // Only a wrapping in-place memo with a live window takes the two steps below; otherwise the base
  // writes the text in one.
  if (!IsInplace() || !ActiveProperties()->WordWrap() || !inner->HandleAllocated()) {
    TcxCustomTextEdit::WriteInnerText(AText);
    return;
  }
  // Both steps report as one change.
  HoldChangeEvents(true);
  try {
    inner->SetText(String());
    inner->SetText(AText);
  } catch (...) {
    // The hold is lifted on failure too, or the memo would go on holding back its change events.
    HoldChangeEvents(false);
    throw;
  }
  HoldChangeEvents(false);
}

void TcxCustomMemo::Dispatch(TMessage& Message) {
  // The base goes first, so the new size or font is in force before the scroll bars are brought up
  // to date.
  TcxCustomTextEdit::Dispatch(Message);
  switch (Message.Msg) {
    case WM_WINDOWPOSCHANGED:
    case WM_NCCALCSIZE:
    case CM_WININICHANGE:
    case CM_FONTCHANGED:
      UpdateOwnScrollBarsLater();
      break;
  }
}

// The height follows from the line count, which GetFixedPartSize turns into a minimum content
// height. With a count of 0 there is nothing to derive it from.
bool TcxCustomMemo::CanAutoSize() { return !IsInplace() && ActiveProperties()->VisibleLineCount() >= 1; }

void TcxCustomMemo::SetSelText(const String& Value) {
  String text = Value;
  TcxCustomMemoProperties* p = ActiveProperties();
  if (Focused() && p->MaxLength() > 0) {
    // Cut to what fits before the limit, counted in UTF-16 units as the edit does.
    String all = Text();
    // Three units meet here: SelStart counts characters, substr takes bytes, and MaxLength counts
    // UTF-16 units. The character offset is turned into bytes first, and the text before it is
    // then measured in UTF-16.
    size_t before = Utf8CharOffset(all, size_t(SelStart()));
    Integer used = Integer(Utf8ToUtf16(all.substr(0, before)).size());
    Integer allowance = p->MaxLength() - used;
    std::u16string w = Utf8ToUtf16(text);
    if (used + Integer(w.size()) > p->MaxLength()) {
      // With a MaxLength of 10 and 8 units before the selection, 5 new units are cut to 2. With no
      // room at all the selected text is left as it is.
      if (allowance <= 0) return;
      w.resize(size_t(allowance));
      // A character beyond the basic plane that does not fit whole is left
      // out, not halved.
      if (IsLeadUnit(w.back())) w.pop_back();
      // Reached when one unit of room meets a character that needs two. Going on would replace the
      // selected text with nothing.
      if (w.empty()) return;
      text = Utf16ToUtf8(w);
    }
  }
  TcxCustomTextEdit::SetSelText(text);
}

void TcxCustomMemo::PasteFromClipboard() {
  // The read-only test comes first, so a read-only memo is not even asked to start editing.
  if (IsReadOnlyNow() || !InnerRequestEditing()) return;
  // Normalizing comes before SetSelText, so that line break characters added by it count against
  // MaxLength.
  SetSelText(cxNormalizeMemoLineBreaks(Clipboard()->AsText()));
}

TcxMemo::TcxMemo(TComponent* AOwner, bool AIsInplace)
    : TcxCustomMemo(AOwner, AIsInplace, [](TPersistent* O) -> TcxCustomEditProperties* {
        // Makes the published properties class, as the property readers below hand the object out
        // as TcxMemoProperties.
        return new TcxMemoProperties(O);
      }) {}

// ---------------------------------------------------------------------------
// Streaming

TOVANI_PUBLISHED(TcxMemoProperties) {
  using P = TcxMemoProperties;
  // The horizontal alignment alone; the memo's text always starts at the top.
  Property<TAlignment>(
      "Alignment", [](P* p) { return p->Alignment()->Horz(); }, [](P* p, TAlignment v) { p->Alignment()->SetHorz(v); })
      .Stored([](TObject* o) { return static_cast<P*>(o)->Alignment()->IsHorzStored(); });
  Property<bool>(
      "AutoSelect", [](P* p) { return p->AutoSelect(); }, [](P* p, bool v) { p->SetAutoSelect(v); })
      .Default(false);
  // As with AutoSelect, each default has to stay equal to the value a new properties object starts
  // with, or stored forms would load differently.
  Property("ScrollBars", &P::ScrollBars, &P::SetScrollBars).Default(ssNone);
  Property("VisibleLineCount", &P::VisibleLineCount, &P::SetVisibleLineCount).Default(0);
  Property("WantReturns", &P::WantReturns, &P::SetWantReturns).Default(true);
  Property("WantTabs", &P::WantTabs, &P::SetWantTabs).Default(false);
  Property("WordWrap", &P::WordWrap, &P::SetWordWrap).Default(true);
}

TOVANI_PUBLISHED(TcxMemo) {
  using C = TcxMemo;
  // The setter copies into the memo's own properties object, so v stays with its owner.
  Property<TcxMemoProperties*>(
      "Properties", [](C* c) { return c->Properties(); }, [](C* c, TcxMemoProperties* v) { c->Properties()->Assign(v); });
  Property<TcxEditStyle*>("Style", [](C* c) { return c->Style(); }, [](C* c, TcxEditStyle* v) { c->SetStyle(v); });
  // Loaded lines go through SetLines into the live lines and so become the memo's text.
  Property<TStrings*>("Lines", [](C* c) { return c->Lines(); }, [](C* c, TStrings* v) { c->SetLines(v); });
}
