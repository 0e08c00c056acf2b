#pragma once
#include <cstdint>

// The operating system's side of the crash handling: fault signals and uncaught C++
// exceptions are turned into one FaultContext and handed to the crash handling, then
// passed on to whatever handled them before (or to the default action).
namespace platform {

// Exception codes in the form the crash log prints them.
constexpr uint32_t EXCEPTION_CODE_ACCESS_VIOLATION = 0xC0000005u;
constexpr uint32_t EXCEPTION_CODE_IN_PAGE_ERROR = 0xC0000006u;
constexpr uint32_t EXCEPTION_CODE_ILLEGAL_INSTRUCTION = 0xC000001Du;
constexpr uint32_t EXCEPTION_CODE_PRIVILEGED_INSTRUCTION = 0xC0000096u;
constexpr uint32_t EXCEPTION_CODE_FLOAT_DIVIDE_BY_ZERO = 0xC000008Eu;
constexpr uint32_t EXCEPTION_CODE_FLOAT_INEXACT_RESULT = 0xC000008Fu;
constexpr uint32_t EXCEPTION_CODE_FLOAT_INVALID_OPERATION = 0xC0000090u;
constexpr uint32_t EXCEPTION_CODE_FLOAT_OVERFLOW = 0xC0000091u;
constexpr uint32_t EXCEPTION_CODE_FLOAT_UNDERFLOW = 0xC0000093u;
constexpr uint32_t EXCEPTION_CODE_INTEGER_DIVIDE_BY_ZERO = 0xC0000094u;
constexpr uint32_t EXCEPTION_CODE_INTEGER_OVERFLOW = 0xC0000095u;
constexpr uint32_t EXCEPTION_CODE_BREAKPOINT = 0x80000003u;
// An abort (SIGABRT): in this process almost always the C library's heap checks, whose
// counterpart is the heap-corruption status. Uncaught exceptions, which abort too, are
// reported before with their own code.
constexpr uint32_t EXCEPTION_CODE_HEAP_CORRUPTION = 0xC0000374u;
constexpr uint32_t EXCEPTION_CODE_CPP_EXCEPTION = 0xE06D7363u;

// The faulting thread's state at the fault.
struct FaultContext {
    // The signal that ends the process when the fault is not survived.
    int signal = 0;
    uint32_t exceptionCode = 0;
    // The faulting instruction.
    uintptr_t address = 0;
    // RAX, RBX, RCX, RDX, RSP, RBP, RDI, RSI, R8 to R15, in this order.
    uint64_t registers[16] = {};
};

using FaultHandler = void (*)(const FaultContext& context);

// Installs handlers for SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP and SIGABRT (run on an
// alternate signal stack) and a terminate handler; each calls handler, then the
// handler that was installed before. Installing twice keeps the first installation.
// The library's own debugger break (raiseDebugBreak) is no fault: it passes untouched.
void installFaultHandlers(FaultHandler handler);

// Puts back the handlers that were there before, where ours are still installed.
void removeFaultHandlers();

// Gives the calling thread an alternate signal stack unless it has one, so that a
// stack overflow can still be reported. Freed when the thread ends.
void ensureThreadSignalStack();

// A breakpoint trap for an attached debugger, marked as the library's own so that the
// fault handlers let it pass when the debugger hands it back to the process.
void raiseDebugBreak();

// The fault handling's watchdog: unless disarmed within the given seconds, the process
// ends with the given signal (the fault's), whatever the handling is waiting on, such as
// a heap lock the faulting code holds. Arming again restarts the time. Uses alarm() and
// SIGALRM, whose previous action and pending alarm come back at disarming; safe inside a
// signal handler.
void armWatchdog(int signal, unsigned seconds);
void disarmWatchdog();

// Stores a 32-bit 0 at address 0.
void writeToAddressZero();

}  // namespace platform
