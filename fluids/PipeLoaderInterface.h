#pragma once
#include <cstdint>
#include <map>

class PipeLoaderEntity;

// The building side of pipe loaders: the pipe loaders connected to a building, by id.
class IPipeLoaderInterface_Building {
public:
    virtual ~IPipeLoaderInterface_Building() = default;

    virtual uint64_t getEntityId() const = 0;

    std::map<uint64_t, PipeLoaderEntity*> map_connectedPipeLoaders;
};

template <typename T>
class PipeLoaderInterface_Building final : public IPipeLoaderInterface_Building {
public:
    explicit PipeLoaderInterface_Building(T* ownerEntity) : owner(ownerEntity) {}

    uint64_t getEntityId() const override { return owner->id; }

    T* owner;
};
