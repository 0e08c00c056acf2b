#pragma once

// The world's storage: chunk maps, the streaming window and the generation loop.
class ChunkManager {
public:
    static void createInstance();
    static void destroyInstance();

private:
    ChunkManager();
    ~ChunkManager();
};

extern ChunkManager* chunkManager;
