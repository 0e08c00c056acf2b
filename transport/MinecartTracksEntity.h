#pragma once
#include <array>
#include <cstdint>

#include "entities/BuildableEntityData.h"
#include "entities/EntityIdTags.h"
#include "entities/InertBuildableEntity.h"
#include "entities/KindProcs.h"

class MinecartDepotEntity;
class MinecartTrackSegment;
class MinecartTracksEntity;

namespace MinecartConnection {
constexpr int32_t NONE = 0;
constexpr int32_t DEPOT = 1;
constexpr int32_t TRACKS = 2;
}  // namespace MinecartConnection

// One end of a piece. Row 1 faces the depot; only row 1 links a depot.
struct MinecartTrackRow {
    int32_t connectionType = MinecartConnection::NONE;
    MinecartTracksEntity* tracks = nullptr;
    MinecartDepotEntity* depot = nullptr;
    // The piece's own block at this end and the block outside it.
    Int3 ownBlock;
    Int3 outerBlock;
};

struct MinecartTrackConnectionData {
    int32_t type = 0;
    uint64_t connectedTracksId = 0;
    uint64_t connectedDepotId = 0;
};

// A piece's savegame record (an entry of "vec_minecartTracks").
struct MinecartTracksData : BuildableEntityData {
    std::array<MinecartTrackConnectionData, 2> connectionData{};
    std::array<Int3, 2> connectionPoints_worldPosOrigin{};
    std::array<Int3, 2> connectionPoints_worldPosDestination{};
};

// A piece of minecart track: it links to the pieces and the depot its rows face, and
// belongs to the depot's segment while its chain reaches a depot.
class MinecartTracksEntity : public InertBuildableEntity {
public:
    static constexpr uint8_t TYPE_TAG = EntityIdTag::MINECART_TRACKS;
    using InertBuildableEntity::InertBuildableEntity;
    // Unlinks its neighbours and leaves its segment without any event.
    ~MinecartTracksEntity() override;

    void initializeNew(uint64_t additionalData01) override;
    void initFromSavegame(const BuildableEntityData& record) override;
    void fillSavegameRecord(MinecartTracksData& record);
    // Refuses connection types outside 0 to 2 and a depot link on row 0.
    static bool acceptsSavegameRecord(const MinecartTracksData& record);
    // The load's link pass: the rows' pieces and depot from their saved ids; an id naming
    // nothing of its kind leaves the row unlinked (logged).
    void restoreLinks(const MinecartTracksData& record);
    bool validateCustomDemolitionConditions(Character* character, QuorInventory* inventory, bool report) override;
    void demolish(Character* character, QuorInventory* inventory, DemolitionFollowUp& followUp) override;
    uint64_t calculateHash_entitySpecific() override;

    // Both rows relinked to what their outer blocks hold now.
    void linkNeighbours();
    void disconnectRow(int32_t row);
    // Links row 1 to the depot when the blocks match; true when linked.
    bool connectToDepot(MinecartDepotEntity& depot);
    // 0 none, 1 both, 2 only row 0, 3 only row 1 linked.
    uint8_t connectionState() const;
    // The connection state to the managed side, when the piece's chunk is visible.
    void sendConnectionState() const;
    // 1 when row 0, plus 2 when row 1, is unlinked though a piece or depot stands outside.
    int32_t highlighterType() const;
    // Where the next piece outward goes: 4 blocks along the piece's orientation.
    Int3 getTrackBuildPosition() const;
    int32_t trackSlotLength() const;

    std::array<MinecartTrackRow, 2> rows{};
    MinecartTrackSegment* segment = nullptr;

private:
    void computeRowBlocks();
};

// The block one step along a connection direction (0 x + 1, 1 z - 1, 2 x - 1, 3 z + 1), in
// template cells before the building's turn.
Int3 minecartConnectionStep(const Int3& block, int32_t direction);

extern const RecordOps MINECART_TRACKS_RECORD;
void afterLoadMinecartTracks(const KindProcs& kind, LoadedRecords records);

// Its row in the list of kinds (simulation/KindList.cpp).
inline constexpr KindProcs MINECART_TRACKS_KIND = kindRow<MinecartTracksEntity>({
    .record = &MINECART_TRACKS_RECORD,
    .sectionKey = {"vec_minecartTracks", SectionPart::MAIN, 26},
    .loadRank = 24,
    .afterLoad = &afterLoadMinecartTracks,
});
