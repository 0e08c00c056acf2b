#pragma once

// Maps entity ids to their inventories without owning them.
class InventoryRegistry {
public:
    InventoryRegistry();
    ~InventoryRegistry();
};

extern InventoryRegistry* inventoryRegistry;
