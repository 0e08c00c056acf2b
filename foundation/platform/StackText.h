#pragma once
#include <cstdint>
#include <string>

// The calling thread's stack as the log appends it: one line per frame,
// "function () (at file:line)". Frames without a name, the logging code's own frames
// and the frames of the process start-up and thread entry are left out.
namespace platform {

// skipFrames counts frames after those of the stack walker itself.
std::string captureStackText(int skipFrames);

// The stack text of a faulting thread, from within its fault handling: starts at the
// frame that executes faultAddress. usable is false when the walk failed before it
// found a frame.
std::string captureFaultStackText(uintptr_t faultAddress, bool& usable);

// Up to maxFrames code addresses of the calling thread's stack, innermost first;
// returns how many were written.
int captureStackAddresses(uintptr_t* addresses, int maxFrames);

// The name of the function holding the address, or empty when unknown.
std::string symbolNameAt(uintptr_t address);

// Loads the debug information once so that the first real log line is not slow.
void warmUpStackWalker();

// True when a tracer (debugger) is attached to the process.
bool isDebuggerPresent();

// A breakpoint trap (SIGTRAP), handled by the crash handling like any fault.
[[noreturn]] void trapBreakpoint();
void breakIntoDebugger();

}  // namespace platform
