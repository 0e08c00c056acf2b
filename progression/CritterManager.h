#pragma once
#include <cstdint>
#include <unordered_map>
#include <vector>

class CritterEntity;
struct CritterSystemData;
struct chunk_t;

// Owns every critter and steps those in chunks enabled for critter simulation: ten visits
// a tick in rotation over the simulation list. The host enables the chunks around its
// players for a minute at a time; a chunk leaves once one of its critters is visited after
// that. Critters add nothing to the state hash. All of it runs on the simulation thread.
class CritterManager {
public:
    static constexpr int32_t VISITS_PER_TICK = 10;
    // Chunks enabled around the host's chunk in each direction, and for how long.
    static constexpr int32_t ENABLED_CHUNK_RADIUS = 5;
    static constexpr uint64_t ENABLED_TICKS = 3600;

    CritterManager();
    // Takes every critter out of its chunk and frees it with its game object.
    ~CritterManager();
    CritterManager(const CritterManager&) = delete;
    CritterManager& operator=(const CritterManager&) = delete;

    // Null when no critter has the id.
    CritterEntity* findCritter(uint64_t critterId) const;
    // Takes over a critter already entered in its chunk; its id joins the simulation list
    // when the chunk is enabled.
    void addCritter(CritterEntity* critter);
    // The ten visits of a tick.
    void lockstep_tickUpdate(uint64_t tickId);
    // Enables the loaded chunks of 11 x 11 around the chunk until tickId + 3600.
    void setChunkAsEnabledForCritterSimulation(uint64_t tickId, int32_t chunkX, int32_t chunkZ);
    // Takes the critter out of the list, its chunk and its game object, and frees it.
    void destroyCritter(uint64_t critterId);
    // Keeps the others in their order.
    void removeEnabledCritter(uint64_t critterId);

    // The critter section: the critters and the enabled chunks by ascending id.
    void populateSavegame(CritterSystemData& data) const;
    // The saved critters (refused ones logged and left out), the enabled chunks and the
    // simulation list without the ids that name no critter.
    void initFromSavegame(const CritterSystemData& data);
    // After the chunks took their saved critters back: a chunk keeps only the critters
    // whose chunk it is, and every critter stands in its chunk.
    void finalizeSavegameLoad();

    // Owning; looked up by id, walked only in id order.
    std::unordered_map<uint64_t, CritterEntity*> umap_critters;
    std::unordered_map<uint64_t, chunk_t*> umap_enabledChunks;
    // The simulation list, in the order the critters were added.
    std::vector<uint64_t> vec_enabledCritters;
    // The rotation cursor; stored reduced into the list before each visit.
    int32_t nextCritterVecIdxToUpdate = 0;

private:
    // The chunks found expired during a tick's visits.
    std::vector<chunk_t*> expiredChunks;
};

extern CritterManager* critterManager;
