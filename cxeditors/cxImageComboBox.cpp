// The image combo box.
#include "cxImageComboBox.h"

#include <windows.h>

#include <algorithm>

#include "SysUtils.h"
#include "Utf8.h"
#include "cxClasses.h"
#include "cxEditPaintUtils.h"
#include "cxFilterControlUtils.h"
#include "VclUtils.h"
#include "cxVariants.h"

// Implements a combo box whose items pair a value with a description and an image index. The
// properties own the items and report their changes, along with those of the image lists, as
// property changes. The edit value leads: a lookup finds the item with that value and makes its
// index the current key, and the selected item gives the value back, so the text never decides it.
// The drop-down list measures and draws rows from the same items. View data turns the selected
// item, or a bare value when painting without an editor, into text, an image index and rectangles,
// which the view info then paints. The properties constructor registers the editor and its filter
// helper.
TOVANI_IMPLEMENT_ENUM_INFO(TcxImageAlign, "iaLeft", "iaRight")
TOVANI_IMPLEMENT_CLASS_FACTORY(TcxImageComboBoxItem, TCollectionItem)
TOVANI_IMPLEMENT_CLASS(TcxImageComboBoxItems, TOwnedCollection)
TOVANI_IMPLEMENT_CLASS(TcxCustomImageComboBoxProperties, TcxCustomComboBoxProperties)
TOVANI_IMPLEMENT_CLASS_FACTORY(TcxImageComboBoxProperties, TcxCustomImageComboBoxProperties)
TOVANI_IMPLEMENT_CLASS(TcxImageComboBoxViewInfo, TcxCustomComboBoxViewInfo)
TOVANI_IMPLEMENT_CLASS(TcxImageComboBoxViewData, TcxCustomComboBoxViewData)
TOVANI_IMPLEMENT_CLASS(TcxCustomImageComboBox, TcxCustomComboBox)
TOVANI_IMPLEMENT_CLASS_FACTORY(TcxImageComboBox, TcxCustomImageComboBox)

namespace {
const TcxResourceString cxSEditImageComboBoxDescription{
    "ImageComboBox|Represents an editor displaying the list of images and text strings within the dropdown window"};

// The list draws each item's image in a column beside its description;
// with MultiLineText the descriptions wrap and each row is as tall as its
// wrapped text.
class TcxImageComboBoxListBox : public TcxComboBoxListBox {
 public:
  using TcxComboBoxListBox::TcxComboBoxListBox;
  // Null when the list serves some other kind of combo box, so the methods below test it and then
  // use the inherited behaviour or do nothing.
  TcxCustomImageComboBox* Combo() const { return dynamic_cast<TcxCustomImageComboBox*>(ComboBox()); }
  // The client width items are measured at (0: the text does not wrap).
  Integer MeasureWidth = 0;
  bool HasScrollBar = false;

  // The inherited method sets a style of its own, so the variable one has to come after it. With a
  // fixed style the rows could not differ in height, as wrapped descriptions need.
  void RecreateStyle() override {
    TcxComboBoxListBox::RecreateStyle();
    SetStyle(lbOwnerDrawVariable);
  }

  // Answers true once the row is dealt with. The inherited method goes first, and when it reports
  // the row as drawn nothing is painted over it.
  bool DoDrawItem(Integer AIndex, const TRect& R, TItemDrawState AState) override {
    if (TcxComboBoxListBox::DoDrawItem(AIndex, R, AState)) return true;
    TcxCustomImageComboBox* C = Combo();
    if (!C) return false;
    TcxCustomImageComboBoxProperties* P = C->ActiveProperties();
    TCustomImageList* IL = P->ListImages();
    const bool Sel = AState.Contains(odsSelected);
    cxCanvas()->FillRectColor(R, Sel ? clHighlight : Color());
    // The background is already filled, so an index without an item gives a blank row that still
    // counts as drawn.
    if (AIndex < 0 || AIndex >= P->Items()->Count()) return true;
    TcxImageComboBoxItem* Item = P->Items()->Items(AIndex);
    const bool RTL = BiDiMode() != bdLeftToRight;
    // DT_VCENTER works only together with DT_SINGLELINE, so wrapped text starts at the top of its
    // row instead.
    UINT Format = DT_NOPREFIX | (P->MultiLineText() ? DT_WORDBREAK | DT_EXPANDTABS : DT_VCENTER | DT_SINGLELINE);
    if (RTL) Format |= DT_RIGHT | DT_RTLREADING;
    TRect TR = R;
    if (RTL) TR.Right -= 2;
    else TR.Left += 2;
    if (IL) {
      // The column is 4 pixels wider than the images: 16 pixel images in a row from 0 to 200 take
      // 0 to 20 on the left, or 180 to 200 with iaRight.
      const Integer W = IL->Width() + 4;
      const TRect Col = P->ImageAlign() == iaRight ? TRect(R.Right - W, R.Top, R.Right, R.Bottom)
                                                    : TRect(R.Left, R.Top, R.Left + W, R.Bottom);
      // An image index outside the list draws nothing, but the column stays reserved, so the
      // descriptions remain lined up.
      if (Item->ImageIndex() >= 0 && Item->ImageIndex() < IL->Count())
        IL->Draw(cxCanvas()->Canvas(), Col.Left + 1, Col.Top + (Col.Bottom - Col.Top - IL->Height()) / 2,
                 Item->ImageIndex(), Enabled());
      // The text gives way to the column and keeps its 2 pixel margin on the far side. With a left
      // column ending at 20, max(2, 20) starts the text at 20.
      if (P->ImageAlign() == iaRight) TR.Right = std::min(TR.Right, Col.Left);
      else TR.Left = std::max(TR.Left, Col.Right);
    }
    if (TR.Right <= TR.Left || TR.Bottom <= TR.Top) return true;
    TCanvas* Cv = cxCanvas()->Canvas();
    Cv->Font()->Assign(Font());
    Cv->TextHeight("Wg");  // puts the font into the device context
    // Works on a copy because the drawing call takes a pointer to the rectangle.
    RECT RR = *TR.AsRECT();
    SetBkMode(Cv->Handle(), TRANSPARENT);
    ::SetTextColor(Cv->Handle(), ColorToRGB(Sel ? clHighlightText : Font()->Color()));
    vcl::DrawTextWhole(Cv->Handle(), Item->Description(), &RR, Format);
    return true;
  }

  // Finds the row's height from the font, the image height and, with MultiLineText, the wrapped
  // description at MeasureWidth. GetHeight sets MeasureWidth, so it has to run first for wrapped
  // heights to be right.
  Integer GetItemHeight(Integer AIndex) override {
    TcxCustomImageComboBox* C = Combo();
    if (!C) return TcxComboBoxListBox::GetItemHeight(AIndex);
    TcxCustomImageComboBoxProperties* P = C->ActiveProperties();
    TCustomImageList* IL = P->ListImages();
    // A row is at least as tall as the image plus a pixel above and below: 18 for 16 pixel images.
    const Integer Least = IL ? IL->Height() + 2 : 0;
    // What is left for text after the margin and the image column. A MeasureWidth of 120 with 16
    // pixel images gives 120 - 2 - 20 = 98; a MeasureWidth of 0 gives a negative width, which
    // selects the single-line height below.
    Integer Width = MeasureWidth - 2 - (IL ? IL->Width() + 4 : 0);
    // The shared screen canvas may hold another font from its last use, so the list's font is
    // assigned before measuring.
    TCanvas* Cv = cxSharedScreenCanvas()->Canvas();
    Cv->Font()->Assign(Font());
    // Measuring a line also puts the font into the device context.
    const Integer LineHeight = Cv->TextHeight("Wg");
    Integer H;
    if (P->MultiLineText() && Width > 0 && AIndex >= 0 && AIndex < P->Items()->Count()) {
      // DT_CALCRECT draws nothing and extends the bottom of RR to fit the text. The wrapping and
      // tab flags must match those in DoDrawItem, or the text would break differently from what
      // was measured.
      const std::u16string W = vcl::ToDrawnUtf16(P->Items()->Items(AIndex)->Description());
      RECT RR{0, 0, Width, 0};
      DrawTextW(Cv->Handle(), reinterpret_cast<LPCWSTR>(W.c_str()), Integer(W.size()), &RR,
                DT_CALCRECT | DT_WORDBREAK | DT_EXPANDTABS | DT_NOPREFIX);
      H = std::max<Integer>(RR.bottom - RR.top + 2, Least);
    } else {
      H = std::max<Integer>(LineHeight + 2, Least);
    }
    // Owner measuring comes last, so it starts from the calculated height. An index below 0 asks
    // for a general row height and raises no event.
    if (AIndex >= 0 && C->IsOwnerMeasured()) C->DoMeasureItem(AIndex, cxCanvas(), H);
    return H;
  }

  // With wrapping descriptions the rows are measured at the editor's width;
  // when they need a scroll bar, again at the width it leaves.
  Integer GetHeight(Integer ARowCount) override {
    // Sets MeasureWidth before each inherited call that needs it, because the row heights depend
    // on it. Wrapping makes this circular: a scroll bar narrows the rows, which can make them
    // taller, hence the second pass.
    TcxCustomImageComboBox* C = Combo();
    if (!C || !C->ActiveProperties()->MultiLineText()) {
      // Zero switches off wrapping in GetItemHeight, and also clears a width left over from a time
      // when MultiLineText was on.
      MeasureWidth = 0;
      HasScrollBar = false;
      return TcxComboBoxListBox::GetHeight(ARowCount);
    }
    // Rows are as wide as the editor less the popup's left and right borders. Without a popup
    // window the full width is used, and MaxHeight stays 0, which means no limit.
    Integer Width = C->Width();
    Integer MaxHeight = 0;
    if (TcxCustomEditPopupWindow* W = C->PopupWindow()) {
      TRect Extent;
      W->ViewInfo()->CalculateBorderExtent(Extent);
      Width -= Extent.Left + Extent.Right;
      TSize Max{0, 0};
      W->GetMaxContentSize(Max);
      MaxHeight = Max.cy;
    }
    MeasureWidth = Width;
    HasScrollBar = false;
    Integer H = TcxComboBoxListBox::GetHeight(ARowCount);
    // A scroll bar is needed when the rows exceed the allowed height or when fewer rows are shown
    // than there are items. With a width of 200 and a 17 pixel scroll bar the second pass measures
    // at 183.
    if ((MaxHeight > 0 && H > MaxHeight) || ARowCount < C->ActiveProperties()->Items()->Count()) {
      HasScrollBar = true;
      MeasureWidth = Width - GetSystemMetrics(SM_CXVSCROLL);
      H = TcxComboBoxListBox::GetHeight(ARowCount);
    }
    return H;
  }

  // Gives the window the rows' heights at the current measuring width.
  void RemeasureItems() {
    // Without a window there are no row heights to replace.
    if (!HandleAllocated()) return;
    // A variable-height list box asks for a row's height when the row is added, so heights that
    // change later with the width have to be sent to it.
    for (Integer I = 0; I < Count(); ++I) SendMessageW(Handle(), LB_SETITEMHEIGHT, WPARAM(I), LPARAM(GetItemHeight(I)));
    Invalidate();
  }

  Integer GetItemWidth(Integer AIndex) override {
    TcxCustomImageComboBox* C = Combo();
    // Wrapped rows fit the width they are given, so they ask for none of their own.
    if (C && C->ActiveProperties()->MultiLineText()) return 0;
    return TcxComboBoxListBox::GetItemWidth(AIndex);
  }
};

// The lookup's rows are the items, shown by their descriptions; the key
// follows the editor's edit value, not its text.
class TcxImageComboBoxLookupData : public TcxComboBoxLookupData {
 public:
  using TcxComboBoxLookupData::TcxComboBoxLookupData;
  // The cast relies on this lookup being made by GetLookupDataType of the image combo box
  // properties.
  TcxCustomImageComboBoxProperties* Props() const {
    return static_cast<TcxCustomImageComboBoxProperties*>(Edit()->ActiveProperties());
  }
  Integer ItemCount() override { return Props()->Items()->Count(); }
  // An index without an item, such as the -1 of no selection, gives an empty text.
  String ItemText(Integer AIndex) override {
    return AIndex >= 0 && AIndex < ItemCount() ? Props()->Items()->Items(AIndex)->Description() : String();
  }
  // Sets the current key from the edit value. A value that no item has gives key -1, which
  // SelectedItem turns into no item.
  void EditTextChanged() override {
    // While the editor is asking whether editing may begin, the key stays as it is.
    if (Edit()->IsRequestingEditing()) return;
    TcxImageComboBoxItem* Item = Props()->FindItemByValue(Edit()->EditValue());
    SetCurrentKeyIndex(Item ? Item->Index() : -1);
  }

 protected:
  TcxCustomEditListBox* CreateListBox() override { return new TcxImageComboBoxListBox(Edit()); }
};

// Lets a filter condition be edited with an image combo box. Values are picked from the items, so
// the operators offered are those that compare with whole values or with null, plus the list ones
// when extended operators are asked for.
class TcxFilterImageComboBoxHelper : public TcxFilterComboBoxHelper {
  TOVANI_CLASS(TcxFilterImageComboBoxHelper, TcxFilterComboBoxHelper)
 public:
  TClass GetFilterEditorClass() const override { return TcxImageComboBox::StaticClass(); }
  // The data controller's operator numbering: equal, not equal, null, not
  // null (and in, not in).
  TcxFilterEditOperators GetAllowedOperators(TcxCustomEditProperties*, TcxValueTypeClass, bool AExtended) const override {
    TcxFilterEditOperators R = 0;
    for (Integer B : {1, 2, 9, 10}) R |= cxFilterOperatorBit(B);
    if (AExtended)
      for (Integer B : {13, 14}) R |= cxFilterOperatorBit(B);
    return R;
  }
  void InitFilterProperties(TcxCustomEditProperties* AProperties, TcxCustomEditProperties* ASource,
                            bool AKeepButtons) const override {
    // The inherited set-up comes first, so that the settings below have the last word whatever the
    // source properties hold. Descriptions are switched on even if the source shows images alone.
    TcxFilterComboBoxHelper::InitFilterProperties(AProperties, ASource, AKeepButtons);
    auto* P = dynamic_cast<TcxCustomImageComboBoxProperties*>(AProperties);
    if (!P) return;
    P->SetDropDownListStyle(lsFixedList);
    P->SetImmediateDropDown(true);
    P->SetShowDescriptions(true);
  }
};

// Runs from the properties constructor and does its work once. The helper is static because its
// address is handed to the registry and must outlive this call.
void RegisterImageComboBox() {
  static bool Done = false;
  if (Done) return;
  Done = true;
  static TcxFilterImageComboBoxHelper Helper;
  cxRegisterFilterEditHelper(TcxFilterImageComboBoxHelper::StaticClass(), &Helper);
  cxEditPropertiesRegistry()->AddClass(TcxImageComboBoxProperties::StaticClass(),
                                      cxLoadResourceText(cxSEditImageComboBoxDescription));
  cxGetFilterEditsController()->AddClassPair(TcxImageComboBoxProperties::StaticClass(),
                                             TcxFilterImageComboBoxHelper::StaticClass());
}
}  // namespace
TOVANI_IMPLEMENT_CLASS(TcxFilterImageComboBoxHelper, TcxFilterComboBoxHelper)

// ---------------------------------------------------------------------------
// Items

TcxImageComboBoxItem::TcxImageComboBoxItem(TCollection* ACollection) {
  // Holds back the collection's notification while the item joins it, so the change is reported at
  // EndUpdate, when the item is in place.
  if (ACollection) ACollection->BeginUpdate();
  SetCollection(ACollection);
  if (ACollection) ACollection->EndUpdate();
}

// Copies the fields directly and reports one change at the end; going through the setters would
// report one for each field that differs. A source of another class is left to the inherited
// method.
void TcxImageComboBoxItem::Assign(TPersistent* Source) {
  auto* S = dynamic_cast<TcxImageComboBoxItem*>(Source);
  if (!S) return TCollectionItem::Assign(Source);
  FDescription = S->FDescription;
  FImageIndex = S->FImageIndex;
  FTag = S->FTag;
  FValue = S->FValue;
  Changed(false);
}

void TcxImageComboBoxItem::SetDescription(const String& Value) {
  if (FDescription == Value) return;
  FDescription = Value;
  Changed(false);
}

void TcxImageComboBoxItem::SetImageIndex(Integer Value) {
  if (FImageIndex == Value) return;
  FImageIndex = Value;
  Changed(false);
}

void TcxImageComboBoxItem::SetValue(const Variant& Value) {
  if (cxVarSameTypeAndValue(FValue, Value)) return;
  FValue = Value;
  Changed(false);
}

TcxImageComboBoxItems::TcxImageComboBoxItems(TcxCustomImageComboBoxProperties* AOwner)
    : TOwnedCollection(AOwner, TcxImageComboBoxItem::StaticClass()), FProperties(AOwner) {}

// Gives a new item the image of its own position if the list reaches that far. The third item gets
// index 2 when there are at least 3 images; with 2 images its index is left alone.
TcxImageComboBoxItem* TcxImageComboBoxItems::Add() {
  auto* Item = static_cast<TcxImageComboBoxItem*>(TCollection::Add());
  if (FProperties && FProperties->Images() && FProperties->Images()->Count() >= Count())
    Item->SetImageIndex(Count() - 1);
  return Item;
}

// The item that changed does not matter here: a change to one item or to the whole collection is
// passed on as a change of the properties.
void TcxImageComboBoxItems::Update(TCollectionItem*) {
  if (FProperties) FProperties->ItemsChanged();
}

// ---------------------------------------------------------------------------
// Properties

TcxCustomImageComboBoxProperties::TcxCustomImageComboBoxProperties(TPersistent* AOwner)
    : TcxCustomComboBoxProperties(AOwner) {
  RegisterImageComboBox();
  FItems = std::make_unique<TcxImageComboBoxItems>(this);
  SetDropDownListStyle(lsFixedList);
  FImagesChangeLink = std::make_unique<TChangeLink>();
  // A change inside an image list, such as an added image, alters what the editor shows, so it is
  // reported like a change of a property.
  FImagesChangeLink->OnChange = [this](TObject*) { Changed(); };
  FLargeImagesChangeLink = std::make_unique<TChangeLink>();
  FLargeImagesChangeLink->OnChange = [this](TObject*) { Changed(); };
  FFreeNotificator = std::make_unique<TcxFreeNotificator>(nullptr);
  // One notificator watches both image lists, which is why ImageListFreed compares the component
  // with both fields.
  FFreeNotificator->OnComponentFreed = [this](TObject*, TComponent* C) { ImageListFreed(C); };
}

TcxCustomImageComboBoxProperties::~TcxCustomImageComboBoxProperties() {
  // The image lists stop telling this object about their changes.
  FFreeNotificator.reset();
  FImagesChangeLink.reset();
  FLargeImagesChangeLink.reset();
}

// The two tests are independent because one list may serve as both Images and LargeImages. The
// pointers are cleared before Changed, so that whoever reacts to it does not reach the freed list.
void TcxCustomImageComboBoxProperties::ImageListFreed(TComponent* AComponent) {
  if (AComponent == FImages) FImages = nullptr;
  if (AComponent == FLargeImages) FLargeImages = nullptr;
  Changed();
}

// Goes through the setters rather than copying fields, so that the image lists are tied to this
// object's own change links and notificator. The update bracket holds the separate changes
// together.
void TcxCustomImageComboBoxProperties::Assign(TPersistent* Source) {
  auto* S = dynamic_cast<TcxCustomImageComboBoxProperties*>(Source);
  if (!S) return TcxCustomComboBoxProperties::Assign(Source);
  BeginUpdate();
  TcxCustomComboBoxProperties::Assign(Source);
  SetDefaultDescription(S->FDefaultDescription);
  SetDefaultImageIndex(S->FDefaultImageIndex);
  SetImageAlign(S->FImageAlign);
  SetImages(S->FImages);
  FItems->Assign(S->FItems.get());
  SetLargeImages(S->FLargeImages);
  SetMultiLineText(S->FMultiLineText);
  SetShowDescriptions(S->FShowDescriptions);
  Changed();
  EndUpdate();
}

void TcxCustomImageComboBoxProperties::ItemsChanged() { Changed(); }

// Copies the contents into the existing collection; the caller's collection stays the caller's.
void TcxCustomImageComboBoxProperties::SetItems(TcxImageComboBoxItems* Value) {
  FItems->Assign(Value);
  Changed();
}

void TcxCustomImageComboBoxProperties::SetMultiLineText(bool Value) {
  if (FMultiLineText == Value) return;
  FMultiLineText = Value;
  Changed();
}

void TcxCustomImageComboBoxProperties::SetDefaultDescription(const String& Value) {
  if (FDefaultDescription == Value) return;
  FDefaultDescription = Value;
  Changed();
}

void TcxCustomImageComboBoxProperties::SetDefaultImageIndex(Integer Value) {
  if (FDefaultImageIndex == Value) return;
  FDefaultImageIndex = Value;
  Changed();
}

void TcxCustomImageComboBoxProperties::SetImageAlign(TcxImageAlign Value) {
  if (FImageAlign == Value) return;
  FImageAlign = Value;
  Changed();
}

// The field goes in together with the link and the notificator that serve it, so that all three
// move to the new list. Setting the field alone would leave this object listening to the previous
// one.
void TcxCustomImageComboBoxProperties::SetImages(TCustomImageList* Value) {
  if (Value == FImages) return;
  cxSetImageList(Value, FImages, FImagesChangeLink.get(), FFreeNotificator.get());
  Changed();
}

void TcxCustomImageComboBoxProperties::SetLargeImages(TCustomImageList* Value) {
  if (Value == FLargeImages) return;
  cxSetImageList(Value, FLargeImages, FLargeImagesChangeLink.get(), FFreeNotificator.get());
  Changed();
}

void TcxCustomImageComboBoxProperties::SetShowDescriptions(bool Value) {
  if (FShowDescriptions == Value) return;
  FShowDescriptions = Value;
  Changed();
}

// Searches in item order, so the first of several items with the same value wins. Null means no
// match, which GetItemInfo answers with the defaults.
TcxImageComboBoxItem* TcxCustomImageComboBoxProperties::FindItemByValue(const Variant& AValue) const {
  for (Integer I = 0; I < FItems->Count(); ++I)
    if (cxVarEqualsStrict(FItems->Items(I)->Value(), AValue)) return FItems->Items(I);
  return nullptr;
}

// Ignores case and takes the first match. With descriptions hidden there is no text to match, so
// nothing is found.
TcxImageComboBoxItem* TcxCustomImageComboBoxProperties::FindItemByText(const String& AText) const {
  if (!FShowDescriptions) return nullptr;
  for (Integer I = 0; I < FItems->Count(); ++I)
    if (SameText(FItems->Items(I)->Description(), AText)) return FItems->Items(I);
  return nullptr;
}

// A null item stands for a value without an item and yields DefaultDescription and
// DefaultImageIndex. With ShowDescriptions off the text is empty unless AForceDescription is set;
// the image index is answered either way.
void TcxCustomImageComboBoxProperties::GetItemInfo(TcxImageComboBoxItem* AItem, String& AText, bool AForceDescription,
                                                   Integer& AImageIndex) {
  AText = AForceDescription || FShowDescriptions ? (AItem ? AItem->Description() : FDefaultDescription) : String();
  AImageIndex = AItem ? AItem->ImageIndex() : FDefaultImageIndex;
}

void TcxCustomImageComboBoxProperties::GetDisplayInfo(const Variant& AValue, String& AText, Integer& AImageIndex) {
  GetItemInfo(FindItemByValue(AValue), AText, false, AImageIndex);
}

TClass TcxCustomImageComboBoxProperties::GetContainerClass() { return TcxImageComboBox::StaticClass(); }
TClass TcxCustomImageComboBoxProperties::GetViewDataClass() { return TcxImageComboBoxViewData::StaticClass(); }
TClass TcxCustomImageComboBoxProperties::GetViewInfoClass() { return TcxImageComboBoxViewInfo::StaticClass(); }
// Has to make the class that GetViewInfoClass names, since the view data casts to it and skips its
// image layout for anything else.
TcxCustomEditViewInfo* TcxCustomImageComboBoxProperties::CreateViewInfo() { return new TcxImageComboBoxViewInfo(); }

TcxCustomEditViewData* TcxCustomImageComboBoxProperties::CreateViewData(TcxCustomEditStyle* AStyle, bool AIsInplace,
                                                                        bool APreviewMode) {
  auto* VD = new TcxImageComboBoxViewData(this, AStyle, AIsInplace);
  VD->PreviewMode = APreviewMode;
  return VD;
}

// Compares what is shown, not the values themselves. Two different values that match no item both
// show the defaults and so count as the same. Image indexes matter only when there is an image
// list to draw them from.
bool TcxCustomImageComboBoxProperties::SameDisplayValue(const Variant& V1, const Variant& V2) {
  String T1, T2;
  Integer I1, I2;
  GetDisplayInfo(V1, T1, I1);
  GetDisplayInfo(V2, T2, I2);
  return T1 == T2 && (!FImages || I1 == I2);
}

// Answers the description even when ShowDescriptions is off, because PrepareDisplayValue does not
// look at that setting.
String TcxCustomImageComboBoxProperties::GetDisplayText(const Variant& AEditValue, bool, bool) {
  Variant D;
  PrepareDisplayValue(AEditValue, D, false);
  return VarToStr(D);
}

Integer TcxCustomImageComboBoxProperties::GetViewOptions() {
  // The two base sets differ in a single bit, 828 - 796 = 32, which is there when the editor has
  // buttons. Neither contains 64, so showing descriptions gives 892 or 860.
  return (Buttons()->Count() > 0 ? 828 : 796) | (FShowDescriptions ? 64 : 0);
}

// The lookup made here casts its editor's properties to this class, so the factory belongs only
// with these properties.
TcxTextEditLookupDataFactory TcxCustomImageComboBoxProperties::GetLookupDataType() {
  return [](TcxCustomTextEdit* AOwner) -> TcxCustomTextEditLookupData* { return new TcxImageComboBoxLookupData(AOwner); };
}

void TcxCustomImageComboBoxProperties::PrepareDisplayValue(const Variant& AEditValue, Variant& ADisplayValue, bool) {
  TcxImageComboBoxItem* Item = FindItemByValue(AEditValue);
  ADisplayValue = Variant(Item ? Item->Description() : FDefaultDescription);
}

// ---------------------------------------------------------------------------
// Editor

TcxCustomImageComboBox::TcxCustomImageComboBox(TComponent* AOwner, bool AIsInplace,
                                               const TcxEditPropertiesFactory& AProperties)
    : TcxCustomComboBox(AOwner, AIsInplace,
                        AProperties ? AProperties : [](TPersistent* O) -> TcxCustomEditProperties* {
                          // A virtual call from a base constructor would not reach the derived
                          // class, so a factory tells the base which properties to make. One
                          // passed in by a derived class takes precedence.
                          return new TcxCustomImageComboBoxProperties(O);
                        }) {}

TcxImageComboBox::TcxImageComboBox(TComponent* AOwner, bool AIsInplace)
    : TcxCustomImageComboBox(AOwner, AIsInplace, [](TPersistent* O) -> TcxCustomEditProperties* {
        return new TcxImageComboBoxProperties(O);
      }) {}

// Turns the lookup's current key into an item. The range is checked against the present items,
// because the key may be -1 or may date from before items were removed.
TcxImageComboBoxItem* TcxCustomImageComboBox::SelectedItem() {
  const Integer I = LookupData() ? LookupData()->CurrentKeyIndex() : -1;
  TcxCustomImageComboBoxProperties* P = ActiveProperties();
  return I >= 0 && I < P->Items()->Count() ? P->Items()->Items(I) : nullptr;
}

// The key leads to an item index and that to the item's value; a key without an item gives Null.
void TcxCustomImageComboBox::LookupKeyAsEditValue(const Variant& AKey, Variant& AEditValue) {
  TcxCustomImageComboBoxProperties* P = ActiveProperties();
  const Integer I = LookupKeyAsItemIndex(AKey);
  AEditValue = I >= 0 && I < P->Items()->Count() ? P->Items()->Items(I)->Value() : Variant::Null();
}

// Because the key decides, two items with the same description but different values still give the
// right value.
void TcxCustomImageComboBox::DisplayToEditValue(const Variant&, Variant& AEditValue, bool) {
  // The selected item gives the value; the text plays no part.
  TcxImageComboBoxItem* Item = SelectedItem();
  AEditValue = Item ? Item->Value() : Variant::Null();
}

// The text is handed over to suit the signature; DisplayToEditValue ignores it and reads the
// selected item.
void TcxCustomImageComboBox::GetEditingValue(Variant& AValue) { DisplayToEditValue(Variant(Text()), AValue, Focused()); }

// Brings the list's key and the shown text into line with a new edit value. The key has to be
// settled before PrepareEditText, since the shown item is looked up through it first.
void TcxCustomImageComboBox::UpdateDrawValue() {
  TcxCustomComboBox::UpdateDrawValue();
  if (!LookupData()) return;
  // The list follows the new edit value; the change of its key is the
  // user's as far as the change events go, but leaves the modified flags.
  PushModifiedState();
  HoldClick(true);
  // The key is remembered so that the edit counts as changed only if the key really moved, not
  // when the same item is found again.
  const Variant Before = LookupData()->ReadCurrentKey();
  try {
    LookupData()->FollowText();
    if (!cxEditVarEquals(Before, LookupData()->ReadCurrentKey())) SetEditChanged(true);
  } catch (...) {
    // Both holds are released on the way out of an exception too; otherwise clicks would stay held
    // and the pushed state would never be popped.
    HoldClick(false);
    PopModifiedState();
    throw;
  }
  HoldClick(false);
  PopModifiedState();
  ResetLookupSelection();
  PrepareEditText();
}

void TcxCustomImageComboBox::PrepareEditText() {
  TcxCustomComboBox::PrepareEditText();
  // Setting the display value below can lead back here, and the flag ends such a nested call at
  // once.
  if (FPreparingText || InnerEditNotReady()) return;
  // The box holds what is shown: the description, or nothing when only
  // images are shown.
  auto* VI = dynamic_cast<TcxCustomTextEditViewInfo*>(GetViewInfo());
  // Text that already matches is not written again.
  if (!VI || VI->Text == Text()) return;
  FPreparingText = true;
  try {
    SetDisplayValueFromData(Variant(VI->Text));
  } catch (...) {
    // If the flag stayed set after an exception, later calls would return early and the text would
    // no longer follow the value.
    FPreparingText = false;
    throw;
  }
  FPreparingText = false;
}

void TcxCustomImageComboBox::GetPopupContentSize(TSize& ASize) {
  TcxCustomComboBox::GetPopupContentSize(ASize);
  TcxCustomImageComboBoxProperties* P = ActiveProperties();
  auto* List = dynamic_cast<TcxImageComboBoxListBox*>(ListBox());
  if (P->MultiLineText()) {
    // The popup takes the editor's width; the rows are measured again at it.
    ASize.cx = 0;
    // The inherited call may have changed the measuring width, and the window still holds the
    // earlier row heights.
    if (List) List->RemeasureItems();
    return;
  }
  if (!List) return;
  TCustomImageList* IL = P->ListImages();
  TCanvas* Cv = cxSharedScreenCanvas()->Canvas();
  // Widths are measured in the list's font, the one DoDrawItem uses.
  Cv->Font()->Assign(List->Font());
  Integer Widest = 0;
  for (Integer I = 0; I < P->Items()->Count(); ++I)
    Widest = std::max<Integer>(Widest, Cv->TextWidth(P->Items()->Items(I)->Description()));
  // Room for the image with its gaps, or a 4 pixel margin, plus the widest description. With 16
  // pixel images and a widest text of 100 this is 124, and 141 once a 17 pixel scroll bar is
  // added.
  Integer Preferred = (IL ? IL->Width() + 8 : 4) + Widest;
  if (P->DropDownRows() < P->Items()->Count()) Preferred += GetSystemMetrics(SM_CXVSCROLL);
  // Only ever widens the inherited size, so a popup already wider than its rows keeps its width.
  ASize.cx = std::max(ASize.cx, Preferred);
}

// ---------------------------------------------------------------------------
// View data and view info

bool TcxImageComboBoxViewData::IsComboStyle() { return cxDwmCompositionOn(); }

// The list's selection comes before the edit value, so an item just picked is shown even if the
// edit value has not caught up. Null, also without an image combo box as editor, makes the callers
// show the defaults.
TcxImageComboBoxItem* TcxImageComboBoxViewData::ShownItem() {
  auto* Combo = dynamic_cast<TcxCustomImageComboBox*>(Edit);
  if (!Combo) return nullptr;
  if (TcxImageComboBoxItem* Item = Combo->SelectedItem()) return Item;
  return static_cast<TcxCustomImageComboBoxProperties*>(Properties)->FindItemByValue(Combo->EditValue());
}

// Divides the client area between image and text after the inherited layout. For a client area
// from 0 to 100 and 16 pixel images on the left, the image takes 2 to 18, the text area starts at
// 20 and the text rectangle runs from 22 to 98.
void TcxImageComboBoxViewData::Calculate(TcxCanvas* ACanvas, const TRect& ABounds, TPoint P, Integer AButton,
                                         TShiftState Shift, TcxCustomEditViewInfo* AViewInfo, bool AIsMouseEvent) {
  TcxCustomComboBoxViewData::Calculate(ACanvas, ABounds, P, AButton, Shift, AViewInfo, AIsMouseEvent);
  auto* VI = dynamic_cast<TcxImageComboBoxViewInfo*>(AViewInfo);
  if (!VI) return;
  auto* Props = static_cast<TcxCustomImageComboBoxProperties*>(Properties);
  VI->ImageAlign = Props->ImageAlign();
  VI->Images = Props->Images();
  VI->ShowDescriptions = Props->ShowDescriptions();
  // Keeps the undivided client area, because ClientRect may be narrowed to the text area below and
  // GetFixedPartSize needs the whole.
  VI->ContentRect = VI->ClientRect;
  // Without an editor the image index comes from PrepareViewInfoForPaint, which is given the
  // value.
  if (Edit) {
    String Text;
    Props->GetItemInfo(ShownItem(), Text, false, VI->ImageIndex);
  }
  TRect TextArea = VI->ClientRect;
  VI->ImageRect = TRect();
  if (TCustomImageList* IL = VI->Images) {
    TRect Area = VI->ClientRect;
    Area.Left += 2;
    Area.Right -= 2;
    const Integer W = IL->Width(), H = IL->Height();
    TRect& IR = VI->ImageRect;
    IR.Top = Area.Top;
    IR.Bottom = Area.Top + H;
    // Centres the image when there is height to spare: 16 in 22 leaves 3 pixels above. Otherwise
    // it starts at the top and may reach past the client area, where PaintContent clips it.
    if (Area.Bottom - Area.Top > H) {
      IR.Top = Area.Top + (Area.Bottom - Area.Top - H) / 2;
      IR.Bottom = IR.Top + H;
    }
    // An image as wide as the area takes all of it and leaves a text area of no width at the right
    // edge.
    if (W >= Area.Right - Area.Left) {
      IR.Left = Area.Left;
      IR.Right = Area.Right;
      TextArea = TRect(Area.Right, VI->ClientRect.Top, Area.Right, VI->ClientRect.Bottom);
    } else if (!VI->ShowDescriptions) {
      // Without descriptions the image is centred: 16 in a 96 pixel area starts 40 pixels in. The
      // text area again has no width.
      IR.Left = Area.Left + (Area.Right - Area.Left - W) / 2;
      IR.Right = IR.Left + W;
      TextArea = TRect(IR.Right, VI->ClientRect.Top, IR.Right, VI->ClientRect.Bottom);
    } else if (VI->ImageAlign == iaRight) {
      // Mirrors the left layout: in a client area from 0 to 100 the image takes 82 to 98 and the
      // text area ends at 80.
      IR.Right = Area.Right;
      IR.Left = IR.Right - W;
      TextArea.Right = IR.Left - 2;
    } else {
      IR.Left = Area.Left;
      IR.Right = IR.Left + W;
      TextArea.Left = IR.Right + 2;
    }
  }
  // The inner edit and the painted text take the text area.
  if (!IsInplace) VI->ClientRect = TextArea;
  VI->TextRect = TRect(TextArea.Left + 2, TextArea.Top + 1, TextArea.Right - 2, TextArea.Bottom - 1);
  // A text area narrower than 4 pixels would turn the rectangle inside out after the margins, so
  // it is closed to zero width.
  if (VI->TextRect.Right < VI->TextRect.Left) VI->TextRect.Right = VI->TextRect.Left;
  if (!VI->ShowDescriptions) VI->Text.clear();
  if (!IsInplace) VI->DrawSelectionBar = false;
}

// With an editor, the text handed in is replaced by that of the shown item, so text and image
// index come from the same item. Without one the given text is used, and PrepareViewInfoForPaint
// sets the image index.
void TcxImageComboBoxViewData::PrepareTextForPaint(const String& ADisplayValue, TcxCustomTextEditViewInfo* AViewInfo) {
  auto* VI = dynamic_cast<TcxImageComboBoxViewInfo*>(AViewInfo);
  if (!VI || !Edit) return TcxCustomComboBoxViewData::PrepareTextForPaint(ADisplayValue, AViewInfo);
  String Text;
  static_cast<TcxCustomImageComboBoxProperties*>(Properties)->GetItemInfo(ShownItem(), Text, false, VI->ImageIndex);
  TcxCustomComboBoxViewData::PrepareTextForPaint(Text, AViewInfo);
}

// Paints from a bare value, so both text and image index come from a search by value. This follows
// the inherited call in order to replace the text it prepared.
void TcxImageComboBoxViewData::PrepareViewInfoForPaint(TcxCanvas* ACanvas, const Variant& AEditValue,
                                                       TcxCustomEditViewInfo* AViewInfo) {
  TcxCustomComboBoxViewData::PrepareViewInfoForPaint(ACanvas, AEditValue, AViewInfo);
  auto* VI = dynamic_cast<TcxImageComboBoxViewInfo*>(AViewInfo);
  if (!VI) return;
  String Text;
  static_cast<TcxCustomImageComboBoxProperties*>(Properties)->GetDisplayInfo(AEditValue, Text, VI->ImageIndex);
  // HideText blanks the text alone; the image index stays set.
  VI->Text = HideText ? String() : Text;
}

void TcxImageComboBoxViewData::GetFixedPartSize(TcxCanvas* ACanvas, bool AIsInplace,
                                                const TcxEditSizeProperties& ASizeProperties,
                                                TcxCustomEditViewInfo* AViewInfo, TSize& AMinContentSize,
                                                TSize& AFixedSize) {
  // Measured without the image's share of the client area, which is added
  // here: the image and its gaps, or one pixel without images.
  auto* VI = dynamic_cast<TcxImageComboBoxViewInfo*>(AViewInfo);
  TRect Saved;
  if (VI) {
    // The full area is put back for the inherited measurement and the narrowed one restored
    // afterwards. Measured with the narrowed area, the image's share would be counted twice.
    Saved = VI->ClientRect;
    VI->ClientRect = VI->ContentRect;
  }
  TcxCustomComboBoxViewData::GetFixedPartSize(ACanvas, AIsInplace, ASizeProperties, AViewInfo, AMinContentSize,
                                              AFixedSize);
  if (VI) VI->ClientRect = Saved;
  TCustomImageList* IL = static_cast<TcxCustomImageComboBoxProperties*>(Properties)->Images();
  // 16 pixel images add 21 to the width. The minimum height below grows to the image height, so
  // that the image is not cut off.
  AFixedSize.cx += IL ? IL->Width() + 5 : 1;
  if (IL) AMinContentSize.cy = std::max<Integer>(AMinContentSize.cy, IL->Height());
}

void TcxImageComboBoxViewInfo::PaintContent(TcxCanvas* ACanvas) {
  RECT Clip;
  if (GetClipBox(ACanvas->Handle(), &Clip) != NULLREGION) {
    RECT B = *Bounds.AsRECT(), X;
    // Bounds wholly outside the clip box mean there is nothing to paint.
    if (!IntersectRect(&X, &B, &Clip)) return;
  }
  TcxCustomComboBoxViewInfo::PaintContent(ACanvas);
  // The image is painted after the inherited content, so that the background does not cover it. An
  // index outside the list, such as the default -1, leaves the image out.
  if (!Images || ImageIndex < 0 || ImageIndex >= Images->Count()) return;
  TRect R;
  RECT A = *ImageRect.AsRECT(), Bd = *BorderRect.AsRECT(), Out;
  // The image rectangle can be taller than the editor, so drawing is limited to the part within
  // the border. This return comes before PushClipRegion, which keeps the push and the pop paired.
  if (!IntersectRect(&Out, &A, &Bd)) return;
  R = TRect(Out.left, Out.top, Out.right, Out.bottom);
  ACanvas->PushClipRegion();
  ACanvas->IntersectClip(R);
  // An opaque editor has the image drawn over its background colour. A transparent one, or a
  // native one under desktop composition, has it drawn straight onto what is already there.
  if (!Transparent && !(NativeStyle && cxDwmCompositionOn()))
    cxDrawImageListImage(ACanvas, Images, ImageIndex, ImageRect, BackgroundColor, Enabled);
  else
    Images->Draw(ACanvas->Canvas(), ImageRect.Left, ImageRect.Top, ImageIndex, Enabled);
  ACanvas->PopClipRegion();
}

// The inherited method does not know these two rectangles. Left behind, the image would be painted
// at the old place, and GetFixedPartSize would measure with the old area.
void TcxImageComboBoxViewInfo::MoveBy(Integer DX, Integer DY) {
  TcxCustomComboBoxViewInfo::MoveBy(DX, DY);
  OffsetRect(ImageRect, DX, DY);
  OffsetRect(ContentRect, DX, DY);
}

void TcxImageComboBoxViewInfo::AssignFrom(TcxContainerViewInfo* Source) {
  TcxCustomComboBoxViewInfo::AssignFrom(Source);
  // A source of another class passes on just the inherited part. The image list is copied as a
  // pointer, so both view infos refer to the same list.
  if (auto* S = dynamic_cast<TcxImageComboBoxViewInfo*>(Source)) {
    ImageRect = S->ImageRect;
    ImageAlign = S->ImageAlign;
    ShowDescriptions = S->ShowDescriptions;
    ImageIndex = S->ImageIndex;
    Images = S->Images;
    ContentRect = S->ContentRect;
  }
}

// ---------------------------------------------------------------------------
// What form files store

TOVANI_PUBLISHED(TcxImageComboBoxItem) {
  using I = TcxImageComboBoxItem;
  Property("Description", &I::Description, &I::SetDescription);
  // A value equal to the default is not written to the form file, so the default has to agree with
  // what a new item starts with.
  Property("ImageIndex", &I::ImageIndex, &I::SetImageIndex).Default(-1);
  Property("Tag", &I::Tag, &I::SetTag).Default(0);
  // A Null value is left out of the form file.
  Property("Value", &I::Value, &I::SetValue).Stored([](TObject* O) { return !VarIsNull(static_cast<I*>(O)->Value()); });
}

TOVANI_PUBLISHED(TcxImageComboBoxProperties) {
  using P = TcxImageComboBoxProperties;
  Property("DefaultDescription", &P::DefaultDescription, &P::SetDefaultDescription);
  Property("DefaultImageIndex", &P::DefaultImageIndex, &P::SetDefaultImageIndex).Default(-1);
  // Matches the style set in the properties constructor. If the two differed, a style left out of
  // the form file would come back as another one.
  Property("DropDownListStyle", &P::DropDownListStyle, &P::SetDropDownListStyle).Default(lsFixedList);
  Property("ImageAlign", &P::ImageAlign, &P::SetImageAlign).Default(iaLeft);
  Property("Images", &P::Images, &P::SetImages);
  // Reading goes through SetItems, which copies into the collection the properties own and leaves
  // that object in place.
  Property<TcxImageComboBoxItems*>(
      "Items", [](P* p) { return p->Items(); }, [](P* p, TcxImageComboBoxItems* v) { p->SetItems(v); });
  Property("LargeImages", &P::LargeImages, &P::SetLargeImages);
  Property("MultiLineText", &P::MultiLineText, &P::SetMultiLineText).Default(false);
  Property("ShowDescriptions", &P::ShowDescriptions, &P::SetShowDescriptions).Default(true);
}

TOVANI_PUBLISHED(TcxImageComboBox) {
  using E = TcxImageComboBox;
  Property("Properties", &E::Properties, &E::SetProperties);
  // The item is stored by its value; ItemIndex only picks one at run time.
  Property<Variant>(
      "EditValue", [](E* e) { return e->EditValue(); }, [](E* e, Variant v) { e->SetEditValue(v); })
      .Stored([](TObject* O) { return !VarIsNull(static_cast<E*>(O)->EditValue()); });
  Property<Integer>(
      "ItemIndex", [](E* e) { return e->ItemIndex(); }, [](E* e, Integer v) { e->SetItemIndexValue(v); })
      .Stored(false);
}
