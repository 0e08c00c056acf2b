#include "power/EnergySystemManager.h"

EnergySystemManager* energySystemManager = nullptr;

EnergySystemManager::EnergySystemManager() = default;
EnergySystemManager::~EnergySystemManager() = default;
