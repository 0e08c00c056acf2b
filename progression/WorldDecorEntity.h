#pragma once
#include <cstdint>

#include "entities/BuildableEntityData.h"
#include "entities/EntityIdTags.h"
#include "entities/InertBuildableEntity.h"
#include "entities/KindProcs.h"

// A world decor's record: the common record, its creation data and its growth.
struct WorldDecorEntityData : BuildableEntityData {
    uint64_t encodedRenderingData = 0;
    // All bits set while it does not grow.
    uint32_t ticksGrown = 0xFFFFFFFFu;
};

// World decor: a tree, a rock or a plant, which may grow.
class WorldDecorEntity : public InertBuildableEntity {
public:
    static constexpr uint8_t TYPE_TAG = EntityIdTag::WORLD_DECOR;
    // Its placement rule: 0 when it fits, else the reason (buildings/PlacementRules.h).
    static uint8_t validatePlacement(const PlacementQuery& query);
    using InertBuildableEntity::InertBuildableEntity;

    // Counts one growth tick and answers true once the growth time has passed; so far it
    // counts without finishing.
    bool advanceGrowthTimer() {
        ++ticksGrown;
        return false;
    }

    // additionalData01: the creation data (yaw and scale) generation hands over.
    void initializeNew(uint64_t additionalData01) override { encodedRenderingData = additionalData01; }
    void initFromSavegame(const BuildableEntityData& record) override;
    void fillSavegameRecord(WorldDecorEntityData& record);

    // A blast shows the decor falling when its chunk is visible and its template asks for it.
    void queueBlastVisual(void* blastVector, float radius) override;

    uint64_t encodedRenderingData = 0;
    // -1 while it does not grow.
    int32_t ticksGrown = -1;
    // Degrees about the vertical axis, and the uniform scale when fully grown.
    float yaw = 0.0f;
    float scale = 1.0f;
};

class Character;
class QuorInventory;

// Destroys a world decor through demolition, its items into the inventory; with report
// and a visible chunk the host first spawns its visual remains.
void destroyWorldDecor(WorldDecorEntity* decor, QuorInventory* inventory, bool report);

// What a player's demolition of a world decor answers.
namespace WorldDecorDemolition {
constexpr int32_t DONE = 0;
constexpr int32_t SPECIAL_DROP = 1;
constexpr int32_t INVALID = 2;
constexpr int32_t DOES_NOT_FIT = 3;
}  // namespace WorldDecorDemolition

// A player's demolition of a world decor: its yield (its mining yields and rolled special
// drops when fully grown, else its yields scaled by its growth) goes into the character's
// inventory, or its visual inventory with visual while visual inventories are on, and the
// decor is destroyed; quiet sends no pick-up notices and no visual remains. validateOnly
// changes nothing in the world; with predict it puts the yield on the visual inventory and
// tells the player. SPECIAL_DROP when a special drop was rolled, DOES_NOT_FIT (nothing
// changed) when the yield does not fit, INVALID without a recipient inventory.
int32_t demolishWorldDecorIntoCharacter(WorldDecorEntity& decor, Character& character, uint64_t characterNameHash,
                                        bool validateOnly, bool visual, bool quiet, bool predict);

extern const RecordOps WORLD_DECOR_RECORD;

// Its row in the list of kinds (simulation/KindList.cpp).
inline constexpr KindProcs WORLD_DECOR_KIND = kindRow<WorldDecorEntity>({
    .record = &WORLD_DECOR_RECORD,
    .sectionKey = {"vec_worldDecor", SectionPart::MAIN, 5},
    .loadRank = 21,
    .validatePlacement = &WorldDecorEntity::validatePlacement,
});
