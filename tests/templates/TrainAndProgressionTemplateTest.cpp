// Train tracks and vehicles, spline data containers, sky-platform upgrades and research:
// registration, the sampled track paths, the turned spline orientations, the checks
// post-processing makes, and the refusals.
#include <cmath>
#include "exports/TemplateExports.h"
#include "templates/TemplateTestSupport.h"

namespace {

using namespace templatetest;
using TrainAndProgressionTemplateTest = RegistryTest;

TEST_F(TrainAndProgressionTemplateTest, TrackVariantsSampleTheirPathAndTakeConnectionsAndBoxes) {
    templateManager_registerTrainTrackTemplate(1, "track", 2, "Track", "third", 3, 4);
    // Variants are appended and later addressed by position, so both must exist before data or
    // boxes can name variant 0 or 1.
    templateManager_addTrainTrackTemplateOrientationVariant(1);
    templateManager_addTrainTrackTemplateOrientationVariant(1);
    const int32_t a[3] = {1, 2, 3};
    const int32_t b[3] = {4, 5, 6};
    const int32_t box[6] = {0, 0, 0, 4, 1, 4};
    // Addresses variant 1, connection 1, and hands the match value 9 back to the caller.
    EXPECT_EQ(templateManager_addTrainTrackTemplateOrientationVariantData(1, 1, 1, a, b, 9), 9u);
    templateManager_addTrainTrackTemplateOrientationAABB(1, 0, box);
    EXPECT_TRUE(log.lines.empty());

    const TrainTrackTemplate* track = registry().umap_trainTrackTemplates.find(1);
    ASSERT_NE(track, nullptr);
    EXPECT_EQ(track->thirdName, "third");
    EXPECT_EQ(track->slotCount, 3u);
    EXPECT_EQ(track->trackParam2, 4u);
    ASSERT_EQ(track->vec_orientationVariants.size(), 2u);
    const TrackOrientationVariant& first = track->vec_orientationVariants[0];
    const TrackOrientationVariant& second = track->vec_orientationVariants[1];
    // One sample every 0.0001 along a path of length 4 gives 40000 points. The first lies at 0 and
    // the last at 39999 * 0.0001 = 3.9999, so the end point 4 itself is not sampled.
    ASSERT_EQ(first.vec_pathPoints.size(), 40000u);
    EXPECT_EQ(first.vec_pathPoints.front(), (Float3{2.0f, 0.5f, 0.0f}));
    // Exact equality holds only if each position is computed as index times step. Adding up the
    // step 39999 times would gather rounding error and miss this value.
    EXPECT_EQ(first.vec_pathPoints.back(), (Float3{2.0f, 0.5f, 39999.0f * 0.0001f}));
    // Ties the product above to a plain decimal, within float tolerance.
    EXPECT_NEAR(first.vec_pathPoints.back().z, 3.9999f, 1e-6f);
    // The second variant is the first with its axes exchanged: it runs along x at z = 2, where the
    // first runs along z at x = 2.
    EXPECT_EQ(second.vec_pathPoints.front(), (Float3{0.0f, 0.5f, 2.0f}));
    EXPECT_EQ(second.vec_pathPoints.back(), (Float3{39999.0f * 0.0001f, 0.5f, 2.0f}));
    EXPECT_EQ(second.connections[1].pointA, (Int3{1, 2, 3}));
    EXPECT_EQ(second.connections[1].pointB, (Int3{4, 5, 6}));
    EXPECT_EQ(second.connections[1].matchValue, 9u);
    // Connection 0 was never given data, so its 0 shows that the connection index was honoured.
    EXPECT_EQ(second.connections[0].matchValue, 0u);
    ASSERT_EQ(first.vec_aabbs.size(), 1u);
    // The last three of the six box numbers become the size.
    EXPECT_EQ(first.vec_aabbs[0].size, (Int3{4, 1, 4}));
}

TEST_F(TrainAndProgressionTemplateTest, VehiclesWithoutAnOddSlotLengthAreLoggedAndRegistered) {
    struct Case {
        int64_t slotLength;
        bool logged;
    };
    // The value -3 is odd but still has to be logged. In C++ -3 % 2 is -1, so a test for a
    // non-zero remainder alone would let it through; 0 is refused as even.
    for (Case c : {Case{5, false}, Case{1, false}, Case{4, true}, Case{0, true}, Case{-3, true}}) {
        log.lines.clear();
        // The id stays 7 in every round, so each registration has to replace the previous one. If
        // a logged vehicle were dropped instead, the getter would return the slot length of an
        // earlier case and the comparison below would fail.
        templateManager_registerTrainVehicleTemplate(7, "wagon", 0, "Wagon", "", 1, c.slotLength, 2, 3, 4);
        EXPECT_EQ(log.count("train vehicles need odd slot length", 2), c.logged ? 1u : 0u) << c.slotLength;
        const TrainVehicleTemplate* vehicle = templateManager_getTrainVehicleTemplate(7);
        ASSERT_NE(vehicle, nullptr);
        EXPECT_EQ(vehicle->slotLength, c.slotLength);
        EXPECT_EQ(vehicle->bogieSlotLength, 2);
        EXPECT_EQ(vehicle->bogieEndOffset, 3);
        EXPECT_EQ(vehicle->vehicleParam4, 4u);
    }
}

TEST_F(TrainAndProgressionTemplateTest, SplinePointsAreTurnedByAQuarterYawAndCountedByPostProcessing) {
    templateManager_registerSplineDataContainerTemplate(3, "sdc", 0, "n", 3);
    const float point[3] = {1.0f, 2.0f, 3.0f};
    // The same point in fixed point, at 10000 per unit. The caller supplies both forms, and they
    // are stored in separate arrays.
    const int64_t point_fpm[3] = {10000, 20000, 30000};
    const float identity[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    // Variant 0 gets three points, as many as the last registration argument, and draws no
    // complaint below. Variants 1 to 3 stay empty.
    for (int i = 0; i < 3; ++i) {
        templateManager_addSplineDataContainerPoint(3, 0, point, point_fpm, identity);
    }
    const SplineDataContainerTemplate* sdc = templateManager_getSplineDataContainerTemplate(3);
    // The orientation passed in is the identity, so after the turn the stored value must be the
    // quarter yaw itself.
    const Quaternion quarterYaw = eulerDegreesToQuaternion(0.0f, 90.0f, 0.0f);
    const SplineOrientationVariant& variant = sdc->orientationVariants[0];
    ASSERT_EQ(variant.vec_orientations.size(), 3u);
    EXPECT_EQ(variant.vec_orientations[0].y, quarterYaw.y);
    EXPECT_EQ(variant.vec_orientations[0].w, quarterYaw.w);
    // Checks the angle without relying on the conversion helper: a 90 degree yaw has a half angle
    // of 45 degrees, and its sine is the square root of 0.5, about 0.7071.
    EXPECT_NEAR(variant.vec_orientations[0].y, std::sqrt(0.5f), 1e-6f);
    // Only the orientation is turned; the points come back as they were given.
    EXPECT_EQ(variant.vec_points[2], (Float3{1.0f, 2.0f, 3.0f}));
    EXPECT_EQ(variant.vec_points_fpm[2], (std::array<fpm, 3>{10000, 20000, 30000}));

    templateManager_addSplineDataContainerPoint(3, 4, point, point_fpm, identity);
    EXPECT_EQ(log.count("templateManager_addSplineDataContainerPoint: orientation variant 4 of sdc is outside 0 to 3",
                        2),
              1u);
    log.lines.clear();
    templateManager_postProcess();
    // Three empty variants with three arrays each give nine lines, grouped by variant and, within
    // one, in the order points, fixed-point points, orientations. The line for array k of variant
    // v is (v - 1) * 3 + k, so the orientations of variant 3 are at 2 * 3 + 2 = 8.
    ASSERT_EQ(log.lines.size(), 9u);
    EXPECT_EQ(log.lines[0].message, "SplineDataContainer::postProcess: invalid vec_points size for sdc, ov: 1");
    EXPECT_EQ(log.lines[1].message, "SplineDataContainer::postProcess: invalid vec_points_fpm size for sdc, ov: 1");
    EXPECT_EQ(log.lines[2].message, "SplineDataContainer::postProcess: invalid vec_orientations size for sdc, ov: 1");
    EXPECT_EQ(log.lines[8].message, "SplineDataContainer::postProcess: invalid vec_orientations size for sdc, ov: 3");
}

TEST_F(TrainAndProgressionTemplateTest, SkyPlatformUpgradesResolveTheirRequirementsWhenPostProcessed) {
    // Costs look up their item when they are added, so the item has to be registered first.
    // Requirements are resolved only by post-processing.
    registerItem(5, "plate", 0);
    templateManager_registerSkyPlatformUpgradeTemplate(1, "up1", 0, "n", 11, 1, 12, 13, 14, 15);
    templateManager_registerSkyPlatformUpgradeTemplate(2, "up2", 0, "n", 0, 0, 0, 0, 0, 0);
    templateManager_registerResearchTemplate(3, "res", 0, "n", 0, 0, 0, 0);
    templateManager_addSkyPlatformUpgradeTemplateRequirement(2, 1);
    // Neither upgrade 99 nor research 98 is ever registered. Their entries stay in the lists with
    // a null template, so code that walks the requirements must expect null.
    templateManager_addSkyPlatformUpgradeTemplateRequirement(2, 99);
    templateManager_addSkyPlatformResearchTemplateRequirement(2, 3);
    templateManager_addSkyPlatformResearchTemplateRequirement(2, 98);
    templateManager_addSkyPlatformUpgradeTemplateCost(2, 5, 20);
    // An unknown item is refused at once and leaves no cost entry, which is why one cost remains
    // below.
    templateManager_addSkyPlatformUpgradeTemplateCost(2, 97, 20);
    EXPECT_EQ(log.count("templateManager_addSkyPlatformUpgradeTemplateCost: invalid item template", 2), 1u);
    log.lines.clear();
    templateManager_postProcess();
    // The second run shows that unresolved requirements are reported again each time, and that the
    // entries are neither dropped nor duplicated.
    templateManager_postProcess();

    const SkyPlatformUpgradeTemplate* first = templateManager_getSkyPlatformUpgradeTemplate(1);
    EXPECT_EQ(first->upgradeValue1, 11);
    EXPECT_TRUE(first->upgradeFlag);
    EXPECT_EQ(first->upgradeParam, 12u);
    EXPECT_EQ((std::array<int32_t, 3>{first->upgradeValue2, first->upgradeValue3, first->upgradeValue4}),
              (std::array<int32_t, 3>{13, 14, 15}));
    const SkyPlatformUpgradeTemplate* second = templateManager_getSkyPlatformUpgradeTemplate(2);
    ASSERT_EQ(second->vec_requirements.size(), 2u);
    EXPECT_EQ(second->vec_requirements[0].upgradeTemplate, first);
    EXPECT_EQ(second->vec_requirements[1].upgradeTemplate, nullptr);
    EXPECT_EQ(second->vec_researchRequirements[0].researchTemplate, templateManager_getResearchTemplate(3));
    EXPECT_EQ(second->vec_researchRequirements[1].researchTemplate, nullptr);
    ASSERT_EQ(second->vec_costs.size(), 1u);
    EXPECT_EQ(second->vec_costs[0].itemTemplate, templateManager_getItemTemplate(5));
    // Once per run.
    EXPECT_EQ(log.count("SkyPlatformUpgradeTemplate::postProcess: invalid requirement", 2), 2u);
    EXPECT_EQ(log.count("SkyPlatformUpgradeTemplate::postProcess: invalid research requirement", 2), 2u);
    // Two unresolved requirements over two runs make four lines, so the requirements that resolve
    // are silent.
    EXPECT_EQ(log.lines.size(), 4u);
}

TEST_F(TrainAndProgressionTemplateTest, ResearchKeepsTheMiningHardnessOnlyWithItsFlag) {
    registerItem(5, "pack", 0);
    // Both templates are given hardness 4. With flags 0x80 | 0x8 = 0x88 it is kept, while the
    // template with flags 0 must end up with hardness 0.
    templateManager_registerResearchTemplate(1, "deep", 0, "n", 0x80 | 0x8, 4, 45, 77);
    templateManager_registerResearchTemplate(2, "plain", 0, "n", 0, 4, 45, 77);
    templateManager_researchTemplate_addResearchRequirement(1, 5, 10);
    // Item 96 does not exist, so this adds a message but no requirement.
    templateManager_researchTemplate_addResearchRequirement(1, 96, 10);
    EXPECT_EQ(log.count("ResearchRequirementData: INVALID ITEM TEMPLATE", 2), 1u);
    const ResearchTemplate* deep = templateManager_getResearchTemplate(1);
    EXPECT_EQ(deep->researchFlags, 0x88);
    EXPECT_EQ(deep->unlockedMiningHardness, 4);
    EXPECT_EQ(deep->researchValue2, 45);
    EXPECT_EQ(deep->linkedResearchId, 77u);
    ASSERT_EQ(deep->vec_requirements.size(), 1u);
    EXPECT_EQ(deep->vec_requirements[0].count, 10);
    EXPECT_EQ(templateManager_getResearchTemplate(2)->unlockedMiningHardness, 0);
}

TEST_F(TrainAndProgressionTemplateTest, BadTrackIndicesAndUnknownIdsChangeNothing) {
    templateManager_registerTrainTrackTemplate(1, "track", 0, "n", "", 0, 0);
    templateManager_addTrainTrackTemplateOrientationVariant(1);
    log.lines.clear();
    const int32_t a[3] = {1, 2, 3};
    const int32_t box[6] = {1, 2, 3, 4, 5, 6};
    // Taken before the refused calls and read after them, so the final checks look at the same
    // template those calls were aimed at.
    const TrainTrackTemplate* track = registry().umap_trainTrackTemplates.find(1);
    // With one variant the only valid index is 0, so index 1 tests the exact boundary, as does
    // connection index 2 where 0 and 1 exist. The refused data call still returns the match value
    // it was given, 5, so the return value does not tell a caller whether the data was stored.
    expectEachLogsItsError(log, {
        {[&] { EXPECT_EQ(templateManager_addTrainTrackTemplateOrientationVariantData(1, 1, 0, a, a, 5), 5u); },
         "templateManager_addTrainTrackTemplateOrientationVariantData: orientation variant 1 of track names none of "
         "its 1 entries"},
        {[&] { templateManager_addTrainTrackTemplateOrientationVariantData(1, 0, 2, a, a, 5); },
         "templateManager_addTrainTrackTemplateOrientationVariantData: connection index 2 of track is outside 0 to "
         "1"},
        {[&] { templateManager_addTrainTrackTemplateOrientationAABB(1, 3, box); },
         "templateManager_addTrainTrackTemplateOrientationAABB: orientation variant 3 of track names none of its 1 "
         "entries"},
        {[] { templateManager_addTrainTrackTemplateOrientationVariant(2); },
         "templateManager_addTrainTrackTemplateOrientationVariant: unknown template id 2"},
        {[] { templateManager_addSkyPlatformUpgradeTemplateCost(2, 1, 1); },
         "templateManager_addSkyPlatformUpgradeTemplateCost: unknown template id 2"},
        {[] { templateManager_researchTemplate_addResearchRequirement(2, 1, 1); },
         "templateManager_researchTemplate_addResearchRequirement: unknown template id 2"},
    });
    // Checked once after all the cases: no variant was added, no connection written and no box
    // stored.
    ASSERT_EQ(track->vec_orientationVariants.size(), 1u);
    EXPECT_EQ(track->vec_orientationVariants[0].connections[0].matchValue, 0u);
    EXPECT_TRUE(track->vec_orientationVariants[0].vec_aabbs.empty());
}

}  // namespace
