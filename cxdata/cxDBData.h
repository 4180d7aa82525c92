// The data controller over a dataset: it binds every item to a dataset
// field by name, identifies records by key fields, loads all records or
// shows only the dataset's record buffer (grid mode), keeps its focus and
// the dataset's cursor on the same record, posts through the dataset,
// filters through the dataset's Filter when asked, remembers grid-mode
// selections by bookmark, and positions detail datasets for their master
// records. The provider and its data link turn the dataset's events into
// controller notifications.
#pragma once
#include <memory>
#include <unordered_map>
#include <vector>

#include "DB.h"
#include "cxCustomData.h"
#include "cxDB.h"

// Declared ahead because the classes point at one another: the controller owns the mode settings,
// while these settings, the link and the provider's interface name classes defined further down.
class TcxDBDataController;
class TcxDBDataProvider;
class TcxDBDataField;

extern const TcxResourceString cxSDBKeyFieldNotFound;        // "Key Field not found"
extern const TcxResourceString cxSDBDetailFilterControllerNotFound;  // "DetailFilterController not found"
extern const TcxResourceString cxSDBNotInGridMode;          // "DataController not in GridMode"

// ---------------------------------------------------------------------------
// Mode settings

using TcxDBDataModeControllerDetailFirstEvent =
    std::function<void(TObject* Sender, TDataSet* ADataSet, const String& AMasterDetailKeyFieldNames,
                       const Variant& AMasterDetailKeyValues, bool& AReopened)>;
using TcxDBDataModeControllerDetailIsCurrentQueryEvent =
    std::function<bool(TObject* Sender, TDataSet* ADataSet, const String& AMasterDetailKeyFieldNames,
                       const Variant& AMasterDetailKeyValues)>;

// Holds the settings that decide how the controller works with its dataset. The controller keeps
// its instance in a unique_ptr and this object has a plain pointer back, so it must not be used
// once the controller is gone.
class TcxDBDataModeController : public TPersistent {
  TOVANI_CLASS(TcxDBDataModeController, TPersistent)
 public:
  explicit TcxDBDataModeController(TcxDBDataController* AController) : FDataController(AController) {}
  void Assign(TPersistent* Source) override;

  bool DetailInSQLMode() const { return FDetailInSQLMode; }
  // Stores the flag and does nothing else, so a change takes effect when the flag is next read; no
  // reload or notification starts here.
  void SetDetailInSQLMode(bool Value) { FDetailInSQLMode = Value; }
  bool GridMode() const { return FGridMode; }
  void SetGridMode(bool Value);
  Integer GridModeBufferCount() const { return FGridModeBufferCount; }
  void SetGridModeBufferCount(Integer Value);
  bool SmartRefresh() const { return FSmartRefresh; }
  void SetSmartRefresh(bool Value);
  bool SyncMode() const { return FSyncMode; }
  void SetSyncMode(bool Value);
  // Not stored with the settings.
  bool DetailSyncEnabled = true;
  // A public member without a setter, like DetailSyncEnabled: code that switches it off for a
  // while has to put the earlier value back itself, also when an exception passes through.
  bool InsertSyncEnabled = true;

  // Reports through AReopened, which is passed by reference; the handler itself returns nothing.
  // Test the handler before the call, since calling an empty std::function throws
  // std::bad_function_call.
  TcxDBDataModeControllerDetailFirstEvent OnDetailFirst;
  // Answers by its return value, so there is no result to fall back on when no handler is set; the
  // caller has to choose its own answer in that case.
  TcxDBDataModeControllerDetailIsCurrentQueryEvent OnDetailIsCurrentQuery;

  TcxDBDataController* DataController() const { return FDataController; }

 protected:
  TPersistent* GetOwner() override;

 private:
  TcxDBDataController* FDataController;
  bool FDetailInSQLMode = false;
  bool FGridMode = false;
  Integer FGridModeBufferCount = 0;
  bool FSmartRefresh = false;
  // The one stored flag that starts switched on; DetailInSQLMode, GridMode and SmartRefresh start
  // off.
  bool FSyncMode = true;
};

// ---------------------------------------------------------------------------
// Provider, data link and reader

class TcxDBDataAssignedFields : public TObject {
  // A list of dataset field pointers that it does not own. Clear forgets the pointers and frees no
  // field, so entries must be dropped before their fields are destroyed.
  TOVANI_CLASS(TcxDBDataAssignedFields, TObject)
 public:
  void AddField(TField* AField);
  void AddFields(const std::vector<TField*>& AFields);
  void AddFieldsByName(TDataSet* ADataSet, const String& AFieldNames);
  void Clear() { FFields.clear(); }
  bool IsEmpty() const { return FFields.empty(); }
  bool IsFieldExists(TField* AField) const;

 private:
  std::vector<TField*> FFields;
};

// Reads values for a load straight from dataset fields. It is stateful: what it learns about a
// definition is kept in FInfos, which is why one reader must not be carried over to a later load,
// where fields may have been bound anew.
class TcxValueDefDBReader : public TcxValueDefReader {
  TOVANI_CLASS(TcxValueDefDBReader, TcxValueDefReader)
 public:
  String ReadDisplayText(TcxValueDef* ADef) override;
  Variant ReadValue(TcxValueDef* ADef) override;
  bool IsInternalDef(TcxValueDef* ADef) override;

 private:
  // What the reader learnt about a value definition: a reader lives for one
  // load, during which fields and the controller's state stay put, so a
  // load of many records asks once per definition.
  struct TDefInfo {
    TcxValueDef* Def;
    TField* Field;
    bool Internal;
  };
  // The reference points into FInfos. Adding an entry can move the vector's storage, so copy what
  // is needed before asking for another definition instead of holding two references.
  const TDefInfo& Info(TcxValueDef* ADef);
  std::vector<TDefInfo> FInfos;
  // A position in FInfos, not a pointer, so it survives growth of the vector. It starts at 0 while
  // FInfos is still empty, hence it has to be checked against the size before it is used as an
  // index.
  size_t FLast = 0;
};

// The receiving end of dataset events. The provider owns the link and the link points back to it,
// so events travel from the data source through these overrides to the provider and on to the
// controller.
class TcxDBDataLink : public TDataLink {
  TOVANI_CLASS(TcxDBDataLink, TDataLink)
 public:
  explicit TcxDBDataLink(TcxDBDataProvider* AProvider);
  TcxDBDataProvider* Provider() const { return FProvider; }
  bool PendingLayoutChange = false;
  bool PreventLayoutChange = false;

  // The link notifications, callable by the provider and the controller.
  void DoDataSetChanged() { DataSetChanged(); }
  // Goes through the virtual method, so an override in a descendant link runs here just as it does
  // for a real dataset event.
  void DoEditingChanged() { EditingChanged(); }
  void DoLayoutChanged() { LayoutChanged(); }

 protected:
  void ActiveChanged() override;
  // In the VCL model this is the entry point that sorts raw events into the separate notifications
  // below; an event kept from the inherited method does not reach them.
  void DataEvent(TDataEvent Event, NativeInt Info) override;
  void DataSetChanged() override;
  void DataSetScrolled(Integer Distance) override;
  void EditingChanged() override;
  // Takes a pointer to the field pointer, so that a link which accepts the focus request can clear
  // the caller's variable and so mark the request as handled, as is the custom in the VCL.
  void FocusControl(TField** AField) override;
  void LayoutChanged() override;
  // By VCL custom a null field means that the whole record may have changed, not that nothing did;
  // code that looks at AField must handle null first.
  void RecordChanged(TField* AField) override;
  void UpdateData() override;

 private:
  void StartInsertFromDataSet();
  TcxDBDataProvider* FProvider;
};

// A snapshot of the cursor for SavePosition and RestorePosition. Besides the bookmark it has room
// for the row within the link's window and the end flags, which a bookmark alone does not express.
struct TcxDBDataProviderSavePosInfo {
  TBookmark Bookmark;
  Integer ActiveRecord = 0;
  bool BOF = false;
  // The trailing underscore keeps the name clear of the EOF macro of the C standard library, which
  // would otherwise replace it with a number.
  bool EOF_ = false;
  Integer RecNo = -1;   // 1-based, -1 when none
};

// Stands between controller and dataset. Requests such as Edit, Post and MoveBy come down from the
// controller as overrides; dataset events come back up through the owned link to ActiveChanged,
// CursorMoved and LayoutChanged. The public members below carry the state of a running operation
// from one of these calls to the next.
class TcxDBDataProvider : public TcxCustomDataProvider {
  TOVANI_CLASS(TcxDBDataProvider, TcxCustomDataProvider)
 public:
  explicit TcxDBDataProvider(TcxCustomDataController* AController);
  ~TcxDBDataProvider() override;

  // Base answers.
  bool AcceptsCustomSource() const override { return false; }
  bool GridModeActive() const override;
  bool SourceIsOpen() const override;
  // Two providers on one dataset are not enough for a yes: the source counts as shared just while
  // another provider is inserting.
  bool IsSourceShared() const override { return IsOtherProviderInserting(); }
  bool IsSyncMode() const override;
  bool HasData() const override;
  bool CanBuildFields() const override;
  bool SourceAtFirst() override;
  bool SourceAtLast() override;
  bool IsEditing() const override;
  bool IsInserting() const override;
  bool IsModified() const override;
  bool InGridModeUpdate() const override;
  bool CanModify() override;
  bool CanDelete() override;
  TClass ValueReaderClass() const override { return TcxValueDefDBReader::StaticClass(); }
  // Makes a new reader for every call, so its cache starts empty. The provider keeps no pointer to
  // it, which leaves the caller to free it. The class has to agree with the one ValueReaderClass
  // names.
  TcxValueDefReader* CreateValueReader() override { return new TcxValueDefDBReader(); }
  Integer GridModeFocusedRecord() override;
  void RecordWasRead(Integer ARecord) override;

  // Cursor and positions.
  void MoveToFirst() override;
  void MoveToPrior() override;
  void MoveToNext() override;
  void MoveToLast() override;
  void MoveBy(Integer ADistance) override;
  void ScrollBy(Integer ADistance) override;
  // There is one SavePosInfo per provider, not a stack, so a second save before RestorePosition
  // has no separate place in it for the earlier position.
  void SavePosition() override;
  void RestorePosition() override;

  // Editing.
  bool CanInitEditing(Integer ARecord) override;
  void Edit() override;
  void Append() override;
  void Insert() override;
  void Post(bool AForce) override;
  void Cancel() override;
  bool GetEditValue(Integer ARecord, TcxCustomDataField* AField, Variant& AValue, Integer ASource) override;
  // The last two parameters stand in the opposite order from GetEditValue: here the value source
  // comes before the value, there after it.
  bool SetEditValue(Integer ARecord, TcxCustomDataField* AField, Integer ASource, const Variant& AValue) override;
  void AssignItemValue(Integer ARecord, TcxCustomDataField* AField, const Variant& AValue) override;
  void AssignGroupValues(Integer ARecord, const Variant& AValues) override;
  void PostEditingData() override;
  void DeleteFocused() override;
  void DeleteRecords(const std::vector<Integer>& AList) override;
  void DeleteSelection() override;
  void EndDeleting() override;
  void EnterLocate() override;
  void LockNotifications() override;
  // The counterpart of LockNotifications; the two have to be paired on every way out of the
  // caller, exceptions included, or the provider is left locked.
  void UnlockNotifications() override;
  bool SourceDetailHasChildren(Integer ARecord, Integer ARelationIndex) override;

  // Grid mode.
  void LoadGridModeBuffer() override;
  bool LoadAllRecords() override;
  void GridModeValue(Integer ARecord, TcxCustomDataField* AField, Variant& AValue) override;
  void GridModeDisplayText(Integer ARecord, TcxCustomDataField* AField, String& AText) override;
  void UpdateGridModeBuffer();
  bool SearchInDataSet(const String& AText, bool AForward, bool ANext);

  // Notifications from the link.
  void ActiveChanged(bool AActive) override;
  void CursorMoved(Integer ADistance) override;
  void LayoutChanged(Integer AKind) override;

  // New virtual operations.
  virtual bool IsDataSetModified() const;
  virtual bool IsBookmarkValid(const TBookmark& ABookmark) const;
  // A bookmark's bytes mean something to the dataset that issued them and to nobody else, so order
  // and equality are asked here rather than found by comparing bytes. Both bookmarks must come
  // from the same dataset. Being virtual, the comparison can be replaced for a special dataset.
  virtual Integer CompareBookmarks(const TBookmark& A, const TBookmark& B) const;
  virtual void CancelDataSet();
  virtual void RecordChanged(TField* AField);

  TcxDBDataController* DBDataController() const;
  TcxDBDataLink* DataLink() const { return FDataLink.get(); }
  TDataSource* DataSource() const { return FDataLink->DataSource(); }
  void SetDataSource(TDataSource* Value);
  // Asked of the link each time and not cached, so it follows a change of data source at once. As
  // in the VCL, a link without a data source has no dataset; test for null before use.
  TDataSet* DataSet() const { return FDataLink->DataSet(); }
  TcxDBDataAssignedFields* AssignedFields() const { return FAssignedFields.get(); }
  bool IsDataSetEditing() const;
  bool IsDataSetCurrent() const { return FDataSetCurrent; }
  bool HasDataSetFocus() const;
  void SetDataSetFocus(bool Value);
  void DoInsertOrAppend(bool AAppend);
  void SmartRefreshUpdate();
  void ResetUpdatingRecord();
  void SetPostLocate();
  // Drops the flag and nothing more; a locate that has been put off is neither carried out nor
  // undone by it.
  void ClearPostLocate() { FPostLocate = false; }
  // Reads a row of the link's window: the link's active record is moved
  // there for the read and put back (also on failure).
  void SetActiveRecordGuarded(Integer ARecord, const std::function<void()>& ARead);

  // Questions about every provider bound to the same dataset.
  bool IsAnyInitEditing() const;
  bool IsDataSetBusy() const;
  bool IsOtherProviderLocked();
  bool HasLockedDetailProvider() const;
  bool IsOtherProviderInserting() const;

  Integer RecordIndex = 0;
  TcxDBDataProviderSavePosInfo SavePosInfo;
  // Its idle value is cxNullEditingRecord, whereas UpdatingNewRecordIndex and
  // UpdatingPrevFocusedRecordIndex rest at -1. Test each one against its own idle value.
  Integer UpdatingRecordIndex = cxNullEditingRecord;
  Integer UpdatingNewRecordIndex = -1;
  bool UpdatingRecordIsInserting = false;
  Integer UpdatingPrevFocusedRecordIndex = -1;
  // This and the flags below are plain bools without a nesting count. If an inner operation sets
  // one and then writes false, it also ends the state for the outer operation, so nested code
  // should restore the value it found.
  bool InInsert = false;
  bool InsertOperation = false;
  bool InsertingFromDataSet = false;
  bool InCanInitEditing = false;
  bool MovingToFirst = false;
  bool SettingDataSource = false;
  bool GridModeUpdating = false;
  bool IncrementalSearching = false;
  bool LoadingAll = false;
  bool NotifyingListeners = false;
  bool ActiveChanging = false;
  bool ResettingDataSetCurrent = false;
  // Pointers to other providers, not owned, so an entry must leave the list before its provider is
  // destroyed. Adding or removing entries during a loop over the vector can invalidate the loop's
  // iterators.
  std::vector<TcxDBDataProvider*> Listeners;

 private:
  friend class TcxDBDataLink;
  friend class TcxDBDataController;
  TcxCustomDataController* Controller() const { return FDataController; }
  TDataSet* ActiveDataSet() const;
  // The providers of the same dataset (this one included).
  std::vector<TcxDBDataProvider*> SharedProviders() const;
  bool IsLocating() const;
  bool CanFollowDataSetInsert() const;
  Variant ReadDetailKeyValues() const;

  // Members are destroyed in reverse order of declaration: the assigned-field list goes first,
  // then the link. Work done while the link is torn down must therefore not count on that list,
  // unless the destructor body has released the link earlier.
  std::unique_ptr<TcxDBDataLink> FDataLink;
  std::unique_ptr<TcxDBDataAssignedFields> FAssignedFields;
  bool FPostLocate = false;
  bool FDataSetCurrent = false;
};

// ---------------------------------------------------------------------------
// Fields

class TcxDBDataField : public TcxCustomDataField {
  // Ties one controller item to a dataset field by name. It may refer to another field of the same
  // name through FParentField, and it may own sub-fields, which lets one object stand for a list
  // of dataset fields.
  TOVANI_CLASS(TcxDBDataField, TcxCustomDataField)
 public:
  explicit TcxDBDataField(TcxCustomDataFieldList* AFieldList) : TcxCustomDataField(AFieldList) {}
  ~TcxDBDataField() override;

  void TakeOverData(TcxCustomDataField* Source) override;
  // FField is a plain pointer to an object the dataset side owns, so this notification matters: a
  // binding kept after its field was freed would point to dead memory.
  void ComponentRemoved(TComponent* AComponent) override;
  // Without an open source, a bound field has no dataset record to write to; just an unbound one
  // answers yes.
  bool CanModifyWithoutSource() const override { return IsUnbound(); }

  // There is no public setter. The controller is a friend and takes new names through
  // ChangeFieldName and NameDataField, which keeps the name and the binding in one hand.
  const String& FieldName() const { return FFieldName; }
  // The bound dataset field (the referenced field's when this one refers
  // to another field of the same name).
  TField* Field() const;
  void SetField(TField* Value);
  TcxDBDataField* ParentField() const { return FParentField; }
  Integer FieldCount() const { return Integer(FFields.size()); }
  // Checked access: an index past the end throws std::out_of_range. A negative one does too, since
  // the cast turns -1 into the largest size_t value, which is beyond any list.
  TcxDBDataField* Fields(Integer Index) const { return FFields.at(size_t(Index)); }
  // The list owns its entries through raw pointers, so a field handed over here must not be
  // deleted elsewhere or added to a second parent.
  void AddField(TcxDBDataField* AField);
  void RemoveField(TcxDBDataField* AField);
  void ClearFields();
  bool IsLookup() const;
  bool IsUnbound() const;
  bool IsCurrency() const { return FIsCurrency; }
  bool IsInternalForReading() const;
  // Whether an editor may change the field through the value source (0
  // value, 1 edit text, 2 lookup key).
  bool CanModify(Integer AValueSource) const;

 private:
  friend class TcxDBDataController;
  String FFieldName;
  TField* FField = nullptr;
  TcxDBDataField* FParentField = nullptr;
  std::vector<TcxDBDataField*> FFields;   // owned
  bool FIsCurrency = false;
};

// Links a master controller's item to a detail controller by key values. The key field belongs to
// the master controller's fields and is merely pointed to here.
class TcxDBDataRelation : public TcxCustomDataRelation {
  TOVANI_CLASS(TcxDBDataRelation, TcxCustomDataRelation)
 public:
  using TcxCustomDataRelation::TcxCustomDataRelation;
  ~TcxDBDataRelation() override;
  // The moment to let go of FMasterKeyField when that field is the one removed; otherwise later
  // key reads would go through a dangling pointer.
  void FieldRemoved(TcxCustomDataField* AField) override;
  bool HasMasterKeys() const;
  void CollectMasterKeyFields(std::vector<TcxCustomDataField*>& AList) const;
  Variant GetMasterKeyValues(Integer ARecord) const;
  void LinkNamesChanged();
  String DetailKeyFieldNames() const;
  String MasterKeyFieldNames() const;
  TcxDBDataField* MasterKeyField() const { return FMasterKeyField; }

 private:
  friend class TcxDBDataController;
  TcxDBDataController* DetailDBController() const;
  TcxDBDataField* FMasterKeyField = nullptr;
};

// ---------------------------------------------------------------------------
// Filter

using TcxDBDataFilterBeforeChangeEvent =
    std::function<void(TObject* Sender, TDataSet* ADataSet, const String& AFilterText)>;
using TcxDBDataFilterFormatFilterTextValueEvent =
    std::function<void(TObject* Sender, const Variant& AValue, String& ADisplayValue)>;

class TcxDBDataFilterCriteriaItem : public TcxDataFilterCriteriaItem {
  TOVANI_CLASS(TcxDBDataFilterCriteriaItem, TcxDataFilterCriteriaItem)
 public:
  TClass OperatorClass() override;
};

// Adds a second way to filter: besides the controller testing records itself, the dataset's own
// Filter can carry the criteria. IsDataSetFilterInEffect tells which of the two applies, so
// callers need not work it out from the settings.
class TcxDBDataFilterCriteria : public TcxDataFilterCriteria {
  TOVANI_CLASS(TcxDBDataFilterCriteria, TcxDataFilterCriteria)
 public:
  explicit TcxDBDataFilterCriteria(TcxCustomDataController* AController);

  bool AutoDataSetFilter() const { return FAutoDataSetFilter; }
  void SetAutoDataSetFilter(bool Value);
  bool IgnoreOrigin() const { return FIgnoreOrigin; }
  void SetIgnoreOrigin(bool Value);

  void AssignFrom(TPersistent* Source, bool IgnoreLinkNames) override;
  void AssignEvents(TPersistent* Source) override;
  void ResetSettings() override;
  void AdjustValueText(TcxFilterCriteriaItem* Item, const Variant& V, String& S) override;
  TClass ItemClass() const override;
  bool IsFiltering() const override;
  // Whether the dataset's own Filter carries the criteria.
  bool IsDataSetFilterInEffect() const;

  // The handler sees the filter text as a const reference: it can react to the text, for example
  // by preparing the dataset, but cannot alter it. OnFormatFilterTextValue differs, as its
  // ADisplayValue is writable and replaces the text of a value.
  TcxDBDataFilterBeforeChangeEvent OnBeforeChange;
  TcxDBDataFilterFormatFilterTextValueEvent OnFormatFilterTextValue;

 protected:
  void FireChanged() override;

 private:
  bool FAutoDataSetFilter = false;
  // Starts on, while AutoDataSetFilter starts off, so the two defaults must not be assumed alike
  // when settings are reset or compared.
  bool FIgnoreOrigin = true;
};

// ---------------------------------------------------------------------------
// Summary item bound to a field by name

class TcxDBDataSummaryItem : public TcxDataSummaryItem {
  // A summary item that keeps both the field name and a pointer to the controller field found for
  // it. The name is the lasting part; the pointer is valid as long as that field exists.
  TOVANI_CLASS(TcxDBDataSummaryItem, TcxDataSummaryItem)
 public:
  TcxDBDataSummaryItem() = default;
  ~TcxDBDataSummaryItem() override;
  const String& FieldName() const { return FFieldName; }
  void SetFieldName(const String& Value);
  void Assign(TPersistent* Source) override;
  TcxCustomDataField* DataField() const override;
  bool IsCurrencyType(TVarType AType) const override;
  // The own field went away with the controller's fields.
  void OwnFieldRemoved(TcxCustomDataField* AField) {
    // Other fields are ignored. The name is left in place on purpose of rebinding: FFieldName
    // still says which field the item wants after the pointer has become null.
    if (AField == FDataField) FDataField = nullptr;
  }

 private:
  TcxDBDataController* DBController() const;
  String FFieldName;
  TcxDBDataField* FDataField = nullptr;
};

// ---------------------------------------------------------------------------
// Grid-mode selection by bookmark

class TcxDBDataSelection : public TcxDataSelection {
  // In grid mode the controller holds a moving window of the dataset, so a row number names a
  // different record after a scroll. Selected records are therefore kept as bookmarks, and the
  // overrides translate between rows and that list.
  TOVANI_CLASS(TcxDBDataSelection, TcxDataSelection)
 public:
  using TcxDataSelection::TcxDataSelection;
  void ClearAnchor() override;
  void InsertEntry(Integer Position, Integer Row, Integer Level, Integer Index) override;
  void ClearEntries() override;
  void DeleteEntry(Integer Position) override;
  bool FindRow(Integer Row, Integer& Position) const override;

  TBookmark RowBookmark(Integer Row) const;
  void DropInvalidBookmarks();
  void SelectAll();
  void SelectRange(const TBookmark& ABookmark, bool AKeepSelection);
  Integer BookmarkCount() const { return Integer(FBookmarks.size()); }
  // Returns a reference into the list; copy the bookmark if the selection may change while it is
  // in use, for instance before a dataset move that triggers notifications. An index out of range
  // throws.
  const TBookmark& Bookmarks(Integer Index) const { return FBookmarks.at(size_t(Index)); }
  TBookmark AnchorBookmark;

 private:
  TcxDBDataController* DBController() const;
  bool Active() const;
  // The entry count follows the bookmark list (entries of the base
  // selection hold no record in grid mode).
  void SyncCount();
  // Read Found before using the result: the number alone does not tell a hit from a miss.
  Integer FindBookmark(const TBookmark& B, bool& Found) const;
  // Builds the bookmark list anew by Walk over the dataset, with its
  // notifications held and its position kept; a walk that fails leaves no
  // selection.
  void RebuildByWalk(const std::function<void()>& Walk);
  std::vector<TBookmark> FBookmarks;
  bool FInSelectAll = false;
};

// ---------------------------------------------------------------------------
// The controller

using TcxDBDataDetailHasRecordsEvent =
    std::function<void(TcxDBDataController* Sender, Integer ARecordIndex, Integer ARelationIndex,
                       const String& ADetailKeyFieldNames, const Variant& AMasterKeyValues, bool& AHasRecords)>;

// Builds the dataset versions of its parts through the Create methods, then works through them:
// items are bound to fields by name, the provider carries edits and moves to the dataset, and
// dataset events return as calls such as ProviderScrolled. In grid mode the selection and the
// bookmark work on dataset bookmarks instead of record indexes.
class TcxDBDataController : public TcxCustomDataController {
  TOVANI_CLASS(TcxDBDataController, TcxCustomDataController)
 public:
  explicit TcxDBDataController(TComponent* AOwner);
  ~TcxDBDataController() override;

  // Parts.
  TcxCustomDataField* CreateField(bool AInternal) override;
  // Virtual factories such as this do not reach a descendant's override while a base constructor
  // is still running, so the parts must not be expected from there.
  TcxCustomDataProvider* CreateProvider() override;
  TcxDataSelection* CreateSelection() override;
  TcxDataFilterCriteria* CreateFilter() override;
  TClass SummaryItemClass() const override { return TcxDBDataSummaryItem::StaticClass(); }
  TcxCustomDataRelation* CreateRelation(TcxCustomDataRelationList* AList, TObject* AItem) override;
  bool HasDataSource() const override { return true; }

  // Dataset access.
  TcxDBDataModeController* DataModeController() const { return FDataModeController.get(); }
  TDataSource* GetDataSource() const;
  void SetDataSource(TDataSource* Value);
  TDataSet* GetDataSet() const;
  TcxDBDataProvider* DBProvider() const;
  Integer GetDataSetRecordCount() const;
  Integer GetRecNo() const;
  void SetRecNo(Integer Value);
  bool IsDataSetSequenced() const;
  const String& KeyFieldNames() const { return FKeyFieldNames; }
  void SetKeyFieldNames(const String& Value);
  void ChangeFieldName(Integer AItem, const String& AFieldName);
  TField* GetItemField(Integer AItem);
  String GetItemFieldName(Integer AItem);
  // One field object stands for the whole key, even if KeyFieldNames lists several dataset fields;
  // the parts are then its sub-fields. GetKeyFields gives them as a flat list.
  TcxDBDataField* KeyField() const { return FKeyField; }
  void GetKeyFields(std::vector<TcxCustomDataField*>& AList) override;
  bool IsKeyMode() const override;
  Variant GetRecordId(Integer ARecord) override;
  Integer FindRecordIndexByKey(const Variant& AKey);
  bool FocusRecordByKey(const Variant& AKey);
  virtual Integer LocateByKey(const std::function<void(std::vector<TcxCustomDataField*>&)>& AFillKeyFields);
  void EnterLocate() { Provider()->EnterLocate(); }
  // Ends what EnterLocate began. Pair the two on every path, including one left by an exception.
  void LeaveLocate() { Provider()->LeaveLocate(); }
  // Static, so it works on any dataset without a controller; everything it compares comes in as
  // arguments.
  static bool CheckLocateFields(TDataSet* ADataSet, const String& AKeyFieldNames, const Variant& AValue);

  // Overrides of the base controller.
  void RefreshData() override;
  void CheckBrowseMode() override;
  bool IsDataChangedLocked() const override;
  void SetItemValueTypeClass(Integer Index, TcxValueTypeClass Value) override;
  bool IsItemTextCompared(Integer Index, bool ExcludeCurrency) const override;
  Variant GetGroupingValue(Integer ARecord, TcxCustomDataField* AField) override;
  Variant GetFilterValue(Integer ARecord, TcxCustomDataField* AField) override;
  String GetFilterFieldName(Integer AItem) override;
  Integer GetActiveRecordIndex() override;
  Integer GetCurrentRecordIndex() override;
  bool SearchInDataSet(const String& AText, bool AForward, bool ANext) override;
  bool IsProviderField(TcxCustomDataField* AField) const override;
  void UpdateField(TcxCustomDataField* AField) override;
  void UpdateFields() override;
  void FieldNotification(TComponent* AComponent) override;
  void RecreateStructure() override;
  void LoadStorage() override;
  bool IsDataLoadPending() const override;
  void AfterLoadStorage() override;
  void Loaded() override;
  void RecordDeleted(Integer ARecord) override;
  void BeforeFieldRemove(TcxCustomDataField* AField) override;
  // Sets a plain bool, so uses must not nest: after Begin, Begin, End the flag is already false
  // although the outer use is still running.
  void BeginReaderUse() override { FUnboundCopy = true; }
  void EndReaderUse() override { FUnboundCopy = false; }
  void RestoreFocus() override;
  void ProviderScrolled(Integer ADistance) override;
  bool CanFocusRecord(Integer ARecord) override;
  bool CanFocusedRowChange() override;
  void FocusedRecordChanged(Integer APrevRecord, Integer ARecord) override;
  void ReloadData() override;
  void CheckDetailSource() override;
  bool IsSmartRefresh() const override;
  bool SetBookmark() override;
  void GotoBookmark() override;
  void ClearBookmark() override;
  bool IsBookmarkRecordInvalid(Integer ARecord) const override;
  void CheckBookmark(Integer ARecord) override;
  // An empty bookmark means that none is set; there is no separate flag to keep in step.
  bool HasGridModeBookmark() const { return !FGridModeBookmark.empty(); }
  bool IsGridModeBookmarkRow(Integer ARow) const;

  // Selection in grid mode.
  TBookmark GetSelectedBookmark(Integer AIndex);
  TBookmark GetSelectionAnchorBookmark();
  // Turns a position in the selection list into a row. AIndex counts selected bookmarks and ARow
  // elsewhere counts rows of the window, so the two must not be mixed: the third selected record
  // may be on any row, or outside the window.
  Integer GetSelectedRowIndexByBookmark(Integer AIndex);
  Integer GetSelectionAnchorRowIndex() const override;
  bool IsSelectionAnchorSet() const override;
  void SetSelectionAnchor(Integer ARow) override;
  void SelectFromAnchor(Integer ARow, bool AKeepSelection) override;
  void SelectAll() override;
  bool FocusSelectedBookmark(Integer AIndex);
  void ForEachRowOfDataSet(bool ASelectedOnly, const TcxForEachRowProc& AProc);
  Variant GetSelectionKey(Integer ARow) override;

  // New virtual operations.
  virtual void DataSetCurrentChanged(bool ACurrent) { (void)ACurrent; }
  virtual void DataSourceChanged() {}
  virtual void FieldsAssigned(Integer ARecord) { (void)ARecord; }
  virtual Integer GetDefaultBufferCount() const { return 100; }
  // An override that leaves out this base call also leaves out the ccLayout change, so views would
  // not learn from here that the rows moved.
  virtual void DataResynced() { AddChanges(ccLayout); }
  virtual bool SyncDataSetPos(Integer ARecord);
  virtual void DataScrolled() {}
  virtual TcxDBAdapterItem* GetDetailFilterAdapter();

  // Field binding.
  void BindField(TcxDBDataField* AField, bool ASubFieldsOnly);
  void NameDataField(TcxDBDataField* AField, const String& ANames, bool AsLookupKeys);
  void UpdateEditingRecord();
  void RereadRecord(Integer ARecord);
  void UpdateGridModeBufferCount();
  void DetachFields();
  void GridModeStateChanged();
  // The static_cast is unchecked. It is right as long as the controller's fields are
  // TcxDBDataField objects, so a descendant that overrides CreateField must return that class or
  // one derived from it. A null result stays null.
  TcxDBDataField* DBField(Integer AItem) const { return static_cast<TcxDBDataField*>(FieldOfItemIndex(AItem)); }
  bool UnboundCopy() const { return FUnboundCopy; }
  bool InCheckBrowseMode() const { return FInCheckBrowseMode; }
  bool ChangingBufferCount() const { return FChangingBufferCount; }
  bool ResettingFields() const { return FResettingFields; }

  // Master-detail.
  const String& DetailLinkFieldNames() const { return FDetailLinkFieldNames; }
  void SetDetailLinkFieldNames(const String& Value);
  const String& MasterLinkFieldNames() const { return FMasterLinkFieldNames; }
  void SetMasterLinkFieldNames(const String& Value);
  String GetMasterDetailKeyFieldNames() const;
  const Variant& MasterDetailKeyValues() const { return FMasterDetailKeyValues; }
  // Not const because it may fill the cached field list on demand. The reference shows the
  // controller's own vector, so its contents change when the list is looked up again.
  const std::vector<TField*>& MasterDetailKeyFieldList();
  void SetMasterRelation(TcxCustomDataRelation* ARelation, Integer AMasterRecord) override;
  bool DetailIsCurrentQuery(const String& ANames, const Variant& AValues);
  void DetailFirst(const String& ANames, const Variant& AValues, bool& AReopened);
  void EnsureDetailQuery();
  bool IsDetailOutOfSync();
  bool IsEnsuringDetailQuery() const;
  void ReloadDetails(bool ASkipSelf);
  void RebindRelationKeyFields();
  TcxCustomDataController* SyncMasterPosition();
  // The handler answers through AHasRecords, passed by reference, and gets the master's key values
  // so that it need not open or move the detail dataset to find out.
  TcxDBDataDetailHasRecordsEvent OnDetailHasRecords;

 private:
  friend class TcxDBDataProvider;
  friend class TcxDBDataLink;
  friend class TcxDBDataSelection;
  friend class TcxDBDataField;
  TcxDBDataSelection* DBSelection() const;
  // Returns nothing, so a call outside grid mode can be reported by an exception alone;
  // cxSDBNotInGridMode is the text for it. Code after the call may take grid mode for granted.
  void CheckGridMode() const;
  void UpdateFieldSettings(TcxDBDataField* AField, bool ATFieldChanged);
  void ReportFieldTypeChange(TcxDBDataField* AField);
  Variant DataSetKeyValues();
  // Static because the search runs on the controller passed in, which need not be the one that
  // asks.
  static TcxCustomDataController* FindDetailForKeys(TcxCustomDataController* AController, Integer ARelationIndex,
                                                    const Variant& AValues);

  std::unique_ptr<TcxDBDataModeController> FDataModeController;
  String FKeyFieldNames;
  TcxDBDataField* FKeyField = nullptr;
  String FDetailLinkFieldNames, FMasterLinkFieldNames;
  Variant FMasterDetailKeyValues;
  std::vector<TField*> FMasterDetailKeyFields;
  // Needed beside the vector, since an empty list could mean either that no fields were found or
  // that nobody has looked yet. It has to go back to false when the dataset's fields or the link
  // names change, or stale pointers would be used.
  bool FMasterDetailKeyFieldsValid = false;
  TBookmark FGridModeBookmark;
  bool FLoaded = false;
  bool FUnboundCopy = false;
  bool FInCheckBrowseMode = false;
  bool FUpdatingDataSetPos = false;
  bool FChangingBufferCount = false;
  bool FResettingFields = false;
  bool FInCurrentQueryCheck = false;
  // Key index: record of each key value, rebuilt when the storage changed.
  std::unordered_map<std::string, Integer> FKeyIndex;
  // Starts with all bits set, 18446744073709551615, so a comparison with any other storage stamp
  // finds the index out of date and the first lookup builds it. Starting at 0 could pass off the
  // empty map as current.
  UInt64 FKeyIndexStamp = ~UInt64(0);
  UInt64 FKeyScanStamp = ~UInt64(0);
  // The names the index was built for. The stamp alone is not enough: other key fields give other
  // keys even when the stored records are the same.
  String FKeyIndexNames;
};

// The adapter registries of the dataset controller: filter-operator
// adapters and detail adapters, each with TDataSet registered.
TcxDBAdapterList* cxGetFilterOperatorAdapters();
// The list owns its adapters, so a pointer from GetItem must not be deleted and ends with its
// registration. Lookup prefers the most specific class: with TDataSet and a descendant both
// registered, the descendant's datasets get their own adapter and the rest fall back to the
// TDataSet one.
TcxDBAdapterList* cxGetDetailFilterAdapters();

// Brings a detail dataset to the records of one master. The three steps are separate virtuals, so
// an adapter for a special dataset class can replace one and inherit the others. An adapter is
// registered per dataset class and can serve many controllers, which is why dataset, key names and
// values come in as arguments and should not be kept in members.
class TcxDBProviderDetailFilterAdapter : public TcxDBAdapterItem {
  TOVANI_CLASS(TcxDBProviderDetailFilterAdapter, TcxDBAdapterItem)
 public:
  using TcxDBAdapterItem::TcxDBAdapterItem;
  virtual bool IsCurrentQuery(TDataSet* ADataSet, const String& ANames, const Variant& AValues);
  virtual void ReopenQuery(TDataSet* ADataSet, const String& ANames, const Variant& AValues, bool& AReopened);
  // ASQLMode is passed in because the adapter holds no pointer to a controller's settings.
  // AReopened tells the caller whether the dataset was opened again, in which case positions and
  // bookmarks taken before the call should not be relied on.
  virtual void PositionDetail(TDataSet* ADataSet, const String& ANames, const Variant& AValues, bool ASQLMode,
                              bool& AReopened);
};
