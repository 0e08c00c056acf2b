// The markers of the free connection nodes of a modular building that the host draws
// while a player holds a module, and the node nearest to the player's aim.
#include <gtest/gtest.h>

#include <vector>

#include "buildings/BuildingManager.h"
#include "entities/ModularEntityBase.h"
#include "entities/ModularEntityModule.h"
#include "exports/BuildingManagerExports.h"
#include "support/LogCapture.h"
#include "tests/entities/EntityTestSupport.h"

namespace {

// Mesh key of the markers for the module the player holds. Markers for other modules that a free
// node would take are drawn under OTHER_KEY, so a test can tell the two groups apart.
constexpr uint64_t FITTING_KEY = 5;
constexpr uint64_t OTHER_KEY = 0xE00000005ULL;

struct Marker {
    Float3 position;
    Float3 scale;
    // Compares the floats exactly. The expected positions and sizes are whole or half blocks,
    // which a float holds without rounding.
    bool operator==(const Marker&) const = default;
};

// GoogleTest finds this function by argument-dependent lookup, so a failed comparison prints
// numbers and not raw bytes. It has to stay in the namespace of Marker.
void PrintTo(const Marker& marker, std::ostream* os) {
    *os << "{(" << marker.position.x << ", " << marker.position.y << ", " << marker.position.z << ") scale ("
        << marker.scale.x << ", " << marker.scale.y << ", " << marker.scale.z << ")}";
}

// Each field starts at -9, a value the export does not answer in these tests. A field still at -9
// was not written, which differs from the -1 given for "no nearest node".
struct Answer {
    int32_t count = -9;
    int32_t nearestIdx = -9;
    int32_t position[3] = {-9, -9, -9};
    int32_t orientation = -9;
};

class AttachmentPointMarkers : public EntityWorld {
protected:
    // The templates come first because the nodes and limits refer to their ids and pointers. The
    // base is created last, from a template whose nodes and limits are complete.
    void SetUp() override {
        EntityWorld::SetUp();
        module = &modularTemplate(7201, "bot_module", TypeCode::MODULAR_ENTITY_MODULE, {1, 2, 1}, ModularKind::MODULE);
        // Width 2 and depth 3 differ on purpose: a quarter turn swaps them, so a marker drawn
        // without the turn would show the wrong extents.
        other = &modularTemplate(7202, "bot_other_module", TypeCode::MODULAR_ENTITY_MODULE, {2, 1, 3},
                                 ModularKind::MODULE);
        carrier = &modularTemplate(7203, "bot_carrier_module", TypeCode::MODULAR_ENTITY_MODULE, {1, 1, 1},
                                   ModularKind::MODULE);
        // The carrier has one node of its own, which takes the module one block further along x.
        // No node of the base takes the carrier itself.
        carrier->typeSpecificData.modularBuildingData.vec_connectionNodes.push_back({{{module->id, {1, 0, 0}, 0}}});
        baseTemplate = &modularTemplate(7204, "bot_base", TypeCode::GENERIC_MODULAR_BUILDING, {2, 1, 2},
                                        ModularKind::BASE);
        auto& modular = baseTemplate->typeSpecificData.modularBuildingData;
        // Offsets are relative to the base's position. With the base at (4, 20, 4), the first node
        // puts the module at (6, 20, 4). The second offers two options, the module at (3, 20, 4)
        // or the other module turned at (4, 20, 6), and the third puts the other module at (4, 20,
        // 3).
        modular.vec_connectionNodes = {
            {{{module->id, {2, 0, 0}, 0}}},
            {{{module->id, {-1, 0, 0}, 0}, {other->id, {0, 0, 2}, 1}}},
            {{{other->id, {0, 0, -1}, 0}}},
        };
        modular.vec_moduleLimits = {{module->id, 0, 2, module}, {other->id, 0, 1, other}, {carrier->id, 0, 1, carrier}};
        base = static_cast<ModularEntityBase*>(createNew(*baseTemplate, {4, 20, 4}, {2, 1, 2}));
        // Drops what creating the base may have logged, so that the tests can expect an empty log
        // or an exact list.
        log.lines.clear();
    }

    static Answer render(uint64_t entityId, uint64_t moduleId, Float3 aim) {
        Answer answer;
        const float aimPoint[3] = {aim.x, aim.y, aim.z};
        buildingManager_renderModularBuildingAttachmentPoints(entityId, moduleId, aimPoint, &answer.count,
                                                              &answer.nearestIdx, answer.position,
                                                              &answer.orientation);
        return answer;
    }

    // The markers of a mesh key this frame, in the order drawn.
    static std::vector<Marker> markers(uint64_t key) {
        const ManagedRenderingSystem& system = buildingManager->managedRenderingSystem;
        const auto found = system.umap_mrcIndexByMeshKey.find(key);
        std::vector<Marker> drawn;
        // No group under this key means nothing was drawn with it, which is an empty list and not
        // an error.
        if (found == system.umap_mrcIndexByMeshKey.end()) {
            return drawn;
        }
        // Reads the first block of instances only, which holds the few markers these tests draw.
        const RenderInstanceBlock& block = *system.mrcs[static_cast<size_t>(found->second)].list.blocks[0];
        for (uint64_t i = 0; i < block.count; ++i) {
            const float* m = block.instances[i];
            // Elements 12 to 14 of the matrix are the translation, and 0, 5 and 10 its diagonal.
            // The diagonal is the scale only while the matrix has no rotation, so a turned marker
            // has to appear as swapped extents.
            drawn.push_back({{m[12], m[13], m[14]}, {m[0], m[5], m[10]}});
        }
        return drawn;
    }

    LogCapture log;
    BuildableObjectTemplate* module = nullptr;
    BuildableObjectTemplate* other = nullptr;
    BuildableObjectTemplate* carrier = nullptr;
    BuildableObjectTemplate* baseTemplate = nullptr;
    ModularEntityBase* base = nullptr;
};

TEST_F(AttachmentPointMarkers, FreeNodesForTheModuleAreDrawnAndTheNearestReported) {
    // The aim is close to the second node's marker at (3.5, 20, 4.5). A marker is centred in x and
    // z and stands on the cell's floor: cell x 3 with width 1 gives 3.5, while y stays 20.
    const Answer answer = render(base->id, module->id, {3.4f, 21.0f, 4.4f});
    EXPECT_EQ(answer.count, 2);
    EXPECT_EQ(answer.nearestIdx, 1);
    EXPECT_EQ((Int3{answer.position[0], answer.position[1], answer.position[2]}), (Int3{3, 20, 4}));
    EXPECT_EQ(answer.orientation, 0);
    EXPECT_EQ(markers(FITTING_KEY), (std::vector<Marker>{{{6.5f, 20.0f, 4.5f}, {1.0f, 2.0f, 1.0f}},
                                                          {{3.5f, 20.0f, 4.5f}, {1.0f, 2.0f, 1.0f}}}));
    // The other module's options: the quarter-turned one swaps its extents.
    EXPECT_EQ(markers(OTHER_KEY), (std::vector<Marker>{{{5.5f, 20.0f, 7.0f}, {3.0f, 1.0f, 2.0f}},
                                                        {{5.0f, 20.0f, 4.5f}, {2.0f, 1.0f, 3.0f}}}));
    EXPECT_TRUE(log.lines.empty());

    // Aimed at the first node instead.
    buildingManager_managedRenderingSystem_resetForNextFrame();
    EXPECT_EQ(render(base->id, module->id, {6.5f, 21.0f, 4.5f}).nearestIdx, 0);
}

TEST_F(AttachmentPointMarkers, AModuleNoNodeTakesDrawsOnlyTheOtherMarkers) {
    const Answer answer = render(base->id, carrier->id, {0.0f, 0.0f, 0.0f});
    EXPECT_EQ(answer.count, 0);
    EXPECT_EQ(answer.nearestIdx, -1);
    EXPECT_EQ(answer.orientation, -9);
    EXPECT_TRUE(markers(FITTING_KEY).empty());
    // Four options remain, one each from the first and third nodes and two from the second. With
    // no node taking the carrier, they are all drawn as other markers.
    EXPECT_EQ(markers(OTHER_KEY).size(), 4u);
}

TEST_F(AttachmentPointMarkers, NothingIsDrawnOnceTheBaseReachedItsLimit) {
    // The template allows two of this module, so a count of 2 is the limit. Even the markers of
    // the other module are left out then, as the empty rendering system shows.
    base->map_connectedModules[module->id] = 2;
    const Answer answer = render(base->id, module->id, {3.4f, 21.0f, 4.4f});
    EXPECT_EQ(answer.count, 0);
    EXPECT_EQ(answer.nearestIdx, -1);
    EXPECT_EQ(answer.position[0], -9);
    EXPECT_EQ(buildingManager->managedRenderingSystem.mrcCount, 0);
    // An unknown template or building, or a building that is not modular, the same.
    BuildableObjectTemplate& plain = addTemplate(7299, "bot_plain");
    plain.typeCode = TypeCode::GENERIC;
    const uint64_t plainId = createNew(plain)->id;
    log.lines.clear();
    // A known base with an unknown template, an unknown building, and a building that is not
    // modular. Just the unknown template is logged; the other two are refused silently.
    for (const auto& [entityId, moduleId] :
         std::vector<std::pair<uint64_t, uint64_t>>{{base->id, 999}, {12345, module->id}, {plainId, module->id}}) {
        const Answer refused = render(entityId, moduleId, {});
        EXPECT_EQ(refused.count, 0);
        EXPECT_EQ(refused.nearestIdx, -1);
    }
    EXPECT_EQ(log.messages(), (std::vector<std::string>{
                                  "buildingManager_renderModularBuildingAttachmentPoints: unknown template id 999"}));
    EXPECT_EQ(buildingManager->managedRenderingSystem.mrcCount, 0);
}

TEST_F(AttachmentPointMarkers, AttachedModulesAreWalkedAndTheirFreeNodesDrawn) {
    BuildableEntity* attached = createNew(*carrier, {6, 20, 4});
    // The link is made by hand in both directions: baseEntity leads from the module to its base,
    // and the node slot leads from the base to the module. The slot also marks the base's first
    // node as taken.
    auto* carried = static_cast<ModularEntityModule*>(attached);
    carried->baseEntity = base;
    base->modularEntityData.vec_connectionNodes[0] = attached;
    log.lines.clear();

    // Asked through the module, the whole tree from its base is drawn.
    const Answer answer = render(attached->id, module->id, {7.5f, 21.0f, 4.5f});
    EXPECT_EQ(answer.count, 2);
    // The index counts within the building that owns the node. The carrier stands at x 6, so its
    // node 0 puts the module at x 7, and the answer is 0 although that marker is drawn second.
    EXPECT_EQ(answer.nearestIdx, 0);
    EXPECT_EQ((Int3{answer.position[0], answer.position[1], answer.position[2]}), (Int3{7, 20, 4}));
    EXPECT_EQ(markers(FITTING_KEY), (std::vector<Marker>{{{3.5f, 20.0f, 4.5f}, {1.0f, 2.0f, 1.0f}},
                                                          {{7.5f, 20.0f, 4.5f}, {1.0f, 2.0f, 1.0f}}}));
    EXPECT_TRUE(log.lines.empty());
}

TEST_F(AttachmentPointMarkers, MissingArgumentsAreLoggedAndNothingIsWritten) {
    Answer answer;
    buildingManager_renderModularBuildingAttachmentPoints(base->id, module->id, nullptr, &answer.count,
                                                          &answer.nearestIdx, answer.position, &answer.orientation);
    const float aim[3] = {};
    buildingManager_renderModularBuildingAttachmentPoints(base->id, module->id, aim, &answer.count, nullptr,
                                                          answer.position, &answer.orientation);
    // The count is not even set to 0: the pointers are checked before the first output is written,
    // whichever of them is null.
    EXPECT_EQ(answer.count, -9);
    EXPECT_EQ(answer.nearestIdx, -9);
    EXPECT_EQ(log.messages(),
              (std::vector<std::string>{"buildingManager_renderModularBuildingAttachmentPoints: null argument pointer",
                                        "buildingManager_renderModularBuildingAttachmentPoints: null argument pointer"}));
    EXPECT_EQ(buildingManager->managedRenderingSystem.mrcCount, 0);
}

}  // namespace
