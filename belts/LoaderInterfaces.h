#pragma once
// The two sides a loader meets. The building side (ILoaderInterface_Building) keeps the
// loaders connected to a building and, through the entity model's part, the two states
// that tell them whether the building takes input and offers output; its item operations
// forward to the owning class's own loader operations. The belt side
// (ILoaderInterface_Belt) keeps the loaders and the modular building's belt connection
// attached to a belt piece and moves single items on and off it. Each building class that
// takes loaders holds one building side as a member, with itself as owner; a conveyor
// holds one belt side, a balancer four.
#include <cstdint>
#include <map>

#include "entities/BuildingParts.h"

class BuildableEntity;
class ConveyorBalancerEntity;
class ConveyorConnectionManager;
class ConveyorEntity;
class ConveyorItemNode;
class LoaderEntity;
struct ItemTemplate;

class ILoaderInterface_Building : public BuildingLoaderInterface {
public:
    // The row through which the entity model makes the loader interface of the storage.
    static void registerPartClass();

    // --- the operations, in slot order ---
    // The owner's id.
    virtual uint64_t getEntityId() const = 0;
    // The one height at which a loader connects: the owner's main-box minimum y plus its
    // template's loader height.
    virtual int32_t getLoaderPosY() const = 0;
    // An output loader may take this item now.
    virtual bool loader_canRemoveItem(ItemTemplate* itemTemplate) = 0;
    // The item an unfiltered output loader takes, or null.
    virtual ItemTemplate* loader_getRemovableItem() = 0;
    // One item of the template leaves the building.
    virtual void loader_removeItem(ItemTemplate* itemTemplate) = 0;
    // One item entered the building.
    virtual bool loader_tryAddItem(ItemTemplate* itemTemplate) = 0;
    // The direction a new automatic loader takes at this building.
    virtual bool loader_isInputByDefault() = 0;

    // False (and no change) when the loader is connected already.
    bool connectLoader(LoaderEntity* loader);
    // The loader forgets the building, sleeps and, when its chunk is visible, shows it.
    // False with an error when it was not connected.
    bool disconnectLoader(LoaderEntity* loader);
    // Every connected loader in id order.
    void disconnectAllLoaders() override;
    void refreshConnectedLoaders(uint8_t isInput) override;

    // Every loader connected to the building, input and output, by id.
    std::map<uint64_t, LoaderEntity*> map_connectedLoaders;
};

// The owner's main-box minimum y plus its template's loader height.
int32_t loaderPosYOf(const BuildableEntity& owner);

// The building side of class T: its item operations are T's own loader operations
// (loader_canRemoveItem, loader_getRemovableItem, loader_removeItem, loader_tryAddItem,
// loader_isInputByDefault).
template <typename T>
class LoaderInterface_Building final : public ILoaderInterface_Building {
public:
    explicit LoaderInterface_Building(T* ownerEntity) : owner(ownerEntity) {}

    uint64_t getEntityId() const override { return owner->id; }
    int32_t getLoaderPosY() const override { return loaderPosYOf(*owner); }
    bool loader_canRemoveItem(ItemTemplate* itemTemplate) override { return owner->loader_canRemoveItem(itemTemplate); }
    ItemTemplate* loader_getRemovableItem() override { return owner->loader_getRemovableItem(); }
    void loader_removeItem(ItemTemplate* itemTemplate) override { owner->loader_removeItem(itemTemplate); }
    bool loader_tryAddItem(ItemTemplate* itemTemplate) override { return owner->loader_tryAddItem(itemTemplate); }
    bool loader_isInputByDefault() override { return owner->loader_isInputByDefault(); }

    T* owner;
};

// The loader operations of a building class whose own item handling is not built yet:
// it offers nothing and takes nothing, so its loaders never move an item.
class RefusingLoaderOperations {
public:
    bool loader_canRemoveItem(ItemTemplate*) { return false; }
    ItemTemplate* loader_getRemovableItem() { return nullptr; }
    void loader_removeItem(ItemTemplate*) {}
    bool loader_tryAddItem(ItemTemplate*) { return false; }
    bool loader_isInputByDefault() { return true; }
};

// A loader's reference to the building side it is connected to: the building's id and
// its interface.
struct LoaderInterfacePtr {
    uint64_t id = 0;
    ILoaderInterface_Building* ptr = nullptr;

    // The interface, its building checked against the registry (a destroyed building stops
    // the process); null with an error when empty. Callers test ptr first.
    ILoaderInterface_Building* operator->() const;
    void clear() {
        id = 0;
        ptr = nullptr;
    }
};

class ILoaderInterface_Belt {
public:
    virtual ~ILoaderInterface_Belt() = default;

    // --- the operations, in slot order ---
    virtual uint64_t getEntityId() const = 0;
    // The conveyor or balancer the belt piece belongs to.
    virtual BuildableEntity* getEntity() const = 0;
    virtual uint8_t getOrientationY() const = 0;
    // The first item whose centre lies in the piece's window (trimmed: at least 22 slots
    // inside the piece, but from slot 0 at a belt's free output end), with the number of
    // items in front of it; null when none.
    virtual ConveyorItemNode* getConveyorItemNodeForPickUp(bool trimmed, int32_t& before) = 0;
    // The belt's front item when it reaches the end within this tick (the output end).
    virtual ConveyorItemNode* getMostForwardConveyorNodeForPickUp(int32_t& emptySlotsInFront, int32_t& speed) = 0;
    virtual void removeItemByIdx(int32_t n) = 0;
    // An item wholly on the piece's slots.
    virtual bool tryAddItem(ItemTemplate* itemTemplate) = 0;
    // An item centred on the belt's last slot (the input end).
    virtual bool tryAddItemAtEnd(ItemTemplate* itemTemplate) = 0;
    virtual int32_t getConveyorSpeed() = 0;
    // A linked modular output takes the piece's belt speed.
    virtual void refreshLoaderModule() = 0;

    // Links a modular building's belt connection; false when one is linked already, and
    // (with an error) for an index past the manager's connections.
    bool connectLoaderModule(ConveyorConnectionManager* manager, uint32_t connectionIdx);
    // The piece is going: every loader bound to it lets go of it, sleeps and shows it when
    // its chunk is visible; a linked connection forgets it.
    void disconnectAll();
    // A loader takes this piece as its belt; it becomes the attached loader when there is
    // none.
    void bindLoader(LoaderEntity* loader);
    // A loader lets go of the piece (its own demolition); the attached one detaches.
    void releaseLoader(LoaderEntity* loader);
    // The links' share of the owner's state hash: the attached loader's id, the id of the
    // linked connection's building and the connection's index (0 for none), folded from 0.
    uint64_t connectionsHash() const;

    LoaderEntity* attachedLoader = nullptr;
    ConveyorConnectionManager* attachedLoaderModule = nullptr;
    uint32_t attachedLoaderModuleConnectionIdx = 0;
    // Every loader whose belt is this piece, by id: besides the attached one, a second
    // loader beside the same piece. Not saved: the loaders bind again when they load.
    std::map<uint64_t, LoaderEntity*> map_boundLoaders;
};

// The belt side of a conveyor (side 0) or of one balancer side (0 out-left, 1 out-right,
// 2 in-left, 3 in-right). Defined for those two owners only.
template <typename T>
class LoaderInterface_Belt final : public ILoaderInterface_Belt {
public:
    LoaderInterface_Belt(T* ownerEntity, uint32_t beltSide) : owner(ownerEntity), side(beltSide) {}

    uint64_t getEntityId() const override;
    BuildableEntity* getEntity() const override;
    uint8_t getOrientationY() const override;
    ConveyorItemNode* getConveyorItemNodeForPickUp(bool trimmed, int32_t& before) override;
    ConveyorItemNode* getMostForwardConveyorNodeForPickUp(int32_t& emptySlotsInFront, int32_t& speed) override;
    void removeItemByIdx(int32_t n) override;
    bool tryAddItem(ItemTemplate* itemTemplate) override;
    bool tryAddItemAtEnd(ItemTemplate* itemTemplate) override;
    int32_t getConveyorSpeed() override;
    void refreshLoaderModule() override;

    T* owner;
    // 0 for a conveyor; a balancer's 0 out-left, 1 out-right, 2 in-left, 3 in-right.
    uint32_t side;
};

extern template class LoaderInterface_Belt<ConveyorEntity>;
extern template class LoaderInterface_Belt<ConveyorBalancerEntity>;
