#pragma once
// The two sides a loader meets. The building side (ILoaderInterface_Building) keeps the
// loaders connected to a building and the two states that tell them whether the building
// takes input and offers output; the belt side (ILoaderInterface_Belt) keeps the loader or
// the modular building's belt connection attached to a belt piece. Each building class
// that takes loaders holds one as a member, with itself as owner.
#include <cstdint>
#include <map>

#include "entities/BuildingParts.h"
#include "foundation/HashFold.h"

class BuildableEntity;
class ConveyorConnectionManager;
class LoaderEntity;

class ILoaderInterface_Building : public BuildingLoaderInterface {
public:
    // The row through which the entity model makes the loader interface of a building it
    // defines.
    static void registerPartClass();

    // The owner's id.
    virtual uint64_t getEntityId() const = 0;
    uint64_t calculateHash() const override {
        return hashFold(hashFold(0, inputLoaderState), outputLoaderState);
    }

    // Every loader connected to the building, input and output, by id.
    std::map<uint64_t, LoaderEntity*> map_connectedLoaders;
    // 1 while the building takes an item from input loaders.
    uint8_t inputLoaderState = 0;
    // 1 while the building has an item for output loaders.
    uint8_t outputLoaderState = 0;
};

template <typename T>
class LoaderInterface_Building final : public ILoaderInterface_Building {
public:
    explicit LoaderInterface_Building(T* ownerEntity) : owner(ownerEntity) {}

    uint64_t getEntityId() const override { return owner->id; }

    T* owner;
};

class ILoaderInterface_Belt {
public:
    virtual ~ILoaderInterface_Belt() = default;

    virtual uint64_t getEntityId() const = 0;
    // The conveyor or balancer the belt piece belongs to.
    virtual BuildableEntity* getEntity() const = 0;

    LoaderEntity* attachedLoader = nullptr;
    ConveyorConnectionManager* attachedLoaderModule = nullptr;
    uint32_t attachedLoaderModuleConnectionIdx = 0;
};

template <typename T>
class LoaderInterface_Belt final : public ILoaderInterface_Belt {
public:
    LoaderInterface_Belt(T* ownerEntity, uint32_t beltSide) : owner(ownerEntity), side(beltSide) {}

    uint64_t getEntityId() const override { return owner->id; }
    BuildableEntity* getEntity() const override { return owner; }

    T* owner;
    // 0 for a conveyor; a balancer's 0 out-left, 1 out-right, 2 in-left, 3 in-right.
    uint32_t side;
};
