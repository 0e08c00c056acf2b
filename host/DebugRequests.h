#pragma once
// The host's side of the library's debug requests that need chunks (the resource map, the
// benchmark factory): while a watch lives, the chunks the library asks for through its
// benchmark-test callback are generated as any requested chunk, and its log lines are
// watched for the request's completion line before they go on to the host's own debug
// callback. One watch at a time.
#include <cstdint>

#include "host/NativeLibrary.h"

namespace host {

class DebugRequestWatch {
public:
    DebugRequestWatch(const NativeLibrary& library, const char* completionLine, native::DebugCallback debugLine);
    // The chunk callback taken back, the host's debug callback registered again.
    ~DebugRequestWatch();
    DebugRequestWatch(const DebugRequestWatch&) = delete;
    DebugRequestWatch& operator=(const DebugRequestWatch&) = delete;

    // The library logged the completion line.
    bool complete() const;
    // Chunks generated for the request.
    int32_t chunksAsked() const;

private:
    const NativeLibrary& library_;
    native::DebugCallback debugLine_;
};

}  // namespace host
