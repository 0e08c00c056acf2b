#pragma once
#include <cstddef>
#include <cstdint>
#include <map>
#include <vector>

class QuorInventory;
class QuorInventoryInternal;
struct ElementTemplate;

struct ElementalInventorySlot {
    uint64_t firstValue = 0;
    uint64_t secondValue = 0;
    ElementTemplate* elementTemplate = nullptr;
    ElementTemplate* secondElementTemplate = nullptr;
};

// A slot array of elements. No code creates one yet; the registry only answers for it.
struct ElementalInventory {
    std::vector<ElementalInventorySlot> slots;
};

// Maps entity ids to their inventories without owning them, so that the host can name
// an inventory without knowing its owner. Owners register right after assigning the
// id; the inventory's destructor unregisters. Ordered by id: consistency reports walk
// the inventories in id order.
class InventoryRegistry {
public:
    InventoryRegistry();
    ~InventoryRegistry();
    InventoryRegistry(const InventoryRegistry&) = delete;
    InventoryRegistry& operator=(const InventoryRegistry&) = delete;

    // Under the inventory's entityId (not 0). An id already registered to another
    // inventory logs an error and is overwritten.
    void registerInventory(QuorInventory& inventory);
    // Erases the entry only when it names this inventory.
    void unregisterInventory(const QuorInventory& inventory);

    // Null when absent, without a log.
    QuorInventory* findInventory(uint64_t entityId) const;
    // Null when absent, after the critical line.
    QuorInventory* getInventoryByEntityId(uint64_t entityId) const;
    // The registered inventory whose address the host was given, or null after an
    // error: host pointers are checked before they are followed.
    QuorInventory* findInventoryByAddress(uint64_t address) const;

    // The inventory, or with useVisual its mirror; a requested mirror that does not
    // exist logs an error and yields null.
    QuorInventoryInternal* _getInternalInventoryByEntityId(uint64_t entityId, bool useVisual) const;
    // With useVisual the mirror when there is one, else the inventory itself.
    QuorInventoryInternal* _getInternalInventoryByPtr(uint64_t address, bool useVisual) const;

    void validateAllInventories() const;
    // Checks at most count + 1 (at least one) inventories from the first; the first
    // failure is logged once and recorded for the rest of the process.
    void validateInventories(int32_t markerId, int32_t count) const;

    // The registry does not own elemental inventories either.
    void registerElementalInventory(uint64_t entityId, ElementalInventory& inventory);
    ElementalInventory* getElementalInventoryByEntityId(uint64_t entityId) const;

    size_t inventoryCount() const { return map_inventories.size(); }
    // Inventories (with their mirrors) with a slot that names an item template, held or
    // locked: they would point at freed templates once the template registry is renewed.
    size_t countInventoriesNamingTemplates() const;

private:
    std::map<uint64_t, QuorInventory*> map_inventories;
    // Registered addresses, to check the pointers the host passes back.
    std::map<const QuorInventory*, uint64_t> map_idsByInventory;
    std::map<uint64_t, ElementalInventory*> map_elementalInventories;
};

extern InventoryRegistry* inventoryRegistry;

// With useVisual the mirror when the inventory has one, else the inventory itself: the
// selection of every export with a useVisual flag.
QuorInventoryInternal* selectInventory(QuorInventory& inventory, bool useVisual);
