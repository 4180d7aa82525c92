/*
 * Implements the masked text editor, its properties and its filter helper. The properties hold the
 * mask and its kind and create mode objects; the editor owns one mode, passes keys, mouse actions,
 * selection changes and pasted text to it, and the mode works on the editor through
 * TcxMaskEditHost. A change of the properties reaches PropertiesChanged, which replaces or
 * recompiles the mode. FUserTyping, FSelectionGuard and FKeyGuard tell the editor which changes
 * are the user's and which come from the mode itself. FBlankFreeText, refreshed whenever the text
 * changes, is what other windows get as the window text.
 */
#include "cxMaskEdit.h"

#include <windows.h>

#include "SysUtils.h"
#include "TypInfo.h"
#include "Utf8.h"

TOVANI_IMPLEMENT_ENUM_INFO(TcxEditMaskKind, "emkStandard", "emkRegExpr", "emkRegExprEx")
TOVANI_IMPLEMENT_CLASS_FACTORY(TcxCustomMaskEditProperties, TcxCustomTextEditProperties)
TOVANI_IMPLEMENT_CLASS_FACTORY(TcxMaskEditProperties, TcxCustomMaskEditProperties)
TOVANI_IMPLEMENT_CLASS(TcxCustomMaskEdit, TcxCustomTextEdit)
TOVANI_IMPLEMENT_CLASS_EX(TcxMaskEdit, TcxCustomMaskEdit, []() -> TObject* { return new TcxMaskEdit(); })
TOVANI_IMPLEMENT_CLASS(TcxFilterMaskEditHelper, TcxCustomFilterEditHelper)

namespace {
const TcxResourceString cxSMaskEditInvalidEditValue{"The edit value is invalid"};

// Defined before the registration that takes its address, since initializers within one source
// file run in order.
const TcxFilterMaskEditHelper GMaskHelper;
// The variable exists so that the registration runs at start-up; the comma expression supplies its
// value.
const bool GMaskHelperRegistered =
    (cxRegisterFilterEditHelper(TcxFilterMaskEditHelper::StaticClass(), &GMaskHelper), true);

// Sets a flag for the length of a scope and puts back the value found, not false, so guards can be
// nested. It also restores when an exception leaves the scope.
struct TMaskFlagGuard {
  bool& F;
  bool Old;
  TMaskFlagGuard(bool& AF, bool AValue) : F(AF), Old(AF) { F = AValue; }
  ~TMaskFlagGuard() { F = Old; }
};

// A counter where steps nest: PasteFromClipboard holds one count while SetSelText adds another,
// and the typing state ends only with the outermost.
struct TMaskCountGuard {
  Integer& C;
  explicit TMaskCountGuard(Integer& AC) : C(AC) { ++C; }
  ~TMaskCountGuard() { --C; }
};

// Empty when there is no Unicode text or the clipboard cannot be opened. The handle belongs to the
// clipboard, so it is unlocked but not freed, and the text is read up to its first null character.
String ClipboardText() {
  if (!IsClipboardFormatAvailable(CF_UNICODETEXT) || !OpenClipboard(nullptr)) return {};
  String s;
  if (HANDLE h = GetClipboardData(CF_UNICODETEXT)) {
    if (auto* p = static_cast<const char16_t*>(GlobalLock(h))) {
      s = Utf16ToUtf8(std::u16string(p));
      GlobalUnlock(h);
    }
  }
  CloseClipboard();
  return s;
}

bool ClipboardHasText() { return IsClipboardFormatAvailable(CF_UNICODETEXT) || IsClipboardFormatAvailable(CF_TEXT); }
}  // namespace

String cxMaskEditInvalidValueText() { return cxLoadResourceText(cxSMaskEditInvalidEditValue); }

// ---------------------------------------------------------------------------
// What a mode sees of its editor

class TcxMaskEditHost : public IcxMaskEditHost {
 public:
  explicit TcxMaskEditHost(TcxCustomMaskEdit* AEdit) : E(AEdit) {}
  IcxMaskEditProperties& ActiveMaskProperties() override { return *E->ActiveProperties(); }
  bool HasInnerEdit() const override { return E->InnerTextEdit() && E->InnerTextEdit()->HandleAllocated(); }
  // The qualified names call the text editor's versions directly, past any override in the mask
  // editor.
  Integer SelStart() const override { return E->TcxCustomTextEdit::SelStart(); }
  Integer SelLength() const override { return E->TcxCustomTextEdit::SelLength(); }
  void SetSelStart(Integer Value) override { E->TcxCustomTextEdit::SetSelStart(Value); }
  void SetSelLength(Integer Value) override { E->TcxCustomTextEdit::SetSelLength(Value); }
  // While the guarded setters run, InnerSelectionChanged ignores the change, so the mode is not
  // called back for a selection it sets itself. The plain setters above give no such protection.
  void SetSelStartGuarded(Integer Value) override { E->SetSelStartGuarded(Value); }
  void SetSelLengthGuarded(Integer Value) override { E->SetSelLengthGuarded(Value); }
  Integer CaretPos() const override { return E->CaretIndex(); }
  String Text() const override { return E->Text(); }
  bool ShiftHeld() const override { return E->FShiftHeld; }
  void SetShiftHeld(bool Value) override { E->FShiftHeld = Value; }
  bool IsModified() const override { return E->Modified(); }
  String PrepareDisplayValue() override {
    Variant d;
    // Names the TcxCustomEdit version explicitly, so overrides in the classes derived from it are
    // not used here.
    E->TcxCustomEdit::PrepareDisplayValue(E->EditValue(), d, E->Focused());
    return VarToStrDef(d, "");
  }
  // This and AssignDisplayValue both end in SetTextByMode, which decides by FUserTyping how the
  // text is put in.
  void SetDisplayValueFromData(const String& Text) override { E->SetTextByMode(Text); }
  void SetEditValueQuiet(const String& Value) override { E->SetEditValueQuiet(Variant(Value)); }
  String GetDisplayValue() override {
    Variant v;
    E->DataBinding()->GetDisplayValue(v);
    return VarToStrDef(v, "");
  }
  void AssignDisplayValue(const String& Text) override { E->SetTextByMode(Text); }
  void SendKeyDown(Word Key) override { E->SendKeyDown(Key); }
  void SendChar(char32_t Ch) override { E->SendChar(Ch); }
  bool AcceptsMaskInput(char32_t& Ch, Integer Position) override { return E->AcceptsMaskInput(Ch, Position); }
  void Beep() override { MessageBeep(0); }

 private:
  // Not owned: the editor owns this host through FHost.
  TcxCustomMaskEdit* E;
};

// ---------------------------------------------------------------------------
// Properties

TcxCustomMaskEditProperties::TcxCustomMaskEditProperties(TPersistent* AOwner) : TcxCustomTextEditProperties(AOwner) {
  FMaskKind = emkStandard;
  FAlwaysShowBlanksAndLiterals = false;
  SetValidateOnEnter(true);
  FCaseInsensitive = true;
}

TcxCustomMaskEditProperties::~TcxCustomMaskEditProperties() = default;

void TcxCustomMaskEditProperties::Assign(TPersistent* Source) {
  auto* s = dynamic_cast<TcxCustomMaskEditProperties*>(Source);
  if (!s) {
    TcxCustomTextEditProperties::Assign(Source);
    return;
  }
  BeginUpdate();
  try {
    TcxCustomTextEditProperties::Assign(Source);
    // The kind has to be set before the mask, because SetEditMask compiles the text with a mode of
    // the current kind. In the opposite order a regular expression could be compiled as a standard
    // mask.
    SetMaskKind(s->MaskKind());
    // Copies the mask in effect, so a default from the source's values provider becomes this
    // object's own mask.
    SetEditMask(s->GetEditMask());
    SetCaseInsensitive(s->CaseInsensitive());
    SetIgnoreMaskBlank(s->IgnoreMaskBlank());
    SetAlwaysShowBlanksAndLiterals(s->AlwaysShowBlanksAndLiterals());
  } catch (...) {
    EndUpdate();
    throw;
  }
  EndUpdate();
}

void TcxCustomMaskEditProperties::Changed() {
  // A call arriving while this one runs, such as one caused by setting the maximum length below,
  // goes straight to the base class, so the adjustments are not made recursively.
  if (FInChanged) return TcxCustomTextEditProperties::Changed();
  TMaskFlagGuard g(FInChanged, true);
  // The cached mode was made under the old settings; PrepareDisplayValue builds a new one when it
  // next needs it.
  FTempMode.reset();
  // A case conversion makes the mask's letters case-insensitive.
  if (CharCase() != ecNormal) FCaseInsensitive = true;
  // A masked editor has no maximum length of its own.
  if (MaxLength() != 0 && IsMasked() && !FMaxLengthSetting) {
    TMaskFlagGuard m(FMaxLengthSetting, true);
    BeginUpdate();
    SetMaxLength(0);
    EndUpdate(false);
  }
  TcxCustomTextEditProperties::Changed();
}

void TcxCustomMaskEditProperties::SetCaseInsensitive(bool Value) {
  // With a case conversion in force the value asked for is ignored and the flag stays true.
  FCaseInsensitive = CharCase() != ecNormal ? true : Value;
  Changed();
}

void TcxCustomMaskEditProperties::SetAlwaysShowBlanksAndLiterals(bool Value) {
  if (FAlwaysShowBlanksAndLiterals == Value) return;
  FAlwaysShowBlanksAndLiterals = Value;
  Changed();
}

void TcxCustomMaskEditProperties::SetMaskKind(TcxEditMaskKind Value) {
  if (FMaskKind == Value) return;
  FMaskKind = Value;
  Changed();
}

// The mask in effect: a blank standard mask is replaced by the default of the values provider, if
// there is one. The regular-expression kinds return their own text even when it is blank.
TcxEditMask TcxCustomMaskEditProperties::GetEditMask() {
  if (FMaskKind == emkStandard && cxIsBlankMask(FEditMask)) {
    IcxEditDefaultValuesProvider* p = DefaultValuesProvider();
    return p ? p->DefaultEditMask() : String();
  }
  return FEditMask;
}

void TcxCustomMaskEditProperties::SetEditMask(const TcxEditMask& Value) {
  // The mask is already in effect, so nothing is compiled and no change is reported. It is still
  // stored: when it equals the provider's default it becomes the own mask and no longer follows
  // that default.
  if (Value == GetEditMask()) {
    FEditMask = Value;
    return;
  }
  // Compiled first: an invalid mask raises and nothing is stored.
  std::unique_ptr<TcxMaskEditCustomMode> m = CreateMode(nullptr);
  // The trial mode has no editor, and it is freed before Changed lets the editor build or compile
  // its own.
  m->CompileMask(Value);
  m.reset();
  FEditMask = Value;
  Changed();
}

// The factory hands out a raw pointer that the caller owns; CreateMode wraps it at once.
TcxMaskEditModeFactory TcxCustomMaskEditProperties::GetMaskModeClass(TcxEditMaskKind AMaskKind) {
  return [AMaskKind](IcxMaskEditHost* AEdit, IcxMaskEditProperties* AProperties) {
    return cxCreateMaskEditMode(AMaskKind, AEdit, AProperties).release();
  };
}

// With a null AEdit the mode has no editor behind it; such modes are used here for compiling,
// formatting and validating.
std::unique_ptr<TcxMaskEditCustomMode> TcxCustomMaskEditProperties::CreateMode(IcxMaskEditHost* AEdit) {
  return std::unique_ptr<TcxMaskEditCustomMode>(GetMaskModeClass(FMaskKind)(AEdit, this));
}

TClass TcxCustomMaskEditProperties::GetContainerClass() { return TcxMaskEdit::StaticClass(); }

bool TcxCustomMaskEditProperties::HasLookupData() {
  return !IsMasked() && TcxCustomTextEditProperties::HasLookupData();
}

TcxCustomEditProperties* TcxCustomMaskEditProperties::CreateOfSameClass() {
  // Uses the factory of the actual class, so a descendant gets an object of its own type. The
  // plain class is made only when none is registered.
  if (ClassType()->Factory) return static_cast<TcxCustomEditProperties*>(ClassType()->Factory());
  return new TcxCustomMaskEditProperties(nullptr);
}

Integer TcxCustomMaskEditProperties::GetDisplayFormatFlags() { return IsMasked() ? 0 : 1; }

// With a mask every value passes here; the text is judged later in CheckDisplayValue.
bool TcxCustomMaskEditProperties::AcceptsEditValue(Variant& AEditValue, bool AEditFocused) {
  return IsMasked() ? true : TcxCustomTextEditProperties::AcceptsEditValue(AEditValue, AEditFocused);
}

void TcxCustomMaskEditProperties::PrepareDisplayValue(const Variant& AEditValue, Variant& ADisplayValue,
                                                      bool AEditFocused) {
  IcxEditDefaultValuesProvider* provider = DefaultValuesProvider();
  // Two cases need no mask: there is none, or the editor is unfocused and the provider has its own
  // display format.
  if (!IsMasked() || (!AEditFocused && provider && provider->HasDisplayFormat(false))) {
    TcxCustomTextEditProperties::PrepareDisplayValue(AEditValue, ADisplayValue, AEditFocused);
    return;
  }
  String s = VarToStrDef(AEditValue, "");
  String mask = GetEditMask();
  // The temporary mode is kept while kind and mask stay the same.
  if (!FTempMode || FTempMode->GetKind() != FMaskKind || FTempMode->EditMask() != mask) {
    // Compiling on each call would be wasteful for a value that is drawn often, so the mode is
    // replaced only when the kind or the mask differs, or after Changed has dropped it.
    FTempMode = CreateMode(nullptr);
    FTempMode->CompileMask(mask);
  }
  // Blanks and literals are kept while editing, for the regular-expression kinds, and when the
  // property asks for them. An unfocused standard mask otherwise shows the text without blanks.
  if (AEditFocused || FMaskKind != emkStandard || FAlwaysShowBlanksAndLiterals)
    ADisplayValue = Variant(FTempMode->FormatMaskedText(s, false));
  else
    ADisplayValue = Variant(FTempMode->GetTextWithoutBlanks(s, false));
}

void TcxCustomMaskEditProperties::CheckDisplayValue(Variant& ADisplayValue, String& AErrorText, bool& AError,
                                                    TcxCustomEdit* AEdit) {
  // An error found earlier is left as it is, with its own text. The base class check below runs in
  // either case and receives the outcome.
  if (!AError && IsMasked()) {
    String text = VarToStrDef(ADisplayValue, "");
    bool valid;
    auto* edit = dynamic_cast<TcxCustomMaskEdit*>(AEdit);
    // An editor's live mode is already compiled and is used directly; without one a mode is made
    // for this single test.
    if (edit && edit->Mode()) {
      valid = edit->Mode()->IsTextValid(text);
    } else {
      std::unique_ptr<TcxMaskEditCustomMode> m = CreateMode(nullptr);
      m->CompileMask(GetEditMask());
      valid = m->IsTextValid(text);
    }
    if (!valid) {
      AError = true;
      AErrorText = cxMaskEditInvalidValueText();
    }
  }
  TcxCustomTextEditProperties::CheckDisplayValue(ADisplayValue, AErrorText, AError, AEdit);
}

TOVANI_PUBLISHED(TcxCustomMaskEditProperties) {
  // The defaults declared here for AlwaysShowBlanksAndLiterals, CaseInsensitive and MaskKind
  // repeat the constructor's values; change both places together.
  Property("AlwaysShowBlanksAndLiterals", &TcxCustomMaskEditProperties::AlwaysShowBlanksAndLiterals,
           &TcxCustomMaskEditProperties::SetAlwaysShowBlanksAndLiterals)
      .Default(false);
  Property("CaseInsensitive", &TcxCustomMaskEditProperties::CaseInsensitive,
           &TcxCustomMaskEditProperties::SetCaseInsensitive)
      .Default(true);
  Property("IgnoreMaskBlank", &TcxCustomMaskEditProperties::IgnoreMaskBlank,
           &TcxCustomMaskEditProperties::SetIgnoreMaskBlank)
      .Default(false);
  Property("MaskKind", &TcxCustomMaskEditProperties::MaskKind, &TcxCustomMaskEditProperties::SetMaskKind)
      .Default(emkStandard);
  // Read through OwnEditMask, not GetEditMask, which may answer with a provider's default that was
  // never assigned to this object. Writing goes through SetEditMask, so an invalid mask raises
  // here too.
  Property<String>(
      "EditMask", [](TcxCustomMaskEditProperties* P) { return P->OwnEditMask(); },
      [](TcxCustomMaskEditProperties* P, const String& V) { P->SetEditMask(V); });
}

// ---------------------------------------------------------------------------
// The editor

TcxCustomMaskEdit::TcxCustomMaskEdit(TComponent* AOwner, bool AIsInplace, const TcxEditPropertiesFactory& AProperties)
    : TcxCustomTextEdit(AOwner, AIsInplace,
                        AProperties ? AProperties : [](TPersistent* O) -> TcxCustomEditProperties* {
                          return new TcxCustomMaskEditProperties(O);
                        }) {
  // The host has to exist before RecreateMode, which passes its address to the mode. Until the
  // mode is there, PropertiesChanged does only the base class part.
  FHost = std::make_unique<TcxMaskEditHost>(this);
  FShiftHeld = false;
  RecreateMode();
  ActiveProperties()->SetEmptyMaskText(FMode->EmptyEditValue());
}

// The mode goes first because it was created with a pointer to FHost.
TcxCustomMaskEdit::~TcxCustomMaskEdit() { FMode.reset(); }

// The new mode has no mask yet. A caller that needs one has to call CompileMask next, since
// IsMasked looks at the mode's mask.
void TcxCustomMaskEdit::RecreateMode() {
  FMode.reset();
  FMode = ActiveProperties()->CreateMode(FHost.get());
}

// Asks the mode's compiled mask and not the properties, so the two can differ until
// PropertiesChanged has caught up.
bool TcxCustomMaskEdit::IsMasked() { return FMode && !cxIsBlankMask(FMode->EditMask()); }

// Keeps the text that Dispatch gives out for WM_GETTEXT. Whatever changes the text has to end
// here, or other windows read an outdated one.
void TcxCustomMaskEdit::UpdateBlankFreeText() {
  FBlankFreeText = IsMasked() ? FMode->GetTextWithoutBlanks(Text(), true) : Text();
}

// Brings the mode in line with the properties in a fixed order: kind, mask, character case, then
// echo mode. The base class is called only after the mode is ready, and the selection saved for an
// echo change is put back after that call.
void TcxCustomMaskEdit::PropertiesChanged(TObject* Sender) {
  if (!FMode || InnerEditNotReady()) {
    TcxCustomTextEdit::PropertiesChanged(Sender);
    return;
  }
  TcxCustomMaskEditProperties* p = ActiveProperties();
  // Both the normal and the exception path below have to undo this lock.
  p->LockChanges(true);
  bool kindChanged = false, maskChanged = false, caseChanged = false, echoChanged = false;
  Integer savedSelStart = 0, savedSelLength = 0;
  try {
    String mask = p->GetEditMask();
    // The standard mask takes the separators when it is compiled, so a
    // change of the system formats compiles it again.
    maskChanged = FMode->EditMask() != mask || p->FormatChanging();
    // All comparisons are made before RecreateMode, because a new mode no longer knows the old
    // kind or mask.
    kindChanged = FMode->GetKind() != p->MaskKind();
    caseChanged = p->CharCase() != FModeCharCase;
    bool restore = false;
    if (kindChanged) {
      // Read before RecreateMode discards the mode that knows it.
      TcxEditMaskKind old = FMode->GetKind();
      RecreateMode();
      // A mask of one syntax is no mask of the other.
      if ((old == emkStandard) != (p->MaskKind() == emkStandard)) {
        // The two regular-expression kinds share a syntax, so only a step to or from emkStandard
        // clears the own mask. If just the kind was changed, the mask stays empty. If the mask was
        // changed with it, the local copy read earlier is compiled and stored again below.
        p->SetOwnEditMaskQuiet("");
        restore = true;
      }
      FMode->CompileMask(p->GetEditMask());
      if (IsMasked()) FMode->SyncDisplayFromValue();
      p->SetEmptyMaskText(FMode->EmptyEditValue());
    }
    if (maskChanged) {
      if (p->MaxLength() != 0) p->SetMaxLength(0);
      FMode->CompileMask(mask);
      // A mask changed together with the kind survives.
      if (restore) p->SetOwnEditMaskQuiet(mask);
      if (IsMasked()) {
        FMode->SyncDisplayFromValue();
      } else if (FMode->GetKind() == emkStandard && InnerTextEdit()->HandleAllocated() && SelLength() == 1) {
        // The mask is gone, so a one-character selection left from it is reduced to a caret at its
        // start. The guarded setters keep the mode out of this.
        Integer start = SelStart();
        SetSelLengthGuarded(0);
        SetSelStartGuarded(start);
      }
      p->SetEmptyMaskText(FMode->EmptyEditValue());
    }
    if (caseChanged) {
      if (p->CharCase() == ecNormal) {
        // Back to normal case: the text on display was converted, so it is taken again from the
        // value.
        InnerTextEdit()->SetCharCase(ecNormal);
        FMode->SyncDisplayFromValue();
      }
      FModeCharCase = p->CharCase();
    }
    echoChanged = p->EchoMode() != FModeEchoMode;
    if (echoChanged && InnerTextEdit()->HandleAllocated()) {
      savedSelStart = SelStart();
      savedSelLength = SelLength();
    }
    if (IsMasked() && !EditValue().IsNull()) FMode->ApplyPendingEditValue();
  } catch (...) {
    p->LockChanges(false);
    throw;
  }
  p->LockChanges(false);
  // Only the regular-expression modes have this setting, hence the cast as a test. It follows
  // every property change, not just one of the mask.
  if (auto* re = dynamic_cast<TcxMaskEditRegExprMode*>(FMode.get())) re->UpdateCaseInsensitivity();
  TcxCustomTextEdit::PropertiesChanged(Sender);
  if (echoChanged) {
    if (InnerTextEdit()->HandleAllocated()) {
      SetSelStartGuarded(savedSelStart);
      SetSelLengthGuarded(savedSelLength);
    }
    // Remembered only after the selection is restored; this is what the next call compares with.
    FModeEchoMode = p->EchoMode();
  }
  // An unfocused editor shows its value by the new settings.
  if (!Focused() && !Modified() && !kindChanged && !maskChanged) DataBinding()->UpdateDisplayValue();
  if (kindChanged || caseChanged || maskChanged) UpdateBlankFreeText();
}

// While the user types, the text goes through the inner edit, whose change handler also refreshes
// FBlankFreeText. Otherwise it is set as data, and FBlankFreeText is refreshed here.
void TcxCustomMaskEdit::SetTextByMode(const String& AText) {
  if (FUserTyping > 0 && InnerTextEdit()) {
    // Typing: the change reaches the editor as the user's.
    if (Text() != AText) InnerTextEdit()->SetText(AText);
    return;
  }
  TcxCustomTextEdit::SetDisplayValueFromData(Variant(AText));
  UpdateBlankFreeText();
}

void TcxCustomMaskEdit::DoSetDisplayValue(const Variant& AValue) {
  // During loading the text is kept unformatted, as the properties may not be complete; Loaded
  // applies the mask afterwards.
  if (!IsMasked() || ComponentState().Contains(csLoading)) {
    TcxCustomTextEdit::DoSetDisplayValue(AValue);
    return;
  }
  String s = VarToStrDef(AValue, "");
  TcxCustomMaskEditProperties* p = ActiveProperties();
  // The same choice between full and blank-free text as in the properties' PrepareDisplayValue,
  // but made with the editor's own mode.
  if (Focused() || FMode->GetKind() != emkStandard || p->AlwaysShowBlanksAndLiterals())
    TcxCustomTextEdit::DoSetDisplayValue(Variant(FMode->FormatMaskedText(s, true)));
  else
    TcxCustomTextEdit::DoSetDisplayValue(Variant(FMode->GetTextWithoutBlanks(s, true)));
  // The mode has to take over the text just shown, or its next key step would start from an older
  // one.
  ReapplyText(Text());
}

void TcxCustomMaskEdit::ReapplyText(const String& AText) {
  if (IsMasked() && UseMaskForText()) FMode->AssignText(AText);
  UpdateBlankFreeText();
}

void TcxCustomMaskEdit::UpdateDrawValue() {
  TcxCustomTextEdit::UpdateDrawValue();
  ReapplyText(Text());
}

// Turns the displayed text into the value to store. While editing, and for the regular-expression
// kinds, the mode removes the blanks.
void TcxCustomMaskEdit::DisplayToEditValue(const Variant& ADisplayValue, Variant& AEditValue, bool AEditFocused) {
  if (!IsMasked()) {
    TcxCustomTextEdit::DisplayToEditValue(ADisplayValue, AEditValue, AEditFocused);
    return;
  }
  String s = VarToStrDef(ADisplayValue, "");
  if (AEditFocused || FMode->GetKind() != emkStandard) {
    AEditValue = Variant(FMode->GetTextWithoutBlanks(s, true));
    return;
  }
  // The cast is valid because every other kind has returned above.
  auto* standard = static_cast<TcxMaskEditStandardMode*>(FMode.get());
  // The base conversion serves when the mask saves its literals or when the display did not show
  // blanks in the first place. Otherwise the display holds literals that must not be stored, and
  // the mode removes them.
  if (standard->Mask().SaveLiterals() || !ActiveProperties()->AlwaysShowBlanksAndLiterals())
    TcxCustomTextEdit::DisplayToEditValue(ADisplayValue, AEditValue, AEditFocused);
  else
    AEditValue = Variant(FMode->GetTextWithoutBlanks(s, true));
}

void TcxCustomMaskEdit::InnerEditChange(TObject* Sender) {
  // Refreshed before the base class call, so that handlers it runs already read the new text.
  UpdateBlankFreeText();
  TcxCustomTextEdit::InnerEditChange(Sender);
}

void TcxCustomMaskEdit::ApplyControlText() {
  Variant v(Text());
  DoSetDisplayValue(v);
}

void TcxCustomMaskEdit::Loaded() {
  TcxCustomTextEdit::Loaded();
  if (IsMasked()) {
    // Formatting the loaded text is not a change by the user, so change events are held meanwhile;
    // both exits release them.
    HoldChangeEvents(true, false);
    try {
      ApplyControlText();
    } catch (...) {
      HoldChangeEvents(false, false);
      throw;
    }
    HoldChangeEvents(false, false);
  }
}

// Keys ------------------------------------------------------------------------------

void TcxCustomMaskEdit::KeyDown(Word& Key, TShiftState Shift) {
  // Set while the mode sends keys of its own, so that they reach the edit window without being
  // handled as user input again. KeyPress and KeyUp follow the same rule.
  if (FKeyGuard) return;
  TcxCustomTextEdit::KeyDown(Key, Shift);
}

void TcxCustomMaskEdit::KeyPress(char32_t& Key) {
  if (FKeyGuard) return;
  TcxCustomTextEdit::KeyPress(Key);
}

void TcxCustomMaskEdit::KeyUp(Word& Key, TShiftState Shift) {
  if (FKeyGuard) return;
  TcxCustomTextEdit::KeyUp(Key, Shift);
}

void TcxCustomMaskEdit::SendKeyDown(Word Key) {
  if (!InnerTextEdit() || !InnerTextEdit()->HandleAllocated()) return;
  TMaskFlagGuard g(FKeyGuard, true);
  // Sent and not posted: the key is processed before the guard ends.
  SendMessageW(InnerTextEdit()->Handle(), WM_KEYDOWN, Key, 0);
}

void TcxCustomMaskEdit::SendChar(char32_t Ch) {
  if (!InnerTextEdit() || !InnerTextEdit()->HandleAllocated()) return;
  TMaskFlagGuard g(FKeyGuard, true);
  HWND h = InnerTextEdit()->Handle();
  // WM_CHAR carries one UTF-16 unit, so a character above U+FFFF goes as two messages: U+1F600 is
  // sent as D83D and then DE00.
  if (Ch > 0xFFFF) {
    std::u16string w = Utf8ToUtf16(Utf8Encode(Ch));
    for (char16_t u : w) SendMessageW(h, WM_CHAR, u, 0);
  } else {
    SendMessageW(h, WM_CHAR, WPARAM(Ch), 0);
  }
}

// Each step of the mode answers whether the edit window should still handle the key. False sets
// Key to 0, which marks it as consumed and also skips the base class call at the end.
void TcxCustomMaskEdit::DoEditKeyDown(Word& Key, TShiftState Shift) {
  if (!IsMasked() || IsClearOrClickKey(Key, Shift)) {
    TcxCustomTextEdit::DoEditKeyDown(Key, Shift);
    return;
  }
  if (!AcceptsEditKey(Key, Shift)) {
    // Called before Key is cleared, so that the notification still carries the key.
    NotifyAfterKeyDown(Key, Shift);
    Key = 0;
    return;
  }
  if (Key == VK_TAB) {
    TcxCustomTextEdit::DoEditKeyDown(Key, Shift);
    return;
  }
  // Stored before any mode step, because the mode asks for it through the host.
  FShiftHeld = Shift.Contains(ssShift);
  // From here on, text set by the mode counts as typed by the user; see SetTextByMode.
  TMaskCountGuard typing(FUserTyping);
  bool ctrl = Shift.Contains(ssCtrl);
  switch (Key) {
    case VK_UP:
    case VK_DOWN:
      // A single-line edit window would move the caret on these keys. They are left alone only
      // while a popup window is there to use them.
      if (!HasPopupWindow()) {
        NotifyAfterKeyDown(Key, Shift);
        Key = 0;
      }
      break;
    case VK_LEFT:
      if (ctrl) {
        // Ctrl+Left acts as Home: the edit window gets a real Home key first, then the mode takes
        // its own step. Ctrl+Right does the same with End.
        SendKeyDown(VK_HOME);
        if (!FMode->PressHome()) Key = 0;
      } else {
        // Read before the step, which may move the caret. Only a press made when the caret already
        // stood at the edge is reported; one that merely arrives there is not.
        bool atStart = FMode->IsCaretAtStart();
        if (!FMode->PressLeft()) {
          if (atStart) NotifyAfterKeyDown(Key, Shift);
          Key = 0;
        }
      }
      break;
    case VK_RIGHT:
      if (ctrl) {
        SendKeyDown(VK_END);
        if (!FMode->PressEnd()) Key = 0;
      } else {
        bool atEnd = FMode->IsCaretAtEnd();
        if (!FMode->PressRight()) {
          if (atEnd) NotifyAfterKeyDown(Key, Shift);
          Key = 0;
        }
      }
      break;
    case VK_DELETE:
      if (Shift.Contains(ssShift)) {
        // Shift+Delete cuts a selection (through the mask) and is Backspace
        // without one.
        if (SelLength() > 0) {
          CutToClipboard();
          Key = 0;
        } else if (!FMode->PressBackspace()) {
          Key = 0;
        }
      } else if (!FMode->PressDelete()) {
        Key = 0;
      }
      break;
    case VK_HOME:
      if (!FMode->PressHome()) Key = 0;
      break;
    case VK_END:
      if (!FMode->PressEnd()) Key = 0;
      break;
  }
  if (Key != 0) TcxCustomTextEdit::DoEditKeyDown(Key, Shift);
}

void TcxCustomMaskEdit::DoEditKeyPress(char32_t& Key) {
  if (!IsMasked()) {
    TcxCustomTextEdit::DoEditKeyPress(Key);
    return;
  }
  // Tab and Escape do not enter the text, and neither does a character the editor refuses.
  if (Key == U'\t' || Key == 27 || !CheckEditChar(Key)) {
    Key = 0;
    return;
  }
  // Enter, Ctrl+C, Ctrl+V and Ctrl+X (13, 3, 22 and 24) are commands, not text, so they bypass the
  // mask.
  if (Key == U'\r' || Key == 3 || Key == 22 || Key == 24) {
    TcxCustomTextEdit::DoEditKeyPress(Key);
    return;
  }
  TMaskCountGuard typing(FUserTyping);
  // Character 8 is Backspace. When the mode has done the work itself it answers false, and the
  // edit window must not repeat it.
  bool pass = Key == 8 ? FMode->PressBackspace() : FMode->PressChar(Key);
  if (!pass) Key = 0;
}

// Selection and mouse --------------------------------------------------------------

void TcxCustomMaskEdit::InnerSelectionChanged(TObject*) {
  if (!FSelectionGuard && IsMasked()) FMode->SelectionChanged();
}

void TcxCustomMaskEdit::SetSelStartGuarded(Integer Value) {
  TMaskFlagGuard g(FSelectionGuard, true);
  TcxCustomTextEdit::SetSelStart(Value);
}

void TcxCustomMaskEdit::SetSelLengthGuarded(Integer Value) {
  TMaskFlagGuard g(FSelectionGuard, true);
  TcxCustomTextEdit::SetSelLength(Value);
}

// The end of the selection the caret stands on: the edit window keeps the
// caret at one end; its position tells which.
Integer TcxCustomMaskEdit::CaretIndex() {
  Integer start = SelStart(), length = SelLength();
  if (length == 0 || !InnerTextEdit()->HandleAllocated()) return start;
  HWND h = InnerTextEdit()->Handle();
  POINT caret;
  // The caret position says nothing about this edit unless it has the focus; the end of the
  // selection is assumed then.
  if (FocusedWindow() != h || !GetCaretPos(&caret)) return start + length;
  String t = Text();
  auto xAt = [&](Integer chars) -> Integer {
    // Selection counts are in characters but the edit window counts UTF-16 units, so positions are
    // converted first.
    Integer units = cxTextCharsToUtf16(t, chars);
    LRESULT r = SendToWindow(h, EM_POSFROMCHAR, WPARAM(units), 0);
    if (r == -1) {
      // Past the last character: the right edge of the last one.
      if (units == 0) return 0;
      r = SendToWindow(h, EM_POSFROMCHAR, WPARAM(units - 1), 0);
      return short(LOWORD(r)) + 1;
    }
    // The coordinate is signed, since text scrolled out on the left has a negative x.
    return short(LOWORD(r));
  };
  Integer xs = xAt(start), xe = xAt(start + length);
  // The nearer end wins and a tie goes to the start. With the start at x = 20, the end at x = 50
  // and the caret at 49, the distances are 29 and 1, so the end is returned.
  return std::abs(caret.x - xs) <= std::abs(caret.x - xe) ? start : start + length;
}

void TcxCustomMaskEdit::MouseDown(TMouseButton Button, TShiftState Shift, Integer X, Integer Y) {
  if (IsMasked() && Button == mbLeft) FMode->SelectionChanged();
  TcxCustomTextEdit::MouseDown(Button, Shift, X, Y);
}

void TcxCustomMaskEdit::MouseMove(TShiftState Shift, Integer X, Integer Y) {
  if (IsMasked() && Shift.Contains(ssLeft)) {
    // Dragging extends the selection as Shift does, so the mode is told that Shift is held for
    // this one call.
    bool old = FShiftHeld;
    FShiftHeld = true;
    FMode->SelectionChanged();
    FShiftHeld = old;
  }
  TcxCustomTextEdit::MouseMove(Shift, X, Y);
}

void TcxCustomMaskEdit::DblClick() {
  if (IsMasked()) FMode->PrepareSelectAll();
  TcxCustomTextEdit::DblClick();
}

void TcxCustomMaskEdit::ActivateByKey(char32_t AKey, TcxCustomEditData*& AEditData) {
  HWND inner = InnerTextEdit() && InnerTextEdit()->HandleAllocated() ? InnerTextEdit()->Handle() : nullptr;
  if (!IsMasked() || !inner) {
    TcxCustomTextEdit::ActivateByKey(AKey, AEditData);
    return;
  }
  // Painting is turned off so that the steps of activating and handling the first key do not
  // flicker. Both exits turn it on again and repaint the window, because nothing was drawn
  // meanwhile.
  SendMessageW(inner, WM_SETREDRAW, FALSE, 0);
  try {
    TcxCustomTextEdit::ActivateByKey(AKey, AEditData);
  } catch (...) {
    SendMessageW(inner, WM_SETREDRAW, TRUE, 0);
    ::InvalidateRect(inner, nullptr, TRUE);
    throw;
  }
  SendMessageW(inner, WM_SETREDRAW, TRUE, 0);
  ::InvalidateRect(inner, nullptr, TRUE);
}

void TcxCustomMaskEdit::DoEnter() {
  // The mode is prepared before the base class enters the editor, where the text gets selected.
  if (IsMasked() && ActiveProperties()->AutoSelect()) FMode->PrepareSelectAll();
  TcxCustomTextEdit::DoEnter();
}

// Clipboard ----------------------------------------------------------------------

void TcxCustomMaskEdit::CutToClipboard() {
  if (!IsMasked()) {
    TcxCustomTextEdit::CutToClipboard();
    return;
  }
  if (Focused() && !RequestEditing()) return;
  // Copied before the deletion, which empties the selection.
  CopyToClipboard();
  TMaskCountGuard typing(FUserTyping);
  // When the mode leaves the removal to the edit window, a Backspace character does it, since that
  // deletes the selected text.
  if (FMode->PressDelete()) SendChar(8);
}

void TcxCustomMaskEdit::DeleteSelection() {
  if (!IsMasked()) {
    TcxCustomTextEdit::DeleteSelection();
    return;
  }
  if (SelLength() == 0 || (Focused() && !RequestEditing())) return;
  TMaskCountGuard typing(FUserTyping);
  if (FMode->PressDelete()) SendChar(8);
}

void TcxCustomMaskEdit::PasteFromClipboard() {
  if (!IsMasked()) {
    TcxCustomTextEdit::PasteFromClipboard();
    return;
  }
  // Editing is requested last, so a paste with nothing to insert or into a read-only editor does
  // not start it.
  if (!ClipboardHasText() || IsReadOnlyNow() || !InnerRequestEditing()) return;
  String s = ClipboardText();
  TMaskCountGuard typing(FUserTyping);
  FMode->SetClipboardTextLength(cxCharCount(s));
  FMode->PreparePaste();
  SetSelText(s);
}

void TcxCustomMaskEdit::SetSelText(const String& Value) {
  if (!IsMasked()) {
    TcxCustomTextEdit::SetSelText(Value);
    return;
  }
  TMaskCountGuard typing(FUserTyping);
  // The mode has to know the length before PreparePaste, and FinishPaste has to follow the
  // insertion; the length counts characters, not bytes.
  FMode->SetClipboardTextLength(cxCharCount(Value));
  FMode->PreparePaste();
  TcxCustomTextEdit::SetSelText(Value);
  FMode->FinishPaste();
  // The text changed outside the mode's key steps: it reads it again.
  if (FMode->GetKind() != emkStandard) FMode->SelectionChanged();
}

// Messages -----------------------------------------------------------------------

void TcxCustomMaskEdit::Dispatch(TMessage& Message) {
  if (IsMasked()) {
    // With a mask, the window text seen from outside is the blank-free text. Messages not handled
    // here go to the base class.
    switch (Message.Msg) {
      case WM_GETTEXTLENGTH:
        // Counted in UTF-16 units without the terminator, matching what WM_GETTEXT copies.
        Message.Result = LRESULT(Utf8ToUtf16(FBlankFreeText).size());
        return;
      case WM_GETTEXT: {
        std::u16string w = Utf8ToUtf16(FBlankFreeText);
        auto* buf = reinterpret_cast<char16_t*>(Message.LParam);
        size_t cap = size_t(Message.WParam);
        if (!buf || cap == 0) {
          Message.Result = 0;
          return;
        }
        // The capacity includes the terminator: with room for 5 and the text 12345, four
        // characters and a null are written and 4 is returned.
        size_t n = std::min(w.size(), cap - 1);
        std::copy(w.begin(), w.begin() + ptrdiff_t(n), buf);
        buf[n] = 0;
        Message.Result = LRESULT(n);
        return;
      }
      case WM_SETTEXT: {
        auto* p = reinterpret_cast<const char16_t*>(Message.LParam);
        String s = p ? Utf16ToUtf8(std::u16string(p)) : String();
        SetEditValueQuiet(Variant(s));
        // Sets the value a second time, from FBlankFreeText as it stands after the first call, so
        // the stored value is the text as the mask left it and not the raw one received.
        SetEditValueQuiet(Variant(FBlankFreeText));
        Message.Result = 1;
        return;
      }
    }
  }
  TcxCustomTextEdit::Dispatch(Message);
}

// After the edit window undid a change, the mode reads the text again.
void TcxCustomMaskEdit::InnerUndoDone() {
  if (IsMasked()) ReapplyText(Text());
}

// ---------------------------------------------------------------------------

TcxMaskEdit::TcxMaskEdit(TComponent* AOwner, bool AIsInplace)
    : TcxCustomMaskEdit(AOwner, AIsInplace,
                        [](TPersistent* O) -> TcxCustomEditProperties* { return new TcxMaskEditProperties(O); }) {}

// ---------------------------------------------------------------------------
// Filter helper

TClass TcxFilterMaskEditHelper::GetFilterEditorClass() const { return TcxMaskEdit::StaticClass(); }

TcxFilterEditOperators TcxFilterMaskEditHelper::GetAllowedOperators(TcxCustomEditProperties* AProperties,
                                                                    TcxValueTypeClass AValueTypeClass,
                                                                    bool AExtended) const {
  TcxFilterEditOperators result = cxOrderedValueFilterOperators(AExtended);
  auto* p = dynamic_cast<TcxCustomMaskEditProperties*>(AProperties);
  bool masked = p && p->IsMasked();
  // The two extra operators are offered only for string values without a mask; without a value
  // type they are left out as well.
  if (!masked && AValueTypeClass && AValueTypeClass->IsStringType())
    result |= cxFilterOperatorBit(7) | cxFilterOperatorBit(8);
  return result;
}

void TcxFilterMaskEditHelper::InitFilterProperties(TcxCustomEditProperties* AProperties,
                                                   TcxCustomEditProperties* ASourceProperties,
                                                   bool AKeepButtons) const {
  TcxCustomFilterEditHelper::InitFilterProperties(AProperties, ASourceProperties, AKeepButtons);
  auto* p = dynamic_cast<TcxCustomMaskEditProperties*>(AProperties);
  if (!p) return;
  auto* source = dynamic_cast<TcxCustomMaskEditProperties*>(ASourceProperties);
  // A filter value is typed free-hand: a plain expression mask completes
  // itself there.
  if (source && source->MaskKind() == emkRegExpr) p->SetMaskKind(emkRegExprEx);
  // Evaluated after the kind may have changed above: only an unmasked filter editor selects its
  // text on entry.
  p->SetAutoSelect(!p->IsMasked());
}

TOVANI_PUBLISHED(TcxMaskEdit) {
  Property("BeepOnEnter", &TcxCustomTextEdit::BeepOnEnter, &TcxCustomTextEdit::SetBeepOnEnter).Default(true);
  Property("Properties", &TcxMaskEdit::Properties, &TcxMaskEdit::SetProperties);
}
