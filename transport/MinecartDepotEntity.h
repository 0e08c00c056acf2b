#pragma once
#include <cstdint>

#include "belts/LoaderInterfaces.h"
#include "entities/EntityIdTags.h"
#include "entities/InertBuildableEntity.h"
#include "items/QuorInventory.h"
#include "power/PoleGridManager.h"

class MinecartTrackSegment;
class MinecartTracksEntity;

// A minecart depot: sends minecarts along its tracks and, with a rail miner, mines along
// them.
class MinecartDepotEntity : public InertLockstepEntity {
public:
    static constexpr uint8_t TYPE_TAG = EntityIdTag::MINECART_DEPOT;
    using InertLockstepEntity::InertLockstepEntity;

    PoleGridManager* getPGM() override { return &poleGridManager; }
    ILoaderInterface_Building* getLI() override { return &loaderInterface; }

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
};
