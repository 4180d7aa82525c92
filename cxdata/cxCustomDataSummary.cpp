// Data controller: footer and group summaries, and the filter criteria bound
// to a controller with its value lists.
#include <algorithm>
#include <cmath>

#include "Collation.h"
#include "DBUtil.h"
#include "DateUtils.h"
#include "Streaming.h"
#include "SysUtils.h"
#include "cxCustomData.h"
#include "cxDataUtils.h"
#include "cxVariants.h"

// Calculates footer and group summaries, formats them as text, and ties filter criteria and their
// value lists to the controller's items. A change to a summary item runs through its collection's
// Update to SummaryChanged, which passes it on to the controller info unless updates are locked or
// the after-summary event is running. A calculation prepares one count and one value per item,
// adds record by record, and finishes them into a variant array indexed like the items; the text
// methods read from that array. Filter conditions store fields but answer controller items, and a
// changed criteria makes the controller filter again.
TOVANI_IMPLEMENT_ENUM_INFO(TcxSummaryOption, "soNullIgnore", "soSelectedRecords", "soMultipleSelectedRecords")
TOVANI_IMPLEMENT_ENUM_INFO(TcxSummaryKind, "skNone", "skSum", "skMin", "skMax", "skCount", "skAverage")
TOVANI_IMPLEMENT_ENUM_INFO(TcxSummaryPosition, "spGroup", "spFooter")

TOVANI_IMPLEMENT_CLASS(TcxCustomDataSummaryItem, TCollectionItem)
TOVANI_IMPLEMENT_CLASS_FACTORY(TcxDataSummaryItem, TcxCustomDataSummaryItem)
TOVANI_IMPLEMENT_CLASS(TcxDataSummaryItems, TcxCollection)
TOVANI_IMPLEMENT_CLASS(TcxDataFooterSummaryItems, TcxDataSummaryItems)
TOVANI_IMPLEMENT_CLASS(TcxDataGroupSummaryItems, TcxDataSummaryItems)
TOVANI_IMPLEMENT_CLASS_FACTORY(TcxDataSummaryGroupItemLink, TcxCustomDataSummaryItem)
TOVANI_IMPLEMENT_CLASS(TcxDataSummaryGroupItemLinks, TcxCollection)
TOVANI_IMPLEMENT_CLASS_FACTORY(TcxDataSummaryGroup, TCollectionItem)
TOVANI_IMPLEMENT_CLASS(TcxDataSummaryGroups, TcxCollection)
TOVANI_IMPLEMENT_CLASS(TcxDataSummary, TPersistent)
TOVANI_IMPLEMENT_CLASS_FACTORY(TcxDataFilterCriteriaItem, TcxFilterCriteriaItem)
TOVANI_IMPLEMENT_CLASS_FACTORY(TcxDataFilterValueList, TcxFilterValueList)
TOVANI_IMPLEMENT_CLASS(TcxDataFilterCriteria, TcxFilterCriteria)

TOVANI_PUBLISHED(TcxDataSummaryItem) {
  Property("Format", &TcxDataSummaryItem::Format, &TcxDataSummaryItem::SetFormat);
  Property("Kind", &TcxDataSummaryItem::Kind, &TcxDataSummaryItem::SetKind).Default(skNone);
  // Whether the position is written is decided by the item's collection, since the collection also
  // has the say over the position itself.
  Property("Position", &TcxDataSummaryItem::Position, &TcxDataSummaryItem::SetPosition)
      .Stored(&TcxDataSummaryItem::IsPositionStored);
  Property("OnGetText", &TcxDataSummaryItem::OnGetText);
}

TOVANI_PUBLISHED(TcxDataSummaryItems) { Property("OnSummary", &TcxDataSummaryItems::OnSummary); }

TOVANI_PUBLISHED(TcxDataGroupSummaryItems) {
  // A text equal to the bracket or comma tested here is not written, so a loaded object gets it
  // only from its own initial value. The two have to stay the same.
  Property("BeginText", &TcxDataGroupSummaryItems::BeginText, &TcxDataGroupSummaryItems::SetBeginText)
      .Stored([](TObject* o) { return static_cast<TcxDataGroupSummaryItems*>(o)->BeginText() != "("; });
  Property("EndText", &TcxDataGroupSummaryItems::EndText, &TcxDataGroupSummaryItems::SetEndText)
      .Stored([](TObject* o) { return static_cast<TcxDataGroupSummaryItems*>(o)->EndText() != ")"; });
  Property("Separator", &TcxDataGroupSummaryItems::Separator, &TcxDataGroupSummaryItems::SetSeparator)
      .Stored([](TObject* o) { return static_cast<TcxDataGroupSummaryItems*>(o)->Separator() != ","; });
}

TOVANI_PUBLISHED(TcxDataSummaryGroup) {
  // Links and SummaryItems are made on first access, so streaming goes through the accessors and
  // not through the members.
  Property<TcxDataSummaryGroupItemLinks*>("Links", [](TcxDataSummaryGroup* g) { return g->Links(); });
  Property<TcxDataGroupSummaryItems*>("SummaryItems", [](TcxDataSummaryGroup* g) { return g->SummaryItems(); });
}

TOVANI_PUBLISHED(TcxDataSummary) {
  Property("DefaultGroupSummaryItems", &TcxDataSummary::DefaultGroupSummaryItems);
  Property("FooterSummaryItems", &TcxDataSummary::FooterSummaryItems);
  Property("SummaryGroups", &TcxDataSummary::SummaryGroups);
  Property("Options", &TcxDataSummary::Options, &TcxDataSummary::SetOptions).Default(TcxSummaryOptions{});
  Property("OnAfterSummary", &TcxDataSummary::OnAfterSummary);
}

TOVANI_PUBLISHED(TcxDataFilterCriteria) {
  Property("Active", &TcxDataFilterCriteria::Active, &TcxDataFilterCriteria::SetActive).Default(false);
  Property("OnGetValueList", &TcxDataFilterCriteria::OnGetValueList);
}

namespace {

// Holds back the collection's Update until the scope ends, so several changes are reported
// together and an exception cannot leave the collection locked. An item without a collection
// passes null.
struct TCollectionUpdate {
  TCollection* C;
  explicit TCollectionUpdate(TCollection* c) : C(c) { if (C) C->BeginUpdate(); }
  ~TCollectionUpdate() { if (C) C->EndUpdate(); }
};

// Both summary items and group links need the way to their summary, but their collections are
// unrelated classes. Any other collection, or none, gives null, and the item then has no
// controller.
TcxDataSummary* SummaryOfCollection(TCollection* C) {
  if (auto* items = dynamic_cast<TcxDataSummaryItems*>(C)) return items->Summary();
  if (auto* links = dynamic_cast<TcxDataSummaryGroupItemLinks*>(C))
    return links->SummaryGroup() ? links->SummaryGroup()->Summary() : nullptr;
  return nullptr;
}

}  // namespace

// ---------------------------------------------------------------------------
// Summary items

TcxCustomDataController* TcxCustomDataSummaryItem::DataController() const {
  TcxDataSummary* s = SummaryOfCollection(Collection());
  return s ? s->DataController() : nullptr;
}

TObject* TcxCustomDataSummaryItem::ItemLink() const { return FField ? FField->Item() : nullptr; }

void TcxCustomDataSummaryItem::SetField(TcxCustomDataField* Value) {
  if (FField == Value) return;
  TCollectionUpdate lock(Collection());
  // Runs while the old field is still set, so a group link can release the new field elsewhere
  // before this item takes it.
  FieldChanging(Value);
  FField = Value;
  Changed(true);
}

void TcxCustomDataSummaryItem::SetItemLink(TObject* Value) {
  TcxCustomDataController* c = DataController();
  // Only the field is stored and ItemLink is derived from it. Without a controller the item cannot
  // be looked up, and the field is cleared.
  SetField(c && Value ? c->Fields()->FieldByItem(Value) : nullptr);
}

void TcxCustomDataSummaryItem::Assign(TPersistent* Source) {
  if (auto* src = dynamic_cast<TcxCustomDataSummaryItem*>(Source)) {
    TcxCustomDataController* c = DataController();
    TObject* link = src->ItemLink();
    // An item of another controller means nothing here, so its counterpart in this controller is
    // looked up. Within one controller the link is taken as it is.
    if (c && link && src->DataController() != c) link = c->FindItem(link);
    SetItemLink(link);
    return;
  }
  TCollectionItem::Assign(Source);
}

TcxDataSummaryItem::~TcxDataSummaryItem() {
  FSorted = false;
}

bool TcxDataSummaryItem::IsCurrencyType(TVarType AType) const { return cxVarTypeHoldsCurrency(AType); }

bool TcxDataSummaryItem::CanCalculate() const {
  // A count in a group only needs the records, so it works without a field. Every other case, a
  // footer count included, needs one.
  return FField != nullptr || (FKind == skCount && Position() == spGroup);
}

TcxDataSummaryItems* TcxDataSummaryItem::SummaryItems() const {
  return dynamic_cast<TcxDataSummaryItems*>(Collection());
}

TcxSummaryPosition TcxDataSummaryItem::Position() const {
  TcxDataSummaryItems* items = SummaryItems();
  // The collection has the last word on the position; the item's own value counts when there is no
  // collection or when the collection hands it back.
  return items ? items->ItemPosition(this) : FPosition;
}

bool TcxDataSummaryItem::IsPositionStored() const {
  TcxDataSummaryItems* items = SummaryItems();
  return items ? items->IsItemPositionStored(this) : FPosition != spGroup;
}

void TcxDataSummaryItem::SetFormat(const String& Value) {
  if (FFormat == Value) return;
  FFormat = Value;
  // Changed(false) hands this item to the collection's Update, which reports a change of one item.
  // It is enough here because the format does not affect the calculated values.
  Changed(false);
}

void TcxDataSummaryItem::SetKind(TcxSummaryKind Value) {
  if (FKind == Value) return;
  FKind = Value;
  // Changed(true) passes null to Update and so reports a change of the whole collection: another
  // kind needs new values.
  Changed(true);
}

void TcxDataSummaryItem::SetPosition(TcxSummaryPosition Value) {
  if (Position() == Value) return;
  FPosition = Value;
  Changed(false);
}

void TcxDataSummaryItem::SetSorted(bool Value) {
  TcxCustomDataController* c = DataController();
  // While the controller names the summary item to sort by through its index, the flags of the
  // items cannot be changed.
  if (FSorted == Value || (c && c->GetSortingBySummaryItemIndex() != -1)) return;
  TCollectionUpdate lock(Collection());
  // The other sorted item is reset before this one is flagged. SortedItem returns the first
  // flagged item, so with this one flagged already it might return this one and leave the other
  // flagged as well.
  if (TcxDataSummaryItems* items = SummaryItems()) items->SortedItemChanging(this, Value);
  FSorted = Value;
  if (c) {
    // Sorting by a summary changes the order of the groups, so the controller is told about
    // sorting as well as about the summary change below.
    c->SortingBySummaryChanged = true;
    c->AddChanges(ccSorting);
  }
  Changed(true);
}

void TcxDataSummaryItem::Assign(TPersistent* Source) {
  if (auto* src = dynamic_cast<TcxDataSummaryItem*>(Source)) {
    TCollectionUpdate lock(Collection());
    TcxCustomDataSummaryItem::Assign(Source);
    SetFormat(src->FFormat);
    SetKind(src->FKind);
    // Position and sorted flag go straight into the members: SetSorted and its treatment of the
    // other items and of the controller's sorting are not run for them.
    FPosition = src->FPosition;
    FSorted = src->FSorted;
    OnGetText = src->OnGetText;
    return;
  }
  TcxCustomDataSummaryItem::Assign(Source);
}

void TcxDataSummaryItem::FormatValue(const Variant& AValue, bool AIsFooter, String& AText) {
  // A value that is missing gives empty text, but the OnGetText handler at the end still runs and
  // can supply one.
  if (AValue.IsNull() || AValue.IsEmpty()) {
    AText.clear();
  } else if (FKind == skNone) {
    AText = VarToStr(AValue);
  } else {
    String format = FFormat;
    const TVarType t = AValue.Kind();
    const bool invalidDate = VarIsInvalidDate(AValue);
    if (format.empty()) {
      // The category picks the default format: 1 for currency, 2 for dates, including invalid
      // ones, and 0 for other values. A format set on the item skips this step.
      const Integer category = IsCurrencyType(t) ? 1 : (t == varDate || invalidDate ? 2 : 0);
      if (TcxDataSummaryItems* items = SummaryItems()) items->DefaultFormat(category, FKind, format, AIsFooter);
    }
    if (invalidDate) {
      // For dates the format is not a pattern but a text put in front, so a maximum with the
      // default format reads MAX= followed by the date.
      AText = format + SInvalidDateText;
    } else if (t == varDate && FKind != skCount) {
      // The day and time as the text shows them: a time rounding to
      // midnight is a whole day.
      const TDateTime d = AValue.AsDateTime();
      // A value such as 45000 shows the date, 45000.5 shows date and time, and 0.5 shows the time
      // alone because its day part is zero.
      if (TimeOf(d) == 0)
        AText = format + DateToStr(d);
      else if (DateOf(d) != 0)
        AText = format + DateTimeToStr(d);
      else
        AText = format + TimeToStr(d);
    } else {
      AText = VarFormatFloat(format, AValue);
    }
  }
  // The handler comes last and gets the finished text, so it can change or replace it for every
  // kind of value.
  if (OnGetText) OnGetText(this, AValue, AIsFooter, AText);
}

// ---------------------------------------------------------------------------
// Summary item collections

TcxDataSummaryItems::TcxDataSummaryItems(TPersistent* AOwner, TcxDataSummary* ASummary, TClass AItemClass)
    : TcxCollection(AItemClass), FOwner(AOwner), FSummary(ASummary) {}

TcxCustomDataController* TcxDataSummaryItems::DataController() const {
  return FSummary ? FSummary->DataController() : nullptr;
}

TcxDataSummaryItem* TcxDataSummaryItems::Items(Integer Index) const {
  return static_cast<TcxDataSummaryItem*>(TCollection::Items(Index));
}

TcxDataSummaryItem* TcxDataSummaryItems::Add(TObject* AItemLink, TcxSummaryPosition APosition,
                                             TcxSummaryKind AKind, const String& AFormat) {
  // The setters below would each report a change; under the lock they arrive as one. The item must
  // be in the collection before SetItemLink, which finds the controller through it.
  TCollectionUpdate lock(this);
  TcxDataSummaryItem* item = Add();
  item->SetItemLink(AItemLink);
  item->SetPosition(APosition);
  item->SetKind(AKind);
  item->SetFormat(AFormat);
  return item;
}

TcxSummaryPosition TcxDataSummaryItems::ItemPosition(const TcxDataSummaryItem* AItem) const {
  return AItem->OwnPosition();
}

bool TcxDataSummaryItems::IsItemPositionStored(const TcxDataSummaryItem* AItem) const {
  // spGroup is the position an item has by default, so only another one needs to be written.
  return ItemPosition(AItem) != spGroup;
}

void TcxDataSummaryItems::DefaultFormat(Integer ACategory, TcxSummaryKind AKind, String& AText, bool AIsFooter) {
  AText.clear();
  if (AKind == skNone) return;
  // Indexed by the summary kind, so the order must stay that of TcxSummaryKind.
  static const char* const prefixes[] = {"", "SUM=", "MIN=", "MAX=", "COUNT=", "AVG="};
  const String prefix = prefixes[AKind];
  // A footer sum stands without prefix: the default is 0.00;-0.00 there and SUM=0.00;SUM=-0.00 in
  // a group. Both hold one section for positive and one for negative numbers, with the prefix
  // repeated in each.
  const String footerPrefix = AKind == skSum ? String() : prefix;
  const String& p = AIsFooter ? footerPrefix : prefix;
  // A count is a whole number whatever the field holds, so the category is ignored.
  if (AKind == skCount) {
    AText = AIsFooter ? "0" : "COUNT=0";
    return;
  }
  switch (ACategory) {
    case 1: {
      const String cf = cxCurrencyDisplayFormat();
      AText = p + cf + ";" + p + "-" + cf;
      break;
    }
    case 2:
      // Just the prefix, because FormatValue appends the date text itself.
      AText = p;
      break;
    default:
      AText = p + "0.00;" + p + "-0.00";
      break;
  }
}

void TcxDataSummaryItems::GroupSummaryText(const Variant&, String& AText) { AText.clear(); }

TcxDataSummaryItem* TcxDataSummaryItems::FindItem(Integer AItemIndex, TcxSummaryPosition APosition,
                                                  TcxSummaryKind AKind, bool ACheckKind) {
  TcxCustomDataController* c = DataController();
  c->CheckItemRange(AItemIndex);
  TcxCustomDataField* f = c->FieldOfItemIndex(AItemIndex);
  for (Integer i = 0; i < Count(); ++i) {
    TcxDataSummaryItem* item = Items(i);
    // Without the kind check the first item with this field and position is returned, whatever it
    // calculates.
    if (item->Field() == f && item->Position() == APosition && (!ACheckKind || item->Kind() == AKind)) return item;
  }
  return nullptr;
}

// The first match wins. A null link finds the first item without a field, since such an item
// answers null as its link.
Integer TcxDataSummaryItems::IndexOfItemLink(TObject* AItemLink) const {
  for (Integer i = 0; i < Count(); ++i)
    if (Items(i)->ItemLink() == AItemLink) return i;
  return -1;
}

TcxDataSummaryItem* TcxDataSummaryItems::ItemOfItemLink(TObject* AItemLink) const {
  const Integer i = IndexOfItemLink(AItemLink);
  return i < 0 ? nullptr : Items(i);
}

Integer TcxDataSummaryItems::IndexOfField(const TcxCustomDataField* AField) const {
  for (Integer i = 0; i < Count(); ++i)
    if (Items(i)->Field() == AField) return i;
  return -1;
}

TcxDataSummaryItem* TcxDataSummaryItems::ItemOfField(const TcxCustomDataField* AField) const {
  const Integer i = IndexOfField(AField);
  return i < 0 ? nullptr : Items(i);
}

void TcxDataSummaryItems::Update(TCollectionItem* Item) {
  // A null item means that the whole collection changed; otherwise one item did.
  if (FSummary) FSummary->SummaryChanged(Item != nullptr);
}

void TcxDataGroupSummaryItems::SortedItemChanging(TcxDataSummaryItem* AItem, bool ASorted) {
  // Only switching on can conflict with another item. This also ends the recursion when
  // SetSorted(false) on the other item comes back here.
  if (!ASorted) return;
  if (TcxDataSummaryItem* cur = SortedItem())
    if (cur != AItem) {
      // Only one sorted item per collection.
      TcxDataSummaryItem* other = cur;
      other->SetSorted(false);
    }
}

TcxDataSummaryItem* TcxDataGroupSummaryItems::SortedItem() const {
  TcxCustomDataController* c = DataController();
  // While the controller sorts by an item index of its own, that index decides and the flags are
  // not looked at. The answer can be null if no summary item is linked to that item.
  if (c && c->GetSortingBySummaryItemIndex() != -1)
    return ItemOfItemLink(c->GetItem(c->GetSortingBySummaryItemIndex()));
  for (Integer i = 0; i < Count(); ++i)
    if (Items(i)->Sorted()) return Items(i);
  return nullptr;
}

void TcxDataGroupSummaryItems::GroupSummaryText(const Variant& AValues, String& AText) {
  AText.clear();
  const String sep = FSeparator + " ";
  // Every group item after the first is preceded by the separator, also
  // when the texts before it are empty.
  bool first = true;
  for (Integer i = 0; i < Count(); ++i) {
    TcxDataSummaryItem* item = Items(i);
    if (item->Position() != spGroup) continue;
    Variant v = Variant::Null();
    // The values are indexed by the item's place in the whole collection, so footer items are
    // skipped without renumbering. A value outside the array, as before a calculation, counts as
    // Null.
    if (AValues.IsArray() && i >= AValues.LowBound() && i <= AValues.HighBound()) v = AValues.GetElement(i);
    if (!first) AText += sep;
    first = false;
    AText += item->FormatValue(v, false);
  }
  // The texts A, empty and B give (A, , B) with the default marks. A single item with empty text
  // gives no brackets at all.
  if (!AText.empty()) AText = FBeginText + AText + FEndText;
}

void TcxDataGroupSummaryItems::TextChanged() {
  // The marks do not influence any value, so a change of one item is reported, with the first item
  // standing in. Without items no text is shown and nothing is reported.
  if (Count() > 0) Update(Items(0));
}

void TcxDataGroupSummaryItems::SetBeginText(const String& Value) {
  if (FBeginText == Value) return;
  FBeginText = Value;
  TextChanged();
}

void TcxDataGroupSummaryItems::SetEndText(const String& Value) {
  if (FEndText == Value) return;
  FEndText = Value;
  TextChanged();
}

void TcxDataGroupSummaryItems::SetSeparator(const String& Value) {
  if (FSeparator == Value) return;
  FSeparator = Value;
  TextChanged();
}

// ---------------------------------------------------------------------------
// Summary groups

TcxDataSummaryGroup* TcxDataSummaryGroupItemLink::SummaryGroup() const {
  auto* links = dynamic_cast<TcxDataSummaryGroupItemLinks*>(Collection());
  return links ? links->SummaryGroup() : nullptr;
}

void TcxDataSummaryGroupItemLink::FieldChanging(TcxCustomDataField* ANewField) {
  // An item is linked to at most one summary group.
  TcxDataSummaryGroup* own = SummaryGroup();
  TcxDataSummary* s = own ? own->Summary() : nullptr;
  // Clearing a link cannot collide with another group, and outside a summary there are no other
  // groups to look at.
  if (!s || !ANewField) return;
  TcxDataSummaryGroups* groups = s->SummaryGroups();
  TCollectionUpdate lock(groups);
  // The item's own group is searched as well, with only this link left out, so the field is not
  // linked twice inside one group either.
  for (Integer g = 0; g < groups->Count(); ++g) {
    TcxDataSummaryGroupItemLinks* links = groups->Items(g)->Links();
    for (Integer i = links->Count() - 1; i >= 0; --i)
      if (links->Items(i) != this && links->Items(i)->Field() == ANewField) links->Items(i)->FField = nullptr;
  }
}

TcxDataSummaryGroupItemLinks::TcxDataSummaryGroupItemLinks(TcxDataSummaryGroup* AGroup, TClass ALinkClass)
    : TcxCollection(ALinkClass), FGroup(AGroup) {}

TcxDataSummaryGroupItemLink* TcxDataSummaryGroupItemLinks::Items(Integer Index) const {
  return static_cast<TcxDataSummaryGroupItemLink*>(TCollection::Items(Index));
}

TcxDataSummaryGroupItemLink* TcxDataSummaryGroupItemLinks::ItemOfItemLink(TObject* AItemLink) const {
  for (Integer i = 0; i < Count(); ++i)
    if (Items(i)->ItemLink() == AItemLink) return Items(i);
  // As with the summary items, a null link would find a link that has lost its field.
  return nullptr;
}

TPersistent* TcxDataSummaryGroupItemLinks::GetOwner() { return FGroup; }

void TcxDataSummaryGroupItemLinks::Update(TCollectionItem*) {
  // Links decide which summary items a grouping level uses, so any change to them is reported as a
  // full one.
  if (FGroup && FGroup->Summary()) FGroup->Summary()->SummaryChanged(false);
}

TcxDataSummaryGroup::~TcxDataSummaryGroup() {
  FSummaryItems.reset();
  FLinks.reset();
}

void TcxDataSummaryGroup::SetCollection(TCollection* Value) { TCollectionItem::SetCollection(Value); }

TcxDataSummaryGroups* TcxDataSummaryGroup::Groups() const {
  return dynamic_cast<TcxDataSummaryGroups*>(Collection());
}

TcxDataSummary* TcxDataSummaryGroup::Summary() const {
  TcxDataSummaryGroups* g = Groups();
  return g ? g->Summary() : nullptr;
}

TcxDataSummaryGroupItemLinks* TcxDataSummaryGroup::Links() {
  if (!FLinks) {
    // The link class comes from the controller only if the group already belongs to a summary. It
    // is settled on first access, so a group asked too early keeps the base class.
    TcxDataSummary* s = Summary();
    TClass cls = s ? s->DataController()->GroupItemLinkClass() : TcxDataSummaryGroupItemLink::StaticClass();
    FLinks = std::make_unique<TcxDataSummaryGroupItemLinks>(this, cls);
  }
  return FLinks.get();
}

TcxDataGroupSummaryItems* TcxDataSummaryGroup::SummaryItems() {
  if (!FSummaryItems) {
    // The same applies here, and the summary passed on is likewise the one the group has at this
    // moment.
    TcxDataSummary* s = Summary();
    TClass cls = s ? s->DataController()->SummaryItemClass() : TcxDataSummaryItem::StaticClass();
    FSummaryItems = std::make_unique<TcxDataGroupSummaryItems>(this, s, cls);
  }
  return FSummaryItems.get();
}

void TcxDataSummaryGroup::Assign(TPersistent* Source) {
  if (auto* src = dynamic_cast<TcxDataSummaryGroup*>(Source)) {
    // Going through the accessors creates the collections on either side when they do not exist
    // yet.
    Links()->Assign(src->Links());
    SummaryItems()->Assign(src->SummaryItems());
    return;
  }
  TCollectionItem::Assign(Source);
}

TcxDataSummaryGroups::TcxDataSummaryGroups(TcxDataSummary* ASummary)
    : TcxCollection(TcxDataSummaryGroup::StaticClass()), FSummary(ASummary) {}

TcxDataSummaryGroup* TcxDataSummaryGroups::Items(Integer Index) const {
  return static_cast<TcxDataSummaryGroup*>(TCollection::Items(Index));
}

TcxDataSummaryGroup* TcxDataSummaryGroups::FindByItemLink(TObject* AItemLink) const {
  for (Integer i = 0; i < Count(); ++i)
    if (Items(i)->Links()->ItemOfItemLink(AItemLink)) return Items(i);
  return nullptr;
}

TPersistent* TcxDataSummaryGroups::GetOwner() { return FSummary; }

void TcxDataSummaryGroups::Update(TCollectionItem*) {
  if (FSummary) FSummary->SummaryChanged(false);
}

// ---------------------------------------------------------------------------
// Summary

TcxDataSummary::TcxDataSummary(TcxCustomDataController* AController)
    : FDataController(AController), FFooterSummaryValues(Variant::Null()) {
  FDefaultGroupSummaryItems =
      std::make_unique<TcxDataGroupSummaryItems>(this, this, AController->SummaryItemClass());
  FFooterSummaryItems = std::make_unique<TcxDataFooterSummaryItems>(this, this, AController->SummaryItemClass());
  FSummaryGroups = std::make_unique<TcxDataSummaryGroups>(this);
}

TcxDataSummary::~TcxDataSummary() {
  // Set before the collections go: freeing their items can trigger Update, and NotifyController
  // then stays away from the controller.
  Destroying = true;
  FSummaryGroups.reset();
  FFooterSummaryItems.reset();
  FDefaultGroupSummaryItems.reset();
}

TPersistent* TcxDataSummary::GetOwner() { return FDataController; }

void TcxDataSummary::BeginUpdate() {
  // Two locks are taken: the count silences SummaryChanged, and the controller's update gathers
  // what other changes cause meanwhile.
  ++FLockCount;
  FDataController->BeginUpdate();
}

void TcxDataSummary::EndUpdate() {
  // The count drops first, since SummaryChanged does nothing while it is above zero; in nested
  // updates only the outermost end reports. The controller's update ends last, so the report still
  // falls inside it, and it ends after an exception too.
  --FLockCount;
  try {
    SummaryChanged(false);
  } catch (...) {
    FDataController->EndUpdate();
    throw;
  }
  FDataController->EndUpdate();
}

void TcxDataSummary::SetOptions(TcxSummaryOptions Value) {
  if (FOptions == Value) return;
  if (Value.Contains(soSelectedRecords) && Value.Contains(soMultipleSelectedRecords)) {
    // The option that was just added wins.
    if (FOptions.Contains(soSelectedRecords))
      Value.Exclude(soSelectedRecords);
    else
      Value.Exclude(soMultipleSelectedRecords);
  }
  // Adding the multiple option to a set holding soSelectedRecords leaves just the multiple one. If
  // both arrive at once and neither was set before, soSelectedRecords stays.
  FOptions = Value;
  SummaryChanged(false);
}

// Removes every reference to a field from the summary so that no item keeps pointing to it. The
// members are cleared directly and one full change is reported at the end, and only if some item
// used the field.
void TcxDataSummary::ForgetField(TcxCustomDataField* AField) {
  bool cleared = false;
  ++FLockCount;
  auto clearIn = [&](TCollection* C) {
    for (Integer i = 0; i < C->Count(); ++i) {
      // Summary items and group links share the base class TcxCustomDataSummaryItem, so one loop
      // serves both kinds of collection.
      auto* item = static_cast<TcxCustomDataSummaryItem*>(C->Items(i));
      if (item->Field() == AField) {
        item->FField = nullptr;
        cleared = true;
      }
    }
  };
  clearIn(FFooterSummaryItems.get());
  clearIn(FDefaultGroupSummaryItems.get());
  for (Integer g = 0; g < FSummaryGroups->Count(); ++g) {
    // These accessors may create a collection here; the lock count keeps that from being reported.
    clearIn(FSummaryGroups->Items(g)->SummaryItems());
    clearIn(FSummaryGroups->Items(g)->Links());
  }
  --FLockCount;
  if (cleared) SummaryChanged(false);
}

TcxDataSummaryItems* TcxDataSummary::GroupItemsOfLevel(Integer ALevel) {
  TcxGroupingFieldList* g = FDataController->DataControllerInfo()->GroupingList();
  // A level outside the present grouping has no items. Inside it, the group linked to the grouping
  // field's item supplies them, and fields without such a group share the default items.
  if (ALevel < 0 || ALevel >= g->Count()) return nullptr;
  if (TcxDataSummaryGroup* group = FSummaryGroups->FindByItemLink(g->Items(ALevel).Field->Item()))
    return group->SummaryItems();
  return FDefaultGroupSummaryItems.get();
}

void TcxDataSummary::Assign(TPersistent* Source) {
  if (auto* src = dynamic_cast<TcxDataSummary*>(Source)) {
    // All parts are copied under one update, so the controller hears of a single change instead of
    // one per item, and the update is closed even when a copy fails halfway.
    BeginUpdate();
    try {
      FDefaultGroupSummaryItems->Assign(src->FDefaultGroupSummaryItems.get());
      FFooterSummaryItems->Assign(src->FFooterSummaryItems.get());
      FSummaryGroups->Assign(src->FSummaryGroups.get());
      SetOptions(src->FOptions);
      OnAfterSummary = src->OnAfterSummary;
    } catch (...) {
      EndUpdate();
      throw;
    }
    EndUpdate();
    return;
  }
  TPersistent::Assign(Source);
}

void TcxDataSummary::CopyEvents(TcxDataSummary* Source) {
  OnAfterSummary = Source->OnAfterSummary;
  FFooterSummaryItems->CopyEvents(Source->FFooterSummaryItems.get());
  FDefaultGroupSummaryItems->CopyEvents(Source->FDefaultGroupSummaryItems.get());
}

void TcxDataSummary::SummaryChanged(bool OneItem) {
  // A handler of the after-summary event may change items itself. Reporting that would start a new
  // calculation and with it the same event again.
  if (FInAfterSummary || FLockCount > 0) return;
  NotifyController(OneItem);
}

void TcxDataSummary::NotifyController(bool OneItem) {
  if (Destroying || FDataController->IsDestroying()) return;
  FDataController->DataControllerInfo()->SummaryItemsChanged(OneItem);
}

void TcxDataSummary::FinishCalculation() {
  // The event follows the groups, so a handler finds their values finished.
  CalculateGroups();
  DoAfterSummary();
}

void TcxDataSummary::RunCalculation() {
  StartCalculation();
  FinishCalculation();
}

void TcxDataSummary::PrepareValues(TcxDataSummaryItems* AItems, TcxDataSummaryCountValues& ACounts,
                                   TcxDataSummaryValues& AValues) {
  const size_t n = AItems ? size_t(AItems->Count()) : 0;
  // Counts start at zero and values at Empty, not Null: AccumulateRecord takes Empty as the sign
  // that no value has arrived yet.
  ACounts.assign(n, 0);
  AValues.assign(n, Variant());
}

void TcxDataSummary::PrepareSelectedMask() {
  // Which records are selected, built once per calculation instead of a
  // search of the selection for every record.
  TcxCustomDataControllerInfo* info = FDataController->DataControllerInfo();
  // The mask is built only for selected records with multiple selection. In the other modes it
  // stays invalid and RecordOfPosition decides without it.
  FSelectedMaskValid = false;
  if (FDataController->IsSingleSelect() || !info->SelectedRecordsSummaryMode()) return;
  FSelectedMask.assign(size_t(std::max(FDataController->GetRecordCount(), 0)), 0);
  TcxDataSelection* sel = info->Selection();
  for (Integer i = 0; i < sel->Count(); ++i) {
    const TcxDataSelectionEntry& e = sel->Items(i);
    // Entries of level -1 do not count as selected records, and indexes beyond the record count
    // are passed over.
    if (e.Level != -1 && e.RecordIndex >= 0 && e.RecordIndex < Integer(FSelectedMask.size()))
      FSelectedMask[size_t(e.RecordIndex)] = 1;
  }
  FSelectedMaskValid = true;
}

Integer TcxDataSummary::RecordOfPosition(Integer APosition) {
  // Turns a position of the record list into a record, or into -1 if the record does not take
  // part. With the selection mode off every record takes part; with single selection only the
  // focused one does.
  TcxCustomDataControllerInfo* info = FDataController->DataControllerInfo();
  const Integer r = info->RecordAt(APosition);
  if (!info->SelectedRecordsSummaryMode()) return r;
  if (FDataController->IsSingleSelect()) return r == FDataController->GetFocusedRecordIndex() ? r : -1;
  if (FSelectedMaskValid) return r >= 0 && r < Integer(FSelectedMask.size()) && FSelectedMask[size_t(r)] ? r : -1;
  // Without a mask the selection is searched for this one record. The result is the same but
  // slower over many records.
  return info->Selection()->IsRecordSelected(r) ? r : -1;
}

void TcxDataSummary::AccumulateRange(TcxDataSummaryItems* AItems, Integer AFirst, Integer ALast,
                                     TcxDataSummaryValues& AValues, TcxDataSummaryCountValues& ACounts) {
  if (!AItems || AItems->Count() == 0) return;
  const Integer n = AItems->Count();
  // Both ends are inclusive, so an empty list given as 0 to -1 adds nothing.
  for (Integer p = AFirst; p <= ALast; ++p) {
    const Integer r = RecordOfPosition(p);
    if (r == -1) continue;
    for (Integer i = 0; i < n; ++i) AccumulateRecord(AItems->Items(i), r, ACounts[size_t(i)], AValues[size_t(i)]);
  }
}

void TcxDataSummary::AccumulateRecord(TcxDataSummaryItem* AItem, Integer ARecord, Integer& ACount, Variant& AValue) {
  if (!AItem->CanCalculate()) return;
  // A group count without a field has no value to read and gets Null here.
  Variant v = AItem->Field() ? FDataController->GetRecordValue(ARecord, AItem->Field()) : Variant::Null();
  bool done = false;
  TcxDataSummaryItems* items = AItem->SummaryItems();
  // The handler sees the record's value and the running value and count before they are used, and
  // may change all three. Done means it has added the record itself, so the rest is skipped, the
  // increment of the count included.
  if (items && items->OnSummary) {
    TcxSummaryEventArguments args{ARecord, AItem};
    TcxSummaryEventOutArguments out{v, AValue, ACount, false};
    items->OnSummary(items, args, out);
    AValue = out.SummaryValue;
    ACount = out.CountValue;
    done = out.Done;
    v = out.Value;
  }
  const TcxSummaryKind kind = AItem->Kind();
  if (done || kind == skNone) return;
  const bool vNull = v.IsNull() || v.IsEmpty();
  // This decides what an average divides by. For 10, Null and 20 the sum is 30 and the count 3,
  // which gives 10; with soNullIgnore the count is 2 and the average 15.
  if (vNull && FOptions.Contains(soNullIgnore)) return;
  // A date that is no date has no number: sums and averages pass it over
  // (the minimum and maximum order it after every date).
  if ((kind == skSum || kind == skAverage) && VarIsInvalidDate(v)) return;
  if (AValue.IsEmpty()) {
    if (kind == skCount) {
      // stays Empty; the finish turns the count into the value
    } else if ((kind == skMin || kind == skMax) && vNull) {
      // a minimum or maximum starts at the first value
    } else {
      AValue = vNull ? Variant::Null() : v;
      // A sum that begins with a missing value starts at 0. Left at Null it would stay there,
      // because the branch below does not add to a Null.
      if (vNull && (kind == skSum || kind == skAverage)) AValue = Variant(0);
    }
  } else if (!vNull && !AValue.IsNull()) {
    // Missing values change nothing here but are still counted below. A running value that a
    // handler has set to Null also stays as it is.
    switch (kind) {
      case skSum:
      case skAverage:
        // Variant addition carries integer sums in 64 bits (and on into a
        // Double), so large columns never wrap at 32 bits.
        AValue += v;
        break;
      case skMin:
        // Equal values do not replace the one held, so the first met is kept; the maximum works
        // the same way.
        if (cxVarCompare(v, AValue) < 0) AValue = v;
        break;
      case skMax:
        if (cxVarCompare(v, AValue) > 0) AValue = v;
        break;
      default:
        break;
    }
  }
  ++ACount;
}

void TcxDataSummary::FinishValue(TcxDataSummaryItem* AItem, Variant& AValue, Integer ACount) {
  if (!AItem->CanCalculate()) return;
  // A sum, minimum or maximum over no records ends as Null, not as 0, and so shows no text. A
  // count over no records becomes 0 in the next step.
  if (AValue.IsEmpty()) AValue = Variant::Null();
  if (AItem->Kind() == skCount) {
    AValue = Variant(ACount);
  } else if (AItem->Kind() == skAverage && ACount > 0 && !AValue.IsNull()) {
    // Dates are added up as day numbers. The kind is noted before the division so that the average
    // can become a date again: days 10 and 20 give day 15. With a count of zero nothing is
    // divided.
    const bool isDate = AValue.Kind() == varDate;
    const double avg = AValue.AsDouble() / double(ACount);
    AValue = isDate ? Variant::FromDate(avg) : Variant(avg);
  }
}

void TcxDataSummary::FinishValues(TcxDataSummaryItems* AItems, const TcxDataSummaryCountValues& ACounts,
                                  Variant& AResult, TcxDataSummaryValues& AValues) {
  const Integer n = AItems ? AItems->Count() : 0;
  // No items give Null instead of an empty array; HasValueAt tests for an array before it looks at
  // the bounds.
  if (n == 0) {
    AResult = Variant::Null();
    return;
  }
  // The array runs from 0 to n - 1, so each value sits at the index of its item, which is how the
  // text methods look it up.
  Variant arr = VarArrayCreate({0, n - 1}, varVariant);
  for (Integer i = 0; i < n; ++i) {
    FinishValue(AItems->Items(i), AValues[size_t(i)], ACounts[size_t(i)]);
    Variant v = AValues[size_t(i)];
    // An item that cannot calculate passes through FinishValue unchanged and is still Empty, so it
    // becomes Null here.
    if (v.IsEmpty()) v = Variant::Null();
    arr.PutElement(i, v);
  }
  AResult = arr;
}

void TcxDataSummary::CalculateFooter() {
  PrepareSelectedMask();
  // Drops the mask on leaving, also through an exception. One left over would describe an old
  // selection and be used by the next lookup.
  struct TDrop {
    TcxDataSummary* S;
    ~TDrop() { S->FSelectedMaskValid = false; S->FSelectedMask.clear(); }
  } drop{this};
  TcxDataSummaryCountValues counts;
  TcxDataSummaryValues values;
  PrepareValues(FFooterSummaryItems.get(), counts, values);
  // In grid mode no records are added, so counts that can calculate end as 0 and the other kinds
  // as Null.
  if (!FDataController->IsGridMode())
    AccumulateRange(FFooterSummaryItems.get(), 0,
                    FDataController->DataControllerInfo()->RecordListCount() - 1, values, counts);
  FinishValues(FFooterSummaryItems.get(), counts, FFooterSummaryValues, values);
}

void TcxDataSummary::CalculateGroups() {
  PrepareSelectedMask();
  struct TDrop {
    TcxDataSummary* S;
    ~TDrop() { S->FSelectedMaskValid = false; S->FSelectedMask.clear(); }
  } drop{this};
  TcxCustomDataControllerInfo* info = FDataController->DataControllerInfo();
  TcxDataGroups* groups = info->Groups();
  const Integer levels = info->GroupingList()->Count();
  // If the groups built so far have another depth than the grouping list, levels and items would
  // not fit together, and the group values are left as they are.
  if (groups->LevelCount() != levels) return;
  const Integer deepest = levels - 1;
  // One pass over the flat list of groups per level, relying on each group standing before its
  // subgroups. With levels 0, 1, 1, 0, 1 the pass for level 0 adds the second and third group to
  // the first, and the fifth to the fourth.
  for (Integer L = 0; L < levels; ++L) {
    TcxDataSummaryItems* items = GroupItemsOfLevel(L);
    Integer current = -1;
    TcxDataSummaryCountValues counts;
    TcxDataSummaryValues values;
    for (Integer g = 0; g < groups->Count(); ++g) {
      TcxDataGroupInfo& gi = groups->Items(g);
      if (gi.Level == L) {
        // A group is complete when the next one of its level begins. The last one has no successor
        // and is finished after the loop.
        if (current >= 0) FinishValues(items, counts, groups->Items(current).SummaryValues, values);
        PrepareValues(items, counts, values);
        current = g;
      }
      // Records are taken only from groups of the deepest level, so a record is added once per
      // level. A parent receives them through the subgroups that follow it.
      if (gi.Level == deepest && current >= 0) AccumulateRange(items, gi.FirstIndex, gi.LastIndex, values, counts);
    }
    if (current >= 0) FinishValues(items, counts, groups->Items(current).SummaryValues, values);
  }
}

void TcxDataSummary::DoAfterSummary() {
  if (!OnAfterSummary) return;
  if (FDataController->IsLoading()) {
    // While loading, the event is only noted as pending in the controller instead of being raised
    // on unfinished data.
    FDataController->AfterSummaryPending = true;
    return;
  }
  FDataController->AfterSummaryPending = false;
  if (FDataController->IsPattern() || (FDataController->IsGridMode() && FDataController->StructureChanged)) return;
  // Makes SummaryChanged ignore changes made by the handler. It is reset after an exception as
  // well, or later changes would no longer be reported.
  FInAfterSummary = true;
  try {
    OnAfterSummary(this);
  } catch (...) {
    FInAfterSummary = false;
    throw;
  }
  FInAfterSummary = false;
}

bool TcxDataSummary::HasValueAt(const Variant& AValues, Integer AIndex) const {
  // Before the first calculation, or when items were added since, the stored result has no such
  // element; callers then answer Null.
  return AValues.IsArray() && AIndex >= AValues.LowBound() && AIndex <= AValues.HighBound();
}

Variant TcxDataSummary::FooterSummaryValue(Integer AIndex) const {
  return HasValueAt(FFooterSummaryValues, AIndex) ? FFooterSummaryValues.GetElement(AIndex) : Variant::Null();
}

Variant TcxDataSummary::GroupSummaryValue(Integer AGroup, Integer AIndex) const {
  TcxDataGroups* groups = FDataController->DataControllerInfo()->Groups();
  // The group index may stem from an older grouping, so it is checked before the group's values
  // are.
  if (AGroup < 0 || AGroup >= groups->Count()) return Variant::Null();
  const Variant& v = groups->Items(AGroup).SummaryValues;
  return HasValueAt(v, AIndex) ? v.GetElement(AIndex) : Variant::Null();
}

String TcxDataSummary::FooterSummaryText(Integer AIndex) {
  // The range is tested against the items here and against the stored values in
  // FooterSummaryValue, since the two can differ until the next calculation.
  if (AIndex < 0 || AIndex >= FFooterSummaryItems->Count()) return String();
  return FFooterSummaryItems->Items(AIndex)->FormatValue(FooterSummaryValue(AIndex), true);
}

// ---------------------------------------------------------------------------
// Filter criteria of a controller

TcxCustomDataController* TcxDataFilterCriteriaItem::DataController() const {
  auto* c = dynamic_cast<TcxDataFilterCriteria*>(Criteria());
  return c ? c->DataController() : nullptr;
}

TcxCustomDataField* TcxDataFilterCriteriaItem::Field() const {
  // The inherited Link is called on purpose: the one of this class translates a field into its
  // item, and the field is what is wanted here.
  TObject* raw = TcxFilterCriteriaItem::Link();
  if (!raw) return nullptr;
  if (auto* f = dynamic_cast<TcxCustomDataField*>(raw)) return f;
  TcxCustomDataController* c = DataController();
  return c ? c->Fields()->FieldByItem(raw) : nullptr;
}

TObject* TcxDataFilterCriteriaItem::Link() const {
  TObject* raw = TcxFilterCriteriaItem::Link();
  // To the outside a condition answers the controller item, although SetLink stores the field. A
  // field without an item gives null.
  if (auto* f = dynamic_cast<TcxCustomDataField*>(raw)) return f->Item();
  return raw;
}

void TcxDataFilterCriteriaItem::SetLink(TObject* Value) {
  TObject* field = Value;
  if (Value && !dynamic_cast<TcxCustomDataField*>(Value)) {
    TcxCustomDataController* c = DataController();
    // An item that has no field in this controller, or that arrives while there is no controller,
    // leaves the condition without a link.
    field = c ? c->Fields()->FieldByItem(Value) : nullptr;
  }
  TcxFilterCriteriaItem::SetLink(field);
}

Variant TcxDataFilterCriteriaItem::LinkValue(Integer ARecord) {
  TcxCustomDataField* f = Field();
  TcxCustomDataController* c = DataController();
  if (!f || !c) return Variant::Null();
  return c->GetFilterValue(ARecord, f);
}

String TcxDataFilterCriteriaItem::LinkCaption() {
  TcxCustomDataField* f = Field();
  TcxCustomDataController* c = DataController();
  // Captions are asked by item index, and a field without an item has none, so the caption is
  // empty.
  if (!f || !c || !f->Item()) return String();
  return c->GetFilterCaption(c->ItemIndexOfField(f));
}

String TcxDataFilterCriteriaItem::LinkFieldName() {
  TcxCustomDataField* f = Field();
  TcxCustomDataController* c = DataController();
  if (!f || !c || !f->Item()) return String();
  return c->GetFilterFieldName(c->ItemIndexOfField(f));
}

TcxDataFilterCriteria* TcxDataFilterValueList::DataCriteria() const {
  return dynamic_cast<TcxDataFilterCriteria*>(Criteria());
}

void TcxDataFilterValueList::LoadValues(Integer AItemIndex, bool UseDisplayTextSorting, bool FilteredRecordsOnly) {
  TcxDataFilterCriteria* criteria = DataCriteria();
  TcxCustomDataController* c = criteria->DataController();
  TcxCustomDataField* field = c->FieldOfItemIndex(AItemIndex);
  ClearEntries();
  // The sorting is set only on request; otherwise the list keeps the way of sorting it had.
  if (UseDisplayTextSorting) SetSortsByText(c->IsItemComparedByText(AItemIndex));
  // These two entries lead the list and later count against its size limit.
  AddEntry(fvkAll, Variant::Null(), cxDataResourceText(cxSFilterBoxAllCaption));
  AddEntry(fvkCustom, Variant::Null(), cxDataResourceText(cxSFilterBoxCustomCaption));
  bool blanks = false;
  if (c->IsGridMode()) {
    // No records are read in grid mode, so the list cannot tell whether blanks exist and offers
    // them anyway.
    blanks = true;
  } else {
    TcxCustomDataControllerInfo* info = c->DataControllerInfo();
    std::vector<Integer> records;
    if (FilteredRecordsOnly && info->RecordListCount() > 0) {
      records = info->RecordList();
    } else {
      // When the filter leaves no records, the values of all records are offered. The flag is
      // turned off because the list then no longer reflects the filter, which matters for the
      // non-blanks entry further down.
      FilteredRecordsOnly = false;
      records.resize(size_t(c->GetRecordCount()));
      for (size_t i = 0; i < records.size(); ++i) records[i] = Integer(i);
    }
    // Collect, sort once and drop duplicates instead of inserting entry by
    // entry, which is quadratic on a whole table.
    struct TEntry {
      Variant Value;     // as shown
      Variant Prepared;  // as compared
      String Text;
      std::string Key;   // collation key of the text when sorting by text
      Integer Order;
    };
    const bool byText = SortsByText();
    const bool upper = criteria->Options().Contains(fcoCaseInsensitive);
    std::vector<TEntry> entries;
    entries.reserve(records.size());
    for (Integer r : records) {
      Variant v = c->GetFilterValue(r, field);
      if (criteria->IsNullValue(v)) {
        // Blank values get no entries of their own; one seen here is enough for the blanks entry
        // at the end.
        blanks = true;
        continue;
      }
      TEntry e;
      e.Text = c->GetDisplayText(r, AItemIndex);
      e.Prepared = criteria->PrepareValue(v);
      e.Value = std::move(v);
      // The key is made once per entry instead of in each comparison. With case ignored, Abc and
      // ABC get the same key.
      if (byText) e.Key = CollationSortKey(upper ? AnsiUpperCase(e.Text) : e.Text);
      e.Order = Integer(entries.size());
      entries.push_back(std::move(e));
    }
    auto cmp = [byText](const TEntry& a, const TEntry& b) {
      if (byText) {
        const int c = a.Key.compare(b.Key);
        // The text decides first, but values with equal text are still compared. 1.001 and 1.002
        // both shown as 1.00 therefore stay two entries.
        if (c != 0) return c < 0 ? -1 : 1;
      }
      return cxVarCompare(a.Prepared, b.Prepared);
    };
    cxStableSort(entries, cmp);
    // Distinct runs; with a size limit the list keeps the values met first.
    std::vector<size_t> starts;
    // Each start marks a new distinct value: B, A, B sorts to A, B, B and gives the starts 0 and
    // 1.
    for (size_t i = 0; i < entries.size(); ++i)
      if (starts.empty() || cmp(entries[starts.back()], entries[i]) != 0) starts.push_back(i);
    const Integer max = criteria->MaxValueListCount();
    std::vector<char> keep(starts.size(), 1);
    if (max != 0) {
      // A limit of 0 means none. Otherwise the entries already in the list use up part of it: with
      // a limit of 5 and the two fixed entries, 3 values fit. Blanks and non-blanks are added
      // later without regard to the limit.
      const Integer room = std::max(0, max - EntryCount());
      if (Integer(starts.size()) > room) {
        std::vector<Integer> firsts;
        firsts.reserve(starts.size());
        for (size_t k = 0; k < starts.size(); ++k) {
          const size_t end = k + 1 < starts.size() ? starts[k + 1] : entries.size();
          Integer first = entries[starts[k]].Order;
          for (size_t j = starts[k]; j < end; ++j) first = std::min(first, entries[j].Order);
          firsts.push_back(first);
        }
        std::vector<Integer> sorted = firsts;
        std::sort(sorted.begin(), sorted.end());
        // The value at place room among the sorted first occurrences is the cut. With first
        // occurrences 4, 0, 2, 7 and room for 2, the limit is 2 and the second and third value
        // stay. No room gives -1, which keeps none.
        const Integer limit = room > 0 ? sorted[size_t(room - 1)] : -1;
        for (size_t k = 0; k < starts.size(); ++k) keep[k] = firsts[k] <= limit;
      }
    }
    for (size_t k = 0; k < starts.size(); ++k) {
      if (!keep[k]) continue;
      const size_t end = k + 1 < starts.size() ? starts[k + 1] : entries.size();
      // The first one met among equals is the one shown.
      size_t best = starts[k];
      for (size_t j = starts[k]; j < end; ++j)
        if (entries[j].Order < entries[best].Order) best = j;
      AddEntry(fvkValue, entries[best].Value, entries[best].Text, true);
    }
  }
  if (blanks) AddEntry(fvkBlanks, Variant::Null(), cxDataResourceText(cxSFilterBoxBlanksCaption));
  bool nonBlanks = blanks;
  if (!nonBlanks && FilteredRecordsOnly) {
    // A filter for non-blank values removes every blank from the list read here. The entry is
    // still offered so that the condition in force can be found in the list.
    TcxFilterCriteriaItem* item = criteria->FindItemByLink(field);
    nonBlanks = item && item->OperatorKind() == focNotNull;
  }
  if (nonBlanks) AddEntry(fvkNonBlanks, Variant::Null(), cxDataResourceText(cxSFilterBoxNonBlanksCaption));
  // The handler runs on the complete list, so it can add to it or change any entry.
  if (criteria->OnGetValueList) criteria->OnGetValueList(criteria, AItemIndex, this);
}

TcxDataFilterCriteria::TcxDataFilterCriteria(TcxCustomDataController* AController) : FDataController(AController) {
  SetVersion(3);
}

TcxDataFilterCriteria::~TcxDataFilterCriteria() {
  Destroying = true;
  if (FDataController) {
    // The controller's list of further filters holds plain pointers, so this criteria takes itself
    // out before it is gone.
    auto& extra = FDataController->ExtraFilters();
    extra.erase(std::remove(extra.begin(), extra.end(), this), extra.end());
  }
  FActive = false;
}

TcxDataFilterValueList* TcxDataFilterCriteria::CreateDataValueList() {
  // The cast relies on ValueListClass naming this list type; a derived criteria must return a
  // class derived from it.
  return static_cast<TcxDataFilterValueList*>(CreateValueList());
}

bool TcxDataFilterCriteria::IsFiltering() const {
  // In grid mode the conditions can be active and still not filter the controller's records.
  return FActive && !HasNoConditions() && !FDataController->IsGridMode();
}

void TcxDataFilterCriteria::SetActive(bool Value) {
  if (FActive == Value) return;
  FActive = Value;
  SignalChanged();
}

TcxFilterCriteriaItem* TcxDataFilterCriteria::FindItemByLink(TObject* ALink) {
  // Conditions answer their controller item as link.
  if (auto* f = dynamic_cast<TcxCustomDataField*>(ALink)) {
    // A condition answers null for a field without an item, so no condition could be told apart by
    // such a field.
    if (!f->Item()) return nullptr;
    ALink = f->Item();
  }
  return TcxFilterCriteria::FindItemByLink(ALink);
}

void TcxDataFilterCriteria::AssignFrom(TPersistent* Source, bool IgnoreLinkNames) {
  if (auto* src = dynamic_cast<TcxDataFilterCriteria*>(Source)) {
    // Conditions and active flag change together under the lock, so they are not reported one by
    // one. It is released after a failure as well.
    LockChanges();
    try {
      TcxFilterCriteria::AssignFrom(Source, IgnoreLinkNames);
      SetActive(src->FActive);
    } catch (...) {
      UnlockChanges();
      throw;
    }
    UnlockChanges();
    return;
  }
  TcxFilterCriteria::AssignFrom(Source, IgnoreLinkNames);
}

void TcxDataFilterCriteria::AssignEvents(TPersistent* Source) {
  TcxFilterCriteria::AssignEvents(Source);
  if (auto* src = dynamic_cast<TcxDataFilterCriteria*>(Source)) OnGetValueList = src->OnGetValueList;
}

void TcxDataFilterCriteria::DefineProperties(TFiler* Filer) {
  TcxFilterCriteria::DefineProperties(Filer);
  // The conditions are written as one binary block, and only if there are any to store.
  Filer->DefineBinaryProperty(
      "Criteria", [this](TStream* S) { ReadTagged(S); }, [this](TStream* S) { WriteTaggedCurrent(S); },
      HasStoredConditions());
}

Integer TcxDataFilterCriteria::LinkId(TObject* ALink) {
  // Callers may pass the stored field or the controller item, while the controller knows ids for
  // items only. No item gives -1.
  if (auto* f = dynamic_cast<TcxCustomDataField*>(ALink)) ALink = f->Item();
  return ALink ? FDataController->GetItemID(ALink) : -1;
}

String TcxDataFilterCriteria::LinkName(TObject* ALink) {
  // The same translation for names, with empty text when there is no item.
  if (auto* f = dynamic_cast<TcxCustomDataField*>(ALink)) ALink = f->Item();
  return ALink ? FDataController->GetItemName(ALink) : String();
}

TObject* TcxDataFilterCriteria::LinkById(Integer AId) { return FDataController->FindItemByID(AId); }

TObject* TcxDataFilterCriteria::LinkByName(const String& AName) { return FDataController->FindItemByName(AName); }

TClass TcxDataFilterCriteria::ItemClass() const { return TcxDataFilterCriteriaItem::StaticClass(); }

TClass TcxDataFilterCriteria::ValueListClass() const { return TcxDataFilterValueList::StaticClass(); }

void TcxDataFilterCriteria::FireChanged() {
  // The criteria of the further filter list never refilter the controller.
  const auto& extra = FDataController->ExtraFilters();
  const bool further = std::find(extra.begin(), extra.end(), this) != extra.end();
  if (further || Destroying || FDataController->IsDestroying() || FDataController->IsLoading()) return;
  // A change raised while the filter is being applied does not start a second pass, but it still
  // reaches the inherited FireChanged below. The flag is reset on failure too, or the criteria
  // would never filter again.
  if (!FInApply) {
    FInApply = true;
    try {
      if (!FDataController->Provider()->SourceIsOpen()) FDataController->Post(false);
      FDataController->FilterChanged();
    } catch (...) {
      FInApply = false;
      throw;
    }
    FInApply = false;
  }
  TcxFilterCriteria::FireChanged();
}
