#pragma once
#include "foundation/SystemManager.h"

// Scanners that reveal chunks; asks the host which chunks are scanned.
class ScanningSystem : public SystemManager::System {
public:
    ScanningSystem() : System("ScanningSystem") {}
};
