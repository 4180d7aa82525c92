// Bands, the subreport object, report and data pages with their paper
// sizes, and dialog pages with their window.
#include <windows.h>
#undef GetProp
#undef SetProp

#include <cmath>
#include <mutex>

#include "Strings.h"
#include "SysUtils.h"
#include "frxClass.h"
#include "frxRes.h"
#include "frxUtils.h"

TOVANI_IMPLEMENT_CLASS_FACTORY(TfrxBand, TfrxReportComponent)
TOVANI_IMPLEMENT_CLASS_FACTORY(TfrxReportTitle, TfrxBand)
TOVANI_IMPLEMENT_CLASS_FACTORY(TfrxReportSummary, TfrxBand)
TOVANI_IMPLEMENT_CLASS_FACTORY(TfrxChild, TfrxBand)
TOVANI_IMPLEMENT_CLASS_FACTORY(TfrxHeader, TfrxBand)
TOVANI_IMPLEMENT_CLASS_FACTORY(TfrxFooter, TfrxBand)
TOVANI_IMPLEMENT_CLASS_FACTORY(TfrxPageHeader, TfrxBand)
TOVANI_IMPLEMENT_CLASS_FACTORY(TfrxPageFooter, TfrxBand)
TOVANI_IMPLEMENT_CLASS_FACTORY(TfrxColumnHeader, TfrxBand)
TOVANI_IMPLEMENT_CLASS_FACTORY(TfrxColumnFooter, TfrxBand)
TOVANI_IMPLEMENT_CLASS_FACTORY(TfrxNullBand, TfrxBand)
TOVANI_IMPLEMENT_CLASS_FACTORY(TfrxOverlay, TfrxBand)
TOVANI_IMPLEMENT_CLASS_FACTORY(TfrxGroupHeader, TfrxBand)
TOVANI_IMPLEMENT_CLASS_FACTORY(TfrxGroupFooter, TfrxBand)
TOVANI_IMPLEMENT_CLASS_FACTORY(TfrxDataBand, TfrxBand)
TOVANI_IMPLEMENT_CLASS_FACTORY(TfrxMasterData, TfrxDataBand)
TOVANI_IMPLEMENT_CLASS_FACTORY(TfrxDetailData, TfrxDataBand)
TOVANI_IMPLEMENT_CLASS_FACTORY(TfrxSubdetailData, TfrxDataBand)
TOVANI_IMPLEMENT_CLASS_FACTORY(TfrxDataBand4, TfrxDataBand)
TOVANI_IMPLEMENT_CLASS_FACTORY(TfrxDataBand5, TfrxDataBand)
TOVANI_IMPLEMENT_CLASS_FACTORY(TfrxDataBand6, TfrxDataBand)
TOVANI_IMPLEMENT_CLASS_FACTORY(TfrxSubreport, TfrxView)
TOVANI_IMPLEMENT_CLASS(TfrxPage, TfrxComponent)
TOVANI_IMPLEMENT_CLASS_FACTORY(TfrxReportPage, TfrxPage)
TOVANI_IMPLEMENT_CLASS_FACTORY(TfrxDataPage, TfrxPage)
TOVANI_IMPLEMENT_CLASS_FACTORY(TfrxDialogPage, TfrxPage)
TOVANI_IMPLEMENT_CLASS(TfrxDialogForm, TForm)

namespace {

Integer Rnd(Extended x) { return Integer(std::nearbyint(x)); }

// A multiple of Step nearest to Value.
Extended Snap(Extended Value, Extended Step) { return std::nearbyint(Value / Step) * Step; }

// Looks at the direct parent alone, and by class name. A band without a parent counts as not being
// on such a page, so its position is not snapped.
bool OnDotMatrixPage(TfrxComponent* c) { return c->Parent() && frxIsKindOf(c->Parent(), "TfrxDMPPage"); }

}  // namespace

// ---------------------------------------------------------------------------
// Bands

#define FRX_PUBLISH_BAND_BASICS(C)                                                       \
  Property("Font", &C::Font, &C::SetFont).Stored(&C::IsFontStored);                      \
  Property("Height", &C::Height, &C::SetHeight);                                         \
  Property("Left", &C::Left, &C::SetLeft);                                               \
  Property("ParentFont", &C::ParentFont, &C::SetParentFont).Default(true);               \
  Property("Restrictions", &C::Restrictions, &C::SetRestrictions).Default(TfrxRestrictions()); \
  Property("Top", &C::Top, &C::SetTop);                                                  \
  Property("Vertical", &C::Vertical).Default(false);                                     \
  Property("Visible", &C::Visible, &C::SetVisible).Default(true);                        \
  Property("Width", &C::Width, &C::SetWidth);                                            \
  Property("OnAfterCalcHeight", &C::OnAfterCalcHeight);                                  \
  Property("OnAfterPrint", &C::OnAfterPrint);                                            \
  Property("OnBeforePrint", &C::OnBeforePrint)
// The member name also becomes the published name, and the default is fixed at false; properties
// that default to true have to be written out in full.
#define FRX_BOOL(C, Name) Property(#Name, &C::Name).Default(false)
#define FRX_CHILD(C) Property("Child", &C::Child, &C::SetChild)

// The macro takes the concrete class, so each band class publishes the basics through its own
// member pointers. Its last entry has no semicolon; the place of use supplies it.
TOVANI_PUBLISHED(TfrxBand) { FRX_PUBLISH_BAND_BASICS(TfrxBand); }

#define FRX_TITLE_LIKE(C)                                                                  \
  TOVANI_PUBLISHED(C) {                                                                    \
    FRX_PUBLISH_BAND_BASICS(C);                                                            \
    FRX_BOOL(C, AllowSplit);                                                               \
    FRX_CHILD(C);                                                                          \
    FRX_BOOL(C, KeepChild);                                                                \
    FRX_BOOL(C, PrintChildIfInvisible);                                                    \
    FRX_BOOL(C, StartNewPage);                                                             \
    FRX_BOOL(C, Stretched);                                                                \
  }
FRX_TITLE_LIKE(TfrxReportTitle)
FRX_TITLE_LIKE(TfrxReportSummary)
FRX_TITLE_LIKE(TfrxChild)

TOVANI_PUBLISHED(TfrxHeader) {
  FRX_PUBLISH_BAND_BASICS(TfrxHeader);
  FRX_BOOL(TfrxHeader, AllowSplit);
  FRX_CHILD(TfrxHeader);
  FRX_BOOL(TfrxHeader, KeepChild);
  FRX_BOOL(TfrxHeader, PrintChildIfInvisible);
  FRX_BOOL(TfrxHeader, ReprintOnNewPage);
  FRX_BOOL(TfrxHeader, StartNewPage);
  FRX_BOOL(TfrxHeader, Stretched);
}

TOVANI_PUBLISHED(TfrxFooter) {
  FRX_PUBLISH_BAND_BASICS(TfrxFooter);
  FRX_BOOL(TfrxFooter, AllowSplit);
  FRX_CHILD(TfrxFooter);
  FRX_BOOL(TfrxFooter, KeepChild);
  FRX_BOOL(TfrxFooter, PrintChildIfInvisible);
  FRX_BOOL(TfrxFooter, Stretched);
}

TOVANI_PUBLISHED(TfrxPageHeader) {
  FRX_PUBLISH_BAND_BASICS(TfrxPageHeader);
  FRX_CHILD(TfrxPageHeader);
  FRX_BOOL(TfrxPageHeader, PrintChildIfInvisible);
  // Written out because FRX_BOOL would set the default to false.
  Property("PrintOnFirstPage", &TfrxPageHeader::PrintOnFirstPage).Default(true);
  FRX_BOOL(TfrxPageHeader, Stretched);
}

TOVANI_PUBLISHED(TfrxPageFooter) {
  FRX_PUBLISH_BAND_BASICS(TfrxPageFooter);
  Property("PrintOnFirstPage", &TfrxPageFooter::PrintOnFirstPage).Default(true);
  Property("PrintOnLastPage", &TfrxPageFooter::PrintOnLastPage).Default(true);
}

TOVANI_PUBLISHED(TfrxColumnHeader) {
  FRX_PUBLISH_BAND_BASICS(TfrxColumnHeader);
  FRX_CHILD(TfrxColumnHeader);
  FRX_BOOL(TfrxColumnHeader, Stretched);
}

TOVANI_PUBLISHED(TfrxColumnFooter) { FRX_PUBLISH_BAND_BASICS(TfrxColumnFooter); }
TOVANI_PUBLISHED(TfrxNullBand) { FRX_PUBLISH_BAND_BASICS(TfrxNullBand); }

TOVANI_PUBLISHED(TfrxOverlay) {
  FRX_PUBLISH_BAND_BASICS(TfrxOverlay);
  FRX_BOOL(TfrxOverlay, PrintOnTop);
}

TOVANI_PUBLISHED(TfrxGroupHeader) {
  FRX_PUBLISH_BAND_BASICS(TfrxGroupHeader);
  FRX_BOOL(TfrxGroupHeader, AllowSplit);
  FRX_CHILD(TfrxGroupHeader);
  Property("Condition", &TfrxGroupHeader::Condition);
  FRX_BOOL(TfrxGroupHeader, DrillDown);
  FRX_BOOL(TfrxGroupHeader, ExpandDrillDown);
  FRX_BOOL(TfrxGroupHeader, KeepChild);
  FRX_BOOL(TfrxGroupHeader, KeepTogether);
  FRX_BOOL(TfrxGroupHeader, ReprintOnNewPage);
  Property("OutlineText", &TfrxGroupHeader::OutlineText);
  FRX_BOOL(TfrxGroupHeader, PrintChildIfInvisible);
  FRX_BOOL(TfrxGroupHeader, ResetPageNumbers);
  FRX_BOOL(TfrxGroupHeader, ShowFooterIfDrillDown);
  FRX_BOOL(TfrxGroupHeader, StartNewPage);
  FRX_BOOL(TfrxGroupHeader, Stretched);
}

TOVANI_PUBLISHED(TfrxGroupFooter) {
  FRX_PUBLISH_BAND_BASICS(TfrxGroupFooter);
  FRX_BOOL(TfrxGroupFooter, AllowSplit);
  FRX_CHILD(TfrxGroupFooter);
  FRX_BOOL(TfrxGroupFooter, HideIfSingleDataRecord);
  FRX_BOOL(TfrxGroupFooter, KeepChild);
  FRX_BOOL(TfrxGroupFooter, PrintChildIfInvisible);
  FRX_BOOL(TfrxGroupFooter, Stretched);
}

TOVANI_PUBLISHED(TfrxDataBand) {
  FRX_PUBLISH_BAND_BASICS(TfrxDataBand);
  FRX_BOOL(TfrxDataBand, AllowSplit);
  FRX_CHILD(TfrxDataBand);
  Property("Columns", &TfrxDataBand::Columns).Default(0);
  Property("ColumnWidth", &TfrxDataBand::ColumnWidth);
  Property("ColumnGap", &TfrxDataBand::ColumnGap);
  // Not stored as an object; DataSetName carries the link and finds the data set again through
  // LookupDataSet.
  Property("DataSet", &TfrxDataBand::DataSet, &TfrxDataBand::SetDataSet).Stored(false);
  Property("DataSetName", &TfrxDataBand::DataSetName, &TfrxDataBand::SetDataSetName);
  FRX_BOOL(TfrxDataBand, FooterAfterEach);
  FRX_BOOL(TfrxDataBand, KeepChild);
  FRX_BOOL(TfrxDataBand, KeepFooter);
  FRX_BOOL(TfrxDataBand, KeepHeader);
  FRX_BOOL(TfrxDataBand, KeepTogether);
  Property("OutlineText", &TfrxDataBand::OutlineText);
  FRX_BOOL(TfrxDataBand, PrintChildIfInvisible);
  FRX_BOOL(TfrxDataBand, PrintIfDetailEmpty);
  Property("RowCount", &TfrxDataBand::RowCount, &TfrxDataBand::SetRowCount).NoDefault();
  FRX_BOOL(TfrxDataBand, StartNewPage);
  FRX_BOOL(TfrxDataBand, Stretched);
  Property("OnMasterDetail", &TfrxDataBand::OnMasterDetail);
}

TfrxBand::TfrxBand(TComponent* AOwner) : TfrxReportComponent(AOwner) {}
TfrxBand::~TfrxBand() = default;

String TfrxBand::GetTypeCaption() { return frxGetResources()->Get("obBand"); }

void TfrxBand::Notification(TComponent* AComponent, TOperation Operation) {
  TfrxReportComponent::Notification(AComponent, Operation);
  // The child band is not owned. Clearing the link keeps walks along the chain, such as the one in
  // SetChild, from reaching a deleted band.
  if (Operation == opRemove && AComponent == FChild) FChild = nullptr;
}

void TfrxBand::SetChild(TfrxChild* Value) {
  // Refuses a child whose own chain leads back to this band. With A → B → C, giving C the child A
  // walks A, B and meets C, and the message shows C → A → B → C. As each link passes this test,
  // existing chains have an end and the walk terminates.
  for (TfrxBand* b = Value; b; b = b->FChild)
    if (b == this) {
      // The chain that would come back, band by band.
      String chain = Name();
      for (TfrxBand* c = Value; c != this; c = c->FChild) chain += " → " + c->Name();
      throw Exception("不允许循环的子带引用: " + chain + " → " + Name());
    }
  // Reached after the check alone, so a refused child leaves the old link in place. Null takes the
  // child away.
  FChild = Value;
  if (Value) Value->FreeNotification(this);
}

// On a dot-matrix page a band sits on the character grid: with a step of 10, 23 would become 20
// and 27 would become 30. Left uses the character width, while Top and Height use the character
// height.
void TfrxBand::SetLeft(Extended Value) {
  TfrxReportComponent::SetLeft(OnDotMatrixPage(this) ? Snap(Value, fr1CharX) : Value);
}

void TfrxBand::SetTop(Extended Value) {
  TfrxReportComponent::SetTop(OnDotMatrixPage(this) ? Snap(Value, fr1CharY) : Value);
}

void TfrxBand::SetHeight(Extended Value) {
  TfrxReportComponent::SetHeight(OnDotMatrixPage(this) ? Snap(Value, fr1CharY) : Value);
}

// The position in this table is the kind index that KindIndex returns, so the order must stay as
// it is for any caller that keeps an index. The count 18 appears in the table, in the range test
// and in the loop of KindIndex, and has to change in all of them together. Other indexes give
// null.
TClass TfrxBand::KindClass(Integer Index) {
  static const TClass kinds[18] = {
      TfrxReportTitle::StaticClass(),   TfrxReportSummary::StaticClass(), TfrxPageHeader::StaticClass(),
      TfrxPageFooter::StaticClass(),    TfrxHeader::StaticClass(),        TfrxFooter::StaticClass(),
      TfrxMasterData::StaticClass(),    TfrxDetailData::StaticClass(),    TfrxSubdetailData::StaticClass(),
      TfrxDataBand4::StaticClass(),     TfrxDataBand5::StaticClass(),     TfrxDataBand6::StaticClass(),
      TfrxGroupHeader::StaticClass(),   TfrxGroupFooter::StaticClass(),   TfrxChild::StaticClass(),
      TfrxColumnHeader::StaticClass(),  TfrxColumnFooter::StaticClass(),  TfrxOverlay::StaticClass()};
  return Index >= 0 && Index < 18 ? kinds[Index] : nullptr;
}

// Tests by inheritance, so a class derived from TfrxMasterData also gives 6. If several entries
// matched, the last would win. A band whose class is not in the table gives 0, the same as
// TfrxReportTitle.
Integer TfrxBand::KindIndex() const {
  Integer result = 0;
  for (Integer i = 0; i < 18; ++i)
    if (InheritsFrom(KindClass(i))) result = i;
  return result;
}

String TfrxGroupHeader::DifferenceText(TfrxComponent* ATemplate) {
  String s = BaseDifferenceText(ATemplate);
  // Written for drill-down headers whatever the template holds, as FLineThrough changes while the
  // report runs and is not a matter of design.
  if (DrillDown) s += " Tag=\"" + IntToStr(FLineThrough) + "\"";
  return s;
}

// The virtual data set has no owner component, so the band's smart pointer alone deletes it. Its
// range ends by count, and SetRowCount supplies that count.
TfrxDataBand::TfrxDataBand(TComponent* AOwner)
    : TfrxBand(AOwner), FVirtualDataSet(std::make_unique<TfrxUserDataSet>(nullptr)) {
  FVirtualDataSet->SetRangeEnd(reCount);
}

TfrxDataBand::~TfrxDataBand() = default;

String TfrxDataBand::GetTypeCaption() { return frxGetResources()->Get("obDataBand"); }

void TfrxDataBand::Notification(TComponent* AComponent, TOperation Operation) {
  TfrxBand::Notification(AComponent, Operation);
  // Drops the pointer but not FDataSetName, so the band still knows which data set it was bound
  // to.
  if (Operation == opRemove && AComponent == FDataSet) FDataSet = nullptr;
}

void TfrxDataBand::SetDataSet(TfrxDataSet* Value) {
  FDataSet = Value;
  // The name is copied as well, so that DataSetName still has an answer after the data set has
  // been removed.
  FDataSetName = Value ? Value->UserName() : String();
  if (Value) Value->FreeNotification(this);
}

// The live object comes first, so a data set renamed later is reported under its new name; the
// remembered name is the fallback.
String TfrxDataBand::DataSetName() const { return FDataSet ? FDataSet->UserName() : FDataSetName; }

// The name is kept even if no data set is found for it. FDataSet is then null and DataSetName
// returns the name as it was given.
void TfrxDataBand::SetDataSetName(const String& Value) {
  FDataSetName = Value;
  FDataSet = LookupDataSet(FDataSet, Value);
  if (FDataSet) FDataSet->FreeNotification(this);
}

void TfrxDataBand::SetRowCount(Integer Value) {
  FRowCount = Value;
  // The count is held twice, so it must be changed through this setter; writing FRowCount alone
  // would leave the virtual data set with the old number of rows.
  FVirtualDataSet->SetRangeEndCount(Value);
}

void TfrxDataBand::SetCurrentColumn(Integer Value) {
  // Going past the last column starts again at the first. With Columns at 0, any positive value
  // ends up as column 1, which leaves Left at 0.
  if (Value > Columns) Value = 1;
  FCurColumn = Value;
  // Column 1 begins a new round, so the running values gathered across the columns start from zero
  // again.
  if (Value == 1) FMaxY = FLinesInColumn = FColumnLine = 0;
  // Columns count from 1: column 3 with a width of 50 and a gap of 5 gives a Left of 2 * 55 = 110.
  // SetLeft still snaps the result on a dot-matrix page.
  SetLeft((Value - 1) * (ColumnWidth + ColumnGap));
}

// ---------------------------------------------------------------------------
// Subreport

TOVANI_PUBLISHED(TfrxSubreport) {
  Property("Page", &TfrxSubreport::Page, &TfrxSubreport::SetPage);
  Property("PrintOnParent", &TfrxSubreport::PrintOnParent).Default(false);
}

TfrxSubreport::TfrxSubreport(TComponent* AOwner) : TfrxView(AOwner) {
  // Takes the subreport out of the components visible in the preview; the frame, font and colour
  // set below give its box a look of its own.
  SetfrComponentStyle(frComponentStyle() - csPreviewVisible);
  Frame()->SetTyp({ftLeft, ftRight, ftTop, ftBottom});
  Font()->SetName("Tahoma");
  Font()->SetSize(8);
  SetColor(clSilver);
}

TfrxSubreport::~TfrxSubreport() {
  // The page points back at this object, so the link is cut from here before the object goes; the
  // page destructor would otherwise call into it.
  if (FPage) FPage->SetSubReport(nullptr);
}

String TfrxSubreport::GetTypeCaption() { return frxGetResources()->Get("obSubRep"); }

void TfrxSubreport::Notification(TComponent* AComponent, TOperation Operation) {
  TfrxView::Notification(AComponent, Operation);
  if (Operation == opRemove && AComponent == FPage) FPage = nullptr;
}

// Keeps the link two-way: the former page lets go first, then the new page learns its subreport.
// Setting the same page again does not unlink it in between. Null just undoes the link.
void TfrxSubreport::SetPage(TfrxReportPage* Value) {
  if (FPage && FPage != Value) FPage->SetSubReport(nullptr);
  FPage = Value;
  if (Value) {
    Value->SetSubReport(this);
    Value->FreeNotification(this);
  }
}

// The inherited drawing runs first, as it paints the box and sets FX and FY, which place the name.
// The clear brush keeps the text from painting its own background over the box.
void TfrxSubreport::Draw(TCanvas* Canvas, Extended ScaleX, Extended ScaleY, Extended OffsetX, Extended OffsetY) {
  TfrxView::Draw(Canvas, ScaleX, ScaleY, OffsetX, OffsetY);
  Canvas->Font()->Assign(Font());
  Canvas->Brush()->SetStyle(bsClear);
  Canvas->TextOut(FX + 2, FY + 2, Name());
}

// ---------------------------------------------------------------------------
// Paper sizes

const TPaperInfo frxPaperTable[frxPaperTableCount] = {
    {1, 2159, 2794},  {2, 2159, 2794},  {3, 2794, 4318},  {4, 4318, 2794},  {5, 2159, 3556},  {6, 1397, 2159},
    {7, 1842, 2667},  {8, 2970, 4200},  {9, 2100, 2970},  {10, 2100, 2970}, {11, 1480, 2100}, {12, 2500, 3540},
    {13, 1820, 2570}, {14, 2159, 3302}, {15, 2150, 2750}, {16, 2540, 3556}, {17, 2794, 4318}, {18, 2159, 2794},
    {19, 984, 2254},  {20, 1048, 2413}, {21, 1143, 2635}, {22, 1207, 2794}, {23, 1270, 2921}, {24, 4318, 5588},
    {25, 5588, 8636}, {26, 8636, 11176}, {27, 1100, 2200}, {28, 1620, 2290}, {29, 3240, 4580}, {30, 2290, 3240},
    {31, 1140, 1620}, {32, 1140, 2290}, {33, 2500, 3530}, {34, 1760, 2500}, {35, 1760, 1250}, {36, 1100, 2300},
    {37, 984, 1905},  {38, 920, 1651},  {39, 3778, 2794}, {40, 2159, 3048}, {41, 2159, 3302}, {42, 2500, 3530},
    {43, 1000, 1480}, {44, 2286, 2794}, {45, 2540, 2794}, {46, 3810, 2794}, {47, 2200, 2200}, {50, 2355, 3048},
    {51, 2355, 3810}, {52, 2969, 4572}, {53, 2354, 3223}, {54, 2101, 2794}, {55, 2100, 2970}, {56, 2355, 3048},
    {57, 2270, 3560}, {58, 3050, 4870}, {59, 2159, 3223}, {60, 2100, 3300}, {61, 1480, 2100}, {62, 1820, 2570},
    {63, 3220, 4450}, {64, 1740, 2350}, {65, 2010, 2760}, {66, 4200, 5940}, {67, 2970, 4200}, {68, 3220, 4450}};

// The table holds tenths of a millimetre and the result is in millimetres: code 9 is stored as
// 2100 by 2970 and gives 210 by 297. For an unknown code the result is false and Width and Height
// are not touched, so a caller must not use them then.
bool frxLookupPaperSize(Integer PaperSize, Extended& Width, Extended& Height) {
  for (const TPaperInfo& p : frxPaperTable)
    if (p.Code == PaperSize) {
      Width = p.Width / 10.0;
      Height = p.Height / 10.0;
      return true;
    }
  return false;
}

// May be empty, so it has to be tested before the call, as ResetToPrinterDefaults does.
std::function<TfrxPrinterPaper()> frxCurrentPrinterPaper;

// ---------------------------------------------------------------------------
// Report pages

TOVANI_PUBLISHED(TfrxPage) {
  Property("Font", &TfrxPage::Font, &TfrxPage::SetFont).Stored(&TfrxPage::IsFontStored);
  Property("Visible", &TfrxPage::Visible, &TfrxPage::SetVisible).Default(true);
}

TOVANI_PUBLISHED(TfrxReportPage) {
  using C = TfrxReportPage;
  // Comes before the margins because its setter turns the margins and swaps the paper sides. Set
  // in this order, the explicit sizes and margins that follow have the last word.
  Property("Orientation", &C::Orientation, &C::SetOrientation).Default(poPortrait);
  Property("PaperWidth", &C::PaperWidth, &C::SetPaperWidth);
  Property("PaperHeight", &C::PaperHeight, &C::SetPaperHeight);
  // Must follow PaperWidth and PaperHeight: their setters change the paper code to 256, so a code
  // set earlier would be lost.
  Property("PaperSize", &C::PaperSize, &C::SetPaperSize).NoDefault();
  Property("LeftMargin", &C::LeftMargin);
  Property("RightMargin", &C::RightMargin);
  Property("TopMargin", &C::TopMargin);
  Property("BottomMargin", &C::BottomMargin);
  Property("MirrorMargins", &C::MirrorMargins).Default(false);
  // Comes after the paper size and margins, from which its setter works out the column width, and
  // before ColumnWidth and ColumnPositions, which it overwrites. Values set by hand thus survive
  // when the properties are set in this order.
  Property("Columns", &C::Columns, &C::SetColumns).Default(0);
  Property("ColumnWidth", &C::ColumnWidth);
  Property("ColumnPositions", &C::ColumnPositions, &C::SetColumnPositions);
  Property("Bin", &C::Bin).Default(7);
  Property("BinOtherPages", &C::BinOtherPages).Default(7);
  Property("BackPicture", &C::BackPicture, &C::SetBackPicture);
  Property("BackPictureVisible", &C::BackPictureVisible).Default(true);
  Property("BackPicturePrintable", &C::BackPicturePrintable).Default(true);
  Property("PageCount", &C::PageCount, &C::SetPageCount).Default(1);
  Property("Color", &C::Color, &C::SetColor).Default(frxclNone);
  Property("DataSet", &C::DataSet, &C::SetDataSet).Stored(false);
  Property("DataSetName", &C::DataSetName, &C::SetDataSetName);
  Property("Duplex", &C::Duplex).Default(dmNone);
  Property("Frame", &C::Frame, &C::SetFrame);
  Property("EndlessHeight", &C::EndlessHeight).Default(false);
  Property("EndlessWidth", &C::EndlessWidth).Default(false);
  Property("LargeDesignHeight", &C::LargeDesignHeight).Default(false);
  Property("OutlineText", &C::OutlineText);
  Property("PrintIfEmpty", &C::PrintIfEmpty).Default(true);
  Property("PrintOnPreviousPage", &C::PrintOnPreviousPage).Default(false);
  Property("ResetPageNumbers", &C::ResetPageNumbers).Default(false);
  Property("TitleBeforeHeader", &C::TitleBeforeHeader).Default(true);
  Property("HGuides", &C::HGuides, &C::SetHGuides);
  Property("VGuides", &C::VGuides, &C::SetVGuides);
  Property("OnAfterPrint", &C::OnAfterPrint);
  Property("OnBeforePrint", &C::OnBeforePrint);
  Property("OnManualBuild", &C::OnManualBuild);
}

// The background picture is a private object without an owner component, deleted by its smart
// pointer. It also holds the page's colour and frame, so it must exist before anything touches
// those. The page starts with paper code 9, which is 210 by 297 mm.
TfrxReportPage::TfrxReportPage(TComponent* AOwner)
    : TfrxPage(AOwner),
      FBackPicture(std::make_unique<TfrxPictureView>(nullptr)),
      FColumnPositions(std::make_unique<TStringList>()),
      FHGuides(std::make_unique<TStringList>()),
      FVGuides(std::make_unique<TStringList>()) {
  FBackPicture->SetColor(frxclNone);
  FBackPicture->KeepAspectRatio = false;
  SetPaperSize(9);
}

TfrxReportPage::~TfrxReportPage() {
  // SetPage clears the link on both sides while this page still exists, so the subreport is not
  // left with a pointer to a deleted page.
  if (FSubReport) FSubReport->SetPage(nullptr);
}

String TfrxReportPage::GetTypeCaption() { return frxGetResources()->Get("obRepPage"); }

void TfrxReportPage::Notification(TComponent* AComponent, TOperation Operation) {
  TfrxPage::Notification(AComponent, Operation);
  if (Operation == opRemove) {
    // Neither the data set nor the subreport is owned; both pointers are cleared when their object
    // is removed, while the data set name stays.
    if (AComponent == FDataSet) FDataSet = nullptr;
    if (AComponent == FSubReport) FSubReport = nullptr;
  }
}

TStrings* TfrxReportPage::ColumnPositions() const { return FColumnPositions.get(); }
// Copies the lines into the page's own list; the list passed in still belongs to the caller. The
// two guide setters work alike.
void TfrxReportPage::SetColumnPositions(TStrings* v) { FColumnPositions->Assign(v); }
TStrings* TfrxReportPage::HGuides() const { return FHGuides.get(); }
void TfrxReportPage::SetHGuides(TStrings* v) { FHGuides->Assign(v); }
TStrings* TfrxReportPage::VGuides() const { return FVGuides.get(); }
void TfrxReportPage::SetVGuides(TStrings* v) { FVGuides->Assign(v); }
// Colour, frame and picture of the page live in FBackPicture, so DrawBackground paints all three
// with one Draw call.
TColor TfrxReportPage::Color() const { return FBackPicture->Color(); }
void TfrxReportPage::SetColor(TColor v) { FBackPicture->SetColor(v); }
TfrxFrame* TfrxReportPage::Frame() const { return FBackPicture->Frame(); }
void TfrxReportPage::SetFrame(TfrxFrame* v) { FBackPicture->SetFrame(v); }
TPicture* TfrxReportPage::BackPicture() const { return FBackPicture->Picture(); }
void TfrxReportPage::SetBackPicture(TPicture* v) { FBackPicture->SetPicture(v); }

void TfrxReportPage::SetDataSet(TfrxDataSet* Value) {
  FDataSet = Value;
  FDataSetName = Value ? Value->UserName() : String();
  if (Value) Value->FreeNotification(this);
}

String TfrxReportPage::DataSetName() const { return FDataSet ? FDataSet->UserName() : FDataSetName; }

// An unknown name is remembered although FDataSet becomes null, so DataSetName still returns it.
void TfrxReportPage::SetDataSetName(const String& Value) {
  FDataSetName = Value;
  FDataSet = LookupDataSet(FDataSet, Value);
  if (FDataSet) FDataSet->FreeNotification(this);
}

// Turns the paper size from millimetres into whole drawing units. Each change of FPaperWidth or
// FPaperHeight has to end here, or Width and Height would still describe the old paper.
void TfrxReportPage::UpdatePageSize() {
  SetWidth(Rnd(FPaperWidth * fr01cm));
  SetHeight(Rnd(FPaperHeight * fr01cm));
}

void TfrxReportPage::SetPaperWidth(Extended Value) {
  FPaperWidth = frxRound8(Value);
  // Code 256 stands for a size given by hand: SetPaperSize does not look up codes from 256 on and
  // so leaves the dimensions alone.
  FPaperSize = 256;
  UpdatePageSize();
}

void TfrxReportPage::SetPaperHeight(Extended Value) {
  FPaperHeight = frxRound8(Value);
  FPaperSize = 256;
  UpdatePageSize();
}

void TfrxReportPage::SetPaperSize(Integer Value) {
  FPaperSize = Value;
  // For a custom size the code is all there is to store; the dimensions come from the PaperWidth
  // and PaperHeight setters.
  if (Value >= 256) return;
  Extended w, h;
  if (frxLookupPaperSize(Value, w, h)) {
    // The lookup gives the sides for portrait, so they are exchanged for landscape: code 9 becomes
    // 297 by 210. A code below 256 that the table lacks is kept, but the page retains its former
    // dimensions.
    if (FOrientation == poLandscape) std::swap(w, h);
    FPaperWidth = w;
    FPaperHeight = h;
  }
  UpdatePageSize();
}

void TfrxReportPage::SetOrientation(TPrinterOrientation Value) {
  // Without this test, setting the same orientation again would swap the sides and turn the
  // margins a second time.
  if (FOrientation == Value) return;
  FOrientation = Value;
  std::swap(FPaperWidth, FPaperHeight);
  // Copies are needed because the margins are assigned from one another below.
  const Extended l = LeftMargin, r = RightMargin, t = TopMargin, b = BottomMargin;
  // The margins turn with the paper. Left 10, right 20, top 30, bottom 40 become left 30, right
  // 40, top 20, bottom 10 in landscape, and the other branch turns exactly these back, so
  // switching there and back loses nothing.
  if (Value == poLandscape) {
    LeftMargin = t, RightMargin = b, TopMargin = r, BottomMargin = l;
  } else {
    LeftMargin = b, RightMargin = t, TopMargin = l, BottomMargin = r;
  }
  UpdatePageSize();
}

// Every column keeps its position as a text. 65,536 columns are already
// narrower than a hundredth of a millimetre on a 65-cm page; a count beyond
// that (from a damaged template) would only fill memory with positions.
constexpr Integer kMaxPageColumns = 65536;

void TfrxReportPage::SetColumns(Integer Value) {
  // Checked before anything changes, so after the exception the page still has its old columns.
  if (Value > kMaxPageColumns)
    throw Exception(Format("页面的栏数 %d 太多：一页最多 %d 栏", {Value, kMaxPageColumns}));
  FColumns = Value;
  FColumnPositions->Clear();
  // Zero or a negative count means no columns: the positions are cleared and the division below is
  // skipped, while ColumnWidth keeps its last value.
  if (Value <= 0) return;
  // Shares the printable width equally: 210 mm paper with side margins of 10 and two columns gives
  // a width of 95 and the positions 0 and 95. Positions count from the left margin. Later changes
  // of paper or margins do not recalculate them.
  ColumnWidth = (FPaperWidth - LeftMargin - RightMargin) / Value;
  for (Integer i = 0; i < Value; ++i) FColumnPositions->Add(FloatToStr(i * ColumnWidth));
}

void TfrxReportPage::ResetToPrinterDefaults() {
  LeftMargin = RightMargin = TopMargin = BottomMargin = 10;
  // Without a hook, a default-made TfrxPrinterPaper is used.
  TfrxPrinterPaper paper = frxCurrentPrinterPaper ? frxCurrentPrinterPaper() : TfrxPrinterPaper();
  // The fields are written directly, not through the setters: those would change the code to 256,
  // look the size up again, or swap sides and margins that already fit the orientation. One
  // UpdatePageSize at the end is enough.
  FPaperSize = paper.PaperSize;
  FPaperWidth = paper.PaperWidth;
  FPaperHeight = paper.PaperHeight;
  FOrientation = paper.Orientation;
  UpdatePageSize();
}

// Searches the direct objects of the page in their order. Derived classes count too, so asking for
// TfrxDataBand can find a TfrxMasterData. Null when there is none.
TfrxComponent* TfrxReportPage::FirstBandOfClass(TClass BandClass) {
  TList* objects = Objects();
  for (Integer i = 0; i < objects->Count(); ++i) {
    auto* c = static_cast<TfrxComponent*>(objects->Items(i));
    if (c->InheritsFrom(BandClass)) return c;
  }
  return nullptr;
}

void TfrxReportPage::AlignChildren() {
  const Extended printableWidth = (FPaperWidth - LeftMargin - RightMargin) * fr01cm;
  const Extended printableHeight = (FPaperHeight - TopMargin - BottomMargin) * fr01cm;
  // The page takes the size of its printable area for a while, since the inherited alignment and
  // the band widths below go by Width and Height. With 210 by 297 mm paper and margins of 10 that
  // is 190 by 277 mm.
  SetWidth(printableWidth);
  SetHeight(printableHeight);
  TfrxPage::AlignChildren();
  TList* objects = Objects();
  for (Integer i = 0; i < objects->Count(); ++i) {
    auto* c = static_cast<TfrxComponent*>(objects->Items(i));
    if (!c->Is<TfrxBand>()) continue;
    auto* band = static_cast<TfrxBand*>(c);
    // A band is stretched from its own position to the far edge of the printable area: a vertical
    // one down to the bottom, any other to the right edge.
    if (band->Vertical) band->SetHeight(printableHeight - band->Top());
    else band->SetWidth(Width() - band->Left());
    // Comes after the resizing, so that the objects in the band are aligned to its new size.
    band->AlignChildren();
  }
  // Gives the page its full paper size back; leaving it out would keep the page shrunk to the
  // printable area.
  UpdatePageSize();
}

void TfrxReportPage::DrawBackground(TCanvas* Canvas, Extended ScaleX, Extended ScaleY, Extended OffsetX,
                                    Extended OffsetY) {
  // The size is brought up to date before the visibility test, so the picture object matches the
  // printable area even when nothing is drawn.
  FBackPicture->SetWidth((FPaperWidth - LeftMargin - RightMargin) * fr01cm);
  FBackPicture->SetHeight((FPaperHeight - TopMargin - BottomMargin) * fr01cm);
  // Two separate switches: one hides the background everywhere, the other just on the printer.
  if (!BackPictureVisible || (IsPrinting() && !BackPicturePrintable)) return;
  FBackPicture->SetIsPrinting(IsPrinting());
  // The offsets come in already scaled, so the margins are scaled here before they are added. This
  // puts the background at the corner of the printable area, not of the paper.
  FBackPicture->Draw(Canvas, ScaleX, ScaleY, OffsetX + LeftMargin * fr01cm * ScaleX,
                     OffsetY + TopMargin * fr01cm * ScaleY);
}

// ---------------------------------------------------------------------------
// Data page

TOVANI_PUBLISHED(TfrxDataPage) {
  Property("Height", &TfrxDataPage::Height, &TfrxDataPage::SetHeight);
  Property("Left", &TfrxDataPage::Left, &TfrxDataPage::SetLeft);
  Property("Top", &TfrxDataPage::Top, &TfrxDataPage::SetTop);
  Property("Width", &TfrxDataPage::Width, &TfrxDataPage::SetWidth);
}

// A data page has no paper to derive its size from, so it starts with a fixed 1000 by 1000, which
// can be changed through the published Width and Height.
TfrxDataPage::TfrxDataPage(TComponent* AOwner) : TfrxPage(AOwner) {
  SetWidth(1000);
  SetHeight(1000);
}

String TfrxDataPage::GetTypeCaption() { return frxGetResources()->Get("obDataPage"); }
