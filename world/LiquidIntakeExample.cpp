/*
 * Scans an intake's box through the host's cell answers and turns the highest liquid amount into a
 * submerged or dry state. OnLiquidChanged rescans the whole box at each call, whichever region
 * changed, and then acts only if the state differs from the stored one. It needs handle to be set
 * beforehand, since the box is read from there.
 */
#include "world/LiquidIntakeExample.h"

#include "foundation/Callbacks.h"
#include "foundation/Log.h"
#include "templates/ElementTemplate.h"
#include "templates/TemplateManager.h"
#include "templates/WorldTemplates.h"

bool tryGetLiquidCellContents(uint64_t chunkId, int32_t x, int32_t y, int32_t z, uint8_t* liquidIdx, uint8_t* amount) {
    if (y < 0 || y >= CHUNKSIZE_Y) {
        return false;
    }
    // x runs fastest, then z, then y: cell (1, 2, 3) gives 1 + 2048 + 96 = 2145. A negative y must
    // be refused first, as the unsigned cast would turn it into a huge index.
    const uint64_t blockIdx =
        static_cast<uint64_t>(x) + static_cast<uint64_t>(y) * 1024 + static_cast<uint64_t>(z) * 32;
    return hostBool(invokeCallback(managedCallbacks.tryGetLiquidCellContents, chunkId, blockIdx, liquidIdx, amount));
}

void LiquidIntakeExample::OnLiquidChanged(LiquidSystem* /*system*/) {
    logInfo("LiquidIntake: OnLiquidChanged");
    const AABB& box = handle->getAABB();
    uint8_t highestAmount = 0;
    uint8_t highestLiquidIdx = 0;
    // forEachLiquidCell includes its maximum, hence the one taken off each far coordinate.
    forEachLiquidCell({box.x, box.y, box.z}, {box.x2 - 1, box.y2 - 1, box.z2 - 1},
                      [&](uint64_t chunkId, int32_t x, int32_t y, int32_t z) {
                          uint8_t liquidIdx = 0;
                          uint8_t amount = 0;
                          if (tryGetLiquidCellContents(chunkId, x, y, z, &liquidIdx, &amount) &&
                              amount >= highestAmount) {
                              highestAmount = amount;
                              highestLiquidIdx = liquidIdx;
                          }
                      });

    const bool nowSubmerged = highestAmount >= LIQUID_SUBMERGED_AMOUNT;
    if (nowSubmerged == submerged) {
        return;
    }
    if (!nowSubmerged) {
        submerged = false;
        element = nullptr;
        logInfo("LiquidIntake is no longer submerged.");
        return;
    }
    // The liquid index comes from the host: an unknown liquid leaves the intake as it was.
    const LiquidTemplate* liquidTemplate =
        templateManager != nullptr ? templateManager->liquidTemplatesByIdx[highestLiquidIdx] : nullptr;
    if (liquidTemplate == nullptr) {
        logError("quor_assert failed: liquidTemplate != nullptr");
        return;
    }
    if (liquidTemplate->element == nullptr) {
        logError("quor_assert failed: elementTemplate != nullptr");
        return;
    }
    // Set only after both template checks have passed, so that this method never leaves submerged
    // true with a null element.
    submerged = true;
    element = liquidTemplate->element;
    logInfo("LiquidIntake is now submerged in: {}", element->name);
}
