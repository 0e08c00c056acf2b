// A chunk's savegame record: what it writes into its byte sections and how it reads them
// back, and the chunk library block.
#include "world/ChunkSavegame.h"

#include <zstd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <type_traits>

#include "foundation/JobQueue.h"
#include "foundation/Log.h"
#include "foundation/PluginManager.h"
#include "foundation/ZstdContexts.h"
#include "items/DroppedItem.h"
#include "templates/TemplateManager.h"
#include "world/Chunk.h"
#include "world/ChunkManager.h"

namespace {

// Fields appended at a position, each only when it fits.
class SectionWriter {
public:
    // Borrows the buffer and does not own it, so the section's bytes must stay where they are for
    // as long as the writer is used.
    SectionWriter(uint8_t* data, uint32_t size) : data_(data), size_(size) {}

    // Writes an integer low byte first, whatever the byte order of the machine: the uint32_t
    // 0x01020304 goes out as 04 03 02 01. SectionReader::get puts the bytes together in the same
    // order. A value that does not fit writes nothing and leaves the position alone.
    template <typename T>
    bool put(T value) {
        static_assert(std::is_integral_v<T>);
        // position_ stays at or below size_, so this difference cannot wrap. Comparing position_ +
        // sizeof(T) with size_ instead would need its own care near the upper end of the range.
        if (size_ - position_ < sizeof(T)) {
            return false;
        }
        using Unsigned = std::make_unsigned_t<T>;
        // Shifting the unsigned twin of T keeps a negative value's bit pattern without relying on
        // how signed shifts behave.
        auto bits = static_cast<Unsigned>(value);
        for (size_t i = 0; i < sizeof(T); ++i) {
            data_[position_ + i] = static_cast<uint8_t>(bits >> (8 * i));
        }
        position_ += sizeof(T);
        return true;
    }
    bool putBytes(const void* bytes, uint32_t count) {
        if (size_ - position_ < count) {
            return false;
        }
        // An empty vector may hand out a null data pointer, and memcpy must not be given one even
        // for zero bytes.
        if (count != 0) {
            std::memcpy(data_ + position_, bytes, count);
        }
        position_ += count;
        return true;
    }

private:
    uint8_t* data_;
    uint32_t size_;
    uint32_t position_ = 0;
};

// Fields read from a position; a field that does not fit reads as 0 and leaves the
// position where it is.
class SectionReader {
public:
    SectionReader(const uint8_t* data, uint32_t size) : data_(data), size_(size) {}

    uint32_t left() const { return size_ - position_; }

    template <typename T>
    bool get(T& value) {
        static_assert(std::is_integral_v<T>);
        // Cleared before the size check, so callers that ignore the result still work with 0
        // instead of an uninitialised value.
        value = 0;
        if (left() < sizeof(T)) {
            return false;
        }
        using Unsigned = std::make_unsigned_t<T>;
        Unsigned bits = 0;
        for (size_t i = 0; i < sizeof(T); ++i) {
            // The byte is widened to T's unsigned type before the shift, because as a plain int it
            // could not be shifted by 32 or more for a 64-bit field. The outer cast brings 8- and
            // 16-bit types back from int.
            bits |= static_cast<Unsigned>(static_cast<Unsigned>(data_[position_ + i]) << (8 * i));
        }
        value = static_cast<T>(bits);
        position_ += sizeof(T);
        return true;
    }
    bool getBytes(void* bytes, uint32_t count) {
        if (left() < count) {
            return false;
        }
        if (count != 0) {
            std::memcpy(bytes, data_ + position_, count);
        }
        position_ += count;
        return true;
    }
    // Whether count records of at least recordSize bytes can follow.
    bool holds(uint32_t count, uint32_t recordSize) const {
        // The product is taken in 64 bits. In 32 bits a count of 0x10000000 with records of 32
        // bytes would wrap to 0 and pass for fitting.
        return static_cast<uint64_t>(count) * recordSize <= left();
    }

private:
    const uint8_t* data_;
    uint32_t size_;
    uint32_t position_ = 0;
};

// What the reader takes per entry: 8 bytes of block index, 1 of kind, 8 of refId and 4 of amount.
constexpr uint32_t ADDITIONAL_BLOCK_ENTRY_SIZE = 21;
// What toSavegame reserves per entry, more than the reader takes. The surplus stays zero at the
// end of the section: for 3 entries the section has 4 + 96 = 100 bytes, of which the reader takes
// 4 + 63 = 67. Readers must therefore accept trailing bytes.
constexpr uint32_t ADDITIONAL_BLOCK_ENTRY_ROOM = 32;
// Plants are copied to and from the section as raw memory, so the layout of VegetationEntry is
// itself the stored format; changing the struct changes what old savegames mean.
constexpr uint32_t VEGETATION_ENTRY_SIZE = sizeof(VegetationEntry);
// The reader refuses a larger kind, and the whole chunk with it. A kind added above this one has
// to move the limit.
constexpr uint8_t MAX_ADDITIONAL_BLOCK_KIND = AdditionalBlockKind::ORE_VEIN_UNREMOVABLE;
// The ore-patch hardness byte exists after 0.5.0, the reservoir's after 0.5.1.
constexpr int64_t ORE_PATCH_HARDNESS_AFTER = 5000;
// Both limits are compared with SavegameVersion::number() by a strict greater-than, so the version
// named here still lacks the byte.
constexpr int64_t RESERVOIR_HARDNESS_AFTER = 5001;
constexpr const char* VERSION_ASSERT = SAVEGAME_VERSION_ASSERTION;

// Outside data that fails one of the chunk's assertions is refused with the assertion's text.
void logRefusedAssertion(const char* expressionText) {
    logError("quor_assert failed: {}", expressionText);
}

// The layout of some sections depends on the version, so an unset one cannot be read by guesswork;
// it is logged and the load refused.
bool versionGiven(const SavegameVersion& version) {
    if (!version.isSet()) {
        logRefusedAssertion(VERSION_ASSERT);
        return false;
    }
    return true;
}

// Takes the index in 64 bits so that a stored 64-bit value is checked before it is narrowed;
// narrowed first, a huge index could turn into a valid one.
bool blockIndexAccepted(const char* reader, const chunk_t& chunk, uint64_t blockIdx) {
    if (blockIdx >= CHUNK_BLOCK_COUNT) {
        logError("{}: block index {} out of range in chunk {}", reader, blockIdx, chunk.id);
        return false;
    }
    return true;
}

// Checks a stored count against the bytes that are left before anything is allocated or looped
// over, so a damaged count cannot ask for gigabytes. recordSize is the least a record can take;
// records with lists of their own check those again.
bool countAccepted(const char* reader, const chunk_t& chunk, const SectionReader& in, uint32_t count,
                   uint32_t recordSize) {
    if (!in.holds(count, recordSize)) {
        logError("{}: {} entries cannot fit the {} bytes left in chunk {}", reader, count, in.left(), chunk.id);
        return false;
    }
    return true;
}

// The section sizes of the chunk's record.
uint32_t orePatchSectionSize(const chunk_t& chunk) {
    // The two counts, one for patches and one for reservoirs, which are present even when both
    // lists are empty.
    uint64_t size = 4 + 4;
    for (const OrePatch* patch : chunk.vec_orePatches) {
        // Of the 50 fixed bytes, 36 are the nine bounds, 4 the block count, 1 the hardness, and
        // the rest the id and ore type. A patch of 10 blocks takes 90 bytes. This sum must follow
        // each field the writer puts, or the last fields no longer fit.
        size += 50 + 4 * static_cast<uint64_t>(patch->vec_blocks.size());
    }
    for (const Reservoir* reservoir : chunk.vec_reservoirs) {
        // Larger than a patch's fixed part by 15 bytes, for the wider fields and the amount that
        // follows the block list.
        size += 65 + 4 * static_cast<uint64_t>(reservoir->vec_blocks.size());
    }
    return static_cast<uint32_t>(size);
}

// Writes the nine values in the order getBounds reads them; the two must change together. fits is
// only ever lowered here, so the caller can collect one result over a whole section.
void putBounds(SectionWriter& out, uint32_t minX, uint32_t minY, uint32_t minZ, uint32_t maxX, uint32_t maxY,
               uint32_t maxZ, uint32_t sizeX, uint32_t sizeY, uint32_t sizeZ, bool& fits) {
    for (uint32_t value : {minX, minY, minZ, maxX, maxY, maxZ, sizeX, sizeY, sizeZ}) {
        // The put stands before fits, because the other way round a single failure would skip the
        // later puts through short-circuiting.
        fits = out.put(value) && fits;
    }
}

// Serves OrePatch and Reservoir alike, which have the same nine uint32_t fields. After a failed
// read the loop goes on, so that fields which can no longer be read are set to 0 rather than left
// as they were.
template <typename Deposit>
bool getBounds(SectionReader& in, Deposit& deposit) {
    bool read = true;
    for (uint32_t* value : {&deposit.minX, &deposit.minY, &deposit.minZ, &deposit.maxX, &deposit.maxY, &deposit.maxZ,
                            &deposit.sizeX, &deposit.sizeY, &deposit.sizeZ}) {
        read = in.get(*value) && read;
    }
    return read;
}

// A block list of a patch or reservoir: its count, then that many indices.
bool getBlockList(const char* reader, const chunk_t& chunk, SectionReader& in, std::vector<uint32_t>& blocks) {
    uint32_t count = 0;
    if (!in.get(count) || !countAccepted(reader, chunk, in, count, sizeof(uint32_t))) {
        return false;
    }
    // The count has been held against the bytes left, so the list cannot grow beyond what the
    // section really carries, and the reads in the loop below cannot run short.
    blocks.resize(count);
    for (uint32_t& block : blocks) {
        in.get(block);
        if (!blockIndexAccepted(reader, chunk, block)) {
            return false;
        }
    }
    return true;
}

// What decompressing a terrain frame answers: zstd's result.
size_t decompressTerrainFrame(const std::vector<uint8_t>& frame) {
    // The output goes to a pooled scratch array and is thrown away; only the result counts. This
    // runs on the workers and the simulation thread at the same time, so each call takes its own
    // array.
    TerrainArrayBuffer* scratch = chunkManager->pool_terrainArrays->acquire();
    const size_t result =
        decompressOnThisThread(scratch->terrainArray, sizeof(scratch->terrainArray), frame.data(), frame.size());
    chunkManager->pool_terrainArrays->release(scratch);
    return result;
}

// Asks only the frame header for the size it declares, which is cheap and comes before
// decompressing. The values zstd gives for an unknown size or a broken header are huge and so do
// not match either.
bool holdsOneTerrainArray(const std::vector<uint8_t>& frame) {
    return !frame.empty() && ZSTD_getFrameContentSize(frame.data(), frame.size()) == CHUNK_BLOCK_COUNT;
}

// The results of the frames a load decompressed on the workers, by the record's frame;
// filled and read on the simulation thread, for the length of one load.
std::map<const std::vector<uint8_t>*, size_t> framesDecompressedAhead;

// The zstd frame of a terrain section must hold exactly one terrain array: checked by
// decompressing it once, so that no later use of the chunk meets a broken frame.
bool terrainFrameAccepted(const chunk_t& chunk, const std::vector<uint8_t>& frame) {
    if (!holdsOneTerrainArray(frame)) {
        logError("chunk_t::readSavegameSections: terrain of chunk {} is not a frame of {} bytes", chunk.id,
                 CHUNK_BLOCK_COUNT);
        return false;
    }
    // The lookup goes by the address of the record's vector. A load that passes a copy of the
    // record simply finds nothing and decompresses here, which costs time but gives the same
    // answer.
    const auto ahead = framesDecompressedAhead.find(&frame);
    const size_t result = ahead != framesDecompressedAhead.end() ? ahead->second : decompressTerrainFrame(frame);
    // The header's claim is not enough: the data behind it can be damaged or end early, so the
    // number of bytes really produced is compared as well.
    if (ZSTD_isError(result) || result != CHUNK_BLOCK_COUNT) {
        logError("chunk_t::readSavegameSections: terrain of chunk {} does not decompress: {}", chunk.id,
                 ZSTD_isError(result) ? ZSTD_getErrorName(result) : "short frame");
        return false;
    }
    return true;
}

// A stack that holds nothing, names no registered item or lies in another chunk could
// never be picked up: such a record is refused alone, the rest of the chunk loads.
bool droppedItemAccepted(const DroppedItemData& record, uint64_t chunkId) {
    constexpr const char* READER = "chunk_t::readSavegameSections";
    if (record.itemCount == 0) {
        logError("{}: dropped item {} of chunk {} holds no items", READER, record.id, chunkId);
        return false;
    }
    if (templateManager_getItemTemplate(record.itemTemplateId) == nullptr) {
        logError("{}: dropped item {} of chunk {} names the unknown item {}", READER, record.id, chunkId,
                 record.itemTemplateId);
        return false;
    }
    if (record.chunkId != chunkId) {
        logError("{}: dropped item {} of chunk {} names chunk {}", READER, record.id, chunkId, record.chunkId);
        return false;
    }
    return true;
}

// The frames of one load, taken one at a time by whoever is free: the workers and the
// simulation thread itself, which so never waits longer than decompressing them alone.
struct TerrainFrameWork {
    // frames, results and decompressed run in parallel: one index means the same record in each.
    // They get their full size before the first job is pushed and are not resized while jobs run.
    std::vector<const std::vector<uint8_t>*> frames;
    std::vector<size_t> results;
    // Bytes rather than bool, since vector<bool> packs neighbours into one word and threads
    // setting adjacent entries would then race.
    std::vector<uint8_t> decompressed;
    // The next frame to take. fetch_add gives each index to one thread only, so the slots in
    // results need no lock.
    std::atomic<size_t> next{0};
    // Jobs that have not finished. A job counts itself done under the lock, so that the
    // waiting thread cannot end the work while the last job still touches it.
    uint32_t running = 0;
    // Guards running; the frames themselves are shared out through next.
    std::mutex lock;
    std::condition_variable allDone;

    void finishJob() {
        const std::lock_guard guard(lock);
        if (--running == 0) {
            allDone.notify_one();
        }
    }
    // The condition is tested before sleeping and after each wake-up, so jobs that finished before
    // the wait began, or a spurious wake-up, do no harm.
    void waitForJobs() {
        std::unique_lock guard(lock);
        allDone.wait(guard, [this] { return running == 0; });
    }

    // Run by the workers and by the simulation thread until the index passes the end. Each thread
    // overshoots by one fetch, which does not matter because the index is compared before it is
    // used.
    void drain() {
        for (size_t i = next.fetch_add(1); i < frames.size(); i = next.fetch_add(1)) {
            // A frame with a wrong header is left unmarked. terrainFrameAccepted meets it again
            // during the load and reports it there with the chunk's id.
            if (holdsOneTerrainArray(*frames[i])) {
                results[i] = decompressTerrainFrame(*frames[i]);
                decompressed[i] = 1;
            }
        }
    }
};

class QuorJob_TerrainFrameCheck : public QuorJob {
public:
    void execute() override {
        work->drain();
        // Has to come last: once the count reaches 0 the waiting thread may go on and destroy the
        // work.
        work->finishJob();
    }
    // Its share is taken by the others.
    void dropUnrun() override { work->finishJob(); }

    // Borrowed from the constructor that pushes the job, which must set it before pushing because
    // a worker may start at once.
    TerrainFrameWork* work = nullptr;
};

}  // namespace

// --- writing ---

bool chunks_toSavegame_writeAdditionalBlockData(uint64_t chunkId, uint8_t* buffer, uint32_t size) {
    // Goes by id through the chunk manager, so a chunk that is not registered there cannot be
    // written, even if the caller holds it.
    const chunk_t* chunk = chunkManager->findChunk(chunkId);
    if (chunk == nullptr) {
        return false;
    }
    SectionWriter out(buffer, size);
    if (!out.put(static_cast<uint32_t>(chunk->map_additionalBlockData.size()))) {
        return false;
    }
    bool fits = true;
    for (const auto& [blockIdx, data] : chunk->map_additionalBlockData) {
        // The fields stand in the order the reader takes them. As in putBounds the puts come
        // before fits, so one entry that does not fit does not keep the following ones from being
        // tried.
        fits = out.put(blockIdx) && out.put(data->kind) && out.put(data->refId) && out.put(data->amount) && fits;
    }
    quor_assert(fits);
    return true;
}

// Writes the newest layout, with both hardness bytes, whatever version the chunk was loaded from.
// The order is patches with their blocks, then reservoirs with their blocks; the reader has no
// markers to find its way by.
bool chunks_toSavegame_writeOrePatchData(uint64_t chunkId, uint8_t* buffer, uint32_t size) {
    const chunk_t* chunk = chunkManager->findChunk(chunkId);
    if (chunk == nullptr) {
        return false;
    }
    SectionWriter out(buffer, size);
    if (!out.put(static_cast<uint32_t>(chunk->vec_orePatches.size()))) {
        return false;
    }
    bool fits = true;
    for (const OrePatch* patch : chunk->vec_orePatches) {
        fits = out.put(patch->id) && out.put(patch->oreTypeIdx) && out.put(patch->miningLayerHardness) && fits;
        putBounds(out, patch->minX, patch->minY, patch->minZ, patch->maxX, patch->maxY, patch->maxZ, patch->sizeX,
                  patch->sizeY, patch->sizeZ, fits);
        fits = out.put(static_cast<uint32_t>(patch->vec_blocks.size())) && fits;
        for (uint32_t block : patch->vec_blocks) {
            fits = out.put(block) && fits;
        }
    }
    fits = out.put(static_cast<uint32_t>(chunk->vec_reservoirs.size())) && fits;
    for (const Reservoir* reservoir : chunk->vec_reservoirs) {
        fits = out.put(reservoir->id) && out.put(reservoir->reservoirTypeId) &&
               out.put(reservoir->miningLayerHardness) && fits;
        putBounds(out, reservoir->minX, reservoir->minY, reservoir->minZ, reservoir->maxX, reservoir->maxY,
                  reservoir->maxZ, reservoir->sizeX, reservoir->sizeY, reservoir->sizeZ, fits);
        fits = out.put(static_cast<uint32_t>(reservoir->vec_blocks.size())) && fits;
        for (uint32_t block : reservoir->vec_blocks) {
            fits = out.put(block) && fits;
        }
        // The amount follows the block list and not the fixed fields, so its place in the record
        // depends on the number of blocks.
        fits = out.put(reservoir->amount_fpm) && fits;
    }
    quor_assert(fits);
    return true;
}

// Sizes each section first and then fills it. The additional block and ore patch sections are
// written through functions that look the chunk up by id, so the chunk should be registered with
// the manager when it is saved.
void chunk_t::toSavegame(ChunkData& data) {
    data.id = id;
    data.chunkX = chunkX;
    data.chunkZ = chunkZ;

    data.vec_droppedItems.resize(map_droppedItems.size());
    size_t itemIdx = 0;
    for (const auto& [itemId, item] : map_droppedItems) {
        data.vec_droppedItems[itemIdx++] = DroppedItemData{
            item->id, item->itemTemplateId, item->itemCount, {item->x_fpm, item->y_fpm, item->z_fpm}, item->chunkId};
    }
    // Only the ids are stored; initFromSavegame turns them back into pointers. They are appended,
    // unlike the dropped items, so the record must arrive with an empty critter list.
    for (const auto& [critterId, critter] : map_critters) {
        data.vec_critters.push_back(critterId);
    }
    data.critterSimEnabledUntilTickId = critterSimEnabledUntilTickId;

    chunk_t* self = chunkManager->findChunk(id);
    // A terrain that is held decompressed is packed first, so that the frame and its size are up
    // to date. This must happen before the section is sized from terrainArrayCompressedDataSize
    // just below.
    if (self != nullptr && self->terrainArrayDecompressed != nullptr) {
        chunks_compressData(self);
    }
    data.bin_terrainData.assign(self != nullptr ? terrainArrayCompressedDataSize : 0, 0);
    data.bin_additionalBlockData.assign(4 + ADDITIONAL_BLOCK_ENTRY_ROOM * map_additionalBlockData.size(), 0);
    // The 8 extra bytes are for the plant count in front and the kind count behind the plants.
    data.bin_worldDecorData.assign(VEGETATION_ENTRY_SIZE * vec_vegetation.size() + 8, 0);
    data.bin_orePatchData.assign(orePatchSectionSize(*this), 0);
    data.bin_mapData.assign(CHUNK_MAP_SECTION_SIZE, 0);

    // Terrain: the frame as it is.
    if (self == nullptr) {
        quorAssertFailed(
            "chunks_toSavegame_writeTerrainData(id, data.bin_terrainData.data(), "
            "(uint32)data.bin_terrainData.size()) == true");
    } else if (terrainArrayCompressedDataSize != 0) {
        std::memcpy(data.bin_terrainData.data(), terrainArrayCompressed, terrainArrayCompressedDataSize);
    }

    if (!chunks_toSavegame_writeAdditionalBlockData(id, data.bin_additionalBlockData.data(),
                                                    static_cast<uint32_t>(data.bin_additionalBlockData.size()))) {
        quorAssertFailed(
            "chunks_toSavegame_writeAdditionalBlockData(id, data.bin_additionalBlockData.data(), "
            "(uint32)data.bin_additionalBlockData.size()) == true");
    }

    SectionWriter vegetation(data.bin_worldDecorData.data(), static_cast<uint32_t>(data.bin_worldDecorData.size()));
    if (!(vegetation.put(static_cast<uint32_t>(vec_vegetation.size())) &&
          vegetation.putBytes(vec_vegetation.data(),
                              static_cast<uint32_t>(VEGETATION_ENTRY_SIZE * vec_vegetation.size())) &&
          vegetation.put(vegetationKindCount))) {
        quorAssertFailed(
            "chunks_toSavegame_writeWorldDecorData(id, data.bin_worldDecorData.data(), "
            "(uint32)data.bin_worldDecorData.size()) == true");
    }

    if (!chunks_toSavegame_writeOrePatchData(id, data.bin_orePatchData.data(),
                                             static_cast<uint32_t>(data.bin_orePatchData.size()))) {
        quorAssertFailed(
            "chunks_toSavegame_writeOrePatchData(id, data.bin_orePatchData.data(), "
            "(uint32)data.bin_orePatchData.size()) == true");
    }

    SectionWriter maps(data.bin_mapData.data(), static_cast<uint32_t>(data.bin_mapData.size()));
    // Four layers of one byte per column, without a header. chunks_fromSavegame_readMapData relies
    // on the same order.
    for (const uint8_t* layer : {mapTopBlockType, mapEntityColour, mapLiquidType, mapLiquidAmount}) {
        maps.putBytes(layer, CHUNK_COLUMN_COUNT);
    }
}

// --- reading ---

bool chunks_fromSavegame_readAdditionalBlockData(chunk_t* chunk, const uint8_t* buffer, uint32_t size) {
    constexpr const char* READER = "chunks_fromSavegame_readAdditionalBlockData";
    SectionReader in(buffer, size);
    uint32_t count = 0;
    if (!in.get(count)) {
        return false;
    }
    // This covers the whole loop below: with count times 21 bytes present, none of the four reads
    // per entry can fail, so their results are not looked at. Bytes behind the last entry are
    // ignored.
    if (!countAccepted(READER, *chunk, in, count, ADDITIONAL_BLOCK_ENTRY_SIZE)) {
        return false;
    }
    for (uint32_t i = 0; i < count; ++i) {
        uint64_t blockIdx = 0;
        uint8_t kind = 0;
        uint64_t refId = 0;
        uint32_t amount = 0;
        in.get(blockIdx);
        in.get(kind);
        in.get(refId);
        in.get(amount);
        if (!blockIndexAccepted(READER, *chunk, blockIdx)) {
            return false;
        }
        if (kind > MAX_ADDITIONAL_BLOCK_KIND) {
            logError("{}: unknown kind {} at block {} in chunk {}", READER, kind, blockIdx, chunk->id);
            return false;
        }
        // A repeated index keeps its first entry.
        chunk->addAdditionalBlockData(static_cast<uint32_t>(blockIdx), kind, refId, amount);
    }
    return true;
}

bool chunks_fromSavegame_readWorldDecorData(chunk_t* chunk, const uint8_t* buffer, uint32_t size,
                                            const SavegameVersion& version) {
    constexpr const char* READER = "chunks_fromSavegame_readWorldDecorData";
    SectionReader in(buffer, size);
    uint32_t count = 0;
    // The result may be ignored here: an empty section gives a count of 0, passes the count check,
    // and is refused by the read of the kind count at the end.
    in.get(count);
    if (!countAccepted(READER, *chunk, in, count, VEGETATION_ENTRY_SIZE)) {
        return false;
    }
    chunk->vec_vegetation.resize(count);
    // The product fits 32 bits, because countAccepted has shown it to be no larger than the bytes
    // left.
    in.getBytes(chunk->vec_vegetation.data(), count * VEGETATION_ENTRY_SIZE);
    // The entries came in as raw memory, so each block index is checked afterwards. A bad one
    // refuses the chunk, although the list is already filled.
    for (const VegetationEntry& plant : chunk->vec_vegetation) {
        if (!blockIndexAccepted(READER, *chunk, plant.blockIdx)) {
            return false;
        }
    }
    if (!versionGiven(version)) {
        return false;
    }
    // Savegames of x.4.0 read by a game of revision 1 carry four more words here.
    if (version.minor == 4 && version.revision == 0 && pluginManager.gameVersionRevision == 1) {
        for (int i = 0; i < 4; ++i) {
            uint32_t skipped = 0;
            in.get(skipped);
        }
    }
    // The kind count is also what tells a complete section from one that is cut short.
    return in.get(chunk->vegetationKindCount);
}

bool chunks_fromSavegame_readOrePatchData(chunk_t* chunk, const uint8_t* buffer, uint32_t size, int32_t major,
                                          int32_t minor, int32_t revision) {
    constexpr const char* READER = "chunks_fromSavegame_readOrePatchData";
    const int64_t version = SavegameVersion{major, minor, revision}.number();
    // The two bytes came in one version after the other: a 0.5.1 savegame has the number 5001,
    // which is above 5000 but not above 5001, so its patches carry the byte and its reservoirs do
    // not.
    const bool patchHardness = version > ORE_PATCH_HARDNESS_AFTER;
    const bool reservoirHardness = version > RESERVOIR_HARDNESS_AFTER;
    SectionReader in(buffer, size);

    uint32_t patchCount = 0;
    if (!in.get(patchCount) ||
        !countAccepted(READER, *chunk, in, patchCount, patchHardness ? 50u : 49u)) {
        return false;
    }
    for (uint32_t i = 0; i < patchCount; ++i) {
        // Pooled patches keep what they held. The chunk owns it from here on.
        OrePatch* patch = chunkManager->pool_orePatches->acquire();
        *patch = OrePatch{};
        chunk->vec_orePatches.push_back(patch);
        // The reads stop at the first that fails. Without the byte in the savegame, the hardness
        // keeps the default given by the reset above.
        const bool read = in.get(patch->id) && in.get(patch->oreTypeIdx) &&
                          (!patchHardness || in.get(patch->miningLayerHardness)) && getBounds(in, *patch);
        if (!read || !getBlockList(READER, *chunk, in, patch->vec_blocks)) {
            return false;
        }
    }

    uint32_t reservoirCount = 0;
    if (!in.get(reservoirCount) ||
        !countAccepted(READER, *chunk, in, reservoirCount, reservoirHardness ? 65u : 64u)) {
        return false;
    }
    for (uint32_t i = 0; i < reservoirCount; ++i) {
        // Reservoirs come from new, not from a pool as the patches do, so the two must be given
        // back differently. It is put in the chunk's list before it is read, so a failed read does
        // not lose it.
        auto* reservoir = new Reservoir();
        chunk->vec_reservoirs.push_back(reservoir);
        const bool read = in.get(reservoir->id) && in.get(reservoir->reservoirTypeId) &&
                          (!reservoirHardness || in.get(reservoir->miningLayerHardness)) &&
                          getBounds(in, *reservoir);
        if (!read || !getBlockList(READER, *chunk, in, reservoir->vec_blocks) || !in.get(reservoir->amount_fpm)) {
            return false;
        }
    }
    return true;
}

bool chunks_fromSavegame_readMapData(chunk_t* chunk, const uint8_t* buffer, uint32_t size) {
    // Tested before a layer is touched, so a refused section leaves the chunk's map layers as they
    // were. The caller depends on this when it carries on without the map.
    if (size != CHUNK_MAP_SECTION_SIZE) {
        return false;
    }
    SectionReader in(buffer, size);
    for (uint8_t* layer : {chunk->mapTopBlockType, chunk->mapEntityColour, chunk->mapLiquidType,
                           chunk->mapLiquidAmount}) {
        in.getBytes(layer, CHUNK_COLUMN_COUNT);
    }
    return true;
}

// Gives back either a chunk whose sections were accepted or null; a half-read chunk is destroyed
// here. Critters are not connected yet, which is left to initFromSavegame.
chunk_t* chunk_t::createFromSavegame(const ChunkData& data, const SavegameVersion& version) {
    chunk_t* chunk = create(data.id, true, &data);
    if (!chunk->readSavegameSections(data, version)) {
        logError("chunk_t::createFromSavegame: chunk {} refused", data.id);
        destroy(chunk);
        return nullptr;
    }
    return chunk;
}

// Returns false at the first section it cannot accept, and the chunk then holds whatever was read
// up to there, so the caller must destroy it. Two things do not refuse the chunk: a bad dropped
// item is left out, and map data of the wrong size is dropped.
bool chunk_t::readSavegameSections(const ChunkData& data, const SavegameVersion& version) {
    // The coordinates are the id's halves; a record that says otherwise is not this chunk.
    if (data.chunkX != chunkXOfId(data.id) || data.chunkZ != chunkZOfId(data.id)) {
        logError("chunk_t::readSavegameSections: chunk {} has the coordinates {}, {}", data.id, data.chunkX,
                 data.chunkZ);
        return false;
    }
    id = data.id;
    chunkX = data.chunkX;
    chunkZ = data.chunkZ;

    for (const DroppedItemData& record : data.vec_droppedItems) {
        if (!droppedItemAccepted(record, data.id)) {
            continue;
        }
        auto* item = new DroppedItem{record.id,          record.itemTemplateId, record.itemCount, record.position[0],
                                     record.position[1], record.position[2],    record.chunkId};
        // A repeated id replaces the earlier stack, which goes.
        auto [entry, inserted] = map_droppedItems.try_emplace(item->id, item);
        // try_emplace leaves an existing entry alone, so the old stack is still reachable here and
        // can be deleted before its pointer is overwritten.
        if (!inserted) {
            delete entry->second;
            entry->second = item;
        }
    }
    critterSimEnabledUntilTickId = data.critterSimEnabledUntilTickId;

    // Tested before the terrain is decompressed and its buffer allocated, since the readers
    // further down choose their layout by the version.
    if (!versionGiven(version)) {
        return false;
    }

    // The pointer is overwritten below; a buffer already held by the chunk would be lost.
    quor_assert(terrainArrayCompressed == nullptr);
    if (!terrainFrameAccepted(*this, data.bin_terrainData)) {
        return false;
    }
    const auto frameSize = static_cast<uint32_t>(data.bin_terrainData.size());
    // Room for a fifth more, so that a terrain that grows a little keeps its buffer.
    terrainArrayCompressedBufferSize = static_cast<uint32_t>(static_cast<float>(frameSize) * 1.2f);
    // The size is not zero, because an empty frame has been refused above. A frame of 1000 bytes
    // gets a buffer of 1200. The memory comes from malloc and must go back through free or
    // realloc, not delete.
    terrainArrayCompressed = static_cast<uint8_t*>(std::malloc(terrainArrayCompressedBufferSize));
    if (terrainArrayCompressed == nullptr) {
        fatalError("chunk_t::readSavegameSections: out of memory for the compressed terrain");
    }
    std::memcpy(terrainArrayCompressed, data.bin_terrainData.data(), frameSize);
    // The size of the frame, not of the buffer: toSavegame copies exactly this many bytes, and the
    // spare room must not end up in the savegame.
    terrainArrayCompressedDataSize = frameSize;

    if (!chunks_fromSavegame_readAdditionalBlockData(this, data.bin_additionalBlockData.data(),
                                                     static_cast<uint32_t>(data.bin_additionalBlockData.size()))) {
        logRefusedAssertion(
            "chunks_fromSavegame_readAdditionalBlockData(this, data->bin_additionalBlockData.data(), "
            "(uint32)data->bin_additionalBlockData.size()) == true");
        return false;
    }
    if (!chunks_fromSavegame_readWorldDecorData(this, data.bin_worldDecorData.data(),
                                                static_cast<uint32_t>(data.bin_worldDecorData.size()), version)) {
        logRefusedAssertion(
            "chunks_fromSavegame_readWorldDecorData(this, data->bin_worldDecorData.data(), "
            "(uint32)data->bin_worldDecorData.size()) == true");
        return false;
    }
    if (!chunks_fromSavegame_readOrePatchData(this, data.bin_orePatchData.data(),
                                              static_cast<uint32_t>(data.bin_orePatchData.size()), version.major,
                                              version.minor, version.revision)) {
        logRefusedAssertion(
            "chunks_fromSavegame_readOrePatchData(this, data->bin_orePatchData.data(), "
            "(uint32)data->bin_orePatchData.size(), (sint32)version_major, (sint32)version_minor, "
            "(sint32)version_rev) == true");
        return false;
    }
    if (!chunks_fromSavegame_readMapData(this, data.bin_mapData.data(),
                                         static_cast<uint32_t>(data.bin_mapData.size()))) {
        // Tolerated: the layers stay empty until the terrain is drawn again.
        logWarning("Map data size mismatch. Throwing away map data: {}{}", data.bin_mapData.size(),
                   CHUNK_MAP_SECTION_SIZE);
    }
    return true;
}

// The second step of a load, to be run once the critters exist, since the record knows them only
// by id. An id that is not found is logged and skipped, and without a lookup function that goes
// for each of them.
void chunk_t::initFromSavegame(const ChunkData& data, CritterLookup findCritter) {
    for (uint64_t critterId : data.vec_critters) {
        ChunkResident* critter = findCritter != nullptr ? findCritter(critterId) : nullptr;
        if (critter == nullptr) {
            logError("chunk_t::initFromSavegame: critter doesn't exist: {}/{}", critterId, id);
            continue;
        }
        // The chunk stores a plain pointer to the critter; an id listed twice ends up as one
        // entry.
        map_critters.insert_or_assign(critterId, critter);
    }
}

// --- terrain frames decompressed ahead ---

TerrainFramesDecompressedAhead::TerrainFramesDecompressedAhead(const std::vector<ChunkData>& records) {
    // With no queue or a single record there is nothing to share out. The map then stays empty and
    // terrainFrameAccepted decompresses during the load itself.
    if (quorJobQueue == nullptr || records.size() < 2) {
        return;
    }
    // Lives on this stack frame, as do the jobs, so the constructor must not return before
    // waitForJobs has seen each job finish.
    TerrainFrameWork work;
    for (const ChunkData& record : records) {
        // These addresses become the keys of framesDecompressedAhead, so the records must not be
        // moved or resized between here and the end of the load.
        work.frames.push_back(&record.bin_terrainData);
    }
    work.results.assign(records.size(), 0);
    work.decompressed.assign(records.size(), 0);
    // One job fewer than there are records, because this thread takes a share too: 8 workers and 5
    // records make 4 jobs.
    const size_t jobCount = std::min<size_t>(static_cast<size_t>(quorJobQueue->workerCount()), records.size() - 1);
    // Created at full size, because the queue is given pointers to the elements and a growing
    // vector would move them.
    std::vector<QuorJob_TerrainFrameCheck> jobs(jobCount);
    // Set before the first push. A job finishing earlier would otherwise count down from 0 and
    // wrap the unsigned counter.
    work.running = static_cast<uint32_t>(jobCount);
    for (QuorJob_TerrainFrameCheck& job : jobs) {
        job.jobListIndex = 0;
        job.work = &work;
        quorJobQueue->pushJob(&job);
    }
    work.drain();
    // When drain returns, the frames are handed out but not necessarily finished; others may still
    // be decompressing theirs. Jobs that have not started yet are waited for as well and find
    // nothing left to do.
    work.waitForJobs();
    for (size_t i = 0; i < work.frames.size(); ++i) {
        if (work.decompressed[i] != 0) {
            // The map is filled only now, by this thread alone, and so needs no lock.
            framesDecompressedAhead[work.frames[i]] = work.results[i];
        }
    }
}

// The keys are addresses, which a later load may reuse for other frames; a result left behind
// would then be taken for theirs. It empties the whole map, so two of these objects must not
// overlap.
TerrainFramesDecompressedAhead::~TerrainFramesDecompressedAhead() {
    framesDecompressedAhead.clear();
}

// --- the library block ---

bool chunks_writeLibraryBlock(uint8_t* buffer, uint32_t size) {
    // A larger buffer is accepted; the bytes behind the block are left untouched.
    if (size < CHUNK_LIBRARY_BLOCK_SIZE) {
        logError("chunks_toSavegame_writeLibData: {} bytes given, {} needed", size, CHUNK_LIBRARY_BLOCK_SIZE);
        return false;
    }
    SectionWriter out(buffer, size);
    // Two zero words open the block. chunks_readLibraryBlock skips them, so they have to stay to
    // keep the ids at their place.
    out.put(uint64_t{0});
    out.put(uint64_t{0});
    // The order of the two generators is part of the format and is repeated in
    // chunks_readLibraryBlock; swapping it on one side would exchange their ids.
    for (IdGenerator* generator :
         {chunkManager->idGen_buildingPartChunkGroups.get(), chunkManager->idGen_energySystems.get()}) {
        // Held just long enough to copy the number, so that an id handed out on another thread at
        // the same time is not read halfway.
        generator->lock->lock();
        const uint64_t lastId = generator->lastId;
        generator->lock->unlock();
        out.put(lastId);
    }
    return true;
}

bool chunks_readLibraryBlock(const uint8_t* buffer, uint32_t size) {
    // A block that is not whole is refused before anything changes: no generator is left
    // half loaded.
    if (size < CHUNK_LIBRARY_BLOCK_SIZE) {
        logError("chunks_fromSavegame_readLibData: {} bytes given, {} needed", size, CHUNK_LIBRARY_BLOCK_SIZE);
        return false;
    }
    SectionReader in(buffer, size);
    uint64_t skipped = 0;
    in.get(skipped);
    in.get(skipped);
    for (IdGenerator* generator :
         {chunkManager->idGen_buildingPartChunkGroups.get(), chunkManager->idGen_energySystems.get()}) {
        uint64_t lastId = 0;
        in.get(lastId);
        // Never below an id the load has handed out already: a block behind its savegame
        // would give a new group or energy system the id of a restored one.
        generator->lock->lock();
        // With the generator at 40, a block saying 25 leaves it at 40 and one saying 60 raises it
        // to 60. The comparison and the store share one lock, so no id can be handed out between
        // them.
        generator->lastId = std::max(generator->lastId, lastId);
        generator->lock->unlock();
    }
    return true;
}
