#pragma once
// The building manager's section saved as the writer packs it, with the entity-id counters,
// and read back into a fresh library, for the fluid buildings' savegame tests.
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <iterator>
#include <string>
#include <vector>

#include "buildings/BuildingManager.h"
#include "fluids/FluidBoxManager.h"
#include "foundation/EntityRegistry.h"
#include "foundation/HashFold.h"
#include "savegame/BuildingSection.h"
#include "entities/records/SavegameRecord.h"
#include "support/LogCapture.h"

struct SavedBuildingSection {
    std::vector<uint8_t> bytes;
    std::vector<uint64_t> counters;
};

inline SavedBuildingSection saveBuildingSection() {
    BuildingManagerData section;
    populateBuildingManagerSection(*buildingManager, section);
    SavegameBuffer buffer;
    msgpack::pack(buffer, section);
    const auto* bytes = reinterpret_cast<const uint8_t*>(buffer.data());
    return {{bytes, bytes + buffer.size()}, {std::begin(entityIdCounters), std::end(entityIdCounters)}};
}

// The saved section unpacked into loaded, with the saved counters back in place; the caller
// may alter it before loadBuildingManagerSection.
inline void readBuildingSection(const SavedBuildingSection& saved, BuildingManagerData& loaded) {
    std::copy(saved.counters.begin(), saved.counters.end(), std::begin(entityIdCounters));
    const msgpack::object_handle handle = unpackSavegameValue(saved.bytes.data(), saved.bytes.size());
    handle.get().convert(loaded);
}

// The saved section loaded into a fresh library, which takes it without a message.
inline void loadSavedSectionQuietly(const SavedBuildingSection& saved) {
    BuildingManagerData loaded;
    readBuildingSection(saved, loaded);
    LogCapture log;
    loadBuildingManagerSection(*buildingManager, loaded);
    EXPECT_EQ(log.messages(), std::vector<std::string>{});
}

// Every building's own hash and the content of its IO boxes, in id order.
inline uint64_t ownHashesAndIOBoxes() {
    uint64_t hash = 0;
    for (const auto& [id, entity] : buildingManager->map_buildableEntities) {
        hash = hashFold(hashFold(hash, id), entity->calculateHash_entitySpecific());
        if (entity->fbm) {
            for (const IOFluidBox& box : entity->fbm->vec_ioFluidBoxes) {
                hash = hashFold(hash, std::bit_cast<uint32_t>(box.content_l));
            }
        }
    }
    return hash;
}
