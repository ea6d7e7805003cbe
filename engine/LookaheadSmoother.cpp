#include "engine/LookaheadSmoother.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace ox
{

namespace
{
    constexpr double ln9 = 2.1972245773362196;

    // The reduction that steers "Auto"'s release. At unity, where the gain rests, log10 is an
    // exact zero: that case needs no call.
    inline double reductionDbOf (float m) noexcept
    {
        if (m == 1.0f)
            return -0.0;
        return m > 1.0e-6f ? -20.0 * std::log10 ((double) m) : 120.0;
    }

    // Written with an int so that the loop vectorises (a bool accumulator does not).
    bool allUnity (const float* v, int n) noexcept
    {
        int notUnity = 0;
        for (int i = 0; i < n; ++i)
            notUnity |= (int) (v[i] != 1.0f);
        return notUnity == 0;
    }

    // How many of the newest values in a row are exactly 1.
    int trailingUnity (const float* v, int n) noexcept
    {
        int count = 0;
        while (count < n && v[n - 1 - count] == 1.0f)
            ++count;
        return count;
    }

    using BoxStage = LookaheadSmoother::BoxStage;

    // Once the ring is full: the sum of each of its tails, added from the newest end.
    void sumTails (BoxStage& box, int boxLength) noexcept
    {
        const float* ring = box.ring.data();
        double* tails = box.tails.data();
        double t = 0.0;
        tails[boxLength] = 0.0;
        for (int j = boxLength; --j >= 0;)
        {
            t += (double) ring[j];
            tails[j] = t;
        }
    }

    // The sums again from the ring as it stands. The tails from the write position on are
    // still the values of the last fill, added as that fill added them, and the fresh part is
    // added in the order it came in: a stage stepped throughout holds exactly these sums.
    void refreshSums (BoxStage& box, int boxLength) noexcept
    {
        sumTails (box, boxLength);
        double fresh = 0.0;
        for (int j = 0; j < box.index; ++j)
            fresh += (double) box.ring[(size_t) j];
        box.fresh = fresh;
        box.stale = false;
    }

    // One value into a stage: the window's sum afterwards.
    inline double pushIntoBox (BoxStage& box, float value, int boxLength) noexcept
    {
        box.ring[(size_t) box.index] = value;
        box.fresh += (double) value;
        if (++box.index < boxLength)
            return box.fresh + box.tails[(size_t) box.index];

        const double sum = box.fresh;
        sumTails (box, boxLength);
        box.fresh = 0.0;
        box.index = 0;
        return sum;
    }
} // namespace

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
    {
        box.ring.assign ((size_t) capacity + 2, 1.0f);
        box.tails.assign ((size_t) capacity + 3, 0.0);
    }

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
        box.onesRun = boxLength;
        refreshSums (box, boxLength);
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
        if (box.stale)
            refreshSums (box, boxLength);
        box.onesRun = m == 1.0f ? std::min (box.onesRun + 1, boxLength) : 0;
        box.sum = pushIntoBox (box, m, boxLength);
        m = (float) (box.sum / boxLength);
    }

    if (autoRelease)
    {
        const double reductionDb = reductionDbOf (m);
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

bool LookaheadSmoother::process (const float* levels, float ceiling, float* gains, int n) noexcept
{
    n = std::min (n, maxBlock);
    if (n <= 0)
        return true;

    lastCeiling = ceiling;

    // Mostly nothing comes over the ceiling: then every target is 1 and none needs a division.
    int over = 0;
    for (int i = 0; i < n; ++i)
        over |= (int) (levels[i] > ceiling);

    float target[maxBlock];
    if (over != 0)
        for (int i = 0; i < n; ++i)
            target[i] = (levels[i] > ceiling && levels[i] > 0.0f) ? ceiling / levels[i] : 1.0f;
    else
        std::fill (target, target + n, 1.0f);

    // The hold. Every target is at most 1, so when the oldest queued one (the minimum) is 1,
    // all are; unity arriving then pops them all and leaves itself alone in the queue.
    const auto mask = (std::int64_t) holdValues.size() - 1;
    float* m = gains;
    bool unity = true; // every value in m is exactly 1
    if ((tail == head || holdValues[(size_t) (head & mask)] == 1.0f) && (over == 0 || allUnity (target, n)))
    {
        tail = head + 1;
        holdValues[(size_t) (head & mask)] = 1.0f;
        holdTimes[(size_t) (head & mask)] = counter + n - 1;
        counter += n;
        std::fill (m, m + n, 1.0f);
    }
    else
    {
        float* values = holdValues.data();
        std::int64_t* times = holdTimes.data();
        std::int64_t h = head, t = tail, k = counter;
        for (int i = 0; i < n; ++i, ++k)
        {
            while (t > h && values[(size_t) ((t - 1) & mask)] >= target[i])
                --t;
            values[(size_t) (t & mask)] = target[i];
            times[(size_t) (t & mask)] = k;
            ++t;
            while (t > h && times[(size_t) (h & mask)] + length < k)
                ++h;
            m[i] = values[(size_t) (h & mask)];
        }
        head = h;
        tail = t;
        counter = k;
        unity = allUnity (m, n);
    }

    // The box stages, each over the whole block: the running sum is the only recursion, and
    // the divisions that follow it are independent of one another.
    for (int b = 0; b < numBoxes; ++b)
    {
        auto& box = boxes[(size_t) b];
        if (unity && box.onesRun >= boxLength && box.sum == (double) boxLength)
        {
            // A ring of ones fed ones: the ring and the output stay as they are. Its sums are
            // whole numbers, kept up while the ring does not fill, else worked out when needed.
            if (! box.stale && box.index + n < boxLength)
                box.fresh += (double) n;
            else
                box.stale = true;
            box.index = (int) ((box.index + n) % boxLength);
            continue;
        }

        if (box.stale)
            refreshSums (box, boxLength);

        // pushIntoBox over the block, with the stage's state in locals: the only recursion is
        // the fresh sum's, one addition a sample.
        double sums[maxBlock];
        double fresh = box.fresh;
        int index = box.index;
        float* ring = box.ring.data();
        const double* tails = box.tails.data();
        for (int i = 0; i < n; ++i)
        {
            ring[index] = m[i];
            fresh += (double) m[i];
            if (++index < boxLength)
            {
                sums[i] = fresh + tails[index];
            }
            else
            {
                sums[i] = fresh;
                sumTails (box, boxLength);
                fresh = 0.0;
                index = 0;
            }
        }
        box.fresh = fresh;
        box.index = index;
        box.sum = sums[n - 1];

        const int ones = unity ? n : trailingUnity (m, n);
        box.onesRun = ones == n ? std::min (box.onesRun + n, boxLength) : std::min (ones, boxLength);

        const double span = (double) boxLength;
        for (int i = 0; i < n; ++i)
            m[i] = (float) (sums[i] / span);
        unity = allUnity (m, n);
    }

    if (autoRelease)
    {
        // In locals: the stores to the gains could otherwise alias them, and every sample would
        // wait for a store and a load of the states.
        double smoothed = smoothedReductionDb, released = releasedGain;
        const double smoothing = reductionSmoothCoef, fast = fastReleaseCoef, slow = slowReleaseCoef;
        for (int i = 0; i < n; ++i)
        {
            const double reductionDb = reductionDbOf (m[i]);
            smoothed = (1.0 - smoothing) * reductionDb + smoothing * smoothed;
            if (smoothed < 1.0e-30)
                smoothed = 0.0;

            const double q = std::clamp (smoothed * 0.16666666666666666, 0.0, 1.0);
            const double c = fast + (slow - fast) * q;
            released = std::min (c * released + (1.0 - c), (double) m[i]);
            m[i] = (float) released;
        }
        smoothedReductionDb = smoothed;
        releasedGain = released;
        unity = allUnity (m, n);
    }

    outputGain = m[n - 1];
    return unity;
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

void LookaheadSmoother::lowerCeiling (const DelayLine* lines, int numLines, float ceilingGain) noexcept
{
    if (! (ceilingGain < lastCeiling) || lines == nullptr || numLines <= 0)
        return;

    // A waiting sample of level x was promised at most min (1, lastCeiling / x) and now needs
    // min (1, ceilingGain / x): the loudest one sets the factor.
    float peak = 0.0f;
    for (int c = 0; c < numLines; ++c)
    {
        const auto& line = lines[c];
        const int size = (int) line.buffer.size();
        const int count = std::min (length, size);
        int r = line.writeIndex - count;
        if (r < 0)
            r += size;
        for (int k = 0; k < count; ++k)
        {
            peak = std::max (peak, std::abs (line.buffer[(size_t) r]));
            if (++r >= size)
                r = 0;
        }
    }

    const float judgedBy = std::min (lastCeiling, std::max (ceilingGain, peak));
    lastCeiling = ceilingGain;
    if (judgedBy <= ceilingGain)
        return;

    const float factor = ceilingGain / judgedBy;
    const auto mask = (std::int64_t) holdValues.size() - 1;
    for (auto p = head; p < tail; ++p)
        holdValues[(size_t) (p & mask)] *= factor;

    for (int b = 0; b < numBoxes; ++b)
    {
        auto& box = boxes[(size_t) b];
        double sum = 0.0;
        for (int k = 0; k < boxLength; ++k)
        {
            box.ring[(size_t) k] *= factor;
            sum += box.ring[(size_t) k];
        }
        box.sum = sum;
        box.onesRun = 0;
        box.stale = true;
    }

    releasedGain *= factor;
    outputGain *= factor;
}

} // namespace ox
