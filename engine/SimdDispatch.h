#pragma once

#include <atomic>

/** Wider vectors without assuming the processor.

    A hot loop is written once, as an inline function or template, and compiled twice: once
    plain (SSE2 on x86-64) and once inside a function marked `OX_TARGET_AVX2`. The caller picks
    the wide one when `ox::simd::useAvx2()` says the processor has it. AVX2 is enabled without
    FMA, so the compiler never contracts a multiply and an add: both versions round every step
    the same way and give bit-identical results, which the tests check by running both.

    Two things to do in every wide function: mark it `[[gnu::flatten]]` (or force-inline what
    it calls), since GCC does not inline plain functions such as `FastMath`'s into it by itself
    and would call the scalar plain build once per sample; and make sure it ends with
    `vzeroupper` (GCC adds it when the function uses 256-bit registers; check with objdump),
    or the plain SSE code that runs after it slows down by half on many processors.

    On compilers or processors without the attribute the macro is empty and `useAvx2` is false,
    so everything falls back to the plain build.
*/
#if (defined(__GNUC__) || defined(__clang__)) && (defined(__x86_64__) || defined(__i386__))
    #define OX_HAS_AVX2_DISPATCH 1
    #define OX_TARGET_AVX2 __attribute__ ((target ("avx2")))
#else
    #define OX_HAS_AVX2_DISPATCH 0
    #define OX_TARGET_AVX2
#endif

namespace ox::simd
{

namespace detail
{
    inline bool askCpuForAvx2() noexcept
    {
#if OX_HAS_AVX2_DISPATCH
        __builtin_cpu_init(); // may run before the library's own constructors
        return __builtin_cpu_supports ("avx2");
#else
        return false;
#endif
    }

    // Both are set up before main, so the audio thread never meets a first-use guard.
    inline const bool cpuAvx2 = askCpuForAvx2();
    inline std::atomic<bool> avx2Permitted { true };
} // namespace detail

/** True when the processor runs AVX2. */
inline bool cpuHasAvx2() noexcept { return detail::cpuAvx2; }

/** Lets a test run the plain build on an AVX2 machine, to compare the two. Never set by the
    product itself. */
inline std::atomic<bool>& avx2Allowed() noexcept { return detail::avx2Permitted; }

/** Whether the wide versions should run now: read per block, never per sample. */
inline bool useAvx2() noexcept
{
    return cpuHasAvx2() && avx2Allowed().load (std::memory_order_relaxed);
}

} // namespace ox::simd
