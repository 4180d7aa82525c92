// Editing in the data grid: the column's cell values (check boxes, key and
// pick lists, stepping, the gate every stored value passes), the grid's side
// of in-place editing (what the editor gets, what it accepts, how its text
// returns into the field) and the in-cell editor with its edit buttons.
#include <algorithm>

#include "CalculatorEh.h"
#include "DBGridEh.h"
#include "DBLookupGridsEh.h"
#include "Utf8.h"
#include "ExtCtrls.h"
#include "ImgList.h"
#include "Imm.h"
#include "Forms.h"
#include "PlatformEh.h"
#include "SysUtils.h"

// Moves a cell's value from its field into the in-cell editor and back. LoadCellContents takes the
// text from RawCellEditText, lets the parameter events change it and fills the editor; UpdateData
// later turns FEditText into a value according to GetCellKind and passes it to WriteCellValue.
// FEditKeyValue travels beside the text and holds the key it stands for; Change empties it when a
// lookup cell is typed into, so code that sets both must set the key last. CanModifyCell(true)
// puts the dataset into edit state, and the stepping and key handling call it before they change a
// value. UpdateEditButtons computes the button width that GetEditRect takes off the text area, so
// it has to run before the text rectangle is set.
TOVANI_IMPLEMENT_CLASS_FACTORY(TDBGridInplaceEdit, TInplaceEdit)

namespace {

bool IsMemoType(TField* f) { return f && (f->DataType() == ftMemo || f->DataType() == ftWideMemo); }

// Types to which StepCellValue can add and which a check box can hold as 1 or 0. The check box
// methods exclude ftWord themselves, so a Word field is treated there as text.
bool IsNumberType(TFieldType t) {
  switch (t) {
    case ftSmallint: case ftInteger: case ftWord: case ftFloat: case ftCurrency: case ftBCD: case ftFMTBcd:
      return true;
    default: return false;
  }
}

// Every line break of a text as CR LF, however it was stored.
String NormaliseLineBreaks(const String& s) {
  String out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    char c = s[i];
    if (c == '\r') {
      out += "\r\n";
      // A CR LF pair counts as one break, so its LF is skipped here. "a\r\nb\nc" comes out with
      // two CR LF breaks, not three.
      if (i + 1 < s.size() && s[i + 1] == '\n') ++i;
    } else if (c == '\n') {
      out += "\r\n";
    } else {
      out += c;
    }
  }
  return out;
}

// The next ";"-separated part of a list, trimmed.
String NextListPart(const String& list, size_t& pos) {
  size_t end = list.find(';', pos);
  String part = list.substr(pos, end == String::npos ? String::npos : end - pos);
  // After the last part pos goes past the end, which ends a caller's "pos < size" loop. With
  // "Yes;Y" the first call returns "Yes" and leaves pos at 4, the second returns "Y" and leaves it
  // at 6. A call with pos beyond the list's size would make substr throw, so callers test pos
  // first or start at 0.
  pos = end == String::npos ? list.size() + 1 : end + 1;
  return Trim(part);
}

// True for an empty list as well, so a caller that needs at least one field, such as
// CanModifyCell, tests for that itself.
bool AllFieldsCanModify(const std::vector<TField*>& list) {
  for (TField* f : list)
    if (!f->CanModify()) return false;
  return true;
}

// The dataset fields that hold a lookup field's key. The list is empty when the field has no
// dataset or names no key fields; lookup itself must not be null.
std::vector<TField*> KeyFieldsOf(TField* lookup) {
  std::vector<TField*> list;
  TDataSet* ds = lookup->DataSet();
  if (ds && !lookup->KeyFields().empty()) list = ds->GetFieldList(lookup->KeyFields());
  return list;
}

}  // namespace

const char* const SDeleteRecordQuestionEh = "Delete record?";
// UpdateData fills %s with the typed text when a lookup list has no such record.
const char* const SNotInListEh = "'%s' is not in the list";
const char* const SDeleteMultipleRecordsQuestionEh = "Delete all selected records?";

// The search and the find dialog share one key by default. TDBGridInplaceEdit::KeyDown relies on
// this: the first press starts the search, and a press while searching opens the dialog if both
// options are on.
TShortCut IncSearchStartShortCut = scCtrl | 'F';
TShortCut FindDialogShortCut = scCtrl | 'F';
TShortCut SearchNextShortCut = scCtrl | VK_RETURN;
TShortCut SearchPriorShortCut = scCtrl | scShift | VK_RETURN;
TShortCut CopyPriorValueShortCut = scCtrl | 222;
Integer IncSearchTimeout = 1500;

// ---------------------------------------------------------------------------
// TColumnEh: cell values

bool TColumnEh::Checkboxes() {
  // A value set through SetCheckboxes wins, even false on a Boolean field; until then the field's
  // type decides.
  if (FCheckboxesAssigned) return FCheckboxes;
  TField* f = Field();
  return f && f->DataType() == ftBoolean;
}

void TColumnEh::SetCheckboxes(bool v) {
  FCheckboxes = v;
  FCheckboxesAssigned = true;
  Changed(false);
}

// The order of the tests decides where several would fit. A check box column stays one even with
// lists, and a lookup field comes before both lists. A column with keys, pick texts and an image
// list that does not show text is cckImage, while a pick list without keys is cckPickList even
// when there are images.
TColumnCellKindEh TColumnEh::GetCellKind() {
  if (Checkboxes()) return cckCheckBox;
  TField* f = Field();
  if (f && f->FieldKind() == fkLookup) return cckLookup;
  if (FPickList->Count() > 0 && FKeyList->Count() == 0) return cckPickList;
  if (FImageList && !FShowImageAndText) return cckImage;
  if (FKeyList->Count() > 0 && FPickList->Count() > 0) return cckKeyPickList;
  return cckText;
}

// The image of the current record: the value's place in the key list (or
// the pick list), else a whole number field's value; NotInKeyListIndex for
// a value in neither.
Integer TColumnEh::CellImageIndex() {
  TField* f = Field();
  if (!f) return -1;
  Integer i = -1;
  if (FKeyList->Count() > 0) {
    i = FKeyList->IndexOf(f->Text());
  } else if (FPickList->Count() > 0) {
    i = FPickList->IndexOf(f->Text());
  } else {
    switch (f->DataType()) {
      case ftSmallint: case ftInteger: case ftWord: case ftFloat: case ftCurrency: case ftBCD: case ftFMTBcd: {
        if (f->IsNull() || f->StoredInvalidValue()) break;   // (no number: no image)
        double v = f->AsFloat();
        // The range is tested on the double before the conversion, since a value such as
        // 3000000000 does not fit an Integer. It leaves i at -1 and so gets the NotInKeyListIndex
        // image.
        if (v >= -2147483648.0 && v <= 2147483647.0) i = Integer(f->AsInteger());
        break;
      }
      default: break;
    }
  }
  return i == -1 ? FNotInKeyListIndex : i;
}

String TColumnEh::CellDisplayText() {
  TField* f = Field();
  if (!f || GetCellKind() == cckImage) return String();
  if (FKeyList->Count() > 0) {
    Integer i = FKeyList->IndexOf(f->Text());
    // A key's position selects the pick text at the same position. With keys "1", "2" and texts
    // "Open", "Closed", the value "2" shows "Closed". An unknown key, or one beyond the end of the
    // pick list, shows the text at NotInKeyListIndex, or nothing if that is no valid position.
    if (i >= 0 && i < FPickList->Count()) return FPickList->Strings(i);
    if (FNotInKeyListIndex >= 0 && FNotInKeyListIndex < FPickList->Count())
      return FPickList->Strings(FNotInKeyListIndex);
    return String();
  }
  TCustomDBGridEh* g = Grid();
  if (g && g->DrawMemoText() && IsMemoType(f)) return f->AsString();
  return f->DisplayText();
}

// An entry may list several accepted values: "Yes;Y" matches "yes" as well as "Y", as the
// comparison ignores case. An empty part stands for an empty value. In ";N" the loop meets that
// part itself; in "N;" the loop stops before the part after the last semicolon, so the test of the
// final character covers it.
bool TColumnEh::KeyEntryMatches(const String& Entry, const String& Value) {
  if (Entry.empty() && Value.empty()) return true;
  size_t pos = 0;
  while (pos < Entry.size())
    if (AnsiCompareTextEh(NextListPart(Entry, pos), Value) == 0) return true;
  if (!Entry.empty() && Entry.back() == ';') return Value.empty();
  return false;
}

TCheckBoxState TColumnEh::CellCheckState() {
  TField* f = Field();
  if (!f) return cbUnchecked;
  // Without a key list the field's own value decides: null is grayed, and for numbers exactly 1 is
  // checked while any other number is unchecked, so 2 shows as unchecked.
  if (FKeyList->Count() == 0) {
    if (f->DataType() == ftBoolean) return f->IsNull() ? cbGrayed : f->AsBoolean() ? cbChecked : cbUnchecked;
    if (IsNumberType(f->DataType()) && f->DataType() != ftWord)
      return f->IsNull() || f->StoredInvalidValue() ? cbGrayed : f->AsFloat() == 1 ? cbChecked : cbUnchecked;
  }
  String t = f->Text();
  // With a key list, entry 0 holds the checked values and entry 1 the unchecked ones. A text found
  // in neither is grayed.
  if (FKeyList->Count() > 0 && KeyEntryMatches(FKeyList->Strings(0), t)) return cbChecked;
  if (FKeyList->Count() > 1 && KeyEntryMatches(FKeyList->Strings(1), t)) return cbUnchecked;
  return cbGrayed;
}

void TColumnEh::SetCellCheckState(TCheckBoxState State) {
  TField* f = Field();
  if (!f) return;
  // Grayed is stored as null, the state that CellCheckState reads back as grayed for Boolean and
  // number fields without a key list.
  if (State == cbGrayed) {
    WriteCellValue(String(), Variant::Null(), false);
  } else if (f->DataType() == ftBoolean) {
    WriteCellValue(String(), Variant(State == cbChecked), false);
  } else if (IsNumberType(f->DataType()) && f->DataType() != ftWord) {
    WriteCellValue(String(), Variant(State == cbChecked ? 1 : 0), false);
  } else {
    Integer i = State == cbChecked ? 0 : 1;
    String t = i < FKeyList->Count() ? FKeyList->Strings(i) : String();
    size_t pos = 0;
    // An entry may accept several values but only its first part is written: checking a box whose
    // entry is "Yes;Y" stores "Yes". A missing entry gives an empty text.
    t = NextListPart(t, pos);
    WriteCellValue(t, Variant(t), true);
  }
}

// Tells whether the cell may be changed and, with StartEdit, also puts the dataset into edit state
// and marks the link modified. The result is then false if the dataset did not enter that state.
// Without StartEdit the call changes nothing, so it can be used for a mere question, as
// IsColumnEditable does.
bool TColumnEh::CanModifyCell(bool StartEdit) {
  TCustomDBGridEh* g = Grid();
  bool editable = true;
  if (g && (g->ReadOnly() || !g->DataLink()->Active() || g->DataLink()->ReadOnly())) editable = false;
  if (ReadOnly()) editable = false;
  TField* f = Field();
  if (!f) editable = false;
  if (editable) {
    TField* target = f;
    if (f->FieldKind() == fkLookup) {
      // A lookup cell is changed through its key fields, so all of them must accept changes. The
      // first one then stands in for the lookup field in the tests below. A lookup without key
      // fields cannot be edited.
      std::vector<TField*> keys = KeyFieldsOf(f);
      editable = !keys.empty() && AllFieldsCanModify(keys);
      if (editable) target = keys.front();
    }
    if (editable)
      editable = target->CanModify() &&
                 (!target->IsBlob() || target->OnSetText || (g && g->DrawMemoText() && IsMemoType(target))) &&
                 (!g || g->DataEditable());
  }
  if (StartEdit && editable && g) {
    // Edit may leave the dataset as it was, so Editing is asked afterwards. Modified is called
    // only in edit state, so that the link knows there is something for UpdateData to store.
    g->DataLink()->Edit();
    editable = g->DataLink()->Editing();
    if (editable) g->DataLink()->Modified();
  }
  return editable;
}

// Text and Value are two forms of the same new content, and UseText picks the one that is stored.
// OnUpdateData runs first, even for a column without a field, and a handler that sets handled does
// the storing itself. Nothing here checks for edit state: callers see to that before.
void TColumnEh::WriteCellValue(String Text, Variant Value, bool UseText) {
  TCustomDBGridEh* g = Grid();
  if (!g) return;
  bool handled = false;
  if (OnUpdateData) OnUpdateData(this, Text, Value, UseText, handled);
  TField* f = Field();
  if (handled || !f) return;
  if (UseText) {
    if (g->DrawMemoText() && IsMemoType(f))
      f->SetAsString(Text);
    else
      f->SetText(Text);
  } else if (f->FieldKind() == fkLookup && !f->KeyFields().empty()) {
    // The value of a lookup cell is its key, so it goes into the key fields and not into the
    // lookup field. Null clears them.
    SetDataSetFieldValuesEh(f->DataSet(), f->KeyFields(), Value);
  } else {
    f->SetValue(Value);
  }
}

// Lists move one entry and wrap at their ends: a Step of 1 goes forward and any other value goes
// back. Only numbers use the size of Step. Nothing happens unless the dataset can enter edit
// state.
void TColumnEh::StepCellValue(double Step) {
  if (!CanModifyCell(true)) return;
  TCustomDBGridEh* g = Grid();
  TField* f = Field();
  TInplaceEdit* ed = g ? g->InplaceEditor() : nullptr;
  String t = ed ? ed->Text() : f->Text();
  switch (GetCellKind()) {
    case cckCheckBox:
      SetCellCheckState(CellCheckState() == cbChecked ? cbUnchecked : cbChecked);
      return;
    case cckKeyPickList:
    case cckImage: {
      Integer n = FKeyList->Count();
      if (n == 0) return;
      Integer i = FKeyList->IndexOf(f->Text());
      // A value not in the key list starts at the end the step comes from. With three keys,
      // stepping forward from index 2 or from an unknown value gives 0, and stepping back from 0
      // or from an unknown value gives 2.
      Integer j = Step == 1 ? ((i == -1 || i == n - 1) ? 0 : i + 1) : ((i == -1 || i == 0) ? n - 1 : i - 1);
      WriteCellValue(t, Variant(FKeyList->Strings(j)), false);
      return;
    }
    case cckPickList: {
      Integer n = FPickList->Count();
      Integer i = FPickList->IndexOf(f->Text());
      if (Step == 1 && (i == -1 || i == n - 1)) {
        f->SetText(FPickList->Strings(0));
      } else if (Step != 1 && (i == -1 || i == 0)) {
        f->SetText(FPickList->Strings(n - 1));
      } else {
        String item = FPickList->Strings(Step == 1 ? i + 1 : i - 1);
        WriteCellValue(item, Variant(item), true);
      }
      return;
    }
    case cckLookup:
      // Stepping moves the list dataset's own cursor. It is put on the cell's present key first
      // and then moved one record, wrapping at either end. With an empty key, or one that the list
      // does not have, the step takes the first record.
      if (TDataSet* list = f->LookupDataSet(); list && list->Active()) {
        std::vector<TField*> keys = KeyFieldsOf(f);
        if (keys.empty() || keys.front()->IsNull()) {
          list->First();
        } else if (!list->Locate(f->LookupKeyFields(), f->DataSet()->FieldValues(f->KeyFields()), {})) {
          list->First();
        } else if (Step != 1) {
          if (list->Bof()) list->Last();
          else {
            list->Prior();
            if (list->Bof()) list->Last();
          }
        } else {
          if (list->Eof()) list->First();
          else {
            list->Next();
            if (list->Eof()) list->First();
          }
        }
        WriteCellValue(t, list->FieldValues(f->LookupKeyFields()), false);
        // WriteCellValue has stored the key in the key fields; the lookup field itself gets the
        // matching result text here.
        if (TField* r = list->FindField(f->LookupResultField())) f->SetText(r->Text());
        return;
      }
      [[fallthrough]];
    default:
      if (IsNumberType(f->DataType())) {
        // A null number counts as -Step, so that the first step gives 0: with Step 1 it is -1 + 1.
        Variant v = f->IsNull() ? Variant(-Step) : f->Value();
        v = v + Variant(Step);
        // A value the field refuses, such as one beyond its range, raises EDatabaseError. The step
        // then ends without a message.
        try {
          WriteCellValue(t, v, false);
        } catch (EDatabaseError&) {
        }
      }
      return;
  }
}

// Must agree with the layout in UpdateEditButtons: the style's own button, then the visible extra
// ones, each one pixel wider in a flat grid for its separator line. In a flat grid, the style's
// button and one extra button of width 20 take FlatButtonWidthEh + 1 + 21 pixels.
Integer TColumnEh::EditButtonsAreaWidth() {
  TCustomDBGridEh* g = Grid();
  bool flat = g && g->Flat();
  Integer b = flat ? FlatButtonWidthEh : GetSystemMetrics(SM_CXVSCROLL);
  Integer w = 0;
  if (TDBGridInplaceEdit::ColumnEditStyle(this) != TDBGridInplaceEdit::esText) w += b + (flat ? 1 : 0);
  for (Integer i = 0; i < FEditButtons->Count(); ++i) {
    TEditButtonEh* eb = FEditButtons->Items(i);
    if (!eb->Visible()) continue;
    w += (eb->Width() > 0 ? eb->Width() : b) + (flat ? 1 : 0);
  }
  return w;
}

// Gives the parameters the column's own values, so that a handler of OnGetCellParams needs to set
// only what it wants changed. LoadCellContents replaces the font, state, text and read-only flag
// with the editor's before it runs the handlers.
void TColumnEh::FillCellParams(TColCellParamsEh* Params) {
  Params->Row = -1;
  Params->Col = -1;
  Params->State = TGridDrawState{};
  Params->Font = Font();
  Params->Background = Color();
  Params->Alignment = Alignment();
  Params->ImageIndex = CellImageIndex();
  Params->Text = CellDisplayText();
  Params->CheckState = CellCheckState();
  Params->ReadOnly = ReadOnly();
}

void TColumnEh::DoGetCellParams(bool EditMode, TColCellParamsEh* Params) {
  if (OnGetCellParams) OnGetCellParams(this, EditMode, Params);
}

// ---------------------------------------------------------------------------
// TCustomDBGridEh: the grid's side of in-place editing

void TCustomDBGridEh::SetDrawMemoText(bool v) {
  if (FDrawMemoText == v) return;
  FDrawMemoText = v;
  Invalidate();
}

TDBGridInplaceEdit* TCustomDBGridEh::InplaceEdit() const { return dynamic_cast<TDBGridInplaceEdit*>(InplaceEditor()); }

TColumnEh* TCustomDBGridEh::CurrentColumn() const {
  Integer i = SelectedIndex();
  return i >= 0 && i < FColumns->Count() ? FColumns->Item(i) : nullptr;
}

TInplaceEdit* TCustomDBGridEh::CreateInplaceEditor() { return new TDBGridInplaceEdit(this); }

bool TCustomDBGridEh::DataEditable() {
  if (!FDataLink->Active()) return false;
  TDataSet* ds = FDataLink->DataSet();
  if (!ds) return false;
  // An existing record needs the right to update; a record being inserted may be filled without
  // it. An empty dataset has no record to update, so there one of the rights to add records is
  // needed too.
  return (FAllowedOperations.Contains(alopUpdateEh) || ds->State() == dsInsert) &&
         (!ds->IsEmpty() || FAllowedOperations.Contains(alopInsertEh) || FAllowedOperations.Contains(alopAppendEh));
}

// Asks without StartEdit, so calling it does not put the dataset into edit state.
bool TCustomDBGridEh::IsColumnEditable(Integer DataCol) {
  if (DataCol < 0 || DataCol >= FColumns->Count()) return false;
  return FColumns->Item(DataCol)->CanModifyCell(false) && FOptions.Contains(dgEditing);
}

bool TCustomDBGridEh::EditorAcceptsKey(char32_t Key) {
  TDBGridInplaceEdit* ed = InplaceEdit();
  // When a handler has given the editor a read-only state of its own, that state takes the place
  // of the general rule. It can even let a cell without a field accept keys.
  bool byParams = ed && ed->ReadOnlyByParams();
  TColumnEh* c = CurrentColumn();
  TField* f = c ? c->Field() : nullptr;
  if (!FDataLink->Active() || !f) return byParams && !ed->ReadOnly();
  bool result = byParams ? !ed->ReadOnly() : true;
  // With a key list the user types a pick text and not the stored value. A number field whose keys
  // show "Open" must therefore accept letters, which IsValidChar of the field could refuse.
  if (c->KeyList()->Count() > 0) return result;
  // A typed character outside Latin-1 is text: only the field's own test of
  // the characters it knows applies.
  return result && f->IsValidChar(Key);
}

bool TCustomDBGridEh::EditorCanModify() {
  TColumnEh* c = CurrentColumn();
  if (!c || c->GetCellKind() == cckCheckBox || FIncSearching) return false;
  bool result = false;
  TDBGridInplaceEdit* ed = InplaceEdit();
  // A handler's read-only state has the last word when it forbids. When it allows, editing starts
  // here and the result stays true even if the usual tests below would refuse the column.
  if (ed && ed->ReadOnlyByParams()) {
    if (ed->ReadOnly()) return false;
    FDataLink->Edit();
    FDataLink->Modified();
    result = true;
  }
  if (FReadOnly || !FDataLink->Active() || FDataLink->ReadOnly()) return result;
  if (!c->CanModifyCell(false)) return result;
  FDataLink->Edit();
  if (FDataLink->Editing()) {
    FDataLink->Modified();
    result = true;
  }
  return result;
}

Integer TCustomDBGridEh::GetEditorMaxLength() {
  TColumnEh* c = CurrentColumn();
  // 0 means no limit. A pick text may be longer than the key that is stored for it, so the field's
  // size does not apply to key list columns.
  if (!c || c->KeyList()->Count() > 0) return 0;
  TField* f = c->Field();
  return f && f->DataType() == ftString ? f->Size() : 0;
}

String TCustomDBGridEh::GetCellEditMask(Integer ACol, Integer ARow) {
  if (!FDataLink->Active()) return String();
  Integer i = RawToDataColumn(ACol);
  if (i < 0 || i >= FColumns->Count()) return String();
  TColumnEh* c = FColumns->Item(i);
  // The column's own mask comes before the field's. With a key list the field's mask is left out,
  // because it describes the stored key and not the pick text being edited.
  if (!c->EditMask().empty()) return c->EditMask();
  TField* f = c->Field();
  if (!f || c->KeyList()->Count() > 0) return String();
  return f->EditMask();
}

// The cell's text for editing, before any event has seen it. It also sets FEditKeyValue: null at
// first, then the present key for a lookup field. Each call thus discards a key chosen since the
// cell was loaded.
String TCustomDBGridEh::RawCellEditText(Integer ACol) {
  String text;
  FEditKeyValue = Variant::Null();
  if (!FDataLink->Active()) return text;
  Integer i = RawToDataColumn(ACol);
  TColumnEh* c = i >= 0 && i < FColumns->Count() ? FColumns->Item(i) : nullptr;
  TField* f = c ? c->Field() : nullptr;
  if (!f) return text;
  if (c->KeyList()->Count() > 0) {
    // A key that is not in the list gives an empty text here, while CellDisplayText would show the
    // text at NotInKeyListIndex.
    Integer k = c->KeyList()->IndexOf(f->Text());
    text = k >= 0 && k < c->PickList()->Count() ? c->PickList()->Strings(k) : String();
  } else if (FDrawMemoText && IsMemoType(f)) {
    text = NormaliseLineBreaks(f->AsString());
  } else {
    text = f->Text();
  }
  if (f->FieldKind() == fkLookup && !f->KeyFields().empty() && f->DataSet())
    FEditKeyValue = f->DataSet()->FieldValues(f->KeyFields());
  return text;
}

// Adds the column's OnGetCellParams to the raw text and keeps the result in FEditText.
// LoadCellContents calls RawCellEditText instead, so that the handler does not run twice for one
// load.
String TCustomDBGridEh::GetCellEditText(Integer ACol, Integer ARow) {
  String text = RawCellEditText(ACol);
  Integer i = RawToDataColumn(ACol);
  TColumnEh* c = FDataLink->Active() && i >= 0 && i < FColumns->Count() ? FColumns->Item(i) : nullptr;
  if (c && c->OnGetCellParams) {
    TColCellParamsEh params;
    params.Text = text;
    params.Font = Canvas()->Font();
    c->DoGetCellParams(true, &params);
    text = params.Text;
  }
  FEditText = text;
  return text;
}

void TCustomDBGridEh::SetCellEditText(Integer, Integer, const String& Value) { FEditText = Value; }

// Stores FEditText into the current column's field. How the text becomes a value depends on the
// cell kind: a pick text is written as it is, a key list text is exchanged for its key, a lookup
// text is searched in the list dataset, and anything else is left to the field to parse.
void TCustomDBGridEh::UpdateData() {
  TColumnEh* c = CurrentColumn();
  if (!c) return;
  TField* f = c->Field();
  if (!f) {
    // Without a field the call can only reach an OnUpdateData handler; WriteCellValue stops after
    // it.
    c->WriteCellValue(FEditText, Variant(FEditText), true);
    return;
  }
  bool recheck = false;
  switch (c->GetCellKind()) {
    case cckPickList:
      // OnNotInList is told of a text outside the list, but the text is written either way: a
      // plain pick list suggests values and does not restrict them.
      if (c->OnNotInList && c->PickList()->IndexOf(FEditText) < 0) c->OnNotInList(c, FEditText, recheck);
      c->WriteCellValue(FEditText, Variant(FEditText), true);
      return;
    case cckKeyPickList: {
      // Finds the key at the position of the typed pick text: "Closed" at index 1 sets
      // FEditKeyValue to key 1.
      auto keyOf = [&]() -> bool {
        Integer i = c->PickList()->IndexOf(FEditText);
        if (i >= 0 && i < c->KeyList()->Count()) {
          FEditKeyValue = Variant(c->KeyList()->Strings(i));
          return true;
        }
        return i >= 0;
      };
      if (!keyOf()) {
        FEditKeyValue = Variant::Null();
        if (c->OnNotInList && !FEditText.empty()) {
          // A handler may add the text to the lists and set recheck to have them searched once
          // more. If the text is still not found, the null key is written and the cell is cleared.
          c->OnNotInList(c, FEditText, recheck);
          if (recheck && !keyOf()) FEditKeyValue = Variant::Null();
        }
      }
      c->WriteCellValue(FEditText, FEditKeyValue, false);
      return;
    }
    default: break;
  }
  if (f->FieldKind() == fkLookup && !f->KeyFields().empty()) {
    // A typed text names a record of the list; one the list does not have
    // (even after OnNotInList) is refused with a message, and nothing of
    // what was typed is lost.
    TDataSet* list = f->LookupDataSet();
    // Change sets the key to null when a lookup cell is typed into, and picking from the list sets
    // it again. A null key or a text unlike the field's therefore means the text has to be looked
    // up; otherwise the key at hand is written. An emptied cell skips the search and writes its
    // null key, which clears the key fields.
    bool retyped = FEditKeyValue.IsNull() || FEditText != f->Text();
    if (retyped && !FEditText.empty() && list && list->Active()) {
      TLocateOptions ci{loCaseInsensitive};
      bool found = list->Locate(f->LookupResultField(), Variant(FEditText), ci);
      if (!found && c->OnNotInList) {
        c->OnNotInList(c, FEditText, recheck);
        if (recheck) found = list->Locate(f->LookupResultField(), Variant(FEditText), ci);
      }
      // Raised before anything is written, so the key fields keep their old values and FEditText
      // still holds what was typed.
      if (!found) throw EInvalidGridOperationEh(Format(SNotInListEh, {FEditText}));
      FEditKeyValue = list->FieldValues(f->LookupKeyFields());
    }
    if (AllFieldsCanModify(KeyFieldsOf(f))) {
      f->DataSet()->Edit();
      c->WriteCellValue(FEditText, FEditKeyValue, false);
    }
    return;
  }
  // A memo edited as lines keeps what was typed; other fields parse the
  // text as typed.
  c->WriteCellValue(FEditText, Variant(FEditText), true);
}

// Called when a field of the record changed; a null Field stands for any of them. The text is
// worked out again and compared with FEditText, and the editor is placed anew only if they differ.
// Without that test, a change that leaves this cell alone would disturb the caret and selection.
void TCustomDBGridEh::RecordChangedInEditor(TField* Field) {
  TColumnEh* c = CurrentColumn();
  TField* f = c ? c->Field() : nullptr;
  if (!f || (Field && Field != f)) return;
  TInplaceEdit* ed = InplaceEditor();
  if (!ed || !ed->IsWindowShown()) return;
  String text;
  if (c->KeyList()->Count() > 0)
    text = c->CellDisplayText();
  else if (FDrawMemoText && IsMemoType(f))
    text = NormaliseLineBreaks(f->AsString());
  else
    text = f->Text();
  if (text != FEditText) {
    RefreshEditorPlacement();
    ed->UnselectAll();
  }
}

// The in-cell editor and, while a filter is being typed, the filter editor
// follow a change of the cells or of the selection: the filter editor hides
// while a selection exists and comes back when it is gone.
void TCustomDBGridEh::RefreshEditorPlacement() {
  if (InplaceEditor() && EditorMode()) ResetEditorPlacement();
  if (FFilterEditing) PlaceFilterEditor(false);
}

bool TCustomDBGridEh::EditorCanShow() {
  // While the layout is locked the answer is no, but a visible editor stays as it is. Below, for a
  // check box, an image or a running search, it is also hidden, as those cells draw themselves.
  if (FLayoutLock > 0 || !TCustomGridEh::EditorCanShow()) return false;
  TColumnEh* c = CurrentColumn();
  bool no = !c || c->GetCellKind() == cckCheckBox || c->GetCellKind() == cckImage || FIncSearching;
  if (no) {
    if (TInplaceEdit* ed = InplaceEditor()) ed->HideWindow();
    return false;
  }
  return true;
}

// While the filter row is being edited the in-cell editor stays away.
bool TCustomDBGridEh::IsEditorAlwaysShown() const { return FOptions.Contains(dgAlwaysShowEditor) && !FFilterEditing; }

// Leaves a filter being typed alone, while ShowEditor closes the filter row before it shows the
// editor.
void TCustomDBGridEh::ShowEditorEh() { TCustomGridEh::ShowEditor(); }

void TCustomDBGridEh::ShowEditor() {
  if (FFilterEditing) LeaveFilterRow();
  TCustomGridEh::ShowEditor();
}

bool TCustomDBGridEh::AcquireFocus() {
  bool result = true;
  // Where the grid must not take the focus, cannot, or is being designed, nothing is moved and the
  // result is true, so the caller goes on as if it had the focus.
  if (FFocusTaking && CanFocus() && !IsDesigning()) {
    SetFocus();
    TInplaceEdit* ed = InplaceEditor();
    // The editor is a window of its own, so the focus in either of the two windows counts as the
    // grid's.
    auto focused = [&] {
      HWND f = FocusedWindow();
      return HandleAllocated() && (f == Handle() || (ed && ed->HandleAllocated() && f == ed->Handle()));
    };
    result = focused();
    // In an MDI form SetFocus may leave the Windows focus elsewhere, so the window is then given
    // it directly.
    if (!result && Screen && Screen->ActiveForm() && Screen->ActiveForm()->FormStyle() == fsMDIForm) {
      ::SetFocus(Handle());
      result = focused();
    }
    // A grid whose filter row is being edited hands the focus on to the
    // filter editor as it gets it: the grid has the focus all the same. The
    // filter editor holds it on the grid's behalf (the form counts the grid
    // as its focused control), so SetFocus leaves it there: after a press on
    // a title the typed filter is still edited, and Enter applies it.
    if (!result) result = FFilterEdit && FFilterEdit->HandleAllocated() && FocusedWindow() == FFilterEdit->Handle();
  }
  return result;
}

void TCustomDBGridEh::DoExit() {
  if (FDataLink->Active()) {
    try {
      TDataSet* ds = FDataLink->DataSet();
      // With dgCancelOnExit a new record in which nothing was typed is dropped. Both the dataset
      // and the link must be unmodified, since text still in the editor is known only to the link.
      if (FOptions.Contains(dgCancelOnExit) && ds && ds->State() == dsInsert && !ds->Modified() &&
          !FDataLink->IsModified())
        ds->Cancel();
      else
        FDataLink->UpdateData();
    } catch (...) {
      // What was typed stays; the focus comes back to it.
      if (CanFocus()) SetFocus();
      // Passing the error on also skips TCustomGridEh::DoExit, so the grid does not finish leaving
      // while the value is unsaved.
      throw;
    }
  }
  TCustomGridEh::DoExit();
}

void TCustomDBGridEh::CopyFromPreviousRecord() {
  // ActiveRecord is the row within the link's buffer, so row 0 has no row above it to copy from.
  if (!FDataLink->Active() || FDataLink->ActiveRecord() <= 0) return;
  TColumnEh* c = CurrentColumn();
  TField* f = c ? c->Field() : nullptr;
  if (!f || !c->CanModifyCell(true)) return;
  bool lookup = f->FieldKind() == fkLookup && !f->KeyFields().empty();
  Variant v;
  Integer active = FDataLink->ActiveRecord();
  // Pointing the link at the row above makes the fields read that record while the dataset stays
  // where it is. The old row must be set again on both paths; otherwise the value would be written
  // into the wrong record.
  FDataLink->SetActiveRecord(active - 1);
  try {
    v = lookup ? f->DataSet()->FieldValues(f->KeyFields()) : f->Value();
  } catch (...) {
    FDataLink->SetActiveRecord(active);
    throw;
  }
  FDataLink->SetActiveRecord(active);
  ClearSelection();
  if (lookup)
    f->DataSet()->SetFieldValues(f->KeyFields(), v);
  else
    f->SetValue(v);
  // The copied value is edited in its cell: a filter being typed is left
  // first, so that the two editors never show together.
  ShowEditor();
  if (TInplaceEdit* ed = InplaceEditor(); ed && ed->IsWindowShown()) ed->SelectAll();
}

void TCustomDBGridEh::SetCellToNull() {
  TColumnEh* c = CurrentColumn();
  TField* f = c ? c->Field() : nullptr;
  // A required field refuses null, so it is left alone before the dataset is even put into edit
  // state.
  if (!f || f->Required() || !c->CanModifyCell(true)) return;
  c->WriteCellValue(String(), Variant::Null(), false);
}

void TCustomDBGridEh::UpdateColumnIme() {
  // The grid's own settings are taken once, before any column has replaced them. Taken on a later
  // call they could be those of the previous column.
  if (!FOwnImeTaken) {
    FOwnImeMode = ImeMode();
    FOwnImeName = ImeName();
    FOwnImeTaken = true;
  }
  // Each call starts from the grid's own settings and then applies what the column assigns. A
  // column that assigns nothing thus gets the grid's mode and not the one of the column left
  // before.
  SetImeMode(FOwnImeMode);
  SetImeName(FOwnImeName);
  if (TColumnEh* c = CurrentColumn()) {
    if (c->ImeModeAssigned()) SetImeMode(c->ImeMode());
    if (c->ImeNameAssigned()) SetImeName(c->ImeName());
  }
  TInplaceEdit* ed = InplaceEditor();
  if (ed) {
    ed->SetImeMode(ImeMode());
    ed->SetImeName(ImeName());
  }
  // The window typed into takes the mode at once.
  HWND focus = FocusedWindow();
  if (HandleAllocated() && focus == Handle())
    ::SetImeMode(focus, ImeMode());
  else if (ed && ed->HandleAllocated() && focus == ed->Handle())
    ::SetImeMode(focus, ed->ImeMode());
}

void TCustomDBGridEh::ApplyColumnIme() { UpdateColumnIme(); }

void TCustomDBGridEh::FocusField(TField* Field) {
  if (!Field) return;
  for (Integer i = 0; i < FColumns->Count(); ++i)
    if (FColumns->Item(i)->Field() == Field) MoveCol(DataToRawColumn(i), 0, false);
}

// ---------------------------------------------------------------------------
// TDBGridInplaceEdit

TDBGridInplaceEdit::TDBGridInplaceEdit(TComponent* AOwner) : TInplaceEdit(AOwner) {
  // A first value for GetEditRect; CreateParams and UpdateEditButtons replace it once the grid's
  // look and the buttons are known.
  FButtonsWidth = GetSystemMetrics(SM_CXVSCROLL);
}

TDBGridInplaceEdit::~TDBGridInplaceEdit() {
  // The column's drop-down grid outlives the editor.
  if (FLookupGrid) {
    // The handler set in SetEditStyle captures this editor, so it must go before the editor does;
    // a later close of the list would otherwise call into freed memory.
    FLookupGrid->OnCloseUp = nullptr;
    FLookupGrid->RemoveFreeNotification(this);
  }
}

TColumnEh* TDBGridInplaceEdit::Column() const {
  TCustomDBGridEh* g = DBGrid();
  return g ? g->CurrentColumn() : nullptr;
}

// A button style set on the column decides alone. With cbsAuto the order is lookup list, pick
// list, calendar, plain text, so a date field with a pick list shows the pick list. Being static,
// it also serves EditButtonsAreaWidth, which needs the style of columns that have no editor.
Byte TDBGridInplaceEdit::ColumnEditStyle(TColumnEh* Column) {
  if (!Column) return esText;
  switch (Column->ButtonStyle()) {
    case cbsEllipsis: return esEllipsis;
    case cbsUpDown: return esUpDown;
    case cbsDropDown: return esDropDown;
    case cbsNone: return esText;
    case cbsAuto: break;
  }
  TField* f = Column->Field();
  if (!f) return esText;
  TCustomDBGridEh* g = Column->Grid();
  if (f->FieldKind() == fkLookup) {
    std::vector<TField*> keys = KeyFieldsOf(f);
    bool designing = g && g->ComponentState().Contains(csDesigning);
    // The list is offered only if the key fields can take the choice. In the designer the fields'
    // state is ignored, so that the button can be seen there.
    if (!keys.empty() && (designing || AllFieldsCanModify(keys)) && !Column->ReadOnlyAssignedTrue() && g &&
        !g->ReadOnly() && g->DataLink()->Active() && !g->DataLink()->ReadOnly())
      return esLookup;
  }
  if (Column->PickList()->Count() > 0 && !Column->ReadOnly()) return esPickList;
  switch (f->DataType()) {
    case ftDate: case ftDateTime: case ftTimeStamp:
      if (!Column->ReadOnly()) return esDate;
      break;
    default: break;
  }
  return esText;
}

void TDBGridInplaceEdit::SetEditStyle(Byte v) {
  // An open list belongs to the old style, so it is closed while FActiveList still points to it.
  if (FListVisible && v != FEditStyle) CloseUp(false);
  FEditStyle = v;
  TColumnEh* c = Column();
  switch (v) {
    case esPickList:
      if (!FPickListBox) {
        FPickListBox = new TPopupListboxEh(this);
        FPickListBox->SetVisible(false);
        FPickListBox->SetCtl3D(true);
        FPickListBox->SetParent(this);
        FPickListBox->OnMouseUp = [this](TObject*, TMouseButton Button, TShiftState, Integer X, Integer Y) {
          // Releasing the left button on the list takes the item; releasing it outside closes the
          // list without a choice.
          if (Button == mbLeft) CloseUp(FPickListBox->ClientRect().Contains(TPoint(X, Y)));
        };
      }
      FActiveList = FPickListBox;
      break;
    case esLookup:
      FLookupGrid = c ? c->GetDropDownGrid() : nullptr;
      if (FLookupGrid) {
        // The grid belongs to the column and may be destroyed first, so the editor asks to be
        // told.
        FLookupGrid->FreeNotification(this);
        FLookupGrid->OnCloseUp = [this](TObject*, bool Accept) {
          // Read before CloseUp, while the list still shows whether its special row was the one
          // chosen.
          FSpecRowChosen = FLookupGrid && FLookupGrid->SpecRow()->Visible() && FLookupGrid->SpecRow()->Selected();
          CloseUp(Accept);
        };
      }
      FActiveList = FLookupGrid;
      break;
    case esDate:
      if (!FCalendar) {
        FCalendar = new TPopupMonthCalendarEh(this);
        FCalendar->SetVisible(false);
        FCalendar->SetParent(this);
      }
      FActiveList = FCalendar;
      break;
    case esDropDown:
      // A drop-down button opens the calculator for a numeric field. Other fields have no list of
      // their own, and the click is left to the handlers.
      FActiveList = c && c->Field() && c->Field()->Is<TNumericField>() ? GetCalculator() : nullptr;
      break;
    default:
      FActiveList = nullptr;
      break;
  }
  Invalidate();
}

void TDBGridInplaceEdit::SetWordWrap(bool v) {
  if (FWordWrap == v) return;
  FWordWrap = v;
  // Windows fixes the single-line or multi-line kind of an edit control when it is created, so the
  // change needs a new window.
  if (HandleAllocated()) RecreateWnd();
}

void TDBGridInplaceEdit::CreateParams(TCreateParams& Params) {
  TInplaceEdit::CreateParams(Params);
  if (FWordWrap) Params.Style = (Params.Style & ~DWORD(ES_AUTOHSCROLL)) | ES_MULTILINE;
  TCustomDBGridEh* g = DBGrid();
  FButtonsWidth = g && g->Flat() ? FlatButtonWidthEh + 1 : GetSystemMetrics(SM_CXVSCROLL);
}

void TDBGridInplaceEdit::LoadCellContents() {
  // While this is set, Change does not clear the key that RawCellEditText has just read. The
  // destructor of done resets it on every way out, including an exception from a handler.
  FLoadingContents = true;
  struct TDone {
    bool& Flag;
    ~TDone() { Flag = false; }
  } done{FLoadingContents};
  TCustomDBGridEh* g = DBGrid();
  TColumnEh* c = Column();
  SetEditStyle(ColumnEditStyle(c));
  if (c) SetFont(c->Font());
  bool canModify = c && c->CanModifyCell(false);
  // The cell parameters as the handlers see them for the editor: colours
  // and a read-only state of their own.
  // The events run once here, on the text as the field gives it.
  TColCellParamsEh params;
  String text = g->RawCellEditText(g->Col());
  if (c) {
    c->FillCellParams(&params);
    params.Font = Font();
    params.State = TGridDrawState{gdFocused};
    params.Text = text;
    params.ReadOnly = !canModify;
    if (g->OnGetCellParams) g->OnGetCellParams(g, c, params.Font, params.Background, params.State);
    c->DoGetCellParams(true, &params);
    SetColor(params.Background);
  }
  FImageIndex = c ? params.ImageIndex : -1;
  // True only when a handler turned the read-only state around. If the column cannot be modified,
  // ReadOnly goes in as true; a handler that sets it to false makes the two sides differ, and the
  // editor becomes writable although the column is not. EditorCanModify and EditorAcceptsKey
  // follow this flag.
  FReadOnlyByParams = c && params.ReadOnly != !canModify;
  SetReadOnly(FReadOnlyByParams ? params.ReadOnly : !canModify);
  SetWordWrap(c && c->WordWrap() && g->WordWrapAllowed());
  // The old cell's text goes before the mask changes, so that it does not meet the new cell's
  // mask.
  SetText("");
  SetEditMask(g->GetCellEditMask(g->Col(), g->Row()));
  if (c) text = params.Text;
  g->SetEditText(text);
  SetText(text);
  SetMaxLength(g->GetEditorMaxLength());
}

void TDBGridInplaceEdit::UpdateEditButtons() {
  TColumnEh* c = Column();
  TCustomDBGridEh* g = DBGrid();
  TEditButtonsEh* extra = c ? c->EditButtons() : nullptr;
  // Slot 0 is the button of the edit style and slots 1 and up are the column's extra buttons. Slot
  // 0 exists even when the style needs no button; it is then hidden.
  size_t wanted = size_t(extra ? extra->Count() : 0) + 1;
  while (FButtonControls.size() > wanted) {
    TEditButtonControlLineRecEh r = FButtonControls.back();
    FButtonControls.pop_back();
    // The controls are deleted here because the number of extra buttons differs between columns
    // and one editor serves them all.
    delete r.EditButtonControl;
    delete r.ButtonLine;
  }
  while (FButtonControls.size() < wanted) {
    TEditButtonControlLineRecEh r;
    r.EditButtonControl = CreateEditButtonControl();
    r.ButtonLine = new TShape(this);
    r.ButtonLine->SetParent(this);
    r.ButtonLine->SetVisible(false);
    FButtonControls.push_back(r);
  }
  bool flat = g && g->Flat();
  Integer defWidth = flat ? FlatButtonWidthEh : GetSystemMetrics(SM_CXVSCROLL);
  Integer clientH = HandleAllocated() ? ClientHeight() : Height();
  // What the first loop finds out about each button. Positions are given in a second loop, since
  // the common height depends on all visible buttons.
  struct TSpec {
    bool Visible;
    Integer Width;
  };
  std::vector<TSpec> specs(wanted);
  // Indexed by FEditStyle, so the entries must stay in the order of the es constants.
  static const TEditButtonStyleEh defaultStyles[] = {ebsDropDownEh, ebsEllipsisEh, ebsDropDownEh, ebsDropDownEh,
                                                     ebsDropDownEh, ebsUpDownEh,   ebsDropDownEh};
  for (size_t i = 0; i < wanted; ++i) {
    TEditButtonControlEh* b = FButtonControls[i].EditButtonControl;
    bool visible;
    Integer w;
    if (i == 0) {
      visible = FEditStyle != esText;
      b->SetStyle(defaultStyles[FEditStyle]);
      b->SetHint(String());
      w = visible ? defWidth : 0;
    } else {
      TEditButtonEh* eb = extra->Items(Integer(i) - 1);
      visible = eb->Visible();
      b->SetEnabled(eb->Enabled());
      b->SetStyle(eb->Style());
      b->SetGlyph(eb->Glyph());
      b->SetNumGlyphs(TNumGlyphs(eb->NumGlyphs()));
      b->SetHint(eb->Hint());
      w = visible ? (eb->Width() > 0 ? eb->Width() : defWidth) : 0;
    }
    b->SetFlat(flat);
    // The tag is the slot number. The mouse handlers use it to tell the style's button, 0, from
    // extra button Tag - 1.
    b->SetTag(Integer(i));
    b->OnButtonDown = [this, b](TObject*, bool top, bool& repeat, bool& handled) {
      EditButtonDown(b, top, repeat, handled);
    };
    b->OnClick = [this, b](TObject*) { EditButtonClick(b); };
    b->OnMouseMove = [this, b](TObject*, TShiftState Shift, Integer X, Integer Y) { EditButtonMouseMove(b, Shift, X, Y); };
    b->OnMouseUp = [this, b](TObject*, TMouseButton Button, TShiftState Shift, Integer X, Integer Y) {
      EditButtonMouseUp(b, Button, Shift, X, Y);
    };
    specs[i] = {visible, w};
  }
  // One height for every button: the standard one unless the cell is too
  // low for it.
  Integer height = clientH;
  for (const TSpec& sp : specs)
    if (sp.Visible) {
      // A button keeps the standard height only if one and a half times its width is less than the
      // cell height; otherwise it fills the cell. For width 17 the limit is 26 pixels, so a cell
      // 30 high gets the standard height and one 20 high is filled.
      Integer h = Integer(sp.Width * 1.5 + 0.5) < clientH ? DefaultEditButtonHeightEh(sp.Width, flat) : clientH;
      height = std::min(height, h);
    }
  Integer x = HandleAllocated() ? ClientWidth() : Width();
  Integer right = x;
  // Placed from the right edge leftwards, last slot first, so the style's button ends up next to
  // the text. In a client width of 100 without flat look, an extra button of 20 starts at 80, the
  // style's button of 17 at 63, and FButtonsWidth becomes 37.
  for (size_t k = wanted; k-- > 0;) {
    TEditButtonControlEh* b = FButtonControls[k].EditButtonControl;
    TShape* line = FButtonControls[k].ButtonLine;
    const TSpec& sp = specs[k];
    b->SetVisible(sp.Visible);
    if (!sp.Visible) {
      line->SetVisible(false);
      continue;
    }
    x -= sp.Width;
    b->SetBounds(x, 0, sp.Width, height);
    b->SetEnabled(k == 0 || extra->Items(Integer(k) - 1)->Enabled());
    b->SetActive(true);
    line->Pen()->SetColor(clBtnFace);
    line->SetVisible(flat);
    if (flat) {
      x -= 1;
      line->SetBounds(x, 0, 1, height);
    }
  }
  FButtonsWidth = right - x;
}

TEditButtonControlEh* TDBGridInplaceEdit::CreateEditButtonControl() {
  auto* b = new TEditButtonControlEh(this);
  b->SetControlStyle(b->ControlStyle() + csReplicatable);
  b->SetParent(this);
  b->SetBounds(0, 0, 10, 17);
  b->SetVisible(true);
  // A glyph button paints its whole face, not over the text behind it.
  b->SetTransparent(false);
  return b;
}

// The part of the editor left for text. ApplyTextMargins, the painting, the mouse filter and the
// cursor all use it, so they agree on where the text is. With Width 100 and Height 18, not flat,
// it starts as (2, 2, 98, 18); buttons of 17 move the right side to 81, and a 16 pixel image moves
// the left side to 23.
TRect TDBGridInplaceEdit::GetEditRect() {
  TCustomDBGridEh* g = DBGrid();
  TRect r = g && g->Flat() ? TRect(2, 1, Width() - 2, Height() - 1) : TRect(2, 2, Width() - 2, Height());
  HDC dc = GetDC(nullptr);
  HFONT old = HFONT(SelectObject(dc, Font()->Handle()));
  TEXTMETRICW tm{};
  GetTextMetricsW(dc, &tm);
  SelectObject(dc, old);
  ReleaseDC(nullptr, dc);
  // A row just too low for the font gets one more pixel, if the window has it, so the lowest part
  // of the letters is not cut.
  if (r.Height() < tm.tmHeight && r.Bottom < Height()) ++r.Bottom;
  if (FButtonsWidth > 0) r.Right -= FButtonsWidth;
  TColumnEh* c = Column();
  if (c && c->ImageList() && c->ShowImageAndText()) r.Left += c->ImageList()->Width() + 5;
  if (g && g->IsTreeColumn(g->SelectedIndex())) r.Left += g->TreeAreaWidth() + 1;
  return r;
}

// Keeps the image in step with typing: with a pick list the text in the window decides and not the
// stored value. The editor is redrawn only if the index changed.
void TDBGridInplaceEdit::UpdateImageIndex() {
  TColumnEh* c = Column();
  if (!c || !c->ImageList()) return;
  Integer index = -1;
  if (c->PickList()->Count() > 0) {
    index = c->PickList()->IndexOf(HandleAllocated() ? Text() : String());
  } else if (TField* f = c->Field()) {
    switch (f->DataType()) {
      case ftSmallint: case ftInteger: case ftWord: case ftFloat: case ftCurrency: case ftBCD: case ftFMTBcd: {
        if (f->IsNull() || f->StoredInvalidValue()) break;   // (no number: no image)
        double v = f->AsFloat();
        if (v >= -2147483648.0 && v <= 2147483647.0) index = Integer(f->AsInteger());
        break;
      }
      default: break;
    }
  }
  if (index == -1) index = c->NotInKeyListIndex();
  if (index == FImageIndex) return;
  FImageIndex = index;
  Invalidate();
}

void TDBGridInplaceEdit::PaintWindow(HDC DC) {
  TCustomDBGridEh* g = DBGrid();
  TColumnEh* c = Column();
  if (!g || !c) {
    TInplaceEdit::PaintWindow(DC);
    return;
  }
  // In this order: the tree lines of the current row, the required-value
  // mark, the edit control's own painting, the value's image. The edit
  // control fills its whole client area, so what is drawn before it is
  // kept out of its painting.
  Integer indent = 0;
  bool marked = false;
  {
    TCanvas canvas;
    canvas.SetHandle(DC);
    if (g->IsTreeColumn(g->SelectedIndex())) {
      canvas.Brush()->SetColor(Color());
      indent = g->DrawTreeArea(&canvas, TRect(0, 0, ClientWidth(), ClientHeight()), false);
    }
    FRequiredMarkDrawn = false;
    DrawRequiredState(&canvas);
    marked = FRequiredMarkDrawn;
    // The device context belongs to the caller, so the canvas lets go of it before it is
    // destroyed.
    canvas.SetHandle(nullptr);
  }
  // The edit control also leaves its text clipping on the device context.
  int saved = SaveDC(DC);
  if (indent > 0) ExcludeClipRect(DC, 0, 0, indent, ClientHeight());
  if (marked) {
    TRect r = GetEditRect();
    // This must be the same strip that DrawRequiredState draws on: the last pixel row, from Left +
    // 2 to Right - 3. Otherwise the edit control would paint over part of the mark.
    ExcludeClipRect(DC, r.Left + 2, ClientHeight() - 1, r.Right - 3, ClientHeight());
  }
  TInplaceEdit::PaintWindow(DC);
  // Lifts the exclusions again; the image is drawn beside the text and would otherwise be clipped.
  RestoreDC(DC, saved);
  TCustomImageList* images = c->ImageList();
  if (images && c->ShowImageAndText() && FImageIndex >= 0 && IsWindowVisible(Handle())) {
    TCanvas canvas;
    canvas.SetHandle(DC);
    TRect r(indent + 2, 0, indent + 2 + images->Width(), ClientHeight());
    // The strip between the image and the text keeps the editor's colour.
    canvas.Brush()->SetColor(Color());
    canvas.FillRect(TRect(indent, 0, std::min(ClientWidth(), r.Right + 5), ClientHeight()));
    TCustomDBGridEh::DrawImageEh(images, &canvas, taCenter, 0, FImageIndex, r);
    canvas.SetHandle(nullptr);
  }
}

void TDBGridInplaceEdit::ApplyTextMargins() {
  if (!HandleAllocated()) return;
  RemoveQueuedMessage(Handle(), WM_USER + 102);
  // This comes first because it sets FButtonsWidth, which GetEditRect takes off the right side.
  UpdateEditButtons();
  TRect r = GetEditRect();
  RECT wr{r.Left, r.Top, r.Right, r.Bottom};
  SendMessageW(Handle(), EM_SETRECTNP, 0, reinterpret_cast<LPARAM>(&wr));
  SendMessageW(Handle(), EM_SCROLLCARET, 0, 0);
  // Text typed through the input method is composed where the text starts.
  SetImeCompositionWindow(Handle(), Font(), r.Left, r.Top);
}

void TDBGridInplaceEdit::ButtonDown(bool TopButton) {
  // The drop-down windows of the styles open here; the up-down style steps.
  if (FEditStyle == esUpDown) {
    StepValue(!TopButton);
    return;
  }
  if (!FListVisible) {
    DropDown();
    // Tells EditButtonClick that the press now under way opened the list, so that its own release
    // does not close it again.
    FButtonPressedForList = true;
  }
}

void TDBGridInplaceEdit::EditButtonDown(TObject* Sender, bool TopButton, bool& AutoRepeat, bool& Handled) {
  if (HandleAllocated() && FocusedWindow() != Handle()) ::SetFocus(Handle());
  Handled = false;
  auto* b = static_cast<TEditButtonControlEh*>(Sender);
  TColumnEh* c = Column();
  if (b->Tag() == 0) {
    if (c && c->OnEditButtonDown) c->OnEditButtonDown(c, TopButton, AutoRepeat, Handled);
    // A handler that sets Handled replaces the built-in action, so the list does not open and no
    // step is made.
    if (!Handled) ButtonDown(TopButton);
  } else if (c && b->Tag() - 1 < c->EditButtons()->Count()) {
    TEditButtonEh* eb = c->EditButtons()->Items(b->Tag() - 1);
    if (eb->OnDown) eb->OnDown(eb, TopButton, AutoRepeat, Handled);
    if (!Handled && eb->DropdownMenu()) DropDownButtonMenuEh(b, eb->DropdownMenu());
  }
}

void TDBGridInplaceEdit::EditButtonMouseMove(TObject* Sender, TShiftState Shift, Integer X, Integer Y) {
  auto* b = static_cast<TEditButtonControlEh*>(Sender);
  // Lets the user press the button, drag onto the open list and choose in one movement. This
  // applies to the style's button, and only while it holds the mouse.
  if (b->Tag() != 0 || !FListVisible || !FActiveList || !FActiveList->HandleAllocated() || !b->MouseCapture()) return;
  TPoint p = FActiveList->ScreenToClient(b->ClientToScreen(TPoint(X, Y)));
  // In the lookup grid only the data rows take over the drag, not its other parts.
  TRect area = FActiveList == FLookupGrid ? FLookupGrid->GetDataRowsRect() : FActiveList->ClientRect();
  if (!area.Contains(p)) return;
  // The button lets the mouse go (released away from it: no click), and
  // the list takes the press from here on.
  b->Perform(WM_LBUTTONUP, 0, LPARAM(Word(int16_t(X))) | (LPARAM(Word(int16_t(Y))) << 16));
  b->SetMouseCapture(false);
  SendMessageW(FActiveList->Handle(), WM_LBUTTONDOWN, MK_LBUTTON,
               LPARAM(Word(int16_t(p.X))) | (LPARAM(Word(int16_t(p.Y))) << 16));
}

void TDBGridInplaceEdit::EditButtonMouseUp(TObject* Sender, TMouseButton, TShiftState, Integer X, Integer Y) {
  auto* b = static_cast<TEditButtonControlEh*>(Sender);
  // Released outside, the button gives no click that would reset the flag. Left set, it would keep
  // the next click from closing the list.
  if (!b->ClientRect().Contains(TPoint(X, Y))) FButtonPressedForList = false;
}

void TDBGridInplaceEdit::EditButtonClick(TObject* Sender) {
  auto* b = static_cast<TEditButtonControlEh*>(Sender);
  TCustomDBGridEh* g = DBGrid();
  TColumnEh* c = Column();
  bool handled = false;
  if (b->Tag() == 0) {
    if ((FEditStyle == esEllipsis || FEditStyle == esDropDown) && g && g->OnEditButtonClick)
      g->OnEditButtonClick(g);
    if (c && c->OnEditButtonClick) c->OnEditButtonClick(c, handled);
  } else if (c && b->Tag() - 1 < c->EditButtons()->Count()) {
    c->EditButtons()->Items(b->Tag() - 1)->Click(c->EditButtons()->Items(b->Tag() - 1), handled);
  }
  // A second click on the button closes the list it opened.
  if (!handled && FListVisible && !FButtonPressedForList && b->Tag() == 0) CloseUp(false);
  FButtonPressedForList = false;
}

// Takes the keys that mean something special in a cell before the edit control sees them. The
// order matters, as the first match wins; a key that has been used is set to 0 so that nobody
// handles it again.
void TDBGridInplaceEdit::KeyDown(Word& Key, TShiftState Shift) {
  TCustomDBGridEh* g = DBGrid();
  TColumnEh* c = Column();
  if (!g || !c) {
    TInplaceEdit::KeyDown(Key, Shift);
    return;
  }
  TShiftState mods = Shift * TShiftState{ssShift, ssCtrl, ssAlt};
  bool noMods = mods == TShiftState{};
  TColumnCellKindEh kind = c->GetCellKind();
  bool listColumn = kind == cckLookup || kind == cckKeyPickList;
  auto dropPendingChar = [&] {
    // The character of the key may already be waiting in the message queue. Setting Key to 0 does
    // not stop it, so it is removed.
    if (HandleAllocated()) RemoveQueuedMessage(Handle(), WM_CHAR);
  };
  if ((FEditStyle == esEllipsis || FEditStyle == esDropDown) && Key == VK_RETURN && mods == TShiftState{ssCtrl}) {
    dropPendingChar();
    if (g->OnEditButtonClick) g->OnEditButtonClick(g);
    Key = 0;
    return;
  }
  if (Key == VK_DELETE && noMods && listColumn && c->CanModifyCell(false)) {
    // The selection in whole characters (the edit counts UTF-16 units).
    Integer start = 0, end = 0;
    CharSelection(start, end);
    std::u32string chars = WindowChars();
    // An empty cell also counts as wholly selected, since start, end and length are all 0.
    bool all = start == 0 && end == Integer(chars.size());
    if (all) {
      // The whole text goes: the cell's key is cleared, and an open list
      // shows no choice any more.
      if (c->CanModifyCell(true)) {
        if (FEditStyle == esLookup && AllFieldsCanModify(KeyFieldsOf(c->Field()))) {
          g->SetEditKeyValue(Variant::Null());
          g->SetEditText(String());
          SetText("");
          if (FLookupGrid) FLookupGrid->SetKeyValue(Variant::Null());
        } else if (FEditStyle == esPickList && kind == cckKeyPickList) {
          SetText("");
          g->SetEditText(String());
          if (FPickListBox) FPickListBox->SetItemIndex(-1);
        }
      }
    } else if (c->OnNotInList) {
      chars.erase(size_t(start), size_t(end - start));
      if (c->CanModifyCell(true)) {
        SetWindowChars(chars, start, true);
        UpdateGridEditValue();
      }
    }
    Key = 0;
    return;
  }
  if (Key == VK_BACK && listColumn) {
    if (c->OnNotInList) {
      if (c->CanModifyCell(true)) {
        Integer start = 0, end = 0;
        CharSelection(start, end);
        std::u32string chars = WindowChars();
        // The selection goes, and the character before it as well. A selected tail is often a
        // completion: with "Lon" typed and "don" added as selection, start is 3 and end 6, so
        // "Lon" is left first and then "Lo", with the caret at 2. Removing only the tail would let
        // it be completed again.
        chars.erase(size_t(start), size_t(end - start));
        if (start > 0) chars.erase(size_t(start - 1), 1);
        SetWindowChars(chars, std::max(0, start - 1), true);
        UpdateGridEditValue();
      }
      Key = 0;
      return;
    }
    // Without such a handler Backspace only moves the caret left, and the text stays an entry of
    // the list.
    Key = VK_LEFT;
  }
  if (FWordWrap && (Key == VK_UP || Key == VK_DOWN) && noMods) {
    Integer line = Integer(SendMessageW(Handle(), EM_LINEFROMCHAR, WPARAM(-1), 0));
    Integer lines = Integer(SendMessageW(Handle(), EM_GETLINECOUNT, 0, 0));
    Integer start = 0, end = 0;
    CharSelection(start, end);
    bool all = start == 0 && end == Integer(WindowChars().size());
    bool leave = g->Options().Contains(dgAlwaysShowEditor) &&
                 ((Key == VK_UP && line == 0) || (Key == VK_DOWN && line >= lines - 1) || all);
    if (!leave) return;   // the edit control moves the caret between lines
  }
  // Enter in an open list of recent texts takes the text; the cell stays.
  bool recentOpen = FMRUListBox && c->MRUList()->DroppedDown();
  if (Key == VK_RETURN && noMods && !recentOpen && g->OptionsEh().Contains(dghEnterAsTab)) {
    // The grid gets Enter with its original code and performs the move; the key is cleared
    // afterwards for the editor.
    g->KeyDown(Key, Shift);
    Key = 0;
    return;
  }
  TShortCut sc = ShortCut(Key, Shift);
  if (sc == CopyPriorValueShortCut) {
    g->KeyDown(Key, Shift);
    Key = 0;
    return;
  }
  if (sc == IncSearchStartShortCut && g->OptionsEh().Contains(dghIncSearch)) {
    // A second start key while searching opens the find dialog, with the
    // editor's selected text to find.
    if (g->IncSearching() && g->OptionsEh().Contains(dghDialogFind) && IncSearchStartShortCut == FindDialogShortCut) {
      g->StopIncSearch();
      g->ExecuteFindDialog(SelText(), g->FindDialogFlag());
    } else {
      g->KeyDown(Key, Shift);
    }
    Key = 0;
    return;
  }
  // Reached with the shared default key only when incremental search is switched off, since the
  // branch above takes it otherwise.
  if (sc == FindDialogShortCut && g->OptionsEh().Contains(dghDialogFind)) {
    g->ExecuteFindDialog(SelText(), g->FindDialogFlag());
    Key = 0;
    return;
  }
  // The drop-down's special row chosen by its shortcut (Alt+Del unless set).
  if (TSpecRowEh* spec = c->DropDownSpecRow();
      FEditStyle == esLookup && spec && spec->Visible() && spec->ShortCut() != 0 && spec->ShortCut() == sc) {
    if (c->CanModifyCell(false) && c->CanModifyCell(true)) {
      String text = spec->CellTextAt(0);
      SetText(text);
      g->SetEditText(text);
      // This must follow SetText: that runs Change, which sets the key of a lookup cell to null.
      g->SetEditKeyValue(spec->Value());
      if (FLookupGrid) FLookupGrid->SetKeyValue(spec->Value());
      SelectAll();
    }
    Key = 0;
    return;
  }
  // An extra button's shortcut plays a press and a click. Button i sits in slot i + 1; if the
  // controls have not been built that far, the button's events are called directly.
  for (Integer i = 0; i < c->EditButtons()->Count(); ++i) {
    TEditButtonEh* eb = c->EditButtons()->Items(i);
    if (eb->ShortCut() == 0 || eb->ShortCut() != sc) continue;
    bool repeat = false, handled = false;
    if (size_t(i + 1) < FButtonControls.size()) {
      EditButtonDown(FButtonControls[size_t(i + 1)].EditButtonControl, false, repeat, handled);
      EditButtonClick(FButtonControls[size_t(i + 1)].EditButtonControl);
    } else {
      if (eb->OnDown) eb->OnDown(eb, false, repeat, handled);
      eb->Click(eb, handled);
    }
    Key = 0;
    return;
  }
  TInplaceEdit::KeyDown(Key, Shift);
}

void TDBGridInplaceEdit::KeyPress(char32_t& Key) {
  // Typed text completes against the lookup dataset or the pick list,
  // which may use the character up.
  if (Key != 0) {
    String typed = Utf8Encode(Key);
    ProcessTypedText(typed);
    if (typed.empty()) {
      Key = 0;
      return;
    }
  }
  // Ctrl+Enter gives a line feed: a line break only where lines are edited.
  if (Key == 10 && !FWordWrap) {
    Key = 0;
    return;
  }
  // In list columns Backspace was handled as a key (a caret move or the
  // deletion of a whole list text); its character deletes nothing more.
  if (Key == 8)
    if (TColumnEh* c = Column(); c && (c->GetCellKind() == cckLookup || c->GetCellKind() == cckKeyPickList)) {
      Key = 0;
      return;
    }
  TInplaceEdit::KeyPress(Key);
}

// Once this window has captured the mouse, messages pass wherever the pointer is, so a selection
// begun in the text can be dragged over the margins and ended there.
void TDBGridInplaceEdit::DefaultHandler(TMessage& Message) {
  // Presses on the margins, the tree indent and the buttons do not reach
  // the edit control (the caret stays); MouseDown still sees them.
  if (Message.Msg >= WM_LBUTTONDOWN && Message.Msg <= WM_MBUTTONDBLCLK && HandleAllocated() &&
      GetCapture() != Handle() && !GetEditRect().Contains(TPoint(Message.XPos(), Message.YPos())))
    return;
  TInplaceEdit::DefaultHandler(Message);
}

void TDBGridInplaceEdit::MouseDown(TMouseButton Button, TShiftState Shift, Integer X, Integer Y) {
  // In the tree column a press on the node's box (the last 18 pixels of
  // the indent) opens or closes the current node.
  if (TCustomDBGridEh* g = DBGrid(); g && g->IsTreeColumn(g->SelectedIndex())) {
    Integer indent = g->TreeAreaWidth();
    // In a right-to-left grid the tree lies on the right, so the position is counted from that
    // edge: in a client width of 100, X = 99 becomes 0.
    Integer x = g->UseRightToLeftAlignment() ? ClientWidth() - 1 - X : X;
    if (indent > 0 && x >= indent - TreeLevelWidthEh && x < indent) g->ToggleCurrentNode(0);
  }
  TInplaceEdit::MouseDown(Button, Shift, X, Y);
  TColumnEh* c = Column();
  // A double click moves to the next value, and with Shift to the previous one, in the same way as
  // StepCellValue does for lists and numbers.
  if (c && c->DblClickNextVal() && Shift.Contains(ssDouble)) c->StepCellValue(Shift.Contains(ssShift) ? -1 : 1);
}

bool TDBGridInplaceEdit::DoMouseWheel(TShiftState Shift, Integer WheelDelta, TPoint MousePos) {
  // While a drop-down is open the wheel is the list's; the grid's record
  // stays where it is.
  if (FListVisible) return TControl::DoMouseWheel(Shift, WheelDelta, MousePos);
  return TInplaceEdit::DoMouseWheel(Shift, WheelDelta, MousePos);
}

// Hands one wheel notch to the open drop-down (it scrolls its list) and
// consumes it whatever the list does with it. A notch the list passes back
// up to its parents ends here.
bool TDBGridInplaceEdit::WheelToList(TShiftState Shift, Integer Delta, TPoint MousePos) {
  TWinControl* list = FActiveList;
  if (FInListWheel || !list || !list->HandleAllocated() || !IsWindowVisible(list->Handle())) return true;
  WORD keys = 0;
  if (Shift.Contains(ssShift)) keys |= MK_SHIFT;
  if (Shift.Contains(ssCtrl)) keys |= MK_CONTROL;
  WPARAM wp = WPARAM(keys) | (WPARAM(Word(int16_t(Delta))) << 16);
  LPARAM lp = LPARAM(Word(int16_t(MousePos.X))) | (LPARAM(Word(int16_t(MousePos.Y))) << 16);
  // Stops the loop that would arise when the list passes the notch up to its parent, this editor,
  // which would send it back to the list.
  FInListWheel = true;
  try {
    list->Perform(CM_MOUSEWHEEL, wp, lp);
  } catch (...) {
    FInListWheel = false;
    throw;
  }
  FInListWheel = false;
  return true;
}

bool TDBGridInplaceEdit::DoMouseWheelDown(TShiftState Shift, TPoint MousePos) {
  if (FListVisible) return WheelToList(Shift, -WHEEL_DELTA, MousePos);
  return TInplaceEdit::DoMouseWheelDown(Shift, MousePos);
}

bool TDBGridInplaceEdit::DoMouseWheelUp(TShiftState Shift, TPoint MousePos) {
  if (FListVisible) return WheelToList(Shift, WHEEL_DELTA, MousePos);
  return TInplaceEdit::DoMouseWheelUp(Shift, MousePos);
}

// The null key set here is what makes UpdateData look the typed text up. LoadCellContents and code
// that sets text and key together have to keep it from staying null: the first by its flag, the
// others by setting the key after the text.
void TDBGridInplaceEdit::Change() {
  FTextChanged = true;
  UpdateImageIndex();
  // Text typed into a lookup cell no longer stands for the key it had.
  if (!FLoadingContents)
    if (TColumnEh* c = Column(); c && c->GetCellKind() == cckLookup) DBGrid()->SetEditKeyValue(Variant::Null());
  TInplaceEdit::Change();
}

bool TDBGridInplaceEdit::RequiredStateDrawn() {
  TCustomDBGridEh* g = DBGrid();
  TColumnEh* c = Column();
  if (!g || !c) return false;
  TDataSet* ds = g->DataLink()->DataSet();
  TField* f = c->Field();
  bool draw = c->HighlightRequired() && g->DataLink()->Active() && ds &&
              (ds->State() == dsEdit || ds->State() == dsInsert) && f && f->Required() && f->IsNull();
  // The handler is asked even when the rule above says no, so it can add the mark as well as
  // remove it. It gets the text in the window, which may not be stored yet.
  if (c->OnCheckDrawRequiredState) c->OnCheckDrawRequiredState(c, HandleAllocated() ? Text() : String(), draw);
  return draw;
}

void TDBGridInplaceEdit::DrawRequiredState(TCanvas* ACanvas) {
  if (!RequiredStateDrawn()) return;
  // Tells PaintWindow to keep the mark's strip out of the edit control's painting.
  FRequiredMarkDrawn = true;
  TRect r = GetEditRect();
  TPen saved;
  saved.Assign(ACanvas->Pen());
  ACanvas->Pen()->SetColor(TColor(255));
  ACanvas->Pen()->SetStyle(psDot);
  ACanvas->Pen()->SetWidth(1);
  Integer y = ClientHeight() - 1;
  ACanvas->MoveTo(r.Left + 2, y);
  ACanvas->LineTo(r.Right - 3, y);
  ACanvas->Pen()->Assign(&saved);
}

void TDBGridInplaceEdit::Dispatch(TMessage& Message) {
  switch (Message.Msg) {
    case WM_PAINT: {
      // Painted through PaintWindow, which adds what the edit control does
      // not draw itself.
      SetControlState(ControlState() + csCustomPaint);
      try {
        TInplaceEdit::Dispatch(Message);
      } catch (...) {
        SetControlState(ControlState() - csCustomPaint);
        throw;
      }
      SetControlState(ControlState() - csCustomPaint);
      return;
    }
    case WM_SETCURSOR: {
      POINT p;
      GetCursorPos(&p);
      ::ScreenToClient(Handle(), &p);
      TRect r = GetEditRect();
      if (!r.Contains(TPoint(p.x, p.y)) && Screen) {
        ::SetCursor(Screen->Cursors(crArrow));
        // A result of 1 says the cursor is set. Over the buttons, the image and the tree lines it
        // is thus the arrow and not the text cursor.
        Message.Result = 1;
        return;
      }
      break;
    }
    case WM_SETFOCUS:
      if (TCustomDBGridEh* g = DBGrid()) {
        g->InvalidateCell(g->Col(), g->Row());
        g->FocusMoving(Handle());
        // The input method of the column's text.
        g->UpdateColumnIme();
      }
      break;
    case WM_KILLFOCUS: {
      // The column's input method stays with the column: the window goes
      // back to the defaults, and the keyboard to the default layout when
      // the focus leaves the grid.
      HWND to = reinterpret_cast<HWND>(Message.WParam);
      TCustomDBGridEh* g = DBGrid();
      ResetControlIme(this);
      // The base class handles the message between the two steps, so the grid hears of the focus
      // only after the editor has lost it. The return below keeps it from being handled a second
      // time.
      TInplaceEdit::Dispatch(Message);
      // When the focus goes to the grid's own window the keyboard layout stays, as the user is
      // still in the same column.
      if (!g || !g->HandleAllocated() || to != g->Handle()) ActivateDefaultKeyboardLayout();
      if (g) {
        g->InvalidateCell(g->Col(), g->Row());
        g->FocusMoving(to);
      }
      return;
    }
  }
  TInplaceEdit::Dispatch(Message);
}
