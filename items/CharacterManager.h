#pragma once

// Owns every character, ordered by name hash.
class CharacterManager {
public:
    CharacterManager();
    ~CharacterManager();
};

extern CharacterManager* characterManager;
