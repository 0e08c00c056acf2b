#pragma once
#include <cstdint>

#include "entities/EntityIdTags.h"
#include "entities/InertBuildableEntity.h"

// A building that belongs to another building (a strut of its strut manager among them)
// and that a player therefore cannot demolish.
class ManagedGenericEntity : public InertBuildableEntity {
public:
    static constexpr uint8_t TYPE_TAG = EntityIdTag::MANAGED_GENERIC;
    using InertBuildableEntity::InertBuildableEntity;

    // A strut's owner looks at its struts again: its strut state goes back to 0 unless the
    // struts were removed. An owner that is gone is skipped.
    void onSurroundingsChanged() override;

    // 1, or 2 for a strut; other values are unknown owners.
    uint8_t ownerType = 0;
    // The owning building.
    uint64_t relatedEntityId = 0;
};
