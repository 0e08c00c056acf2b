/*
 * Tells observers when liquid changes inside the box they registered. Registration puts a pooled
 * handle into both a quad tree, used to find boxes by area, and a map of active handles by id;
 * unregistering takes it out of both. postProcessActiveRegions first gathers the observers hit by
 * the host's regions and only then calls them. The editor functions spawn intake examples, which
 * are ordinary observers owned by this system, and draw their boxes.
 */
#include "world/LiquidSystem.h"

#include <cmath>
#include <cstring>
#include <string_view>

#include "foundation/Callbacks.h"
#include "foundation/Log.h"
#include "foundation/Profiler.h"
#include "world/LiquidIntakeExample.h"

namespace {

// A box whose sizes lie in 0..LIQUID_MAX_BOX_SIZE and whose end stays in the i32 range.
bool boxIsSound(int32_t x, int32_t y, int32_t z, int32_t sizeX, int32_t sizeY, int32_t sizeZ) {
    // The end is summed in 64 bits because the i32 sum could itself overflow: min 2147483647 with
    // size 1 must be refused, while size 0 there still passes.
    const auto axisIsSound = [](int32_t min, int32_t size) {
        return size >= 0 && size <= LIQUID_MAX_BOX_SIZE && static_cast<int64_t>(min) + size <= INT32_MAX;
    };
    return axisIsSound(x, sizeX) && axisIsSound(y, sizeY) && axisIsSound(z, sizeZ);
}

void drawBoxGizmo(const AABB& box, float r, float g, float b) {
    // Converted to float before halving, so that odd sizes keep their half: a box at 3 with width
    // 5 has its centre at 5.5.
    const float centre[3] = {static_cast<float>(box.x) + static_cast<float>(box.wx) / 2.0f,
                             static_cast<float>(box.y) + static_cast<float>(box.wy) / 2.0f,
                             static_cast<float>(box.z) + static_cast<float>(box.wz) / 2.0f};
    const float size[3] = {static_cast<float>(box.wx), static_cast<float>(box.wy), static_cast<float>(box.wz)};
    constexpr int32_t BOX_SHAPE = 3;
    invokeCallback(managedCallbacks.drawGizmo, r, g, b, 1.0f, BOX_SHAPE, centre, size, 0.0f);
}

void editorInt(std::string_view label, int32_t* value) {
    // The length goes along with the pointer, since a string_view need not end in a zero byte.
    invokeCallback(managedCallbacks.guiInt, label.data(), static_cast<int32_t>(label.size()), value);
}

// The host reads the switch and writes it back.
void editorCheckbox(std::string_view label, bool* value) {
    // Passed as a byte of its own, not as the bool's storage. Only 1 counts as on when it comes
    // back; another value switches it off.
    uint8_t state = *value ? 1 : 0;
    invokeCallback(managedCallbacks.guiCheckbox, label.data(), static_cast<int32_t>(label.size()), &state);
    *value = state == 1;
}

}  // namespace

Int3 LiquidObserverHandle::getPosition() const {
    // The box has a meaning only while the handle is registered; unregisterObserver resets the id
    // and the observer.
    quor_assert(isValid());
    return {box.x, box.y, box.z};
}

Int3 LiquidObserverHandle::getSize() const {
    quor_assert(isValid());
    return {box.wx, box.wy, box.wz};
}

const AABB& LiquidObserverHandle::getAABB() const {
    quor_assert(isValid());
    return box;
}

LiquidSystem::LiquidSystem() : System("LiquidSystem") {}

// Defined here, where LiquidIntakeExample is a complete type, as destroying the owned examples
// requires.
LiquidSystem::~LiquidSystem() = default;

LiquidObserverHandle* LiquidSystem::registerObserver(LiquidObserver* observer, int32_t x, int32_t y, int32_t z,
                                                     int32_t sizeX, int32_t sizeY, int32_t sizeZ) {
    // A refusal returns null, so callers must either check the result or make sure of the box
    // first, as spawnIntakeExample does.
    if (observer == nullptr || !boxIsSound(x, y, z, sizeX, sizeY, sizeZ)) {
        logError("LiquidSystem::registerObserver: box ({},{},{}) of size ({},{},{})", x, y, z, sizeX, sizeY, sizeZ);
        quorAssertFailed("observer != nullptr && boxIsSound(x, y, z, sizeX, sizeY, sizeZ)");
        return nullptr;
    }
    LiquidObserverHandle* handle = pool_handles.acquire();
    // A handle object can come back from the pool, but each registration gets a fresh id, so the
    // id stands for the registration and not for the object.
    handle->id = ++lastHandleId;
    // The observer is not owned: it has to outlive its registration.
    handle->observer = observer;
    handle->box = AABB{};
    handle->box.set(x, y, z, sizeX, sizeY, sizeZ);
    // The box must not change while registered, because unregisterObserver passes this same box to
    // the tree to take the handle out.
    quadTree_observers.insert(handle, &handle->box);
    map_activeHandles.emplace(handle->id, handle);
    return handle;
}

void LiquidSystem::unregisterObserver(LiquidObserverHandle** handleRef) {
    LiquidObserverHandle* handle = handleRef != nullptr ? *handleRef : nullptr;
    if (handle == nullptr) {
        logError("Attempting to unregister null observer handle.");
        return;
    }
    if (!handle->isValid()) {
        logError("Attempting to unregister invalid observer handle.");
        return;
    }
    const auto active = map_activeHandles.find(handle->id);
    // The id alone is not enough: the entry must also point at this very handle, so a copy
    // carrying an active id is turned away.
    if (active == map_activeHandles.end() || active->second != handle) {
        logError("Attempting to unregister inactive handle.");
        return;
    }
    map_activeHandles.erase(active);
    quadTree_observers.remove(handle, &handle->box);
    pool_handles.release(handle);
    handle->id = -1;
    handle->observer = nullptr;
    *handleRef = nullptr;
}

// Works in two passes, so that an observer whose box is touched by several regions is collected in
// one map before any call is made. regions must hold count entries; a count of zero or less
// notifies nobody.
void LiquidSystem::postProcessActiveRegions(const LiquidActiveRegion* regions, int32_t count) {
    // An observer's host callback calling back in would rebuild the map being walked.
    if (notifying) {
        logError("LiquidSystem_postProcessActiveRegions: called while observers are being notified");
        return;
    }
    {
        NATIVE_PROFILE_SCOPE("queryQuadTree");
        // The map still holds the previous call's handles, which would otherwise be notified
        // again.
        map_notifications.clear();
        for (int32_t i = 0; i < count; ++i) {
            // The host's array need not be aligned.
            LiquidActiveRegion region;
            std::memcpy(&region, &regions[i], sizeof(region));
            // A bad region is skipped on its own; the rest of the batch still counts.
            if (!boxIsSound(region.x, region.y, region.z, region.sizeX, region.sizeY, region.sizeZ)) {
                logError(
                    "LiquidSystem_postProcessActiveRegions: region {} at ({},{},{}) of size ({},{},{}) refused: sizes "
                    "must lie in 0..{}",
                    i, region.x, region.y, region.z, region.sizeX, region.sizeY, region.sizeZ, LIQUID_MAX_BOX_SIZE);
                continue;
            }
            AABB box;
            box.set(region.x, region.y, region.z, region.sizeX, region.sizeY, region.sizeZ);
            quadTree_observers.query(box, &map_notifications);
        }
    }
    NATIVE_PROFILE_SCOPE("notifyObservers");
    // Cleared however the walk ends: a fixed-point error in an observer ends the call.
    struct NotifyingScope {
        bool& flag;
        explicit NotifyingScope(bool& f) : flag(f) { flag = true; }
        ~NotifyingScope() { flag = false; }
    } scope(notifying);
    for (const auto& [id, handle] : map_notifications) {
        quor_assert(handle->isValid());
        handle->observer->OnLiquidChanged(this);
    }
}

void LiquidSystem::drawEditor() {
    if (editorGUILayout_button("Test Chunk Iterator")) {
        HighResolutionTimer timer;
        timer.start();
        uint64_t total = 0;
        uint64_t cellCount = 0;
        // Both ends are included, so this visits 64 * 257 * 64 = 1,052,672 cells. x and z arrive
        // local to the chunk, so the index sum starts over in each chunk.
        forEachLiquidCell({0, 0, 0}, {63, 256, 63}, [&](uint64_t, int32_t x, int32_t y, int32_t z) {
            total += static_cast<uint64_t>(x) + static_cast<uint64_t>(y) * 1024 + static_cast<uint64_t>(z) * 32;
            ++cellCount;
        });
        timer.stop();
        logInfo("Cell Iteration took: {}", timer.getElapsedMs());
        logInfo("Total: {}", total);
        logInfo("Cell Count: {}", cellCount);
    }
    // The three sizes are stored as the host returns them and are not checked until a spawn is
    // asked for.
    editorInt("Intake Size X: ", &intakeSizeX);
    editorInt("Intake Size Y: ", &intakeSizeY);
    editorInt("Intake Size Z: ", &intakeSizeZ);
    if (editorGUILayout_button("Spawn LiquidIntake")) {
        spawnIntakeExample();
    }
    editorCheckbox("Draw Intake Example Gizmos", &drawIntakeExampleGizmos);
    editorCheckbox("Draw Quad Tree Gizmos", &drawQuadTreeGizmos);
}

void LiquidSystem::spawnIntakeExample() {
    Float3 position;
    if (localPlayerPosition == nullptr || !localPlayerPosition(&position)) {
        logError("LiquidSystem: no local player to spawn a LiquidIntakeExample at");
        return;
    }
    // Truncated towards zero; a position beyond the i32 range has no block.
    const float coordinates[3] = {std::trunc(position.x), std::trunc(position.y), std::trunc(position.z)};
    for (float coordinate : coordinates) {
        // Written as a negated range test so that NaN, which fails every comparison, is refused
        // too. INT32_MAX rounds up to 2147483648 as a float, so the upper bound has to be
        // exclusive for the casts below to stay in range.
        if (!(coordinate >= static_cast<float>(INT32_MIN) && coordinate < static_cast<float>(INT32_MAX))) {
            logError("LiquidSystem: the local player stands outside the world");
            return;
        }
    }
    const Int3 at{static_cast<int32_t>(coordinates[0]), static_cast<int32_t>(coordinates[1]),
                  static_cast<int32_t>(coordinates[2])};
    // The sizes come from the host's editor fields.
    if (!boxIsSound(at.x, at.y, at.z, intakeSizeX, intakeSizeY, intakeSizeZ)) {
        logError("LiquidSystem: intake size ({},{},{}) refused: sizes must lie in 0..{}", intakeSizeX, intakeSizeY,
                 intakeSizeZ, LIQUID_MAX_BOX_SIZE);
        return;
    }
    auto example = std::make_unique<LiquidIntakeExample>();
    // The observer is not null and the box has passed the same check that registerObserver makes,
    // so the handle is not null. OnLiquidChanged and onDrawGizmos both rely on that.
    example->handle = registerObserver(example.get(), at.x, at.y, at.z, intakeSizeX, intakeSizeY, intakeSizeZ);
    // Run once by hand, after the handle is set, so that the example knows its state without
    // waiting for a region to change.
    example->OnLiquidChanged(this);
    // Moving the unique_ptr leaves the example at its address, so the observer pointer registered
    // above stays good, also when the vector grows.
    vec_intakeExamples.push_back(std::move(example));
    logInfo("LiquidIntakeExample spawned at: ({},{},{})", at.x, at.y, at.z);
}

void LiquidSystem::onDrawGizmos() {
    // Submerged examples are drawn blue and dry ones green.
    if (drawIntakeExampleGizmos) {
        for (const auto& example : vec_intakeExamples) {
            if (example->submerged) {
                drawBoxGizmo(example->handle->getAABB(), 0.0f, 0.0f, 1.0f);
            } else {
                drawBoxGizmo(example->handle->getAABB(), 0.0f, 1.0f, 0.0f);
            }
        }
    }
    if (drawQuadTreeGizmos) {
        // Draws each registered observer's box in white, taken from the map of active handles; the
        // tree's own nodes are not shown.
        for (const auto& [id, handle] : map_activeHandles) {
            drawBoxGizmo(handle->box, 1.0f, 1.0f, 1.0f);
        }
    }
}
