#include "foundation/platform/FaultSignals.h"

#include <pthread.h>
#include <sys/mman.h>
#include <ucontext.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <exception>

namespace platform {
namespace {

constexpr int FAULT_SIGNALS[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGABRT};
constexpr int FAULT_SIGNAL_COUNT = sizeof(FAULT_SIGNALS) / sizeof(FAULT_SIGNALS[0]);

// Room for the stack walk, symbol lookup and file writing of the crash handling.
constexpr size_t SIGNAL_STACK_SIZE = 1024 * 1024;

// Written by install and remove on the host's thread, read by the handlers on any
// thread. The previous actions stay valid after removal: a handler installed over
// ours may still call ours, which then only passes the signal on.
struct sigaction previousActions[FAULT_SIGNAL_COUNT];
std::atomic<FaultHandler> activeHandler{nullptr};
std::terminate_handler previousTerminate = nullptr;
bool installed = false;

int signalIndex(int signal) {
    for (int i = 0; i < FAULT_SIGNAL_COUNT; ++i) {
        if (FAULT_SIGNALS[i] == signal) {
            return i;
        }
    }
    return -1;
}

uint32_t exceptionCodeFor(int signal, const siginfo_t* info) {
    switch (signal) {
        case SIGSEGV:
            return EXCEPTION_CODE_ACCESS_VIOLATION;
        case SIGBUS:
            return EXCEPTION_CODE_IN_PAGE_ERROR;
        case SIGILL:
            return info->si_code == ILL_PRVOPC || info->si_code == ILL_PRVREG ? EXCEPTION_CODE_PRIVILEGED_INSTRUCTION
                                                                              : EXCEPTION_CODE_ILLEGAL_INSTRUCTION;
        case SIGFPE:
            switch (info->si_code) {
                case FPE_INTDIV:
                    return EXCEPTION_CODE_INTEGER_DIVIDE_BY_ZERO;
                case FPE_INTOVF:
                    return EXCEPTION_CODE_INTEGER_OVERFLOW;
                case FPE_FLTDIV:
                    return EXCEPTION_CODE_FLOAT_DIVIDE_BY_ZERO;
                case FPE_FLTOVF:
                    return EXCEPTION_CODE_FLOAT_OVERFLOW;
                case FPE_FLTUND:
                    return EXCEPTION_CODE_FLOAT_UNDERFLOW;
                case FPE_FLTRES:
                    return EXCEPTION_CODE_FLOAT_INEXACT_RESULT;
                default:
                    return EXCEPTION_CODE_FLOAT_INVALID_OPERATION;
            }
        case SIGABRT:
            return EXCEPTION_CODE_HEAP_CORRUPTION;
        default:
            return EXCEPTION_CODE_BREAKPOINT;
    }
}

void readRegisters(const ucontext_t* context, FaultContext& fault) {
#if defined(__x86_64__)
    const greg_t* gregs = context->uc_mcontext.gregs;
    const int order[16] = {REG_RAX, REG_RBX, REG_RCX, REG_RDX, REG_RSP, REG_RBP, REG_RDI, REG_RSI,
                           REG_R8,  REG_R9,  REG_R10, REG_R11, REG_R12, REG_R13, REG_R14, REG_R15};
    for (int i = 0; i < 16; ++i) {
        fault.registers[i] = static_cast<uint64_t>(gregs[order[i]]);
    }
    fault.address = static_cast<uintptr_t>(gregs[REG_RIP]);
#else
    (void)context;
    (void)fault;
#endif
}

// Hands the signal to the action that was there before ours. Where that is the default
// action, it is restored and the signal raised again: it is delivered as soon as this
// handler returns, also for a trap whose instruction is not executed again.
void passOn(int index, int signal, siginfo_t* info, void* context) {
    const struct sigaction& previous = previousActions[index];
    if ((previous.sa_flags & SA_SIGINFO) != 0) {
        if (previous.sa_sigaction != nullptr) {
            previous.sa_sigaction(signal, info, context);
        }
        return;
    }
    if (previous.sa_handler == SIG_IGN) {
        // A fault cannot be ignored: the kernel ends the process when it comes again.
        sigaction(signal, &previous, nullptr);
        return;
    }
    if (previous.sa_handler == SIG_DFL) {
        sigaction(signal, &previous, nullptr);
        raise(signal);
        return;
    }
    previous.sa_handler(signal);
}

// Its address marks the library's own debugger break.
const int ownBreakMarker = 0;

bool isOwnBreak(int signal, const siginfo_t* info) {
    return signal == SIGTRAP && info->si_code == SI_QUEUE && info->si_pid == getpid() &&
           info->si_value.sival_ptr == &ownBreakMarker;
}

void onFaultSignal(int signal, siginfo_t* info, void* context) {
    if (isOwnBreak(signal, info)) {
        // A debugger handed our break back: the program goes on as after any break.
        return;
    }
    const int savedErrno = errno;
    const int index = signalIndex(signal);
    if (FaultHandler handler = activeHandler.load(); handler != nullptr) {
        FaultContext fault;
        fault.signal = signal;
        fault.exceptionCode = exceptionCodeFor(signal, info);
        readRegisters(static_cast<const ucontext_t*>(context), fault);
#if defined(__x86_64__)
        // After an int3 the instruction pointer is past the trap; report the trap itself.
        if (signal == SIGTRAP && info->si_code == SI_KERNEL && fault.address != 0 &&
            *reinterpret_cast<const unsigned char*>(fault.address - 1) == 0xCC) {
            fault.address -= 1;
        }
#endif
        handler(fault);
    }
    if (index >= 0) {
        passOn(index, signal, info, context);
    }
    errno = savedErrno;
}

// An uncaught exception is a fault too; its "instruction" is the call that ended the
// program.
__attribute__((noinline)) void onTerminate() {
    if (FaultHandler handler = activeHandler.load(); handler != nullptr) {
        FaultContext fault;
        ucontext_t context;
        if (getcontext(&context) == 0) {
            readRegisters(&context, fault);
        }
        fault.signal = SIGABRT;  // what std::abort ends the process with
        fault.exceptionCode = EXCEPTION_CODE_CPP_EXCEPTION;
        fault.address = reinterpret_cast<uintptr_t>(__builtin_return_address(0));
        handler(fault);
    }
    if (previousTerminate != nullptr && previousTerminate != onTerminate) {
        previousTerminate();
    }
    std::abort();
}

struct ThreadSignalStack {
    void* memory = nullptr;
    size_t size = 0;

    ~ThreadSignalStack() {
        if (memory == nullptr) {
            return;
        }
        stack_t current{};
        if (sigaltstack(nullptr, &current) == 0 && current.ss_sp == static_cast<char*>(memory) + pageSize()) {
            stack_t off{};
            off.ss_flags = SS_DISABLE;
            sigaltstack(&off, nullptr);
        }
        munmap(memory, size);
    }

    static size_t pageSize() { return static_cast<size_t>(sysconf(_SC_PAGESIZE)); }
};

thread_local ThreadSignalStack threadSignalStack;

}  // namespace

void ensureThreadSignalStack() {
    if (threadSignalStack.memory != nullptr) {
        return;
    }
    stack_t current{};
    if (sigaltstack(nullptr, &current) != 0 || (current.ss_flags & SS_DISABLE) == 0) {
        // Another component's stack stays: it frees it itself when the thread ends.
        return;
    }
    const size_t guard = ThreadSignalStack::pageSize();
    const size_t size = guard + SIGNAL_STACK_SIZE;
    void* memory = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (memory == MAP_FAILED) {
        return;
    }
    // The lowest page is a guard: an overflow of the signal stack faults instead of
    // writing over other memory.
    mprotect(memory, guard, PROT_NONE);
    stack_t stack{};
    stack.ss_sp = static_cast<char*>(memory) + guard;
    stack.ss_size = SIGNAL_STACK_SIZE;
    if (sigaltstack(&stack, nullptr) != 0) {
        munmap(memory, size);
        return;
    }
    threadSignalStack.memory = memory;
    threadSignalStack.size = size;
}

void installFaultHandlers(FaultHandler handler) {
    ensureThreadSignalStack();
    if (installed) {
        activeHandler.store(handler);
        return;
    }
    struct sigaction action{};
    action.sa_sigaction = onFaultSignal;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    activeHandler.store(handler);
    for (int i = 0; i < FAULT_SIGNAL_COUNT; ++i) {
        sigaction(FAULT_SIGNALS[i], &action, &previousActions[i]);
    }
    previousTerminate = std::set_terminate(onTerminate);
    installed = true;
}

void removeFaultHandlers() {
    if (!installed) {
        return;
    }
    activeHandler.store(nullptr);
    for (int i = 0; i < FAULT_SIGNAL_COUNT; ++i) {
        struct sigaction current{};
        if (sigaction(FAULT_SIGNALS[i], nullptr, &current) == 0 && (current.sa_flags & SA_SIGINFO) != 0 &&
            current.sa_sigaction == onFaultSignal) {
            sigaction(FAULT_SIGNALS[i], &previousActions[i], nullptr);
        }
    }
    if (std::get_terminate() == onTerminate) {
        std::set_terminate(previousTerminate);
    }
    installed = false;
}

void raiseDebugBreak() {
    sigval marker{};
    marker.sival_ptr = const_cast<int*>(&ownBreakMarker);
    pthread_sigqueue(pthread_self(), SIGTRAP, marker);
}

namespace {

// Touched only by the thread that handles the one crash of the process, and by the
// alarm's handler.
std::atomic<int> watchdogSignal{0};
bool watchdogArmed = false;
struct sigaction previousAlarmAction;
unsigned previousAlarmSeconds = 0;

void onWatchdog(int, siginfo_t* info, void*) {
    if (info->si_code != SI_KERNEL) {
        return;  // not the alarm's expiry: someone's kill or timer
    }
    const int signal = watchdogSignal.load();
    struct sigaction defaultAction{};
    defaultAction.sa_handler = SIG_DFL;
    sigemptyset(&defaultAction.sa_mask);
    sigaction(signal, &defaultAction, nullptr);
    sigset_t unblocked;
    sigemptyset(&unblocked);
    sigaddset(&unblocked, signal);
    pthread_sigmask(SIG_UNBLOCK, &unblocked, nullptr);
    raise(signal);
    _exit(128 + signal);  // every fault signal's default action ends the process first
}

}  // namespace

void armWatchdog(int signal, unsigned seconds) {
    watchdogSignal.store(signal);
    if (watchdogArmed) {
        alarm(seconds);
        return;
    }
    struct sigaction action{};
    action.sa_sigaction = onWatchdog;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigfillset(&action.sa_mask);
    sigaction(SIGALRM, &action, &previousAlarmAction);
    // The faulting thread may be the only one that takes the alarm.
    sigset_t alarmSignal;
    sigemptyset(&alarmSignal);
    sigaddset(&alarmSignal, SIGALRM);
    pthread_sigmask(SIG_UNBLOCK, &alarmSignal, nullptr);
    previousAlarmSeconds = alarm(seconds);
    watchdogArmed = true;
}

void disarmWatchdog() {
    if (!watchdogArmed) {
        return;
    }
    alarm(0);
    sigaction(SIGALRM, &previousAlarmAction, nullptr);
    if (previousAlarmSeconds != 0) {
        alarm(previousAlarmSeconds);
    }
    watchdogArmed = false;
}

void writeToAddressZero() {
#if defined(__x86_64__)
    // Written as an instruction: a null store in C++ is undefined and the compiler or
    // the sanitizers would turn it into something else.
    asm volatile("movl $0, 0x0" ::: "memory");
#else
    volatile uintptr_t zero = 0;
    *reinterpret_cast<volatile int32_t*>(zero) = 0;
#endif
}

}  // namespace platform
