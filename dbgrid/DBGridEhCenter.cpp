// The grid center: cell clicks and the indicator title's press and popup
// menu (visible columns, clipboard commands, select all and the title's own
// drop-down menu items), each replaceable by an event of the center or grid.
#include <algorithm>

#include "DBGridEh.h"
#include "DBGridEhImpExp.h"
#include "Forms.h"
#include "Menus.h"

// Routes presses and clicks between a grid and its center, letting an event replace the default at
// each stage. A press on the indicator title reaches the grid's DoIndicatorTitleMouseDown, whose
// default presses the title, asks DoBuildIndicatorTitleMenu for a menu and pops it up under the
// cell. Unless the grid's own event answers, the center builds that menu. The default build
// refills one menu shared between grids, so its entries serve the grid that built last. The center
// also lists its grids, so that its destructor can clear their pointers to it.
TOVANI_IMPLEMENT_CLASS(TDBGridEhCenter, TPersistent)

const char* const SVisibleColumnsEh = "Visible columns";
const char* const SCutEh = "Cut";
const char* const SCopyEh = "Copy";
const char* const SPasteEh = "Paste";
const char* const SDeleteEh = "Delete";
const char* const SSelectAllEh = "Select All";

namespace {

// A sub-item of "Visible columns": toggles its column's visibility.
class TColumnEhMenuItem : public TMenuItem {
 public:
  TColumnEhMenuItem(TComponent* AOwner, TColumnEh* AColumn) : TMenuItem(AOwner), Column(AColumn) {}
  TColumnEh* Column;
  // The check mark is not updated here; the next build of the menu sets it again from Visible().
  void Click() override {
    TMenuItem::Click();
    Column->SetVisible(!Column->Visible());
  }
};

// One of the five edit commands, run on its grid.
class TDBGridEhMenuItem : public TMenuItem {
 public:
  TDBGridEhMenuItem(TComponent* AOwner, Byte AKind) : TMenuItem(AOwner), ActionKind(AKind) {}
  TCustomDBGridEh* Grid = nullptr;
  Byte ActionKind;   // 1 cut, 2 copy, 3 paste, 4 delete, 5 select all
  void Click() override {
    TMenuItem::Click();
    // Grid stays null until a build assigns it, and a click before that runs no command.
    if (!Grid) return;
    switch (ActionKind) {
      case 1: CutGridSelectionToClipboard(Grid, false); break;
      case 2: CopyGridSelectionToClipboard(Grid, false); break;
      case 3: PasteClipboardIntoGrid(Grid, false); break;
      case 4: DeleteGridSelection(Grid, false); break;
      case 5: Grid->Selection()->SelectAll(); break;
    }
  }
};

// The shared menu and its shared entries, owned by the screen object.
struct TSharedIndicatorMenu {
  TPopupMenu* Menu = nullptr;
  TMenuItem* VisibleColumns = nullptr;
  // Entry i carries ActionKind i + 1: Actions[0] is cut (1), Actions[4] is select all (5). The
  // default build counts on this order when it pairs the entries with its own tables.
  TDBGridEhMenuItem* Actions[5] = {};
};

// Creates the menu and its lasting entries on the first call; a non-null Menu marks them as made.
// Their owner is Screen, not the menu, and the rebuild tells by that owner which entries it must
// keep.
TSharedIndicatorMenu& SharedMenu() {
  static TSharedIndicatorMenu m;
  if (!m.Menu) {
    m.Menu = new TPopupMenu(Screen);
    m.Menu->SetName("DBGridEhIndicatorTitlePopupMenu");
    m.VisibleColumns = new TMenuItem(Screen);
    m.VisibleColumns->SetCaption(SVisibleColumnsEh);
    const char* captions[5] = {SCutEh, SCopyEh, SPasteEh, SDeleteEh, SSelectAllEh};
    for (Byte i = 0; i < 5; ++i) {
      m.Actions[i] = new TDBGridEhMenuItem(Screen, Byte(i + 1));
      m.Actions[i]->SetCaption(captions[i]);
    }
  }
  return m;
}

}   // namespace

// The center is a function-local static: it is constructed on the first call and destroyed at
// program exit, when its destructor detaches the grids still registered.
TDBGridEhCenter* GetGridEhCenter() {
  static TDBGridEhCenter center;
  return &center;
}

// Takes each grid off the list before touching it and writes FCenter directly. Going through
// SetCenter would call back into UnregisterGrid while the list is being drained. A grid that has
// since moved to another center keeps that one.
TDBGridEhCenter::~TDBGridEhCenter() {
  while (!FGridList.empty()) {
    TCustomDBGridEh* g = FGridList.back();
    FGridList.pop_back();
    if (g->FCenter == this) g->FCenter = nullptr;
  }
}

// A grid is listed at most once, so registering it again changes nothing.
void TDBGridEhCenter::RegisterGrid(TCustomDBGridEh* Grid) {
  if (!IsGridRegistered(Grid)) FGridList.push_back(Grid);
}

// Erases whatever matches; a grid that is not in the list is no error.
void TDBGridEhCenter::UnregisterGrid(TCustomDBGridEh* Grid) {
  FGridList.erase(std::remove(FGridList.begin(), FGridList.end(), Grid), FGridList.end());
}

bool TDBGridEhCenter::IsGridRegistered(TCustomDBGridEh* Grid) const {
  return std::find(FGridList.begin(), FGridList.end(), Grid) != FGridList.end();
}

// The event replaces the default build entirely. A handler that wants the standard entries as well
// has to call DefaultBuildIndicatorTitleMenu itself.
void TDBGridEhCenter::BuildIndicatorTitleMenu(TCustomDBGridEh* Grid, TPopupMenu*& PopupMenu) {
  if (OnBuildIndicatorTitleMenu) OnBuildIndicatorTitleMenu(Grid, PopupMenu);
  else DefaultBuildIndicatorTitleMenu(Grid, PopupMenu);
}

void TDBGridEhCenter::CellMouseClick(TCustomDBGridEh* Grid, TGridCoord Cell, TMouseButton Button, TShiftState Shift,
                                     Integer X, Integer Y) {
  if (OnCellMouseClick) OnCellMouseClick(Grid, Cell, Button, Shift, X, Y);
  else DefaultCellMouseClick(Grid, Cell, Button, Shift, X, Y);
}

void TDBGridEhCenter::IndicatorTitleMouseDown(TCustomDBGridEh* Grid, TGridCoord Cell, TMouseButton Button,
                                              TShiftState Shift, Integer X, Integer Y) {
  if (OnIndicatorTitleMouseDown) OnIndicatorTitleMouseDown(Grid, Cell, Button, Shift, X, Y);
  else DefaultIndicatorTitleMouseDown(Grid, Cell, Button, Shift, X, Y);
}

// Hands the press back to the grid, which first tries its own event and then its built-in
// handling.
void TDBGridEhCenter::DefaultIndicatorTitleMouseDown(TCustomDBGridEh* Grid, TGridCoord Cell, TMouseButton Button,
                                                     TShiftState Shift, Integer X, Integer Y) {
  Grid->DoIndicatorTitleMouseDown(Cell, Button, Shift, X, Y);
}

// Empties the shared menu, then adds the global entries if the title uses them, then copies of the
// title's own drop-down items. PopupMenu is pointed at the shared menu even if nothing ends up in
// it; the caller checks the count.
void TDBGridEhCenter::DefaultBuildIndicatorTitleMenu(TCustomDBGridEh* Grid, TPopupMenu*& PopupMenu) {
  TSharedIndicatorMenu& shared = SharedMenu();
  TPopupMenu* menu = shared.Menu;
  // Entries of the last build: ours are freed, shared ones only detached.
  TMenuItem* items = menu->Items();
  while (items->Count() > 0) {
    TMenuItem* item = items->Items(items->Count() - 1);
    items->Remove(item);
    // Column sub-items, separators and copies are created with the menu as owner. The entries
    // owned by Screen fail this test and are added again below.
    if (item->Owner() == menu) delete item;
  }
  PopupMenu = menu;
  TDBGridEhIndicatorTitle* title = Grid->IndicatorTitle();
  if (title->UseGlobalMenu()) {
    if (FIndicatorMenuItems.Contains(gimiVisibleColumns)) {
      TMenuItem* vc = shared.VisibleColumns;
      // This entry outlives the build, so without emptying it the previous grid's columns would
      // remain in the submenu.
      vc->Clear();
      TDBGridColumnsEh* cols = Grid->Columns();
      for (Integer i = 0; i < cols->Count(); ++i) {
        TColumnEh* c = cols->Item(i);
        String caption = c->Title()->Caption();
        // A column with an empty title would give a blank line, so it cannot be toggled from here.
        if (caption.empty()) continue;
        auto* sub = new TColumnEhMenuItem(menu, c);
        sub->SetCaption(caption);
        sub->SetChecked(c->Visible());
        vc->Add(sub);
      }
      items->Add(vc);
    }
    const TDBGridEhIndicatorMenuItem kinds[5] = {gimiCut, gimiCopy, gimiPaste, gimiDelete, gimiSelectAll};
    const TDBGridEhEditAction actions[5] = {geaCutEh, geaCopyEh, geaPasteEh, geaDeleteEh, geaSelectAllEh};
    // The tables run in parallel with shared.Actions and the switch. Index 3, for example, joins
    // gimiDelete, geaDeleteEh, CanDeleteSelection and the entry of kind 4. A change of order must
    // be made in all of them.
    for (int i = 0; i < 5; ++i) {
      if (!FIndicatorMenuItems.Contains(kinds[i])) continue;
      TDBGridEhMenuItem* item = shared.Actions[i];
      item->Grid = Grid;
      bool can = false;
      switch (i) {
        case 0: can = Grid->CanCutSelection(); break;
        case 1: can = Grid->CanCopySelection(); break;
        case 2: can = Grid->CanPasteSelection(); break;
        case 3: can = Grid->CanDeleteSelection(); break;
        case 4: can = Grid->CanSelectAll(); break;
      }
      // An entry needs both a grid state that permits the command and the matching flag in
      // EditActions; otherwise it is listed but disabled.
      item->SetEnabled(can && Grid->EditActions().Contains(actions[i]));
      items->Add(item);
    }
  }
  if (TPopupMenu* own = title->DropdownMenu()) {
    // The separator is added only when global entries stand above it, so the menu does not begin
    // with a line.
    if (items->Count() > 0) {
      auto* line = new TMenuItem(menu);
      line->SetCaption("-");
      items->Add(line);
    }
    TMenuItem* src = own->Items();
    for (Integer i = 0; i < src->Count(); ++i) {
      TMenuItem* from = src->Items(i);
      // The title's items are copied, not moved, so its own menu stays whole. The copies belong to
      // the shared menu and are freed by the next build.
      auto* copy = new TMenuItem(menu);
      copy->SetCaption(from->Caption());
      copy->SetChecked(from->Checked());
      copy->SetEnabled(from->Enabled());
      copy->SetVisible(from->Visible());
      copy->OnClick = from->OnClick;
      items->Add(copy);
    }
  }
}

// ---------------------------------------------------------------------------
// The grid's side

void TCustomDBGridEh::SetCenter(TDBGridEhCenter* v) {
  // Setting the same center again leaves the registration alone. Otherwise the grid leaves the old
  // center's list before it joins the new one, and null just detaches it.
  if (v == FCenter) return;
  if (FCenter) FCenter->UnregisterGrid(this);
  FCenter = v;
  if (FCenter) FCenter->RegisterGrid(this);
}

void TCustomDBGridEh::DefaultCellMouseClick(TGridCoord Cell, TMouseButton Button, TShiftState Shift, Integer X,
                                            Integer Y) {
  if (FCenter) FCenter->CellMouseClick(this, Cell, Button, Shift, X, Y);
}

// Without a center PopupMenu keeps the caller's value, so a null stays null and no menu is shown.
void TCustomDBGridEh::IndicatorTitleAction(TPopupMenu*& PopupMenu) {
  if (FCenter) FCenter->BuildIndicatorTitleMenu(this, PopupMenu);
}

void TCustomDBGridEh::DoBuildIndicatorTitleMenu(TPopupMenu*& PopupMenu) {
  if (OnBuildIndicatorTitleMenu) OnBuildIndicatorTitleMenu(this, PopupMenu);
  else IndicatorTitleAction(PopupMenu);
}

void TCustomDBGridEh::DoIndicatorTitleMouseDown(TGridCoord Cell, TMouseButton Button, TShiftState Shift, Integer X,
                                                Integer Y) {
  if (OnIndicatorTitleMouseDown) OnIndicatorTitleMouseDown(this, Cell, Button, Shift, X, Y);
  else IndicatorTitleMouseDown(Cell, Button, Shift, X, Y);
}

// With a title button the press shows the menu, or starts mouse tracking if there is no menu to
// show. Without one it toggles between selecting everything and clearing the selection.
void TCustomDBGridEh::IndicatorTitleMouseDown(TGridCoord Cell, TMouseButton Button, TShiftState Shift, Integer X,
                                              Integer Y) {
  if (FIndicatorTitle->TitleButton()) {
    FIndicatorTitle->SetPressed(true);
    FTitlePressed = true;
    InvalidateCell(Cell.X, Cell.Y);
    TPopupMenu* menu = nullptr;
    DoBuildIndicatorTitleMenu(menu);
    TRect r = CellClientRect(Cell.X, Cell.Y);
    // The menu hangs from the cell's lower left corner, turned into screen coordinates for Popup.
    POINT p{r.Left, r.Bottom};
    if (HandleAllocated()) ::ClientToScreen(Handle(), &p);
    if (menu && menu->Items()->Count() > 0) {
      menu->SetPopupComponent(this);
      menu->Popup(p.x, p.y);
      // A menu without an owner is taken as made for this press and deleted. The shared menu
      // belongs to Screen and survives; a handler that wants to keep its menu must give it an
      // owner.
      if (!menu->Owner()) delete menu;
      FIndicatorTitle->SetPressed(false);
      FTitlePressed = false;
      InvalidateCell(Cell.X, Cell.Y);
      // The click that closed the menu must not press the title again.
      MSG m;
      // PM_NOREMOVE only looks whether such a click is waiting; RemoveQueuedMessage then takes it
      // out.
      if (HandleAllocated() && PeekMessageW(&m, Handle(), WM_LBUTTONDOWN, WM_LBUTTONDOWN, PM_NOREMOVE))
        RemoveQueuedMessage(Handle(), WM_LBUTTONDOWN);
    } else if (HandleAllocated() && GetCapture() == Handle()) {
      FDBGridEhState = 5;
      FTrackingMouse = true;
      FPressedTitleCol = Cell.X;
      // The cell's corner is added to the press position: with r.Left 0 and r.Top 20, a press at
      // 3, 5 is kept as 3, 25.
      FPressPoint = TPoint(X + r.Left, Y + r.Top);
    }
    return;
  }
  if (FOptions.Contains(dgMultiSelect) && FDataLink->Active() && FAllowedSelections.Contains(gstAll)) {
    // A selection of whatever type is cleared first, so selecting all over an existing selection
    // takes a second click.
    if (FSelection->SelectionType() != gstNon) FSelection->Clear();
    else FSelection->SelectAll();
  }
}
