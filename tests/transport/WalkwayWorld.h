#pragma once
// A running library with two empty chunks (x -32 to 31, z 0 to 31; the east one, x 0 to 31,
// shown), walkway, escalator and door templates, two buildings that carry walkways of their
// own or name a walkway cell beside them, a local player and a second player. The tests
// place their pieces through the construction export, as the host does.
#include <gtest/gtest.h>

#include <cstdint>
#include <utility>
#include <vector>

#include "buildings/BuildingManager.h"
#include "exports/BuildingManagerExports.h"
#include "exports/EntityExports.h"
#include "foundation/Callbacks.h"
#include "items/Character.h"
#include "items/CharacterManager.h"
#include "tests/entities/EntityTestSupport.h"
#include "transport/DoorEntity.h"
#include "transport/EscalatorEntity.h"
#include "transport/WalkwayEntity.h"
#include "world/Chunk.h"

inline std::vector<int32_t>& walkwayWorldMessages() {
    static std::vector<int32_t> codes;
    return codes;
}

class WalkwayWorld : public EntityWorld {
protected:
    static constexpr uint64_t WALKWAY = 8501;
    // Escalator pieces of kind 0 (direction byte 0): one block, and two blocks long in x.
    static constexpr uint64_t ESCALATOR = 8502;
    static constexpr uint64_t LONG_ESCALATOR = 8503;
    // Kind 1, two levels high, direction byte 0.
    static constexpr uint64_t CLIMBING_ESCALATOR = 8504;
    // Kind 0 without a direction byte.
    static constexpr uint64_t ESCALATOR_WITHOUT_WAY = 8505;
    static constexpr uint64_t DOOR = 8506;
    // A one-block building carrying a flat walkway of its own.
    static constexpr uint64_t DECK = 8507;
    // A one-block building naming the cell on its -x side as a walkway cell beside it.
    static constexpr uint64_t LANDING = 8508;
    static constexpr uint64_t PLAYER = 0x8501;
    static constexpr uint64_t OTHER_PLAYER = 0x8502;
    static constexpr int32_t Y = 20;

    void SetUp() override {
        EntityWorld::SetUp();
        walkwayWorldMessages().clear();
        managedCallbacks.errorMessage = [](int32_t code) { walkwayWorldMessages().push_back(code); };
        piece(WALKWAY, "bot_test_walkway", BuildableTypeCode::WALKWAY, {1, 1, 1});
        escalator(ESCALATOR, "bot_test_escalator", {1, 1, 1}, 0, {0});
        escalator(LONG_ESCALATOR, "bot_test_long_escalator", {2, 1, 1}, 0, {0});
        escalator(CLIMBING_ESCALATOR, "bot_test_climbing_escalator", {1, 2, 1}, 1, {0});
        escalator(ESCALATOR_WITHOUT_WAY, "bot_test_escalator_without_way", {1, 1, 1}, 0, {});
        piece(DOOR, "bot_test_door", BuildableTypeCode::DOOR, {1, 2, 1});
        BuildableObjectTemplate& deck = piece(DECK, "bot_test_deck", BuildableTypeCode::GENERIC, {1, 1, 1});
        deck.hasIntraBuildingWalkways = true;
        deck.vec_intraBuildingWalkwayData = {WalkwayRecord{0, {0, 0, 0}, 0, 0}};
        BuildableObjectTemplate& landing = piece(LANDING, "bot_test_landing", BuildableTypeCode::GENERIC, {1, 1, 1});
        landing.hasAdjacentWalkwayOverrides = true;
        landing.vec_adjacentWalkwayOverrides = {WalkwayRecord{0, {-1, 0, 0}, 0, 0}};
        player = characterManager->createCharacter(PLAYER, "player");
        characterManager->setClientCharacter(PLAYER);
        otherPlayer = characterManager->createCharacter(OTHER_PLAYER, "other");
        eastChunk->isVisible = 1;
    }
    void TearDown() override {
        managedCallbacks.errorMessage = nullptr;
        EntityWorld::TearDown();
    }

    static BuildableObjectTemplate& piece(uint64_t id, const char* identifier, int32_t typeCode, const Int3& size) {
        BuildableObjectTemplate& tmpl = addTemplate(id, identifier);
        tmpl.typeCode = typeCode;
        tmpl.size = size;
        return tmpl;
    }
    static void escalator(uint64_t id, const char* identifier, const Int3& size, int32_t kind,
                          std::vector<uint8_t> ways) {
        BuildableObjectTemplate& tmpl = piece(id, identifier, BuildableTypeCode::ESCALATOR, size);
        tmpl.typeSpecificData.escalatorData.escalatorValue = kind;
        tmpl.typeSpecificData.escalatorData.vec_escalatorBytes = std::move(ways);
    }

    // Placed as the host places it (the neighbours around refreshed); 0 when refused.
    static uint64_t place(uint64_t templateId, const Int3& at, uint8_t orientation = 0, uint32_t itemMode = 0) {
        const int32_t position[3] = {at.x, at.y, at.z};
        const float rotation[4] = {0.0f, 0.0f, 0.0f, 1.0f};
        return buildingManager_constructBuildableWrapper(position, templateId, itemMode, orientation, rotation, 0, 0, 0,
                                                         0, 0);
    }
    static bool demolish(uint64_t id) { return buildingManager_demolishBuildableWrapper(id, PLAYER, 0, 0) == 1; }

    template <typename T>
    static T* entity(uint64_t id) {
        return dynamic_cast<T*>(buildingManager->getEntityById(id));
    }
    // A walkway's railings; -1 when there is none of that id.
    static int railings(uint64_t id) {
        const auto* walkway = entity<WalkwayEntity>(id);
        return walkway != nullptr ? walkway->railingsFlags : -1;
    }

    // The game-object updates of the sub-kind sent since the last call: (id, first value).
    static std::vector<std::pair<uint64_t, uint64_t>> updates(uint64_t subKind) {
        std::vector<std::pair<uint64_t, uint64_t>> found;
        for (const PollingEvent& event : takeEvents()) {
            if (event.kind == PollingEventKind::GAME_OBJECT_UPDATE && event.get<uint64_t>(8) == subKind) {
                found.emplace_back(event.get<uint64_t>(16), event.get<uint64_t>(24));
            }
        }
        return found;
    }

    Character* player = nullptr;
    Character* otherPlayer = nullptr;
};
