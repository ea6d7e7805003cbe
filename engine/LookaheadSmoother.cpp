#include "engine/LookaheadSmoother.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace ox
{

namespace
{
    constexpr double ln9 = 2.1972245773362196;
}

void LookaheadSmoother::prepare (int maxLength)
{
    capacity = std::max (1, maxLength);

    // The window's L + 1 targets plus the newest one, stored before the oldest leaves; a power
    // of two, so that a queue position maps to its slot with a mask instead of a division.
    size_t slots = 1;
    while (slots < (size_t) capacity + 2)
        slots *= 2;
    holdValues.assign (slots, 1.0f);
    holdTimes.assign (slots, 0);

    boxes.resize ((size_t) maxBoxes);
    for (auto& box : boxes)
        box.ring.assign ((size_t) capacity + 2, 1.0f);

    resize (capacity, 2);
}

void LookaheadSmoother::resize (int newLength, int newBoxes) noexcept
{
    length = std::min (capacity, std::max (1, newLength));
    numBoxes = std::min (std::clamp (newBoxes, 1, maxBoxes), std::max (length, 1));
    boxLength = length / numBoxes + 1;
    reset();
}

void LookaheadSmoother::reset() noexcept
{
    head = tail;
    counter = 0;
    releasedGain = 1.0;
    smoothedReductionDb = 0.0;
    outputGain = 1.0f;
    lastCeiling = 0.0f;

    const int stages = std::min (numBoxes, (int) boxes.size());
    for (int b = 0; b < stages; ++b)
    {
        auto& box = boxes[(size_t) b];
        std::fill (box.ring.begin(), box.ring.begin() + std::min (boxLength, (int) box.ring.size()), 1.0f);
        box.index = 0;
        box.sum = (double) boxLength;
    }
}

float LookaheadSmoother::step (float level, float ceiling) noexcept
{
    const float target = (level > ceiling && level > 0.0f) ? ceiling / level : 1.0f;
    lastCeiling = ceiling;

    // Sliding minimum over the last length + 1 targets: a monotonic queue, each target
    // entering once and leaving at most once.
    const auto mask = (std::int64_t) holdValues.size() - 1;
    while (tail > head && holdValues[(size_t) ((tail - 1) & mask)] >= target)
        --tail;

    holdValues[(size_t) (tail & mask)] = target;
    holdTimes[(size_t) (tail & mask)] = counter;
    ++tail;

    while (tail > head && holdTimes[(size_t) (head & mask)] + length < counter)
        ++head;

    float m = holdValues[(size_t) (head & mask)];
    ++counter;

    for (int b = 0; b < numBoxes; ++b)
    {
        auto& box = boxes[(size_t) b];
        box.sum -= box.ring[(size_t) box.index];
        box.ring[(size_t) box.index] = m;
        box.sum += m;
        if (++box.index >= boxLength)
            box.index = 0;
        m = (float) (box.sum / boxLength);
    }

    if (autoRelease)
    {
        const double reductionDb = m > 1.0e-6f ? -20.0 * std::log10 ((double) m) : 120.0;
        smoothedReductionDb = (1.0 - reductionSmoothCoef) * reductionDb + reductionSmoothCoef * smoothedReductionDb;
        if (smoothedReductionDb < 1.0e-30)
            smoothedReductionDb = 0.0;

        const double q = std::clamp (smoothedReductionDb * 0.16666666666666666, 0.0, 1.0);
        const double c = fastReleaseCoef + (slowReleaseCoef - fastReleaseCoef) * q;
        releasedGain = std::min (c * releasedGain + (1.0 - c), (double) m);
        m = (float) releasedGain;
    }

    outputGain = m;
    return m;
}

//==============================================================================
int LookaheadSmoother::limiterLookaheadSamples (double sampleRate, float lookaheadMs, int model) noexcept
{
    const double k = std::clamp (model, 0, 3) == 3 ? 0.25 : 1.0;
    const double samples = (double) lookaheadMs * k * 0.001 * sampleRate;

    // The negated test also catches NaN.
    if (! (samples >= 1.0))
        return 1;

    return (int) std::min ((double) (INT_MAX / 2), std::round (samples));
}

int LookaheadSmoother::limiterBoxCount (int model, int attackShape) noexcept
{
    static constexpr int modelBoxes[] = { 3, 1, 4, 1 };
    const int m = std::clamp (model, 0, 3);
    (void) attackShape; // no model takes its box count from the attack shape
    return modelBoxes[m];
}

void LookaheadSmoother::configureForLimiter (double sampleRate,
                                             float lookaheadMs,
                                             int attackShape,
                                             int model,
                                             float ceilingGain,
                                             const DelayLine* history,
                                             int numHistoryLines) noexcept
{
    const int m = std::clamp (model, 0, 3);
    resize (limiterLookaheadSamples (sampleRate, lookaheadMs, m), limiterBoxCount (m, attackShape));

    autoRelease = m == 2;
    if (autoRelease)
    {
        fastReleaseCoef = std::exp (-ln9 / (0.04 * sampleRate));
        slowReleaseCoef = std::exp (-ln9 / (0.9 * sampleRate));
        reductionSmoothCoef = std::exp (-1.0 / (0.25 * sampleRate));
    }

    if (history != nullptr && numHistoryLines > 0)
        primeFromHistory (history, numHistoryLines, ceilingGain);
}

void LookaheadSmoother::primeFromHistory (const DelayLine* lines, int numLines, float ceilingGain) noexcept
{
    reset();

    if (lines == nullptr || numLines <= 0)
        return;

    int count = length;
    for (int c = 0; c < numLines; ++c)
        count = std::min (count, (int) lines[c].buffer.size());

    // Oldest first: the sample pushed `age` calls ago sits `age` places behind the write index.
    for (int age = count; age >= 1; --age)
    {
        float level = 0.0f;
        for (int c = 0; c < numLines; ++c)
        {
            const auto& line = lines[c];
            const int size = (int) line.buffer.size();
            int r = line.writeIndex - age;
            if (r < 0)
                r += size;
            level = std::max (level, std::abs (line.buffer[(size_t) r]));
        }
        step (level, ceilingGain);
    }
}

} // namespace ox
