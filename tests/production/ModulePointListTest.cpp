// The module points a modular building holds in id order: the list itself, and a base's
// lists kept in step as modules join and leave.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "entities/ModulePointList.h"
#include "fluids/IOFluidBox.h"
#include "production/ResourceConverterEntity.h"
#include "tests/production/ModularProductionWorld.h"

namespace {

class PointOfId final : public ModuleConnectionPoint {
public:
    explicit PointOfId(uint64_t id) : id(id) {}
    uint64_t connectionPointId() const override { return id; }
    bool connectionPointIsInput() const override { return true; }
    uint64_t id;
};

std::vector<uint64_t> idsOf(const ModulePointList& list) {
    std::vector<uint64_t> ids;
    for (const auto& [id, point] : list) {
        EXPECT_EQ(point->connectionPointId(), id);
        ids.push_back(id);
    }
    return ids;
}

// A step: set the id's point (put) or erase the id; the ids the list holds after it.
struct Step {
    bool put;
    uint64_t id;
    std::vector<uint64_t> after;
};

TEST(ModulePointList, KeepsItsPointsInIdOrderInPlaceAndSpilled) {
    const std::vector<std::vector<Step>> cases = {
        // Into place and out again, either end first.
        {{true, 7, {7}}, {true, 3, {3, 7}}, {false, 3, {7}}, {false, 7, {}}},
        // Past the places: spilled, in order wherever the new id falls, and back in place.
        {{true, 5, {5}}, {true, 9, {5, 9}}, {true, 1, {1, 5, 9}}, {true, 7, {1, 5, 7, 9}},
         {false, 5, {1, 7, 9}}, {false, 9, {1, 7}}, {false, 1, {7}}},
        // An id set again keeps one entry; an id not held changes nothing.
        {{true, 4, {4}}, {true, 4, {4}}, {false, 8, {4}}, {true, 2, {2, 4}}, {true, 6, {2, 4, 6}},
         {true, 6, {2, 4, 6}}, {false, 3, {2, 4, 6}}},
    };
    std::vector<PointOfId> points;
    for (uint64_t id = 0; id < 10; ++id) {
        points.emplace_back(id);
    }
    for (size_t c = 0; c < cases.size(); ++c) {
        ModulePointList list;
        for (const Step& step : cases[c]) {
            if (step.put) {
                list.set(step.id, &points[step.id]);
            } else {
                list.erase(step.id);
            }
            EXPECT_EQ(idsOf(list), step.after) << "case " << c << (step.put ? " set " : " erase ") << step.id;
            EXPECT_EQ(list.size(), step.after.size());
            for (uint64_t id = 0; id < 10; ++id) {
                const bool held = std::find(step.after.begin(), step.after.end(), id) != step.after.end();
                EXPECT_EQ(list.find(id), held ? &points[id] : nullptr) << "case " << c << " id " << id;
            }
        }
        list.clear();
        EXPECT_TRUE(list.empty());
        EXPECT_EQ(list.begin(), list.end());
    }
}

class ModulePointsOfABase : public ModularProductionWorld {
protected:
    void SetUp() override {
        ModularProductionWorld::SetUp();
        input = &moduleTemplate(7651, "bot_mp_input", 1);
        output = &moduleTemplate(7652, "bot_mp_output", 2);
        converterTemplate = &baseTemplate(7650, "bot_mp_converter", 39);
        auto& data = converterTemplate->typeSpecificData.resourceConverterData;
        data.vec_elementInputs = {{water, 600000}};
        data.vec_elementOutputs = {{oil, 300000}};
    }

    // The base's input and output boxes, as its lists hold them, and as its modules do.
    static std::vector<const ModuleConnectionPoint*> listed(const ModulePointList& list) {
        std::vector<const ModuleConnectionPoint*> points;
        uint64_t last = 0;
        for (const auto& [id, point] : list) {
            EXPECT_LT(last, id);
            last = id;
            points.push_back(point);
        }
        return points;
    }
    static std::vector<const ModuleConnectionPoint*> boxesOf(const std::vector<ModularEntityModule*>& modules) {
        std::vector<const ModuleConnectionPoint*> boxes;
        for (ModularEntityModule* module : modules) {
            if (module != nullptr) {
                boxes.push_back(&boxOfModule(*module));
            }
        }
        std::sort(boxes.begin(), boxes.end(), [](const ModuleConnectionPoint* a, const ModuleConnectionPoint* b) {
            return a->connectionPointId() < b->connectionPointId();
        });
        return boxes;
    }

    BuildableObjectTemplate* input = nullptr;
    BuildableObjectTemplate* output = nullptr;
    BuildableObjectTemplate* converterTemplate = nullptr;
};

TEST_F(ModulePointsOfABase, TheListsFollowTheModulesThatJoinAndLeave) {
    auto& base = placeBase<ResourceConverterEntity>(*converterTemplate);
    // Inputs at nodes 5, 1, 3 and 6 (four: past the places), outputs at 0 and 2.
    std::vector<ModularEntityModule*> inputs;
    for (const int32_t node : {5, 1, 3, 6}) {
        inputs.push_back(&attach(base, *input, node));
        EXPECT_EQ(listed(base.map_pipeModuleInputs), boxesOf(inputs));
    }
    std::vector<ModularEntityModule*> outputs = {&attach(base, *output, 0), &attach(base, *output, 2)};
    EXPECT_EQ(listed(base.map_pipeModuleOutputs), boxesOf(outputs));
    EXPECT_TRUE(base.map_conveyorModuleInputs.empty());
    EXPECT_TRUE(base.map_conveyorModuleOutputs.empty());
    // Modules leave from the middle and the ends, down to none.
    for (const size_t gone : {2, 0, 3, 1}) {
        demolishAndDelete(inputs[gone]);
        inputs[gone] = nullptr;
        EXPECT_EQ(listed(base.map_pipeModuleInputs), boxesOf(inputs)) << "after input " << gone;
        EXPECT_EQ(listed(base.map_pipeModuleOutputs), boxesOf(outputs));
    }
    EXPECT_TRUE(base.map_pipeModuleInputs.empty());
    for (ModularEntityModule*& module : outputs) {
        demolishAndDelete(module);
        module = nullptr;
    }
    EXPECT_TRUE(base.map_pipeModuleOutputs.empty());
    demolishAndDelete(&base);
}

}  // namespace
