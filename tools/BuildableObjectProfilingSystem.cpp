/*
 * Keeps one process-wide set of tick-counting entities and runs their ticks and hashes in a plain
 * loop. create fills the owning map first and then the pointer list that update walks, so the list
 * is valid only while the map keeps its entries; destroyCurrent frees both together.
 */
#include "tools/BuildableObjectProfilingSystem.h"

#include "foundation/Log.h"
#include "foundation/PluginManager.h"
#include "foundation/StringHash.h"
#include "templates/TemplateManager.h"

BuildableObjectProfilingSystem* BuildableObjectProfilingSystem::current_ = nullptr;

BuildableObjectProfilingSystem* BuildableObjectProfilingSystem::create(int32_t count) {
    if (current_ != nullptr) {
        logError("BuildableObjectProfilingSystem_init: a system exists already; its entities keep their ids");
        return current_;
    }
    BuildableObjectTemplate* tmpl =
        templateManager_getBuildableObjectTemplate(caseInsensitiveStringHash("bot__base_baseStation01"));
    // Checked before anything is allocated, so a failure leaves current_ null and a later call can
    // try again.
    if (tmpl == nullptr) {
        logError("BuildableObjectProfilingSystem_init: no template to build the entities of");
        return nullptr;
    }
    auto system = std::make_unique<BuildableObjectProfilingSystem>();
    for (int32_t i = 0; i < count; ++i) {
        // Ids are entered from the highest down: a count of 3 enters 2, 1, 0, and the map still
        // sorts them to 0, 1, 2.
        const auto id = static_cast<uint64_t>(count - 1 - i);
        system->map_entities.emplace(id, std::make_unique<BenchmarkEntity>(id, Int3{0, 0, 0}, 2,
                                                                           Quaternion{0.0f, 0.0f, 0.0f, 0.0f},
                                                                           Int3{1, 1, 1}, tmpl, 0, 0));
    }
    system->vec_entitiesInIdOrder_.reserve(system->map_entities.size());
    for (const auto& [id, entity] : system->map_entities) {
        system->vec_entitiesInIdOrder_.push_back(entity.get());
    }
    // Ownership passes to the static pointer here; destroyCurrent is the matching delete.
    current_ = system.release();
    return current_;
}

void BuildableObjectProfilingSystem::destroyCurrent() {
    delete current_;
    current_ = nullptr;
}

uint64_t BuildableObjectProfilingSystem::update() {
    uint64_t hashes = 0;
    for (BenchmarkEntity* entity : vec_entitiesInIdOrder_) {
        entity->tickUpdate(0, nullptr, nullptr);
        if (isSelectedForTickHash(entity->id)) {
            hashes += entity->calculateHash(nullptr);
        }
    }
    return hashes;
}
