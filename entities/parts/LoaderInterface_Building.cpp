/*
 * Keeps a building's connected loaders in a map by id and tells them when they are released or
 * when the building's loader states change. A loader's id is its key, so it must stay the same
 * while the loader is connected. Release goes through disconnectLoader, for one loader or for all,
 * so the map entry and the loader's own link end together.
 */
#include "entities/parts/LoaderInterface_Building.h"

#include <vector>

#include "entities/BuildingRegistry.h"
#include "entities/EntityIdTags.h"
#include "entities/StorageEntity.h"
#include "foundation/Log.h"
#include "templates/BuildableObjectTemplate.h"

void ILoaderInterface_Building::registerPartClass() {
    PartClass row;
    // Of the entity model's classes only the storage takes loaders.
    row.create = [](BuildableEntity& owner) -> BuildingPart* {
        // The tag proves the owner's class, which the unchecked static_cast below relies on.
        if (entityIdTag(owner.id) != EntityIdTag::STORAGE) {
            return nullptr;
        }
        return new LoaderInterface_Building<StorageEntity>(static_cast<StorageEntity*>(&owner));
    };
    BuildingParts::registerPartClass(PartKind::LOADER_INTERFACE, row);
}

int32_t loaderPosYOf(const BuildableEntity& owner) {
    return owner.aabb.y + owner.buildableObjectTemplate->loaderHeight;
}

bool ILoaderInterface_Building::connectLoader(ConnectedLoader* loader) {
    // try_emplace leaves an existing entry alone, so a second loader with the same id is refused
    // and the first one stays.
    return map_connectedLoaders.try_emplace(loader->connectedLoaderId(), loader).second;
}

bool ILoaderInterface_Building::disconnectLoader(ConnectedLoader* loader) {
    if (map_connectedLoaders.erase(loader->connectedLoaderId()) == 0) {
        logError("Attempting to disconnect a loader which is not actually connected.");
        return false;
    }
    // Called after the erase, so the map no longer holds the loader when it reacts.
    loader->buildingReleasedLoader();
    return true;
}

void ILoaderInterface_Building::disconnectAllLoaders() {
    // disconnectLoader erases from the map, which would invalidate the iterator of a loop over it;
    // the walk therefore uses a copy.
    std::vector<ConnectedLoader*> loaders;
    loaders.reserve(map_connectedLoaders.size());
    for (const auto& [id, loader] : map_connectedLoaders) {
        loaders.push_back(loader);
    }
    for (ConnectedLoader* loader : loaders) {
        disconnectLoader(loader);
    }
    if (!map_connectedLoaders.empty()) {
        logError("After deconstruction, not all connected loaders were disconnected.");
    }
}

void ILoaderInterface_Building::refreshConnectedLoaders(uint8_t isInput) {
    // Walks the live map, so a loader must not disconnect itself from within this callback.
    for (const auto& [id, loader] : map_connectedLoaders) {
        if (loader->connectedLoaderIsInput() == isInput) {
            loader->buildingLoaderStatesChanged();
        }
    }
}

ILoaderInterface_Building* LoaderInterfacePtr::operator->() const {
    if (ptr == nullptr) {
        logError("Attempting to dereference null LoaderInterfacePtr");
        return nullptr;
    }
    // Called for its check of the id alone; the result is not used.
    BuildableEntityPtr::lookup(id);
    return ptr;
}
