// The data grid's footers: the column footer objects, the grid's sum list
// that keeps their sums, averages and counts, and the text a footer shows.
#include <cinttypes>
#include <cstdio>

#include "DBGridEh.h"
#include "DBUtil.h"
#include "FormatSettings.h"
#include "SysUtils.h"

// Keeps the settings of column footers, binds them to aggregates in the grid's sum list and turns
// the results into text. A change of value type or field name asks the column to bind its sums
// again, and BindSum adds, alters or frees the footer's entry in the list. For display,
// GetFooterValue finds the aggregate by operation and field name and FooterAggregateText formats
// it, so both sides must derive that key alike. Alignment, color, font and tool tips are inherited
// until they are set, which the bits of FAssignedValues record.
TOVANI_IMPLEMENT_CLASS_FACTORY(TColumnFooterEh, TCollectionItem)
TOVANI_IMPLEMENT_CLASS(TColumnFootersEh, TCollection)
TOVANI_IMPLEMENT_CLASS(TDBGridEhSumList, TDBSumListProducer)

// ---------------------------------------------------------------------------
// TColumnFooterEh

TColumnFooterEh::TColumnFooterEh(TCollection* ACollection) : TCollectionItem(ACollection) {
  // A collection of another type leaves FColumn null; the methods below test for that and fall
  // back to defaults.
  if (auto* footers = dynamic_cast<TColumnFootersEh*>(ACollection)) FColumn = footers->Column();
  FFont = std::make_unique<TFont>();
  // The default is copied before OnChange is attached, so the copy does not count as a font of the
  // footer's own.
  if (TFont* def = DefaultFont()) FFont->Assign(def);
  FFont->OnChange = [this](TObject*) { FontChanged(); };
  if (TCustomDBGridEh* g = FColumn ? FColumn->Grid() : nullptr) g->InvalidateFooter();
}

TColumnFooterEh::~TColumnFooterEh() {
  if (TCustomDBGridEh* g = FColumn ? FColumn->Grid() : nullptr) g->InvalidateFooter();
  // The entry in the sum list belongs to this footer; left behind, it would go on being calculated
  // for nobody.
  FreeSumItem();
}

// The grid's footer font comes first, then the column's font if there is no grid. Without a column
// the result is null, and callers keep the font they have.
TFont* TColumnFooterEh::DefaultFont() const {
  if (!FColumn) return nullptr;
  if (TCustomDBGridEh* g = FColumn->Grid()) return g->FooterFont();
  return FColumn->Font();
}

void TColumnFooterEh::ColumnChanged(bool All) {
  if (FColumn) FColumn->ColumnChanged(All);
}

void TColumnFooterEh::Assign(TPersistent* Source) {
  auto* src = dynamic_cast<TColumnFooterEh*>(Source);
  if (!src) {
    TCollectionItem::Assign(Source);
    return;
  }
  // Alignment, color and font are copied if the source set them itself. One it merely inherits
  // leaves the target's setting as it is.
  if (src->FAssignedValues & fvAlignment) SetAlignment(src->Alignment());
  if (src->FAssignedValues & fvColor) SetColor(src->Color());
  if (src->FAssignedValues & fvFont) SetFont(src->Font());
  SetEndEllipsis(src->EndEllipsis());
  SetValueType(src->ValueType());
  SetFieldName(src->FieldName());
  SetValue(src->Value());
  SetWordWrap(src->WordWrap());
  SetDisplayFormat(src->DisplayFormat());
  SetToolTips(src->ToolTips());
}

void TColumnFooterEh::ResetFooterDefaults() {
  // This must be read before the flags are cleared, since it decides whether the column is told of
  // a font change.
  bool fontWasAssigned = FAssignedValues & fvFont;
  FAssignedValues = 0;
  if (TFont* def = DefaultFont()) {
    // FontChanged ignores changes made under this flag; without it the copy would set fvFont again
    // and undo the reset.
    FSettingFont = true;
    FFont->Assign(def);
    FSettingFont = false;
  }
  if (fontWasAssigned) ColumnChanged(true);
}

TAlignment TColumnFooterEh::Alignment() {
  if (FAssignedValues & fvAlignment) return FAlignment;
  TField* f = FColumn ? FColumn->Field() : nullptr;
  return f ? f->Alignment() : taLeftJustify;
}

void TColumnFooterEh::SetAlignment(TAlignment v) {
  // Comparing the value alone is not enough: the same value set for the first time must still be
  // recorded as the footer's own.
  if ((FAssignedValues & fvAlignment) && FAlignment == v) return;
  FAlignment = v;
  FAssignedValues |= fvAlignment;
  ColumnChanged(false);
}

TColor TColumnFooterEh::Color() const {
  if (FAssignedValues & fvColor) return FColor;
  TCustomDBGridEh* g = FColumn ? FColumn->Grid() : nullptr;
  return g ? g->FooterColor() : clWindow;
}

void TColumnFooterEh::SetColor(TColor v) {
  // Setting the very color the grid uses still sets fvColor, and later changes of the grid's
  // footer color then no longer reach this footer.
  if ((FAssignedValues & fvColor) && FColor == v) return;
  FColor = v;
  FAssignedValues |= fvColor;
  ColumnChanged(false);
}

TFont* TColumnFooterEh::Font() {
  // While the font is inherited it is copied afresh on each call, so a change of the default shows
  // up without any notification.
  if (!(FAssignedValues & fvFont)) {
    TFont* def = DefaultFont();
    if (def && def != FFont.get()) {
      FSettingFont = true;
      AssignFontEh(FFont.get(), def);
      FSettingFont = false;
    }
  }
  return FFont.get();
}

// A change from outside, even to a single property of the font, makes it the footer's own and ends
// the copying in Font.
void TColumnFooterEh::FontChanged() {
  if (FSettingFont) return;
  FAssignedValues |= fvFont;
  ColumnChanged(true);
}

bool TColumnFooterEh::ToolTips() const {
  if (FAssignedValues & fvToolTips) return FToolTips;
  TCustomDBGridEh* g = FColumn ? FColumn->Grid() : nullptr;
  return g ? g->ColumnDefValues()->Footer()->ToolTips() : false;
}

void TColumnFooterEh::SetToolTips(bool v) {
  if ((FAssignedValues & fvToolTips) && FToolTips == v) return;
  FToolTips = v;
  FAssignedValues |= fvToolTips;
}

void TColumnFooterEh::SetDisplayFormat(const String& v) {
  if (FDisplayFormat == v) return;
  FDisplayFormat = v;
  ColumnChanged(false);
}

void TColumnFooterEh::SetEndEllipsis(bool v) {
  FEndEllipsis = v;
  ColumnChanged(false);
}

void TColumnFooterEh::SetWordWrap(bool v) {
  FWordWrap = v;
  ColumnChanged(false);
}

void TColumnFooterEh::SetValue(const String& v) {
  FValue = v;
  ColumnChanged(false);
}

void TColumnFooterEh::SetFieldName(const String& v) {
  FFieldName = v;
  // The aggregate is keyed by field name, so the binding must be renewed before the column is told
  // to redraw.
  if (FColumn) FColumn->BindFooterSums();
  ColumnChanged(false);
}

void TColumnFooterEh::SetValueType(TFooterValueType v) {
  if (FValueType == v) return;
  FValueType = v;
  if (FColumn) FColumn->BindFooterSums();
  ColumnChanged(false);
}

// The entry is remembered by its ID and looked up each time, so one deleted from the collection
// gives null instead of a stale pointer.
TDBSum* TColumnFooterEh::SumItem() const {
  if (!FSumList || FSumItemID < 0) return nullptr;
  return static_cast<TDBSum*>(FSumList->SumCollection()->FindItemID(FSumItemID));
}

void TColumnFooterEh::FreeSumItem() {
  // Deleting a collection item also takes it out of its collection. With the ID back at -1 a
  // second call finds nothing to free.
  if (TDBSum* s = SumItem()) delete s;
  FSumList = nullptr;
  FSumItemID = -1;
}

void TColumnFooterEh::BindSum() {
  TCustomDBGridEh* g = FColumn ? FColumn->Grid() : nullptr;
  if (!g) return;
  bool aggregate = FValueType == fvtSum || FValueType == fvtAvg || FValueType == fvtCount;
  // Texts, dates and the like are never summed (their footer shows "0"): an
  // aggregate over them would make every recalculation of the list fail.
  if (FValueType == fvtSum || FValueType == fvtAvg) {
    TDataSet* ds = g->DataLink()->DataSet();
    // An empty footer field name means the column's own field. If the field cannot be found its
    // type is unknown, and the aggregate is kept.
    TField* f = ds ? ds->FindField(FFieldName.empty() ? FColumn->FieldName() : FFieldName) : nullptr;
    if (f && !dynamic_cast<TNumericField*>(f)) aggregate = false;
  }
  TDBSum* item = SumItem();
  // An aggregate left in another grid's list (the column moved) is freed.
  if (item && FSumList != g->SumList()) {
    FreeSumItem();
    item = nullptr;
  }
  // This also covers a footer whose type was just changed from a sum to a text: its old entry
  // goes.
  if (!aggregate) {
    FreeSumItem();
    return;
  }
  auto setUp = [this](TDBSum* s) {
    // A count carries no field name, and GetFooterValue searches for it the same way; the two have
    // to agree.
    if (FValueType == fvtCount) {
      s->SetGroupOperation(goCount);
      s->SetFieldName(String());
    } else {
      s->SetGroupOperation(FValueType == fvtSum ? goSum : goAvg);
      s->SetFieldName(FFieldName.empty() ? FColumn->FieldName() : FFieldName);
    }
  };
  // One recalculation for the whole change, when the collection's update ends.
  TDBSumCollection* sums = g->SumList()->SumCollection();
  sums->BeginUpdate();
  try {
    if (!item) {
      item = sums->Add();
      FSumList = g->SumList();
      // The ID is stored before the entry is set up, so that SumItem can still find and free it if
      // setUp throws.
      FSumItemID = item->ID();
    }
    setUp(item);
  } catch (...) {
    // BeginUpdate must be matched on the error path too, or the collection would stay locked and
    // never recalculate.
    sums->EndUpdate();
    throw;
  }
  sums->EndUpdate();
}

// ---------------------------------------------------------------------------
// TColumnFootersEh and TDBGridEhSumList

TColumnFootersEh::TColumnFootersEh(TColumnEh* AColumn, TClass AItemClass)
    : TCollection(AItemClass), FColumn(AColumn) {}

TPersistent* TColumnFootersEh::GetOwner() { return FColumn; }

TDBGridEhSumList::TDBGridEhSumList(TCustomDBGridEh* AGrid) : TDBSumListProducer(AGrid) {
  SetWorkAtDesignTime(true);
  Deactivate(false);
}

// ---------------------------------------------------------------------------
// The grid's footer operations

void TCustomDBGridEh::SetFooterColor(TColor v) {
  if (FFooterColor == v) return;
  FFooterColor = v;
  // A color set by hand ends following the parent's. During loading the stored ParentColor setting
  // must not be overwritten.
  if (!ComponentState().Contains(csLoading)) SetParentColor(false);
  if (FFooterRowCount > 0) InvalidateFooter();
}

void TCustomDBGridEh::FooterFontChanged() {
  if (FSelfChangingFooterFont) return;
  if (!ComponentState().Contains(csLoading)) SetParentFont(false);
  // A new font calls for a new layout, where a new color needs just a repaint of the footer rows.
  if (FFooterRowCount > 0) LayoutChanged();
}

void TCustomDBGridEh::SetSumList(TDBGridEhSumList* v) { FSumList->Assign(v); }

void TCustomDBGridEh::InvalidateFooter() {
  if (!HandleAllocated()) return;
  // The footer rows are the last of the normal and contra rows together. With 10 normal rows, 2
  // contra rows and 2 footer rows, rows 10 and 11 are repainted.
  Integer full = RowCount() + ContraRowCount();
  for (Integer i = full - FFooterRowCount; i < full; ++i)
    if (i >= 0) InvalidateRow(i);
}

void TCustomDBGridEh::GetFooterParams(Integer DataCol, Integer Row, TColumnEh* Column, TFont* AFont,
                                      TColor& Background, TAlignment& Alignment, TGridDrawState State,
                                      String& Text) {
  // The handler may replace background, alignment and text through the references and alter the
  // font through its pointer.
  if (OnGetFooterParams) OnGetFooterParams(this, DataCol, Row, Column, AFont, Background, Alignment, State, Text);
}

namespace {

// The aggregate as an integer text: the sum of an integer column is kept in
// 64 bits, so a total beyond the 32-bit range is shown as it is.
String Int64Text(Int64 v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%" PRId64, v);
  return buf;
}

}   // namespace

// The footer's own format wins, then the field's, then a default chosen by the field's type. A
// count looks at the footer's format alone and needs no field.
String FooterAggregateText(TColumnFooterEh* Footer, TField* Field, Currency Value) {
  const String& fmt = Footer->DisplayFormat();
  if (Footer->ValueType() == fvtCount) {
    double n = Value.ToDouble();
    if (!fmt.empty()) return FormatFloat(fmt, n);
    return FloatToStr(n);
  }
  if (!Field) return "0";
  auto* numeric = dynamic_cast<TNumericField*>(Field);
  String fieldFmt = numeric ? numeric->DisplayFormat() : String();
  switch (Field->DataType()) {
    case ftSmallint: case ftInteger: case ftWord: case ftAutoInc: case ftLargeint:
      // The aggregate of whole numbers through the picture with every digit
      // it has (a double keeps 15).
      if (!fmt.empty()) return FormatCurr(fmt, Value);
      if (!fieldFmt.empty()) return FormatCurr(fieldFmt, Value);
      // Without a format the fraction is dropped: an average of 2.75 over an integer column shows
      // "2".
      return Int64Text(Value.Trunc());
    case ftFloat: case ftCurrency: {
      if (!fmt.empty()) return FormatFloat(fmt, Value.ToDouble());
      if (!fieldFmt.empty()) return FormatFloat(fieldFmt, Value.ToDouble());
      auto* ff = dynamic_cast<TFloatField*>(Field);
      // A field that is no TFloatField is given 15 digits, about what a double holds.
      Integer precision = ff ? ff->Precision() : 15;
      if (ff && ff->Currency())
        return FloatToStrF(Value.ToDouble(), ffCurrency, precision, FormatSettings().CurrencyDecimals);
      return FloatToStrF(Value.ToDouble(), ffGeneral, precision, 0);
    }
    case ftBCD: case ftFMTBcd: {
      if (!fmt.empty()) return FormatFloat(fmt, Value.ToDouble());
      if (!fieldFmt.empty()) return FormatCurr(fieldFmt, Value);
      auto* bf = dynamic_cast<TBCDField*>(Field);
      if (bf && bf->Currency()) return CurrToStrF(Value, ffCurrency, FormatSettings().CurrencyDecimals);
      return CurrToStrF(Value, ffGeneral, 0);
    }
    default: return "0";
  }
}

String TCustomDBGridEh::GetFooterValue(Integer Row, TColumnEh* Column) {
  TColumnFooterEh* footer = Column->GetFooterForRow(Row);
  TDataSet* ds = FDataLink->DataSet();
  switch (footer->ValueType()) {
    case fvtSum:
    case fvtAvg: {
      String text = "0";
      TField* f = nullptr;
      // The same fallback as in BindSum, so the search below meets the entry made there.
      if (ds) f = ds->FindField(footer->FieldName().empty() ? Column->FieldName() : footer->FieldName());
      if (!f) return text;
      TDBSum* item = FSumList->SumCollection()->FindSumItem(footer->ValueType() == fvtSum ? goSum : goAvg,
                                                            f->FieldName());
      // A value the file holds that is no number (an amount that is no
      // amount) leaves the total unknown.
      if (item && item->Invalid()) return SInvalidAmountText;
      // With no entry in the list the value is zero, which still passes through the formats.
      return FooterAggregateText(footer, f, item ? item->AggregateValue() : Currency());
    }
    case fvtCount: {
      TDBSum* item = FSumList->SumCollection()->FindSumItem(goCount, String());
      return FooterAggregateText(footer, nullptr, item ? item->AggregateValue() : Currency());
    }
    case fvtFieldValue:
      // A closed dataset or an empty field name gives an empty text.
      if (ds && ds->Active() && !footer->FieldName().empty())
        return TColumnEh::FieldTextWithFormat(ds->FieldByName(footer->FieldName()), footer->DisplayFormat());
      return String();
    case fvtStaticText: return footer->Value();
    case fvtNon: break;
  }
  return String();
}
