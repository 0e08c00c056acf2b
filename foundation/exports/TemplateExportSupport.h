#pragma once
// The checks every template export makes on what the host passed: the registry exists,
// the template id is registered in its kind, pointers are given. Each failed check is
// logged with the export's name and the call changes nothing.
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>

#include "foundation/Geometry.h"
#include "foundation/Log.h"
#include "templates/TemplateManager.h"

// A null string reads as empty.
inline std::string hostText(const char* text) {
    return text == nullptr ? std::string() : std::string(text);
}

// A new template with the header every registration passes first.
template <typename T>
std::unique_ptr<T> newTemplate(uint64_t id, const char* identifier, uint64_t secondaryId, const char* name) {
    auto made = std::make_unique<T>();
    made->id = id;
    made->identifier = hostText(identifier);
    made->secondaryId = secondaryId;
    made->name = hostText(name);
    return made;
}

inline Int3 hostInt3(const int32_t* values) {
    return {values[0], values[1], values[2]};
}

inline Float3 hostFloat3(const float* values) {
    return {values[0], values[1], values[2]};
}

// The registry exists from the first game start on; the host calls that first.
inline TemplateManager* registryFor(const char* exportName) {
    if (templateManager == nullptr) {
        logError("{}: no template registry (templateManager_initialize_gameStart was not called)", exportName);
    }
    return templateManager;
}

template <typename T>
T* findRegistered(const char* exportName, TemplateMap<T> TemplateManager::*kind, uint64_t id) {
    TemplateManager* registry = registryFor(exportName);
    if (registry == nullptr) {
        return nullptr;
    }
    T* found = (registry->*kind).find(id);
    if (found == nullptr) {
        logError("{}: unknown template id {}", exportName, id);
    }
    return found;
}

inline BuildableObjectTemplate* findBuilding(const char* exportName, uint64_t id) {
    return findRegistered(exportName, &TemplateManager::umap_buildableObjectTemplates, id);
}

inline bool pointerGiven(const char* exportName, const void* pointer, const char* what) {
    if (pointer == nullptr) {
        logError("{}: null {} pointer", exportName, what);
    }
    return pointer != nullptr;
}

// Every one of the pointers must be given.
inline bool pointersGiven(const char* exportName, std::initializer_list<const void*> pointers, const char* what) {
    for (const void* pointer : pointers) {
        if (!pointerGiven(exportName, pointer, what)) {
            return false;
        }
    }
    return true;
}
