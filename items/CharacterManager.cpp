#include "items/CharacterManager.h"

CharacterManager* characterManager = nullptr;

CharacterManager::CharacterManager() = default;
CharacterManager::~CharacterManager() = default;
