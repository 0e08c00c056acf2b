#pragma once
#include <cstdint>
#include <vector>

#include "entities/BuildableEntityData.h"
#include "entities/EntityIdTags.h"
#include "entities/InertBuildableEntity.h"
#include "entities/KindProcs.h"
#include "entities/SavedFields.h"

// What a sign's record holds apart from the sign: its text sizes, which a load checks
// before the sign is made.
struct SignRecordOwn {
    float textMinSize = 0.0f;
    float textMaxSize = 0.0f;
};

// A sign's members saved as they stand: its text's bytes and whether it sizes the text,
// among the record's keys in their order.
struct SignSaved {
    std::vector<uint8_t> vec_signText;
    bool useAutoTextSize = true;

    using Fields = SavedFields<Field<"vec_signText", &SignSaved::vec_signText, std::vector<uint8_t>>,
                               Field<"useAutoTextSize", &SignSaved::useAutoTextSize, bool>,
                               RecordField<"textMinSize", &SignRecordOwn::textMinSize, float>,
                               RecordField<"textMaxSize", &SignRecordOwn::textMaxSize, float>>;
};

// A sign's record: the common record, its text's bytes and its sizing.
struct SignEntityData : BuildableEntityData, SignRecordOwn, SignSaved {
    // A record read without the flag holds false, not the new sign's true.
    SignEntityData() { useAutoTextSize = false; }
};

// A sign with a player's text: raw bytes as the host gave them (no terminator, no
// encoding), kept in the library and the savegame only. The host reads it back after the
// sign's text event. The text stays out of the state hash.
class SignEntity : public InertBuildableEntity, public SignSaved {
public:
    static constexpr uint8_t TYPE_TAG = EntityIdTag::SIGN;
    static constexpr uint64_t HASH = 1118593565;
    using InertBuildableEntity::InertBuildableEntity;

    // Replaces the text and the sizes; a visible sign tells the host its text changed.
    void setSignText(const uint8_t* bytes, size_t length, bool autoTextSize, float minSize, float maxSize);

    void initFromSavegame(const BuildableEntityData& record) override;
    void fillSavegameRecord(SignEntityData& record);
    // Sizes that are not finite are refused, as the export refuses them.
    static bool acceptsSavegameRecord(const SignEntityData& record);
    uint64_t calculateHash_entitySpecific() override { return HASH; }

    float textMinSize = 5.0f;
    float textMaxSize = 31.0f;
};

extern const RecordOps SIGN_RECORD;

// Its row in the list of kinds (simulation/KindList.cpp).
inline constexpr KindProcs SIGN_KIND = kindRow<SignEntity>({
    .record = &SIGN_RECORD,
    .sectionKey = {"vec_signs", SectionPart::MAIN, 31},
    .loadRank = 30,
});
