#pragma once
// What the building manager asks of the assembly lines, which sit above it: placement
// links a new station's rail pieces, the collider query reads the items on a station's
// pieces and the item-rendering worker draws the items of a chunk. The belts' assembly-line
// system implements it; the manager owns it so that the segments go after the stations
// that hold their pieces.
#include <cstdint>
#include <vector>

#include "buildings/AssemblyLineObjectColliderContainer.h"

class BuildableEntity;
class RenderInstanceBlockList;
struct chunk_t;

class AssemblyLineNetwork {
public:
    virtual ~AssemblyLineNetwork() = default;

    // Links a new station's pieces to those of the assembly-line buildings around it;
    // other buildings do nothing.
    virtual void connectAssemblyLineToNeighbours(BuildableEntity* entity) = 0;
    // One entry per item whose reference point lies on one of the building's pieces, in
    // the container of the item's object template; other buildings add nothing.
    virtual void addColliderEntries(BuildableEntity& entity,
                                    std::vector<AssemblyLineObjectColliderContainer>& containers) = 0;
    // The items of the segments with a piece in the chunk into the item render lists, each
    // segment once per tick. On the item-rendering worker, while nothing moves.
    virtual void updateChunkItemRendering(const chunk_t& chunk, uint64_t tick,
                                          std::vector<RenderInstanceBlockList>& itemLists) = 0;
};
