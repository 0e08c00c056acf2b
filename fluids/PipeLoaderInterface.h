#pragma once
#include <cstdint>
#include <map>

#include "entities/BuildingParts.h"
#include "foundation/HashFold.h"

class PipeLoaderEntity;

// The building side of pipe loaders: the pipe loaders connected to a building, by id.
class IPipeLoaderInterface_Building : public BuildingPipeLoaderInterface {
public:
    virtual uint64_t getEntityId() const = 0;
    uint64_t calculateHash() const override {
        uint64_t hash = 0;
        for (const auto& [loaderId, loader] : map_connectedPipeLoaders) {
            hash = hashFold(hash, loaderId);
        }
        return hash;
    }

    std::map<uint64_t, PipeLoaderEntity*> map_connectedPipeLoaders;
};

template <typename T>
class PipeLoaderInterface_Building final : public IPipeLoaderInterface_Building {
public:
    explicit PipeLoaderInterface_Building(T* ownerEntity) : owner(ownerEntity) {}

    uint64_t getEntityId() const override { return owner->id; }

    T* owner;
};
