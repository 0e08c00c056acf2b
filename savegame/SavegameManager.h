#pragma once
// Saving and loading a game. A save runs in four calls from the host: prepare makes an
// empty staging record, each populate call fills one section of it from the live game
// (ten phases), finalize packs it into one msgpack document and keeps the bytes, and
// populateByteData hands them over and lets them go. A load reads a whole document into
// a staging record of its own first and only then hands its sections to their owners,
// in the order later owners rely on: a document that does not read hands nothing over.
//
// One process-wide block, on the simulation thread only, between the host's ticks. The
// library reads and writes no files; storage is the host's.
#include <cstdint>
#include <memory>

#include "entities/records/SavegameRecord.h"

struct SavegameRoot;

class SavegameManager {
public:
    SavegameManager();
    ~SavegameManager();
    SavegameManager(const SavegameManager&) = delete;
    SavegameManager& operator=(const SavegameManager&) = delete;

    static constexpr int32_t POPULATE_PHASES = 10;

    // A new staging record (one of an unfinished save goes), phase 0 next.
    SavegameRoot* prepareSavegame();
    // Runs the next phase; true once the last one has run (and for every later call,
    // which runs nothing). Without a staging record: logged, true.
    bool populateSavegame();
    // Packs the staging record and keeps the document (one never handed over goes) and
    // answers its length; the staging record goes. Without a staging record, when the
    // packer fails or the document reaches 2^31 bytes: logged, 0, no document.
    int32_t finalizeSavegame();
    // Copies the document into the host's buffer and lets it go. A buffer smaller than the
    // document, or no document: the assertion is logged, nothing copied, nothing let go.
    void populateByteData(uint8_t* destination, uint32_t capacity);
    // Loads a document in place of a new game's start. Refused with a logged error, before
    // any owner restores anything: a version of 0.0.0, bytes that are not one document
    // of records whose values fit their members.
    void loadData(const uint8_t* data, uint32_t size, int32_t versionMajor, int32_t versionMinor,
                  int32_t versionRevision, int32_t versionFourth);

    std::unique_ptr<SavegameRoot> stagingRecord;
    int32_t populatePhase = 0;
    // The packed document; its storage stays between saves, so that the next save packs
    // into memory already in place.
    SavegameBuffer savegameBuffer;
    uint32_t savegameBufferSize = 0;
    bool hasValidSaveData = false;
    // The version of the latest load, handed to the chunk readers, which choose their
    // layouts by it.
    int32_t lastLoadedSavegameVersion_major = 0;
    int32_t lastLoadedSavegameVersion_minor = 0;
    int32_t lastLoadedSavegameVersion_revision = 0;
    // Stored, never read.
    int32_t lastLoadedSavegameVersion_fourth = 0;

private:
    void releaseDocument();
};

extern SavegameManager savegameManager;
