#pragma once
#include <cstdint>

#include "entities/BuildableEntityData.h"
#include "entities/EntityIdTags.h"
#include "entities/InertBuildableEntity.h"
#include "entities/KindProcs.h"
#include "entities/SavedFields.h"
#include "foundation/WatchedValue.h"

class BuildingPartChunkGroup;

// What a building part's record holds apart from the part: its group by id, and its block
// and block type, which a load checks before they are taken.
struct BuildingPartRecordOwn {
    uint64_t chunkGroupId = 0;
    uint32_t blockIdx = 0;
    uint8_t byteIdx = 0;
};

// A building part's members saved as they stand, among the record's keys in their order.
struct BuildingPartSaved {
    // Bit 0: the part cannot be demolished.
    uint8_t flags = 0;

    using Fields = SavedFields<RecordField<"chunkGroupId", &BuildingPartRecordOwn::chunkGroupId, uint64_t>,
                               RecordField<"blockIdx", &BuildingPartRecordOwn::blockIdx, uint32_t>,
                               RecordField<"byteIdx", &BuildingPartRecordOwn::byteIdx, uint8_t>,
                               Field<"flags", &BuildingPartSaved::flags, uint8_t>>;
};

// A building part's record: the common record, then its group, block and flags.
struct BuildingPartEntityData : BuildableEntityData, BuildingPartRecordOwn, BuildingPartSaved {};

// One building-part block of a player-built structure: a block of its chunk's terrain
// whose byte is a building-part block type, entered in the chunk's building-part map, and
// part of the energy grid through its chunk group.
class BuildingPartEntity : public InertBuildableEntity, public BuildingPartSaved {
public:
    static constexpr uint8_t TYPE_TAG = EntityIdTag::BUILDING_PART;
    using InertBuildableEntity::InertBuildableEntity;

    // Writes its block into the anchor chunk, which also gives it a chunk group.
    void initializeNew(uint64_t additionalData01) override;
    // Block, type and flags from a BuildingPartEntityData; the block is entered into its
    // chunk again and rejoins its saved chunk group.
    void initFromSavegame(const BuildableEntityData& record) override;
    // Flag bit 0 refuses (message 3003 to the local player when reporting).
    bool validateCustomDemolitionConditions(Character* character, QuorInventory* inventory,
                                            bool reportToPlayer) override;
    // The grid consumers around the chunk let go of the grid while the block goes and
    // look for their foundation and grid again afterwards.
    void demolish(Character* character, QuorInventory* inventory, DemolitionFollowUp& followUp) override;
    uint64_t calculateHash_entitySpecific() override;
    // The common record, its group's id, block, type and flags.
    void fillSavegameRecord(BuildingPartEntityData& record);
    // Refuses (logged) a record whose block is not the block of its box, or whose block
    // holds a part restored already: either would put two parts on one block.
    static bool acceptsSavegameRecord(const BuildingPartEntityData& record);

    // What the template assertion texts: a part's block type must be a building-part type.
    static constexpr const char* BLOCK_TYPE_ASSERT =
        "byteIdx >= BUILDING_PART_ARRAY_IDX_START && byteIdx < TERRAIN_BLOCK_TYPE_ARRAY_SIZE";
    static constexpr uint8_t FLAG_NOT_DEMOLISHABLE = 1;
    static constexpr int32_t MESSAGE_PROTECTED = 3003;

    // The block type, 128 to 255; next to the flags (BuildingPartSaved), so that both share
    // a word.
    uint8_t byteIdx = 0;
    // x + z * 32 + y * 1024 inside the anchor chunk.
    uint32_t blockIdx = 0;
    // Every change moves the grid's wiring stamp on (energy-grid consumers keep their grid
    // by it).
    WatchedValue<BuildingPartChunkGroup*, BuildingPartChunkGroup> chunkGroup;
};

extern const RecordOps BUILDING_PART_RECORD;

// Its row in the list of kinds (simulation/KindList.cpp).
inline constexpr KindProcs BUILDING_PART_KIND = kindRow<BuildingPartEntity>({
    .record = &BUILDING_PART_RECORD,
    .sectionKey = {"vec_buildingParts", SectionPart::MAIN, 1},
    .loadRank = 1,
});
