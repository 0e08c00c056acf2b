#include "items/InventoryRegistry.h"

InventoryRegistry* inventoryRegistry = nullptr;

InventoryRegistry::InventoryRegistry() = default;
InventoryRegistry::~InventoryRegistry() = default;
