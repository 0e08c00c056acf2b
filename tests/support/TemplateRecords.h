#pragma once
// A template added to a registry map directly, every other member left as made, for the
// benchmarks that build their content without the registration exports.
#include <cstdint>
#include <memory>

#include "templates/TemplateManager.h"

template <typename T>
T& addTemplateRecord(TemplateMap<T>& map, uint64_t id, const char* identifier) {
    auto made = std::make_unique<T>();
    made->id = id;
    made->identifier = identifier;
    return *map.insertOrAssign(std::move(made));
}
