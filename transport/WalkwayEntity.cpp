#include "transport/WalkwayEntity.h"

void WalkwayEntity::computeRailingFlags(uint8_t, uint8_t, const AABB&, uint8_t*, uint8_t) {}
