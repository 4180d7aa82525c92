/*
 * Shows message boxes, a one-line input box and the system's file, font, colour and printer
 * dialogs. MessageDlg turns its type and buttons into flags for ShowMessageBox, which hooks the
 * thread for the moment the box is activated so that ButtonTextHook can put Chinese captions on
 * the buttons; the two share thread-local variables. InputQuery builds a dialog template in memory
 * and exchanges its strings with InputDlgProc through an InputData. The common dialogs copy their
 * fields into a Win32 structure, run it through RunSystemDialog, and copy the result back only
 * when the user confirms.
 */
#include "Dialogs.h"
#include <utility>
#include <vector>
#include <commdlg.h>
#include "DisplayFocus.h"
#include "Forms.h"
#include "LongWork.h"
#include "Printers.h"
#include "VclUtils.h"

using vcl::ToUtf16;
using vcl::W;

TOVANI_IMPLEMENT_ENUM_INFO(TMsgDlgType, "mtWarning", "mtError", "mtInformation", "mtConfirmation", "mtCustom")
TOVANI_IMPLEMENT_ENUM_INFO(TMsgDlgBtn, "mbYes", "mbNo", "mbOK", "mbCancel", "mbAbort", "mbRetry", "mbIgnore", "mbAll",
                           "mbNoToAll", "mbYesToAll", "mbHelp")

namespace {

// Hook of the box now being opened by this thread, null when there is none. It is per thread
// because the hook is installed for one thread only.
thread_local HHOOK ButtonHook = nullptr;
// Set while MessageDlg shows Yes, No and All: a message box has no such
// set, so the abort-retry-ignore box (which Esc cannot dismiss) is shown
// with those three captions.
thread_local bool YesNoAllBox = false;
// Set while a box with no owner window is shown: nothing of the program
// holds the display's keyboard for it (it may be the program's first
// window), so it takes it itself once on the screen.
thread_local bool OwnerlessBox = false;

// Renames the buttons of the message box about to be activated.
LRESULT CALLBACK ButtonTextHook(int code, WPARAM wParam, LPARAM lParam) {
  // HCBT_ACTIVATE comes once the box has its buttons but before it is used, so the captions can
  // still be replaced. The hook removes itself here, so windows activated later by the thread keep
  // their own texts.
  if (code == HCBT_ACTIVATE) {
    HWND dlg = reinterpret_cast<HWND>(wParam);
    static const struct {
      int Id;
      const char16_t* Text;
    } names[] = {{IDOK, u"确定"}, {IDCANCEL, u"取消"}, {IDYES, u"是"}, {IDNO, u"否"},
                 {IDABORT, u"中止"}, {IDRETRY, u"重试"}, {IDIGNORE, u"忽略"}, {IDHELP, u"帮助"}};
    // A box holds only some of these buttons; GetDlgItem returns null for the rest and they are
    // skipped.
    for (const auto& n : names)
      if (HWND b = GetDlgItem(dlg, n.Id)) SetWindowTextW(b, reinterpret_cast<LPCWSTR>(n.Text));
    if (OwnerlessBox) TakeDisplayFocusWhenWindowShown(dlg);
    // Runs after the general captions, because it overwrites three of them: the Abort, Retry and
    // Ignore buttons end up reading 是, 否 and 全部. MessageDlg maps the identifiers back in the same
    // order.
    if (YesNoAllBox) {
      static const struct {
        int Id;
        const char16_t* Text;
      } yesNoAll[] = {{IDABORT, u"是"}, {IDRETRY, u"否"}, {IDIGNORE, u"全部"}};
      for (const auto& n : yesNoAll)
        if (HWND b = GetDlgItem(dlg, n.Id)) SetWindowTextW(b, reinterpret_cast<LPCWSTR>(n.Text));
    }
    // Other hooks of the thread (tests watching for the box) still see it.
    LRESULT r = CallNextHookEx(nullptr, code, wParam, lParam);
    // ButtonHook is cleared as the hook goes, so that ShowMessageBox does not remove the same hook
    // a second time after the box closes.
    HHOOK h = ButtonHook;
    ButtonHook = nullptr;
    UnhookWindowsHookEx(h);
    return r;
  }
  return CallNextHookEx(ButtonHook, code, wParam, lParam);
}

}  // namespace

// Returns the identifier of the button pressed, as MessageBoxW gives it. A null Owner is allowed
// and makes the box take the display's keyboard itself through OwnerlessBox.
Integer ShowMessageBox(HWND Owner, const String& Text, const String& Caption, UINT Flags) {
  // Keys typed while the wait box showed this thread's work (a fast
  // typist's, before 取消 was clicked) were typed at the window: they reach
  // it first, in their order; a Return among them never answers this box.
  uint32_t shownWorkEnd;
  if (TakeShownWorkEnd(shownWorkEnd) && Application) Application->DeliverInputMadeBefore(shownWorkEnd);
  // Drops a hook still waiting from an earlier call on this thread, since ButtonHook can hold only
  // one handle and the next line overwrites it.
  if (ButtonHook) UnhookWindowsHookEx(ButtonHook);
  ButtonHook = SetWindowsHookExW(WH_CBT, ButtonTextHook, nullptr, GetCurrentThreadId());
  THideAtOnceScope hide;
  // The former value is kept and put back after the box, so a box opened while another one is
  // running does not change the flag for the outer one.
  const bool wasOwnerless = std::exchange(OwnerlessBox, Owner == nullptr);
  Integer r = MessageBoxW(Owner, W(ToUtf16(Text)), W(ToUtf16(Caption)), Flags);
  OwnerlessBox = wasOwnerless;
  // Still set only when no window was activated, for example because MessageBoxW failed; otherwise
  // ButtonTextHook has already removed it.
  if (ButtonHook) {
    UnhookWindowsHookEx(ButtonHook);
    ButtonHook = nullptr;
  }
  return r;
}

// Before the Application object exists there is no title or form to use, so the box is shown
// without an owner.
void ShowMessage(const String& Msg) {
  if (Application) Application->MessageBox(Msg, Application->Title(), MB_OK);
  else ShowMessageBox(nullptr, Msg, String(), MB_OK);
}

// Windows offers fixed sets of buttons, so the requested set is matched to one of them, the first
// fitting test winning: Abort, or Retry with Ignore, gives abort-retry-ignore; then Retry gives
// retry-cancel; then Yes or No; then OK. For example mbYes, mbNo and mbCancel give MB_YESNOCANCEL.
// HelpCtx has no effect.
Integer MessageDlg(const String& Msg, TMsgDlgType DlgType, TMsgDlgButtons Buttons, Integer HelpCtx) {
  // Both tables are indexed by DlgType and must keep the order of TMsgDlgType. The last entry,
  // mtCustom, has no icon and a null caption, which selects the application's title below.
  static const UINT icons[] = {MB_ICONWARNING, MB_ICONERROR, MB_ICONINFORMATION, MB_ICONQUESTION, 0};
  static const char* captions[] = {"警告", "错误", "信息", "确认", nullptr};
  UINT flags = icons[DlgType];
  bool yes = Buttons.Contains(mbYes) || Buttons.Contains(mbYesToAll);
  bool no = Buttons.Contains(mbNo) || Buttons.Contains(mbNoToAll);
  bool cancel = Buttons.Contains(mbCancel);
  if (Buttons.Contains(mbAbort) || (Buttons.Contains(mbRetry) && Buttons.Contains(mbIgnore))) flags |= MB_ABORTRETRYIGNORE;
  else if (Buttons.Contains(mbRetry)) flags |= MB_RETRYCANCEL;
  else if (yes || no) flags |= cancel ? MB_YESNOCANCEL : MB_YESNO;
  else flags |= cancel ? MB_OKCANCEL : MB_OK;
  if (Buttons.Contains(mbHelp)) flags |= MB_HELP;
  (void)HelpCtx;
  String caption = captions[DlgType] ? String(captions[DlgType]) : (Application ? Application->Title() : String());
  HWND owner = Application ? Application->ActiveFormHandle() : nullptr;
  // Replaces the flags chosen above. With mbCancel in the set this branch is not taken, as the
  // three-button box has no place for a fourth answer, and the Yes-No-Cancel box is shown instead.
  if (Buttons.Contains(mbAll) && yes && no && !cancel) {
    flags = icons[DlgType] | MB_ABORTRETRYIGNORE | (Buttons.Contains(mbHelp) ? MB_HELP : 0);
    YesNoAllBox = true;
    Integer r;
    try {
      r = ShowMessageBox(owner, Msg, caption, flags);
    } catch (...) {
      // The flag must be cleared on this path too, or the next abort-retry-ignore box of the
      // thread would wear the Yes, No and All captions.
      YesNoAllBox = false;
      throw;
    }
    YesNoAllBox = false;
    // Translates the borrowed buttons to what their captions said: IDRETRY, for instance, was
    // labelled 否 and becomes mrNo. Another result, such as 0 for a box that failed to open, is
    // passed on unchanged.
    return r == IDABORT ? mrYes : r == IDRETRY ? mrNo : r == IDIGNORE ? mrAll : r;
  }
  return ShowMessageBox(owner, Msg, caption, flags);
}

// ---------------------------------------------------------------------------
// Input box: a dialog made from an in-memory template.

namespace {

// Carries the texts into the dialog and the edited Value out of it. It lives on InputQuery's
// stack, which is enough because the dialog is modal and ends before InputQuery returns.
struct InputData {
  std::u16string Caption, Prompt, Value;
};

// Item templates must start on a 4-byte boundary. The buffer counts 16-bit words, so an odd size
// needs one filler: 13 words (26 bytes) become 14 (28 bytes).
void Align4(std::vector<WORD>& t) {
  if (t.size() % 2) t.push_back(0);
}

void AddString(std::vector<WORD>& t, const std::u16string& s) {
  for (char16_t c : s) t.push_back(WORD(c));
  t.push_back(0);
}

// Appends one control: the fixed structure, then its class, text and creation data as
// variable-length words. Position and size are in dialog units, not pixels. Each call must be
// counted in the template's cdit.
void AddItem(std::vector<WORD>& t, DWORD style, short x, short y, short cx, short cy, WORD id, WORD cls,
             const std::u16string& text) {
  // The padding goes before the item and not after it, because the preceding header or item may
  // have ended on an odd word.
  Align4(t);
  DLGITEMTEMPLATE it{};
  it.style = style | WS_CHILD | WS_VISIBLE;
  it.x = x;
  it.y = y;
  it.cx = cx;
  it.cy = cy;
  it.id = id;
  const WORD* p = reinterpret_cast<const WORD*>(&it);
  t.insert(t.end(), p, p + sizeof(it) / 2);
  // 0xFFFF announces that the class follows as the number of a predefined class and not as a name.
  t.push_back(0xFFFF);
  t.push_back(cls);
  AddString(t, text);
  t.push_back(0);   // no creation data
}

// Fills the controls when the dialog opens and reads the edit box back on OK. Control 100 is the
// prompt and 101 the edit box, the identifiers InputQuery gives them.
INT_PTR CALLBACK InputDlgProc(HWND dlg, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_INITDIALOG: {
      auto* d = reinterpret_cast<InputData*>(lParam);
      // lParam brings the InputData only with WM_INITDIALOG, so the pointer is stored in the
      // window for the later WM_COMMAND.
      SetWindowLongPtrW(dlg, DWLP_USER, lParam);
      SetWindowTextW(dlg, W(d->Caption));
      SetDlgItemTextW(dlg, 100, W(d->Prompt));
      SetDlgItemTextW(dlg, 101, W(d->Value));
      // Selects the whole initial value, so that typing replaces it.
      SendDlgItemMessageW(dlg, 101, EM_SETSEL, 0, -1);
      // Centred on the screen.
      RECT r;
      GetWindowRect(dlg, &r);
      // Half of the space left over goes on each side: on a screen 1920 wide, a dialog 300 wide
      // starts at 810. The zero width and height are ignored because of SWP_NOSIZE.
      SetWindowPos(dlg, nullptr, (GetSystemMetrics(SM_CXSCREEN) - (r.right - r.left)) / 2,
                   (GetSystemMetrics(SM_CYSCREEN) - (r.bottom - r.top)) / 2, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
      // TRUE lets the system set the focus, which goes to the first control with WS_TABSTOP, the
      // edit box.
      return TRUE;
    }
    case WM_COMMAND:
      if (LOWORD(wParam) == IDOK) {
        auto* d = reinterpret_cast<InputData*>(GetWindowLongPtrW(dlg, DWLP_USER));
        int n = GetWindowTextLengthW(GetDlgItem(dlg, 101));
        // One character more than the text, for the terminating null that GetDlgItemTextW writes;
        // the resize below drops it again.
        std::u16string v(size_t(n) + 1, u'\0');
        GetDlgItemTextW(dlg, 101, W(v), n + 1);
        v.resize(size_t(n));
        d->Value = v;
        EndDialog(dlg, IDOK);
        return TRUE;
      }
      // Esc and the title bar's close button arrive here as IDCANCEL as well. Value is left alone.
      if (LOWORD(wParam) == IDCANCEL) {
        EndDialog(dlg, IDCANCEL);
        return TRUE;
      }
      break;
  }
  return FALSE;
}

}  // namespace

// Returns true and changes Value only when the user presses OK; on Cancel, or if the dialog cannot
// be created, Value keeps what the caller passed.
bool InputQuery(const String& ACaption, const String& APrompt, String& Value) {
  std::vector<WORD> t;
  DLGTEMPLATE dt{};
  dt.style = DS_MODALFRAME | DS_SETFONT | WS_POPUP | WS_CAPTION | WS_SYSMENU;
  // Must equal the number of AddItem calls below, since the system reads exactly this many items
  // from the buffer.
  dt.cdit = 4;
  dt.cx = 180;
  dt.cy = 63;
  const WORD* p = reinterpret_cast<const WORD*>(&dt);
  t.insert(t.end(), p, p + sizeof(dt) / 2);
  // The order of these words is fixed by the template format: menu, window class, title, then the
  // point size and face name that DS_SETFONT promises. With the 9 words of the structure and the
  // two-character font name plus its null, the header takes 9 + 3 + 1 + 3 = 16 words, so the first
  // item needs no padding.
  t.push_back(0);   // no menu
  t.push_back(0);   // default class
  t.push_back(0);   // title set at WM_INITDIALOG
  t.push_back(9);   // point size
  AddString(t, u"宋体");
  AddItem(t, SS_LEFT, 8, 6, 164, 10, 100, 0x0082, u"");
  AddItem(t, ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP, 8, 18, 164, 12, 101, 0x0081, u"");
  AddItem(t, BS_DEFPUSHBUTTON | WS_TABSTOP, 68, 40, 50, 14, IDOK, 0x0080, u"确定");
  AddItem(t, BS_PUSHBUTTON | WS_TABSTOP, 122, 40, 50, 14, IDCANCEL, 0x0080, u"取消");
  InputData d{ToUtf16(ACaption), ToUtf16(APrompt), ToUtf16(Value)};
  HWND owner = Application ? Application->ActiveFormHandle() : nullptr;
  THideAtOnceScope hide;
  INT_PTR r = DialogBoxIndirectParamW(GetModuleHandleW(nullptr), reinterpret_cast<LPCDLGTEMPLATEW>(t.data()), owner,
                                      InputDlgProc, reinterpret_cast<LPARAM>(&d));
  // A failed creation returns 0 or -1, so it is treated like Cancel.
  if (r != IDOK) return false;
  Value = vcl::FromUtf16(d.Value);
  return true;
}

// Returns ADefault on Cancel, so the caller cannot tell that from an accepted default; InputQuery
// reports the difference.
String InputBox(const String& ACaption, const String& APrompt, const String& ADefault) {
  String v = ADefault;
  if (!InputQuery(ACaption, APrompt, v)) return ADefault;
  return v;
}

// ---------------------------------------------------------------------------
// Common dialogs

TOVANI_IMPLEMENT_CLASS(TCommonDialog, TComponent)
TOVANI_IMPLEMENT_CLASS_FACTORY(TOpenDialog, TCommonDialog)
TOVANI_IMPLEMENT_CLASS_FACTORY(TSaveDialog, TOpenDialog)
TOVANI_IMPLEMENT_CLASS_FACTORY(TFontDialog, TCommonDialog)
TOVANI_IMPLEMENT_CLASS_FACTORY(TColorDialog, TCommonDialog)
TOVANI_IMPLEMENT_CLASS_FACTORY(TPrintDialog, TCommonDialog)
TOVANI_IMPLEMENT_CLASS_FACTORY(TPrinterSetupDialog, TCommonDialog)
TOVANI_IMPLEMENT_ENUM_INFO(TOpenOption, "ofReadOnly", "ofOverwritePrompt", "ofHideReadOnly", "ofNoChangeDir", "ofShowHelp",
                           "ofNoValidate", "ofAllowMultiSelect", "ofExtensionDifferent", "ofPathMustExist",
                           "ofFileMustExist", "ofCreatePrompt", "ofShareAware", "ofNoReadOnlyReturn", "ofNoTestFileCreate",
                           "ofNoNetworkButton", "ofNoLongNames", "ofOldStyleDialog", "ofNoDereferenceLinks",
                           "ofEnableIncludeNotify", "ofEnableSizing", "ofDontAddToRecent", "ofForceShowHidden")
TOVANI_IMPLEMENT_ENUM_INFO(TFontDialogOption, "fdAnsiOnly", "fdTrueTypeOnly", "fdEffects", "fdFixedPitchOnly",
                           "fdForceFontExist", "fdNoFaceSel", "fdNoOEMFonts", "fdNoSimulations", "fdNoSizeSel",
                           "fdNoStyleSel", "fdNoVectorFonts", "fdShowHelp", "fdWysiwyg", "fdLimitSize", "fdScalableOnly",
                           "fdApplyButton")
TOVANI_IMPLEMENT_ENUM_INFO(TColorDialogOption, "cdFullOpen", "cdPreventFullOpen", "cdShowHelp", "cdSolidColor", "cdAnyColor")
TOVANI_IMPLEMENT_ENUM_INFO(TPrintRange, "prAllPages", "prSelection", "prPageNums")
TOVANI_IMPLEMENT_ENUM_INFO(TPrintDialogOption, "poPrintToFile", "poPageNums", "poSelection", "poWarning", "poHelp",
                           "poDisablePrintToFile")

TOVANI_PUBLISHED(TOpenDialog) {
  Property("DefaultExt", &TOpenDialog::DefaultExt, &TOpenDialog::SetDefaultExt);
  Property("FileName", &TOpenDialog::FileName, &TOpenDialog::SetFileName);
  Property("Filter", &TOpenDialog::Filter, &TOpenDialog::SetFilter);
  Property("FilterIndex", &TOpenDialog::FilterIndex, &TOpenDialog::SetFilterIndex).Default(1);
  Property("InitialDir", &TOpenDialog::InitialDir, &TOpenDialog::SetInitialDir);
  Property("Options", &TOpenDialog::Options, &TOpenDialog::SetOptions).Default(TOpenOptions{ofHideReadOnly, ofEnableSizing});
  Property("Title", &TOpenDialog::Title, &TOpenDialog::SetTitle);
  Property("OnClose", &TOpenDialog::OnClose);
  Property("OnShow", &TOpenDialog::OnShow);
}

TOVANI_PUBLISHED(TFontDialog) {
  Property("Font", &TFontDialog::Font, &TFontDialog::SetFont);
  Property("MaxFontSize", &TFontDialog::MaxFontSize, &TFontDialog::SetMaxFontSize).Default(0);
  Property("MinFontSize", &TFontDialog::MinFontSize, &TFontDialog::SetMinFontSize).Default(0);
  Property("Options", &TFontDialog::Options, &TFontDialog::SetOptions).Default(TFontDialogOptions{fdEffects});
}

TOVANI_PUBLISHED(TColorDialog) {
  Property("Color", &TColorDialog::Color, &TColorDialog::SetColor).Default(clBlack);
  Property("CustomColors", &TColorDialog::CustomColors, &TColorDialog::SetCustomColors);
  Property("Options", &TColorDialog::Options, &TColorDialog::SetOptions).Default(TColorDialogOptions{});
}

TOVANI_PUBLISHED(TPrintDialog) {
  Property("Collate", &TPrintDialog::Collate, &TPrintDialog::SetCollate).Default(false);
  Property("Copies", &TPrintDialog::Copies, &TPrintDialog::SetCopies).Default(1);
  Property("FromPage", &TPrintDialog::FromPage, &TPrintDialog::SetFromPage).Default(0);
  Property("MaxPage", &TPrintDialog::MaxPage, &TPrintDialog::SetMaxPage).Default(0);
  Property("MinPage", &TPrintDialog::MinPage, &TPrintDialog::SetMinPage).Default(0);
  Property("Options", &TPrintDialog::Options, &TPrintDialog::SetOptions).Default(TPrintDialogOptions{});
  Property("PrintRange", &TPrintDialog::PrintRange, &TPrintDialog::SetPrintRange).Default(prAllPages);
  Property("PrintToFile", &TPrintDialog::PrintToFile, &TPrintDialog::SetPrintToFile).Default(false);
  Property("ToPage", &TPrintDialog::ToPage, &TPrintDialog::SetToPage).Default(0);
}

// Null while there is no Application; the dialogs then run without an owner.
HWND TCommonDialog::OwnerWindow() { return Application ? Application->ActiveFormHandle() : nullptr; }

namespace {
// Keeps the other windows from being used while a common dialog runs (the
// dialog itself disables only its owner).
struct ModalScope {
  // The constructor and destructor keep the two calls paired, also when the dialog call leaves by
  // an exception.
  ModalScope() {
    if (Application) Application->ModalStarted();
  }
  ~ModalScope() {
    if (Application) Application->ModalFinished();
  }
};
}  // namespace

// Runs Show between the two events and returns whether the user confirmed. The callers have filled
// their Win32 structure before this call, so a property changed in OnShow does not reach the
// dialog being opened. OnClose runs for Cancel as well, and before the caller stores the result,
// so its handler still sees the old values.
bool TCommonDialog::RunSystemDialog(const std::function<BOOL()>& Show) {
  if (OnShow) OnShow(this);
  BOOL ok;
  {
    // The scopes end with this block, so the modal state is over by the time OnClose runs.
    ModalScope scope;
    THideAtOnceScope hide;
    ok = Show();
  }
  if (OnClose) OnClose(this);
  return ok != FALSE;
}

TOpenDialog::TOpenDialog(TComponent* AOwner) : TCommonDialog(AOwner), FFiles(new TStringList) {}
TOpenDialog::~TOpenDialog() = default;

// Both classes share DoExecute; the argument only selects the open or the save dialog of the
// system.
bool TOpenDialog::Execute() { return DoExecute(false); }
bool TSaveDialog::Execute() { return DoExecute(true); }

// Fills OPENFILENAMEW from the properties, runs the dialog, and splits the returned buffer into
// FFiles. On Cancel it returns false with FFileName, FFilterIndex and FFiles unchanged.
bool TOpenDialog::DoExecute(bool save) {
  // "Text files|*.txt|All|*.*" becomes the double-null list Windows wants.
  std::u16string filter = ToUtf16(FFilter);
  for (auto& c : filter)
    if (c == u'|') c = 0;
  // The list ends at an empty string, so the nulls are added here whether or not the filter ended
  // with a bar.
  filter.push_back(0);
  filter.push_back(0);
  // Receives the result as well as giving the initial name, and is large so that a selection of
  // many files fits. The copy below stops one character short of the end, which keeps a
  // terminating null.
  std::u16string file(32768, u'\0');
  std::u16string initial = ToUtf16(FFileName);
  std::copy(initial.begin(), initial.begin() + long(std::min(initial.size(), file.size() - 1)), file.begin());
  std::u16string dir = ToUtf16(FInitialDir), title = ToUtf16(FTitle), ext = ToUtf16(FDefaultExt);
  OPENFILENAMEW ofn{};
  ofn.lStructSize = sizeof(ofn);
  ofn.hwndOwner = OwnerWindow();
  ofn.lpstrFilter = FFilter.empty() ? nullptr : W(filter);
  // Counts from 1: the default value 1 selects the first description and pattern pair.
  ofn.nFilterIndex = DWORD(FFilterIndex);
  ofn.lpstrFile = W(file);
  ofn.nMaxFile = DWORD(file.size());
  ofn.lpstrInitialDir = dir.empty() ? nullptr : W(dir);
  ofn.lpstrTitle = title.empty() ? nullptr : W(title);
  ofn.lpstrDefExt = ext.empty() ? nullptr : W(ext);
  // Indexed by TOpenOption, so the entries must stay in the enum's order. The 0 stands at
  // ofOldStyleDialog, which therefore adds no flag.
  static const DWORD flags[] = {OFN_READONLY, OFN_OVERWRITEPROMPT, OFN_HIDEREADONLY, OFN_NOCHANGEDIR, OFN_SHOWHELP,
                                OFN_NOVALIDATE, OFN_ALLOWMULTISELECT, OFN_EXTENSIONDIFFERENT, OFN_PATHMUSTEXIST,
                                OFN_FILEMUSTEXIST, OFN_CREATEPROMPT, OFN_SHAREAWARE, OFN_NOREADONLYRETURN,
                                OFN_NOTESTFILECREATE, OFN_NONETWORKBUTTON, OFN_NOLONGNAMES, 0, OFN_NODEREFERENCELINKS,
                                OFN_ENABLEINCLUDENOTIFY, OFN_ENABLESIZING, OFN_DONTADDTORECENT, OFN_FORCESHOWHIDDEN};
  for (int i = 0; i <= int(ofForceShowHidden); ++i)
    if (FOptions.Contains(TOpenOption(i))) ofn.Flags |= flags[i];
  // The explorer style also fixes the form of a multiple selection: names separated by nulls,
  // which the parsing below depends on.
  ofn.Flags |= OFN_EXPLORER;
  if (!RunSystemDialog([&] { return save ? GetSaveFileNameW(&ofn) : GetOpenFileNameW(&ofn); })) return false;
  FFilterIndex = Integer(ofn.nFilterIndex);
  FFiles->Clear();
  // Several files: the folder, then each name, separated by nulls.
  const char16_t* p = file.c_str();
  std::u16string first(p);
  p += first.size() + 1;
  // A second string after the first means several files, the first being their folder. "C:\Docs",
  // "a.txt", "b.txt" become C:\Docs\a.txt and C:\Docs\b.txt. A single choice comes as one full
  // path and takes the other branch.
  if ((ofn.Flags & OFN_ALLOWMULTISELECT) && *p) {
    std::u16string folder = first;
    // The root of a drive, such as C:\, already ends with a backslash and must not get a second
    // one.
    if (!folder.empty() && folder.back() != u'\\') folder += u'\\';
    while (*p) {
      std::u16string name(p);
      FFiles->Add(vcl::FromUtf16(folder + name));
      p += name.size() + 1;
    }
  } else {
    FFiles->Add(vcl::FromUtf16(first));
  }
  FFileName = FFiles->Count() > 0 ? FFiles->Strings(0) : String();
  return true;
}

TFontDialog::TFontDialog(TComponent* AOwner) : TCommonDialog(AOwner), FFont(new TFont) {}
TFontDialog::~TFontDialog() = default;

// Starts the dialog from the current font's LOGFONT and colour, and replaces both in FFont only
// after OK.
bool TFontDialog::Execute() {
  LOGFONTW lf{};
  GetObjectW(FFont->Handle(), sizeof(lf), &lf);
  CHOOSEFONTW cf{};
  cf.lStructSize = sizeof(cf);
  cf.hwndOwner = OwnerWindow();
  cf.lpLogFont = &lf;
  // The dialog takes a plain RGB value, so a symbolic system colour is resolved first.
  cf.rgbColors = ColorToRGB(FFont->Color());
  cf.Flags = CF_INITTOLOGFONTSTRUCT | CF_SCREENFONTS;
  if (FOptions.Contains(fdEffects)) cf.Flags |= CF_EFFECTS;
  if (FOptions.Contains(fdTrueTypeOnly)) cf.Flags |= CF_TTONLY;
  if (FOptions.Contains(fdFixedPitchOnly)) cf.Flags |= CF_FIXEDPITCHONLY;
  if (FOptions.Contains(fdForceFontExist)) cf.Flags |= CF_FORCEFONTEXIST;
  if (FOptions.Contains(fdNoFaceSel)) cf.Flags |= CF_NOFACESEL;
  if (FOptions.Contains(fdNoSizeSel)) cf.Flags |= CF_NOSIZESEL;
  if (FOptions.Contains(fdNoStyleSel)) cf.Flags |= CF_NOSTYLESEL;
  if (FOptions.Contains(fdScalableOnly)) cf.Flags |= CF_SCALABLEONLY;
  // The dialog heeds nSizeMin and nSizeMax only together with CF_LIMITSIZE, so the two properties
  // have no effect without fdLimitSize.
  if (FOptions.Contains(fdLimitSize)) {
    cf.Flags |= CF_LIMITSIZE;
    cf.nSizeMin = FMinFontSize;
    cf.nSizeMax = FMaxFontSize;
  }
  if (!RunSystemDialog([&] { return ChooseFontW(&cf); })) return false;
  TColor color = TColor(cf.rgbColors);
  // ChooseFontW wrote the choice into lf through lpLogFont; a new font handle is made from it for
  // FFont.
  FFont->SetHandle(CreateFontIndirectW(&lf));
  FFont->SetColor(color);
  return true;
}

TColorDialog::TColorDialog(TComponent* AOwner) : TCommonDialog(AOwner), FCustomColors(new TStringList) {}
TColorDialog::~TColorDialog() = default;

// Unpacks the sixteen custom colours from FCustomColors, lets the dialog edit them, and writes
// them back after OK. Cancel discards the changes to the custom colours too, because the function
// returns before storing them.
bool TColorDialog::Execute() {
  // Custom colours are kept as "ColorA=RRGGBB" .. "ColorP=..." lines (hexadecimal BGR values).
  COLORREF custom[16];
  for (int i = 0; i < 16; ++i) {
    // White is what remains for a line that is missing or cannot be read as a number.
    custom[i] = 0xFFFFFF;
    String v = FCustomColors->Values(String("Color") + char('A' + i));
    if (!v.empty()) {
      try {
        // The "$" marks the stored digits as hexadecimal. The mask keeps the 24 colour bits and
        // clears the top byte.
        custom[i] = COLORREF(StringToColor("$" + v)) & 0xFFFFFF;
      } catch (const EConvertError&) {
      }
    }
  }
  CHOOSECOLORW cc{};
  cc.lStructSize = sizeof(cc);
  cc.hwndOwner = OwnerWindow();
  cc.rgbResult = ColorToRGB(FColor);
  // The dialog changes this array in place; the loop at the end reads it again.
  cc.lpCustColors = custom;
  cc.Flags = CC_RGBINIT;
  if (FOptions.Contains(cdFullOpen)) cc.Flags |= CC_FULLOPEN;
  if (FOptions.Contains(cdPreventFullOpen)) cc.Flags |= CC_PREVENTFULLOPEN;
  if (FOptions.Contains(cdSolidColor)) cc.Flags |= CC_SOLIDCOLOR;
  if (FOptions.Contains(cdAnyColor)) cc.Flags |= CC_ANYCOLOR;
  if (!RunSystemDialog([&] { return ChooseColorW(&cc); })) return false;
  FColor = TColor(cc.rgbResult);
  static const char* hex = "0123456789ABCDEF";
  for (int i = 0; i < 16; ++i) {
    String v;
    // Writes six digits, the highest four bits first. A COLORREF has blue on top and red at the
    // bottom, so pure red, 0x0000FF, is stored as "0000FF" and pure blue as "FF0000".
    for (int shift = 20; shift >= 0; shift -= 4) v += hex[(custom[i] >> shift) & 0xF];
    FCustomColors->SetValues(String("Color") + char('A' + i), v);
  }
  return true;
}

namespace {
// The printer chosen in a print or printer-setup dialog becomes the
// program's printer; the dialog's device blocks are freed.
void TakeChosenPrinter(PRINTDLGW& pd) {
  // Without a names block there is nothing to select and the program's printer stays as it is; a
  // device mode block is still freed below.
  if (pd.hDevNames) {
    auto* names = static_cast<DEVNAMES*>(GlobalLock(pd.hDevNames));
    // The offsets in DEVNAMES count characters from the start of the block, not bytes, hence the
    // character pointer.
    const wchar_t* base = reinterpret_cast<const wchar_t*>(names);
    String device = vcl::FromW(base + names->wDeviceOffset);
    String driver = vcl::FromW(base + names->wDriverOffset);
    String port = vcl::FromW(base + names->wOutputOffset);
    GlobalUnlock(pd.hDevNames);
    // The names were copied into Strings before the unlock, and the device mode handle is freed
    // only after this call, so its arguments are valid while it runs.
    Printer()->SetPrinter(device, driver, port, pd.hDevMode);
  }
  // The dialog allocates both blocks and leaves them to its caller to free.
  if (pd.hDevMode) GlobalFree(pd.hDevMode);
  if (pd.hDevNames) GlobalFree(pd.hDevNames);
}
}  // namespace

// Passes the properties to the system's print dialog and, after OK, reads them back and makes the
// chosen printer current. After Cancel the properties stay as they were.
bool TPrintDialog::Execute() {
  // The dialog lists the printers installed now, queues added since the
  // program started included.
  Printer()->Refresh();
  PRINTDLGW pd{};
  pd.lStructSize = sizeof(pd);
  pd.hwndOwner = OwnerWindow();
  pd.nCopies = WORD(FCopies);
  pd.nFromPage = WORD(FFromPage);
  pd.nToPage = WORD(FToPage);
  pd.nMinPage = WORD(FMinPage);
  pd.nMaxPage = WORD(FMaxPage);
  pd.Flags = PD_USEDEVMODECOPIESANDCOLLATE;
  if (FCollate) pd.Flags |= PD_COLLATE;
  if (FPrintToFile) pd.Flags |= PD_PRINTTOFILE;
  // Neither flag is set for prAllPages, since all pages is the dialog's default.
  if (FPrintRange == prSelection) pd.Flags |= PD_SELECTION;
  if (FPrintRange == prPageNums) pd.Flags |= PD_PAGENUMS;
  // The options name what is offered while most of these flags name what is withheld, so the tests
  // are inverted: without poPageNums, for example, the page range is greyed out.
  // poDisablePrintToFile is the exception and maps directly.
  if (!FOptions.Contains(poPrintToFile)) pd.Flags |= PD_HIDEPRINTTOFILE;
  if (FOptions.Contains(poDisablePrintToFile)) pd.Flags |= PD_DISABLEPRINTTOFILE;
  if (!FOptions.Contains(poPageNums)) pd.Flags |= PD_NOPAGENUMS;
  if (!FOptions.Contains(poSelection)) pd.Flags |= PD_NOSELECTION;
  if (!FOptions.Contains(poWarning)) pd.Flags |= PD_NOWARNING;
  if (!RunSystemDialog([&] { return PrintDlgW(&pd); })) return false;
  FCopies = pd.nCopies;
  FFromPage = pd.nFromPage;
  FToPage = pd.nToPage;
  FCollate = (pd.Flags & PD_COLLATE) != 0;
  FPrintToFile = (pd.Flags & PD_PRINTTOFILE) != 0;
  // Tested in this order: selection first, then page numbers; with neither flag the answer is
  // prAllPages.
  FPrintRange = (pd.Flags & PD_SELECTION) ? prSelection : (pd.Flags & PD_PAGENUMS) ? prPageNums : prAllPages;
  TakeChosenPrinter(pd);
  return true;
}

bool TPrinterSetupDialog::Execute() {
  Printer()->Refresh();
  PRINTDLGW pd{};
  pd.lStructSize = sizeof(pd);
  pd.hwndOwner = OwnerWindow();
  // Asks for the printer setup dialog in place of the print dialog. It has no copies or page
  // range, so only the printer is taken over afterwards.
  pd.Flags = PD_PRINTSETUP;
  if (!RunSystemDialog([&] { return PrintDlgW(&pd); })) return false;
  TakeChosenPrinter(pd);
  return true;
}
