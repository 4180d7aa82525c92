// The tree view: nodes kept as a tree of objects and mirrored into the
// comctl32 tree control (items made when the window exists).
#include <algorithm>
#include "Collation.h"
#include "ComCtrls.h"
#include "EditChars.h"
#include "Forms.h"
#include "VclUtils.h"

using vcl::ToUtf16;
using vcl::W;

// Keeps a tree of node objects as the real data and sends changes to the native control as
// messages, so nodes can be built, sorted and moved with or without a window. A node changes its
// own fields and reaches its native item through FItemId, while the item's lParam leads back to
// the node. Notifications arrive through Dispatch and CNNotify, which turn them into permission
// questions and event calls. InitializeWindow builds the items from the nodes, and DestroyWnd
// saves expansion, selection and top node before the items go. FCreatingItems, set while the whole
// set of items is made or dropped, silences selection events from those steps.
TOVANI_IMPLEMENT_CLASS(TTreeNode, TPersistent)
TOVANI_IMPLEMENT_CLASS(TTreeNodes, TPersistent)
TOVANI_IMPLEMENT_CLASS(TCustomTreeView, TWinControl)
TOVANI_IMPLEMENT_CLASS_FACTORY(TTreeView, TCustomTreeView)
TOVANI_IMPLEMENT_ENUM_INFO(TNodeAttachMode, "naAdd", "naAddFirst", "naAddChild", "naAddChildFirst", "naInsert")
TOVANI_IMPLEMENT_ENUM_INFO(TSortType, "stNone", "stData", "stText", "stBoth")

TOVANI_PUBLISHED(TCustomTreeView) {
  Property("AutoExpand", &TCustomTreeView::AutoExpand, &TCustomTreeView::SetAutoExpand).Default(false);
  Property("BorderStyle", &TCustomTreeView::BorderStyle, &TCustomTreeView::SetBorderStyle).Default(bsSingle);
  Property("HideSelection", &TCustomTreeView::HideSelection, &TCustomTreeView::SetHideSelection).Default(true);
  Property("HotTrack", &TCustomTreeView::HotTrack, &TCustomTreeView::SetHotTrack).Default(false);
  Property("Images", &TCustomTreeView::Images, &TCustomTreeView::SetImages);
  Property("Indent", &TCustomTreeView::Indent, &TCustomTreeView::SetIndent);
  Property("ReadOnly", &TCustomTreeView::ReadOnly, &TCustomTreeView::SetReadOnly).Default(false);
  Property("RightClickSelect", &TCustomTreeView::RightClickSelect, &TCustomTreeView::SetRightClickSelect).Default(false);
  Property("RowSelect", &TCustomTreeView::RowSelect, &TCustomTreeView::SetRowSelect).Default(false);
  Property("ShowButtons", &TCustomTreeView::ShowButtons, &TCustomTreeView::SetShowButtons).Default(true);
  Property("ShowLines", &TCustomTreeView::ShowLines, &TCustomTreeView::SetShowLines).Default(true);
  Property("ShowRoot", &TCustomTreeView::ShowRoot, &TCustomTreeView::SetShowRoot).Default(true);
  Property("SortType", &TCustomTreeView::SortType, &TCustomTreeView::SetSortType).Default(stNone);
  Property("StateImages", &TCustomTreeView::StateImages, &TCustomTreeView::SetStateImages);
  Property("ToolTips", &TCustomTreeView::ToolTips, &TCustomTreeView::SetToolTips).Default(true);
  Property("OnAdvancedCustomDraw", &TCustomTreeView::OnAdvancedCustomDraw);
  Property("OnAdvancedCustomDrawItem", &TCustomTreeView::OnAdvancedCustomDrawItem);
  Property("OnChange", &TCustomTreeView::OnChange);
  Property("OnChanging", &TCustomTreeView::OnChanging);
  Property("OnCollapsed", &TCustomTreeView::OnCollapsed);
  Property("OnCollapsing", &TCustomTreeView::OnCollapsing);
  Property("OnCompare", &TCustomTreeView::OnCompare);
  Property("OnCustomDraw", &TCustomTreeView::OnCustomDraw);
  Property("OnCustomDrawItem", &TCustomTreeView::OnCustomDrawItem);
  Property("OnDeletion", &TCustomTreeView::OnDeletion);
  Property("OnEdited", &TCustomTreeView::OnEdited);
  Property("OnEditing", &TCustomTreeView::OnEditing);
  Property("OnExpanded", &TCustomTreeView::OnExpanded);
  Property("OnExpanding", &TCustomTreeView::OnExpanding);
  Property("OnGetImageIndex", &TCustomTreeView::OnGetImageIndex);
  Property("OnGetSelectedIndex", &TCustomTreeView::OnGetSelectedIndex);
}

namespace {
// Null means there is no window to talk to, and callers then work on the node objects alone.
// HandleAllocated is asked first because in the VCL reading Handle creates the window, which a
// mere change of a node must not do.
HWND TreeWindow(const TTreeNodes* nodes) {
  TCustomTreeView* tv = nodes ? nodes->Owner() : nullptr;
  return tv && tv->HandleAllocated() ? tv->Handle() : nullptr;
}
}  // namespace

// ---------------------------------------------------------------------------
// TTreeNode

TTreeNode::TTreeNode(TTreeNodes* AOwner) : FOwner(AOwner) {}

// Each child's own destructor takes it out of FChildren through Detach, which is what ends the
// loop below. FDeleting is set first so that Delete on this node does nothing from here on, and so
// that Detach does not refresh a parent that is itself going.
TTreeNode::~TTreeNode() {
  FDeleting = true;
  // Children go first, then this node leaves its parent.
  while (!FChildren.empty()) delete FChildren.back();
  if (FOwner) {
    // The deletion event runs while the node still has its parent, text and native item, but its
    // children are already gone.
    if (TCustomTreeView* tv = FOwner->Owner()) tv->Delete(this);
    HWND h = TreeWindow(FOwner);
    if (h && FItemId) {
      // The id is cleared before the message goes out, so a notification that arrives during the
      // removal cannot lead RefreshItem to an item that is being deleted.
      HTREEITEM id = FItemId;
      FItemId = nullptr;
      SendMessageW(h, TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(id));
    }
    FOwner->Detach(this);
  }
}

// Copies the node's own values but not its children, its expansion or its cut mark;
// TTreeNodes::Assign walks the children itself. FData is copied as a bare pointer, so both nodes
// then refer to the same data.
void TTreeNode::Assign(TPersistent* Source) {
  if (auto* n = dynamic_cast<TTreeNode*>(Source)) {
    SetText(n->FText);
    FData = n->FData;
    SetImageIndex(n->FImageIndex);
    SetSelectedIndex(n->FSelectedIndex);
    SetStateIndex(n->FStateIndex);
    SetOverlayIndex(n->FOverlayIndex);
    SetHasChildren(n->FHasChildren);
    return;
  }
  TPersistent::Assign(Source);
}

TCustomTreeView* TTreeNode::TreeView() const { return FOwner ? FOwner->Owner() : nullptr; }

// Pushes the fields named by Mask to the native item. The structure is filled in full each time,
// but the control reads just the parts whose flags are set, so the setters need to pass only their
// own flag. Without a window or an item it does nothing, and CreateItem later picks up the stored
// values.
void TTreeNode::RefreshItem(UINT Mask) {
  HWND h = TreeWindow(FOwner);
  if (!h || !FItemId) return;
  TVITEMW item{};
  item.mask = Mask | TVIF_HANDLE;
  item.hItem = FItemId;
  // The tree's copy of the text is only drawn: the node keeps its own.
  std::u16string w = vcl::ToDrawnUtf16(FText);
  item.pszText = W(w);
  item.iImage = FImageIndex;
  item.iSelectedImage = FSelectedIndex;
  // One is enough to make the control show an expand button. FHasChildren lets a node show it
  // before it has children, so that they can be added when it is expanded.
  item.cChildren = (FHasChildren || !FChildren.empty()) ? 1 : 0;
  // Bits named in stateMask but absent from state are cleared, so an index of -1 or a false FCut
  // removes the earlier mark.
  item.stateMask = TVIS_STATEIMAGEMASK | TVIS_OVERLAYMASK | TVIS_CUT;
  // Overlay images count from 1 in the control and from 0 here, hence the + 1: FOverlayIndex 0
  // becomes overlay 1. The state index is passed as it is, and a state image of 0 means none to
  // the control.
  item.state = (FStateIndex >= 0 ? INDEXTOSTATEIMAGEMASK(FStateIndex) : 0) |
               (FOverlayIndex >= 0 ? INDEXTOOVERLAYMASK(FOverlayIndex + 1) : 0) | (FCut ? TVIS_CUT : 0);
  SendMessageW(h, TVM_SETITEMW, 0, reinterpret_cast<LPARAM>(&item));
}

// Makes the native item for this node and then for its whole subtree, parent before children
// because a child needs its parent's FItemId. A null InsertAfterSibling puts the item first among
// its siblings; otherwise that sibling must already have its item.
void TTreeNode::CreateItem(TTreeNode* InsertAfterSibling) {
  HWND h = TreeWindow(FOwner);
  if (!h) return;
  TVINSERTSTRUCTW ins{};
  ins.hParent = FParent ? FParent->FItemId : TVI_ROOT;
  // The control takes a null parent as the root, so without this check the child of a node that
  // has no item would show up at the top level.
  if (FParent && !FParent->FItemId) return;
  ins.hInsertAfter = InsertAfterSibling ? InsertAfterSibling->FItemId : TVI_FIRST;
  ins.item.mask = TVIF_TEXT | TVIF_IMAGE | TVIF_SELECTEDIMAGE | TVIF_PARAM | TVIF_CHILDREN | TVIF_STATE;
  std::u16string w = vcl::ToDrawnUtf16(FText);
  ins.item.pszText = W(w);
  ins.item.iImage = FImageIndex;
  ins.item.iSelectedImage = FSelectedIndex;
  // This pointer is how GetNode and the notifications get from an item back to its node.
  ins.item.lParam = reinterpret_cast<LPARAM>(this);
  ins.item.cChildren = (FHasChildren || !FChildren.empty()) ? 1 : 0;
  ins.item.stateMask = TVIS_STATEIMAGEMASK | TVIS_OVERLAYMASK;
  ins.item.state = (FStateIndex >= 0 ? INDEXTOSTATEIMAGEMASK(FStateIndex) : 0) |
                   (FOverlayIndex >= 0 ? INDEXTOOVERLAYMASK(FOverlayIndex + 1) : 0);
  FItemId = reinterpret_cast<HTREEITEM>(SendMessageW(h, TVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&ins)));
  // Each child goes in after the one before it, so the native order matches FChildren.
  TTreeNode* prev = nullptr;
  for (TTreeNode* c : FChildren) {
    c->CreateItem(prev);
    prev = c;
  }
  // The parent may have had no children until now, and its button appears only once its child
  // count is sent again.
  if (FParent) FParent->RefreshItem(TVIF_CHILDREN);
  // Expansion comes after the children are made, since the control has nothing to expand on an
  // item without child items.
  if (FExpanded && !FChildren.empty()) SendMessageW(h, TVM_EXPAND, TVE_EXPAND, reinterpret_cast<LPARAM>(FItemId));
}

// Forgets the ids of the whole subtree without touching the control. Deleting one native item
// deletes its descendants too, so this has to go with such a removal or the nodes below would keep
// ids of items that no longer exist.
void TTreeNode::DetachItems() {
  FItemId = nullptr;
  for (TTreeNode* c : FChildren) c->DetachItems();
}

void TTreeNode::SetText(const String& v) {
  FText = v;
  RefreshItem(TVIF_TEXT);
}

void TTreeNode::SetImageIndex(Integer v) {
  FImageIndex = v;
  RefreshItem(TVIF_IMAGE);
}

void TTreeNode::SetSelectedIndex(Integer v) {
  FSelectedIndex = v;
  RefreshItem(TVIF_SELECTEDIMAGE);
}

void TTreeNode::SetStateIndex(Integer v) {
  FStateIndex = v;
  RefreshItem(TVIF_STATE);
}

void TTreeNode::SetOverlayIndex(Integer v) {
  FOverlayIndex = v;
  RefreshItem(TVIF_STATE);
}

void TTreeNode::SetCut(bool v) {
  FCut = v;
  RefreshItem(TVIF_STATE);
}

// True for real children and also for the mere promise of them set through SetHasChildren.
bool TTreeNode::HasChildren() const { return FHasChildren || !FChildren.empty(); }

void TTreeNode::SetHasChildren(bool v) {
  FHasChildren = v;
  RefreshItem(TVIF_CHILDREN);
}

// The control's own state is taken when there is an item; FExpanded is the answer only while there
// is none.
bool TTreeNode::Expanded() const {
  HWND h = TreeWindow(FOwner);
  if (h && FItemId)
    return (SendMessageW(h, TVM_GETITEMSTATE, reinterpret_cast<WPARAM>(FItemId), TVIS_EXPANDED) & TVIS_EXPANDED) != 0;
  return FExpanded;
}

void TTreeNode::SetExpanded(bool v) {
  if (v) Expand(false);
  else Collapse(false);
}

// A node without children, real or promised, is left alone and FExpanded stays as it was. The
// OnExpanding handler can refuse, and a refusal also stops the recursion below this node.
void TTreeNode::Expand(bool Recurse) {
  TCustomTreeView* tv = TreeView();
  if (!HasChildren()) return;
  if (tv && !tv->CanExpand(this)) return;
  FExpanded = true;
  HWND h = TreeWindow(FOwner);
  // Without a native item there is no control to carry out the change, so the OnExpanded event is
  // raised directly instead.
  if (h && FItemId) SendMessageW(h, TVM_EXPAND, TVE_EXPAND, reinterpret_cast<LPARAM>(FItemId));
  else if (tv) tv->Expand(this);
  // The loop runs over a copy because an OnExpanding handler may add nodes, which could move the
  // storage of FChildren during the walk.
  if (Recurse)
    for (TTreeNode* c : std::vector<TTreeNode*>(FChildren)) c->Expand(true);
}

// Works from the top down: this node is collapsed first, and if the OnCollapsing handler refuses,
// its descendants are not visited either.
void TTreeNode::Collapse(bool Recurse) {
  TCustomTreeView* tv = TreeView();
  if (tv && !tv->CanCollapse(this)) return;
  FExpanded = false;
  HWND h = TreeWindow(FOwner);
  if (h && FItemId) SendMessageW(h, TVM_EXPAND, TVE_COLLAPSE, reinterpret_cast<LPARAM>(FItemId));
  else if (tv) tv->Collapse(this);
  if (Recurse)
    for (TTreeNode* c : FChildren) c->Collapse(true);
}

bool TTreeNode::Selected() const {
  TCustomTreeView* tv = TreeView();
  return tv && tv->Selected() == this;
}

// Clearing acts only when this node is the selected one, so setting false on another node leaves
// the selection alone.
void TTreeNode::SetSelected(bool v) {
  TCustomTreeView* tv = TreeView();
  if (!tv) return;
  if (v) tv->SetSelected(this);
  else if (tv->Selected() == this) tv->SetSelected(nullptr);
}

bool TTreeNode::Focused() const {
  HWND h = TreeWindow(FOwner);
  return h && FItemId && (SendMessageW(h, TVM_GETITEMSTATE, reinterpret_cast<WPARAM>(FItemId), TVIS_FOCUSED) & TVIS_FOCUSED);
}

// Focus is gained by selecting the node; passing false changes nothing.
void TTreeNode::SetFocused(bool v) {
  if (v) SetSelected(true);
}

bool TTreeNode::DropTarget() const {
  TCustomTreeView* tv = TreeView();
  return tv && tv->DropTarget() == this;
}

// False removes the drop highlight from the tree, whichever node has it.
void TTreeNode::SetDropTarget(bool v) {
  if (TCustomTreeView* tv = TreeView()) tv->SetDropTarget(v ? this : nullptr);
}

// Tells whether every ancestor is expanded. It says nothing about scrolling: a node outside the
// visible part of the window still counts as visible.
bool TTreeNode::IsVisible() const {
  for (TTreeNode* p = FParent; p; p = p->FParent)
    if (!p->Expanded()) return false;
  return true;
}

// Ancestors are expanded from the nearest one upward, and each goes through Expand, so a handler
// can refuse any of them. The scrolling needs a native item and is skipped without one.
void TTreeNode::MakeVisible() {
  for (TTreeNode* p = FParent; p; p = p->FParent) p->Expand(false);
  HWND h = TreeWindow(FOwner);
  if (h && FItemId) SendMessageW(h, TVM_ENSUREVISIBLE, 0, reinterpret_cast<LPARAM>(FItemId));
}

TTreeNode* TTreeNode::Item(Integer Index) const {
  if (Index < 0 || Index >= Count()) throw EListError("List index out of bounds (" + std::to_string(Index) + ")");
  return FChildren[size_t(Index)];
}

// Found by a search among the siblings, so the cost grows with their number. A root node looks in
// its owner's list and therefore needs FOwner; -1 means the node is in neither list, as between
// Detach and Attach.
Integer TTreeNode::Index() const {
  const auto& sibs = FParent ? FParent->FChildren : FOwner->Roots();
  auto it = std::find(sibs.begin(), sibs.end(), this);
  return it == sibs.end() ? -1 : Integer(it - sibs.begin());
}

// Position in the order GetNext walks: a node, then its subtree, then its next sibling. The count
// starts at -1 because the node itself is counted, so the first root gives 0, its first child 1.
// The walk goes back to the start of the tree, which makes this slow in loops over many nodes.
Integer TTreeNode::AbsoluteIndex() const {
  Integer n = -1;
  for (const TTreeNode* p = this; p; p = p->GetPrev()) ++n;
  return n;
}

Integer TTreeNode::Level() const {
  Integer n = 0;
  for (TTreeNode* p = FParent; p; p = p->FParent) ++n;
  return n;
}

// Looks at ancestors of any depth, not just the direct parent, and a node is not its own ancestor.
// MoveTo relies on this to refuse a move into the node's own subtree.
bool TTreeNode::HasAsParent(TTreeNode* Value) const {
  if (!Value) return false;
  for (TTreeNode* p = FParent; p; p = p->FParent)
    if (p == Value) return true;
  return false;
}

Integer TTreeNode::IndexOf(TTreeNode* Value) const {
  auto it = std::find(FChildren.begin(), FChildren.end(), Value);
  return it == FChildren.end() ? -1 : Integer(it - FChildren.begin());
}

TTreeNode* TTreeNode::GetNextSibling() const {
  const auto& sibs = FParent ? FParent->FChildren : FOwner->Roots();
  auto it = std::find(sibs.begin(), sibs.end(), this);
  if (it == sibs.end() || it + 1 == sibs.end()) return nullptr;
  return *(it + 1);
}

TTreeNode* TTreeNode::GetPrevSibling() const {
  const auto& sibs = FParent ? FParent->FChildren : FOwner->Roots();
  auto it = std::find(sibs.begin(), sibs.end(), this);
  if (it == sibs.end() || it == sibs.begin()) return nullptr;
  return *(it - 1);
}

// The first child comes next if there is one. Otherwise the walk climbs until some ancestor, or
// the node itself, has a following sibling. With roots A (child A1) and B, A gives A1, A1 climbs
// to A and gives B, and B gives null.
TTreeNode* TTreeNode::GetNext() const {
  if (!FChildren.empty()) return FChildren.front();
  for (const TTreeNode* p = this; p; p = p->FParent)
    if (TTreeNode* s = p->GetNextSibling()) return s;
  return nullptr;
}

// The exact reverse of GetNext: the previous sibling's last descendant, or the parent when there
// is no previous sibling.
TTreeNode* TTreeNode::GetPrev() const {
  TTreeNode* s = GetPrevSibling();
  if (!s) return FParent;
  while (!s->FChildren.empty()) s = s->FChildren.back();
  return s;
}

// Like GetNext, but children of a collapsed node are stepped over. It does not check the node's
// own ancestors, so it gives a sensible answer only when started from a visible node.
TTreeNode* TTreeNode::GetNextVisible() const {
  if (!FChildren.empty() && Expanded()) return FChildren.front();
  for (const TTreeNode* p = this; p; p = p->FParent)
    if (TTreeNode* s = p->GetNextSibling()) return s;
  return nullptr;
}

TTreeNode* TTreeNode::GetPrevVisible() const {
  TTreeNode* s = GetPrevSibling();
  if (!s) return FParent;
  while (!s->FChildren.empty() && s->Expanded()) s = s->FChildren.back();
  return s;
}

// Takes the node with its subtree to a new place, which may be in another tree. A move onto itself
// or into its own subtree is ignored, since it would make a loop of parents. The order matters:
// selection and expansion are read while the old item exists, the item goes, the lists are
// changed, and only then is the item made again.
void TTreeNode::MoveTo(TTreeNode* Destination, TNodeAttachMode Mode) {
  if (Destination == this || (Destination && Destination->HasAsParent(this))) return;
  if (!FOwner) return;
  HWND h = TreeWindow(FOwner);
  bool wasSelected = Selected();
  bool expanded = Expanded();
  // The native items go and are made again in the new place.
  if (h && FItemId) {
    HTREEITEM id = FItemId;
    // The ids are dropped before the native delete, which removes the items of the whole subtree.
    // The flag around it keeps the control's move of the selection to another item from reaching
    // OnChanging and OnChange.
    DetachItems();
    FOwner->FOwner->FCreatingItems = true;
    SendMessageW(h, TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(id));
    FOwner->FOwner->FCreatingItems = false;
  }
  TTreeNode* oldParent = FParent;
  FOwner->Detach(this);
  if (Destination && Destination->FOwner != FOwner) {
    // Moving into another tree: the subtree changes owner.
    std::vector<TTreeNode*> stack{this};
    // Every node below must change FOwner as well, because each finds its window and tree through
    // its own pointer. This comes before Attach, which has to run on the new owner.
    while (!stack.empty()) {
      TTreeNode* n = stack.back();
      stack.pop_back();
      n->FOwner = Destination->FOwner;
      stack.insert(stack.end(), n->FChildren.begin(), n->FChildren.end());
    }
  }
  FOwner->Attach(this, Destination, Mode);
  FExpanded = expanded;
  // The node is already in its new list here, so GetPrevSibling names the item to insert after.
  // CreateItem brings the subtree along and expands again from FExpanded.
  if (TreeWindow(FOwner)) CreateItem(GetPrevSibling());
  if (oldParent) oldParent->RefreshItem(TVIF_CHILDREN);
  if (wasSelected) SetSelected(true);
}

// Does nothing while the node is already being destroyed, so a deletion handler that deletes the
// same node again does not destroy it twice.
void TTreeNode::Delete() {
  if (!FDeleting) delete this;
}

void TTreeNode::DeleteChildren() {
  // Each through Delete: a child that refuses to go (and raises) stays.
  while (!FChildren.empty()) FChildren.back()->Delete();
  FHasChildren = false;
  RefreshItem(TVIF_CHILDREN);
}

bool TTreeNode::EditText() {
  HWND h = TreeWindow(FOwner);
  return h && FItemId && SendMessageW(h, TVM_EDITLABELW, 0, reinterpret_cast<LPARAM>(FItemId)) != 0;
}

void TTreeNode::EndEdit(bool Cancel) {
  HWND h = TreeWindow(FOwner);
  if (h) SendMessageW(h, TVM_ENDEDITLABELNOW, Cancel, 0);
}

// The control reads the item's id from the first bytes of the rectangle and then overwrites them
// with the result, which is why FItemId is written into it before the message. An empty rectangle
// comes back when there is no item or the control gives no position for it.
TRect TTreeNode::DisplayRect(bool TextOnly) {
  HWND h = TreeWindow(FOwner);
  RECT r{};
  if (h && FItemId) {
    *reinterpret_cast<HTREEITEM*>(&r) = FItemId;
    if (SendMessageW(h, TVM_GETITEMRECT, TextOnly, reinterpret_cast<LPARAM>(&r))) return {r.left, r.top, r.right, r.bottom};
  }
  return {};
}

// Sorts the children by Compare, where a negative result puts the first node ahead. The sort is
// stable, so children that compare equal keep their order. Compare must be consistent, since
// std::stable_sort has undefined behaviour when a < b and b < a both hold.
bool TTreeNode::CustomSort(const std::function<Integer(TTreeNode*, TTreeNode*)>& Compare, bool ARecurse) {
  std::stable_sort(FChildren.begin(), FChildren.end(), [&](TTreeNode* a, TTreeNode* b) { return Compare(a, b) < 0; });
  if (ARecurse)
    for (TTreeNode* c : FChildren) c->CustomSort(Compare, true);
  // The native order follows: the children's items are made again.
  HWND h = TreeWindow(FOwner);
  if (h && FItemId) {
    // Read before the children's items are removed and put back once they are made again.
    bool exp = Expanded();
    for (TTreeNode* c : FChildren)
      if (c->FItemId) {
        HTREEITEM id = c->FItemId;
        c->DetachItems();
        SendMessageW(h, TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(id));
      }
    TTreeNode* prev = nullptr;
    for (TTreeNode* c : FChildren) {
      c->CreateItem(prev);
      prev = c;
    }
    if (exp) SendMessageW(h, TVM_EXPAND, TVE_EXPAND, reinterpret_cast<LPARAM>(FItemId));
  }
  return true;
}

// With an OnCompare handler its result decides; otherwise the texts are compared. The result
// starts at 0, so a handler that leaves it alone makes the two nodes equal and their order stays.
bool TTreeNode::AlphaSort(bool ARecurse) {
  TCustomTreeView* tv = TreeView();
  return CustomSort(
      [tv](TTreeNode* a, TTreeNode* b) {
        Integer r = 0;
        if (tv && tv->OnCompare) tv->OnCompare(tv, a, b, 0, r);
        else r = AnsiCompareText(a->Text(), b->Text());
        return r;
      },
      ARecurse);
}

// ---------------------------------------------------------------------------
// TTreeNodes

TTreeNodes::TTreeNodes(TCustomTreeView* AOwner) : FOwner(AOwner) {}

TTreeNodes::~TTreeNodes() { Clear(); }

void TTreeNodes::Assign(TPersistent* Source) {
  if (auto* src = dynamic_cast<TTreeNodes*>(Source)) {
    // The outer update pair spans the whole copy. Clear has a pair of its own, but the count goes
    // 1, 2, 1 there, so painting stays off until the last node is in.
    BeginUpdate();
    Clear();
    // Nodes are copied parent first, each added as the last child, which keeps the source's order
    // unless this tree sorts its nodes. AddChildObject supplies text and data, and the node's
    // Assign adds the image indexes.
    std::function<void(TTreeNode*, TTreeNode*)> copy = [&](TTreeNode* from, TTreeNode* parent) {
      TTreeNode* n = AddChildObject(parent, from->Text(), from->Data());
      n->Assign(from);
      for (TTreeNode* c : from->FChildren) copy(c, n);
    };
    for (TTreeNode* r : src->FRoots) copy(r, nullptr);
    EndUpdate();
    return;
  }
  TPersistent::Assign(Source);
}

// Counts nodes at every depth by walking the tree, not just the roots, so keep it out of loop
// conditions. The explicit stack avoids recursion on deep trees.
Integer TTreeNodes::Count() const {
  Integer n = 0;
  std::vector<const TTreeNode*> stack(FRoots.begin(), FRoots.end());
  while (!stack.empty()) {
    const TTreeNode* t = stack.back();
    stack.pop_back();
    ++n;
    stack.insert(stack.end(), t->FChildren.begin(), t->FChildren.end());
  }
  return n;
}

// Index counts in GetNext order over the whole tree, so finding a node costs as many steps as its
// index. A loop from 0 to Count is much slower than following GetNext.
TTreeNode* TTreeNodes::Item(Integer Index) const {
  if (Index < 0) throw EListError("List index out of bounds (" + std::to_string(Index) + ")");
  TTreeNode* n = GetFirstNode();
  while (n && Index > 0) {
    n = n->GetNext();
    --Index;
  }
  if (!n) throw EListError("List index out of bounds (" + std::to_string(Index) + ")");
  return n;
}

// Goes from a native item to its node through the pointer CreateItem stored there. Null comes back
// for a null id, for no window, and when the control does not answer for the item.
TTreeNode* TTreeNodes::GetNode(HTREEITEM ItemId) const {
  if (!ItemId) return nullptr;
  HWND h = TreeWindow(this);
  if (!h) return nullptr;
  TVITEMW item{};
  item.mask = TVIF_PARAM | TVIF_HANDLE;
  item.hItem = ItemId;
  if (!SendMessageW(h, TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&item))) return nullptr;
  return reinterpret_cast<TTreeNode*>(item.lParam);
}

// Only puts the node into the right list and sets its parent; the native item is the caller's
// business. The add modes take Target's parent and the child modes take Target itself, and a null
// Target means the root level in both. The node must not be in a list already, so MoveTo calls
// Detach first.
void TTreeNodes::Attach(TTreeNode* Node, TTreeNode* Target, TNodeAttachMode Mode) {
  TTreeNode* parent = nullptr;
  size_t pos = 0;
  switch (Mode) {
    case naAdd:
    case naAddFirst: {
      parent = Target ? Target->FParent : nullptr;
      auto& sibs = SiblingsOf(parent);
      pos = Mode == naAdd ? sibs.size() : 0;
      break;
    }
    case naAddChild:
    case naAddChildFirst: {
      parent = Target;
      auto& sibs = SiblingsOf(parent);
      pos = Mode == naAddChild ? sibs.size() : 0;
      break;
    }
    case naInsert: {
      parent = Target ? Target->FParent : nullptr;
      auto& sibs = SiblingsOf(parent);
      auto it = std::find(sibs.begin(), sibs.end(), Target);
      // The new node takes Target's place and pushes it down: inserting at B in A, B, C gives A,
      // new, B, C. A null Target is not found and so the node goes last.
      pos = it == sibs.end() ? sibs.size() : size_t(it - sibs.begin());
      break;
    }
  }
  // A sorted tree keeps its order by text.
  if (FOwner && FOwner->SortType() != stNone && Mode != naInsert) {
    auto& sibs = SiblingsOf(parent);
    // The place asked for by the mode is replaced by the first sibling that sorts after the node,
    // so equal ones stay ahead of it. Adding "c" to "a", "c", "e" passes "a" and "c", stops at "e"
    // and uses position 2. This assumes the siblings are in order already; naInsert keeps the
    // caller's place instead.
    pos = 0;
    while (pos < sibs.size()) {
      Integer cmp = 0;
      if (FOwner->OnCompare) FOwner->OnCompare(FOwner, sibs[pos], Node, 0, cmp);
      else cmp = AnsiCompareText(sibs[pos]->Text(), Node->Text());
      if (cmp > 0) break;
      ++pos;
    }
  }
  auto& sibs = SiblingsOf(parent);
  sibs.insert(sibs.begin() + long(pos), Node);
  Node->FParent = parent;
}

// Takes the node out of its list without destroying it. The parent is noted before it is cleared,
// because its native item may have just lost its last child and must drop its button.
void TTreeNodes::Detach(TTreeNode* Node) {
  auto& sibs = SiblingsOf(Node->FParent);
  sibs.erase(std::remove(sibs.begin(), sibs.end(), Node), sibs.end());
  TTreeNode* parent = Node->FParent;
  Node->FParent = nullptr;
  if (parent && !parent->FDeleting) parent->RefreshItem(TVIF_CHILDREN);
}

// The one path by which all the Add and Insert calls make a node. It is attached before its item
// is made, because the item's place is read from the previous sibling. The image events come last,
// so an index set by a handler goes straight to the existing item. The result is null when Added
// answers false.
TTreeNode* TTreeNodes::InternalAddObject(TTreeNode* Target, const String& S, void* Ptr, TNodeAttachMode Mode) {
  TTreeNode* node = FOwner ? FOwner->CreateNode() : new TTreeNode(this);
  node->FOwner = this;
  node->FText = S;
  node->FData = Ptr;
  Attach(node, Target, Mode);
  if (TreeWindow(this)) {
    node->CreateItem(node->GetPrevSibling());
  }
  if (FOwner) {
    FOwner->GetImageIndex(node);
    FOwner->GetSelectedIndex(node);
    if (!FOwner->Added(node)) return nullptr;
  }
  return node;
}

// The sibling given here only tells which list to use, and the node goes to the end of it, or to
// the front with AddObjectFirst. InsertObject is the one that uses the sibling's own position.
TTreeNode* TTreeNodes::AddObject(TTreeNode* Sibling, const String& S, void* Ptr) { return InternalAddObject(Sibling, S, Ptr, naAdd); }
TTreeNode* TTreeNodes::AddObjectFirst(TTreeNode* Sibling, const String& S, void* Ptr) { return InternalAddObject(Sibling, S, Ptr, naAddFirst); }
TTreeNode* TTreeNodes::AddChildObject(TTreeNode* Parent, const String& S, void* Ptr) { return InternalAddObject(Parent, S, Ptr, naAddChild); }
TTreeNode* TTreeNodes::AddChildObjectFirst(TTreeNode* Parent, const String& S, void* Ptr) {
  return InternalAddObject(Parent, S, Ptr, naAddChildFirst);
}
TTreeNode* TTreeNodes::InsertObject(TTreeNode* Sibling, const String& S, void* Ptr) { return InternalAddObject(Sibling, S, Ptr, naInsert); }

void TTreeNodes::Delete(TTreeNode* Node) {
  if (Node) Node->Delete();
}

// Deleting a root also takes it out of FRoots through its destructor, which is what ends the loop.
// Going from the back avoids moving the remaining entries each time.
void TTreeNodes::Clear() {
  BeginUpdate();
  while (!FRoots.empty()) delete FRoots.back();
  EndUpdate();
}

// Calls may be nested; only the outermost pair turns painting off and on, so each BeginUpdate
// needs its EndUpdate.
void TTreeNodes::BeginUpdate() {
  if (FUpdateCount++ == 0)
    if (HWND h = TreeWindow(this)) SendMessageW(h, WM_SETREDRAW, FALSE, 0);
}

void TTreeNodes::EndUpdate() {
  // A surplus EndUpdate is ignored because the count does not go below 0.
  if (FUpdateCount > 0 && --FUpdateCount == 0)
    if (HWND h = TreeWindow(this)) {
      SendMessageW(h, WM_SETREDRAW, TRUE, 0);
      // Changes made with painting off left nothing marked for redraw, so the whole window is
      // asked to paint once.
      InvalidateRect(h, nullptr, TRUE);
    }
}

// Expects the control to be empty and the nodes to have no ids; otherwise items would be made
// twice.
void TTreeNodes::CreateItems() {
  TTreeNode* prev = nullptr;
  for (TTreeNode* r : FRoots) {
    r->CreateItem(prev);
    prev = r;
  }
}

// ---------------------------------------------------------------------------
// TCustomTreeView

TCustomTreeView::TCustomTreeView(TComponent* AOwner)
    : TWinControl(AOwner), FTreeNodes(new TTreeNodes(this)), FCanvas(new TControlCanvas), FImageLink(new TChangeLink) {
  // No mouse capture of its own: the tree control follows the button itself
  // and has taken the button's release by the time the press is handled
  // here, so a capture taken then would never end and the next click
  // anywhere else would only end it.
  FControlStyle = {csDoubleClicks};
  FWidth = 121;
  FHeight = 97;
  FTabStop = true;
  FColor = clWindow;
  FParentColor = false;
  FBrush->SetColor(FColor);
  FCanvas->SetControl(this);
  // A change inside the image list repaints the tree, since the items hold only indexes into it.
  FImageLink->OnChange = [this](TObject*) { Invalidate(); };
}

TCustomTreeView::~TCustomTreeView() {
  // This marks the component as being destroyed before the nodes are cleared, and Delete looks at
  // that mark to hold back OnDeletion.
  Destroying();
  FTreeNodes->Clear();
  FCanvas->FreeHandle();
  // The setters unhook the tree from the lists, which may live on and would otherwise keep
  // pointers to a destroyed tree and its change link.
  SetImages(nullptr);
  SetStateImages(nullptr);
  DestroyHandle();
}

TTreeNode* TCustomTreeView::CreateNode() { return new TTreeNode(FTreeNodes.get()); }

// Turns the properties into window styles, which is why their setters recreate the window.
// HideSelection and ToolTips work the other way round: their styles are added when the property is
// false.
void TCustomTreeView::CreateParams(TCreateParams& Params) {
  InitCommonControlClasses();
  TWinControl::CreateParams(Params);
  CreateSubClass(Params, u"SysTreeView32");
  // The bool counts as 1 or 0, so the label editing style is added only when the tree is not
  // read-only.
  Params.Style |= TVS_EDITLABELS * !FReadOnly;
  if (FShowButtons) Params.Style |= TVS_HASBUTTONS;
  if (FShowLines) Params.Style |= TVS_HASLINES;
  if (FShowRoot) Params.Style |= TVS_LINESATROOT;
  if (!FHideSelection) Params.Style |= TVS_SHOWSELALWAYS;
  if (FRowSelect) Params.Style |= TVS_FULLROWSELECT;
  if (FHotTrack) Params.Style |= TVS_TRACKSELECT;
  if (!FToolTips) Params.Style |= TVS_NOTOOLTIPS;
  if (FAutoExpand) Params.Style |= TVS_SINGLEEXPAND;
  if (FBorderStyle == bsSingle) {
    if (FCtl3D) Params.ExStyle |= WS_EX_CLIENTEDGE;
    else Params.Style |= WS_BORDER;
  }
}

void TCustomTreeView::InitializeWindow() {
  SendMessageW(FHandle, TVM_SETINDENT, WPARAM(FIndent), 0);
  if (FImages) SendMessageW(FHandle, TVM_SETIMAGELIST, TVSIL_NORMAL, reinterpret_cast<LPARAM>(FImages->Handle()));
  if (FStateImages) SendMessageW(FHandle, TVM_SETIMAGELIST, TVSIL_STATE, reinterpret_cast<LPARAM>(FStateImages->Handle()));
  // Inserting items must not look like the user changing the selection, so the flag covers the
  // whole build.
  FCreatingItems = true;
  FTreeNodes->CreateItems();
  FCreatingItems = false;
  // Selection comes before the top node because selecting scrolls the node into view, which would
  // undo the scroll position just restored.
  if (FSavedSelected) SetSelected(FSavedSelected);
  if (FSavedTop) SetTopItem(FSavedTop);
  FSavedSelected = FSavedTop = nullptr;
}

// Saves what only the control knows before the window goes, so that InitializeWindow can bring it
// back. Selection and top node have to be read first, because they are found through native items.
void TCustomTreeView::DestroyWnd() {
  FSavedSelected = Selected();
  FSavedTop = TopItem();
  // The nodes stay; only their native items go.
  for (TTreeNode* r : FTreeNodes->Roots()) {
    std::vector<TTreeNode*> stack{r};
    while (!stack.empty()) {
      TTreeNode* n = stack.back();
      stack.pop_back();
      // CreateItem expands from FExpanded, so the control's real state is copied into it while the
      // items still exist.
      n->FExpanded = n->Expanded();
      stack.insert(stack.end(), n->FChildren.begin(), n->FChildren.end());
    }
  }
  // Ids are dropped before the items, so no node is left pointing at a removed one.
  for (TTreeNode* r : FTreeNodes->Roots()) r->DetachItems();
  FCreatingItems = true;
  SendMessageW(FHandle, TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(TVI_ROOT));
  FCreatingItems = false;
  TWinControl::DestroyWnd();
}

// Without a window the remembered node stands in, which lets code read and set the selection
// before the tree is shown.
TTreeNode* TCustomTreeView::Selected() {
  if (!FHandle) return FSavedSelected;
  return FTreeNodes->GetNode(reinterpret_cast<HTREEITEM>(SendMessageW(FHandle, TVM_GETNEXTITEM, TVGN_CARET, 0)));
}

// Null clears the selection. With a window, the node's ancestors are expanded first so that the
// selected item can be seen.
void TCustomTreeView::SetSelected(TTreeNode* v) {
  if (!FHandle) {
    FSavedSelected = v;
    return;
  }
  if (v) v->MakeVisible();
  SendMessageW(FHandle, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(v ? v->FItemId : nullptr));
}

TTreeNode* TCustomTreeView::TopItem() {
  if (!FHandle) return FSavedTop;
  return FTreeNodes->GetNode(reinterpret_cast<HTREEITEM>(SendMessageW(FHandle, TVM_GETNEXTITEM, TVGN_FIRSTVISIBLE, 0)));
}

void TCustomTreeView::SetTopItem(TTreeNode* v) {
  if (!FHandle) {
    FSavedTop = v;
    return;
  }
  // With this flag the message scrolls instead of selecting, bringing the item to the top as far
  // as the list allows.
  if (v && v->FItemId) SendMessageW(FHandle, TVM_SELECTITEM, TVGN_FIRSTVISIBLE, reinterpret_cast<LPARAM>(v->FItemId));
}

TTreeNode* TCustomTreeView::DropTarget() {
  if (!FHandle) return nullptr;
  return FTreeNodes->GetNode(reinterpret_cast<HTREEITEM>(SendMessageW(FHandle, TVM_GETNEXTITEM, TVGN_DROPHILITE, 0)));
}

void TCustomTreeView::SetDropTarget(TTreeNode* v) {
  if (FHandle) SendMessageW(FHandle, TVM_SELECTITEM, TVGN_DROPHILITE, reinterpret_cast<LPARAM>(v ? v->FItemId : nullptr));
}

// Gives a node only for a point on its icon, label or state icon, or to the right of its label. A
// hit on the indent or the expand button gives null.
TTreeNode* TCustomTreeView::GetNodeAt(Integer X, Integer Y) {
  TVHITTESTINFO hti{};
  hti.pt = {X, Y};
  HTREEITEM item = reinterpret_cast<HTREEITEM>(SendMessageW(Handle(), TVM_HITTEST, 0, reinterpret_cast<LPARAM>(&hti)));
  if (!item || !(hti.flags & (TVHT_ONITEM | TVHT_ONITEMRIGHT))) return nullptr;
  return FTreeNodes->GetNode(item);
}

THitTests TCustomTreeView::GetHitTestInfoAt(Integer X, Integer Y) {
  TVHITTESTINFO hti{};
  hti.pt = {X, Y};
  SendMessageW(Handle(), TVM_HITTEST, 0, reinterpret_cast<LPARAM>(&hti));
  THitTests r;
  if (hti.flags & TVHT_ABOVE) r += htAbove;
  if (hti.flags & TVHT_BELOW) r += htBelow;
  if (hti.flags & TVHT_NOWHERE) r += htNowhere;
  // TVHT_ONITEM joins the icon, label and state icon bits, so a hit on one part does not pass this
  // test. A label hit gives htOnLabel and htOnItem from its own line below, and the icon lines do
  // the same.
  if ((hti.flags & TVHT_ONITEM) == TVHT_ONITEM) r += htOnItem;
  if (hti.flags & TVHT_ONITEMBUTTON) r += htOnButton;
  if (hti.flags & TVHT_ONITEMICON) r += htOnIcon, r += htOnItem;
  if (hti.flags & TVHT_ONITEMINDENT) r += htOnIndent;
  if (hti.flags & TVHT_ONITEMLABEL) r += htOnLabel, r += htOnItem;
  if (hti.flags & TVHT_ONITEMRIGHT) r += htOnRight;
  if (hti.flags & TVHT_ONITEMSTATEICON) r += htOnStateIcon, r += htOnItem;
  if (hti.flags & TVHT_TOLEFT) r += htToLeft;
  if (hti.flags & TVHT_TORIGHT) r += htToRight;
  return r;
}

bool TCustomTreeView::IsEditing() { return FHandle && SendMessageW(FHandle, TVM_GETEDITCONTROL, 0, 0) != 0; }

void TCustomTreeView::FullExpand() {
  // Runs over a copy of the roots, because expanding calls handlers that may add nodes to the
  // list.
  for (TTreeNode* r : std::vector<TTreeNode*>(FTreeNodes->Roots())) r->Expand(true);
}

void TCustomTreeView::FullCollapse() {
  for (TTreeNode* r : FTreeNodes->Roots()) r->Collapse(true);
}

// Sorts the roots, and with ARecurse the levels below, and then makes all native items again in
// the new order. The selection is read before the items go, since it is found through one of them.
bool TCustomTreeView::CustomSort(const std::function<Integer(TTreeNode*, TTreeNode*)>& Compare, bool ARecurse) {
  auto& roots = FTreeNodes->FRoots;
  std::stable_sort(roots.begin(), roots.end(), [&](TTreeNode* a, TTreeNode* b) { return Compare(a, b) < 0; });
  if (ARecurse)
    for (TTreeNode* r : roots) r->CustomSort(Compare, true);
  if (FHandle) {
    TTreeNode* sel = Selected();
    for (TTreeNode* r : roots) r->DetachItems();
    FCreatingItems = true;
    SendMessageW(FHandle, TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(TVI_ROOT));
    FTreeNodes->CreateItems();
    FCreatingItems = false;
    if (sel) SetSelected(sel);
  }
  return true;
}

bool TCustomTreeView::AlphaSort(bool ARecurse) {
  return CustomSort(
      [this](TTreeNode* a, TTreeNode* b) {
        Integer r = 0;
        if (OnCompare) OnCompare(this, a, b, 0, r);
        else r = AnsiCompareText(a->Text(), b->Text());
        return r;
      },
      ARecurse);
}

// The old list is let go completely before the new one is hooked up. Registering brings redraws
// when the images change, and the free notification lets Notification drop the pointer when the
// list is destroyed.
void TCustomTreeView::SetImages(TCustomImageList* v) {
  if (FImages) {
    FImages->UnRegisterChanges(FImageLink.get());
    FImages->RemoveFreeNotification(this);
  }
  FImages = v;
  if (v) {
    v->RegisterChanges(FImageLink.get());
    v->FreeNotification(this);
  }
  if (FHandle) SendMessageW(FHandle, TVM_SETIMAGELIST, TVSIL_NORMAL, reinterpret_cast<LPARAM>(v ? v->Handle() : nullptr));
}

void TCustomTreeView::SetStateImages(TCustomImageList* v) {
  if (FStateImages) FStateImages->RemoveFreeNotification(this);
  FStateImages = v;
  if (v) v->FreeNotification(this);
  if (FHandle) SendMessageW(FHandle, TVM_SETIMAGELIST, TVSIL_STATE, reinterpret_cast<LPARAM>(v ? v->Handle() : nullptr));
}

void TCustomTreeView::Notification(TComponent* AComponent, TOperation Operation) {
  TWinControl::Notification(AComponent, Operation);
  if (Operation != opRemove) return;
  // Both pointers are tested separately, as one list may serve for both. Going through the setters
  // also takes the list away from the control.
  if (AComponent == FImages) SetImages(nullptr);
  if (AComponent == FStateImages) SetStateImages(nullptr);
}

// CreateParams reads these fields, so a change takes effect by building the window anew. Returning
// early on an equal value spares the tree from losing and remaking all its items for nothing.
#define TREE_STYLE_SETTER(Prop, Field)      \
  void TCustomTreeView::Set##Prop(bool v) { \
    if (Field == v) return;                 \
    Field = v;                              \
    RecreateWnd();                          \
  }
TREE_STYLE_SETTER(ReadOnly, FReadOnly)
TREE_STYLE_SETTER(ShowButtons, FShowButtons)
TREE_STYLE_SETTER(ShowLines, FShowLines)
TREE_STYLE_SETTER(ShowRoot, FShowRoot)
TREE_STYLE_SETTER(HideSelection, FHideSelection)
TREE_STYLE_SETTER(RowSelect, FRowSelect)
TREE_STYLE_SETTER(HotTrack, FHotTrack)
TREE_STYLE_SETTER(ToolTips, FToolTips)
TREE_STYLE_SETTER(AutoExpand, FAutoExpand)
#undef TREE_STYLE_SETTER

void TCustomTreeView::SetBorderStyle(TBorderStyle v) {
  if (FBorderStyle == v) return;
  FBorderStyle = v;
  RecreateWnd();
}

// Sorts the existing nodes at once, and Attach then keeps later ones in place. Going back to
// stNone leaves the present order as it is.
void TCustomTreeView::SetSortType(TSortType v) {
  if (FSortType == v) return;
  FSortType = v;
  if (v != stNone) AlphaSort(true);
}

// Asks the control when there is one, as it may have settled on a different indent than the one
// set, and remembers the answer for the next window.
Integer TCustomTreeView::Indent() {
  if (FHandle) FIndent = Integer(SendMessageW(FHandle, TVM_GETINDENT, 0, 0));
  return FIndent;
}

void TCustomTreeView::SetIndent(Integer v) {
  FIndent = v;
  if (FHandle) SendMessageW(FHandle, TVM_SETINDENT, WPARAM(v), 0);
}

bool TCustomTreeView::CanChange(TTreeNode* Node) {
  bool allow = true;
  if (OnChanging) OnChanging(this, Node, allow);
  return allow;
}

void TCustomTreeView::Change(TTreeNode* Node) {
  if (OnChange) OnChange(this, Node);
}

// In a read-only tree the answer is no without asking the handler, so OnEditing cannot allow what
// ReadOnly forbids.
bool TCustomTreeView::CanEdit(TTreeNode* Node) {
  bool allow = !FReadOnly;
  if (allow && OnEditing) OnEditing(this, Node, allow);
  return allow;
}

void TCustomTreeView::Edit(const TVITEMW& Item) {
  TTreeNode* node = FTreeNodes->GetNode(Item.hItem);
  // The control sends a null text when the editing was cancelled, and the node then keeps what it
  // had. Otherwise OnEdited sees the text before it is stored.
  if (!node || !Item.pszText) return;
  String s = vcl::FromW(Item.pszText);
  if (OnEdited) OnEdited(this, node, s);
  node->SetText(s);
}

bool TCustomTreeView::CanExpand(TTreeNode* Node) {
  bool allow = true;
  if (OnExpanding) OnExpanding(this, Node, allow);
  return allow;
}

// Only raises the event; the expanding itself is done by TTreeNode::Expand or by the control.
// Collapse below works the same way.
void TCustomTreeView::Expand(TTreeNode* Node) {
  if (OnExpanded) OnExpanded(this, Node);
}

bool TCustomTreeView::CanCollapse(TTreeNode* Node) {
  bool allow = true;
  if (OnCollapsing) OnCollapsing(this, Node, allow);
  return allow;
}

void TCustomTreeView::Collapse(TTreeNode* Node) {
  if (OnCollapsed) OnCollapsed(this, Node);
}

// Announces a deletion and does not carry it out: the node's destructor calls it. To remove a
// node, use the node's or the list's Delete.
void TCustomTreeView::Delete(TTreeNode* Node) {
  if (OnDeletion && !ComponentState().Contains(csDestroying)) OnDeletion(this, Node);
}

// Returns nothing: the handler is expected to set the index on the node. It is called when a node
// is added, not at each paint.
void TCustomTreeView::GetImageIndex(TTreeNode* Node) {
  if (OnGetImageIndex) OnGetImageIndex(this, Node);
}

void TCustomTreeView::GetSelectedIndex(TTreeNode* Node) {
  if (OnGetSelectedIndex) OnGetSelectedIndex(this, Node);
}

// Before painting, the control stage also counts the item handlers, because CNNotify asks for item
// notifications only when this answers true. At other stages only the advanced handlers count, as
// the plain ones are called before painting alone.
bool TCustomTreeView::IsCustomDrawn(TCustomDrawStage Stage, bool ItemStage) {
  if (Stage == cdPrePaint) {
    if (ItemStage) return OnCustomDrawItem || OnAdvancedCustomDrawItem;
    return OnCustomDraw || OnAdvancedCustomDraw || OnCustomDrawItem || OnAdvancedCustomDrawItem;
  }
  return ItemStage ? bool(OnAdvancedCustomDrawItem) : bool(OnAdvancedCustomDraw);
}

// The same answer passes through both handlers, so the advanced one runs second and has the last
// word on default drawing.
bool TCustomTreeView::CustomDraw(const TRect& ARect, TCustomDrawStage Stage) {
  bool def = true;
  if (Stage == cdPrePaint && OnCustomDraw) OnCustomDraw(this, ARect, def);
  if (OnAdvancedCustomDraw) OnAdvancedCustomDraw(this, ARect, Stage, def);
  return def;
}

bool TCustomTreeView::CustomDrawItem(TTreeNode* Node, TCustomDrawState State, TCustomDrawStage Stage, bool& PaintImages) {
  bool def = true;
  PaintImages = true;
  if (Stage == cdPrePaint && OnCustomDrawItem) OnCustomDrawItem(this, Node, State, def);
  if (OnAdvancedCustomDrawItem) OnAdvancedCustomDrawItem(this, Node, State, Stage, PaintImages, def);
  return def;
}

// Handles what the control reports. For selection and expansion a Result of 1 forbids the change
// and 0 allows it. The node is mostly taken from the lParam that CreateItem stored.
void TCustomTreeView::CNNotify(TMessage& Message) {
  auto* hdr = reinterpret_cast<NMHDR*>(Message.LParam);
  switch (hdr->code) {
    case TVN_SELCHANGINGW: {
      auto* nm = reinterpret_cast<NMTREEVIEWW*>(Message.LParam);
      if (FCreatingItems) return;
      Message.Result = CanChange(reinterpret_cast<TTreeNode*>(nm->itemNew.lParam)) ? 0 : 1;
      return;
    }
    case TVN_SELCHANGEDW: {
      auto* nm = reinterpret_cast<NMTREEVIEWW*>(Message.LParam);
      if (FCreatingItems) return;
      Change(reinterpret_cast<TTreeNode*>(nm->itemNew.lParam));
      return;
    }
    case TVN_BEGINDRAGW: {
      auto* nm = reinterpret_cast<NMTREEVIEWW*>(Message.LParam);
      // WndProc reads these two once the button press has been dispatched, and starts the drag
      // there.
      FDragged = true;
      FDragItem = nm->itemNew.hItem;
      return;
    }
    case TVN_ITEMEXPANDINGW: {
      auto* nm = reinterpret_cast<NMTREEVIEWW*>(Message.LParam);
      auto* node = reinterpret_cast<TTreeNode*>(nm->itemNew.lParam);
      if (!node) return;
      if (nm->action == TVE_EXPAND) Message.Result = CanExpand(node) ? 0 : 1;
      else if (nm->action == TVE_COLLAPSE) Message.Result = CanCollapse(node) ? 0 : 1;
      return;
    }
    case TVN_ITEMEXPANDEDW: {
      auto* nm = reinterpret_cast<NMTREEVIEWW*>(Message.LParam);
      auto* node = reinterpret_cast<TTreeNode*>(nm->itemNew.lParam);
      if (!node) return;
      if (nm->action == TVE_EXPAND) {
        // Keeps FExpanded in step when the user opens a node, so that remaking its item later
        // restores what was shown.
        node->FExpanded = true;
        Expand(node);
      } else if (nm->action == TVE_COLLAPSE) {
        node->FExpanded = false;
        Collapse(node);
      }
      return;
    }
    case TVN_BEGINLABELEDITW: {
      auto* nm = reinterpret_cast<NMTVDISPINFOW*>(Message.LParam);
      TTreeNode* node = FTreeNodes->GetNode(nm->item.hItem);
      Message.Result = node && CanEdit(node) ? 0 : 1;
      if (Message.Result == 0) {
        FEditHandle = reinterpret_cast<HWND>(SendMessageW(FHandle, TVM_GETEDITCONTROL, 0, 0));
        // The label editor is the system's own edit window; it starts from
        // the tree's copy of the text, which is drawn text: it takes the
        // node's own.
        TEditWholeChars::Attach(FEditHandle);
        if (FEditHandle && vcl::ToDrawnUtf16(node->Text()) != vcl::ToUtf16(node->Text())) {
          const std::u16string own = vcl::ToUtf16(node->Text());
          SetWindowTextW(FEditHandle, W(own));
        }
      }
      return;
    }
    case TVN_ENDLABELEDITW: {
      auto* nm = reinterpret_cast<NMTVDISPINFOW*>(Message.LParam);
      // Cleared before Edit runs, as the handler called there should not find a handle to an
      // editor that is closing.
      FEditHandle = nullptr;
      Edit(nm->item);
      Message.Result = 0;   // the node's own text is what shows
      return;
    }
    case NM_CUSTOMDRAW: {
      auto* cd = reinterpret_cast<NMTVCUSTOMDRAW*>(Message.LParam);
      DWORD stage = cd->nmcd.dwDrawStage;
      if (stage == CDDS_PREPAINT) {
        // Without a drawing handler the control is left to paint by itself and sends nothing per
        // item.
        Message.Result = CDRF_DODEFAULT;
        if (IsCustomDrawn(cdPrePaint, false)) {
          bool def = true;
          FCanvas->DrawOn(cd->nmcd.hdc, [&] {
            FCanvas->Font()->Assign(FFont.get());
            FCanvas->Brush()->Assign(FBrush.get());
            def = CustomDraw({cd->nmcd.rc.left, cd->nmcd.rc.top, cd->nmcd.rc.right, cd->nmcd.rc.bottom}, cdPrePaint);
          });
          // Item notifications must be asked for here or none arrive. When the handler turns
          // default drawing off, the control skips its own painting, items included.
          Message.Result = def ? CDRF_NOTIFYITEMDRAW : CDRF_SKIPDEFAULT;
          if (def && IsCustomDrawn(cdPostPaint, false)) Message.Result |= CDRF_NOTIFYPOSTPAINT;
        }
        return;
      }
      if (stage == CDDS_ITEMPREPAINT) {
        auto* node = reinterpret_cast<TTreeNode*>(cd->nmcd.lItemlParam);
        Message.Result = CDRF_DODEFAULT;
        if (!node || !IsCustomDrawn(cdPrePaint, true)) return;
        TCustomDrawState state;
        UINT s = cd->nmcd.uItemState;
        if (s & CDIS_SELECTED) state += cdsSelected;
        if (s & CDIS_GRAYED) state += cdsGrayed;
        if (s & CDIS_DISABLED) state += cdsDisabled;
        if (s & CDIS_CHECKED) state += cdsChecked;
        if (s & CDIS_FOCUS) state += cdsFocused;
        if (s & CDIS_HOT) state += cdsHot;
        bool def = true;
        FCanvas->DrawOn(cd->nmcd.hdc, [&] {
          // The canvas is reset to the tree's font and colour for each item, so what a handler set
          // for one does not carry over to the next.
          FCanvas->Font()->Assign(FFont.get());
          FCanvas->Brush()->SetColor(FColor);
          bool paintImages = true;
          def = CustomDrawItem(node, state, cdPrePaint, paintImages);
          // Colours and font set on the canvas become the item's.
          cd->clrText = ColorToRGB(FCanvas->Font()->Color());
          cd->clrTextBk = ColorToRGB(FCanvas->Brush()->Color());
          SelectObject(cd->nmcd.hdc, FCanvas->Font()->Handle());
        });
        // CDRF_NEWFONT tells the control that another font was selected into the device context,
        // so it uses that one for the item.
        Message.Result = def ? CDRF_NEWFONT : CDRF_SKIPDEFAULT;
        return;
      }
      return;
    }
    // Nothing is freed here. Nodes outlive their items, which are removed and made again on moves,
    // sorts and window changes.
    case TVN_DELETEITEMW:
      return;
  }
}

void TCustomTreeView::WndProc(TMessage& Message) {
  // A tree whose nodes drag by themselves still takes a click as a click:
  // the tree's own button handling runs (it focuses and selects the node
  // under the mouse, or reports that the mouse left the node with the button
  // held) and the drag begins only when it reported one. Starting the drag
  // at every button press instead would leave a plain click to the drag's
  // drop, which selects nothing when the tree was not focused.
  if ((Message.Msg == WM_LBUTTONDOWN || Message.Msg == WM_LBUTTONDBLCLK) && DragMode() == dmAutomatic &&
      !Dragging() && HandleAllocated()) {
    // Set by hand because this path goes straight to Dispatch and does not pass through
    // TWinControl::WndProc.
    SetControlState(ControlState() + csLButtonDown);
    if (Message.Msg == WM_LBUTTONDBLCLK) {
      Dispatch(Message);
      return;
    }
    // Cleared before the press is dispatched, so that a value found afterwards comes from this
    // press and not from an earlier drag.
    FDragged = false;
    FDragItem = nullptr;
    if (CanFocus()) SetFocus();
    // The tree watches the mouse until the button comes up (which it takes)
    // or the mouse leaves the node.
    Dispatch(Message);
    // A handler run during the dispatch may have destroyed the window, and the steps below need
    // it.
    if (!HandleAllocated()) return;
    if (FDragged) {
      // (Found by its item: the node may have gone meanwhile.)
      if (TTreeNode* node = Items()->GetNode(FDragItem)) node->SetSelected(true);
      FDragItem = nullptr;
      // The mouse is already off the node: the drag starts at once.
      BeginDrag(true);
    } else if (!(GetKeyState(VK_LBUTTON) & 0x8000)) {
      // The tree took the button's coming up while it watched the mouse:
      // the control still hears of it.
      POINT p;
      GetCursorPos(&p);
      ::ScreenToClient(FHandle, &p);
      // The cursor may be left of or above the window. Going through SmallInt keeps the sign in 16
      // bits: -5 is packed as 65531 and read back as -5.
      Perform(WM_LBUTTONUP, 0, MAKELPARAM(Word(SmallInt(p.x)), Word(SmallInt(p.y))));
    }
    return;
  }
  TWinControl::WndProc(Message);
}

void TCustomTreeView::Dispatch(TMessage& Message) {
  if (Message.Msg == CN_NOTIFY) {
    CNNotify(Message);
    return;
  }
  // The node is selected before the message goes on, so handlers of the right click already see it
  // as the selected one. A click beside the nodes leaves the selection alone.
  if (Message.Msg == WM_RBUTTONDOWN && FRightClickSelect) {
    if (TTreeNode* n = GetNodeAt(Message.XPos(), Message.YPos())) n->SetSelected(true);
  }
  TWinControl::Dispatch(Message);
}
