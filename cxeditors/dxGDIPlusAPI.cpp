/*
 * Binds GDI+ at run time and orders the start-up and shut-down of the code built on it. One shared
 * binding record holds the library handle, the start-up token, the raw procedures and the typed
 * pointers copied from them. A query for availability fills that record on demand, and callers
 * must ask it before using the typed pointers. A separate loader object keeps a list of shut-down
 * steps. Deleting it at the last counted shut-down runs them when start-up steps ran here, and the
 * step added by this unit unloads the library.
 */
#include "dxGDIPlusAPI.h"

#include <cstring>
#include <memory>
#include <utility>

#include "SysUtils.h"
#include "Utf8.h"

namespace {

// GdiplusStartup's input and output records.
struct TStartupInput {
  // Passed by pointer to GdiplusStartup, so the order and types of the fields must match what
  // gdiplus.dll reads.
  UINT32 GdiplusVersion;
  void* DebugEventCallback;
  BOOL SuppressBackgroundThread;
  BOOL SuppressExternalCodecs;
};
using TNotificationHook = dxgp::GpStatus(WINAPI*)(ULONG_PTR* token);
using TNotificationUnhook = void(WINAPI*)(ULONG_PTR token);
struct TStartupOutput {
  TNotificationHook NotificationHook;
  TNotificationUnhook NotificationUnhook;
};
using TStartupProc = dxgp::GpStatus(WINAPI*)(ULONG_PTR* token, const TStartupInput* input, TStartupOutput* output);
using TShutdownProc = void(WINAPI*)(ULONG_PTR token);

// An index here is also the index into TBinding::Procs. Every name is required: if one is missing
// from the library, GDI+ counts as unavailable, so adding a name raises what the editors need. The
// list must be constructed before the first call to Binding, which takes the size of Procs from
// it.
const std::vector<const char*> GFunctionNames = {
    "GdipAlloc", "GdipFree", "GdiplusStartup", "GdiplusShutdown", "GdipCloneBrush", "GdipDeleteBrush",
    "GdipGetBrushType", "GdipCreateSolidFill", "GdipSetSolidFillColor", "GdipGetSolidFillColor",
    "GdipCreateLineBrushFromRectI", "GdipGetLineRectI", "GdipSetLineColors", "GdipGetLineColors",
    "GdipSetLineWrapMode", "GdipGetLineWrapMode", "GdipCreateHatchBrush", "GdipGetHatchStyle",
    "GdipGetHatchForegroundColor", "GdipGetHatchBackgroundColor", "GdipCreatePen1", "GdipCreatePen2",
    "GdipClonePen", "GdipDeletePen", "GdipGetPenFillType", "GdipSetPenBrushFill", "GdipGetPenBrushFill",
    "GdipSetPenColor", "GdipGetPenColor", "GdipSetPenMode", "GdipGetPenMode", "GdipSetPenWidth", "GdipGetPenWidth",
    "GdipCreateFromHDC", "GdipDeleteGraphics", "GdipGetDC", "GdipReleaseDC", "GdipGraphicsClear", "GdipDrawLineI",
    "GdipFillRectangleI", "GdipDrawArcI", "GdipDrawBezierI", "GdipDrawRectangleI", "GdipDrawEllipseI",
    "GdipDrawPieI", "GdipDrawPolygonI", "GdipDrawCurve2I", "GdipDrawClosedCurve2I", "GdipFillPolygonI",
    "GdipFillEllipseI", "GdipFillPieI", "GdipFillClosedCurveI", "GdipLoadImageFromStream",
    "GdipCreateBitmapFromFile", "GdipCreateBitmapFromStream", "GdipCreateBitmapFromStreamICM",
    "GdipCreateHBITMAPFromBitmap", "GdipLoadImageFromFile", "GdipGetImageDimension", "GdipDrawImageRectI",
    "GdipDisposeImage", "GdipGetImageEncodersSize", "GdipGetImageEncoders", "GdipSaveImageToStream",
    "GdipCreateBitmapFromHBITMAP", "GdipGetEncoderParameterListSize", "GdipGetEncoderParameterList",
    "GdipCreateBitmapFromGdiDib", "GdipCreateBitmapFromScan0", "GdipBitmapLockBits", "GdipBitmapUnlockBits",
    "GdipDrawImageRectRectI", "GdipDrawImageRectRect", "GdipDrawImagePointRect", "GdipCloneImage",
    "GdipSetInterpolationMode", "GdipGetInterpolationMode", "GdipCreateCachedBitmap", "GdipDeleteCachedBitmap",
    "GdipDrawCachedBitmap", "GdipCreateBitmapFromGraphics", "GdipGetImageGraphicsContext", "GdipGetImageWidth",
    "GdipGetImageHeight", "GdipSetCompositingMode", "GdipGetCompositingMode", "GdipSetCompositingQuality",
    "GdipGetCompositingQuality", "GdipSetSmoothingMode", "GdipGetSmoothingMode", "GdipCloneBitmapAreaI"};

struct TBinding {
  bool Available = false;
  HMODULE Library = nullptr;
  ULONG_PTR Token = 0;
  TStartupOutput Output{};
  std::vector<FARPROC> Procs = std::vector<FARPROC>(GFunctionNames.size(), nullptr);
  dxgp::TdxGdiPlusEntryPoints Api;
};
TBinding& Binding() {
  static TBinding b;
  return b;
}

// The cast is unchecked, so the member's signature must match the function named. A name that is
// not in GFunctionNames gives a null pointer without any error.
template <class T>
void Take(T& APointer, const char* AName) {
  APointer = reinterpret_cast<T>(dxGdiPlusProc(AName));
}

// The units loader lives from its first use until the binding unit shuts
// down. It is not an object with static storage on purpose: its destructor
// would run the units' shut-down steps while the process ends, after the
// registries those steps update (the picture formats, the class registry,
// the binding itself) have been destroyed, freeing their memory a second
// time. A process that ends without shutting the units down leaves GDI+ to
// the system, like everything else it holds.
TdxUnitsLoader* GUnitsLoader = nullptr;
// Counts down from 0 on start-up and back up on shut-down. With two start-ups it goes 0, -1, -2
// and the first one acts; the two shut-downs then bring it to -1 and 0, and the second one acts.
Integer GApiUnitCounter = 0;

// Loads nothing: the library is left to the first availability query.
void ApiStartUpStep() { Binding().Available = false; }
void ApiShutDownStep() { UnloadGdiPlus(); }

}  // namespace

const dxgp::TdxGdiPlusEntryPoints& dxGpApi() { return Binding().Api; }
const std::vector<const char*>& dxGdiPlusFunctionNames() { return GFunctionNames; }

FARPROC dxGdiPlusProc(const char* AName) {
  for (size_t i = 0; i < GFunctionNames.size(); ++i)
    if (std::strcmp(GFunctionNames[i], AName) == 0) return Binding().Procs[i];
  return nullptr;
}

// A failed load is not remembered, so callers may ask again at any time; once loaded, the answer
// costs one flag test.
bool IsGdiPlusAvailable() {
  if (!Binding().Available) LoadGdiPlus();
  return Binding().Available;
}

void LoadGdiPlus() {
  TBinding& b = Binding();
  if (b.Available) return;
  // The handle survives a failed binding, so a retry repeats the lookups without loading the
  // library a second time.
  if (!b.Library) {
    // The error mode belongs to the whole process, so it is changed just for the load and then put
    // back.
    UINT oldMode = SetErrorMode(SEM_NOOPENFILEERRORBOX);
    b.Library = LoadLibraryW(L"gdiplus.dll");
    SetErrorMode(oldMode);
  }
  if (!b.Library) return;
  // Each name is looked up while every earlier one was found; after the
  // first miss the rest stay unbound.
  b.Available = true;
  for (size_t i = 0; i < GFunctionNames.size(); ++i) {
    b.Procs[i] = nullptr;
    if (!b.Available) continue;
    b.Procs[i] = GetProcAddress(b.Library, GFunctionNames[i]);
    if (!b.Procs[i]) b.Available = false;
  }
  // This runs even after a miss, so pointers bound before the missing name are set while Available
  // is false. A non-null pointer alone is therefore no proof that GDI+ can be used.
  dxgp::TdxGdiPlusEntryPoints& a = b.Api;
  Take(a.GdipAlloc, "GdipAlloc");
  Take(a.GdipFree, "GdipFree");
  Take(a.GdipGetImageEncodersSize, "GdipGetImageEncodersSize");
  Take(a.GdipGetImageEncoders, "GdipGetImageEncoders");
  Take(a.GdipCreateBitmapFromScan0, "GdipCreateBitmapFromScan0");
  Take(a.GdipCreateBitmapFromStream, "GdipCreateBitmapFromStream");
  Take(a.GdipCloneImage, "GdipCloneImage");
  Take(a.GdipCloneBitmapAreaI, "GdipCloneBitmapAreaI");
  Take(a.GdipDisposeImage, "GdipDisposeImage");
  Take(a.GdipGetImageDimension, "GdipGetImageDimension");
  Take(a.GdipSaveImageToStream, "GdipSaveImageToStream");
  Take(a.GdipCreateHBITMAPFromBitmap, "GdipCreateHBITMAPFromBitmap");
  Take(a.GdipCreateFromHDC, "GdipCreateFromHDC");
  Take(a.GdipDeleteGraphics, "GdipDeleteGraphics");
  Take(a.GdipDrawImageRectRect, "GdipDrawImageRectRect");
  auto startup = reinterpret_cast<TStartupProc>(dxGdiPlusProc("GdiplusStartup"));
  if (startup) {
    // The background thread is suppressed: the notification hook runs now
    // and the unhook before shut-down.
    TStartupInput input{1, nullptr, TRUE, FALSE};
    if (startup(&b.Token, &input, &b.Output) != 0 ||
        (b.Output.NotificationHook && b.Output.NotificationHook(&b.Token) != 0)) {
      b.Available = false;
      b.Output = {};
    }
  }
}

void UnloadGdiPlus() {
  TBinding& b = Binding();
  // Unhooking and GdiplusShutdown call code inside the library and find it through Procs, so both
  // must come before FreeLibrary and before the table is cleared.
  if (b.Available) {
    if (b.Output.NotificationUnhook) b.Output.NotificationUnhook(b.Token);
    if (auto shutdown = reinterpret_cast<TShutdownProc>(dxGdiPlusProc("GdiplusShutdown"))) shutdown(b.Token);
  }
  if (b.Library) FreeLibrary(b.Library);
  b.Library = nullptr;
  b.Available = false;
  b.Output = {};
  b.Token = 0;
  // The entries are nulled but the vector keeps its size, because dxGdiPlusProc indexes it without
  // a bounds check, also after unloading.
  std::fill(b.Procs.begin(), b.Procs.end(), nullptr);
  b.Api = {};
}

// Also answers 1 when GDI+ is unavailable or a call fails. AClassId is written on success alone,
// so EnsurePngEncoderClassId still sees a zero id after a failure and looks again next time.
int FindEncoderClassId(const String& AMimeType, CLSID& AClassId) {
  if (!IsGdiPlusAvailable()) return 1;
  UINT count = 0, size = 0;
  if (dxGpApi().GdipGetImageEncodersSize(&count, &size) != 0 || size < 1) return 1;
  // Elements of 8 bytes give the records the alignment their pointers need. The size is rounded
  // up: 100 bytes take 13 elements, which is 104 bytes.
  std::vector<uint64_t> buffer((size + 7) / 8);   // freed on every path
  auto* codecs = reinterpret_cast<dxgp::ImageCodecInfo*>(buffer.data());
  if (dxGpApi().GdipGetImageEncoders(count, size, codecs) != 0) return 1;
  for (UINT i = 0; i < count; ++i) {
    if (!codecs[i].MimeType) continue;
    if (SameText(Utf16ToUtf8(std::u16string(codecs[i].MimeType)), AMimeType)) {
      AClassId = codecs[i].Clsid;
      return 0;
    }
  }
  return 1;
}

// ---------------------------------------------------------------------------
// Units loader

bool dxIsLibraryModule() {
  HMODULE self = nullptr;
  // The function's own address identifies the module holding this code. The reference count is
  // left unchanged, so there is no handle to release. If the call fails, self stays null and the
  // code counts as part of a program.
  GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                     reinterpret_cast<LPCWSTR>(&dxIsLibraryModule), &self);
  return self && self != GetModuleHandleW(nullptr);
}

TdxUnitsLoader::~TdxUnitsLoader() { Finalize(); }

// Either step may be null. The start-up step runs before its shut-down step is listed, so one that
// throws leaves nothing to undo in the list.
void TdxUnitsLoader::AddUnit(TdxUnitProc AStartUp, TdxUnitProc AShutDown) {
  if (AStartUp) {
    if (dxIsLibraryModule()) {
      FStartUp.push_back(AStartUp);
    } else {
      FStepsRan = true;
      AStartUp();
    }
  }
  if (AShutDown) FShutDown.push_back(AShutDown);
}

void TdxUnitsLoader::RemoveUnit(TdxUnitProc AShutDown) {
  for (auto it = FShutDown.begin(); it != FShutDown.end(); ++it)
    if (*it == AShutDown) {
      // Erased before it is called, so Finalize cannot run the step a second time. The erase
      // invalidates the iterator, hence the return straight after the call.
      FShutDown.erase(it);
      AShutDown();
      return;
    }
}

void TdxUnitsLoader::Finalize() {
  // Going backwards lets a dependent unit clean up before the binding it relies on is unloaded.
  // Each step is popped before it runs, so a step that throws is not repeated. If no start-up step
  // ran here, the list is dropped without calling anything.
  if (FStepsRan)
    while (!FShutDown.empty()) {
      TdxUnitProc p = FShutDown.back();
      FShutDown.pop_back();
      p();
    }
  FStepsRan = false;
  FShutDown.clear();
}

TdxUnitsLoader* GetUnitsLoader() {
  if (!GUnitsLoader) GUnitsLoader = new TdxUnitsLoader;
  return GUnitsLoader;
}

void dxGDIPlusAPIStartup() {
  if (GApiUnitCounter-- != 0) return;
  GetUnitsLoader()->AddUnit(&ApiStartUpStep, &ApiShutDownStep);
}

void dxGDIPlusAPIShutdown() {
  if (GApiUnitCounter++ != -1) return;
  // In a library module, shut-down steps still listed while GDI+ is loaded raise an error: the
  // loader has queued the start-up steps there, so its destructor would discard the shut-down
  // steps without running them.
  if (Binding().Available && dxIsLibraryModule() && GetUnitsLoader()->ShutDownCount() > 0)
    throw Exception("Need call dxFinalizeGDIPlus before free library!");
  // The global is nulled before the destructor runs the remaining steps, so GetUnitsLoader can no
  // longer return the loader being deleted; a later call creates a new one.
  delete std::exchange(GUnitsLoader, nullptr);
}
