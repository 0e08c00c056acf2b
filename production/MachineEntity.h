#pragma once
// What the machines that craft or destroy items (producer, auto producer, greenhouse,
// dissolver) share: a power consumer manager, the building side of their loaders, item
// buffers reached through their item-buffer map, and the demolition that lets the loaders
// go first. Self holds its loader interface (loaderInterface) and names its slots in
// itemBufferMap().
#include <cstdint>
#include <type_traits>

#include "entities/InertBuildableEntity.h"
#include "entities/SavedFields.h"
#include "entities/parts/LoaderInterface_Building.h"
#include "foundation/Prefetch.h"
#include "items/ItemBufferSlot.h"
#include "power/PowerConsumers.h"
#include "entities/parts/ItemBufferMap.h"

// The craft under way, saved alike by the producer and the auto producer, in this order.
struct CraftCycleSaved {
    int64_t tickProgressTotal = 0;
    int64_t tickProgress = 0;
    uint64_t tickIdActionStarted = 0;
    bool isInternallyProducing = false;

    using Fields = SavedFields<Field<"tickProgressTotal", &CraftCycleSaved::tickProgressTotal, int64_t>,
                               Field<"tickProgress", &CraftCycleSaved::tickProgress, int64_t>,
                               Field<"tickIdActionStarted", &CraftCycleSaved::tickIdActionStarted, uint64_t>,
                               Field<"isInternallyProducing", &CraftCycleSaved::isInternallyProducing, bool>>;
};

template <typename Self>
class MachineEntity : public WithPowerConsumerManager<InertLockstepEntity, 4> {
public:
    using WithPowerConsumerManager::WithPowerConsumerManager;

    ILoaderInterface_Building* getLI() override { return &self().loaderInterface; }
    // The building's own items, then its contents.
    bool populateDemolitionItems(ItemSet& items) override {
        const bool buildingListed = BuildableEntity::populateDemolitionItems(items);
        return self().itemBufferMap().addOwnContents(items) && buildingListed;
    }
    void demolish(Character* character, QuorInventory* inventory, DemolitionFollowUp& followUp) override {
        self().loaderInterface.disconnectAllLoaders();
        BuildableEntity::demolish(character, inventory, followUp);
    }
    void populateItemBufferData(ItemBufferPollingData* records, int32_t capacity) override {
        self().itemBufferMap().fillRecords(records, capacity);
    }
    ItemBufferSlot* getItemBufferSlotById(uint32_t slotId) override { return self().itemBufferMap().slotAt(slotId); }
    // A crafting machine's tick reads its craft first; one with a satisfaction link reads
    // no line of its consumer manager.
    void prefetchTick() const override {
        if constexpr (linksSatisfaction()) {
            prefetchOwnTickLines();
        } else {
            WithPowerConsumerManager::prefetchTick();
            prefetchTickState();
        }
    }
    // What a walk in stages asks for first, from the building's address alone: the lines
    // of its tick state, and its consumer manager's unless it keeps a satisfaction link on
    // its state's line.
    void prefetchOwnTickLines() const {
        if constexpr (!linksSatisfaction()) {
            prefetchLine(&powerConsumerManager.powerConsumer);
        }
        prefetchTickState();
    }
    // Then, a stage later, its consumer: through the link, where one of no grid is kept
    // there (a grid's level is read instead), else through the manager's line.
    void prefetchConsumerLine() const {
        if constexpr (linksSatisfaction()) {
            const SatisfactionLink& link = static_cast<const Self*>(this)->satisfactionLink;
            if (link.level == nullptr && link.consumer != nullptr) {
                prefetchLine(link.consumer);
            }
        } else {
            prefetchLine(powerConsumerManager.powerConsumer.get());
        }
    }

private:
    static constexpr bool linksSatisfaction() {
        return requires(const Self& building) { building.satisfactionLink; };
    }
    // A class names the saved state its every tick reads and writes as TickState (both
    // ends asked for, since it may cross a line); else its craft, when it has one.
    void prefetchTickState() const {
        const Self* building = static_cast<const Self*>(this);
        if constexpr (requires { typename Self::TickState; }) {
            using State = typename Self::TickState;
            const auto* state = reinterpret_cast<const char*>(static_cast<const State*>(building));
            prefetchLine(state);
            // One that starts a line and fits it needs no second ask.
            if constexpr (alignof(State) < 64 || sizeof(State) > 64) {
                prefetchLine(state + sizeof(State) - 1);
            }
        } else if constexpr (std::is_base_of_v<CraftCycleSaved, Self>) {
            prefetchLine(static_cast<const CraftCycleSaved*>(building));
        }
    }

    Self& self() { return static_cast<Self&>(*this); }
};
