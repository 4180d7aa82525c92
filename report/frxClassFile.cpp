// Report files and templates: the report's collections in form resources and
// report files, loading and saving report XML with the scrambled password,
// the data page every loaded report has, and inherited reports.
#include <windows.h>
#undef GetProp
#undef SetProp

#include "Streaming.h"
#include "Streams.h"
#include "Strings.h"
#include "SysUtils.h"
#include "Utf8.h"
#include "frxClass.h"
#include "frxCustomPreview.h"
#include "frxRes.h"
#include "frxUtils.h"
#include "frxVariables.h"
#include "frxXMLSerializer.h"

namespace {

// Saves and loads a report as XML and restores around each pass the state that must not come from,
// or go to, the file. Saving scrambles the password in place for the length of the write, and
// loading reverses it. A load keeps most of the engine and preview options the report had before
// and adds a data page if there is none. Setting a parent report loads the parent into this
// report, keeps a separate copy and marks every object as inherited.
bool FileExistsW(const String& Name) {
  std::u16string w = Utf8ToUtf16(Name);
  DWORD a = GetFileAttributesW(reinterpret_cast<LPCWSTR>(w.c_str()));
  return a != INVALID_FILE_ATTRIBUTES && !(a & FILE_ATTRIBUTE_DIRECTORY);
}

// The folder part of a path, with its final "\" ("" when there is none).
String FolderOf(const String& Path) {
  size_t p = Path.find_last_of("\\/");
  return p == String::npos ? String() : Path.substr(0, p + 1);
}

String CurrentFolder() {
  char16_t buf[MAX_PATH];
  DWORD n = GetCurrentDirectoryW(MAX_PATH, reinterpret_cast<LPWSTR>(buf));
  return Utf16ToUtf8(std::u16string(buf, n));
}

// Passwords are kept in report files with every byte moved down by 10.
String Scramble(const String& P, int Step) {
  String s = P;
  // Adding 256 first keeps the left side of % from going negative. With a step of -10, byte 65
  // becomes 55 and byte 5 becomes 251, and a step of 10 brings both back.
  for (char& c : s) c = char((static_cast<unsigned char>(c) + 256 + Step) % 256);
  return s;
}

}  // namespace

void TfrxReport::DefineProperties(TFiler* Filer) {
  TfrxComponent::DefineProperties(Filer);
  // A form resource of a report that keeps its objects elsewhere stores
  // none of its collections either.
  bool store = !(Filer->Is<TWriter>() && !StoreInDFM && !BeingWritten());
  // Reading is not held back: the first test is true only for a writer, so stored collections load
  // even when StoreInDFM is off.
  if (!store) return;
  Filer->DefineProperty(
      "Datasets", [this](TReader* r) { frxLoadCollection(FDataSets.get(), r, this); },
      [this](TWriter* w) { frxStoreCollection(FDataSets.get(), w, this); }, true);
  Filer->DefineProperty(
      "Variables", [this](TReader* r) { frxLoadCollection(FVariables.get(), r, this); },
      [this](TWriter* w) { frxStoreCollection(FVariables.get(), w, this); }, true);
  Filer->DefineProperty(
      "Style", [this](TReader* r) { frxLoadCollection(FStyles.get(), r, this); },
      [this](TWriter* w) { frxStoreCollection(FStyles.get(), w, this); }, true);
}

// The last place to look for a parent report with a relative path: the working folder in the
// designer, the program's folder otherwise.
String TfrxReport::BaseFolder() const {
  if (IsDesigning()) return CurrentFolder() + "\\";
  return frxProgramFolder();
}

bool TfrxReport::LoadFromFile(const String& FileName, bool MustExist) {
  CheckIdle("LoadFromFile");
  Clear();
  FFileName.clear();
  bool exists = FileExistsW(FileName);
  if (exists || MustExist) {
    // With MustExist, a missing file raises an exception here instead of giving false. The report
    // is already cleared and without a file name by then.
    TFileStream f(FileName, fmOpenRead | fmShareDenyWrite);
    FFileName = FileName;
    LoadFromStream(&f);
  }
  return exists;
}

void TfrxReport::SaveToFile(const String& FileName) {
  // A colon in second place marks a drive path. Saving to "C:\Reports\a.fr3" turns the parent
  // "C:\Reports\base.fr3" into "base.fr3", and this lasts after the save. Parents outside that
  // folder stay absolute.
  if (FParentReport.size() > 1 && FParentReport[1] == ':') {
    // An absolute parent path becomes relative to the report's folder.
    String folder = FolderOf(FileName);
    if (!folder.empty() && AnsiSameText(FParentReport.substr(0, folder.size()), folder))
      FParentReport = FParentReport.substr(folder.size());
  }
  TFileStream f(FileName, fmCreate);
  SaveToStream(&f, true, false);
}

void TfrxReport::SaveToStream(TStream* Stream, bool SaveChildren, bool WriteDefaults, bool) {
  const String password = FReportOptions->Password;
  FReportOptions->PrevPassword = password;
  // The writer reads the live property, so the scrambled text has to stand there during the save.
  // The plain password and the preview are put back on both ways out.
  FReportOptions->Password = Scramble(password, -10);
  TfrxCustomPreview* preview = FPreview;
  FPreview = nullptr;
  try {
    TfrxComponent::SaveToStream(Stream, SaveChildren, WriteDefaults, false);
  } catch (...) {
    FPreview = preview;
    FReportOptions->Password = password;
    throw;
  }
  FPreview = preview;
  FReportOptions->Password = password;
}

void TfrxReport::LoadFromStream(TStream* Stream) {
  CheckIdle("LoadFromStream");
  FErrors->Clear();
  // Cleared so that a file without a password does not inherit the one from the report loaded
  // before.
  FReportOptions->Password.clear();

  // These settings belong to the running program, not to the file. They are copied before the load
  // can overwrite them.
  TfrxEngineOptions engineOptions;
  engineOptions.Assign(FEngineOptions.get());
  TfrxPreviewOptions previewOptions;
  previewOptions.Assign(FPreviewOptions.get());
  const String iniFile = IniFile;
  TfrxCustomPreview* preview = FPreview;
  const bool oldStyleProgress = OldStyleProgress, showProgress = ShowProgress, storeInDFM = StoreInDFM;
  FLoading = true;
  FLoadStream = Stream;
  FLoadFailure.clear();
  // A failure becomes an entry in the error list and does not leave this method, so the restoring
  // steps below run in either case.
  try {
    TfrxComponent::LoadFromStream(Stream);
  } catch (const Exception& e) {
    FErrors->Add(e.Message());
    FLoadFailure = e.Message();
  } catch (const std::exception& e) {
    FErrors->Add(e.what());
    FLoadFailure = e.what();
  }
  FLoading = false;
  FLoadStream = nullptr;

  // The copy a run starts from gives back the template as it stood, with
  // or without a data page.
  if (!FReloading) EnsureDataPage();
  // These two describe how the report is built and come from the file. The other engine options
  // return to their values from before the load.
  const bool convertNulls = FEngineOptions->ConvertNulls, doublePass = FEngineOptions->DoublePass;
  FEngineOptions->Assign(&engineOptions);
  FEngineOptions->ConvertNulls = convertNulls;
  FEngineOptions->DoublePass = doublePass;
  // The file's values are set aside, because the next Assign overwrites them all. Five of them are
  // then put back.
  TfrxPreviewOptions loaded;
  loaded.Assign(FPreviewOptions.get());
  FPreviewOptions->Assign(&previewOptions);
  FPreviewOptions->OutlineVisible = loaded.OutlineVisible;
  FPreviewOptions->OutlineWidth = loaded.OutlineWidth;
  FPreviewOptions->OutlineExpand = loaded.OutlineExpand;
  FPreviewOptions->PagesInCache = loaded.PagesInCache;
  FPreviewOptions->ThumbnailVisible = loaded.ThumbnailVisible;
  IniFile = iniFile;
  FPreview = preview;
  OldStyleProgress = oldStyleProgress;
  ShowProgress = showProgress;
  StoreInDFM = storeInDFM;
  // Has to come before CheckPassword, which needs the plain text.
  FReportOptions->Password = Scramble(FReportOptions->Password, 10);

  // The password is checked only when the first two conditions are false. If it is refused, the
  // report is emptied.
  if (FReloading || FEngineOptions->EnableThreadSafe || FReportOptions->CheckPassword()) {
    ReportErrors();
  } else {
    Clear();
  }
}

void TfrxReport::EnsureDataPage() {
  TList* all = AllObjects();
  // Collected first and moved later, because SetParent changes the object tree this loop is
  // walking.
  std::vector<TfrxComponent*> dialogComponents;
  for (Integer i = 0; i < all->Count(); ++i) {
    auto* c = static_cast<TfrxComponent*>(all->Items(i));
    if (frxIs<TfrxDataPage>(c)) return;
    if (c->Is<TfrxDialogComponent>()) dialogComponents.push_back(c);
  }
  // The data page class belongs to the page unit; without it there is
  // nothing to make.
  TClass pageClass = GetClass("TfrxDataPage");
  if (!pageClass || !pageClass->Factory) return;
  auto* page = static_cast<TfrxComponent*>(pageClass->Factory());
  page->AttachTo(this);
  // Another object may already be called "Data", and then the page gets a generated name.
  if (FindObject("Data")) page->AssignUniqueName();
  else page->SetName("Data");
  // First among the pages.
  TList* pages = Objects();
  pages->Remove(page);
  pages->Insert(0, page);
  // Moved components stand in one row, 64 apart: 60, 124, 188 and so on.
  Extended left = 60;
  for (TfrxComponent* c : dialogComponents) {
    c->SetParent(page);
    c->SetTop(20);
    c->SetLeft(left);
    left += 64;
  }
}

void TfrxReport::SetParentReport(const String& Value) {
  FParentReport = Value;
  FParentReportObject.reset();
  // An empty name ends the inheritance: the objects stay, but no longer count as coming from a
  // parent.
  if (Value.empty()) {
    SetAncestorFlag(false);
    TList* all = AllObjects();
    for (Integer i = 0; i < all->Count(); ++i) static_cast<TfrxComponent*>(all->Items(i))->SetAncestorFlag(false);
    return;
  }
  // Loading the parent goes through this same report and replaces its file name, so both values
  // are kept for the end.
  const String fileName = FFileName;
  TfrxXMLSerializer* serializer = FXMLSerializer;
  if (OnLoadTemplate) {
    OnLoadTemplate(this, Value);
  } else {
    String candidate = Value;
    // "base.fr3" is looked for in this report's folder first and then in the base folder.
    // "C:\base.fr3" and names starting with two backslashes are used as they are.
    if (Value.size() >= 2 && Value[1] != ':' && Value.substr(0, 2) != "\\\\") {
      candidate = FolderOf(FFileName) + Value;
      if (!FileExistsW(candidate)) candidate = BaseFolder() + Value;
    }
    LoadFromFile(candidate);
  }
  FFileName = fileName;
  FParentReportObject = std::make_unique<TfrxReport>(nullptr);
  // Copied while the report holds just the parent's content, and before the ancestor flags are set
  // on it.
  FParentReportObject->CopyFrom(this);
  TList* pages = FParentReportObject->Objects();
  for (Integer i = 0; i < pages->Count(); ++i) {
    auto* page = static_cast<TfrxComponent*>(pages->Items(i));
    if (const TPropInfo* p = GetPropInfo(page, "PaperSize"); p && p->HasSetter()) SetOrdProp(page, p, 256);
  }
  SetAncestorFlag(true);
  TList* all = AllObjects();
  for (Integer i = 0; i < all->Count(); ++i) static_cast<TfrxComponent*>(all->Items(i))->SetAncestorFlag(true);
  // Set again because the load may have replaced it with the parent's own value.
  FParentReport = Value;
  FXMLSerializer = serializer;
}
