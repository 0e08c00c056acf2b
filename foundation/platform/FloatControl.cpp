/*
 * Translates between the portable control word and the calling thread's MXCSR or FPCR, and applies
 * masked changes to that register. For each of the two processors one function builds the word
 * from a register value and its counterpart merges the masked fields of a word into one; neither
 * touches the hardware. The public function reads the register, refuses a bad request before any
 * write, writes when the mask still selects something, and reports the word that the register then
 * stands for. On other processors every request is refused.
 */
#include "foundation/platform/FloatControl.h"

#if defined(__x86_64__)
#include <xmmintrin.h>
#endif

namespace platform {
namespace {

// A bit of the portable word and its place in the processor's control register.
struct BitPair {
    uint32_t word;
    // 64 bits wide because FPCR is; the MXCSR code narrows it again.
    uint64_t control;
};

#if defined(__x86_64__)
// DAZ makes denormal operands count as zero, FZ makes denormal results zero, and a set exception
// mask bit keeps that exception from trapping.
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

// A table rather than a shift: the six bits stand in a different order in the word and in MXCSR.
constexpr BitPair EXCEPTION_MASKS[] = {{FP_EM_INVALID, MXCSR_IM},   {FP_EM_DENORMAL, MXCSR_DM},
                                       {FP_EM_ZERODIVIDE, MXCSR_ZM}, {FP_EM_OVERFLOW, MXCSR_OM},
                                       {FP_EM_UNDERFLOW, MXCSR_UM},  {FP_EM_INEXACT, MXCSR_PM}};

// The power-on MXCSR of 0x1F80 masks all six exceptions, rounds to nearest and flushes nothing. It
// gives 0x0009001F: 0x0008001F for the masks and 0x00010000 for the precision.
uint32_t wordFromMxcsr(uint32_t mxcsr) {
    uint32_t word = FP_PC_53;
    for (const BitPair& pair : EXCEPTION_MASKS) {
        if ((mxcsr & pair.control) != 0) {
            word |= pair.word;
        }
    }
    // The rounding fields differ only in order: nearest, down, up, toward zero.
    word |= ((mxcsr & MXCSR_RC_MASK) >> MXCSR_RC_SHIFT) << 8;
    // The word keeps one of four modes in a two-bit field, not a flag for each side, so the two
    // register bits are looked at together. With neither set the field stays 0, which is
    // FP_DN_SAVE.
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

// Fields outside mask keep what mxcsr holds. Setting the rounding to FP_RC_UP on 0x1F80: 0x200
// shifted down by 8 is 2, shifted up by 13 is 0x4000, and the result is 0x5F80.
uint32_t mxcsrFromWord(uint32_t mxcsr, uint32_t word, uint32_t mask) {
    for (const BitPair& pair : EXCEPTION_MASKS) {
        if ((mask & pair.word) != 0) {
            const auto bit = static_cast<uint32_t>(pair.control);
            mxcsr = (word & pair.word) != 0 ? (mxcsr | bit) : (mxcsr & ~bit);
        }
    }
    if ((mask & FP_MCW_RC) != 0) {
        mxcsr = (mxcsr & ~MXCSR_RC_MASK) | (((word & FP_MCW_RC) >> 8) << MXCSR_RC_SHIFT);
    }
    if ((mask & FP_MCW_DN) != 0) {
        const uint32_t mode = word & FP_MCW_DN;
        // Both bits go first, so that no bit of the old mode survives a change; FP_DN_SAVE then
        // needs no branch of its own.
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
#elif defined(__aarch64__)
// The trap-enable bits of FPCR: set means the exception traps, the opposite of a mask bit.
// Most cores have no trapping and keep them 0 whatever is written: read back, they then
// report every exception masked.
constexpr uint64_t FPCR_IOE = 1u << 8;
constexpr uint64_t FPCR_DZE = 1u << 9;
constexpr uint64_t FPCR_OFE = 1u << 10;
constexpr uint64_t FPCR_UFE = 1u << 11;
constexpr uint64_t FPCR_IXE = 1u << 12;
constexpr uint64_t FPCR_IDE = 1u << 15;
constexpr uint64_t FPCR_RMODE_SHIFT = 22;
constexpr uint64_t FPCR_RMODE_MASK = 3u << FPCR_RMODE_SHIFT;
// Flush-to-zero takes operands and results together.
constexpr uint64_t FPCR_FZ = 1u << 24;

constexpr BitPair EXCEPTION_TRAPS[] = {{FP_EM_INVALID, FPCR_IOE},   {FP_EM_DENORMAL, FPCR_IDE},
                                       {FP_EM_ZERODIVIDE, FPCR_DZE}, {FP_EM_OVERFLOW, FPCR_OFE},
                                       {FP_EM_UNDERFLOW, FPCR_UFE},  {FP_EM_INEXACT, FPCR_IXE}};

uint64_t readFpcr() {
    uint64_t fpcr = 0;
    asm volatile("mrs %0, fpcr" : "=r"(fpcr));
    return fpcr;
}

void writeFpcr(uint64_t fpcr) {
    asm volatile("msr fpcr, %0" : : "r"(fpcr));
}

// The word's rounding field counts nearest, down, up, toward zero; FPCR's counts nearest,
// up, down, toward zero: the middle two swap, both ways.
uint64_t swapUpAndDown(uint64_t mode) {
    // 3 - 1 is 2 and 3 - 2 is 1; 0 and 3 mean the same on both sides and pass through.
    return mode == 1 || mode == 2 ? 3 - mode : mode;
}

uint32_t wordFromFpcr(uint64_t fpcr) {
    uint32_t word = FP_PC_53;
    for (const BitPair& pair : EXCEPTION_TRAPS) {
        // Inverted against the MXCSR test: a clear trap bit is a masked exception, so an FPCR of 0
        // reads as 0x0009001F too.
        if ((fpcr & pair.control) == 0) {
            word |= pair.word;
        }
    }
    word |= static_cast<uint32_t>(swapUpAndDown((fpcr & FPCR_RMODE_MASK) >> FPCR_RMODE_SHIFT)) << 8;
    if ((fpcr & FPCR_FZ) != 0) {
        word |= FP_DN_FLUSH;
    }
    return word;
}

uint64_t fpcrFromWord(uint64_t fpcr, uint32_t word, uint32_t mask) {
    for (const BitPair& pair : EXCEPTION_TRAPS) {
        if ((mask & pair.word) != 0) {
            fpcr = (word & pair.word) != 0 ? (fpcr & ~pair.control) : (fpcr | pair.control);
        }
    }
    if ((mask & FP_MCW_RC) != 0) {
        // FP_RC_DOWN, 0x100, becomes 1, is swapped to 2 and lands at bit 22 as 0x00800000.
        fpcr = (fpcr & ~FPCR_RMODE_MASK) | (swapUpAndDown((word & FP_MCW_RC) >> 8) << FPCR_RMODE_SHIFT);
    }
    if ((mask & FP_MCW_DN) != 0) {
        fpcr = (word & FP_MCW_DN) == FP_DN_FLUSH ? (fpcr | FPCR_FZ) : (fpcr & ~FPCR_FZ);
    }
    return fpcr;
}
#endif

}  // namespace

int32_t controlFloatingPoint(uint32_t* current, uint32_t newValue, uint32_t mask) {
#if defined(__x86_64__)
    constexpr uint32_t SETTABLE = FP_MCW_EM | FP_MCW_RC | FP_MCW_DN;
    uint32_t mxcsr = _mm_getcsr();
    // Precision bits in the mask, for example, end here with the register unchanged.
    if ((mask & ~SETTABLE) != 0) {
        if (current != nullptr) {
            *current = wordFromMxcsr(mxcsr);
        }
        return FP_EINVAL;
    }
    // Dropped after the check, so that the full FP_MCW_EM is accepted and acts as 0x1F. A mask of
    // this bit alone becomes 0 and writes nothing.
    mask &= ~FP_EM_DENORMAL;
    if (mask != 0) {
        mxcsr = mxcsrFromWord(mxcsr, newValue, mask);
        _mm_setcsr(mxcsr);
    }
    if (current != nullptr) {
        *current = wordFromMxcsr(mxcsr);
    }
    return 0;
#elif defined(__aarch64__)
    constexpr uint32_t SETTABLE = FP_MCW_EM | FP_MCW_RC | FP_MCW_DN;
    const uint32_t denormals = newValue & FP_MCW_DN;
    // The hardware cannot flush operands alone or results alone.
    const bool partialFlush = (mask & FP_MCW_DN) != 0 && denormals != FP_DN_SAVE && denormals != FP_DN_FLUSH;
    uint64_t fpcr = readFpcr();
    if ((mask & ~SETTABLE) != 0 || partialFlush) {
        if (current != nullptr) {
            *current = wordFromFpcr(fpcr);
        }
        return FP_EINVAL;
    }
    mask &= ~FP_EM_DENORMAL;
    if (mask != 0) {
        writeFpcr(fpcrFromWord(fpcr, newValue, mask));
        // Read back, since a core without trapping drops the trap bits just written: the caller
        // gets the state in force, not the one asked for.
        fpcr = readFpcr();
    }
    if (current != nullptr) {
        *current = wordFromFpcr(fpcr);
    }
    return 0;
#else
    (void)newValue;
    (void)mask;
    // There is no register to report here, so the word is a plain 0.
    if (current != nullptr) {
        *current = 0;
    }
    return FP_EINVAL;
#endif
}

}  // namespace platform
