/*
 * Links track pieces to each other and to a depot, and keeps those links through building,
 * demolition, saving and loading. Row 0 leads away from the depot and row 1 toward it, so row r of
 * a piece meets row 1 - r of its neighbour and both sides are written together. A new piece
 * computes its row blocks, links what stands there and joins the segment reached through row 1,
 * along with pieces already linked beyond it. Loading takes two passes: types and blocks first,
 * then pointers looked up from ids.
 */
#include "transport/MinecartTracksEntity.h"

#include "buildings/BuildingManager.h"
#include "foundation/HashFold.h"
#include "foundation/Log.h"
#include "foundation/PollingManager.h"
#include "templates/BuildableObjectTemplate.h"
#include "transport/MinecartDepotEntity.h"
#include "transport/MinecartTrackSegment.h"
#include "world/Chunk.h"

namespace {

// One block along a connection direction, before the building's turn.
Int3 stepAlong(const Int3& block, int32_t direction) {
    // From {5, 0, 5}, direction 1 gives {5, 0, 4} and direction 3 gives {5, 0, 6}. Any other value
    // returns the block unchanged, so the row's outer block equals its own.
    switch (direction) {
        case 0:
            return {block.x + 1, block.y, block.z};
        case 1:
            return {block.x, block.y, block.z - 1};
        case 2:
            return {block.x - 1, block.y, block.z};
        case 3:
            return {block.x, block.y, block.z + 1};
        default:
            return block;
    }
}

}  // namespace

Int3 minecartConnectionStep(const Int3& block, int32_t direction) {
    return stepAlong(block, direction);
}

// The segment and the neighbours hold raw pointers to this piece, so they are cleared before it is
// gone. disconnectRow is not used because it sends events. A neighbour's row is reset just when it
// still points back here, which spares a link it has made elsewhere.
MinecartTracksEntity::~MinecartTracksEntity() {
    if (segment != nullptr) {
        segment->forgetPiece(*this);
    }
    for (int32_t r = 0; r < 2; ++r) {
        MinecartTrackRow& row = rows[static_cast<size_t>(r)];
        if (row.tracks != nullptr && row.tracks->rows[static_cast<size_t>(1 - r)].tracks == this) {
            // The neighbour keeps its two blocks: linkNeighbours and connectToDepot compare them
            // when a later piece is built here.
            row.tracks->rows[static_cast<size_t>(1 - r)] = {MinecartConnection::NONE, nullptr, nullptr,
                                                            row.tracks->rows[static_cast<size_t>(1 - r)].ownBlock,
                                                            row.tracks->rows[static_cast<size_t>(1 - r)].outerBlock};
        }
        if (row.depot != nullptr && row.depot->connectedMinecartTracks == this) {
            row.depot->connectedMinecartTracks = nullptr;
        }
    }
}

int32_t MinecartTracksEntity::trackSlotLength() const {
    return static_cast<int32_t>(buildableObjectTemplate->typeSpecificData.minecartTracksData.trackSlotLength);
}

// The step is taken in template cells and then turned together with the block; stepping after the
// transform would follow world axes and misplace the outer block of a turned piece. With local
// block {3, 0, 0} and direction 0, the cells {3, 0, 0} and {4, 0, 0} are transformed.
void MinecartTracksEntity::computeRowBlocks() {
    const auto& data = buildableObjectTemplate->typeSpecificData.minecartTracksData;
    const Int3 local[2] = {data.row0Block, data.row1Block};
    const int32_t direction[2] = {data.row0Direction, data.row1Direction};
    for (size_t r = 0; r < 2; ++r) {
        rows[r].ownBlock = transformLocalToWorldPos(local[r]);
        rows[r].outerBlock = transformLocalToWorldPos(stepAlong(local[r], direction[r]));
    }
}

void MinecartTracksEntity::initializeNew(uint64_t) {
    for (MinecartTrackRow& row : rows) {
        row.connectionType = MinecartConnection::NONE;
    }
    // Must come before linking, which looks up the outer blocks and compares both.
    computeRowBlocks();
    linkNeighbours();
    MinecartTrackRow& towardDepot = rows[1];
    if (towardDepot.connectionType == MinecartConnection::DEPOT && towardDepot.depot != nullptr) {
        towardDepot.depot->rebuildSegment();
        return;
    }
    // With no segment on the depot side the piece stays linked but joins nothing. A later piece
    // that closes the gap collects it in the loop below.
    if (towardDepot.connectionType != MinecartConnection::TRACKS || towardDepot.tracks == nullptr ||
        towardDepot.tracks->segment == nullptr) {
        return;
    }
    MinecartTrackSegment& joined = *towardDepot.tracks->segment;
    MinecartDepotEntity* depot = joined.depot;
    // Follows row 0 outward from this piece; a chain that loops back stops at a piece
    // already in the segment.
    for (MinecartTracksEntity* piece = this; piece != nullptr && piece->segment == nullptr;
         piece = piece->rows[0].connectionType == MinecartConnection::TRACKS ? piece->rows[0].tracks : nullptr) {
        // Pieces join from the depot outward because addTrack appends at the open end. A new piece
        // of 100 slots with two more of 100 linked beyond it reports growth three times, 300 slots
        // in all.
        joined.addTrack(*piece);
        if (depot != nullptr) {
            depot->onSegmentGrew(piece->trackSlotLength());
        }
    }
    joined.recomputeSlotLength();
}

void MinecartTracksEntity::linkNeighbours() {
    for (int32_t r = 0; r < 2; ++r) {
        // The old link is released on both sides first, since a new one is made just between rows
        // of type NONE.
        disconnectRow(r);
        MinecartTrackRow& row = rows[static_cast<size_t>(r)];
        BuildableEntity* found = buildingAtBlock(row.outerBlock);
        if (auto* other = dynamic_cast<MinecartTracksEntity*>(found); other != nullptr && other != this) {
            MinecartTrackRow& facing = other->rows[static_cast<size_t>(1 - r)];
            // The neighbour must look back at this piece's own block and be free. A row 0 with own
            // block {5, 0, 0} and outer block {6, 0, 0} needs a neighbour whose row 1 has the
            // outer block {5, 0, 0}. Pairing row 0 with row 1 keeps one direction along the whole
            // chain, which the walk in initializeNew relies on.
            if (row.ownBlock == facing.outerBlock && facing.connectionType == MinecartConnection::NONE) {
                row = {MinecartConnection::TRACKS, other, nullptr, row.ownBlock, row.outerBlock};
                facing = {MinecartConnection::TRACKS, this, nullptr, facing.ownBlock, facing.outerBlock};
                sendConnectionState();
                other->sendConnectionState();
            }
        } else if (auto* depot = dynamic_cast<MinecartDepotEntity*>(found)) {
            // connectToDepot tests row 1 whichever row found the depot, so row 0 gains no depot
            // link.
            connectToDepot(*depot);
        }
    }
}

// The depot's points mirror the row: its destination is the row's own block and its origin the
// outer block. A depot takes one piece, so a link already present on either side refuses this one.
// On false nothing has changed.
bool MinecartTracksEntity::connectToDepot(MinecartDepotEntity& depot) {
    MinecartTrackRow& row = rows[1];
    if (row.ownBlock != depot.cp_destination || row.outerBlock != depot.cp_origin ||
        row.connectionType != MinecartConnection::NONE || depot.connectedMinecartTracks != nullptr) {
        return false;
    }
    row.connectionType = MinecartConnection::DEPOT;
    row.depot = &depot;
    depot.connectedMinecartTracks = this;
    sendConnectionState();
    return true;
}

// Accepts a row in any state and leaves it at NONE with its blocks kept. The facing side is
// released just when it points back here. Each piece sends its state after its own row is cleared,
// because connectionState reads the types.
void MinecartTracksEntity::disconnectRow(int32_t r) {
    MinecartTrackRow& row = rows[static_cast<size_t>(r)];
    if (row.connectionType == MinecartConnection::TRACKS && row.tracks != nullptr) {
        MinecartTracksEntity* other = row.tracks;
        row.tracks = nullptr;
        row.connectionType = MinecartConnection::NONE;
        sendConnectionState();
        MinecartTrackRow& facing = other->rows[static_cast<size_t>(1 - r)];
        if (facing.tracks == this) {
            facing.tracks = nullptr;
            facing.connectionType = MinecartConnection::NONE;
            other->sendConnectionState();
        }
    } else if (row.connectionType == MinecartConnection::DEPOT && row.depot != nullptr) {
        if (row.depot->connectedMinecartTracks == this) {
            row.depot->connectedMinecartTracks = nullptr;
        }
        row.depot = nullptr;
        row.connectionType = MinecartConnection::NONE;
        sendConnectionState();
    }
    // Also resets a row whose type has no matching pointer, as initFromSavegame leaves it until
    // restoreLinks; neither branch above handles that.
    row.connectionType = MinecartConnection::NONE;
    row.tracks = nullptr;
    row.depot = nullptr;
}

uint8_t MinecartTracksEntity::connectionState() const {
    const bool row0 = rows[0].connectionType != MinecartConnection::NONE;
    const bool row1 = rows[1].connectionType != MinecartConnection::NONE;
    return row0 ? (row1 ? 1 : 2) : (row1 ? 3 : 0);
}

void MinecartTracksEntity::sendConnectionState() const {
    if (anchoredChunk != nullptr && anchoredChunk->isVisible == 1) {
        PollingManager::pushGameObjectUpdateEvent(GameObjectUpdate::TRACK_CONNECTION, id, connectionState(), 0, 0);
    }
}

int32_t MinecartTracksEntity::highlighterType() const {
    int32_t type = 0;
    for (size_t r = 0; r < 2; ++r) {
        if (rows[r].connectionType != MinecartConnection::NONE) {
            continue;
        }
        BuildableEntity* found = buildingAtBlock(rows[r].outerBlock);
        // A building outside counts even when it could not link, for instance because its facing
        // row is taken. Two such rows give 1 + 2 = 3.
        if (dynamic_cast<MinecartTracksEntity*>(found) != nullptr ||
            dynamic_cast<MinecartDepotEntity*>(found) != nullptr) {
            type += r == 0 ? 1 : 2;
        }
    }
    return type;
}

// With the box at {10, 0, 20}, orientation 1 gives {10, 0, 24}. An orientation outside 0 to 3 is
// logged and gives a default Int3.
Int3 MinecartTracksEntity::getTrackBuildPosition() const {
    const Int3 p{aabb.x, aabb.y, aabb.z};
    switch (orientationY) {
        case 0:
            return {p.x - 4, p.y, p.z};
        case 1:
            return {p.x, p.y, p.z + 4};
        case 2:
            return {p.x + 4, p.y, p.z};
        case 3:
            return {p.x, p.y, p.z - 4};
        default:
            logError("getTrackBuildPosition: critical error");
            return {};
    }
}

bool MinecartTracksEntity::validateCustomDemolitionConditions(Character* character, QuorInventory* inventory,
                                                             bool report) {
    // Without a depot no minecarts depend on the piece, so nothing more is asked. Otherwise the
    // depot answers, since removing the piece shortens its line.
    if (segment == nullptr || segment->depot == nullptr) {
        return true;
    }
    return segment->depot->validateCustomDemolitionConditions(character, inventory, report);
}

void MinecartTracksEntity::demolish(Character* character, QuorInventory* inventory, DemolitionFollowUp& followUp) {
    BuildableEntity::demolish(character, inventory, followUp);
    // In a segment the pieces beyond this one leave too, so the segment handles the removal.
    // Outside one, releasing both rows is enough, and it sends the neighbours' new state, which
    // the destructor would not.
    if (segment != nullptr) {
        segment->removeTrackEntity(*this);
    } else {
        disconnectRow(0);
        disconnectRow(1);
    }
}

// Built from the segment's id and the row types rather than pointers, whose values differ between
// runs. A piece without a segment contributes 0.
uint64_t MinecartTracksEntity::calculateHash_entitySpecific() {
    uint64_t h = hashFold(segment != nullptr ? segment->id : 0, 0);
    h += signExtended(rows[0].connectionType);
    h = hashFold(h, 0) + signExtended(rows[1].connectionType);
    return hashFold(h, 0);
}

// --- savegame ---

void MinecartTracksEntity::fillSavegameRecord(MinecartTracksData& record) {
    populateBuildableEntityData(record);
    for (size_t r = 0; r < 2; ++r) {
        const MinecartTrackRow& row = rows[r];
        // Links are saved as ids, with 0 for none; restoreLinks skips the lookup for 0.
        record.connectionData[r] = {row.connectionType, row.tracks != nullptr ? row.tracks->id : 0,
                                    row.depot != nullptr ? row.depot->id : 0};
        record.connectionPoints_worldPosOrigin[r] = row.ownBlock;
        record.connectionPoints_worldPosDestination[r] = row.outerBlock;
    }
}

// Checks the types alone; whether the ids name anything is settled in restoreLinks. A depot on row
// 0 is refused because connectToDepot links row 1.
bool MinecartTracksEntity::acceptsSavegameRecord(const MinecartTracksData& record) {
    for (size_t r = 0; r < 2; ++r) {
        const int32_t type = record.connectionData[r].type;
        if (type < MinecartConnection::NONE || type > MinecartConnection::TRACKS ||
            (r == 0 && type == MinecartConnection::DEPOT)) {
            logError("MinecartTracksEntity::initFromSavegame: {} refused: row {} has connection type {}", record.id,
                     r, type);
            return false;
        }
    }
    return true;
}

// Pointers are left for restoreLinks, as the entities they name may not be loaded yet. A record of
// another kind leaves the rows untouched.
void MinecartTracksEntity::initFromSavegame(const BuildableEntityData& record) {
    const auto* own = dynamic_cast<const MinecartTracksData*>(&record);
    if (own == nullptr) {
        return;
    }
    // The blocks follow from the piece's place; the saved ones are what the links were
    // made with.
    for (size_t r = 0; r < 2; ++r) {
        rows[r].connectionType = own->connectionData[r].type;
        rows[r].ownBlock = own->connectionPoints_worldPosOrigin[r];
        rows[r].outerBlock = own->connectionPoints_worldPosDestination[r];
    }
}

// Needs the types from initFromSavegame and entities that can be found by id. Each piece writes
// its own rows and not its neighbour's, so the order of pieces does not matter.
void MinecartTracksEntity::restoreLinks(const MinecartTracksData& record) {
    for (size_t r = 0; r < 2; ++r) {
        MinecartTrackRow& row = rows[r];
        const MinecartTrackConnectionData& saved = record.connectionData[r];
        row.tracks = nullptr;
        row.depot = nullptr;
        if (saved.connectedTracksId != 0) {
            row.tracks = dynamic_cast<MinecartTracksEntity*>(buildingManager->getEntityById(saved.connectedTracksId));
            if (row.tracks == nullptr) {
                logError("MinecartTracksEntity::finalizeSavegameLoad: {} names no track piece {}", id,
                         saved.connectedTracksId);
            }
        }
        if (saved.connectedDepotId != 0) {
            row.depot = dynamic_cast<MinecartDepotEntity*>(buildingManager->getEntityById(saved.connectedDepotId));
            if (row.depot == nullptr) {
                logError("MinecartTracksEntity::finalizeSavegameLoad: {} names no depot {}", id,
                         saved.connectedDepotId);
            }
        }
        // A row keeps its type only with the link it names.
        const bool linked = (row.connectionType == MinecartConnection::TRACKS && row.tracks != nullptr) ||
                            (row.connectionType == MinecartConnection::DEPOT && row.depot != nullptr);
        // Type TRACKS with a saved piece id of 0 gives no pointer, so the row falls back to NONE
        // and keeps its blocks.
        if (!linked) {
            if (row.connectionType != MinecartConnection::NONE) {
                logError("MinecartTracksEntity::finalizeSavegameLoad: {} row {} loses its link", id, r);
            }
            row = {MinecartConnection::NONE, nullptr, nullptr, row.ownBlock, row.outerBlock};
        } else if (row.connectionType == MinecartConnection::TRACKS) {
            // One pointer per row remains. A leftover of the other kind would be saved again by
            // fillSavegameRecord and followed by the destructor.
            row.depot = nullptr;
        } else {
            row.tracks = nullptr;
        }
    }
}

void afterLoadMinecartTracks(const KindProcs& kind, LoadedRecords records) {
    forEachLoaded<MinecartTracksEntity, MinecartTracksData>(
        kind, records, [](MinecartTracksEntity& piece, const MinecartTracksData& record) { piece.restoreLinks(record); });
}
