#pragma once
// How a kind's savegame records are made from its buildings, packed and read: the record
// part of the kind's row (entities/KindProcs.h). One key list, the record's, serves the
// packing and the reading.
#include <memory>

#include "entities/BuildableEntityData.h"
#include "entities/records/SavegameRecord.h"

class BuildableEntity;

struct RecordOps {
    std::unique_ptr<BuildableEntityData> (*fill)(BuildableEntity& entity) = nullptr;
    void (*pack)(msgpack::packer<SavegameBuffer>& packer, const BuildableEntityData& record) = nullptr;
    std::unique_ptr<BuildableEntityData> (*read)(const msgpack::object& value) = nullptr;
    // A record the kind refuses before the factory sees it (logged).
    bool (*accepts)(const BuildableEntityData& record) = nullptr;
};

// The ops of the kind Entity with its record Record: Entity::fillSavegameRecord fills it,
// Entity::acceptsSavegameRecord checks it where the kind has one.
template <typename Entity, typename Record>
constexpr RecordOps recordOpsOf() {
    RecordOps ops;
    ops.fill = [](BuildableEntity& entity) -> std::unique_ptr<BuildableEntityData> {
        auto record = std::make_unique<Record>();
        static_cast<Entity&>(entity).fillSavegameRecord(*record);
        return record;
    };
    ops.pack = [](msgpack::packer<SavegameBuffer>& packer, const BuildableEntityData& record) {
        packer.pack(static_cast<const Record&>(record));
    };
    ops.read = [](const msgpack::object& value) -> std::unique_ptr<BuildableEntityData> {
        auto record = std::make_unique<Record>();
        value.convert(*record);
        return record;
    };
    ops.accepts = [](const BuildableEntityData& record) {
        if constexpr (requires(const Record& r) { Entity::acceptsSavegameRecord(r); }) {
            return Entity::acceptsSavegameRecord(static_cast<const Record&>(record));
        } else {
            return true;
        }
    };
    return ops;
}
