#pragma once
#include <cstdint>
#include <map>
#include <unordered_map>
#include <vector>

class CritterEntity;

// Owns the critters; the tick advances a few of them in rotation.
class CritterManager {
public:
    CritterManager();
    ~CritterManager();

    // Advances up to 10 critters in rotation.
    void lockstep_tickUpdate(uint64_t tick);

    // Looked up by id only; iteration goes through vec_enabledCritterIds.
    std::unordered_map<uint64_t, CritterEntity*> umap_critters;
    std::map<uint64_t, uint32_t> map_enabledChunks;
    std::vector<uint64_t> vec_enabledCritterIds;
    uint32_t nextCritterVecIdxToUpdate = 0;
};

extern CritterManager* critterManager;
