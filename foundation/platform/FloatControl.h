#pragma once
#include <cstdint>

// The floating-point control word in the portable form of the "_controlfp_s" runtime
// function, kept in the calling thread's SSE control register (MXCSR) on x86-64 and its
// FPCR on AArch64. AArch64 flushes denormal operands and results only together (the other
// two modes are refused) and reports an exception unmasked only where the core traps it.
namespace platform {

constexpr uint32_t FP_EM_INEXACT = 0x00000001u;
constexpr uint32_t FP_EM_UNDERFLOW = 0x00000002u;
constexpr uint32_t FP_EM_OVERFLOW = 0x00000004u;
constexpr uint32_t FP_EM_ZERODIVIDE = 0x00000008u;
constexpr uint32_t FP_EM_INVALID = 0x00000010u;
constexpr uint32_t FP_EM_DENORMAL = 0x00080000u;
constexpr uint32_t FP_MCW_EM = 0x0008001Fu;
constexpr uint32_t FP_MCW_RC = 0x00000300u;
constexpr uint32_t FP_RC_NEAR = 0x00000000u;
constexpr uint32_t FP_RC_DOWN = 0x00000100u;
constexpr uint32_t FP_RC_UP = 0x00000200u;
constexpr uint32_t FP_RC_CHOP = 0x00000300u;
constexpr uint32_t FP_MCW_DN = 0x03000000u;
constexpr uint32_t FP_DN_SAVE = 0x00000000u;
constexpr uint32_t FP_DN_FLUSH = 0x01000000u;
constexpr uint32_t FP_DN_FLUSH_OPERANDS_SAVE_RESULTS = 0x02000000u;
constexpr uint32_t FP_DN_SAVE_OPERANDS_FLUSH_RESULTS = 0x03000000u;
// Precision control: fixed at 53 bits on this architecture, reported, never set.
constexpr uint32_t FP_MCW_PC = 0x00030000u;
constexpr uint32_t FP_PC_53 = 0x00010000u;

constexpr int32_t FP_EINVAL = 22;

// mask 0 only reads. Otherwise the bits set in mask take their value from newValue;
// a mask with bits outside exceptions, rounding and denormal control is refused with
// FP_EINVAL (the current word is still reported). The denormal exception bit is
// ignored in the mask. Writes the resulting word to current when given; returns 0.
int32_t controlFloatingPoint(uint32_t* current, uint32_t newValue, uint32_t mask);

}  // namespace platform
