#include "logistics/LogisticsEntityManager.h"

void LogisticsEntityManager::deRegisterAll() {}

uint64_t LogisticsEntityManager::computeDesyncHash() {
    return 0;
}

LogisticsEntityManagerData LogisticsEntityManager::toSavegame() const {
    return {};
}
