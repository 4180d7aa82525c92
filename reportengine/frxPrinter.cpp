/*
 * Drives Windows printers for the report engine through the spooler and GDI, and stands in a
 * placeholder printer when none is installed. The printer list picks the current printer and
 * initializes it on selection, which loads its driver settings, opens a context and reads
 * resolution, margins, papers and bins. The settings block, the device context and the canvas
 * handle are shared by nearly all later steps: paper and job settings edit the block, and the
 * context is then reset or rebuilt from it. A job runs as settings, StartJob, OpenPage and
 * ClosePage for each sheet, then EndJob or AbortJob. Raw data takes a separate path, straight
 * through the spooler handle.
 */
#include "VclWindows.h"
#include <winspool.h>
// Names the spooler header defines as macros.
#undef GetPrinter
#undef SetPrinter
#include "frxPrinter.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "Collation.h"
#include "UnitFinalization.h"
#include "Utf8.h"
#include "Contnrs.h"
#include "Forms.h"
#include "PrintedGlyphs.h"
#include "PrinterSpool.h"
#include "SystemPrinters.h"
#include "SysUtils.h"
#include "frxClass.h"
#include "frxGraphicUtils.h"
#include "frxRes.h"
#include "frxUtils.h"

TOVANI_IMPLEMENT_CLASS(TfrxPrinterCanvas, TCanvas)
TOVANI_IMPLEMENT_CLASS(TfrxCustomPrinter, TObject)
TOVANI_IMPLEMENT_CLASS(TfrxPrinter, TfrxCustomPrinter)
TOVANI_IMPLEMENT_CLASS(TfrxVirtualPrinter, TfrxCustomPrinter)
TOVANI_IMPLEMENT_CLASS(TfrxPrinters, TObject)

namespace {

const char kInvalidPrinter[] = "Printer selected is not valid";
const char kDefaultTitle[] = "Zoru Dudude Document";
// The code of a custom size. The constructor lists it first, so FillPaperList skips it when the
// driver reports it too.
const Integer kCustomPaper = 256;
// The automatic bin: listed by the constructor, and in ApplyJobSettings it leaves the driver's
// source as it is.
const Integer kAutoBin = 7;

// Paper and bin codes travel in the object slot of a string list; these pointers are plain numbers
// and must not be dereferenced or deleted.
TObject* CodeObject(Integer Code) { return reinterpret_cast<TObject*>(intptr_t(Code)); }
Integer ObjectCode(TObject* O) { return Integer(reinterpret_cast<intptr_t>(O)); }

std::u16string Wide(const String& S) { return Utf8ToUtf16(S); }
// The pointer belongs to S, so S has to outlive the system call that reads it.
LPCWSTR W(const std::u16string& S) { return reinterpret_cast<LPCWSTR>(S.c_str()); }
LPCWSTR WOrNull(const std::u16string& S) { return S.empty() ? nullptr : W(S); }
// Stops at the terminator or at MaxLen, whichever comes first: a driver name that fills its whole
// slot has no terminator.
String FromWide(const WCHAR* S, size_t MaxLen) {
  size_t n = 0;
  while (n < MaxLen && S[n]) ++n;
  return Utf16ToUtf8(std::u16string(reinterpret_cast<const char16_t*>(S), n));
}

// Device units to whole millimetres.
Extended ToMM(Integer Units, Integer Dpi) { return std::round(Units / Extended(Dpi) * 25.4); }

}  // namespace

// ---------------------------------------------------------------------------
// Canvas

void TfrxPrinterCanvas::Changing() {
  inherited::Changing();
  UpdateFontResolution();
}

// The size in points is read before the resolution changes and set again afterwards, so text keeps
// its point size on the device: 10 points at 600 dpi are about 83 dots. An equal resolution
// returns at once, which also ends the work when Changing calls this again and again.
void TfrxPrinterCanvas::UpdateFontResolution() {
  Integer dpi = FPrinter ? FPrinter->DPI().Y : 0;
  if (dpi <= 0 || Font()->PixelsPerInch() == dpi) return;
  Integer size = Font()->Size();
  Font()->SetPixelsPerInch(dpi);
  Font()->SetSize(size);
}

// ---------------------------------------------------------------------------
// Printers in common

TfrxCustomPrinter::TfrxCustomPrinter(const String& AName, const String& APort)
    : FBins(std::make_unique<TStringList>()),
      FCanvas(std::make_unique<TfrxPrinterCanvas>(this)),
      FName(AName),
      FPapers(std::make_unique<TStringList>()),
      FPort(APort) {
  // Both lists start with one entry of their own, so index 0 exists even when the driver reports
  // no papers or bins.
  FBins->AddObject(frxGetResources()->Get("prDefault"), CodeObject(kAutoBin));
  FPapers->AddObject(frxGetResources()->Get("prCustom"), CodeObject(kCustomPaper));
}

TfrxCustomPrinter::~TfrxCustomPrinter() = default;

Integer TfrxCustomPrinter::PaperIndexOfCode(Integer Code) const {
  for (Integer i = 0; i < FPapers->Count(); ++i)
    if (ObjectCode(FPapers->Objects(i)) == Code) return i;
  return -1;
}

// The first match wins; an unknown name falls back to entry 0, the custom paper added by the
// constructor.
Integer TfrxCustomPrinter::PaperCodeOfName(const String& Name) const {
  for (Integer i = 0; i < FPapers->Count(); ++i)
    if ((*FPapers)[i] == Name) return ObjectCode(FPapers->Objects(i));
  return ObjectCode(FPapers->Objects(0));
}

// ---------------------------------------------------------------------------
// A printer of the spooler

TfrxPrinter::TfrxPrinter(const String& AName, const String& APort) : TfrxCustomPrinter(AName, APort) {}

// A running job is aborted first, because AbortJob ends by making a new context, which
// ReleaseDevice then has to free.
TfrxPrinter::~TfrxPrinter() {
  if (FPrinting) AbortJob();
  ReleaseDevice();
}

// Runs once when it succeeds. On failure FInitialized stays false, which printing checks before it
// starts, and a later selection of the printer tries again.
void TfrxPrinter::Initialize() {
  if (FInitialized) return;
  CreateDeviceMode();
  if (!FMode) return;
  RecreateContext();
  if (!ReadDeviceCaps()) {
    ReleaseDevice();
    return;
  }
  // The defaults are taken here, before ApplyPaper or a job changes the settings; new report pages
  // get them through the hook at the end.
  FDefPaper = FPaper = int16_t(FMode->dmPaperSize);
  FDefPaperWidth = FPaperWidth;
  FDefPaperHeight = FPaperHeight;
  FDefOrientation = FMode->dmOrientation == DMORIENT_PORTRAIT ? poPortrait : poLandscape;
  FOrientation = FDefOrientation;
  FillPaperList();
  FillBinList();
  // -1 means that no bin was chosen in the driver's dialog, so each page's own bin counts.
  FBin = -1;
  FInitialized = true;
}

// Leaves FMode null on any failure, and the methods that edit the settings test for that.
void TfrxPrinter::CreateDeviceMode() {
  std::u16string name = Wide(FName);
  if (!OpenPrinterW(const_cast<LPWSTR>(W(name)), &FHandle, nullptr)) {
    FHandle = nullptr;
    return;
  }
  // With mode 0 the call returns the size needed. It includes the driver's private data behind the
  // public structure, so sizeof(DEVMODEW) would be too small.
  LONG size = DocumentPropertiesW(nullptr, FHandle, const_cast<LPWSTR>(W(name)), nullptr, nullptr, 0);
  if (size <= 0) return;
  FDeviceMode = GlobalAlloc(GHND, SIZE_T(size));
  if (!FDeviceMode) return;
  FMode = static_cast<DEVMODEW*>(GlobalLock(FDeviceMode));
  if (DocumentPropertiesW(nullptr, FHandle, const_cast<LPWSTR>(W(name)), FMode, nullptr, DM_OUT_BUFFER) < 0) {
    GlobalUnlock(FDeviceMode);
    GlobalFree(FDeviceMode);
    FDeviceMode = nullptr;
    FMode = nullptr;
  }
}

// Keeps an existing context. During a job it makes a real device context; otherwise an information
// context, which answers queries but cannot print. FPrinting must therefore be set before the
// call.
void TfrxPrinter::CreateContext() {
  if (FDC) return;
  std::u16string name = Wide(FName);
  FDC = FPrinting ? CreateDCW(nullptr, W(name), nullptr, FMode) : CreateICW(nullptr, W(name), nullptr, FMode);
  FCanvas->SetHandle(FDC);
  FCanvas->Refresh();
  FCanvas->UpdateFontResolution();
}

void TfrxPrinter::RecreateContext() {
  // The canvas lets go of the context before it is deleted, so that it does not draw on a dead
  // handle.
  FCanvas->SetHandle(nullptr);
  if (FDC) DeleteDC(FDC);
  FDC = nullptr;
  CreateContext();
}

// Everything is set to null after its release, so a second call finds nothing left to free.
void TfrxPrinter::ReleaseDevice() {
  FCanvas->SetHandle(nullptr);
  if (FDC) DeleteDC(FDC);
  FDC = nullptr;
  if (FHandle) ClosePrinter(FHandle);
  FHandle = nullptr;
  if (FDeviceMode) {
    GlobalUnlock(FDeviceMode);
    GlobalFree(FDeviceMode);
  }
  FDeviceMode = nullptr;
  FMode = nullptr;
}

// Fills resolution, paper size and margins from the current context, in whole millimetres. Zero
// resolution, which is also what a missing context gives, is reported and ends the reading before
// ToMM would divide by it.
bool TfrxPrinter::ReadDeviceCaps() {
  CreateContext();
  Integer dpiX = FDC ? GetDeviceCaps(FDC, LOGPIXELSX) : 0;
  Integer dpiY = FDC ? GetDeviceCaps(FDC, LOGPIXELSY) : 0;
  FDPI = TPoint(dpiX, dpiY);
  if (dpiX == 0 || dpiY == 0) {
    frxShowErrorBox(kInvalidPrinter);
    return false;
  }
  FPaperHeight = ToMM(GetDeviceCaps(FDC, PHYSICALHEIGHT), dpiY);
  FPaperWidth = ToMM(GetDeviceCaps(FDC, PHYSICALWIDTH), dpiX);
  FLeftMargin = ToMM(GetDeviceCaps(FDC, PHYSICALOFFSETX), dpiX);
  FTopMargin = ToMM(GetDeviceCaps(FDC, PHYSICALOFFSETY), dpiY);
  // What is left of the sheet after the printable width and the left margin. At 600 dpi, 4960 dots
  // of paper give 210 mm, 4760 printable dots 202 and an offset of 100 dots 4, so the right margin
  // is 210 - 202 - 4 = 4.
  FRightMargin = FPaperWidth - ToMM(GetDeviceCaps(FDC, HORZRES), dpiX) - FLeftMargin;
  FBottomMargin = FPaperHeight - ToMM(GetDeviceCaps(FDC, VERTRES), dpiY) - FTopMargin;
  return true;
}

void TfrxPrinter::FillPaperList() {
  std::u16string name = Wide(FName), port = Wide(FPort);
  // A driver reporting more than 256 papers is read up to the first 256.
  std::vector<WORD> codes(256, 0);
  Integer n = DeviceCapabilitiesW(W(name), WOrNull(port), DC_PAPERS, reinterpret_cast<LPWSTR>(codes.data()), FMode);
  if (n <= 0) return;
  std::vector<WCHAR> names(size_t(std::max<Integer>(n, 256)) * 64, 0);
  // Names come in fixed slots of 64 characters, in the order of the codes: the name of codes[2]
  // starts at character 128.
  DeviceCapabilitiesW(W(name), WOrNull(port), DC_PAPERNAMES, names.data(), FMode);
  for (Integer i = 0; i < std::min<Integer>(n, 256); ++i)
    if (codes[i] != kCustomPaper) FPapers->AddObject(FromWide(&names[size_t(i) * 64], 64), CodeObject(codes[i]));
}

void TfrxPrinter::FillBinList() {
  std::u16string name = Wide(FName), port = Wide(FPort);
  std::vector<WORD> codes(256, 0);
  Integer n = DeviceCapabilitiesW(W(name), WOrNull(port), DC_BINS, reinterpret_cast<LPWSTR>(codes.data()), FMode);
  if (n <= 0) return;
  // As with the papers, but a bin name has a slot of 24 characters.
  std::vector<WCHAR> names(size_t(std::max<Integer>(n, 256)) * 24, 0);
  DeviceCapabilitiesW(W(name), WOrNull(port), DC_BINNAMES, names.data(), FMode);
  for (Integer i = 0; i < std::min<Integer>(n, 256); ++i)
    if (codes[i] != kAutoBin) FBins->AddObject(FromWide(&names[size_t(i) * 24], 24), CodeObject(codes[i]));
}

// Sets paper and orientation outside a job and rereads the margins. The new context would cut off
// a running document; within a job ApplyJobSettings is used.
void TfrxPrinter::ApplyPaper(Integer PaperSize, Extended PaperWidth, Extended PaperHeight,
                             TPrinterOrientation Orientation) {
  if (PaperSize == kCustomPaper) {
    // A4 first, for the margins; the custom size then stands whatever that gave.
    ApplyPaper(9, 0, 0, Orientation);
    FPaperHeight = PaperHeight;
    FPaperWidth = PaperWidth;
    FPaper = kCustomPaper;
    FOrientation = Orientation;
    return;
  }
  if (!FMode) return;
  // Assigned, not added: other fields flagged by an earlier job no longer count.
  FMode->dmFields = DM_ORIENTATION | DM_PAPERSIZE;
  FMode->dmPaperSize = short(PaperSize);
  FMode->dmOrientation = Orientation == poLandscape ? DMORIENT_LANDSCAPE : DMORIENT_PORTRAIT;
  RecreateContext();
  // The paper is recorded once the device has answered; after a failure FPaper keeps its former
  // value.
  if (ReadDeviceCaps()) {
    FPaper = PaperSize;
    FOrientation = Orientation;
  }
}

// Prepares the settings for the next sheet, before StartJob or between ClosePage and OpenPage.
// Duplex is the report's mode plus one: 1 leaves the driver's setting, 2 is vertical, 3 horizontal
// and 4 simplex.
void TfrxPrinter::ApplyJobSettings(Integer PaperSize, Extended PaperWidth, Extended PaperHeight,
                                   TPrinterOrientation Orientation, Integer Bin, Integer Duplex, Integer Copies) {
  if (!FMode) return;
  FMode->dmFields |= DM_PAPERSIZE | DM_ORIENTATION | DM_COPIES | DM_DEFAULTSOURCE;
  if (Duplex != 1) FMode->dmFields |= DM_DUPLEX;
  if (PaperSize == kCustomPaper) {
    FMode->dmFields |= DM_PAPERLENGTH | DM_PAPERWIDTH;
    // Tenths of a millimetre, always in portrait sense.
    bool landscape = Orientation == poLandscape;
    // A landscape page of 297 x 210 mm is turned back: length 2970, width 2100. The orientation
    // field then turns it again.
    FMode->dmPaperLength = short(std::lround((landscape ? PaperWidth : PaperHeight) * 10));
    FMode->dmPaperWidth = short(std::lround((landscape ? PaperHeight : PaperWidth) * 10));
    // The driver's context keeps a paper of its own for a custom size: the
    // pages name theirs themselves.
    FJobPaperWidth = PaperWidth;
    FJobPaperHeight = PaperHeight;
  } else {
    // A standard paper is told by its code alone, so sizes left from an earlier custom page are
    // cleared.
    FMode->dmPaperLength = 0;
    FMode->dmPaperWidth = 0;
    FJobPaperWidth = FJobPaperHeight = 0;
  }
  FMode->dmPaperSize = short(PaperSize);
  FMode->dmOrientation = Orientation == poLandscape ? DMORIENT_LANDSCAPE : DMORIENT_PORTRAIT;
  FMode->dmCopies = short(Copies);
  // A bin chosen in the driver's dialog overrides the bins of the pages until EndJob clears it.
  if (FBin != -1) Bin = FBin;
  if (Bin != kAutoBin) FMode->dmDefaultSource = short(Bin);
  // Simplex is 1 in the driver's numbering, while vertical and horizontal are 2 and 3 there as
  // well and pass unchanged.
  if (Duplex == 4) FMode->dmDuplex = DMDUP_SIMPLEX;
  else if (Duplex == 2 || Duplex == 3) FMode->dmDuplex = short(Duplex);
  // Resets the context in place, so a document already started goes on; RecreateContext would
  // delete the context the job is printing on.
  if (FDC) ResetDCW(FDC, FMode);
  FCanvas->Refresh();
  if (ReadDeviceCaps()) {
    FPaper = PaperSize;
    FOrientation = Orientation;
  }
}

bool TfrxPrinter::StartJob() {
  // Set before RecreateContext, which makes a printable context only while this flag is true.
  FPrinting = true;
  std::u16string output = Wide(FFileName);
  RecreateContext();
  std::u16string title = PrintedDocumentName(FDC, FTitle.empty() ? String(kDefaultTitle) : FTitle);
  DOCINFOW di{};
  di.cbSize = sizeof(di);
  di.lpszDocName = W(title);
  di.lpszOutput = WOrNull(output);
  BufferPrinterSpool();
  // A printer the spooler cannot open is reported here; one that refuses
  // the document is reported by the printing. Either ends the job unstarted.
  const bool opened = FDC != nullptr;
  // Taken before the document starts; EndJob hands it to PrintOutputWritten to check the output
  // file.
  FJobClock = PrintOutputClock();
  if (!opened || StartPrinterSpoolDoc(FDC, &di) <= 0) {
    // Cleared before the context is rebuilt, so the printer goes back to an information context.
    // The caller has no job to end after a false result.
    FPrinting = false;
    RecreateContext();
    if (!opened) frxShowErrorBox(kInvalidPrinter);
    return false;
  }
  return true;
}

bool TfrxPrinter::OpenPage() {
  // Each page names its own paper: the pages of a job may differ in it.
  const bool landscape = FMode && FMode->dmOrientation == DMORIENT_LANDSCAPE;
  // The custom size comes from the last ApplyJobSettings; it is 0 x 0 for a standard paper.
  if (!FDC || !FPrinting || StartPrinterSpoolPage(FDC, landscape, FJobPaperWidth, FJobPaperHeight) <= 0)
    return false;
  PrinterPageStarted(FDC);
  frxPrinterPageStarted(FDC);
  return true;
}

bool TfrxPrinter::ClosePage() { return FDC && FPrinting && ::EndPage(FDC) > 0; }

// Closes the job and brings the printer back to its idle state, whether or not the hand-over
// succeeded. True needs the spooler to report the job as printed and, for a job to a file, the
// file to be written as well.
bool TfrxPrinter::EndJob() {
  bool ok = false;
  PrinterJobEnded(FDC);
  frxPrinterJobEnded(FDC);
  if (FDC && FPrinting) {
    // The job's context goes with the job to the thread that hands it to
    // the spooler and the print service (which may not answer); the
    // printer takes a new one. Errors of the driver end the job all the
    // same.
    FCanvas->SetHandle(nullptr);
    const HDC job = FDC;
    // Forgotten here because the context now belongs to the hand-over; otherwise RecreateContext
    // below would delete it while it is still in use.
    FDC = nullptr;
    ok = EndPrinterSpoolDoc(job) == TPrinterSpoolEnd::Printed;
  }
  // A job for a file is printed once the file holds it.
  if (ok && !FFileName.empty()) ok = PrintOutputWritten(FFileName, FJobClock);
  FPrinting = false;
  RecreateContext();
  // The bin from the driver's dialog holds for one job.
  FBin = -1;
  return ok;
}

void TfrxPrinter::AbortJob() {
  // What the spooler has not seen of the job never reaches it.
  if (FDC && FPrinting) {
    CancelPrinterSpool(FDC);
    ::AbortDoc(FDC);
  }
  // EndJob does the shared clean-up; its result does not matter for an aborted job.
  EndJob();
}

// Opens a document whose bytes go to the printer as they are, without GDI. After success come
// WriteRaw calls and then EndRawJob; this path uses FHandle and leaves FPrinting alone.
bool TfrxPrinter::StartRawJob() {
  RecreateContext();
  if (!FHandle) return false;
  std::u16string title = Wide(FTitle.empty() ? String(kDefaultTitle) : FTitle);
  std::u16string type = u"RAW";
  DOC_INFO_1W di{};
  di.pDocName = const_cast<LPWSTR>(W(title));
  di.pOutputFile = nullptr;
  di.pDatatype = const_cast<LPWSTR>(W(type));
  if (StartDocPrinterW(FHandle, 1, reinterpret_cast<LPBYTE>(&di)) == 0) return false;
  return StartPagePrinter(FHandle);
}

// A short write counts as a failure, even when the system call itself succeeds.
bool TfrxPrinter::WriteRaw(const String& S) {
  DWORD written = 0;
  return FHandle && WritePrinter(FHandle, const_cast<char*>(S.data()), DWORD(S.size()), &written) &&
         written == S.size();
}

bool TfrxPrinter::EndRawJob() {
  if (!FHandle) return false;
  bool ok = EndPagePrinter(FHandle);
  // EndDocPrinter comes first in the condition, so the document is closed even when ending the
  // page failed.
  return EndDocPrinter(FHandle) && ok;
}

bool TfrxPrinter::ShowDriverDialog() {
  if (!FHandle || !FMode) return false;
  std::u16string name = Wide(FName);
  HWND owner = Screen && Screen->ActiveForm() ? Screen->ActiveForm()->Handle() : nullptr;
  // The settings block is both input and output, so what the dialog changes is in force for the
  // contexts made afterwards.
  LONG r = DocumentPropertiesW(owner, FHandle, const_cast<LPWSTR>(W(name)), FMode, FMode,
                               DM_IN_BUFFER | DM_IN_PROMPT | DM_OUT_BUFFER);
  if (r <= 0) return false;
  FBin = FMode->dmDefaultSource;
  RecreateContext();
  return true;
}

// ---------------------------------------------------------------------------
// The placeholder printer

void TfrxVirtualPrinter::Initialize() {
  if (FInitialized) return;
  FDPI = TPoint(600, 600);
  FDefPaper = 9;
  FDefOrientation = poPortrait;
  FDefPaperWidth = 210;
  FDefPaperHeight = 297;
  // The names stay empty; the papers can still be found by code through PaperIndexOfCode.
  for (const TPaperInfo& p : frxPaperTable) FPapers->AddObject(String(), CodeObject(p.Code));
  FBin = -1;
  FInitialized = true;
}

// A known paper takes its size from the table and is turned for landscape: code 9 gives 210 x 297,
// or 297 x 210. A custom or unknown code takes the caller's size as it stands, without turning it.
void TfrxVirtualPrinter::ApplyPaper(Integer PaperSize, Extended PaperWidth, Extended PaperHeight,
                                    TPrinterOrientation Orientation) {
  Extended w = 0, h = 0;
  if (PaperSize != kCustomPaper && frxLookupPaperSize(PaperSize, w, h)) {
    if (Orientation == poLandscape) std::swap(w, h);
    FPaperWidth = w;
    FPaperHeight = h;
    FPaper = PaperSize;
  } else {
    FPaper = kCustomPaper;
    FPaperWidth = PaperWidth;
    FPaperHeight = PaperHeight;
  }
  FOrientation = Orientation;
  FLeftMargin = FTopMargin = FRightMargin = FBottomMargin = 5;
}

// With no device behind it, duplex and copies have no effect; paper, orientation and bin are kept.
void TfrxVirtualPrinter::ApplyJobSettings(Integer PaperSize, Extended PaperWidth, Extended PaperHeight,
                                          TPrinterOrientation Orientation, Integer Bin, Integer, Integer) {
  ApplyPaper(PaperSize, PaperWidth, PaperHeight, Orientation);
  FBin = Bin;
}

// ---------------------------------------------------------------------------
// The printer list

TfrxPrinters::TfrxPrinters() : FPrinters(std::make_unique<TStringList>()), FPrinterList(std::make_unique<TList>()) {
  FillPrinters();
  SelectAfterFill(String());
}

// Tries the printer named Keep, then the system's default, then the first in the list. A name not
// found selects -1, which lets the next attempt run. Choosing by Keep alone counts as a fixed
// choice; the others follow the default.
void TfrxPrinters::SelectAfterFill(const String& Keep) {
  FPrinterIndex = -1;
  if (FPrinterList->Count() > 0) {
    FHasPhysicalPrinters = true;
    if (!Keep.empty()) Select(IndexOfPrinter(Keep), false);
    if (FPrinterIndex == -1) Select(IndexOfPrinter(GetDefaultPrinterName()), true);
    if (FPrinterIndex == -1) Select(0, true);
  } else {
    // The placeholder goes into the object list but not into FPrinters, so the names there stay
    // those of installed printers and Refresh can compare them with the spooler's.
    FPrinterList->Add(new TfrxVirtualPrinter(frxGetResources()->Get("prVirtual"), String()));
    FHasPhysicalPrinters = false;
    Select(0, true);
  }
}

// Brings the list up to date with the spooler. While any printer is printing it changes nothing,
// since the rebuilding below may delete printer objects.
void TfrxPrinters::Refresh() {
  FServiceDown = false;
  for (void* p : *FPrinterList)
    if (static_cast<TfrxCustomPrinter*>(p)->Printing()) return;
  FServiceDown = ReadSystemPrintersAnswering().ServiceDown;
  const std::vector<String> names = SpoolerPrinterNames();
  std::vector<String> listed;
  for (Integer i = 0; i < FPrinters->Count(); ++i) listed.push_back(FPrinters->Strings(i));
  // The same printers: the list stands as it is (the current printer with
  // the settings chosen for it); the default printer, where it is current,
  // is the default as it is now.
  if (names == listed && FHasPhysicalPrinters == !names.empty()) {
    if (FHasPhysicalPrinters && FFollowsDefault) {
      const Integer i = IndexOfPrinter(GetDefaultPrinterName());
      if (i >= 0 && i != FPrinterIndex) Select(i, true);
    }
    return;
  }
  const TfrxCustomPrinter* current = FHasPhysicalPrinters && !FFollowsDefault ? GetCurrentPrinter() : nullptr;
  // A copy of the name, because the printer itself may be deleted before SelectAfterFill looks for
  // it.
  const String keep = current ? current->Name() : String();
  // The printers still installed are kept, in the spooler's new order, with
  // their settings; the others (and the placeholder) go.
  std::vector<TfrxCustomPrinter*> old;
  for (void* p : *FPrinterList) old.push_back(static_cast<TfrxCustomPrinter*>(p));
  // The objects live on in old until each is taken over or deleted. With A and B listed and B and
  // C now installed, B moves to index 0, C is made new and A is deleted; if A was the fixed
  // choice, the default printer takes its place.
  FPrinterList->Clear();
  FPrinters->Clear();
  for (const String& name : names) {
    TfrxCustomPrinter* printer = nullptr;
    for (TfrxCustomPrinter*& o : old)
      if (o && FHasPhysicalPrinters && o->Name() == name) {
        printer = o;
        // A printer taken over is struck from old, so it is neither matched twice nor deleted
        // below.
        o = nullptr;
        break;
      }
    FPrinterList->Add(printer ? printer : new TfrxPrinter(name, String()));
    FPrinters->Add(name);
  }
  for (TfrxCustomPrinter* o : old) delete o;
  SelectAfterFill(keep);
}

TfrxPrinters::~TfrxPrinters() { Clear(); }

// The list owns its printers. FPrinterIndex is not reset here, so SelectAfterFill has to follow
// before the current printer is used.
void TfrxPrinters::Clear() {
  for (void* p : *FPrinterList) delete static_cast<TfrxCustomPrinter*>(p);
  FPrinterList->Clear();
  FPrinters->Clear();
}

Integer TfrxPrinters::Count() const { return FPrinterList->Count(); }

// Adds to both lists, keeping their indexes in step. The device is not opened until the printer is
// selected.
void TfrxPrinters::AddPrinter(const String& Name, const String& Port) {
  FPrinterList->Add(new TfrxPrinter(Name, Port));
  FPrinters->Add(Name);
}

std::vector<String> TfrxPrinters::SpoolerPrinterNames() {
  std::vector<String> names;
  const DWORD flags = PRINTER_ENUM_LOCAL | PRINTER_ENUM_CONNECTIONS;
  DWORD needed = 0, count = 0;
  // The first call fetches the buffer size needed. Level 4 gives little more than the names, which
  // spares querying every printer.
  EnumPrintersW(flags, nullptr, 4, nullptr, 0, &needed, &count);
  if (needed == 0) return names;
  std::vector<BYTE> buf(needed);
  if (!EnumPrintersW(flags, nullptr, 4, buf.data(), needed, &needed, &count)) return names;
  auto* info = reinterpret_cast<PRINTER_INFO_4W*>(buf.data());
  // The names point into buf, so they are converted before it goes.
  for (DWORD i = 0; i < count; ++i)
    if (info[i].pPrinterName) names.push_back(FromWide(info[i].pPrinterName, SIZE_MAX));
  return names;
}

void TfrxPrinters::FillPrinters() {
  Clear();
  for (const String& name : SpoolerPrinterNames()) AddPrinter(name, String());
}

// Ignores case, and returns -1 for an unknown name, which Select accepts as no printer.
Integer TfrxPrinters::IndexOfPrinter(const String& Name) const {
  for (Integer i = 0; i < FPrinterList->Count(); ++i)
    if (AnsiSameText(static_cast<TfrxCustomPrinter*>(FPrinterList->Items(i))->Name(), Name)) return i;
  return -1;
}

// -1 chooses the default printer and follows it from then on. Choosing the current index again
// keeps the following flag and just retries an initialization that failed before.
void TfrxPrinters::SetPrinterIndex(Integer Value) {
  if (Value == -1) Select(IndexOfPrinter(GetDefaultPrinterName()), true);
  else if (Value != FPrinterIndex) Select(Value, false);
  else GetPrinter(Value)->Initialize();
}

// FollowsDefault tells Refresh whether to move the choice along when the system's default printer
// changes.
void TfrxPrinters::Select(Integer Index, bool FollowsDefault) {
  FPrinterIndex = Index;
  FFollowsDefault = FollowsDefault;
  if (Index != -1) GetPrinter(Index)->Initialize();
}

TfrxCustomPrinter* TfrxPrinters::GetPrinter(Integer Index) const {
  if (Index < 0) return nullptr;
  return static_cast<TfrxCustomPrinter*>(FPrinterList->Items(Index));
}

// The entry reads name, driver, port: "Office,winspool,Ne00:" gives "Office". Without a comma the
// result is empty, and the callers then find no printer by it.
String TfrxPrinters::GetDefaultPrinterName() const {
  WCHAR buf[256] = {};
  GetProfileStringW(L"windows", L"device", L"", buf, 255);
  String device = FromWide(buf, 255);
  size_t comma = device.find(',');
  return comma == String::npos ? String() : device.substr(0, comma);
}

// ---------------------------------------------------------------------------

namespace {
TfrxPrinters* GlobalPrinters = nullptr;

// Report pages take the current printer's paper as their default.
const bool paperHookInstalled = [] {
  // Calling the hook makes the printer list if it does not exist yet; with no current printer the
  // structure's own defaults are returned.
  frxCurrentPrinterPaper = [] {
    TfrxPrinterPaper paper;
    if (TfrxCustomPrinter* p = frxGetPrinters()->GetCurrentPrinter()) {
      paper.PaperSize = p->DefPaper();
      paper.PaperWidth = p->DefPaperWidth();
      paper.PaperHeight = p->DefPaperHeight();
      paper.Orientation = p->DefOrientation();
    }
    return paper;
  };
  return true;
}();

}  // namespace

// The printers (with their device contexts) are made at their first use and
// freed by frxFreePrinters, or else by the units' finalization.
TfrxPrinters* frxGetPrinters() {
  if (!GlobalPrinters) {
    GlobalPrinters = new TfrxPrinters;
    FreeAtUnitFinalization(GlobalPrinters);
  }
  return GlobalPrinters;
}

void frxFreePrinters() {
  delete GlobalPrinters;
  // With the pointer cleared, the next frxGetPrinters makes a new list instead of returning a
  // deleted one.
  GlobalPrinters = nullptr;
}
