// The report document: creation and clearing, the run (PrepareReport,
// ShowReport, the preview), progress, settings store, and the contracts of
// engine, outline and prepared pages.
#include <windows.h>
#undef GetProp
#undef SetProp

#include <functional>
#include <mutex>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "ExtCtrls.h"
#include "Forms.h"
#include "IniFiles.h"
#include "Streams.h"
#include "Strings.h"
#include "SysUtils.h"
#include "Utf8.h"
#include "frxClass.h"
#include "frxClassRTTI.h"
#include "frxCustomPreview.h"
#include "frxProgress.h"
#include "frxRes.h"
#include "frxUtils.h"
#include "frxVariables.h"
#include "fs_iclassesrtti.h"
#include "fs_idialogsrtti.h"
#include "fs_iformsrtti.h"
#include "fs_igraphicsrtti.h"
#include "fs_iinirtti.h"
#include "fs_iinterpreter.h"
#include "fs_itools.h"

// Carries a report from an empty template to pages on screen. The constructor runs the one-time
// setup, creates the owned parts, links engine and pages through the factory hooks and ends in
// Clear, which sets the starting state. ShowReport reaches PrepareReport directly or through a
// one-shot timer; PrepareReport checks the datasets, runs the script and then the engine, and with
// DestroyForms reads the template back from a copy taken before the run. FPreparing bars Clear,
// PrepareReport and ShowReport during a run, and process-wide build counters tell components
// whether the current outermost run holds them.
TOVANI_IMPLEMENT_ENUM_INFO(TfrxProgressType, "ptRunning", "ptExporting", "ptPrinting")
TOVANI_IMPLEMENT_CLASS_FACTORY(TfrxReport, TfrxComponent)
TOVANI_IMPLEMENT_CLASS(TfrxCustomEngine, TPersistent)
TOVANI_IMPLEMENT_CLASS(TfrxCustomOutline, TPersistent)
TOVANI_IMPLEMENT_CLASS(TfrxCustomPreviewPages, TObject)
TOVANI_IMPLEMENT_CLASS(TfrxCustomPreview, TCustomControl)

TfrxEngineFactory frxEngineClass = nullptr;
// A report asks this hook and the engine hook once, in its constructor, so both must be set before
// the report is created. Left null, the report has no pages or no engine, and PrepareReport then
// records an error instead of building.
TfrxPreviewPagesFactory frxPreviewPagesClass = nullptr;
// Read while a pages object is constructed; left null, that object has no outline.
TfrxOutlineFactory frxOutlineClass = nullptr;
// Asked at each showing, unlike the hooks above. While it is empty and no preview is attached,
// ShowReport builds the pages without opening anything.
TfrxPreviewWindowFactory frxPreviewWindowClass;

namespace {

// The report's own mouse cursors, drawn here: '#' black, '.' white, blanks
// show what is below. A hand for dragging pages, a magnifier for zooming and
// a brush for copying formats.
struct TCursorArt {
  // The number under which Screen files the cursor.
  Integer Index;
  // The active point, counted in art pixels from the top left. It needs no scaling because the art
  // is copied one to one into that corner of the system-sized cursor.
  Integer HotX, HotY;
  // Each row must hold 16 characters, blanks included: the drawing loop reads 16 columns of each
  // row without looking for the string's end.
  const char* Rows[16];
};

const TCursorArt kReportCursors[] = {
    {150, 8, 8, {"      ##        ",
                 "   ## #..###    ",
                 "  #..##..#..#   ",
                 "  #..##..#..# # ",
                 "   #..#..#..##.#",
                 "   #..#..#..#..#",
                 " ## #.......#..#",
                 "#..##..........#",
                 "#...#.........# ",
                 " #............# ",
                 "  #...........# ",
                 "  #..........#  ",
                 "   #.........#  ",
                 "    #.......#   ",
                 "     #......#   ",
                 "     #......#   "}},
    {151, 6, 6, {"    ####        ",
                 "  ##....##      ",
                 " #........#     ",
                 " #........#     ",
                 "#..........#    ",
                 "#..........#    ",
                 "#..........#    ",
                 "#..........#    ",
                 " #........#     ",
                 " #........#     ",
                 "  ##....####    ",
                 "    ####  ###   ",
                 "           ###  ",
                 "            ### ",
                 "             ###",
                 "              # "}},
    {152, 7, 15, {"   ##########   ",
                  "  #..........#  ",
                  "  #..........###",
                  "  #..........#.#",
                  "   ##########..#",
                  "             #.#",
                  "      #######..#",
                  "      #........#",
                  "      #.######  ",
                  "      #.#       ",
                  "     ##.##      ",
                  "     #...#      ",
                  "     #...#      ",
                  "     #...#      ",
                  "     #...#      ",
                  "      ###       "}},
};

// Makes the report cursors (known to scripts as crHand, crZoom, crFormat)
// screen cursors 150 to 152.
void MakeReportCursors() {
  // Without a Screen object there is nowhere to file the cursors, so none are made.
  if (!Screen) return;
  const int w = GetSystemMetrics(SM_CXCURSOR) > 0 ? GetSystemMetrics(SM_CXCURSOR) : 32;
  const int h = GetSystemMetrics(SM_CYCURSOR) > 0 ? GetSystemMetrics(SM_CYCURSOR) : 32;
  // Mask rows are padded to whole 16-bit words, as CreateCursor expects. A width of 32 gives (32 +
  // 15) / 16 * 2 = 4 bytes, a width of 48 gives 6.
  const int stride = (w + 15) / 16 * 2;
  for (const TCursorArt& art : kReportCursors) {
    // AND mask 1 keeps the screen; with XOR 1 over AND 0 the pixel is white.
    std::vector<BYTE> andMask(size_t(stride * h), 0xFF), xorMask(size_t(stride * h), 0);
    // Only the top left 16 by 16 pixels are drawn; the rest of a larger cursor keeps the initial
    // masks and stays transparent. The second bound guards against a system cursor smaller than
    // the art.
    for (int y = 0; y < 16 && y < h; ++y)
      for (int x = 0; x < 16 && x < w; ++x) {
        const char c = art.Rows[y][x];
        if (c == ' ') continue;
        const size_t at = size_t(y * stride + x / 8);
        // The leftmost pixel is the highest bit of its byte. For x = 10 the byte is the second of
        // the row and the bit is 0x80 >> 2 = 0x20.
        const BYTE bit = BYTE(0x80 >> (x % 8));
        andMask[at] &= BYTE(~bit);
        if (c == '.') xorMask[at] |= bit;
      }
    HCURSOR cursor = CreateCursor(GetModuleHandleW(nullptr), art.HotX, art.HotY, w, h, andMask.data(), xorMask.data());
    if (cursor) Screen->SetCursors(art.Index, cursor);
  }
}

// What the report library does once before its first report: the script
// engine gets its messages from the string table and the registration
// modules are entered in their order (ini files, class library, dialogs,
// graphics, forms, report).
void ReportUnitStart() {
  // Each report constructor comes through here, so the flag makes the first one do the work and
  // lets reports created at the same time on other threads wait until it is done.
  static std::once_flag once;
  std::call_once(once, [] {
    MakeReportCursors();
    frxScriptMessagesReceiver = [](const std::vector<String>& m) {
      // The order is the contract: message i goes to target i, so this list and the one that is
      // sent must change together.
      String* targets[] = {&SLangNotFound,   &SInvalidLanguage, &SIdRedeclared,     &SUnknownType,
                           &SIncompatibleTypes, &SIdUndeclared, &SClassRequired,    &SIndexRequired,
                           &SStringError,    &SClassError,      &SArrayRequired,    &SVarRequired,
                           &SNotEnoughParams, &STooManyParams,  &SLeftCantAssigned, &SForError,
                           &SEventError};
      // A shorter list leaves the remaining targets as they were, and entries beyond the last
      // target are ignored.
      for (size_t i = 0; i < m.size() && i < sizeof(targets) / sizeof(targets[0]); ++i) *targets[i] = m[i];
    };
    frxGetResources()->UpdateFSResources();
    fsRegisterIniRTTI();
    fsRegisterClassesRTTI();
    fsRegisterDialogsRTTI();
    fsRegisterGraphicsRTTI();
    fsRegisterFormsRTTI();
    frxRegisterClassRTTI();
  });
}

void ProcessMessages(bool Force = false) { frxProcessMessages(Force); }

// A settings store on a registry key of the current user: sections are
// subkeys, idents string values.
class TfrxRegistryIniFile : public TCustomIniFile {
  TOVANI_CLASS(TfrxRegistryIniFile, TCustomIniFile)
 public:
  explicit TfrxRegistryIniFile(const String& Key) : TCustomIniFile(Key) {
    // Registry functions take a subkey path without a leading backslash, so "\Software\Abc" is
    // kept as "Software\Abc".
    FKey = Key;
    while (!FKey.empty() && FKey[0] == '\\') FKey.erase(0, 1);
  }

  // Gives Default when the key or value is missing, is not a plain string, is 1 MiB or larger, or
  // fails to read. The first query fetches only type and size, the second the data.
  String ReadString(const String& Section, const String& Ident, const String& Default) override {
    HKEY k = Open(Section, false);
    if (!k) return Default;
    std::u16string name = Utf8ToUtf16(Ident);
    DWORD type = 0, size = 0;
    String result = Default;
    if (RegQueryValueExW(k, W(name), nullptr, &type, nullptr, &size) == ERROR_SUCCESS && type == REG_SZ &&
        size < (1u << 20)) {
      // The size is in bytes, the buffer in 16-bit units. "ab" stored with its terminator is 6
      // bytes: the buffer gets 4 units, is cut to 3 after the read, and loses the terminator in
      // the loop below. Text stored without a terminator comes out whole as well.
      std::u16string buf(size / 2 + 1, u'\0');
      if (RegQueryValueExW(k, W(name), nullptr, &type, reinterpret_cast<BYTE*>(buf.data()), &size) ==
          ERROR_SUCCESS) {
        buf.resize(size / 2);
        while (!buf.empty() && buf.back() == u'\0') buf.pop_back();
        result = Utf16ToUtf8(buf);
      }
    }
    RegCloseKey(k);
    return result;
  }
  // Creates the section's key when it is absent. Failure to open or to store raises an exception,
  // and the key is closed before the second check so that it does not leak.
  void WriteString(const String& Section, const String& Ident, const String& Value) override {
    HKEY k = Open(Section, true);
    if (!k) throw EIniFileException("Unable to write to " + FileName());
    std::u16string name = Utf8ToUtf16(Ident), value = Utf8ToUtf16(Value);
    // The length is in bytes and counts the terminating zero, as REG_SZ requires: "ab" is passed
    // as (2 + 1) * 2 = 6.
    LONG r = RegSetValueExW(k, W(name), 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                            DWORD((value.size() + 1) * 2));
    RegCloseKey(k);
    if (r != ERROR_SUCCESS) throw EIniFileException("Unable to write to " + FileName());
  }
  void ReadSection(const String& Section, TStrings* Strings) override {
    Strings->Clear();
    HKEY k = Open(Section, false);
    if (!k) return;
    for (DWORD i = 0;; ++i) {
      // Registry value names have at most 16383 characters, so with the terminator each one fits.
      char16_t name[16384];
      // Has to be set again in each round, because the call replaces it with the length of the
      // name it returned.
      DWORD len = 16384;
      if (RegEnumValueW(k, i, reinterpret_cast<LPWSTR>(name), &len, nullptr, nullptr, nullptr, nullptr) !=
          ERROR_SUCCESS)
        break;
      Strings->Add(Utf16ToUtf8(std::u16string(name, len)));
    }
    RegCloseKey(k);
  }
  void ReadSections(TStrings* Strings) override {
    Strings->Clear();
    HKEY k = Open(String(), false);
    if (!k) return;
    for (DWORD i = 0;; ++i) {
      // A key name has at most 255 characters, which leaves room for the terminator.
      char16_t name[256];
      DWORD len = 256;
      if (RegEnumKeyExW(k, i, reinterpret_cast<LPWSTR>(name), &len, nullptr, nullptr, nullptr, nullptr) !=
          ERROR_SUCCESS)
        break;
      Strings->Add(Utf16ToUtf8(std::u16string(name, len)));
    }
    RegCloseKey(k);
  }
  void ReadSectionValues(const String& Section, TStrings* Strings) override {
    // The names go to a list of their own first, since Strings is then filled with "ident=value"
    // lines, each value fetched by a separate ReadString.
    TStringList names;
    ReadSection(Section, &names);
    Strings->Clear();
    for (Integer i = 0; i < names.Count(); ++i)
      Strings->Add(names[i] + "=" + ReadString(Section, names[i], String()));
  }
  void EraseSection(const String& Section) override {
    std::u16string path = Utf8ToUtf16(FKey + "\\" + Section);
    // Removes the section's key together with its values and subkeys. The result is not looked at,
    // so erasing a section that does not exist passes silently.
    RegDeleteTreeW(HKEY_CURRENT_USER, W(path));
  }
  void DeleteKey(const String& Section, const String& Ident) override {
    // Opened in the creating mode because only that one asks for write access; the other grants
    // KEY_READ, which does not allow a value to be deleted.
    HKEY k = Open(Section, true);
    if (!k) return;
    std::u16string name = Utf8ToUtf16(Ident);
    RegDeleteValueW(k, W(name));
    RegCloseKey(k);
  }
  // Writes go straight to the registry, so nothing is buffered that would need flushing.
  void UpdateFile() override {}

 private:
  static LPCWSTR W(const std::u16string& s) { return reinterpret_cast<LPCWSTR>(s.c_str()); }
  // Opens the section's key, or the store's root key when Section is empty. Returns null on
  // failure; otherwise the caller owns the handle and must close it with RegCloseKey.
  HKEY Open(const String& Section, bool Create) {
    std::u16string path = Utf8ToUtf16(Section.empty() ? FKey : FKey + "\\" + Section);
    HKEY k = nullptr;
    LONG r = Create ? RegCreateKeyExW(HKEY_CURRENT_USER, W(path), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k, nullptr)
                    : RegOpenKeyExW(HKEY_CURRENT_USER, W(path), 0, KEY_READ, &k);
    return r == ERROR_SUCCESS ? k : nullptr;
  }
  String FKey;
};

}  // namespace

TOVANI_IMPLEMENT_CLASS(TfrxRegistryIniFile, TCustomIniFile)

// ---------------------------------------------------------------------------
// Contracts

TOVANI_PUBLISHED(TfrxCustomEngine) {
  Property("CurColumn", &TfrxCustomEngine::CurColumn);
  Property("CurVColumn", &TfrxCustomEngine::CurVColumn);
  Property("CurX", &TfrxCustomEngine::CurX);
  Property("CurY", &TfrxCustomEngine::CurY);
  Property("DoublePass", &TfrxCustomEngine::DoublePass);
  Property("FinalPass", &TfrxCustomEngine::FinalPass);
  Property("PageHeight", &TfrxCustomEngine::PageHeight);
  Property("PageWidth", &TfrxCustomEngine::PageWidth);
  Property("StartDate", &TfrxCustomEngine::StartDate);
  Property("StartTime", &TfrxCustomEngine::StartTime);
  Property("TotalPages", &TfrxCustomEngine::TotalPages);
  Property("SecondScriptCall", &TfrxCustomEngine::SecondScriptCall);
}

TfrxCustomEngine::TfrxCustomEngine(TfrxReport* AReport) : FReport(AReport) {}
TfrxCustomEngine::~TfrxCustomEngine() = default;

// Only raises the report's terminated flag, which also tells the script to stop; it does not wait
// for the run to end.
void TfrxCustomEngine::StopReport() {
  if (FReport) FReport->SetTerminated(true);
}

bool TfrxCustomEngine::DoublePass() const { return FReport && FReport->EngineOptions()->DoublePass; }

TfrxCustomEngine* TfrxCustomOutline::Engine() const { return FPreviewPages ? FPreviewPages->Engine() : nullptr; }

TfrxCustomPreviewPages::TfrxCustomPreviewPages(TfrxReport* AReport) : FReport(AReport) {
  if (frxOutlineClass) FOutline.reset(frxOutlineClass(this));
}

TfrxCustomPreviewPages::~TfrxCustomPreviewPages() = default;

// ---------------------------------------------------------------------------
// TfrxReport

TOVANI_PUBLISHED(TfrxReport) {
  Property("Version", &TfrxReport::Version, &TfrxReport::SetVersion);
  Property("ParentReport", &TfrxReport::ParentReport, &TfrxReport::SetParentReport);
  Property("DataSet", &TfrxReport::DataSet, &TfrxReport::SetDataSet);
  Property("DataSetName", &TfrxReport::DataSetName, &TfrxReport::SetDataSetName);
  Property("DotMatrixReport", &TfrxReport::DotMatrixReport).Default(false);
  Property("EngineOptions", &TfrxReport::EngineOptions, &TfrxReport::SetEngineOptions);
  Property("IniFile", &TfrxReport::IniFile);
  Property("OldStyleProgress", &TfrxReport::OldStyleProgress).Default(false);
  Property("PreviewOptions", &TfrxReport::PreviewOptions, &TfrxReport::SetPreviewOptions);
  Property("PrintOptions", &TfrxReport::PrintOptions, &TfrxReport::SetPrintOptions);
  Property("ReportOptions", &TfrxReport::ReportOptions, &TfrxReport::SetReportOptions);
  Property("ScriptLanguage", &TfrxReport::ScriptLanguage, &TfrxReport::SetScriptLanguage);
  Property("ScriptText", &TfrxReport::ScriptText, &TfrxReport::SetScriptText);
  Property("ShowProgress", &TfrxReport::ShowProgress).Default(true);
  Property("StoreInDFM", &TfrxReport::StoreInDFM).Default(true);
  Property("OnBeginDoc", &TfrxReport::OnBeginDoc);
  Property("OnEndDoc", &TfrxReport::OnEndDoc);
  Property("OnPreview", &TfrxReport::OnPreview);
  Property("OnPrintReport", &TfrxReport::OnPrintReport);
  Property("OnAfterPrintReport", &TfrxReport::OnAfterPrintReport);
  Property("OnClosePreview", &TfrxReport::OnClosePreview);
  Property("OnAfterScriptCompile", &TfrxReport::OnAfterScriptCompile);
  Property("OnBeforePrint", &TfrxReport::OnBeforePrint);
  Property("OnAfterPrint", &TfrxReport::OnAfterPrint);
  Property("OnGetValue", &TfrxReport::OnGetValue);
  Property("OnRunDialogs", &TfrxReport::OnRunDialogs);
  Property("OnStartReport", &TfrxReport::OnStartReport);
  Property("OnStopReport", &TfrxReport::OnStopReport);
  Property("OnReportPrint", &TfrxReport::OnReportPrint);
}

// The order matters: the one-time setup comes before the script object is created, parts that take
// a pointer to another part come after it, and Clear comes last because it works on nearly all of
// them.
TfrxReport::TfrxReport(TComponent* AOwner) : TfrxComponent(AOwner) {
  ReportUnitStart();
  FDataSets = std::make_unique<TfrxReportDataSets>(this);
  FVariables = std::make_unique<TfrxVariables>();
  FScript = std::make_unique<TfsScript>(nullptr);
  FScript->ExtendedCharset = true;
  FScript->AddRTTI();
  FTimer = std::make_unique<TTimer>(nullptr);
  FTimer->SetEnabled(false);
  // Timer for ShowReport: it stays off until a showing needs it, then fires after 50 ms so that
  // the preview can open before the build starts.
  FTimer->SetInterval(50);
  FTimer->OnTimer = [this](TObject* Sender) { OnTimer(Sender); };
  FEngineOptions = std::make_unique<TfrxEngineOptions>();
  FPreviewOptions = std::make_unique<TfrxPreviewOptions>();
  FPrintOptions = std::make_unique<TfrxPrintOptions>();
  FReportOptions = std::make_unique<TfrxReportOptions>();
  FReportOptions->Report = this;
  FScriptText = std::make_unique<TStringList>();
  FExpressionCache = std::make_unique<TfrxExpressionCache>(FScript.get());
  FErrors = std::make_unique<TStringList>();
  // Duplicates are ignored only in a sorted list, so both settings are needed for an error raised
  // many times in a run to be listed once. The errors are therefore shown in sorted order, not in
  // the order they occurred.
  FErrors->SetSorted(true);
  FErrors->SetDuplicates(dupIgnore);
  FStyles = std::make_unique<TfrxStyles>(this);
  FSysVariables = std::make_unique<TStringList>();
  if (frxPreviewPagesClass) FPreviewPages.reset(frxPreviewPagesClass(this));
  if (frxEngineClass) FEngine.reset(frxEngineClass(this));
  // Engine and pages point at each other without owning; the report owns both. Either may be null
  // when its hook was not set.
  if (FEngine) FEngine->SetPreviewPages(FPreviewPages.get());
  if (FPreviewPages) FPreviewPages->SetEngine(FEngine.get());
  FDrillState = std::make_unique<TStringList>();
  Clear();
}

// Teardown order is the point here. The timer stops first so that no build can start, and the
// preview is detached while the pages it points to still exist.
TfrxReport::~TfrxReport() {
  FDestroying = true;
  FTimer->SetEnabled(false);
  // The tree goes first, while the report is still whole.
  TfrxComponent::Clear();
  SetPreview(nullptr);
  FProgress.reset();
  FParentReportObject.reset();
  DestroyComponents();
  FDataSets->Clear();
  // The engine and the pages may still use the script and the report.
  FEngine.reset();
  FPreviewPages.reset();
  // The cache was built on a raw pointer to the script, so it goes first.
  FExpressionCache.reset();
  FScript.reset();
}

String TfrxReport::GetTypeCaption() { return frxGetResources()->Get("obReport"); }

void TfrxReport::GetChildren(const TGetChildProc& Proc, TComponent* Root) {
  // With StoreInDFM off no child is passed on, so a form that streams the report stores it without
  // its objects.
  if (StoreInDFM) TfrxComponent::GetChildren(Proc, Root);
}

TStrings* TfrxReport::Errors() const { return FErrors.get(); }
TStrings* TfrxReport::ScriptText() const { return FScriptText.get(); }
void TfrxReport::SetScriptText(TStrings* Value) { FScriptText->Assign(Value); }
TStrings* TfrxReport::SysVariables() const { return FSysVariables.get(); }
TStrings* TfrxReport::DrillState() const { return FDrillState.get(); }
void TfrxReport::SetStyles(TfrxStyles* Value) {
  if (Value) FStyles->Assign(Value);
  else FStyles->Clear();
}

void TfrxReport::FillSysVariables() {
  FSysVariables->Clear();
  for (const char* n : {"Date", "Time", "Page", "Page#", "TotalPages", "TotalPages#", "Line", "Line#", "CopyName#"})
    FSysVariables->Add(n);
}

namespace {
// Engine runs in progress in the process (a script may build a report of
// its own from another's event), and the number of the outermost of them.
Integer GBuilding = 0;
// Grows only when a run starts with no other in progress. A first run makes it 1, a run nested in
// it leaves it at 1, and the next run after both have ended makes it 2.
Integer GBuildNumber = 0;
}  // namespace

bool TfrxReport::AnyBuilding() { return GBuilding > 0; }

void TfrxComponent::NoteHeldByBuild() {
  // Stamps the component with the number of the current outermost run; outside a run nothing
  // changes.
  if (GBuilding > 0) FBuildMark = GBuildNumber;
}

// A mark counts only while the outermost run that set it goes on. A component marked in run 1
// stays held through nested runs, is free once run 1 ends, and is not taken as held by run 2.
bool TfrxComponent::HeldByBuild() const { return GBuilding > 0 && FBuildMark == GBuildNumber; }

// Guard for calls that would pull the template away or start a second run, for instance from an
// event handler during a build. Call is the method name put into the message.
void TfrxReport::CheckIdle(const String& Call) const {
  if (FPreparing) throw Exception("报表正在生成, 不能在生成中调用 " + Call);
}

void TfrxReport::Clear() {
  CheckIdle("Clear");
  // The object tree is freed first; the loop further down then finds only components that were
  // outside it.
  TfrxComponent::Clear();
  FLoadFailure.clear();
  // Objects a script took out of the tree (a parent set to nil, a child
  // deleted from its parent's list) are on no page but still the report's:
  // they go too. One a host took out stays until the report is freed: the
  // host may still hold it (reading the report again makes the file's
  // objects afresh beside it).
  std::vector<TfrxComponent*> loose;
  // Candidates are collected first and deleted afterwards, because deleting an owned component
  // changes the very list this loop walks.
  for (Integer i = 0; i < ComponentCount(); ++i)
    if (auto* c = dynamic_cast<TfrxComponent*>(Components(i));
        c && !c->Parent() && c->DetachedByScript() && !c->IsAncestor())
      loose.push_back(c);
  for (TfrxComponent* c : loose) delete c;
  FDataSets->Clear();
  FVariables->Clear();
  FStyles->Clear();
  FEngineOptions->Clear();
  FPreviewOptions->Clear();
  FPrintOptions->Clear();
  FReportOptions->Clear();
  // Unbinding leaves the stored name alone, so the next line clears it separately; otherwise
  // BindDataSetNames could bind the old dataset again.
  SetDataSet(nullptr);
  FDataSetName.clear();
  DotMatrixReport = false;
  SetParentReport(String());
  FScriptLanguage = "PascalScript";
  FScriptText->Clear();
  FScriptText->Add("begin");
  FScriptText->Add("");
  FScriptText->Add("end.");
  FillSysVariables();
  OnRunDialogs.clear();
  OnStartReport.clear();
  OnStopReport.clear();
}

// Runs when a component the report watches is being freed, and drops each pointer to it. The
// fields are reset directly rather than through SetDataSet or SetPreview, since those would call
// into the dying object.
void TfrxReport::Notification(TComponent* AComponent, TOperation Operation) {
  TfrxComponent::Notification(AComponent, Operation);
  if (Operation != opRemove) return;
  if (AComponent->Is<TfrxDataSet>()) {
    auto* ds = static_cast<TfrxDataSet*>(AComponent);
    if (FDataSets)
      if (TfrxDataSetItem* item = FDataSets->Find(ds)) delete item;
    if (FDataSet == ds) FDataSet = nullptr;
  }
  if (AComponent == FPreview) {
    FPreview = nullptr;
  }
  if (AComponent == FPreviewForm) {
    // The form and its message callback always go together, as the callback belongs to the window
    // that is being freed.
    FPreviewForm = nullptr;
    FPreviewMessage = nullptr;
  }
}

void TfrxReport::SetDataSet(TfrxDataSet* Value) {
  if (FDataSet == Value) return;
  if (FDataSet) FDataSet->RemoveFreeNotification(this);
  FDataSet = Value;
  if (FDataSet) {
    // Asks to be told when the dataset is freed, so that Notification can clear the pointer; the
    // previous dataset was released from this above.
    FDataSet->FreeNotification(this);
    FDataSetName.clear();
  }
}

String TfrxReport::DataSetName() const { return FDataSet ? FDataSet->UserName() : FDataSetName; }

void TfrxReport::SetDataSetName(const String& Value) {
  FDataSetName = Value;
  SetDataSet(Value.empty() ? nullptr : LookupDataSet(FDataSet, Value));
  // Without a match the name stays for a later look-up.
  FDataSetName = Value;
}

TfrxDataSet* TfrxReport::GetDataset(const String& Alias) const {
  TfrxDataSetItem* item = FDataSets->Find(Alias);
  return item ? item->DataSet() : nullptr;
}

// Splits a reference at the first dot followed by a quote. Customers."Name" gives the alias
// Customers and the rest Name", which becomes Name. Without that pair both outputs are empty; with
// an unknown alias the dataset is null although the field name is filled.
void TfrxReport::ResolveDataField(const String& Text, TfrxDataSet*& ADataSet, String& FieldName) const {
  ADataSet = nullptr;
  FieldName.clear();
  size_t p = Text.find(".\"");
  if (p == String::npos) return;
  ADataSet = GetDataset(Text.substr(0, p));
  // The field name is what follows the quote, without its last character.
  String rest = Text.substr(p + 2);
  if (!rest.empty()) rest.pop_back();
  FieldName = rest;
}

// A name beginning with "\Software\" (ten characters, in either case) selects the registry,
// anything else an ini file. The caller owns the returned object and must delete it.
TCustomIniFile* TfrxReport::GetIniFile() const {
  if (SameText(IniFile.substr(0, 10), "\\Software\\")) return new TfrxRegistryIniFile(IniFile);
  return new TIniFile(IniFile);
}

TfrxSelectPrinterProc frxSelectPrinterProc = nullptr;

void TfrxReport::SelectPrinter() {
  if (frxSelectPrinterProc) frxSelectPrinterProc(FPrintOptions->Printer);
}

void TfrxReport::SetTerminated(bool Value) {
  FTerminated = Value;
  // Setting the flag to true also stops a script in progress; setting it to false only clears the
  // flag.
  if (Value && FScript) FScript->Terminate();
}

void TfrxReport::ReportErrors() {
  if (FErrors->Count() == 0) return;
  frxReportError(this, frxGetResources()->Get("clErrors") + "\r\n" + FErrors->Text());
}

// Returns true only when the engine finished the run and no error was recorded on the way,
// including by the engine itself or by reading the template back. Exceptions from the run become
// entries in the error list, which is reported once at the end.
bool TfrxReport::PrepareReport(bool ClearLastReport) {
  CheckIdle("PrepareReport");
  if (ClearLastReport && FPreviewPages) FPreviewPages->Clear();
  FErrors->Clear();
  FTerminated = false;
  bool result = false;
  // A template whose reading stopped part of the way would build another
  // report than its file describes (or none at all): it is not prepared.
  if (!FLoadFailure.empty()) FErrors->Add("报表模板没有读完, 不能生成报表: " + FLoadFailure);

  for (Integer i = 0; i < FDataSets->Count(); ++i) {
    TfrxDataSetItem* item = FDataSets->Items(i);
    // A listed dataset that is not bound blocks the run; the loop goes on so that all missing ones
    // are reported together.
    if (!item->DataSet()) FErrors->Add(Format(frxGetResources()->Get("clDSNotExist"), {item->DataSetName()}));
  }

  // Objects read before the report had their datasets (a template loaded
  // first and given its datasets afterwards) find them by name now.
  BindDataSetNames();

  if (FErrors->Count() == 0) {
    // Both values are kept aside because the password is blanked before the copy is saved and the
    // options are read back from that copy after the run.
    const String password = FReportOptions->Password;
    const String prevPassword = FReportOptions->PrevPassword;
    const bool destroyForms = FEngineOptions->DestroyForms;
    std::unique_ptr<TMemoryStream> saved;
    // What the copy cannot hold as it is, kept beside it: the script's lines
    // (an empty script would read back as the one a cleared report has) and
    // the variables' values with their types (the copy holds their text).
    TStringList savedScript;
    TfrxVariables savedVariables;
    if (destroyForms) {
      // Every run starts from this copy of the template.
      FReportOptions->Password.clear();
      saved = std::make_unique<TMemoryStream>();
      SaveToStream(saved.get(), true, false);
      savedScript.Assign(FScriptText.get());
      savedVariables.Assign(FVariables.get());
    }

    {  // the template is in use until the run ends
      FPreparing = true;
      struct TDone {
        bool& Flag;
        // Drops the flag on each way out of the block, exceptions included. This has to happen
        // before the template is read back below, since Clear refuses to work while the flag is
        // set.
        ~TDone() { Flag = false; }
      } done{FPreparing};
      // The script's main block and the handlers the engine calls measure
      // what they hold from the start of the run.
      TfsMemoryRun memoryRun;
      try {
        if (OnBeginDoc) OnBeginDoc(this);
        // A script that does not prepare skips both the main block and the engine, and result
        // stays false.
        if (PrepareScript()) {
          if (OnAfterScriptCompile) OnAfterScriptCompile(this);
          // The main block runs before the engine, so what it sets up is in force when the first
          // page is built.
          if (FScript->Statement()->Count() > 0) FScript->Execute();
          if (!FEngine) throw Exception("No report engine is available to build the report");
          bool built = false;
          {
            // Only the outermost run takes a new number; the guard below lowers the count again
            // even when the engine throws.
            if (GBuilding++ == 0) ++GBuildNumber;
            struct TBuilding {
              ~TBuilding() { --GBuilding; }
            } building;
            built = FEngine->Run();
          }
          memoryRun.End();
          if (built) {
            if (OnEndDoc) OnEndDoc(this);
            result = true;
          } else if (FPreviewForm) {
            // A run that ended without a result leaves nothing to show, so the window opened for
            // it is closed.
            FPreviewForm->Close();
          }
        }
      } catch (const Exception& e) {
        FErrors->Add(e.Message());
      } catch (const std::exception& e) {
        FErrors->Add(e.what());
      }
    }

    if (destroyForms) {
      // The list is set aside while the template is read back and restored at the end, with a
      // failure of that reading added to it.
      std::unique_ptr<TStringList> errors = std::make_unique<TStringList>();
      errors->Assign(FErrors.get());
      // The copy names the datasets only, and re-reading it destroys every
      // object the script knows: keep what both need to be bound again.
      std::vector<TfrxDataSet*> datasets;
      for (Integer i = 0; i < FDataSets->Count(); ++i)
        if (TfrxDataSet* ds = FDataSets->Items(i)->DataSet()) datasets.push_back(ds);
      // Names are taken while the objects still live. After the reading the old addresses serve
      // only as keys to be compared and are never followed.
      std::vector<std::pair<String, TObject*>> objects;
      TList* all = AllObjects();
      for (Integer i = 0; i < all->Count(); ++i) {
        auto* c = static_cast<TfrxComponent*>(all->Items(i));
        objects.emplace_back(c->Name(), c);
      }
      if (FEngine) FEngine->ForgetRunObjects();
      saved->SetPosition(0);
      FReloading = true;
      try {
        LoadFromStream(saved.get());
      } catch (const Exception& e) {
        errors->Add(e.Message());
      }
      FReloading = false;
      FScriptText->Assign(&savedScript);
      // Changes the run made to the report's variables are undone here, so the next run starts
      // from the same values.
      FVariables->Assign(&savedVariables);
      for (Integer i = 0; i < FDataSets->Count(); ++i) {
        TfrxDataSetItem* item = FDataSets->Items(i);
        // Items that already found their dataset during the reading are left as they are; the
        // others are matched by user name against the datasets bound before it.
        if (item->DataSet()) continue;
        for (TfrxDataSet* ds : datasets)
          if (ds->UserName() == item->DataSetName()) {
            item->SetDataSet(ds);
            break;
          }
      }
      BindDataSetNames();
      RebindScriptObjects(objects);
      FReportOptions->Password = password;
      FReportOptions->PrevPassword = prevPassword;
      FErrors->Clear();
      FErrors->AddStrings(errors.get());
    }
  }

  if (FErrors->Count() > 0) {
    result = false;
    ReportErrors();
  }
  return result;
}

void TfrxReport::BindDataSetNames() {
  auto bind = [](auto* Obj) {
    // Only an unbound object with a name is touched: setting its own name again repeats the
    // look-up. Bound objects keep their dataset.
    if (!Obj->DataSet() && !Obj->DataSetName().empty()) Obj->SetDataSetName(Obj->DataSetName());
  };
  bind(this);
  TList* all = AllObjects();
  for (Integer i = 0; i < all->Count(); ++i) {
    auto* c = static_cast<TObject*>(all->Items(i));
    if (auto* band = dynamic_cast<TfrxDataBand*>(c)) bind(band);
    else if (auto* view = dynamic_cast<TfrxView*>(c)) bind(view);
    else if (auto* page = dynamic_cast<TfrxReportPage*>(c)) bind(page);
  }
}

void TfrxReport::RebindScriptObjects(const std::vector<std::pair<String, TObject*>>& Objects) {
  // Every script variable that still holds an object of the run (the
  // variables named after the report's objects, and the script's own
  // globals and routine locals it assigned them to) is pointed at the
  // re-read object of the same name, or at none where the name is gone, so
  // that a script event after the run (a click in the preview) reaches live
  // objects only.
  std::unordered_map<const void*, const String*> names;
  // Maps old address to name. The map points at the strings in Objects, which must therefore
  // outlive this call.
  names.reserve(Objects.size());
  for (const auto& [name, old] : Objects) names.emplace(old, &name);
  std::unordered_set<const TfsScript*> seen;
  std::function<void(TfsScript*)> rebind = [&](TfsScript* Script) {
    // A script already visited is skipped, so routines that refer to each other cannot make the
    // recursion endless.
    if (!Script || !seen.insert(Script).second) return;
    for (Integer i = 0; i < Script->Count(); ++i) {
      auto* v = dynamic_cast<TfsCustomVariable*>(Script->Items(i));
      if (!v) continue;
      // Routines hold variables in a script of their own, so their locals are handled by going
      // down into it.
      if (auto* proc = dynamic_cast<TfsProcVariable*>(v)) rebind(proc->Prog());
      Variant& value = v->StoredValue();
      if (value.Kind() != varObject) continue;
      auto it = names.find(value.AsObject());
      // Objects that were not part of the report, such as ones the script created itself, are not
      // in the map and keep their value.
      if (it != names.end()) value = fsObjectToVariant(FindObject(*it->second));
    }
  };
  rebind(FScript.get());
  if (FScriptSelf) FScriptSelf->StoredValue() = Variant::Null();
}

void TfrxReport::OnTimer(TObject*) {
  // Switched off before the build, which processes messages: a second tick during the run would
  // call PrepareReport again and be refused with an exception.
  FTimer->SetEnabled(false);
  PrepareReport(false);
}

// Without OldStyleProgress the preview opens first and the timer starts the build behind it;
// otherwise the report is built first and shown only if that succeeded. Old pages are cleared
// here, which is why the later PrepareReport calls pass false.
void TfrxReport::ShowReport(bool ClearLastReport) {
  CheckIdle("ShowReport");
  if (ClearLastReport && FPreviewPages) FPreviewPages->Clear();
  if (!OldStyleProgress) {
    if (!FPreview && !frxPreviewWindowClass) {
      // Nothing can show the pages while they are built: build them now.
      PrepareReport(false);
      return;
    }
    // Must precede the showing: a modal preview returns only when it is closed, and the timer
    // fires from its message loop.
    FTimer->SetEnabled(true);
    ShowPreparedPages();
  } else if (PrepareReport(false)) {
    ShowPreparedPages();
  }
}

void TfrxReport::ShowPreparedPages() {
  // An attached preview takes the pages itself and no window is created.
  if (FPreview) {
    FPreview->Report = this;
    FPreview->PreviewPages = FPreviewPages.get();
    FPreview->InitFromReport();
    return;
  }
  if (!frxPreviewWindowClass) return;
  TfrxPreviewWindow window = frxPreviewWindowClass(this);
  if (!window.Form) return;
  TForm* form = window.Form;
  // Recorded before the preview is attached, so that a run started from here on already knows its
  // window.
  FPreviewForm = form;
  FPreviewMessage = window.ShowMessage;
  form->FreeNotification(this);
  SetPreview(window.Preview);
  if (window.Init) window.Init();
  if (OnPreview) OnPreview(this);
  if (FPreviewOptions->Maximized) form->SetPosition(poDesigned);
  if (FPreviewOptions->Modal) {
    form->ShowModal();
    // Detached while the control still exists, because SetPreview writes to it; only then is the
    // form deleted.
    SetPreview(nullptr);
    FPreviewForm = nullptr;
    FPreviewMessage = nullptr;
    delete form;
  } else {
    if (!FPreviewOptions->MDIChild) {
      HWND h = form->Handle();
      // Gives the window its own taskbar button, which an MDI child does not need.
      SetWindowLongW(h, GWL_EXSTYLE, GetWindowLongW(h, GWL_EXSTYLE) | WS_EX_APPWINDOW);
    }
    TCloseEvent previous = form->OnClose;
    form->OnClose = [previous](TObject* Sender, TCloseAction& Action) {
      if (previous) previous(Sender, Action);
      // Set after the earlier handler has run, so whatever it chose, closing frees the form. The
      // report then drops its pointers through Notification.
      Action = caFree;
    };
    form->Show();
  }
}

void TfrxReport::SetPreview(TfrxCustomPreview* Value) {
  if (FPreview == Value) return;
  if (FPreview) {
    FPreview->Report = nullptr;
    FPreview->PreviewPages = nullptr;
    FPreview->RemoveFreeNotification(this);
    // The window pointers are cleared only on a plain detach; when another preview takes over they
    // may already describe its window.
    if (!Value) {
      FPreviewForm = nullptr;
      FPreviewMessage = nullptr;
    }
  }
  FPreview = Value;
  if (FPreview) {
    FPreview->FreeNotification(this);
    FPreview->Report = this;
    FPreview->PreviewPages = FPreviewPages.get();
    FPreview->InitFromReport();
  }
}

void TfrxReport::ShowProgressMessage(const String& Text, bool IsHint) {
  // In thread-safe mode this and the three progress methods below do nothing at all: no events, no
  // windows, no message processing.
  if (FEngineOptions->EnableThreadSafe) return;
  if (OldStyleProgress && ShowProgress && FEngine && FEngine->Running && FProgress) FProgress->SetMessage(Text);
  if (FPreviewForm && FPreviewMessage) FPreviewMessage(Text, IsHint);
  ProcessMessages();
}

void TfrxReport::DoProgressStart(TfrxProgressType ProgressType) {
  if (FEngineOptions->EnableThreadSafe) return;
  if (OnProgressStart) OnProgressStart(this, ProgressType, 0);
  if ((OldStyleProgress || ProgressType != ptRunning) && ShowProgress) {
    // The old window is destroyed first; assigning directly would create the new one while the old
    // was still open.
    FProgress.reset();
    FProgress = std::make_unique<TfrxProgress>(nullptr);
    FProgress->Execute(0, String(), true, false);
  }
  if (FPreview && ProgressType == ptRunning) FPreview->ProgressStarted(this, ProgressType, 0);
  ProcessMessages(true);
}

void TfrxReport::DoProgress(TfrxProgressType ProgressType, Integer Progress) {
  if (FEngineOptions->EnableThreadSafe) return;
  if (OnProgress) OnProgress(this, ProgressType, Progress);
  if ((OldStyleProgress || ProgressType != ptRunning) && ShowProgress && FProgress) {
    const char* key = "prRunning";
    switch (ProgressType) {
      // The first pass of a double pass report has its own text, chosen while the engine says this
      // is not the final pass.
      case ptRunning: key = FEngine && !FEngine->FinalPass ? "prRunningFirst" : "prRunning"; break;
      case ptExporting: key = "prExporting"; break;
      case ptPrinting: key = "prPrinting"; break;
    }
    FProgress->SetMessage(Format(frxGetResources()->Get(key), {Progress}));
    // A cancel in the progress window becomes the report's terminated flag, which also stops the
    // script.
    if (FProgress->Terminated()) SetTerminated(true);
  }
  // The preview counts from zero: progress 1 is passed on as 0.
  if (FPreview && ProgressType == ptRunning) FPreview->ProgressAdvanced(this, ProgressType, Progress - 1);
  ProcessMessages();
}

void TfrxReport::DoProgressStop(TfrxProgressType ProgressType) {
  if (FEngineOptions->EnableThreadSafe) return;
  if (OnProgressStop) OnProgressStop(this, ProgressType, 0);
  // The same condition as in DoProgressStart, so that plain building in the preview, which opened
  // no window, closes none.
  if ((OldStyleProgress || ProgressType != ptRunning) && ShowProgress) FProgress.reset();
  if (FPreview && ProgressType == ptRunning) FPreview->ProgressStopped(this, ProgressType, 0);
  ProcessMessages(true);
}
