// The loading station's links to the pieces at its two link points, and the curve
// preview exports.
#include <climits>

#include "transport/TrainLoadingStationEntity.h"
#include "tests/transport/TrainTestSupport.h"

namespace {

using namespace traintest;

// A piece whose box reaches one block below its position.
constexpr uint64_t HANGING_TRACK = 9103;

// A station two blocks long on x at (10, 20, 10) with a link point in each block, so
// linkedTracks[0] belongs to x = 10 and linkedTracks[1] to x = 11.
class TrainStationTest : public TrainWorld {
protected:
    void SetUp() override {
        TrainWorld::SetUp();
        templateManager_registerTrainTrackTemplate(HANGING_TRACK, "hanging", 0, "Hanging", "", SLOTS, 0);
        templateManager_addTrainTrackTemplateOrientationVariant(HANGING_TRACK);
        // Offset first, then size: the box starts one block down and is two high, so a piece
        // placed at y = 21 fills 20 and 21.
        const int32_t box[6] = {0, -1, 0, 1, 2, 1};
        templateManager_addTrainTrackTemplateOrientationAABB(HANGING_TRACK, 0, box);
        BuildableObjectTemplate& tmpl = addTemplate(9121, "bot_train_station");
        tmpl.typeCode = TypeCode::TRAIN_LOADING_STATION;
        tmpl.size = {2, 1, 1};
        auto& data = tmpl.typeSpecificData.trainLoadingStationData;
        data.stationOffset1 = {0, 0, 0};
        data.stationOffset2 = {1, 0, 0};
        // The hanging piece is listed as compatible too, so its template cannot be what keeps it
        // from linking when it stands a block higher.
        for (const uint64_t track : {TRACK, HANGING_TRACK}) {
            data.vec_compatibleTracks.push_back({track, {}});
            data.vec_compatibleTracks.back().vec_orientationsByVariant[0] = {0};
        }
        station = static_cast<TrainLoadingStationEntity*>(createNew(tmpl, {10, TRACK_Y, 10}, {2, 1, 1}));
        // Drops what the creation logged, because the first test compares the whole log.
        log.lines.clear();
    }
    void TearDown() override {
        // The station has to go while the world it stands in still exists, so the base class comes
        // last.
        demolishAndDelete(station);
        TrainWorld::TearDown();
    }

    TrainLoadingStationEntity* station = nullptr;
};

TEST_F(TrainStationTest, OneCompatiblePieceAtTheStationsHeightLinks) {
    TrainTracks* first = lay(10, TRACK, 10);
    // Laying a piece does not refresh the links by itself, as the single refresh in the log below
    // shows, so the test asks for it after each change.
    station->onSurroundingsChanged();
    EXPECT_EQ(station->linkedTracks[0], first);
    EXPECT_EQ(station->linkedTracks[1], nullptr);
    EXPECT_EQ(log.messages(), (std::vector<std::string>{"REFRESH LINKED TRACKS (level 0)", "LINKED TRACKS (0) (level 0)"}));

    // Two pieces at the second point; a piece of another template (not compatible) or one
    // a block higher reaching down into it do not link either.
    lay(11, TRACK, 10);
    lay(11, TRACK, 10);
    station->onSurroundingsChanged();
    // One piece at x = 11 would link, as the next test shows. With two on the same spot there is
    // no single match and the entry stays null.
    EXPECT_EQ(station->linkedTracks[1], nullptr);

    // With the first piece gone, the null expected below also shows that the link made earlier was
    // dropped.
    trainSystemManager_tryDemolishTracks(first->id);
    const int32_t higher[3] = {10, TRACK_Y + 1, 10};
    trainSystemManager_constructTracks(HANGING_TRACK, higher, 0);
    station->onSurroundingsChanged();
    EXPECT_EQ(station->linkedTracks[0], nullptr);
    const int32_t level[3] = {10, TRACK_Y, 10};
    trainSystemManager_constructTracks(OTHER_MATCH_TRACK, level, 0);
    station->onSurroundingsChanged();
    EXPECT_EQ(station->linkedTracks[0], nullptr);
}

TEST_F(TrainStationTest, ARelinkAfterTheLinkedPieceIsDemolishedClearsIt) {
    TrainTracks* piece = lay(11, TRACK, 10);
    station->onSurroundingsChanged();
    ASSERT_EQ(station->linkedTracks[1], piece);
    trainSystemManager_tryDemolishTracks(piece->id);
    station->onSurroundingsChanged();
    EXPECT_EQ(station->linkedTracks[1], nullptr);
    // Two refreshes ran, but only the one that found the piece reports a link; clearing the entry
    // does not.
    EXPECT_EQ(log.count("LINKED TRACKS (1)", 0), 1u);
}

// One row of the table below. The fourth point is passed for cubic curves only, so the quadratic
// rows merely fill it; xs and zs are the expected samples.
struct CurveCase {
    const char* what;
    bool cubic;
    std::array<int64_t, 3> p[4];
    int32_t count;
    int32_t orientation;
    std::vector<int64_t> xs;
    std::vector<int64_t> zs;
};

// A running library: fixed point takes its working constants at initialisation.
using TrainCurveTest = TrainWorld;

TEST_F(TrainCurveTest, CurvesSampleFromTheFirstPointAndTurnIntoTheArea) {
    // Area 8 x 6 blocks; one block is 10000.
    const std::array<int64_t, 3> a{10000, 0, 20000};
    const std::array<int64_t, 3> b{30000, 0, 20000};
    const std::array<int64_t, 3> c{30000, 0, 40000};
    // Count 2 samples t = 0 and t = 0.5, so the last control point is not reached. One turn maps
    // (x, z) to (z, 60000 - x - 10000): (10000, 20000) becomes (20000, 40000). For the cubic's z
    // at 0.5 the lerps are 20000, 30000, 30000, then 25000, 30000, then 27500. With three samples
    // t is a third, which binary fixed point cannot hold exactly, but equal points leave no
    // difference for it to scale. Orientation 5 is no quarter turn and yields zeros.
    const CurveCase cases[] = {
        {"count 0", false, {a, b, c, c}, 0, 0, {}, {}},
        {"count 1 turned once", false, {a, b, c, c}, 1, 1, {20000}, {60000 - 10000 - 10000}},
        {"count 1 turned twice", true, {a, b, c, c}, 1, 2, {80000 - 10000 - 10000}, {60000 - 20000 - 10000}},
        {"count 1 turned thrice", true, {a, b, c, c}, 1, 3, {80000 - 20000 - 10000}, {10000}},
        {"equal points", true, {b, b, b, b}, 3, 0, {30000, 30000, 30000}, {20000, 20000, 20000}},
        // t = 0.5: lerps of the lerps.
        {"quadratic halves", false, {a, b, c, c}, 2, 0, {10000, 25000}, {20000, 25000}},
        {"cubic halves", true, {a, b, c, a}, 2, 0, {10000, 25000}, {20000, 27500}},
        {"orientation 5", true, {a, b, c, c}, 2, 5, {0, 0}, {0, 0}},
    };
    for (const CurveCase& k : cases) {
        // No row expects -1, so a sample that was not written shows up as a mismatch. Four entries
        // are enough for the largest count, 3.
        std::vector<int64_t> xs(4, -1);
        std::vector<int64_t> zs(4, -1);
        if (k.cubic) {
            bezierCurveVisualizer_getCubicBezierCurve(k.p[0].data(), k.p[1].data(), k.p[2].data(), k.p[3].data(),
                                                      xs.data(), zs.data(), k.count, k.orientation, 80000, 60000);
        } else {
            bezierCurveVisualizer_getQuadraticBezierCurve(k.p[0].data(), k.p[1].data(), k.p[2].data(), xs.data(),
                                                          zs.data(), k.count, k.orientation, 80000, 60000);
        }
        // Only the first count entries are compared; for count 0 that leaves two empty vectors.
        xs.resize(k.count);
        zs.resize(k.count);
        EXPECT_EQ(xs, k.xs) << k.what;
        EXPECT_EQ(zs, k.zs) << k.what;
    }
}

TEST_F(TrainCurveTest, AnOverflowEndsTheCurveWithAnErrorAndBadArgumentsWriteNothing) {
    const int64_t near[3] = {0, 0, 0};
    const int64_t low[3] = {INT64_MIN, 0, 0};
    // The difference to the point before is 2^64 - 1, which int64_t cannot hold.
    const int64_t high[3] = {INT64_MAX, 0, 0};
    int64_t xs[3] = {-1, -1, -1};
    int64_t zs[3] = {-1, -1, -1};
    // Every point lies between the control points: only their differences can leave the
    // range, at the first point.
    bezierCurveVisualizer_getQuadraticBezierCurve(low, high, near, xs, zs, 3, 0, 0, 0);
    // Three samples were asked for, yet the log below has a single overflow message: the curve
    // stops at the first sample that fails.
    EXPECT_EQ(xs[0], -1);
    bezierCurveVisualizer_getCubicBezierCurve(near, near, near, nullptr, xs, zs, 3, 0, 0, 0);
    EXPECT_EQ(log.messages(), (std::vector<std::string>{"fpm_mul: overflow",
                                                        "bezierCurveVisualizer_getCubicBezierCurve: null argument pointer"}));
}

}  // namespace
