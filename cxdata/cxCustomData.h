// The data controller: what a list control asks about its rows.
//
// A data controller keeps the records of a list in a TcxDataStorage, one
// column (value def) per item of its control, and turns them into rows: it
// filters, sorts and groups the records (the update engine), keeps the
// focused row and the selection on their records across rebuilds, sums
// columns (summaries), searches texts, and edits records through its
// provider. Changes are batched: everything that changes inside
// BeginUpdate/EndUpdate is announced once, as one set of change bits, to the
// control (OnUpdateControl) and to the data listeners.
//
// Index spaces:
//   record index    a storage record, 0 .. record count - 1; internal
//                   (scratch) records are -1, -2, ...
//   position        a place in the filtered, sorted record list
//   row index       a visible line, group rows included
// cxNullEditingRecord (0x80000001), not -1, means "no record" where -1 is a
// meaningful answer.
#pragma once
#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Classes.h"
#include "Variant.h"
#include "cxDataStorage.h"
#include "cxDataUtils.h"
#include "cxFilter.h"

class TcxCustomDataController;
class TcxCustomDataControllerInfo;
class TcxCustomDataField;
class TcxCustomDataFieldList;
class TcxCustomDataProvider;
class TcxCustomDataRelation;
class TcxCustomDataRelationList;
class TcxDataControllerSearch;
class TcxDataFilterCriteria;
class TcxDataFilterValueList;
class TcxDataSelection;
class TcxDataSummary;
class TcxDataSummaryItem;
class TcxSaveObject;
class TcxUpdateControlInfo;

// With a 32-bit Integer the cast gives -2147483647, far below the scratch records -1, -2 and so
// on, so the value is not mistaken for a record being edited. Tests must compare with this
// constant; a check for a negative index would also catch scratch records.
constexpr Integer cxNullEditingRecord = Integer(0x80000001);

TOVANI_EXCEPTION(EcxInvalidDataControllerOperation, Exception)

extern const TcxResourceString cxSDataRecordIndexError;   // "RecordIndex out of range"
extern const TcxResourceString cxSDataRowIndexError;      // "RowIndex out of range"
extern const TcxResourceString cxSDataItemIndexError;     // "ItemIndex out of range"
extern const TcxResourceString cxSDataItemExistError;     // "Item already exists"
extern const TcxResourceString cxSFilterBoxAllCaption;        // "(All)"
extern const TcxResourceString cxSFilterBoxCustomCaption;     // "(Custom...)"
extern const TcxResourceString cxSFilterBoxBlanksCaption;     // "(Blanks)"
extern const TcxResourceString cxSFilterBoxNonBlanksCaption;  // "(NonBlanks)"

// Declared noreturn, so a function that must return a value may end with this call, and the
// compiler knows that nothing after it runs.
[[noreturn]] void cxDataControllerError(const TcxResourceString& Message);

// ---------------------------------------------------------------------------
// Sorting helpers

// A three-way comparison of two record indexes.
using TcxRecordCompareProc = int (*)(void* Context, Integer A, Integer B);

// Sorts Items[First..Last] in place (Hoare partition, midpoint pivot). The
// scans are bounded by the range, so a comparison that contradicts itself
// (answers -1 both ways, a user OnCompare) only gives a strange order, never
// a step outside the array; the smaller part is sorted first, so the stack
// stays logarithmic.
void QuickSortRecordIndexes(Integer* Items, Integer First, Integer Last,
                            TcxRecordCompareProc Compare, void* Context);

// Stable merge sort driven by a three-way comparison. Like the quicksort it
// stays inside the array whatever the comparison answers, which is why the
// data controller uses it instead of std::sort for user and Variant
// comparisons.
template <class T, class Cmp>
void cxStableSort(std::vector<T>& Items, Cmp Compare) {
  // Bottom-up merge sort without recursion: sorted runs of 1, 2, 4 and more elements are merged in
  // pairs from one vector into the other, and the two change places after each pass. An empty or
  // one-element list is left untouched before the buffer is allocated.
  const size_t n = Items.size();
  if (n < 2) return;
  // The buffer is filled with default-made elements, so T needs a default constructor as well as
  // move assignment.
  std::vector<T> buf(n);
  std::vector<T>* src = &Items;
  std::vector<T>* dst = &buf;
  for (size_t width = 1; width < n; width *= 2) {
    for (size_t lo = 0; lo < n; lo += 2 * width) {
      // Both ends are cut off at n, so a short last run is legal. With n = 5 and width = 2 the
      // second round has lo = 4 and mid = hi = 5: the right run is empty and the last element is
      // just carried over.
      const size_t mid = std::min(lo + width, n), hi = std::min(lo + 2 * width, n);
      size_t i = lo, j = mid, k = lo;
      while (i < mid && j < hi) {
        // The right element goes first only when it is strictly smaller. On a tie the left one,
        // which stood earlier, is taken, and this is what makes the sort stable; changing the test
        // to <= 0 would lose that.
        if (Compare((*src)[j], (*src)[i]) < 0)
          (*dst)[k++] = std::move((*src)[j++]);
        else
          (*dst)[k++] = std::move((*src)[i++]);
      }
      while (i < mid) (*dst)[k++] = std::move((*src)[i++]);
      while (j < hi) (*dst)[k++] = std::move((*src)[j++]);
    }
    // After the swap src names the vector that holds the longer runs. The elements left in the
    // other one are moved-from and are overwritten by the next pass.
    std::swap(src, dst);
  }
  // After an odd number of passes the result lies in the buffer. Five elements take widths 1, 2
  // and 4, three passes, so the buffer is moved back into Items; three elements take widths 1 and
  // 2 and end in Items already.
  if (src != &Items) Items = std::move(*src);
}

enum TcxDataSortOrder { soNone, soAscending, soDescending };

// ---------------------------------------------------------------------------
// Custom data source: an outside record source the provider may read instead
// of the storage. No source of this kind exists in the program; the provider
// only forwards to one.

class TcxCustomDataSource : public TObject {
  TOVANI_CLASS(TcxCustomDataSource, TObject)
 public:
  // Replaces the current provider and leaves FProviders alone, so the current one can change while
  // the list of attached providers stays the same.
  virtual void SetProvider(TcxCustomDataProvider* AProvider) { FCurrentProvider = AProvider; }
  virtual void AddProvider(TcxCustomDataProvider* AProvider);
  virtual void RemoveProvider(TcxCustomDataProvider* AProvider);
  // A handle is an opaque pointer whose meaning is known to the source alone. The default answers
  // null for a new record, here and in InsertRecord, so a source that accepts new records has to
  // override both.
  virtual void* AppendRecord() { return nullptr; }
  virtual void DataChanged() {}
  virtual void DeleteRecord(void* AHandle) { (void)AHandle; }
  virtual bool DetailHasChildren(void* AHandle, Integer ARelationIndex) {
    (void)AHandle; (void)ARelationIndex; return false;
  }
  virtual String GetDisplayText(void* AHandle, Integer AItem) { (void)AHandle; (void)AItem; return String(); }
  virtual Variant GetValue(void* AHandle, Integer AItem) { (void)AHandle; (void)AItem; return Variant::Null(); }
  virtual Variant GetRecordId(void* AHandle) { (void)AHandle; return Variant::Null(); }
  // This question, IsCustomCompare and IsRecordIdSupported answer false by default. Each goes with
  // a method whose default does nothing useful: CustomSort leaves the order alone, CompareValues
  // answers 0 and would make two different records equal, GetRecordId answers Null. Override
  // question and method together.
  virtual bool IsCustomSorting() { return false; }
  virtual void CustomSort() {}
  virtual bool IsCustomCompare() { return false; }
  virtual int CompareValues(void* AHandle1, void* AHandle2, Integer AItem) {
    (void)AHandle1; (void)AHandle2; (void)AItem; return 0;
  }
  virtual bool IsRecordIdSupported() { return false; }
  virtual void* InsertRecord(void* ABefore) { (void)ABefore; return nullptr; }
  virtual void LoadRecordHandles() {}
  virtual void SetRecordCount(Integer ACount) { (void)ACount; }
  virtual void SetValue(void* AHandle, Integer AItem, const Variant& AValue) {
    (void)AHandle; (void)AItem; (void)AValue;
  }

 protected:
  // Both members hold bare pointers and the class declares no destructor of its own, so providers
  // are not freed from here.
  TcxCustomDataProvider* FCurrentProvider = nullptr;
  std::vector<TcxCustomDataProvider*> FProviders;
};

// ---------------------------------------------------------------------------
// Data fields

class TcxCustomDataField : public TObject {
  TOVANI_CLASS(TcxCustomDataField, TObject)
 public:
  explicit TcxCustomDataField(TcxCustomDataFieldList* AFieldList);
  ~TcxCustomDataField() override;

  virtual void TakeOverData(TcxCustomDataField* Source);
  virtual void ComponentRemoved(TComponent* AComponent) { (void)AComponent; }
  virtual bool CanHoldValue() const;
  virtual bool CanModifyWithoutSource() const { return false; }
  // Virtual, unlike Internal(), which reads the flag directly, so the two can differ in a derived
  // class.
  virtual bool IsInternalField() const { return FInternal; }

  TcxCustomDataFieldList* FieldList() const { return FFieldList; }
  TcxCustomDataController* DataController() const;
  TObject* Item() const { return FItem; }
  void SetItem(TObject* Value) { FItem = Value; }
  Integer Index() const;
  void SetIndex(Integer Value);

  TcxValueDef* ValueDef() const;
  TcxValueTypeClass ValueTypeClass() const;
  void SetValueTypeClass(TcxValueTypeClass Value);
  bool TextStored() const;
  void SetTextStored(bool Value);
  TcxCustomDataField* ReferenceField() const { return FReferenceField; }
  void SetReferenceField(TcxCustomDataField* Value);
  bool Internal() const { return FInternal; }
  // The field list keeps the number of internal fields as a stored count, so a change of this flag
  // has to reach that count as well, or ItemCount() would be wrong.
  void SetInternal(bool Value);
  bool Attribute() const { return FAttribute; }
  void SetAttribute(bool Value) { FAttribute = Value; }

  // Brackets work in which the value column is dropped and made again. FRecreateLock is a count
  // and not a flag, so the calls have to be paired even when they are nested.
  void BeginRecreateData();
  void EndRecreateData();

  // Set by the update engine around sorting and locating: 0 not prepared,
  // -1 storage comparison, 1 compare values, 2 compare display texts.
  Integer CompareMode = 0;
  // Collation keys of the field's texts by record index, made once per
  // sort when texts are compared with the locale's collation.
  std::vector<std::string> SortKeys;
  // Tells a cache that was built for zero records from one that was not built; the vector is empty
  // in both cases. The keys are found by record index, so inserting or deleting a record, or
  // changing a text, makes them useless.
  bool SortKeysValid = false;
  // The storage's compare keys of the field by record index (with their
  // Null flags), made once per sort for fields compared in the storage.
  std::vector<const void*> CompareKeys;
  // Runs parallel to CompareKeys, one flag per record index, so that a Null value can be told
  // without following the pointer. The keys are bare pointers and must not be used after the
  // storage has changed.
  std::vector<char> CompareNulls;
  bool CompareKeysValid = false;
  // The caches are plain public members that do not notice a change of the data, so they have to
  // be cleared before records or values change, or the next sort would use old keys.
  void ClearSortCaches();
  // Used by the controller's field pass (UpdateFields).
  bool Processed = false;

 protected:
  void DropValueDef();
  void CreateValueDef();

 private:
  // The list and the controller can work on the private members directly, so a rule added to a
  // setter does not bind them.
  friend class TcxCustomDataFieldList;
  friend class TcxCustomDataController;
  TcxCustomDataFieldList* FFieldList;
  TObject* FItem = nullptr;
  TcxValueDef* FValueDef = nullptr;
  TcxValueTypeClass FValueTypeClass = nullptr;
  TcxCustomDataField* FReferenceField = nullptr;
  bool FTextStored = false;
  bool FInternal = false;
  bool FAttribute = false;
  Integer FRecreateLock = 0;
};

class TcxCustomDataFieldList : public TObject {
  TOVANI_CLASS(TcxCustomDataFieldList, TObject)
 public:
  explicit TcxCustomDataFieldList(TcxCustomDataController* AController) : FDataController(AController) {}
  ~TcxCustomDataFieldList() override;

  virtual Integer ComponentRemoved(TComponent* AComponent);

  TcxCustomDataController* DataController() const { return FDataController; }
  TcxCustomDataField* FieldByItem(TObject* AItem) const;
  void AddField(TcxCustomDataField* AField);
  void RemoveField(TcxCustomDataField* AField);
  void Clear();
  Integer Count() const { return Integer(FItems.size()); }
  // The conversion to size_t turns a negative index into a huge one, so at() throws
  // std::out_of_range for -1 just as for Count(). The other lists below that go through at()
  // behave alike.
  TcxCustomDataField* Items(Integer Index) const { return FItems.at(size_t(Index)); }
  Integer IndexOf(const TcxCustomDataField* AField) const;
  // Seven fields of which two are internal give five items. The result is as good as
  // FInternalCount, which is stored and not counted here.
  Integer ItemCount() const { return Count() - FInternalCount; }
  Integer InternalCount() const { return FInternalCount; }
  bool FieldDestroyed = false;

  void RecountInternal();
  void Move(Integer From, Integer To);

 private:
  TcxCustomDataController* FDataController;
  std::vector<TcxCustomDataField*> FItems;
  Integer FInternalCount = 0;
};

// ---------------------------------------------------------------------------
// Relations and detail objects (the data structures; the master-detail
// behaviour builds on them).

class TcxDetailInfoObject : public TObject {
  TOVANI_CLASS(TcxDetailInfoObject, TObject)
 public:
  // The link object goes with its holder. The pointer is public and bare, so overwriting it does
  // not free the object it named before; that one must be deleted first.
  ~TcxDetailInfoObject() override { delete LinkObject; }
  TObject* LinkObject = nullptr;   // owned
};

class TcxDetailObject : public TObject {
  TOVANI_CLASS(TcxDetailObject, TObject)
 public:
  // The entries are unique_ptr, so dropping one deletes the info object and, through its
  // destructor, the link object behind it.
  ~TcxDetailObject() override { ClearInfoObjects(); }
  // Starts at -1, which is no valid relation index, so it has to be tested before it is used to
  // index the relations.
  Integer ActiveRelationIndex = -1;
  bool Expanded = false;

  void ClearInfoObjects();
  void FreeLinkObject(Integer ARelationIndex);
  TObject* LinkObject(Integer ARelationIndex) const;
  void SetLinkObject(Integer ARelationIndex, TObject* Value);
  bool IsEmpty() const;
  void CorrectCount(TcxCustomDataRelationList* ARelations);
  Integer InfoCount() const { return Integer(FInfos.size()); }

 private:
  std::vector<std::unique_ptr<TcxDetailInfoObject>> FInfos;
};

class TcxCustomDataRelation : public TObject {
  TOVANI_CLASS(TcxCustomDataRelation, TObject)
 public:
  TcxCustomDataRelation(TcxCustomDataRelationList* ARelationList, TObject* AItem);
  ~TcxCustomDataRelation() override;
  virtual void FieldRemoved(TcxCustomDataField* AField) { (void)AField; }

  TcxCustomDataRelationList* RelationList() const { return FRelationList; }
  TObject* Item() const { return FItem; }
  Integer Index() const;
  TcxCustomDataController* DetailDataController() const { return FDetailDataController; }
  // Just stores the pointer. Detail objects depend on whether some relation has a detail
  // controller, so a caller that changes this while records exist has to run Changed() itself.
  void SetDetailDataController(TcxCustomDataController* Value) { FDetailDataController = Value; }
  TcxCustomDataController* DataController() const;
  // The relation's change step: the master's detail objects are refitted.
  virtual void Changed();

 private:
  friend class TcxCustomDataRelationList;
  TcxCustomDataRelationList* FRelationList;
  TObject* FItem;
  TcxCustomDataController* FDetailDataController = nullptr;
};

class TcxCustomDataRelationList : public TObject {
  TOVANI_CLASS(TcxCustomDataRelationList, TObject)
 public:
  explicit TcxCustomDataRelationList(TcxCustomDataController* AController) : FDataController(AController) {}
  ~TcxCustomDataRelationList() override;

  TcxCustomDataController* DataController() const { return FDataController; }
  Integer Count() const { return Integer(FItems.size()); }
  TcxCustomDataRelation* Items(Integer Index) const { return FItems.at(size_t(Index)); }
  Integer IndexOf(const TcxCustomDataRelation* R) const;
  TcxCustomDataRelation* FindByItem(TObject* AItem) const;
  TcxCustomDataRelation* Add(TObject* AItem);
  // Counts instead of setting a flag, so nested use is possible: after two calls, two calls of
  // EndUpdate are needed to open the list again.
  void BeginUpdate() { ++FLockCount; }
  void EndUpdate();
  void Clear();
  // The record's detail object, made on demand while some relation has a
  // detail controller; null otherwise.
  TcxDetailObject* DetailObjectOf(Integer ARecordIndex);
  bool IsDetailDataControllerExist(Integer ARecordIndex, Integer ARelationIndex);
  void ClearDetailObject(Integer ARecordIndex, Integer ARelationIndex);
  void RemoveField(TcxCustomDataField* AField);
  TcxCustomDataField* DetailObjectsField() const { return FDetailObjectsField; }

 private:
  friend class TcxCustomDataRelation;
  void AddRelation(TcxCustomDataRelation* R);
  void RemoveRelation(TcxCustomDataRelation* R);
  void RelationsChanged();
  // Reads what is stored for the record, in contrast to DetailObjectOf, which may make an object
  // on demand.
  TcxDetailObject* StoredDetailObject(Integer ARecordIndex);
  void StoreDetailObject(Integer ARecordIndex, TcxDetailObject* AObject);

  TcxCustomDataController* FDataController;
  std::vector<TcxCustomDataRelation*> FItems;
  Integer FLockCount = 0;
  bool FClearing = false;
  TcxCustomDataField* FDetailObjectsField = nullptr;
};

// ---------------------------------------------------------------------------
// Sorting and grouping lists

struct TcxDataSortInfo {
  // A bare pointer without ownership. A field must be taken out of the sorting and grouping lists
  // before it is destroyed, or the next sort would follow a dangling pointer.
  TcxCustomDataField* Field;
  TcxDataSortOrder SortOrder;
};

// The order of the entries is their order of importance: a later field decides just between
// records that are equal in the earlier ones. Moving an entry therefore changes the result
// although the same fields are sorted.
class TcxSortingFieldList : public TObject {
  TOVANI_CLASS(TcxSortingFieldList, TObject)
 public:
  // Virtual because the grouping list has its own version; code that holds a TcxSortingFieldList
  // pointer reaches the right one.
  virtual void SetFieldOrder(TcxCustomDataField* AField, TcxDataSortOrder AOrder);

  Integer Count() const { return Integer(FItems.size()); }
  const TcxDataSortInfo& Items(Integer Index) const { return FItems.at(size_t(Index)); }
  Integer IndexOf(const TcxCustomDataField* AField) const;
  TcxDataSortOrder OrderOf(const TcxCustomDataField* AField) const;
  void Add(TcxCustomDataField* AField, TcxDataSortOrder AOrder);
  void Insert(Integer Index, TcxCustomDataField* AField, TcxDataSortOrder AOrder);
  void Delete(Integer Index);
  void Remove(TcxCustomDataField* AField);
  void Move(Integer From, Integer To);
  void SetOrder(Integer Index, TcxDataSortOrder AOrder);
  void Clear();
  void TouchField(TcxCustomDataField* AField);
  // A field that is in the list already must not be added again: records that reach the second
  // entry are equal in that field, so it could decide nothing and would just cost comparisons.
  void AppendMissingFrom(const TcxSortingFieldList* AOther);

  std::function<void()> OnChanged;

 protected:
  // OnChanged may be empty, and calling an empty std::function throws std::bad_function_call,
  // hence the test.
  void Changed() {
    if (OnChanged) OnChanged();
  }
  std::vector<TcxDataSortInfo> FItems;
};

// Inherits the entries of a sorting list, so a grouped field carries a sort order too;
// SetGroupIndex gives the field its place in the list.
class TcxGroupingFieldList : public TcxSortingFieldList {
  TOVANI_CLASS(TcxGroupingFieldList, TcxSortingFieldList)
 public:
  void SetFieldOrder(TcxCustomDataField* AField, TcxDataSortOrder AOrder) override;
  void SetGroupIndex(TcxCustomDataField* AField, Integer AIndex);
  void CopyOrdersFrom(const TcxSortingFieldList* ASorting);
};

// ---------------------------------------------------------------------------
// Group tree

struct TcxDataGroupInfo {
  // The stored row depends on which groups before this one are expanded. Changing Expanded on an
  // entry leaves the rows of later groups stale until RecomputeRowIndexes has run.
  Integer RowIndex = 0;
  bool Expanded = false;
  Integer Level = 0;
  // FirstIndex and LastIndex bound the group's records by position in the filtered, sorted list;
  // they are not record indexes. To reach a record, the position must go through the record list.
  Integer FirstIndex = 0;
  Integer LastIndex = 0;
  Variant SummaryValues;
};

struct TcxRowInfo {
  bool Expanded = false;
  Integer Level = 0;
  // This and the next index answer different questions. If the record list is 4, 7, 2, the row of
  // position 1 has RecordIndex 7 and RecordListIndex 1. Use the first to read values and the
  // second to find neighbours in the shown order.
  Integer RecordIndex = -1;
  Integer RecordListIndex = -1;   // the position in the record list
};

// The tree is a flat vector. An entry knows its level and its range of positions but has no link
// to its parent or children, so the navigation methods have to derive those from the other
// entries.
class TcxDataGroups : public TObject {
  TOVANI_CLASS(TcxDataGroups, TObject)
 public:
  Integer LevelCount() const { return Integer(FFields.size()); }
  Integer Count() const { return Integer(FItems.size()); }
  // The reference points into the vector. A later Add can reallocate it and leave the reference
  // dangling, so fetch the entry again after adding unless Reserve has made room.
  TcxDataGroupInfo& Items(Integer Index) { return FItems.at(size_t(Index)); }
  const TcxDataGroupInfo& Items(Integer Index) const { return FItems.at(size_t(Index)); }
  TcxCustomDataField* FieldByLevel(Integer Level) const { return FFields.at(size_t(Level)); }
  // The order of the calls decides the levels: the first field added is level 0, the next level 1.
  // The outermost grouping field therefore has to come first.
  void AddField(TcxCustomDataField* AField) { FFields.push_back(AField); }
  Integer Add();
  void Clear();
  void Reserve(size_t N) { FItems.reserve(N); }

  Integer ChildCount(Integer Group) const;
  Integer ChildGroup(Integer Group, Integer N) const;
  Integer ChildRecordPosition(Integer Group, Integer N) const;
  Integer FirstRecordPosition(Integer Group) const;
  // The group shown at the row, or -1 for a record row; Nearest is then the
  // deepest group whose records contain the row.
  Integer GroupOfRow(Integer Row, Integer& Nearest) const;
  Integer GroupAtLevelOfRow(Integer Row, Integer Level) const;
  Integer LevelOf(Integer Group) const;
  // Works from a position instead of a row, so it can be asked about a record that has no row
  // because a collapsed group hides it.
  Integer GroupAtLevelOfPosition(Integer Position, Integer Level) const;
  Integer ParentOf(Integer Group) const;
  // A group has a visible row when the groups above it are expanded. Its own Expanded flag decides
  // about its children, not about itself.
  bool IsGroupShown(Integer Group) const;
  bool RevealGroup(Integer Group, bool ExpandItself);
  void SetAllExpanded(bool Expanded);
  Integer RowCount() const;
  TcxRowInfo RowInfoOf(Integer Row) const;
  void RecomputeRowIndexes();
  // The deepest group whose record range contains the position (-1 none).
  Integer DeepestGroupOfPosition(Integer Position) const;

 private:
  std::vector<TcxCustomDataField*> FFields;
  std::vector<TcxDataGroupInfo> FItems;
};

// ---------------------------------------------------------------------------
// Focus, group-state snapshot, selection

class TcxDataFocusingInfo : public TObject {
  // The engine owns two of these, the current focus and the previous one. Comparing them with
  // SamePosition shows whether the focus moved, and CopyFrom carries one over into the other.
  TOVANI_CLASS(TcxDataFocusingInfo, TObject)
 public:
  explicit TcxDataFocusingInfo(TcxCustomDataControllerInfo* AInfo) : FInfo(AInfo) {}
  void CopyFrom(const TcxDataFocusingInfo* Other);
  void ClearPosition();
  bool SamePosition(const TcxDataFocusingInfo* Other) const;
  void TakeFromController();
  void SyncFromRow(Integer ARow);

  Integer Level = -1;
  Integer PrevRecordIndex = -1;
  // Record and row are kept side by side because they change separately: a new sort moves a record
  // to another row, and a group row is no record.
  Integer RecordIndex = -1;
  Integer RowIndex = -1;
  bool Changed = false;
  bool PrevNewItemRowFocused = false;

 private:
  TcxCustomDataControllerInfo* FInfo;
};

struct TcxDataExpandingInfo {
  Integer Level;
  Variant Value;
  Integer State;   // 1 expanded, 2 selected
};

class TcxDataExpandingInfos : public TObject {
  // Remembers groups across a rebuild. A group is described by level and value instead of its
  // index or row, because those are handed out again when the groups are built anew.
  TOVANI_CLASS(TcxDataExpandingInfos, TObject)
 public:
  void AddLevelField(TcxCustomDataField* AField);
  void AddInfo(Integer Level, const Variant& Value, Integer State);
  void ForgetField(TcxCustomDataField* AField);
  void ClearSnapshot();
  Integer FieldCount() const { return Integer(FFields.size()); }
  TcxCustomDataField* Fields(Integer Index) const { return FFields.at(size_t(Index)); }
  Integer Count() const { return Integer(FItems.size()); }
  const TcxDataExpandingInfo& Items(Integer Index) const { return FItems.at(size_t(Index)); }
  // The values are separate bits, so 3 stands for both. The State of an entry uses the same
  // coding.
  Integer SavedStates = 0;   // 1 expanded, 2 selected

 private:
  std::vector<TcxCustomDataField*> FFields;
  std::vector<TcxDataExpandingInfo> FItems;
};

struct TcxDataSelectionEntry {
  // Level decides how RecordIndex is read and must be tested first. An entry -1, 2, 5 is group 2
  // shown at row 5; with another level the same numbers mean record 2 at row 5.
  Integer Level;         // -1 for a group row
  Integer RecordIndex;   // the record, or the group's index
  Integer RowIndex;
};

class TcxDataSelection : public TObject {
  TOVANI_CLASS(TcxDataSelection, TObject)
 public:
  explicit TcxDataSelection(TcxCustomDataController* AController) : FDataController(AController) {}

  // -1 means that no anchor is set; IsSelectionAnchorSet of the controller tests for the same
  // value.
  virtual void ClearAnchor() { AnchorRowIndex = -1; }
  virtual void InsertEntry(Integer Position, Integer Row, Integer Level, Integer Index);
  virtual void ClearEntries();
  virtual void DeleteEntry(Integer Position);
  virtual void SetEntryCount(Integer Count);
  virtual void AddEntry(Integer Position, Integer Row, Integer Level, Integer Index);
  virtual bool FindRow(Integer Row, Integer& Position) const;

  TcxCustomDataController* DataController() const { return FDataController; }
  void EmptyEntries();
  void ResetSelection();
  void RemoveEntryAt(Integer Position);
  Integer FindGroupEntry(Integer Group) const;
  Integer FindRecordEntry(Integer Record) const;
  // FindRecordEntry answers an entry position, with -1 for not found, so 0 is a hit and must not
  // be taken for false.
  bool IsRecordSelected(Integer Record) const { return FindRecordEntry(Record) != -1; }
  bool IsRowSelected(Integer Row) const;
  // The entries are expected in row order. After a sort or an expansion has given the rows new
  // numbers, that order can be broken and has to be restored.
  void SortByRow();
  void DropFilteredOut();
  // Removes every entry the predicate picks in one pass (clearing the
  // anchor when its row goes); answers whether any went. Bulk removal stays
  // linear where entry-by-entry deletion would be quadratic.
  bool RemoveEntriesIf(const std::function<bool(const TcxDataSelectionEntry&)>& APred);
  Integer Count() const { return Integer(FItems.size()); }
  // Writes through this reference do not pass through Changed(), so whoever edits an entry in
  // place also has to see to the notification and to the row order.
  TcxDataSelectionEntry& Items(Integer Index) { return FItems.at(size_t(Index)); }
  const TcxDataSelectionEntry& Items(Integer Index) const { return FItems.at(size_t(Index)); }
  // The entries themselves, for the update engine's bulk recalculations
  // (which keep them sorted by row).
  std::vector<TcxDataSelectionEntry>& Entries() { return FItems; }

  Integer AnchorRowIndex = -1;
  std::function<void()> OnChanged;
  std::vector<TcxCustomDataField*> Fields;

 protected:
  void Changed() {
    if (OnChanged) OnChanged();
  }
  std::vector<TcxDataSelectionEntry> FItems;

 private:
  TcxCustomDataController* FDataController;
};

class TcxDataControllerGroups : public TObject {
  TOVANI_CLASS(TcxDataControllerGroups, TObject)
 public:
  // A view on the group tree for users of the controller. The object keeps just the controller
  // pointer and asks for the tree through Groups(), so it holds nothing that could go stale when
  // the groups are rebuilt.
  explicit TcxDataControllerGroups(TcxCustomDataController* AController) : FDataController(AController) {}
  Integer GroupingItemCount() const;
  Integer GroupingItemIndex(Integer Level) const;
  Integer ChildCount(Integer Group) const;
  Integer ChildGroup(Integer Group, Integer N) const;
  Integer Level(Integer Group) const;
  // Answers a record index, whereas ChildRecordPosition of TcxDataGroups answers a position in the
  // record list. With the list 4, 7, 2, the child at position 1 is record 7.
  Integer ChildRecordIndex(Integer Group, Integer N) const;
  Integer DataGroupIndexByRowIndex(Integer Row) const;
  void AddRecordsOfGroup(std::vector<Integer>& List, Integer Group) const;
  void AddRecordsOfRow(std::vector<Integer>& List, Integer Row) const;

 private:
  TcxDataGroups* Groups() const;
  TcxCustomDataController* FDataController;
};

// ---------------------------------------------------------------------------
// Update engine

enum : Word {
  // Each bit asks for one part of the work, so requests are gathered with OR: 0x001 and 0x004
  // pending together read 0x005. A new bit has to fit into a Word and must not overlap the others.
  dcicRebuildRecords = 0x001,
  dcicRegroup = 0x002,
  dcicResort = 0x004,
  dcicFocusMoved = 0x008,
  dcicFieldLayout = 0x010,
  dcicRevealed = 0x020,
  dcicFocusFromController = 0x040,
  dcicSelectionChanged = 0x080,
  dcicRecalcSummaries = 0x100,
  dcicCheckFocusedRow = 0x200,
};

// Requests collect as bits in FChanges and are worked off by ApplyPendingChanges. The results are
// held here too: the record list after filter and sort, the group tree, the current and the
// previous focus, and the selection.
class TcxCustomDataControllerInfo : public TObject {
  TOVANI_CLASS(TcxCustomDataControllerInfo, TObject)
 public:
  explicit TcxCustomDataControllerInfo(TcxCustomDataController* AController);
  ~TcxCustomDataControllerInfo() override;

  virtual void CheckSelectionRecords();
  virtual void Update();

  TcxCustomDataController* DataController() const { return FDataController; }

  // Change requests.
  void LockUpdates() { ++FLockCount; }
  // Has to be called once for each LockUpdates, also when an exception leaves the code in between,
  // or the engine stays locked.
  void UnlockUpdates();
  Integer LockCount() const { return FLockCount; }
  void ApplyPendingChanges();
  // Just sets the bits. Nothing is recalculated here; the request waits until the pending changes
  // are applied, so a caller outside a lock has to see to that.
  void AddChanges(Word Bits) { FChanges |= Bits; }
  Word PendingChanges() const { return FChanges; }
  void RecordsChanged();
  void TakeFocusFromController();
  void SummaryItemsChanged(bool OneItemOnly);
  void NoteRevealed();
  void NoteRowsMoved(bool AlsoPrevious);
  void RemoveFieldReferences(TcxCustomDataField* AField);
  void FieldChanged(TcxCustomDataField* AField);
  void ApplySortOrder(TcxCustomDataField* AField, TcxDataSortOrder AOrder);
  void ClearSortOrders(bool KeepGrouped);
  void Refresh() { ApplyPendingChanges(); }

  // Rows and records.
  Integer RowCount() const;
  void CheckRow(Integer Row) const;
  TcxRowInfo RowInfo(Integer Row) const;
  // A record inside a collapsed group has no visible row. Reveal asks for the groups above it to
  // be opened, and that moves the rows below, so row indexes taken before such a call must not be
  // used after it.
  Integer RowOfRecord(Integer Record, bool Reveal);
  Integer NearestRow(Integer Row) const;
  // Counts the records in the filtered list, not those of the storage, and leaves group rows out,
  // so it can differ from both the record count and RowCount().
  Integer RecordListCount() const { return Integer(FRecordList.size()); }
  Integer RecordAt(Integer Position) const { return FRecordList.at(size_t(Position)); }
  // Through a record-to-position index kept beside the list.
  Integer RecordListIndexOf(Integer Record) const;
  const std::vector<Integer>& RecordList() const { return FRecordList; }
  // Looks at the groups that were built, not at the fields in the grouping list. Until the groups
  // exist it answers false even though a grouping field has been set.
  bool IsGrouped() const { return FGroups->Count() > 0; }
  bool GroupsAlwaysExpanded() const;
  bool SelectedRecordsSummaryMode() const;
  bool GroupsSortedBySummary() const;
  // Has to run before records are compared for a sort: the CompareMode of a field is 0 as long as
  // it is not prepared. ResetCompareModes ends the phase, so the two belong around one sort or
  // locate.
  void PrepareCompareModes();
  void ResetCompareModes();
  int CompareForSorting(Integer A, Integer B);
  int CompareForGrouping(Integer A, Integer B, Integer SortIndex);

  // Focus and selection.
  bool ChangeFocusedRow(Integer Row, bool Force = false);
  void FocusRowFromTop(Integer Row);
  void ChangeFocusedRowLocked(Integer Row);
  bool CanFocusRow(Integer Row);
  Integer FocusedRecordIndex() const;
  Integer FocusedRowIndex() const { return FFocus->RowIndex; }
  bool PrevFocusChanged() const { return FPrevFocus->Changed; }
  void SetRowSelected(Integer Row, bool Selected);
  void EmptySelection();
  void ClearSelectionAnchor() { FSelection->ClearAnchor(); }
  Integer SelectedCount() const { return FSelection->Count(); }
  Integer SelectedRow(Integer Index) const { return FSelection->Items(Index).RowIndex; }
  bool IsRowSelected(Integer Row) const;
  void SaveGroupStates(Integer States);
  // Called before a value or record of the storage changes: takes the
  // group-state snapshot while the values still match the group tree.
  void SnapshotBeforeChange();
  Integer FindFocusedRow();
  void RecalcSelectionRows();
  void ResetFocusAfterReorder();
  void RestoreFocus();

  // These getters lend the parts. The engine keeps them in unique_ptr members and frees them with
  // itself, so a caller must not delete them or hold them longer than the engine lives.
  TcxGroupingFieldList* GroupingList() const { return FGroupingList.get(); }
  TcxSortingFieldList* SortingList() const { return FSortingList.get(); }
  TcxSortingFieldList* TotalSortingList() const { return FTotalSortingList.get(); }
  TcxDataGroups* Groups() const { return FGroups.get(); }
  TcxDataExpandingInfos* GroupStates() const { return FGroupStates.get(); }
  TcxDataFocusingInfo* Focus() const { return FFocus.get(); }
  TcxDataFocusingInfo* PrevFocus() const { return FPrevFocus.get(); }
  TcxDataSelection* Selection() const { return FSelection.get(); }
  bool Calculating() const { return FCalculating; }
  bool Focusing() const { return FFocusing; }
  bool InCanFocus() const { return FInCanFocus; }

 protected:
  // The order of the next steps matters. A group is a range of neighbouring positions, so groups
  // can be found just after the sort has brought equal values together, and filtering before
  // sorting spares the comparisons of records that drop out.
  void BuildRecordList();
  void Filter();
  void Sort();
  void BuildGroups();
  bool SortByKeys();
  void DecideSaveGroupStates();
  void RestoreGroupStates();
  void RestoreStates();
  void Notify();
  Integer RecordRow(Integer Group, Integer Position, bool Reveal);
  void SaveGroup(Integer Group, bool SaveSelected);
  void ReapplyGroupSnapshot();
  void RecalcSelectionAfterRegroup();
  // Must be called whenever FRecordList changes; otherwise RecordListIndexOf would answer
  // positions of the old order.
  void InvalidateRecordIndex() { FRecordIndexValid = false; }

 private:
  TcxCustomDataController* FDataController;
  Word FChanges = 0;
  Integer FLockCount = 0;
  std::vector<Integer> FRecordList;
  // The inverse of FRecordList: for the list 4, 7, 2 record 7 has position 1. It is mutable
  // together with its flag, so that the const method RecordListIndexOf can rebuild it when it is
  // asked.
  mutable std::vector<Integer> FRecordPositions;
  mutable bool FRecordIndexValid = false;
  std::unique_ptr<TcxGroupingFieldList> FGroupingList;
  std::unique_ptr<TcxSortingFieldList> FSortingList;
  std::unique_ptr<TcxSortingFieldList> FTotalSortingList;
  std::unique_ptr<TcxDataGroups> FGroups;
  std::unique_ptr<TcxDataExpandingInfos> FGroupStates;
  std::unique_ptr<TcxDataFocusingInfo> FFocus;
  std::unique_ptr<TcxDataFocusingInfo> FPrevFocus;
  std::unique_ptr<TcxDataSelection> FSelection;
  // Marks a running operation, as FFocusing and FInCanFocus below do. The getters make these flags
  // readable, so code that is called back from the engine can tell that it is inside one.
  bool FCalculating = false;
  bool FRevealed = false;
  bool FFocusing = false;
  bool FInCanFocus = false;
};

// ---------------------------------------------------------------------------
// Filter criteria bound to a controller

class TcxDataFilterCriteriaItem : public TcxFilterCriteriaItem {
  TOVANI_CLASS(TcxDataFilterCriteriaItem, TcxFilterCriteriaItem)
 public:
  // The base class knows the link just as a TObject. These overrides supply the value and the
  // captions behind it. LinkValue takes the record, so it runs for the records being tested and
  // should stay cheap.
  TObject* Link() const override;
  void SetLink(TObject* Value) override;
  Variant LinkValue(Integer ARecord) override;
  String LinkCaption() override;
  String LinkFieldName() override;
  // The data field the condition tests; the stored link may be the field
  // or (as conditions are made and read) the controller's item object.
  TcxCustomDataField* Field() const;
  TcxCustomDataController* DataController() const;
};

class TcxDataFilterValueList : public TcxFilterValueList {
  TOVANI_CLASS(TcxDataFilterValueList, TcxFilterValueList)
 public:
  TcxDataFilterValueList() = default;
  virtual void LoadValues(Integer AItemIndex, bool UseDisplayTextSorting, bool FilteredRecordsOnly);
  TcxDataFilterCriteria* DataCriteria() const;
};

using TcxDataFilterGetValueListEvent =
    std::function<void(TcxFilterCriteria* Sender, Integer AItemIndex, TcxDataFilterValueList* AValueList)>;

class TcxDataFilterCriteria : public TcxFilterCriteria {
  TOVANI_CLASS(TcxDataFilterCriteria, TcxFilterCriteria)
 public:
  explicit TcxDataFilterCriteria(TcxCustomDataController* AController);
  ~TcxDataFilterCriteria() override;

  virtual TcxDataFilterValueList* CreateDataValueList();
  // Not the same question as Active(), which reads just the flag that was set; this one is
  // virtual, so a derived criteria can answer it differently.
  virtual bool IsFiltering() const;

  TcxCustomDataController* DataController() const { return FDataController; }
  bool Active() const { return FActive; }
  void SetActive(bool Value);
  // Goes straight to MatchesRecord without looking at FActive here, so the caller should settle
  // beforehand whether the filter applies.
  bool DoFilterRecord(Integer ARecord) { return MatchesRecord(ARecord); }
  void RemoveItemByField(TcxCustomDataField* AField) { RemoveLinkConditions(AField); }
  // A condition may be linked to the field or to the controller's item object, so comparing the
  // bare pointers could miss a condition that tests the same column.
  TcxFilterCriteriaItem* FindItemByLink(TObject* ALink) override;

  void AssignFrom(TPersistent* Source, bool IgnoreLinkNames) override;
  void AssignEvents(TPersistent* Source) override;
  // The conditions travel in the owner's form stream as the binary
  // property "Criteria" in the tagged stream form.
  void DefineProperties(TFiler* Filer) override;
  // A link is a pointer and has no meaning in a stream. LinkId and LinkName turn it into something
  // that can be written, LinkById and LinkByName turn that back into an object, so the two
  // directions must agree.
  Integer LinkId(TObject* ALink) override;
  String LinkName(TObject* ALink) override;
  TObject* LinkById(Integer AId) override;
  TObject* LinkByName(const String& AName) override;
  // Names the class for conditions and, in the next method, the one for value lists, so that a
  // criteria bound to a controller works with the kinds that know about it.
  TClass ItemClass() const override;
  TClass ValueListClass() const override;

  TcxDataFilterGetValueListEvent OnGetValueList;
  bool Destroying = false;

 protected:
  void FireChanged() override;

 private:
  TcxCustomDataController* FDataController;
  bool FActive = false;
  bool FInApply = false;
};

// ---------------------------------------------------------------------------
// Summaries

enum TcxSummaryKind { skNone, skSum, skMin, skMax, skCount, skAverage };
TOVANI_ENUM_INFO(TcxSummaryKind)
enum TcxSummaryPosition { spGroup, spFooter };
TOVANI_ENUM_INFO(TcxSummaryPosition)
enum TcxSummaryOption { soNullIgnore, soSelectedRecords, soMultipleSelectedRecords };
TOVANI_ENUM_INFO(TcxSummaryOption)
using TcxSummaryOptions = TSet<TcxSummaryOption>;

class TcxDataSummaryItems;

// Names the record and the summary item being worked on. The handler gets it as const; its answers
// go into the second structure.
struct TcxSummaryEventArguments {
  Integer RecordIndex;
  TcxDataSummaryItem* SummaryItem;
};
// Passed by non-const reference, so a handler takes part in the calculation by writing here. What
// it leaves alone keeps the value it came with.
struct TcxSummaryEventOutArguments {
  Variant Value;
  Variant SummaryValue;
  Integer CountValue;
  bool Done;
};
using TcxSummaryEvent = std::function<void(TcxDataSummaryItems* ASender, const TcxSummaryEventArguments& Arguments,
                                           TcxSummaryEventOutArguments& OutArguments)>;
using TcxDataSummaryItemGetTextEvent =
    std::function<void(TcxDataSummaryItem* Sender, const Variant& AValue, bool AIsFooter, String& AText)>;
using TcxAfterSummaryEvent = std::function<void(TcxDataSummary* ASender)>;

class TcxCustomDataSummaryItem : public TCollectionItem {
  TOVANI_CLASS(TcxCustomDataSummaryItem, TCollectionItem)
 public:
  using TCollectionItem::TCollectionItem;
  virtual TcxCustomDataController* DataController() const;
  // A hook that does nothing here. TcxDataSummaryGroupItemLink overrides it, since its objects
  // live in a collection where they are looked up by their link.
  virtual void FieldChanging(TcxCustomDataField* ANewField) { (void)ANewField; }

  TcxCustomDataField* Field() const { return FField; }
  void SetField(TcxCustomDataField* Value);
  // The class stores just the field, so the link of the control's item has to be derived from it.
  // Setting one therefore also changes what the other answers.
  TObject* ItemLink() const;
  void SetItemLink(TObject* Value);
  void Assign(TPersistent* Source) override;

 protected:
  friend class TcxDataSummary;
  // A bare pointer, null for a new item. It has to be cleared when the field goes, and
  // TcxDataSummary is a friend, so it can do that without passing through SetField.
  TcxCustomDataField* FField = nullptr;
};

class TcxDataSummaryItem : public TcxCustomDataSummaryItem {
  TOVANI_CLASS(TcxDataSummaryItem, TcxCustomDataSummaryItem)
 public:
  TcxDataSummaryItem() = default;
  ~TcxDataSummaryItem() override;
  virtual bool IsCurrencyType(TVarType AType) const;
  virtual bool CanCalculate() const;
  virtual bool IsPositionStored() const;
  virtual TcxCustomDataField* DataField() const { return FField; }
  virtual void FormatValue(const Variant& AValue, bool AIsFooter, String& AText);
  // Shorthand for the virtual three-argument form, so an override of that form is used here as
  // well. A derived class that overrides it hides this overload by name unless it adds a using
  // declaration.
  String FormatValue(const Variant& AValue, bool AIsFooter) {
    String s;
    FormatValue(AValue, AIsFooter, s);
    return s;
  }

  void Assign(TPersistent* Source) override;
  const String& Format() const { return FFormat; }
  void SetFormat(const String& Value);
  TcxSummaryKind Kind() const { return FKind; }
  void SetKind(TcxSummaryKind Value);
  // Can differ from OwnPosition(): a new item has spGroup stored, but a footer collection answers
  // spFooter for it. Code that needs the place where the item really counts has to ask this one.
  TcxSummaryPosition Position() const;
  void SetPosition(TcxSummaryPosition Value);
  bool Sorted() const { return FSorted; }
  void SetSorted(bool Value);
  // The position set on the item (a footer collection overrides it).
  TcxSummaryPosition OwnPosition() const { return FPosition; }
  TcxDataSummaryItems* SummaryItems() const;

  TcxDataSummaryItemGetTextEvent OnGetText;

 private:
  String FFormat;
  TcxSummaryKind FKind = skNone;
  TcxSummaryPosition FPosition = spGroup;
  bool FSorted = false;
};

class TcxDataSummaryItems : public TcxCollection {
  TOVANI_CLASS(TcxDataSummaryItems, TcxCollection)
 public:
  TcxDataSummaryItems(TPersistent* AOwner, TcxDataSummary* ASummary, TClass AItemClass);
  // Does nothing here. The group collection overrides it, because groups can be sorted by a
  // summary and footers cannot.
  virtual void SortedItemChanging(TcxDataSummaryItem* AItem, bool ASorted) { (void)AItem; (void)ASorted; }
  virtual TcxSummaryPosition ItemPosition(const TcxDataSummaryItem* AItem) const;
  virtual bool IsItemPositionStored(const TcxDataSummaryItem* AItem) const;
  // Copies the one event this class has. A derived collection with more events has to override
  // this and call the inherited version, or the copy loses some of them.
  virtual void CopyEvents(TcxDataSummaryItems* Source) { OnSummary = Source->OnSummary; }
  virtual void DefaultFormat(Integer ACategory, TcxSummaryKind AKind, String& AText, bool AIsFooter);
  virtual void GroupSummaryText(const Variant& AValues, String& AText);
  TcxDataSummaryItem* FindItem(Integer AItemIndex, TcxSummaryPosition APosition, TcxSummaryKind AKind,
                               bool ACheckKind);

  TcxDataSummary* Summary() const { return FSummary; }
  TcxCustomDataController* DataController() const;
  TcxDataSummaryItem* Items(Integer Index) const;
  // The cast is unchecked. It holds as long as the item class given to the constructor descends
  // from TcxDataSummaryItem.
  TcxDataSummaryItem* Add() { return static_cast<TcxDataSummaryItem*>(TCollection::Add()); }
  TcxDataSummaryItem* Add(TObject* AItemLink, TcxSummaryPosition APosition, TcxSummaryKind AKind,
                          const String& AFormat = String());
  Integer IndexOfItemLink(TObject* AItemLink) const;
  TcxDataSummaryItem* ItemOfItemLink(TObject* AItemLink) const;
  Integer IndexOfField(const TcxCustomDataField* AField) const;
  TcxDataSummaryItem* ItemOfField(const TcxCustomDataField* AField) const;

  TcxSummaryEvent OnSummary;

 protected:
  TPersistent* GetOwner() override { return FOwner; }
  void Update(TCollectionItem* Item) override;

 private:
  // Owner and summary are separate members because they need not be the same object: the items of
  // a summary group, for one, also have to know the summary they serve.
  TPersistent* FOwner;
  TcxDataSummary* FSummary;
};

class TcxDataFooterSummaryItems : public TcxDataSummaryItems {
  TOVANI_CLASS(TcxDataFooterSummaryItems, TcxDataSummaryItems)
 public:
  using TcxDataSummaryItems::TcxDataSummaryItems;
  // The collection decides the position here, whatever is stored in the item. Since the answer is
  // fixed, the next method says that it need not be stored.
  TcxSummaryPosition ItemPosition(const TcxDataSummaryItem*) const override { return spFooter; }
  bool IsItemPositionStored(const TcxDataSummaryItem*) const override { return false; }
};

class TcxDataGroupSummaryItems : public TcxDataSummaryItems {
  TOVANI_CLASS(TcxDataGroupSummaryItems, TcxDataSummaryItems)
 public:
  using TcxDataSummaryItems::TcxDataSummaryItems;
  void SortedItemChanging(TcxDataSummaryItem* AItem, bool ASorted) override;
  void GroupSummaryText(const Variant& AValues, String& AText) override;
  TcxDataSummaryItem* SortedItem() const;

  const String& BeginText() const { return FBeginText; }
  void SetBeginText(const String& Value);
  const String& EndText() const { return FEndText; }
  void SetEndText(const String& Value);
  const String& Separator() const { return FSeparator; }
  void SetSeparator(const String& Value);

 private:
  void TextChanged();
  String FBeginText = "(";
  String FEndText = ")";
  String FSeparator = ",";
};

class TcxDataSummaryGroup;

class TcxDataSummaryGroupItemLink : public TcxCustomDataSummaryItem {
  TOVANI_CLASS(TcxDataSummaryGroupItemLink, TcxCustomDataSummaryItem)
 public:
  TcxDataSummaryGroupItemLink() = default;
  void FieldChanging(TcxCustomDataField* ANewField) override;
  TcxDataSummaryGroup* SummaryGroup() const;
};

class TcxDataSummaryGroupItemLinks : public TcxCollection {
  TOVANI_CLASS(TcxDataSummaryGroupItemLinks, TcxCollection)
 public:
  TcxDataSummaryGroupItemLinks(TcxDataSummaryGroup* AGroup, TClass ALinkClass);
  TcxDataSummaryGroup* SummaryGroup() const { return FGroup; }
  TcxDataSummaryGroupItemLink* Items(Integer Index) const;
  TcxDataSummaryGroupItemLink* Add() { return static_cast<TcxDataSummaryGroupItemLink*>(TCollection::Add()); }
  TcxDataSummaryGroupItemLink* ItemOfItemLink(TObject* AItemLink) const;

 protected:
  TPersistent* GetOwner() override;
  void Update(TCollectionItem* Item) override;

 private:
  TcxDataSummaryGroup* FGroup;
};

class TcxDataSummaryGroups;

class TcxDataSummaryGroup : public TCollectionItem {
  TOVANI_CLASS(TcxDataSummaryGroup, TCollectionItem)
 public:
  // Both parts start as null, since a group is made without arguments and does not know its
  // summary yet. Reach them through Links() and SummaryItems(), not through the members.
  TcxDataSummaryGroup() = default;
  ~TcxDataSummaryGroup() override;
  void SetCollection(TCollection* Value) override;
  void Assign(TPersistent* Source) override;
  TcxDataSummaryGroupItemLinks* Links();
  TcxDataGroupSummaryItems* SummaryItems();
  TcxDataSummaryGroups* Groups() const;
  TcxDataSummary* Summary() const;

 private:
  std::unique_ptr<TcxDataSummaryGroupItemLinks> FLinks;
  std::unique_ptr<TcxDataGroupSummaryItems> FSummaryItems;
};

class TcxDataSummaryGroups : public TcxCollection {
  TOVANI_CLASS(TcxDataSummaryGroups, TcxCollection)
 public:
  explicit TcxDataSummaryGroups(TcxDataSummary* ASummary);
  TcxDataSummary* Summary() const { return FSummary; }
  TcxDataSummaryGroup* Items(Integer Index) const;
  TcxDataSummaryGroup* Add() { return static_cast<TcxDataSummaryGroup*>(TCollection::Add()); }
  TcxDataSummaryGroup* FindByItemLink(TObject* AItemLink) const;

 protected:
  TPersistent* GetOwner() override;
  void Update(TCollectionItem* Item) override;

 private:
  TcxDataSummary* FSummary;
};

using TcxDataSummaryValues = std::vector<Variant>;
using TcxDataSummaryCountValues = std::vector<Integer>;

class TcxDataSummary : public TPersistent {
  TOVANI_CLASS(TcxDataSummary, TPersistent)
 public:
  explicit TcxDataSummary(TcxCustomDataController* AController);
  ~TcxDataSummary() override;

  // A calculation has three steps: prepare the counts and values, accumulate the records of a
  // range, finish the values. The two vectors belong to the items by position, so the steps need
  // the same collection, unchanged in between.
  virtual void PrepareValues(TcxDataSummaryItems* AItems, TcxDataSummaryCountValues& ACounts,
                             TcxDataSummaryValues& AValues);
  // The range is given in positions of the record list, as the bounds of a group are.
  // RecordOfPosition translates a position into the record that AccumulateRecord takes.
  virtual void AccumulateRange(TcxDataSummaryItems* AItems, Integer AFirst, Integer ALast,
                               TcxDataSummaryValues& AValues, TcxDataSummaryCountValues& ACounts);
  virtual void SummaryChanged(bool OneItem);
  virtual void DoAfterSummary();
  // An average can be settled only when the records are through, which is why the count comes
  // along: 2, 4 and 9 have the sum 15 and the count 3, so the average is 5.
  virtual void FinishValue(TcxDataSummaryItem* AItem, Variant& AValue, Integer ACount);
  virtual void AccumulateRecord(TcxDataSummaryItem* AItem, Integer ARecord, Integer& ACount, Variant& AValue);
  virtual void FinishValues(TcxDataSummaryItems* AItems, const TcxDataSummaryCountValues& ACounts,
                            Variant& AResult, TcxDataSummaryValues& AValues);
  virtual Integer RecordOfPosition(Integer APosition);
  virtual bool HasValueAt(const Variant& AValues, Integer AIndex) const;
  virtual void NotifyController(bool OneItem);
  virtual void CopyEvents(TcxDataSummary* Source);
  // The footer alone is the work of this step by default; a derived summary can override it to
  // start in another way.
  virtual void StartCalculation() { CalculateFooter(); }
  virtual void FinishCalculation();
  virtual void RunCalculation();
  virtual void CalculateFooter();
  virtual void CalculateGroups();

  void Assign(TPersistent* Source) override;
  // Must be paired with EndUpdate. The lock is a count, so pairs may be nested, and a forgotten
  // EndUpdate leaves the summary locked.
  void BeginUpdate();
  void EndUpdate();
  void ForgetField(TcxCustomDataField* AField);
  TcxDataSummaryItems* GroupItemsOfLevel(Integer ALevel);

  TcxCustomDataController* DataController() const { return FDataController; }
  TcxDataGroupSummaryItems* DefaultGroupSummaryItems() const { return FDefaultGroupSummaryItems.get(); }
  TcxDataFooterSummaryItems* FooterSummaryItems() const { return FFooterSummaryItems.get(); }
  TcxDataSummaryGroups* SummaryGroups() const { return FSummaryGroups.get(); }
  TcxSummaryOptions Options() const { return FOptions; }
  void SetOptions(TcxSummaryOptions Value);
  // Refers to the live member, which a later calculation can replace. Copy the Variant to keep a
  // result.
  const Variant& FooterSummaryValues() const { return FFooterSummaryValues; }
  Variant FooterSummaryValue(Integer AIndex) const;
  Variant GroupSummaryValue(Integer AGroup, Integer AIndex) const;
  String FooterSummaryText(Integer AIndex);
  bool Destroying = false;

  TcxAfterSummaryEvent OnAfterSummary;

 protected:
  TPersistent* GetOwner() override;

 private:
  void PrepareSelectedMask();
  TcxCustomDataController* FDataController;
  // Selected records by record index while a selected-records summary runs.
  std::vector<char> FSelectedMask;
  // The mask answers whether a record is selected by one index access in place of a search through
  // the selection for each record. It must not be trusted after the run, because the selection may
  // change before the next one.
  bool FSelectedMaskValid = false;
  std::unique_ptr<TcxDataGroupSummaryItems> FDefaultGroupSummaryItems;
  std::unique_ptr<TcxDataFooterSummaryItems> FFooterSummaryItems;
  std::unique_ptr<TcxDataSummaryGroups> FSummaryGroups;
  TcxSummaryOptions FOptions;
  Variant FFooterSummaryValues;
  Integer FLockCount = 0;
  bool FInAfterSummary = false;
};

// ---------------------------------------------------------------------------
// Search, locate objects, value readers, notification objects

class TcxDataControllerSearch : public TObject {
  TOVANI_CLASS(TcxDataControllerSearch, TObject)
 public:
  explicit TcxDataControllerSearch(TcxCustomDataController* AController) : FDataController(AController) {}
  virtual void FocusPosition(Integer APosition);
  virtual Integer FindText(Integer AStart, Integer AEnd, bool AForward, const String& AText);
  virtual bool Locate(Integer AItemIndex, const String& AText);
  virtual bool LocateNext(bool AForward);
  // A flag, not a count: after Lock, Lock, Unlock the search is unlocked again. An inner user
  // therefore opens the lock of an outer one.
  virtual void Lock() { FLocked = true; }
  virtual void Unlock() { FLocked = false; }

  void Cancel();
  // The search state itself is kept in the controller, as FSearching, FSearchText and
  // FSearchField; this object adds just the lock.
  Integer ItemIndex() const;
  void SetItemIndex(Integer Value);
  bool Searching() const;
  String SearchText() const;
  bool Locked() const { return FLocked; }
  TcxCustomDataController* DataController() const { return FDataController; }

 private:
  TcxCustomDataController* FDataController;
  bool FLocked = false;
};

// Finds a record that equals given values. LoadProbe puts the values into a scratch record, the
// probe, so that two records can be compared in the ordinary way; derived classes decide in
// FindRecord how to search. The probe has to be loaded before FindRecord is called.
class TcxDataControllerLocateObject : public TObject {
  TOVANI_CLASS(TcxDataControllerLocateObject, TObject)
 public:
  explicit TcxDataControllerLocateObject(TcxCustomDataController* AController) : FDataController(AController) {}
  ~TcxDataControllerLocateObject() override;
  virtual void ReleaseProbe();
  virtual Integer FindRecord() = 0;
  void LoadProbe(TcxValueDefReader* AReader);
  Integer ProbeRecord() const { return FProbe; }
  TcxCustomDataController* DataController() const { return FDataController; }

 protected:
  TcxCustomDataController* FDataController;
  // Scratch records have negative indexes, so 0 can stand for no probe. It is also the index of
  // the first real record and must not be passed on as if it were a probe.
  Integer FProbe = 0;
};

class TcxDataControllerKeyLocateObject : public TcxDataControllerLocateObject {
  TOVANI_CLASS(TcxDataControllerKeyLocateObject, TcxDataControllerLocateObject)
 public:
  using TcxDataControllerLocateObject::TcxDataControllerLocateObject;
  Integer FindRecord() override;
  // To be filled before FindRecord is called: the fields in which the probe and a record have to
  // agree.
  std::vector<TcxCustomDataField*> Fields;
};

class TcxDataControllerGroupLocateObject : public TcxDataControllerLocateObject {
  TOVANI_CLASS(TcxDataControllerGroupLocateObject, TcxDataControllerLocateObject)
 public:
  explicit TcxDataControllerGroupLocateObject(TcxCustomDataController* AController);
  Integer FindRecord() override;
  void SetLevel(Integer Value);
  Integer Level() const { return FLevel; }
  bool BinarySearch() const { return FBinarySearch; }

 private:
  std::vector<TcxCustomDataField*> FGroupFields;
  std::vector<TcxCustomDataField*> FLinearFields;
  Integer FLevel = -1;
  bool FBinarySearch = true;
};

class TcxValueDefUnboundReader : public TcxValueDefReader {
  TOVANI_CLASS(TcxValueDefUnboundReader, TcxValueDefReader)
 public:
  Variant ReadValue(TcxValueDef* ADef) override;
  bool IsInternalDef(TcxValueDef* ADef) override;
  void StoreValue(TcxValueDef* ADef, const Variant& AValue);
  void KeepFirst(Integer ACount);

 private:
  // FDefs and FValues belong together by position: the value of FDefs[i] is FValues[i]. Code that
  // adds or cuts entries has to do it in both.
  std::vector<TcxValueDef*> FDefs;
  std::vector<std::unique_ptr<Variant>> FValues;
};

class TcxValueDefRecordReader : public TcxValueDefReader {
  TOVANI_CLASS(TcxValueDefRecordReader, TcxValueDefReader)
 public:
  // The record index is fixed for the life of the reader. Inserting or deleting an earlier record
  // in the meantime would make it read a different one, so make the reader right before use.
  TcxValueDefRecordReader(TcxCustomDataController* AController, Integer ARecord)
      : FDataController(AController), FRecordIndex(ARecord) {}
  Variant ReadValue(TcxValueDef* ADef) override;
  String ReadDisplayText(TcxValueDef* ADef) override;
  bool IsInternalDef(TcxValueDef* ADef) override;

 private:
  TcxCustomDataController* FDataController;
  Integer FRecordIndex;
};

// The controller is a TPersistent, and the notice that a component is being freed is delivered to
// TComponent objects. This helper receives it in the controller's place. It is made without an
// owner, so the controller has to free it, which its unique_ptr does.
class TcxDataControllerNotifier : public TComponent {
  TOVANI_CLASS(TcxDataControllerNotifier, TComponent)
 public:
  explicit TcxDataControllerNotifier(TcxCustomDataController* AController)
      : TComponent(nullptr), FDataController(AController) {}

 protected:
  void Notification(TComponent* AComponent, TOperation Operation) override;

 private:
  TcxCustomDataController* FDataController;
};

// Base of the messages handed to the control. The class of the object is the message kind, so a
// receiver tests the class; several kinds carry no data of their own.
class TcxUpdateControlInfo : public TObject {
  TOVANI_CLASS(TcxUpdateControlInfo, TObject)
};
class TcxDataChangedInfo : public TcxUpdateControlInfo {
  TOVANI_CLASS(TcxDataChangedInfo, TcxUpdateControlInfo)
 public:
  // 4 is the value of dcAll, declared further down. With -1 for item and record a new object
  // therefore reports a change of everything until it is narrowed down.
  Integer Kind = 4;
  Integer ItemIndex = -1;
  Integer RecordIndex = -1;
};
class TcxFocusedRecordChangedInfo : public TcxUpdateControlInfo {
  TOVANI_CLASS(TcxFocusedRecordChangedInfo, TcxUpdateControlInfo)
 public:
  // Previous and new values travel together, so the control can redraw the old line and the new
  // one without remembering anything itself. Record and row are reported separately because either
  // may change alone.
  Integer PrevFocusedRecordIndex = -1;
  Integer FocusedRecordIndex = -1;
  Integer PrevFocusedRowIndex = -1;
  Integer FocusedRowIndex = -1;
  bool NewItemRowFocusingChanged = false;
};
class TcxFocusedRowChangedInfo : public TcxUpdateControlInfo {
  TOVANI_CLASS(TcxFocusedRowChangedInfo, TcxUpdateControlInfo)
 public:
  Integer PrevFocusedRowIndex = -1;
  Integer FocusedRowIndex = -1;
};
class TcxUpdateRecordInfo : public TcxUpdateControlInfo {
  TOVANI_CLASS(TcxUpdateRecordInfo, TcxUpdateControlInfo)
 public:
  Integer RecordIndex = -1;
};
class TcxSelectionChangedInfo : public TcxUpdateControlInfo {
  TOVANI_CLASS(TcxSelectionChangedInfo, TcxUpdateControlInfo)
 public:
  TcxSelectionChangedInfo() = default;
  TcxSelectionChangedInfo(Integer ARow1, Integer ARow2);
  // An object from the default constructor lists no rows, so a receiver has to be ready for a
  // count of 0.
  Integer Count() const { return Integer(FRows.size()); }
  Integer RowIndexes(Integer Index) const { return FRows.at(size_t(Index)); }

 private:
  std::vector<Integer> FRows;
};
class TcxGroupingChangingInfo : public TcxUpdateControlInfo {
  TOVANI_CLASS(TcxGroupingChangingInfo, TcxUpdateControlInfo)
};
class TcxLayoutChangedInfo : public TcxUpdateControlInfo {
  TOVANI_CLASS(TcxLayoutChangedInfo, TcxUpdateControlInfo)
};
class TcxBookmarkChangedInfo : public TcxUpdateControlInfo {
  TOVANI_CLASS(TcxBookmarkChangedInfo, TcxUpdateControlInfo)
};
class TcxSearchChangedInfo : public TcxUpdateControlInfo {
  TOVANI_CLASS(TcxSearchChangedInfo, TcxUpdateControlInfo)
};

// ---------------------------------------------------------------------------
// Key snapshots of selection and detail state

class TcxKeyInfo : public TObject {
  TOVANI_CLASS(TcxKeyInfo, TObject)
 public:
  Variant Key;
};
class TcxSelectedKeyInfo : public TcxKeyInfo {
  TOVANI_CLASS(TcxSelectedKeyInfo, TcxKeyInfo)
 public:
  // An index into the entries of the selection, -1 until it is known. It goes stale as soon as
  // entries are added, removed or sorted.
  Integer EntryPosition = -1;
};
class TcxDetailKeyInfo : public TcxKeyInfo {
  TOVANI_CLASS(TcxDetailKeyInfo, TcxKeyInfo)
 public:
  ~TcxDetailKeyInfo() override;
  Integer ActiveRelationIndex = -1;
  // A snapshot holds detail keys, and a detail key may hold a snapshot again, so the nesting can
  // follow the levels of master and detail. Null means that nothing was saved for this record's
  // details.
  TcxSaveObject* SubSnapshot = nullptr;   // owned
};

class TcxKeys : public TObject {
  TOVANI_CLASS(TcxKeys, TObject)
 public:
  ~TcxKeys() override;
  // Capture and Reapply are the fixed entry points; CollectKeys and ApplyKeys are the steps a
  // derived class fills in. Used alone, this class collects nothing.
  virtual void ApplyKeys() {}
  virtual void CollectKeys() {}
  // A virtual call from the base destructor no longer reaches an override in a derived class. The
  // result is the same while the overrides just delete, since the destructor of the infos is
  // virtual and frees what a TcxDetailKeyInfo owns.
  virtual void FreeKeyInfo(TcxKeyInfo* AInfo) { delete AInfo; }
  virtual void DropAll();

  void BindTo(TcxCustomDataController* AController);
  void Capture(TcxCustomDataController* AController);
  void Reapply(TcxCustomDataController* AController);
  void RemoveAt(Integer APosition);
  // The first info whose key equals the record's key (binary search over the
  // infos, which Capture keeps sorted by key).
  bool FindKeyOfRecord(Integer ARecord, Integer& APosition);
  Integer Count() const { return Integer(FInfos.size()); }
  TcxKeyInfo* Items(Integer Index) const { return FInfos.at(size_t(Index)); }
  TcxCustomDataController* DataController() const { return FDataController; }
  std::vector<TcxCustomDataField*> KeyFields;

 protected:
  TcxCustomDataController* FDataController = nullptr;
  // The vector holds bare pointers, so erasing an element without deleting it would leak the info.
  // The order is by key; an info put in at another place could make the binary search miss it.
  std::vector<TcxKeyInfo*> FInfos;   // owned
};

class TcxSelectedKeys : public TcxKeys {
  TOVANI_CLASS(TcxSelectedKeys, TcxKeys)
 public:
  void ApplyKeys() override;
  void CollectKeys() override;
  // Set when the snapshot is applied to a controller made anew in place of
  // the one it was taken from (a detail whose master reloaded): that
  // controller has no selection entries to re-point, so the saved records
  // are selected afresh.
  bool IntoNewController = false;

 private:
  void SelectSavedRecords();
};

class TcxDetailKeys : public TcxKeys {
  TOVANI_CLASS(TcxDetailKeys, TcxKeys)
 public:
  void ApplyKeys() override;
  void CollectKeys() override;
  void FreeKeyInfo(TcxKeyInfo* AInfo) override { delete AInfo; }
};

class TcxSaveObject : public TObject {
  TOVANI_CLASS(TcxSaveObject, TObject)
 public:
  TcxSaveObject();
  ~TcxSaveObject() override;
  // Take the snapshot before the records are reloaded and apply it afterwards. Rows and record
  // indexes may be different by then, so records are found again by their key values.
  void TakeSnapshot(TcxCustomDataController* AController);
  void ApplySnapshot(TcxCustomDataController* AController);
  TcxDetailKeys* DetailKeys() const { return FDetailKeys.get(); }
  TcxSelectedKeys* SelectedKeys() const { return FSelectedKeys.get(); }

 private:
  std::unique_ptr<TcxDetailKeys> FDetailKeys;
  std::unique_ptr<TcxSelectedKeys> FSelectedKeys;
};

// ---------------------------------------------------------------------------
// Provider

class TcxCustomDataProvider : public TObject {
  TOVANI_CLASS(TcxCustomDataProvider, TObject)
 public:
  // The defaults of this class describe a provider with no outside database behind it: no grid
  // mode, no cursor to move, and changes allowed. A derived provider changes the picture by
  // overriding the questions as well as the actions.
  explicit TcxCustomDataProvider(TcxCustomDataController* AController);
  ~TcxCustomDataProvider() override;

  virtual void SortRecordsBySource();
  virtual bool AcceptsCustomSource() const { return true; }
  virtual bool SourceSortsRecords();
  virtual bool GridModeActive() const { return false; }
  virtual bool SourceIsOpen() const { return false; }
  virtual bool IsSourceShared() const { return false; }
  virtual bool SourceHasRecordIds();
  virtual bool IsSyncMode() const { return false; }
  // Here a custom source is the one thing that counts as data. Records kept in the storage without
  // a source do not make this true.
  virtual bool HasData() const { return FCustomDataSource != nullptr; }
  virtual bool CanBuildFields() const { return false; }
  // SourceAtLast answers true as well, the state of an empty or single-record source, so a loop
  // that walks until the end stops at once.
  virtual bool SourceAtFirst() { return true; }
  virtual bool IsChanging() const { return FChanging; }
  // The test is against cxNullEditingRecord because -1 may be a scratch record that is being
  // edited.
  virtual bool IsEditing() const { return FEditingRecordIndex != cxNullEditingRecord; }
  virtual bool SourceAtLast() { return true; }
  virtual bool InGridModeUpdate() const { return false; }
  // Needs both conditions, so an FInserting flag left over after editing ended does not count.
  // IsInsertingFlag() reads the flag alone.
  virtual bool IsInserting() const { return IsEditing() && FInserting; }
  virtual bool IsModified() const { return FModified; }
  // Follows from CanModify, as do CanAppend and CanInsert. Overriding CanModify to answer false
  // therefore closes these and makes the provider read-only in one step; CanDelete has its own
  // code.
  virtual bool IsReadOnlyMode() { return !CanModify(); }
  virtual void RecordWasRead(Integer ARecord) { (void)ARecord; }
  // Also clears FieldsRecreated. An override that positions a real cursor has to call this version
  // or clear the flag itself.
  virtual void MoveToFirst() { FieldsRecreated = false; }
  virtual void MoveToPrior() {}
  virtual void MoveToNext() {}
  virtual void MoveToLast() {}
  virtual void MoveBy(Integer ADistance) { (void)ADistance; }
  virtual void ScrollBy(Integer ADistance) { (void)ADistance; }
  virtual void SavePosition() {}
  virtual void RestorePosition() {}
  virtual bool CanAppend() { return CanModify(); }
  virtual bool CanDelete();
  virtual bool CanInitEditing(Integer ARecord);
  virtual bool CanInsert() { return CanModify(); }
  virtual bool CanModify() { return true; }
  virtual void Append();
  virtual void Cancel();
  virtual void UpdateData();
  virtual void DeleteFocused();
  virtual void DeleteRecords(const std::vector<Integer>& AList);
  virtual void DeleteSelection();
  virtual void Edit();
  virtual bool GetEditValue(Integer ARecord, TcxCustomDataField* AField, Variant& AValue, Integer ASource);
  virtual void Insert();
  virtual void Post(bool AForce);
  virtual void PostEditingData();
  virtual bool SetEditValue(Integer ARecord, TcxCustomDataField* AField, Integer ASource, const Variant& AValue);
  virtual void BeginDeleting();
  virtual void EndDeleting();
  virtual void AssignItemValue(Integer ARecord, TcxCustomDataField* AField, const Variant& AValue);
  virtual void AssignGroupValues(Integer ARecord, const Variant& AValues);
  virtual void DoEdit();
  virtual void DoInsert(bool AAppend);
  virtual void ResetChanging() { FChanging = false; }
  virtual void ResetEditing();
  virtual void ResetModified() { FModified = false; }
  virtual void SetChangingFlag() { FChanging = true; }
  // Goes to DoEdit directly. A derived provider can override this to do its own work before or
  // instead of that.
  virtual void StartEditing() { DoEdit(); }
  virtual void SetModifiedFlag() { FModified = true; }
  // A count, so locates may be nested; each call needs its own LeaveLocate, also when the search
  // fails.
  virtual void EnterLocate() { ++FLocateCount; }
  virtual void LeaveLocate() { --FLocateCount; }
  // Counted like the locates: LockCount() stays above 0 as long as one caller still holds a lock.
  virtual void LockNotifications() { ++FLockCount; }
  virtual void UnlockNotifications() { --FLockCount; }
  // The Source methods reach the custom source. The controller speaks of record indexes and the
  // source of handles, so RecordHandle translates in one direction and RecordOfHandle in the
  // other.
  virtual void* SourceAppendRecord();
  virtual void SourceDeleteRecord(Integer ARecord);
  virtual bool SourceDetailHasChildren(Integer ARecord, Integer ARelationIndex);
  virtual void SourceDisplayText(Integer ARecord, TcxCustomDataField* AField, String& AText);
  virtual void GridModeDisplayText(Integer ARecord, TcxCustomDataField* AField, String& AText);
  virtual void GridModeValue(Integer ARecord, TcxCustomDataField* AField, Variant& AValue);
  virtual void SourceRecordId(Integer ARecord, Variant& AValue);
  virtual Integer GridModeFocusedRecord() { return -1; }
  virtual void SourceValue(Integer ARecord, TcxCustomDataField* AField, Variant& AValue);
  // The class named here and the object made by CreateValueReader describe the same reader, so a
  // derived provider should change both together.
  virtual TClass ValueReaderClass() const { return TcxValueDefReader::StaticClass(); }
  // The reader is allocated with new and returned as a bare pointer, so the caller has to delete
  // it.
  virtual TcxValueDefReader* CreateValueReader() { return new TcxValueDefReader(); }
  virtual void* SourceInsertRecord(Integer ARecord);
  virtual void LoadGridModeBuffer() {}
  // Loads every record of the source into the storage at once, when the
  // source can hand them over without being walked; false: the controller
  // walks the source record by record.
  virtual bool LoadAllRecords() { return false; }
  virtual int SourceCompareRecords(Integer ARecord1, Integer ARecord2, TcxCustomDataField* AField);
  virtual int SourceCompareValues(Integer ARecord1, Integer ARecord2, TcxCustomDataField* AField);
  virtual void SetDisplayText(Integer ARecord, TcxCustomDataField* AField, const String& AText) {
    (void)ARecord; (void)AField; (void)AText;
  }
  virtual void SourceSetRecordCount(Integer ACount);
  virtual void SourceSetValue(Integer ARecord, TcxCustomDataField* AField, const Variant& AValue);
  virtual void ActiveChanged(bool AActive);
  virtual void DataChanged(Integer AKind, Integer AItemIndex, Integer ARecord);
  virtual void CursorMoved(Integer AHint);
  virtual void LayoutChanged(Integer AKind);

  void AttachCustomSource(TcxCustomDataSource* ASource);
  TcxCustomDataSource* CustomDataSource() const { return FCustomDataSource; }
  Integer StoreRecordHandle(void* AHandle);
  void LoadFromSource();
  void* RecordHandle(Integer ARecord) const;
  Integer RecordOfHandle(void* AHandle) const;

  TcxCustomDataController* DataController() const { return FDataController; }
  Integer EditingRecordIndex() const { return FEditingRecordIndex; }
  // Ends the edit as far as IsEditing() and IsInserting() are concerned. FInserting and FModified
  // keep their values, so IsModified() may still answer true.
  void ForgetEditingRecord() { FEditingRecordIndex = cxNullEditingRecord; }
  Integer PrevRecordIndex() const { return FPrevRecordIndex; }
  Integer NextRecordIndex() const { return FNextRecordIndex; }
  Integer InsertedRecordIndex = -1;
  Integer SavedRecordIndex() const { return FSavedRecordIndex; }
  // 0 stands for nothing saved, in contrast to the cxNullEditingRecord used for the editing,
  // previous and next records.
  void ClearSavedRecordIndex() { FSavedRecordIndex = 0; }
  bool IsInsertingFlag() const { return FInserting; }
  Integer LocateCount() const { return FLocateCount; }
  Integer LockCount() const { return FLockCount; }
  bool DataChangedLocked() const { return FDataChangedLocked; }
  bool FieldsRecreated = false;
  // Set while the controller needs every record (a grouped view): a source
  // that could show a window of records loads them all.
  bool LoadAllNeeded = false;

 protected:
  TcxCustomDataController* FDataController;
  TcxCustomDataSource* FCustomDataSource = nullptr;
  Integer FEditingRecordIndex = cxNullEditingRecord;
  Integer FPrevRecordIndex = cxNullEditingRecord;
  Integer FNextRecordIndex = cxNullEditingRecord;
  Integer FSavedRecordIndex = 0;
  bool FChanging = false;
  bool FModified = false;
  bool FInserting = false;
  Integer FLocateCount = 0;
  Integer FLockCount = 0;
  bool FDataChangedLocked = false;
  bool FInUpdateData = false;
};

// ---------------------------------------------------------------------------
// The controller

enum TcxDataControllerOption : Word {
  // The values are single bits of a Word, tested with & as in IsImmediatePost. A further option
  // would need the next free bit, 0x0400.
  dcoAnsiSort = 0x0001,
  dcoCaseInsensitive = 0x0002,
  dcoAssignGroupingValues = 0x0004,
  dcoAssignMasterDetailKeys = 0x0008,
  dcoSaveExpanding = 0x0010,
  dcoSortByDisplayText = 0x0020,
  dcoFocusTopRowAfterSorting = 0x0040,
  dcoGroupsAlwaysExpanded = 0x0080,
  dcoImmediatePost = 0x0100,
  dcoInsertOnNewItemRowFocusing = 0x0200,
};
using TcxDataControllerOptions = Word;

enum TcxDataControllerChange : Word {
  // Bits for one merged announcement: focus and selection changed together give 0x0004 | 0x0008 =
  // 0x000C. They are a set of their own, apart from the engine's dcic bits, even where the numbers
  // coincide.
  ccLayout = 0x0001,
  ccData = 0x0002,
  ccFocus = 0x0004,
  ccSelection = 0x0008,
  ccDetails = 0x0010,
  ccRows = 0x0020,
  ccSearch = 0x0040,
  ccSorting = 0x0080,
  ccGrouping = 0x0100,
  ccCloneLoaded = 0x0200,
  ccBookmark = 0x0400,
  ccRecordEdit = 0x0800,
};
using TcxDataControllerChanges = Word;

// The order matters, because TcxDataChangedInfo starts with the bare number 4. A value put in
// before dcAll would silently change what a new message reports.
enum TcxDataChangeKind { dcValue, dcRecord, dcInserted, dcDeleted, dcAll };

// A state is a combination of bits: an inserted record that has been modified reads 0x01 | 0x08 =
// 0x09.
enum : Byte { dceInsert = 0x01, dceEdit = 0x02, dceChanging = 0x04, dceModified = 0x08 };
enum : Byte {
  dceopAppend = 0x01, dceopDelete = 0x02, dceopEdit = 0x04, dceopInsert = 0x08, dceopShowEditor = 0x10
};

using TcxDataControllerCompareEvent =
    std::function<void(TcxCustomDataController* ADataController, Integer ARecordIndex1, Integer ARecordIndex2,
                       Integer AItemIndex, const Variant& V1, const Variant& V2, int& Compare)>;
using TcxDataRecordNotifyEvent = std::function<void(TcxCustomDataController* Sender, Integer ARecordIndex)>;
using TcxDataControllerNotifyEvent = std::function<void(TcxCustomDataController* Sender)>;
using TcxDataFilterRecordEvent =
    std::function<void(TcxCustomDataController* Sender, Integer ARecordIndex, bool& Accept)>;
using TcxDataRecordChangeEvent =
    std::function<void(TcxCustomDataController* Sender, Integer ARecordIndex, Integer AItemIndex)>;
using TcxDataDetailQueryEvent =
    std::function<void(TcxCustomDataController* Sender, Integer ARecordIndex, bool& Allow)>;
using TcxUpdateControlEvent = std::function<void(TcxUpdateControlInfo* AInfo)>;
using TcxForEachRowProc = std::function<void(Integer ARowIndex, const TcxRowInfo& ARowInfo)>;

class TcxDataListenerLink : public TObject {
  TOVANI_CLASS(TcxDataListenerLink, TObject)
 public:
  // A holder keeps the link in place of the controller and has to test Ref, which starts as null,
  // before using it. FreeListenerLink is static, so a link can be given back even with no
  // controller at hand.
  TcxCustomDataController* Ref = nullptr;
};

class TcxCustomDataController : public TPersistent {
  TOVANI_CLASS(TcxCustomDataController, TPersistent)
 public:
  explicit TcxCustomDataController(TComponent* AOwner);
  ~TcxCustomDataController() override;

  void Assign(TPersistent* Source) override;
  TComponent* Owner() const { return FOwner; }

  // --- creation of the parts (override one to replace a part)
  virtual TcxCustomDataField* CreateField(bool AInternal);
  virtual TcxCustomDataField* CreateInternalField();
  // A virtual call made during the construction of the base does not reach an override in a
  // derived class. A replacement therefore takes effect just for parts that are made after the
  // base constructor is through.
  virtual TcxCustomDataProvider* CreateProvider();
  virtual TcxDataSelection* CreateSelection();
  virtual TcxDataFilterCriteria* CreateFilter();
  virtual TcxDataControllerSearch* CreateSearch();
  virtual TcxDataSummary* CreateSummary();
  // An override has to name a descendant of TcxDataSummaryItem, because the collections cast their
  // new items to that class without a check.
  virtual TClass SummaryItemClass() const { return TcxDataSummaryItem::StaticClass(); }
  virtual TClass GroupItemLinkClass() const { return TcxDataSummaryGroupItemLink::StaticClass(); }
  virtual TcxCustomDataRelation* CreateRelation(TcxCustomDataRelationList* AList, TObject* AItem);

  // --- items
  virtual TObject* GetItem(Integer Index) const = 0;
  virtual Integer GetItemCount() const;
  virtual TcxCustomDataField* AddItem(TObject* AItem);
  virtual void RemoveItem(TObject* AItem);
  virtual void UpdateItemIndexes();
  // The default gives -1 to whatever item is asked for, so items cannot be told apart by ID until
  // a derived controller overrides this.
  virtual Integer GetItemID(TObject* AItem) const { (void)AItem; return -1; }
  virtual String GetItemName(TObject* AItem) const;
  virtual TObject* FindItemByID(Integer AID) const;
  virtual TObject* FindItemByName(const String& AName) const;
  // Goes by way of the ID, so an item of another controller can be matched to the item here that
  // has the same ID; the object passed in need not be the one returned.
  virtual TObject* FindItem(TObject* AItem) const { return FindItemByID(GetItemID(AItem)); }
  virtual bool GetItemTextStored(Integer Index) const;
  virtual void SetItemTextStored(Integer Index, bool Value);
  virtual TcxValueTypeClass GetItemValueTypeClass(Integer Index) const;
  virtual void SetItemValueTypeClass(Integer Index, TcxValueTypeClass Value);
  // The name the editors use for the same operation.
  void ChangeValueTypeClass(Integer Index, TcxValueTypeClass Value) { SetItemValueTypeClass(Index, Value); }
  virtual bool GetItemAttribute(Integer Index) const { (void)Index; return false; }
  virtual void SetItemAttribute(Integer Index, bool Value);
  virtual bool IsItemTextCompared(Integer Index, bool ExcludeCurrency) const;
  virtual void ItemValueTypeChanged(Integer Index) { (void)Index; }
  void CheckItemRange(Integer Index) const;
  TcxCustomDataField* FieldOfItemIndex(Integer Index) const;
  Integer ItemIndexOfField(const TcxCustomDataField* AField) const;
  TcxCustomDataFieldList* Fields() const { return FFields.get(); }
  void RefreshItemFields(bool AForce);

  // --- records and values
  virtual Integer GetRecordCount() const;
  virtual void SetRecordCount(Integer Value);
  Integer AppendStorageRecord();
  Integer InsertStorageRecord(Integer Index);
  // Records after the deleted one move up by one: deleting record 3 makes record 5 record 4.
  // Record indexes kept elsewhere, such as the bookmark or the master index of a detail, have to
  // be adjusted.
  void DeleteStorageRecord(Integer Index);
  // Appends a record with the given values (one per item, Null for the
  // rest) and answers its index.
  Integer AppendRecordWithValues(const std::vector<Variant>& AValues);
  void CheckRecordRange(Integer ARecord);
  virtual Variant GetValue(Integer ARecord, Integer AItem);
  virtual void SetValue(Integer ARecord, Integer AItem, const Variant& AValue);
  virtual String GetDisplayText(Integer ARecord, Integer AItem);
  virtual void SetDisplayText(Integer ARecord, Integer AItem, const String& AText);
  // Takes the field instead of an item index, so it also serves internal fields, which are not
  // counted among the items.
  virtual Variant GetRecordValue(Integer ARecord, TcxCustomDataField* AField);
  virtual String GetRecordDisplayText(Integer ARecord, TcxCustomDataField* AField);
  virtual void GetRecordValues(Integer ARecord, const std::vector<TcxCustomDataField*>& AFields, Variant& AValue);
  virtual Variant GetRecordId(Integer ARecord);
  virtual Variant GetGroupingValue(Integer ARecord, TcxCustomDataField* AField);
  virtual Variant GetGroupValues(Integer ARecord);
  virtual void CopyRecord(Integer ASource, Integer ADest);
  virtual void RecordInserted(Integer ARecord);
  virtual void RecordDeleted(Integer ARecord);
  virtual void CheckEditingRecord(Integer ARecord);
  virtual void SmartDeleteRecord(Integer ARecord) { (void)ARecord; }
  TcxDataStorage* DataStorage() const { return FStorage.get(); }

  // --- editing
  virtual void Append();
  virtual void Cancel();
  virtual bool CanEditItem(Integer AItem);
  virtual void DeleteFocused();
  virtual void DeleteSelection();
  virtual void Edit();
  virtual void Insert();
  virtual void Post(bool AForce = false);
  virtual void PostEditingData();
  virtual Variant GetEditValue(Integer AItem, Integer ASource);
  virtual bool SetEditValue(Integer AItem, const Variant& AValue, Integer ASource);
  virtual Integer GetItemValueSource(Integer AItem) const { (void)AItem; return 1; }
  virtual Integer GetEditingRecordIndex();
  virtual Integer GetEditingTargetRecord();
  virtual Integer GetNewItemRecordIndex();
  virtual Byte GetEditState();
  // Answers dceop bits, while GetEditState answers dce bits. Both are plain bytes, so the compiler
  // does not stop a mix-up: 0x01 means inserting in a state and append in the operations.
  virtual Byte GetEditOperations();
  bool IsEditing();
  virtual bool CanFocusRecord(Integer ARecord);
  virtual void UpdateData() {}
  virtual void CheckBrowseMode() {}
  virtual void RefreshData() {}
  virtual void CheckBeforeSorting();
  void DeleteFocusedRecord();
  // The list is taken by non-const reference, so its order and content may not be the caller's any
  // more afterwards. Pass a copy if the indexes are still needed.
  void DeleteRecordList(std::vector<Integer>& AList);
  void RestoreFocusAfterDelete();
  Integer NearestRecordIndex = -1;

  // --- locks and loading
  void BeginUpdate();
  void EndUpdate();
  // Virtual, in contrast to BeginUpdate. A derived controller that overrides LockUpdate and
  // UnlockUpdate does not catch callers that use BeginUpdate and EndUpdate directly.
  virtual void LockUpdate() { BeginUpdate(); }
  virtual void UnlockUpdate() { EndUpdate(); }
  Integer GetLockCount() const;
  void BeginFullUpdate();
  void EndFullUpdate();
  void IncLookupLock() { ++FLookupLockCount; }
  // Has to match IncLookupLock exactly. From 0 a surplus call gives -1, and the next IncLookupLock
  // just gets back to 0, which IsDataChangedLocked takes for unlocked.
  void DecLookupLock() { --FLookupLockCount; }
  virtual bool IsDataChangedLocked() const { return FLookupLockCount > 0; }
  // Calls the virtual method, so both names keep giving the same answer when a derived class
  // overrides it.
  bool IsDataChangeLocked() const { return IsDataChangedLocked(); }
  void BeginGridModeLock();
  void EndGridModeLock();
  virtual void LoadStorage();
  virtual void UpdateStructure(bool AForce);
  virtual void RecreateStructure();
  virtual void UpdateFields();
  virtual void UpdateField(TcxCustomDataField* AField) { (void)AField; }
  virtual void ActiveChanged(bool AActive);
  virtual void LayoutChanged(Integer AKind);
  virtual void ReloadData();
  virtual void Loaded();
  virtual void StorageCleared();
  virtual void BeforeFieldRemove(TcxCustomDataField* AField);
  virtual void AfterLoad();
  virtual void AfterLoadStorage() {}
  // The steps of a full load, each a place for a derived controller to add
  // its own work.
  virtual void BeginLoadRecords() { FStorage->BeginLoading(); }
  // Closes what BeginLoadRecords opened in the storage. An override of either has to call the
  // inherited version, and the end has to run even if loading fails, or the storage is left in the
  // middle of a load.
  virtual void EndLoadRecords() { FStorage->EndLoading(); }
  virtual Integer AddRecordFromReader(TcxValueDefReader* AReader);
  virtual void LoadRecordFromProvider(Integer ARecord, TcxValueDefReader* AReader);
  virtual void RecordRead(Integer ARecord);
  // Around copying values between records through a reader.
  virtual void BeginReaderUse() {}
  virtual void EndReaderUse() {}
  // Whether a load would be premature (a derived controller waits for its
  // source to settle).
  virtual bool IsDataLoadPending() const { return false; }
  // Save and restore belong together around work that moves the source. The base provider does
  // nothing in both, so they take effect with a provider that has a position to keep.
  virtual void SaveSourcePosition() { Provider()->SavePosition(); }
  virtual void RestoreSourcePosition() { Provider()->RestorePosition(); }
  // A custom source's new record takes the stored value (and text) of a field.
  virtual void CopyValueToSource(Integer ARecord, TcxCustomDataField* AField);
  // A component the controller's fields watch was freed.
  virtual void FieldNotification(TComponent* AComponent);
  virtual bool HasDataSource() const;
  virtual bool UsesOwnStorage() const { return true; }
  virtual bool UsesRecordIDs() const { return false; }
  virtual bool IsSmartLoad() const { return false; }
  virtual bool IsSmartRefresh() const { return false; }
  virtual bool IsProviderMode() const;
  virtual bool IsProviderField(TcxCustomDataField* AField) const { (void)AField; return true; }
  // AKind carries a TcxDataChangeKind as a plain Integer, so the compiler does not check the
  // argument.
  virtual void DataChanged(Integer AKind, Integer AItemIndex, Integer ARecord);
  void CheckGridModeChange();
  // After the provider moved its source: the focus follows.
  virtual void ProviderScrolled(Integer ADistance);
  // Makes sure some row is focused when rows exist (AForce: re-read the
  // focus from the provider first).
  virtual void CheckFocusing(bool AForce);
  // Asks the control to focus the editor of an item (the source asked for a
  // field); ADone tells whether it did.
  virtual void FocusItemControl(Integer AItem, bool& ADone) { (void)AItem; ADone = false; }
  bool IsActive() const { return FActive; }

  // --- rows and focus
  Integer GetRowCount() const;
  TcxRowInfo GetRowInfo(Integer ARow) const;
  Integer GetRowIndexByRecordIndex(Integer ARecord, bool AMakeVisible);
  Integer GetNearestRowIndex(Integer ARow) const;
  Integer GetFilteredRecordCount() const;
  Integer GetFilteredRecordIndex(Integer AIndex) const;
  Integer GetFilteredIndexOfRecord(Integer ARecord) const;
  Integer GetFocusedRowIndex() const;
  Integer GetFocusedRecordIndex() const;
  Integer GetLastRowRecordIndex() const;
  virtual bool ChangeFocusedRowIndex(Integer ARow);
  bool ChangeFocusedRecordIndex(Integer ARecord);
  void CheckFocusedRow();
  void GotoFirst();
  void GotoLast();
  void GotoNext();
  void GotoPrev();
  void MoveBy(Integer ADistance);
  void Scroll(Integer ADistance);
  bool IsBOF() const;
  bool IsEOF() const;
  // AIndex counts within the selection and is not a row. With rows 2 and 6 selected, in row order,
  // index 1 means row 6; GetSelectedRowIndex makes the same translation.
  bool FocusSelectedRow(Integer AIndex);
  // A callback that expands, sorts or deletes would move the rows still to be visited. Code that
  // wants to change rows should gather them first and act after the walk.
  void ForEachRow(bool ASelectedOnly, const TcxForEachRowProc& AProc);
  void SetNewItemRowFocused(bool Value);
  bool NewItemRowFocused() const { return FNewItemRowFocused; }
  void ResetNewItemRowFocus();
  bool IsNewItemRowActive() const;
  bool UseNewItemRowForEditing() const { return FUseNewItemRowForEditing; }
  void SetUseNewItemRowForEditing(bool Value) { FUseNewItemRowForEditing = Value; }
  virtual bool CanFocusedRowChange() { return true; }
  virtual void FocusedRecordChanged(Integer APrevRecord, Integer ARecord) { (void)APrevRecord; (void)ARecord; }
  virtual void BeforeFocusedRowChange(Integer ARow) { (void)ARow; }
  virtual void PostDetailEdits() {}
  virtual Integer GetActiveRecordIndex() { return GetFocusedRecordIndex(); }
  virtual Integer GetCurrentRecordIndex() { return GetFocusedRecordIndex(); }
  virtual void RestoreFocus() {}

  // --- selection
  bool MultiSelect() const { return FMultiSelect; }
  void SetMultiSelect(bool Value);
  virtual bool IsSingleSelect() const { return !FMultiSelect; }
  Integer GetSelectedCount() const;
  Integer GetSelectedRowIndex(Integer AIndex) const;
  bool IsRowSelected(Integer ARow) const;
  virtual void ChangeRowSelection(Integer ARow, bool ASelect);
  void ClearSelection();
  void SelectRows(Integer AFrom, Integer ATo);
  virtual void SelectAll();
  void SelectFocusedOnly();
  virtual void SetSelectionAnchor(Integer ARow);
  virtual Integer GetSelectionAnchorRowIndex() const;
  // Derived from the virtual GetSelectionAnchorRowIndex, so a class that keeps its anchor
  // elsewhere overrides that method and this one stays right. Row 0 is a valid anchor.
  virtual bool IsSelectionAnchorSet() const { return GetSelectionAnchorRowIndex() != -1; }
  virtual void SelectFromAnchor(Integer ARow, bool AKeepSelection);
  virtual void SyncSelected();
  void SetFocusedSelected(bool Value);
  bool FocusedSelected() const { return FFocusedSelected; }
  virtual TcxDataSelection* GetSelection() const;
  // By default the record index itself is the key. It stays right as long as records keep their
  // places; a controller whose records can be reloaded in another order has to answer a real key.
  virtual Variant GetSelectionKey(Integer ARecord) { return Variant(ARecord); }
  virtual bool CanSelectRow(Integer ARow) { (void)ARow; return true; }
  void UpdatePrevSelectionInfo();

  // --- sorting and grouping
  void ChangeSorting(Integer AItem, TcxDataSortOrder AOrder);
  void ClearSorting(bool AKeepGrouping);
  TcxDataSortOrder GetItemSortOrder(Integer AItem) const;
  virtual bool RefreshItemSorting(Integer AItem);
  void ChangeGroupIndex(Integer AItem, Integer AGroupIndex);
  Integer GetItemGroupIndex(Integer AItem) const;
  void ClearGrouping();
  void SetSortingBySummaryItemIndex(Integer AItem);
  Integer GetSortingBySummaryItemIndex() const;
  TcxDataControllerGroups* Groups() const { return FGroups.get(); }
  void FullExpand();
  void FullCollapse();
  void ChangeExpanding(Integer ARow, bool AExpanded, bool ARecursive);
  void NotifyGroupingChanging();

  // --- filtering
  virtual void FilterChanged();
  // The handler is set through a method, unlike the public event members, because a different
  // handler changes which records pass and the rows have to follow.
  void SetOnRecordFilter(const TcxDataFilterRecordEvent& Value);
  const TcxDataFilterRecordEvent& OnRecordFilter() const { return FOnRecordFilter; }
  virtual bool FilterRecordByEvent(Integer ARecord);
  virtual bool HasRecordFilterEvent() const { return bool(FOnRecordFilter); }
  TcxDataFilterCriteria* CreateFilterCriteria();
  Integer SetIncrementalFilter(Integer AItem, const String& AText);
  void ResetIncrementalFilter();
  bool HasIncrementalFilter() const;
  String GetIncrementalFilterText() const { return FIncrementalFilterText; }
  Integer IncrementalFilterItemIndex() const;
  bool ChangeIncrementalFilterText(const String& AText);
  virtual bool MatchesIncrementalFilter(Integer ARecord);
  // Lets a derived controller show the filter another value than the record holds; by default the
  // two are the same.
  virtual Variant GetFilterValue(Integer ARecord, TcxCustomDataField* AField) {
    return GetRecordValue(ARecord, AField);
  }
  virtual String GetFilterValueText(Integer ARecord, Integer AItem) { return GetDisplayText(ARecord, AItem); }
  virtual String GetFilterCaption(Integer AItem) { (void)AItem; return String(); }
  // Falls back on the caption, so overriding GetFilterCaption changes both unless this one is
  // overridden as well.
  virtual String GetFilterFieldName(Integer AItem) { return GetFilterCaption(AItem); }
  TcxDataFilterCriteria* Filter();
  // Gives write access to the list itself. The controller owns the criteria in it, so an element
  // taken out here has to be deleted by whoever takes it.
  std::vector<TcxDataFilterCriteria*>& ExtraFilters() { return FExtraFilters; }

  // --- searching, locating, comparing
  Integer FindRecordByText(Integer AStartIndex, Integer AItem, bool AForward, bool AWrap, bool APartial,
                           const String& AText);
  // The same search under the name and argument order the lookup editors use.
  Integer FindRecordIndexByText(Integer AStartRow, Integer AItem, const String& AText, bool APartial, bool ACircular,
                                bool AForward) {
    // The three flags change places on the way. A call with APartial true, ACircular false and
    // AForward false passes false, false, true as forward, wrap and partial; since they are
    // neighbouring bools, a mix-up would compile without complaint.
    return FindRecordByText(AStartRow, AItem, AForward, ACircular, APartial, AText);
  }
  virtual String GetIncrementalSearchText(Integer ARecord, Integer AItem) { return GetDisplayText(ARecord, AItem); }
  virtual bool SearchInDataSet(const String& AText, bool AForward, bool ANext) {
    (void)AText; (void)AForward; (void)ANext; return false;
  }
  Integer FindRecordByFields(Integer ARecord, const std::vector<TcxCustomDataField*>& AFields);
  Integer FindRecordBySortedFields(Integer ARecord, Integer AFieldCount);
  TcxDataControllerSearch* Search();
  bool Searching() const { return FSearching; }
  String SearchText() const { return FSearchText; }
  TcxCustomDataField* SearchField() const { return FSearchField; }
  // Stores both values and tells nobody; announcing the change is up to the caller, and the field
  // is set separately through SetSearchField.
  void SetSearchState(bool ASearching, const String& AText) { FSearching = ASearching; FSearchText = AText; }
  void SetSearchField(TcxCustomDataField* AField) { FSearchField = AField; }
  virtual int CompareRecords(Integer ARecord1, Integer ARecord2, TcxCustomDataField* AField);
  // Compares instead of subtracting: A - B would overflow for cxNullEditingRecord and 5, since
  // -2147483647 - 5 does not fit a 32-bit Integer. Records 3 and 8 give -1, equal indexes 0.
  virtual int CompareRecordIndexes(Integer A, Integer B) { return A < B ? -1 : (A > B ? 1 : 0); }
  virtual int CompareRecordsBySortInfo(Integer ARecord1, Integer ARecord2, const TcxDataSortInfo& AInfo);
  virtual Variant GetComparedValue(Integer ARecord, TcxCustomDataField* AField);
  virtual bool UsesValueCompare(TcxCustomDataField* AField);
  virtual bool IsItemComparedByText(Integer AItem);
  virtual bool NeedsTextCompare(TcxCustomDataField* AField) const;
  virtual bool IsSortedByDisplayText(TcxCustomDataField* AField) const;
  // The answer is false whatever ADefault says; an override can use it to pass the general setting
  // through.
  virtual bool IsItemSortedByDisplayText(Integer AItem, bool ADefault) const { (void)AItem; (void)ADefault; return false; }
  int CompareTexts(const String& A, const String& B) const;
  // Fills the SortKeys of the field, so that a sort compares ready keys instead of working out the
  // collation of both texts each time. A long list needs many more comparisons than it has
  // records, so one pass beforehand pays off.
  void PrepareFieldSortKeys(TcxCustomDataField* AField);
  void PrepareFieldCompareKeys(TcxCustomDataField* AField);
  bool InternalFind() const { return FInternalFind; }
  void SetInternalFind(bool Value) { FInternalFind = Value; }

  // --- key snapshots
  virtual void GetKeyFields(std::vector<TcxCustomDataField*>& AList) { (void)AList; }
  Variant GetKeyValues(Integer ARecord, const std::vector<TcxCustomDataField*>& AFields);
  // False goes with a GetKeyFields that adds no field: this controller has no key. A derived one
  // that knows a key has to override both.
  virtual bool IsKeyMode() const { return false; }
  bool CanIdentifyRecordsByKey() const;
  // --- master-detail
  // Detail mode: 0 not a detail, 1 pattern (bound to a relation without a
  // master record, or flagged as pattern), 2 clone (one master record's
  // details).
  virtual void SetMasterRelation(TcxCustomDataRelation* ARelation, Integer AMasterRecord);
  void SetPatternRelation(TcxCustomDataRelation* ARelation, bool AIsPattern);
  void SetIsPattern(bool Value);
  Integer GetDetailMode() const;
  bool IsPatternController() const { return GetDetailMode() == 1; }
  TcxCustomDataController* GetMasterController() const;
  Integer GetMasterRecordIndex() const { return FMasterRecordIndex; }
  TcxCustomDataRelation* GetMasterRelation() const { return FMasterRelation; }
  // The master of a detail may be a detail itself, so finding the root means going up level by
  // level and not just one step.
  TcxCustomDataController* GetRootController();
  TcxCustomDataController* GetPatternController();
  // The detail controller registered for the relation of AItem, searched
  // from AController through every level (null when none).
  static TcxCustomDataController* FindDetailController(TcxCustomDataController* AController, TObject* AItem);
  bool GetDetailExpanding(Integer ARecord) { return GetDetailExpanded(ARecord); }
  virtual bool GetDetailExpanded(Integer ARecord);
  virtual bool ChangeDetailExpanding(Integer ARecord, bool AExpanded);
  virtual bool CanChangeDetailExpanding(Integer ARecord, bool AExpanded);
  virtual void QueryDetailExpand(Integer ARecord, bool& AAllow) {
    // Without a handler AAllow keeps the value the caller gave it, so the caller has to set it
    // beforehand. A handler can change it through the reference.
    if (OnDetailExpandQuery) OnDetailExpandQuery(this, ARecord, AAllow);
  }
  virtual void QueryDetailCollapse(Integer ARecord, bool& AAllow) {
    if (OnDetailCollapseQuery) OnDetailCollapseQuery(this, ARecord, AAllow);
  }
  virtual void NotifyDetailExpanded(Integer ARecord) { if (OnDetailExpandDone) OnDetailExpandDone(this, ARecord); }
  virtual void NotifyDetailCollapsed(Integer ARecord) {
    if (OnDetailCollapseDone) OnDetailCollapseDone(this, ARecord);
  }
  virtual void ChangeDetailActiveRelationIndex(Integer ARecord, Integer ARelation);
  void ChangeActiveRelationIndex(Integer ARecord, Integer ARelation) { ChangeDetailActiveRelationIndex(ARecord, ARelation); }
  virtual Integer GetDetailActiveRelationIndex(Integer ARecord);
  virtual TObject* GetDetailLinkObject(Integer ARecord, Integer ARelation);
  // Where a control that shows details plugs in: the link object of one
  // master record's detail view, and the controller behind it.
  virtual TObject* CreateDetailLinkObject(TcxCustomDataRelation* ARelation, Integer ARecord) {
    (void)ARelation; (void)ARecord; return nullptr;
  }
  // The default answers null, as does CreateDetailLinkObject, so a controller has no detail views
  // of its own until a derived class overrides both.
  virtual TcxCustomDataController* GetDetailControllerOfLink(TObject* ALink) { (void)ALink; return nullptr; }
  TcxCustomDataController* GetDetailDataController(Integer ARecord, Integer ARelation);
  bool IsDetailDataControllerExist(Integer ARecord, Integer ARelation);
  void ClearDetailLinkObject(Integer ARecord, Integer ARelation);
  void ClearDetails();
  void CollapseDetails();
  void ResetDetailObjects();
  void FocusDetails(Integer ARecord);
  void ForEachDetailController(TcxCustomDataRelation* ARelation,
                               const std::function<void(TcxCustomDataController*)>& AProc);
  virtual void ClearDetailsOfRelation(TObject* AItem);
  void DetachDetailsOfRelation(TcxCustomDataRelation* ARelation);
  void NotifyMasterOfChange();
  virtual bool DetailsFollowMasterFocus() { return false; }
  virtual void CheckDetailSource() {}
  Integer NewItemRecordIndex() const { return FNewItemRecordIndex; }
  Integer GridModeLockCount() const { return FGridModeLockCount; }
  bool CreatingLinkObject() const { return FCreatingLinkObject; }
  TcxCustomDataController* CreatingDataController() const { return FCreatingDataController; }
  bool FocusingDetails() const { return FFocusingDetails; }

  // --- bookmark
  virtual bool SetBookmark();
  // The bookmark is a record index, so it stays on its record when rows are sorted or grouped
  // anew. Inserting or deleting records is what can make it point elsewhere.
  bool HasBookmark() const { return FBookmarkRecordIndex != -1; }
  bool IsBookmarkRow(Integer ARow) const;
  virtual void GotoBookmark();
  virtual void ClearBookmark() { FBookmarkRecordIndex = -1; }
  virtual void CheckBookmark(Integer ARecord);
  virtual bool IsBookmarkRecordInvalid(Integer ARecord) const;

  // --- options and state
  TcxDataControllerOptions Options() const { return FOptions; }
  void SetOptions(TcxDataControllerOptions Value);
  virtual void OptionsChanged();
  bool IsGridMode() const;
  virtual bool IsImmediatePost() const { return (FOptions & dcoImmediatePost) != 0; }
  virtual bool IsLoading() const;
  bool IsReading() const;
  virtual bool IsDestroying() const;
  bool IsOwnerDestroying() const;
  // Asks just for the master relation. A controller flagged as a pattern without a relation has
  // detail mode 1 and still answers false here.
  virtual bool IsDetailMode() const { return FMasterRelation != nullptr; }
  bool IsPattern() const { return IsPatternController(); }
  TcxCustomDataRelationList* Relations();
  TcxCustomDataProvider* Provider();
  // Reads the member as it is. The non-const overload above has its own code, so a const method
  // that calls Provider() comes here and has to reckon with null.
  TcxCustomDataProvider* Provider() const { return FProvider.get(); }
  TcxCustomDataControllerInfo* DataControllerInfo();
  TComponent* Notifier() const;
  TcxDataSummary* Summary();
  virtual Integer GetDefaultActiveRelationIndex() const { return 0; }
  virtual bool HasDetailControllers();
  virtual void ClearDetailLinkObjects() { ClearDetails(); }
  virtual void RelationsChanged() {}

  // --- notifications
  void AddChanges(TcxDataControllerChanges AChanges);
  void CheckChanges();
  virtual void BeforeApplyChanges() {}
  virtual void UpdateControl(TcxUpdateControlInfo* AInfo);
  void NotifyControl(TcxUpdateControlInfo* AInfo);
  virtual void NotifyDataChanged();
  // Takes the engine's dcic bits, while AddChanges takes cc bits. Both are Words, so passing one
  // for the other compiles: 0x0008 is a moved focus in the first set and a changed selection in
  // the second.
  void NotifyDataControllerChanged(Word AEngineChanges);   // from the update engine
  void ResetDataChangeInfo();
  // The object is the key for removal, since RemoveDataChangedListener gets no method. A listener
  // has to be removed before it is destroyed, as the list holds a bare pointer to it.
  void AddDataChangedListener(TObject* AObject, const TNotifyEvent& AMethod);
  void RemoveDataChangedListener(TObject* AObject);
  TcxDataListenerLink* CreateListenerLink();
  static void FreeListenerLink(TcxDataListenerLink* ALink);
  bool Notifying() const { return FNotifying; }
  Integer PendingDataChangeKind() const { return FDataChangeKind; }
  Integer PendingDataChangeItem() const { return FDataChangeItem; }
  Integer PendingDataChangeRecord() const { return FDataChangeRecord; }
  TcxDataControllerChanges ChangeSet() const { return FChanges; }

  // Engine flags (read and cleared by the update engine).
  bool GroupingChanged = false;
  bool SortingChanged = false;
  bool FilterChangedFlag = false;
  bool StorageLoaded = false;
  bool SortingBySummaryChanged = false;
  bool CheckFocusingAfterFilter = false;
  bool AfterSummaryPending = false;
  bool DeletingSelection = false;
  bool LoadingStorage = false;
  bool StructureChanged = false;

  // Events.
  TcxDataControllerNotifyEvent OnInserting, OnRecordInserted, OnPosting, OnRecordPosted, OnCancelling,
      OnEditCancelled, OnRecordDeleted, OnDataChange, OnGroupingChange, OnSortingChange;
  // The sorting event under the name the lookup editors publish.
  TcxDataControllerNotifyEvent& OnSortingChanged = OnSortingChange;
  TcxDataRecordNotifyEvent OnRecordInit, OnDeleting, OnDetailExpandDone, OnDetailCollapseDone;
  TcxDataDetailQueryEvent OnDetailExpandQuery, OnDetailCollapseQuery;
  // The handler gets both records and both values and answers in Compare. Its answers may
  // contradict each other; the sorting helpers above stay inside their arrays even then.
  TcxDataControllerCompareEvent OnCompare;
  TcxDataRecordChangeEvent OnRecordChange;
  TcxUpdateControlEvent OnUpdateControl;

  // Provider notifications (fire the events).
  virtual void NotifyInserting() { if (OnInserting) OnInserting(this); }
  // The Notify methods are the virtual way to the events: an override that does not call the
  // inherited version silences the event for its users.
  virtual void NotifyRecordInserted() { if (OnRecordInserted) OnRecordInserted(this); }
  virtual void NotifyRecordInit(Integer ARecord) { if (OnRecordInit) OnRecordInit(this, ARecord); }
  virtual void NotifyPosting() { if (OnPosting) OnPosting(this); }
  virtual void NotifyRecordPosted() { if (OnRecordPosted) OnRecordPosted(this); }
  virtual void NotifyCancelling() { if (OnCancelling) OnCancelling(this); }
  virtual void NotifyEditCancelled() { if (OnEditCancelled) OnEditCancelled(this); }
  virtual void NotifyDeleting(Integer ARecord) { if (OnDeleting) OnDeleting(this, ARecord); }
  virtual void NotifyRecordDeleted() { if (OnRecordDeleted) OnRecordDeleted(this); }
  bool CancellingFlag() const { return FCancelling; }

 protected:
  friend class TcxCustomDataControllerInfo;
  friend class TcxCustomDataProvider;
  friend class TcxCustomDataField;
  friend class TcxCustomDataFieldList;
  void BeforeDestruction();
  void AfterRecordsChange(Integer ARecord);
  void ApplyChanges();
  void NotifyDataChangedInfo();
  void NotifyFocusChanged();
  void NotifySelectionChanged();
  void FieldRemoved(TcxCustomDataField* AField);
  void SetActiveFlag(bool Value) { FActive = Value; }
  TcxCustomDataField* CreateFieldFor(TObject* AItem, bool AInternal);
  // Details remember the record index of their master. An insert at 3 turns record 5 into record
  // 6, so a detail holding 5 has to be moved by a delta of 1, while one holding 2 stays.
  void ShiftDetailMasterIndexes(Integer AFrom, Integer ADelta);
  // The def an item's value is stored under, announced to the info as about
  // to change; null where the controller stores none (grid mode, no def).
  // The record must exist.
  TcxValueDef* BeginStoredChange(Integer ARecord, Integer AItem);

  TComponent* FOwner;
  // 0x1C is 0x04 + 0x08 + 0x10: dcoAssignGroupingValues, dcoAssignMasterDetailKeys and
  // dcoSaveExpanding are on by default, the other options are off.
  TcxDataControllerOptions FOptions = 0x1C;
  bool FFocusedSelected = true;
  bool FMultiSelect = false;
  bool FActive = false;
  TcxDataControllerChanges FChanges = 0;
  // Starts with the widest description: a change of everything, with no certain item or record.
  Integer FDataChangeKind = dcAll;
  Integer FDataChangeItem = -1;
  Integer FDataChangeRecord = -1;
  // 0 means that there is no scratch record for the new item row, since scratch records have
  // negative indexes.
  Integer FNewItemRecordIndex = 0;
  bool FUseNewItemRowForEditing = false;
  bool FNewItemRowFocused = false;
  Integer FBookmarkRecordIndex = -1;
  TcxCustomDataField* FRecordHandlesField = nullptr;
  TcxCustomDataField* FIncrementalFilterField = nullptr;
  String FIncrementalFilterText;
  TcxCustomDataField* FSearchField = nullptr;
  bool FSearching = false;
  String FSearchText;
  TcxCustomDataField* FSortingBySummaryField = nullptr;
  Integer FFullUpdateLockCount = 0;
  std::unique_ptr<TcxSaveObject> FSaveObject;
  Integer FLookupLockCount = 0;
  Integer FGridModeLockCount = 0;
  Integer FUpdateFieldsLockCount = 0;
  // Remembers that an update was asked for while the count above was not 0, so that it can be run
  // once when the lock opens instead of being lost.
  bool FUpdateFieldsPending = false;
  bool FDataChangedPending = false;
  bool FDestroying = false;
  bool FCancelling = false;
  bool FNotifying = false;
  bool FCreatingLinkObject = false;
  bool FRecreatingLinkObject = false;
  bool FDetailExpanding = false;
  bool FFocusingDetails = false;
  bool FIsPattern = false;
  bool FInGetLinkRetry = false;
  TcxCustomDataRelation* FMasterRelation = nullptr;
  // Read together with FMasterRelation: a relation with -1 here makes a pattern, a relation with a
  // record index makes a clone that holds the details of that one record.
  Integer FMasterRecordIndex = -1;
  TcxCustomDataController* FCreatingDataController = nullptr;
  bool FInternalFind = false;
  bool FInRefreshItemFields = false;
  bool FInSortingChanged = false;
  Integer FPrevSelectedCount = 0;
  Integer FPrevSelectedRow = -1;
  TcxDataFilterRecordEvent FOnRecordFilter;

  struct TListenerEntry {
    TObject* Object;
    TNotifyEvent Method;
  };
  std::vector<TListenerEntry> FDataChangedListeners;
  std::vector<TcxDataListenerLink*> FListenerLinks;
  // Members are destroyed in the reverse order of their declaration, so the storage goes after the
  // fields, the provider and the engine, which can still reach into it or its columns. Moving it
  // down would leave them with dangling pointers during destruction.
  std::unique_ptr<TcxDataStorage> FStorage;
  std::unique_ptr<TcxDataControllerGroups> FGroups;
  std::unique_ptr<TcxCustomDataFieldList> FFields;
  // A vector of bare pointers deletes nothing by itself, so the criteria in it have to be deleted
  // by the controller, before the fields and items they refer to are gone.
  std::vector<TcxDataFilterCriteria*> FExtraFilters;   // owned
  std::unique_ptr<TcxDataFilterCriteria> FFilter;
  std::unique_ptr<TcxDataControllerSearch> FSearch;
  std::unique_ptr<TcxDataSummary> FSummary;
  std::unique_ptr<TcxCustomDataProvider> FProvider;
  // Declared after the fields, the filter and the provider and so destroyed before them, since its
  // lists hold bare pointers to fields.
  std::unique_ptr<TcxCustomDataControllerInfo> FInfo;
  std::unique_ptr<TcxDataControllerNotifier> FNotifier;
  std::unique_ptr<TcxCustomDataRelationList> FRelations;
};
