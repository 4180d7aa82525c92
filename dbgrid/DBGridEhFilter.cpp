// The filter row: a row under the titles in which the user types a
// condition per column ("> 5", "~ab", "In (1,2)", "=Null", "AND"/"OR" of
// two); Enter applies all of them to the dataset through the grid center
// and the dataset's features (the dataset's own Filter with STFilter.Local,
// else its SQL text).
#include <algorithm>
#include <cmath>

#include "DBGridEh.h"
#include "DateUtils.h"
#include "FormatSettings.h"
#include "SysUtils.h"
#include "TypInfo.h"
#include "Utf8.h"

TOVANI_IMPLEMENT_CLASS(TSTDBGridEhFilter, TPersistent)
TOVANI_IMPLEMENT_CLASS(TSTColumnFilterEh, TPersistent)
TOVANI_IMPLEMENT_CLASS_FACTORY(TInplaceFilterEditEh, TDBComboBoxEh)

TOVANI_PUBLISHED(TSTDBGridEhFilter) {
  Property("Local", &TSTDBGridEhFilter::Local, &TSTDBGridEhFilter::SetLocal).Default(false);
  Property("Visible", &TSTDBGridEhFilter::Visible, &TSTDBGridEhFilter::SetVisible).Default(false);
}

TOVANI_PUBLISHED(TSTColumnFilterEh) {
  Property("DataField", &TSTColumnFilterEh::DataField, &TSTColumnFilterEh::SetDataField);
  Property("KeyField", &TSTColumnFilterEh::KeyField, &TSTColumnFilterEh::SetKeyField);
  Property("ListField", &TSTColumnFilterEh::ListField, &TSTColumnFilterEh::SetListField);
  Property("ListSource", &TSTColumnFilterEh::ListSource, &TSTColumnFilterEh::SetListSource);
  Property("Visible", &TSTColumnFilterEh::Visible, &TSTColumnFilterEh::SetVisible).Default(true);
}

namespace {

// What the filter builders and the dataset features read of the grids'
// filter rows.
class TGridFilterSource : public IGridFilterSourceEh {
 public:
  // A null grid counts as not local, so callers may ask before they have one.
  bool FilterIsLocal(TCustomDBGridEh* Grid) override { return Grid && Grid->STFilter()->Local(); }
  // Terms is left untouched when Column is null. FirstValue comes from GetFirstValue, so a column
  // with a key field hands over the matched key, while Expression still holds the text that was
  // typed.
  bool GetColumnFilterTerms(TColumnEh* Column, TColumnFilterTermsEh& Terms) override {
    if (!Column) return false;
    TSTColumnFilterEh* f = Column->STFilter();
    Terms.Expression = f->Expression();
    Terms.FieldName = f->GetFilterFieldName();
    Terms.OwnDataField = !f->DataField().empty();
    Terms.FirstValue = f->GetFirstValue();
    return true;
  }
};

TGridFilterSource GridFilterSource;
// The initialiser exists for its side effect: it registers the source during static
// initialisation. It must stay below GridFilterSource, as objects of one file are initialised in
// the order of their declaration.
const bool GridFilterSourceSet = (SetGridFilterSourceEh(&GridFilterSource), true);

// Each channel grows by its own X-th part.
TColor BrightenColor(TColor Color, Integer X) {
  // System colours carry an index and no channel values, so they are resolved before the channels
  // are read.
  COLORREF c = ColorToRGB(Color);
  // With X = 8 a channel of 192 becomes 192 + 24 = 216, 240 would become 270 and is capped at 255,
  // and 0 stays 0. X must not be 0.
  auto up = [X](Integer v) { return std::min<Integer>(255, v + Integer(std::trunc(double(v) / X))); };
  return TColor(RGB(up(GetRValue(c)), up(GetGValue(c)), up(GetBValue(c))));
}

// Writes a value the way a user would type it in a condition: numbers bare, dates in the short
// date format, the rest in single quotes.
String ValueText(const Variant& V) {
  switch (V.Kind()) {
    case varDouble: case varSingle: case varCurrency: case varInteger: case varSmallint: case varByte:
    case varInt64:
      return FloatToStr(V.AsDouble());
    case varDate: {
      String s;
      DateTimeToString(s, FormatSettings().ShortDateFormat, V.AsDateTime());
      return s;
    }
    default:
      return "'" + VarToStr(V) + "'";
  }
}

// Turns one operator and its operand back into text. The Null tests ignore V, and the list
// operators accept an array as well as a single value: the elements 1 and 2 give "(1,2)" after the
// operator.
String ConditionText(TFilterRowOperatorEh O, const Variant& V) {
  String op = STFilterOperatorsStrMapEh[O];
  if (O == froNull) return "=" + op;
  if (O == froNotNull) return "<>" + op;
  if (O == froIn || O == froNotIn) {
    String r = op + " (";
    if (V.IsArray()) {
      for (Integer i = V.LowBound(); i <= V.HighBound(); ++i) r += ValueText(V.GetElement(i)) + ",";
      // Drops the comma after the last element. An empty array adds no element, so the last
      // character is still "(" and nothing is removed.
      if (r.back() == ',') r.pop_back();
    } else {
      r += ValueText(V);
    }
    return r + ")";
  }
  return op + " " + ValueText(V);
}

}  // namespace

// ---------------------------------------------------------------------------
// Filter-row settings

TPersistent* TSTDBGridEhFilter::GetOwner() { return FGrid; }

// Visible goes through its setter because the row's presence changes the grid's layout; Local has
// no effect on layout and is copied directly.
void TSTDBGridEhFilter::Assign(TPersistent* Source) {
  if (auto* s = dynamic_cast<TSTDBGridEhFilter*>(Source)) {
    SetVisible(s->FVisible);
    FLocal = s->FLocal;
    return;
  }
  TPersistent::Assign(Source);
}

// FVisible changes before the grid is called, since the layout and the editor placement both read
// it back. On hiding, LeaveFilterRow runs first, so text still in the editor is stored with its
// column before the row goes.
void TSTDBGridEhFilter::SetVisible(bool v) {
  if (v == FVisible) return;
  FVisible = v;
  if (!FGrid) return;
  if (!v && FEditorLockCount == 0) FGrid->LeaveFilterRow();
  FGrid->LayoutChanged();
  FGrid->RefreshEditorPlacement();
}

// ---------------------------------------------------------------------------
// Column filters

TSTColumnFilterEh::TSTColumnFilterEh(TColumnEh* AColumn)
    : FColumn(AColumn),
      FExpression(std::make_unique<TSTFilterExpressionEh>()),
      FValueSourceLink(std::make_unique<TFieldDataLink>()),
      FListTexts(std::make_unique<TStringList>()),
      FListKeys(std::make_unique<TStringList>()) {
  ResetFilterExpression(*FExpression);
  // The handler also runs when the source closes. FillValueLists then returns at its first test,
  // so the texts and keys read last stay in place.
  FValueSourceLink->OnActiveChange = [this](TObject*) { FillValueLists(); };
}

TDataSource* TSTColumnFilterEh::ListSource() const { return FValueSourceLink->DataSource(); }

// Dropping the cached value list makes GetValueList build a new one for the new source on its next
// call.
void TSTColumnFilterEh::SetListSource(TDataSource* v) {
  FValueSourceLink->SetDataSource(v);
  FValueList.reset();
}

bool TSTColumnFilterEh::HasValueList() { return ListSource() != nullptr; }

// Returns null unless the grid and the list source are both active and the field exists in the
// source. The result is owned by this filter and is replaced when the dataset or field name
// differs from the cached one, so callers should fetch it again and not keep the pointer.
TDatasetFieldValueListEh* TSTColumnFilterEh::GetValueList() {
  TCustomDBGridEh* g = Grid();
  TDataSource* src = ListSource();
  if (!g || !g->DataLink()->Active() || !src || !src->DataSet() || !src->DataSet()->Active()) return nullptr;
  // Without a ListField the column's own field name is looked for in the list source.
  String field = FListField.empty() && FColumn ? FColumn->FieldName() : FListField;
  if (!src->DataSet()->FindField(field)) return nullptr;
  if (!FValueList || FValueList->DataSet() != src->DataSet() || FValueList->FieldName() != field) {
    FValueList = std::make_unique<TDatasetFieldValueListEh>();
    FValueList->SetDataSet(src->DataSet());
    FValueList->SetFieldName(field);
  }
  return FValueList.get();
}

namespace {
// Gives the column's field only if it is a lookup field and the grid's data link is active. The
// key field, list field and list dataset getters fall back on it when nothing was set explicitly.
TField* ActiveLookupField(TSTColumnFilterEh* F) {
  TCustomDBGridEh* g = F->Grid();
  TField* f = F->OwnerColumn() ? F->OwnerColumn()->Field() : nullptr;
  return g && g->DataLink()->Active() && f && f->FieldKind() == fkLookup ? f : nullptr;
}
}  // namespace

// An explicit KeyField wins over the lookup field's keys. A non-empty result has wide effect:
// ParseText reads the input as text, ParseEnteredText looks up a key for it, and GetFirstValue
// returns that key.
String TSTColumnFilterEh::GetKeyField() {
  if (!FKeyField.empty()) return FKeyField;
  TField* f = ActiveLookupField(this);
  return f ? f->LookupKeyFields() : String();
}

String TSTColumnFilterEh::GetListField() {
  if (!FListField.empty()) return FListField;
  TField* f = ActiveLookupField(this);
  return f ? f->LookupResultField() : String();
}

// A list source that is set wins even if it has no dataset; the result is then null and the lookup
// dataset is not tried.
TDataSet* TSTColumnFilterEh::GetListDataSet() {
  if (ListSource()) return ListSource()->DataSet();
  TField* f = ActiveLookupField(this);
  return f ? f->LookupDataSet() : nullptr;
}

// The list's texts and keys are read afresh whenever the list opens: a
// list read again does not repeat its entries.
void TSTColumnFilterEh::FillValueLists() {
  // This tests the stored names and not GetKeyField or GetListField, so a lookup field's implied
  // names do not fill the lists.
  if (!FValueSourceLink->Active() || FListField.empty() || FKeyField.empty()) return;
  TDataSet* ds = FValueSourceLink->DataSet();
  FListTexts->Clear();
  FListKeys->Clear();
  // Keeps controls bound to the dataset from following the scan record by record. Such calls are
  // counted, so both the normal and the failing path have to make the matching EnableControls
  // call.
  ds->DisableControls();
  try {
    TField* text = ds->FieldByName(FListField);
    TField* key = ds->FieldByName(FKeyField);
    // Both lists get one entry per record, so the text and the key of a record share an index.
    for (ds->First(); !ds->Eof(); ds->Next()) {
      FListTexts->Add(text->AsString());
      FListKeys->Add(key->AsString());
    }
    // The scan leaves the dataset on its first record, not on the one that was current before.
    ds->First();
  } catch (...) {
    ds->EnableControls();
    throw;
  }
  ds->EnableControls();
}

TSTColumnFilterEh::~TSTColumnFilterEh() = default;

TPersistent* TSTColumnFilterEh::GetOwner() { return FColumn; }

TCustomDBGridEh* TSTColumnFilterEh::Grid() const { return FColumn ? FColumn->Grid() : nullptr; }

// Copies the settings only. The typed condition, its parsed expression and the matched key stay
// those of this filter.
void TSTColumnFilterEh::Assign(TPersistent* Source) {
  if (auto* s = dynamic_cast<TSTColumnFilterEh*>(Source)) {
    FDataField = s->FDataField;
    SetVisible(s->FVisible);
    FKeyField = s->FKeyField;
    FListField = s->FListField;
    // The source comes after the field names because FillValueLists, which is tied to the link's
    // activation, does nothing while either name is empty.
    SetListSource(s->ListSource());
    return;
  }
  TPersistent::Assign(Source);
}

void TSTColumnFilterEh::SetVisible(bool v) {
  if (v == FVisible) return;
  FVisible = v;
  if (FColumn && FColumn->Collection()) FColumn->ColumnChanged(false);
}

// Works on a local expression and replaces FExpression in the last step. The value kind has to be
// settled before the parser runs, because it tells the parser how to read the operands; it starts
// from the field's type and the later tests may override it.
void TSTColumnFilterEh::ParseText(const String& Text) {
  TSTFilterExpressionEh e;
  if (TField* f = FColumn ? FColumn->Field() : nullptr) e.ValueKind = STFldTypeMapEh(f->DataType());
  else e.ValueKind = fvkText;
  // With a key list and a pick list the user types pick list texts, so even a numeric field has to
  // be parsed as text. MapListTextsToKeys swaps the texts for keys afterwards.
  if (FColumn && FColumn->KeyList()->Count() > 0 && FColumn->PickList()->Count() > 0) e.ValueKind = fvkText;
  // A column filtered through a value list is typed as list texts, whatever
  // the type of the key field.
  if (!GetKeyField().empty()) e.ValueKind = fvkText;
  ParseFilterExpression(Text, e);   // a parse error leaves everything as it was
  MapListTextsToKeys(e);
  *FExpression = e;
}

// With a key field the typed text is a list text: the filter is on the key
// of the list record showing that text (a text no record shows filters for
// a Null key).
void TSTColumnFilterEh::ParseEnteredText(const String& Text) {
  // Suppose the list shows "Paris" for key 7. Typing Paris ends with the operator froIn, the first
  // operand "Paris" and FMatchedKeyValue 7, so the cell keeps showing the text while GetFirstValue
  // supplies 7. An unmatched text gives froNull and an empty text gives froNone.
  String key = GetKeyField();
  ParseText(Text);
  // The Null tests concern no list text, so they keep the expression just parsed and skip the
  // lookup.
  if (!key.empty() && FExpression->FirstOperator != froNull && FExpression->FirstOperator != froNotNull) {
    // Set to Null first, so that an empty text or an absent list dataset ends in the same branch
    // as a lookup that finds nothing.
    FMatchedKeyValue = Variant::Null();
    if (!Text.empty())
      if (TDataSet* ds = GetListDataSet()) FMatchedKeyValue = ds->Lookup(GetListField(), Variant(Text), key);
    // Parsing an empty text discards the condition just read, including a second operand or
    // junction, before the key condition is put together.
    ParseText(String());
    FExpression->ValueKind = fvkText;
    if (FMatchedKeyValue.IsNull()) {
      FExpression->FirstOperator = Text.empty() ? froNone : froNull;
    } else {
      FExpression->FirstOperator = froIn;
      FExpression->FirstOperand = Variant(Text);
    }
  }
  FEnteredText = Text;
}

// Only stores and parses the condition and repaints the grid; the dataset is not filtered until
// ApplyFilterNow runs.
void TSTColumnFilterEh::SetEnteredText(const String& Text) {
  ParseEnteredText(Text);
  if (TCustomDBGridEh* g = Grid()) g->Invalidate();
}

// The matched key is reset here because ParseEnteredText touches it only for columns that have a
// key field.
void TSTColumnFilterEh::Clear() {
  FMatchedKeyValue = Variant::Null();
  SetEnteredText(String());
}

// The two lists are paired by index: with the texts Low, High and the keys 1, 2, the operand
// "High" is found at index 1 and becomes "2". A text that is not listed, or whose index has no
// key, stays as typed.
void TSTColumnFilterEh::MapListTextsToKeys(TSTFilterExpressionEh& E) {
  if (!FColumn || FColumn->KeyList()->Count() == 0 || FColumn->PickList()->Count() == 0) return;
  auto map = [&](Variant& v) {
    Integer i = FColumn->PickList()->IndexOf(VarToStr(v));
    if (i >= 0 && i < FColumn->KeyList()->Count()) v = Variant(FColumn->KeyList()->Strings(i));
  };
  auto mapOperand = [&](TFilterRowOperatorEh O, Variant& V) {
    // This range test depends on the declaration order of the operator enum: only operators from
    // froEqual to froNotIn have their operands mapped.
    if (O < froEqual || O > froNotIn) return;
    if (V.IsArray()) {
      for (Integer i = V.LowBound(); i <= V.HighBound(); ++i) {
        Variant el = V.GetElement(i);
        map(el);
        // The element was changed in a local variable, so it has to be written back into the
        // array.
        V.PutElement(i, el);
      }
    } else if (!V.IsNull()) {
      map(V);
    }
  };
  mapOperand(E.FirstOperator, E.FirstOperand);
  mapOperand(E.SecondOperator, E.SecondOperand);
}

// Builds the text from the parsed expression and not from what was typed, so spacing and number
// format may differ from the input. Two conditions come out joined, as in "> 5 AND < 9".
String TSTColumnFilterEh::GetFilterText() {
  const TSTFilterExpressionEh& e = *FExpression;
  if (e.ValueKind == fvkNone || e.FirstOperator == froNone) return String();
  // No operator is written here: an array of a and b shows as 'a','b'.
  if (ListSource()) {
    // A list filter shows the chosen list texts.
    if (!e.FirstOperand.IsArray()) return VarToStr(e.FirstOperand);
    String r;
    for (Integer i = e.FirstOperand.LowBound(); i <= e.FirstOperand.HighBound(); ++i)
      r += "'" + VarToStr(e.FirstOperand.GetElement(i)) + "',";
    if (!r.empty()) r.pop_back();
    return r;
  }
  String r = ConditionText(e.FirstOperator, e.FirstOperand);
  if (e.Junction != froNone)
    r += String(" ") + STFilterOperatorsStrMapEh[e.Junction] + " " + ConditionText(e.SecondOperator, e.SecondOperand);
  return r;
}

// An explicit DataField comes first. A lookup field's value is taken from another dataset, so the
// filter goes on the key fields that this dataset holds itself; other columns use their own field
// name.
String TSTColumnFilterEh::GetFilterFieldName() {
  if (!FDataField.empty()) return FDataField;
  TCustomDBGridEh* g = Grid();
  TField* f = FColumn ? FColumn->Field() : nullptr;
  if (g && g->DataLink()->Active() && f && f->FieldKind() == fkLookup) return f->KeyFields();
  return FColumn ? FColumn->FieldName() : String();
}

// With a key field the operand is only the list text, so the value to compare with is the key
// found by ParseEnteredText.
Variant TSTColumnFilterEh::GetFirstValue() {
  return GetKeyField().empty() ? FExpression->FirstOperand : FMatchedKeyValue;
}

// The filter is created on first use and owned by the column. The result is never null, which
// callers rely on.
TSTColumnFilterEh* TColumnEh::STFilter() {
  if (!FSTFilter) FSTFilter = std::make_unique<TSTColumnFilterEh>(this);
  return FSTFilter.get();
}

void TColumnEh::SetSTFilter(TSTColumnFilterEh* v) { STFilter()->Assign(v); }

// ---------------------------------------------------------------------------
// The filter editor

TInplaceFilterEditEh::TInplaceFilterEditEh(TComponent* AOwner) : TDBComboBoxEh(AOwner) {}

void TInplaceFilterEditEh::SetValueAndText(const Variant& AValue, const String& AText) {
  SetValue(AValue);
  SetText(AText);
}

// Tab moves between the filter cells; the form must not take it.
void TInplaceFilterEditEh::Dispatch(TMessage& Message) {
  TDBComboBoxEh::Dispatch(Message);
  // The flags are added to the base class's answer, which therefore has to be obtained first.
  // Without them dialog navigation could take Tab and the arrows before FilterEditKeyDown sees
  // them.
  if (Message.Msg == WM_GETDLGCODE) Message.Result |= DLGC_WANTTAB | DLGC_WANTARROWS;
}

// ---------------------------------------------------------------------------
// The grid's filter row

Integer TCustomDBGridEh::IsFilterRowVisible() const { return FSTFilter && FSTFilter->Visible() ? 1 : 0; }

void TCustomDBGridEh::SetSTFilter(TSTDBGridEhFilter* v) { FSTFilter->Assign(v); }

// Checks the range itself, so callers may pass -1 or a column index that no longer exists.
bool TCustomDBGridEh::IsColumnFilterable(Integer DataCol) {
  if (DataCol < 0 || DataCol >= FColumns->Count()) return false;
  TColumnEh* c = FColumns->Item(DataCol);
  return c->Visible() && c->STFilter()->Visible();
}

// The filter row is the last of the title rows, hence the row index FTitleOffset - 1 here and in
// the editor code.
void TCustomDBGridEh::DrawFilterCell(Integer DataCol, TRect R, TGridDrawState State) {
  TCanvas* c = Canvas();
  TColumnEh* col = FColumns->Item(DataCol);
  c->Pen()->SetColor(clBlack);
  AssignFontEh(c->Font(), Font());
  c->Font()->SetColor(TColor(RGB(0, 0, 255)));
  TColor background = BrightenColor(FixedColor(), 8);
  HighlightFixedCell(CellInSelection(DataCol + FIndicatorOffset, FTitleOffset - 1), c->Font(), background, caDataColEh,
                     raFilterEh);
  c->Brush()->SetColor(background);
  TRect text = R;
  bool list = col->STFilter()->HasValueList();
  Integer bw = Flat() ? FlatButtonWidthEh : GetSystemMetrics(SM_CXVSCROLL);
  // Takes the button's width off the text, plus one separator pixel when flat. For a cell from 0
  // to 100 and a button 17 wide, the text ends at 83, or at 82 when flat. The maximum keeps a very
  // narrow cell from getting a negative text width.
  if (list) text.Right = std::max(text.Left, text.Right - bw - (Flat() ? 1 : 0));
  WriteTextEh(c, text, true, 1, 1, col->STFilter()->GetFilterText(), taLeftJustify, col->Layout(), false, false, 0,
              0, false);
  if (list) {
    // The drop-down button of the value list, as tall as an edit button.
    if (Flat()) c->FillRect(TRect(text.Right, R.Top, text.Right + 1, R.Bottom));
    Integer left = text.Right + (Flat() ? 1 : 0);
    Integer bh = std::min<Integer>(R.Height(), DefaultRowHeight());
    // The button is clipped to the cell's right edge; in a cell with no width left for it, the
    // test below skips the painting.
    TRect b(left, R.Top, std::min(left + bw, R.Right), R.Top + bh);
    if (b.Right > b.Left) PaintButtonFaceEh(c->Handle(), b, background, bfkDropDown, 0, Flat(), false, FDataLink->Active());
    if (bh < R.Height()) c->FillRect(TRect(left, R.Top + bh, R.Right, R.Bottom));
  }
}

// Makes DataCol the column being edited and opens the editor over its cell. Hidden columns and
// columns without a filter are ignored, so MoveFilterCell and ShowFilterRowEditor can pass on what
// they have.
void TCustomDBGridEh::EditFilterCell(Integer DataCol) {
  if (!FSTFilter->Visible() || !IsColumnFilterable(DataCol)) return;
  // A pending record edit is posted or cancelled first. If that raises an exception, the filter
  // row's state has not changed yet.
  if (FDataLink->Active()) FDataLink->DataSet()->CheckBrowseMode();
  // One editor serves all columns. It is created at the first use, and what depends on the column
  // is set again by LoadFilterEditor.
  if (!FFilterEdit) {
    FFilterEdit = CreateFilterEditor();
    FFilterEdit->SetVisible(false);
    FFilterEdit->SetParent(this);
    // In place: the grid holds the editor and sees its keys first.
    IInplaceEditEh* inplace = FFilterEdit;
    inplace->SetInplaceEditHolder(this);
    inplace->SetBorderStyle(bsNone);
    TFont font;
    font.Assign(Font());
    font.SetColor(TColor(RGB(0, 0, 255)));
    inplace->SetFont(&font);
    inplace->SetColor(BrightenColor(FixedColor(), 8));
    inplace->SetOnKeyPress([this](TObject* Sender, char32_t& Key) { FilterEditKeyPress(Sender, Key); });
    FFilterEdit->SetFlat(Flat());
    FFilterEdit->EditButton()->SetVisible(false);
  }
  // Must run before FFilterCol changes: HideFilterEditor stores the text under FFilterCol, and
  // would otherwise put the old column's condition into the new one.
  if (FFilterCol != DataCol && FFilterCol >= 0 && FFilterEdit->Visible()) HideFilterEditor();
  Integer old = FFilterCol;
  FFilterCol = DataCol;
  FFilterEditing = true;
  HideEditor();
  Integer raw = DataToRawColumn(DataCol);
  // With row select the view is scrolled and the current column is left alone. A column to the
  // left of the view becomes the first one. To the right the view moves step by step: with LeftCol
  // 2 and four visible columns, raw column 7 is reached at LeftCol 4. The loop also ends once the
  // column is leftmost, which matters for one wider than the view.
  if (FOptions.Contains(dgRowSelect)) {
    if (raw >= FixedCols() && raw < LeftCol()) SetLeftCol(raw);
    while (raw >= FixedCols() && LeftCol() < raw && raw >= LeftCol() + VisibleColCount()) SetLeftCol(LeftCol() + 1);
  } else if (raw >= FixedCols() && raw != Col()) {
    SetCol(raw);
  }
  if (old >= 0) InvalidateCell(DataToRawColumn(old), FTitleOffset - 1);
  InvalidateCell(raw, FTitleOffset - 1);
  PlaceFilterEditor(true, true);
}

TInplaceFilterEditEh* TCustomDBGridEh::CreateFilterEditor() { return new TInplaceFilterEditEh(this); }

// A selection only hides the editor. FFilterEditing stays set, so the next PlaceFilterEditor call
// can show it again when the selection is gone.
bool TCustomDBGridEh::CanShowFilterEditor() { return FFilterEditing && FSelection->SelectionType() == gstNon; }

// Does nothing while the editor is locked, leaves the row if the column can no longer be edited,
// and only hides the editor during a selection. Load replaces the editor's text with the stored
// condition, so text still being typed has to be stored before a call with Load set.
void TCustomDBGridEh::PlaceFilterEditor(bool Load, bool Entering) {
  if (FSTFilter->EditorLockCount() > 0) return;
  if (!FSTFilter->Visible() || !IsColumnFilterable(FFilterCol) || !FFilterEditing || !FFilterEdit) {
    LeaveFilterRow();
    return;
  }
  if (!CanShowFilterEditor()) {
    HideFilterEditor();
    return;
  }
  TRect r = CellClientRect(DataToRawColumn(FFilterCol), FTitleOffset - 1);
  r.Left += 1;
  if (Load) {
    // The editor is loaded while it has an empty rectangle and gets the cell's rectangle once text
    // and selection are in place.
    FFilterEdit->ShowAtRect(TRect());
    LoadFilterEditor(FFilterCol);
    FFilterEdit->SelectAll();
  }
  FFilterEdit->ShowAtRect(r);
  if (FFilterEdit->Visible()) {
    // Editing a filter cell takes the focus; placing the editor again moves
    // it only where the grid held it (the grid, its cell editor, the filter
    // editor): program code changing the selection while another control of
    // the form has the focus leaves it there.
    HWND focus = FocusedWindow();
    bool gridHasFocus = focus && (focus == Handle() || IsChild(Handle(), focus));
    if (CanFocus() && (Entering || gridHasFocus)) FFilterEdit->SetFocus();
    FFilterEdit->Perform(EM_SCROLLCARET, 0, 0);
  }
}

// The filter editor takes the cell's text and, for a column with a value
// list, a drop-down of the list's values under the special entries.
void TCustomDBGridEh::LoadFilterEditor(Integer DataCol) {
  TSTColumnFilterEh* f = FColumns->Item(DataCol)->STFilter();
  FFilterEdit->Items()->Clear();
  FFilterEdit->SetValue(Variant::Null());
  if (!f->HasValueList()) {
    // The handlers of a column edited earlier may still be attached, so a column without a list
    // has to remove them.
    FFilterEdit->OnDropDown = nullptr;
    FFilterEdit->OnListSelection = nullptr;
    FFilterEdit->OnCloseUp = nullptr;
    FFilterEdit->EditButton()->SetVisible(false);
    FFilterEdit->SetText(f->GetFilterText());
    return;
  }
  // Runs for an accepted ordinary value; the special entries set Accept to false and are dealt
  // with in FilterListSelected.
  FFilterEdit->OnCloseUp = [this](TObject*, bool Accept) {
    TDBGridEhCenter* center = Center() ? Center() : GetGridEhCenter();
    if (Accept && center->ApplyFilterOnCloseUp()) ApplyFilterNow();
  };
  FFilterEdit->OnListSelection = [this](TObject* Sender, bool& Accept) { FilterListSelected(Sender, Accept); };
  // The list is filled on each opening and not at load time, so it reflects the values at that
  // moment.
  FFilterEdit->OnDropDown = [this](TObject*) { FillFilterList(); };
  FFilterEdit->EditButton()->SetVisible(true);
  FFilterEdit->DropDownBox()->SetSizable(true);
  FFilterEdit->SetText(f->GetFilterText());
  // Uses the size remembered from this column's last accepted selection, or the defaults if there
  // is none.
  FFilterEdit->DropDownBox()->SetWidth(f->DropDownWidth() > 0 ? f->DropDownWidth() : 100);
  FFilterEdit->DropDownBox()->SetRows(f->DropDownRows() > 0 ? f->DropDownRows() : 17);
}

namespace {
// The special entries of a filter cell's drop-down, top to bottom, with
// their codes.
struct TFilterListEntry {
  const char* Text;
  NativeInt Code;
};
// The numbers matter as ranges: codes from 5 up appear only when sorting is possible, codes above
// 5 sort, and 1 to 3 change just this column's condition. A new entry has to fit these tests in
// FillFilterList and FilterListSelected.
const TFilterListEntry FilterListEntries[] = {
    {"(Order by descending)", 7}, {"(Order by ascending)", 6}, {"-", 5}, {"(Clear filter)", 4},
    {"(All)", 3},                 {"(Not empty)", 2},          {"(Empty)", 1},
};
}  // namespace

void TCustomDBGridEh::FillFilterList() {
  if (FFilterCol < 0 || FFilterCol >= FColumns->Count()) return;
  TColumnEh* c = FColumns->Item(FFilterCol);
  TStrings* items = FFilterEdit->Items();
  items->BeginUpdate();
  items->Clear();
  if (TDatasetFieldValueListEh* list = c->STFilter()->GetValueList()) items->Assign(list->GetValues());
  // The reverse of MapListTextsToKeys: stored keys are shown as pick list texts. It runs before
  // the special entries are added, so their captions are never looked up as keys.
  if (c->KeyList()->Count() > 0 && c->PickList()->Count() > 0)
    for (Integer i = 0; i < items->Count(); ++i) {
      Integer k = c->KeyList()->IndexOf(items->Strings(i));
      if (k >= 0 && k < c->PickList()->Count()) items->SetStrings(i, c->PickList()->Strings(k));
    }
  const bool sorting = FOptionsEh.Contains(dghAutoSortMarking) && c->Title()->TitleButton();
  // Each entry is inserted at the top, so walking the table backwards leaves its first entry
  // uppermost. Without sorting the list starts with "(Clear filter)", "(All)", "(Not empty)",
  // "(Empty)", and the values follow.
  for (auto it = std::rbegin(FilterListEntries); it != std::rend(FilterListEntries); ++it) {
    if (it->Code >= 5 && !sorting) continue;
    items->InsertObject(0, it->Text, reinterpret_cast<TObject*>(it->Code));
  }
  items->EndUpdate();
}

void TCustomDBGridEh::FilterListSelected(TObject*, bool& Accept) {
  if (!Accept || FFilterCol < 0 || FFilterCol >= FColumns->Count()) return;
  TColumnEh* c = FColumns->Item(FFilterCol);
  TPopupListboxEh* lb = FFilterEdit->GetPopupListbox();
  // The size is remembered for every accepted choice, so the user's resizing of the list lasts to
  // the next opening.
  c->STFilter()->SetDropDownWidth(lb->Width());
  c->STFilter()->SetDropDownRows(lb->RowCount());
  Integer i = lb->ItemIndex();
  TStrings* items = FFilterEdit->Items();
  if (i < 0 || i >= items->Count()) return;
  NativeInt code = reinterpret_cast<NativeInt>(items->Objects(i));
  if (code == 0) return;
  // Refusing the choice keeps the caption of a special entry from being taken over as the
  // condition.
  Accept = false;
  // Sorting from the list is by this column alone, so earlier markers are removed before the new
  // one is set.
  if (code > 5) {
    for (Integer k = 0; k < FColumns->Count(); ++k) FColumns->Item(k)->Title()->SetSortMarker(smNoneEh);
    FSortMarkedColumns.Clear();
  }
  TDBGridEhCenter* center = Center() ? Center() : GetGridEhCenter();
  switch (code) {
    case 1: FFilterEdit->SetText("=Null"); break;
    case 2: FFilterEdit->SetText("<>Null"); break;
    case 3: FFilterEdit->SetText(String()); break;
    case 4: ClearFilter(); break;
    case 6: c->Title()->SetSortMarker(smDownEh); break;
    case 7: c->Title()->SetSortMarker(smUpEh); break;
    default: break;
  }
  // Clearing applies at once, while the three condition entries follow the center's setting, just
  // as ordinary values do. After code 4 the row has been left, so ApplyFilterNow has no editor
  // text to store and the cleared conditions stand.
  if (code == 4 || (code >= 1 && code <= 3 && center->ApplyFilterOnCloseUp())) ApplyFilterNow();
  if (code > 5) SortMarkingChanged();
}

void TCustomDBGridEh::StoreFilterText(Integer DataCol) {
  if (DataCol < 0 || DataCol >= FColumns->Count() || !FFilterEdit) return;
  FColumns->Item(DataCol)->STFilter()->SetEnteredText(FFilterEdit->Text());
}

void TCustomDBGridEh::HideFilterEditor() {
  if (!FFilterEdit || !FFilterEdit->Visible()) return;
  // The focus goes back to the grid before the editor disappears, as hiding a focused window would
  // leave the keyboard without a target.
  if (Visible() && CanFocus() && FFilterEdit->Focused()) SetFocus();
  // Hidden before the text is stored, so a nested call returns at the first test and the text is
  // stored once.
  FFilterEdit->SetVisible(false);
  if (FFilterCol != -1) {
    StoreFilterText(FFilterCol);
    InvalidateCell(DataToRawColumn(FFilterCol), FTitleOffset - 1);
  }
}

// Stores the text through HideFilterEditor, then gives the place back to the cell editor if the
// options keep it shown. FFilterCol keeps its value, so the column last edited is still known.
void TCustomDBGridEh::LeaveFilterRow() {
  if (FSTFilter->EditorLockCount() > 0) return;
  HideFilterEditor();
  FFilterEditing = false;
  if (FOptions.Contains(dgAlwaysShowEditor)) ShowEditor();
  else HideEditor();
}

void TCustomDBGridEh::ShowFilterRowEditor(bool Show) {
  if (Show) EditFilterCell(SelectedIndex());
  else LeaveFilterRow();
}

// Painting is held back while the dataset is filtered, and has to be released on the failing path
// too. Without a center nothing is applied.
void TCustomDBGridEh::ApplyFilter() {
  LockPaint();
  try {
    if (FCenter) FCenter->ApplyFilter(this);
  } catch (...) {
    UnlockPaint();
    throw;
  }
  UnlockPaint();
}

void TCustomDBGridEh::ApplyFilterNow() {
  // The filter is built from the stored conditions, and the reload below overwrites the editor, so
  // the text being typed has to be stored first.
  if (FFilterEditing && FFilterEdit && FFilterEdit->Visible()) StoreFilterText(FFilterCol);
  Integer left = LeftCol();
  // Runs after success and failure alike: it restores the horizontal scroll position if that
  // column still exists, reloads the editor and recalculates the active sums, since the set of
  // records may have changed.
  auto after = [&] {
    if (left < ColCount()) SetLeftCol(left);
    PlaceFilterEditor(true);
    if (FSumList->Active()) FSumList->RecalcAll();
    Invalidate();
  };
  try {
    // A handler replaces the built-in filtering entirely.
    if (OnApplyFilter) OnApplyFilter(this);
    else ApplyFilter();
  } catch (...) {
    after();
    throw;
  }
  after();
}

// The row is left first because that stores the editor's text; done after the loop, it would bring
// one condition back. The dataset keeps its old filter until ApplyFilterNow is called.
void TCustomDBGridEh::ClearFilter() {
  LeaveFilterRow();
  for (Integer i = 0; i < FColumns->Count(); ++i) FColumns->Item(i)->STFilter()->Clear();
  Invalidate();
}

// Goes to the next filterable column, wrapping at the ends: from column 3 of 4, forward leads to
// 0. With FromEnd the search starts outside the range and runs inwards, so Forward finds the last
// filterable column by going down from count - 1, and otherwise the first by going up from 0.
void TCustomDBGridEh::MoveFilterCell(bool Forward, bool FromEnd) {
  Integer count = FColumns->Count();
  if (count == 0) return;
  Integer b = FromEnd ? (Forward ? count : -1) : FFilterCol;
  bool dir = FromEnd ? !Forward : Forward;
  Integer i = b;
  for (Integer n = 0; n < count; ++n) {
    i = dir ? i + 1 : i - 1;
    if (i >= count) i = 0;
    if (i < 0) i = count - 1;
    // Back at the starting column, no other one can be filtered and the editor stays where it is.
    if (i == b) return;
    if (IsColumnFilterable(i)) {
      EditFilterCell(i);
      return;
    }
  }
}

void TCustomDBGridEh::FilterEditKeyDown(Word& Key, TShiftState Shift) {
  // The open drop-down list takes its keys itself.
  if (!FFilterEdit || FFilterEdit->ListVisible()) return;
  // The edit counts caret and selection in UTF-16 units (a character
  // beyond the basic plane takes two), so the text's length is taken in them.
  Integer start = FFilterEdit->SelStart(), len = FFilterEdit->SelLength();
  Integer units = Integer(Utf8ToUtf16(FFilterEdit->Text()).size());
  // Also true for an empty text. As a cell is entered with its whole text selected, the first Left
  // or Right goes on to the neighbouring cell; after a click inside "> 5", with the caret at 1,
  // the same keys move the caret.
  bool all = len == units;
  bool atEnd = (start >= units && len == 0) || all;
  bool atStart = units == 0 || (start == 0 && (len == 0 || all));
  bool ctrl = Shift.Contains(ssCtrl);
  bool plain = !Shift.Contains(ssShift) && !ctrl && !Shift.Contains(ssAlt);
  switch (Key) {
    case VK_TAB:
      // Without dgTabs the key is still consumed but moves nothing.
      if (FOptions.Contains(dgTabs)) MoveFilterCell(!Shift.Contains(ssShift), false);
      Key = 0;
      break;
    case VK_END:
      if (ctrl || atEnd) MoveFilterCell(true, true), Key = 0;
      break;
    case VK_HOME:
      if (ctrl || atStart) MoveFilterCell(false, true), Key = 0;
      break;
    case VK_LEFT:
      // Ctrl is passed as FromEnd, so Ctrl+Left goes to the first filterable column, as Home does,
      // and Ctrl+Right below goes to the last.
      if (ctrl || atStart) MoveFilterCell(false, ctrl), Key = 0;
      break;
    case VK_RIGHT:
      if (ctrl || atEnd) MoveFilterCell(true, ctrl), Key = 0;
      break;
    case VK_UP:
      if (plain) Key = 0;
      break;
    case VK_DOWN:
      // Goes from the filter row down into the data, in the column being filtered. Plain Down
      // selects the topmost displayed record: with ActiveRecord 3 it moves by -3. Ctrl+Down keeps
      // the current record.
      if ((plain || (ctrl && !Shift.Contains(ssShift) && !Shift.Contains(ssAlt))) && FDataLink->Active()) {
        Integer raw = DataToRawColumn(FFilterCol);
        if (raw >= FixedCols() && raw < ColCount()) SetCol(raw);
        if (!ctrl) FDataLink->MoveBy(-FDataLink->ActiveRecord());
        LeaveFilterRow();
        Key = 0;
      }
      break;
    case VK_F2:
      FFilterEdit->SetSelStart(units);
      FFilterEdit->SetSelLength(0);
      Key = 0;
      break;
    default: break;
  }
}

void TCustomDBGridEh::FilterEditKeyPress(TObject*, char32_t& Key) {
  if (Key != U'\r') return;
  // Cleared before applying, so Enter counts as handled even if the filter raises an exception.
  Key = 0;
  ApplyFilterNow();
}

// ---------------------------------------------------------------------------
// The grid as the filter editor's holder

bool TCustomDBGridEh::InplaceEditCanModify(TControl*) { return true; }

// The press that started filter editing, once: a press on the editor soon
// after it, at the same place, is the second half of a double click.
void TCustomDBGridEh::GetMouseDownInfo(TPoint& Pos, Integer& Time) {
  Pos = HandleAllocated() ? ClientToScreen(FPressPoint) : FPressPoint;
  Time = FFilterPressTime;
  // Resetting the time makes the information valid for one call; a later call gets 0.
  FFilterPressTime = 0;
}

// The focus leaving the filter editor for another control leaves the grid.
void TCustomDBGridEh::InplaceEditWndProc(TControl*, TMessage& Message) {
  // For this message WParam is the window receiving the focus. It is null when no window does,
  // which also counts as leaving the grid.
  if (Message.Msg == WM_KILLFOCUS && reinterpret_cast<HWND>(Message.WParam) != Handle()) ApplyPendingSortMarking();
}

void TCustomDBGridEh::InplaceEditKeyDown(TControl*, Word& Key, TShiftState Shift) { FilterEditKeyDown(Key, Shift); }

// Tab moves between the filter cells (on key-down); its character is dropped.
void TCustomDBGridEh::InplaceEditKeyPress(TControl*, char32_t& Key) {
  if (Key == U'\t') Key = 0;
}

// The key's release reaches the focused editor and not the grid, so pending sort marks have to be
// applied from here as well.
void TCustomDBGridEh::InplaceEditKeyUp(TControl*, Word& Key, TShiftState) {
  if (Key == VK_CONTROL) ApplyPendingSortMarking();
}
