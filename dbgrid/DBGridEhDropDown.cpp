// Drop-down lists of the data grid's columns: the column settings for them
// (drop-down box and grid, special row, MRU list, lookup display fields),
// and how the in-cell editor opens and closes its pick list, lookup grid,
// calendar, calculator and MRU list, routes keys while one is open,
// completes typed and pasted text against a list and steps values.
#include <algorithm>

#include "CalculatorEh.h"
#include "Clipbrd.h"
#include "DBGridEh.h"
#include "DBLookupGridsEh.h"
#include "DateUtils.h"
#include "PlatformEh.h"
#include "SysUtils.h"
#include "TypInfo.h"
#include "Utf8.h"

// Keeps the columns' drop-down settings and runs the lists the in-cell editor opens from them. A
// setting assigned to the column wins over the grid's defaults or the lookup field, and settings
// of the drop-down grid itself pass through the host interface. In the editor, WndProc sees
// messages first: DropDownKeys opens and closes the list, movement keys are forwarded to it, and
// some pastes are matched against it. DropDown fills and shows the active list; CloseUp reads the
// choice, hides the list and, if accepted, writes to the grid. FListVisible and DroppedDown record
// which list is open.
TOVANI_IMPLEMENT_CLASS(TColumnDropDownBoxEh, TPersistent)

// The drop-down grid's events through its host.
#define DROPDOWN_EVENT_EH(Name, Type, Member)                                                    \
  Type IDropDownGridHostEh::OnDropDownBox##Name() { return GetDropDownGrid()->Member; }          \
  void IDropDownGridHostEh::SetOnDropDownBox##Name(Type Value) { GetDropDownGrid()->Member = Value; }
DROPDOWN_EVENT_EH(CheckButton, TCheckTitleBtnEventEh, OnCheckButton)
DROPDOWN_EVENT_EH(DrawColumnCell, TDrawColumnEhCellEvent, OnDrawColumnCell)
DROPDOWN_EVENT_EH(GetCellParams, TGetCellEhParamsEvent, OnGetCellParams)
DROPDOWN_EVENT_EH(SortMarkingChanged, TNotifyEvent, OnSortMarkingChanged)
DROPDOWN_EVENT_EH(TitleBtnClick, TTitleClickEventEh, OnTitleBtnClick)
#undef DROPDOWN_EVENT_EH
TOVANI_PUBLISHED(TColumnDropDownBoxEh) {
  using B = TColumnDropDownBoxEh;
  Property("AutoFitColWidths", &B::AutoFitColWidths, &B::SetAutoFitColWidths).Default(true);
  Property("ColumnDefValues", &B::ColumnDefValues, &B::SetColumnDefValues);
  // Columns are written out only when customized; automatically made ones can be built again.
  Property("Columns", &B::Columns, &B::SetColumns).Stored([](TObject* o) {
    return static_cast<B*>(o)->ColumnsStored();
  });
  Property("ListSource", &B::ListSource, &B::SetListSource);
  // The options travel as a bit mask in one byte. They are stored unless the mask is exactly the
  // single bit of dlgColLinesEh, which counts as the default.
  Property<TDBLookupGridEhOptions>(
      "Options", [](B* b) { return TDBLookupGridEhOptions::FromMask(b->Options()); },
      [](B* b, TDBLookupGridEhOptions v) { b->SetOptions(Byte(v.Mask())); })
      .Stored([](TObject* o) { return static_cast<B*>(o)->Options() != Byte(1u << dlgColLinesEh); });
  Property("SortLocal", &B::SortLocal, &B::SetSortLocal).Default(false);
  Property("UseMultiTitle", &B::UseMultiTitle, &B::SetUseMultiTitle).Default(false);
}

// ---------------------------------------------------------------------------
// The column's drop-down box

TColumnDropDownBoxEh::TColumnDropDownBoxEh(TPersistent* AOwner)
    : FOwner(AOwner), FSpecRow(std::make_unique<TSpecRowEh>(this)) {}

TColumnDropDownBoxEh::~TColumnDropDownBoxEh() = default;

// The owner may be an object that is no drop-down host, or null. The accessors below then return
// null, 0 or false, and setters that go through the host do nothing.
IDropDownGridHostEh* TColumnDropDownBoxEh::Host() const { return dynamic_cast<IDropDownGridHostEh*>(FOwner); }

// With a column as host, GetDropDownGrid creates the grid on first use, so even reading this
// property can bring it into being.
TDBGridColumnsEh* TColumnDropDownBoxEh::Columns() const {
  IDropDownGridHostEh* h = Host();
  return h ? h->GetDropDownGrid()->Columns() : nullptr;
}

// Copies the contents into the drop-down grid's own collection; v stays the caller's.
void TColumnDropDownBoxEh::SetColumns(TDBGridColumnsEh* v) {
  if (TDBGridColumnsEh* c = Columns()) c->Assign(v);
}

bool TColumnDropDownBoxEh::ColumnsStored() const {
  TDBGridColumnsEh* c = Columns();
  return c && c->IsCustomized();
}

TColumnDefValuesEh* TColumnDropDownBoxEh::ColumnDefValues() const {
  IDropDownGridHostEh* h = Host();
  return h ? h->GetDropDownGrid()->ColumnDefValues() : nullptr;
}

void TColumnDropDownBoxEh::SetColumnDefValues(TColumnDefValuesEh* v) {
  if (TColumnDefValuesEh* d = ColumnDefValues()) d->Assign(v);
}

// The pointer is stored before the host is told. The host asks for a notice of the source's
// destruction, and passing null clears the link.
void TColumnDropDownBoxEh::SetListSource(TDataSource* v) {
  if (FListSource == v) return;
  FListSource = v;
  if (IDropDownGridHostEh* h = Host()) h->NotifyListSource(v);
}

Byte TColumnDropDownBoxEh::Options() const {
  IDropDownGridHostEh* h = Host();
  return h ? h->GetDropDownGridOptions() : 0;
}

void TColumnDropDownBoxEh::SetOptions(Byte v) {
  if (IDropDownGridHostEh* h = Host()) h->SetDropDownGridOptions(v);
}

bool TColumnDropDownBoxEh::SortLocal() const {
  IDropDownGridHostEh* h = Host();
  return h && h->GetDropDownGrid()->SortLocal();
}

void TColumnDropDownBoxEh::SetSortLocal(bool v) {
  if (IDropDownGridHostEh* h = Host()) h->GetDropDownGrid()->SetSortLocal(v);
}

// Copies settings, not the owner. Options, columns and defaults go through the setters because
// they live in the host's drop-down grid, and the list source does so in order that the new host
// is notified.
void TColumnDropDownBoxEh::Assign(TPersistent* Source) {
  auto* src = dynamic_cast<TColumnDropDownBoxEh*>(Source);
  if (!src) {
    TPersistent::Assign(Source);
    return;
  }
  FAlign = src->FAlign;
  FAutoDrop = src->FAutoDrop;
  FAutoFitColWidths = src->FAutoFitColWidths;
  if (TColumnDefValuesEh* d = src->ColumnDefValues()) SetColumnDefValues(d);
  // Columns the source did not customize are not copied. Clearing our own instead returns this box
  // to automatic columns.
  if (src->ColumnsStored()) SetColumns(src->Columns());
  else if (TDBGridColumnsEh* own = Columns()) own->Clear();
  SetOptions(src->Options());
  FRows = src->FRows;
  FWidth = src->FWidth;
  FSizable = src->FSizable;
  FShowTitles = src->FShowTitles;
  FUseMultiTitle = src->FUseMultiTitle;
  SetListSource(src->FListSource);
}

// ---------------------------------------------------------------------------
// Column settings of the drop-downs

namespace {
// Null for a column that is in no grid; the getters below then fall back to false.
const TColumnDefValuesEh* GridDefaults(const TColumnEh* c) {
  TCustomDBGridEh* g = c->Grid();
  return g ? g->ColumnDefValues() : nullptr;
}
}  // namespace

// The assigned bit decides, not the value: a column set to false stays false even where the grid's
// default is true.
bool TColumnEh::AutoDropDown() const {
  if (FAssignedValues & cvAutoDropDown) return FAutoDropDown;
  const TColumnDefValuesEh* d = GridDefaults(this);
  return d && d->AutoDropDown();
}
// The bit is set even if v equals the grid's default, so the column no longer follows later
// changes of that default.
void TColumnEh::SetAutoDropDown(bool v) {
  FAutoDropDown = v;
  FAssignedValues |= cvAutoDropDown;
}

bool TColumnEh::DropDownShowTitles() const {
  if (FAssignedValues & cvDropDownShowTitles) return FDropDownShowTitles;
  const TColumnDefValuesEh* d = GridDefaults(this);
  return d && d->DropDownShowTitles();
}
void TColumnEh::SetDropDownShowTitles(bool v) {
  FDropDownShowTitles = v;
  FAssignedValues |= cvDropDownShowTitles;
}

bool TColumnEh::DropDownSizing() const {
  if (FAssignedValues & cvDropDownSizing) return FDropDownSizing;
  const TColumnDefValuesEh* d = GridDefaults(this);
  return d && d->DropDownSizing();
}
void TColumnEh::SetDropDownSizing(bool v) {
  FDropDownSizing = v;
  FAssignedValues |= cvDropDownSizing;
}

void TColumnEh::SetDropDownSpecRow(TSpecRowEh* v) {
  FDropDownSpecRow->Assign(v);
  DropDownSpecRowChanged();
}

// Only an existing drop-down grid is updated. One created later takes the special row in
// GetDropDownGrid.
void TColumnEh::DropDownSpecRowChanged() {
  Changed(false);
  if (FDropDownGrid) FDropDownGrid->SetSpecRow(FDropDownSpecRow.get());
}

String TColumnEh::LookupDisplayFields() {
  if (FAssignedValues & cvLookupDisplayFields) return FLookupDisplayFields;
  TField* f = Field();
  return f ? f->LookupResultField() : String();
}

// Records an override only when there already is one or v differs from the inherited fields. With
// a result field "Name", setting "Name" leaves the column following the field, while "Name;City"
// sets the bit. Setting "Name" after that stays an override.
void TColumnEh::SetLookupDisplayFields(const String& v) {
  String saved = FLookupDisplayFields;
  uint32_t savedBits = FAssignedValues;
  // LookupDisplayFields returns the inherited value only while the bit is clear, so the bit is
  // dropped for one call and then put back.
  FAssignedValues &= ~uint32_t(cvLookupDisplayFields);
  String inherited = LookupDisplayFields();
  FAssignedValues = savedBits;
  FLookupDisplayFields = saved;
  if ((FAssignedValues & cvLookupDisplayFields) || v != inherited) {
    FLookupDisplayFields = v;
    FAssignedValues |= cvLookupDisplayFields;
    if (FDropDownGrid) FDropDownGrid->SetListField(v);
  }
  Changed(false);
}

void TColumnEh::SetMRUList(TMRUListEh* v) { FMRUList->Assign(v); }

void TColumnEh::SetDropDownBox(TColumnDropDownBoxEh* v) { FDropDownBox->Assign(v); }

// Creates the grid on first use, without an owner, and gives it the special row as it stands now.
TPopupDataGridEh* TColumnEh::GetDropDownGrid() {
  if (!FDropDownGrid) {
    FDropDownGrid = new TPopupDataGridEh(nullptr);
    FDropDownGrid->SetName("DataList");
    FDropDownGrid->SetSpecRow(FDropDownSpecRow.get());
  }
  return FDropDownGrid;
}

// The notice of destruction goes to the grid that holds the column. A null component, or a column
// outside a grid, asks for nothing.
void TColumnEh::NotifyListSource(TComponent* Component) {
  if (Component)
    if (TCustomDBGridEh* g = Grid()) Component->FreeNotification(g);
}

Byte TColumnEh::GetDropDownGridOptions() { return Byte(GetDropDownGrid()->LookupOptions().Mask()); }

void TColumnEh::SetDropDownGridOptions(Byte Options) {
  GetDropDownGrid()->SetLookupOptions(TDBLookupGridEhOptions::FromMask(Options));
}

// ---------------------------------------------------------------------------
// The in-cell editor's drop-downs

namespace {

// Whether Window is Parent or lies inside it.
bool IsWindowOrChild(TWinControl* Parent, HWND Window) {
  if (!Parent || !Parent->HandleAllocated() || !Window) return false;
  return Window == Parent->Handle() || IsChild(Parent->Handle(), Window);
}

// Such a column shows pick list entry i and stands for key list entry i, so both lists must have
// entries.
bool IsKeyListColumn(TColumnEh* c) { return c && c->PickList()->Count() > 0 && c->KeyList()->Count() > 0; }

// Also serves as the test for a lookup column: null for no column, no field or another kind of
// field.
TDataSet* LookupDataSetOf(TColumnEh* c) {
  TField* f = c ? c->Field() : nullptr;
  return f && f->FieldKind() == fkLookup ? f->LookupDataSet() : nullptr;
}

// Counts whole characters, not bytes, so a multibyte letter is not cut in half. A negative count
// gives an empty string.
String TextPart(const String& s, Integer chars) { return Utf8Left(s, size_t(std::max(0, chars))); }

Integer CharCount(const String& s) { return Integer(Utf8Length(s)); }

std::u32string Utf8ToUtf32(const String& s) {
  std::u32string w;
  // Utf8Decode moves pos past the character it read; the loop has no step of its own.
  for (size_t pos = 0; pos < s.size();) w += Utf8Decode(s, pos);
  return w;
}

String Utf32ToUtf8(const std::u32string& w) {
  String s;
  for (char32_t ch : w) Utf8Append(s, ch);
  return s;
}

}  // namespace

// With Options 2 an item matches if it begins with Text; with other values it must match whole.
// "Be" finds "Berlin" only with 2, and an empty Text then finds the first item. The first match
// wins, and -1 means none.
Integer TDBGridInplaceEdit::FindListItem(TStrings* Strings, const String& Text, Integer Options) {
  const Integer n = CharCount(Text);
  for (Integer i = 0; i < Strings->Count(); ++i) {
    String item = Options == 2 ? TextPart(Strings->Strings(i), n) : Strings->Strings(i);
    if (AnsiCompareTextEh(item, Text) == 0) return i;
  }
  return -1;
}

TPopupCalculatorEh* TDBGridInplaceEdit::GetCalculator() {
  if (!FCalculator) {
    FCalculator = new TPopupCalculatorEh(this);
    // Hidden before it gets a parent, so that it does not appear inside the editor on being
    // created.
    FCalculator->SetVisible(false);
    FCalculator->SetParent(this);
    if (HandleAllocated()) FCalculator->HandleNeeded();
  }
  return FCalculator;
}

// Fills and sizes the active list for the edit style, closes the MRU list, then positions and
// shows the result. FListVisible is set only at the end, so an early return leaves the editor in
// its closed state.
void TDBGridInplaceEdit::DropDown() {
  if (FListVisible || !FActiveList) return;
  TCustomDBGridEh* g = DBGrid();
  TColumnEh* c = Column();
  if (!g || !c) return;
  FActiveList->SetWidth(Width());
  if (FEditStyle == esLookup) {
    TDataSet* lookup = LookupDataSetOf(c);
    if (!lookup) return;
    TPopupDataGridEh* lg = FLookupGrid;
    // Automatic fitting is off while fields, source and width change, since the column widths are
    // measured below. The column's own setting is applied once the size is final.
    lg->SetAutoFitColWidths(false);
    lg->SetColor(Color());
    lg->SetFont(Font());
    lg->SetSpecRow(c->DropDownSpecRow());
    Integer rows = c->DropDownRows();
    Integer count = lookup->RecordCount();
    // The record count is used only if the dataset is sequenced. With 7 drop-down rows, 3 records
    // give 3 rows and an empty dataset still gives 1.
    if (lookup->IsSequenced() && count < rows) rows = std::max<Integer>(1, count);
    lg->SetShowTitles(c->DropDownShowTitles());
    if (!FLookupSource) FLookupSource = std::make_unique<TDataSource>();
    FLookupSource->SetDataSet(lookup);
    lg->SetKeyField(c->Field()->LookupKeyFields());
    lg->SetListField(c->LookupDisplayFields());
    lg->SetUseMultiTitle(c->DropDownBox()->UseMultiTitle());
    lg->SetListSource(FLookupSource.get());
    lg->HandleNeeded();
    lg->SetRowCount(rows);
    Integer w = c->DropDownWidth();
    // A width of -1 fits the window to its columns, 0 or another negative value takes the editor's
    // width, and a positive one is used as given. The next check makes the editor's width the
    // minimum: 80 under an editor of 120 becomes 120.
    if (w == -1) lg->SetClientWidth(lg->GetColumnsWidth());
    else lg->SetWidth(w <= 0 ? Width() : w);
    if (lg->Width() < Width()) lg->SetWidth(Width());
    lg->SetKeyValue(g->EditKeyValue());
    FSpecRowChosen = false;
    lg->SetAutoFitColWidths(c->DropDownBox()->AutoFitColWidths());
  } else if (FEditStyle == esDate) {
    FCalendar->SetColor(Color());
    FCalendar->SetFont(Font());
    TDateTime d = 0;
    String text = Text();
    // Empty text opens the calendar on today. Text that is no date falls back to the field's date,
    // or to today if the field is null or zero.
    if (text.empty()) {
      d = Date();
    } else if (!TryStrToDate(text, d)) {
      TField* f = c->Field();
      d = f && !f->IsNull() && f->AsDateTime() != 0 ? f->AsDateTime() : Date();
    }
    FCalendar->HandleNeeded();
    FCalendar->SetDate(d);
    RECT r{};
    // The control reports the size it needs for a month, and it can answer only once its window
    // exists.
    SendMessageW(FCalendar->Handle(), MCM_GETMINREQRECT, 0, reinterpret_cast<LPARAM>(&r));
    FCalendar->SetBounds(0, 0, r.right - r.left + 4, r.bottom - r.top + 4);
  } else if (FActiveList == FCalculator) {
    String text = Text();
    Extended v = 0;
    if (!text.empty() && !TryStrToFloat(text, v)) v = 0;
    FCalculator->SetValue(Variant(double(v)));
    FCalculator->SetFlat(g->Flat());
    // Paired with ShowCaret in CloseUp. Windows counts the hides, so a second one without a show
    // between would leave the caret hidden.
    HideCaret(Handle());
    SetSelLength(0);
  } else if (FEditStyle == esPickList) {
    TPopupListboxEh* lb = FPickListBox;
    lb->SetColor(Color());
    lb->SetFont(Font());
    TStrings* items = lb->Items();
    items->BeginUpdate();
    items->Clear();
    // With a key list only entries that have both text and key are offered: 5 texts and 3 keys
    // give 3 items.
    Integer n = c->KeyList()->Count() > 0 ? std::min(c->KeyList()->Count(), c->PickList()->Count())
                                          : c->PickList()->Count();
    for (Integer i = 0; i < n; ++i) items->AddObject(c->PickList()->Strings(i), c->PickList()->Objects(i));
    items->EndUpdate();
    lb->HandleNeeded();
    Integer itemHeight = lb->GetFontTextHeight();
    lb->SetItemHeight(itemHeight);
    // At least one row, even for an empty list, and at most DropDownRows: 20 entries with a limit
    // of 7 give 7 rows.
    Integer rows = std::min<Integer>(std::max<Integer>(n, 1), c->DropDownRows());
    lb->SetHeight(itemHeight * rows + 4);
    TField* f = c->Field();
    if (!f || f->IsNull()) lb->SetItemIndex(-1);
    else if (c->KeyList()->Count() > 0) lb->SetItemIndex(c->PickList()->IndexOf(Text()));
    else lb->SetItemIndex(items->IndexOf(Text()));
    Integer widest = 0;
    // TextWidth measures with the canvas font, so it must be the list's font before the loop.
    lb->Canvas()->Font()->Assign(lb->Font());
    for (Integer i = 0; i < n; ++i) widest = std::max(widest, lb->Canvas()->TextWidth(items->Strings(i)));
    Integer w = c->DropDownWidth() > 0 ? c->DropDownWidth() : Width();
    // The longest entry may widen the list beyond the requested width. With 100 requested, a
    // longest text of 130 and a frame of 2, it becomes 136.
    lb->SetWidth(std::max(w, widest + 4 + (lb->Width() - lb->ClientWidth())));
  }
  MRUCloseUp(false);
  TPoint p = FitDropDownToControlEh(this, FActiveList, UseRightToLeftAlignment() ? 1 : 0);
  // Shown without activation, so the editor's window stays active while the list is open.
  SetWindowPos(FActiveList->Handle(), HWND_TOP, p.X, p.Y, 0, 0, SWP_NOSIZE | SWP_NOACTIVATE | SWP_SHOWWINDOW);
  if (FEditStyle == esLookup) {
    FLookupGrid->SetVisible(true);
    FLookupGrid->SizeGrip()->SetGripVisible(c->DropDownSizing());
    FLookupGrid->SetRowCount(FLookupGrid->RowCount());
    // The sizing above was the program's own. Clearing the mark lets CloseUp store a size only if
    // the list was resized while open.
    FLookupGrid->SetSizeChanged(false);
  } else if (FEditStyle == esPickList) {
    FPickListBox->SizeGrip()->SetGripVisible(c->DropDownSizing());
    FPickListBox->SetSizeChanged(false);
  } else if (FActiveList == FCalculator) {
    FCalculator->SetVisible(true);
  } else {
    FActiveList->SetVisible(true);
  }
  FListVisible = true;
  InvalidateWithGrid();
  // The keyboard focus stays in the editor; WndProc passes on the keys meant for the list.
  if (HandleAllocated() && FocusedWindow() != Handle()) ::SetFocus(Handle());
  if (!FButtonControls.empty() && FButtonControls[0].EditButtonControl)
    FButtonControls[0].EditButtonControl->SetHeldDown(true);
}

// Reads the choice while the list is still filled, hides the list and detaches its data, and only
// then writes the value if accepted. Nothing but the focus is touched when no list is open.
void TDBGridInplaceEdit::CloseUp(bool Accept) {
  TCustomDBGridEh* g = DBGrid();
  TColumnEh* c = Column();
  Variant value = Variant::Null();
  // Focus inside the list returns to the editor before the list's window is hidden.
  if (FActiveList && IsWindowOrChild(FActiveList, FocusedWindow()) && HandleAllocated()) ::SetFocus(Handle());
  if (!FListVisible || !g || !c) return;
  if (!FButtonControls.empty() && FButtonControls[0].EditButtonControl)
    FButtonControls[0].EditButtonControl->SetHeldDown(false);
  // Ends a mouse operation still under way, such as a drag begun in the list, before its window
  // disappears.
  if (HWND cap = GetCapture()) SendMessageW(cap, WM_CANCELMODE, 0, 0);
  if (FEditStyle == esLookup) {
    // The key must be read here, because the list source is taken away further down.
    value = FLookupGrid->KeyValue();
    if (FLookupGrid->SizeChanged()) {
      // A size changed while the list was open is kept in the column and used the next time it
      // opens.
      c->SetDropDownRows(FLookupGrid->RowCount());
      c->SetDropDownWidth(FLookupGrid->Width());
    }
    if (FSpecRowChosen) c->DropDownSpecRow()->SetCellsText(FLookupGrid->SpecRow()->CellsText());
  } else if (FEditStyle == esPickList) {
    Integer i = FPickListBox->ItemIndex();
    if (i >= 0) value = IsKeyListColumn(c) ? Variant(c->KeyList()->Strings(i)) : Variant(FPickListBox->Items()->Strings(i));
    if (FPickListBox->SizeChanged()) {
      Integer h = std::max<Integer>(1, FPickListBox->ItemHeight());
      // Only whole rows count: a client height of 100 with items of 16 gives 6. The minimum of 1
      // above prevents a division by zero.
      c->SetDropDownRows(FPickListBox->ClientHeight() / h);
      c->SetDropDownWidth(FPickListBox->Width());
    }
  }
  if (FActiveList->HandleAllocated())
    SetWindowPos(FActiveList->Handle(), nullptr, 0, 0, 0, 0,
                 SWP_NOZORDER | SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE | SWP_HIDEWINDOW);
  FActiveList->SetVisible(false);
  // Cleared before the value is written, so a CloseUp called from within that write returns early.
  FListVisible = false;
  if (FLookupGrid && FEditStyle == esLookup) {
    FLookupGrid->SetAutoFitColWidths(false);
    FLookupGrid->SetListSource(nullptr);
  }
  if (FLookupSource) FLookupSource->SetDataSet(nullptr);
  Invalidate();
  if (HandleAllocated()) ShowCaret(Handle());

  if (!Accept) {
    // Cancelling puts the grid's edit text back, as completion or movement in the list may have
    // changed what the editor shows.
    if (FEditStyle == esLookup || FEditStyle == esPickList) SetText(g->EditText());
    return;
  }
  if (FEditStyle == esLookup) {
    TDataSet* lookup = LookupDataSetOf(c);
    TField* f = c->Field();
    // With OnNotInList set, the editor's text must be found whole in the result field, ignoring
    // case. If it is not, the typed text stays as it is and no key is written here.
    if (c->OnNotInList && lookup &&
        !lookup->Locate(f->LookupResultField(), Variant(Text()), TLocateOptions{loCaseInsensitive}))
      return;
    String shown = FLookupGrid->Text();
    try {
      if (EditCanModify() && c->CanModifyCell(true)) {
        g->SetEditKeyValue(value);
        g->SetEditText(shown);
      }
    } catch (...) {
      SetText(f->Text() + " ");
      throw;
    }
    SetText(shown);
    SelectAll();
  } else if (FEditStyle == esDate) {
    if (c->CanModifyCell(true) && EditCanModify()) {
      TDateTime d = FCalendar->Date();
      // The date goes straight to the cell, both as text in the short date format and as a date
      // value.
      c->WriteCellValue(FormatDateTime(FormatSettings().ShortDateFormat, d), Variant::FromDate(d), false);
    }
  } else if (FActiveList == FCalculator) {
    if (c->CanModifyCell(true) && EditCanModify()) {
      Variant v = FCalculator->GetValue();
      // A result that is no number leaves the editor and the grid as they were.
      if (VarIsNumeric(v)) {
        String text = FloatToStr(v.AsDouble());
        SetText(text);
        g->SetEditText(text);
        SelectAll();
      }
    }
  } else if (FEditStyle == esPickList) {
    // The value is null when no entry is selected, and accepting then changes nothing.
    if (!value.IsNull() && EditCanModify()) {
      Integer i = FPickListBox->ItemIndex();
      // The editor and the grid's edit text receive the visible entry, not its key: for key "2"
      // with text "Two", that is "Two".
      String text = IsKeyListColumn(c) && i >= 0 ? FPickListBox->Items()->Strings(i) : VarToStr(value);
      SetText(text);
      g->SetEditText(text);
    }
  }
}

// Enter accepts and Escape cancels an open list, Ctrl+Enter opens it, and Alt+Up or Alt+Down
// toggles it. Setting Key to 0 tells WndProc that the key is used up. The calculator is left out
// for Enter and Escape because it receives them itself.
void TDBGridInplaceEdit::DropDownKeys(Word& Key, TShiftState Shift) {
  const bool alt = Shift.Contains(ssAlt);
  switch (Key) {
    case VK_RETURN:
    case VK_ESCAPE:
      if (FListVisible && !alt && FActiveList != FCalculator) {
        CloseUp(Key == VK_RETURN);
        Key = 0;
      } else if (!FListVisible && Key == VK_RETURN && Shift == TShiftState{ssCtrl}) {
        DropDown();
        Key = 0;
      }
      break;
    case VK_UP:
    case VK_DOWN:
      if (alt) {
        if (FListVisible) CloseUp(true);
        else DropDown();
        Key = 0;
      }
      break;
    default: break;
  }
}

// The list's current entry shown in the editor after a key moved it.
void TDBGridInplaceEdit::ShowListText() {
  if (FEditStyle == esLookup && FLookupGrid) {
    SetText(FLookupGrid->Text());
    SelectAll();
  } else if (FEditStyle == esPickList && FPickListBox) {
    Integer i = FPickListBox->ItemIndex();
    // An unchanged entry is not written again, which keeps the caret and selection where they are.
    if (i >= 0 && FPickListBox->Items()->Strings(i) != Text()) {
      SetText(FPickListBox->Items()->Strings(i));
      SelectAll();
    }
  }
}

// Keys, special pastes and loss of focus are handled before the inherited procedure, and some
// messages end there. Updating the MRU list comes after it, since only then does the editor hold
// the new text.
void TDBGridInplaceEdit::WndProc(TMessage& Message) {
  const UINT msg = Message.Msg;
  // Alt with an arrow arrives as WM_SYSKEYDOWN, so that message must be covered for the toggle to
  // work.
  const bool keyMsg = msg == WM_KEYDOWN || msg == WM_SYSKEYDOWN || msg == WM_CHAR;
  // The null test on FActiveList matters: with no active list and no calculator yet, two null
  // pointers would compare equal.
  const bool listStyle = FEditStyle == esPickList || FEditStyle == esLookup || FEditStyle == esDate ||
                         (FActiveList && FActiveList == FCalculator);
  if (keyMsg && listStyle) {
    Word key = Word(Message.WParam);
    TShiftState shift = KeyDataToShiftState(Message.LParam);
    if (msg != WM_CHAR) {
      DropDownKeys(key, shift);
    } else if ((key == VK_RETURN || key == VK_ESCAPE) && FListVisible && FActiveList != FCalculator) {
      key = 0;   // the key-down already closed the list
    }
    if (key == 0) {
      if (msg == WM_SYSKEYDOWN) AltCombinationTaken(Handle(), Message.LParam);
      return;
    }
    TColumnEh* c = Column();
    // A printable character opens the list first and then goes on to the editor, so the list is
    // already there when the text is completed.
    if (msg == WM_CHAR && key >= 32 && !FListVisible && c && c->AutoDropDown()) DropDown();
    if (FListVisible) {
      if (FActiveList == FCalculator) {
        // Enter, Escape and the characters 32 to 126 go to the calculator instead of the text.
        // Other keys continue below.
        if ((msg == WM_CHAR && (key == VK_RETURN || key == VK_ESCAPE || (key >= 32 && key <= 126))) ||
            (msg == WM_KEYDOWN && (key == VK_RETURN || key == VK_ESCAPE))) {
          SendMessageW(FCalculator->Handle(), msg, Message.WParam, Message.LParam);
          return;
        }
      } else if (msg == WM_KEYDOWN) {
        const bool shiftHeld = shift.Contains(ssShift), ctrl = shift.Contains(ssCtrl);
        // Left and Right move the calendar's date, but with other lists they still move the caret.
        // Home and End need Ctrl for the same reason, and Shift keeps the arrow and page keys for
        // selecting text.
        bool toList = ((key == VK_PRIOR || key == VK_NEXT || key == VK_UP || key == VK_DOWN) && !shiftHeld) ||
                      ((key == VK_HOME || key == VK_END) && ctrl) ||
                      ((key == VK_LEFT || key == VK_RIGHT) && FEditStyle == esDate);
        if (toList) {
          SendMessageW(FActiveList->Handle(), msg, Message.WParam, Message.LParam);
          ShowListText();
          return;
        }
      }
    }
  }
  // The MRU list takes the movement keys but not Left and Right. Enter and Escape are taken as
  // characters here, Enter accepting the selected entry.
  if (FMRUListBox && Column() && Column()->MRUList()->DroppedDown()) {
    Word key = Word(Message.WParam);
    TShiftState shift = KeyDataToShiftState(Message.LParam);
    if (msg == WM_KEYDOWN && !shift.Contains(ssAlt) &&
        (key == VK_PRIOR || key == VK_NEXT || key == VK_UP || key == VK_DOWN ||
         ((key == VK_HOME || key == VK_END) && shift.Contains(ssCtrl)))) {
      SendMessageW(FMRUListBox->Handle(), msg, Message.WParam, Message.LParam);
      return;
    }
    if (msg == WM_CHAR && (key == VK_RETURN || key == VK_ESCAPE)) {
      MRUCloseUp(key == VK_RETURN);
      return;
    }
  }
  if (msg == WM_PASTE && FEditStyle != esText) {
    TColumnEh* c = Column();
    // Here pasted text has to be matched to a key, so the normal paste is suppressed even when the
    // cell cannot be changed. Other styles paste as plain text.
    if (c && (FEditStyle == esLookup || IsKeyListColumn(c))) {
      if (DBGrid()->DataEditable() && c->CanModifyCell(false)) PasteIntoList();
      return;
    }
  }
  if (msg == WM_KILLFOCUS) {
    HWND to = reinterpret_cast<HWND>(Message.WParam);
    // Focus moving into the list itself does not close it. Focus going elsewhere closes it without
    // accepting.
    if (FListVisible && !IsWindowOrChild(FActiveList, to)) CloseUp(false);
    else if (FMRUListBox && !IsWindowOrChild(FMRUListBox, to)) MRUCloseUp(false);
  }
  TInplaceEdit::WndProc(Message);
  if (msg == WM_CHAR || msg == WM_CUT || msg == WM_CLEAR || msg == WM_PASTE || msg == WM_UNDO)
    if (FTextChanged) {
      FTextChanged = false;
      // Backspacing the text away brings every recent text back.
      bool emptied = msg == WM_CHAR && Message.WParam == VK_BACK && HandleAllocated() &&
                     Text() == (IsMasked() ? FormatMaskText(EditMask(), String()) : String());
      UpdateMRUList(emptied);
    }
  if (msg == CM_CANCELMODE) {
    // Another control took the mouse: the open lists close, unless the
    // sender is the editor, the list or a part of them.
    auto* sender = reinterpret_cast<TControl*>(Message.LParam);
    auto* win = dynamic_cast<TWinControl*>(sender);
    HWND h = win && win->HandleAllocated() ? win->Handle() : nullptr;
    auto partOf = [&](TWinControl* w) { return w && (sender == w || (sender && sender->Parent() == w) || IsWindowOrChild(w, h)); };
    if (!partOf(this)) {
      if (FListVisible && !partOf(FActiveList)) CloseUp(false);
      if (FMRUListBox && !partOf(FMRUListBox)) MRUCloseUp(false);
    }
  }
}

// Works out the text the paste would give and looks for an entry that begins with it. Without a
// match the paste is dropped, unless OnNotInList is set, which keeps the text as typed.
void TDBGridInplaceEdit::PasteIntoList() {
  TCustomDBGridEh* g = DBGrid();
  TColumnEh* c = Column();
  if (!Clipboard()->HasFormat(CF_TEXT) && !Clipboard()->HasFormat(CF_UNICODETEXT)) return;
  // The edit counts its selection in UTF-16 units; the text is put
  // together in whole characters.
  std::u32string chars = WindowChars();
  Integer start = 0, end = 0;
  CharSelection(start, end);
  std::u32string pasted = Utf8ToUtf32(Clipboard()->AsText());
  // The paste replaces the selection: "Berlin" with characters 3 to 6 selected and "n" pasted
  // gives "Bern".
  std::u32string whole = chars.substr(0, size_t(start)) + pasted + chars.substr(size_t(end));
  String typed = Utf32ToUtf8(whole);
  if (FEditStyle == esLookup) {
    TDataSet* lookup = LookupDataSetOf(c);
    if (!lookup) return;
    TField* f = c->Field();
    String shown;
    Variant value = Variant::Null();
    bool matched = lookup->Locate(f->LookupResultField(), Variant(typed), TLocateOptions{loCaseInsensitive, loPartialKey});
    if (matched) {
      shown = lookup->FieldByName(f->LookupResultField())->Text();
      value = lookup->FieldValues(f->LookupKeyFields());
    } else if (c->OnNotInList) {
      shown = typed;
    } else {
      return;
    }
    if (!c->CanModifyCell(true)) return;
    SetText(shown);
    // The completed part is left selected, so further typing replaces it: "Ber" completed to
    // "Berlin" selects characters 3 to 6.
    if (matched) SelectChars(Integer(whole.size()), CharCount(shown));
    g->SetEditKeyValue(value);
    g->SetEditText(shown);
    if (FLookupGrid) FLookupGrid->SetKeyValue(value);
  } else {
    Integer index = FindListItem(c->PickList(), typed, 2);
    String shown;
    if (index >= 0 && EditCanModify()) shown = c->PickList()->Strings(index);
    else if (c->OnNotInList) shown = typed;
    else return;
    if (!c->CanModifyCell(true)) return;
    SetText(shown);
    g->SetEditText(shown);
    if (FPickListBox) FPickListBox->SetItemIndex(index);
  }
}

// One byte below 32, except backspace (8), which ProcessTypedText handles itself.
bool TDBGridInplaceEdit::IsControlText(const String& Text) const {
  return Text.size() == 1 && Byte(Text[0]) < 32 && Text[0] != 8;
}

// Completes typing against the lookup data or the pick list. Text is passed in and out: cleared,
// it tells the caller there is nothing left to insert. With "Be" typed and "rlin" selected after
// it, "r" gives "Ber", which finds "Berlin" again and selects "lin".
void TDBGridInplaceEdit::ProcessTypedText(String& Text) {
  if (IsControlText(Text)) return;
  TCustomDBGridEh* g = DBGrid();
  TColumnEh* c = Column();
  if (!g || !c) return;
  const bool backspace = Text.size() == 1 && Text[0] == 8;
  // The typed text is what stands before the selection, in whole
  // characters (the edit counts UTF-16 units); the completion is selected
  // after it.
  std::u32string chars = WindowChars();
  Integer caret = 0, selEnd = 0;
  CharSelection(caret, selEnd);
  if (FEditStyle == esLookup && EditCanModify() && g->DataEditable() && LookupDataSetOf(c)) {
    if (backspace) {
      Text.clear();
      return;
    }
    String typed = Utf32ToUtf8(chars.substr(0, size_t(caret))) + Text;
    // Cleared before the search, so a character that leads to no entry is dropped unless
    // OnNotInList is set.
    Text.clear();
    TDataSet* lookup = LookupDataSetOf(c);
    TField* f = c->Field();
    if (lookup->Locate(f->LookupResultField(), Variant(typed), TLocateOptions{loCaseInsensitive, loPartialKey})) {
      if (!c->CanModifyCell(true)) return;
      String shown = lookup->FieldByName(f->LookupResultField())->Text();
      Variant key = lookup->FieldValues(f->LookupKeyFields());
      SetText(shown);
      SelectChars(CharCount(typed), CharCount(shown));
      g->SetEditKeyValue(key);
      g->SetEditText(shown);
      if (FLookupGrid) FLookupGrid->SetKeyValue(key);
    } else if (c->OnNotInList) {
      if (!c->CanModifyCell(true)) return;
      SetText(typed);
      SelectChars(CharCount(typed), CharCount(typed));
      // Text outside the list has no key, so the previous entry's key must not stay with it.
      g->SetEditKeyValue(Variant::Null());
      g->SetEditText(typed);
      if (FLookupGrid) FLookupGrid->SetKeyValue(Variant::Null());
    }
    return;
  }
  const bool keyList = IsKeyListColumn(c);
  if ((keyList || FEditStyle == esPickList) && EditCanModify()) {
    if (backspace) {
      // A plain pick list lets backspace through to edit the text; a column with keys swallows it.
      if (keyList) Text.clear();
      return;
    }
    String typed = Utf32ToUtf8(chars.substr(0, size_t(caret))) + Text;
    Integer index = FindListItem(c->PickList(), typed, 2);
    if (index >= 0) {
      Text.clear();
      if (!c->CanModifyCell(true)) return;
      String shown = c->PickList()->Strings(index);
      SetText(shown);
      SelectChars(CharCount(typed), CharCount(shown));
      g->SetEditText(shown);
      if (FPickListBox) FPickListBox->SetItemIndex(index);
    } else if (c->OnNotInList && keyList) {
      if (c->CanModifyCell(true)) {
        SetText(typed);
        SelectChars(CharCount(typed), CharCount(typed));
        g->SetEditKeyValue(Variant::Null());
        g->SetEditText(typed);
        if (FPickListBox) FPickListBox->SetItemIndex(-1);
      }
    }
    // With keys the character is used up whether or not it matched. In a plain pick list an
    // unmatched one stays in Text, so free text can be entered.
    if (keyList) Text.clear();
  }
}

// Brings the grid's edit text and key, and the list's current entry, into line with the editor's
// text. Unlike completion, it looks for whole matches: "Ber" does not find "Berlin", and a lookup
// key then becomes null.
void TDBGridInplaceEdit::UpdateGridEditValue() {
  TCustomDBGridEh* g = DBGrid();
  TColumnEh* c = Column();
  if (!g || !c || !c->CanModifyCell(true)) return;
  g->SetEditText(Text());
  if (FEditStyle == esLookup) {
    TDataSet* lookup = LookupDataSetOf(c);
    TField* f = c->Field();
    if (lookup && lookup->Locate(f->LookupResultField(), Variant(Text()), TLocateOptions{loCaseInsensitive}))
      g->SetEditKeyValue(lookup->FieldValues(f->LookupKeyFields()));
    else
      g->SetEditKeyValue(Variant::Null());
    if (FLookupGrid) FLookupGrid->SetKeyValue(g->EditKeyValue());
  } else if (FPickListBox) {
    Integer found = -1;
    for (Integer i = 0; i < FPickListBox->Items()->Count() && found < 0; ++i)
      if (AnsiCompareTextEh(FPickListBox->Items()->Strings(i), g->EditText()) == 0) found = i;
    FPickListBox->SetItemIndex(found);
  }
}

void TDBGridInplaceEdit::StepValue(bool Down) {
  TCustomDBGridEh* g = DBGrid();
  TColumnEh* c = Column();
  if (!g || !c || !c->CanModifyCell(true)) return;
  // Text typed but not yet passed on is written to the cell first, so the step starts from the
  // value on screen.
  if (g->GetCellEditText(g->Col(), g->Row()) != Text()) {
    g->SetEditText(Text());
    g->SetCellEditText(g->Col(), g->Row(), Text());
  }
  double step = Down ? -c->Increment() : c->Increment();
  // In lists the upper half goes to the previous entry.
  if (c->GetCellKind() != cckText) step = -step;
  c->StepCellValue(step);
}

// ---------------------------------------------------------------------------
// The list of recent texts

TMRUListboxEh* TDBGridInplaceEdit::GetMRUListBox() {
  if (!FMRUListBox) {
    FMRUListBox = CreateMRUListBox();
    FMRUListBox->SetVisible(false);
    FMRUListBox->SetCtl3D(false);
    FMRUListBox->SetParent(this);
    FMRUListBox->SetSorted(true);
    FMRUListBox->OnMouseUp = [this](TObject*, TMouseButton Button, TShiftState, Integer X, Integer Y) {
      // Releasing the left button inside the list accepts the entry under way; releasing it
      // outside closes the list without a change.
      if (Button == mbLeft) MRUCloseUp(FMRUListBox->ClientRect().Contains(TPoint(X, Y)));
    };
    FMRUListBox->SizeGrip()->OnParentResized = [this](TObject*) { MRUListBoxResized(); };
  }
  return FMRUListBox;
}

TMRUListboxEh* TDBGridInplaceEdit::CreateMRUListBox() { return new TMRUListboxEh(this); }

// Accepts an item that begins with the editor's text, so an empty text accepts them all.
// OnFilterItem runs last and can overturn the result.
void TDBGridInplaceEdit::FilterMRUItem(const String& Item, bool& Accept) {
  TColumnEh* c = Column();
  String text = Text();
  String head = TextPart(Item, CharCount(text));
  Accept = c && c->MRUList()->CaseSensitive() ? head == text : AnsiCompareTextEh(head, text) == 0;
  if (c && c->MRUList()->OnFilterItem) c->MRUList()->OnFilterItem(c, Accept);
}

// Filters the recent texts by the editor's text, then opens the list, moves it if already open, or
// closes it if nothing fits.
void TDBGridInplaceEdit::UpdateMRUList(bool Emptied) {
  TColumnEh* c = Column();
  if (!c || !HandleAllocated()) return;
  TMRUListEh* mru = c->MRUList();
  // In a masked editor, empty means the mask with no input, not an empty string.
  String empty = IsMasked() ? FormatMaskText(EditMask(), String()) : String();
  // An emptied text lists every recent text (each begins with nothing);
  // otherwise an empty text has no list.
  bool none = Text() == empty && !Emptied;
  if (mru->DroppedDown() && none) {
    MRUCloseUp(false);
    return;
  }
  // These conditions prevent opening. A list that is already down still goes on, to be filtered
  // and placed again.
  if (!mru->Active() || !IsWindowShown() || FListVisible || none) {
    if (!mru->DroppedDown()) return;
  }
  TMRUListboxEh* lb = GetMRUListBox();
  TStrings* items = lb->Items();
  items->BeginUpdate();
  items->Clear();
  bool complete = true;
  for (Integer i = 0; i < mru->Items()->Count(); ++i) {
    bool accept = false;
    FilterMRUItem(mru->Items()->Strings(i), accept);
    if (accept) items->Add(mru->Items()->Strings(i));
  }
  items->EndUpdate();
  if (!complete) {
    MRUCloseUp(false);
    return;
  }
  RECT fr{};
  SendMessageW(Handle(), EM_GETRECT, 0, reinterpret_cast<LPARAM>(&fr));
  POINT tl{fr.left, fr.top}, br{fr.right, fr.bottom};
  ::ClientToScreen(Handle(), &tl);
  ::ClientToScreen(Handle(), &br);
  TRect screenRect(tl.x, tl.y, br.x, br.y);
  // The list hangs under the editor's whole height.
  RECT wr{};
  GetWindowRect(Handle(), &wr);
  screenRect.Bottom = wr.bottom;
  if (items->Count() == 0) {
    MRUCloseUp(false);
    return;
  }
  // An open list is only moved, so it keeps the size it has been given.
  if (mru->DroppedDown()) {
    TPoint p = FitDropDownToRectEh(screenRect, lb, 0);
    SetWindowPos(lb->Handle(), HWND_TOP, p.X, p.Y, 0, 0, SWP_NOSIZE | SWP_NOACTIVATE);
    return;
  }
  lb->SetColor(Color());
  lb->SetFont(Font());
  lb->HandleNeeded();
  lb->SetItemHeight(lb->GetFontTextHeight());
  lb->SetItemIndex(-1);
  // No more rows than entries: 3 recent texts with Rows at 5 give 3.
  lb->SetRowCount(std::min(items->Count(), mru->Rows()));
  // The stored width counts only if it is wider than the editor's text area; 0 means no stored
  // width.
  lb->SetWidth(mru->Width() > 0 && mru->Width() > screenRect.Width() ? mru->Width() : screenRect.Width());
  TPoint p = FitDropDownToRectEh(screenRect, lb, 0);
  SetWindowPos(lb->Handle(), HWND_TOP, p.X, p.Y, 0, 0, SWP_NOSIZE | SWP_NOACTIVATE | SWP_SHOWWINDOW);
  lb->SetVisible(true);
  lb->SizeGrip()->SetGripVisible(true);
  lb->UpdateScrollBar();
  // Set after the sizing above, because MRUListBoxResized ignores changes until this flag is on.
  // The opening size is thus not stored as a chosen one.
  mru->SetDroppedDown(true);
  lb->SetSizeChanged(false);
}

// Hides the list and, if accepted, copies the selected entry to the editor and the grid. That also
// requires an editor that is not read-only and a data link that can enter edit mode.
void TDBGridInplaceEdit::MRUCloseUp(bool Accept) {
  TColumnEh* c = Column();
  if (!c || !FMRUListBox || !c->MRUList()->DroppedDown()) return;
  if (HWND cap = GetCapture()) SendMessageW(cap, WM_CANCELMODE, 0, 0);
  // Asked before hiding, since the focus may no longer be on the list afterwards.
  bool hadFocus = FMRUListBox->HandleAllocated() && FocusedWindow() == FMRUListBox->Handle();
  if (FMRUListBox->HandleAllocated()) ShowWindow(FMRUListBox->Handle(), SW_HIDE);
  FMRUListBox->SetVisible(false);
  if (hadFocus && HandleAllocated()) ::SetFocus(Handle());
  c->MRUList()->SetDroppedDown(false);
  TCustomDBGridEh* g = DBGrid();
  if (Accept && !ReadOnly() && g && g->DataLink()->Edit()) {
    Integer i = FMRUListBox->ItemIndex();
    if (i >= 0) {
      String text = FMRUListBox->Items()->Strings(i);
      SetText(text);
      g->SetEditText(text);
    }
    if (Focused()) SelectAll();
  }
}

void TDBGridInplaceEdit::MRUListBoxResized() {
  TColumnEh* c = Column();
  if (!c || !FMRUListBox || !c->MRUList()->DroppedDown()) return;
  // Stores whole rows and the width in the column's MRU settings, from which the next opening
  // takes its size.
  c->MRUList()->SetRows(FMRUListBox->ClientHeight() / std::max<Integer>(1, FMRUListBox->ItemHeight()));
  c->MRUList()->SetWidth(FMRUListBox->Width());
}

void TDBGridInplaceEdit::KeyUp(Word& Key, TShiftState Shift) {
  TInplaceEdit::KeyUp(Key, Shift);
  // The release of Ctrl is passed on to the open lookup grid, since the editor holds the focus.
  // The grid gets a copy of the key, so it cannot change the editor's.
  if (FEditStyle == esLookup && FListVisible && FLookupGrid && Key == VK_CONTROL) {
    Word k = Key;
    FLookupGrid->KeyUp(k, Shift);
  }
}

void TDBGridInplaceEdit::Notification(TComponent* AComponent, TOperation Operation) {
  TInplaceEdit::Notification(AComponent, Operation);
  // When the lookup grid is destroyed, the pointers to it are dropped. The style returns to plain
  // text so that the lookup branches, which use the grid, are no longer entered.
  if (Operation == opRemove && AComponent == FLookupGrid) {
    FLookupGrid = nullptr;
    if (FActiveList == AComponent) FActiveList = nullptr;
    FEditStyle = esText;
  }
}
