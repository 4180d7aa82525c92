// The grid library's data-aware edit controls: the field data link that
// binds a control to one field (or a ';' list of fields) or lets it keep its
// own value, the single-line edit base with its edit buttons, image, list of
// recent texts, flat border and required-field highlight, the date-time
// edit with its calendar, the combo box with key items, and the check box.
#pragma once
#include <array>
#include <functional>
#include <memory>
#include <vector>
#include "Mask.h"
#include "ToolCtrlsEh.h"

// Pointers to TCustomImageList are enough for the declarations below, so its header is not pulled
// in here. Inline code added to this header that calls into an image list would need the full
// definition.
class TCustomImageList;
class TShape;

// ---------------------------------------------------------------------------
// The field data link

class TFieldDataLinkEh : public TDataLink {
  TOVANI_CLASS(TFieldDataLinkEh, TDataLink)
 public:
  TFieldDataLinkEh();

  // The control is known to the link as a plain TComponent, so edits and check boxes can share one
  // link class. What the link has to tell a particular control goes through the notify events
  // below.
  TComponent* Control() const { return FControl; }
  // Stores the pointer and does nothing else: no ownership is taken and no reload is started.
  void SetControl(TComponent* v) { FControl = v; }
  const String& FieldName() const { return FFieldName; }
  void ChangeFieldName(const String& Name);
  const TFieldsArrEh& Fields() const { return FFields; }
  bool MultiFields() const { return FMultiFields; }
  void SetMultiFields(bool v);
  // No data source and no field name: the control keeps IndependentValue.
  bool DataIndependent() const { return FDataIndependent; }
  // Answers a reference into the link, not a copy. A caller that needs the old value across an
  // assignment must copy the Variant first.
  const Variant& IndependentValue() const { return FIndependentValue; }
  // The link's own editing state (the dataset's while bound).
  bool Editing() const { return FEditing; }
  // This flag belongs to the link. The check box further down keeps a second flag of its own, so
  // the two can differ.
  bool Modified() const { return FModified; }
  // Writes the flag alone; it neither starts editing nor sends the value to the dataset.
  void SetModified(bool v) { FModified = v; }
  void SetDataSource(TDataSource* ds);

  // With several bound fields the first entry of the list stands for the whole control. Null means
  // that no field is bound at the moment, which can be so even when a field name is set, so
  // callers must test the result.
  TField* GetMainField() const { return FFields.empty() ? nullptr : FFields[0]; }
  // The cast gives the signed Integer used by BoundFieldAt, so valid indexes run from 0 to this
  // count less one.
  Integer BoundFieldCount() const { return Integer(FFields.size()); }
  // The index is 0-based. The cast turns -1 into the largest size_t, so a negative index counts as
  // past the end instead of reaching memory before the first entry.
  TField* BoundFieldAt(Integer Index) const { return FFields.at(size_t(Index)); }
  bool IsBoundField(TField* Field) const;
  bool IsLinkActive() const;
  bool IsDataSetOpen() const;
  bool LinkCanModify() const;
  // Puts the dataset (or the own value) in edit state; answers Editing.
  bool StartEdit();
  // Runs the same virtual path as a record change in the dataset, with null in place of a
  // particular field. A descendant that overrides RecordChanged must therefore accept null.
  void ReloadValue() { RecordChanged(nullptr); }
  void SetText(const String& Text);
  void AssignValue(const Variant& Value);

  // A control attaches to these to follow the link without deriving from it. Each holds one
  // handler by assignment, so assigning a new one replaces the control's own and cuts it off from
  // the link.
  TNotifyEvent OnDataChange, OnEditingChange, OnUpdateData, OnActiveChange;

 protected:
  void ActiveChanged() override;
  void LayoutChanged() override;
  void EditingChanged() override;
  void RecordChanged(TField* Field) override;
  // Gets the address of the caller's field pointer, not just the field, so the override is able to
  // change what the caller sees afterwards.
  void FocusControl(TField** Field) override;
  void UpdateData() override;
  void DataEvent(TDataEvent Event, NativeInt Info) override;
  // Virtual so that a descendant can choose the bound fields in another way. SetFields takes a
  // complete list and is not virtual, which leaves it as the common end of such overrides.
  virtual void UpdateFields();
  void SetFields(const TFieldsArrEh& List);
  void SetEditing(bool v);
  void UpdateDataIndependent();

 private:
  // Borrowed pointer. The edit and the check box below own their link through a unique_ptr, so
  // there the link does not outlive its control.
  TComponent* FControl = nullptr;
  String FFieldName;
  TFieldsArrEh FFields;
  bool FMultiFields = false;
  // Starts true to agree with the other defaults, since a new link has an empty field name and no
  // source. Code that changes either one has to bring this flag up to date through
  // UpdateDataIndependent.
  bool FDataIndependent = true;
  Variant FIndependentValue = Variant::Null();
  bool FEditing = false;
  bool FModified = false;
};

// ---------------------------------------------------------------------------
// In-place editing: a holder (the data grid for its filter row) sees the
// edit's messages and keys first.

class TCustomDBEditEh;

// The edit is passed as a TControl, so a holder can serve different edit classes. Message, key,
// position and time go by reference, which lets the holder change what the edit goes on to use.
class IInplaceEditHolderEh {
 public:
  static constexpr const char* IID = "{4BE7C5F4-6D0C-4B8C-9E0D-6C1E8E0B3A21}";
  virtual ~IInplaceEditHolderEh() = default;
  virtual bool InplaceEditCanModify(TControl* Edit) = 0;
  virtual void GetMouseDownInfo(TPoint& Pos, Integer& Time) = 0;
  virtual void InplaceEditWndProc(TControl* Edit, TMessage& Message) = 0;
  // Key is a reference to the edit's own variable. By the VCL convention a holder that has dealt
  // with the key sets it to 0, and the edit then has nothing left to handle.
  virtual void InplaceEditKeyDown(TControl* Edit, Word& Key, TShiftState Shift) = 0;
  // The character is a full char32_t code point, so one beyond U+FFFF fits in a single call
  // instead of arriving as two surrogate halves.
  virtual void InplaceEditKeyPress(TControl* Edit, char32_t& Key) = 0;
  virtual void InplaceEditKeyUp(TControl* Edit, Word& Key, TShiftState Shift) = 0;
};

// The holder's side of the bargain: it can set up an edit through this interface without knowing
// its class. TCustomDBEditEh implements it, mostly by forwarding to setters that its base classes
// already have.
class IInplaceEditEh {
 public:
  static constexpr const char* IID = "{81F0C559-2D8B-4E4E-9C5D-7A6B3C9F1E02}";
  virtual ~IInplaceEditEh() = default;
  virtual TFont* GetFont() = 0;
  // The holder arrives as a TObject because it need not share a control class with other holders.
  // The edit keeps both this pointer and the IInplaceEditHolderEh view of it, and the two must be
  // changed together.
  virtual void SetInplaceEditHolder(TObject* Holder) = 0;
  virtual void SetBorderStyle(TBorderStyle Value) = 0;
  virtual void SetFont(TFont* Value) = 0;
  virtual void SetColor(TColor Value) = 0;
  virtual void SetOnKeyPress(const TKeyPressEvent& Handler) = 0;
  virtual void SetOnExit(const TNotifyEvent& Handler) = 0;
};

// ---------------------------------------------------------------------------
// The image at the left edge of an edit

class TEditImageEh : public TPersistent {
  TOVANI_CLASS(TEditImageEh, TPersistent)
 public:
  // The edit is a back pointer, also answered as the persistent owner. It may be null, so an
  // instance can exist apart from an edit, for example as the target of an Assign.
  explicit TEditImageEh(TWinControl* AEditControl = nullptr);
  void Assign(TPersistent* Source) override;
  TWinControl* EditControl() const { return FEditControl; }
  // -1 stands for no image; 0 is the first image of the list.
  Integer ImageIndex() const { return FImageIndex; }
  void SetImageIndex(Integer v);
  // The image list is borrowed. It can be destroyed before the edit, so a pointer held here has to
  // be dropped when the list goes away.
  TCustomImageList* Images() const { return FImages; }
  void SetImages(TCustomImageList* v);
  bool UseImageHeight() const { return FUseImageHeight; }
  void SetUseImageHeight(bool v);
  bool Visible() const { return FVisible; }
  void SetVisible(bool v);
  Integer Width() const { return FWidth; }
  void SetWidth(Integer v);

 protected:
  TPersistent* GetOwner() override { return FEditControl; }
  // Changing the image can alter the room left for the text. The setters above are not inline
  // stores for that reason: a change may have to reach the edit's window as well as the field.
  void RecreateEdit();

 private:
  TWinControl* FEditControl;
  Integer FImageIndex = -1;
  TCustomImageList* FImages = nullptr;
  bool FUseImageHeight = true;
  bool FVisible = false;
  Integer FWidth = 0;
};

// The tool tip of a clipped edit text, in the edit's own font (passed as
// the hint data).
class TToolTipsWindow : public THintWindow {
  TOVANI_CLASS(TToolTipsWindow, THintWindow)
 public:
  explicit TToolTipsWindow(TComponent* AOwner = nullptr) : THintWindow(AOwner) {}
  // AData is an untyped pointer, so the compiler cannot check that the caller really passes a
  // font. Measuring and painting have to use the same one, or the window would not fit the text.
  TRect CalcHintRect(Integer MaxWidth, const String& AHint, void* AData) override;
};

// ---------------------------------------------------------------------------
// The data-aware edit base

using TOnCheckDrawRequiredStateEventEh = std::function<void(TObject* Sender, bool& DrawState)>;
using TGetImageIndexEventEh = std::function<void(TObject* Sender, Integer& ImageIndex)>;
using TUpdateDataEventEh = std::function<void(TObject* Sender, bool& Handled)>;
using TCloseUpEventEh = std::function<void(TObject* Sender, bool Accept)>;

// Sent by the edit image to rebuild the edit's window; posted by the
// date-time edit after its calendar closed.
constexpr UINT CM_EDITIMAGECHANGED_EH = WM_USER + 101;
// WM_USER is 0x400, so the two messages are 0x465 and 0x466. Both can reach the same date-time
// edit, which inherits the edit image, so they must stay distinct, and a further private message
// needs another offset.
constexpr UINT CM_CALENDARCLOSED_EH = WM_USER + 102;

// Content goes through two layers. The public Text and Value calls are fixed entry points that
// lead to protected virtual operations, and the date-time edit and the combo box override those to
// keep a value that differs from the shown text. The link holds the bound or independent value,
// while this class adds the buttons, image, recent-text list and border around the text.
class TCustomDBEditEh : public TCustomMaskEdit, public IPopupOwnerEh, public IInplaceEditEh {
  TOVANI_CLASS(TCustomDBEditEh, TCustomMaskEdit)
 public:
  explicit TCustomDBEditEh(TComponent* AOwner = nullptr);
  ~TCustomDBEditEh() override;

  // Properties.
  TAlignment Alignment();
  // Explicit alignment needs its own stored flag beside the value: left alignment chosen on
  // purpose and the initial left alignment are the same TAlignment. Without the flag an explicit
  // choice could not be told from the default, and GetFieldAlignment could not be given its turn.
  void SetAlignment(TAlignment v);
  bool IsAlignmentStored() const { return FAlignmentStored; }
  bool AlwaysShowBorder() const { return FAlwaysShowBorder; }
  void SetAlwaysShowBorder(bool v);
  String DataField() const { return GetDataField(); }
  TDataSource* DataSource() const { return GetDataSource(); }
  TEditButtonEh* EditButton() const { return FEditButton.get(); }
  // Copies the settings into the existing button and does not adopt the argument. The caller still
  // owns what it passed, and a pointer obtained earlier from EditButton stays valid. The other
  // Assign setters of this class work the same way.
  void SetEditButton(TEditButtonEh* v) { FEditButton->Assign(v); }
  TEditButtonsEh* EditButtons() const { return FEditButtons.get(); }
  void SetEditButtons(TEditButtonsEh* v) { FEditButtons->Assign(v); }
  const String& EditMask() const { return TCustomMaskEdit::EditMask(); }
  // The route for a mask set by the user of the control. Masks that come from the field or from a
  // descendant go through SetMaskUnlessExplicit or InternalSetEditMask, so that they are not
  // mistaken for an explicit choice.
  void SetEditMask(const String& v);
  bool IsEditMaskStored() const { return FEditMaskStored; }
  bool Flat() const { return FFlat; }
  void SetFlat(bool v);
  bool HighlightRequired() const { return FHighlightRequired; }
  void SetHighlightRequired(bool v);
  TCustomImageList* Images() const;
  void SetImages(TCustomImageList* v);
  TEditImageEh* EditImage() const { return FEditImage.get(); }
  TMRUListEh* MRUList() const { return FMRUList.get(); }
  void SetMRUList(TMRUListEh* v) { FMRUList->Assign(v); }
  bool ReadOnly() const { return FReadOnly; }
  void SetReadOnly(bool v);
  bool ShowHint() const { return FShowHint; }
  void SetShowHint(bool v);
  bool Tooltips() const { return FTooltips; }
  void SetTooltips(bool v);
  bool WantReturns() const { return FWantReturns; }
  bool WantTabs() const { return FWantTabs; }
  bool WordWrap() const { return FWordWrap; }
  void SetWordWrap(bool v);
  // Covers any drop-down of the edit family. The date-time edit and the combo box also keep a
  // visibility flag for their own window, so check the more specific one when it matters which
  // window is open.
  bool DroppedDown() const { return FDroppedDown; }
  bool IsFocused() const { return FFocused; }
  bool InplaceMode() const { return FInplaceMode; }

  // The posting setters: Text and Value put a bound dataset in edit state,
  // set the content and write it into the link (unless inside OnUpdateData).
  String Text() { return TCustomMaskEdit::GetText(); }
  void SetText(const String& v);
  // Decides whether Text is worth streaming with the form. A content that comes from a dataset is
  // not a property of the form, unlike one that the control keeps itself.
  bool IsTextStored();
  Variant Value() { return GetVariantValue(); }
  // Not virtual itself; a descendant changes the behaviour by overriding SetVariantValue. The same
  // holds for Value and GetVariantValue.
  void SetValue(const Variant& v) { SetVariantValue(v); }
  bool IsValueStored();
  void Clear();
  void Reset() override;
  TFieldDataLinkEh* DataLink() const { return FDataLink.get(); }
  // Null when nothing is bound. The link is dereferenced without a test, so it must be in place
  // before any code, including a descendant's constructor, asks for the field.
  TField* Field() const { return FDataLink->GetMainField(); }
  // The text typed by the character message being handled.
  const String& GetTypedText() const { return FTypedText; }

  // This setter and the next are virtual together with GetDataField and GetDataSource. A
  // descendant that keeps its binding elsewhere has to override getter and setter as a pair, or
  // the properties would read back something else than was set.
  virtual void SetDataField(const String& Value);
  virtual void SetDataSource(TDataSource* Value);

  // In-place mode.
  void ShowAtRect(const TRect& Rect);
  void HideEdit();
  bool GetVisible();
  void SetVisible(bool v);
  void SetFocus() override;

  // IPopupOwnerEh
  void CloseUp(bool Accept) override;
  // IInplaceEditEh
  TFont* GetFont() override { return Font(); }
  // Fills both holder fields: the object and its interface. Code that talks to the holder goes
  // through InplaceHolder, which is null while the edit stands alone.
  void SetInplaceEditHolder(TObject* Holder) override;
  // The qualified call is required. Without it the name would find this override again and recurse
  // without end; the same goes for SetFont and SetColor below.
  void SetBorderStyle(TBorderStyle Value) override { TCustomMaskEdit::SetBorderStyle(Value); }
  void SetFont(TFont* Value) override { TControl::SetFont(Value); }
  void SetColor(TColor Value) override { TControl::SetColor(Value); }
  // Plain assignment, so a holder that installs a handler replaces the one that was there and must
  // put it back itself if it is still wanted. SetOnExit does the same.
  void SetOnKeyPress(const TKeyPressEvent& Handler) override { OnKeyPress = Handler; }
  void SetOnExit(const TNotifyEvent& Handler) override { OnExit = Handler; }

  // Geometry of the buttons, the image and the text (client coordinates).
  TRect GetButtonsRect();
  TRect GetImageRect();
  TRect GetPaintTextRect();
  // Answers the cached width without measuring. It is right only after the layout has been
  // updated, so a change to the buttons has to be followed by UpdateButtonsLayout before geometry
  // is read.
  Integer ButtonsWidth() const { return FButtonsWidth; }
  Integer ImageWidth() const { return FImageWidth; }
  const TEditButtonControlList& ButtonControls() const { return FButtonControlList; }
  // Kept apart from focus and from the mouse position, which have flags of their own.
  // UpdateActiveState must run after either changes, or the flat border would be drawn for the old
  // state.
  bool ActiveState() const { return FActive; }
  // Looks without creating: null until the list box exists. Code that is about to show the list
  // uses GetMRUListbox instead.
  TMRUListboxEh* MRUListbox() const { return FMRUListbox; }
  bool IsTextClipped();
  virtual String GetDisplayText();

  bool ExecuteAction(TBasicAction* Action) override;
  bool UpdateAction(TBasicAction* Action) override;
  void Notification(TComponent* AComponent, TOperation Operation) override;
  void Loaded() override;
  void SetAutoSize(bool v) override;
  void WndProc(TMessage& Message) override;
  void DefaultHandler(TMessage& Message) override;

  TButtonClickEventEh OnButtonClick;
  TButtonDownEventEh OnButtonDown;
  TOnCheckDrawRequiredStateEventEh OnCheckDrawRequiredState;
  TGetImageIndexEventEh OnGetImageIndex;
  TUpdateDataEventEh OnUpdateData;
  // Assigning OnGetImageIndex directly only replaces the handler. Going through this setter gives
  // the edit the chance to refresh the image that the handler decides about.
  void SetOnGetImageIndex(const TGetImageIndexEventEh& v);

 protected:
  // Virtual operations of the edit family.
  virtual bool IsDataLinkUsable();
  // The Create operations let a descendant supply its own parts. The date-time edit and the combo
  // box override CreateEditButton, and as the base constructor cannot reach those overrides they
  // have to install the button themselves.
  virtual TFieldDataLinkEh* CreateDataLink();
  virtual TEditButtonEh* CreateEditButton();
  virtual TEditButtonControlEh* CreateEditButtonControl();
  virtual TEditButtonsEh* CreateEditButtons();
  virtual TEditImageEh* CreateEditImage();
  virtual TMRUListboxEh* CreateMRUListbox();
  virtual bool IsDataIndependent();
  virtual TAlignment GetFieldAlignment();
  virtual String GetFieldEditMask();
  // -1 means that the class has no image of its own to offer. The combo box answers the image of
  // its current item here.
  virtual Integer GetDefaultImageIndex() { return -1; }
  virtual String GetDataField() const;
  virtual TDataSource* GetDataSource() const;
  virtual Variant GetVariantValue();
  virtual bool IsValidChar(char32_t Key);
  virtual void ActiveChanged();
  virtual void AdjustHeight();
  virtual void EditButtonDefaultAction(bool Down);
  virtual void CalcTextAreaRect(TRect& Rect);
  virtual void DataChanged();
  virtual void DropDown();
  virtual void EditButtonClick(TObject* Sender);
  // TopButton tells the upper half of an up-down button from the lower. AutoRepeat and Handled are
  // references, so a handler can stop the repeat or suppress the default action.
  virtual void EditButtonDown(TObject* Sender, bool TopButton, bool& AutoRepeat, bool& Handled);
  virtual void EditButtonMouseMove(TObject* Sender, TShiftState Shift, Integer X, Integer Y);
  virtual void EditButtonMouseUp(TObject* Sender, TMouseButton Button, TShiftState Shift, Integer X, Integer Y);
  virtual void EditingChanged();
  // Accept is a reference that the override may clear to keep an entry out of the recent-text
  // list. The date-time edit overrides this because its entries have to be judged as dates, not as
  // plain text.
  virtual void FilterMRUItem(const String& AItem, bool& Accept);
  // This operation, InternalSetValue and InternalUpdatePostData form a set: the first two take
  // content in, as text or as a value, and the third hands it on. Both descendants override the
  // three together, and a new one whose value differs from its text has to do so too.
  virtual void InternalSetText(const String& AText);
  virtual void InternalSetValue(const Variant& AValue);
  virtual void InternalUpdatePostData();
  virtual void MRUListboxResized();
  virtual void PaintRequiredHighlight(TCanvas* Canvas);
  virtual void ResetMaxLength();
  virtual void SetFocused(bool Value);
  virtual void SetVariantValue(const Variant& Value);
  virtual void UpdateReadOnlyState();
  virtual void UpdateHeight();
  virtual void UpdateHintState();
  virtual void UpdateImageIndex();
  virtual void UpdateMRUList();
  virtual void UpdateData();

  // Class library overrides.
  void DefineProperties(TFiler* Filer) override;
  void CreateParams(TCreateParams& Params) override;
  void CreateWnd() override;
  void PaintWindow(HDC DC) override;
  void Dispatch(TMessage& Message) override;
  bool EditCanModify() override;
  void Change() override;
  void KeyDown(Word& Key, TShiftState Shift) override;
  void KeyUp(Word& Key, TShiftState Shift) override;
  void KeyPress(char32_t& Key) override;

  // Helpers.
  bool Designing() const { return ComponentState().Contains(csDesigning); }
  // A descendant that makes its own link or main button installs it from
  // its constructor (virtual calls do not reach it from the base's).
  void InstallDataLink(TFieldDataLinkEh* Link);
  // Takes a raw pointer that ends up in a unique_ptr, so pass a newly allocated button and do not
  // delete it afterwards. Pointers to the former button become invalid.
  void InstallEditButton(TEditButtonEh* Button);
  void DataLinkDataChange();
  // Shows a text loaded from the source: marks nothing as modified.
  void SetLoadedText(const String& Text, bool AsEditText);
  void SetMaskUnlessExplicit(const String& Mask);
  // The painting, mouse, hint and list messages; true when handled.
  bool DispatchVisual(TMessage& Message);
  // Calls the base setter directly and so leaves FEditMaskStored alone. Using SetEditMask here
  // would make a derived mask look like one chosen by the user.
  void InternalSetEditMask(const String& Mask) { TCustomMaskEdit::SetEditMask(Mask); }
  // Runs the user's OnUpdateData, which may set Text or Value itself. FInUpdateData is true
  // meanwhile, and the setters look at it so that they do not post again from inside the post.
  bool CallOnUpdateData();
  bool InUpdateData() const { return FInUpdateData; }
  // Posts after a setter changed the content; reloads on failure.
  void PostAfterSet();
  void BeginBoundEdit();
  // Gives two results: the button and, through Control, the control that shows it. Both are
  // needed, since the settings and the shortcut belong to the button while the press is carried
  // out by its control.
  TEditButtonEh* FindButtonByShortCut(TShortCut Short, TEditButtonControlEh*& Control);
  void ApplyTextAreaRect();
  void GetTextMargins(Integer& LeftMargin, Integer& TopOffset);
  void UpdateButtonsLayout();
  // CommonHeight is passed from one button to the next by reference, so the buttons must be laid
  // out in order within a single pass that starts from a fresh value.
  void LayoutButtonControl(size_t Index, TEditButtonEh* Button, Integer Height, Integer& CommonHeight);
  void UpdateEditButtonControlsState();
  void ButtonsChanged();
  void UpdateActiveState();
  void PaintFlatBorder(HDC DC, bool Active);
  void PaintEditImage(HDC DC);
  TControlCanvas* GetPaintCanvas();
  // Creates the list box when first needed, unlike the public MRUListbox, which may answer null.
  // Do not call it merely to test for an open list; MRUListOpen serves that.
  TMRUListboxEh* GetMRUListbox();
  void MRUListDropDown();
  void MRUListCloseUp(bool Accept);
  void MRUListboxMouseUp(TObject* Sender, TMouseButton Button, TShiftState Shift, Integer X, Integer Y);
  bool MRUListOpen() const;
  // The edit, a child of it, or the window of one of Controls.
  bool IsOwnWindow(HWND Wnd, std::initializer_list<TWinControl*> Controls);
  void AdjustMaskCursor();
  TEditButtonControlEh* MainButtonControl() const;
  IInplaceEditHolderEh* InplaceHolder() const { return FInplaceEditHolderIntf; }

  // These flags are protected because the descendants open drop-downs and load text themselves.
  // Whoever sets one must also clear it on every way out, including an exception, or the edit
  // stays in that state.
  bool FDroppedDown = false;
  bool FDropDownClick = false;
  bool FFocused = false;
  bool FLoadingText = false;

 private:
  bool FAlwaysShowBorder = false;
  bool FAlignmentStored = false;
  bool FEditMaskStored = false;
  std::unique_ptr<TControlCanvas> FPaintCanvas;
  String FTypedText;
  std::unique_ptr<TEditButtonEh> FEditButton;
  std::unique_ptr<TEditButtonsEh> FEditButtons;
  std::unique_ptr<TEditImageEh> FEditImage;
  bool FFlat = false;
  bool FHighlightRequired = false;
  std::unique_ptr<TMRUListEh> FMRUList;
  TMRUListboxEh* FMRUListbox = nullptr;
  bool FReadOnly = false;
  bool FShowHint = false;
  bool FTooltips = false;
  bool FWantReturns = false;
  bool FWantTabs = false;
  bool FWordWrap = false;
  TAlignment FAlignment = taLeftJustify;
  bool FActive = false;
  Integer FButtonHeight = 0;
  Integer FButtonsWidth = 0;
  // Members are destroyed in reverse order of declaration, so unless the destructor lets go of it
  // sooner the link goes before the buttons, the image and the recent-text list declared above it.
  // Keep this in mind when moving fields.
  std::unique_ptr<TFieldDataLinkEh> FDataLink;
  bool FInUpdateData = false;
  TEditButtonControlList FButtonControlList;
  Integer FImageWidth = 0;
  // Neither holder pointer is owned. Both must be cleared when the holder goes away, as the
  // interface pointer refers to the same object.
  TObject* FInplaceEditHolder = nullptr;
  bool FInplaceMode = false;
  IInplaceEditHolderEh* FInplaceEditHolderIntf = nullptr;
  bool FMouseAboveControl = false;
  bool FMRUUpdatePending = false;
  // Unsigned, so it wraps round to 0 instead of overflowing. Compare two readings for being
  // different, not for which is larger.
  unsigned FChangeCount = 0;
};

// The plain data-aware edit with the published properties.
class TDBEditEh : public TCustomDBEditEh {
  TOVANI_CLASS(TDBEditEh, TCustomDBEditEh)
 public:
  explicit TDBEditEh(TComponent* AOwner = nullptr) : TCustomDBEditEh(AOwner) {}
};

// ---------------------------------------------------------------------------
// The date-time edit

enum TDateTimeKindEh : uint8_t { dtkDateEh, dtkTimeEh, dtkDateTimeEh, dtkCustomEh };
TOVANI_ENUM_INFO(TDateTimeKindEh)

// Where each element (year, month, day, hour, minute, second) stands in
// the shown text: 1-based position and length, -1 when absent.
struct TDateTimeElementEh {
  // The map is ordered by element, not by place in the text. For DD/MM/YYYY the year at index 0
  // has Pos 7 and Length 4, the month at index 1 has 4 and 2, and the day at index 2 has 1 and 2;
  // hour, minute and second stay at -1.
  Integer Pos = -1;
  Integer Length = -1;
  bool Present = false;
};
using TDateTimeElementMapEh = std::array<TDateTimeElementEh, 6>;
// Year, month, day, hour, minute, second; -1 absent or unreadable.
using TDateTimePartsEh = std::array<Integer, 6>;

// The routines behind the edit, for its tests and its descendants.
String GetDefaultDateFormatEh(bool FourDigitYear);
// Gives two results that belong together: the mask and, in Map, the places of the elements in the
// masked text. A Map from one format must not be used with the text of another.
String EditFormatToMaskEh(const String& Format, TDateTimeElementMapEh& Map);
String EditFormatToDisplayFormatEh(const String& Format);
// The reverse view of TDateTimeElementMapEh: a string that tells for a position in the text which
// element stands there. StepFormatElementEh needs this direction, as it starts from the caret.
String EditFormatToElementMapEh(const String& Format);
// Reads numbers without judging them as a date. With the DD/MM/YYYY map, the text 05/03/2024 gives
// 2024, 3, 5, -1, -1, -1; whether the parts make a valid date is left to PartsToVariantEh.
TDateTimePartsEh TextToPartsEh(const String& Text, const TDateTimeElementMapEh& Map);
// Parts is taken by value, so adjusting the numbers does not touch the caller's array. The result
// tells whether Value can be used and must be tested first.
bool PartsToVariantEh(TDateTimePartsEh Parts, const TDateTimeElementMapEh& Map, Variant& Value, bool Normalize);
// Needed when the edit format shows two year digits, since the text alone does not say which
// century is meant.
Integer ExpandTwoDigitYearEh(Integer Year);
// Steps the element of ElementMap at the 1-based position Pos of Text;
// gives the new text and the element's start (1-based) and length.
String StepFormatElementEh(const String& Text, const String& ElementMap, bool Up, Integer Pos, Integer& ElementStart,
                           Integer& ElementLength);
// The element of Format at the 1-based position Pos: its start (0-based) and length.
bool SelectFormatElementEh(const String& Format, Integer Pos, Integer& Start, Integer& Length);

// The edit keeps a value beside the masked text. Typed text becomes a value through ParseEditText
// and the element map, and a value becomes text through FormatValue and SetDisplayText. Format,
// mask and element map describe the same layout and must change together, or digits would be read
// as the wrong element.
class TCustomDBDateTimeEditEh : public TCustomDBEditEh {
  TOVANI_CLASS(TCustomDBDateTimeEditEh, TCustomDBEditEh)
 public:
  explicit TCustomDBDateTimeEditEh(TComponent* AOwner = nullptr);
  ~TCustomDBDateTimeEditEh() override;
  TDateTimeKindEh Kind() const { return FKind; }
  // Changing the kind changes which elements are shown, so the edit format and what depends on it
  // have to be rebuilt, not just the field stored.
  void SetKind(TDateTimeKindEh v);
  const String& EditFormat() const { return FEditFormat; }
  void SetEditFormat(const String& v);
  const String& GetDisplayFormat() const { return FDisplayFormat; }
  bool FourDigitYear() const { return FFourDigitYear; }
  const TDateTimeElementMapEh& ElementMap() const { return FElementMap; }
  TPopupMonthCalendarEh* GetCalendar();
  // Reads the flag and does not create the calendar, unlike GetCalendar. Use this one to ask about
  // the state.
  bool CalendarOpen() const { return FCalendarVisible; }
  void ValidateEdit() override;
  String GetDisplayText() override;
  void WndProc(TMessage& Message) override;
  void CloseUp(bool Accept) override;

  TCloseUpEventEh OnCloseUp;
  TNotifyEvent OnDropDown;

 protected:
  virtual void UpdateFourDigitYear();
  virtual void UpdateEditFormat();
  TEditButtonEh* CreateEditButton() override;
  // Answers the stored value, not the text on screen. Text typed since the last parse shows up
  // here only after ParseEditText has run.
  Variant GetVariantValue() override { return FValue; }
  void EditButtonDefaultAction(bool Down) override;
  void DataChanged() override;
  void DropDown() override;
  void EditButtonMouseMove(TObject* Sender, TShiftState Shift, Integer X, Integer Y) override;
  void FilterMRUItem(const String& AItem, bool& Accept) override;
  void InternalSetText(const String& AText) override;
  void InternalSetValue(const Variant& AValue) override;
  void InternalUpdatePostData() override;
  void DefineProperties(TFiler* Filer) override;
  void Dispatch(TMessage& Message) override;
  void Change() override;
  void KeyDown(Word& Key, TShiftState Shift) override;
  void KeyPress(char32_t& Key) override;
  bool DoMouseWheelDown(TShiftState Shift, TPoint MousePos) override;
  bool DoMouseWheelUp(TShiftState Shift, TPoint MousePos) override;

  void SetDisplayText(const String& Text);
  void ParseEditText();
  // Mind the two conventions of the helper routines. For the month in DD/MM/YYYY,
  // StepFormatElementEh gives the start as 4, counted from 1, and SelectFormatElementEh gives 3,
  // counted from 0; the length is 2 in both.
  void IncrementElement(bool Up);
  String FormatValue(const Variant& V);

 private:
  // Separate from the pointer below, because a calendar that has been created can be hidden and
  // kept for the next time.
  bool FCalendarVisible = false;
  TPopupMonthCalendarEh* FCalendar = nullptr;
  bool FInValidate = false;
  bool FInDisplay = false;
  // The field holds a stored value that is no date: shown as its text,
  // without the date mask (which would blank it).
  bool FShowsInvalidDate = false;
  TDateTimeKindEh FKind = dtkDateEh;
  // Null stands for an empty date. A zero would not do, because 0 is itself a valid date-time
  // value.
  Variant FValue = Variant::Null();
  String FEditFormat;
  String FDisplayFormat;
  TDateTimeElementMapEh FElementMap;
  bool FFourDigitYear = false;
};

// Adds no behaviour; it exists as the concrete class to place on a form, and changes to the edit
// belong in the base class.
class TDBDateTimeEditEh : public TCustomDBDateTimeEditEh {
  TOVANI_CLASS(TDBDateTimeEditEh, TCustomDBDateTimeEditEh)
 public:
  explicit TDBDateTimeEditEh(TComponent* AOwner = nullptr) : TCustomDBDateTimeEditEh(AOwner) {}
};

// ---------------------------------------------------------------------------
// The combo box

// Where a drop-down list stands under its edit.
enum TDropDownAlign : uint8_t { daLeft, daRight, daCenter };
TOVANI_ENUM_INFO(TDropDownAlign)

class TDropDownBoxEh : public TPersistent {
  TOVANI_CLASS(TDropDownBoxEh, TPersistent)
 public:
  explicit TDropDownBoxEh(TPersistent* AOwner = nullptr) : FOwner(AOwner) {}
  void Assign(TPersistent* Source) override;
  TDropDownAlign Align() const { return FAlign; }
  // The setters of this class only store. A list that is already open is not moved or resized by
  // them.
  void SetAlign(TDropDownAlign v) { FAlign = v; }
  bool AutoDrop() const { return FAutoDrop; }
  void SetAutoDrop(bool v) { FAutoDrop = v; }
  Integer Rows() const { return FRows; }
  void SetRows(Integer v) { FRows = v; }
  bool Sizable() const { return FSizable; }
  void SetSizable(bool v) { FSizable = v; }
  Integer Width() const { return FWidth; }
  void SetWidth(Integer v) { FWidth = v; }

 protected:
  TPersistent* GetOwner() override { return FOwner; }

 private:
  TPersistent* FOwner;
  TDropDownAlign FAlign = daLeft;
  bool FAutoDrop = false;
  Integer FRows = 7;
  bool FSizable = false;
  Integer FWidth = 0;
};

using TNotInListEventEh = std::function<void(TObject* Sender, const String& NewText, bool& RecheckInList)>;

// Items holds the shown texts and KeyItems the values that go with them by position. In key-items
// mode the control's value is a key, kept in FKeyValue, while the edit shows the item's text.
// FItemIndex joins the two, so changes to either list have to go through ItemsChanged or
// KeyItemsChanged to keep it in step.
class TCustomDBComboBoxEh : public TCustomDBEditEh {
  TOVANI_CLASS(TCustomDBComboBoxEh, TCustomDBEditEh)
 public:
  explicit TCustomDBComboBoxEh(TComponent* AOwner = nullptr);
  ~TCustomDBComboBoxEh() override;

  TDropDownBoxEh* DropDownBox() const { return FDropDownBox.get(); }
  void SetDropDownBox(TDropDownBoxEh* v) { FDropDownBox->Assign(v); }
  TStrings* Items() const { return FItems.get(); }
  // Copies the lines into the combo's own list; the argument stays with the caller. A pointer from
  // Items remains valid, since the list object is not replaced.
  void SetItems(TStrings* v) { FItems->Assign(v); }
  TStrings* KeyItems() const { return FKeyItems.get(); }
  void SetKeyItems(TStrings* v) { FKeyItems->Assign(v); }
  // -1 means that no item is selected, so test it before using it as an index into Items or
  // KeyItems.
  Integer ItemIndex() const { return FItemIndex; }
  void SetItemIndex(Integer v);
  bool KeyItemsMode() const { return FKeyItemsMode; }
  bool ListVisible() const { return FListVisible; }
  TPopupListboxEh* GetPopupListbox();
  void Clear();
  void CloseUp(bool Accept) override;
  String GetDisplayText() override;
  void WndProc(TMessage& Message) override;
  void DefaultHandler(TMessage& Message) override;

  // With Partial a beginning of an item is enough, which suits typing; without it the whole text
  // has to match.
  virtual bool LocateItemText(const String& S, bool Partial);
  virtual bool IncrementalSearch(const String& S);
  // Virtual, and backed by a count of its own, because OnFillItems can supply the items. Use this
  // instead of the size of Items when walking the list.
  virtual Integer GetItemsCount();
  virtual void InternalSetItemIndex(Integer Index);

  // The handler gets the unmatched text and can set RecheckInList to have the list searched again,
  // for example after adding the text to Items.
  TNotInListEventEh OnNotInList;
  TCloseUpEventEh OnCloseUp;
  TNotifyEvent OnDropDown;
  TListGetImageIndexEventEh OnGetItemImageIndex;
  // Set by the data grid for its filter row.
  std::function<void(TObject* Sender, bool& Accept)> OnListSelection;
  std::function<Integer(TObject* Sender)> OnFillItems;

 protected:
  TEditButtonEh* CreateEditButton() override;
  TAlignment GetFieldAlignment() override;
  Integer GetDefaultImageIndex() override { return FItemImageIndex; }
  Variant GetVariantValue() override;
  bool IsValidChar(char32_t Key) override;
  void EditButtonDefaultAction(bool Down) override;
  void DataChanged() override;
  void DropDown() override;
  void EditButtonMouseMove(TObject* Sender, TShiftState Shift, Integer X, Integer Y) override;
  void InternalSetText(const String& AText) override;
  void InternalSetValue(const Variant& AValue) override;
  void InternalUpdatePostData() override;
  void ResetMaxLength() override;
  void UpdateReadOnlyState() override;
  void UpdateImageIndex() override;
  void UpdateData() override;
  void Dispatch(TMessage& Message) override;
  void Change() override;
  void Click() override;
  void KeyDown(Word& Key, TShiftState Shift) override;
  void KeyPress(char32_t& Key) override;
  void MouseDown(TMouseButton Button, TShiftState Shift, Integer X, Integer Y) override;
  void MouseMove(TShiftState Shift, Integer X, Integer Y) override;
  bool DoMouseWheelDown(TShiftState Shift, TPoint MousePos) override;
  bool DoMouseWheelUp(TShiftState Shift, TPoint MousePos) override;

  void ItemsChanged();
  void KeyItemsChanged();
  void UpdateItemsState();
  void SyncItemIndex();
  void SelectNextItem(bool Up);
  Integer CalcItemsWidth();
  // The result tells whether the list took the movement. It serves a press that begins on the edit
  // or its button and is dragged into the open list, where the list itself would get no mouse
  // messages.
  bool ForwardDragToList(TControl* Sender, Integer X, Integer Y);
  void ListMouseUp(TObject* Sender, TMouseButton Button, TShiftState Shift, Integer X, Integer Y);
  void ListFollows();
  // Selects the text from the caret back to the start of the typed part.
  void SelectBackwards(Integer Start, Integer End);

 private:
  std::unique_ptr<TDropDownBoxEh> FDropDownBox;
  Integer FItemIndex = -1;
  // The combo owns both lists, yet hands them out as TStrings, so callers do not depend on the
  // concrete classes.
  std::unique_ptr<TStringList> FItems;
  std::unique_ptr<TStringListEh> FKeyItems;
  bool FListVisible = false;
  // Null until the list is first needed, and not the same as visible: FListVisible tells whether
  // it is open.
  TPopupListboxEh* FPopupListbox = nullptr;
  Integer FItemsCount = 0;
  bool FKeyItemsMode = false;
  Variant FKeyValue = Variant::Null();
  Integer FItemImageIndex = -1;
  // The backwards selection of key-items mode: anchor and caret (characters).
  Integer FSelAnchor = 0, FSelCaret = 0;
};

class TDBComboBoxEh : public TCustomDBComboBoxEh {
  TOVANI_CLASS(TDBComboBoxEh, TCustomDBComboBoxEh)
 public:
  explicit TDBComboBoxEh(TComponent* AOwner = nullptr) : TCustomDBComboBoxEh(AOwner) {}
};

// ---------------------------------------------------------------------------
// The check box

class TCustomDBCheckBoxEh : public TButtonControl {
  // This control is a button and not an edit, so it has its own link, posting and painting in
  // place of those of TCustomDBEditEh. The state lives in FState; the link supplies it from the
  // field and takes it back when the user toggles the box.
  TOVANI_CLASS(TCustomDBCheckBoxEh, TButtonControl)
 public:
  explicit TCustomDBCheckBoxEh(TComponent* AOwner = nullptr);
  ~TCustomDBCheckBoxEh() override;

  TAlignment Alignment() const { return FAlignment; }
  void SetAlignment(TAlignment v);
  bool AllowGrayed() const { return FAllowGrayed; }
  // Stores the flag only. A box that is grayed at this moment stays grayed when the flag is
  // switched off.
  void SetAllowGrayed(bool v) { FAllowGrayed = v; }
  bool AlwaysShowBorder() const { return FAlwaysShowBorder; }
  void SetAlwaysShowBorder(bool v);
  bool Flat() const { return FFlat; }
  void SetFlat(bool v);
  TCheckBoxState State() const { return FState; }
  void SetState(TCheckBoxState v);
  // Stored only when the control keeps its own state and that state differs from the default. An
  // unbound grayed box gives true; a checked box bound to a field gives false, as its state comes
  // from the record.
  bool IsStateStored() { return IsDataIndependent() && FState != cbUnchecked; }
  // A grayed box answers false here just like an unchecked one, so use State where the difference
  // matters.
  bool Checked() const { return FState == cbChecked; }
  // Knows two states. Writing back what Checked answered turns a grayed box into an unchecked one.
  void SetCheckedValue(bool v) { SetState(v ? cbChecked : cbUnchecked); }
  const String& ValueChecked() const { return FValueChecked; }
  void SetValueChecked(const String& v);
  const String& ValueUnchecked() const { return FValueUnchecked; }
  void SetValueUnchecked(const String& v);
  String DataField() const { return FDataLink->FieldName(); }
  void SetDataField(const String& v) { FDataLink->ChangeFieldName(v); }
  TDataSource* DataSource() const { return FDataLink->DataSource(); }
  void SetDataSource(TDataSource* v);
  // The link holds this setting, so there is no second copy in the control, unlike TCustomDBEditEh
  // with its own FReadOnly.
  bool ReadOnly() const { return FDataLink->ReadOnly(); }
  void SetReadOnly(bool v);
  TFieldDataLinkEh* DataLink() const { return FDataLink.get(); }
  // The check box's own flag, not the Modified of its link.
  bool Modified() const { return FModified; }
  bool MouseOver() const { return FMouseOver; }
  // Works the state out from the field, while State answers the one already held. DataChange is
  // where the two are brought together.
  TCheckBoxState GetFieldState();
  // Static, so the outcome rests on the two arguments and not on a control's settings. The same
  // routine can thus test a field's text against the checked and the unchecked values.
  static bool MatchValue(const String& Values, const String& Text);

  bool ExecuteAction(TBasicAction* Action) override;
  bool UpdateAction(TBasicAction* Action) override;
  void Notification(TComponent* AComponent, TOperation Operation) override;
  void Click() override;
  void WndProc(TMessage& Message) override;

  TUpdateDataEventEh OnUpdateData;

 protected:
  // The base class asks through these two hooks. Both lead to the public calls, so the base and
  // the users of the control share one state.
  bool GetChecked() const override { return Checked(); }
  void SetChecked(bool v) override { SetCheckedValue(v); }
  virtual void PaintControl();
  virtual bool IsDataIndependent() { return FDataLink->DataIndependent(); }
  virtual void DrawCaption(TRect Rect, bool Focused, bool MouseOver, bool Pressed);
  virtual void DrawCheckBox(TRect Rect, TCheckBoxState AState, bool Focused, bool MouseOver, bool Pressed);
  // The drawing operations get state, focus, mouse and press as arguments. An override should use
  // these instead of reading the fields, so that it paints what the caller asked for.
  virtual void DrawState(TCheckBoxState AState, bool Focused, bool MouseOver, bool Pressed);
  virtual void InternalSetState(TCheckBoxState Value);
  virtual void InternalUpdatePostData();
  virtual void Toggle();
  virtual void UpdateData();

  void CreateParams(TCreateParams& Params) override;
  void CreateWnd() override;
  void PaintWindow(HDC DC) override;
  void Dispatch(TMessage& Message) override;
  void KeyDown(Word& Key, TShiftState Shift) override;
  void KeyUp(Word& Key, TShiftState Shift) override;
  void KeyPress(char32_t& Key) override;
  void MouseDown(TMouseButton Button, TShiftState Shift, Integer X, Integer Y) override;
  void MouseUp(TMouseButton Button, TShiftState Shift, Integer X, Integer Y) override;
  void DataChange();
  bool CallOnUpdateData();

 private:
  // As in the VCL check box, taRightJustify puts the caption to the right of the box.
  TAlignment FAlignment = taRightJustify;
  bool FAllowGrayed = false;
  bool FAlwaysShowBorder = false;
  bool FClicksDisabledByMouse = false;
  std::unique_ptr<TFieldDataLinkEh> FDataLink;
  bool FFlat = false;
  bool FModified = false;
  bool FMouseOver = false;
  // IsStateStored compares with this same value. Change the two together, or a saved form would
  // come back with a different state.
  TCheckBoxState FState = cbUnchecked;
  String FValueChecked;
  String FValueUnchecked;
  std::unique_ptr<TControlCanvas> FPaintCanvas;
  bool FInUpdateData = false;
  // Keyboard and mouse presses are tracked apart, so releasing one does not end a press begun with
  // the other.
  bool FSpacePressed = false;
  bool FMouseDownInside = false;
};

// Adds no behaviour of its own; it is the concrete class to place on a form.
class TDBCheckBoxEh : public TCustomDBCheckBoxEh {
  TOVANI_CLASS(TDBCheckBoxEh, TCustomDBCheckBoxEh)
 public:
  explicit TDBCheckBoxEh(TComponent* AOwner = nullptr) : TCustomDBCheckBoxEh(AOwner) {}
};
