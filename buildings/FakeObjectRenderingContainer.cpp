#include "buildings/FakeObjectRenderingContainer.h"

PerChunkSet<FakeObjectRenderingContainer> fakeObjectRenderingContainersByChunk{
    "chunk_t::registerFakeObjectRenderingContainer: already in map",
    "chunk_t::deRegisterFakeObjectRenderingContainer: missing in map"};
