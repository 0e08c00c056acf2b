#pragma once
#include <array>
#include <cstdint>
#include <vector>

#include "foundation/Geometry.h"
#include "items/ItemBufferSlot.h"

struct BuildableObjectTemplate;
struct chunk_t;
class ConveyorConnectionManager;
class FluidBoxManager;
class PoleGridManager;

// A building's filter of item or element templates, as its spawn events report it.
struct TemplateFilterInterface {
    // Template id of the selected item or element; 0 for none.
    uint64_t selectedTemplateId = 0;
    bool isFixed = false;
};

// The class-specific part of a building's spawn event: the state word and the additional
// data (a conveyor's shape bytes, a world decor's growth value, a super building's level,
// and so on). Each building class with such a state answers it for itself.
struct SpawnStateData {
    int32_t stateWord = 0;
    uint64_t additionalData = 0;
};

// The base of every placed building. A building lives in the building registry under
// its id from its construction to its destruction. Buildings with item buffers override
// getItemBufferSlotById and itemBufferManualModificationCallback (ItemBufferOwner).
class BuildableEntity : public ItemBufferOwner {
public:
    // A new building, or one restored from a savegame, under its id (made for its kind
    // or read back). A second building under a registered id stops the process.
    BuildableEntity(uint64_t id, const AABB& firstBox);
    ~BuildableEntity() override;
    BuildableEntity(const BuildableEntity&) = delete;
    BuildableEntity& operator=(const BuildableEntity&) = delete;

    // The building's pole-grid manager, or null.
    virtual PoleGridManager* getPGM() { return nullptr; }
    // The number of item-template (element-template) filter interfaces and the one with
    // an index.
    virtual uint32_t hasItemTemplateFilterInterface() { return 0; }
    virtual TemplateFilterInterface* getItemTemplateFilterInterface(uint32_t) { return nullptr; }
    virtual uint32_t hasElementTemplateFilterInterface() { return 0; }
    virtual TemplateFilterInterface* getElementTemplateFilterInterface(uint32_t) { return nullptr; }
    // Appends the building's own game-object update events for the host.
    virtual void cli_sendGameObjectUpdates() {}
    virtual SpawnStateData getSpawnStateData() const { return {}; }
    // The length of the template's item-buffer map; 0 without a template.
    uint32_t itemBufferSlotCount() const override;

    uint64_t id;
    // The first box of the building's chain: its world position and size.
    AABB aabb;
    // The chunk of the building's position.
    chunk_t* anchoredChunk = nullptr;
    BuildableObjectTemplate* buildableObjectTemplate = nullptr;
    uint8_t itemMode = 0;
    uint8_t orientationY = 0;
    Quaternion orientationUnlocked;
    std::array<uint8_t, 3> objectColor{};
    // One railing flag byte per intra-building walkway.
    std::vector<uint8_t> vec_railingFlags;
    // The 32-bit value the host gave the building at construction.
    int32_t managedCreationData = 0;
    // Components, null when the building has none.
    FluidBoxManager* fluidBoxManager = nullptr;
    ConveyorConnectionManager* conveyorConnectionManager = nullptr;
};
