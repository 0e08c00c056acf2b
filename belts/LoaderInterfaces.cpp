/*
 * Links one belt piece to the loaders and the modular building connection that use it, and carries
 * their single-item moves to the segment the piece belongs to. The shared base keeps the links:
 * binding and releasing change them one at a time, and disconnectAll cuts them from both ends when
 * the piece goes. The template on top picks the piece, which is a conveyor's only one or the
 * balancer side given by the side number, and hands the work to that piece's segment. A piece
 * without a segment gives and takes nothing. The prefetch calls run in stages, each following a
 * pointer the stage before asked for.
 */
#include "belts/LoaderInterfaces.h"

#include <type_traits>
#include <vector>

#include "belts/BeltLine.h"
#include "belts/ConveyorBalancerEntity.h"
#include "belts/ConveyorConnectionManager.h"
#include "belts/ConveyorEntity.h"
#include "belts/ConveyorSegment.h"
#include "belts/LoaderEntity.h"
#include "entities/BuildingRegistry.h"
#include "entities/EntityIdTags.h"
#include "entities/StorageEntity.h"
#include "foundation/HashFold.h"
#include "foundation/Log.h"
#include "foundation/PollingManager.h"
#include "foundation/Prefetch.h"
#include "templates/BuildableObjectTemplate.h"
#include "world/Chunk.h"

// A refused call changes nothing, so an existing link keeps its manager and index. Linking the
// same connection twice also returns false.
bool ILoaderInterface_Belt::connectLoaderModule(ConveyorConnectionManager* manager, uint32_t connectionIdx) {
    if (attachedLoaderModule != nullptr) {
        return false;
    }
    // The index reaches the connection through slot 9: one past the connections is refused.
    if (connectionIdx >= manager->vec_connectionData.size()) {
        logError("ILoaderInterface_Belt::connectLoaderModule: connection idx error");
        return false;
    }
    attachedLoaderModule = manager;
    attachedLoaderModuleConnectionIdx = connectionIdx;
    return true;
}

void ILoaderInterface_Belt::disconnectAll() {
    // The loaders are copied out first because the map is emptied before they are told. They are
    // then visited in ascending id, the order of the map.
    std::vector<LoaderEntity*> loaders;
    for (const auto& [id, loader] : map_boundLoaders) {
        loaders.push_back(loader);
    }
    // The attached loader is normally in the map as well, and is added here only when it is not,
    // so that no loader is handled twice.
    if (attachedLoader != nullptr && !map_boundLoaders.contains(attachedLoader->id)) {
        loaders.push_back(attachedLoader);
    }
    map_boundLoaders.clear();
    attachedLoader = nullptr;
    for (LoaderEntity* loader : loaders) {
        // The belt pointer has to be cleared before the refresh, since the refresh decides from it
        // whether the loader sleeps.
        loader->relatedBelt = nullptr;
        loader->refreshSimulationState();
        loader->sendUpdateEventIfVisible(false);
    }
    if (attachedLoaderModule != nullptr) {
        // The connection is unlinked while the manager and index still name it; clearing them
        // first would lose the way to it.
        attachedLoaderModule->vec_connectionData[attachedLoaderModuleConnectionIdx]->unlink();
        attachedLoaderModule = nullptr;
        attachedLoaderModuleConnectionIdx = 0;
    }
}

// Binding the same loader again only overwrites its entry. With loaders 7 and 9 bound in that
// order, 7 is attached and 9 is only in the map.
void ILoaderInterface_Belt::bindLoader(LoaderEntity* loader) {
    map_boundLoaders.insert_or_assign(loader->id, loader);
    if (attachedLoader == nullptr) {
        attachedLoader = loader;
    }
}

// Another loader still in the map does not move up into the free place; the next bindLoader fills
// it.
void ILoaderInterface_Belt::releaseLoader(LoaderEntity* loader) {
    map_boundLoaders.erase(loader->id);
    if (attachedLoader == loader) {
        attachedLoader = nullptr;
    }
}

// The order of the folds is part of the result. A loader that is bound but not attached does not
// show in it.
uint64_t ILoaderInterface_Belt::connectionsHash() const {
    uint64_t hash = hashFold(0, attachedLoader != nullptr ? attachedLoader->id : 0);
    hash = hashFold(hash, attachedLoaderModule != nullptr ? attachedLoaderModule->parentEntity->id : 0);
    return hashFold(hash, attachedLoaderModuleConnectionIdx);
}

namespace {

// The first item whose centre lies in the piece's window of its segment, and the items in
// front of it.
ConveyorItemNode* itemInWindow(const BeltLineTemplate& piece, bool trimmed, int32_t& before) {
    // Set before the segment is looked at, so the caller reads 0 and not an old count when the
    // piece has no segment.
    before = 0;
    return piece.relatedSegment != nullptr
               ? piece.relatedSegment->loader_getConveyorItemNodeForPickUp(&piece, trimmed, before)
               : nullptr;
}

}  // namespace

template <typename T>
uint64_t LoaderInterface_Belt<T>::getEntityId() const {
    return owner->id;
}

template <typename T>
BuildableEntity* LoaderInterface_Belt<T>::getEntity() const {
    return owner;
}

template <typename T>
uint8_t LoaderInterface_Belt<T>::getOrientationY() const {
    return owner->orientationY;
}

namespace {

// Used with if constexpr, which drops the other branch for each owner type, so a branch may use
// members that only its own owner has.
template <typename T>
constexpr bool IS_CONVEYOR = std::is_same_v<T, ConveyorEntity>;

}  // namespace

// A conveyor works on its one piece; a balancer's sides are outputs (0, 1) that only give
// items and inputs (2, 3) that only take them at their end.

template <typename T>
ConveyorItemNode* LoaderInterface_Belt<T>::getConveyorItemNodeForPickUp(bool trimmed, int32_t& before) {
    if constexpr (IS_CONVEYOR<T>) {
        return itemInWindow(owner->beltLineTemplate, trimmed, before);
    } else {
        before = 0;
        logWarning("LoaderInterface_Belt::getConveyorItemNodeForPickUp called for something else than a conveyor "
                   "belt, that seems wrong.");
        return nullptr;
    }
}

// The two output values are written by the segment alone. On the early null returns they keep what
// the caller put in, so read them only when a node comes back.
template <typename T>
ConveyorItemNode* LoaderInterface_Belt<T>::getMostForwardConveyorNodeForPickUp(int32_t& emptySlotsInFront,
                                                                             int32_t& speed) {
    BeltLineTemplate* piece = nullptr;
    if constexpr (IS_CONVEYOR<T>) {
        piece = &owner->beltLineTemplate;
    } else {
        if (side == 2 || side == 3) {
            logError("LoaderInterface_Belt::getMostForwardConveyorNodeForPickUp balancer only supports output "
                     "beltlines");
            return nullptr;
        }
        piece = owner->side(side);
        if (piece == nullptr) {
            logWarning("LoaderInterface_Belt::getMostForwardConveyorNodeForPickUp called for something else than a "
                       "conveyor belt, that seems wrong.");
            return nullptr;
        }
    }
    return piece->relatedSegment != nullptr
               ? piece->relatedSegment->loader_getMostForwardConveyoNodeForPickUp(piece, emptySlotsInFront, speed)
               : nullptr;
}

template <typename T>
void LoaderInterface_Belt<T>::removeItemByIdx(int32_t n) {
    BeltLineTemplate* piece = nullptr;
    if constexpr (IS_CONVEYOR<T>) {
        piece = &owner->beltLineTemplate;
    } else {
        if (n != 0) {
            logError("LoaderInterface_Belt::removeItemByIdx balancer only supports removal of most forward idx");
        }
        // An input side stops here with nothing removed; only sides 0 and 1 go on to their piece.
        if (side > 1) {
            logError("LoaderInterface_Belt::removeItemByIdx balancer only supports output beltlines");
            return;
        }
        piece = owner->side(side);
    }
    if (piece->relatedSegment != nullptr) {
        // The index goes to the segment's whole belt line without the piece, so it counts along
        // the segment and not from the piece's own start.
        piece->relatedSegment->beltLine.removeItemByIdx(n);
    }
}

template <typename T>
bool LoaderInterface_Belt<T>::tryAddItem(ItemTemplate* itemTemplate) {
    if constexpr (IS_CONVEYOR<T>) {
        ConveyorSegment* segment = owner->beltLineTemplate.relatedSegment;
        // False without a segment, so the caller must keep the item unless this returns true.
        return segment != nullptr && segment->loader_tryAddItem(&owner->beltLineTemplate, itemTemplate);
    } else {
        logWarning("LoaderInterface_Belt::tryAddItem called for something else than a conveyor belt, that seems "
                   "wrong.");
        return false;
    }
}

template <typename T>
bool LoaderInterface_Belt<T>::tryAddItemAtEnd(ItemTemplate* itemTemplate) {
    BeltLineTemplate* piece = nullptr;
    if constexpr (IS_CONVEYOR<T>) {
        piece = &owner->beltLineTemplate;
    } else {
        // The reverse of the pick-up rule: sides 0 and 1 are refused, 2 and 3 take the item.
        if (side != 2 && side != 3) {
            logError("LoaderInterface_Belt::tryAddItemAtEnd balancer only supports input beltlines");
            return false;
        }
        piece = owner->side(side);
    }
    return piece->relatedSegment != nullptr && piece->relatedSegment->loader_tryAddItemAtEnd(piece, itemTemplate);
}

template <typename T>
int32_t LoaderInterface_Belt<T>::getConveyorSpeed() {
    if constexpr (IS_CONVEYOR<T>) {
        return owner->beltLineTemplate.conveyorSpeed_slotsPerTick;
    } else {
        // Every balancer side reports the speed of the in-left piece, whichever side is asked.
        return owner->beltLineTemplate_inLeft.conveyorSpeed_slotsPerTick;
    }
}

template <typename T>
void LoaderInterface_Belt<T>::refreshLoaderModule() {
    if constexpr (IS_CONVEYOR<T>) {
        if (attachedLoaderModule == nullptr) {
            return;
        }
        ConveyorConnectionData& connection =
            *attachedLoaderModule->vec_connectionData[attachedLoaderModuleConnectionIdx];
        // Only an output connection has its queue paced by the belt. The speed is set whether or
        // not the chunk is visible; visibility decides only about the event below, which goes out
        // for inputs too.
        if (connection.isInput == 0) {
            connection.outputBeltQueueData.slotsPerTick = getConveyorSpeed();
        }
        const BuildableEntity* building = attachedLoaderModule->parentEntity;
        if (building->anchoredChunk != nullptr && building->anchoredChunk->isVisible == 1) {
            PollingManager::pushGameObjectUpdateEvent(GameObjectUpdate::CONVEYOR_CONNECTION_OUTPUT, building->id,
                                                      attachedLoaderModuleConnectionIdx,
                                                      owner->buildableObjectTemplate->id, 0);
        }
    } else {
        // A balancer side must never be asked for this, even with no connection linked.
        fatalError("LoaderInterface_Belt::refreshLoaderModule not overridden for a balancer side");
    }
}

template <typename T>
void LoaderInterface_Belt<T>::loader_prefetchMove() const {
    // A conveyor's piece names the segment whose items a move reads.
    if constexpr (IS_CONVEYOR<T>) {
        // Takes only the address of the segment pointer and does not read it; the next stage does.
        prefetchLine(&owner->beltLineTemplate.relatedSegment);
    }
}

template <typename T>
void LoaderInterface_Belt<T>::loader_prefetchSegment() const {
    if constexpr (IS_CONVEYOR<T>) {
        // Reads the pointer the first stage asked for. Called too early, this read itself waits
        // for memory. The same holds for the node stage below.
        if (const ConveyorSegment* segment = owner->beltLineTemplate.relatedSegment) {
            segment->loader_prefetchLines();
        }
    }
}

template <typename T>
void LoaderInterface_Belt<T>::loader_prefetchSegmentNodes() const {
    if constexpr (IS_CONVEYOR<T>) {
        if (const ConveyorSegment* segment = owner->beltLineTemplate.relatedSegment) {
            segment->loader_prefetchNodes();
        }
    }
}

// The member definitions live in this source file and the header declares both instantiations
// extern, so these two lines produce the code other files link to. A further owner type needs a
// line in both places.
template class LoaderInterface_Belt<ConveyorEntity>;
template class LoaderInterface_Belt<ConveyorBalancerEntity>;
