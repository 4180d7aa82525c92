// The lookup grid: a data grid whose rows are the records of a list dataset
// and which selects one of them by its key (KeyValue), whatever the list's
// cursor does; an optional special row above the data rows stands for a
// value outside the list. The drop-down data grid is its popup form, shown
// by the lookup combo box.
#pragma once
#include <functional>
#include <memory>
#include <vector>
#include "DBGridEh.h"

class TSizeGripEh;

enum TDBLookupGridEhOption { dlgColumnResizeEh, dlgColLinesEh, dlgRowLinesEh, dlgAutoSortMarkingEh, dlgMultiSortMarkingEh };
using TDBLookupGridEhOptions = TSet<TDBLookupGridEhOption>;
TOVANI_ENUM_INFO(TDBLookupGridEhOption)

extern const char* const SCircularDataLinkEh;
extern const char* const SPropDefByLookupEh;
extern const char* const SOperationNotAllowedEh;

// Whether a key value fits the key fields: one value for one field, a
// variant array of exactly one element per field for several.
bool KeyValueFitsKeyFieldsEh(const TFieldsArrEh& KeyFields, const Variant& Value);

// The fields of a lookup list over DataSet, for the lookup grid and the
// lookup combo box: fills KeyFields and ListFields from their ";"-separated
// names and returns the field the list shows. In lookup mode, ResultField
// (the lookup field's result field) is shown and comes first in the list;
// otherwise (ResultField null) the list field at ListFieldIndex is shown,
// the first when the index is out of range, the key fields standing in for
// an empty list. A missing name raises "Field '%s' not found" naming
// Component.
TField* ResolveLookupListFieldsEh(TDataSet* DataSet, TComponent* Component, const String& KeyFieldNames,
                                  const String& ListFieldNames, TField* ResultField, Integer ListFieldIndex,
                                  TFieldsArrEh& KeyFields, std::vector<TField*>& ListFields);

class TDBLookupGridEh;
class TDBLookupGridColumnEh;

// The special row's cell of one column: its own text, colour and font, each
// following the grid's special row until it is set.
class TGridColumnSpecCellEh : public TPersistent {
  TOVANI_CLASS(TGridColumnSpecCellEh, TPersistent)
 public:
  explicit TGridColumnSpecCellEh(TDBLookupGridColumnEh* AOwner = nullptr);
  ~TGridColumnSpecCellEh() override;
  void Assign(TPersistent* Source) override;
  String Text() const;
  void SetText(const String& v);
  TColor Color() const;
  void SetColor(TColor v);
  TFont* Font();
  void SetFont(TFont* v) { FFont->Assign(v); }
  bool TextAssigned() const { return FTextAssigned; }
  bool ColorAssigned() const { return FColorAssigned; }
  bool FontAssigned() const { return FFontAssigned; }

 protected:
  TPersistent* GetOwner() override;

 private:
  TSpecRowEh* GridSpecRow() const;
  TDBLookupGridColumnEh* FOwner;
  String FText;
  TColor FColor = clWindow;
  std::unique_ptr<TFont> FFont;
  bool FTextAssigned = false, FColorAssigned = false, FFontAssigned = false;
  bool FCopyingFont = false;
};

// A column of a lookup grid: moving a column reorders the special row's
// cell texts and, for default columns, the list fields.
class TDBLookupGridColumnEh : public TDBGridColumnEh {
  TOVANI_CLASS(TDBLookupGridColumnEh, TDBGridColumnEh)
 public:
  explicit TDBLookupGridColumnEh(TCollection* ACollection = nullptr);
  ~TDBLookupGridColumnEh() override;
  void SetIndex(Integer Value) override;
  void SetWidth(Integer Value) override;
  void Assign(TPersistent* Source) override;
  TGridColumnSpecCellEh* SpecCell() const { return FSpecCell.get(); }
  void SetSpecCell(TGridColumnSpecCellEh* v) { FSpecCell->Assign(v); }
  TDBLookupGridEh* LookupGrid() const;

 private:
  std::unique_ptr<TGridColumnSpecCellEh> FSpecCell;
};

// The column defaults a lookup grid offers (fewer than the data grid's).
class TDBLookupGridColumnDefValuesEh : public TColumnDefValuesEh {
  TOVANI_CLASS(TDBLookupGridColumnDefValuesEh, TColumnDefValuesEh)
 public:
  using TColumnDefValuesEh::TColumnDefValuesEh;
};

// The lookup grid's link to its master data source: the field the chosen
// key goes into.
class TLookupGridDataLinkEh : public TDataLink {
  TOVANI_CLASS(TLookupGridDataLinkEh, TDataLink)
 public:
  explicit TLookupGridDataLinkEh(TDBLookupGridEh* AGrid = nullptr) : FGrid(AGrid) {}
  void ClearGrid() { FGrid = nullptr; }

 protected:
  void ActiveChanged() override;
  void LayoutChanged() override;
  void RecordChanged(TField* Field) override;
  void FocusControl(TField** Field) override;

 private:
  TDBLookupGridEh* FGrid;
};

class TDBLookupGridEh : public TCustomDBGridEh {
  TOVANI_CLASS(TDBLookupGridEh, TCustomDBGridEh)
 public:
  explicit TDBLookupGridEh(TComponent* AOwner = nullptr);
  ~TDBLookupGridEh() override;

  // The master side: the dataset and field(s) the chosen key is written to.
  // A lookup field as DataField brings the list source, key fields and
  // result field with it (lookup mode).
  TDataSource* DataSource() const { return FMasterLink->DataSource(); }
  void SetDataSource(TDataSource* v);
  const String& DataField() const { return FDataField; }
  void SetDataField(const String& v);
  bool LookupMode() const { return FLookupMode; }
  const TFieldsArrEh& MasterFields() const { return FMasterFields; }
  const TFieldsArrEh& DataFields() const { return FDataFields; }
  TLookupGridDataLinkEh* MasterLink() const { return FMasterLink.get(); }
  // The master side's field changed (Field null: the whole record).
  virtual void MasterRecordChanged(TField* Field);
  // Finds the master fields again and enters or leaves lookup mode.
  virtual void DataLinkChanged();

  TDataSource* ListSource() const { return TCustomDBGridEh::DataSource(); }
  void SetListSource(TDataSource* v);
  const String& KeyField() const { return FKeyField; }
  void SetKeyField(const String& v);
  const String& ListField() const { return FListField; }
  void SetListField(const String& v);
  Integer ListFieldIndex() const { return FListFieldIndex; }
  void SetListFieldIndex(Integer v);
  const Variant& KeyValue() const { return FKeyValue; }
  void SetKeyValue(const Variant& v);
  TSpecRowEh* SpecRow() const { return FSpecRow.get(); }
  void SetSpecRow(TSpecRowEh* v) { FSpecRow->Assign(v); }
  Integer RowCount() const { return FRowCount; }
  void SetRowCount(Integer v);
  bool ShowTitles() const { return Options().Contains(dgTitles); }
  void SetShowTitles(bool v);
  // The titles change their height: the height holds whole rows again.
  void SetUseMultiTitle(bool v);
  bool AutoFitColWidths() const { return FAutoFitColWidths; }
  void SetAutoFitColWidths(bool v);
  TDBLookupGridEhOptions LookupOptions() const { return FLookupOptions; }
  void SetLookupOptions(TDBLookupGridEhOptions v);
  // The read-only state its users give it (the master link's).
  bool ListReadOnly() const { return FMasterLink->ReadOnly(); }
  void SetListReadOnly(bool v) { FMasterLink->SetReadOnly(v); }
  const String& Text() const { return FText; }
  bool ListActive() const { return FListActive; }
  TField* ListFieldObject() const { return FListFieldObj; }
  const std::vector<TField*>& ListFields() const { return FListFields; }
  const TFieldsArrEh& KeyFields() const { return FKeyFields; }
  const String& SearchText() const { return FSearchText; }

  virtual bool CanModify();
  virtual bool IsKeyValueAcceptable(const TFieldsArrEh& KeyFields, const Variant& Value);
  virtual void KeyValueChanged();
  virtual void ProcessSearchKey(char32_t Key);
  virtual void SelectKeyValue(const Variant& Value);
  virtual void SpecRowChanged();
  virtual void UpdateListFields();
  virtual bool LocateKey();

  void SelectCurrent();
  void SelectSpecRow();
  void SelectAt(Integer X, Integer Y);
  Integer GetKeyRowIndex();
  virtual Integer GetDataRowHeight() const;
  virtual Integer GetSpecRowHeight() const;
  virtual Integer GetBorderHeight() const;
  Integer TitleAreaHeight() const;
  // Sum of the visible columns' widths (and their lines).
  Integer GetColumnsWidth();
  // The data rows (and the special row) in client coordinates.
  TRect GetDataRowsRect();
  // The frame of the selected special row as the cell ACol at ARect draws
  // its part of it: the whole row, columns out of view included.
  TRect SpecRowFrameRect(Integer ACol, const TRect& ARect) const;
  bool SpecRowShown() const { return FSpecRow->Visible(); }

  // The height always holds a whole number of data rows.
  void SetBounds(Integer ALeft, Integer ATop, Integer AWidth, Integer AHeight) override;
  Integer IsFilterRowVisible() const override;
  bool HighlightDataCell(Integer DataCol, Integer DataRow, TFont* AFont, TColor& Background,
                         TGridDrawState& State) override;
  void RebuildFieldMap() override;
  void DataLinkActiveChanged(bool Active) override;
  // A change of the list's records or rows, and a scroll of the list: the
  // position and count of the buffered records are taken again, then the
  // bar and the layout follow them.
  void DataChanged() override;
  void ScrollData(Integer Distance) override;
  virtual void ListDataChanged();
  // The buffer index of the list's current record and the number of
  // buffered records, as the list last reported them.
  Integer RecordIndex() const { return FRecordIndex; }
  Integer RecordCount() const { return FRecordCount; }
  void KeyDown(Word& Key, TShiftState Shift) override;
  void MouseDown(TMouseButton Button, TShiftState Shift, Integer X, Integer Y) override;
  void MouseMove(TShiftState Shift, Integer X, Integer Y) override;
  void MouseUp(TMouseButton Button, TShiftState Shift, Integer X, Integer Y) override;
  bool DoMouseWheelDown(TShiftState Shift, TPoint MousePos) override;
  bool DoMouseWheelUp(TShiftState Shift, TPoint MousePos) override;
  // The vertical bar stands for the list: the thumb at the first record in
  // view (top, middle and bottom only when the list cannot tell record
  // numbers), disabled when every record is in view.
  void UpdateVertScrollBar() override;
  // The current row is the key's row, not the cursor's; the row focus
  // rectangle may be drawn only when the key's row is in view.
  void UpdateActiveRow() override;
  bool CanDrawRowFocusRect() override { return FRowFocusAllowed; }
  // The list fields, not every field of the list dataset.
  void CollectDataSetFields(TList* List) override;
  // Relayouts only when no layout or update is under way.
  void LayoutChanged() override;
  // The rows follow the record buffer; a change made while the rows are
  // being counted does not count them again.
  void UpdateRowCount() override;
  // While the mouse is held beyond the top or bottom, the selection moves a
  // record at a time, the quicker the farther away.
  void AutoScrollStep() override;
  // The grid had the focus when it last heard of it.
  bool HadFocus() const { return FHasFocus; }

  TNotifyEvent OnKeyValueChangedInternal;
  // The clock of the typing search (milliseconds); one per program.
  static std::function<DWORD()> SearchTickSource;

 protected:
  void DrawTitleCell(Integer ACol, Integer ARow, TRect ARect, TGridDrawState AState, bool& Selected) override;
  // The special row is drawn flat, whatever the grid's 3D options say: no
  // raised frame of the data grid's and no fixed-cell edge of the base grid's.
  bool IsCell3D(Integer ACol, Integer ARow, TGridDrawState State, const TRect& R) override;
  void DrawFixedEdge(TRect R, const TGridLayoutEh& L) override;
  void Dispatch(TMessage& Message) override;
  void CreateWnd() override;
  // A column sized by the user in a fitted list keeps its new width and the
  // others theirs: the list grows or shrinks to the columns.
  void ColWidthsChanged() override;
  TDBGridColumnsEh* CreateColumns() override;
  TColumnDefValuesEh* CreateColumnDefValues() override;
  void Notification(TComponent* AComponent, TOperation Operation) override;
  bool FTracking = false;
  bool FPopupMode = false;

 private:
  // Whether grid row ARow is the shown special row.
  bool IsSpecRow(Integer ARow) const;
  void ApplyHeight();
  bool ListAtBeginning();
  bool InSpecRow(Integer Y) const;
  void ScrollList(Integer Code, Integer Position);
  void ScrollListTopTo(Integer Position);
  void EndTracking();
  String FKeyField, FListField, FText, FSearchText;
  Integer FListFieldIndex = 0;
  Variant FKeyValue = Variant::Null();
  TFieldsArrEh FKeyFields;
  std::vector<TField*> FListFields;
  TField* FListFieldObj = nullptr;
  bool FListActive = false;
  bool FLockPosition = false;
  void CheckNotCircular();
  // The data fields Name stands for in the master dataset and the master
  // fields that hold the key; the lookup field when Name is one. Raises
  // (a missing field, a circular link) without changing the grid.
  TField* ResolveDataFields(const String& Name, TFieldsArrEh& DataFields, TFieldsArrEh& MasterFields);
  String FDataField, FMasterFieldNames;
  TFieldsArrEh FDataFields, FMasterFields;
  std::unique_ptr<TLookupGridDataLinkEh> FMasterLink;
  std::unique_ptr<TDataSource> FLookupSource;
  bool FLookupMode = false;
  std::unique_ptr<TSpecRowEh> FSpecRow;
  Integer FRowCount = 7;
  bool FAutoFitColWidths = false;
  TDBLookupGridEhOptions FLookupOptions{dlgColLinesEh};
  bool FInUpdateListFields = false;
  bool FInResize = false;
  bool FInRowCountUpdate = false;
  bool FRowFocusAllowed = false;
  bool FHasFocus = false;
  bool FVertBarEnabled = false;
  Integer FRecordIndex = 0, FRecordCount = 0;
  // The mouse's last y while the grid tracks it.
  Integer FMouseY = 0;
};

// The drop-down form of the lookup grid: a borderless popup that never
// takes the focus, with a size grip; it reports a choice (accept) or a
// release outside it (no accept) through OnCloseUp.
class TPopupDataGridEh : public TDBLookupGridEh {
  TOVANI_CLASS(TPopupDataGridEh, TDBLookupGridEh)
 public:
  explicit TPopupDataGridEh(TComponent* AOwner = nullptr);
  bool CanFocus() override { return false; }
  TSizeGripEh* SizeGrip() const { return FSizeGrip; }
  bool SizeChanged() const { return FSizeChanged; }
  void SetSizeChanged(bool v) { FSizeChanged = v; }
  void MouseDown(TMouseButton Button, TShiftState Shift, Integer X, Integer Y) override;
  void MouseMove(TShiftState Shift, Integer X, Integer Y) override;
  void MouseUp(TMouseButton Button, TShiftState Shift, Integer X, Integer Y) override;
  void KeyDown(Word& Key, TShiftState Shift) override;
  void KeyValueChanged() override;

  std::function<void(TObject* Grid, bool Accept)> OnCloseUp;
  // The row changed by the user's key, press or mouse move (not by the
  // program setting the key).
  TNotifyEvent OnRowChanged;

 protected:
  void CreateParams(TCreateParams& Params) override;
  void Dispatch(TMessage& Message) override;
  // The raised one-pixel frame of the Ctl3D look.
  void PaintFlatBorder() override;

 private:
  TSizeGripEh* FSizeGrip = nullptr;
  bool FSizeChanged = false;
  bool FPressedInside = false;
  // Raised while a key, press or move of the user is handled.
  bool FUserAction = false;
};
