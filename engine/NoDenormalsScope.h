#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#if defined(__SSE__) || defined(_M_X64)
#include <xmmintrin.h>
#endif

namespace ox
{

/** Flush-to-zero and denormals-are-zero for the length of a scope, as juce::ScopedNoDenormals,
    except that it leaves the control register alone when both are on already, as they are
    inside the scope of a caller that set them. Writing that register stalls the processor for
    about as long as a light station takes over dozens of samples, and the processor, its engine
    and each station each open a scope on every block. */
class NoDenormalsScope
{
public:
#if defined(__SSE__) || defined(_M_X64)
    NoDenormalsScope() noexcept : saved (_mm_getcsr())
    {
        if ((saved & flushBits) != flushBits)
            _mm_setcsr (saved | flushBits);
    }

    ~NoDenormalsScope()
    {
        if ((saved & flushBits) != flushBits)
            _mm_setcsr (saved);
    }

    NoDenormalsScope (const NoDenormalsScope&) = delete;
    NoDenormalsScope& operator= (const NoDenormalsScope&) = delete;

private:
    static constexpr unsigned int flushBits = 0x8040; // flush-to-zero and denormals-are-zero
    unsigned int saved;
#else
private:
    juce::ScopedNoDenormals scope;
#endif
};

} // namespace ox
