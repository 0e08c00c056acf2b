#pragma once
#include <cstdint>
#include <vector>

#include "buildings/ManagedRenderingSystem.h"
#include "foundation/Geometry.h"
#include "progression/CritterData.h"
#include "world/ChunkResident.h"

struct CritterTemplate;
struct chunk_t;

// What a critter's last behaviour step did; the low byte of its render word.
namespace CritterUpdateType {
constexpr uint8_t IDLE = 0;
constexpr uint8_t WALKED = 1;
constexpr uint8_t CLIMBED = 2;
constexpr uint8_t STEPPED_DOWN = 3;
constexpr uint8_t FELL = 4;
constexpr uint8_t RELOCATED = 5;
constexpr uint8_t HELD = 6;
}  // namespace CritterUpdateType

// The answers of a chat event.
namespace CritterChatResult {
constexpr int32_t REFUSED = 0;
constexpr int32_t VOICELINE = 1;
constexpr int32_t ANGRY_VOICELINE = 2;
constexpr int32_t CHAT_DISABLED = 3;
}  // namespace CritterChatResult

// A creature living on a world cell. It wanders cell by cell (tethered to a cell or free),
// climbs single steps, falls, keeps out of liquid from dry ground and does not step from
// solid ground onto bare buildings; players hold it still and chat with it. The critter
// manager owns it and steps it; its chunk (the one whose column holds its cell) files it
// and shows it as a managed game object while the chunk is visible. All of it runs on the
// simulation thread.
class CritterEntity final : public ChunkResident, public CritterSaved {
public:
    static constexpr uint8_t ROAMING_FREE = 0;
    static constexpr uint8_t ROAMING_TETHERED = 1;
    static constexpr int32_t STEP_TICKS = 60;

    // A new critter of the template on the cell, entered in its chunk and the manager. Null
    // (logged) when the cell's column has no loaded chunk.
    static CritterEntity* initNew(CritterTemplate& critterTemplate, const Int3& cell);
    // A saved critter, not yet entered in its chunk (the chunk's own record does that);
    // null (logged) for a record that names an unknown template or chunk or that the tick
    // could not work with.
    static CritterEntity* initFromSavegame(const CritterData& record);
    void fillSavegameRecord(CritterData& record) const;

    // One behaviour step, at most one per 60 ticks.
    void tickUpdate(uint64_t tickId);
    // Puts the critter on the cell and ends its walk.
    void teleportTo(const Int3& cell);
    // Moves it to the chunk whose column holds its cell: the chunk's critters, the
    // manager's simulation list and its game object follow.
    void refreshChunkOwnership();
    // Writes the cell and the render word into its managed game object.
    void renderUpdate() const;
    // Gives it a managed game object (showing its state at once) or takes it back.
    void setRenderingActive(bool on);

    // A character's interaction: type 0 holds it still for the ticks, another type starts a
    // special interaction unless one runs.
    void interact(uint64_t characterId, int32_t tickTimer, int32_t specialInteractionType);
    // A chat at tickId (CritterChatResult); the voice line chosen goes to voicelineIdx.
    int32_t chat(uint64_t tickId, int32_t voicelineCount, int32_t angryVoicelineCount, int32_t& voicelineIdx);
    // Whether a chat at tickId would be answered angrily.
    bool nextChatIsAngry(uint64_t tickId) const;
    // lastUpdateType with 0x100 (special interaction), 0x200 (on a conveyor) and 0x400
    // (every fifth standing step).
    uint16_t renderWord() const;

    uint64_t chunkResidentId() const override { return id; }
    void sendVisibleEvents(uint8_t) override { setRenderingActive(true); }
    void sendInvisibleEvents(uint8_t) override { setRenderingActive(false); }

    // Beside what it saves as it stands (CritterSaved): its id, template and chunk.
    uint64_t id = 0;
    CritterTemplate* critterTemplate = nullptr;
    chunk_t* parentChunk = nullptr;
    // Unassigned while the critter has no managed game object.
    ManagedGameObjectOwnershipData managedObject;

    // Chats remembered for the angry condition.
    static constexpr size_t CHAT_MEMORY = 5;

private:
    bool isTethered() const { return roamingMode == ROAMING_TETHERED; }
    bool withinTether(const Int3& cell) const;
    void unstuck();
    void fall();
    // Draws a new walk; false when the step ends here.
    bool chooseWalk(uint64_t tickId);
    void walkOneCell();
    void standOn(const Int3& cell, uint8_t updateType);
};
