#pragma once
// A running library with two empty chunks, a station template three levels high on a
// 2 x 2 footprint with its one-level structure, a local player, and the elevator exports
// to place, call and rebuild elevators with. Terrain is put in by hand where a test wants
// it.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "buildings/BuildingManager.h"
#include "entities/ManagedGenericEntity.h"
#include "exports/BuildingManagerExports.h"
#include "exports/EntityExports.h"
#include "exports/FoundationExports.h"
#include "exports/LockstepExports.h"
#include "exports/TemplateWorldExports.h"
#include "exports/TransportExports.h"
#include "foundation/Callbacks.h"
#include "foundation/PluginManager.h"
#include "support/LogCapture.h"
#include "items/Character.h"
#include "items/CharacterManager.h"
#include "tests/entities/EntityTestSupport.h"
#include "transport/ElevatorSegment.h"
#include "transport/ElevatorStationEntity.h"
#include "world/Chunk.h"
#include "world/TerrainModification.h"

struct ElevatorClip {
    int32_t clip = 0;
    float position[3] = {};
};

inline std::vector<int32_t>& elevatorMessages() {
    static std::vector<int32_t> codes;
    return codes;
}
inline std::vector<ElevatorClip>& elevatorClips() {
    static std::vector<ElevatorClip> clips;
    return clips;
}

class ElevatorWorld : public EntityWorld {
protected:
    static constexpr uint64_t PLAYER = 0x8201;
    static constexpr uint64_t STATION_TEMPLATE = 8210;
    static constexpr uint64_t STRUCTURE_TEMPLATE = 8211;
    static constexpr uint64_t STONE = 8212;
    static constexpr uint64_t BEDROCK = 8213;
    static constexpr uint8_t STONE_BYTE = 1;
    static constexpr uint8_t BEDROCK_BYTE = 2;
    // The footprint of every elevator a test places: x 4 to 5, z 4 to 5 (the east chunk).
    static constexpr int32_t X = 4;
    static constexpr int32_t Z = 4;

    void SetUp() override {
        EntityWorld::SetUp();
        elevatorMessages().clear();
        elevatorClips().clear();
        managedCallbacks.errorMessage = [](int32_t code) { elevatorMessages().push_back(code); };
        managedCallbacks.playAudioClipAtPosition = [](int32_t clip, const float* at) {
            elevatorClips().push_back({clip, {at[0], at[1], at[2]}});
        };
        gear = &addItem(8214, "item_elevator_part");
        gear->stackSize = 50;
        structureTemplate = &addTemplate(STRUCTURE_TEMPLATE, "bot_elevator_structure");
        structureTemplate->typeCode = BuildableTypeCode::MANAGED_GENERIC;
        structureTemplate->size = {2, 1, 2};
        structureTemplate->itemTemplate = gear;
        stationTemplate = &addTemplate(STATION_TEMPLATE, "bot_elevator_station");
        stationTemplate->typeCode = BuildableTypeCode::ELEVATOR_STATION;
        stationTemplate->size = {2, 3, 2};
        stationTemplate->itemTemplate = gear;
        stationTemplate->hasPoleGridManager = true;
        stationTemplate->typeSpecificData.elevatorStationData = {STRUCTURE_TEMPLATE, structureTemplate};
        templateManager_addTerrainBlockType(STONE, "_stone", 0, "stone", "", STONE_BYTE, 1, 0, 0, 0.0f, 0.0f, 0.0f,
                                            0, 0, 0, 0, 0, 0, 0, 0, 0);
        templateManager_addTerrainBlockType(BEDROCK, "_bedrock", 0, "bedrock", "", BEDROCK_BYTE, 0, 0, 0, 0.0f,
                                            0.0f, 0.0f, 0, 0, 0, 0, 0, 0, 0, 0, 0);
        player = characterManager->createCharacter(PLAYER, "player");
        characterManager->setClientCharacter(PLAYER);
        player->inventory.addSlots(16);
        standAt(X + 1.0f, 20.0f, Z + 1.0f);
    }
    void TearDown() override {
        managedCallbacks.errorMessage = nullptr;
        managedCallbacks.playAudioClipAtPosition = nullptr;
        EntityWorld::TearDown();
    }

    void standAt(float x, float y, float z) { player->lastPosition = {x, y, z}; }

    // A terrain byte at a block of the east chunk.
    void setBlock(int32_t x, int32_t y, int32_t z, uint8_t value) {
        chunks_getTerrainArray(eastChunk)[chunks_getBlockIdx(static_cast<uint32_t>(x), static_cast<uint32_t>(y),
                                                             static_cast<uint32_t>(z))] = value;
    }
    // Fills the footprint's level with the byte.
    void fillLevel(int32_t y, uint8_t value) {
        for (int32_t x = X; x < X + 2; ++x) {
            for (int32_t z = Z; z < Z + 2; ++z) {
                setBlock(x, y, z, value);
            }
        }
    }

    // A new elevator: its first station, placed with the name as the host places it.
    ElevatorSegment* placeElevator(int32_t y, const std::string& name = "Ground") {
        registerInteropString(name.data(), static_cast<uint32_t>(name.size()));
        const int32_t position[3] = {X, y, Z};
        const float rotation[4] = {0.0f, 0.0f, 0.0f, 1.0f};
        const uint64_t stationId = buildingManager_constructBuildableWrapper(position, STATION_TEMPLATE, 0, 0,
                                                                             rotation, 0, 0, 0, 0, 0);
        freeInteropStrings();
        auto* station = dynamic_cast<ElevatorStationEntity*>(buildingManager->getEntityById(stationId));
        return station != nullptr ? station->relatedSegment : nullptr;
    }

    static ElevatorStationData entry(uint64_t stationId, int32_t height, const std::string& name) {
        ElevatorStationData made;
        made.entityId = stationId;
        made.stationHeight = height;
        made.stationNameLength = static_cast<int32_t>(name.size());
        std::memcpy(made.stationName.data(), name.data(), std::min<size_t>(name.size(), 64));
        return made;
    }

    // One simulation step as the host runs it: the event-level pass, then the tick.
    void step(int count = 1) {
        for (int i = 0; i < count; ++i) {
            uint64_t out = 0;
            lockstepTickUpdate_eventLevelActions(tick, &out);
            lockstep_tickUpdate(tick, &out);
            ++tick;
        }
    }
    // Steps until the condition holds; false when it did not within the limit.
    template <typename Condition>
    bool stepUntil(Condition condition, int limit = 20000) {
        for (int i = 0; i < limit && !condition(); ++i) {
            step();
        }
        return condition();
    }

    static ElevatorSegmentPollingData pollSegment(uint64_t segmentId) {
        ElevatorSegmentPollingData record;
        EXPECT_TRUE(elevatorSegmentEntity_queryPollingData(segmentId, &record));
        return record;
    }
    static std::vector<ElevatorStationData> stationsOf(uint64_t segmentId) {
        std::vector<ElevatorStationData> stations(
            static_cast<size_t>(elevatorSegmentEntity_getStationCount(segmentId)));
        EXPECT_TRUE(elevatorSegmentEntity_populateStationData(segmentId, stations.data(),
                                                              static_cast<int32_t>(stations.size())));
        return stations;
    }
    static std::string nameOf(const ElevatorStationData& station) {
        return std::string(reinterpret_cast<const char*>(station.stationName.data()),
                           static_cast<size_t>(station.stationNameLength));
    }
    // The level -> owner of every structure the building manager holds at the footprint.
    static std::map<int32_t, uint64_t> structuresAtFootprint() {
        std::map<int32_t, uint64_t> found;
        for (const auto& [id, entity] : buildingManager->map_buildableEntities) {
            if (auto* structure = dynamic_cast<ManagedGenericEntity*>(entity);
                structure != nullptr && entity->aabb.x == X && entity->aabb.z == Z) {
                EXPECT_EQ(structure->ownerType, 1);
                found[entity->aabb.y] = structure->relatedEntityId;
            }
        }
        return found;
    }
    // An elevator whose cabin stands at the bottom of a shaft from y to y + levels - 1 (the
    // shaft's levels above the station left as the construction mode leaves them is not
    // what the cabin tests need: only the bounds).
    ElevatorSegment* shaft(int32_t y, int32_t levels) {
        ElevatorSegment* segment = placeElevator(y);
        segment->boundsUpper = y + levels - 1;
        return segment;
    }

    ItemTemplate* gear = nullptr;
    BuildableObjectTemplate* stationTemplate = nullptr;
    BuildableObjectTemplate* structureTemplate = nullptr;
    Character* player = nullptr;
    uint64_t tick = 1;
};
