/*
 * Keeps one process-wide registry that picks a default editor item from a value type class. The
 * first request builds it: the text item goes in as the fallback, then five built-in value types
 * get items, each under version -1. Editor units add further types to the same registry, and the
 * list of types recorded here tells the shut-down which keyed entries to take out.
 */
#include "cxEditDataRegisteredRepositoryItems.h"

#include <algorithm>
#include <memory>

#include "cxDataStorage.h"
#include "cxEditRepositoryItems.h"

TOVANI_IMPLEMENT_CLASS(TcxEditDataRegisteredRepositoryItems, TcxEditRegisteredRepositoryItems)

namespace {
std::unique_ptr<TcxEditDataRegisteredRepositoryItems> GDataRegistry;
std::vector<TClass> GDataRegisteredTypes;
}  // namespace

TcxEditDataRegisteredRepositoryItems* GetDefaultEditDataRepositoryItems() {
  if (!GDataRegistry) {
    GDataRegistry = std::make_unique<TcxEditDataRegisteredRepositoryItems>();
    cxEditRepositoryItemsStartup();
    // The text editor answers every value type without an editor of its own.
    GDataRegistry->RegisterFallbackItem(-1, cxGetDefaultEditRepository()->CreateItem(cxItemFactory<TcxEditRepositoryTextItem>()));
    // Each registration makes an item of its own.
    const std::pair<TClass, TcxEditRepositoryItemFactory> table[] = {
        {TcxBooleanValueType::StaticClass(), cxItemFactory<TcxEditRepositoryCheckBoxItem>()},
        {TcxCurrencyValueType::StaticClass(), cxItemFactory<TcxEditRepositoryCurrencyItem>()},
        {TcxDateTimeValueType::StaticClass(), cxItemFactory<TcxEditRepositoryDateItem>()},
        {TcxFMTBcdValueType::StaticClass(), cxItemFactory<TcxEditRepositoryCurrencyItem>()},
        {TcxSQLTimeStampValueType::StaticClass(), cxItemFactory<TcxEditRepositoryDateItem>()},
    };
    for (const auto& [valueType, factory] : table) {
      GDataRegistry->RegisterItemForKey(valueType, -1, cxGetDefaultEditRepository()->CreateItem(factory));
      GDataRegisteredTypes.push_back(valueType);
    }
  }
  return GDataRegistry.get();
}

TcxEditRepositoryItem* cxRegisterDefaultValueTypeItem(TClass AValueType, const TcxEditRepositoryItemFactory& AFactory) {
  // Fetching the registry first records the built-in types, so a call for TcxBooleanValueType is
  // answered by the registry and AFactory never runs. That answer is the highest version present,
  // which need not be the -1 entry.
  TcxEditDataRegisteredRepositoryItems* r = GetDefaultEditDataRepositoryItems();
  // Once per value type: a second registration keeps the first item.
  if (std::find(GDataRegisteredTypes.begin(), GDataRegisteredTypes.end(), AValueType) != GDataRegisteredTypes.end())
    return r->GetItemForKey(AValueType);
  TcxEditRepositoryItem* item = cxGetDefaultEditRepository()->CreateItem(AFactory);
  r->RegisterItemForKey(AValueType, -1, item);
  GDataRegisteredTypes.push_back(AValueType);
  return item;
}

void cxEditDataRegisteredRepositoryItemsShutdown() {
  if (!GDataRegistry) return;
  GDataRegistry->UnregisterFallbackItem(-1);
  for (TClass c : GDataRegisteredTypes) GDataRegistry->UnregisterItemForKey(c, -1);
  // Emptied together with the registry, because the next use builds a new one: a type left here
  // would look registered and get the fallback instead of an item of its own.
  GDataRegisteredTypes.clear();
  GDataRegistry.reset();
}
