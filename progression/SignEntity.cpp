/*
 * Replaces a sign's text and sizing and carries them to and from its savegame record. The text and
 * the auto-size flag go through the shared field list, while the two sizes are copied by hand,
 * since in the record they are SignRecordOwn's members.
 */
#include "progression/SignEntity.h"

#include <cmath>

#include "foundation/PollingManager.h"
#include "world/Chunk.h"

void SignEntity::setSignText(const uint8_t* bytes, size_t length, bool autoTextSize, float minSize, float maxSize) {
    vec_signText.assign(bytes, bytes + length);
    useAutoTextSize = autoTextSize;
    textMinSize = minSize;
    textMaxSize = maxSize;
    // Outside a visible chunk the new text is stored without an event.
    if (anchoredChunk != nullptr && anchoredChunk->isVisible != 0) {
        PollingManager::pushGameObjectUpdateEvent(GameObjectUpdate::SIGN_TEXT, id, 0, 0, 0);
    }
}

void SignEntity::initFromSavegame(const BuildableEntityData& record) {
    // A record of another kind leaves the sign with its defaults.
    const auto* signRecord = dynamic_cast<const SignEntityData*>(&record);
    if (signRecord == nullptr) {
        return;
    }
    SignSaved::Fields::copy(*this, *signRecord);
    textMinSize = signRecord->textMinSize;
    textMaxSize = signRecord->textMaxSize;
}

void SignEntity::fillSavegameRecord(SignEntityData& record) {
    populateBuildableEntityData(record);
    SignSaved::Fields::copy(record, *this);
    record.textMinSize = textMinSize;
    record.textMaxSize = textMaxSize;
}

bool SignEntity::acceptsSavegameRecord(const SignEntityData& record) {
    return std::isfinite(record.textMinSize) && std::isfinite(record.textMaxSize);
}
