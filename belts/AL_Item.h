#pragma once
// One object under assembly on an assembly line: an instance of an assembly-line object
// template that travels from rail line to rail line, collects the actions producers
// complete on it (and their visible parts) stage by stage, and may be painted. Items come
// from the item pool (no lock: only the simulation thread takes and returns them), are in
// the assembly-line system's item map exactly while they lie on a rail line, and go back
// to the pool with their node when a consumer, a player or a demolition takes them.
// The rendering worker writes only the components' transforms; everything else changes
// on the simulation thread.
#include <cstdint>
#include <map>
#include <set>
#include <vector>

#include "foundation/Geometry.h"
#include "foundation/Prefetch.h"

class AL_Segment;
struct AssemblyLineActionNode;
struct AssemblyLineObjectPart;
struct AssemblyLineObjectTemplate;
struct AssemblyLineProducerActionTemplate;
struct ItemSet;
struct ItemTemplate;

// A visible part of an item as the savegame keeps it.
struct AL_ItemRenderComponentData {
    uint64_t alotObjectPartId = 0;
    uint64_t colorVariantId = 0;
    bool isHidden = false;
    // The all-ones value for none.
    uint32_t delayedMeshMaterialCombinationRunningIdx = 0xFFFFFFFFu;
};

// An entry of the savegame list "vec_assemblyLineItems".
struct AL_ItemSaveData {
    uint64_t id = 0;
    uint64_t al_objectTemplateId = 0;
    std::set<uint64_t> set_finishedActions;
    uint32_t currentStageIdx = 0;
    uint64_t parentAssemblyLineSegmentId = 0;
    std::vector<AL_ItemRenderComponentData> vec_renderingObjects;
    bool paintingDone = false;
    bool paintingDelayed = false;
    uint32_t errorCode = 0;
};

class AL_Item {
public:
    // One visible part: drawn in the render list of its colour unless hidden.
    struct RenderComponentHelper {
        // Identity rotation, zero position and matrix; the part of the record, its render
        // list from the colour variant the record names. A part or variant the template
        // lacks is logged and drawn in list 0, the first list every content has.
        void initializeFromSavegame(const AL_ItemRenderComponentData& record,
                                    const AssemblyLineObjectTemplate* objectTemplate);
        AL_ItemRenderComponentData toSavegame() const;

        uint64_t alotObjectPartId = 0;
        uint64_t colorVariantId = 0;
        // The assembly-line item render list the part is drawn in.
        int32_t meshMaterialCombinationIdx = 0;
        bool isHidden = false;
        // The list a delayed painting switches to; -1 for none.
        int32_t delayedMeshMaterialCombinationRunningIdx = -1;
        Float3 position;
        Quaternion rotation;
        Matrix4x4 transform;
    };

    // A pooled item keeps room for 16 parts across uses.
    AL_Item() { vec_renderingObjects.reserve(16); }

    // A new item of the start item's object template on the segment, with the template's
    // first initial part in its first colour, registered in the item map. A start item of
    // another kind or without object template is logged and the item made all the same.
    static void initializeNew(AL_Item* item, ItemTemplate* startItemTemplate, AL_Segment* segment);
    // The item of a record, registered; the parent segment is set once the segments exist.
    // An item whose object template is unknown is logged and not registered (false): the
    // caller gives it back to the pool.
    static bool initializeFromSavegame(AL_Item* item, const AL_ItemSaveData& record);
    AL_ItemSaveData toSavegame() const;

    // Whether the node, or one nested under a finished node, is the action with the id: a
    // nested action becomes available only after its parent action.
    bool isActionAvailable(const AssemblyLineActionNode& node, uint64_t actionId) const;
    // Whether the node's action and all nested under it are finished.
    bool isActionNodeComplete(const AssemblyLineActionNode& node) const;
    // Whether a producer with the action may take the item: a top-level node of the
    // current stage offers it.
    bool acceptsAction(uint64_t actionId) const;
    // A producer completed the action: it joins the finished set, its part (if it names
    // one) is added hidden in its first colour, and the stage advances once every
    // top-level node of the stage is complete.
    void completeAction(const AssemblyLineProducerActionTemplate& action);
    // A painter let it pass: each part takes its colour from the painter's map (part id to
    // colour variant id) and will switch to it once the painter shows it. A part the map,
    // the object template or the part's colours lack is logged and keeps its colour.
    void processPainting(const std::map<uint64_t, uint64_t>& colorVariantByObjectPartId);
    // What the item is made of: its start item and every finished action's item
    // requirements, merged per item. False when the set refused an entry.
    bool addPartsToItemSet(ItemSet& itemSet) const;
    // Forgets what the item was when it leaves the item map (its storage stays).
    void clearForPool();
    // The newest part, which a producer reveals once the item is wholly on its output.
    [[gnu::always_inline]] void prefetchNewestPart() const {
        if (!vec_renderingObjects.empty()) {
            prefetchLine(&vec_renderingObjects.back());
        }
    }

    // Tag 0x54.
    uint64_t id = 0;
    AssemblyLineObjectTemplate* al_objectTemplate = nullptr;
    std::set<uint64_t> set_finishedActions;
    // Equal to the number of stages once all are done.
    int32_t currentStageIdx = 0;
    // The segment whose rail line holds it; null between lines.
    AL_Segment* parentSegment = nullptr;
    bool paintingDone = false;
    bool paintingDelayed = false;
    // Why it last waited in front of a machine; 0 after every hand-over there.
    uint8_t errorCode = 0;
    std::vector<RenderComponentHelper> vec_renderingObjects;

private:
    void addPartComponent(const AssemblyLineObjectPart& part, bool hidden);
};
