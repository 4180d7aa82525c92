/*
 * Runs a tree view's drag and drop, deletion by key, label editing and item colours. Dispatch
 * sorts the window messages: drag messages go to CMDragMessage, which tracks the node under the
 * mouse, asks the hooks whether a drop is allowed and hands an accepted one to MoveOrCopyNodes.
 * That moves the node or builds a copy of its subtree, then lets CopyNodeData add a descendant's
 * data. DragNode, DropNode and the drag images are static, so source and target trees work on the
 * same drag. FStructureChanging tells descendants that nodes are being rearranged by code.
 */
#include "dxtree.h"

#include <commctrl.h>

#include "Dialogs.h"
#include "Forms.h"
#include "ImgList.h"
#include "Imm.h"
#include "Messages.h"
#include "Streaming.h"
#include "SysUtils.h"
#include "TypInfo.h"
#include "Utf8.h"

TOVANI_IMPLEMENT_CLASS(TdxTreeNode, TTreeNode)
TOVANI_IMPLEMENT_CLASS(TtmpDragObject, TDragControlObject)
TOVANI_IMPLEMENT_CLASS(TCustomdxTreeView, TCustomTreeView)
TOVANI_IMPLEMENT_CLASS_FACTORY(TdxTreeView, TCustomdxTreeView)

TOVANI_PUBLISHED(TCustomdxTreeView) {
  Property("ShowNodeHint", &TCustomdxTreeView::ShowNodeHint, &TCustomdxTreeView::SetShowNodeHint);
  // Stored only once a text has been set, so the built-in default is not written out with the
  // form.
  Property("DeletingConfirmationMessage", &TCustomdxTreeView::DeletingConfirmationMessage,
           &TCustomdxTreeView::SetDeletingConfirmationMessage)
      .Stored(&TCustomdxTreeView::IsConfirmationAssigned);
  Property("OnCustomDraw", &TCustomdxTreeView::OnCustomDraw);
  Property("OnDragDropIsCopy", &TCustomdxTreeView::OnDragDropIsCopy);
  Property("OnDragDropTreeNode", &TCustomdxTreeView::OnDragDropTreeNode);
  Property("OnEndDragTreeNode", &TCustomdxTreeView::OnEndDragTreeNode);
}

TTreeNode* TCustomdxTreeView::DragNode = nullptr;
TTreeNode* TCustomdxTreeView::DropNode = nullptr;
TDragImageList* TCustomdxTreeView::FDragImages = nullptr;

namespace {

// The copy cursor: the arrow with a small plus box below it, drawn here
// once and given to the screen under its number.
HCURSOR MakeCopyCursor() {
  const int w = GetSystemMetrics(SM_CXCURSOR), h = GetSystemMetrics(SM_CYCURSOR);
  // Mask rows are one bit per pixel, padded to whole 16-bit words: a width of 32 gives 4 bytes, a
  // width of 33 gives 6.
  const int stride = (w + 15) / 16 * 2;
  // All AND bits set and all XOR bits clear make the whole cursor transparent; put then changes
  // single pixels.
  std::vector<BYTE> andMask(size_t(stride) * h, 0xFF), xorMask(size_t(stride) * h, 0);
  // Black pixels: AND 0, XOR 0; white: AND 0, XOR 1; transparent: AND 1, XOR 0.
  auto put = [&](int x, int y, bool white) {
    if (x < 0 || y < 0 || x >= w || y >= h) return;
    size_t i = size_t(y) * stride + x / 8;
    // The leftmost pixel is the highest bit: x = 10 falls in byte 1 of its row with mask 0x20.
    BYTE bit = BYTE(0x80 >> (x % 8));
    andMask[i] &= BYTE(~bit);
    if (white) xorMask[i] |= bit;
    else xorMask[i] &= BYTE(~bit);
  };
  // The arrow: a black outline filled white, 12 rows of widening wedge and a tail.
  for (int y = 0; y < 12; ++y)
    for (int x = 0; x <= y; ++x) put(x, y, x != 0 && x != y && y != 11);
  for (int y = 12; y < 17; ++y) {
    put(0, y, false);
    put(1, y, true);
    put(2, y, false);
  }
  // The plus box, lower right.
  const int bx = 12, by = 14, size = 11;
  for (int y = 0; y < size; ++y)
    for (int x = 0; x < size; ++x) {
      bool edge = x == 0 || y == 0 || x == size - 1 || y == size - 1;
      // With size 11 the arms cross at 5 and run from 2 to 8, leaving a white ring between the
      // plus and the black edge.
      bool plus = (x == size / 2 && y >= 2 && y <= size - 3) || (y == size / 2 && x >= 2 && x <= size - 3);
      put(bx + x, by + y, !(edge || plus));
    }
  // The hot spot 0, 0 is the tip of the arrow.
  return CreateCursor(GetModuleHandleW(nullptr), 0, 0, w, h, andMask.data(), xorMask.data());
}

void RegisterCopyCursor() {
  static bool done = false;
  // Each tree's constructor calls this. While there is no Screen the flag stays false and a later
  // tree tries again; once there is one, a single attempt is made, even if creating the cursor
  // fails.
  if (done || !Screen) return;
  done = true;
  if (HCURSOR c = MakeCopyCursor()) Screen->SetCursors(crdxTreeDragCopy, c);
}

// Null for a null node and also for a node in a tree of some other class, so callers must test the
// result.
TCustomdxTreeView* TreeOf(TTreeNode* n) { return n ? dynamic_cast<TCustomdxTreeView*>(n->TreeView()) : nullptr; }

}  // namespace

// GetKeyState sets the high bit while a key is down, which makes the short result negative.
bool dxTreeCtrlDown() { return GetKeyState(VK_CONTROL) < 0; }

// ---------------------------------------------------------------- node

void TdxTreeNode::MoveTo(TTreeNode* Destination, TNodeAttachMode Mode) {
  if (Mode != naAddChild && Mode != naAddChildFirst) {
    TTreeNode::MoveTo(Destination, Mode);
    return;
  }
  // A node cannot become a child of itself or of its own descendant; such a move, or one without a
  // destination, is silently ignored.
  if (!Destination || Destination == this || Destination->HasAsParent(this)) return;
  auto* tree = TreeOf(Destination);
  if (!tree) {
    TTreeNode::MoveTo(Destination, Mode);
    return;
  }
  // The placeholder is made and freed with StructureChanging set so that a
  // data-aware tree never writes it; the move itself runs without the flag.
  tree->SetStructureChanging(true);
  TTreeNode* placeholder = Mode == naAddChild ? Destination->Owner()->AddChild(Destination, "")
                                              : Destination->Owner()->AddChildFirst(Destination, "");
  tree->SetStructureChanging(false);
  // Inserting before the placeholder makes this node its sibling, and so a child of Destination:
  // last for naAddChild, first for naAddChildFirst.
  TTreeNode::MoveTo(placeholder, naInsert);
  tree->SetStructureChanging(true);
  delete placeholder;
  // The flag ends false whatever it was on entry; it is not restored to an earlier value.
  tree->SetStructureChanging(false);
}

TCursor TtmpDragObject::GetDragCursor(bool Accepted, Integer X, Integer Y) {
  // A refused drop wins over Ctrl. The key is read anew on each call, so the cursor can change in
  // the middle of a drag.
  if (!Accepted) return crNoDrop;
  if (dxTreeCtrlDown()) return crdxTreeDragCopy;
  return Control() ? Control()->DragCursor() : crDrag;
}

// ---------------------------------------------------------------- tree

TCustomdxTreeView::TCustomdxTreeView(TComponent* AOwner)
    : TCustomTreeView(AOwner), FCustomDrawFont(std::make_unique<TFont>()) {
  RegisterCopyCursor();
}

TCustomdxTreeView::~TCustomdxTreeView() {
  // The two nodes are shared by all trees and would otherwise point into a tree that is gone.
  if (DragNode && TreeOf(DragNode) == this) DragNode = nullptr;
  if (DropNode && TreeOf(DropNode) == this) DropNode = nullptr;
}

void TCustomdxTreeView::SetSelectedIndex(Integer v) {
  if (v == FSelectedIndex) return;
  FSelectedIndex = v;
  // Updates the nodes that exist; CreateNode gives the same index to later ones, except for -1,
  // which leaves a new node's own value alone.
  for (TTreeNode* n = Items()->GetFirstNode(); n; n = n->GetNext()) n->SetSelectedIndex(v);
}

String TCustomdxTreeView::DeletingConfirmationMessage() const {
  // The flag, not an empty string, marks an unset message, so a text deliberately set to empty
  // stays empty.
  return FIsConfirmationAssigned ? FDeletingConfirmationMessage : String("Do you want to delete the item \"%s\"");
}

void TCustomdxTreeView::SetDeletingConfirmationMessage(const String& v) {
  FDeletingConfirmationMessage = v;
  FIsConfirmationAssigned = true;
}

void TCustomdxTreeView::DefineProperties(TFiler* Filer) {
  TCustomTreeView::DefineProperties(Filer);
  Filer->DefineProperty(
      "IsConfirmationAssigned", [this](TReader* r) { FIsConfirmationAssigned = r->ReadBoolean(); },
      [this](TWriter* w) { w->WriteBoolean(FIsConfirmationAssigned); }, FIsConfirmationAssigned);
}

void TCustomdxTreeView::SetFocus() {
  // Without a parent form, the parent must at least have a window handle; otherwise the call does
  // nothing.
  if (GetParentForm(this) || (Parent() && Parent()->HandleAllocated())) TCustomTreeView::SetFocus();
}

TTreeNode* TCustomdxTreeView::CreateNode() {
  // Nodes have to be of this class for the MoveTo override above to take effect.
  auto* n = new TdxTreeNode(Items());
  if (FSelectedIndex != -1) n->SetSelectedIndex(FSelectedIndex);
  return n;
}

void TCustomdxTreeView::DoCustomDraw(TTreeNode* TreeNode, TFont* AFont, TColor& AColor, TColor& ABkColor) {
  if (OnCustomDraw) OnCustomDraw(this, TreeNode, AFont, AColor, ABkColor);
}

String TCustomdxTreeView::GetNodeText(TTreeNode* Node) { return Node ? Node->Text() : String(); }

// Hook for descendants that keep data with their nodes. Both lists run in parallel: entry i of the
// second is the copy of entry i of the first. Throwing from an override makes MoveOrCopyNodes
// remove the new nodes.
void TCustomdxTreeView::CopyNodeData(const std::vector<TTreeNode*>&, const std::vector<TTreeNode*>&, bool) {}

void TCustomdxTreeView::DoDragDropTreeNode(TTreeNode* Destination, TTreeNode* Source, bool& Accept) {
  if (OnDragDropTreeNode) OnDragDropTreeNode(Destination, Source, Accept);
}

void TCustomdxTreeView::DoDragDropIsCopy(TTreeNode* Destination, TTreeNode* Source, bool& IsCopy) {
  if (OnDragDropIsCopy) OnDragDropIsCopy(Destination, Source, IsCopy);
}

void TCustomdxTreeView::GetNodeStructure(TTreeNode* Node, std::vector<TTreeNode*>& List) {
  // Pre-order without recursion: a deep tree cannot exhaust the stack.
  std::vector<TTreeNode*> stack{Node};
  while (!stack.empty()) {
    TTreeNode* n = stack.back();
    stack.pop_back();
    List.push_back(n);
    // Children are pushed last to first so that the first is popped next. For A with children B
    // and C, and D under B, the list is A, B, D, C. MoveOrCopyNodes relies on a parent coming
    // before its children.
    for (Integer i = n->Count() - 1; i >= 0; --i) stack.push_back(n->Item(i));
  }
}

bool TCustomdxTreeView::IsCustomDraw() { return static_cast<bool>(OnCustomDraw); }

void TCustomdxTreeView::DoStartDrag(TDragObject*& DragObject) {
  FDragObject = std::make_unique<TtmpDragObject>(this);
  DragObject = FDragObject.get();
  TCustomTreeView::DoStartDrag(DragObject);
  FDragImages = GetDragImages();
  // A tree without focus starts a drag with no DragNode, and the drop code below then leaves the
  // nodes alone.
  DragNode = Focused() ? Selected() : nullptr;
}

void TCustomdxTreeView::DoEndDrag(TObject* Target, Integer X, Integer Y) {
  TCustomTreeView::DoEndDrag(Target, X, Y);
  FDragObject.reset();
  DragNode = nullptr;
}

void TCustomdxTreeView::HideDragImage() {
  // The shared image list serves drags begun in one of these trees; for other drags the object
  // that came with dmDragEnter is used.
  if (FDragImages) FDragImages->HideDragImage();
  else if (FForeignDragObject) FForeignDragObject->HideDragImage();
}

void TCustomdxTreeView::ShowDragImage() {
  if (FDragImages) FDragImages->ShowDragImage();
  else if (FForeignDragObject) FForeignDragObject->ShowDragImage();
}

// Within one tree a move keeps the node object. A copy, or a move from another tree, builds new
// nodes, and the move then deletes the source. The result is therefore Source itself or its copy,
// and after a move between trees Source must not be used again.
TTreeNode* TCustomdxTreeView::MoveOrCopyNodes(TTreeNode* Source, TTreeNode* Destination, bool IsCopy) {
  if (!Source) return nullptr;
  auto* sourceTree = TreeOf(Source);
  bool foreign = Source->TreeView() != this;
  std::vector<TTreeNode*> list;
  FStructureChanging = IsCopy || foreign;
  // The list is complete before a node is added, so a copy placed inside its own source does not
  // go on to copy itself.
  GetNodeStructure(Source, list);
  FStructureChanging = false;

  TNodeAttachMode mode = Destination ? naAddChild : naAdd;
  // The handler gets the mode by reference and may change it, for example from child to sibling,
  // so it has to run before the mode is used.
  if (OnEndDragTreeNode) OnEndDragTreeNode(Destination, Source, mode);
  if (Destination && (mode == naAddChild || mode == naAddChildFirst)) Destination->SetHasChildren(true);

  TTreeNode* result = nullptr;
  if (foreign || IsCopy) {
    FStructureChanging = true;
    std::vector<TTreeNode*> created;
    created.reserve(list.size());
    for (size_t i = 0; i < list.size(); ++i) {
      TTreeNode* src = list[i];
      TTreeNode* made;
      if (i == 0) {
        made = Items()->InternalAddObject(Destination, GetNodeText(src), nullptr, mode);
      } else {
        // The parent's copy: the new node at the parent's place in the list.
        size_t parentIndex = 0;
        // Parents come earlier in the list, so searching below i is enough. In A, B, D, C the
        // parent of D is found at 1, and D's copy goes under created[1].
        for (size_t k = 0; k < i; ++k)
          if (list[k] == src->Parent()) parentIndex = k;
        made = Items()->AddChild(created[parentIndex], GetNodeText(src));
      }
      created.push_back(made);
    }
    try {
      CopyNodeData(list, created, true);
    } catch (...) {
      // The copy's records could not be written: its nodes go again (their
      // records are gone already), and the trees are as they were.
      if (!created.empty()) created.front()->Delete();
      FStructureChanging = false;
      throw;
    }
    FStructureChanging = false;
    if (!created.empty()) {
      result = created.front();
      if (Destination) Destination->SetHasChildren(true);
    }
  } else {
    // For the two child modes TdxTreeNode::MoveTo clears this flag before the real move; for other
    // modes it stays set throughout.
    FStructureChanging = true;
    Source->MoveTo(Destination, mode);
    FStructureChanging = false;
    result = Source;
  }
  // A move between trees takes the source away, unless its tree is read-only.
  // When the source cannot go (its record refuses to be deleted) the copy
  // goes again: a move happens whole or not at all.
  if (foreign && !IsCopy && sourceTree && !sourceTree->ReadOnly()) {
    try {
      Source->Delete();
    } catch (...) {
      if (result) {
        // An error while removing the copy is swallowed, so the one thrown on is the first, which
        // tells why the source could not go.
        try {
          result->Delete();
        } catch (...) {
        }
      }
      throw;
    }
  }
  return result;
}

void TCustomdxTreeView::KeyDown(Word& Key, TShiftState Shift) {
  // While a label is being edited, Delete belongs to the editor and must not remove the node.
  if (Key == VK_DELETE && FCanDeleteNode && !ReadOnly() && Selected() && !IsEditing()) {
    TTreeNode* node = Selected();
    String text;
    try {
      text = Format(DeletingConfirmationMessage(), {node->Text()});
    } catch (const Exception&) {
      text = DeletingConfirmationMessage();  // a text without a placeholder is shown as it is
    }
    // With confirmation off the dialog is not shown at all; with it on, any answer but cancel
    // deletes.
    if (!FConfirmDeleteNode || MessageDlg(text, mtConfirmation, {mbOK, mbCancel}) != mrCancel) {
      try {
        node->Delete();
      } catch (...) {
        // A node that could not go stays; the user sees why.
        Application->HandleException(this);
      }
    }
  }
  TCustomTreeView::KeyDown(Key, Shift);
}

// Works in three steps: the tree's own handling by kind, then the acceptance test for a drag still
// under way, then the inherited dispatch, whose result may be raised to accepted at the end.
// WParam holds the kind and LParam the drag record.
void TCustomdxTreeView::CMDragMessage(TMessage& Message) {
  auto* rec = reinterpret_cast<TDragRec*>(Message.LParam);
  auto kind = static_cast<TDragMessage>(Message.WParam);
  bool accept = false;
  if (!rec) {
    TCustomTreeView::Dispatch(Message);
    return;
  }
  switch (kind) {
    case dmDragEnter:
      FDragging = true;
      DropNode = nullptr;
      FForeignDragObject = rec->Source;
      break;
    case dmDragLeave:
      if (DragNode) {
        HideDragImage();
        SetDropTarget(nullptr);
        // When the drag leaves its own tree, the selection goes back to the node being dragged.
        if (DragNode->TreeView() == this) DragNode->SetSelected(true);
        ShowDragImage();
      }
      FForeignDragObject = nullptr;
      break;
    case dmDragMove: {
      TPoint p = ScreenToClient(rec->Pos);
      TTreeNode* node = nullptr;
      THitTests hit = GetHitTestInfoAt(p.X, p.Y);
      // Only the icon, label and state icon count as the node. The indent and the blank space
      // beside a label count as empty area, which means the top level.
      if (hit.Contains(htOnIcon) || hit.Contains(htOnLabel) || hit.Contains(htOnStateIcon)) node = GetNodeAt(p.X, p.Y);
      if (!node) {
        DropNode = nullptr;
        // The drag image is taken off while the highlight is redrawn, since drawing beneath it
        // would leave traces on the screen.
        HideDragImage();
        SetDropTarget(nullptr);
        ShowDragImage();
      } else {
        if (node == DropNode) {
          // Hovering on one row scrolls by a row near the edges.
          TTreeNode* top = TopItem();
          TTreeNode* prevVisible = node->GetPrevVisible();
          // Scrolls up from the first visible row, or from the second if something lies above the
          // first. With row 5 on top, hovering over 5 or 6 brings up row 4; with the very first
          // row on top, the second row falls through to the downward test.
          if (top && (node == top || (prevVisible == top && top->GetPrevVisible()))) {
            if (TTreeNode* up = top->GetPrevVisible()) SetTopItem(up);
          } else {
            // Scroll down when the next row, or the one after it, does not
            // start inside the window: the user hovers over the last rows.
            auto startsOutside = [this](TTreeNode* n) {
              // TVM_GETITEMRECT expects the item handle in the first bytes of the rectangle it
              // fills, and fails for an item that is not visible.
              RECT r;
              *reinterpret_cast<HTREEITEM*>(&r) = n->ItemId();
              return !SendMessageW(Handle(), TVM_GETITEMRECT, FALSE, reinterpret_cast<LPARAM>(&r)) ||
                     r.top >= ClientHeight();
            };
            TTreeNode* next = node->GetNextVisible();
            TTreeNode* after = next ? next->GetNextVisible() : nullptr;
            bool cut = (next && startsOutside(next)) || (after && startsOutside(after));
            if (cut && top)
              if (TTreeNode* down = top->GetNextVisible()) SetTopItem(down);
          }
        }
        if (node != DropNode) {
          DropNode = node;
          HideDragImage();
          SetDropTarget(node);
          ShowDragImage();
        }
      }
      break;
    }
    case dmDragDrop: {
      FForeignDragObject = nullptr;
      // Ctrl gives the starting value; DoDragDropIsCopy may turn it round before it is used.
      bool isCopy = dxTreeCtrlDown();
      if (DropNode) {
        SetDropTarget(nullptr);
        DropNode->SetSelected(true);
        Invalidate();
        // A node is not dropped on itself or into its own subtree, and this holds for copies too.
        if (DragNode && DropNode != DragNode && !DropNode->HasAsParent(DragNode)) {
          DoDragDropIsCopy(DropNode, DragNode, isCopy);
          // A plain move to the present parent would change nothing and is not offered, unless an
          // OnEndDragTreeNode handler is there to pick another attach mode.
          if (DragNode->Parent() != DropNode || isCopy || OnEndDragTreeNode) {
            accept = true;
            DoDragDropTreeNode(DropNode, DragNode, accept);
          }
        }
      } else if (DragNode) {
        DoDragDropIsCopy(nullptr, DragNode, isCopy);
        // Here accept is still false: a drop on empty area is refused unless the hook allows it.
        DoDragDropTreeNode(nullptr, DragNode, accept);
      }
      if (accept) {
        TTreeNode* target = DropNode;
        try {
          if (TTreeNode* result = MoveOrCopyNodes(DragNode, target, isCopy)) {
            result->MakeVisible();
            result->SetSelected(true);
          }
        } catch (...) {
          // The drag is over all the same; the error goes on to be shown.
          FDragging = false;
          DropNode = nullptr;
          DragNode = nullptr;
          FDragImages = nullptr;
          SetDropTarget(nullptr);
          Invalidate();
          throw;
        }
        SetDropTarget(target);
      }
      FDragging = false;
      DropNode = nullptr;
      Invalidate();
      break;
    }
    case dmDragCancel:
      FForeignDragObject = nullptr;
      FDragging = false;
      DropNode = nullptr;
      Invalidate();
      break;
    default:
      break;
  }
  if (kind != dmDragDrop && kind != dmDragCancel && kind != dmFindTarget && DragNode && DropNode != DragNode) {
    if (DropNode) {
      // With an OnDragOver handler this starts as false, leaving the decision over a node to that
      // handler. Otherwise any node outside the dragged subtree will do, subject to the hook.
      accept = !OnDragOver && !(DragNode->HasChildren() && DropNode->HasAsParent(DragNode));
      if (accept) DoDragDropTreeNode(DropNode, DragNode, accept);
    } else {
      accept = false;
      DoDragDropTreeNode(nullptr, DragNode, accept);
    }
  }
  TCustomTreeView::Dispatch(Message);
  if (kind == dmDragDrop || kind == dmDragCancel) {
    // Cleared after the inherited dispatch, so drop handlers run from there can still read
    // DragNode.
    DragNode = nullptr;
    FDragImages = nullptr;
    SetDropTarget(nullptr);
  } else if ((kind == dmDragMove || kind == dmDragLeave) && accept && Message.Result == 0) {
    Message.Result = 1;
  }
}

void TCustomdxTreeView::PrepareLabelEditor(TTreeNode* Node, HWND Editor) {
  ::SetImeMode(Editor, ImeMode());
  if (!OnPrepareEditText) return;
  String text = Node->Text();
  // The handler changes a local copy: the editor shows the new text while the node keeps its own.
  OnPrepareEditText(this, Node, text);
  std::u16string w = Utf8ToUtf16(text);
  SetWindowTextW(Editor, reinterpret_cast<LPCWSTR>(w.c_str()));
}

bool TCustomdxTreeView::HandleCustomDraw(TMessage& Message) {
  // False hands the message to the inherited drawing, which is left in charge when an advanced
  // handler is set.
  if (OnAdvancedCustomDraw || OnAdvancedCustomDrawItem) return false;
  auto* cd = reinterpret_cast<NMTVCUSTOMDRAW*>(Message.LParam);
  switch (cd->nmcd.dwDrawStage) {
    case CDDS_PREPAINT:
      // Drawing by item is requested only when a hook wants it; otherwise the item stage below is
      // not asked for.
      Message.Result = IsCustomDraw() ? CDRF_NOTIFYITEMDRAW : CDRF_DODEFAULT;
      return true;
    case CDDS_ITEMPREPAINT: {
      auto* node = reinterpret_cast<TTreeNode*>(cd->nmcd.lItemlParam);
      if (!node) return false;
      // Starts afresh from the tree's font for each item, so one node's changes do not carry over
      // to the next.
      FCustomDrawFont->Assign(Font());
      TColor color = FCustomDrawFont->Color(), bk = clWindow;
      DoCustomDraw(node, FCustomDrawFont.get(), color, bk);
      bool highlighted = (cd->nmcd.uItemState & (CDIS_SELECTED | CDIS_CHECKED)) || node == DropNode;
      // In a focused tree, selected nodes and the drop target keep the system's highlight colours.
      // Without focus, even a selected node gets the hook's colours.
      if (!Focused() || !highlighted) {
        cd->clrText = ColorToRGB(color);
        cd->clrTextBk = ColorToRGB(bk);
      }
      // The font is a member because the control goes on drawing with its handle after this
      // returns; CDRF_NEWFONT announces the change.
      SelectObject(cd->nmcd.hdc, FCustomDrawFont->Handle());
      Message.Result = CDRF_NEWFONT;
      return true;
    }
    default:
      return false;
  }
}

void TCustomdxTreeView::Dispatch(TMessage& Message) {
  switch (Message.Msg) {
    case CM_DRAG:
      CMDragMessage(Message);
      // CMDragMessage calls the inherited dispatch itself, so falling through would handle the
      // message twice.
      return;
    case CN_NOTIFY: {
      auto* hdr = reinterpret_cast<NMHDR*>(Message.LParam);
      if (hdr->code == NM_CUSTOMDRAW && HandleCustomDraw(Message)) return;
      if (hdr->code == TVN_BEGINLABELEDITW) {
        // The inherited handling goes first because it decides whether editing is allowed; a
        // non-zero result cancels it.
        TCustomTreeView::Dispatch(Message);
        if (Message.Result != 0) return;  // editing refused
        auto* nm = reinterpret_cast<NMTVDISPINFOW*>(Message.LParam);
        // The item data normally holds the node; when it is empty, the node is looked up by its
        // item handle.
        TTreeNode* node = nm->item.lParam ? reinterpret_cast<TTreeNode*>(nm->item.lParam)
                                          : Items()->GetNode(nm->item.hItem);
        HWND edit = reinterpret_cast<HWND>(SendMessageW(Handle(), TVM_GETEDITCONTROL, 0, 0));
        if (node && edit) PrepareLabelEditor(node, edit);
        return;
      }
      break;
    }
    case WM_NOTIFY: {
      auto* hdr = reinterpret_cast<NMHDR*>(Message.LParam);
      if (!FShowNodeHint && (hdr->code == TTN_NEEDTEXTW || hdr->code == TTN_NEEDTEXTA)) {
        auto* tt = reinterpret_cast<NMTTDISPINFOW*>(Message.LParam);
        tt->szText[0] = 0;
        // An empty text keeps the tooltip from appearing. Pointing at the structure's own buffer
        // means no other storage has to outlive the call.
        tt->lpszText = tt->szText;
        Message.Result = 0;
        return;
      }
      break;
    }
  }
  TCustomTreeView::Dispatch(Message);
}
