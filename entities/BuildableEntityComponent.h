#pragma once
#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "entities/BuildingPart.h"

class BuildableEntity;
class Character;
class QuorInventory;
struct BuildableEntityData;
struct ItemSet;

// What a building's demolition leaves for the building manager to do once the building
// is gone: kind 0 nothing, 1 refresh the conveyor type of one conveyor, 2 reconnect the
// belts that may now feed one conveyor, 3 refresh up to two conveyors, 4 refresh the
// conveyors named by up to 16 entity ids ended by 0. The values are conveyor references
// (kinds 1 to 3) or entity ids (kind 4). Filled by the building's demolish and the
// components' demolish callbacks.
struct DemolitionFollowUp {
    int64_t kind = 0;
    std::array<uint64_t, 16> values{};
    // Kind 4: the ids past the sixteen slots (a building may have more belt connections).
    std::vector<uint64_t> moreConveyorIds;
};

// A belt connection or an IO fluid box of a module, as the module's modular base keeps it
// in its maps, under its id and by its direction.
class ModuleConnectionPoint {
public:
    virtual uint64_t connectionPointId() const = 0;
    virtual bool connectionPointIsInput() const = 0;
    // An IO fluid box whose element filter has nothing selected.
    virtual bool lacksSelectedElement() const { return false; }

protected:
    ~ModuleConnectionPoint() = default;
};

// Optional behaviour of a building that its template switches on (conveyor connections,
// fluid boxes, struts). The building tells its components of its life-cycle events
// through these operations; a component lives exactly as long as its
// building. A member of the family of building parts.
class BuildableEntityComponent : public BuildingPart {
public:
    explicit BuildableEntityComponent(BuildableEntity* parent) : parentEntity(parent) {}

    virtual void initializeNew() = 0;
    virtual void registerAfterSavegameLoad(const BuildableEntityData& record) = 0;
    virtual void finalizeSavegameLoad(uint64_t value1, uint64_t value2, uint64_t value3) = 0;
    // target is the inventory given, else the character's own.
    virtual void buildableEntityDemolishCallback(Character* character, QuorInventory* inventory,
                                                 DemolitionFollowUp& followUp, QuorInventory* target) = 0;
    virtual void populateDemolitionItems(ItemSet& items) = 0;
    virtual void onSurroundingsChanged() = 0;
    virtual void onSurroundingsChanged_sendUpdates() = 0;
    virtual uint64_t calculateHash() = 0;
    virtual void initFromSavegame(const BuildableEntityData& record) = 0;
    virtual void populateSavegameData(BuildableEntityData& record) = 0;

    // What the component shows of itself when its building is shown (the chunk's
    // visibility events call it).
    virtual void sendVisibleEvents() {}
    // The connection points the component offers a modular base its building is a module
    // of, in the component's order.
    virtual void collectModuleConnectionPoints(std::vector<ModuleConnectionPoint*>& points) { (void)points; }

    // Not owned.
    BuildableEntity* parentEntity;
};

// A component whose operations are all empty and whose hash is 0: the power consumer
// manager, and the components whose own operations are still to come.
class EmptyBuildableEntityComponent : public BuildableEntityComponent {
public:
    using BuildableEntityComponent::BuildableEntityComponent;

    void initializeNew() override {}
    void registerAfterSavegameLoad(const BuildableEntityData&) override {}
    void finalizeSavegameLoad(uint64_t, uint64_t, uint64_t) override {}
    void buildableEntityDemolishCallback(Character*, QuorInventory*, DemolitionFollowUp&, QuorInventory*) override {}
    void populateDemolitionItems(ItemSet&) override {}
    void onSurroundingsChanged() override {}
    void onSurroundingsChanged_sendUpdates() override {}
    uint64_t calculateHash() override { return 0; }
    void initFromSavegame(const BuildableEntityData&) override {}
    void populateSavegameData(BuildableEntityData&) override {}
};

// A building's owning pointer to one component. The building reaches it through the
// component operations only; the component's own subsystem reaches it as its class (T
// derives from BuildableEntityComponent; the typed access is compiled where T is known).
template <typename T>
class ComponentPtr : public PartPtr<T> {
public:
    BuildableEntityComponent* component() const { return static_cast<BuildableEntityComponent*>(this->part()); }
};
