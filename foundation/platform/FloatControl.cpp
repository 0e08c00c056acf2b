#include "foundation/platform/FloatControl.h"

#if defined(__x86_64__)
#include <xmmintrin.h>
#endif

namespace platform {
namespace {

#if defined(__x86_64__)
constexpr uint32_t MXCSR_DAZ = 1u << 6;
constexpr uint32_t MXCSR_IM = 1u << 7;
constexpr uint32_t MXCSR_DM = 1u << 8;
constexpr uint32_t MXCSR_ZM = 1u << 9;
constexpr uint32_t MXCSR_OM = 1u << 10;
constexpr uint32_t MXCSR_UM = 1u << 11;
constexpr uint32_t MXCSR_PM = 1u << 12;
constexpr uint32_t MXCSR_RC_SHIFT = 13;
constexpr uint32_t MXCSR_RC_MASK = 3u << MXCSR_RC_SHIFT;
constexpr uint32_t MXCSR_FZ = 1u << 15;

struct BitPair {
    uint32_t word;
    uint32_t mxcsr;
};
constexpr BitPair EXCEPTION_MASKS[] = {{FP_EM_INVALID, MXCSR_IM},   {FP_EM_DENORMAL, MXCSR_DM},
                                       {FP_EM_ZERODIVIDE, MXCSR_ZM}, {FP_EM_OVERFLOW, MXCSR_OM},
                                       {FP_EM_UNDERFLOW, MXCSR_UM},  {FP_EM_INEXACT, MXCSR_PM}};

uint32_t wordFromMxcsr(uint32_t mxcsr) {
    uint32_t word = FP_PC_53;
    for (const BitPair& pair : EXCEPTION_MASKS) {
        if ((mxcsr & pair.mxcsr) != 0) {
            word |= pair.word;
        }
    }
    // The rounding fields differ only in order: nearest, down, up, toward zero.
    word |= ((mxcsr & MXCSR_RC_MASK) >> MXCSR_RC_SHIFT) << 8;
    const bool flushOperands = (mxcsr & MXCSR_DAZ) != 0;
    const bool flushResults = (mxcsr & MXCSR_FZ) != 0;
    if (flushOperands && flushResults) {
        word |= FP_DN_FLUSH;
    } else if (flushOperands) {
        word |= FP_DN_FLUSH_OPERANDS_SAVE_RESULTS;
    } else if (flushResults) {
        word |= FP_DN_SAVE_OPERANDS_FLUSH_RESULTS;
    }
    return word;
}

uint32_t mxcsrFromWord(uint32_t mxcsr, uint32_t word, uint32_t mask) {
    for (const BitPair& pair : EXCEPTION_MASKS) {
        if ((mask & pair.word) != 0) {
            mxcsr = (word & pair.word) != 0 ? (mxcsr | pair.mxcsr) : (mxcsr & ~pair.mxcsr);
        }
    }
    if ((mask & FP_MCW_RC) != 0) {
        mxcsr = (mxcsr & ~MXCSR_RC_MASK) | (((word & FP_MCW_RC) >> 8) << MXCSR_RC_SHIFT);
    }
    if ((mask & FP_MCW_DN) != 0) {
        const uint32_t mode = word & FP_MCW_DN;
        mxcsr &= ~(MXCSR_DAZ | MXCSR_FZ);
        if (mode == FP_DN_FLUSH || mode == FP_DN_FLUSH_OPERANDS_SAVE_RESULTS) {
            mxcsr |= MXCSR_DAZ;
        }
        if (mode == FP_DN_FLUSH || mode == FP_DN_SAVE_OPERANDS_FLUSH_RESULTS) {
            mxcsr |= MXCSR_FZ;
        }
    }
    return mxcsr;
}
#endif

}  // namespace

int32_t controlFloatingPoint(uint32_t* current, uint32_t newValue, uint32_t mask) {
#if defined(__x86_64__)
    constexpr uint32_t SETTABLE = FP_MCW_EM | FP_MCW_RC | FP_MCW_DN;
    uint32_t mxcsr = _mm_getcsr();
    if ((mask & ~SETTABLE) != 0) {
        if (current != nullptr) {
            *current = wordFromMxcsr(mxcsr);
        }
        return FP_EINVAL;
    }
    mask &= ~FP_EM_DENORMAL;
    if (mask != 0) {
        mxcsr = mxcsrFromWord(mxcsr, newValue, mask);
        _mm_setcsr(mxcsr);
    }
    if (current != nullptr) {
        *current = wordFromMxcsr(mxcsr);
    }
    return 0;
#else
    (void)newValue;
    (void)mask;
    if (current != nullptr) {
        *current = 0;
    }
    return FP_EINVAL;
#endif
}

}  // namespace platform
