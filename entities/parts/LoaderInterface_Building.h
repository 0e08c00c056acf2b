#pragma once
// The building side of the loaders connected to a building (ILoaderInterface_Building):
// it keeps the loaders connected to the building and, through the entity model's part,
// the two states that tell them whether the building takes input and offers output; its
// item operations forward to the owning class's own loader operations. Each building
// class that takes loaders holds one as a member, with itself as owner. The belt side
// that a loader meets on its conveyor is the belts' (belts/LoaderInterfaces.h).
#include <cstdint>
#include <map>

#include "entities/BuildingParts.h"

class BuildableEntity;
struct ItemTemplate;

// A loader as the building it serves sees it (the belts' loaders implement it).
class ConnectedLoader {
public:
    virtual uint64_t connectedLoaderId() const = 0;
    // 1 input (belt to building), 0 output.
    virtual uint8_t connectedLoaderIsInput() const = 0;
    // The building's loader states changed: the loader sleeps or wakes by them.
    virtual void buildingLoaderStatesChanged() = 0;
    // The building lets it go: it forgets the building, sleeps and, when its chunk is
    // visible, shows it.
    virtual void buildingReleasedLoader() = 0;

protected:
    ~ConnectedLoader() = default;
};

class ILoaderInterface_Building : public BuildingLoaderInterface {
public:
    // The row through which the entity model makes the loader interface of the storage.
    static void registerPartClass();

    // --- the operations ---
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
    // Asks for the owner's lines a loader's move reads first (a walk over many loaders
    // asks a few loaders ahead); nothing unless the owner names them.
    virtual void loader_prefetchMove() const {}

    // False (and no change) when the loader is connected already.
    bool connectLoader(ConnectedLoader* loader);
    // The loader forgets the building, sleeps and, when its chunk is visible, shows it.
    // False with an error when it was not connected.
    bool disconnectLoader(ConnectedLoader* loader);
    // Every connected loader in id order.
    void disconnectAllLoaders() override;
    void refreshConnectedLoaders(uint8_t isInput) override;

    // Every loader connected to the building, input and output, by id.
    std::map<uint64_t, ConnectedLoader*> map_connectedLoaders;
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
    void loader_prefetchMove() const override {
        if constexpr (requires { owner->loader_prefetchMove(); }) {
            owner->loader_prefetchMove();
        }
    }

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

