// Assembly-line object templates with their parts, colour variants and stage trees, and
// the producer actions with their requirements.
#include "exports/TemplateExports.h"
#include "templates/TemplateTestSupport.h"

namespace {

using namespace templatetest;

// Every test starts with one item, one element and one object template built on that item, then
// adds its own parts, stages or actions to the template through the exports.
class AssemblyLineTemplateTest : public RegistryTest {
protected:
    // The item must be registered before the object template: registration looks the item up by
    // its id at once, and an unknown id is logged and leaves the link null.
    void SetUp() override {
        RegistryTest::SetUp();
        registerItem(ITEM, "frame", 0);
        registerElement(PAINT, "paint");
        templateManager_registerAssemblyLineObjectTemplate(ALOT, "_base_drone", 0, "Drone", ITEM);
        // Drops what the setup logged, so that a test can expect an empty log or an exact number
        // of lines from its own calls.
        log.lines.clear();
    }
    AssemblyLineObjectTemplate& alot() { return *templateManager_getAssemblyLineObjectTemplate(ALOT); }

    // The tests also pass 96 to 99 as ids that resolve to nothing, so an id added here must stay
    // clear of those.
    static constexpr uint64_t ITEM = 11;
    static constexpr uint64_t PAINT = 12;
    static constexpr uint64_t ALOT = 13;
};

TEST_F(AssemblyLineTemplateTest, PartsAndColourVariantsAnswerTheirIndexAndTheHighestColour) {
    EXPECT_EQ(alot().itemTemplate, templateManager_getItemTemplate(ITEM));
    EXPECT_EQ(alot().alotDataIdx, -1);
    // The answer is the position in vec_parts, which the variant calls take as their part index;
    // the part ids 100 and 101 have no bearing on it.
    EXPECT_EQ(templateManager_addAssemblyLineObjectPart(ALOT, 100, 1, 7), 0u);
    EXPECT_EQ(templateManager_addAssemblyLineObjectPart(ALOT, 101, 0, 8), 1u);
    EXPECT_EQ(templateManager_addAssemblyLineObjectPartColorVariant(ALOT, 1, 200, 12, PAINT, 9), 12);
    // Colour 4 is below the 12 added before, so the answer stays 12: it is the highest colour so
    // far across the parts, not the one just added. Paint id 0 means no paint and leaves
    // paintElement null without a log line.
    EXPECT_EQ(templateManager_addAssemblyLineObjectPartColorVariant(ALOT, 0, 201, 4, 0, 10), 12);
    EXPECT_EQ(registry().maxColorVariantIdx, 12);
    EXPECT_TRUE(log.lines.empty());

    const AssemblyLineObjectPart& part = alot().vec_parts[1];
    EXPECT_EQ(part.partId, 101u);
    EXPECT_FALSE(part.partFlag);
    EXPECT_EQ(part.partParam, 8u);
    ASSERT_EQ(part.vec_colorVariants.size(), 1u);
    EXPECT_EQ(part.vec_colorVariants[0].variantId, 200u);
    EXPECT_EQ(part.vec_colorVariants[0].colorIndex, 12);
    EXPECT_EQ(part.vec_colorVariants[0].paintElement, templateManager_getElementTemplate(PAINT));
    EXPECT_EQ(part.vec_colorVariants[0].paintParam, 9u);
    EXPECT_EQ(alot().vec_parts[0].vec_colorVariants[0].paintElement, nullptr);

    // An unknown paint is logged and the variant kept; a part index beyond the parts is refused.
    EXPECT_EQ(templateManager_addAssemblyLineObjectPartColorVariant(ALOT, 0, 202, 20, 99, 0), 20);
    EXPECT_EQ(log.count("ComponentColorVariant: invalid paint element template", 2), 1u);
    // Index 2 is one past the last of the two parts. The refused colour 30 must not raise the
    // maximum, so the answer is still 20.
    EXPECT_EQ(templateManager_addAssemblyLineObjectPartColorVariant(ALOT, 2, 203, 30, 0, 0), 20);
    EXPECT_EQ(log.count("templateManager_addAssemblyLineObjectPartColorVariant: part index 2 of _base_drone names "
                        "none of its 2 entries",
                        2),
              1u);
    // Colours 4 and 20 are the two entries; the refused call added nothing.
    EXPECT_EQ(alot().vec_parts[0].vec_colorVariants.size(), 2u);
}

// A top-level action names its stage by the number given when the stage was added, while a nested
// one names its parent node, searched for through the stages in order.
TEST_F(AssemblyLineTemplateTest, ActionsGoToTheFirstMatchingStageAndNodeDepthFirst) {
    templateManager_addAssemblyLineObjectAssemblyStage(ALOT, 1);
    // Repeats number 1 on purpose: action 10 has to land in the first stage with that number,
    // which leaves stages[1] empty.
    templateManager_addAssemblyLineObjectAssemblyStage(ALOT, 1);
    templateManager_addAssemblyLineObjectAssemblyStage(ALOT, 2);
    templateManager_addAssemblyLineObjectAssemblyStageAction(ALOT, 1, 10, 1000);
    templateManager_addAssemblyLineObjectAssemblyStageAction(ALOT, 2, 20, 2000);
    // No stage has number 9. The call adds no stage and logs nothing, whereas a nested action
    // without a parent is logged.
    templateManager_addAssemblyLineObjectAssemblyStageAction(ALOT, 9, 90, 9000);
    templateManager_addAssemblyLineObjectAssemblyStageAction_nested(ALOT, 10, 11, 1100);
    templateManager_addAssemblyLineObjectAssemblyStageAction_nested(ALOT, 11, 12, 1200);
    // The grandchild 12 is found before the later top-level node 20.
    templateManager_addAssemblyLineObjectAssemblyStageAction_nested(ALOT, 12, 13, 1300);
    templateManager_addAssemblyLineObjectAssemblyStageAction_nested(ALOT, 20, 21, 2100);
    EXPECT_TRUE(log.lines.empty());

    const auto& stages = alot().vec_assemblyStages;
    ASSERT_EQ(stages.size(), 3u);
    ASSERT_EQ(stages[0].vec_actionNodes.size(), 1u);
    EXPECT_TRUE(stages[1].vec_actionNodes.empty());
    const AssemblyLineActionNode& top = stages[0].vec_actionNodes[0];
    EXPECT_EQ(top.actionTemplateId, 1000u);
    ASSERT_EQ(top.vec_children.size(), 1u);
    ASSERT_EQ(top.vec_children[0].vec_children.size(), 1u);
    const AssemblyLineActionNode& grandchild = top.vec_children[0].vec_children[0];
    EXPECT_EQ(grandchild.nodeId, 12u);
    ASSERT_EQ(grandchild.vec_children.size(), 1u);
    EXPECT_EQ(grandchild.vec_children[0].actionTemplateId, 1300u);
    // The stage numbered 2 is at index 2 because number 1 was added twice before it.
    EXPECT_EQ(stages[2].vec_actionNodes[0].vec_children[0].nodeId, 21u);

    // No node 77 exists in the stages, so there is no parent to take 78 and the call is logged.
    templateManager_addAssemblyLineObjectAssemblyStageAction_nested(ALOT, 77, 78, 7800);
    EXPECT_EQ(log.count("templateManager_addAssemblyLineObjectAssemblyStageAction_nested: could not find nested "
                        "action for _base_drone!",
                        2),
              1u);
}

TEST_F(AssemblyLineTemplateTest, ActionsNestSixtyFourLevelsDeepAndNoDeeper) {
    templateManager_addAssemblyLineObjectAssemblyStage(ALOT, 1);
    // Node n sits at level n: the stage's action is level 1.
    templateManager_addAssemblyLineObjectAssemblyStageAction(ALOT, 1, 1, 1000);
    // Each pass hangs a node below the previous one, so 63 passes bring node 64 to level 64, the
    // deepest one allowed, without a log line.
    for (uint64_t node = 2; node <= 64; ++node) {
        templateManager_addAssemblyLineObjectAssemblyStageAction_nested(ALOT, node - 1, node, 1000 + node);
    }
    EXPECT_TRUE(log.lines.empty());
    // The parent is at level 64, so its child would be at 65 and is refused.
    templateManager_addAssemblyLineObjectAssemblyStageAction_nested(ALOT, 64, 65, 1065);
    EXPECT_EQ(log.count("templateManager_addAssemblyLineObjectAssemblyStageAction_nested: action 65 of _base_drone "
                        "would nest 65 levels deep, at most 64",
                        2),
              1u);
    EXPECT_EQ(log.lines.size(), 1u);
    int32_t level = 0;
    // The search reports the level through its optional second argument, counting a stage's own
    // action as 1. Starting from 0 shows that the 64 came from the search.
    const AssemblyLineActionNode* deepest = alot().findActionNode(64, &level);
    ASSERT_NE(deepest, nullptr);
    EXPECT_EQ(level, 64);
    EXPECT_TRUE(deepest->vec_children.empty());
    EXPECT_EQ(alot().findActionNode(65), nullptr);
    // A shallower parent still takes children.
    templateManager_addAssemblyLineObjectAssemblyStageAction_nested(ALOT, 63, 66, 1066);
    // The one line is still the refusal of node 65: node 66 hangs below 63 and so reaches level
    // 64, which is allowed.
    EXPECT_EQ(log.lines.size(), 1u);
    EXPECT_NE(alot().findActionNode(66), nullptr);
}

// Nodes hold only an action id until post-processing resolves it to a template. Of the chain 1000,
// 1100, 1300 the middle id is never registered, which shows that a failed link does not stop the
// walk from reaching the node below it.
TEST_F(AssemblyLineTemplateTest, PostProcessingLinksEveryNodeOfTheTrees) {
    templateManager_registerAssemblyLineProducerActionTemplate(1000, "weld", 0, "n", ALOT, 5, 2);
    templateManager_registerAssemblyLineProducerActionTemplate(1300, "paint", 0, "n", ALOT, 6, -1);
    templateManager_addAssemblyLineObjectAssemblyStage(ALOT, 1);
    templateManager_addAssemblyLineObjectAssemblyStageAction(ALOT, 1, 10, 1000);
    templateManager_addAssemblyLineObjectAssemblyStageAction_nested(ALOT, 10, 11, 1100);
    templateManager_addAssemblyLineObjectAssemblyStageAction_nested(ALOT, 11, 12, 1300);
    // Leaves only the lines of the post-processing to be counted.
    log.lines.clear();
    templateManager_postProcess();
    EXPECT_EQ(log.count("AssemblyLineObjectTemplate.postProcess: could not link action for _base_drone!", 2), 1u);
    EXPECT_EQ(log.lines.size(), 1u);
    const AssemblyLineActionNode& top = alot().vec_assemblyStages[0].vec_actionNodes[0];
    EXPECT_EQ(top.actionTemplate, templateManager_getAssemblyLineProducerActionTemplate(1000));
    // The unresolved node stays in the tree with a null action, so code that reads actionTemplate
    // has to expect null.
    EXPECT_EQ(top.vec_children[0].actionTemplate, nullptr);
    EXPECT_EQ(top.vec_children[0].vec_children[0].actionTemplate,
              templateManager_getAssemblyLineProducerActionTemplate(1300));
}

TEST_F(AssemblyLineTemplateTest, ProducerActionsTakeEightRequirementsOfEachKind) {
    templateManager_registerAssemblyLineProducerActionTemplate(1000, "weld", 0, "n", ALOT, 5, 2);
    const AssemblyLineProducerActionTemplate* action = templateManager_getAssemblyLineProducerActionTemplate(1000);
    EXPECT_EQ(action->parentAlot, &alot());
    EXPECT_EQ(action->actionParam, 5u);
    EXPECT_EQ(action->actionValue, 2);
    // The same item and element are passed each time, yet every call adds its own entry rather
    // than merging: counts run from 1 to 8 and amounts from 100 to 107.
    for (int i = 0; i < 8; ++i) {
        templateManager_addAssemblyLineProducerActionItemRequirement(1000, ITEM, i + 1);
        templateManager_addAssemblyLineProducerActionElementRequirement(1000, PAINT, 100 + i);
    }
    EXPECT_TRUE(log.lines.empty());
    templateManager_addAssemblyLineProducerActionItemRequirement(1000, ITEM, 9);
    templateManager_addAssemblyLineProducerActionElementRequirement(1000, PAINT, 109);
    EXPECT_EQ(log.count("templateManager_addAssemblyLineProducerActionItemRequirement: item count too high", 2), 1u);
    EXPECT_EQ(log.count("templateManager_addAssemblyLineProducerActionItemRequirement: element count too high", 2),
              1u);
    ASSERT_EQ(action->vec_itemRequirements.size(), 8u);
    // The last entry still holds the eighth call's values, 8 here and 107 for the element, so the
    // refused ninth calls with 9 and 109 replaced nothing.
    EXPECT_EQ(action->vec_itemRequirements[7].count, 8);
    ASSERT_EQ(action->vec_elementRequirements.size(), 8u);
    EXPECT_EQ(action->vec_elementRequirements[7].amount, 107u);
}

TEST_F(AssemblyLineTemplateTest, UnknownLinksAtRegistrationAreLoggedAndLeftOut) {
    // An unknown item does not stop the registration: the template can be looked up afterwards,
    // with a null itemTemplate. The producer action with the unknown parent 98 behaves the same
    // way.
    templateManager_registerAssemblyLineObjectTemplate(14, "orphan", 0, "n", 99);
    EXPECT_EQ(log.count("templateManager_registerAssemblyLineObjectTemplate: invalid item template id: 99", 2), 1u);
    EXPECT_EQ(templateManager_getAssemblyLineObjectTemplate(14)->itemTemplate, nullptr);
    templateManager_registerAssemblyLineProducerActionTemplate(1000, "weld", 0, "n", 98, 0, 0);
    EXPECT_EQ(log.count("templateManager_registerAssemblyLineProducerActionTemplate: could not get parent alot!", 2),
              1u);
    EXPECT_EQ(templateManager_getAssemblyLineProducerActionTemplate(1000)->parentAlot, nullptr);
    log.lines.clear();
    templateManager_addAssemblyLineProducerActionItemRequirement(1000, 97, 1);
    templateManager_addAssemblyLineProducerActionElementRequirement(1000, 96, 1);
    // Here the item is known and the action 1001 is not, so the message names the action's id.
    templateManager_addAssemblyLineProducerActionItemRequirement(1001, ITEM, 1);
    const std::vector<std::string> expected = {
        "templateManager_addAssemblyLineProducerActionItemRequirement: invalid item template id: 97",
        "templateManager_addAssemblyLineProducerActionElementRequirement: invalid element template id: 96",
        "templateManager_addAssemblyLineProducerActionItemRequirement: unknown template id 1001",
    };
    // Comparing the whole list pins the order and the number of the messages, so an extra line
    // would fail the test too.
    EXPECT_EQ(log.messages(), expected);
    const AssemblyLineProducerActionTemplate* action = templateManager_getAssemblyLineProducerActionTemplate(1000);
    // A requirement whose item or element is unknown is left out altogether, unlike a colour
    // variant with an unknown paint, which is kept with its colour.
    EXPECT_TRUE(action->vec_itemRequirements.empty());
    EXPECT_TRUE(action->vec_elementRequirements.empty());
}

}  // namespace
