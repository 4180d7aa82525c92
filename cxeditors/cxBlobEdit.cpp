/*
 * Edits a value held as a memo, picture, OLE object or raw BLOB in a small box that shows an icon,
 * a word or the first line, with the real editing done in a popup. The properties resolve the kind
 * and derive icon index and box text from the value; the view data passes these to the view info,
 * which paints them. On opening, the editor builds a memo or image control plus its buttons; on
 * closing, a modified control's content is copied back to the edit value if the way of closing
 * allows it. The icon list is shared by all editors and built on demand.
 */
#include "cxBlobEdit.h"

#include "TypInfo.h"

#include <algorithm>
#include <utility>

#include "UnitFinalization.h"
#include "ImgList.h"
#include "Streaming.h"
#include "cxButtons.h"
#include "SysUtils.h"
#include "Utf8.h"
#include "cxDrawTextUtils.h"
#include "cxEditPaintUtils.h"

TOVANI_IMPLEMENT_CLASS_FACTORY(TcxCustomBlobEditProperties, TcxCustomPopupEditProperties)
TOVANI_IMPLEMENT_CLASS_FACTORY(TcxBlobEditProperties, TcxCustomBlobEditProperties)
TOVANI_IMPLEMENT_CLASS(TcxPopupMemo, TcxMemo)
TOVANI_IMPLEMENT_CLASS(TcxPopupImage, TcxImage)
TOVANI_IMPLEMENT_CLASS(TcxBlobEditPopupWindow, TcxPopupEditPopupWindow)
TOVANI_IMPLEMENT_CLASS(TcxCustomBlobEdit, TcxCustomPopupEdit)
TOVANI_IMPLEMENT_CLASS(TcxBlobEditViewInfo, TcxCustomTextEditViewInfo)
TOVANI_IMPLEMENT_CLASS(TcxBlobEditViewData, TcxCustomDropDownEditViewData)
TOVANI_IMPLEMENT_CLASS_FACTORY(TcxBlobEdit, TcxCustomBlobEdit)
TOVANI_IMPLEMENT_CLASS_FACTORY(TcxEditRepositoryBlobItem, TcxEditRepositoryItem)
TOVANI_IMPLEMENT_ENUM_INFO(TcxBlobEditKind, "bekAuto", "bekMemo", "bekPict", "bekOle", "bekBlob")
TOVANI_IMPLEMENT_ENUM_INFO(TcxBlobPaintStyle, "bpsDefault", "bpsIcon", "bpsText")

namespace {
const TcxResourceString scxSEditRepositoryBlobItem{"BlobEdit|Represents the BLOB editor"};
// The box words come in pairs: lower case when the value is null or empty, upper case when there
// is data. GetBoxText picks between them, so the letter case is the user's only hint that a memo
// holds something.
const TcxResourceString cxSBlobMemoEmpty{"(memo)"};
const TcxResourceString cxSBlobMemo{"(MEMO)"};
const TcxResourceString cxSBlobPictureEmpty{"(picture)"};
const TcxResourceString cxSBlobPicture{"(PICTURE)"};
const TcxResourceString cxSBlobButtonOK{"&OK"};
const TcxResourceString cxSBlobButtonCancel{"&Cancel"};
const TcxResourceString cxSBlobButtonClose{"&Close"};
// Counts downwards: 0 means not started, -1 started once, -2 started twice. Startup and shut-down
// both test the value before changing it, so their comparisons belong together.
Integer GBlobUnitCounter = 0;
// Made at their first use; freed by the unit's shut-down, or else by the
// units' finalization.
TImageList* GIcons = nullptr;

// An empty string counts as null too, so a memo whose text was deleted shows the hollow icon or
// "(memo)" just like one that never had a value.
bool IsNullValue(const Variant& V) { return V.IsNull() || V.IsEmpty() || (VarIsStr(V) && V.AsString().empty()); }

// Cuts at the first CR or LF, whichever comes first: "ab\r\ncd" finds position 2 and gives "ab".
// Text that starts with a line break gives an empty string, and text without one comes back whole.
String FirstLine(const String& AText) {
  size_t p = AText.find_first_of("\r\n");
  return p == String::npos ? AText : AText.substr(0, p);
}

// Draws one box icon: a page for BLOB and memo, a frame for pictures, a
// ring for OLE; filled when there is data, hollow grey when null.
void DrawIcon(TBitmap* B, Integer AIndex) {
  TCanvas* c = B->Canvas();
  // Olive is the mask colour that cxBlobEditIcons hands to AddMasked, so what stays olive becomes
  // transparent. The two places must name the same colour, and a shape drawn in olive would turn
  // into a hole.
  c->Brush()->SetColor(clOlive);
  c->FillRect(TRect(0, 0, 18, 16));
  // The index holds two facts: the odd bit says there is data, the half says which shape. Index 5
  // gives 5 % 2 = 1 and 5 / 2 = 2, a picture frame with data; index 4 is the same frame for a null
  // value.
  bool data = AIndex % 2 == 1;
  c->Pen()->SetColor(data ? clBlack : clGray);
  c->Brush()->SetColor(data ? clWhite : clSilver);
  switch (AIndex / 2) {
    case 0: c->Rectangle(4, 2, 14, 14); break;
    case 1:
      c->Rectangle(3, 1, 15, 15);
      for (Integer y = 4; y < 13; y += 3) c->MoveTo(5, y), c->LineTo(13, y);
      break;
    case 2:
      c->Rectangle(1, 2, 17, 14);
      c->Brush()->SetColor(data ? clGreen : clGray);
      c->Ellipse(4, 5, 9, 10);
      break;
    default: c->Ellipse(3, 2, 15, 14); break;
  }
}
}  // namespace

// Builds the shared list on the first call and returns the same pointer afterwards. The list stays
// the property of this unit, so callers must not free it, and a pointer kept across
// cxBlobEditUnitShutdown would dangle.
TImageList* cxBlobEditIcons() {
  if (!GIcons) {
    GIcons = new TImageList(nullptr);
    FreeAtUnitFinalization(GIcons);
    GIcons->SetWidth(18);
    GIcons->SetHeight(16);
    // The images are added in index order because GetIconIndex computes positions from 0 to 7. A
    // new kind needs two more images here, a shape in DrawIcon and a base index there.
    for (Integer i = 0; i < 8; ++i) {
      TBitmap b(18, 16, pf24bit);
      DrawIcon(&b, i);
      GIcons->AddMasked(&b, clOlive);
    }
  }
  return GIcons;
}

// Does its work only for the call that finds the counter at 0; later calls merely lower it
// further. The editor's constructor calls this too, so creating an editor is enough to have the
// image and memo units started and the classes registered.
void cxBlobEditUnitStartup() {
  if (GBlobUnitCounter-- != 0) return;
  cxImageUnitStartup();
  cxMemoUnitStartup();
  cxEditPropertiesRegistry()->AddClass(TcxBlobEditProperties::StaticClass(), cxLoadResourceText(scxSEditRepositoryBlobItem));
  cxRegisterRepositoryItemClass(TcxEditRepositoryBlobItem::StaticClass());
}

// Mirrors the startup: with two startups the counter is -2, the first shut-down raises it to -1
// and returns, and the second finds -1 and frees the icons. Resetting the pointer lets
// cxBlobEditIcons build a new list if it is asked again.
void cxBlobEditUnitShutdown() {
  if (GBlobUnitCounter++ != -1) return;
  delete std::exchange(GIcons, nullptr);
}

// ---------------------------------------------------------------------------
// Properties

TcxCustomBlobEditProperties::TcxCustomBlobEditProperties(TPersistent* AOwner) : TcxCustomPopupEditProperties(AOwner) {
  FPictureGraphicClass = GetDefaultGraphicClass();
  // This setting and the two minimum sizes below must agree with the defaults declared in the
  // published section at the end. A value equal to its declared default is not written to the
  // stream, so after loading it comes from this constructor.
  SetImmediatePopup(true);
  SetPopupMinWidth(160);
  SetPopupMinHeight(140);
  if (Buttons()->Count() > 0) Buttons()->Items(0)->SetKind(bkEllipsis);
}

// The first registered graphic class is the default; with an empty list there is none and the
// result is null. The published PictureGraphicClassName compares against this result to decide
// whether it needs storing.
TClass TcxCustomBlobEditProperties::GetDefaultGraphicClass() {
  const auto& list = cxGetGraphicClassList();
  return list.empty() ? nullptr : list.front();
}

String TcxCustomBlobEditProperties::PictureGraphicClassName() const {
  return FPictureGraphicClass ? FPictureGraphicClass->ClassName() : String();
}

// An empty name clears the class on purpose, while a name that cannot be resolved leaves the
// current class untouched. A stream naming an unregistered class therefore loads without changing
// the setting.
void TcxCustomBlobEditProperties::SetPictureGraphicClassName(const String& Value) {
  if (Value.empty()) {
    SetPictureGraphicClass(nullptr);
    return;
  }
  if (TClass c = cxGetGraphicClassByName(Value)) SetPictureGraphicClass(c);
}

void TcxCustomBlobEditProperties::DefineProperties(TFiler* Filer) {
  TcxCustomPopupEditProperties::DefineProperties(Filer);
  // A class set to none survives streaming although the default is TBitmap.
  Filer->DefineProperty(
      "IsPictureGraphicClassNameEmpty",
      [this](TReader* Reader) {
        // The published class name is skipped when no class is set, so this flag is what carries
        // the "none" state. It is written just in that case, which is why the writer can store a
        // constant true.
        if (Reader->ReadBoolean()) SetPictureGraphicClass(nullptr);
      },
      [](TWriter* Writer) { Writer->WriteBoolean(true); }, PictureGraphicClassName().empty());
}

TClass TcxCustomBlobEditProperties::GetContainerClass() { return TcxBlobEdit::StaticClass(); }

TClass TcxCustomBlobEditProperties::GetViewDataClass() { return TcxBlobEditViewData::StaticClass(); }
TClass TcxCustomBlobEditProperties::GetViewInfoClass() { return TcxBlobEditViewInfo::StaticClass(); }
TcxCustomEditViewInfo* TcxCustomBlobEditProperties::CreateViewInfo() { return new TcxBlobEditViewInfo(); }

TcxCustomEditViewData* TcxCustomBlobEditProperties::CreateViewData(TcxCustomEditStyle* AStyle, bool AIsInplace,
                                                                  bool APreviewMode) {
  auto* vd = new TcxBlobEditViewData(this, AStyle, AIsInplace);
  vd->PreviewMode = APreviewMode;
  return vd;
}

TcxEditPopupWindowFactory TcxCustomBlobEditProperties::GetPopupWindowType() {
  return [](TWinControl* AOwner) { return new TcxBlobEditPopupWindow(AOwner); };
}

// A source of another type is left entirely to the base class. Otherwise the base settings are
// copied first and the BLOB settings after them, inside one update bracket that is also closed
// when a setter throws, so the update lock cannot stay behind.
void TcxCustomBlobEditProperties::Assign(TPersistent* Source) {
  auto* s = dynamic_cast<TcxCustomBlobEditProperties*>(Source);
  if (!s) {
    TcxCustomPopupEditProperties::Assign(Source);
    return;
  }
  BeginUpdate();
  try {
    TcxCustomPopupEditProperties::Assign(Source);
    FAlwaysSaveData = s->FAlwaysSaveData;
    SetBlobEditKind(s->FBlobEditKind);
    SetBlobPaintStyle(s->FBlobPaintStyle);
    FMemoAutoReplace = s->FMemoAutoReplace;
    SetMemoCharCase(s->FMemoCharCase);
    SetMemoOEMConvert(s->FMemoOEMConvert);
    SetMemoWantReturns(s->FMemoWantReturns);
    SetMemoWantTabs(s->FMemoWantTabs);
    SetMemoWordWrap(s->FMemoWordWrap);
    SetMemoMaxLength(s->FMemoMaxLength);
    SetMemoScrollBars(s->FMemoScrollBars);
    SetPictureAutoSize(s->FPictureAutoSize);
    FPictureFilter = s->FPictureFilter;
    SetPictureGraphicClass(s->FPictureGraphicClass);
    SetPictureTransparency(s->FPictureTransparency);
    SetShowExPopupItems(s->FShowExPopupItems);
    SetShowPicturePopup(s->FShowPicturePopup);
    OnAssignPicture = s->OnAssignPicture;
    OnGetGraphicClass = s->OnGetGraphicClass;
  } catch (...) {
    EndUpdate();
    throw;
  }
  EndUpdate();
}

void TcxCustomBlobEditProperties::SetBlobEditKind(TcxBlobEditKind Value) {
  if (FBlobEditKind == Value) return;
  FBlobEditKind = Value;
  // Memo and picture have a popup control and get the drop-down arrow, the other kinds an
  // ellipsis. The button list may be empty, hence the check. An unchanged kind returns earlier and
  // leaves the button as it is.
  if (Buttons()->Count() > 0)
    Buttons()->Items(0)->SetKind(Value == bekMemo || Value == bekPict ? bkDown : bkEllipsis);
  Changed();
}

// Turns bekAuto into a definite kind and, despite looking like a query, stores it: afterwards
// BlobEditKind reads as the resolved kind and the provider is no longer asked. While the provider
// has no data ready the answer stays bekAuto and nothing is stored, so a later call tries again.
// Callers have to cope with bekAuto as a result.
TcxBlobEditKind TcxCustomBlobEditProperties::ResolveAutoKind() {
  if (FBlobEditKind != bekAuto) return FBlobEditKind;
  IcxEditDefaultValuesProvider* p = DefaultValuesProvider();
  if (p && !p->IsDataReady()) return bekAuto;
  // Raw BLOB is the fallback: it is the result without a provider, with a provider that is not a
  // data storage, and for a default kind other than 2, 3 or 4.
  TcxBlobEditKind kind = bekBlob;
  if (p && p->IsDataStorage()) {
    switch (p->DefaultBlobKind()) {
      case 2: kind = bekPict; break;
      case 3: kind = bekMemo; break;
      case 4: kind = bekOle; break;
      default: kind = bekBlob; break;
    }
  }
  LockChanges(true);
  // The field is written directly with changes locked, not through SetBlobEditKind. This method is
  // called in the middle of painting and of queries such as GetBoxText, where a round of change
  // handling would be out of place.
  FBlobEditKind = kind;
  LockChanges(false);
  return kind;
}

Integer TcxCustomBlobEditProperties::GetEditFeatureFlags() {
  Integer flags = TcxCustomPopupEditProperties::GetEditFeatureFlags();
  return ResolveAutoKind() == bekPict ? flags | 4 : flags;
}

// A memo works with the text, unless the provider reports its data as a BLOB; a missing provider
// counts as not a BLOB. The other kinds, and a kind not yet resolved, use the raw value.
TcxEditValueSource TcxCustomBlobEditProperties::UsesDataDisplayFormat(bool) {
  IcxEditDefaultValuesProvider* p = DefaultValuesProvider();
  return ResolveAutoKind() == bekMemo && !(p && p->IsBlob()) ? evsText : evsValue;
}

// The default style shows a fixed word for memo and picture, the text style shows the first line
// of a string memo, and everything else gives an empty string. With "Dear Ann\r\nThanks" the box
// reads "(MEMO)" in the default style and "Dear Ann" in the text style.
String TcxCustomBlobEditProperties::GetBoxText(const Variant& AValue) {
  TcxBlobEditKind kind = ResolveAutoKind();
  if (FBlobPaintStyle == bpsDefault) {
    if (kind == bekMemo) return cxLoadResourceText(IsNullValue(AValue) ? cxSBlobMemoEmpty : cxSBlobMemo);
    if (kind == bekPict) return cxLoadResourceText(IsNullValue(AValue) ? cxSBlobPictureEmpty : cxSBlobPicture);
    return {};
  }
  if (FBlobPaintStyle == bpsText && kind == bekMemo && VarIsStr(AValue)) return FirstLine(AValue.AsString());
  return {};
}

// Returns -1 outside the icon style, which the view code takes as "draw text instead". Otherwise
// the kind gives an even base and data adds one: a filled memo is 2 + 1 = 3, a null OLE value is 6
// + 0 = 6. An unresolved kind uses the BLOB icons.
Integer TcxCustomBlobEditProperties::GetIconIndex(const Variant& AValue) {
  if (FBlobPaintStyle != bpsIcon) return -1;
  Integer base;
  switch (ResolveAutoKind()) {
    case bekMemo: base = 2; break;
    case bekPict: base = 4; break;
    case bekOle: base = 6; break;
    default: base = 0; break;
  }
  return base + (IsNullValue(AValue) ? 0 : 1);
}

// Gives the value as words whatever the paint style, unlike GetBoxText. Null gives an empty string
// here, so the lower-case memo word can only come up for a value that is empty without being null.
// The full memo text is returned when asked for, otherwise what the box would show.
String TcxCustomBlobEditProperties::GetDisplayText(const Variant& AEditValue, bool AFullText, bool) {
  if (AEditValue.IsNull()) return {};
  switch (ResolveAutoKind()) {
    case bekMemo:
      if (AFullText && VarIsStr(AEditValue)) return AEditValue.AsString();
      return GetBoxText(AEditValue);
    case bekPict: return cxLoadResourceText(cxSBlobPicture);
    case bekOle: return "OLE";
    case bekBlob: return "BLOB";
    default: return {};
  }
}

// Compares whole strings, not the visible first lines: "a\nb" and "a\nc" both show "a" yet count
// as different. For the other kinds and styles the answer is false, even for equal values.
bool TcxCustomBlobEditProperties::SameDisplayValue(const Variant& V1, const Variant& V2) {
  return ResolveAutoKind() == bekMemo && FBlobPaintStyle == bpsText && VarIsStr(V1) && VarIsStr(V2) &&
         V1.AsString() == V2.AsString();
}

// Starts from the configured class and falls back to a bitmap only for pasting, so the class may
// be null otherwise. The event is called last with the class chosen so far.
TClass TcxCustomBlobEditProperties::GetGraphicClass(TObject* AItem, Integer ARecordIndex, bool APastingFromClipboard) {
  TClass result = FPictureGraphicClass;
  if (!result && APastingFromClipboard) result = TBitmap::StaticClass();
  if (OnGetGraphicClass) OnGetGraphicClass(AItem, ARecordIndex, APastingFromClipboard, result);
  return result;
}

// ---------------------------------------------------------------------------
// View data and view info

void TcxBlobEditViewData::GetValueDisplayText(const Variant& AEditValue, String& AText) {
  AText = static_cast<TcxCustomBlobEditProperties*>(Properties)->GetBoxText(AEditValue);
}

void TcxBlobEditViewData::GetFixedPartSize(TcxCanvas* ACanvas, bool AIsInplace,
                                           const TcxEditSizeProperties& ASizeProperties,
                                           TcxCustomEditViewInfo* AViewInfo, TSize& AMinContentSize,
                                           TSize& AFixedSize) {
  TcxCustomDropDownEditViewData::GetFixedPartSize(ACanvas, AIsInplace, ASizeProperties, AViewInfo, AMinContentSize,
                                                  AFixedSize);
  // Reserves room for the icon, 18 pixels wide, in the fixed part of the size, since in this style
  // there is no text that would make the box wide enough.
  if (static_cast<TcxCustomBlobEditProperties*>(Properties)->BlobPaintStyle() == bpsIcon)
    AFixedSize.cx += cxBlobEditIcons()->Width();
}

void TcxBlobEditViewData::Calculate(TcxCanvas* ACanvas, const TRect& ABounds, TPoint P, Integer AButton,
                                    TShiftState Shift, TcxCustomEditViewInfo* AViewInfo, bool AIsMouseEvent) {
  TcxCustomDropDownEditViewData::Calculate(ACanvas, ABounds, P, AButton, Shift, AViewInfo, AIsMouseEvent);
  auto* vi = dynamic_cast<TcxBlobEditViewInfo*>(AViewInfo);
  if (!vi) return;
  TImageList* icons = cxBlobEditIcons();
  const TRect& c = vi->ClientRect;
  // Centres the icon in the client area: with a left edge of 2 and a width of 100 it starts at 2 +
  // (100 - 18) / 2 = 43. In a box 10 wide the offset is (10 - 18) / 2 = -4, so the icon sticks out
  // on both sides, which is why PaintContent clips it.
  Integer left = c.Left + (c.Width() - icons->Width()) / 2, top = c.Top + (c.Height() - icons->Height()) / 2;
  vi->IconRect = TRect(left, top, left + icons->Width(), top + icons->Height());
}

void TcxBlobEditViewData::PrepareViewInfoForPaint(TcxCanvas* ACanvas, const Variant& AEditValue,
                                                  TcxCustomEditViewInfo* AViewInfo) {
  auto* p = static_cast<TcxCustomBlobEditProperties*>(Properties);
  auto* vi = dynamic_cast<TcxBlobEditViewInfo*>(AViewInfo);
  if (!vi) return;
  // Icon and text exclude each other. When there is an icon the text is cleared, so no text of an
  // earlier value is left over in a reused view info; otherwise the base class prepares the text.
  vi->IconIndex = p->GetIconIndex(AEditValue);
  if (vi->IconIndex >= 0) {
    vi->Text.clear();
  } else {
    TcxCustomDropDownEditViewData::PrepareViewInfoForPaint(ACanvas, AEditValue, AViewInfo);
  }
}

void TcxBlobEditViewData::CalculateTextLayout(TcxCanvas*, TcxCustomTextEditViewInfo* AViewInfo) {
  // One line, centred vertically; cut with an ellipsis in a window of its
  // own or where the host asks for it.
  Cardinal flags = CXTO_SINGLELINE | CXTO_CENTER_VERTICALLY;
  if (!IsInplace || (AViewInfo->PaintOptions & 8)) flags |= CXTO_END_ELLIPSIS;
  AViewInfo->DrawTextFlags = flags;
}

void TcxBlobEditViewInfo::AssignFrom(TcxContainerViewInfo* Source) {
  TcxCustomTextEditViewInfo::AssignFrom(Source);
  if (auto* s = dynamic_cast<TcxBlobEditViewInfo*>(Source)) {
    IconRect = s->IconRect;
    IconIndex = s->IconIndex;
  }
}

void TcxBlobEditViewInfo::MoveBy(Integer DX, Integer DY) {
  TcxCustomTextEditViewInfo::MoveBy(DX, DY);
  // The icon rectangle is in the same coordinates as the client rectangle. If it did not move
  // along, the icon would be painted at the old place.
  OffsetRect(IconRect, DX, DY);
}

void TcxBlobEditViewInfo::PaintContent(TcxCanvas* ACanvas) {
  if (!::RectVisible(ACanvas->Handle(), Bounds.AsRECT())) return;
  if (IconIndex < 0 && !Text.empty()) {
    // For text the background comes first and the text goes on top with a clear brush, so that
    // glyph cells do not wipe it out. The brush is set back to solid afterwards because the canvas
    // is used for further drawing.
    cxDrawEditBackgroundAndButtons(ACanvas, this, !Transparent, BackgroundKind());
    TCanvas* c = ACanvas->Canvas();
    if (Font) c->Font()->Assign(Font);
    c->Font()->SetColor(TextColor);
    c->Brush()->SetStyle(bsClear);
    TRect r = TextRect;
    cxLayoutAndDrawCanvasText(c, Text, r, DrawTextFlags, 0, 0, clNone, clNone, 0);
    c->Brush()->SetStyle(bsSolid);
  } else {
    if (IconIndex >= 0) {
      TImageList* icons = cxBlobEditIcons();
      TRect clip;
      IntersectRect(clip, IconRect, ClientRect);
      // For an icon the order is reversed: the icon area is filled and drawn first, then cut out
      // of the clip region, and the background is painted around it. No pixel is painted twice
      // that way, which avoids flicker. The exclusion has to come after PopClipRegion, or
      // restoring the old region would undo it.
      ACanvas->PushClipRegion();
      ACanvas->IntersectClip(clip);
      if (!Transparent) cxFillSolidRect(ACanvas, clip, BackgroundColor);
      icons->Draw(ACanvas->Canvas(), IconRect.Left, IconRect.Top, IconIndex, Enabled);
      ACanvas->PopClipRegion();
      ACanvas->ExcludeFromClip(clip);
    }
    cxDrawEditBackgroundAndButtons(ACanvas, this, !Transparent, BackgroundKind());
  }
  // The focus frame belongs to a stand-alone editor with its popup closed; in place, the box draws
  // none.
  if (Focused && !IsInplace && !HasPopupWindow) {
    TRect f = ClientRect;
    InflateRect(f, -1, -1);
    ACanvas->DrawFocusRect(f);
  }
}

// ---------------------------------------------------------------------------
// Popup controls

TcxPopupMemo::TcxPopupMemo(TcxCustomBlobEdit* ABlobEdit) : TcxMemo(nullptr), FBlobEdit(ABlobEdit) {}

// F4 and Alt with an arrow close the popup and save according to AlwaysSaveData, Escape discards,
// and Enter saves when Ctrl is held or the memo does not want returns. A handled key is set to 0,
// which keeps it from the memo and leads to the message clean-up below.
void TcxPopupMemo::KeyDown(Word& Key, TShiftState Shift) {
  bool alt = Shift.Contains(ssAlt), ctrl = Shift.Contains(ssCtrl);
  TcxCustomBlobEditProperties* p = FBlobEdit->ActiveProperties();
  if ((Key == VK_F4 && !alt) || (alt && (Key == VK_UP || Key == VK_DOWN))) {
    FBlobEdit->CloseFromPopup(p->AlwaysSaveData());
    Key = 0;
  } else if (Key == VK_ESCAPE) {
    FBlobEdit->CloseFromPopup(false);
    Key = 0;
  } else if (Key == VK_RETURN && (ctrl || !p->MemoWantReturns())) {
    FBlobEdit->CloseFromPopup(true);
    Key = 0;
  }
  if (Key != 0) {
    TcxMemo::KeyDown(Key, Shift);
    return;
  }
  // The key that closed the popup types nothing into the memo (a quit
  // request met on the way is posted again).
  MSG m;
  // The character message for a key such as Enter or Escape is queued before the key-down handler
  // runs, so it has to be removed here. PeekMessage hands out WM_QUIT whatever the filter range;
  // without the check the loop would swallow the request to end the program.
  if (InnerTextEdit() && InnerTextEdit()->HandleAllocated())
    while (PeekMessageW(&m, InnerTextEdit()->Handle(), WM_CHAR, WM_CHAR, PM_REMOVE))
      if (m.message == WM_QUIT) {
        PostQuitMessage(Integer(m.wParam));
        break;
      }
}

TcxPopupImage::TcxPopupImage(TcxCustomBlobEdit* ABlobEdit) : TcxImage(nullptr), FBlobEdit(ABlobEdit) {}

// Same closing keys as the memo, but Enter saves without Ctrl because a picture has no line breaks
// to type. Keys that are not handled go on to the image control.
void TcxPopupImage::KeyDown(Word& Key, TShiftState Shift) {
  bool alt = Shift.Contains(ssAlt);
  if ((Key == VK_F4 && !alt) || (alt && (Key == VK_UP || Key == VK_DOWN))) {
    FBlobEdit->CloseFromPopup(FBlobEdit->ActiveProperties()->AlwaysSaveData());
    Key = 0;
  } else if (Key == VK_ESCAPE) {
    FBlobEdit->CloseFromPopup(false);
    Key = 0;
  } else if (Key == VK_RETURN) {
    FBlobEdit->CloseFromPopup(true);
    Key = 0;
  }
  if (Key != 0) TcxImage::KeyDown(Key, Shift);
}

// With MemoAutoReplace on, a character typed to open the popup replaces the whole memo text.
// Without a memo, with a read-only memo or with the option off, the base class forwards the
// character in the usual way.
void TcxBlobEditPopupWindow::ForwardChar(char32_t Ch) {
  auto* blob = dynamic_cast<TcxCustomBlobEdit*>(Edit());
  auto* memo = blob ? dynamic_cast<TcxPopupMemo*>(blob->PopupContent()) : nullptr;
  if (!memo || memo->ActiveProperties()->ReadOnly() || !blob->ActiveProperties()->MemoAutoReplace()) {
    TcxPopupEditPopupWindow::ForwardChar(Ch);
    return;
  }
  // The typed character starts the text afresh.
  memo->SetText(Utf8Encode(Ch));
  // The caret goes behind the new character so that typing continues after it. The modified flag
  // is set by hand because SavePopupData ignores a control that is not modified, and the replaced
  // text would be lost on closing.
  memo->SetSelStart(1);
  memo->SetSelLength(0);
  memo->SetEditChanged(true);
  memo->SetModified(true);
}

// ---------------------------------------------------------------------------
// The editor

TcxCustomBlobEdit::TcxCustomBlobEdit(TComponent* AOwner, bool AIsInplace, const TcxEditPropertiesFactory& AProperties)
    : TcxCustomPopupEdit(AOwner, AIsInplace,
                         AProperties ? AProperties : [](TPersistent* O) -> TcxCustomEditProperties* {
                           return new TcxCustomBlobEditProperties(O);
                         }) {
  // Starting the unit here makes an editor created in code work without a separate startup call;
  // repeated calls do no further work.
  cxBlobEditUnitStartup();
  SetControlStyle(ControlStyle() - csSetCaption);
  SetTabStop(true);
  // The box shows its value itself (an icon or a word), not in the edit window.
  if (InnerTextEdit()) InnerTextEdit()->SetVisible(false);
}

TcxCustomBlobEdit::~TcxCustomBlobEdit() { DestroyPopupControls(); }

// Detaches the control from the properties before freeing it, so they do not keep a dangling
// pointer. The comparison matters because the active properties may by now name a different popup
// control, which has to stay. May be called repeatedly and with nothing created.
void TcxCustomBlobEdit::DestroyPopupControls() {
  if (ActiveProperties()->PopupControl() == FPopupControl.get()) ActiveProperties()->SetPopupControl(nullptr);
  FOKButton.reset();
  FCancelButton.reset();
  FPopupControl.reset();
}

void TcxCustomBlobEdit::PopupControlEditing(TObject*, bool& CanEdit) { CanEdit = CanModify(); }

// Builds or refreshes the buttons for the coming popup; existing ones are reused and only set up
// again. CreatePopupControls calls it last, since it needs the popup window as parent and looks at
// the modified state of the popup control.
void TcxCustomBlobEdit::CreatePopupButtons() {
  TcxCustomBlobEditProperties* p = ActiveProperties();
  TcxCustomEditPopupWindow* w = PopupWindow();
  // Without a way to change the value the only button closes the popup.
  const bool canChange = !p->ReadOnly() && DataBinding()->HasData();
  const String cancelCaption = cxLoadResourceText(canChange ? cxSBlobButtonCancel : cxSBlobButtonClose);
  const String okCaption = cxLoadResourceText(cxSBlobButtonOK);
  TFont* font = Style()->GetVisibleTextFont();
  TCanvas* c = cxSharedScreenCanvas()->Canvas();
  c->Font()->Assign(font);
  // Both buttons share the width of the longer caption plus two zeros as padding. The height
  // scales with the font at 20 to 13: a text height of 13 gives 20, and 16 gives 25 after MulDiv
  // rounds 24.6.
  FButtonWidth = std::max(c->TextWidth(okCaption + "00"), c->TextWidth(cancelCaption + "00"));
  FButtonHeight = MulDiv(c->TextHeight("Wg"), 20, 13);
  auto setUp = [&](std::unique_ptr<TcxButton>& AButton, const String& ACaption, TModalResult AResult) {
    if (!AButton) AButton = std::make_unique<TcxButton>(nullptr);
    AButton->SetUseSystemPaint(false);
    AButton->Font()->Assign(font);
    AButton->LookAndFeel()->SetMaster(PopupControlsLookAndFeel());
    AButton->SetCaption(ACaption);
    AButton->SetModalResult(AResult);
    AButton->SetBounds(0, 0, FButtonWidth, FButtonHeight);
    AButton->SetParent(w);
  };
  setUp(FCancelButton, cancelCaption, mrCancel);
  FCancelButton->SetCancel(true);
  if (canChange) {
    setUp(FOKButton, okCaption, mrOk);
    auto* edit = dynamic_cast<TcxCustomEdit*>(FPopupControl.get());
    // CreatePopupControls clears the modified flag after loading the value, so OK starts out
    // disabled. The OnChange handler attached there enables it.
    FOKButton->SetEnabled(edit && edit->Modified());
    FOKButton->SetDefault(false);
  } else {
    FOKButton.reset();
  }
  const Integer h = FButtonHeight;
  w->SetMinSysPanelHeight(h + h / 3);
  // Wide enough for the buttons with their gaps and a scroll bar. With a height of 20, a button
  // width of 60 and a scroll bar of 17 this is 17 + (6 + 60) * 2 + 10 = 159, or 93 with one
  // button. It replaces the previous PopupMinWidth, which GetPopupContentSize uses as the lower
  // limit.
  p->SetPopupMinWidth(GetSystemMetrics(SM_CXVSCROLL) + (h / 3 + FButtonWidth) * (FOKButton ? 2 : 1) + h / 2);
}

void TcxCustomBlobEdit::PreparePopup() {
  // The popup's own close button is switched off before the base class prepares the window,
  // because the Cancel or Close button takes its place.
  if (FCancelButton) Style()->SetPopupCloseButton(false);
  TcxCustomPopupEdit::PreparePopup();
  if (!FCancelButton) return;
  // The buttons sit at the panel's far end, clear of the size grip, centred
  // in the panel and nudged toward its outer edge; they follow that corner
  // when the user resizes the popup.
  TcxCustomEditPopupWindowViewInfo* vi = PopupWindow()->ViewInfo();
  TRect panel = vi->SysPanelBounds;
  if (vi->IsGripAtBottom())
    panel.Top = panel.Bottom - vi->SysPanelHeight;
  else
    panel.Bottom = panel.Top + vi->SysPanelHeight;
  const Integer h = FButtonHeight;
  // With a button height of 20 and a panel ending at 200 the right edge is 200 - 3 = 197; a grip
  // corner starting at 184 pulls it in to 181. Cancel ends at that edge, and OK sits one button
  // width and a gap of 20 / 3 = 6 to its left.
  Integer right = panel.Right - h / 6;
  if (vi->IsGripAtRight() && !vi->SizeGripRect.IsEmpty()) right = std::min<Integer>(right, vi->SizeGripCornerRect.Left - h / 6);
  // In a panel 26 high a button 20 high gets (26 - 20) / 2 = 3 above it, then 2 more when the grip
  // is at the bottom or 2 less when it is at the top.
  Integer top = panel.Top + (panel.Height() - h) / 2 + (vi->IsGripAtBottom() ? 2 : -2);
  TAnchors anchors = TAnchors{akRight} + (vi->IsGripAtBottom() ? akBottom : akTop);
  FCancelButton->SetAnchors(anchors);
  FCancelButton->SetBounds(right - FButtonWidth, top, FButtonWidth, h);
  FCancelButton->SetVisible(true);
  if (FOKButton) {
    FOKButton->SetAnchors(anchors);
    FOKButton->SetBounds(right - FButtonWidth - h / 3 - FButtonWidth, top, FButtonWidth, h);
    FOKButton->SetVisible(true);
  }
}

// Makes the memo or image for the resolved kind and loads it with the current value and settings.
// The control is kept between openings, so its settings are applied anew here and not just at
// creation. OLE, BLOB and a kind not yet resolved have no control of their own.
void TcxCustomBlobEdit::CreatePopupControls() {
  TcxCustomBlobEditProperties* p = ActiveProperties();
  TcxBlobEditKind kind = p->ResolveAutoKind();
  TClass wanted = kind == bekMemo ? TcxPopupMemo::StaticClass() : kind == bekPict ? TcxPopupImage::StaticClass() : nullptr;
  // A control left from another kind is dropped together with its buttons, for example the memo
  // after the kind changed to picture.
  if (FPopupControl && (!wanted || FPopupControl->ClassType() != wanted)) DestroyPopupControls();
  if (!wanted) return;
  bool readOnly = !CanModify();
  if (kind == bekMemo) {
    auto* memo = dynamic_cast<TcxPopupMemo*>(FPopupControl.get());
    if (!memo) FPopupControl.reset(memo = new TcxPopupMemo(this));
    memo->Properties()->SetCharCase(p->MemoCharCase());
    memo->Properties()->SetOEMConvert(p->MemoOEMConvert());
    memo->Properties()->SetImeMode(p->ImeMode());
    memo->Properties()->SetImeName(p->ImeName());
    memo->Style()->SetBorderStyle(cbsNone);
    memo->Properties()->SetReadOnly(readOnly);
    memo->Properties()->SetMaxLength(p->MemoMaxLength());
    memo->Properties()->SetScrollBars(p->MemoScrollBars());
    memo->Properties()->SetWantReturns(p->MemoWantReturns());
    memo->Properties()->SetWantTabs(p->MemoWantTabs());
    memo->Properties()->SetWordWrap(p->MemoWordWrap());
    p->SetPopupAutoSize(false);
    memo->SetEditValue(EditValue());
    // Loading the value is not an edit. Clearing the flag after it makes sure that closing without
    // typing writes nothing back.
    memo->SetModified(false);
    memo->Style()->Font()->Assign(Style()->GetVisibleTextFont());
    memo->Style()->SetColor(Style()->Color());
  } else {
    auto* image = dynamic_cast<TcxPopupImage*>(FPopupControl.get());
    if (!image) {
      FPopupControl.reset(image = new TcxPopupImage(this));
      // A picture the image's own dialogs accept is saved first, unless the
      // popup is open (closing it saves).
      image->Properties()->OnClosePopup = [this](TObject*, Integer AReason) {
        if (HasPopupWindow()) return;
        if (TcxPopupCloseReason(AReason) == pcrAccept) SavePopupData();
        NotifyClosePopup(AReason);
      };
    }
    image->Style()->SetBorderStyle(cbsNone);
    image->Properties()->SetReadOnly(readOnly);
    image->Properties()->SetShowFocusRect(false);
    image->Properties()->SetStretch(true);
    image->Properties()->SetCustomFilter(p->PictureFilter());
    image->Properties()->SetGraphicTransparency(p->PictureTransparency());
    image->Properties()->SetGraphicClass(p->PictureGraphicClass());
    TcxPopupMenuItems items = image->Properties()->PopupMenuLayout()->MenuItems();
    if (!p->ShowPicturePopup())
      items = {};
    else if (!p->ShowExPopupItems())
      items = items - TcxPopupMenuItems{pmiLoad, pmiSave};
    image->Properties()->PopupMenuLayout()->SetMenuItems(items);
    // Passes -1 as the record index and false for pasting, so the bitmap fallback does not apply
    // and an OnGetGraphicClass handler still has its say.
    cxLoadPicture(image->Picture(), p->GetGraphicClass(this, -1, false), EditValue());
    image->SetModified(false);
    p->SetPopupAutoSize(p->PictureAutoSize());
  }
  auto* edit = static_cast<TcxCustomEdit*>(FPopupControl.get());
  // OnEditing doubles as the mark that the handlers are already attached, so a reused control is
  // not wired twice. A new control has none and gets them. Capturing this is fine as the editor
  // owns the control.
  if (!edit->OnEditing) {
    edit->OnEditing = [this](TObject* Sender, bool& CanEdit) { PopupControlEditing(Sender, CanEdit); };
    // A change in the popup makes OK the button Enter presses.
    edit->GetEffectiveProperties()->OnChange = [this](TObject*) {
      if (!FOKButton) return;
      FOKButton->SetEnabled(true);
      FOKButton->SetDefault(true);
    };
  }
  edit->Style()->LookAndFeel()->SetMaster(PopupControlsLookAndFeel());
  p->SetPopupControl(FPopupControl.get());
  p->SetPopupSysPanelStyle(true);
  FPopupControl->SetParent(PopupWindow());
  CreatePopupButtons();
}

// The flags of the previous closing are cleared first; a leftover save request would otherwise
// make the next Escape or click elsewhere count as accepted. The controls are made before the base
// class runs, so it finds PopupControl already set.
void TcxCustomBlobEdit::InitializePopup() {
  FSaveRequested = FCancelRequested = false;
  CreatePopupControls();
  TcxCustomPopupEdit::InitializePopup();
}

void TcxCustomBlobEdit::GetPopupContentSize(TSize& ASize) {
  TcxCustomBlobEditProperties* p = ActiveProperties();
  if (p->ResolveAutoKind() == bekPict && p->PictureAutoSize())
    if (auto* image = dynamic_cast<TcxPopupImage*>(FPopupControl.get())) {
      // An auto-sized picture gets its own size plus 4 pixels each way, so 200 by 100 gives 204 by
      // 104. Other popups use the configured size, raised to the minimum where it is smaller.
      ASize = TSize(image->Picture()->Width() + 4, image->Picture()->Height() + 4);
      return;
    }
  if (FPopupControl) {
    ASize = TSize(std::max<Integer>(p->PopupWidth(), p->PopupMinWidth()), std::max<Integer>(p->PopupHeight(), p->PopupMinHeight()));
    return;
  }
  TcxCustomPopupEdit::GetPopupContentSize(ASize);
}

// Sets exactly one of the two flags before closing, because SavePopupData reads them to learn how
// the popup was left.
void TcxCustomBlobEdit::CloseFromPopup(bool ASave) {
  FSaveRequested = ASave;
  FCancelRequested = !ASave;
  ClosePopup(ASave ? pcrAccept : pcrCancel);
}

// Copies the popup's content into the edit value. Nothing happens when there is no control, when
// it was not modified, when the closing does not allow saving, or when RequestEditing refuses; the
// old value then stays.
void TcxCustomBlobEdit::SavePopupData() {
  auto* edit = dynamic_cast<TcxCustomEdit*>(FPopupControl.get());
  if (!edit || !edit->Modified()) return;
  TcxPopupCloseReason reason = CloseUpReason();
  // An explicit accept wins over a cancel. When neither is given, as after leaving the popup in
  // some other way, AlwaysSaveData decides: true saves the change, false drops it.
  bool accepted = FSaveRequested || reason == pcrAccept;
  bool cancelled = FCancelRequested || reason == pcrCancel;
  if (!(accepted || (!cancelled && ActiveProperties()->AlwaysSaveData()))) return;
  if (!RequestEditing()) return;
  Variant v;
  if (auto* memo = dynamic_cast<TcxPopupMemo*>(edit))
    v = Variant(memo->Text());
  else
    edit->GetEditValue(v);
  // The qualified call goes straight to TcxCustomEdit, past overrides in the classes between, so
  // the value is stored without their extra handling.
  TcxCustomEdit::InternalSetEditValue(v, false);
  SetEditChanged(true);
  if (auto* image = dynamic_cast<TcxPopupImage*>(edit)) {
    // The OnAssignPicture handlers run with value setting held, first the one on the editor's own
    // properties, then the one on the repository item's. The hold is released on the exception
    // path as well, or the editor would stay blocked.
    HoldEditValueSetting(true);
    try {
      if (Properties()->OnAssignPicture) Properties()->OnAssignPicture(this, image->Picture());
      if (auto* item = RepositoryItem())
        if (auto* p = dynamic_cast<TcxCustomBlobEditProperties*>(item->Properties()); p && p->OnAssignPicture)
          p->OnAssignPicture(this, image->Picture());
    } catch (...) {
      HoldEditValueSetting(false);
      throw;
    }
    HoldEditValueSetting(false);
    // As the image editor's validation: ask for editing without losing the
    // modified state.
    PushModifiedState();
    SetModified(false);
    RequestEditing();
    PopModifiedState();
  }
  NotifyChange();
  // The conditions run from left to right, so the input is validated only when posting is wanted
  // and there is a value to post.
  if (ActiveProperties()->ImmediatePost() && DataBinding()->HasValueToPost() && ValidateInput(false)) PostValue(false);
}

// Saving and the base handling share one hold on change events, released also when either throws.
// The box is repainted at the end since its icon or text may now differ.
void TcxCustomBlobEdit::HandlePopupClosed() {
  HoldChangeEvents(true);
  try {
    SavePopupData();
    TcxCustomPopupEdit::HandlePopupClosed();
  } catch (...) {
    HoldChangeEvents(false);
    throw;
  }
  HoldChangeEvents(false);
  UpdateStateFromCursor();
  Invalidate();
}

// An open popup follows the settings and the look that change meanwhile.
void TcxCustomBlobEdit::PropertiesChanged(TObject* Sender) {
  TcxCustomPopupEdit::PropertiesChanged(Sender);
  if (HandleAllocated()) UpdateStateFromCursor();
  // A closed popup needs no update here, because CreatePopupControls applies the current settings
  // at the next opening.
  if (!HasPopupWindow()) return;
  TcxCustomBlobEditProperties* p = ActiveProperties();
  if (auto* image = dynamic_cast<TcxPopupImage*>(FPopupControl.get()))
    image->Properties()->SetGraphicClass(p->PictureGraphicClass());
  if (TcxPopupMemo* memo = OpenPopupMemo()) {
    memo->Properties()->SetImeMode(p->ImeMode());
    memo->Properties()->SetImeName(p->ImeName());
  }
}

void TcxCustomBlobEdit::ContainerStyleChanged(TObject* Sender) {
  TcxCustomPopupEdit::ContainerStyleChanged(Sender);
  if (!HasPopupWindow() || IsDestroying()) return;
  TFont* font = Style()->GetVisibleTextFont();
  if (TcxPopupMemo* memo = OpenPopupMemo()) {
    memo->Style()->Font()->Assign(font);
    memo->Style()->SetColor(Style()->Color());
  }
  // Either button may be missing: OK does not exist when the value cannot be changed, and both are
  // absent for kinds without a popup control.
  for (TcxButton* b : {FCancelButton.get(), FOKButton.get()})
    if (b) b->Font()->Assign(font);
}

// While the popup is open its unsaved content counts as the current value; otherwise the stored
// value does. An open memo reports a string even if the stored value is null.
void TcxCustomBlobEdit::GetCurrentValue(Variant& AValue) {
  if (HasPopupWindow() && FPopupControl) {
    if (auto* memo = dynamic_cast<TcxPopupMemo*>(FPopupControl.get())) {
      AValue = Variant(memo->Text());
      return;
    }
    if (auto* image = dynamic_cast<TcxPopupImage*>(FPopupControl.get())) {
      image->GetEditValue(AValue);
      return;
    }
  }
  AValue = EditValue();
}

TcxPopupMemo* TcxCustomBlobEdit::OpenPopupMemo() {
  return HasPopupWindow() ? dynamic_cast<TcxPopupMemo*>(FPopupControl.get()) : nullptr;
}

// At design time the value of any kind is shown as text. At run time only a memo has text, taken
// from the open popup if there is one, so unsaved typing is included; a value that is not a string
// gives an empty result.
String TcxCustomBlobEdit::Text() {
  const Variant& v = EditValue();
  if (ComponentState().Contains(csDesigning)) return VarToStrDef(v, "");
  if (ActiveProperties()->ResolveAutoKind() != bekMemo) return {};
  if (TcxPopupMemo* memo = OpenPopupMemo()) return memo->Text();
  return VarIsStr(v) ? v.AsString() : String();
}

// With the popup open the text goes into the memo and the stored value stays as it was until it is
// synchronized or saved. With the popup closed the value is set at once. At run time the call does
// nothing for kinds other than memo.
void TcxCustomBlobEdit::SetText(const String& Value) {
  if (!ComponentState().Contains(csDesigning) && ActiveProperties()->ResolveAutoKind() != bekMemo) return;
  if (TcxPopupMemo* memo = OpenPopupMemo())
    memo->SetText(Value);
  else
    SetEditValue(Variant(Value));
}

void TcxCustomBlobEdit::SetDisplayValueFromData(const Variant&) {
  // The box paints its value itself; the hidden edit window stays empty.
  TcxCustomPopupEdit::SetDisplayValueFromData(Variant(String()));
}

void TcxCustomBlobEdit::SetDisplayValueLocked(const Variant& AValue) {
  TcxCustomPopupEdit::SetDisplayValueLocked(AValue);
  if (ActiveProperties()->ResolveAutoKind() == bekMemo)
    if (TcxPopupMemo* memo = OpenPopupMemo()) memo->SetText(VarToStrDef(AValue, ""));
}

// The value follows the text only where there is text to follow: an open
// popup memo. Any other kind keeps its value as it is.
void TcxCustomBlobEdit::SynchronizeEditValue() {
  if (ActiveProperties()->ResolveAutoKind() != bekMemo || !FPopupControl) return;
  TcxPopupMemo* memo = OpenPopupMemo();
  if (!memo) return;
  Variant v(memo->Text());
  // Equal values end here, so listeners are not told of a change that did not happen. Below, the
  // value is stored before the notification, so handlers that read it see the new one.
  if (cxVarSameTypeAndValue(EditValue(), v)) return;
  StoreEditValue(v);
  NotifyEditValueChanged();
}

// As with SetText, an open memo takes the text; with the popup closed the base class handles it.
// Kinds without text ignore the call.
void TcxCustomBlobEdit::ChangeText(const String& AText) {
  if (ActiveProperties()->ResolveAutoKind() != bekMemo) return;
  if (TcxPopupMemo* memo = OpenPopupMemo()) {
    memo->SetText(AText);
    return;
  }
  TcxCustomPopupEdit::ChangeText(AText);
}

void TcxCustomBlobEdit::UpdateDrawValue() {
  PrepareEditText();
  UpdateStateFromCursor();
}

// The box's icon or text follows the value (the hidden edit window shows
// nothing).
void TcxCustomBlobEdit::PrepareEditText() {
  if (InnerEditNotReady()) return;
  // Temporary view data recomputes icon and text into the editor's lasting view info. That works
  // before the window exists, while hit testing and repainting below need its handle. The repaint
  // skips erasing because PaintContent draws the background itself.
  std::unique_ptr<TcxCustomEditViewData> vd(CreateViewData());
  vd->PrepareViewInfoForPaint(cxCanvas(), EditValue(), GetViewInfo());
  if (!HandleAllocated()) return;
  RecalcViewInfoAtCursor();
  ::InvalidateRect(Handle(), nullptr, FALSE);
}

TcxBlobEdit::TcxBlobEdit(TComponent* AOwner, bool AIsInplace)
    : TcxCustomBlobEdit(AOwner, AIsInplace, [](TPersistent* O) -> TcxCustomEditProperties* {
        return new TcxBlobEditProperties(O);
      }) {}

// ---------------------------------------------------------------------------
// Streaming

TOVANI_PUBLISHED(TcxBlobEditProperties) {
  using P = TcxBlobEditProperties;
  // The defaults in this section decide what is left out of the stream; they assign nothing. Each
  // one has to match the value a new properties object starts with, or a setting would change
  // between saving and loading.
  Property("AlwaysSaveData", &P::AlwaysSaveData, &P::SetAlwaysSaveData).Default(true);
  Property("BlobEditKind", &P::BlobEditKind, &P::SetBlobEditKind).Default(bekAuto);
  Property("BlobPaintStyle", &P::BlobPaintStyle, &P::SetBlobPaintStyle).Default(bpsIcon);
  Property("MemoAutoReplace", &P::MemoAutoReplace, &P::SetMemoAutoReplace).Default(false);
  Property("MemoCharCase", &P::MemoCharCase, &P::SetMemoCharCase).Default(ecNormal);
  Property("MemoMaxLength", &P::MemoMaxLength, &P::SetMemoMaxLength).Default(0);
  Property("MemoOEMConvert", &P::MemoOEMConvert, &P::SetMemoOEMConvert).Default(false);
  Property("MemoScrollBars", &P::MemoScrollBars, &P::SetMemoScrollBars).Default(ssNone);
  Property("MemoWantReturns", &P::MemoWantReturns, &P::SetMemoWantReturns).Default(true);
  Property("MemoWantTabs", &P::MemoWantTabs, &P::SetMemoWantTabs).Default(true);
  Property("MemoWordWrap", &P::MemoWordWrap, &P::SetMemoWordWrap).Default(true);
  Property("PictureAutoSize", &P::PictureAutoSize, &P::SetPictureAutoSize).Default(true);
  Property("PictureFilter", &P::PictureFilter, &P::SetPictureFilter);
  Property<String>(
      "PictureGraphicClassName", [](P* p) { return p->PictureGraphicClassName(); },
      [](P* p, const String& v) { p->SetPictureGraphicClassName(v); })
      .Stored([](TObject* o) {
        // The name is stored only when a class is set and differs from the default. The case of no
        // class is covered by the extra flag in DefineProperties.
        auto* p = static_cast<P*>(o);
        return p->PictureGraphicClass() && p->PictureGraphicClass() != p->GetDefaultGraphicClass();
      });
  Property("PictureTransparency", &P::PictureTransparency, &P::SetPictureTransparency).Default(gtDefault);
  Property("ShowExPopupItems", &P::ShowExPopupItems, &P::SetShowExPopupItems).Default(true);
  Property("ShowPicturePopup", &P::ShowPicturePopup, &P::SetShowPicturePopup).Default(true);
  // The BLOB editor's own defaults of the popup editor's settings.
  Property<bool>(
      "ImmediatePopup", [](P* p) { return p->ImmediatePopup(); }, [](P* p, bool v) { p->SetImmediatePopup(v); })
      .Default(true);
  Property<Integer>(
      "PopupMinHeight", [](P* p) { return p->PopupMinHeight(); }, [](P* p, Integer v) { p->SetPopupMinHeight(v); })
      .Default(140);
  Property<Integer>(
      "PopupMinWidth", [](P* p) { return p->PopupMinWidth(); }, [](P* p, Integer v) { p->SetPopupMinWidth(v); })
      .Default(160);
}

TOVANI_PUBLISHED(TcxBlobEdit) {
  Property("BeepOnEnter", &TcxCustomTextEdit::BeepOnEnter, &TcxCustomTextEdit::SetBeepOnEnter).Default(true);
  using C = TcxBlobEdit;
  // Writing this property copies the settings into the editor's own object, so the caller keeps
  // ownership of the one passed in.
  Property<TcxBlobEditProperties*>(
      "Properties", [](C* c) { return c->Properties(); }, [](C* c, TcxBlobEditProperties* v) { c->Properties()->Assign(v); });
  Property<TcxEditStyle*>("Style", [](C* c) { return c->Style(); }, [](C* c, TcxEditStyle* v) { c->SetStyle(v); });
}
