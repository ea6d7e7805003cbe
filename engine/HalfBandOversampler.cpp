#include "engine/HalfBandOversampler.h"

#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <type_traits>

#if (defined(__GNUC__) || defined(__clang__)) && (defined(__SSE2__) || defined(__x86_64__))
#define OX_HALFBAND_SSE 1
#include <emmintrin.h>
#else
#define OX_HALFBAND_SSE 0
#endif

namespace ox
{

namespace
{

//==============================================================================
// Four lanes and the few operations the sections need. Each lane rounds a multiply and an add
// on its own, exactly as scalar float code does: the SSE build has no fused multiply-add, and
// the portable one is plain float.
#if OX_HALFBAND_SSE
    using Quad = __m128;

    inline Quad load (const float* p) noexcept { return _mm_load_ps (p); }
    inline void store (float* p, Quad v) noexcept { _mm_store_ps (p, v); }
    inline Quad mul (Quad a, Quad b) noexcept { return _mm_mul_ps (a, b); }
    inline Quad add (Quad a, Quad b) noexcept { return _mm_add_ps (a, b); }
    inline Quad sub (Quad a, Quad b) noexcept { return _mm_sub_ps (a, b); }
    inline Quad splat (float x) noexcept { return _mm_set1_ps (x); }

    /** The mask's lanes from a, the others from b. */
    inline Quad select (Quad mask, Quad a, Quad b) noexcept
    {
        return _mm_or_ps (_mm_and_ps (mask, a), _mm_andnot_ps (mask, b));
    }

    /** JUCE_SNAP_TO_ZERO on every lane: anything not outside +-1e-8 (NaN included) becomes 0. */
    inline Quad snap (Quad v) noexcept
    {
        const auto keep = _mm_or_ps (_mm_cmplt_ps (v, splat (-1.0e-8f)), _mm_cmpgt_ps (v, splat (1.0e-8f)));
        return _mm_and_ps (v, keep);
    }

    /** [a0, a0, a1, a1]: both paths of each channel start from the same sample. */
    inline Quad pairOf (float a0, float a1) noexcept { return _mm_set_ps (a1, a1, a0, a0); }

    /** [p0[0], p0[1], p1[0], p1[1]]. */
    inline Quad loadPairs (const float* p0, const float* p1) noexcept
    {
        const auto low = _mm_loadl_pi (_mm_setzero_ps(), reinterpret_cast<const __m64*> (p0));
        return _mm_loadh_pi (low, reinterpret_cast<const __m64*> (p1));
    }

    inline void storeLowPair (float* p, Quad v) noexcept { _mm_storel_pi (reinterpret_cast<__m64*> (p), v); }
    inline void storeHighPair (float* p, Quad v) noexcept { _mm_storeh_pi (reinterpret_cast<__m64*> (p), v); }
    inline float lane0 (Quad v) noexcept { return _mm_cvtss_f32 (v); }
    inline float lane2 (Quad v) noexcept { return _mm_cvtss_f32 (_mm_movehl_ps (v, v)); }

    /** [v1, v1, v3, v3]: each channel's delayed-path lane moved under its direct-path lane. */
    inline Quad delayedUnderDirect (Quad v) noexcept { return _mm_shuffle_ps (v, v, _MM_SHUFFLE (3, 3, 1, 1)); }

    /** [v0, v0, v2, v2]: each channel's direct-path lane under both. */
    inline Quad directUnderBoth (Quad v) noexcept { return _mm_shuffle_ps (v, v, _MM_SHUFFLE (2, 2, 0, 0)); }

    /** [a0, b0, a2, b2]: the direct-path lanes of two consecutive samples, channel by channel. */
    inline Quad directLanesOfTwo (Quad a, Quad b) noexcept
    {
        const auto t = _mm_shuffle_ps (a, b, _MM_SHUFFLE (2, 0, 2, 0));
        return _mm_shuffle_ps (t, t, _MM_SHUFFLE (3, 1, 2, 0));
    }

    inline Quad directLanesMask() noexcept { return _mm_castsi128_ps (_mm_set_epi32 (0, -1, 0, -1)); }
#else
    struct Quad
    {
        float v[4];
    };

    inline Quad load (const float* p) noexcept { return { { p[0], p[1], p[2], p[3] } }; }
    inline void store (float* p, Quad q) noexcept { std::memcpy (p, q.v, sizeof (q.v)); }
    inline Quad mul (Quad a, Quad b) noexcept { return { { a.v[0] * b.v[0], a.v[1] * b.v[1], a.v[2] * b.v[2], a.v[3] * b.v[3] } }; }
    inline Quad add (Quad a, Quad b) noexcept { return { { a.v[0] + b.v[0], a.v[1] + b.v[1], a.v[2] + b.v[2], a.v[3] + b.v[3] } }; }
    inline Quad sub (Quad a, Quad b) noexcept { return { { a.v[0] - b.v[0], a.v[1] - b.v[1], a.v[2] - b.v[2], a.v[3] - b.v[3] } }; }
    inline Quad splat (float x) noexcept { return { { x, x, x, x } }; }

    inline float snapOne (float x) noexcept { return (x < -1.0e-8f || x > 1.0e-8f) ? x : 0.0f; }
    inline Quad snap (Quad q) noexcept { return { { snapOne (q.v[0]), snapOne (q.v[1]), snapOne (q.v[2]), snapOne (q.v[3]) } }; }

    inline Quad pairOf (float a0, float a1) noexcept { return { { a0, a0, a1, a1 } }; }
    inline Quad loadPairs (const float* p0, const float* p1) noexcept { return { { p0[0], p0[1], p1[0], p1[1] } }; }
    inline void storeLowPair (float* p, Quad q) noexcept
    {
        p[0] = q.v[0];
        p[1] = q.v[1];
    }
    inline void storeHighPair (float* p, Quad q) noexcept
    {
        p[0] = q.v[2];
        p[1] = q.v[3];
    }
    inline float lane0 (Quad q) noexcept { return q.v[0]; }
    inline float lane2 (Quad q) noexcept { return q.v[2]; }
    inline Quad delayedUnderDirect (Quad q) noexcept { return { { q.v[1], q.v[1], q.v[3], q.v[3] } }; }

    inline Quad directUnderBoth (Quad q) noexcept { return { { q.v[0], q.v[0], q.v[2], q.v[2] } }; }
    inline Quad directLanesOfTwo (Quad a, Quad b) noexcept { return { { a.v[0], b.v[0], a.v[2], b.v[2] } }; }

    struct DirectMask
    {
    };
    inline DirectMask directLanesMask() noexcept { return {}; }
    inline Quad select (DirectMask, Quad a, Quad b) noexcept { return { { a.v[0], b.v[1], a.v[2], b.v[3] } }; }
#endif

    //==============================================================================
    /** Sections in a compile-time chain: every coefficient and state is a field of its own, so the
    compiler keeps them all in registers through the sample loop. */
    template <int Count>
    struct Chain
    {
        Chain (const float (*c)[4], const float (*s)[4]) noexcept : alpha (load (c[0])), state (load (s[0])), rest (c + 1, s + 1) {}

        /** JUCE's arithmetic in each lane: output = alpha * input + state, then
        state = input - alpha * output. */
        Quad process (Quad x) noexcept
        {
            const auto out = add (mul (alpha, x), state);
            state = sub (x, mul (alpha, out));
            return rest.process (out);
        }

        /** Back to memory, snapped to zero as JUCE does after every pass. */
        void save (float (*s)[4]) const noexcept
        {
            store (s[0], snap (state));
            rest.save (s + 1);
        }

        Quad alpha, state;
        Chain<Count - 1> rest;
    };

    template <>
    struct Chain<0>
    {
        Chain (const float (*)[4], const float (*)[4]) noexcept {}
        Quad process (Quad x) noexcept { return x; }
        void save (float (*)[4]) const noexcept {}
    };

    /** The direct path's last section when it has one more than the delayed path: the delayed lanes
    pass through, their state untouched. */
    template <bool Present>
    struct DirectOnlySection
    {
        DirectOnlySection (const float* c, const float* s) noexcept : alpha (load (c)), state (load (s)) {}

        Quad process (Quad x) noexcept
        {
            const auto out = add (mul (alpha, x), state);
            state = select (mask, sub (x, mul (alpha, out)), state);
            return select (mask, out, x);
        }

        void save (float* s) const noexcept { store (s, snap (state)); }

        Quad alpha, state;
        const decltype (directLanesMask()) mask = directLanesMask();
    };

    template <>
    struct DirectOnlySection<false>
    {
        DirectOnlySection (const float*, const float*) noexcept {}
        Quad process (Quad x) noexcept { return x; }
        void save (float*) const noexcept {}
    };

    template <int Delayed, int Extra>
    struct FixedSections
    {
        explicit FixedSections (const HalfBandOversampler::Cascade& c) noexcept
            : chain (c.coefficients, c.states), last (c.coefficients[Delayed], c.states[Delayed])
        {
        }

        Quad process (Quad x) noexcept { return last.process (chain.process (x)); }

        void save (HalfBandOversampler::Cascade& c) const noexcept
        {
            chain.save (c.states);
            last.save (c.states[Delayed]);
        }

        Chain<Delayed> chain;
        DirectOnlySection<Extra != 0> last;
    };

    /** Any number of sections, the states kept in memory: for counts no chain is compiled for. */
    struct AnySections
    {
        explicit AnySections (HalfBandOversampler::Cascade& c) noexcept
            : delayed (c.delayedSections), extra (c.directSections - c.delayedSections), cascade (c)
        {
        }

        Quad process (Quad x) noexcept
        {
            for (int j = 0; j < delayed; ++j)
            {
                const auto alpha = load (cascade.coefficients[j]);
                const auto out = add (mul (alpha, x), load (cascade.states[j]));
                store (cascade.states[j], sub (x, mul (alpha, out)));
                x = out;
            }

            if (extra != 0)
            {
                const auto alpha = load (cascade.coefficients[delayed]);
                const auto state = load (cascade.states[delayed]);
                const auto out = add (mul (alpha, x), state);
                store (cascade.states[delayed], select (mask, sub (x, mul (alpha, out)), state));
                x = select (mask, out, x);
            }

            return x;
        }

        void save (HalfBandOversampler::Cascade& c) const noexcept
        {
            for (int j = 0; j < delayed + extra; ++j)
                store (c.states[j], snap (load (c.states[j])));
        }

        const int delayed;
        const int extra;
        HalfBandOversampler::Cascade& cascade;
        const decltype (directLanesMask()) mask = directLanesMask();
    };

    template <int Delayed, int Extra>
    using Sections = std::conditional_t<(Delayed >= 0), FixedSections<std::max (Delayed, 0), Extra>, AnySections>;

    template <int Delayed, int Extra, bool Stereo>
    void upPass (HalfBandOversampler::Cascade& c, const float* in0, const float* in1, float* out0, float* out1, int numSamples) noexcept
    {
        Sections<Delayed, Extra> sections (c);

        for (int i = 0; i < numSamples; ++i)
        {
            // Both paths of a channel take the same input; the direct path gives the even output.
            const auto y = sections.process (pairOf (in0[i], Stereo ? in1[i] : 0.0f));
            storeLowPair (out0 + 2 * i, y);
            if constexpr (Stereo)
                storeHighPair (out1 + 2 * i, y);
        }

        sections.save (c);
    }

    /** The first-order Thiran allpass of juce::dsp::DelayLine<float, Thiran> with a whole delay
        of 0, in every lane: y[n] = x[n - 1] + alpha * (x[n] - y[n - 1]). Run in the last loop
        down, its recurrence overlaps the filters' instead of following them. */
    template <bool On>
    struct Rounder
    {
        explicit Rounder (HalfBandOversampler::Rounding& r) noexcept
            : rounding (r), alpha (splat (r.alpha)), lastIn (load (r.lastIn)), lastOut (load (r.lastOut))
        {
        }

        Quad process (Quad x) noexcept
        {
            const auto y = add (lastIn, mul (alpha, sub (x, lastOut)));
            lastIn = x;
            lastOut = y;
            return y;
        }

        void save() const noexcept
        {
            store (rounding.lastIn, lastIn);
            store (rounding.lastOut, lastOut);
        }

        HalfBandOversampler::Rounding& rounding;
        Quad alpha, lastIn, lastOut;
    };

    template <>
    struct Rounder<false>
    {
        explicit Rounder (HalfBandOversampler::Rounding&) noexcept {}
        Quad process (Quad x) noexcept { return x; }
        void save() const noexcept {}
    };

    template <int Delayed, int Extra, bool Stereo, bool Round>
    void downPass (HalfBandOversampler::Cascade& c,
                   float* delayedOut,
                   HalfBandOversampler::Rounding& rounding,
                   const float* in0,
                   const float* in1,
                   float* out0,
                   float* out1,
                   int numSamples) noexcept
    {
        Sections<Delayed, Extra> sections (c);
        Rounder<Round> rounder (rounding);
        const auto half = splat (0.5f);
        auto last = load (delayedOut);

        for (int i = 0; i < numSamples; ++i)
        {
            // The direct path takes the even samples, the delayed one the odd; the output pairs the
            // direct path's sample with the delayed path's previous one.
            const auto y = sections.process (loadPairs (in0 + 2 * i, (Stereo ? in1 : in0) + 2 * i));
            const auto out = rounder.process (mul (add (delayedUnderDirect (last), y), half));
            out0[i] = lane0 (out);
            if constexpr (Stereo)
                out1[i] = lane2 (out);
            last = y;
        }

        store (delayedOut, last);
        sections.save (c);
        rounder.save();
    }

    // Two stages in one loop: the allpass recurrences of both run side by side instead of one
    // stage's after the other's, and the sample between them never goes through memory.
    template <int DA, int EA, int DB, int EB, bool Stereo>
    void fusedUpPass (HalfBandOversampler::Cascade& a,
                      HalfBandOversampler::Cascade& b,
                      const float* in0,
                      const float* in1,
                      float* out0,
                      float* out1,
                      int numSamples) noexcept
    {
        Sections<DA, EA> low (a);
        Sections<DB, EB> high (b);

        for (int i = 0; i < numSamples; ++i)
        {
            const auto y = low.process (pairOf (in0[i], Stereo ? in1[i] : 0.0f));
            const auto even = high.process (directUnderBoth (y));
            const auto odd = high.process (delayedUnderDirect (y));
            storeLowPair (out0 + 4 * i, even);
            storeLowPair (out0 + 4 * i + 2, odd);
            if constexpr (Stereo)
            {
                storeHighPair (out1 + 4 * i, even);
                storeHighPair (out1 + 4 * i + 2, odd);
            }
        }

        low.save (a);
        high.save (b);
    }

    template <int DA, int EA, int DB, int EB, bool Stereo, bool Round>
    void fusedDownPass (HalfBandOversampler::Cascade& b,
                        float* delayedOutB,
                        HalfBandOversampler::Cascade& a,
                        float* delayedOutA,
                        HalfBandOversampler::Rounding& rounding,
                        const float* in0,
                        const float* in1,
                        float* out0,
                        float* out1,
                        int numSamples) noexcept
    {
        Sections<DB, EB> high (b);
        Sections<DA, EA> low (a);
        Rounder<Round> rounder (rounding);
        const auto half = splat (0.5f);
        auto lastHigh = load (delayedOutB);
        auto lastLow = load (delayedOutA);

        for (int i = 0; i < numSamples; ++i)
        {
            const float* p0 = in0 + 4 * i;
            const float* p1 = (Stereo ? in1 : in0) + 4 * i;
            const auto y0 = high.process (loadPairs (p0, p1));
            const auto o0 = mul (add (delayedUnderDirect (lastHigh), y0), half);
            const auto y1 = high.process (loadPairs (p0 + 2, p1 + 2));
            const auto o1 = mul (add (delayedUnderDirect (y0), y1), half);
            lastHigh = y1;

            const auto z = low.process (directLanesOfTwo (o0, o1));
            const auto out = rounder.process (mul (add (delayedUnderDirect (lastLow), z), half));
            out0[i] = lane0 (out);
            if constexpr (Stereo)
                out1[i] = lane2 (out);
            lastLow = z;
        }

        store (delayedOutB, lastHigh);
        store (delayedOutA, lastLow);
        high.save (b);
        low.save (a);
        rounder.save();
    }

    using FusedUpFn = void (*) (HalfBandOversampler::Cascade&, HalfBandOversampler::Cascade&, const float*, const float*, float*, float*, int) noexcept;
    using FusedDownFn = void (*) (HalfBandOversampler::Cascade&,
                                  float*,
                                  HalfBandOversampler::Cascade&,
                                  float*,
                                  HalfBandOversampler::Rounding&,
                                  const float*,
                                  const float*,
                                  float*,
                                  float*,
                                  int) noexcept;

    template <int Delayed, int Extra>
    bool hasCounts (const HalfBandOversampler::Cascade& c) noexcept
    {
        return c.delayedSections == Delayed && c.directSections == Delayed + Extra;
    }

    template <int DA, int EA, int DB, int EB>
    void fuseUpIf (const HalfBandOversampler::Cascade& a, const HalfBandOversampler::Cascade& b, bool stereo, FusedUpFn& fn) noexcept
    {
        if (fn == nullptr && hasCounts<DA, EA> (a) && hasCounts<DB, EB> (b))
            fn = stereo ? fusedUpPass<DA, EA, DB, EB, true> : fusedUpPass<DA, EA, DB, EB, false>;
    }

    template <int DA, int EA, int DB, int EB>
    void fuseDownIf (const HalfBandOversampler::Cascade& a, const HalfBandOversampler::Cascade& b, bool stereo, FusedDownFn (&fn)[2]) noexcept
    {
        if (fn[0] == nullptr && hasCounts<DA, EA> (a) && hasCounts<DB, EB> (b))
        {
            fn[0] = stereo ? fusedDownPass<DA, EA, DB, EB, true, false> : fusedDownPass<DA, EA, DB, EB, false, false>;
            fn[1] = stereo ? fusedDownPass<DA, EA, DB, EB, true, true> : fusedDownPass<DA, EA, DB, EB, false, true>;
        }
    }

    /** Stage a with stage b above it in one loop, for the section counts of JUCE's design at
        maximum quality; null for any other counts, which then run a stage at a time. */
    FusedUpFn pickFusedUp (const HalfBandOversampler::Cascade& a, const HalfBandOversampler::Cascade& b, bool stereo) noexcept
    {
        FusedUpFn fn = nullptr;
        fuseUpIf<3, 1, 2, 1> (a, b, stereo, fn);
        fuseUpIf<2, 1, 2, 0> (a, b, stereo, fn);
        fuseUpIf<2, 0, 2, 0> (a, b, stereo, fn);
        return fn;
    }

    /** Without, then with the rounding delay; both null for counts no pair is compiled for. */
    void pickFusedDown (const HalfBandOversampler::Cascade& a, const HalfBandOversampler::Cascade& b, bool stereo, FusedDownFn (&fn)[2]) noexcept
    {
        fuseDownIf<3, 0, 2, 0> (a, b, stereo, fn);
        fuseDownIf<2, 0, 1, 1> (a, b, stereo, fn);
        fuseDownIf<1, 1, 1, 1> (a, b, stereo, fn);
    }

    using UpPassFn = void (*) (HalfBandOversampler::Cascade&, const float*, const float*, float*, float*, int) noexcept;
    using DownPassFn = void (*) (HalfBandOversampler::Cascade&, float*, HalfBandOversampler::Rounding&, const float*, const float*, float*, float*, int) noexcept;

    template <int Delayed, int Extra>
    void pickFor (bool stereo, UpPassFn& up, DownPassFn (&down)[2]) noexcept
    {
        up = stereo ? upPass<Delayed, Extra, true> : upPass<Delayed, Extra, false>;
        down[0] = stereo ? downPass<Delayed, Extra, true, false> : downPass<Delayed, Extra, false, false>;
        down[1] = stereo ? downPass<Delayed, Extra, true, true> : downPass<Delayed, Extra, false, true>;
    }

    /** The passes compiled for this cascade's section counts, or the ones that take any count. */
    void pickPasses (const HalfBandOversampler::Cascade& c, bool stereo, UpPassFn& up, DownPassFn (&down)[2]) noexcept
    {
        const bool extra = c.directSections != c.delayedSections;
        switch (c.delayedSections * 2 + (extra ? 1 : 0))
        {
            case 1:
                pickFor<0, 1> (stereo, up, down);
                return;
            case 2:
                pickFor<1, 0> (stereo, up, down);
                return;
            case 3:
                pickFor<1, 1> (stereo, up, down);
                return;
            case 4:
                pickFor<2, 0> (stereo, up, down);
                return;
            case 5:
                pickFor<2, 1> (stereo, up, down);
                return;
            case 6:
                pickFor<3, 0> (stereo, up, down);
                return;
            case 7:
                pickFor<3, 1> (stereo, up, down);
                return;
            case 8:
                pickFor<4, 0> (stereo, up, down);
                return;
            case 9:
                pickFor<4, 1> (stereo, up, down);
                return;
            case 10:
                pickFor<5, 0> (stereo, up, down);
                return;
            case 11:
                pickFor<5, 1> (stereo, up, down);
                return;
            case 12:
                pickFor<6, 0> (stereo, up, down);
                return;
            case 13:
                pickFor<6, 1> (stereo, up, down);
                return;
            default:
                pickFor<-1, 0> (stereo, up, down);
                return;
        }
    }

    //==============================================================================
    using Structure = juce::dsp::FilterDesign<float>::IIRPolyphaseAllpassStructure;

    /** JUCE's coefficient list (the direct path's sections, then the delayed path's after its unit
    delay), split as JUCE splits it: the first ceil(n / 2) form the direct path. */
    void layOut (const Structure& structure, HalfBandOversampler::Cascade& c)
    {
        std::vector<float> list;
        for (int i = 0; i < structure.directPath.size(); ++i)
            list.push_back (structure.directPath.getObjectPointer (i)->coefficients[0]);
        for (int i = 1; i < structure.delayedPath.size(); ++i)
            list.push_back (structure.delayedPath.getObjectPointer (i)->coefficients[0]);

        const int total = (int) list.size();
        c.delayedSections = total / 2;
        c.directSections = total - c.delayedSections;
        jassert (c.directSections <= HalfBandOversampler::maxSectionsPerPath);
        c.directSections = std::min (c.directSections, HalfBandOversampler::maxSectionsPerPath);
        c.delayedSections = std::min (c.delayedSections, HalfBandOversampler::maxSectionsPerPath);

        for (int j = 0; j < c.directSections; ++j)
        {
            const float direct = list[(size_t) j];
            const float delayed = j < c.delayedSections ? list[(size_t) (c.directSections + j)] : 0.0f;
            const float lanes[4] = { direct, delayed, direct, delayed };
            std::copy (lanes, lanes + 4, c.coefficients[j]);
        }
    }

} // namespace

//==============================================================================
HalfBandOversampler::HalfBandOversampler (int numChannels, int numStages, int maxSamplesPerBlock)
    : channels (std::clamp (numChannels, 1, 2)),
      stageCount (std::clamp (numStages, 0, maxStages)),
      maxBlock (std::max (maxSamplesPerBlock, 1))
{
    // The filters' own latency, before the delay that makes it whole, is JUCE's figure for the
    // same design without integer latency: read from a stand-in, so it is JUCE's to the last bit.
    float filterLatency = 0.0f;
    if (stageCount > 0)
    {
        const juce::dsp::Oversampling<float> design ((size_t) channels,
                                                     (size_t) stageCount,
                                                     juce::dsp::Oversampling<float>::filterHalfBandPolyphaseIIR,
                                                     true,
                                                     false);
        filterLatency = design.getLatencyInSamples();
    }

    // JUCE's maximum-quality figures: the first stage, nearest the host rate, gets half the
    // transition width; each stage above it asks 10 dB less stopband attenuation.
    int order = 1;

    for (int n = 0; n < stageCount; ++n)
    {
        const float twUp = 0.10f * (n == 0 ? 0.5f : 1.0f);
        const float twDown = 0.12f * (n == 0 ? 0.5f : 1.0f);
        const float dbUp = -90.0f + 10.0f * (float) n;
        const float dbDown = -75.0f + 10.0f * (float) n;

        const auto structureUp = juce::dsp::FilterDesign<float>::designIIRLowpassHalfBandPolyphaseAllpassMethod (twUp, dbUp);
        const auto structureDown = juce::dsp::FilterDesign<float>::designIIRLowpassHalfBandPolyphaseAllpassMethod (twDown, dbDown);

        auto& stage = stages[n];
        layOut (structureUp, stage.up);
        layOut (structureDown, stage.down);
        UpPassFn unusedUp = nullptr;
        DownPassFn unusedDown[2] {};
        pickPasses (stage.up, channels > 1, stage.upPass, unusedDown);
        pickPasses (stage.down, channels > 1, unusedUp, stage.downPass);

        order *= 2;

        stage.channelStride = maxBlock * order;
        stage.buffer.assign ((size_t) channels * (size_t) stage.channelStride, 0.0f);
    }

    for (int k = 0; k + 1 < stageCount; ++k)
    {
        stages[k].fusedUpWithNext = pickFusedUp (stages[k].up, stages[k + 1].up, channels > 1);
        pickFusedDown (stages[k].down, stages[k + 1].down, channels > 1, stages[k + 1].fusedDownWithPrevious);
    }

    if (stageCount == 0)
        passThrough.assign ((size_t) channels * (size_t) maxBlock, 0.0f);

    // The delay that rounds the latency up to whole samples: at least 0.618 samples, the range
    // where the first-order Thiran allpass stays flat in delay.
    float fractionalDelay = 1.0f - (filterLatency - std::floor (filterLatency));
    if (fractionalDelay == 1.0f)
        fractionalDelay = 0.0f;
    else if (fractionalDelay < 0.618f)
        fractionalDelay += 1.0f;

    latency = filterLatency + fractionalDelay;
    rounds = fractionalDelay > 0.0f;

    // juce::dsp::DelayLine<float, Thiran> set to that delay (its longest, 8 samples, never binds).
    const float delay = juce::jlimit (0.0f, 8.0f, fractionalDelay);
    int delayInt = static_cast<int> (std::floor (delay));
    float delayFrac = delay - (float) delayInt;
    if (delayFrac < 0.618f && delayInt >= 1)
    {
        delayFrac++;
        delayInt--;
    }
    jassert (delayInt == 0); // the delay always lies below 1.618 samples
    rounding.alpha = (1 - delayFrac) / (1 + delayFrac);

    reset();
}

void HalfBandOversampler::reset() noexcept
{
    for (auto& stage : stages)
    {
        for (auto* cascade : { &stage.up, &stage.down })
            for (auto& lanes : cascade->states)
                std::fill (lanes, lanes + 4, 0.0f);

        std::fill (stage.downDelay, stage.downDelay + 4, 0.0f);
        std::fill (stage.buffer.begin(), stage.buffer.end(), 0.0f);
    }

    std::fill (passThrough.begin(), passThrough.end(), 0.0f);

    std::fill (rounding.lastIn, rounding.lastIn + 4, 0.0f);
    std::fill (rounding.lastOut, rounding.lastOut + 4, 0.0f);
}

float* const* HalfBandOversampler::processSamplesUp (const float* const* input, int numSamples) noexcept
{
    jassert (numSamples >= 0 && numSamples <= maxBlock);
    numSamples = std::clamp (numSamples, 0, maxBlock);

    if (stageCount == 0)
    {
        for (int c = 0; c < channels; ++c)
        {
            outputChannels[c] = passThrough.data() + (size_t) c * (size_t) maxBlock;
            std::copy (input[c], input[c] + numSamples, outputChannels[c]);
        }
        return outputChannels;
    }

    const float* in[2] = { input[0], channels > 1 ? input[1] : input[0] };
    int n = numSamples;

    // The highest stages, where the samples are most, go in pairs; an odd one out runs first.
    for (int k = 0; k < stageCount;)
    {
        auto& stage = stages[k];
        const bool fused = (stageCount - k) % 2 == 0 && stage.fusedUpWithNext != nullptr;
        auto& target = fused ? stages[k + 1] : stage;
        float* out[2] = { target.channel (0), target.channel (channels - 1) };

        if (fused)
            stage.fusedUpWithNext (stage.up, target.up, in[0], in[1], out[0], out[1], n);
        else
            stage.upPass (stage.up, in[0], in[1], out[0], out[1], n);

        const int stagesRun = fused ? 2 : 1;
        in[0] = out[0];
        in[1] = out[1];
        n <<= stagesRun;
        k += stagesRun;
    }

    auto& last = stages[stageCount - 1];
    for (int c = 0; c < channels; ++c)
        outputChannels[c] = last.channel (c);
    return outputChannels;
}

void HalfBandOversampler::processSamplesDown (float* const* output, int numSamples) noexcept
{
    jassert (numSamples >= 0 && numSamples <= maxBlock);
    numSamples = std::clamp (numSamples, 0, maxBlock);

    if (stageCount == 0)
    {
        for (int c = 0; c < channels; ++c)
            std::copy (passThrough.data() + (size_t) c * (size_t) maxBlock,
                       passThrough.data() + (size_t) c * (size_t) maxBlock + numSamples,
                       output[c]);
        return;
    }

    // Each stage takes its own buffer down into the one before it, the first into the output;
    // from the top, two stages at a time where a pair was compiled for them.
    for (int k = stageCount - 1; k >= 0;)
    {
        auto& stage = stages[k];
        const bool fused = k >= 1 && stage.fusedDownWithPrevious[0] != nullptr;
        const int bottom = fused ? k - 1 : k;
        float* out[2] = { output[0], channels > 1 ? output[1] : output[0] };
        if (bottom > 0)
        {
            out[0] = stages[bottom - 1].channel (0);
            out[1] = stages[bottom - 1].channel (channels - 1);
        }

        // The rounding delay, when there is one, runs in the loop that writes the output.
        const int round = bottom == 0 && rounds ? 1 : 0;
        const float* in0 = stage.channel (0);
        const float* in1 = stage.channel (channels - 1);
        if (fused)
        {
            auto& below = stages[k - 1];
            stage.fusedDownWithPrevious[round](stage.down, stage.downDelay, below.down, below.downDelay, rounding, in0, in1, out[0], out[1], numSamples << bottom);
        }
        else
        {
            stage.downPass[round](stage.down, stage.downDelay, rounding, in0, in1, out[0], out[1], numSamples << k);
        }

        k = bottom - 1;
    }
}

} // namespace ox
