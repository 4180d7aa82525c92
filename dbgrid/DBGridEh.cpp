// The data grid's model: columns and titles, the data link with its field
// map, the grid's locks and layout, and how rows follow the dataset.
#include "DBGridEh.h"
#include "DBLookupGridsEh.h"
#include "ImgList.h"
#include "Menus.h"

#include <algorithm>
#include <cmath>

#include "Collation.h"
#include "DateUtils.h"
#include "Forms.h"
#include "SysUtils.h"

// Keeps a grid's columns in step with the dataset it shows. Dataset notices arrive at the data
// link, which passes them to the grid; changes that affect the layout end in LayoutChanged, whose
// InternalLayout remaps the fields, makes or drops default columns and recomputes fixed columns,
// row heights, widths and the number of rows. Column and title values count as the column's own
// only when their bit in FAssignedValues is set; otherwise the field, the grid or its default
// values supply them. Nested layout locks lead to one layout, when the outermost is closed.
TOVANI_IMPLEMENT_CLASS(TColumnTitleEh, TPersistent)
TOVANI_IMPLEMENT_CLASS_FACTORY(TColumnEh, TCollectionItem)
TOVANI_IMPLEMENT_CLASS_FACTORY(TDBGridColumnEh, TColumnEh)
TOVANI_IMPLEMENT_CLASS(TDBGridColumnsEh, TCollection)
TOVANI_IMPLEMENT_CLASS(TGridDataLinkEh, TDataLink)
TOVANI_IMPLEMENT_CLASS(TCustomDBGridEh, TCustomGridEh)
TOVANI_IMPLEMENT_CLASS(TColumnTitleDefValuesEh, TPersistent)
TOVANI_IMPLEMENT_CLASS(TColumnFooterDefValuesEh, TPersistent)
TOVANI_IMPLEMENT_CLASS(TColumnDefValuesEh, TPersistent)
TOVANI_IMPLEMENT_CLASS(TDBGridEhColumnDefValuesEh, TColumnDefValuesEh)

const char* const SFieldNameNotFoundEh = "Field name '%s' not found";
// The text keeps the number users know; the real limit is the map size.
const char* const STooManyColumnsEh = "Grid requested to display more than 256 columns";
const char* const SGetCellTypeErrorEh = "Algorithm error in TCustomDBGridEh.GetCellType";

// Copies only when the fonts differ, because Assign fires the font's OnChange, and the handlers
// here mark a font as set or lay the grid out again.
void AssignFontEh(TFont* Dest, TFont* Source) {
  if (Source && Dest != Source && !Dest->Equals(*Source)) Dest->Assign(Source);
}

// ---------------------------------------------------------------------------
// TColumnTitleEh

TColumnTitleEh::TColumnTitleEh(TColumnEh* AColumn) : FColumn(AColumn), FFont(std::make_unique<TFont>()) {
  // The handler is attached after this first copy, so taking over the default font does not mark
  // it as the title's own.
  FFont->Assign(DefaultFont());
  FFont->OnChange = [this](TObject*) { FontChanged(); };
}

TColumnTitleEh::~TColumnTitleEh() = default;

TPersistent* TColumnTitleEh::GetOwner() { return FColumn; }

bool TColumnTitleEh::Assigned(uint32_t bit) const { return FColumn && (FColumn->FAssignedValues & bit); }
void TColumnTitleEh::Assign(uint32_t bit) {
  if (FColumn) FColumn->FAssignedValues |= bit;
}

void TColumnTitleEh::Changed(bool All) {
  if (FColumn) FColumn->ColumnChanged(All);
}

void TColumnTitleEh::Assign(TPersistent* Source) {
  auto* src = dynamic_cast<TColumnTitleEh*>(Source);
  if (!src) {
    TPersistent::Assign(Source);
    return;
  }
  // Only values the source has set itself go through the setters, which set the same bits here. A
  // value the source takes from its defaults leaves this title's bit as it was.
  if (src->Assigned(cvTitleAlignment)) SetAlignment(src->Alignment());
  if (src->Assigned(cvTitleColor)) SetColor(src->Color());
  if (src->Assigned(cvTitleCaption)) SetCaption(src->Caption());
  if (src->Assigned(cvTitleFont)) SetFont(src->Font());
  if (src->Assigned(cvTitleEndEllipsis)) SetEndEllipsis(src->EndEllipsis());
  if (src->Assigned(cvTitleOrientation)) SetOrientation(src->Orientation());
  FHint = src->FHint;
  FImageIndex = src->FImageIndex;
  // The mark and its index are copied raw, past the grid's list of marked columns. That list is
  // put right by RebuildSortMarkedColumns, which runs when the collection reports a change to all
  // its items.
  FSortMarker = src->FSortMarker;
  FSortIndex = src->FSortIndex;
  if (src->Assigned(cvTitleButton)) SetTitleButton(src->FTitleButton);
  if (src->Assigned(cvTitleToolTips)) SetToolTips(src->FTitleToolTips);
}

void TColumnTitleEh::RestoreDefaults() {
  // Clears the eight flag bits 5 to 12 of the word shared with the column; the column's other bits
  // stay set.
  if (FColumn) FColumn->FAssignedValues &= ~(0xFFu << 5);
  FSettingFont = true;
  FFont->Assign(DefaultFont());
  FSettingFont = false;
  Changed(false);
}

// A title outside a grid falls back to its column's font; without a column there is no font to
// give and the result is null.
TFont* TColumnTitleEh::DefaultFont() const {
  TCustomDBGridEh* g = FColumn ? FColumn->Grid() : nullptr;
  if (g) return g->TitleFont();
  return FColumn ? FColumn->Font() : nullptr;
}

TAlignment TColumnTitleEh::Alignment() const {
  if (Assigned(cvTitleAlignment)) return FAlignment;
  TCustomDBGridEh* g = FColumn ? FColumn->Grid() : nullptr;
  return g ? g->ColumnDefValues()->Title()->Alignment() : taLeftJustify;
}
void TColumnTitleEh::SetAlignment(TAlignment v) {
  FAlignment = v;
  Assign(cvTitleAlignment);
  Changed(false);
}

// The order is own caption, then the field's display name, then the bare field name, so a title
// still has a text while the dataset is closed.
String TColumnTitleEh::Caption() const {
  if (Assigned(cvTitleCaption)) return FCaption;
  if (!FColumn) return FCaption;
  if (TField* f = FColumn->Field()) return f->DisplayName();
  return FColumn->FieldName();
}
// On a default column the caption goes into the field's label, because a layout can throw the
// column away and make it anew. The title's bit stays clear, so Caption() reads the text back from
// the field.
void TColumnTitleEh::SetCaption(const String& v) {
  if (FColumn && FColumn->PassesToField()) {
    FColumn->Field()->SetDisplayLabel(v);
    Changed(false);
    return;
  }
  FCaption = v;
  Assign(cvTitleCaption);
  Changed(false);
}

TColor TColumnTitleEh::Color() const {
  if (Assigned(cvTitleColor)) return FColor;
  TCustomDBGridEh* g = FColumn ? FColumn->Grid() : nullptr;
  return g ? g->ColumnDefValues()->Title()->Color() : clBtnFace;
}
void TColumnTitleEh::SetColor(TColor v) {
  FColor = v;
  Assign(cvTitleColor);
  Changed(false);
}

// While no font is set, each read first brings the title's font object up to date with the
// default. FSettingFont keeps that copy from counting as a choice; a change the caller makes to
// the returned font does count, through FontChanged.
TFont* TColumnTitleEh::Font() {
  if (!Assigned(cvTitleFont)) {
    TFont* def = DefaultFont();
    if (def && def != FFont.get()) {
      FSettingFont = true;
      AssignFontEh(FFont.get(), def);
      FSettingFont = false;
    }
  }
  return FFont.get();
}
void TColumnTitleEh::SetFont(TFont* v) { FFont->Assign(v); }

void TColumnTitleEh::FontChanged() {
  if (FSettingFont) return;
  Assign(cvTitleFont);
  Changed(true);
}

bool TColumnTitleEh::EndEllipsis() const {
  if (Assigned(cvTitleEndEllipsis)) return FEndEllipsis;
  TCustomDBGridEh* g = FColumn ? FColumn->Grid() : nullptr;
  return g ? g->ColumnDefValues()->Title()->EndEllipsis() : false;
}
void TColumnTitleEh::SetEndEllipsis(bool v) {
  FEndEllipsis = v;
  Assign(cvTitleEndEllipsis);
  Changed(false);
}

TTextOrientationEh TColumnTitleEh::Orientation() const {
  if (Assigned(cvTitleOrientation)) return FOrientation;
  TCustomDBGridEh* g = FColumn ? FColumn->Grid() : nullptr;
  return g ? g->ColumnDefValues()->Title()->Orientation() : tohHorizontal;
}
void TColumnTitleEh::SetOrientation(TTextOrientationEh v) {
  FOrientation = v;
  Assign(cvTitleOrientation);
  Changed(true);
}

void TColumnTitleEh::SetImageIndex(Integer v) {
  if (FImageIndex == v) return;
  FImageIndex = v;
  Changed(false);
}

// Sets the mark and carries it over to the sort indexes and the grid's list of marked columns. A
// sort index of 0 means that the column takes no part in the sorting.
void TColumnTitleEh::SetSortMarker(TSortMarkerEh v) {
  if (FSortMarker == v) return;
  FSortMarker = v;
  TCustomDBGridEh* g = FColumn ? FColumn->Grid() : nullptr;
  // While the columns are locked only the mark is stored. The list is later rebuilt from the sort
  // indexes, not from the marks, so code that sets marks under a lock has to set the indexes as
  // well.
  if (!g || g->Columns()->UpdateCount() > 0) return;
  TColumnsEhList& list = g->SortMarkedColumnsRef();
  TDBGridColumnsEh* cols = g->Columns();
  if (g->OptionsEh().Contains(dghMultiSortMarking)) {
    // With several marks allowed a new one goes last: two columns already indexed give this one 3.
    // Changing only the direction keeps the index and the place in the list.
    if (v != smNoneEh && FSortIndex == 0) {
      Integer n = 0;
      for (Integer i = 0; i < cols->Count(); ++i)
        if (cols->Item(i)->Title()->SortIndex() != 0) ++n;
      FSortIndex = n + 1;
      list.Add(FColumn);
    } else if (v == smNoneEh && FSortIndex != 0) {
      // Closes the gap left behind: with A 1, B 2 and C 3, clearing A makes B 1 and C 2.
      for (Integer i = 0; i < cols->Count(); ++i) {
        TColumnTitleEh* t = cols->Item(i)->Title();
        if (t->FSortIndex > FSortIndex) --t->FSortIndex;
      }
      list.Remove(FColumn);
      FSortIndex = 0;
    }
  } else if (v != smNoneEh) {
    // With a single mark allowed the other titles are reset by writing their fields directly;
    // SetSortMarker would clear the list and report a change for each of them.
    for (Integer i = 0; i < cols->Count(); ++i) {
      TColumnTitleEh* t = cols->Item(i)->Title();
      if (t != this) t->FSortMarker = smNoneEh, t->FSortIndex = 0;
    }
    FSortIndex = 1;
    list.Clear();
    list.Add(FColumn);
  } else {
    FSortIndex = 0;
    list.Clear();
  }
  Changed(false);
}

// Exchanges indexes with the column that holds the wanted one: with A 1 and B 2, giving A the
// index 2 leaves B with 1, and their places in the marked list swap too. If no other column holds
// that index, nothing changes. Outside a grid or while the columns are locked, the value is just
// stored.
void TColumnTitleEh::SetSortIndex(Integer v) {
  if (v < 0) v = 0;
  if (FSortIndex == v) return;
  TCustomDBGridEh* g = FColumn ? FColumn->Grid() : nullptr;
  if (!g || g->Columns()->UpdateCount() > 0) {
    FSortIndex = v;
    return;
  }
  if (FSortMarker == smNoneEh) return;
  TDBGridColumnsEh* cols = g->Columns();
  for (Integer i = 0; i < cols->Count(); ++i) {
    TColumnEh* other = cols->Item(i);
    if (other == FColumn || other->Title()->FSortIndex != v) continue;
    TColumnsEhList& list = g->SortMarkedColumnsRef();
    Integer a = list.IndexOf(FColumn), b = list.IndexOf(other);
    if (a >= 0 && b >= 0) list.Exchange(a, b);
    other->Title()->FSortIndex = FSortIndex;
    FSortIndex = v;
    Changed(false);
    return;
  }
}

// Each call steps the mark from none to down to up, and from there to none with Multi but back to
// down without it. Without Multi the other columns lose their marks first.
void TColumnTitleEh::ToggleSortMarker(bool Multi) {
  TCustomDBGridEh* g = FColumn ? FColumn->Grid() : nullptr;
  if (!Multi && g) {
    TDBGridColumnsEh* cols = g->Columns();
    for (Integer i = 0; i < cols->Count(); ++i)
      if (cols->Item(i) != FColumn) cols->Item(i)->Title()->SetSortMarker(smNoneEh);
  }
  switch (FSortMarker) {
    case smNoneEh: SetSortMarker(smDownEh); break;
    case smDownEh: SetSortMarker(smUpEh); break;
    case smUpEh: SetSortMarker(Multi ? smNoneEh : smDownEh); break;
  }
}

// ---------------------------------------------------------------------------
// TColumnEh

TColumnEh::TColumnEh(TCollection* ACollection) : TCollectionItem(nullptr) {
  // The font has to exist before the title: the title's constructor asks for a default font, and
  // with no collection set yet that is this column's font.
  FFont = std::make_unique<TFont>();
  FTitle = std::make_unique<TColumnTitleEh>(this);
  FFooter = std::make_unique<TColumnFooterEh>();
  FFooter->FColumn = this;
  FFooters = std::make_unique<TColumnFootersEh>(this);
  FDropDownSpecRow = std::make_unique<TSpecRowEh>(this);
  FMRUList = std::make_unique<TMRUListEh>(this);
  FDropDownBox = std::make_unique<TColumnDropDownBoxEh>(this);
  if (ACollection) {
    auto* cols = dynamic_cast<TDBGridColumnsEh*>(ACollection);
    TCustomDBGridEh* g = cols ? cols->Grid() : nullptr;
    // The grid's layout is held while the column joins the collection, so the notice of the new
    // item does not start a layout before the column is in place.
    if (g) g->BeginLayout();
    try {
      SetCollection(ACollection);
    } catch (...) {
      if (g) g->EndLayout();
      throw;
    }
    if (g) g->EndLayout();
  }
  if (TCustomDBGridEh* g = Grid()) FFont->Assign(g->Font());
  // Attached after the grid's font was copied in, so that copy does not set cvFont.
  FFont->OnChange = [this](TObject*) { FontChanged(); };
  FFooter->ResetFooterDefaults();
}

void TColumnEh::SetFooter(TColumnFooterEh* v) { FFooter->Assign(v); }
void TColumnEh::SetFooters(TColumnFootersEh* v) { FFooters->Assign(v); }

// Negative rows and rows past the column's footer list share the single FFooter.
TColumnFooterEh* TColumnEh::GetFooterForRow(Integer Row) const {
  if (Row >= 0 && Row < FFooters->Count()) return FFooters->Item(Row);
  return FFooter.get();
}

void TColumnEh::BindFooterSums() {
  FFooter->BindSum();
  for (Integer i = 0; i < FFooters->Count(); ++i) FFooters->Item(i)->BindSum();
}

TColumnEh::~TColumnEh() {
  // The list of sort-marked columns holds bare pointers, so the column has to leave it before it
  // is gone.
  if (TCustomDBGridEh* g = Grid()) g->SortMarkedColumnsRef().Remove(this);
  delete FDropDownGrid;
  FDropDownGrid = nullptr;
  FFooters.reset();
  FFooter.reset();
}

String TColumnEh::GetDisplayName() const {
  String s = FTitle ? FTitle->Caption() : String();
  return s.empty() ? ClassName() : s;
}

TCustomDBGridEh* TColumnEh::Grid() const {
  auto* cols = dynamic_cast<TDBGridColumnsEh*>(Collection());
  return cols ? cols->Grid() : nullptr;
}

// Looks the field up by name once and caches the answer, a miss included. A lookup made while the
// dataset is closed therefore keeps giving null until DropFieldState clears it, which is why
// layouts of stored columns and changes of the link call that method.
TField* TColumnEh::Field() {
  if (!FFieldLooked) {
    FFieldLooked = true;
    FField = nullptr;
    TCustomDBGridEh* g = Grid();
    if (g && !FFieldName.empty() && g->DataLink()->Active())
      if (TDataSet* ds = g->DataLink()->DataSet()) FField = ds->FindField(FFieldName);
  }
  return FField;
}

// Setting null forgets only the field object: FFieldName stays, and the next Field() call looks
// the name up again.
void TColumnEh::SetField(TField* v) {
  if (FField == v && FFieldLooked) return;
  FField = v;
  FFieldLooked = v != nullptr;
  if (v) FFieldName = v->FieldName();
  BindFooterSums();
  Changed(false);
}

void TColumnEh::SetFieldName(const String& v) {
  FFieldName = v;
  DropFieldState();
  BindFooterSums();
  Changed(false);
}

void TColumnEh::DropFieldState() {
  FField = nullptr;
  FFieldLooked = false;
}

TAlignment TColumnEh::Alignment() {
  if (FAssignedValues & cvAlignment) return FAlignment;
  if (TField* f = Field()) return f->Alignment();
  return taLeftJustify;
}
// True when alignment, read-only state and caption belong in the field rather than in the column.
// A true result also means that Field() is not null, which the setters rely on.
bool TColumnEh::PassesToField() {
  TCustomDBGridEh* g = Grid();
  return IsDefaultColumn() && g && g->DataLink()->Active() && Field();
}

void TColumnEh::SetAlignment(TAlignment v) {
  // A default column passes its alignment to its field.
  if (PassesToField()) {
    Field()->SetAlignment(v);
  } else {
    FAlignment = v;
    FAssignedValues |= cvAlignment;
  }
  Changed(false);
}

TColor TColumnEh::Color() const {
  if (FAssignedValues & cvColor) return FColor;
  TCustomDBGridEh* g = Grid();
  return g ? g->Color() : clWindow;
}
void TColumnEh::SetColor(TColor v) {
  FColor = v;
  FAssignedValues |= cvColor;
  Changed(false);
}

// Works like the title's font: without cvFont each read copies the grid's font in under
// FSettingFont, so only a change made by the caller marks the font as set.
TFont* TColumnEh::Font() {
  if (!(FAssignedValues & cvFont)) {
    if (TCustomDBGridEh* g = Grid()) {
      FSettingFont = true;
      AssignFontEh(FFont.get(), g->Font());
      FSettingFont = false;
    }
  }
  return FFont.get();
}
void TColumnEh::SetFont(TFont* v) { FFont->Assign(v); }
void TColumnEh::FontChanged() {
  if (FSettingFont) return;
  FAssignedValues |= cvFont;
  Changed(false);
}

// A value set on the column wins over both the grid and the field, so an assigned false gives
// false even in a read-only grid.
bool TColumnEh::ReadOnly() {
  if (FAssignedValues & cvReadOnly) return FReadOnly;
  TCustomDBGridEh* g = Grid();
  if (g && g->ReadOnly()) return true;
  TField* f = Field();
  return f && f->ReadOnly();
}
void TColumnEh::SetReadOnly(bool v) {
  if (PassesToField()) {
    Field()->SetReadOnly(v);
  } else {
    FReadOnly = v;
    FAssignedValues |= cvReadOnly;
  }
  Changed(false);
}

void TColumnEh::SetIndex(Integer Value) {
  // A default column shows its field where the dataset has it: the field
  // takes the place of the one shown at the target position, and the
  // relayout that follows moves the column along. The grid's own reordering
  // of its default columns finds the field already in place.
  TCustomDBGridEh* g = Grid();
  if (PassesToField()) {
    TField* own = Field();
    // Invisible dataset fields have no column, so a column position is not a field position. The
    // map gives the field shown at the target position, and that field's own Index is what counts
    // in the dataset.
    TField* target = g->DataLink()->Fields(Value);
    if (own && target && target != own && target->Index() != own->Index()) own->SetIndex(target->Index());
  }
  TCollectionItem::SetIndex(Value);
}

namespace {

// The column font on the grid's canvas (a screen context borrowed while the
// grid has no window): the width of "0", the average character width and
// the overhang of the font.
struct TColumnFontMetrics {
  Integer Zero = 0, AveChar = 0, Overhang = 0;
};

// Grid and Font must not be null, and the canvas keeps the font afterwards. TextWidth has to run
// before GetTextMetricsW, because it selects the font into the device context the metrics are read
// from.
TColumnFontMetrics MeasureColumnFont(TCustomDBGridEh* Grid, TFont* Font) {
  TCanvas* c = Grid->Canvas();
  HDC borrowed = nullptr;
  if (!Grid->HandleAllocated()) {
    borrowed = GetDC(nullptr);
    c->SetHandle(borrowed);
  }
  TColumnFontMetrics m;
  AssignFontEh(c->Font(), Font);
  m.Zero = c->TextWidth("0");
  TEXTMETRICW tm{};
  GetTextMetricsW(c->Handle(), &tm);
  m.AveChar = tm.tmAveCharWidth;
  m.Overhang = tm.tmOverhang;
  // The borrowed context is taken off the canvas before it is released, so the canvas is not left
  // holding a dead handle.
  if (borrowed) {
    c->SetHandle(nullptr);
    ReleaseDC(nullptr, borrowed);
  }
  return m;
}

}   // namespace

Integer TColumnEh::DefaultWidth() {
  TCustomDBGridEh* g = Grid();
  if (!g) return 64;
  TField* f = Field();
  if (!f) return g->DefaultColWidth();
  // The field's display width in "0" glyphs of the column font, plus the
  // cell's margins.
  TColumnFontMetrics m = MeasureColumnFont(g, Font());
  // A zero 7 pixels wide, no overhang and a display width of 8 give 7 * 8 + 0 + 4 = 60. The
  // overhang counts once for the whole text, not once per glyph.
  return (m.Zero - m.Overhang) * f->DisplayWidth() + m.Overhang + 4;
}

Integer TColumnEh::Width() {
  if (FAssignedValues & cvWidth) return FWidth;
  return DefaultWidth();
}

// A limit of 0 means none. The minimum is applied last, so it wins when it is larger than the
// maximum.
Integer TColumnEh::ClampToWidthLimits(Integer w) const {
  if (FMaxWidth > 0 && w > FMaxWidth) w = FMaxWidth;
  if (FMinWidth > 0 && w < FMinWidth) w = FMinWidth;
  return w;
}

// Negative widths are ignored. A width can end up in three places: in the field's display width
// for a default column, in FPreFitWidth as the share asked for under fitting, and in FWidth with
// cvWidth set.
void TColumnEh::SetWidth(Integer v) {
  if (v < 0) return;
  TCustomDBGridEh* g = Grid();
  if (IsDefaultColumn() && g) {
    // A default column keeps its width in its field, which outlives the
    // column: the next layout's default width comes back from it, rounded
    // to whole "0" glyphs. At least one glyph: a display width of 0 would
    // stand for the field's full default width.
    TField* f = Field();
    if (g->HandleAllocated() && f) {
      TColumnFontMetrics m = MeasureColumnFont(g, Font());
      if (m.Zero > 0) {
        // Turns DefaultWidth around, with rounding. With a zero of 7, an average width of 6 and no
        // overhang, 60 pixels give (60 + 3 - 0 - 3) / 7 = 8 glyphs, the same 8 that make up 60
        // pixels; 66 pixels give 9 glyphs, which come back as 67 pixels.
        Integer glyphs = std::max<Integer>(1, (v + m.AveChar / 2 - m.Overhang - 3) / m.Zero);
        if (glyphs != f->DisplayWidth()) f->SetDisplayWidth(glyphs);
      }
    }
    // Sized by the layout its dataset asked for, an unassigned width stays
    // the field's alone.
    if (g->DataLinkLayoutChanging() && !(FAssignedValues & cvWidth)) return;
  }
  // Any width but the fitter's own is what the column asks for while the
  // grid fits its columns to its width.
  if (!g || !g->FFitting) FPreFitWidth = ClampToWidthLimits(v);
  // The default width asked for again does not count as set.
  if ((FAssignedValues & cvWidth) || v != DefaultWidth()) {
    // Clamping can lead back to the width already set, and then no change is reported.
    v = ClampToWidthLimits(v);
    if ((FAssignedValues & cvWidth) && FWidth == v) return;
    FWidth = v;
    FAssignedValues |= cvWidth;
  }
  Changed(false);
}

// Runs Change with the column counted as stored, then makes it a default column again. The
// collection stays locked meanwhile, and FStored is reset before EndUpdate: a layout that met a
// stored column behind default ones would delete the default ones. Nested calls, and calls on a
// stored column, just run Change.
void TColumnEh::AsPersistent(const std::function<void()>& Change) {
  if (FStored) return Change();
  TCollection* owner = Collection();
  if (owner) owner->BeginUpdate();
  FStored = true;
  try {
    Change();
  } catch (...) {
    FStored = false;
    if (owner) owner->EndUpdate();
    throw;
  }
  FStored = false;
  if (owner) owner->EndUpdate();
}

void TColumnEh::SetVisible(bool v) {
  if (FVisible == v) return;
  FVisible = v;
  Changed(true);
}

bool TColumnEh::EndEllipsis() const {
  if (FAssignedValues & cvEndEllipsis) return FEndEllipsis;
  TCustomDBGridEh* g = Grid();
  return g ? g->ColumnDefValues()->EndEllipsis() : false;
}
void TColumnEh::SetEndEllipsis(bool v) {
  FEndEllipsis = v;
  FAssignedValues |= cvEndEllipsis;
  Changed(false);
}

TTextLayout TColumnEh::Layout() const {
  if (FAssignedValues & cvLayout) return FLayout;
  TCustomDBGridEh* g = Grid();
  return g ? g->ColumnDefValues()->Layout() : tlTop;
}
void TColumnEh::SetLayout(TTextLayout v) {
  FLayout = v;
  FAssignedValues |= cvLayout;
  Changed(false);
}

// The column's own setting is kept under bit 15. Without it text and memo fields wrap and others
// do not, nor does a column that has no grid or no field.
bool TColumnEh::WordWrap() {
  if (FAssignedValues & (1u << 15)) return FWordWrap;
  TField* f = Field();
  if (!Grid() || !f) return false;
  switch (f->DataType()) {
    case ftString: case ftMemo: case ftFmtMemo: case ftWideString: case ftWideMemo: return true;
    default: return false;
  }
}
void TColumnEh::SetWordWrap(bool v) {
  FWordWrap = v;
  FAssignedValues |= 1u << 15;
  Changed(false);
}

void TColumnEh::SetDisplayFormat(const String& v) {
  if (FDisplayFormat == v) return;
  FDisplayFormat = v;
  Changed(false);
}

// Room the title keeps for the sort mark: 16 pixels, plus the width of the index number when
// several columns are marked. In a narrow column first the mark gives way, then the number: with a
// number 8 wide, a column of 22 keeps 24 - 14 = 10, and a column of 12 keeps 10 - (8 + 2) = 0.
Integer TColumnEh::SortMarkerAreaWidth() {
  if (FTitle->SortIndex() == 0) return 0;
  TCustomDBGridEh* g = Grid();
  Integer w = 16, t = 0;
  if (g && g->SortMarkedColumns().Count() > 1 && g->HandleAllocated()) {
    TCanvas* c = g->Canvas();
    // The font in use on the grid's canvas is kept aside and put back after the number is
    // measured.
    TFont saved;
    saved.Assign(c->Font());
    c->Font()->Assign(SortIndexFontEh());
    t = c->TextWidth(IntToStr(FTitle->SortIndex()));
    c->Font()->Assign(&saved);
    w = 16 + t;
  }
  Integer width = Width();
  if (w > width - 4) w -= 14;
  if (w > width - 4) w -= t + 2;
  return w;
}

String TColumnEh::DisplayText() {
  TField* f = Field();
  if (!f) return String();
  return FieldTextWithFormat(f, FDisplayFormat);
}

String TColumnEh::FieldTextWithFormat(TField* Field, const String& Format) {
  if (Format.empty()) return Field->DisplayText();
  if (Field->IsNull()) return String();
  // A value the file holds that is no value of the field's kind shows as
  // invalid, whatever the format.
  if (Field->StoredInvalidValue()) return Field->DisplayText();
  // Integer fields are tested before the other numeric ones, so that large integers are formatted
  // as they are and not through a floating-point value, which would round them.
  if (dynamic_cast<TIntegerField*>(Field)) return FormatInt(Format, Field->AsLargeInt());
  if (dynamic_cast<TNumericField*>(Field)) return FormatFloat(Format, Field->AsFloat());
  if (dynamic_cast<TDateTimeField*>(Field)) {
    String s;
    DateTimeToString(s, Format, Field->AsDateTime());
    return s;
  }
  return String();
}

void TColumnEh::RestoreDefaults() {
  FAssignedValues = 0;
  FTitle->RestoreDefaults();
  Changed(false);
}

void TColumnEh::Assign(TPersistent* Source) {
  auto* src = dynamic_cast<TColumnEh*>(Source);
  if (!src) {
    TCollectionItem::Assign(Source);
    return;
  }
  TCollection* coll = Collection();
  if (coll) coll->BeginUpdate();
  try {
    // Starting from the defaults makes values that the source has not set end up unset here too.
    RestoreDefaults();
    // The field name comes before the other values, because on a default column SetAlignment,
    // SetReadOnly and the title's caption write to the field it names.
    SetFieldName(src->FieldName());
    if (src->FAssignedValues & cvColor) SetColor(src->Color());
    if (src->FAssignedValues & cvWidth) SetWidth(src->Width());
    if (src->FAssignedValues & cvFont) SetFont(src->Font());
    if (src->FAssignedValues & cvAlignment) SetAlignment(src->Alignment());
    if (src->FAssignedValues & cvReadOnly) SetReadOnly(src->ReadOnly());
    FTitle->Assign(src->Title());
    if (src->FAssignedValues & cvEndEllipsis) SetEndEllipsis(src->EndEllipsis());
    if (src->FAssignedValues & (1u << 15)) SetWordWrap(src->FWordWrap);
    if (src->FAssignedValues & cvLayout) SetLayout(src->Layout());
    FTag = src->FTag;
    FVisible = src->FVisible;
    FMinWidth = src->FMinWidth;
    FMaxWidth = src->FMaxWidth;
    FDisplayFormat = src->FDisplayFormat;
    FFooter->Assign(src->Footer());
    FFooters->Assign(src->Footers());
    if (src->FImeModeAssigned) SetImeMode(src->FImeMode);
    if (src->FImeNameAssigned) SetImeName(src->FImeName);
    FButtonStyle = src->FButtonStyle;
    FPickList->Assign(src->FPickList.get());
    FKeyList->Assign(src->FKeyList.get());
    if (src->FCheckboxesAssigned) SetCheckboxes(src->FCheckboxes);
    FDropDownRows = src->FDropDownRows;
    FDropDownWidth = src->FDropDownWidth;
    FAutoDropDown = src->FAutoDropDown;
    FDropDownShowTitles = src->FDropDownShowTitles;
    FDropDownSizing = src->FDropDownSizing;
    FLookupDisplayFields = src->FLookupDisplayFields;
    FDropDownSpecRow->Assign(src->FDropDownSpecRow.get());
    FMRUList->Assign(src->FMRUList.get());
    FDropDownBox->Assign(src->FDropDownBox.get());
    FAutoFitColWidth = src->FAutoFitColWidth;
    // SetWidth above may have overwritten this with the plain width, so the source's value is put
    // in afterwards.
    FPreFitWidth = src->FPreFitWidth;
    FIncrement = src->FIncrement;
    FToolTips = src->FToolTips;
    FAlwaysShowEditButton = src->FAlwaysShowEditButton;
    FDblClickNextVal = src->FDblClickNextVal;
    FNotInKeyListIndex = src->FNotInKeyListIndex;
    FHideDuplicates = src->FHideDuplicates;
    FShowImageAndText = src->FShowImageAndText;
    FEditMask = src->FEditMask;
    FAssignedValues |= src->FAssignedValues & ((1u << 18) | (1u << 21) | (1u << 22));
    SetImageList(src->FImageList);
    SetPopupMenu(src->FPopupMenu);
    FEditButtons->Assign(src->FEditButtons.get());
    OnGetCellParams = src->OnGetCellParams;
    OnNotInList = src->OnNotInList;
    OnUpdateData = src->OnUpdateData;
    OnEditButtonClick = src->OnEditButtonClick;
    OnEditButtonDown = src->OnEditButtonDown;
    Changed(false);
  } catch (...) {
    if (coll) coll->EndUpdate();
    throw;
  }
  if (coll) coll->EndUpdate();
}

// ---------------------------------------------------------------------------
// TDBGridColumnsEh and TColumnsEhList

TDBGridColumnsEh::TDBGridColumnsEh(TCustomDBGridEh* AGrid, TClass AColumnClass)
    : TCollection(AColumnClass), FGrid(AGrid) {}

TPersistent* TDBGridColumnsEh::GetOwner() { return FGrid; }

TColumnEh* TDBGridColumnsEh::AddDefaultColumn(TField* Field) {
  TColumnEh* c = Add();
  // Cleared before SetField, so the notices that call sends already meet a default column.
  c->FStored = false;
  c->SetField(Field);
  return c;
}

// The first column decides for the whole grid. The answer can be relied on once InternalLayout has
// deleted default columns standing in front of stored ones.
bool TDBGridColumnsEh::IsCustomized() const { return Count() > 0 && Item(0)->Stored(); }

// Replaces the columns by stored ones, one for each visible field in the dataset's order. The
// layout lock turns all the additions into a single layout, and it is closed on failure too.
void TDBGridColumnsEh::RebuildColumns() {
  if (!FGrid) return;
  TDataSet* ds = FGrid->DataLink()->DataSet();
  FGrid->BeginLayout();
  try {
    Clear();
    if (ds)
      for (Integer i = 0; i < ds->FieldCount(); ++i) {
        TField* f = ds->Fields()[i];
        if (f->Visible()) Add()->SetFieldName(f->FieldName());
      }
  } catch (...) {
    FGrid->EndLayout();
    throw;
  }
  FGrid->EndLayout();
}

void TDBGridColumnsEh::RestoreDefaults() {
  BeginUpdate();
  for (Integer i = 0; i < Count(); ++i) Item(i)->RestoreDefaults();
  EndUpdate();
}

void TDBGridColumnsEh::DropFieldState() {
  for (Integer i = 0; i < Count(); ++i) Item(i)->DropFieldState();
}

// Item names the one column that changed; null stands for a change to several or to the collection
// itself, and then the sort list is rebuilt and the grid laid out. Nothing is done while the grid
// loads, since Loaded lays it out at the end.
void TDBGridColumnsEh::Update(TCollectionItem* Item) {
  if (!FGrid || FGrid->ComponentState().Contains(csLoading)) return;
  if (auto* c = dynamic_cast<TColumnEh*>(Item)) {
    Integer raw = c->Index() + FGrid->IndicatorOffset();
    if (raw < FGrid->FullColCount()) {
      FGrid->InvalidateCol(raw);
      Integer w = c->Visible() ? c->Width() : (FGrid->Options().Contains(dgColLines) ? -1 : 0);
      // Under fitting one column's new width affects the others, so the whole grid is laid out
      // again. Changes made under FFitting take the direct way below, or the fitting would start
      // itself over.
      if (FGrid->AutoFitColWidths() && !FGrid->FFitting && !FGrid->ComponentState().Contains(csDesigning)) {
        if (FGrid->ColWidths(raw) != w) FGrid->LayoutChanged();
      } else if (FGrid->ColWidths(raw) != w) {
        FGrid->SetColWidths(raw, w);
      }
    }
  } else {
    FGrid->RebuildSortMarkedColumns();
    FGrid->LayoutChanged();
  }
  // Keeps the selection off a hidden column by moving it to the first visible one; with all
  // columns hidden it stays where it is.
  if (Count() > 0) {
    Integer sel = FGrid->SelectedIndex();
    if (sel >= 0 && sel < Count() && !this->Item(sel)->Visible())
      for (Integer i = 0; i < Count(); ++i)
        if (this->Item(i)->Visible()) {
          FGrid->SetSelectedIndex(i);
          break;
        }
  }
}

Integer TColumnsEhList::IndexOf(const TColumnEh* c) const {
  auto it = std::find(FItems.begin(), FItems.end(), c);
  return it == FItems.end() ? -1 : Integer(it - FItems.begin());
}

void TColumnsEhList::Remove(const TColumnEh* c) {
  auto it = std::find(FItems.begin(), FItems.end(), c);
  if (it != FItems.end()) FItems.erase(it);
}

// ---------------------------------------------------------------------------
// TGridDataLinkEh

TGridDataLinkEh::TGridDataLinkEh(TCustomDBGridEh* AGrid) : FGrid(AGrid) {}

TGridDataLinkEh::~TGridDataLinkEh() { ClearFieldMapping(); }

void TGridDataLinkEh::ClearFieldMapping() {
  FFieldMap.clear();
  FFieldMap.shrink_to_fit();
  FMapCount = 0;
}

// Appends one field to the map. In a sparse map an unknown name takes a slot holding -1, so that
// map positions match column positions; otherwise FieldByName raises for it.
bool TGridDataLinkEh::AddFieldMapping(const String& FieldName) {
  if (FMapCount >= MaxMapSize) throw EInvalidGridOperationEh(STooManyColumnsEh);
  TDataSet* ds = DataSet();
  TField* f = nullptr;
  if (ds) f = FSparseMap ? ds->FindField(FieldName) : ds->FieldByName(FieldName);
  if (FMapCount == Integer(FFieldMap.size())) {
    // Grows by doubling, 8, 16, 32 and so on, up to MaxMapSize. The check at the top guarantees
    // that one more slot fits under that limit.
    int64_t cap = FFieldMap.empty() ? 8 : int64_t(FFieldMap.size()) * 2;
    cap = std::max<int64_t>(cap, FMapCount + 1);
    cap = std::min<int64_t>(cap, MaxMapSize);
    FFieldMap.resize(size_t(cap), -1);
  }
  if (f) {
    FFieldMap[size_t(FMapCount)] = f->Index();
    if (FGrid) f->FreeNotification(FGrid);
  } else {
    FFieldMap[size_t(FMapCount)] = -1;
  }
  ++FMapCount;
  return true;
}

// The map holds positions in the dataset's field list, not pointers. Each is checked against the
// current field count; a slot of -1, a missing dataset or a position past the end gives null.
TField* TGridDataLinkEh::Fields(Integer i) const {
  if (i < 0 || i >= FMapCount) return nullptr;
  Integer idx = FFieldMap[size_t(i)];
  TDataSet* ds = DataSet();
  if (idx < 0 || !ds || idx >= ds->FieldCount()) return nullptr;
  return ds->Fields()[idx];
}

bool TGridDataLinkEh::DefaultFields() const {
  TDataSet* ds = DataSet();
  if (!ds) return true;
  if (!ds->DefaultFields()) return false;
  if (FSparseMap)
    for (Integer i = 0; i < FMapCount; ++i)
      if (FFieldMap[size_t(i)] < 0) return false;
  return true;
}

// An edit still waiting in the grid is dropped first, by rereading the record; that clears
// FModified, so a second Reset goes on to cancel the dataset's own edit.
void TGridDataLinkEh::Reset() {
  if (FModified)
    RecordChanged(nullptr);
  else if (TDataSet* ds = DataSet())
    ds->Cancel();
}

void TGridDataLinkEh::ActiveChanged() {
  if (FGrid) FGrid->DataLinkActiveChanged(Active());
  FModified = false;
}

void TGridDataLinkEh::DataEvent(TDataEvent Event, NativeInt Info) {
  TDataLink::DataEvent(Event, Info);
  // The dataset's field objects may have been made anew.
  if (Event == deDisabledStateChange && FGrid) FGrid->Columns()->DropFieldState();
}

void TGridDataLinkEh::DataSetChanged() {
  // A sort or filter reorders the records: the selected bookmarks follow.
  if (FGrid) FGrid->SelectedRows()->DataSetChanged();
  if (FGrid) FGrid->DataChanged();
  FModified = false;
}

void TGridDataLinkEh::DataSetScrolled(Integer Distance) {
  if (FGrid) FGrid->ScrollData(Distance);
}

void TGridDataLinkEh::EditingChanged() {
  if (FGrid) FGrid->EditingChanged();
}

// Selects the column of the wanted field and opens the editor on it. Setting *Field to null tells
// the dataset that the request has been taken; it keeps its value when no column shows the field
// or the grid cannot get the focus.
void TGridDataLinkEh::FocusControl(TField** Field) {
  if (!FGrid || !Field || !*Field) return;
  TDBGridColumnsEh* cols = FGrid->Columns();
  for (Integer i = 0; i < cols->Count(); ++i)
    if (cols->Item(i)->Field() == *Field) FGrid->SetSelectedIndex(i);
  // The grid takes the focus first; the editor then opens on the field.
  if (FGrid->SelectedField() == *Field && FGrid->AcquireFocus()) {
    *Field = nullptr;
    FGrid->ShowEditor();
  }
}

void TGridDataLinkEh::LayoutChanged() {
  if (FGrid) {
    // The flag goes back to its earlier value rather than to false, so a nested call does not end
    // the state of the outer one. TColumnEh::SetWidth asks for this state, to leave an unassigned
    // width in the field alone.
    bool saved = FGrid->FDataLinkLayoutFlag;
    FGrid->FDataLinkLayoutFlag = true;
    try {
      FGrid->LayoutChanged();
    } catch (...) {
      FGrid->FDataLinkLayoutFlag = saved;
      throw;
    }
    FGrid->FDataLinkLayoutFlag = saved;
  }
  TDataLink::LayoutChanged();
}

void TGridDataLinkEh::RecordChanged(TField* Field) {
  if (FGrid) FGrid->RecordChanged(Field);
  FModified = false;
}

void TGridDataLinkEh::UpdateData() {
  // A second entry while the grid hands over the edited value is ignored. FModified is cleared on
  // failure as well, so a refused edit is not handed over again by the next call.
  if (FInUpdateData) return;
  FInUpdateData = true;
  try {
    if (FModified && FGrid) FGrid->UpdateData();
  } catch (...) {
    FInUpdateData = false;
    FModified = false;
    throw;
  }
  FModified = false;
  FInUpdateData = false;
}

// ---------------------------------------------------------------------------
// TCustomDBGridEh: construction and properties

TCustomDBGridEh::TCustomDBGridEh(TComponent* AOwner) : TCustomGridEh(AOwner) {
  // The program starts the grid unit in Application->Initialize; code that
  // makes a grid without that start gets it here.
  DBGridEhStartup();
  FTitleOffset = 0;
  FIndicatorOffset = 1;
  SetDesignSizingOptions(TGridEhOptions{geoColSizing});
  SetScrollBars(ssHorizontal);
  SetGridOptions(TGridEhOptions{geoFixedVertLine, geoFixedHorzLine, geoVertLine, geoHorzLine, geoColSizing,
                                geoColMoving, geoEditing, geoTabs});
  // The default values are made before the columns, since columns and titles read them through the
  // grid.
  FColumnDefValues.reset(CreateColumnDefValues());
  FColumns.reset(CreateColumns());
  SetRowCount(2);
  SetColCount(2);
  FDataLink = std::make_unique<TGridDataLinkEh>(this);
  SetColor(clWindow);
  SetParentColor(false);
  // The font takes its start value before the handler is attached; the handler would run a layout
  // in a half-built grid.
  FTitleFont = std::make_unique<TFont>();
  FTitleFont->Assign(Font());
  FTitleFont->OnChange = [this](TObject*) { TitleFontChanged(); };
  SetDefaultDrawing(true);
  FSumList = std::make_unique<TDBGridEhSumList>(this);
  FSumList->SumListChanged = [this](TObject*) { InvalidateFooter(); };
  FSumList->OnRecalcAll = [this](TObject* s) {
    if (OnSumListRecalcAll) OnSumListRecalcAll(s);
  };
  FSumList->OnAfterRecalcAll = [this](TObject* s) {
    if (OnSumListAfterRecalcAll) OnSumListAfterRecalcAll(s);
  };
  FFooterFont = std::make_unique<TFont>();
  FFooterFont->Assign(Font());
  FFooterFont->OnChange = [this](TObject*) { FooterFontChanged(); };
  SetStyle(nullptr);
  // The global center is taken without entering its list.
  FCenter = GetGridEhCenter();
  FHorzScrollBar.reset(CreateScrollBar(sbHorizontal));
  FVertScrollBar.reset(CreateScrollBar(sbVertical));
  FIndicatorTitle = std::make_unique<TDBGridEhIndicatorTitle>(this);
  FSTFilter = std::make_unique<TSTDBGridEhFilter>(this);
}

TCustomDBGridEh::~TCustomDBGridEh() {
  // The link leaves its data source without telling a grid that is going.
  FDataLink->FGrid = nullptr;
  FDataLink->SetDataSource(nullptr);
  if (FStyle) FStyle->RemoveGrid(this);
  if (FCenter) FCenter->UnregisterGrid(this);
  // External scroll bars get their own window procedures back.
  FHorzScrollBar.reset();
  FVertScrollBar.reset();
  // The sums stop following the dataset before the footers free them.
  FSumList->Deactivate(false);
  FSumList->AssignDataSet(nullptr);
  FColumns.reset();
  FDataLink.reset();
  FColumnDefValues.reset();
  FSumList.reset();
  FreePaintBuffer();
}

TDBGridColumnsEh* TCustomDBGridEh::CreateColumns() { return new TDBGridColumnsEh(this); }
TColumnDefValuesEh* TCustomDBGridEh::CreateColumnDefValues() { return new TDBGridEhColumnDefValuesEh(this); }

void TCustomDBGridEh::TitleFontChanged() {
  if (FSelfChangingTitleFont) return;
  LayoutChanged();
}

void TCustomDBGridEh::SetDataSource(TDataSource* v) {
  if (v == FDataLink->DataSource()) return;
  FDataLink->SetDataSource(v);
  // Asks the source to report its destruction, upon which Notification takes it out of the grid.
  if (v) v->FreeNotification(this);
  DataLinkActiveChanged(FDataLink->Active());
  FSumList->AssignDataSet(v ? v->DataSet() : nullptr);
}

void TCustomDBGridEh::SetOptions(TDBGridOptions v) {
  if (v == FOptions) return;
  // Selecting whole rows excludes editing, so both editor options are dropped before the set is
  // stored.
  if (v.Contains(dgRowSelect)) v = v - dgEditing - dgAlwaysShowEditor;
  TGridEhOptions base;
  if (v.Contains(dgColLines)) base = base + geoFixedVertLine + geoVertLine;
  if (v.Contains(dgRowLines)) base = base + geoFixedHorzLine + geoHorzLine;
  if (v.Contains(dgColumnResize)) base = base + geoColSizing + geoColMoving;
  if (v.Contains(dgTabs)) base += geoTabs;
  if (v.Contains(dgEditing)) base += geoEditing;
  if (v.Contains(dgAlwaysShowEditor)) base += geoAlwaysShowEditor;
  if (v.Contains(dgRowSelect)) base += geoRowSelect;
  if (FRowSizingAllowed) base += geoRowSizing;
  TDBGridOptions old = FOptions;
  FOptions = v;
  SetGridOptions(base);
  if (old.Contains(dgMultiSelect) && !v.Contains(dgMultiSelect)) ClearSelection();
  const TDBGridOptions layoutOptions{dgEditing, dgAlwaysShowEditor, dgTitles,   dgIndicator,
                                     dgColLines, dgRowLines,         dgRowSelect, dgAlwaysShowSelection};
  // The sum of the two differences holds the options that changed, and the product keeps those
  // that affect the layout. Switching only dgTabs leaves an empty set and no layout; switching
  // dgTitles lays the grid out.
  if (((old - v) + (v - old)) * layoutOptions != TDBGridOptions{}) LayoutChanged();
}

void TCustomDBGridEh::SetOptionsEh(TDBGridEhOptions v) {
  if (v == FOptionsEh) return;
  // Without multi-column marking only the first marked column keeps its mark.
  if (FOptionsEh.Contains(dghMultiSortMarking) && !v.Contains(dghMultiSortMarking))
    for (Integer i = FSortMarkedColumns.Count() - 1; i >= 1; --i) FSortMarkedColumns[i]->Title()->SetSortMarker(smNoneEh);
  // Stored only after the loop, because SetSortMarker chooses its way by the options in force:
  // under the old ones it takes just its own column out of the list, under the new ones it would
  // empty the list and the first mark would lose its place.
  FOptionsEh = v;
  LayoutChanged();
}

void TCustomDBGridEh::SetReadOnly(bool v) {
  if (FReadOnly == v) return;
  FReadOnly = v;
  LayoutChanged();
}

// The colour counts as assigned even when it equals the one shown so far; only the repaint is
// saved then.
void TCustomDBGridEh::SetEvenRowColor(TColor v) {
  bool changed = v != EvenRowColor();
  FEvenRowColor = v;
  FEvenRowColorAssigned = true;
  if (changed) Invalidate();
}

void TCustomDBGridEh::SetOddRowColor(TColor v) {
  bool changed = v != OddRowColor();
  FOddRowColor = v;
  FOddRowColorAssigned = true;
  if (changed) Invalidate();
}

// Negative values are stored as 0. With both set, FRowHeight is added to the height of FRowLines
// text lines; with both 0 the font alone decides.
void TCustomDBGridEh::SetRowHeight(Integer v) {
  if (FRowHeight == v) return;
  FRowHeight = std::max<Integer>(0, v);
  LayoutChanged();
}

void TCustomDBGridEh::SetRowLines(Integer v) {
  if (FRowLines == v) return;
  FRowLines = std::max<Integer>(0, v);
  LayoutChanged();
}

void TCustomDBGridEh::SetTitleHeight(Integer v) {
  if (FTitleHeight == v) return;
  FTitleHeight = std::max<Integer>(0, v);
  LayoutChanged();
}

void TCustomDBGridEh::SetTitleLines(Integer v) {
  if (FTitleLines == v) return;
  FTitleLines = std::max<Integer>(0, v);
  LayoutChanged();
}

// Counts visible columns: hidden ones standing among them or right after them are fixed in
// addition by InternalLayout.
void TCustomDBGridEh::SetFrozenCols(Integer v) {
  if (FFrozenColsProp == v) return;
  FFrozenColsProp = std::max<Integer>(0, v);
  LayoutChanged();
}

void TCustomDBGridEh::SetContraColCount(Integer v) {
  if (FContraColCountProp == v) return;
  FContraColCountProp = std::max<Integer>(0, v);
  LayoutChanged();
}

void TCustomDBGridEh::SetFooterRowCount(Integer v) {
  if (FFooterRowCount == v) return;
  FFooterRowCount = std::max<Integer>(0, v);
  LayoutChanged();
}

// An index out of range or within the fixed part is ignored without an error, and the current
// column fires no events. OnColExit runs before the move, so its handler still finds the old
// column selected.
void TCustomDBGridEh::SetSelectedIndex(Integer v) {
  Integer raw = DataToRawColumn(v);
  if (raw >= FixedCols() && raw < ColCount() && raw != Col()) {
    if (OnColExit) OnColExit(this);
    SetCol(raw);
    if (OnColEnter) OnColEnter(this);
  }
}

TField* TCustomDBGridEh::SelectedField() {
  Integer i = SelectedIndex();
  if (i < 0 || i >= FColumns->Count()) return nullptr;
  return FColumns->Item(i)->Field();
}

// Compares names without regard to case, and raises for an unknown one instead of returning null.
TColumnEh* TCustomDBGridEh::ColumnByFieldName(const String& Name) const {
  for (Integer i = 0; i < FColumns->Count(); ++i)
    if (AnsiCompareText(FColumns->Item(i)->FieldName(), Name) == 0) return FColumns->Item(i);
  throw EInvalidGridOperationEh(Format(SFieldNameNotFoundEh, {Name}));
}

// ---------------------------------------------------------------------------
// Locks and layout

void TCustomDBGridEh::BeginLayout() {
  // Each level takes an update lock, but only the outermost locks the columns. Each call needs its
  // EndLayout or CancelLayout, also when something in between fails.
  BeginUpdate();
  if (FLayoutLock == 0) FColumns->BeginUpdate();
  ++FLayoutLock;
}

void TCustomDBGridEh::EndLayout() {
  // The layout runs at the outermost level, while the lock still counts 1. The columns are
  // released before the count drops: the change notice this sends leads to LayoutChanged, which
  // TryBeginLayout then refuses, so the layout does not start itself over.
  if (FLayoutLock > 0) {
    try {
      if (FLayoutLock == 1) InternalLayout();
    } catch (...) {
      if (FLayoutLock == 1) FColumns->EndUpdate();
      --FLayoutLock;
      EndUpdate();
      throw;
    }
    if (FLayoutLock == 1) FColumns->EndUpdate();
    --FLayoutLock;
    EndUpdate();
  }
}

// Closes one level as EndLayout does, but lays nothing out.
void TCustomDBGridEh::CancelLayout() {
  if (FLayoutLock > 0) {
    if (FLayoutLock == 1) FColumns->EndUpdate();
    --FLayoutLock;
    EndUpdate();
  }
}

bool TCustomDBGridEh::TryBeginLayout() {
  if (FLayoutLock != 0 || FUpdateLock != 0) return false;
  BeginLayout();
  return true;
}

void TCustomDBGridEh::DeferLayout() {
  if (HandleAllocated()) {
    // A waiting quit request is seen through any filter: only a deferred
    // layout of this window counts.
    MSG m;
    if (!PeekMessageW(&m, Handle(), WM_DEFERLAYOUT_EH, WM_DEFERLAYOUT_EH, PM_NOREMOVE) ||
        m.message != WM_DEFERLAYOUT_EH)
      PostMessageW(Handle(), WM_DEFERLAYOUT_EH, 0, DEFERLAYOUT_MARK_EH);
  }
  CancelLayout();
  EndUpdate();
}

void TCustomDBGridEh::LayoutChanged() {
  // A request made under a lock is dropped, not remembered; when it is a layout lock, the
  // EndLayout that closes it does the work.
  if (TryBeginLayout()) EndLayout();
}

void TCustomDBGridEh::Dispatch(TMessage& Message) {
  if (Message.Msg == WM_PAINT && PaintBuffered(Message)) return;
  if (DispatchInput(Message)) return;
  if (Message.Msg == WM_DEFERLAYOUT_EH) {
    if (TryBeginLayout())
      EndLayout();
    else
      DeferLayout();
    return;
  }
  TCustomGridEh::Dispatch(Message);
}

Integer TCustomDBGridEh::LineWidth() const { return FOptions.Contains(dgRowLines) ? GridLineWidth() : 0; }

void TCustomDBGridEh::RebuildFieldMap() {
  // Stored columns are mapped by name in column order, missing fields included. Without them the
  // map lists the dataset's visible fields, from which InternalLayout makes the default columns.
  // This only appends, so the old map has to be cleared first.
  bool sparse = FColumns->IsCustomized();
  FDataLink->SetSparseMap(sparse);
  if (sparse) {
    for (Integer i = 0; i < FColumns->Count(); ++i) FDataLink->AddFieldMapping(FColumns->Item(i)->FieldName());
  } else if (TDataSet* ds = FDataLink->DataSet()) {
    for (Integer i = 0; i < ds->FieldCount(); ++i) {
      TField* f = ds->Fields()[i];
      if (f->Visible()) FDataLink->AddFieldMapping(f->FieldName());
    }
  }
}

void TCustomDBGridEh::InternalLayout() {
  // The order of the steps below matters, as each uses the ones before: field map, columns, fixed
  // counts, title rows, row heights, column widths, and last the number of rows.
  if (ComponentState().Contains(csLoading)) return;
  // A quit request taken out with the deferred layout is posted again.
  if (HandleAllocated()) RemoveQueuedMessage(Handle(), WM_DEFERLAYOUT_EH);
  LockPaint();
  HDC borrowed = nullptr;
  try {
    // Default columns left behind persistent ones are stale.
    bool seenDefault = false;
    for (Integer i = 0; i < FColumns->Count(); ++i) {
      if (!FColumns->Item(i)->Stored()) {
        seenDefault = true;
      } else if (seenDefault) {
        for (Integer j = FColumns->Count() - 1; j >= 0; --j)
          if (!FColumns->Item(j)->Stored()) delete FColumns->Item(j);
        break;
      }
    }
    FIndicatorOffset = FOptions.Contains(dgIndicator) ? 1 : 0;
    FDataLink->ClearFieldMapping();
    if (FDataLink->Active()) RebuildFieldMap();

    if (FColumns->IsCustomized()) {
      FColumns->DropFieldState();
    } else {
      if (FDataLink->Active() || !FDataLink->DefaultFields()) {
        // Columns whose field is still shown are kept, with the settings they hold; the others go.
        // FField is read directly, because Field() would look a forgotten field up by name. Going
        // backwards keeps the remaining positions valid while columns are deleted.
        for (Integer j = FColumns->Count() - 1; j >= 0; --j) {
          TColumnEh* c = FColumns->Item(j);
          TField* f = c->FField;
          bool found = false;
          if (f)
            for (Integer k = 0; k < FDataLink->FieldCount(); ++k)
              if (FDataLink->Fields(k) == f) found = true;
          if (!found) delete c;
        }
      } else {
        FColumns->Clear();
      }
      Integer n = FDataLink->FieldCount();
      // A grid with nothing to show still gets one column, without a field.
      if (n == 0 && FColumns->Count() == 0) n = 1;
      for (Integer i = 0; i < n; ++i) {
        TField* f = FDataLink->Fields(i);
        TColumnEh* c = nullptr;
        if (f) {
          // Positions before i are settled, so the search starts at i; a column found further
          // right is moved to i below.
          for (Integer j = i; j < FColumns->Count(); ++j)
            if (FColumns->Item(j)->FField == f) {
              c = FColumns->Item(j);
              break;
            }
          if (!c) c = FColumns->AddDefaultColumn(f);
        } else {
          c = FColumns->AddDefaultColumn(nullptr);
        }
        if (c->Index() != i) c->SetIndex(i);
      }
    }

    FVisibleColumns.Clear();
    for (Integer i = 0; i < FColumns->Count(); ++i)
      if (FColumns->Item(i)->Visible()) FVisibleColumns.Add(FColumns->Item(i));
    // Hidden columns do not use up the frozen count. With 2 frozen and the columns A, B hidden, C,
    // D hidden, E, the first loop counts B and the second D, which directly follows the frozen
    // part. With the indicator, 1 + 2 + 2 = 5 columns are fixed and scrolling starts at E.
    Integer hidden = 0;
    for (Integer i = 0; i < FColumns->Count(); ++i)
      if (!FColumns->Item(i)->Visible() && i < FFrozenColsProp + hidden) ++hidden;
    for (Integer i = FFrozenColsProp + hidden; i < FColumns->Count() && !FColumns->Item(i)->Visible(); ++i)
      ++hidden;
    Integer noneVisible = FVisibleColumns.Count() == 0 ? 1 : 0;
    Integer count = FColumns->Count();
    const Integer contraRows = TCustomGridEh::ContraRowCount();
    if (FDataLink->Active() || FColumns->IsCustomized()) {
      Integer frozen = std::min(FFrozenColsProp, count);
      // With 10 columns, the indicator, 2 frozen columns and 9 contra columns asked for, min(9, 10
      // - 2 - 1) = 7 are granted; the main part keeps 10 + 1 - 7 = 4 columns, 3 of them fixed.
      Integer contra = std::max<Integer>(0, std::min(FContraColCountProp, count - frozen - FIndicatorOffset));
      Integer base = count + FIndicatorOffset - contra;
      // A contra part that changes is emptied first and set after the resize, so the column count
      // changes with no contra columns in place.
      if (contra != TCustomGridEh::ContraColCount()) ChangeContraCounts(0, contraRows);
      SetGridColCount(base);
      if (contra != TCustomGridEh::ContraColCount()) ChangeContraCounts(contra, contraRows);
      // Fixed columns stay below the column count, which leaves one for the current cell. When all
      // columns are hidden, one less is fixed for the same reason.
      SetFixedCols(std::max<Integer>(0, std::min(base - 1, FIndicatorOffset + frozen + hidden - noneVisible)));
      TCustomGridEh::SetFrozenCols(frozen);
    } else {
      if (TCustomGridEh::ContraColCount() != 0) ChangeContraCounts(0, contraRows);
      SetGridColCount(count + FIndicatorOffset);
      SetFixedCols(std::max<Integer>(0, std::min(count + FIndicatorOffset - 1, hidden + FIndicatorOffset -
                                                                                    noneVisible)));
      TCustomGridEh::SetFrozenCols(0);
    }
    // Needed before the rows are counted, since data rows start below this many title and filter
    // rows.
    FTitleOffset = TitleRowCount() + IsFilterRowVisible();

    // Without a window the canvas has no device context of its own. The screen's serves for
    // measuring the fonts and is given back on failure too.
    if (!HandleAllocated()) {
      borrowed = GetDC(nullptr);
      Canvas()->SetHandle(borrowed);
    }
    UpdateRowHeights();
    if (borrowed) {
      Canvas()->SetHandle(nullptr);
      ReleaseDC(nullptr, borrowed);
      borrowed = nullptr;
    }
    // The grid's own horizontal bar: none while the columns fill the width
    // or an external bar stands in for it.
    bool designing = ComponentState().Contains(csDesigning);
    TScrollStyle bars = FHorzScrollBar->Visible() && !FHorzScrollBar->ExtScrollBar() &&
                                (!FAutoFitColWidths || designing)
                            ? ssHorizontal
                            : ssNone;
    // The bar is switched before the rows are counted, because it takes height from the client
    // area that UpdateRowCount divides into rows.
    if (bars != ScrollBars()) {
      SetScrollBars(bars);
      if (HandleAllocated()) UpdateVertScrollBar();
    }
    UpdateColWidthsAndTabStops();
    // Fitting needs the width of a real window. The column widths are applied once before it and
    // again after it, so the grid shows what the fitter gave the columns.
    if (FAutoFitColWidths && !designing && HandleAllocated()) {
      FitColumnsToWidth();
      UpdateColWidthsAndTabStops();
    }
    UpdateRowCount();
    UpdateActiveRow();
    // An external horizontal bar follows the columns as the vertical one
    // follows the rows.
    UpdateHorzExtScrollBar();
    Invalidate();
    if (FSelection->SelectionType() == gstColumns) FSelection->Columns()->Refresh();
  } catch (...) {
    if (borrowed) {
      Canvas()->SetHandle(nullptr);
      ReleaseDC(nullptr, borrowed);
    }
    UnlockPaint();
    throw;
  }
  UnlockPaint();
}

void TCustomDBGridEh::UpdateRowHeights() {
  if (!FUseMultiTitle || !FOptions.Contains(dgTitles)) {
    FLeafCols.clear();
    FHeadTree->FreeAllChildren();
  }
  TCanvas* c = Canvas();
  c->Font()->Assign(Font());
  // What a row needs besides its text: 3 pixels, or 1 in a flat grid, and the line below it.
  Integer line = (Flat() ? 1 : 3) + LineWidth();
  Integer t = c->TextHeight("Wg");
  TEXTMETRICW tm{};
  GetTextMetricsW(c->Handle(), &tm);
  Integer h;
  if (FRowHeight > 0 || FRowLines > 0)
    h = FRowHeight + (tm.tmExternalLeading + tm.tmHeight) * FRowLines;
  else
    h = t + line;
  if (FOptionsEh.Contains(dghFitRowHeightToText) && t > 0) {
    Integer hh = h - line, n = hh / t, r = hh % t;
    h = (r <= t / 2 && n > 0) ? n * t + line : (n + 1) * t + line;
    FRowLines = (h - line) / t;
    FRowHeight = line;
  }
  if (h < 1) h = 1;
  SetDefaultRowHeight(h);
  // Wrapping needs a row higher than one text line with its leading and the inset.
  FWordWrapAllowed = tm.tmExternalLeading + tm.tmHeight + tm.tmInternalLeading + FTitleTextInset < h;
  if (FOptions.Contains(dgTitles)) {
    if (FTitleHeight > 0 || FTitleLines > 0) {
      // With a height or a number of lines given, the tallest title font is the unit: 2 lines of
      // 16 pixels, with no leading or extra height and with row lines on, give 2 * 16 + 2 + 1 =
      // 35.
      TFont* biggest = FTitleFont.get();
      Integer best = -1;
      for (Integer i = 0; i < FColumns->Count(); ++i) {
        c->Font()->Assign(FColumns->Item(i)->Title()->Font());
        Integer th = c->TextHeight("Wg");
        if (th > best) best = th, biggest = FColumns->Item(i)->Title()->Font();
      }
      c->Font()->Assign(biggest);
      // Measuring through the canvas selects its font first; a bare call
      // on the handle after the font change would read the system font's.
      c->TextHeight("Wg");
      GetTextMetricsW(c->Handle(), &tm);
      FTitleRowHeight = FTitleLines * tm.tmHeight + tm.tmExternalLeading + FTitleHeight + 2 +
                        (FOptions.Contains(dgRowLines) ? 1 : 0);
    } else if (FUseMultiTitle) {
      AssignFontEh(c->Font(), FTitleFont.get());
      // The title tree is built anew from the columns, and its height sets the title row, but not
      // below one line of the title font plus the inset.
      FHeadTree->BuildFromColumns(this, &FLeafCols);
      Integer h = HeadTreeHeight(FHeadTree.get()) - (FOptionsEh.Contains(dghFixed3D) ? 1 : 3);
      AssignFontEh(c->Font(), FTitleFont.get());
      FTitleRowHeight = std::max(h, c->TextHeight("Wg") + FTitleTextInset);
    } else {
      Integer best = 0;
      for (Integer i = 0; i < FColumns->Count(); ++i) {
        c->Font()->Assign(FColumns->Item(i)->Title()->Font());
        best = std::max(best, c->TextHeight("Wg") + FTitleTextInset);
      }
      // Without columns there is no title to measure, so the grid's title font decides.
      if (FColumns->Count() == 0) {
        c->Font()->Assign(FTitleFont.get());
        best = c->TextHeight("Wg") + FTitleTextInset;
      }
      FTitleRowHeight = best;
    }
  }
}

void TCustomDBGridEh::UpdateColWidthsAndTabStops() {
  for (Integer i = 0; i < FColumns->Count(); ++i) {
    TColumnEh* c = FColumns->Item(i);
    Integer raw = i + FIndicatorOffset;
    if (raw >= FullColCount()) break;
    TField* f = c->Field();
    // The Tab key stops only where a value can be typed: in a visible, writable column of an open
    // dataset whose field is neither calculated nor read-only.
    SetTabStops(raw, c->Visible() && !c->ReadOnly() && FDataLink->Active() && f && !f->Calculated() &&
                         !f->ReadOnly());
    // A hidden column gets -1 when column lines are drawn, which takes back the pixel its line
    // would add. TDBGridColumnsEh::Update compares with the same values, so the two places have to
    // agree.
    SetColWidths(raw, c->Visible() ? c->Width() : (FOptions.Contains(dgColLines) ? -1 : 0));
  }
  if (FOptions.Contains(dgIndicator) && ColCount() > 0) SetColWidths(0, 11);
}

void TCustomDBGridEh::ColWidthsChanged() {
  // The filter editor stays where it is until every width is taken, then
  // follows its column once.
  struct TFilterLock {
    TSTDBGridEhFilter* F;
    explicit TFilterLock(TSTDBGridEhFilter* AF) : F(AF) { F->BeginUpdate(); }
    ~TFilterLock() { F->EndUpdate(); }
  };
  {
    TFilterLock lock(FSTFilter.get());
    // Under the lock the width changes below cause no layout of their own, and EndLayout does one
    // for all. During a layout the lock is refused and only the base class is told, so widths that
    // the layout applies are not stored in the columns as if they had been sized by hand.
    if ((FDataLink->Active() || FColumns->IsCustomized()) && TryBeginLayout()) {
      try {
        TCustomGridEh::ColWidthsChanged();
        bool fitting = FAutoFitColWidths && !ComponentState().Contains(csDesigning);
        for (Integer i = 0; i < FColumns->Count(); ++i) {
          TColumnEh* c = FColumns->Item(i);
          Integer raw = i + FIndicatorOffset;
          if (raw >= FullColCount() || !c->Visible()) continue;
          Integer w = c->ClampToWidthLimits(ColWidths(raw));
          if (w != ColWidths(raw)) SetColWidths(raw, w);
          if (w == c->Width()) continue;
          if (!fitting || !c->AutoFitColWidth()) {
            c->SetWidth(w);
            continue;
          }
          // Under fitting a user's sizing changes what the column asks for;
          // with dghResizeWholeRightPart the whole right part gives or takes
          // the difference, otherwise only the next visible column.
          Integer old = c->FPreFitWidth;
          Integer cw = std::max<Integer>(1, c->Width());
          // Scales the share asked for by the same factor as the width shown: 100 asked for, shown
          // as 80 and sized to 120, becomes 100 * 120 / 80 = 150.
          c->FPreFitWidth = MulDiv(old, w, cw);
          Integer k = FVisibleColumns.IndexOf(c);
          if (FOptionsEh.Contains(dghResizeWholeRightPart)) {
            // d is the width now shown by the fitted columns to the right. With d 200, this column
            // going from 100 to 150 and a right-hand column asking for 80, that becomes (200 + 100
            // - 150) * 80 / 200 = 60. None drops below 1.
            Integer d = 0;
            for (Integer j = k + 1; j < FVisibleColumns.Count(); ++j)
              if (FVisibleColumns[j]->AutoFitColWidth()) d += FVisibleColumns[j]->Width();
            if (d > 0)
              for (Integer j = k + 1; j < FVisibleColumns.Count(); ++j) {
                TColumnEh* r = FVisibleColumns[j];
                if (r->AutoFitColWidth())
                  r->FPreFitWidth = std::max<Integer>(1, MulDiv(d + cw - w, r->FPreFitWidth, d));
              }
          } else if (k >= 0 && k + 1 < FVisibleColumns.Count()) {
            TColumnEh* next = FVisibleColumns[k + 1];
            // The neighbour gets what this column gave up or pays for what it took, down to 0.
            next->FPreFitWidth = std::max<Integer>(0, next->FPreFitWidth + old - c->FPreFitWidth);
          }
        }
      } catch (...) {
        EndLayout();
        throw;
      }
      EndLayout();
    } else {
      TCustomGridEh::ColWidthsChanged();
    }
    RefreshEditorPlacement();
    if (OnColWidthsChanged) OnColWidthsChanged(this);
    UpdateHorzExtScrollBar();
  }
  if (FFilterEditing) PlaceFilterEditor(false);
}

// ---------------------------------------------------------------------------
// Rows and records

void TCustomDBGridEh::GetCellType(Integer ACol, Integer ARow, Integer& HorzKind, Integer& VertKind,
                                  Integer& AreaCol, Integer& AreaRow) const {
  if (ACol < FIndicatorOffset) {
    HorzKind = caIndicatorEh;
    AreaCol = ACol;
  } else {
    HorzKind = caDataColEh;
    AreaCol = ACol - FIndicatorOffset;
  }
  // With one title row, the filter row and a RowCount of 5, row 0 is the title, row 1 the filter,
  // rows 2 to 4 are data, and rows from 5 on are footers, which lie past RowCount.
  Integer titles = TitleRowCount(), filter = IsFilterRowVisible();
  Integer firstFooter = RowCount();
  if (ARow < titles) {
    VertKind = raTitleEh;
    AreaRow = ARow;
  } else if (ARow < titles + filter) {
    VertKind = raFilterEh;
    AreaRow = ARow - titles;
  } else if (ARow >= FTitleOffset && ARow < firstFooter) {
    VertKind = raDataEh;
    AreaRow = ARow - FTitleOffset;
  } else if (ARow >= firstFooter) {
    VertKind = raFooterEh;
    AreaRow = ARow - firstFooter;
  } else {
    // Reached when FTitleOffset, set by the last layout, is larger than the title and filter rows
    // counted now.
    throw EInvalidGridOperationEh(SGetCellTypeErrorEh);
  }
}

Integer TCustomDBGridEh::RecordCountInView() const { return FDataLink->Active() ? FDataLink->RecordCount() : 0; }

// While another record is made active for drawing, the current one is the
// saved one.
bool TCustomDBGridEh::IsCurrentRecord(Integer Row) const {
  return Row == (FDrawRecordSaved >= 0 ? FDrawRecordSaved : FDataLink->ActiveRecord());
}

void TCustomDBGridEh::SetDrawRecord(Integer Row) {
  // Nested calls (a neighbouring row measured while one is drawn) keep the
  // record that was active before the first.
  if (FDrawRecordSaved < 0) FDrawRecordSaved = FDataLink->ActiveRecord();
  FDataLink->SetActiveRecord(Row);
}

void TCustomDBGridEh::RestoreDrawRecord() {
  // Without a saved record the link is left alone. The -1 lets the next SetDrawRecord save afresh.
  if (FDrawRecordSaved >= 0) FDataLink->SetActiveRecord(FDrawRecordSaved);
  FDrawRecordSaved = -1;
}

// Counts shrink by removing cells at the end through the base grid's
// insert-or-delete operation, which keeps the remaining extents.
void TCustomDBGridEh::SetGridColCount(Integer v) {
  // At least one column stays. Going from 5 to 3 calls ChangeSizeAt(3, -2, false); the row version
  // below passes true.
  if (v < 1) v = 1;
  if (v < ColCount())
    ChangeSizeAt(v, v - ColCount(), false);
  else
    SetColCount(v);
}

void TCustomDBGridEh::SetGridRowCount(Integer v) {
  if (v < 1) v = 1;
  if (v < RowCount())
    ChangeSizeAt(v, v - RowCount(), true);
  else
    SetRowCount(v);
}

void TCustomDBGridEh::UpdateRowCount() {
  Integer oldRows = RowCount();
  // One row has to exist below the titles before they are made fixed, and a current row further
  // down is brought up before the count changes.
  if (RowCount() <= FTitleOffset) {
    if (Row() >= FTitleOffset + 1) MoveCurrent(Col(), FTitleOffset, false, false);
    SetGridRowCount(FTitleOffset + 1);
  }
  SetFixedRows(FTitleOffset);
  Integer line = LineWidth();
  // Height that data rows cannot use: the title, the filter row and the footers, each with its
  // line.
  Integer fixedH = 0;
  if (FOptions.Contains(dgTitles)) fixedH += FTitleRowHeight + line;
  fixedH += (DefaultRowHeight() + line) * (FTitleOffset - TitleRowCount());
  if (FFooterRowCount > 0) fixedH += (DefaultRowHeight() + line) * FFooterRowCount + line;
  SetDefaultRowHeight(DefaultRowHeight());
  if (FOptions.Contains(dgTitles) && RowCount() > 0) SetRowHeights(0, FTitleRowHeight);
  if (TopRow() != FTitleOffset && FTitleOffset < RowCount()) SetTopRow(FTitleOffset);
  if (FDataLink->Active() && FDataLink->RecordCount() > 0 && HandleAllocated()) {
    // With a client height of 200, 38 of it taken, and rows of 17 pixels plus a line of 1, (200 -
    // 38) / 18 = 9 records are buffered. A grid too low for a single row still asks for 1.
    Integer buf = std::max<Integer>(1, (ClientHeight() - fixedH) / (DefaultRowHeight() + line));
    FDataLink->SetBufferCount(buf);
    // Read after SetBufferCount, because the link gives no more records than it buffers.
    Integer rows = FTitleOffset + std::max<Integer>(1, FDataLink->RecordCount());
    // The footers are contra rows at the end: they are taken off while the row count changes and
    // put back afterwards. The current row is moved inside the new count before rows beyond it are
    // deleted.
    ChangeContraCounts(TCustomGridEh::ContraColCount(), 0);
    if (Row() >= rows) MoveCurrent(Col(), rows - 1, false, false);
    SetGridRowCount(rows);
    ChangeContraCounts(TCustomGridEh::ContraColCount(), FFooterRowCount);
    UpdateActiveRow();
  } else {
    ChangeContraCounts(TCustomGridEh::ContraColCount(), 0);
    if (Row() > FTitleOffset) MoveCurrent(Col(), FTitleOffset, false, false);
    SetGridRowCount(FTitleOffset + 1);
    ChangeContraCounts(TCustomGridEh::ContraColCount(), FFooterRowCount);
  }
  if (FOptions.Contains(dgTitles) && RowCount() > 0) SetRowHeights(0, FTitleRowHeight);
  if (RowCount() != oldRows) Invalidate();
}

void TCustomDBGridEh::UpdateActiveRow() {
  if (!FDataLink->Active() || !HandleAllocated() || ComponentState().Contains(csLoading)) return;
  // The link counts records from the first buffered one, the grid counts rows from the title down.
  // A record that has no row yet is passed over here; UpdateRowCount calls this again once the
  // rows are there.
  Integer r = FDataLink->ActiveRecord() + FTitleOffset;
  if (r != Row() && r < RowCount()) {
    if (!FOptions.Contains(dgAlwaysShowEditor)) HideEditor();
    MoveCurrent(Col(), r, true, false);
  }
}

void TCustomDBGridEh::ScrollData(Integer Distance) {
  // Follows a move of the record buffer by Distance, positive towards the end of the dataset. The
  // rows on the screen are shifted and only the uncovered part is drawn anew.
  if (!HandleAllocated()) return;
  auto rowRect = [this](Integer r) {
    TRect a = CellClientRect(0, r);
    a.Right = ClientWidth();
    return a;
  };
  TRect r1 = rowRect(Row());
  if (FDataLink->ActiveRecord() >= RowCount() - FTitleOffset) UpdateRowCount();
  UpdateVertScrollBar();
  UpdateActiveRow();
  TRect r2 = rowRect(Row());
  RECT w1{r1.Left, r1.Top, r1.Right, r1.Bottom}, w2{r2.Left, r2.Top, r2.Right, r2.Bottom};
  ValidateRect(Handle(), &w1);
  InvalidateRect(Handle(), &w1, FALSE);
  InvalidateRect(Handle(), &w2, FALSE);
  if (Distance != 0) {
    HideEditor();
    Integer visibleRows = VisibleRowCount();
    // A move by more than the rows in view leaves nothing worth shifting, so everything is
    // redrawn.
    if (std::abs(Distance) > visibleRows) {
      Invalidate();
      if (FOptions.Contains(dgAlwaysShowEditor)) ShowEditor();
      return;
    }
    Integer dy = DefaultRowHeight() + LineWidth();
    if (FOptions.Contains(dgIndicator) && FLastIndicatorRow >= 0) InvalidateCell(0, FLastIndicatorRow);
    TRect top = CellClientRect(0, FTitleOffset);
    Integer firstFooter = RowCount();
    TRect bottom = CellClientRect(0, firstFooter - 1);
    // The area spans only the data rows and serves as the clip too, so titles, filter row and
    // footers stay put. With rows of 17 + 1 pixels a Distance of 3 shifts it by -54, which is
    // upwards.
    RECT area{0, top.Top, ClientWidth(), bottom.Bottom + LineWidth()};
    ScrollWindowEx(Handle(), 0, -dy * Distance, &area, &area, nullptr, nullptr, SW_INVALIDATE);
    if (FOptions.Contains(dgIndicator)) InvalidateCell(0, Row());
    if (FOptions.Contains(dgAlwaysShowEditor)) ShowEditor();
  }
  // Footers may show the current record's values.
  InvalidateFooter();
  if (FUpdateLock == 0) UpdateWindow(Handle());
}

void TCustomDBGridEh::DataChanged() {
  // Recounting the rows changes the link's buffer, which can raise data notices again; the flag
  // keeps them from entering a second time. It is cleared on failure too, or later changes would
  // no longer reach the grid.
  if (!HandleAllocated() || FInDataChanged) return;
  FInDataChanged = true;
  try {
    UpdateRowCount();
    UpdateVertScrollBar();
    UpdateActiveRow();
  } catch (...) {
    FInDataChanged = false;
    throw;
  }
  FInDataChanged = false;
  ValidateRect(Handle(), nullptr);
  Invalidate();
  RecordChangedInEditor(nullptr);
}

void TCustomDBGridEh::EditingChanged() {
  // The row last drawn with an indicator need not be the current one, so both cells are repainted.
  if (FOptions.Contains(dgIndicator) && FLastIndicatorRow >= 0) InvalidateCell(0, FLastIndicatorRow);
  if (FOptions.Contains(dgIndicator)) InvalidateCell(0, Row());
}

void TCustomDBGridEh::RecordChanged(TField* Field) {
  if (!HandleAllocated()) return;
  InvalidateRow(Row());
  RecordChangedInEditor(Field);
}

void TCustomDBGridEh::DataLinkActiveChanged(bool Active) {
  // Opening or closing the dataset shows or hides both scroll bars, one
  // after the other; each change of the frame would have the themed bars
  // drawn at once (costly under Wine). The window draws nothing until the
  // grid has taken the change, then its frame and rows once, when next
  // painted.
  struct THold {
    TCustomDBGridEh* Grid;
    HWND Wnd = nullptr;
    ~THold() {
      // (Drawing again would show a grid hidden meanwhile; a window made
      // anew meanwhile draws itself.)
      if (!Wnd || !Grid->Visible() || !Grid->HandleAllocated() || Grid->Handle() != Wnd) return;
      SendMessageW(Wnd, WM_SETREDRAW, TRUE, 0);
      RedrawWindow(Wnd, nullptr, nullptr, RDW_INVALIDATE | RDW_FRAME | RDW_ALLCHILDREN);
    }
  } hold{this};
  // Only a visible window is put on hold, because WM_SETREDRAW with TRUE also makes a hidden
  // window visible.
  if (HandleAllocated() && IsWindowVisible(Handle())) {
    hold.Wnd = Handle();
    SendMessageW(hold.Wnd, WM_SETREDRAW, FALSE, 0);
  }
  // The editor closes before the layout below, which can delete the column it stands on.
  if (!Active) HideEditor();
  FSelection->LinkActiveChanged(Active);
  if (FSumList) FSumList->AssignDataSet(DataSource() ? DataSource()->DataSet() : nullptr);
  LayoutChanged();
  if (Active && IsEditorAlwaysShown()) ShowEditor();
  UpdateVertScrollBar();
  // Comes last because Field() remembers a miss too; lookups made during the change must not
  // outlive it.
  FColumns->DropFieldState();
}

void TCustomDBGridEh::TopLeftChanged() {
  // Titles draw their left edge by whether the first scrollable column is
  // in view.
  bool leftIsFirst = LeftCol() == FixedCols();
  if (leftIsFirst != FLeftColIsFirst) {
    for (Integer r = 0; r < TitleRowCount(); ++r) InvalidateRow(r);
    FLeftColIsFirst = leftIsFirst;
  }
  TCustomGridEh::TopLeftChanged();
  if (FFilterEditing) PlaceFilterEditor(false);
  UpdateHorzExtScrollBar();
  if (OnTopLeftChangedInternal) OnTopLeftChangedInternal(this);
}

void TCustomDBGridEh::CreateWnd() {
  // Layouts asked for while the window is being made are refused under the update lock, and one
  // follows afterwards. Inside an open layout lock even that one is left to its EndLayout.
  BeginUpdate();
  try {
    TCustomGridEh::CreateWnd();
  } catch (...) {
    EndUpdate();
    throw;
  }
  EndUpdate();
  if (FLayoutLock == 0) {
    LayoutChanged();
  }
  UpdateVertScrollBar();
}

void TCustomDBGridEh::Resize() {
  TCustomGridEh::Resize();
  // The client height decides how many records the link buffers, so a new size means a new row
  // count.
  if (FUpdateLock == 0 && HandleAllocated()) {
    UpdateRowCount();
    UpdateVertScrollBar();
  }
}

// The sort-marked list in the order of the titles' sort indexes (columns
// with index 0 are not marked).
void TCustomDBGridEh::RebuildSortMarkedColumns() {
  FSortMarkedColumns.Clear();
  std::vector<TColumnEh*> marked;
  for (Integer i = 0; i < FColumns->Count(); ++i)
    if (FColumns->Item(i)->Title()->SortIndex() > 0) marked.push_back(FColumns->Item(i));
  // A stable sort keeps columns with equal indexes in column order. The indexes are not renumbered
  // here: 2 and 5 stay 2 and 5.
  std::stable_sort(marked.begin(), marked.end(), [](TColumnEh* a, TColumnEh* b) {
    return a->Title()->SortIndex() < b->Title()->SortIndex();
  });
  for (TColumnEh* m : marked) FSortMarkedColumns.Add(m);
}

void TCustomDBGridEh::Loaded() {
  TCustomGridEh::Loaded();
  // Under fitting the loaded widths become what the columns ask for, and the horizontal bar goes,
  // as fitted columns have nothing to scroll.
  if (FAutoFitColWidths && !ComponentState().Contains(csDesigning)) {
    for (Integer i = 0; i < FColumns->Count(); ++i) FColumns->Item(i)->FPreFitWidth = FColumns->Item(i)->Width();
    SetScrollBars(ssNone);
  }
  RebuildSortMarkedColumns();
  if (DataSource()) FSumList->ActivateAfterLoad();
  // InternalLayout does nothing while the grid loads, so the layouts asked for until now are made
  // up for here.
  LayoutChanged();
}

void TCustomDBGridEh::Notification(TComponent* AComponent, TOperation Operation) {
  TCustomGridEh::Notification(AComponent, Operation);
  if (Operation != opRemove) return;
  // A dying component is no longer of its own class here: compare pointers.
  // A data source may serve as a column's list as well as the grid's own.
  if (FColumns)
    for (Integer i = 0; i < FColumns->Count(); ++i) {
      TColumnEh* c = FColumns->Item(i);
      if (AComponent == static_cast<TComponent*>(c->FPopupMenu)) c->FPopupMenu = nullptr;
      if (AComponent == static_cast<TComponent*>(c->FImageList)) c->FImageList = nullptr;
      if (TColumnDropDownBoxEh* box = c->DropDownBox();
          box && AComponent == static_cast<TComponent*>(box->ListSource()))
        box->SetListSource(nullptr);
      for (Integer k = 0; k < c->EditButtons()->Count(); ++k)
        if (TEditButtonEh* b = c->EditButtons()->Items(k); AComponent == static_cast<TComponent*>(b->DropdownMenu()))
          b->SetDropdownMenu(nullptr);
    }
  if (AComponent == static_cast<TComponent*>(FTitleImages)) FTitleImages = nullptr;
  if (FIndicatorTitle && AComponent == static_cast<TComponent*>(FIndicatorTitle->DropdownMenu()))
    FIndicatorTitle->SetDropdownMenu(nullptr);
  if (FDataLink && AComponent == DataSource()) {
    SetDataSource(nullptr);
    return;
  }
  if (FHorzScrollBar) FHorzScrollBar->ExtScrollBarDestroyed(AComponent);
  if (FVertScrollBar) FVertScrollBar->ExtScrollBarDestroyed(AComponent);
  if (auto* f = dynamic_cast<TField*>(AComponent); f && FColumns) {
    // The lock keeps layouts out until the columns have forgotten the dying field.
    BeginLayout();
    bool used = false;
    for (Integer i = 0; i < FColumns->Count(); ++i)
      if (FColumns->Item(i)->FField == f) {
        FColumns->Item(i)->DropFieldState();
        FColumns->Item(i)->FFieldLooked = true;   // the field is gone; do not look it up while it dies
        used = true;
      }
    // The layout runs at once only if a column showed the field and the dataset's controls are
    // enabled; otherwise it is put off.
    TDataSet* ds = FDataLink->DataSet();
    if (used && ds && !ds->ControlsDisabled())
      EndLayout();
    else
      DeferLayout();
  }
}

void TCustomDBGridEh::MoveColIfNeeded() {}

// ---------------------------------------------------------------------------
// Column default values

TColumnDefValuesEh::TColumnDefValuesEh(TCustomDBGridEh* AGrid)
    : FGrid(AGrid),
      FTitle(std::make_unique<TColumnTitleDefValuesEh>(this)),
      FFooter(std::make_unique<TColumnFooterDefValuesEh>()) {}

TColumnDefValuesEh::~TColumnDefValuesEh() = default;

TPersistent* TColumnDefValuesEh::GetOwner() { return FGrid; }

void TColumnDefValuesEh::RepaintGrid() {
  if (FGrid) FGrid->Invalidate();
}

void TColumnDefValuesEh::Assign(TPersistent* Source) {
  auto* src = dynamic_cast<TColumnDefValuesEh*>(Source);
  if (!src) {
    TPersistent::Assign(Source);
    return;
  }
  // The layout, the required-field mark and the footer defaults stay.
  FTitle->Assign(src->Title());
  SetAlwaysShowEditButton(src->AlwaysShowEditButton());
  SetEndEllipsis(src->EndEllipsis());
  FAutoDropDown = src->FAutoDropDown;
  FDblClickNextVal = src->FDblClickNextVal;
  FToolTips = src->FToolTips;
  FDropDownSizing = src->FDropDownSizing;
  FDropDownShowTitles = src->FDropDownShowTitles;
}

// Like the setters below, this ends in a repaint without a layout, and an unchanged value does
// nothing.
void TColumnDefValuesEh::SetAlwaysShowEditButton(bool v) {
  if (FAlwaysShowEditButton == v) return;
  FAlwaysShowEditButton = v;
  RepaintGrid();
}

void TColumnDefValuesEh::SetEndEllipsis(bool v) {
  if (FEndEllipsis == v) return;
  FEndEllipsis = v;
  RepaintGrid();
}

void TColumnDefValuesEh::SetLayout(TTextLayout v) {
  if (FLayout == v) return;
  FLayout = v;
  RepaintGrid();
}

void TColumnDefValuesEh::SetHighlightRequired(bool v) {
  if (FHighlightRequired == v) return;
  FHighlightRequired = v;
  RepaintGrid();
}

TPersistent* TColumnTitleDefValuesEh::GetOwner() { return FOwner; }

TCustomDBGridEh* TColumnTitleDefValuesEh::Grid() const { return FOwner ? FOwner->Grid() : nullptr; }

TAlignment TColumnTitleDefValuesEh::Alignment() const {
  // In FAssigned, 2 marks the alignment as set and 1 the colour. Until it is set, the alignment
  // follows UseMultiTitle: centred with it, left without.
  if (FAssigned & 2) return FAlignment;
  TCustomDBGridEh* g = Grid();
  return g && g->UseMultiTitle() ? taCenter : taLeftJustify;
}

void TColumnTitleDefValuesEh::SetAlignment(TAlignment v) {
  // The bit is tested as well, so choosing the value that FAlignment already holds by default
  // still marks it as set.
  if ((FAssigned & 2) && FAlignment == v) return;
  FAlignment = v;
  FAssigned |= 2;
  if (TCustomDBGridEh* g = Grid()) g->LayoutChanged();
}

TColor TColumnTitleDefValuesEh::Color() const {
  if (FAssigned & 1) return FColor;
  TCustomDBGridEh* g = Grid();
  return g ? g->FixedColor() : clBtnFace;
}

void TColumnTitleDefValuesEh::SetColor(TColor v) {
  if ((FAssigned & 1) && FColor == v) return;
  FColor = v;
  FAssigned |= 1;
  if (TCustomDBGridEh* g = Grid()) g->Invalidate();
}

void TColumnTitleDefValuesEh::SetEndEllipsis(bool v) {
  if (FEndEllipsis == v) return;
  FEndEllipsis = v;
  if (TCustomDBGridEh* g = Grid()) g->Invalidate();
}

void TColumnTitleDefValuesEh::SetOrientation(TTextOrientationEh v) {
  if (FOrientation == v) return;
  FOrientation = v;
  if (TCustomDBGridEh* g = Grid()) g->LayoutChanged();
}

void TColumnTitleDefValuesEh::Assign(TPersistent* Source) {
  auto* src = dynamic_cast<TColumnTitleDefValuesEh*>(Source);
  if (!src) {
    TPersistent::Assign(Source);
    return;
  }
  // Alignment and colour are copied only where the source has set them, and otherwise keep what
  // this object had. The values below carry no such mark and are copied as they are.
  if (src->FAssigned & 2) SetAlignment(src->FAlignment);
  if (src->FAssigned & 1) SetColor(src->FColor);
  SetEndEllipsis(src->FEndEllipsis);
  FTitleButton = src->FTitleButton;
  FToolTips = src->FToolTips;
  SetOrientation(src->FOrientation);
}

void TColumnFooterDefValuesEh::Assign(TPersistent* Source) {
  if (auto* src = dynamic_cast<TColumnFooterDefValuesEh*>(Source)) {
    FToolTips = src->FToolTips;
    return;
  }
  TPersistent::Assign(Source);
}

// ---------------------------------------------------------------------------
// Scaling

void TCustomDBGridEh::ChangeScale(Integer M, Integer D) {
  // Fonts and widths are left alone when M equals D or D is 0; the base class is called in either
  // case.
  if (M != D && D != 0) {
    if (!ParentFont()) {
      // The title font follows the grid's own font size, not its own.
      FSelfChangingTitleFont = true;
      FTitleFont->SetSize(MulDiv(Font()->Size(), M, D));
      FSelfChangingTitleFont = false;
      FSelfChangingFooterFont = true;
      FFooterFont->SetSize(MulDiv(FFooterFont->Size(), M, D));
      FSelfChangingFooterFont = false;
    }
    auto scaleFont = [M, D](TFont* f) { f->SetSize(MulDiv(f->Size(), M, D)); };
    FColumns->BeginUpdate();
    try {
      // Cumulative rounding: the scaled widths add up to the scaled total.
      Integer sum = 0, prev = 0;
      for (Integer i = 0; i < FColumns->Count(); ++i) {
        TColumnEh* c = FColumns->Item(i);
        // Only fonts that were set are scaled, since the others follow the grid's fonts when next
        // read.
        if (c->AssignedValues() & cvFont) scaleFont(c->Font());
        if (c->AssignedValues() & cvTitleFont) scaleFont(c->Title()->Font());
        if (c->Footer()->AssignedValues() & fvFont) scaleFont(c->Footer()->Font());
        for (Integer j = 0; j < c->Footers()->Count(); ++j)
          if (c->Footers()->Item(j)->AssignedValues() & fvFont) scaleFont(c->Footers()->Item(j)->Font());
        // Three widths of 33 scaled by 3 / 2 have the running sums 33, 66 and 99, which become 50,
        // 99 and 149 and give the widths 50, 49 and 50. Scaling each width alone would give 150 in
        // all.
        sum += c->Width();
        Integer scaled = MulDiv(sum, M, D);
        c->SetWidth(scaled - prev);
        prev = scaled;
      }
    } catch (...) {
      FColumns->EndUpdate();
      throw;
    }
    FColumns->EndUpdate();
  }
  TCustomGridEh::ChangeScale(M, D);
}
