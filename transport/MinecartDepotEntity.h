#pragma once
#include <cstdint>

#include "entities/EntityIdTags.h"
#include "entities/InertBuildableEntity.h"
#include "entities/parts/LoaderInterface_Building.h"
#include "items/QuorInventory.h"
#include "power/PoleGridManager.h"
#include "world/ChunkResident.h"
#include "entities/KindProcs.h"

class MinecartTrackSegment;
class MinecartDepotEntity;
class MinecartTracksEntity;

// A depot's active rail miner as its chunk shows it: a game-object update of its own,
// apart from the depot's building events (TransportEntities.cpp).
class DepotRailMiner final : public ChunkResident {
public:
    explicit DepotRailMiner(MinecartDepotEntity& owner) : depot(owner) {}
    uint64_t chunkResidentId() const override;
    void sendVisibleEvents(uint8_t flag) override;
    void sendInvisibleEvents(uint8_t flag) override;

    MinecartDepotEntity& depot;
};

// A minecart depot: sends minecarts along its tracks and, with a rail miner, mines along
// them.
class MinecartDepotEntity : public InertLockstepEntity {
public:
    static constexpr uint8_t TYPE_TAG = EntityIdTag::MINECART_DEPOT;
    using InertLockstepEntity::InertLockstepEntity;

    PoleGridManager* getPGM() override { return &poleGridManager; }
    ILoaderInterface_Building* getLI() override { return &loaderInterface; }

    // Its loaders take what the minecarts brought (the output inventory) and bring track
    // pieces (the input inventory).
    bool loader_canRemoveItem(ItemTemplate* itemTemplate);
    // The item of the first unlocked slot of the output that holds one.
    ItemTemplate* loader_getRemovableItem();
    void loader_removeItem(ItemTemplate* itemTemplate);
    bool loader_tryAddItem(ItemTemplate* itemTemplate);
    bool loader_isInputByDefault() { return false; }
    // Input loaders work while the input holds fewer than 3 items, output loaders while the
    // output holds any.
    void refreshLoaderInputAllowed();
    void refreshLoaderOutputAvailable();

    // Null until linked or restored.
    MinecartTracksEntity* connectedMinecartTracks = nullptr;
    MinecartTrackSegment* depotTrackSegment = nullptr;
    QuorInventory inventory_output;
    QuorInventory inventory_output_total;
    QuorInventory inventory_depot_input;
    QuorInventory inventory_railMiner;
    // The id of the depot's rail miner, 0 without one.
    uint64_t railMinerId = 0;
    PoleGridManager poleGridManager;
    LoaderInterface_Building<MinecartDepotEntity> loaderInterface{this};
    // What the depot's chunk registers while the rail miner is active.
    DepotRailMiner railMiner{*this};
};

inline uint64_t DepotRailMiner::chunkResidentId() const {
    return depot.id;
}

// Its row in the list of kinds (simulation/KindList.cpp).
inline constexpr KindProcs MINECART_DEPOT_KIND = kindRow<MinecartDepotEntity>({
    .sectionKey = {"vec_minecartDepots", SectionPart::MAIN, 27},
    .loadRank = 25,
});
