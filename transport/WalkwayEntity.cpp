#include "transport/WalkwayEntity.h"

#include "entities/WalkwayRailingRule.h"

namespace {

class WalkwayRailings final : public WalkwayRailingRule {
public:
    void computeRailingFlags(uint8_t slopeType, uint8_t orientation, const AABB& box, uint8_t* flags,
                             uint8_t openSides) const override {
        WalkwayEntity::computeRailingFlags(slopeType, orientation, box, flags, openSides);
    }
};

const WalkwayRailings walkwayRailings;

}  // namespace

void WalkwayEntity::computeRailingFlags(uint8_t, uint8_t, const AABB&, uint8_t*, uint8_t) {}

void WalkwayEntity::installRailingRule() {
    WalkwayRailingRule::active = &walkwayRailings;
}
