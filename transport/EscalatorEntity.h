#pragma once
#include <array>
#include <cstdint>

#include "entities/BuildableEntityData.h"
#include "entities/EntityIdTags.h"
#include "entities/InertBuildableEntity.h"
#include "entities/KindProcs.h"
#include "foundation/Geometry.h"

struct EscalatorEntityData : BuildableEntityData {
    uint8_t straightPiecetype = 0;
};

// An escalator piece. A piece of kind 0 (its template's piece kind) works out which of its
// two ends joins another piece running its way, whenever its surroundings change: 0 both
// or neither, 1 only the far end, 2 only the near end; its template's first direction byte
// turned by its orientation gives the way it runs. Pieces of other kinds, and a kind-0
// template without direction bytes, keep the state they have.
class EscalatorEntity : public InertBuildableEntity {
public:
    static constexpr uint8_t TYPE_TAG = EntityIdTag::ESCALATOR;
    using InertBuildableEntity::InertBuildableEntity;

    // Not worked out yet: the first refresh always sends the state.
    static constexpr uint8_t NOT_WORKED_OUT = 200;

    void initFromSavegame(const BuildableEntityData& record) override;
    uint64_t calculateHash_entitySpecific() override;
    void onSurroundingsChanged() override { computeEscalatorState(); }
    SpawnStateData getSpawnStateData() const override { return {connectionState, 0}; }
    void fillSavegameRecord(EscalatorEntityData& record);
    // A saved state that is none of the four is refused (logged).
    static bool acceptsSavegameRecord(const EscalatorEntityData& record);

    void computeEscalatorState();
    // Whether the building at the cell is a piece whose corner lies where a piece running
    // the way direction would have it, running that way too (first: the near end's probe).
    bool isConnectedEscalatorAt(const Int3& cell, uint8_t direction, bool first) const;

    uint8_t connectionState = NOT_WORKED_OUT;
    // Before the last refresh; not saved.
    uint8_t previousConnectionState = 0;
    // The state written for both or neither end, only the far end, only the near end.
    std::array<uint8_t, 3> connectionStateValues{0, 1, 2};
};

extern const RecordOps ESCALATOR_RECORD;

// Its row in the list of kinds (simulation/KindList.cpp).
inline constexpr KindProcs ESCALATOR_KIND = kindRow<EscalatorEntity>({
    .record = &ESCALATOR_RECORD,
    .sectionKey = {"vec_escalators", SectionPart::MAIN, 44},
    .loadRank = 45,
});
