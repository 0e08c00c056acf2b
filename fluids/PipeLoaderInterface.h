#pragma once
#include <cstdint>
#include <map>

#include "entities/BuildingParts.h"
#include "foundation/HashFold.h"
#include "foundation/Log.h"
#include "templates/BuildableObjectTemplate.h"

class PipeLoaderEntity;
struct ElementTemplate;

// The building side of pipe loaders: the pipe loaders connected to a building, by id, and
// what the loaders ask of the building. A loader is in the map exactly while its
// interface is this one; the building lets every loader go before it is demolished.
class IPipeLoaderInterface_Building : public BuildingPipeLoaderInterface {
public:
    virtual uint64_t getEntityId() const = 0;
    // The world y at which a pipe loader must stand to connect.
    virtual int32_t getLoaderPosY() const = 0;
    virtual bool checkConditions() = 0;
    // Each connected loader, in id order, sleeps or wakes by its own rule.
    virtual void refreshConnectedPipeLoaders();
    // True: a new loader points into the building.
    virtual bool getDefaultIOConfiguration() = 0;
    // Reserved for moving fluid between the pipe and the building; no building moves any
    // yet, so nothing calls them.
    virtual float tryAddElement(ElementTemplate* element, float litres) = 0;
    virtual ElementTemplate* tryGetRemovableElement() = 0;
    virtual float removeElement(ElementTemplate* element, float litres) = 0;

    // False when the loader is already connected; a loader that holds another interface
    // keeps it (logged).
    bool connectBuildingEntity(PipeLoaderEntity* loader);
    // False when the loader is not connected; the loader forgets this interface.
    bool disconnectBuildingEntity(PipeLoaderEntity* loader);
    void disconnectAllPipeLoaders() override;

    uint64_t calculateHash() const override {
        uint64_t hash = 0;
        for (const auto& [loaderId, loader] : map_connectedPipeLoaders) {
            hash = hashFold(hash, loaderId);
        }
        return hash;
    }

    std::map<uint64_t, PipeLoaderEntity*> map_connectedPipeLoaders;
};

// The interface of a building class that has no pipe-loader behaviour of its own: it
// names the building and its loader height, and warns of every other question.
template <typename T>
class PipeLoaderInterface_Building final : public IPipeLoaderInterface_Building {
public:
    explicit PipeLoaderInterface_Building(T* ownerEntity) : owner(ownerEntity) {}

    uint64_t getEntityId() const override { return owner->id; }
    int32_t getLoaderPosY() const override { return owner->aabb.y + owner->buildableObjectTemplate->loaderHeight; }
    bool checkConditions() override {
        logWarning("PipeLoaderInterface::checkConditions missing type.");
        return false;
    }
    bool getDefaultIOConfiguration() override {
        logWarning("PipeLoaderInterface::getDefaultIOConfiguration missing type.");
        return false;
    }
    float tryAddElement(ElementTemplate*, float) override {
        logWarning("PipeLoaderInterface::tryAddElement missing type.");
        return 0.0f;
    }
    ElementTemplate* tryGetRemovableElement() override {
        logWarning("PipeLoaderInterface::tryGetRemovableElement missing type.");
        return nullptr;
    }
    float removeElement(ElementTemplate*, float) override {
        logWarning("PipeLoaderInterface::removeElement missing type.");
        return 0.0f;
    }

    T* owner;
};
