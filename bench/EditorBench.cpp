// The editor's recurring work: the analyser well's 30 Hz tick (two spectrum analyses) and
// painting the equaliser display, which must both fit well inside a 33 ms frame.
#include "editor/emphasis/EmphasisResponse.h"
#include "editor/emphasis/EqDisplay.h"
#include "editor/panels/AnalyserWell.h"
#include "editor/panels/SpectrumAnalyser.h"

#include <benchmark/benchmark.h>

#include <random>
#include <vector>

namespace
{
// The display is the well's width less 20: 1112 in the FOCUS view at scale 1; the ALL SIX
// view's design width of 2147 makes the well 2099 wide.
constexpr int focusWidth = 1112;
constexpr int allSixWidth = 2079;
constexpr int displayHeight = 188;

std::vector<float> noiseRing (unsigned seed)
{
    std::mt19937 rng (seed);
    std::uniform_real_distribution<float> dist (-0.5f, 0.5f);
    std::vector<float> ring (16384);
    for (auto& x : ring)
        x = dist (rng);
    return ring;
}

// The two analyses of one tick of the analyser well: the input and the tapped station.
void analyserWellTick (benchmark::State& state)
{
    const auto input = noiseRing (1), tap = noiseRing (2);
    SpectrumAnalyser inputAnalyser, tapAnalyser;
    int write = 0;
    for (auto _ : state)
    {
        write = (write + 1600) & 16383; // 33 ms of new samples at 48 kHz
        inputAnalyser.process (input.data(), 16384, write, 48000.0, 0.033);
        tapAnalyser.process (tap.data(), 16384, write, 48000.0, 0.033);
        benchmark::DoNotOptimize (tapAnalyser.levelDb[100]);
    }
}
BENCHMARK (analyserWellTick)->Unit (benchmark::kMillisecond);

/** The bands of every emphasis benchmark below (type, frequency, gain, Q): a bell, a low and a
    high shelf, and a Musical band at 110 Hz, Q 20 (32 partials). */
constexpr float bands[4][4] = { { 1, 1000, 6, 1 }, { 2, 100, -4, 0.7f }, { 3, 8000, 3, 0.7f }, { 6, 110, 5, 20 } };

/** The emphasis set of the paint benchmarks below (four bands, one of them Musical with 32
    partials: 36 sections), designed as the engine runs it at 4x. */
ox::EmphasisFilter benchEmphasis()
{
    ox::EmphasisConfig c;
    for (int n = 0; n < 4; ++n)
        c.bands[n] = { (int) bands[n][0], bands[n][1], bands[n][2], bands[n][3], true };
    ox::EmphasisFilter f;
    f.configure (c, 192000.0);
    return f;
}

// Sampling the curve across the ALL SIX width: the product of the sections' squared
// magnitudes with one logarithm per point, against the sum of each section's dB response.
void curveSampling (benchmark::State& state)
{
    const auto filter = benchEmphasis();
    EmphasisResponse response;
    response.setFilter (filter);
    const bool product = state.range (0) == 1;
    for (auto _ : state)
    {
        double sum = 0.0;
        for (int x = 0; x < allSixWidth; ++x)
        {
            const double f = 20.0 * std::pow (1000.0, x / (double) allSixWidth);
            if (product)
                sum += response.dbAt (f);
            else
            {
                for (const auto& section : filter.bandSections)
                    sum += ox::biquadResponseDb (section, f, filter.sampleRate);
                for (int n = 0; n < filter.numPartials; ++n)
                    sum += ox::biquadResponseDb (filter.partialSections[n], f, filter.sampleRate);
            }
        }
        benchmark::DoNotOptimize (sum);
    }
}
BENCHMARK (curveSampling)->Arg (1)->Arg (0)->Unit (benchmark::kMillisecond);

/** Sets a parameter to a plain value, as a host would. */
void setPlain (LumLumAudioProcessor& processor, const juce::String& id, float value)
{
    auto* p = processor.apvts.getParameter (id);
    p->setValueNotifyingHost (p->convertTo0to1 (value));
}

/** Prepares the processor at 48 kHz and puts the bands in use on the saturation station. */
void prepareWithFourBands (LumLumAudioProcessor& processor)
{
    processor.setRateAndBufferSizeDetails (48000.0, 512);
    processor.prepareToPlay (48000.0, 512);
    for (int n = 0; n < 4; ++n)
    {
        const auto id = "sat_eq" + juce::String (n);
        setPlain (processor, id + "_type", bands[n][0]);
        setPlain (processor, id + "_f", bands[n][1]);
        setPlain (processor, id + "_g", bands[n][2]);
        setPlain (processor, id + "_q", bands[n][3]);
        setPlain (processor, id + "_on", 1.0f);
    }
}

/** A display on a prepared processor with four bands in use, one of them a Musical band of
    32 partials (36 sections in all), the mouse over that band so its own curve is drawn too. */
struct DisplayRig
{
    juce::ScopedJuceInitialiser_GUI juce;
    std::unique_ptr<LumLumAudioProcessor> processor = std::make_unique<LumLumAudioProcessor>();
    std::unique_ptr<EqDisplay> display;
    juce::Image image;

    explicit DisplayRig (int width)
    {
        prepareWithFourBands (*processor);
        setPlain (*processor, "sat_emph_on", 1.0f);

        display = std::make_unique<EqDisplay> (*processor);
        display->stopTimer();
        display->setStation (3);
        display->setSize (width, displayHeight);
        image = juce::Image (juce::Image::ARGB, width, displayHeight, true, juce::SoftwareImageType());
        display->mouseMove (mouseAt (musicalBandNode()));
    }

    ~DisplayRig()
    {
        display = nullptr;
        processor = nullptr;
    }

    juce::Point<float> musicalBandNode() const
    {
        return { (float) display->frequencyToX (processor->apvts.getRawParameterValue ("sat_eq3_f")->load()),
                 (float) display->gainToY (processor->apvts.getRawParameterValue ("sat_eq3_g")->load()) };
    }

    juce::MouseEvent mouseAt (juce::Point<float> p) const
    {
        return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), p, juce::ModifierKeys::leftButtonModifier, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, display.get(), display.get(), juce::Time(), p, juce::Time(), 1, false);
    }

    void paint()
    {
        juce::Graphics g (image);
        g.fillAll (juce::Colour (0xff17160f));
        display->paintEntireComponent (g, true);
    }
};

// A repaint with nothing changed: the cached curve and the cached single-band curve.
void eqDisplayPaint (benchmark::State& state)
{
    DisplayRig rig ((int) state.range (0));
    for (auto _ : state)
        rig.paint();
}
BENCHMARK (eqDisplayPaint)->Arg (focusWidth)->Arg (allSixWidth)->Unit (benchmark::kMillisecond);

// A frame of dragging the Musical band: the gain changes, the whole set and the band's own
// curve are designed and sampled again, then the display repaints.
void eqDisplayDragMusicalBand (benchmark::State& state)
{
    DisplayRig rig ((int) state.range (0));
    const auto node = rig.musicalBandNode();
    rig.display->mouseDown (rig.mouseAt (node));
    int step = 0;
    for (auto _ : state)
    {
        step = (step + 1) % 20;
        rig.display->mouseDrag (rig.mouseAt (node.translated (0.0f, (float) step)));
        rig.paint();
    }
    rig.display->mouseUp (rig.mouseAt (node));
}
BENCHMARK (eqDisplayDragMusicalBand)->Arg (focusWidth)->Arg (allSixWidth)->Unit (benchmark::kMillisecond);
/** The analyser well of the FOCUS view (1132 x 330) on a prepared processor, noise in the
    input ring and the tapped station's ring, and the display's four bands of the benchmarks
    above in place. */
struct WellRig
{
    juce::ScopedJuceInitialiser_GUI juce;
    std::unique_ptr<LumLumAudioProcessor> processor = std::make_unique<LumLumAudioProcessor>();
    std::unique_ptr<ox::bench::AnalyserWell> well;
    juce::Image image { juce::Image::ARGB, 1132, 330, true, juce::SoftwareImageType() };
    std::vector<float> input = noiseRing (3), tap = noiseRing (4);
    double now = 100.0;

    WellRig()
    {
        prepareWithFourBands (*processor);

        well = std::make_unique<ox::bench::AnalyserWell> (*processor);
        well->stopTimer();
        well->getEqDisplay().stopTimer();
        well->setSize (1132, 330);
        well->setTap (4);

        window.setSize (1132, 330);
        window.addAndMakeVisible (*well);
        window.setVisible (true);
        auto cache = std::make_unique<AskedArea>();
        asked = cache.get();
        window.setCachedComponentImage (cache.release());
    }

    ~WellRig()
    {
        window.setCachedComponentImage (nullptr);
        window.removeAllChildren();
        well = nullptr;
        processor = nullptr;
    }

    /** 33 ms of new samples in both rings, as the audio thread would have written them. */
    void feed()
    {
        const int write = processor->inputScopeWrite.load();
        auto& ring = processor->engine.scopes[3];
        for (int k = 0; k < 1600; ++k)
        {
            const int i = (write + k) & 16383;
            processor->inputScope[i] = input[(size_t) i];
            ring.data[i] = tap[(size_t) ((i + 7 * write) & 16383)];
        }
        processor->inputScopeWrite.store ((write + 1600) & 16383);
        ring.writeIndex = (write + 1600) & 16383;
    }

    /** What the tick asked to repaint, painted as the window would: the well and its children
        clipped to those areas (the window's peer clips to the list of areas, not their box). */
    void paintAskedArea()
    {
        if (asked->areas.isEmpty())
            return;

        juce::Graphics g (image);
        g.reduceClipRegion (asked->areas);
        asked->areas.clear();
        well->paintEntireComponent (g, true);
    }

    /** Collects the areas the well asks to repaint: a child's repaint reaches its parent. */
    struct AskedArea : juce::CachedComponentImage
    {
        juce::RectangleList<int> areas;
        void paint (juce::Graphics&) override {}
        bool invalidateAll() override
        {
            areas = juce::Rectangle<int> (0, 0, 1132, 330);
            return false;
        }
        bool invalidate (const juce::Rectangle<int>& r) override
        {
            areas.add (r);
            return false;
        }
        void releaseResources() override {}
    };

    juce::Component window;
    AskedArea* asked = nullptr;
};

// One whole 30 Hz tick of the well: two analyses, three lines rebuilt, and the repaint the
// tick asks for, at scale 1.
void analyserWellFrame (benchmark::State& state)
{
    WellRig rig;
    for (auto _ : state)
    {
        rig.feed();
        rig.now += 1.0 / 30.0;
        rig.well->tick (rig.now);
        rig.paintAskedArea();
    }
}
BENCHMARK (analyserWellFrame)->Unit (benchmark::kMillisecond);

} // namespace
