#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

// The calling thread's stack as the log appends it: one line per frame,
// "function () (at file:line)". Frames without a name, the logging code's own frames
// and the frames of the process start-up and thread entry are left out.
namespace platform {

// skipFrames counts frames after those of the stack walker itself.
std::string captureStackText(int skipFrames);

// The stack text of a faulting thread, from within its fault handling: starts at the
// frame that executes faultAddress. Written into text (NUL-terminated, cut at capacity)
// without allocation, so safe inside a signal handler once the walker is warmed up; one
// caller at a time. Returns the length; usable is false when the walk failed before it
// found a frame.
size_t captureFaultStackText(uintptr_t faultAddress, char* text, size_t capacity, bool& usable);

// Up to maxFrames code addresses of the calling thread's stack, innermost first;
// returns how many were written. Safe inside a signal handler.
int captureStackAddresses(uintptr_t* addresses, int maxFrames);

// The name of the function holding the address (empty when unknown), cut at capacity.
// Safe inside a signal handler once the walker is warmed up.
void symbolNameAt(uintptr_t address, char* name, size_t capacity);

// Loads the debug information once so that the first real log line is not slow, and so
// that the fault handling finds it loaded.
void warmUpStackWalker();

// True when a debugger is attached: the process's tracer is gdb or lldb (by the name of
// the tracing thread, gdbserver and lldb-server included). Other tracers, such as strace
// or ltrace, are no debugger. Safe inside a signal handler.
bool isDebuggerPresent();

// A breakpoint trap (SIGTRAP), handled by the crash handling like any fault.
[[noreturn]] void trapBreakpoint();
// A break for an attached debugger; never a crash, even when the debugger hands the
// trap back to the process.
void breakIntoDebugger();

}  // namespace platform
