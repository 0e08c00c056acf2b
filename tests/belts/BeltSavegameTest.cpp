// The belts' savegame records: segments with their belts and queue, and conveyors with
// their pieces, saved half-way through merging and restored into a fresh game, continue
// with the same state, tick for tick.
#include <gtest/gtest.h>

#include "belts/ConveyorBalancerEntity.h"
#include "belts/ConveyorSegmentGraph.h"
#include "foundation/EntityRegistry.h"
#include "foundation/HashFold.h"
#include "support/LogCapture.h"
#include "tests/belts/BeltTestSupport.h"

namespace {

// Every segment (id order) with its belt and links, then every conveyor's state hash.
uint64_t beltDigest() {
    // Starts from 0 at each call, so a digest describes one moment only and the first index at
    // which two runs differ is the tick at which they parted.
    uint64_t hash = 0;
    for (const auto& [id, segment] : conveyorSegmentGraph->map_conveyorSegments) {
        const BeltLine& belt = segment->beltLine;
        // The linked segment goes in by id and not by address, since a restored game allocates its
        // segments elsewhere. Negative front gaps wrap to large unsigned values, which is well
        // defined and the same in both runs.
        for (const uint64_t value :
             {id, static_cast<uint64_t>(belt.widthInSlots), static_cast<uint64_t>(belt.emptySlotsInFront),
              static_cast<uint64_t>(segment->outputConnection.connectionType),
              segment->outputConnection.linkedSegment != nullptr ? segment->outputConnection.linkedSegment->id : 0,
              static_cast<uint64_t>(segment->isMarkedForMerge)}) {
            hash = hashFold(hash, value);
        }
        // Folds in list order, so two belts with the same items in a different order give
        // different hashes. The node's id stands for the item; its template is not part of the
        // digest.
        for (const ConveyorItemNode* node = belt.cll_itemNodes.head; node != nullptr; node = node->links.next) {
            hash = hashFold(hashFold(hash, node->id), static_cast<uint64_t>(node->emptySlotsAfterItem));
        }
    }
    for (const auto& [id, entity] : buildingManager->map_buildableEntities) {
        hash = hashFold(hash, entity->calculateHash_entitySpecific());
    }
    return hash;
}

}  // namespace

class BeltSavegameTest : public BeltWorld {};

// Runs the original for 300 ticks after saving, then restores the records into a new world and
// compares its digests for as many ticks. The tick number passed to the simulation keeps rising
// across both runs, so the match also requires that the belts do not depend on it.
TEST_F(BeltSavegameTest, ARoundTripGivesTheSameStateTickForTick) {
    std::vector<ConveyorEntity*> conveyors;
    for (int32_t x = 0; x < 8; ++x) {
        conveyors.push_back(place({x, 20, 10}, 0));
    }
    // This conveyor and the one behind it run towards +z and meet the fourth conveyor of the line
    // from its side, so the saved state contains a side-loading link besides the direct ones.
    ConveyorEntity* side = place({3, 20, 9}, 3);
    place({3, 20, 8}, 3);
    for (int tick = 0; tick < 3; ++tick) {
        runBeltTick();
    }
    for (int i = 0; i < 5; ++i) {
        // The segment is looked up anew each round, because a merge during the previous tick can
        // have put the conveyor's piece into another one.
        segmentOf(side)->beltLine.addItemAtBack(item);
        segmentOf(conveyors[0])->loader_tryAddItem(&conveyors[0]->beltLineTemplate, item);
        runBeltTick();
    }
    // Without a segment still waiting to merge, the saved queue would be empty and the test would
    // pass without covering it.
    ASSERT_FALSE(conveyorSegmentGraph->list_conveyorSegments_markedForMerge.empty());

    // All records, the queue and the counters are taken before the next tick, so together they
    // describe a single moment.
    std::vector<ConveyorSegmentData> segmentRecords;
    for (const auto& [id, segment] : conveyorSegmentGraph->map_conveyorSegments) {
        segmentRecords.push_back(segment->toSavegame());
    }
    std::vector<ConveyorEntityData> conveyorRecords;
    for (const auto& [id, entity] : buildingManager->map_buildableEntities) {
        conveyorRecords.emplace_back();
        static_cast<ConveyorEntity*>(entity)->fillSavegameRecord(conveyorRecords.back());
    }
    const std::vector<uint64_t> queue = conveyorSegmentGraph->conveyorSegmentMergeQueueIds();
    // The digests contain ids. Unless the restored game continues from the same counters, anything
    // created later would get other ids and the runs would differ for that reason alone.
    const std::vector<uint64_t> counters(std::begin(entityIdCounters), std::end(entityIdCounters));
    std::vector<uint64_t> before;
    for (int tick = 0; tick < 300; ++tick) {
        runBeltTick();
        before.push_back(beltDigest());
    }

    TearDown();
    SetUp();
    // Copied after SetUp(), so whatever setting up the new world did to the counters is
    // overwritten.
    std::copy(counters.begin(), counters.end(), std::begin(entityIdCounters));
    // Segments come first because the conveyors' pieces refer to them by id, and the merge queue
    // comes last because it is a list of segment ids. The 4 below is the type code that
    // conveyorTemplate() gives a conveyor.
    restoreConveyorSegments(segmentRecords);
    for (const ConveyorEntityData& record : conveyorRecords) {
        ASSERT_NE(EntityFactory::createEntityFromSavegame(record, 4), nullptr);
    }
    conveyorSegmentGraph->loadConveyorSegmentMergeQueue(queue);
    std::vector<uint64_t> after;
    for (int tick = 0; tick < 300; ++tick) {
        runBeltTick();
        after.push_back(beltDigest());
    }
    EXPECT_EQ(after, before);
}

// Takes valid records and adds one bad reference of each kind. The segment and the conveyor must
// still be created, without the parts that cannot be resolved, and each refusal leaves its own
// text in the log.
TEST_F(BeltSavegameTest, RecordsNamingWhatDoesNotExistAreRefusedWithTheirTexts) {
    ConveyorEntity* conveyor = place({0, 20, 10}, 0);
    ConveyorSegmentData record = segmentOf(conveyor)->toSavegame();
    ConveyorEntityData conveyorRecord;
    conveyor->fillSavegameRecord(conveyorRecord);
    TearDown();
    SetUp();
    // Only the template id is wrong here. With the front gap of 45 set below, the item would fill
    // the belt exactly, 45 + 45 + 0 = 90, so it is not refused for its layout. The id is the
    // decimal 648518346341351490 in the expected text.
    record.beltLineData.vec_items.push_back({0x0900000000000042, 999999, 0});
    record.beltLineData.emptySlotsInFront = 45;
    // Names the id after the segment's own, which no restored segment has. The link must fall back
    // to NONE instead of staying half set.
    record.outputConnectionData = {record.id + 1, 1};
    record.vec_relatedChunkIds.push_back(chunkIdOf(40, 40));
    restoreConveyorSegments({record});
    ConveyorSegment* segment = conveyorSegmentGraph->getConveyorSegmentById(record.id);
    ASSERT_NE(segment, nullptr);
    EXPECT_EQ(segment->beltLine.cll_itemNodes.nodeCount, 0);
    EXPECT_EQ(segment->outputConnection.connectionType, SegmentConnection::ConnectionType::NONE);
    // Changed only after the segments are restored, so the piece's missing chunk is reported
    // fourth, after the three texts about the segment.
    conveyorRecord.beltLineTemplateData.anchoredChunkId = chunkIdOf(40, 40);
    BuildableEntity* restored = EntityFactory::createEntityFromSavegame(conveyorRecord, 4);
    ASSERT_NE(restored, nullptr);
    // The piece without its chunk hashes it as 0.
    EXPECT_EQ(static_cast<ConveyorEntity*>(restored)->beltLineTemplate.anchoredChunk, nullptr);
    // Adds the fifth text. It runs after the conveyor is back, which is why it follows the piece's
    // message in the list.
    segment->refreshRelatedChunks();
    EXPECT_EQ(log.messages(),
              (std::vector<std::string>{
                  "ConveyorSegment::initFromSavegame: unknown item template 999999 of belt item "
                  "648518346341351490",
                  "ConveyorSegment::initFromSavegame: chunk missing",
                  fmt::format("restoreConveyorSegments: segment {} links to missing segment {}", record.id,
                              record.id + 1),
                  "BeltLineTemplate.initFromSavegame: missing chunk!",
                  "ConveyorSegment::refreshRelatedChunks: chunk missing"}));
}

// Conveyors feeding both inputs of a balancer whose outputs run on: saved with items on
// every belt and in the buffers, half-way through merging.
TEST_F(BeltSavegameTest, ABalancerRoundTripGivesTheSameStateTickForTick) {
    // The balancer covers x 3 to 4 and z 10 to 11. Two rows of three conveyors end at its input
    // side, and two rows of two start at x 5 behind its outputs.
    BuildableObjectTemplate* balancer = &balancerTemplate(8201, "bot_balancer", 10);
    for (int32_t z = 10; z < 12; ++z) {
        place({0, 20, z}, 0);
        place({1, 20, z}, 0);
        place({2, 20, z}, 0);
    }
    buildingManager->constructBuildable({3, 20, 10}, *balancer, 0, 0, Quaternion{}, 0, 0);
    for (int32_t z = 10; z < 12; ++z) {
        place({5, 20, z}, 0);
        place({6, 20, z}, 0);
    }
    // Both feeds are kept full; the outputs lose their front item every seventh tick, so
    // the balancer's buffers fill at times.
    const auto tickWithFeedAndDrain = [this](int tick) {
        for (int32_t z = 10; z < 12; ++z) {
            // The conveyors are found by position each time. The lambda is used again after the
            // world has been rebuilt, when pointers kept from the first one would name destroyed
            // entities.
            auto* feed = static_cast<ConveyorEntity*>(buildingManager->quadTree_buildings.findAtBlock(0, 20, z));
            feed->beltLineTemplate.relatedSegment->loader_tryAddItemAtEnd(&feed->beltLineTemplate, item);
            auto* end = static_cast<ConveyorEntity*>(buildingManager->quadTree_buildings.findAtBlock(6, 20, z));
            BeltLine& belt = end->beltLineTemplate.relatedSegment->beltLine;
            // A front gap of 0 means the front item has reached the end of a belt without output.
            // Anything still moving is left alone, so an item is only taken off where it would
            // stop.
            if (tick % 7 == 0 && belt.cll_itemNodes.nodeCount > 0 && belt.emptySlotsInFront == 0) {
                belt.removeItemByIdx(0);
            }
        }
        runBeltTick();
    };
    const auto heldItems = [] {
        const auto* entity =
            static_cast<const ConveyorBalancerEntity*>(buildingManager->quadTree_buildings.findAtBlock(3, 20, 10));
        return (entity->itemBuffer_left != nullptr ? 1 : 0) + (entity->itemBuffer_right != nullptr ? 1 : 0);
    };
    for (int tick = 0; tick < 100; ++tick) {
        tickWithFeedAndDrain(tick);
    }
    // Something placed beside it cuts the belts again; they are saved half-way through
    // merging.
    AABB site;
    // The block directly beside the balancer's z 11 row. Nothing is built there; only the cutting
    // step that precedes construction is run, and the single tick after it leaves part of the
    // pieces unmerged.
    site.set(4, 20, 12, 1, 1, 1);
    conveyorSegmentGraph->separateNearbyConveyorBeltLines(site);
    runBeltTick();
    ASSERT_FALSE(conveyorSegmentGraph->list_conveyorSegments_markedForMerge.empty());
    // Bytes unlike their defaults, which the following ticks read or hash.
    auto* entity = static_cast<ConveyorBalancerEntity*>(buildingManager->quadTree_buildings.findAtBlock(3, 20, 10));
    entity->balancedInputPriority_nextSide = 1;
    entity->balancedOutputPriority_nextSide = 1;
    entity->interactableObject_input_nextNotBalanced = 1;
    entity->interactableObject_output_nextNotBalanced = 1;

    std::vector<ConveyorSegmentData> segmentRecords;
    for (const auto& [id, segment] : conveyorSegmentGraph->map_conveyorSegments) {
        segmentRecords.push_back(segment->toSavegame());
    }
    std::vector<ConveyorEntityData> conveyorRecords;
    std::vector<ConveyorBalancerEntityData> balancerRecords;
    for (const auto& [id, building] : buildingManager->map_buildableEntities) {
        // The two kinds of building have different record types, so the tag within the id decides
        // the cast. Everything else in this world is a conveyor.
        if (entityIdTag(id) == EntityIdTag::CONVEYOR_BALANCER) {
            static_cast<ConveyorBalancerEntity*>(building)->fillSavegameRecord(balancerRecords.emplace_back());
        } else {
            static_cast<ConveyorEntity*>(building)->fillSavegameRecord(conveyorRecords.emplace_back());
        }
    }
    const std::vector<uint64_t> queue = conveyorSegmentGraph->conveyorSegmentMergeQueueIds();
    const std::vector<uint64_t> counters(std::begin(entityIdCounters), std::end(entityIdCounters));
    std::vector<uint64_t> before;
    int32_t held = 0;
    for (int tick = 0; tick < 300; ++tick) {
        tickWithFeedAndDrain(tick);
        before.push_back(beltDigest());
        held += heldItems();
    }
    // Guards the comparison: if the buffers had stayed empty throughout, equal digests would say
    // nothing about saving held items.
    EXPECT_GT(held, 0);

    TearDown();
    SetUp();
    // SetUp() registers only the item and the conveyor template, so the balancer's must be added
    // again under the same id before a record refers to it.
    balancerTemplate(8201, "bot_balancer", 10);
    std::copy(counters.begin(), counters.end(), std::begin(entityIdCounters));
    restoreConveyorSegments(segmentRecords);
    for (const ConveyorEntityData& record : conveyorRecords) {
        ASSERT_NE(EntityFactory::createEntityFromSavegame(record, 4), nullptr);
    }
    for (const ConveyorBalancerEntityData& record : balancerRecords) {
        // 21 is the type code balancerTemplate() sets, as 4 is the conveyors'. Both loops run
        // before the merge queue is loaded.
        ASSERT_NE(EntityFactory::createEntityFromSavegame(record, 21), nullptr);
    }
    conveyorSegmentGraph->loadConveyorSegmentMergeQueue(queue);
    std::vector<uint64_t> after;
    for (int tick = 0; tick < 300; ++tick) {
        tickWithFeedAndDrain(tick);
        after.push_back(beltDigest());
    }
    EXPECT_EQ(after, before);
    EXPECT_EQ(log.messages(), std::vector<std::string>{});
}

// No segment is restored here, so all four sides name segments that do not exist, and the held
// item's template is unknown as well. The balancer must still come back usable.
TEST_F(BeltSavegameTest, ABalancerRecordNamingWhatDoesNotExistKeepsItsSidesWorking) {
    BuildableObjectTemplate& balancer = balancerTemplate(8201, "bot_balancer", 10);
    auto* entity = static_cast<ConveyorBalancerEntity*>(
        EntityFactory::createNewEntity({3, 20, 10}, 0, Quaternion{}, {2, 1, 2}, &balancer, 0, 0, 0));
    entity->itemBuffer_left = item;
    ConveyorBalancerEntityData record;
    entity->fillSavegameRecord(record);
    TearDown();
    SetUp();
    balancerTemplate(8201, "bot_balancer", 10);
    // The left buffer held a real item when the record was filled; replacing its id leaves the
    // rest of the record as saved.
    record.itemBufferId_left = 999999;
    auto* restored = static_cast<ConveyorBalancerEntity*>(EntityFactory::createEntityFromSavegame(record, 21));
    ASSERT_NE(restored, nullptr);
    EXPECT_EQ(restored->itemBuffer_left, nullptr);
    // Each side works in a new segment of its own; the inputs end at the balancer.
    for (BeltLineTemplate* side : restored->sides()) {
        ASSERT_NE(side->relatedSegment, nullptr);
        // Being marked means that the new segments take part in merging like those of a freshly
        // placed balancer.
        EXPECT_TRUE(side->relatedSegment->isMarkedForMerge);
    }
    EXPECT_EQ(restored->beltLineTemplate_inLeft.relatedSegment->outputConnection.connectionType,
              SegmentConnection::ConnectionType::BALANCER_INPUT);
    EXPECT_EQ(restored->beltLineTemplate_outLeft.relatedSegment->outputConnection.connectionType,
              SegmentConnection::ConnectionType::NONE);
    // Four missing segments and one unknown item template. Out-left is reported first, and the
    // held item after all the sides.
    ASSERT_EQ(log.messages().size(), 5u);
    EXPECT_EQ(log.messages()[0], fmt::format("ConveyorBalancerEntity::initFromSavegame: missing segment {} of "
                                             "balancer {}",
                                             record.relatedSegmentId_outLeft, record.id));
    EXPECT_EQ(log.messages()[4], fmt::format("ConveyorBalancerEntity::initFromSavegame: unknown item template "
                                             "999999 held by balancer {}",
                                             record.id));
}
