/*
 * Binds edit, label, memo, combo box, check box and image controls to a dataset field. Each
 * control owns a field link whose events call back into it: DataChange copies the field to the
 * screen, EditingChange follows the edit state, and UpdateData copies the screen back to the
 * field. A user's change first asks the link to put the record in edit and then marks the link
 * modified; leaving the control makes the link write the value. Flags such as FSettingText,
 * FClicksDisabled and FLoading separate changes made by the code from those made by the user.
 */
#include "DBCtrls.h"
#include <algorithm>
#include <cstdio>
#include <type_traits>
#include "Clipbrd.h"
#include "Forms.h"
#include "MemoWindow.h"
#include "Streams.h"
#include "VclUtils.h"

TOVANI_IMPLEMENT_CLASS(TControlFieldLink, TFieldDataLink)

namespace {
// Connects a control's handlers to its field link: DataChange also runs
// when the link becomes active or inactive; EditingChange and UpdateData
// may be empty.
template <class C>
void Connect(TFieldDataLink* Link, C* Control, void (C::*DataChange)(TObject*),
             std::type_identity_t<void (C::*)(TObject*)> EditingChange = nullptr,
             std::type_identity_t<void (C::*)(TObject*)> UpdateData = nullptr) {
  // A null method becomes an empty event rather than a lambda that would call through a null
  // pointer. The lambda holds the bare control pointer, which is why each destructor has to call
  // Disconnect.
  auto handler = [Control](void (C::*Method)(TObject*)) -> TNotifyEvent {
    if (!Method) return nullptr;
    return [Control, Method](TObject* Sender) { (Control->*Method)(Sender); };
  };
  Link->OnDataChange = handler(DataChange);
  Link->OnActiveChange = handler(DataChange);
  Link->OnEditingChange = handler(EditingChange);
  Link->OnUpdateData = handler(UpdateData);
}

// From the control's destructor: no handler of the dying control runs any
// more, and the link leaves its data source.
void Disconnect(TFieldDataLink* Link) {
  // The handlers are emptied before the source is released, so a notice raised by the release
  // finds nothing to call.
  Link->OnDataChange = nullptr;
  Link->OnActiveChange = nullptr;
  Link->OnEditingChange = nullptr;
  Link->OnUpdateData = nullptr;
  Link->SetDataSource(nullptr);
}
}  // namespace
TOVANI_IMPLEMENT_CLASS_FACTORY(TDBEdit, TCustomEdit)
TOVANI_IMPLEMENT_CLASS_FACTORY(TDBText, TCustomLabel)
TOVANI_IMPLEMENT_CLASS_FACTORY(TDBMemo, TCustomMemo)
TOVANI_IMPLEMENT_CLASS_FACTORY(TDBComboBox, TCustomComboBox)
TOVANI_IMPLEMENT_CLASS_FACTORY(TDBCheckBox, TCustomCheckBox)
TOVANI_IMPLEMENT_CLASS_FACTORY(TDBImage, TCustomControl)

#define PUBLISH_BINDING(Cls)                                            \
  Property("DataField", &Cls::DataField, &Cls::SetDataField);          \
  Property("DataSource", &Cls::DataSource, &Cls::SetDataSource);       \
  Property("ReadOnly", &Cls::ReadOnly, &Cls::SetReadOnly).Default(false)

TOVANI_PUBLISHED(TDBEdit) { PUBLISH_BINDING(TDBEdit); }
TOVANI_PUBLISHED(TDBMemo) { PUBLISH_BINDING(TDBMemo); }
TOVANI_PUBLISHED(TDBComboBox) { PUBLISH_BINDING(TDBComboBox); }
TOVANI_PUBLISHED(TDBCheckBox) {
  PUBLISH_BINDING(TDBCheckBox);
  Property("ValueChecked", &TDBCheckBox::ValueChecked, &TDBCheckBox::SetValueChecked);
  Property("ValueUnchecked", &TDBCheckBox::ValueUnchecked, &TDBCheckBox::SetValueUnchecked);
}
// A label displays the field and never writes it, so there is no ReadOnly to publish.
TOVANI_PUBLISHED(TDBText) {
  Property("DataField", &TDBText::DataField, &TDBText::SetDataField);
  Property("DataSource", &TDBText::DataSource, &TDBText::SetDataSource);
}
TOVANI_PUBLISHED(TDBImage) {
  PUBLISH_BINDING(TDBImage);
  Property("BorderStyle", &TDBImage::BorderStyle, &TDBImage::SetBorderStyle).Default(bsSingle);
  Property("Center", &TDBImage::Center, &TDBImage::SetCenter).Default(true);
  Property("Proportional", &TDBImage::Proportional, &TDBImage::SetProportional).Default(false);
  Property("Stretch", &TDBImage::Stretch, &TDBImage::SetStretch).Default(false);
}
#undef PUBLISH_BINDING

TControlFieldLink::TControlFieldLink(TWinControl* AControl) : FWinControl(AControl) {
  SetControl(AControl);
  SetVisualControl(true);
}

// The request is taken only when it names this link's field and the control can take focus. The
// caller's pointer is cleared before SetFocus, so another link offered the same request finds it
// null and leaves the focus alone.
void TControlFieldLink::FocusControl(TField** field) {
  if (field && *field && *field == Field() && FWinControl && FWinControl->CanFocus()) {
    *field = nullptr;
    FWinControl->SetFocus();
  }
}

// The link's data source is the action's target. The windowed controls come here only after their
// base class has declined the action, and a false result lets the search for a handler go on.
bool DataLinkExecuteAction(TDataLink* Link, TBasicAction* Action) {
  if (Link && Link->DataSource() && Action->HandlesTarget(Link->DataSource())) {
    Action->ExecuteTarget(Link->DataSource());
    return true;
  }
  return false;
}

// Counterpart of DataLinkExecuteAction with the same acceptance test, so an action is enabled or
// disabled by the very source it would run on.
bool DataLinkUpdateAction(TDataLink* Link, TBasicAction* Action) {
  if (Link && Link->DataSource() && Action->HandlesTarget(Link->DataSource())) {
    Action->UpdateTarget(Link->DataSource());
    return true;
  }
  return false;
}

// The shared field-binding members of every data-aware control.
#define IMPLEMENT_FIELD_BINDING(Cls, Base)                                        \
  void Cls::SetDataSource(TDataSource* v) {                                      \
    if (TDataSource* old = FDataLink->DataSource()) old->RemoveFreeNotification(this); \
    FDataLink->SetDataSource(v);                                                 \
    if (v) v->FreeNotification(this);                                            \
  }                                                                              \
  void Cls::Notification(TComponent* AComponent, TOperation Operation) {         \
    Base::Notification(AComponent, Operation);                                   \
    if (Operation == opRemove && FDataLink && AComponent == FDataLink->DataSource()) \
      FDataLink->SetDataSource(nullptr);                                         \
  }

// ... and of the windowed ones, which also serve the dataset actions.
#define IMPLEMENT_BINDING(Cls, Base)                                              \
  IMPLEMENT_FIELD_BINDING(Cls, Base)                                             \
  bool Cls::ExecuteAction(TBasicAction* Action) {                                \
    return Base::ExecuteAction(Action) || DataLinkExecuteAction(FDataLink.get(), Action); \
  }                                                                              \
  bool Cls::UpdateAction(TBasicAction* Action) {                                 \
    return Base::UpdateAction(Action) || DataLinkUpdateAction(FDataLink.get(), Action); \
  }

// SetDataSource moves the free notification from the old source to the new one, and Notification
// detaches the link when that source is destroyed. The label gets just this part; the others also
// pass actions on to their link.
IMPLEMENT_FIELD_BINDING(TDBText, TCustomLabel)
IMPLEMENT_BINDING(TDBEdit, TCustomEdit)
IMPLEMENT_BINDING(TDBMemo, TCustomMemo)
IMPLEMENT_BINDING(TDBComboBox, TCustomComboBox)
IMPLEMENT_BINDING(TDBCheckBox, TCustomCheckBox)
IMPLEMENT_BINDING(TDBImage, TCustomControl)
#undef IMPLEMENT_BINDING
#undef IMPLEMENT_FIELD_BINDING

namespace {
// Besides printable characters this takes the control codes that alter text: 8 is Backspace, 22 is
// Ctrl+V and 24 is Ctrl+X. Ctrl+C (3) is left out, so copying does not put the record in edit.
bool IsTypedChar(char32_t key) { return key >= 32 || key == 8 || key == 22 || key == 24; }
// Puts the dataset in edit state when the field may be changed; a read-only
// dataset or field simply keeps the control from changing.
bool StartEdit(TFieldDataLink* link) { return link->CanModify() && link->Edit(); }
// Delete and Shift+Insert change the text without a typed character.
void StartEditOnEditingKey(TFieldDataLink* link, Word Key, TShiftState Shift) {
  // A refusal needs no handling here, because EditingChange keeps the box read-only while the link
  // is not editing.
  if (Key == VK_DELETE || (Key == VK_INSERT && Shift.Contains(ssShift))) StartEdit(link);
}
// The value is written when the control is left; an invalid one keeps the
// control focused (Refocus), and the error goes on to be shown.
template <class F>
void UpdateRecordOnExit(TFieldDataLink* link, F&& Refocus) {
  try {
    link->UpdateRecord();
  } catch (...) {
    // Rethrowing also skips the rest of the caller's exit handling, so the control does not go on
    // as if it had been left.
    Refocus();
    throw;
  }
}
}  // namespace

// ---------------------------------------------------------------------------
// TDBEdit

TDBEdit::TDBEdit(TComponent* AOwner) : TCustomEdit(AOwner), FDataLink(new TControlFieldLink(this)) {
  // The native box starts read-only and is opened by EditingChange. The base setter is named
  // explicitly because TDBEdit::SetReadOnly records the user's own setting instead.
  TCustomEdit::SetReadOnly(true);
  Connect(FDataLink.get(), this, &TDBEdit::DataChange, &TDBEdit::EditingChange, &TDBEdit::UpdateData);
}

TDBEdit::~TDBEdit() {
  Disconnect(FDataLink.get());
}

// FReadOnly keeps the requested setting apart from the box's current state, which EditingChange
// works out again at once.
void TDBEdit::SetReadOnly(bool v) {
  FReadOnly = v;
  FDataLink->SetReadOnly(v);
  EditingChange(this);
}

void TDBEdit::DataChange(TObject*) {
  TField* f = FDataLink->Field();
  // While this is set, Change does not report the new text to the link as a user's edit.
  FSettingText = true;
  if (f) {
    // A string field of size 20 limits the box to 20 characters; for other types 0 removes the
    // limit, so one left by an earlier field does not stay.
    SetMaxLength(f->DataType() == ftString || f->DataType() == ftWideString ? f->Size() : 0);
    // The edit text while editing the focused control, the display text otherwise.
    SetText(FFocused && FDataLink->CanModify() ? f->Text() : f->DisplayText());
  } else {
    SetText(ComponentState().Contains(csDesigning) ? Name() : String());
  }
  FSettingText = false;
  SetModified(false);
}

void TDBEdit::EditingChange(TObject*) { TCustomEdit::SetReadOnly(FReadOnly || !FDataLink->Editing()); }

void TDBEdit::UpdateData(TObject*) {
  if (TField* f = FDataLink->Field()) f->SetText(Text());
}

bool TDBEdit::EditCanModify() { return StartEdit(FDataLink.get()); }

// Text put in by DataChange is filtered out here; anything else is reported to the link as
// modified. The base class is told in both cases.
void TDBEdit::Change() {
  if (!FSettingText) FDataLink->Modified_();
  TCustomEdit::Change();
}

void TDBEdit::KeyDown(Word& Key, TShiftState Shift) {
  TCustomEdit::KeyDown(Key, Shift);
  StartEditOnEditingKey(FDataLink.get(), Key, Shift);
}

void TDBEdit::KeyPress(char32_t& Key) {
  // The base class goes first and may change the key or set it to 0, so the tests below see its
  // result.
  TCustomEdit::KeyPress(Key);
  TField* f = FDataLink->Field();
  // Only printable characters are offered to the field. Control codes must pass, or Backspace and
  // Escape could be refused as invalid input.
  if (Key >= 32 && f && !f->IsValidChar(Key)) {
    MessageBeep(0);
    Key = 0;
  }
  if (Key == 0) return;
  if (IsTypedChar(Key)) {
    if (!StartEdit(FDataLink.get())) Key = 0;
  } else if (Key == 27) {
    // Escape drops the pending change and shows the field's value again; the key is then used up.
    FDataLink->Reset();
    SelectAll();
    Key = 0;
  }
}

void TDBEdit::Dispatch(TMessage& Message) {
  switch (Message.Msg) {
    case CM_ENTER:
      // Set before DataChange, which uses it to choose the editable text over the display text. A
      // field that cannot be modified keeps its display text.
      FFocused = true;
      if (FDataLink->Field() && FDataLink->CanModify()) DataChange(this);
      TCustomEdit::Dispatch(Message);
      return;
    case CM_EXIT:
      // The value is written while FFocused is still true. If that fails, the exception leaves the
      // box with the user's text; on success the DataChange below switches to the formatted text.
      UpdateRecordOnExit(FDataLink.get(), [this] {
        SelectAll();
        SetFocus();
      });
      FFocused = false;
      if (FDataLink->Field()) DataChange(this);
      TCustomEdit::Dispatch(Message);
      return;
    // The result is a borrowed pointer: the control still owns the link.
    case CM_GETDATALINK: Message.Result = reinterpret_cast<LRESULT>(FDataLink.get()); return;
    case WM_CUT:
    case WM_PASTE:
    case WM_UNDO:
      // The record goes into edit before the message reaches the box, which would otherwise still
      // be read-only and ignore it.
      StartEdit(FDataLink.get());
      break;
  }
  TCustomEdit::Dispatch(Message);
}

// ---------------------------------------------------------------------------
// TDBText

TDBText::TDBText(TComponent* AOwner) : TCustomLabel(AOwner), FDataLink(new TFieldDataLink) {
  SetAutoSize(false);
  // An ampersand in field data is shown as it is, not taken as an accelerator mark.
  SetShowAccelChar(false);
  FDataLink->SetControl(this);
  Connect(FDataLink.get(), this, &TDBText::DataChange);
}

TDBText::~TDBText() {
  Disconnect(FDataLink.get());
}

// The alignment follows the field; with no field the caption is emptied and the last alignment
// stays.
void TDBText::DataChange(TObject*) {
  TField* f = FDataLink->Field();
  SetCaption(f ? f->DisplayText() : String());
  if (f) SetAlignment(f->Alignment());
}

// ---------------------------------------------------------------------------
// TDBMemo

TDBMemo::TDBMemo(TComponent* AOwner) : TCustomMemo(AOwner), FDataLink(new TControlFieldLink(this)) {
  TCustomEdit::SetReadOnly(true);
  Connect(FDataLink.get(), this, &TDBMemo::DataChange, &TDBMemo::EditingChange, &TDBMemo::UpdateData);
}

TDBMemo::~TDBMemo() {
  Disconnect(FDataLink.get());
}

void TDBMemo::SetReadOnly(bool v) {
  FReadOnly = v;
  FDataLink->SetReadOnly(v);
  EditingChange(this);
}

void TDBMemo::DataChange(TObject*) {
  TField* f = FDataLink->Field();
  // The record the box puts in edit (for the first key typed into it)
  // holds the value the box shows: the box is left as it is, whatever the
  // memo's length, and the key goes on at the caret. (Only the notice of
  // that edit's start: one after it may bring another value.)
  const bool editing = FStartingEdit;
  // Cleared on the first notice whatever the test below decides, so a second one takes the full
  // path.
  FStartingEdit = false;
  // The shortcut holds for a stored field in dsEdit with an unmodified box. An insert starts a
  // different record and a calculated field may get a new value, so both must be read again.
  if (editing && f && f->FieldKind() == fkData && f->DataSet() && f->DataSet()->State() == dsEdit &&
      HandleAllocated() && !Modified())
    return;
  const String value = f ? f->AsString() : String();
  // The box showing the value already (the record saved, another field
  // changed): it keeps its text, caret and scrolling, and what an input
  // method composes in it, without the text given again.
  if (!HandleAllocated() || !vcl::MemoUserTextIs(Handle(), value)) {
    // Keeps Change from reporting the loaded text as typed by the user.
    FSettingText = true;
    Lines()->SetText(value);
    FSettingText = false;
  }
  SetModified(false);
}

void TDBMemo::EditingChange(TObject*) { TCustomEdit::SetReadOnly(FReadOnly || !FDataLink->Editing()); }

bool TDBMemo::StartEditing() {
  // Only a dataset in browse state has an edit to start. If it is editing already, the flag stays
  // false and the next DataChange is handled in full.
  FStartingEdit = FDataLink->DataSet() && FDataLink->DataSet()->State() == dsBrowse;
  const bool editing = StartEdit(FDataLink.get());
  // Cleared here too, for when the edit was refused or no notice came to use the flag up.
  FStartingEdit = false;
  return editing;
}

void TDBMemo::UpdateData(TObject*) {
  // (What an input method is composing in the box is not yet the user's.)
  if (TField* f = FDataLink->Field())
    f->SetAsString(HandleAllocated() && vcl::IsMemoWindow(Handle()) ? vcl::MemoUserText(Handle()) : Text());
}

void TDBMemo::Change() {
  if (!FSettingText) FDataLink->Modified_();
  TCustomMemo::Change();
}

void TDBMemo::KeyDown(Word& Key, TShiftState Shift) {
  TCustomMemo::KeyDown(Key, Shift);
  if (Key == VK_DELETE || (Key == VK_INSERT && Shift.Contains(ssShift))) StartEditing();
}

namespace {
// A length in the words of the program's messages.
String BytesInWords(int64_t Bytes) {
  // Whole megabytes carry no decimal: 2097152 gives "2 MB", 1572864 gives "1.5 MB", 1536 gives
  // "1.5 KB", and lengths under 1024 are given in bytes.
  char said[64];
  if (Bytes >= (int64_t(1) << 20) && Bytes % (int64_t(1) << 20) == 0)
    std::snprintf(said, sizeof said, "%lld MB", static_cast<long long>(Bytes >> 20));
  else if (Bytes >= (int64_t(1) << 20))
    std::snprintf(said, sizeof said, "%.1f MB", double(Bytes) / (1 << 20));
  else if (Bytes >= 1024)
    std::snprintf(said, sizeof said, "%.1f KB", double(Bytes) / 1024);
  else
    std::snprintf(said, sizeof said, "%lld 字节", static_cast<long long>(Bytes));
  return said;
}
}  // namespace

// Throws EDatabaseError when the text would outgrow the field and otherwise changes nothing, so
// callers must run it before they alter the box or the record.
void TDBMemo::CheckRoomFor(int64_t AddedBytes, bool Pasted) {
  TField* f = FDataLink->Field();
  if (!f || !f->DataSet() || !HandleAllocated()) return;
  const int64_t longest = f->DataSet()->LongestValueBytes(f);
  // Zero or less is taken as no known limit.
  if (longest <= 0) return;
  DWORD start = 0, end = 0;
  SendMessageW(Handle(), EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
  // The selection is replaced by the new text, so its bytes are taken off first. With 90 bytes in
  // the box, 10 selected and 25 added, the result is 105, which is refused if the limit is 100.
  const int64_t after = vcl::MemoTextBytes(Handle()) - vcl::MemoTextBytes(Handle(), start, end) + AddedBytes;
  if (after <= longest) return;
  const String field = f->DataSet()->DescribeField(f);
  if (Pasted)
    throw EDatabaseError(field + "太长，不能粘贴：粘贴后有 " + BytesInWords(after) + "，本程序保存的一个值最长 " +
                         BytesInWords(longest) + "。没有粘贴，" + field + "保持原样。");
  throw EDatabaseError(field + "已到本程序保存的一个值的最长长度（" + BytesInWords(longest) + "），不能再输入。");
}

void TDBMemo::KeyPress(char32_t& Key) {
  TCustomMemo::KeyPress(Key);
  if (Key == 0) return;
  // These are the keys that lengthen the text. The size is counted in UTF-8 bytes, not characters:
  // "A" adds 1, U+00E9 adds 2 and U+4E2D adds 3. Backspace passes without a check.
  if (Key >= 32 || Key == 13 || Key == 9) {
    // (Enter puts in a line break of two characters.)
    const int64_t bytes = Key == 13 ? 2 : Key < 0x80 ? 1 : Key < 0x800 ? 2 : Key < 0x10000 ? 3 : 4;
    try {
      CheckRoomFor(bytes, false);
    } catch (...) {
      // The exception goes on to be shown, and the cleared key keeps the character out of the box.
      Key = 0;
      throw;
    }
  }
  // (Ctrl+V puts the record in edit once its text is found to fit: WM_PASTE.)
  if ((IsTypedChar(Key) && Key != 22) || Key == 13) {
    if (!StartEditing()) Key = 0;
  } else if (Key == 27) {
    FDataLink->Reset();
    Key = 0;
  }
}

void TDBMemo::Dispatch(TMessage& Message) {
  switch (Message.Msg) {
    case CM_EXIT:
      // A failed write throws past the base Dispatch, so the base class does not see the exit.
      UpdateRecordOnExit(FDataLink.get(), [this] { SetFocus(); });
      break;
    case CM_GETDATALINK: Message.Result = reinterpret_cast<LRESULT>(FDataLink.get()); return;
    case WM_PASTE:
      // A paste that would make the memo longer than the field can store
      // is refused whole, before the record is put in edit.
      if (!FReadOnly && FDataLink->CanModify())
        CheckRoomFor(int64_t(Clipboard()->AsText().size()), true);
      // Reached once the size check has passed or was not needed. The edit must start before the
      // base class hands the paste to the box.
      StartEditing();
      break;
    case WM_CUT:
    case WM_UNDO:
      StartEditing();
      break;
  }
  TCustomMemo::Dispatch(Message);
}

// ---------------------------------------------------------------------------
// TDBComboBox

TDBComboBox::TDBComboBox(TComponent* AOwner) : TCustomComboBox(AOwner), FDataLink(new TControlFieldLink(this)) {
  // Unlike the edit and the memo, the box is not made read-only here; KeyPress, Change and Select
  // ask for the edit instead.
  Connect(FDataLink.get(), this, &TDBComboBox::DataChange, &TDBComboBox::EditingChange, &TDBComboBox::UpdateData);
}

TDBComboBox::~TDBComboBox() {
  Disconnect(FDataLink.get());
}

void TDBComboBox::SetReadOnly(bool v) {
  FReadOnly = v;
  FDataLink->SetReadOnly(v);
}

void TDBComboBox::DataChange(TObject*) {
  // An open list is left alone, so a notice from the dataset cannot move the selection while the
  // user is choosing.
  if (DroppedDown()) return;
  FSettingText = true;
  TField* f = FDataLink->Field();
  String text = f ? f->Text() : String();
  // Styles with a text part can show any value. The others can show just what is in the list, and
  // a value that IndexOf does not find leaves nothing selected.
  if (Style() == csDropDown || Style() == csSimple) SetText(text);
  else SetItemIndex(Items()->IndexOf(text));
  FSettingText = false;
}

// Nothing follows the edit state here, but Connect is still given a handler.
void TDBComboBox::EditingChange(TObject*) {}

void TDBComboBox::UpdateData(TObject*) {
  if (TField* f = FDataLink->Field()) {
    // With a list-only style and no item selected, the index is below 0 and an empty string is
    // written.
    Integer i = ItemIndex();
    f->SetText(Style() == csDropDown || Style() == csSimple ? Text() : (i >= 0 ? Items()->Strings(i) : String()));
  }
}

void TDBComboBox::Change() {
  if (!FSettingText) {
    StartEdit(FDataLink.get());
    FDataLink->Modified_();
  }
  TCustomComboBox::Change();
}

void TDBComboBox::Select() {
  if (!FSettingText) {
    // The edit is asked for after the choice is made, so a refusal has to undo what the box shows;
    // the base Select is then skipped.
    if (StartEdit(FDataLink.get())) {
      FDataLink->Modified_();
    } else {
      // Not editable: the box shows the field again.
      DataChange(this);
      return;
    }
  }
  TCustomComboBox::Select();
}

void TDBComboBox::KeyPress(char32_t& Key) {
  TCustomComboBox::KeyPress(Key);
  if (Key == 0) return;
  if (IsTypedChar(Key)) {
    if (!StartEdit(FDataLink.get())) Key = 0;
  } else if (Key == 27) {
    FDataLink->Reset();
    SelectAll();
  }
}

void TDBComboBox::Dispatch(TMessage& Message) {
  switch (Message.Msg) {
    case CM_EXIT:
      UpdateRecordOnExit(FDataLink.get(), [this] {
        SelectAll();
        SetFocus();
      });
      break;
    case CM_GETDATALINK: Message.Result = reinterpret_cast<LRESULT>(FDataLink.get()); return;
  }
  TCustomComboBox::Dispatch(Message);
}

// ---------------------------------------------------------------------------
// TDBCheckBox

TDBCheckBox::TDBCheckBox(TComponent* AOwner) : TCustomCheckBox(AOwner), FDataLink(new TControlFieldLink(this)) {
  SetState(cbUnchecked);
  Connect(FDataLink.get(), this, &TDBCheckBox::DataChange, nullptr, &TDBCheckBox::UpdateData);
}

TDBCheckBox::~TDBCheckBox() {
  Disconnect(FDataLink.get());
}

namespace {
// "Yes;Y" matches any of its parts, case-insensitively.
bool MatchesValue(const String& text, const String& values) {
  // For "Yes;Y" the parts are "yes" at 0 to 3 and "y" at 4 to 5, and start = 6 ends the loop.
  // Because the test is <=, an empty list still has one empty part, which matches empty text.
  size_t start = 0;
  String lower = vcl::LowerAscii(text);
  while (start <= values.size()) {
    size_t end = values.find(';', start);
    if (end == String::npos) end = values.size();
    if (vcl::LowerAscii(values.substr(start, end - start)) == lower) return true;
    start = end + 1;
  }
  return false;
}
String FirstValue(const String& values) {
  // The first part is the one written back: with "Yes;Y", a field holding "Y" shows as checked,
  // but checking the box stores "Yes".
  size_t semi = values.find(';');
  return semi == String::npos ? values : values.substr(0, semi);
}
}  // namespace

// Grayed covers no field, a null value and text found in neither list. ValueChecked is tried
// first, so it wins if both lists hold the same part.
TCheckBoxState TDBCheckBox::FieldState() {
  TField* f = FDataLink->Field();
  if (!f || f->IsNull()) return cbGrayed;
  if (f->DataType() == ftBoolean) return f->AsBoolean() ? cbChecked : cbUnchecked;
  String text = f->Text();
  if (MatchesValue(text, FValueChecked)) return cbChecked;
  if (MatchesValue(text, FValueUnchecked)) return cbUnchecked;
  return cbGrayed;
}

void TDBCheckBox::DataChange(TObject*) {
  // Showing the field's value must not count as a click by the user.
  FClicksDisabled = true;
  SetState(FieldState());
  FClicksDisabled = false;
}

void TDBCheckBox::UpdateData(TObject*) {
  TField* f = FDataLink->Field();
  if (!f) return;
  // Grayed is stored as null, which FieldState reads back as grayed.
  if (State() == cbGrayed) {
    f->Clear();
  } else if (f->DataType() == ftBoolean) {
    f->SetAsBoolean(Checked());
  } else {
    f->SetText(FirstValue(Checked() ? FValueChecked : FValueUnchecked));
  }
}

void TDBCheckBox::Toggle() {
  // The edit starts before the state changes, since a DataChange raised by it would set the box
  // back to the field's value. If it is refused, the box keeps its state.
  if (FReadOnly || !StartEdit(FDataLink.get())) return;
  TCustomCheckBox::Toggle();
  FDataLink->Modified_();
}

void TDBCheckBox::SetValueChecked(const String& v) {
  // The field is compared again at once, because the new list may change which state its text
  // stands for.
  FValueChecked = v;
  DataChange(this);
}

void TDBCheckBox::SetValueUnchecked(const String& v) {
  FValueUnchecked = v;
  DataChange(this);
}

void TDBCheckBox::Dispatch(TMessage& Message) {
  switch (Message.Msg) {
    case CM_EXIT:
      UpdateRecordOnExit(FDataLink.get(), [this] { SetFocus(); });
      break;
    case CM_GETDATALINK: Message.Result = reinterpret_cast<LRESULT>(FDataLink.get()); return;
  }
  TCustomCheckBox::Dispatch(Message);
}

// ---------------------------------------------------------------------------
// TDBImage

TDBImage::TDBImage(TComponent* AOwner)
    : TCustomControl(AOwner), FDataLink(new TControlFieldLink(this)), FPicture(new TPicture) {
  FControlStyle = {csOpaque, csReplicatable, csClickEvents, csDoubleClicks, csCaptureMouse};
  FWidth = 105;
  FHeight = 105;
  FTabStop = true;
  FColor = clWindow;
  FParentColor = false;
  FBrush->SetColor(FColor);
  // Every change of the picture arrives here, including those from cut and paste, so these need
  // not mark the link themselves.
  FPicture->OnChange = [this](TObject* s) { PictureChanged(s); };
  Connect(FDataLink.get(), this, &TDBImage::DataChange, nullptr, &TDBImage::UpdateData);
}

TDBImage::~TDBImage() {
  Disconnect(FDataLink.get());
  // The picture's handler captures this control too, so it is removed before the members are
  // destroyed.
  FPicture->OnChange = nullptr;
}

void TDBImage::CreateParams(TCreateParams& Params) {
  TCustomControl::CreateParams(Params);
  if (FBorderStyle == bsSingle) {
    if (FCtl3D) Params.ExStyle |= WS_EX_CLIENTEDGE;
    else Params.Style |= WS_BORDER;
  }
}

void TDBImage::LoadPicture() {
  // DataChange clears this flag to force a new load; otherwise the decoded picture is kept.
  if (FPictureLoaded) return;
  TField* f = FDataLink->Field();
  // Tells PictureChanged that the picture comes from the field, so that showing a record does not
  // put it in edit.
  FLoading = true;
  try {
    if (f && !f->IsNull()) {
      String bytes = f->AsString();
      TMemoryStream ms;
      ms.WriteBuffer(bytes.data(), LongInt(bytes.size()));
      // Writing leaves the position at the end, so it is moved back for LoadFromStream to read
      // from the first byte.
      ms.SetPosition(0);
      FPicture->LoadFromStream(&ms);
    } else {
      FPicture->SetGraphic(nullptr);
    }
  } catch (const EInvalidGraphic&) {
    // A field that holds no picture shows empty.
    FPicture->SetGraphic(nullptr);
  }
  FLoading = false;
  FPictureLoaded = true;
  Invalidate();
}

void TDBImage::DataChange(TObject*) {
  FPictureLoaded = false;
  LoadPicture();
}

void TDBImage::UpdateData(TObject*) {
  TField* f = FDataLink->Field();
  if (!f) return;
  // No picture or an empty one is stored as null, which LoadPicture shows as an empty control.
  if (!FPicture->Graphic() || FPicture->Graphic()->Empty()) {
    f->Clear();
    return;
  }
  TMemoryStream ms;
  FPicture->Graphic()->SaveToStream(&ms);
  f->SetAsString(String(static_cast<const char*>(ms.Memory()), size_t(ms.Size())));
}

void TDBImage::PictureChanged(TObject*) {
  if (!FLoading) {
    if (StartEdit(FDataLink.get())) FDataLink->Modified_();
  }
  Invalidate();
}

void TDBImage::Paint() {
  TCanvas* c = Canvas();
  TRect client = ClientRect();
  c->Brush()->SetColor(FColor);
  c->FillRect(client);
  TGraphic* g = FPicture->Graphic();
  if (!g || g->Empty()) return;
  Integer w = g->Width(), h = g->Height();
  TRect r(0, 0, w, h);
  // Stretch scales both up and down, while Proportional alone scales only a picture larger than
  // the client area.
  if (FStretch || (FProportional && (w > client.Width() || h > client.Height()))) {
    if (FProportional && w > 0 && h > 0) {
      // Cross-multiplying compares the aspect ratios without fractions, in 64 bits so that large
      // sizes do not overflow. A 200x200 picture in a 100x50 client gives 20000 > 10000, so the
      // height limits it and the result is 50x50.
      if (int64_t(client.Width()) * h > int64_t(client.Height()) * w) r = TRect(0, 0, Integer(int64_t(w) * client.Height() / h), client.Height());
      else r = TRect(0, 0, client.Width(), Integer(int64_t(h) * client.Width() / w));
    } else {
      r = client;
    }
  }
  // That 50x50 picture moves right by (100 - 50) / 2 = 25. An unscaled picture larger than the
  // client gets a negative offset, so its middle is shown.
  if (FCenter) OffsetRect(r, (client.Width() - r.Width()) / 2, (client.Height() - r.Height()) / 2);
  c->StretchDraw(r, g);
}

void TDBImage::SetStretch(bool v) {
  FStretch = v;
  Invalidate();
}

void TDBImage::SetCenter(bool v) {
  FCenter = v;
  Invalidate();
}

void TDBImage::SetProportional(bool v) {
  FProportional = v;
  Invalidate();
}

void TDBImage::SetBorderStyle(TBorderStyle v) {
  if (FBorderStyle == v) return;
  FBorderStyle = v;
  // CreateParams applies the border when the window is created, so a change needs a new window.
  RecreateWnd();
}

void TDBImage::CopyToClipboard() {
  if (FPicture->Graphic()) Clipboard()->Assign(FPicture->Graphic());
}

void TDBImage::CutToClipboard() {
  // The edit is requested before copying, so a refused cut leaves the clipboard as it was.
  if (!FPicture->Graphic() || FReadOnly || !StartEdit(FDataLink.get())) return;
  CopyToClipboard();
  FPicture->SetGraphic(nullptr);
}

void TDBImage::PasteFromClipboard() {
  // The clipboard format is tested before StartEdit, so a paste with no bitmap to offer does not
  // put the record in edit.
  if (FReadOnly || !Clipboard()->HasFormat(CF_DIB) || !StartEdit(FDataLink.get())) return;
  TBitmap bmp;
  bmp.Assign(Clipboard());
  FPicture->SetGraphic(&bmp);
}
