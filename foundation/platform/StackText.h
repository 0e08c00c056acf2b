#pragma once
#include <string>

// The calling thread's stack as the log appends it: one line per frame,
// "function () (at file:line)". Frames without a name, the logging code's own frames
// and the frames of the process start-up and thread entry are left out.
namespace platform {

// skipFrames counts frames after those of the stack walker itself.
std::string captureStackText(int skipFrames);

// Loads the debug information once so that the first real log line is not slow.
void warmUpStackWalker();

// True when a tracer (debugger) is attached to the process.
bool isDebuggerPresent();

// A breakpoint trap (SIGTRAP), handled by the crash handling like any fault.
[[noreturn]] void trapBreakpoint();
void breakIntoDebugger();

}  // namespace platform
