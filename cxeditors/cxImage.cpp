/*
 * Edits and paints pictures whose edit value is the graphic's data held in a string, converted by
 * cxLoadPicture and cxSavePicture. The properties supply layout options and the graphic class, the
 * view data copies them into a view info, and the view info paints. In the editor a change of
 * FPicture runs PictureChanged, which stores the value again, resizes and repaints.
 * FSettingEditValue keeps that path and InternalSetEditValue from looping, and FInternalChange
 * marks changes made by menu and key commands. The scroll offset is kept in the view info's
 * TopLeft.
 */
#include "cxImage.h"

#include "TypInfo.h"

#include <algorithm>
#include <utility>
#include <cmath>
#include <cstring>

#include "UnitFinalization.h"
#include "Clipbrd.h"
#include "cxDropDownEdit.h"
#include "Dialogs.h"
#include "Forms.h"
#include "ImgList.h"
#include "Jpeg.h"
#include "Streams.h"
#include "SysUtils.h"
#include "Streaming.h"
#include "dxGDIPlusClasses.h"

TOVANI_IMPLEMENT_CLASS(TcxPopupMenuLayout, TPersistent)
TOVANI_IMPLEMENT_CLASS_FACTORY(TcxCustomImageProperties, TcxCustomEditProperties)
TOVANI_IMPLEMENT_CLASS_FACTORY(TcxImageProperties, TcxCustomImageProperties)
TOVANI_IMPLEMENT_CLASS(TcxImageViewInfo, TcxCustomEditViewInfo)
TOVANI_IMPLEMENT_CLASS(TcxImageViewData, TcxCustomEditViewData)
TOVANI_IMPLEMENT_CLASS(TcxCustomImage, TcxCustomEdit)
TOVANI_IMPLEMENT_CLASS_FACTORY(TcxImage, TcxCustomImage)

TOVANI_IMPLEMENT_ENUM_INFO(TcxImageTransparency, "gtDefault", "gtOpaque", "gtTransparent")
TOVANI_IMPLEMENT_ENUM_INFO(TcxPopupMenuItem, "pmiCut", "pmiCopy", "pmiPaste", "pmiDelete", "pmiLoad", "pmiSave", "pmiCustom")

namespace {
const TcxResourceString cxSEditImageCut{"Cu&t"};
const TcxResourceString cxSEditImageCopy{"&Copy"};
const TcxResourceString cxSEditImagePaste{"&Paste"};
const TcxResourceString cxSEditImageDelete{"&Delete"};
const TcxResourceString cxSEditImageLoad{"&Load..."};
const TcxResourceString cxSEditImageSave{"Save &As..."};
const TcxResourceString scxSEditRepositoryImageItem{"Image|Represents an image editor"};

// Counts downwards: 0 means not started, and after n start-up calls without a shut-down it stands
// at -n.
Integer GImageUnitCounter = 0;
std::unique_ptr<std::vector<TClass>> GGraphicClasses;
// Made at their first use; freed by the unit's shut-down, or else by the
// units' finalization.
TImageList* GMenuImages = nullptr;

// Sets a flag for the length of a scope and puts back the former value, not plain false, so nested
// uses on the same flag work and an exception cannot leave it set. The flag must outlive the
// object, because only a reference is kept.
struct TFlag {
  bool& F;
  bool Old;
  TFlag(bool& AF, bool AValue) : F(AF), Old(AF) { F = AValue; }
  ~TFlag() { F = Old; }
};

// A read-only stream over bytes kept elsewhere (no copy).
class TBytesStream : public TCustomMemoryStream {
 public:
  // The bytes must stay alive and unmoved as long as the stream is in use. The const_cast only
  // satisfies SetPointer; Write accepts nothing, so the bytes are not changed through it.
  TBytesStream(const char* AData, size_t ASize) { SetPointer(const_cast<char*>(AData), Int64(ASize)); }
  LongInt Write(const void*, LongInt) override { return 0; }
};

// The 8-byte header some stores put before the graphic's data: a count of
// 1, the type 0x0100 and the size of what follows.
bool HasGraphicHeader(const String& AData) {
  // Shorter data cannot hold the header, and the subtraction of 8 below would wrap round.
  if (AData.size() < 8) return false;
  uint16_t count, type;
  uint32_t size;
  std::memcpy(&count, AData.data(), 2);
  std::memcpy(&type, AData.data() + 2, 2);
  std::memcpy(&size, AData.data() + 4, 4);
  // All three fields must agree, so graphic data that merely starts with similar bytes is not cut.
  // A 108-byte string passes only if its size field holds 100.
  return count == 1 && type == 0x0100 && size == AData.size() - 8;
}

// Draws one 16 x 16 command image: a simple glyph on a fuchsia mask colour.
void DrawMenuGlyph(TBitmap* B, Integer AIndex) {
  // The glyphs must leave pixel (0, 15) untouched: cxImageMenuImages reads the mask colour there.
  // The cases follow the order of TcxPopupMenuItem from pmiCut to pmiSave, since
  // PrepareContextMenu uses the command's number as its image index.
  TCanvas* c = B->Canvas();
  c->Brush()->SetColor(clFuchsia);
  c->FillRect(TRect(0, 0, 16, 16));
  c->Pen()->SetColor(clBlack);
  c->Brush()->SetColor(clWhite);
  switch (AIndex) {
    case 0:   // cut: scissors
      c->Ellipse(2, 10, 7, 15);
      c->Ellipse(9, 10, 14, 15);
      c->MoveTo(5, 10), c->LineTo(11, 1);
      c->MoveTo(11, 10), c->LineTo(5, 1);
      break;
    case 1:   // copy: two sheets
      c->Rectangle(1, 1, 10, 11);
      c->Rectangle(6, 5, 15, 15);
      break;
    case 2:   // paste: board with a sheet
      c->Brush()->SetColor(TColor(0x3399CC));
      c->Rectangle(2, 2, 12, 15);
      c->Brush()->SetColor(clWhite);
      c->Rectangle(7, 6, 15, 15);
      break;
    case 3:   // delete: a red cross
      c->Pen()->SetColor(clRed);
      c->Pen()->SetWidth(2);
      c->MoveTo(3, 3), c->LineTo(13, 13);
      c->MoveTo(13, 3), c->LineTo(3, 13);
      c->Pen()->SetWidth(1);
      break;
    case 4:   // load: an open folder
      c->Brush()->SetColor(TColor(0x33CCFF));
      c->Rectangle(1, 4, 14, 14);
      break;
    default:   // save: a disk
      c->Brush()->SetColor(TColor(0xCC6633));
      c->Rectangle(2, 2, 14, 14);
      c->Brush()->SetColor(clWhite);
      c->Rectangle(4, 2, 12, 7);
      break;
  }
}
}  // namespace

// ---------------------------------------------------------------------------
// Unit start-up

void cxImageUnitStartup() {
  // Only the call that finds 0 does the work. The counter drops before the work starts, so a call
  // made from within it, for instance by way of cxGetGraphicClassList, returns at once.
  if (GImageUnitCounter-- != 0) return;
  dxGDIPlusClassesStartup();
  cxImageMenuImages();
  cxEditPropertiesRegistry()->AddClass(TcxImageProperties::StaticClass(), cxLoadResourceText(scxSEditRepositoryImageItem));
}

void cxImageUnitShutdown() {
  // Frees only when the counter stands at -1, that is, when this call balances the last
  // outstanding start-up. After three start-ups the first two shut-downs only raise it from -3 to
  // -1.
  if (GImageUnitCounter++ != -1) return;
  GGraphicClasses.reset();
  // The pointer is cleared before the list is deleted, so a later cxImageMenuImages builds a new
  // list instead of returning a freed one.
  delete std::exchange(GMenuImages, nullptr);
}

TImageList* cxImageMenuImages() {
  if (!GMenuImages) {
    GMenuImages = new TImageList(nullptr);
    FreeAtUnitFinalization(GMenuImages);
    GMenuImages->SetWidth(16);
    GMenuImages->SetHeight(16);
    // Six images, one for each command from pmiCut to pmiSave; the custom command takes its
    // picture from the menu layout instead.
    for (Integer i = 0; i < 6; ++i) {
      TBitmap b(16, 16, pf24bit);
      DrawMenuGlyph(&b, i);
      // Masked by the bottom-left colour.
      GMenuImages->AddMasked(&b, b.Canvas()->Pixels(0, 15));
    }
  }
  return GMenuImages;
}

const std::vector<TClass>& cxGetGraphicClassList() {
  // Asking for the list also counts as a start-up call, so it works before the unit has been
  // started explicitly. The returned reference holds until the shut-down drops the list.
  cxImageUnitStartup();
  if (!GGraphicClasses) {
    GGraphicClasses = std::make_unique<std::vector<TClass>>();
    auto add = [](TClass c) {
      if (std::find(GGraphicClasses->begin(), GGraphicClasses->end(), c) == GGraphicClasses->end())
        GGraphicClasses->push_back(c);
    };
    // The order matters: GetDefaultGraphicClass takes the first entry, which makes TBitmap the
    // default class.
    add(TBitmap::StaticClass());
    add(TIcon::StaticClass());
    add(TMetafile::StaticClass());
    // PNG is offered only where the GDI+ class is in use, so looking up its name can otherwise
    // give null.
    if (dxImageClassIsGdiPlus()) add(TdxPNGImage::StaticClass());
    add(TJPEGImage::StaticClass());
  }
  return *GGraphicClasses;
}

TClass cxGetGraphicClassByName(const String& AClassName) {
  // The comparison ignores case, and an unknown name gives null, which SetGraphicClassName takes
  // as a reason to keep the present class.
  for (TClass c : cxGetGraphicClassList())
    if (SameText(c->ClassName(), AClassName)) return c;
  return nullptr;
}

UINT cxPictureClipboardFormat() {
  // Registered once, at the first call; the number is then reused for the life of the process.
  static UINT format = RegisterClipboardFormatName("Picture");
  return format;
}

// ---------------------------------------------------------------------------
// Picture data

void cxLoadPicture(TPicture* APicture, TClass AGraphicClass, const Variant& AValue) {
  // Null and other values that are not strings mean no picture. Each failure below also ends with
  // an empty picture, never with the old one left in place.
  if (!VarIsStr(AValue)) {
    APicture->Assign(nullptr);
    return;
  }
  // This local string owns the bytes that the stream reads without copying, so it has to be
  // declared before the stream and outlive it.
  const String data = AValue.AsString();
  if (data.size() <= 7) {
    APicture->Assign(nullptr);
    return;
  }
  TBytesStream stream(data.data(), data.size());
  // Skips the header so that the graphic's own reader starts at its first byte. A string of just
  // the header, with a size of 0, leaves nothing to read and is caught by the next test.
  if (HasGraphicHeader(data)) stream.SetPosition(8);
  if (stream.Size() - stream.Position() <= 0) {
    APicture->Assign(nullptr);
    return;
  }
  // Damaged data, or data of another format than the class expects, raises an exception in the
  // reader. It is swallowed here, so a bad value shows as an empty picture instead of breaking a
  // paint or a load.
  try {
    if (AGraphicClass) {
      std::unique_ptr<TGraphic> g(NewGraphicOfClass(AGraphicClass));
      g->LoadFromStream(&stream);
      APicture->SetGraphic(g.get());
    } else {
      // Without a class the picture registry tells the format by its data.
      APicture->LoadFromStream(&stream);
    }
  } catch (const std::exception&) {
    APicture->Assign(nullptr);
  }
}

String cxSavePicture(TPicture* APicture) {
  // An empty result stands for no picture; GetEditValue turns it into Null. The data is written
  // without the 8-byte header, so a value loaded with one comes back 8 bytes shorter at least.
  if (!APicture || !APicture->Graphic() || APicture->Graphic()->Empty()) return {};
  TMemoryStream ms;
  APicture->Graphic()->SaveToStream(&ms);
  return String(static_cast<const char*>(ms.Memory()), size_t(ms.Size()));
}

// Fits a picture of the given size into ARect with its proportions kept, enlarging small pictures
// as well as shrinking large ones. The result starts at the top-left corner of ARect; PictureRect
// does the centring.
TRect cxGetProportionalRect(const TRect& ARect, Integer AWidth, Integer AHeight) {
  Integer w = ARect.Width(), h = ARect.Height();
  // With a side of zero or less there is no ratio to keep and the divisions below would fail, so
  // the area is returned as it is.
  if (w <= 0 || h <= 0 || AWidth <= 0 || AHeight <= 0) return ARect;
  // If the area is relatively wider than the picture, the height is the limit: a 50 x 50 picture
  // in a 200 x 100 area becomes 100 x 100. Otherwise the width is: a 400 x 200 picture in 100 x
  // 100 becomes 100 x 50. The products are formed in 64 bits so that large sizes do not overflow.
  if (double(w) / h >= double(AWidth) / AHeight)
    return TRect(ARect.Left, ARect.Top, ARect.Left + Integer(Int64(h) * AWidth / AHeight), ARect.Bottom);
  return TRect(ARect.Left, ARect.Top, ARect.Right, ARect.Top + Integer(Int64(w) * AHeight / AWidth));
}

// ---------------------------------------------------------------------------
// Menu layout

TcxPopupMenuLayout::~TcxPopupMenuLayout() = default;

void TcxPopupMenuLayout::Assign(TPersistent* Source) {
  if (auto* s = dynamic_cast<TcxPopupMenuLayout*>(Source)) {
    FMenuItems = s->FMenuItems;
    FCustomMenuItemCaption = s->FCustomMenuItemCaption;
    // Reads the source's field and not its getter, which would create an empty bitmap in the
    // source. A null here clears the glyph of this layout too.
    SetCustomMenuItemGlyph(s->FCustomMenuItemGlyph.get());
    return;
  }
  TPersistent::Assign(Source);
}

// Creates the bitmap when it is first asked for, so reading it changes the layout's state. Callers
// that only want to know whether there is a glyph test HasCustomMenuItemGlyph first.
TBitmap* TcxPopupMenuLayout::CustomMenuItemGlyph() {
  if (!FCustomMenuItemGlyph) FCustomMenuItemGlyph = std::make_unique<TBitmap>();
  return FCustomMenuItemGlyph.get();
}

void TcxPopupMenuLayout::SetCustomMenuItemGlyph(TBitmap* Value) {
  if (!Value) {
    FCustomMenuItemGlyph.reset();
    return;
  }
  CustomMenuItemGlyph()->Assign(Value);
}

// ---------------------------------------------------------------------------
// Properties

TcxCustomImageProperties::TcxCustomImageProperties(TPersistent* AOwner)
    : TcxCustomEditProperties(AOwner), FPopupMenuLayout(std::make_unique<TcxPopupMenuLayout>(this)) {
  FGraphicClass = GetDefaultGraphicClass();
}

TcxCustomImageProperties::~TcxCustomImageProperties() = default;

TClass TcxCustomImageProperties::GetContainerClass() { return TcxImage::StaticClass(); }
TClass TcxCustomImageProperties::GetViewDataClass() { return TcxImageViewData::StaticClass(); }
TClass TcxCustomImageProperties::GetViewInfoClass() { return TcxImageViewInfo::StaticClass(); }
TcxCustomEditViewInfo* TcxCustomImageProperties::CreateViewInfo() { return new TcxImageViewInfo(); }

TcxCustomEditViewData* TcxCustomImageProperties::CreateViewData(TcxCustomEditStyle* AStyle, bool AIsInplace,
                                                                bool APreviewMode) {
  auto* vd = new TcxImageViewData(this, AStyle, AIsInplace);
  vd->PreviewMode = APreviewMode;
  return vd;
}

// Copies between image properties inside one update bracket. A source of another kind is left to
// the inherited method, and the image settings then stay as they are.
void TcxCustomImageProperties::Assign(TPersistent* Source) {
  auto* s = dynamic_cast<TcxCustomImageProperties*>(Source);
  if (!s) {
    TcxCustomEditProperties::Assign(Source);
    return;
  }
  BeginUpdate();
  try {
    TcxCustomEditProperties::Assign(Source);
    SetCaption(s->FCaption);
    SetCenter(s->FCenter);
    SetCustomFilter(s->FCustomFilter);
    SetGraphicClass(s->FGraphicClass);
    SetGraphicTransparency(s->FGraphicTransparency);
    FPopupMenuLayout->Assign(s->FPopupMenuLayout.get());
    SetShowFocusRect(s->FShowFocusRect);
    SetProportional(s->FProportional);
    SetStretch(s->FStretch);
    OnAssignPicture = s->OnAssignPicture;
    OnCustomClick = s->OnCustomClick;
    OnGetGraphicClass = s->OnGetGraphicClass;
  } catch (...) {
    // EndUpdate has to run on this path as well, or the update count would stay raised and later
    // changes would remain held back.
    EndUpdate();
    throw;
  }
  EndUpdate();
}

// Works together with the published GraphicClassName, which is not written while the class is
// null. Without this extra entry, a null class would come back as the default set by the
// constructor. It is written only for an empty name.
void TcxCustomImageProperties::DefineProperties(TFiler* Filer) {
  TcxCustomEditProperties::DefineProperties(Filer);
  // A class set to none survives streaming although the default is TBitmap.
  Filer->DefineProperty(
      "IsGraphicClassNameEmpty",
      [this](TReader* Reader) {
        if (Reader->ReadBoolean()) SetGraphicClass(nullptr);
      },
      [](TWriter* Writer) { Writer->WriteBoolean(true); }, GraphicClassName().empty());
}

void TcxCustomImageProperties::SetProportional(bool Value) {
  if (FProportional == Value) return;
  FProportional = Value;
  // PictureRect looks at Proportional only when Stretch is on, so without it the picture's layout
  // does not change and no notification is needed.
  if (FStretch) Changed();
}

String TcxCustomImageProperties::GraphicClassName() const { return FGraphicClass ? FGraphicClass->ClassName() : String(); }

void TcxCustomImageProperties::SetGraphicClassName(const String& Value) {
  if (Value.empty()) {
    SetGraphicClass(nullptr);
    return;
  }
  // An unknown name is ignored and the present class stays; only an empty name clears it.
  if (TClass c = cxGetGraphicClassByName(Value)) SetGraphicClass(c);
}

TClass TcxCustomImageProperties::GetDefaultGraphicClass() {
  const auto& list = cxGetGraphicClassList();
  return list.empty() ? nullptr : list.front();
}

// Finds the class for a value in three steps: the configured class, TBitmap if none is set and the
// picture comes from the clipboard, and then the event, which can replace either. A null result is
// allowed: cxLoadPicture then recognises the format by the data.
TClass TcxCustomImageProperties::GetGraphicClass(TObject* AItem, Integer ARecordIndex, bool APastingFromClipboard) {
  TClass result = FGraphicClass;
  if (!result && APastingFromClipboard) result = TBitmap::StaticClass();
  if (OnGetGraphicClass) OnGetGraphicClass(AItem, ARecordIndex, APastingFromClipboard, result);
  return result;
}

String TcxCustomImageProperties::GetDisplayText(const Variant& AEditValue, bool, bool) {
  return AEditValue.IsNull() ? String() : FCaption;
}

// The editor-feature flag of pictures (the value is binary data).
Integer TcxCustomImageProperties::GetEditFeatureFlags() { return TcxCustomEditProperties::GetEditFeatureFlags() | 4; }
Integer TcxCustomImageProperties::GetViewOptions() { return TcxCustomEditProperties::GetViewOptions() | 6; }

// Lets the OnAssignPicture handlers fill the editor's picture, first those of the editor's own
// properties and then those of its repository item. Setting of the edit value is held meanwhile
// and released on both ways out.
void TcxCustomImageProperties::CheckDisplayValue(Variant&, String&, bool&, TcxCustomEdit* AEdit) {
  auto* image = dynamic_cast<TcxCustomImage*>(AEdit);
  if (!image) return;
  image->HoldEditValueSetting(true);
  try {
    if (auto& h = static_cast<TcxCustomImageProperties*>(image->Properties())->OnAssignPicture) h(image, image->Picture());
    if (image->RepositoryItem())
      if (auto* rp = dynamic_cast<TcxCustomImageProperties*>(image->RepositoryItem()->Properties()))
        if (rp->OnAssignPicture) rp->OnAssignPicture(image, image->Picture());
    // The modified state is saved before it is cleared for RequestEditing and restored afterwards,
    // so asking to edit does not by itself alter what the handlers left.
    image->PushModifiedState();
    image->SetModified(false);
    image->RequestEditing();
    image->PopModifiedState();
  } catch (...) {
    image->HoldEditValueSetting(false);
    throw;
  }
  image->HoldEditValueSetting(false);
}

// ---------------------------------------------------------------------------
// View info

TcxImageViewInfo::~TcxImageViewInfo() = default;

// Made when first needed, for cells that are painted from a value. An editor's view info points at
// the editor's FPicture instead.
TPicture* TcxImageViewInfo::OwnPicture() {
  if (!FOwnPicture) FOwnPicture = std::make_unique<TPicture>();
  return FOwnPicture.get();
}

bool TcxImageViewInfo::NeedsCaption() const {
  return (!Picture || !Picture->Graphic() || Picture->Graphic()->Empty()) && !Caption.empty();
}

// Gives the place of the picture in client coordinates; it may reach beyond the client area, and
// the caller clips it. Picture must not be null here.
TRect TcxImageViewInfo::PictureRect(const TRect& C) const {
  Integer w = Picture->Width(), h = Picture->Height();
  TRect r;
  if (!Stretch)
    r = TRect(C.Left, C.Top, C.Left + w, C.Top + h);
  else if (Proportional)
    r = cxGetProportionalRect(C, w, h);
  else
    r = C;
  // Centring works for pictures larger than the area too: 300 wide in 100 gives an offset of -100,
  // which cuts both sides equally. Without centring the scroll offset moves the picture: a
  // TopLeft.X of 40 shifts it 40 pixels to the left.
  if (Center)
    OffsetRect(r, (C.Width() - r.Width()) / 2, (C.Height() - r.Height()) / 2);
  else
    OffsetRect(r, -TopLeft.X, -TopLeft.Y);
  return r;
}

// Paints in layers: the parent's background for a transparent editor, the editor's background
// around the picture, the focus frame, the picture, and finally the parts of the client area it
// leaves free. With no graphic, the inherited content and the caption take the place of the
// picture.
void TcxImageViewInfo::PaintContent(TcxCanvas* ACanvas) {
  TRect C = ClientRect;
  if (Transparent && Edit) cxDrawParentBackground(Edit, ACanvas, Bounds);
  TGraphic* g = Picture ? Picture->Graphic() : nullptr;
  if (!g || g->Empty()) {
    TcxCustomEditViewInfo::PaintContent(ACanvas);
    if (!Caption.empty()) {
      ACanvas->Brush()->SetStyle(bsClear);
      if (Font) ACanvas->SetFont(Font);
      ACanvas->Font()->SetColor(TextColor);
      ACanvas->PaintText(Caption, C, cxtfHCenter | cxtfVCenter | cxtfSingleLine, Enabled);
      ACanvas->Brush()->SetStyle(bsSolid);
    }
    if (ShowFocusRect) ACanvas->DrawFocusRect(C);
    return;
  }
  TRect R = PictureRect(C);
  // The picture's rectangle is taken out of the clip, so the background is not painted where the
  // picture comes next.
  ACanvas->PushClipRegion();
  ACanvas->ExcludeFromClip(R);
  cxDrawEditBackgroundAndButtons(ACanvas, this, false, BackgroundKind());
  ACanvas->PopClipRegion();
  if (ShowFocusRect) {
    // The frame lays a line of plain background under the focus rectangle. C then shrinks by a
    // pixel on each side, and the clip set from it below keeps the picture off that line.
    ACanvas->Brush()->SetColor(BackgroundColor);
    ACanvas->Canvas()->FrameRect(C);
    ACanvas->DrawFocusRect(C);
    InflateRect(C, -1, -1);
  }
  ACanvas->PushClipRegion();
  ACanvas->IntersectClip(C);
  // A transparent editor already has its parent's background underneath, and an opaque graphic
  // needs none, so both can be drawn straight on the canvas.
  if (Transparent || !g->Transparent()) {
    ACanvas->Canvas()->StretchDraw(R, g);
  } else {
    // A transparent graphic is composed on the background first, as much
    // of it as the editor shows: a picture shown at its size may be far
    // larger than the editor (a bitmap of 16 MB for a 256 x 16000 one,
    // filled and drawn at every paint).
    if (!FTempBitmap) FTempBitmap = std::make_unique<TBitmap>();
    try {
      // V is the visible part of the picture. For R of 256 x 16000 scrolled down by 500 in a 140 x
      // 100 client area, V is 140 x 100 at the top, and the graphic is drawn into the bitmap with
      // its top at -500.
      TRect V;
      // When nothing is visible, one pixel at the picture's corner stands in, so the bitmap never
      // gets a size of zero.
      if (!IntersectRect(V, R, C)) V = TRect(R.Left, R.Top, R.Left + 1, R.Top + 1);
      FTempBitmap->SetSize(std::max(V.Width(), 1), std::max(V.Height(), 1));
      FTempBitmap->Canvas()->Brush()->SetColor(BackgroundColor);
      FTempBitmap->Canvas()->FillRect(TRect(0, 0, FTempBitmap->Width(), FTempBitmap->Height()));
      FTempBitmap->Canvas()->StretchDraw(TRect(R.Left - V.Left, R.Top - V.Top, R.Right - V.Left, R.Bottom - V.Top), g);
      ACanvas->Canvas()->Draw(V.Left, V.Top, FTempBitmap.get());
    } catch (const std::exception&) {
      // If the bitmap cannot be made or drawn, the graphic goes directly onto a freshly filled
      // background instead of the paint failing.
      ACanvas->FillRectColor(C, BackgroundColor);
      ACanvas->Canvas()->StretchDraw(R, g);
    }
  }
  // Fills what the picture does not cover, with the picture itself taken out of the clip. A
  // transparent editor skips this, as it would paint over the parent's background.
  if (!Transparent && !(R.Left <= C.Left && R.Top <= C.Top && R.Right >= C.Right && R.Bottom >= C.Bottom)) {
    ACanvas->ExcludeFromClip(R);
    ACanvas->FillRectColor(C, BackgroundColor);
  }
  ACanvas->PopClipRegion();
}

// ---------------------------------------------------------------------------
// View data

void TcxImageViewData::Calculate(TcxCanvas* ACanvas, const TRect& ABounds, TPoint P, Integer AButton, TShiftState Shift,
                                 TcxCustomEditViewInfo* AViewInfo, bool AIsMouseEvent) {
  TcxCustomEditViewData::Calculate(ACanvas, ABounds, P, AButton, Shift, AViewInfo, AIsMouseEvent);
  // With an empty area the view info keeps its former values, since none of the assignments below
  // are reached.
  if (ABounds.Width() <= 0 || ABounds.Height() <= 0) return;
  auto* vi = static_cast<TcxImageViewInfo*>(AViewInfo);
  auto* p = static_cast<TcxCustomImageProperties*>(Properties);
  vi->Caption = p->Caption();
  vi->Center = p->Center();
  vi->Stretch = p->Stretch();
  vi->Proportional = p->Proportional();
  // Only a standalone editor that has the focus shows the rectangle; an in-place one does not,
  // whatever the property says.
  vi->ShowFocusRect = p->ShowFocusRect() && Focused && !IsInplace;
  if (auto* image = dynamic_cast<TcxCustomImage*>(Edit)) {
    vi->Picture = image->Picture();
    vi->Transparent = image->Transparent();
    // TopLeft() reads the offset from the editor's own view info, so another view info calculated
    // for the same editor shows the same scrolled part.
    vi->TopLeft = image->TopLeft();
  }
  // Centred and stretched pictures do not scroll; DefineScrollBars sets up no bars for them
  // either, so a leftover offset must not shift them.
  if (vi->Center || vi->Stretch) vi->TopLeft = TPoint(0, 0);
}

void TcxImageViewData::PrepareViewInfoForPaint(TcxCanvas*, const Variant& AEditValue, TcxCustomEditViewInfo* AViewInfo) {
  auto* vi = static_cast<TcxImageViewInfo*>(AViewInfo);
  auto* p = static_cast<TcxCustomImageProperties*>(Properties);
  if (Edit && !IsInplace) return;   // a control paints its own picture
  // A cell has no editor to supply a picture, so the value is decoded into the view info's own
  // one. This happens at each call, so large values make painting slower.
  TPicture* pic = vi->OwnPicture();
  vi->Picture = pic;
  if (VarIsStr(AEditValue) && !AEditValue.AsString().empty()) {
    cxLoadPicture(pic, p->GetGraphicClass(Item, RecordIndex, false), AEditValue);
    // This has to follow the loading, which replaces the graphic. With gtDefault the graphic keeps
    // the transparency it came with.
    if (p->GraphicTransparency() != gtDefault && pic->Graphic() && !pic->Graphic()->Empty())
      pic->Graphic()->SetTransparent(p->GraphicTransparency() == gtTransparent);
  } else {
    pic->Assign(nullptr);
  }
}

// Tells the size wanted by the content. An in-place editor keeps its present size less the
// borders, a standalone one takes the picture's size, and a cell without an editor decodes its
// value to measure it, or measures the caption if the value is no string.
TSize TcxImageViewData::GetEditContentSize(TcxCanvas* ACanvas, const Variant& AEditValue,
                                           const TcxEditSizeProperties& ASizeProperties) {
  auto* p = static_cast<TcxCustomImageProperties*>(Properties);
  if (IsInplace && Edit) {
    TRect ext;
    GetBorderExtent(ext);
    return TSize(Edit->Width() - ext.Left - ext.Right, Edit->Height() - ext.Top - ext.Bottom);
  }
  if (!IsInplace) {
    auto* image = dynamic_cast<TcxCustomImage*>(Edit);
    return image ? TSize(image->Picture()->Width(), image->Picture()->Height()) : TSize(0, 0);
  }
  // Stands as the answer for a string that gives no usable picture, so such a cell still gets the
  // default height.
  TSize size(0, p->DefaultHeight());
  if (VarIsStr(AEditValue)) {
    TPicture pic;
    cxLoadPicture(&pic, p->GetGraphicClass(Item, RecordIndex, false), AEditValue);
    Integer W = pic.Width(), H = pic.Height();
    if (W > 0 && H > 0) {
      size = TSize(W, H);
      // A given width goes before a given height. A 400 x 300 picture with a width of 200 gives
      // 200 x 150; with only a height of 150 given, the width becomes 200. W and H are above zero
      // here, so the divisions are defined.
      if (p->Stretch()) {
        if (ASizeProperties.Width > 0)
          size = TSize(ASizeProperties.Width, Integer(std::lround(double(ASizeProperties.Width) * H / W)));
        else if (ASizeProperties.Height > 0)
          size = TSize(Integer(std::lround(double(ASizeProperties.Height) * W / H)), ASizeProperties.Height);
      }
    }
  } else if (!p->Caption().empty() && ACanvas) {
    if (Style) ACanvas->SetFont(Style->GetVisibleTextFont());
    size = ACanvas->TextExtent(p->Caption());
  }
  return size;
}

// ---------------------------------------------------------------------------
// The editor

TcxCustomImage::TcxCustomImage(TComponent* AOwner, bool AIsInplace, const TcxEditPropertiesFactory& AProperties)
    : TcxCustomEdit(AOwner, AIsInplace,
                    AProperties ? AProperties : [](TPersistent* O) -> TcxCustomEditProperties* {
                      return new TcxCustomImageProperties(O);
                    }) {
  // The base constructor has already run while FPicture was still null, and SetBounds below also
  // comes before the picture is made. This is why PropertiesChanged, UpdateScrollBars,
  // DefineScrollBars and CanAutoSize test FPicture.
  cxImageUnitStartup();
  SetAutoSize(false);
  SetBounds(Left(), Top(), 140, 100);
  FClipboardFormat = cxPictureClipboardFormat();
  FPicture = std::make_unique<TPicture>();
  FPicture->OnChange = [this](TObject* S) { PictureChanged(S); };
  // The view info only borrows the pointer; the destructor has to take it back before FPicture is
  // freed.
  static_cast<TcxImageViewInfo*>(GetViewInfo())->Picture = FPicture.get();
}

TcxCustomImage::~TcxCustomImage() {
  // The menu goes first because its items' handlers refer to this editor. Then the change handler
  // is detached, so that freeing the picture does not call PictureChanged on a half-destroyed
  // object, and the view info lets go of the picture.
  FContextMenu.reset();
  if (FPicture) FPicture->OnChange = nullptr;
  if (auto* vi = dynamic_cast<TcxImageViewInfo*>(GetViewInfo())) vi->Picture = nullptr;
}

// A file dialog takes the focus away while it is open. The editor still counts as focused then, so
// it is not treated as if the user had left it.
bool TcxCustomImage::Focused() { return FDialogOpen || TcxCustomEdit::Focused(); }

// Returns a reference into the view info, where the offset is kept, or to a constant zero point if
// the view info is of another kind.
const TPoint& TcxCustomImage::TopLeft() const {
  static const TPoint zero(0, 0);
  auto* vi = dynamic_cast<TcxImageViewInfo*>(GetViewInfo());
  return vi ? vi->TopLeft : zero;
}

void TcxCustomImage::InitializeViewData(TcxCustomEditViewData* AViewData) {
  TcxCustomEdit::InitializeViewData(AViewData);
}

// The value is always derived from the picture as it is now, not from a stored copy; an empty
// picture gives Null.
void TcxCustomImage::GetEditValue(Variant& AValue) {
  String data = cxSavePicture(FPicture.get());
  AValue = data.empty() ? Null() : Variant(data);
}

void TcxCustomImage::InternalSetEditValue(const Variant& Value, bool AValidate) {
  // A call that arrives while a value is being set only stores the value. Loading the picture
  // again would start another round of changes.
  if (FSettingEditValue) {
    TcxCustomEdit::InternalSetEditValue(Value, AValidate);
    return;
  }
  // Loading below fires the picture's OnChange. With the flag set, PictureChanged still sizes and
  // repaints but leaves storing the value to this method.
  TFlag setting(FSettingEditValue, true);
  if (VarIsStr(Value))
    cxLoadPicture(FPicture.get(), GetGraphicClass(false), Value);
  else
    FPicture->Assign(nullptr);
  // The value is read back from the picture and not stored as given. A header is thereby dropped,
  // and data that could not be read is stored as Null.
  Variant v;
  GetEditValue(v);
  TcxCustomEdit::InternalSetEditValue(v, AValidate);
  SetModified(false);
}

// An in-place editor leaves the choice to its properties and their event, with -1 as the record
// index. A standalone one applies the same rules itself but raises the editor's own event in place
// of the properties' one.
TClass TcxCustomImage::GetGraphicClass(bool APastingFromClipboard) {
  TcxCustomImageProperties* p = ActiveProperties();
  if (IsInplace()) return p->GetGraphicClass(this, -1, APastingFromClipboard);
  TClass result = p->GraphicClass();
  if (!result && APastingFromClipboard) result = TBitmap::StaticClass();
  if (OnGetGraphicClass) OnGetGraphicClass(this, APastingFromClipboard, result);
  return result;
}

// Decides by the class set in the properties, not by the OnGetGraphicClass event. Icons cannot be
// pasted, and the classes not named here, as well as no class at all, need the registered picture
// format.
bool TcxCustomImage::CanPasteFromClipboard() {
  TClass c = ActiveProperties()->GraphicClass();
  if (c == TBitmap::StaticClass() || c == TJPEGImage::StaticClass()) return Clipboard()->HasFormat(CF_BITMAP);
  if (c == TMetafile::StaticClass()) return Clipboard()->HasFormat(CF_METAFILEPICT);
  if (c == TIcon::StaticClass()) return false;
  return Clipboard()->HasFormat(FClipboardFormat);
}

void TcxCustomImage::CustomClick() {
  if (Properties()->OnCustomClick) Properties()->OnCustomClick(this);
  if (RepositoryItem())
    if (auto* rp = dynamic_cast<TcxCustomImageProperties*>(RepositoryItem()->Properties()))
      if (rp->OnCustomClick) rp->OnCustomClick(this);
}

void TcxCustomImage::CopyToClipboard() {
  if (FPicture->Graphic()) Clipboard()->Assign(FPicture.get());
}

void TcxCustomImage::CutToClipboard() {
  // Copying has to come before deleting. If editing is then refused, the picture stays and only
  // the clipboard has changed.
  CopyToClipboard();
  DeletePicture();
}

void TcxCustomImage::DeletePicture() {
  if (RequestEditing()) FPicture->Assign(nullptr);
}

void TcxCustomImage::PasteFromClipboard() {
  if (!CanPasteFromClipboard() || !RequestEditing()) return;
  // A bitmap on the clipboard is preferred. It is pasted as a bitmap unless the class is JPEG;
  // without a bitmap, the picture reads the clipboard by itself.
  if (Clipboard()->HasFormat(CF_BITMAP)) {
    TClass c = GetGraphicClass(true);
    TBitmap b;
    b.Assign(Clipboard());
    if (c == TJPEGImage::StaticClass()) {
      // An empty JPEG picture has no bitmap to paste into: it takes a copy
      // of the pasted one and compresses it.
      TJPEGImage jpeg;
      jpeg.Assign(&b);
      // Compresses the image now, so the graphic handed to the picture already holds JPEG data.
      jpeg.JPEGNeeded();
      FPicture->SetGraphic(&jpeg);
    } else {
      FPicture->SetGraphic(&b);
    }
  } else {
    FPicture->Assign(Clipboard());
  }
}

void TcxCustomImage::LoadFromFile() {
  // Tested before the dialog opens, so a read-only editor does not ask for a file it could not
  // take. RequestEditing waits until a file is accepted, so cancelling does not start an edit.
  if (!CanModify()) return;
  TOpenDialog dialog(nullptr);
  String filter = ActiveProperties()->CustomFilter();
  if (filter.empty()) {
    TClass c = GetGraphicClass(false);
    // Without a set class the filter is built from TGraphic, the common base, so it is not limited
    // to one format.
    filter = TPicture::GraphicFilter(c ? c : TGraphic::StaticClass());
  }
  dialog.SetFilter(filter);
  bool accepted;
  {
    // The inner block ends the flag as soon as the dialog returns, so Focused() gives the real
    // state again for the steps that follow.
    TFlag open(FDialogOpen, true);
    accepted = dialog.Execute();
  }
  if (accepted && RequestEditing()) {
    FPicture->LoadFromFile(dialog.FileName());
    NotifyClosePopup(pcrAccept);
  } else {
    NotifyClosePopup(pcrCancel);
  }
  Application->ProcessMessages();
}

void TcxCustomImage::SaveToFile() {
  TGraphic* g = FPicture->Graphic();
  if (!g) return;
  TSaveDialog dialog(Application);
  String filter = ActiveProperties()->CustomFilter();
  // Filter and extension follow the class of the graphic actually held, which can differ from the
  // one set in the properties, for example after a bitmap was pasted.
  dialog.SetFilter(filter.empty() ? TPicture::GraphicFilter(g->ClassType()) : filter);
  dialog.SetDefaultExt(TPicture::GraphicExtension(g->ClassType()));
  bool accepted;
  {
    TFlag open(FDialogOpen, true);
    accepted = dialog.Execute();
  }
  if (accepted) FPicture->SaveToFile(dialog.FileName());
  Application->ProcessMessages();
}

void TcxCustomImage::ExecuteMenuCommand(TcxPopupMenuItem ACommand) {
  // Marks what follows as the user's doing. PictureChanged then sets the edit-changed flag and
  // sends the change notification, which it does not do by itself for a picture assigned from
  // code.
  TFlag internal(FInternalChange, true);
  switch (ACommand) {
    case pmiCut: CutToClipboard(); break;
    case pmiCopy: CopyToClipboard(); break;
    case pmiPaste: PasteFromClipboard(); break;
    case pmiDelete: DeletePicture(); break;
    case pmiLoad: LoadFromFile(); break;
    case pmiSave: SaveToFile(); break;
    case pmiCustom: CustomClick(); break;
  }
}

void TcxCustomImage::MenuItemClick(TObject* Sender) {
  if (auto* item = dynamic_cast<TMenuItem*>(Sender)) ExecuteMenuCommand(TcxPopupMenuItem(item->Tag()));
}

// Builds the menu once and brings captions, glyph, visibility and enabled state up to date at each
// call. The positions are fixed: 0 to 3 cut to delete, 4 a separator, 5 load, 6 save, 7 a
// separator, 8 custom.
TPopupMenu* TcxCustomImage::PrepareContextMenu() {
  if (!FContextMenu) {
    FContextMenu = std::make_unique<TPopupMenu>(nullptr);
    FContextMenu->SetImages(cxImageMenuImages());
    auto add = [this](Integer ATag, Integer AImage) {
      auto* item = new TMenuItem(FContextMenu.get());
      item->SetTag(ATag);
      item->SetImageIndex(AImage);
      // A command's tag is its TcxPopupMenuItem number, which MenuItemClick casts back. Separators
      // have -1 and get no handler, so that value does not reach the cast.
      if (ATag >= 0) item->OnClick = [this](TObject* S) { MenuItemClick(S); };
      else item->SetCaption("-");
      FContextMenu->Items()->Add(item);
    };
    for (Integer i = pmiCut; i <= pmiDelete; ++i) add(i, i);
    add(-1, -1);
    add(pmiLoad, pmiLoad);
    add(pmiSave, pmiSave);
    add(-1, -1);
    add(pmiCustom, -1);
  }
  TcxCustomImageProperties* p = ActiveProperties();
  TcxPopupMenuItems items = p->PopupMenuLayout()->MenuItems();
  TMenuItem* root = FContextMenu->Items();
  // Indexed by menu position, with a null for the separator at 4. The captions are loaded again
  // each time, so a changed resource text shows at the next opening.
  const TcxResourceString* captions[] = {&cxSEditImageCut, &cxSEditImageCopy, &cxSEditImagePaste,
                                         &cxSEditImageDelete, nullptr, &cxSEditImageLoad, &cxSEditImageSave};
  for (Integer i = 0; i < 7; ++i)
    if (captions[i]) root->Items(i)->SetCaption(cxLoadResourceText(*captions[i]));
  TMenuItem* custom = root->Items(8);
  custom->SetCaption(p->PopupMenuLayout()->CustomMenuItemCaption());
  if (p->PopupMenuLayout()->HasCustomMenuItemGlyph()) {
    TBitmap* glyph = p->PopupMenuLayout()->CustomMenuItemGlyph();
    // This sets the transparency on the layout's own bitmap, not only on the copy placed in the
    // menu item.
    glyph->SetTransparent(true);
    custom->Bitmap()->Assign(glyph);
  } else {
    custom->Bitmap()->Assign(nullptr);
  }
  bool canModify = CanModify();
  bool empty = !FPicture->Graphic() || FPicture->Graphic()->Empty();
  bool isIcon = ActiveProperties()->GraphicClass() == TIcon::StaticClass();
  // This array and the next are indexed by menu position. A new command needs an entry in both, in
  // the captions and in the loop bounds. The first separator shows with load or save, the second
  // only with the custom command.
  const bool visible[] = {items.Contains(pmiCut), items.Contains(pmiCopy), items.Contains(pmiPaste),
                          items.Contains(pmiDelete), items.Contains(pmiLoad) || items.Contains(pmiSave),
                          items.Contains(pmiLoad), items.Contains(pmiSave), items.Contains(pmiCustom),
                          items.Contains(pmiCustom)};
  // Cut, paste, delete and load change the picture and so need CanModify, while copy and save only
  // need a picture. Cut and copy are off for the icon class.
  const bool enabled[] = {canModify && !empty && !isIcon, !empty && !isIcon, canModify && CanPasteFromClipboard(),
                          canModify && !empty, true, canModify, !empty, true, true};
  for (Integer i = 0; i < 9; ++i) {
    root->Items(i)->SetVisible(visible[i]);
    root->Items(i)->SetEnabled(enabled[i]);
  }
  return FContextMenu.get();
}

void TcxCustomImage::DoContextPopup(TPoint MousePos, bool& Handled) {
  // A menu assigned by the application takes precedence, and a layout without items means no
  // built-in menu; the inherited method handles both cases.
  if (PopupMenu() || PopupMenuComponent() || ActiveProperties()->PopupMenuLayout()->MenuItems().Empty()) {
    TcxCustomEdit::DoContextPopup(MousePos, Handled);
    return;
  }
  Handled = true;
  TPoint p = MousePos;
  // A position of (-1, -1) means the menu was asked for by keyboard, so it opens just inside the
  // editor's corner.
  if (p.X == -1 && p.Y == -1) p = TPoint(10, 10);
  p = ClientToScreen(p);
  PrepareContextMenu()->Popup(p.X, p.Y);
}

void TcxCustomImage::KeyDown(Word& Key, TShiftState Shift) {
  // The inherited handler runs first and may change Key, which is passed by reference; the tests
  // below see the key it leaves.
  TcxCustomEdit::KeyDown(Key, Shift);
  TFlag internal(FInternalChange, true);
  bool shift = Shift.Contains(ssShift), ctrl = Shift.Contains(ssCtrl);
  if (Key == VK_INSERT && shift && !ctrl)
    PasteFromClipboard();
  else if (Key == VK_INSERT && ctrl && !shift)
    CopyToClipboard();
  else if (Key == VK_DELETE && shift)
    CutToClipboard();
}

void TcxCustomImage::KeyPress(char32_t& Key) {
  TcxCustomEdit::KeyPress(Key);
  TFlag internal(FInternalChange, true);
  // Ctrl with a letter arrives as the letter's place in the alphabet: 3 is Ctrl+C, 22 is Ctrl+V
  // and 24 is Ctrl+X.
  switch (Key) {
    case 3: CopyToClipboard(); break;
    case 22: PasteFromClipboard(); break;
    case 24: CutToClipboard(); break;
    default: break;
  }
}

bool TcxCustomImage::IsSpecialKey(Word Key, TShiftState Shift) {
  // Matches Insert without Shift and Ctrl, and Delete without Shift, which are presses that
  // KeyDown does not use for the clipboard.
  return (Key == VK_INSERT && !Shift.Contains(ssShift) && !Shift.Contains(ssCtrl)) ||
         (Key == VK_DELETE && !Shift.Contains(ssShift));
}

bool TcxCustomImage::CanAutoSize() {
  // Without a graphic there is no size to follow, so an empty editor keeps its bounds instead of
  // shrinking to its borders.
  return TcxCustomEdit::CanAutoSize() && FPicture && FPicture->Graphic() && !FPicture->Graphic()->Empty();
}

void TcxCustomImage::ApplyAutoSize() {
  if (!CanAutoSize()) return;
  TRect ext;
  GetBorderExtent(ext);
  SetBounds(Left(), Top(), FPicture->Width() + ext.Left + ext.Right, FPicture->Height() + ext.Top + ext.Bottom);
}

// Brings everything that depends on the picture into step: transparency, scroll offset, size,
// stored value, notifications and finally the display. It runs for changes of the picture and,
// through PropertiesChanged, of the properties.
void TcxCustomImage::PictureChanged(TObject*) {
  // Change events are held until the value has been stored, and released on both ways out.
  HoldChangeEvents(true);
  try {
    TcxCustomImageProperties* p = ActiveProperties();
    TGraphic* g = FPicture->Graphic();
    if (auto* icon = dynamic_cast<TIcon*>(g)) icon->Handle();
    if (p->GraphicTransparency() != gtDefault && g && !g->Empty()) {
      // Setting the transparency changes the graphic and would fire OnChange, entering this method
      // again; the handler is taken off for that one call.
      auto handler = std::move(FPicture->OnChange);
      FPicture->OnChange = nullptr;
      g->SetTransparent(p->GraphicTransparency() == gtTransparent);
      FPicture->OnChange = std::move(handler);
    }
    // A picture read with its form keeps the stored bounds.
    if (!ComponentState().Contains(csLoading)) {
      // A new picture starts at its top-left corner, since the old offset could lie outside it.
      if (auto* vi = dynamic_cast<TcxImageViewInfo*>(GetViewInfo())) vi->TopLeft = TPoint(0, 0);
      ApplyAutoSize();
    }
    // Skipped when InternalSetEditValue caused the change, because that method stores the value
    // itself once the picture is loaded.
    if (!FSettingEditValue) {
      // Keep the stored edit value in step with the picture.
      Variant v;
      GetEditValue(v);
      {
        TFlag setting(FSettingEditValue, true);
        // Storing the value may reset these two flags. They are read beforehand and raised again
        // afterwards, so an edit already under way still counts as one.
        bool modified = Modified(), changed = EditModified();
        TcxCustomEdit::InternalSetEditValue(v, false);
        if (modified) SetModified(true);
        if (changed) SetEditChanged(true);
      }
      if (FInternalChange) {
        SetEditChanged(true);
        NotifyChange();
        UpdateStateFromCursor();
      }
      // Comes after the value has been stored, so what is validated and posted belongs to the new
      // picture.
      if (p->ImmediatePost() && DataBinding()->HasValueToPost() && ValidateInput(false)) PostValue(false);
    }
  } catch (...) {
    HoldChangeEvents(false);
    throw;
  }
  HoldChangeEvents(false);
  UpdateScrollBars();
  UpdateStateFromCursor();
  Invalidate();
}

void TcxCustomImage::PropertiesChanged(TObject* Sender) {
  // Properties can report changes while the base constructor is still running, before the picture
  // exists.
  if (!FPicture) {
    TcxCustomEdit::PropertiesChanged(Sender);
    return;
  }
  // The new properties may alter transparency, sizing or scrolling, so the picture is treated as
  // changed. This also moves a scrolled view back to the corner.
  PictureChanged(FPicture.get());
  UpdateScrollBars();
  TcxCustomEdit::PropertiesChanged(Sender);
}

void TcxCustomImage::Resize() {
  TcxCustomEdit::Resize();
  UpdateScrollBars();
}

void TcxCustomImage::UpdateScrollBars(bool AIsScrolling) {
  TcxCustomEdit::UpdateScrollBars(AIsScrolling);
  if (!FPicture || !HandleAllocated()) return;
  RefreshScrollBars();
  // The view is offset only along a bar that is shown: a picture that now
  // fits (a larger editor, a smaller picture) is drawn from its corner.
  auto* vi = static_cast<TcxImageViewInfo*>(GetViewInfo());
  TPoint tl(HScrollBarVisible() ? vi->TopLeft.X : 0, VScrollBarVisible() ? vi->TopLeft.Y : 0);
  if (tl != vi->TopLeft) {
    vi->TopLeft = tl;
    Invalidate();
  }
}

// Bars are set up only for a standalone editor of fixed size that shows a picture neither centred
// nor stretched; in the other cases the picture is not scrolled.
void TcxCustomImage::DefineScrollBars() {
  if (!FPicture) return;
  TcxCustomImageProperties* p = ActiveProperties();
  TRect c = GetViewInfo()->ClientRect;
  bool scrolling = !IsInplace() && !AutoSize() && !p->Center() && !p->Stretch() && FPicture->Graphic() &&
                   !FPicture->Graphic()->Empty() && c.Width() > 0 && c.Height() > 0;
  if (!scrolling) return;
  // The offset stays within what lies beyond the page (the page may have grown).
  TPoint& tl = static_cast<TcxImageViewInfo*>(GetViewInfo())->TopLeft;
  tl.X = std::clamp(tl.X, 0, std::max(0, FPicture->Width() - c.Width()));
  tl.Y = std::clamp(tl.Y, 0, std::max(0, FPicture->Height() - c.Height()));
  // The range counts pixels from 0, and the page is the client area. A picture 300 wide in an area
  // of 100 has the range 0 to 299 and a furthest offset of 200, the same limit as in the clamp
  // above.
  SetupScrollBar(sbHorizontal, 0, FPicture->Width() - 1, 8, c.Width(), tl.X, true, true);
  SetupScrollBar(sbVertical, 0, FPicture->Height() - 1, 8, c.Height(), tl.Y, true, true);
}

// Works out the new offset along one axis and returns it in APosition, so the caller's bar agrees
// with the view. Codes not listed, such as dragging the thumb, use the position passed in.
void TcxCustomImage::ScrollPicture(TScrollBarKind AKind, TScrollCode ACode, Integer& APosition) {
  auto* vi = static_cast<TcxImageViewInfo*>(GetViewInfo());
  TRect c = vi->ClientRect;
  bool horz = AKind == sbHorizontal;
  Integer size = horz ? FPicture->Width() : FPicture->Height();
  Integer page = horz ? c.Width() : c.Height();
  Integer pos = horz ? vi->TopLeft.X : vi->TopLeft.Y;
  switch (ACode) {
    case scLineUp: APosition = pos - 8; break;
    case scLineDown: APosition = pos + 8; break;
    case scPageUp: APosition = pos - page; break;
    case scPageDown: APosition = pos + page; break;
    default: break;
  }
  // Keeps the offset between 0 and what lies beyond the page. With a size of 300 and a page of
  // 100, a line down from 195 gives 203 and is cut to 200; a picture smaller than the page gives
  // 0.
  APosition = std::max(0, std::min(APosition, std::max(0, size - page)));
  if (horz)
    vi->TopLeft.X = APosition;
  else
    vi->TopLeft.Y = APosition;
  UpdateScrollBars(true);
  Invalidate();
}

void TcxCustomImage::ScrollContent(TScrollBarKind AKind, TScrollCode AScrollCode, Integer& APosition) {
  ScrollPicture(AKind, AScrollCode, APosition);
}

// Passes its own factory, so the properties object is a TcxImageProperties, the type that the
// published Properties entry works with.
TcxImage::TcxImage(TComponent* AOwner, bool AIsInplace)
    : TcxCustomImage(AOwner, AIsInplace, [](TPersistent* O) -> TcxCustomEditProperties* {
        return new TcxImageProperties(O);
      }) {}

// ---------------------------------------------------------------------------
// Streaming

TOVANI_PUBLISHED(TcxImageProperties) {
  using P = TcxImageProperties;
  // A value equal to its Default is left out when a form is saved. Each default must therefore
  // match what a new object starts with, or the setting would change on reloading.
  Property("ClearKey", &P::ClearKey, &P::SetClearKey).Default(0);
  Property<bool>("ImmediatePost", [](P* p) { return p->ImmediatePost(); }, [](P* p, bool v) { p->SetImmediatePost(v); })
      .Default(false);
  Property<bool>("ReadOnly", [](P* p) { return p->ReadOnly(); }, [](P* p, bool v) { p->SetReadOnly(v); }).Default(false);
  Property("Caption", &P::Caption, &P::SetCaption);
  Property("Center", &P::Center, &P::SetCenter).Default(true);
  Property("CustomFilter", &P::CustomFilter, &P::SetCustomFilter);
  // Written only while a class is set; a null class is recorded by the extra entry from
  // DefineProperties.
  Property<String>(
      "GraphicClassName", [](P* p) { return p->GraphicClassName(); }, [](P* p, const String& v) { p->SetGraphicClassName(v); })
      .Stored([](TObject* o) {
        auto* p = static_cast<P*>(o);
        return p->IsGraphicClassNameStored() && p->GraphicClass();
      });
  Property("GraphicTransparency", &P::GraphicTransparency, &P::SetGraphicTransparency).Default(gtDefault);
  Property("Proportional", &P::Proportional, &P::SetProportional).Default(true);
  Property<TcxPopupMenuLayout*>(
      "PopupMenuLayout", [](P* p) { return p->PopupMenuLayout(); },
      [](P* p, TcxPopupMenuLayout* v) { p->SetPopupMenuLayout(v); });
  Property("ShowFocusRect", &P::ShowFocusRect, &P::SetShowFocusRect).Default(true);
  Property("Stretch", &P::Stretch, &P::SetStretch).Default(false);
  Property("OnAssignPicture", &P::OnAssignPicture);
  Property("OnChange", &P::OnChange);
  Property("OnCustomClick", &P::OnCustomClick);
  Property("OnEditValueChanged", &P::OnEditValueChanged);
  Property("OnGetGraphicClass", &P::OnGetGraphicClass);
}

TOVANI_PUBLISHED(TcxPopupMenuLayout) {
  using L = TcxPopupMenuLayout;
  // The custom command is not in the default set, so it appears only when the menu items include
  // it.
  Property("MenuItems", &L::MenuItems, &L::SetMenuItems)
      .Default(TcxPopupMenuItems{pmiCut, pmiCopy, pmiPaste, pmiDelete, pmiLoad, pmiSave});
  Property("CustomMenuItemCaption", &L::CustomMenuItemCaption, &L::SetCustomMenuItemCaption);
  Property<TBitmap*>(
      "CustomMenuItemGlyph", [](L* l) { return l->CustomMenuItemGlyph(); },
      [](L* l, TBitmap* v) { l->SetCustomMenuItemGlyph(v); })
      .Stored([](TObject* o) {
        auto* l = static_cast<L*>(o);
        // HasCustomMenuItemGlyph is asked first because the getter would create a bitmap, and
        // saving a form should not change the layout.
        return l->HasCustomMenuItemGlyph() && !l->CustomMenuItemGlyph()->Empty();
      });
}

TOVANI_PUBLISHED(TcxImage) {
  using C = TcxImage;
  // The setter copies the values into the editor's existing properties object; the one passed in
  // is not taken over.
  Property<TcxImageProperties*>(
      "Properties", [](C* c) { return c->Properties(); }, [](C* c, TcxImageProperties* v) { c->Properties()->Assign(v); });
  Property<TcxEditStyle*>("Style", [](C* c) { return c->Style(); }, [](C* c, TcxEditStyle* v) { c->SetStyle(v); });
  Property("AutoSize", &C::AutoSize, &C::SetAutoSize).Default(false);
  Property<TPicture*>("Picture", [](C* c) { return c->Picture(); }, [](C* c, TPicture* v) { c->SetPicture(v); });
  Property("Transparent", &C::Transparent, &C::SetTransparent).Default(false);
  Property("OnEditing", &C::OnEditing);
  Property("OnGetGraphicClass", &C::OnGetGraphicClass);
}
