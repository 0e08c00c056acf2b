#pragma once
// Ore veins: large deposits the host spawns, at most one per long chunk, with the
// progress values that the ore-vein miners and fracking towers draw on. One of the
// building manager's world systems; spawning, lookups, saving and loading run on the
// simulation thread and take no lock.
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "foundation/FixedPoint.h"
#include "foundation/Geometry.h"
#include "foundation/SystemManager.h"

struct OreVeinTemplate;

class OreVeinEntity {
public:
    // The template by id; an unknown id is logged (with the text given) and kept as null.
    OreVeinEntity(uint64_t id, uint64_t templateId, const Int3& worldCellPos, const char* invalidTemplateText);

    // The long chunk of the vein's block column.
    uint64_t longChunkId() const;
    uint64_t templateId() const;

    uint64_t id = 0;
    OreVeinTemplate* oreVeinTemplate = nullptr;
    Int3 worldCellPos;
    fpm miningProgressAvailableForConsumption_fpm = 0;
    fpm maxMiningProgressAvailableForConsumption_fpm = 0;
    int32_t connectedMinerCount = 0;

private:
    // The id asked for: a vein whose template is unknown saves it all the same.
    uint64_t templateId_ = 0;
};

// The savegame records ("oreVeinSystemDataV2"); the savegame layer packs them.
struct OreVeinData {
    uint64_t id = 0;
    uint64_t templateId = 0;
    Int3 worldCellPos;
    int64_t miningProgressAvailableForConsumption_fpm = 0;
    int64_t maxMiningProgressAvailableForConsumption_fpm = 0;
    int32_t connectedMinerCount = 0;
};

constexpr int32_t ORE_VEIN_SAVE_DATA_VERSION = 16;

struct OreVeinSystemDataV2 {
    // 0 in a record that names no version: its veins are not loaded.
    int32_t saveDataVersion = 0;
    // Ascending id.
    std::vector<OreVeinData> oreVeinData;
};

class OreVeinSystem : public SystemManager::System {
public:
    OreVeinSystem() : System("OreVeinSystem") {}

    // A new vein with zero progress. A repeated id is logged and changes nothing; a second
    // vein in one long chunk logs the broken invariant and stays in the id map while the
    // first stays the long chunk's.
    void spawnOreVein(uint64_t id, uint64_t templateId, const Int3& worldCellPos);
    // The vein, or null (logged).
    OreVeinEntity* getOreVeinById(uint64_t id) const;

    OreVeinSystemDataV2 populateSaveData() const;
    // Restores the veins of a record of version 16 or later; older records load nothing.
    // A repeated id logs the broken invariant and is skipped.
    void loadSaveData(const OreVeinSystemDataV2& data);

    void drawEditor() override;

    // Owns the veins.
    std::map<uint64_t, std::unique_ptr<OreVeinEntity>> oreVeinEntitiesById;
    // One vein per long chunk.
    std::map<uint64_t, OreVeinEntity*> oreVeinEntitiesByLongChunkId;

private:
    // Enters a vein whose id is new.
    void addVein(std::unique_ptr<OreVeinEntity> vein);
};
