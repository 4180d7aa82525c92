// The hyperlink editor.
#include "cxHyperLinkEdit.h"

#include <windows.h>
#include <shellapi.h>

#include <cctype>
#include <cstring>

#include "Menus.h"
#include "Streaming.h"
#include "SysUtils.h"
#include "TypInfo.h"
#include "Utf8.h"
#include "cxClasses.h"
#include "cxControls.h"
#include "cxFilterControlUtils.h"

// Turns a text editor into a link that can be started. The properties hold the colour, prefix,
// prefix mode and start key; the style gives a live editor its link look, and the view info does
// the same for cells painted without one. Key and mouse handlers all end in DoStart, which lets
// start handlers take the link first, then adds the prefix, checks the address and passes it to
// one opener shared by the whole program. Constructing a properties object also registers the
// editor with the filter and properties registries, once until shutdown.
TOVANI_IMPLEMENT_ENUM_INFO(TcxHyperLinkEditUsePrefix, "upAlways", "upOnlyOnExecute", "upNever")
TOVANI_IMPLEMENT_CLASS(TcxCustomHyperLinkEditProperties, TcxCustomTextEditProperties)
TOVANI_IMPLEMENT_CLASS_FACTORY(TcxHyperLinkEditProperties, TcxCustomHyperLinkEditProperties)
TOVANI_IMPLEMENT_CLASS(TcxHyperLinkStyle, TcxEditStyle)
TOVANI_IMPLEMENT_CLASS(TcxHyperLinkEditViewInfo, TcxCustomTextEditViewInfo)
TOVANI_IMPLEMENT_CLASS(TcxCustomHyperLinkEdit, TcxCustomTextEdit)
TOVANI_IMPLEMENT_CLASS_FACTORY(TcxHyperLinkEdit, TcxCustomHyperLinkEdit)

namespace {
// Read both when a properties object is built and when its prefix is saved. The two must use the
// same text, or an untouched prefix would be stored as if it had been changed.
const TcxResourceString cxSHyperLinkPrefix{"http://"};
const TcxResourceString cxSEditHyperLinkDescription{"HyperLink|Represents a text editor with hyperlink functionality"};

// Filter rows edit hyperlink columns with a hyperlink editor.
class TcxFilterHyperLinkEditHelper : public TcxCustomFilterEditHelper {
  TOVANI_CLASS(TcxFilterHyperLinkEditHelper, TcxCustomFilterEditHelper)
 public:
  TClass GetFilterEditorClass() const override { return TcxHyperLinkEdit::StaticClass(); }
};
}  // namespace
TOVANI_IMPLEMENT_CLASS(TcxFilterHyperLinkEditHelper, TcxCustomFilterEditHelper)

namespace {
// Matches no caller's check by itself: DoStart must have passed the URL through
// cxIsOpenableHyperLink first. W stays alive until the call returns, because ShellExecuteW gets a
// pointer into it.
void ShellOpen(const String& AURL) {
  const std::u16string W = Utf8ToUtf16(AURL);
  ShellExecuteW(nullptr, L"open", reinterpret_cast<LPCWSTR>(W.c_str()), nullptr, nullptr, SW_SHOWMAXIMIZED);
}
// The opener is created on first use, so it can be replaced during static initialisation of
// another unit without depending on the order of that initialisation.
TcxHyperLinkOpener& Opener() {
  static TcxHyperLinkOpener opener = ShellOpen;
  return opener;
}

bool StartsWithNoCase(const String& S, const char* P) {
  const size_t N = std::strlen(P);
  if (S.size() < N) return false;
  for (size_t I = 0; I < N; ++I)
    if (std::tolower(static_cast<unsigned char>(S[I])) != P[I]) return false;
  return true;
}

// 0 while the unit is not registered, -1 while it is. Start-up and shutdown each act only in their
// own state, so repeated calls do nothing.
Integer GHyperLinkEditUnitCounter = 0;
}  // namespace

// An empty function restores ShellOpen, so the stored opener can be called without a test.
void cxSetHyperLinkOpener(TcxHyperLinkOpener AOpener) { Opener() = AOpener ? std::move(AOpener) : ShellOpen; }

// Works on bytes: one forbidden character anywhere refuses the text, while bytes above 0x7F pass,
// so non-ASCII UTF-8 is accepted. The text is not trimmed here; a leading or trailing blank makes
// it fail.
bool cxIsOpenableHyperLink(const String& AText) {
  for (unsigned char C : AText)
    if (C <= 0x20 || C == 0x7F || C == '"' || C == '<' || C == '>' || C == '`' || C == '\\' || C == '^' ||
        C == '{' || C == '}' || C == '|')
      return false;
  if (StartsWithNoCase(AText, "http://") || StartsWithNoCase(AText, "https://")) {
    // A host must follow the scheme.
    const size_t Host = AText.find("//") + 2;
    return Host < AText.size() && AText[Host] != '/' && AText[Host] != '?' && AText[Host] != '#';
  }
  if (StartsWithNoCase(AText, "mailto:")) {
    const String Address = AText.substr(7);
    const size_t At = Address.find('@');
    // The first '@' needs text on both sides. "a@b" passes with At 1; "@b" fails with At 0, and
    // "a@" fails because At + 1 equals the size of 2.
    return At != String::npos && At > 0 && At + 1 < Address.size();
  }
  return false;
}

// ---------------------------------------------------------------------------
// Properties

TcxCustomHyperLinkEditProperties::TcxCustomHyperLinkEditProperties(TPersistent* AOwner)
    : TcxCustomTextEditProperties(AOwner) {
  // The first properties object registers the unit, so no separate start-up call is needed before
  // using the editor.
  cxHyperLinkEditUnitStartup();
  SetAutoSelect(false);
  FPrefix = cxLoadResourceText(cxSHyperLinkPrefix);
}

// A source of another class is left to the base, and the link settings here keep their values.
void TcxCustomHyperLinkEditProperties::Assign(TPersistent* Source) {
  auto* S = dynamic_cast<TcxCustomHyperLinkEditProperties*>(Source);
  if (!S) {
    TcxCustomTextEditProperties::Assign(Source);
    return;
  }
  BeginUpdate();
  try {
    TcxCustomTextEditProperties::Assign(Source);
    SetLinkColor(S->LinkColor());
    SetSingleClick(S->SingleClick());
    FPrefix = S->FPrefix;
    FStartKey = S->FStartKey;
    FUsePrefix = S->FUsePrefix;
    OnStartClick = S->OnStartClick;
  } catch (...) {
    // BeginUpdate must be matched even when a setter throws, otherwise the object would stay in
    // its updating state.
    EndUpdate();
    throw;
  }
  EndUpdate();
}

void TcxCustomHyperLinkEditProperties::DefineProperties(TFiler* Filer) {
  TcxCustomTextEditProperties::DefineProperties(Filer);
  // Stored only when it differs from the default text, so that an empty
  // prefix survives a save and a load.
  Filer->DefineProperty(
      "Prefix", [this](TReader* R) { FPrefix = R->ReadString(); }, [this](TWriter* W) { W->WriteString(FPrefix); },
      FPrefix != cxLoadResourceText(cxSHyperLinkPrefix));
}

// Unlike the prefix and start key setters, this one and SetSingleClick report a change, because
// they alter how the editor looks or reacts. An equal value returns early and notifies nobody.
void TcxCustomHyperLinkEditProperties::SetLinkColor(TColor Value) {
  if (FLinkColor == Value) return;
  FLinkColor = Value;
  Changed();
}

void TcxCustomHyperLinkEditProperties::SetSingleClick(bool Value) {
  if (FSingleClick == Value) return;
  FSingleClick = Value;
  Changed();
}

void TcxCustomHyperLinkEditProperties::AddPrefixTo(const String& AText, String& AResult) {
  AResult = Trim(AText);
  if (!FPrefix.empty() && !AResult.empty() && AResult.compare(0, FPrefix.size(), FPrefix) != 0)
    AResult = Trim(FPrefix + AResult);
}

TClass TcxCustomHyperLinkEditProperties::GetContainerClass() { return TcxHyperLinkEdit::StaticClass(); }
TClass TcxCustomHyperLinkEditProperties::GetViewInfoClass() { return TcxHyperLinkEditViewInfo::StaticClass(); }
TcxCustomEditViewInfo* TcxCustomHyperLinkEditProperties::CreateViewInfo() { return new TcxHyperLinkEditViewInfo(); }
TcxContainerStyleFactory TcxCustomHyperLinkEditProperties::GetStyleFactory() { return TcxHyperLinkStyle::Factory(); }

Integer TcxCustomHyperLinkEditProperties::GetViewOptions() {
  // Only the lowest bit is added for SingleClick; the base options are kept.
  return TcxCustomTextEditProperties::GetViewOptions() | (FSingleClick ? 1 : 0);
}

void TcxCustomHyperLinkEditProperties::CheckDisplayValue(Variant& ADisplayValue, String& AErrorText, bool& AError,
                                                         TcxCustomEdit* AEdit) {
  // Only upAlways changes the value being validated; with upOnlyOnExecute the prefix is added in
  // DoStart and the editor's text stays as typed. The prefix goes on before the base check, so the
  // base judges the final text. Validating again adds nothing, since the text then begins with the
  // prefix.
  if (FUsePrefix == upAlways) {
    String S;
    AddPrefixTo(VarToStr(ADisplayValue), S);
    ADisplayValue = Variant(S);
  }
  TcxCustomTextEditProperties::CheckDisplayValue(ADisplayValue, AErrorText, AError, AEdit);
}

// The defaults must equal the initial values of the fields. A value equal to its default is
// normally left out of the stream, so a mismatch would load back as something else. Prefix is not
// listed because DefineProperties stores it.
TOVANI_PUBLISHED(TcxHyperLinkEditProperties) {
  Property("LinkColor", &TcxHyperLinkEditProperties::LinkColor, &TcxHyperLinkEditProperties::SetLinkColor)
      .Default(Integer(clBlue));
  Property("SingleClick", &TcxHyperLinkEditProperties::SingleClick, &TcxHyperLinkEditProperties::SetSingleClick)
      .Default(false);
  Property("StartKey", &TcxHyperLinkEditProperties::StartKey, &TcxHyperLinkEditProperties::SetStartKey)
      .Default(16397);
  Property("UsePrefix", &TcxHyperLinkEditProperties::UsePrefix, &TcxHyperLinkEditProperties::SetUsePrefix)
      .Default(Integer(upAlways));
}

// ---------------------------------------------------------------------------
// Style and view info

TcxContainerStyleFactory TcxHyperLinkStyle::Factory() {
  return [](TPersistent* AOwner, bool ADirect, TcxContainerStyle* AParent, TcxContainerStateItem AState) {
    return new TcxHyperLinkStyle(AOwner, ADirect, AParent, AState);
  };
}

TColor TcxHyperLinkStyle::TextColor() {
  // A style painting a grid cell has no editor: its own colour stands.
  if (DirectAccessMode()) return TcxEditStyle::TextColor();
  auto* Edit = dynamic_cast<TcxCustomHyperLinkEdit*>(GetEdit());
  // A style without an editor of its own, unless it is the base style, looks for one through its
  // base style, so the state styles follow the same LinkColor.
  if (!Edit && !IsBase()) Edit = dynamic_cast<TcxCustomHyperLinkEdit*>(static_cast<TcxCustomEditStyle*>(BaseStyle())->GetEdit());
  // Without an editor, or before it has properties, the colour is clBlue, the same as the initial
  // LinkColor.
  return Edit && Edit->Properties() ? Edit->ActiveProperties()->LinkColor() : clBlue;
}

TFontStyles TcxHyperLinkStyle::TextStyle() {
  TFontStyles S = TcxEditStyle::TextStyle();
  S.Include(fsUnderline);
  return S;
}

bool TcxHyperLinkEditViewInfo::SingleClick() {
  // The cast gives null for missing properties or those of another class, and the editor then
  // counts as not SingleClick.
  auto* P = dynamic_cast<TcxCustomHyperLinkEditProperties*>(Properties);
  return P && P->SingleClick();
}

void TcxHyperLinkEditViewInfo::GetSkinColors(TColor& ABackgroundColor, TColor& ATextColor) {
  TcxCustomTextEditViewInfo::GetSkinColors(ABackgroundColor, ATextColor);
  // Replaces whatever text colour the base call put here, so this must come after it; the
  // background colour from the base is kept.
  ATextColor = clDefault;
}

bool TcxHyperLinkEditViewInfo::HasHotButton() { return TcxCustomTextEditViewInfo::HasHotButton() || SingleClick(); }

// The point is ignored: once there is a hot button, the whole editor counts as that button.
bool TcxHyperLinkEditViewInfo::IsPointOnButton(TPoint) { return HasHotButton(); }

void TcxHyperLinkEditViewInfo::DrawText(TcxCanvas* ACanvas) {
  auto* P = dynamic_cast<TcxCustomHyperLinkEditProperties*>(Properties);
  // With an editor present, TcxHyperLinkStyle already supplies the colour and underline, so the
  // base draws unaided.
  if (Edit || !P) return TcxCustomTextEditViewInfo::DrawText(ACanvas);
  // A cell painted without an editor: the link look is put on the cell's font.
  TFont* Saved = Font;
  TFont LinkFont;
  // Font is copied rather than altered, since the underline must not stick to a font that others
  // may use. Without a font, LinkFont keeps its own defaults.
  if (Font) LinkFont.Assign(Font);
  TFontStyles S = LinkFont.Style();
  S.Include(fsUnderline);
  LinkFont.SetStyle(S);
  const TColor SavedColor = TextColor;
  TextColor = Selected ? TextColor : P->LinkColor();
  Font = &LinkFont;
  TcxCustomTextEditViewInfo::DrawText(ACanvas);
  // LinkFont is a local, so Font must point elsewhere again before this method returns.
  Font = Saved;
  TextColor = SavedColor;
}

// ---------------------------------------------------------------------------
// Editor

TcxCustomHyperLinkEdit::TcxCustomHyperLinkEdit(TComponent* AOwner, bool AIsInplace,
                                               const TcxEditPropertiesFactory& AProperties)
    : TcxCustomTextEdit(AOwner, AIsInplace,
                        AProperties ? AProperties : [](TPersistent* O) -> TcxCustomEditProperties* {
                          return new TcxCustomHyperLinkEditProperties(O);
                        },
                        TcxHyperLinkStyle::Factory()) {}

TcxHyperLinkEdit::TcxHyperLinkEdit(TComponent* AOwner, bool AIsInplace)
    : TcxCustomHyperLinkEdit(AOwner, AIsInplace,
                             [](TPersistent* O) -> TcxCustomEditProperties* { return new TcxHyperLinkEditProperties(O); }) {}

void TcxCustomHyperLinkEdit::PropertiesChanged(TObject* Sender) {
  TcxCustomTextEdit::PropertiesChanged(Sender);
  // A new LinkColor shows at once: the style change refreshes the state,
  // which gives the typing window the link colour and underline.
  ContainerStyleChanged(Style());
}

bool TcxCustomHyperLinkEdit::DoStart() {
  TcxCustomHyperLinkEditProperties* Own = Properties();
  bool Handled = false;
  if (Own->OnStartClick) {
    Own->OnStartClick(this);
    Handled = true;
  }
  if (RepositoryItem()) {
    auto* Item = dynamic_cast<TcxCustomHyperLinkEditProperties*>(RepositoryItem()->Properties());
    if (Item && Item->OnStartClick) {
      Item->OnStartClick(this);
      Handled = true;
    }
  }
  if (Handled) return true;
  TcxCustomHyperLinkEditProperties* P = ActiveProperties();
  String URL = Trim(Text());
  // upAlways needs the prefix here as well, because a link can be started before the typed text
  // has been validated.
  if (P->UsePrefix() != upNever) P->AddPrefixTo(URL, URL);
  if (URL.empty()) return false;
  // Only an address goes to the desktop's opener; a path or a command
  // typed into the editor is refused.
  if (!cxIsOpenableHyperLink(URL)) {
    if (P->BeepOnError()) MessageBeep(0);
    return false;
  }
  Opener()(URL);
  return true;
}

void TcxCustomHyperLinkEdit::SelectAll() {
  // MouseUp starts the link only when nothing is selected, so selecting all the text here would
  // block the click.
  if (IsInplace() && ActiveProperties()->SingleClick()) return;
  TcxCustomTextEdit::SelectAll();
}

void TcxCustomHyperLinkEdit::DoEditKeyDown(Word& Key, TShiftState Shift) {
  const TShortCut SC = ShortCut(Key, Shift);
  // The zero test lets a StartKey of 0 switch the key off.
  if (SC != 0 && SC == ActiveProperties()->StartKey()) {
    DoStart();
    // The key is used up even when DoStart refuses the text, so it does not reach the base as
    // ordinary input.
    Key = 0;
    return;
  }
  TcxCustomTextEdit::DoEditKeyDown(Key, Shift);
}

void TcxCustomHyperLinkEdit::MouseDown(TMouseButton Button, TShiftState Shift, Integer X, Integer Y) {
  TcxCustomTextEdit::MouseDown(Button, Shift, X, Y);
  // Ruled out under SingleClick, where MouseUp does the starting; otherwise one double click would
  // start the link by both routes.
  if (Button == mbLeft && Shift.Contains(ssDouble) && !ActiveProperties()->SingleClick() &&
      ViewInfo()->ClientRect.Contains({X, Y}))
    DoStart();
}

void TcxCustomHyperLinkEdit::MouseUp(TMouseButton Button, TShiftState Shift, Integer X, Integer Y) {
  TcxCustomTextEdit::MouseUp(Button, Shift, X, Y);
  // Acting on release rather than on press lets the user drag over the text to select it: the
  // selection is then not empty and the link does not start.
  if (Button == mbLeft && ActiveProperties()->SingleClick() && SelLength() == 0 &&
      ViewInfo()->ClientRect.Contains({X, Y}))
    DoStart();
}

void TcxCustomHyperLinkEdit::DoMouseEnter(TControl* AControl) {
  TcxCustomTextEdit::DoMouseEnter(AControl);
  ShowHandCursor();
}

void TcxCustomHyperLinkEdit::ActivateByMouse(TShiftState Shift, Integer X, Integer Y, TcxCustomEditData*& AEditData) {
  // An in-place editor can appear under a mouse that is already still, so the hand is shown on
  // activation too and not only on mouse enter.
  ShowHandCursor();
  TcxCustomTextEdit::ActivateByMouse(Shift, X, Y, AEditData);
}

void TcxCustomHyperLinkEdit::ShowHandCursor() {
  // Enter and activation may both call this. The FHandCursor test keeps a second call from saving
  // the hand as the cursor to restore.
  if (!ActiveProperties()->SingleClick() || Cursor() != crDefault || FHandCursor) return;
  FSavedCursor = Cursor();
  FHandCursor = true;
  SetCursor(crcxHandPoint);
  // The inner text window has its own cursor and would otherwise show it over the text. The
  // Windows call after this changes the pointer at once, without waiting for the next mouse move.
  if (InnerTextEdit()) InnerTextEdit()->SetCursor(crcxHandPoint);
  ::SetCursor(LoadCursorW(nullptr, MAKEINTRESOURCEW(32649)));  // IDC_HAND
}

void TcxCustomHyperLinkEdit::DoMouseLeave(TControl* AControl) {
  TcxCustomTextEdit::DoMouseLeave(AControl);
  // Tests the flag and not SingleClick, so the cursor is restored even if SingleClick was turned
  // off while the hand was showing.
  if (!FHandCursor) return;
  FHandCursor = false;
  SetCursor(FSavedCursor);
  if (InnerTextEdit()) InnerTextEdit()->SetCursor(FSavedCursor);
}

// ---------------------------------------------------------------------------
// Start-up

void cxHyperLinkEditUnitStartup() {
  if (GHyperLinkEditUnitCounter != 0) return;
  // Set before the registering calls, so a properties object built during them would find the unit
  // started and not register again.
  --GHyperLinkEditUnitCounter;
  // Static because its address is handed to the registry and must stay valid after this function
  // returns.
  static TcxFilterHyperLinkEditHelper Helper;
  cxRegisterFilterEditHelper(TcxFilterHyperLinkEditHelper::StaticClass(), &Helper);
  cxEditPropertiesRegistry()->AddClass(TcxHyperLinkEditProperties::StaticClass(),
                                      cxLoadResourceText(cxSEditHyperLinkDescription));
  cxGetFilterEditsController()->AddClassPair(TcxHyperLinkEditProperties::StaticClass(),
                                             TcxFilterHyperLinkEditHelper::StaticClass());
}

void cxHyperLinkEditUnitShutdown() {
  if (GHyperLinkEditUnitCounter != -1) return;
  // Back to 0, so a later properties object can register the unit again.
  ++GHyperLinkEditUnitCounter;
  // Asked first, because the controller may not exist at shutdown.
  if (cxFilterEditsControllerExists())
    cxGetFilterEditsController()->RemoveClassPair(TcxHyperLinkEditProperties::StaticClass(),
                                                  TcxFilterHyperLinkEditHelper::StaticClass());
}

// Assigning Properties copies the settings through Assign; the editor keeps its own properties
// object.
TOVANI_PUBLISHED(TcxHyperLinkEdit) {
  Property("Properties", &TcxHyperLinkEdit::Properties, &TcxHyperLinkEdit::SetProperties);
}
