/*
 * Keeps a tree and a dataset in step in both directions: records become nodes through a key field
 * and a parent field, and inserting, deleting, renaming, moving or copying nodes writes records.
 * Dataset events arrive through the data link and lead to a load, a selection or the update of one
 * node; changes made in the tree arrive through Added, Delete, CopyNodeData, Change and Dispatch.
 * Both directions share FInternalUpdate: while it is set, node changes merely follow the dataset
 * and are not written back. FNodes keeps the nodes sorted by key, so a record's node is found by
 * binary search. In smart mode branches are read when they are opened and freed when they
 * collapse.
 */
#include "dxdbtree.h"

#include "dxdbtreeKeys.h"

#include <commctrl.h>

#include <algorithm>
#include <set>

#include "Forms.h"
#include "Graphics.h"
#include "Messages.h"
#include "SysUtils.h"
#include "TypInfo.h"
#include "Utf8.h"
#include "VclUtils.h"

TOVANI_IMPLEMENT_CLASS(TdxDBTreeNode, TdxTreeNode)
TOVANI_IMPLEMENT_CLASS(TdxDBTreeNodes, TObject)
TOVANI_IMPLEMENT_CLASS(TDataLinkTreeView, TDataLink)
TOVANI_IMPLEMENT_CLASS_FACTORY(TdxDBTreeView, TCustomdxTreeView)

TOVANI_IMPLEMENT_ENUM_INFO(TdxDBTreeViewOption, "trDBCanDelete", "trDBConfirmDelete", "trCanDBNavigate", "trSmartRecordLoad",
                  "trSmartRecordCopy", "trCheckHasChildren")
TOVANI_IMPLEMENT_ENUM_INFO(TdxDBTreeViewAction, "trDBInsert", "trDBDelete", "trDBChangeText", "trDBChangeParent", "trDBMove")

namespace {

// trSmartRecordLoad is the one option that is not set by default.
const TdxDBTreeViewOptions kDefaultOptions{trDBCanDelete, trDBConfirmDelete, trCanDBNavigate, trSmartRecordCopy,
                                           trCheckHasChildren};

// Posted by a record insert; refreshes the node's images once the insert is over.
constexpr UINT WM_DXDBTREE_REFRESHNODE = WM_APP + 0x65;

// The node list is sorted and searched through these same comparisons, so lookup and order agree.
bool IsNullish(const Variant& v) { return dxKeyIsNull(v); }
bool KeyEq(const Variant& a, const Variant& b) { return dxKeyEqual(a, b); }
bool KeyGreater(const Variant& a, const Variant& b) { return dxKeyGreater(a, b); }

// Float and currency are accepted too, since index values are read with AsInteger. BindTreeFields
// drops an image or state index field of another type instead of failing.
bool IsIntegerLikeField(TField* f) {
  switch (f->DataType()) {
    case ftSmallint: case ftInteger: case ftWord: case ftFloat: case ftCurrency: case ftAutoInc: return true;
    default: return false;
  }
}

// Keeps the dataset's controls disabled for a block, unless they were already.
class TControlsOff {
 public:
  explicit TControlsOff(TDataSet* ds) : FDataSet(ds), FWasOff(ds->ControlsDisabled()) {
    if (!FWasOff) ds->DisableControls();
  }
  // The instance that found the controls enabled turns them on again, so a nested one leaves them
  // off for the outer block. This also happens when the block is left by an exception.
  ~TControlsOff() {
    if (!FWasOff) FDataSet->EnableControls();
  }

 private:
  TDataSet* FDataSet;
  bool FWasOff;
};

// A node and all its descendants, each before its children.
std::vector<TdxDBTreeNode*> SubtreeOf(TdxDBTreeNode* Node) {
  std::vector<TdxDBTreeNode*> list;
  std::vector<TTreeNode*> stack{Node};
  while (!stack.empty()) {
    TTreeNode* n = stack.back();
    stack.pop_back();
    if (auto* db = dynamic_cast<TdxDBTreeNode*>(n)) list.push_back(db);
    for (Integer i = n->Count() - 1; i >= 0; --i) stack.push_back(n->Item(i));
  }
  return list;
}

// Sets a flag for a block and then puts back the earlier value, not plain false: inside a block
// that has already set FInternalUpdate, a nested TFlag leaves it set.
class TFlag {
 public:
  TFlag(bool& flag, bool value) : FFlag(flag), FOld(flag) { flag = value; }
  ~TFlag() { FFlag = FOld; }

 private:
  bool& FFlag;
  bool FOld;
};

}  // namespace

// The field properties hold names; the fields themselves are looked up by BindTreeFields once the
// link is active.
TOVANI_PUBLISHED(TdxDBTreeView) {
  Property("DataSource", &TdxDBTreeView::DataSource, &TdxDBTreeView::SetDataSource);
  Property("DisplayField", &TdxDBTreeView::DisplayField, &TdxDBTreeView::SetDisplayField);
  Property("ImageIndexField", &TdxDBTreeView::ImageIndexField, &TdxDBTreeView::SetImageIndexField);
  Property("KeyField", &TdxDBTreeView::KeyField, &TdxDBTreeView::SetKeyField);
  Property("ListField", &TdxDBTreeView::ListField, &TdxDBTreeView::SetListField);
  Property("ParentField", &TdxDBTreeView::ParentField, &TdxDBTreeView::SetParentField);
  Property("RootValue", &TdxDBTreeView::RootValue, &TdxDBTreeView::SetRootValue);
  Property("SeparatedSt", &TdxDBTreeView::SeparatedSt, &TdxDBTreeView::SetSeparatedSt);
  Property("StateIndexField", &TdxDBTreeView::StateIndexField, &TdxDBTreeView::SetStateIndexField);
  Property("RaiseOnError", &TdxDBTreeView::RaiseOnError, &TdxDBTreeView::SetRaiseOnError);
  // Written whenever it holds any option (an empty set reads back as the
  // options a new tree starts with).
  Property("Options", &TdxDBTreeView::Options, &TdxDBTreeView::SetOptions)
      .NoDefault()
      .Stored([](TObject* o) { return !static_cast<TdxDBTreeView*>(o)->Options().Empty(); });
  Property("SelectedIndex", &TdxDBTreeView::SelectedIndex, &TdxDBTreeView::SetSelectedIndex);
  Property("OnAddNewItem", &TdxDBTreeView::OnAddNewItem);
  Property("OnCreateNewKeyValue", &TdxDBTreeView::OnCreateNewKeyValue);
  Property("OnSetDisplayItemText", &TdxDBTreeView::OnSetDisplayItemText);
  Property("OnInsertNodeError", &TdxDBTreeView::OnInsertNodeError);
  Property("OnDBAction", &TdxDBTreeView::OnDBAction);
  Property("OnRefreshNode", &TdxDBTreeView::OnRefreshNode);
}

// ---------------------------------------------------------------- nodes

TdxDBTreeView* TdxDBTreeNode::Tree() const { return FList && !FList->FDestroying ? FList->FTree : nullptr; }

// FRecordDone marks a node whose record has been dealt with, so children freed along with their
// parent do not go through the deletion again. Tree() gives null once the node has left its list
// or the list is being destroyed, and then no record is touched.
TdxDBTreeNode::~TdxDBTreeNode() {
  TdxDBTreeView* tree = Tree();
  if (tree && !FRecordDone && tree->RecordsFollowNodes()) {
    // Freed without Delete (by delete or by clearing the items): the records
    // go now. An error can only be shown here, the nodes go all the same.
    std::vector<TdxDBTreeNode*> done;
    try {
      tree->DeleteSubtreeRecords(this, done);
    } catch (...) {
      // The whole subtree is marked, or the destructor of each child would try the deletion again
      // and report another error.
      for (TdxDBTreeNode* n : SubtreeOf(this)) n->FRecordDone = true;
      Application->HandleException(tree);
    }
  }
  if (FList) FList->Remove(this);
}

// Records go before nodes, so a record that cannot be deleted still has its node.
// DeleteSubtreeRecords marks the finished nodes, and the destructors that run afterwards then skip
// their own deletion.
void TdxDBTreeNode::Delete() {
  if (Deleting()) return;
  TdxDBTreeView* tree = Tree();
  if (tree && !FRecordDone && tree->RecordsFollowNodes()) {
    std::vector<TdxDBTreeNode*> done;
    try {
      tree->DeleteSubtreeRecords(this, done);
    } catch (...) {
      // The nodes whose records are gone leave the tree (lowest first, so
      // each has lost its children already); the rest stays with its records.
      for (TdxDBTreeNode* n : done) delete n;
      throw;
    }
  }
  TdxTreeNode::Delete();
}

// Moving the node inserts its item again, and Dispatch answers that insert by writing the new
// parent to the record. FMovingNode tells Dispatch to keep a write error in FMoveError instead of
// throwing it through the insert; it is picked up here once the move has returned, the node goes
// back and the error is raised.
void TdxDBTreeNode::MoveTo(TTreeNode* Destination, TNodeAttachMode Mode) {
  TdxDBTreeView* tree = Tree();
  if (!tree) {
    TdxTreeNode::MoveTo(Destination, Mode);
    return;
  }
  TTreeNode* oldParent = Parent();
  // Taken before the move: the next sibling gives the exact old position, the parent alone just
  // the end of its children.
  TTreeNode* oldNext = GetNextSibling();
  TdxDBTreeNode* outer = tree->FMovingNode;
  tree->FMovingNode = this;
  try {
    TdxTreeNode::MoveTo(Destination, Mode);
  } catch (...) {
    tree->FMovingNode = outer;
    throw;
  }
  tree->FMovingNode = outer;
  if (!tree->FMoveError) return;
  // Taking the error out clears FMoveError, so a later move does not find it again.
  std::exception_ptr error = std::exchange(tree->FMoveError, nullptr);
  {
    // The record keeps its parent, so the node goes back to its place.
    bool old = tree->FInternalUpdate;
    // With the flag set, Dispatch ignores the insert of the move back and the record is not
    // written a second time.
    tree->FInternalUpdate = true;
    // A node that stood before D is inserted before D again; one that was the last child is added
    // at the end of its old parent, and the last top-level node at the end of the top level.
    if (oldNext && oldNext != this) TTreeNode::MoveTo(oldNext, naInsert);
    else if (oldParent) TTreeNode::MoveTo(oldParent, naAddChild);
    else TTreeNode::MoveTo(nullptr, naAdd);
    tree->FInternalUpdate = old;
  }
  std::rethrow_exception(error);
}

TdxDBTreeNodes::~TdxDBTreeNodes() {
  FDestroying = true;
  // Nodes may outlive the list. Without the pointer their destructors neither look for the tree
  // nor try to remove themselves.
  for (auto* n : FList) n->FList = nullptr;
}

TdxDBTreeNode* TdxDBTreeNodes::GetNodeAt(Integer Index) const {
  return Index >= 0 && Index < Count() ? FList[Index] : nullptr;
}

// Index receives the place where the key is or would be inserted. With keys 2, 5 and 9, a search
// for 5 gives 1 and true, for 6 gives 2 and false, for 12 gives 3 and false. A null key, an empty
// list or a key below the first gives -1 and false.
bool TdxDBTreeNodes::FindNodeIndexByKey(const Variant& Key, Integer& Index) const {
  Index = -1;
  if (FList.empty() || IsNullish(Key) || KeyGreater(FList.front()->FKeyValue, Key)) return false;
  // First node whose key is not below Key.
  auto it = std::partition_point(FList.begin(), FList.end(),
                                 [&](TdxDBTreeNode* n) { return KeyGreater(Key, n->FKeyValue); });
  Index = static_cast<Integer>(it - FList.begin());
  return it != FList.end() && KeyEq((*it)->FKeyValue, Key);
}

TdxDBTreeNode* TdxDBTreeNodes::FindNodeByKey(const Variant& Key) const {
  Integer i;
  return FindNodeIndexByKey(Key, i) ? FList[i] : nullptr;
}

// The list is sorted, so the last node has the largest key.
Variant TdxDBTreeNodes::MaxKeyValue() const { return FList.empty() ? Variant::Null() : FList.back()->FKeyValue; }

// An index of -1 becomes 0, so null keys and keys below the first go to the front. A node whose
// key is already present is placed before its equal and is then the one FindNodeByKey returns.
void TdxDBTreeNodes::Add(TdxDBTreeNode* Node) {
  Integer i;
  FindNodeIndexByKey(Node->FKeyValue, i);
  FList.insert(FList.begin() + std::max(0, i), Node);
  Node->FList = this;
}

// Searches by address, not by key, so the right node goes even when several share a key.
// Afterwards the node's Tree() is null.
void TdxDBTreeNodes::Remove(TdxDBTreeNode* Node) {
  auto it = std::find(FList.begin(), FList.end(), Node);
  if (it != FList.end()) FList.erase(it);
  Node->FList = nullptr;
}

// The node leaves the list before its key changes: a key changed in place would break the sort
// order that the binary search depends on.
void TdxDBTreeNodes::ChangeNodeKey(TdxDBTreeNode* Node, const Variant& Key) {
  Remove(Node);
  Node->FKeyValue = Key;
  Add(Node);
}

// ---------------------------------------------------------------- data link

TDataLinkTreeView::TDataLinkTreeView(TdxDBTreeView* ATree) : FTree(ATree) { SetVisualControl(true); }

// Runs on closing as well as on opening. After a close ResetTreeFields leaves the field pointers
// null and, if the window exists, the tree empty, so no field of the closed dataset stays in use.
void TDataLinkTreeView::ActiveChanged() {
  TDataSet* ds = DataSet();
  FFilter = ds && Active() ? ds->Filter() : String();
  FFiltered = ds && Active() ? ds->Filtered() : false;
  FTree->ResetTreeFields();
}

// A changed filter can alter the whole set of records, so it goes straight to ResetTreeFields,
// which loads without the checks that DataChanged makes first.
void TDataLinkTreeView::DataSetChanged() {
  TDataSet* ds = DataSet();
  if (ds && (ds->Filter() != FFilter || ds->Filtered() != FFiltered)) {
    FFilter = ds->Filter();
    FFiltered = ds->Filtered();
    FTree->ResetTreeFields();
  } else {
    FTree->DataChanged();
  }
}

void TDataLinkTreeView::DataSetScrolled(Integer) { FTree->SelectCurrentRecordNode(); }

// A null field names no single value to follow and is ignored. In an edit one node is adjusted; in
// an insert the node is made as soon as the record has a key.
void TDataLinkTreeView::RecordChanged(TField* field) {
  if (!field || !DataSet()) return;
  if (DataSet()->State() == dsEdit) FTree->FieldEdited(field);
  else if (DataSet()->State() == dsInsert) FTree->RecordInserted();
}

// ---------------------------------------------------------------- tree

TdxDBTreeView::TdxDBTreeView(TComponent* AOwner)
    : TCustomdxTreeView(AOwner),
      FDataLink(std::make_unique<TDataLinkTreeView>(this)),
      FNodes(std::make_unique<TdxDBTreeNodes>(this)),
      FRootValue(Variant::Null()),
      FOptions(kDefaultOptions) {}

// Both flags are set before the nodes go, so that clearing the tree does not delete their records.
// The list is released after the nodes, because each node takes itself out of it while being
// freed.
TdxDBTreeView::~TdxDBTreeView() {
  FDestroying = true;
  FInternalUpdate = true;
  Items()->Clear();
  FNodes.reset();
  FDataLink->SetDataSource(nullptr);
}

TDataSource* TdxDBTreeView::DataSource() const { return FDataLink->DataSource(); }

void TdxDBTreeView::SetDataSource(TDataSource* v) {
  FDataLink->SetDataSource(v);
  // Has the source report its own destruction to Notification, which then clears the link.
  if (v) v->FreeNotification(this);
}

void TdxDBTreeView::Notification(TComponent* AComponent, TOperation Operation) {
  TCustomdxTreeView::Notification(AComponent, Operation);
  if (Operation == opRemove && FDataLink && AComponent == DataSource()) SetDataSource(nullptr);
}

TDataSet* TdxDBTreeView::DataSet() const { return FDataLink->DataSet(); }

// An equal name costs no reload. A new one makes the cached field pointers stale, so they are
// bound again and the tree is loaded.
void TdxDBTreeView::SetFieldName(String& name, const String& value) {
  if (name == value) return;
  name = value;
  ResetTreeFields();
}

void TdxDBTreeView::SetRootValue(const Variant& v) {
  FRootValue = v;
  // A smart load keeps nodes whose records still exist, so those read under the former root value
  // would stay. They are cleared first, with the flag set so that their records are left alone.
  if (Smart()) {
    TFlag f(FInternalUpdate, true);
    Items()->Clear();
  }
  ResetTreeFields();
}

void TdxDBTreeView::SetSeparatedSt(const String& v) {
  if (v == FSeparatedSt) return;
  FSeparatedSt = v;
  // The separator appears between display fields, so without them the shown text does not change.
  if (!FDisplayFields.empty()) ResetTreeFields();
}

void TdxDBTreeView::SetOptions(TdxDBTreeViewOptions v) {
  if (v == FOptions) return;
  FOptions = v;
  // The two delete options are also handed on as settings of the tree itself.
  SetCanDeleteNode(v.Contains(trDBCanDelete));
  SetConfirmDeleteNode(v.Contains(trDBConfirmDelete));
  if (HandleAllocated()) LoadTreeFromDataSet();
}

// An empty name gives a null field, while FieldByName raises an exception for a name the dataset
// does not have. With an inactive link the field pointers are not touched, which is why
// ResetTreeFields sets them to null beforehand.
void TdxDBTreeView::BindTreeFields() {
  FDisplayFields.clear();
  if (!FDataLink->Active()) return;
  TDataSet* ds = DataSet();
  auto bind = [&](const String& name) { return name.empty() ? nullptr : ds->FieldByName(name); };
  FKeyField = bind(FKeyFieldName);
  FListField = bind(FListFieldName);
  FParentField = bind(FParentFieldName);
  FImageIndexField = bind(FImageIndexFieldName);
  if (FImageIndexField && !IsIntegerLikeField(FImageIndexField)) FImageIndexField = nullptr;
  FStateIndexField = bind(FStateIndexFieldName);
  if (FStateIndexField && !IsIntegerLikeField(FStateIndexField)) FStateIndexField = nullptr;
  if (!FDisplayFieldName.empty()) {
    size_t start = 0;
    // Empty pieces are skipped: "Name;;City;" gives Name and City. The start may equal the length,
    // as after that last semicolon, and the piece is then empty.
    while (start <= FDisplayFieldName.size()) {
      size_t semi = FDisplayFieldName.find(';', start);
      String name = Trim(FDisplayFieldName.substr(start, semi == String::npos ? String::npos : semi - start));
      if (!name.empty()) FDisplayFields.push_back(ds->FieldByName(name));
      if (semi == String::npos) break;
      start = semi + 1;
    }
  }
}

void TdxDBTreeView::ResetTreeFields() {
  FKeyField = FListField = FParentField = FImageIndexField = FStateIndexField = nullptr;
  FDisplayFields.clear();
  BindTreeFields();
  // The root value is brought to the type of the key field, so that it is compared like with like:
  // the text "5" becomes the number 5 for an integer key.
  if (FKeyField && !IsNullish(FRootValue)) {
    switch (FKeyField->DataType()) {
      case ftSmallint: case ftInteger: case ftWord: case ftAutoInc: FRootValue = Variant(FRootValue.AsInteger()); break;
      case ftFloat: case ftCurrency: FRootValue = Variant(FRootValue.AsDouble()); break;
      default: FRootValue = Variant(FRootValue.AsString());
    }
  }
  // Without a window nothing is loaded yet; InitializeWindow does it once the window is there.
  if (HandleAllocated()) LoadTreeFromDataSet();
}

bool TdxDBTreeView::LocateKey(TField* field, const Variant& value) { return dxLocateKey(field, value); }

// Reads the current record, so the caller must have moved the dataset to it. With the separator "
// - ", the fields "A1" and "Bolt" give "A1 - Bolt"; an empty field keeps its separator. The event
// handler gets the finished text and may replace it.
String TdxDBTreeView::GetDisplayText() {
  String text;
  if (FDisplayFields.empty()) {
    if (FListField) text = FListField->Text();
  } else {
    for (size_t i = 0; i < FDisplayFields.size(); ++i) text += (i ? FSeparatedSt : String()) + FDisplayFields[i]->Text();
  }
  if (OnSetDisplayItemText) OnSetDisplayItemText(this, text);
  return text;
}

// With display fields the shown text joins several values, so the plain list field text stored by
// RefreshRecordNode is given instead.
String TdxDBTreeView::GetNodeText(TTreeNode* Node) {
  auto* n = dynamic_cast<TdxDBTreeNode*>(Node);
  if (n && !FDisplayFields.empty()) return n->FListText;
  return TCustomdxTreeView::GetNodeText(Node);
}

TdxDBTreeNode* TdxDBTreeView::CurrentRecordNode() {
  if (!FKeyField || FKeyField->IsNull()) return nullptr;
  return FNodes->FindNodeByKey(FKeyField->Value());
}

// Keys 3 and 7 give 8, and a tree with no key yet gives 0. A handler starts from the largest key
// and has the last word. If adding 1 raises an exception, the largest key itself is returned.
Variant TdxDBTreeView::NewKeyValue() {
  Variant start = FNodes->MaxKeyValue();
  Variant key = start;
  if (OnCreateNewKeyValue) {
    OnCreateNewKeyValue(nullptr, key);
    return key;
  }
  if (IsNullish(start)) return Variant(0);
  try {
    return start + Variant(1);
  } catch (const Exception&) {
    return start;
  }
}

// During an internal update the node stands for the current record and takes its key, so the
// dataset must already be on that record. Otherwise the node is new: it gets a provisional key,
// and FInserting makes Added write a record for it.
TTreeNode* TdxDBTreeView::CreateNode() {
  auto* n = new TdxDBTreeNode(Items());
  if (SelectedIndex() != -1) n->SetSelectedIndex(SelectedIndex());
  if (!FNodes) return n;
  if (FInternalUpdate) {
    n->FKeyValue = FKeyField ? FKeyField->Value() : Variant::Null();
  } else {
    n->FKeyValue = NewKeyValue();
    n->FInserting = true;
  }
  FNodes->Add(n);
  return n;
}

// The values come from the current record, so nothing happens unless that is the node's own. A
// null image field gives index 0, a null state field -1.
void TdxDBTreeView::RefreshNodeImages(TdxDBTreeNode* Node) {
  if (!Node || !FKeyField || !KeyEq(FKeyField->Value(), Node->FKeyValue)) return;
  if (FImageIndexField) Node->SetImageIndex(FImageIndexField->IsNull() ? 0 : FImageIndexField->AsInteger());
  if (FStateIndexField) Node->SetStateIndex(FStateIndexField->IsNull() ? -1 : FStateIndexField->AsInteger());
}

// Creates or updates the node of the current record; a record without a key gets none. A new node
// whose parent has no node yet starts at the top level, and LoadTreeFromDataSet moves it once the
// parent has been read.
TdxDBTreeNode* TdxDBTreeView::RefreshRecordNode() {
  if (!FKeyField || FKeyField->IsNull()) return nullptr;
  TFlag update(FInternalUpdate, true);
  String text = GetDisplayText();
  Variant key = FKeyField->Value();
  Variant parentValue = FParentField ? FParentField->Value() : Variant::Null();
  TdxDBTreeNode* node = FNodes->FindNodeByKey(key);
  TdxDBTreeNode* parent = FNodes->FindNodeByKey(parentValue);
  if (!node) {
    node = static_cast<TdxDBTreeNode*>(parent ? Items()->AddChild(parent, text) : Items()->Add(nullptr, text));
  } else {
    // Never into its own subtree: a cycle in the parent values stays as read.
    if (node->Parent() && node->Parent() != parent && node != parent && !(parent && parent->HasAsParent(node))) {
      if (parent) {
        parent->SetHasChildren(true);
        // The base move is called directly, because the override in TdxDBTreeNode would prepare
        // for writing a parent that has just been read from the record.
        node->TTreeNode::MoveTo(parent, naAddChild);
      } else {
        node->TTreeNode::MoveTo(nullptr, naAdd);
      }
    }
    if (node->Text() != text) node->SetText(text);
  }
  node->FParentValue = parentValue;
  if (Smart()) {
    if (FOptions.Contains(trCheckHasChildren)) {
      TDataSet* ds = DataSet();
      // Looking for a first child moves the dataset to another record. The bookmark brings it
      // back, since callers go on reading from the current record.
      TControlsOff off(ds);
      TBookmark b = ds->GetBookmark();
      bool has = LocateKey(FParentField, key);
      ds->GotoBookmark(b);
      node->SetHasChildren(has);
    } else {
      // Without the check each node is shown as having children until it is opened; LoadChildren
      // then sets the true state.
      node->SetHasChildren(true);
    }
  }
  node->FListText = FListField ? FListField->Text() : String();
  RefreshNodeImages(node);
  node->FRefreshed = true;
  if (OnRefreshNode) OnRefreshNode(this, node);
  // The link's buffer grows with the tree up to 100 records: 40 nodes with a buffer of 10 give 40,
  // and 250 nodes give 100.
  Integer want = std::min(100, std::max(FDataLink->BufferCount(), FNodes->Count()));
  if (want != FDataLink->BufferCount()) FDataLink->SetBufferCount(want);
  return node;
}

// Works by marking: FRefreshed is cleared on each node, reading a record sets it on its node, and
// nodes still unmarked at the end have no record any more. Nodes that remain are reused, not built
// anew. If the link is inactive or the key, list or parent field is missing, the tree is emptied.
void TdxDBTreeView::LoadTreeFromDataSet() {
  // Covers the whole load, since nodes are made, moved and freed here without their records being
  // written. It is declared before TControlsOff and so outlives it: a DataChanged caused by
  // enabling the controls returns at once.
  TFlag update(FInternalUpdate, true);
  TDataSet* ds = DataSet();
  if (!ds || !FDataLink->Active() || !FKeyField || !FListField || !FParentField) {
    Items()->Clear();
  } else {
    Items()->BeginUpdate();
    for (auto* n : FNodes->FList) n->FRefreshed = false;
    TSortType sort = SortType();
    // Sorting is suspended while nodes are added and moved, and set again once at the end.
    if (sort != stNone) SetSortType(stNone);
    {
      TControlsOff off(ds);
      TBookmark bookmark = ds->GetBookmark();
      if (Smart()) {
        // Already loaded nodes are refreshed, then the root level read.
        Integer count = FNodes->Count();
        std::vector<Variant> keys;
        // The keys are copied because the list can change while records are refreshed; each node
        // is looked up again by its key.
        for (Integer i = 0; i < count; ++i) keys.push_back(FNodes->FList[i]->FKeyValue);
        for (auto& k : keys) {
          // The children count as unread again, so the next expansion reads them from the dataset.
          if (auto* n = FNodes->FindNodeByKey(k)) n->FChildLoaded = false;
          // A key that is no longer found leaves its node unmarked, and the node goes with the
          // stale ones below.
          if (!KeyEq(FKeyField->Value(), k) && !LocateKey(FKeyField, k)) continue;
          RefreshRecordNode();
        }
        if (IsNullish(FRootValue) ? false : LocateKey(FParentField, FRootValue)) {
          // The root records are read as one run that ends at the first record with another parent
          // value, so they must lie together in the dataset's order.
          while (!ds->Eof() && KeyEq(FParentField->Value(), FRootValue)) {
            RefreshRecordNode();
            ds->Next();
          }
        } else if (IsNullish(FRootValue)) {
          // Records without a parent value form the root level.
          for (ds->First(); !ds->Eof(); ds->Next())
            if (FParentField->IsNull() || KeyEq(FParentField->Value(), FKeyField->Value())) RefreshRecordNode();
        }
      } else {
        for (ds->First(); !ds->Eof(); ds->Next()) RefreshRecordNode();
      }
      if (!bookmark.empty() && ds->BookmarkValid(bookmark)) ds->GotoBookmark(bookmark);
    }
    // Children read before their parents find them now.
    std::vector<TTreeNode*> roots = Items()->Roots();
    // A record 5 with parent 2 that was read before record 2 has its node at the top level, and it
    // moves under 2 here. A node that is its own parent, or whose parent lies below it, stays
    // where it is.
    for (TTreeNode* r : roots) {
      auto* n = static_cast<TdxDBTreeNode*>(r);
      if (!n->FRefreshed) continue;
      // (Only under a node whose record is still there.)
      TdxDBTreeNode* parent = FNodes->FindNodeByKey(n->FParentValue);
      if (parent && parent->FRefreshed && parent != n && !parent->HasAsParent(n)) {
        parent->SetHasChildren(true);
        n->TTreeNode::MoveTo(parent, naAddChild);
      }
    }
    // Nodes whose records are gone leave the tree; their records are not
    // touched. A node whose record is there but whose parent's is gone (a
    // filter hides it, another user deleted it) goes to the top level first,
    // so that no record is left without its node.
    for (;;) {
      // The search starts afresh each time, because deleting a node also takes it and its
      // descendants out of the list.
      auto it = std::find_if(FNodes->FList.begin(), FNodes->FList.end(), [](TdxDBTreeNode* n) { return !n->FRefreshed; });
      if (it == FNodes->FList.end()) break;
      TdxDBTreeNode* stale = *it;
      for (TdxDBTreeNode* n : SubtreeOf(stale))
        if (n->FRefreshed && n->Parent() && !static_cast<TdxDBTreeNode*>(n->Parent())->FRefreshed)
          n->TTreeNode::MoveTo(nullptr, naAdd);
      delete stale;
    }
    Items()->EndUpdate();
    if (sort != stNone) SetSortType(sort);
  }
  SelectCurrentRecordNode();
}

// Makes nodes for the records whose parent value is the node's key. FLoading stays set through the
// recursion, so parents that form a cycle, A under B and B under A, end it when A is reached
// again.
void TdxDBTreeView::LoadChildren(TdxDBTreeNode* Node, bool Recursive) {
  if (!Node || !FieldsBound() || Node->FLoading) return;
  TDataSet* ds = DataSet();
  TFlag update(FInternalUpdate, true);
  TFlag loading(Node->FLoading, true);
  {
    TControlsOff off(ds);
    TBookmark bookmark = ds->GetBookmark();
    Variant key = Node->FKeyValue;
    bool found = LocateKey(FParentField, key);
    Node->SetHasChildren(found);
    std::vector<Variant> childKeys;
    // The children are read as one run up to the first record with another parent value, so they
    // must lie together in the dataset's order.
    while (found && !ds->Eof() && KeyEq(FParentField->Value(), key)) {
      if (!FKeyField->IsNull()) {
        if (!FNodes->FindNodeByKey(FKeyField->Value())) RefreshRecordNode();
        // The keys are collected first and their children loaded after this loop, so that nested
        // calls do not move the dataset while it is being read here.
        if (Recursive) childKeys.push_back(FKeyField->Value());
      }
      ds->Next();
    }
    for (auto& k : childKeys) LoadChildren(FNodes->FindNodeByKey(k), true);
    Node->FChildLoaded = true;
    if (!bookmark.empty() && ds->BookmarkValid(bookmark)) ds->GotoBookmark(bookmark);
  }
  if (SortType() == stText || SortType() == stData || SortType() == stBoth) Node->AlphaSort(false);
}

void TdxDBTreeView::SetChildLoaded(TdxDBTreeNode* Node, bool Value) {
  if (!Node || Node->FChildLoaded == Value) return;
  if (Value) {
    LoadChildren(Node, false);
  } else {
    TFlag update(FInternalUpdate, true);
    // Remembered because the node has no children left after the loop, yet must still offer to be
    // expanded.
    bool had = Node->HasChildren();
    while (Node->Count() > 0) delete Node->GetLastChild();
    Node->FChildLoaded = false;
    Node->SetHasChildren(had);
  }
}

// The children are read just before the node opens; an expansion that is refused reads nothing.
bool TdxDBTreeView::CanExpand(TTreeNode* Node) {
  bool allowed = TCustomdxTreeView::CanExpand(Node);
  if (allowed && Smart()) SetChildLoaded(static_cast<TdxDBTreeNode*>(Node), true);
  return allowed;
}

void TdxDBTreeView::Collapse(TTreeNode* Node) {
  // A collapse by the user hides a selected descendant: the native tree then
  // selects the collapsed node without telling anyone, which would leave the
  // dataset on the hidden record (in smart load, on the record of a node
  // about to be freed). The selection moves here instead, through the change
  // step, before any child goes.
  TTreeNode* selected = Selected();
  if (Node && selected && selected != Node && selected->HasAsParent(Node)) {
    Node->SetSelected(true);
    // (Refused by OnChanging: the native tree moves it all the same, so the
    // dataset follows anyway.)
    if (Selected() != Node) Change(Node);
  }
  TCustomdxTreeView::Collapse(Node);
  if (Smart()) {
    // Marks the freed children as hidden rather than deleted, so RecordsFollowNodes keeps their
    // records.
    TFlag collapsing(FCollapsing, true);
    SetChildLoaded(static_cast<TdxDBTreeNode*>(Node), false);
  }
}

void TdxDBTreeView::SelectCurrentRecordNode() {
  if (FOptions.Contains(trCanDBNavigate) && FKeyField) SelectNodeByKey(FKeyField->Value());
}

// A key without a node can be reached in smart mode alone, by finding its ancestors and reading
// the branches down to it. During an internal update this is not tried.
void TdxDBTreeView::SelectNodeByKey(const Variant& Key) {
  if (IsNullish(Key)) return;
  if (auto* n = FNodes->FindNodeByKey(Key)) {
    // The dataset follows the selection (it is on that key already when the
    // dataset scrolled).
    n->MakeVisible();
    n->SetSelected(true);
    return;
  }
  if (!Smart() || FInternalUpdate || !FieldsBound()) return;
  TDataSet* ds = DataSet();
  {
    TFlag update(FInternalUpdate, true);
    if (!KeyEq(FKeyField->Value(), Key) && !LocateKey(FKeyField, Key)) return;
    // Taken after the wanted record has been located, so the dataset ends on that record and not
    // on the one it came from.
    TBookmark bookmark = ds->GetBookmark();
    TControlsOff off(ds);
    // Climb to the nearest loaded ancestor; a cycle of parents ends the climb.
    std::vector<Variant> path;
    bool reached = false;
    while (true) {
      Variant parent = FParentField->Value();
      if (!LocateKey(FKeyField, parent)) break;
      Variant k = FKeyField->Value();
      // A record that is its own parent is a root, so there is nothing above it to climb to.
      if (KeyEq(k, parent) && KeyEq(FParentField->Value(), k)) break;
      if (std::any_of(path.begin(), path.end(), [&](const Variant& p) { return KeyEq(p, k); })) break;
      path.push_back(k);
      if (FNodes->FindNodeByKey(k)) {
        reached = true;
        break;
      }
    }
    // No loaded ancestor was met on the way up, so the wanted record gets a node of its own and
    // its children are read. LoadChildren ignores the ancestors below that have no node.
    if (!reached) {
      LocateKey(FKeyField, Key);
      LoadChildren(RefreshRecordNode(), false);
    }
    for (auto it = path.rbegin(); it != path.rend(); ++it)
      if (LocateKey(FKeyField, *it)) LoadChildren(FNodes->FindNodeByKey(*it), false);
    if (!bookmark.empty() && ds->BookmarkValid(bookmark)) ds->GotoBookmark(bookmark);
  }
  // The flag is off again here, so the selection goes through the full change step, as one made by
  // the user would.
  if (auto* n = FNodes->FindNodeByKey(Key)) {
    n->MakeVisible();
    n->SetSelected(true);
  }
}

// While a record is being edited or inserted no load takes place; FieldEdited and RecordInserted
// follow those changes one by one.
void TdxDBTreeView::DataChanged() {
  if (FInternalUpdate || !HandleAllocated()) return;
  TDataSet* ds = DataSet();
  if (ds && (ds->State() == dsInsert || ds->State() == dsEdit)) return;
  // TRUE cancels the label edit. The load that follows may free the node being edited.
  if (IsEditing()) TreeView_EndEditLabelNow(Handle(), TRUE);
  BindTreeFields();
  LoadTreeFromDataSet();
}

// The guard stops re-entry: putting the old parent value back below is itself a field change and
// would lead here again.
void TdxDBTreeView::FieldEdited(TField* Field) {
  if (FFieldEditing || !FKeyField) return;
  TFlag guard(FFieldEditing, true);
  TdxDBTreeNode* node = CurrentRecordNode();
  if (!node) return;
  if (Field == FListField) {
    if (FDisplayFields.empty() && node->Text() != Field->Text()) {
      // Without the flag, setting the text would reach NodeTextSet and be written back to the
      // field it came from.
      TFlag update(FInternalUpdate, true);
      node->SetText(Field->Text());
    }
  } else if (Field == FImageIndexField) {
    node->SetImageIndex(Field->IsNull() ? -1 : Field->AsInteger());
  } else if (Field == FStateIndexField) {
    node->SetStateIndex(Field->IsNull() ? -1 : Field->AsInteger());
  } else if (Field == FParentField) {
    Variant value = Field->Value();
    if (!IsNullish(value) && !IsNullish(node->FParentValue) && !KeyEq(value, node->FParentValue)) {
      Variant old = node->FParentValue;
      try {
        // In smart mode placing the node can read the new parent's children, which moves the
        // dataset, so the changed record is posted first.
        if (Smart()) {
          TFlag update(FInternalUpdate, true);
          DataSet()->Post();
        }
        ChangeNodeParent(node, value);
      } catch (...) {
        // If posting or moving fails, the field gets its old parent value back before the error
        // goes on.
        Field->SetValue(old);
        throw;
      }
    }
  }
}

// The tree's side of a parent change: the field already holds the value and the node follows it.
// The dataset must be on the node's record, since the text is taken from there at the end.
void TdxDBTreeView::ChangeNodeParent(TdxDBTreeNode* Node, const Variant& Value) {
  if (!KeyEq(Node->FParentValue, Value)) Node->FParentValue = Value;
  TdxDBTreeNode* parent = FNodes->FindNodeByKey(Value);
  if (parent != Node->Parent()) {
    TFlag update(FInternalUpdate, true);
    // A missing parent, the node itself or one of its own descendants cannot take the node, so it
    // goes to the top level.
    if (parent && parent != Node && !parent->HasAsParent(Node)) {
      // The node leaves its place without the focus mark: only the tree's
      // selection decides which item is focused afterwards.
      if (HandleAllocated() && Node->ItemId()) {
        TVITEMW item{};
        item.mask = TVIF_STATE;
        item.hItem = Node->ItemId();
        item.stateMask = TVIS_FOCUSED;
        item.state = 0;
        SendMessageW(Handle(), TVM_SETITEMW, 0, reinterpret_cast<LPARAM>(&item));
      }
      // The parent's other children are read first, so that it does not show the moved node alone.
      if (Smart()) SetChildLoaded(parent, true);
      parent->SetHasChildren(true);
      Node->TTreeNode::MoveTo(parent, naAddChild);
    } else {
      Node->TTreeNode::MoveTo(nullptr, naAdd);
    }
  }
  TFlag update(FInternalUpdate, true);
  String text = GetDisplayText();
  if (Node->Text() != text) Node->SetText(text);
}

void TdxDBTreeView::RecordInserted() {
  if (!FKeyField || FKeyField->IsNull()) return;
  // During an internal update the node already exists, because InsertRecordForNode is writing its
  // record.
  if (!FInternalUpdate) RefreshRecordNode();
  TdxDBTreeNode* node = CurrentRecordNode();
  if (!node) return;
  {
    TFlag update(FInternalUpdate, true);
    node->SetSelected(true);
    node->MakeVisible();
  }
  if (!IsNullish(node->FParentValue) && OnAddNewItem) OnAddNewItem(nullptr, node);
}

// Moves the dataset to the record of the selected node. During an internal update it just passes
// the change on, since the dataset is then leading. A record being inserted is not left for a
// selection.
void TdxDBTreeView::Change(TTreeNode* Node) {
  auto* node = dynamic_cast<TdxDBTreeNode*>(Node);
  if (!node) return;
  if (FInternalUpdate) {
    TCustomdxTreeView::Change(Node);
    return;
  }
  {
    TFlag update(FInternalUpdate, true);
    TDataSet* ds = DataSet();
    if (ds && FKeyField && !IsNullish(node->FKeyValue) && !KeyEq(FKeyField->Value(), node->FKeyValue) &&
        ds->State() != dsInsert && !ds->IsEmpty()) {
      if (ds->State() == dsEdit) {
        // Leaving the record being edited posts it. When that fails the
        // dataset stays on it, and so does the selection: its node is
        // selected again and the user is told why.
        TdxDBTreeNode* edited = CurrentRecordNode();
        try {
          ds->Post();
        } catch (...) {
          if (edited && edited != node) {
            Items()->BeginUpdate();
            edited->SetSelected(true);
            Items()->EndUpdate();
          }
          Application->HandleException(this);
          // Returns without the inherited step, so the refused selection is not passed on.
          return;
        }
      }
      LocateKey(FKeyField, node->FKeyValue);
    }
  }
  TCustomdxTreeView::Change(Node);
}

// True when there is no handler. A handler that clears the flag stops the writing of the record,
// while the change to the node stands.
bool TdxDBTreeView::DoDBAction(TdxDBTreeNode* Node1, TdxDBTreeNode* Node2, TdxDBTreeViewAction Action) {
  bool automatic = true;
  if (OnDBAction) OnDBAction(this, Node1, Node2, Action, automatic);
  return automatic;
}

// False means the node has been deleted again because its record could not be written, so the
// caller must not use it any more. FInserting is cleared first, which limits the insert to one try
// per node.
bool TdxDBTreeView::Added(TTreeNode* Node) {
  auto* node = dynamic_cast<TdxDBTreeNode*>(Node);
  if (!node || !node->FInserting) return true;
  node->FInserting = false;
  if (FInternalUpdate || StructureChanging() || !FieldsBound() || !HandleAllocated() || !DataSet()) return true;
  return InsertRecordForNode(node, dynamic_cast<TdxDBTreeNode*>(node->Parent()));
}

bool TdxDBTreeView::InsertRecordForNode(TdxDBTreeNode* Node, TdxDBTreeNode* Parent) {
  // The node may be freed before this message is handled, for example by the failure branch below.
  // Dispatch therefore looks the pointer up in the list before using it.
  if (HandleAllocated()) PostMessageW(Handle(), WM_DXDBTREE_REFRESHNODE, 0, reinterpret_cast<LPARAM>(Node));
  // Kept by hand instead of with TFlag, because the flag must be back to its old value before the
  // node is selected at the end.
  bool oldUpdate = FInternalUpdate;
  FInternalUpdate = true;
  Node->FInserting = false;
  if (!DoDBAction(Node, Parent, trDBInsert)) {
    FInternalUpdate = oldUpdate;
    return true;
  }
  TDataSet* ds = DataSet();
  bool wasOff = ds->ControlsDisabled();
  if (!wasOff) ds->DisableControls();
  try {
    Variant parentValue;
    if (Parent) {
      // Reading the parent's children moves the dataset, so it comes before Append.
      if (Smart()) SetChildLoaded(Parent, true);
      parentValue = Parent->FKeyValue;
    } else {
      // Without a root value a top-level record becomes its own parent: a node with key 8 gets the
      // parent value 8.
      parentValue = IsNullish(FRootValue) ? Node->FKeyValue : FRootValue;
    }
    ds->Append();
    FParentField->SetValue(parentValue);
    // When the list field is also the key or the parent field, the node's text must not overwrite
    // that value.
    if (FListField && FListField != FKeyField && FListField != FParentField) {
      FListField->SetText(Node->Text());
      // A text that the field turns into null is replaced by a single space, so that the field is
      // not left null.
      if (FListField->IsNull()) FListField->SetText(" ");
    }
    // An auto-increment key is known after Post, so the node takes it over there. Otherwise a null
    // key field gets the node's provisional key, and a key already filled in replaces that of the
    // node.
    bool autoInc = FKeyField->DataType() == ftAutoInc;
    if (!autoInc) {
      if (FKeyField->IsNull()) FKeyField->SetValue(Node->FKeyValue);
      else FNodes->ChangeNodeKey(Node, FKeyField->Value());
    }
    ds->Post();
    if (autoInc) FNodes->ChangeNodeKey(Node, FKeyField->Value());
    Node->FParentValue = parentValue;
    String text = GetDisplayText();
    if (Node->Text() != text) Node->SetText(text);
    TdxDBTreeNode* n = Node;
    if (OnAddNewItem) OnAddNewItem(nullptr, n);
    if (!wasOff) ds->EnableControls();
    FInternalUpdate = oldUpdate;
    // Runs with the flag back at its old value, so outside an internal update the selection takes
    // the full change step.
    Node->SetSelected(true);
    Node->MakeVisible();
    return true;
  } catch (...) {
    // The record was not written: the appended record is given up and the
    // node goes again, so that tree and table stay as they were.
    FInternalUpdate = true;
    if (ds->State() == dsInsert) {
      try {
        ds->Cancel();
      } catch (...) {
      }
    }
    if (!wasOff) ds->EnableControls();
    // Keeps the destructor from looking for a record to delete; there is none for this node.
    Node->FRecordDone = true;
    delete Node;
    FInternalUpdate = oldUpdate;
    // With neither a handler nor RaiseOnError, the result false is the one sign of the failure.
    if (OnInsertNodeError) OnInsertNodeError(this);
    else if (FRaiseOnError) throw;
    return false;
  }
}

// The record's side of a move: the node already stands in its new place and the parent field
// follows. An error is passed on after the edit is cancelled and the dataset is back on its
// earlier record.
void TdxDBTreeView::ChangeRecordParent(TdxDBTreeNode* Node, TdxDBTreeNode* Parent) {
  TFlag update(FInternalUpdate, true);
  if (!DoDBAction(Node, Parent, trDBChangeParent)) return;
  TDataSet* ds = DataSet();
  TControlsOff off(ds);
  // At the top level the record gets the root value in smart mode if there is one, else its own
  // key: node 7 without a root value gets the parent value 7.
  Variant parentValue = Parent ? Parent->FKeyValue
                               : ((Smart() && !IsNullish(FRootValue)) ? FRootValue : Node->FKeyValue);
  Variant remembered;
  if (!KeyEq(FKeyField->Value(), Node->FKeyValue)) {
    remembered = FKeyField->Value();
    LocateKey(FKeyField, Node->FKeyValue);
  }
  try {
    ds->Edit();
    FParentField->SetValue(parentValue);
    ds->Post();
  } catch (...) {
    if (ds->State() == dsEdit) ds->Cancel();
    if (!IsNullish(remembered)) LocateKey(FKeyField, remembered);
    throw;
  }
  Node->FParentValue = parentValue;
  // Must come before the dataset returns to the remembered record, because the text is read from
  // the current one.
  String text = GetDisplayText();
  if (Node->Text() != text) Node->SetText(text);
  if (!IsNullish(remembered)) LocateKey(FKeyField, remembered);
}

// Decides whether freeing a node deletes its record. Loading, collapsing, copying structures and
// taking the tree down free nodes for other reasons.
bool TdxDBTreeView::RecordsFollowNodes() const {
  return FieldsBound() && !FInternalUpdate && !FCollapsing && !FDestroying && !StructureChanging() &&
         HandleAllocated() && DataSet() && !ComponentState().Contains(csDestroying);
}

// Done receives the nodes in the order they are finished, lowest first. If a deletion fails, the
// caller can use it to drop just the nodes whose turn is over and keep the rest.
void TdxDBTreeView::DeleteSubtreeRecords(TdxDBTreeNode* Node, std::vector<TdxDBTreeNode*>& Done) {
  // Every descendant must be a node before its record can be found.
  if (Smart()) LoadChildren(Node, true);
  std::vector<TdxDBTreeNode*> nodes = SubtreeOf(Node);
  // Each node is asked first, parents before children ...
  std::vector<bool> allowed;
  allowed.reserve(nodes.size());
  for (TdxDBTreeNode* n : nodes) allowed.push_back(DoDBAction(n, nullptr, trDBDelete));
  // ... and the records go lowest first: in the reverse order every node
  // comes after all of its descendants.
  for (size_t i = nodes.size(); i-- > 0;) {
    TdxDBTreeNode* n = nodes[i];
    // A deletion refused by the handler keeps the record, but the node counts as finished and
    // still leaves the tree.
    if (allowed[i] && !IsNullish(n->FKeyValue)) DeleteRecordByKey(n->FKeyValue);
    n->FRecordDone = true;
    Done.push_back(n);
  }
}

void TdxDBTreeView::DeleteRecordByKey(const Variant& Key) {
  if (!FieldsBound() || FInternalUpdate || FCollapsing || StructureChanging() || !HandleAllocated()) return;
  TDataSet* ds = DataSet();
  bool wasOff = ds->ControlsDisabled();
  if (!wasOff) ds->DisableControls();
  try {
    // The key is compared once more after the search, so that a lookup ending on another record
    // deletes nothing.
    if (!ds->IsEmpty() && LocateKey(FKeyField, Key) && KeyEq(FKeyField->Value(), Key)) ds->Delete();
  } catch (...) {
    if (!wasOff) {
      // Enabling the controls can report a change, and DataChanged must not reload the tree while
      // its nodes are still being deleted.
      TFlag update(FInternalUpdate, true);
      ds->EnableControls();
    }
    throw;
  }
  if (!wasOff) {
    TFlag update(FInternalUpdate, true);
    ds->EnableControls();
  }
  // After a deletion the dataset stands on another record; this takes it back to that of the
  // selected node, if it still exists.
  if (Selected()) Change(Selected());
}

// With display fields the text joins several values and cannot be written back to one field.
bool TdxDBTreeView::CanWriteDataSet(TdxDBTreeNode* Node) const {
  TDataSet* ds = DataSet();
  return Node && ds && FListField && FDisplayFields.empty() && !ReadOnly() && ds->CanModify() &&
         !FListField->ReadOnly();
}

void TdxDBTreeView::NodeTextSet(TdxDBTreeNode* Node) {
  // While a label editor is visible its text is not final yet.
  if (FInternalUpdate || StructureChanging() || (EditHandle() && IsWindowVisible(EditHandle()))) return;
  if (!CanWriteDataSet(Node)) return;
  TDataSet* ds = DataSet();
  TTreeNode* before = Selected();
  TControlsOff off(ds);
  if (!KeyEq(FKeyField->Value(), Node->FKeyValue)) LocateKey(FKeyField, Node->FKeyValue);
  TFlag update(FInternalUpdate, true);
  // The key is compared again because the search may have failed, and an unchanged text does not
  // put the record into edit.
  if (KeyEq(FKeyField->Value(), Node->FKeyValue) && FListField->Text() != Node->Text() &&
      DoDBAction(Node, nullptr, trDBChangeText)) {
    try {
      ds->Edit();
      FListField->SetText(Node->Text());
      ds->Post();
    } catch (...) {
      if (ds->State() == dsEdit) ds->Cancel();
      Node->SetText(FListField->Text());  // the field's text stays the node's
      throw;
    }
  }
  // If the write has moved the selection, the node selected before gets it back.
  if (before && before != Selected()) before->SetSelected(true);
}

void TdxDBTreeView::Edit(const TVITEMW& Item) {
  // A cancelled label edit closes its editor, and the editor losing the focus
  // ends the edit once more as if accepted: that text is not the user's.
  if (FCancellingEdit) return;
  TCustomdxTreeView::Edit(Item);
  if (!FListField || FDisplayFields.empty()) return;
  TFlag update(FInternalUpdate, true);
  TDataSet* ds = DataSet();
  auto* node = dynamic_cast<TdxDBTreeNode*>(Selected());
  if (!node) return;
  // A dataset in edit or insert takes the edited text; otherwise the node goes back to the text of
  // the field. After that the label shows the joined display text again in place of the plain list
  // text.
  if (!ReadOnly() && (ds->State() == dsEdit || ds->State() == dsInsert) && FListField->Text() != node->Text())
    FListField->SetText(node->Text());
  else if (FListField->Text() != node->Text())
    node->SetText(FListField->Text());
  String text = GetDisplayText();
  if (node->Text() != text) node->SetText(text);
}

// Writes one record per new node. The lists run in parallel, NewNodes[i] being the copy of
// SourceNodes[i], and parents must come before their children: a child takes its parent value from
// the parent's node, which gets its final auto-increment key when its own record is posted.
void TdxDBTreeView::CopyNodeData(const std::vector<TTreeNode*>& SourceNodes, const std::vector<TTreeNode*>& NewNodes,
                                 bool Copying) {
  if (SourceNodes.empty() || NewNodes.empty() || !FieldsBound()) return;
  auto* sourceTree = dynamic_cast<TdxDBTreeView*>(SourceNodes.front()->TreeView());
  TFlag update(FInternalUpdate, true);
  if (!DoDBAction(dynamic_cast<TdxDBTreeNode*>(SourceNodes.front()), dynamic_cast<TdxDBTreeNode*>(NewNodes.front()),
                  trDBMove))
    return;
  TDataSet* ds = DataSet();
  TControlsOff off(ds);
  auto* firstNew = static_cast<TdxDBTreeNode*>(NewNodes.front());
  if (Smart() && firstNew->Parent()) SetChildLoaded(static_cast<TdxDBTreeNode*>(firstNew->Parent()), true);
  // The fields whose values travel with a copied record.
  std::vector<String> copyFields;
  Variant sourceKey;
  if (FOptions.Contains(trSmartRecordCopy) && sourceTree && sourceTree->DataSet()) {
    sourceKey = sourceTree->FKeyField ? sourceTree->FKeyField->Value() : Variant();
    TDataSet* sds = sourceTree->DataSet();
    for (Integer i = 0; i < sds->Fields().Count(); ++i) {
      TField* f = sds->Fields()[i];
      // Key and parent belong to the new record and are not copied; the other fields are matched
      // by name and must exist in both datasets.
      if (SameText(f->FieldName(), FKeyFieldName) || SameText(f->FieldName(), FParentFieldName)) continue;
      if (ds->FindField(f->FieldName())) copyFields.push_back(f->FieldName());
    }
  }
  for (size_t i = 0; i < NewNodes.size() && i < SourceNodes.size(); ++i) {
    auto* node = static_cast<TdxDBTreeNode*>(NewNodes[i]);
    auto* src = dynamic_cast<TdxDBTreeNode*>(SourceNodes[i]);
    auto* parent = static_cast<TdxDBTreeNode*>(node->Parent());
    Variant parentValue = parent ? parent->FKeyValue
                                 : ((IsNullish(FRootValue) && !Smart()) ? node->FKeyValue : FRootValue);
    // The copied text joins the display fields, but the text is about to be written to the list
    // field, so the node takes the source record's plain list text.
    if (!FDisplayFields.empty() && sourceTree == this && src && LocateKey(FKeyField, src->FKeyValue))
      node->SetText(FListField->Text());
    bool autoInc = FKeyField->DataType() == ftAutoInc;
    try {
      ds->Append();
      FParentField->SetValue(parentValue);
      if (FListField && FListField != FKeyField && FListField != FParentField) FListField->SetText(node->Text());
      if (!autoInc) FKeyField->SetValue(node->FKeyValue);
      ds->Post();
    } catch (...) {
      // A copy is written whole or not at all: the records already appended
      // for it go again (the caller frees its nodes).
      if (ds->State() == dsInsert) {
        try {
          ds->Cancel();
        } catch (...) {
        }
      }
      for (size_t k = 0; k < i; ++k) {
        Variant key = static_cast<TdxDBTreeNode*>(NewNodes[k])->FKeyValue;
        // Each deletion is tried on its own, so one that fails does not stop the rest. The first
        // error is the one raised afterwards.
        try {
          if (LocateKey(FKeyField, key) && KeyEq(FKeyField->Value(), key)) ds->Delete();
        } catch (...) {
        }
      }
      throw;
    }
    if (autoInc && !FKeyField->IsNull()) FNodes->ChangeNodeKey(node, FKeyField->Value());
    node->FParentValue = parentValue;
    if (!copyFields.empty() && src) {
      try {
        TDataSet* sds = sourceTree->DataSet();
        // The values are gathered before the new record is edited, because source and target can
        // be the same dataset, and finding the source record moves it.
        std::vector<std::pair<String, Variant>> values;
        {
          TFlag sourceUpdate(sourceTree->FInternalUpdate, true);
          if (sourceTree->LocateKey(sourceTree->FKeyField, src->FKeyValue)) {
            for (auto& name : copyFields) {
              try {
                TField* f = sds->FieldByName(name);
                if (!f->IsNull()) values.push_back({name, f->Value()});
              } catch (const Exception&) {
              }
            }
          }
        }
        if (!values.empty() && LocateKey(FKeyField, node->FKeyValue)) {
          ds->Edit();
          for (auto& [name, value] : values) {
            // A field that refuses its value is skipped and the others are still copied.
            try {
              ds->FieldByName(name)->SetValue(value);
            } catch (const Exception&) {
            }
          }
          ds->Post();
        }
      } catch (const Exception&) {
        // If this second step fails, the new record stays with the parent, text and key it was
        // posted with.
        if (ds->State() == dsEdit) ds->Cancel();
      }
    }
    node->SetText(GetDisplayText());
    if (OnAddNewItem) OnAddNewItem(nullptr, node);
  }
  // The dataset ends on the parent of the first copied node, and another source tree returns to
  // the record it was on.
  if (firstNew->Parent()) LocateKey(FKeyField, static_cast<TdxDBTreeNode*>(firstNew->Parent())->FKeyValue);
  if (sourceTree && sourceTree != this && !IsNullish(sourceKey)) {
    TFlag sourceUpdate(sourceTree->FInternalUpdate, true);
    sourceTree->LocateKey(sourceTree->FKeyField, sourceKey);
  }
  (void)Copying;
}

// Branches not opened yet have no nodes in smart mode, so the subtree is read in full before its
// structure is listed.
void TdxDBTreeView::GetNodeStructure(TTreeNode* Node, std::vector<TTreeNode*>& List) {
  if (Smart() && StructureChanging()) LoadChildren(dynamic_cast<TdxDBTreeNode*>(Node), true);
  TCustomdxTreeView::GetNodeStructure(Node, List);
}

void TdxDBTreeView::InitializeWindow() {
  {
    TFlag update(FInternalUpdate, true);
    TCustomdxTreeView::InitializeWindow();
  }
  BindTreeFields();
  LoadTreeFromDataSet();
}

// The nodes go while the window still exists, and the flag keeps their records. InitializeWindow
// loads the tree again for a new window.
void TdxDBTreeView::DestroyWnd() {
  {
    TFlag update(FInternalUpdate, true);
    Items()->Clear();
  }
  TCustomdxTreeView::DestroyWnd();
}

namespace {

// Filters the characters typed into a node's label editor through the list
// field: nothing is typed into a read-only field, a rejected character beeps.
struct TLabelEditFilter {
  // The editor's former window procedure, which gets the messages this filter lets through.
  WNDPROC Old;
  TField* Field;
  // Read once when the editor opens, whereas the field's ReadOnly is asked for each character.
  bool CanModify;
};

LRESULT CALLBACK LabelEditProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  auto* f = reinterpret_cast<TLabelEditFilter*>(GetPropW(h, L"TovaniTreeEditFilter"));
  if (!f) return DefWindowProcW(h, msg, wp, lp);
  WNDPROC old = f->Old;
  // Codes below 0x20, such as Backspace and Enter, pass unfiltered.
  if (msg == WM_CHAR && wp >= 0x20) {
    if (!f->CanModify || f->Field->ReadOnly()) return 0;
    if (!f->Field->IsValidChar(static_cast<char32_t>(wp))) {
      MessageBeep(0);
      return 0;
    }
  }
  // The last message a window gets: the former procedure is put back and the filter freed. The
  // procedure was copied beforehand because it is still called after that.
  if (msg == WM_NCDESTROY) {
    SetWindowLongPtrW(h, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(old));
    RemovePropW(h, L"TovaniTreeEditFilter");
    delete f;
  }
  return CallWindowProcW(old, h, msg, wp, lp);
}

}  // namespace

void TdxDBTreeView::PrepareLabelEditor(TTreeNode* Node, HWND Editor) {
  auto* node = dynamic_cast<TdxDBTreeNode*>(Node);
  TDataSet* ds = DataSet();
  // The editor starts from the record's own text; OnPrepareEditText (in the
  // inherited step) then sees that text.
  if (node && ds && FListField && FKeyField) {
    if (KeyEq(FKeyField->Value(), node->FKeyValue) && FListField->Text() != node->Text()) {
      TFlag update(FInternalUpdate, true);
      node->SetText(FListField->Text());
      std::u16string w = Utf8ToUtf16(node->Text());
      SetWindowTextW(Editor, reinterpret_cast<LPCWSTR>(w.c_str()));
    }
    // Puts the dataset into edit, so that the finished text can go into the record.
    if (ds->CanModify()) FDataLink->Edit();
    // The field's display width limits how many characters can be typed.
    if (FListField->DisplayWidth() > 0) SendMessageW(Editor, EM_LIMITTEXT, FListField->DisplayWidth(), 0);
    // Hooking the same editor twice would store LabelEditProc as its own predecessor, and it would
    // call itself without end. The property is set before the procedure is swapped, so the first
    // message already finds its filter.
    if (!GetPropW(Editor, L"TovaniTreeEditFilter")) {
      auto* filter = new TLabelEditFilter{nullptr, FListField, ds->CanModify()};
      SetPropW(Editor, L"TovaniTreeEditFilter", filter);
      filter->Old = reinterpret_cast<WNDPROC>(
          SetWindowLongPtrW(Editor, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&LabelEditProc)));
    }
  }
  TCustomdxTreeView::PrepareLabelEditor(Node, Editor);
}

// Frames the text of the selected node while the tree lacks the focus. Nothing is drawn during
// updates or label editing.
void TdxDBTreeView::DrawUnfocusedSelection() {
  if (!HandleAllocated() || Focused() || FInternalUpdate || Items()->Updating() || IsEditing()) return;
  TTreeNode* node = Selected();
  if (!node || !node->ItemId() || !node->IsVisible()) return;
  // TVM_GETITEMRECT expects the item handle in the first bytes of the rectangle it fills; TRUE
  // asks for the text area alone.
  RECT r;
  *reinterpret_cast<HTREEITEM*>(&r) = node->ItemId();
  if (!SendMessageW(Handle(), TVM_GETITEMRECT, TRUE, reinterpret_cast<LPARAM>(&r))) return;
  TFont font;
  font.Assign(Font());
  TColor color = font.Color(), bk = clWindow;
  DoCustomDraw(node, &font, color, bk);
  HDC dc = GetDC(Handle());
  HGDIOBJ oldFont = SelectObject(dc, font.Handle());
  std::u16string w = vcl::ToDrawnUtf16(node->Text());
  SIZE size{};
  GetTextExtentPoint32W(dc, reinterpret_cast<LPCWSTR>(w.c_str()), static_cast<int>(w.size()), &size);
  // The width is measured with the font as custom drawing left it, plus 4 pixels: a text 60 wide
  // that starts at 40 ends at 104.
  r.right = r.left + size.cx + 4;
  HBRUSH brush = CreateSolidBrush(ColorToRGB(font.Color()));
  FrameRect(dc, &r, brush);
  DeleteObject(brush);
  // The former font goes back into the device context before it is released.
  SelectObject(dc, oldFont);
  ReleaseDC(Handle(), dc);
}

// Lets the tree handle each native message first and then brings the dataset or the drawing into
// line with the result.
void TdxDBTreeView::Dispatch(TMessage& Message) {
  switch (Message.Msg) {
    case TVM_INSERTITEMW: {
      TCustomdxTreeView::Dispatch(Message);
      if (FInternalUpdate || !FNodes) return;
      // The item's lParam carries the address of its node.
      auto* ins = reinterpret_cast<TVINSERTSTRUCTW*>(Message.LParam);
      auto* node = dynamic_cast<TdxDBTreeNode*>(reinterpret_cast<TTreeNode*>(ins->item.lParam));
      // A new node's record is written once the node is placed (Added).
      if (!node || !FieldsBound() || node->FInserting) return;
      // A node made again under another parent: a move.
      auto* parent = static_cast<TdxDBTreeNode*>(node->Parent());
      // The node already stands where its record says, so nothing is written. This includes a
      // top-level node whose parent value has no node.
      if (parent == FNodes->FindNodeByKey(node->FParentValue)) return;
      if (node != FMovingNode) {
        ChangeRecordParent(node, parent);
        return;
      }
      // The move itself puts the node back and raises the error.
      try {
        ChangeRecordParent(node, parent);
      } catch (...) {
        FMoveError = std::current_exception();
      }
      return;
    }
    case TVM_SELECTITEM:
      TCustomdxTreeView::Dispatch(Message);
      DrawUnfocusedSelection();
      return;
    case TVM_ENDEDITLABELNOW:
      if (Message.WParam) {
        // A nonzero WParam cancels the edit; the flag lasts while the editor closes, so that Edit
        // ignores the dropped text.
        TFlag cancelling(FCancellingEdit, true);
        TCustomdxTreeView::Dispatch(Message);
        return;
      }
      break;
    case TVM_EXPAND: {
      // A collapse asked for by code is not announced by the native tree,
      // which quietly selects the collapsed node when the selection was
      // below it: the change step runs for whatever is selected now.
      auto* item = reinterpret_cast<HTREEITEM>(Message.LParam);
      // TVE_TOGGLE holds both the collapse bit and the expand bit, so it serves as the mask. Its
      // outcome is not in the message and is read from the item's state afterwards.
      bool collapse = (Message.WParam & TVE_TOGGLE) == TVE_COLLAPSE;
      bool toggle = (Message.WParam & TVE_TOGGLE) == TVE_TOGGLE;
      TCustomdxTreeView::Dispatch(Message);
      if (toggle && item)
        collapse = !(SendMessageW(Handle(), TVM_GETITEMSTATE, reinterpret_cast<WPARAM>(item), TVIS_EXPANDED) &
                     TVIS_EXPANDED);
      if (collapse)
        if (TTreeNode* n = Selected()) Change(n);
      return;
    }
    case WM_PAINT:
      TCustomdxTreeView::Dispatch(Message);
      DrawUnfocusedSelection();
      return;
    case TVM_SETITEMW: {
      TCustomdxTreeView::Dispatch(Message);
      auto* item = reinterpret_cast<TVITEMW*>(Message.LParam);
      // Changes of image or state alone do not reach the record.
      if (item && (item->mask & TVIF_TEXT) && item->hItem)
        NodeTextSet(dynamic_cast<TdxDBTreeNode*>(Items()->GetNode(item->hItem)));
      return;
    }
    case WM_DXDBTREE_REFRESHNODE: {
      auto* node = reinterpret_cast<TdxDBTreeNode*>(Message.LParam);
      // Only a node still in the list is touched.
      if (FNodes && std::find(FNodes->FList.begin(), FNodes->FList.end(), node) != FNodes->FList.end())
        RefreshNodeImages(node);
      return;
    }
  }
  TCustomdxTreeView::Dispatch(Message);
}
