#include "presets/PresetManager.h"
#include "presets/FactoryPreset.h"
#include "presets/FactoryPresetValues.h"
#include "presets/PresetCategories.h"
#include "processor/LumLumAudioProcessor.h"
#include "support/FilePrinter.h"
#include "support/GestureCounter.h"
#include "support/ScopedHome.h"
#include "support/Signals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <iterator>
#include <limits>

namespace
{
const char* const setupIds[] = { "in_gain", "out_gain", "bypass", "delta", "latency_class", "os_factor" };

struct ManagerFixture : ::testing::Test
{
    ox::test::ScopedHome home;
    LumLumAudioProcessor processor;
    ox::PresetManager& manager = processor.presetManager;

    juce::RangedAudioParameter& param (const juce::String& id)
    {
        auto* p = processor.apvts.getParameter (id);
        if (p == nullptr)
            throw std::runtime_error (("no parameter " + id).toStdString());
        return *p;
    }

    float plain (const juce::String& id) { return param (id).convertFrom0to1 (param (id).getValue()); }
    void setPlain (const juce::String& id, float v) { param (id).setValueNotifyingHost (param (id).convertTo0to1 (v)); }

    // The plain value a parameter ends at when it is set to v.
    float snapped (const juce::String& id, float v) { return param (id).convertFrom0to1 (param (id).convertTo0to1 (v)); }

    void applyNamed (const juce::String& name)
    {
        for (const auto& entry : manager.buildPresetList())
            if (entry.name == name)
                return manager.applyPreset (entry);
        throw std::runtime_error (("no entry " + name).toStdString());
    }

    void setSetupAwayFromDefaults()
    {
        setPlain ("in_gain", 5.0f);
        setPlain ("out_gain", -3.0f);
        setPlain ("bypass", 1.0f);
        setPlain ("delta", 1.0f);
        setPlain ("latency_class", 2.0f);
        setPlain ("os_factor", 4.0f);
    }
};

TEST_F (ManagerFixture, FreshProcessorHasNoPresetAndNothingModified)
{
    EXPECT_EQ (manager.getCurrentPresetName(), "");
    EXPECT_EQ (manager.getCurrentPresetNote(), "");
    EXPECT_EQ (manager.getCurrentCategory(), 12);
    EXPECT_EQ (manager.getDesignPeak(), -10.0f);
    setPlain ("fast_thresh", -40.0f);
    EXPECT_FALSE (manager.isModified());
}

TEST_F (ManagerFixture, ApplyingSetsThePresetResetsTheRestAndKeepsTheSetup)
{
    setSetupAwayFromDefaults();
    setPlain ("fast_upmax", 20.0f); // never named by a factory preset
    setPlain ("spare_03", 0.5f);
    setPlain ("out_ceiling", -5.0f);
    setPlain ("sat_drive", 30.0f); // named, so it must take the preset's value

    applyNamed ("Loud Kick");

    const auto& record = ox::factoryPresets()[7];
    for (const auto& [id, value] : ox::factoryPresetValues (record))
        EXPECT_FLOAT_EQ (plain (id), snapped (id, value)) << id;

    EXPECT_FLOAT_EQ (plain ("fast_upmax"), 12.0f);
    EXPECT_FLOAT_EQ (plain ("spare_03"), 0.0f);
    EXPECT_FLOAT_EQ (plain ("out_ceiling"), -1.0f);
    EXPECT_FLOAT_EQ (plain ("in_gain"), 5.0f);
    EXPECT_FLOAT_EQ (plain ("out_gain"), -3.0f);
    EXPECT_FLOAT_EQ (plain ("bypass"), 1.0f);
    EXPECT_FLOAT_EQ (plain ("delta"), 1.0f);
    EXPECT_FLOAT_EQ (plain ("latency_class"), 2.0f);
    EXPECT_FLOAT_EQ (plain ("os_factor"), 4.0f);

    EXPECT_EQ (manager.getCurrentPresetName(), "Loud Kick");
    EXPECT_EQ (processor.apvts.state.getProperty ("presetCategory").toString(), "Kick");
    EXPECT_EQ (manager.getCurrentCategory(), 0);
    EXPECT_EQ (manager.getCurrentPresetNote(), record.description);
    EXPECT_EQ (manager.getDesignPeak(), -6.0f);
    EXPECT_FALSE (manager.isModified());

    applyNamed ("Master Round");
    EXPECT_EQ (processor.apvts.state.getProperty ("presetCategory").toString(), "Mix Bus");
    EXPECT_EQ (manager.getCurrentCategory(), 7);
}

TEST_F (ManagerFixture, ModifiedFollowsPresetParametersButNeverTheSetup)
{
    applyNamed ("Kit Glue");
    for (const auto* id : { "slow_thresh", "sat_model", "fast_bypass", "clip_eq2_f", "spare_12", "push", "global_mix" })
    {
        const float before = plain (id);
        const auto& range = param (id).getNormalisableRange();
        setPlain (id, before == range.end ? range.start : range.end);
        EXPECT_TRUE (manager.isModified()) << id;
        setPlain (id, before);
        EXPECT_FALSE (manager.isModified()) << id;
    }

    for (const auto* id : setupIds)
    {
        const auto& range = param (id).getNormalisableRange();
        setPlain (id, plain (id) == range.end ? range.start : range.end);
        EXPECT_FALSE (manager.isModified()) << id;
    }
}

TEST_F (ManagerFixture, SteppingWrapsBothWaysAndStartsFromTheEnds)
{
    struct Step
    {
        const char* from; // "" for no preset
        int delta;
        const char* to;
    };
    const std::vector<Step> steps {
        { "", +1, "Tight Punch" },
        { "", -1, "Almost Exploding" },
        { "Tight Punch", -1, "Almost Exploding" },
        { "Almost Exploding", +1, "Tight Punch" },
        { "Kit Glue", +1, "Kit Punch" },
        { "Kit Punch", -1, "Kit Glue" },
        { "Not A Preset", +1, "Tight Punch" },
        { "Not A Preset", -1, "Almost Exploding" },
    };
    for (const auto& step : steps)
    {
        processor.apvts.state.setProperty ("presetName", step.from, nullptr);
        manager.stepPreset (step.delta);
        EXPECT_EQ (manager.getCurrentPresetName(), step.to) << step.from << " " << step.delta;
    }

    // Any step count wraps like that many single steps, even the extreme ones.
    ASSERT_EQ (manager.buildPresetList().size(), 136u);
    const std::vector<Step> farSteps {
        { "Kit Glue", 137, "Kit Punch" },
        { "Kit Punch", -137, "Kit Glue" },
        { "Kit Glue", std::numeric_limits<int>::max(), "Rimshot Control" }, // 24 + 127 (mod 136) = 15
        { "Kit Glue", std::numeric_limits<int>::min(), "Percussion Sparkle" }, // 24 - 128 (mod 136) = 32
    };
    for (const auto& step : farSteps)
    {
        processor.apvts.state.setProperty ("presetName", step.from, nullptr);
        manager.stepPreset (step.delta);
        EXPECT_EQ (manager.getCurrentPresetName(), step.to) << step.from << " " << step.delta;
    }

    // With a user file after the factory presets, the ends move to it.
    juce::String error;
    ASSERT_TRUE (manager.saveUserPreset ("zeta", error)) << error;
    applyNamed ("Almost Exploding");
    manager.stepPreset (+1);
    EXPECT_EQ (manager.getCurrentPresetName(), "zeta");
    EXPECT_EQ (manager.getCurrentCategory(), 12);
    manager.stepPreset (+1);
    EXPECT_EQ (manager.getCurrentPresetName(), "Tight Punch");
    manager.stepPreset (-1);
    EXPECT_EQ (manager.getCurrentPresetName(), "zeta");

    // A user preset saved under a factory name steps on from its own file, not from the
    // factory preset of that name.
    ASSERT_TRUE (manager.saveUserPreset ("Kit Glue", error)) << error;
    manager.stepPreset (+1);
    EXPECT_EQ (manager.getCurrentPresetName(), "zeta");
}

TEST_F (ManagerFixture, SteppingMovesOnFromEveryUserFileAndPassesUnreadableOnesBy)
{
    juce::String error;
    applyNamed ("Kit Glue");
    ASSERT_TRUE (manager.saveUserPreset ("Alpha", error)) << error;
    const auto alpha = manager.getCurrentPresetFile();
    // A copy made in a file manager holds the same stored name under another file name, and
    // a name with a colon is saved under a file name without it.
    const auto copy = alpha.getSiblingFile ("Alpha copy.oxpreset");
    ASSERT_TRUE (alpha.copyFileTo (copy));
    ASSERT_TRUE (manager.saveUserPreset ("Name: odd", error)) << error;
    const auto odd = manager.getCurrentPresetFile();
    ASSERT_EQ (odd.getFileName(), "Name odd.oxpreset");
    const auto broken = alpha.getSiblingFile ("Broken.oxpreset");
    ASSERT_TRUE (broken.replaceWithText ("<OXPRESET><LumLum>"));

    using Files = std::vector<juce::File>;
    auto stepFourTimes = [this] (int delta)
    {
        Files visited;
        for (int i = 0; i < 4; ++i)
        {
            manager.stepPreset (delta);
            visited.push_back (manager.getCurrentPresetFile());
        }
        return visited;
    };

    // The list ends in "Alpha copy", "Alpha", "Broken", "Name odd".
    applyNamed ("Almost Exploding");
    EXPECT_EQ (stepFourTimes (+1), (Files { copy, alpha, odd, juce::File() }));
    EXPECT_EQ (manager.getCurrentPresetName(), "Tight Punch");
    EXPECT_EQ (stepFourTimes (-1), (Files { odd, alpha, copy, juce::File() }));
    EXPECT_EQ (manager.getCurrentPresetName(), "Almost Exploding");

    // With no user file that loads, a step goes round to the other end of the factory list.
    for (const auto& f : { alpha, copy, odd })
        ASSERT_TRUE (f.deleteFile());
    ASSERT_TRUE (broken.getSiblingFile ("Empty.oxpreset").create().wasOk());
    manager.stepPreset (+1);
    EXPECT_EQ (manager.getCurrentPresetName(), "Tight Punch");
    manager.stepPreset (-1);
    EXPECT_EQ (manager.getCurrentPresetName(), "Almost Exploding");
}

TEST_F (ManagerFixture, EntriesOutsideTheTableChangeNothing)
{
    applyNamed ("Kit Glue");
    setPlain ("fast_thresh", -41.0f);
    const auto thresh = plain ("fast_thresh");

    const int indices[] = { -1, 136, 137, std::numeric_limits<int>::max(), std::numeric_limits<int>::min() };
    for (const int index : indices)
    {
        manager.applyFactoryPreset (index);
        // Only the index and the file of an entry count, never its name.
        manager.applyPreset ({ "Tight Punch", 0, -6.0f, {}, index, {} });

        EXPECT_EQ (manager.getCurrentPresetName(), "Kit Glue") << index;
        EXPECT_FLOAT_EQ (plain ("fast_thresh"), thresh) << index;
        EXPECT_TRUE (manager.isModified()) << index;
    }
}

TEST_F (ManagerFixture, IdentityAndReferenceSurviveAStateRoundTrip)
{
    applyNamed ("Bus Punch");
    manager.setDesignPeak (-14.0f);

    juce::MemoryBlock block;
    processor.getStateInformation (block);

    LumLumAudioProcessor restored;
    restored.setStateInformation (block.getData(), (int) block.getSize());
    auto& other = restored.presetManager;
    EXPECT_EQ (other.getCurrentPresetName(), "Bus Punch");
    EXPECT_EQ (other.getCurrentCategory(), 7);
    EXPECT_EQ (other.getCurrentPresetNote(), ox::factoryPresets()[92].description);
    EXPECT_EQ (other.getDesignPeak(), -14.0f);
    EXPECT_FALSE (other.isModified());
    restored.apvts.getParameter ("slow_ratio")->setValueNotifyingHost (0.9f);
    EXPECT_TRUE (other.isModified());

    // A block that names the factory preset but holds other values is modified at once.
    setPlain ("fast_thresh", -50.0f);
    processor.getStateInformation (block);
    LumLumAudioProcessor changed;
    changed.setStateInformation (block.getData(), (int) block.getSize());
    EXPECT_TRUE (changed.presetManager.isModified());

    // A restored user preset gives no reference to compare against.
    processor.apvts.state.setProperty ("presetName", "Someone's Own", nullptr);
    processor.getStateInformation (block);
    LumLumAudioProcessor user;
    user.setStateInformation (block.getData(), (int) block.getSize());
    user.apvts.getParameter ("slow_ratio")->setValueNotifyingHost (0.1f);
    EXPECT_FALSE (user.presetManager.isModified());
}

TEST_F (ManagerFixture, CategoryIsReadByExactName)
{
    const std::vector<std::pair<const char*, int>> rows { { "Tone", 11 }, { "Mix Bus", 7 }, { "Kick", 0 }, { "User", 12 }, { "", 12 }, { "kick", 12 }, { "Drum", 12 } };
    for (const auto& [name, index] : rows)
    {
        processor.apvts.state.setProperty ("presetCategory", name, nullptr);
        EXPECT_EQ (manager.getCurrentCategory(), index) << name;
    }
}

TEST_F (ManagerFixture, DesignPeakIsClampedAndMatchGainFollowsIt)
{
    for (const auto& [in, stored] : std::vector<std::pair<float, float>> { { -45, -40 }, { 2, 0 }, { -40, -40 }, { -6, -6 }, { 0, 0 } })
    {
        manager.setDesignPeak (in);
        EXPECT_EQ (manager.getDesignPeak(), stored) << in;
    }

    struct Row
    {
        float design, source, gain;
    };
    for (const auto& r : std::vector<Row> { { -10, -81, 0 }, { -10, -80, 24 }, { -10, -20, 10 }, { -10, 0, -10 }, { -40, 0, -24 } })
    {
        manager.setDesignPeak (r.design);
        EXPECT_EQ (manager.getMatchGain (r.source), r.gain) << r.design << " " << r.source;
    }

    // A design peak that came back as no number must not poison the match.
    processor.apvts.state.setProperty ("designPeakDb", "nan", nullptr);
    EXPECT_TRUE (std::isfinite (manager.getMatchGain (-20.0f)));
}

TEST_F (ManagerFixture, ARestoredDesignPeakIsAFiniteLevelInRange)
{
    juce::MemoryBlock own;
    processor.getStateInformation (own);

    struct Row
    {
        const char* stored; // the "designPeakDb" text in the state block
        float expected; // dBFS
    };
    const Row rows[] = {
        { "1e39", -10.0f }, // finite as a double, infinite as a float
        { "-1e39", -10.0f },
        { "inf", -10.0f },
        { "nan", -10.0f },
        { "loud", -10.0f },
        { "-1.2E9980926514", -10.0f }, // an exponent beyond any int
        { "-1.2E-9980926514", -10.0f },
        { "-45", -40.0f },
        { "3", 0.0f },
        { "-12.5", -12.5f },
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.stored);
        auto xml = juce::AudioProcessor::getXmlFromBinary (own.getData(), (int) own.getSize());
        xml->setAttribute ("designPeakDb", row.stored);
        juce::MemoryBlock block;
        juce::AudioProcessor::copyXmlToBinary (*xml, block);
        processor.setStateInformation (block.getData(), (int) block.getSize());
        EXPECT_EQ (manager.getDesignPeak(), row.expected);

        // Saved as a preset, and saved again as a state.
        juce::String error;
        ASSERT_TRUE (manager.saveUserPreset ("Peak", error)) << error;
        const auto saved = juce::parseXML (manager.getCurrentPresetFile());
        ASSERT_NE (saved, nullptr);
        EXPECT_EQ (saved->getDoubleAttribute ("designPeak", 99.0), (double) row.expected);

        processor.getStateInformation (block);
        LumLumAudioProcessor other;
        other.setStateInformation (block.getData(), (int) block.getSize());
        EXPECT_EQ (other.presetManager.getDesignPeak(), row.expected);
    }
}

TEST_F (ManagerFixture, InputMatchSetsTheTrimInOneGesture)
{
    applyNamed ("Kit Glue"); // design peak -6
    testsupport::GestureCounter counter (param ("in_gain"));

    // Too quiet to match, or a level that is no number at all: the trim is left alone.
    for (const float source : { -80.5f, std::numeric_limits<float>::quiet_NaN() })
    {
        EXPECT_EQ (manager.getMatchGain (source), 0.0f) << source;
        manager.applyInputMatch (source);
        EXPECT_EQ (counter.begins + counter.ends + counter.changes, 0) << source;
        EXPECT_EQ (plain ("in_gain"), 0.0f) << source;
    }

    manager.applyInputMatch (-17.33f);
    EXPECT_EQ (counter.begins, 1);
    EXPECT_EQ (counter.ends, 1);
    EXPECT_EQ (counter.changesOutsideGesture, 0);
    EXPECT_EQ (counter.misnested, 0);
    EXPECT_NEAR (plain ("in_gain"), 11.3f, 1.0e-4f);
    EXPECT_FALSE (manager.isModified());
}

// Every factory preset on -18 dBFS pink noise, stepped through in table order while it plays,
// as a user would; the processor's 4 Hz timer brings in each preset's design estimate. After a
// change the automatic gain glides to its new target with a 0.5 s time constant (and may pass
// full scale for a moment: up to +2.9 dBFS here, +6.8 dBFS when all presets run in one
// sequence), so the level is judged in the last quarter of each second. The presets run in eight groups, each from a fresh processor, so
// that the test runs in parallel. The parameter's base comes first: behind the processor, which
// is over a megabyte, it would lie further from the object's start than UBSan's vptr check
// accepts.
struct FactoryPresetRender : ::testing::WithParamInterface<int>, ManagerFixture
{
    static constexpr int groups = 8;
};

TEST_P (FactoryPresetRender, EveryPresetStaysBelowFullScaleAndIsNeverSilent)
{
    constexpr double rate = 48000.0;
    constexpr int blockSize = 512, blocks = 94; // about one second
    constexpr int timerBlocks = 23; // the timer's 250 ms, in blocks
    constexpr int judgedFrom = 70; // the last quarter
    processor.setPlayConfigDetails (2, 2, rate, blockSize);
    processor.prepareToPlay (rate, blockSize);

    const auto left = ox::test::pinkNoise (blocks * blockSize, 1, -18.0);
    const auto right = ox::test::pinkNoise (blocks * blockSize, 2, -18.0);

    const int count = (int) ox::factoryPresets().size();
    for (int i = GetParam() * count / groups; i < (GetParam() + 1) * count / groups; ++i)
    {
        const auto& preset = ox::factoryPresets()[(size_t) i];
        manager.applyFactoryPreset (i);

        juce::AudioBuffer<float> buffer (2, blockSize);
        juce::MidiBuffer midi;
        float peak = 0.0f, judgedPeak = 0.0f;
        double judgedSquares = 0.0;
        bool finite = true;
        for (int b = 0; b < blocks; ++b)
        {
            buffer.copyFrom (0, 0, left.data() + b * blockSize, blockSize);
            buffer.copyFrom (1, 0, right.data() + b * blockSize, blockSize);
            processor.processBlock (buffer, midi);
            if (b % timerBlocks == 0)
                processor.timerCallback();

            for (int c = 0; c < 2; ++c)
                for (int n = 0; n < blockSize; ++n)
                {
                    const float y = buffer.getSample (c, n);
                    finite = finite && std::isfinite (y);
                    peak = std::max (peak, std::abs (y));
                    if (b >= judgedFrom)
                    {
                        judgedPeak = std::max (judgedPeak, std::abs (y));
                        judgedSquares += (double) y * y;
                    }
                }
        }

        ASSERT_TRUE (finite) << preset.name;
        const double judgedRmsDb = 10.0 * std::log10 (judgedSquares / (2.0 * (blocks - judgedFrom) * blockSize) + 1.0e-30);
        // Measured: peaks up to -1.7 dBFS, RMS from -22.0 to -9.0 dBFS (a preset that takes the
        // crest away is louder at the same peak).
        EXPECT_LT (juce::Decibels::gainToDecibels (judgedPeak), 0.0f) << preset.name;
        EXPECT_GT (judgedRmsDb, -30.0) << preset.name << " is all but silent";
        EXPECT_LT (judgedRmsDb, -6.0) << preset.name;
        EXPECT_LT (juce::Decibels::gainToDecibels (peak), 12.0f) << preset.name;
    }
}

INSTANTIATE_TEST_SUITE_P (Groups, FactoryPresetRender, ::testing::Range (0, FactoryPresetRender::groups));
} // namespace

TEST_F (ManagerFixture, SavingAsksOnlyBeforeReplacingAnotherFile)
{
    const auto folder = ox::PresetManager::getPresetFolder();
    EXPECT_EQ (ox::PresetManager::getUserPresetFile ("Lead"), folder.getChildFile ("Lead.oxpreset"));
    EXPECT_EQ (ox::PresetManager::getUserPresetFile ("  .Lead "), folder.getChildFile ("Lead.oxpreset"));
    EXPECT_EQ (ox::PresetManager::getUserPresetFile ("???"), juce::File());
    EXPECT_FALSE (manager.savingReplacesAnotherFile ("???"));

    EXPECT_FALSE (manager.savingReplacesAnotherFile ("Lead")); // nothing there yet
    juce::String error;
    ASSERT_TRUE (manager.saveUserPreset ("Lead", error)) << error;
    EXPECT_FALSE (manager.savingReplacesAnotherFile ("Lead")); // the current preset's own file
    EXPECT_FALSE (manager.savingReplacesAnotherFile ("  Lead ")); // under its own name, trimmed
    EXPECT_TRUE (manager.savingReplacesAnotherFile (".Lead")); // the same file under another name

    applyNamed ("Tight Punch");
    EXPECT_TRUE (manager.savingReplacesAnotherFile ("Lead"));
    EXPECT_TRUE (manager.savingReplacesAnotherFile (" .Lead"));
    EXPECT_FALSE (manager.savingReplacesAnotherFile ("Lead 2"));

    // A copy of it is current: the original's file is another file.
    const auto copy = folder.getChildFile ("Lead copy.oxpreset");
    ASSERT_TRUE (folder.getChildFile ("Lead.oxpreset").copyFileTo (copy));
    manager.loadUserPresetFile (copy);
    ASSERT_EQ (manager.getCurrentPresetName(), "Lead");
    EXPECT_TRUE (manager.savingReplacesAnotherFile (manager.getCurrentPresetName()));
    // Its own file under its file's name, which is not the name it holds: that is another
    // name, and asks too.
    EXPECT_TRUE (manager.savingReplacesAnotherFile ("Lead copy"));
    EXPECT_FALSE (manager.savingReplacesAnotherFile ("Lead copy 2"));
}

TEST_F (ManagerFixture, AnotherNameForTheCurrentPresetsFileAsksFirst)
{
    // Pairs of names that give one file name: a colon left out, a name cut to fit a file
    // system's 255 bytes (78 euro signs are 234 bytes), a name cut to 128 characters.
    const auto euros = juce::String::repeatedString (juce::CharPointer_UTF8 ("\xe2\x82\xac"), 78);
    const auto shared = juce::String::repeatedString ("Shared start ", 10).substring (0, 128);
    const struct
    {
        juce::String first, second;
    } pairs[] = {
        { "Vox: Lead", "Vox Lead" },
        { euros + "A", euros + "B" },
        { shared + juce::String::repeatedString ("a", 72), shared + juce::String::repeatedString ("b", 72) },
    };

    for (const auto& pair : pairs)
    {
        SCOPED_TRACE (pair.second.substring (0, 20));
        ox::test::ScopedHome pairHome;
        LumLumAudioProcessor pairProcessor;
        auto& presets = pairProcessor.presetManager;
        juce::String error;
        ASSERT_TRUE (presets.saveUserPreset (pair.first, error)) << error;
        const auto file = presets.getCurrentPresetFile();
        ASSERT_EQ (ox::PresetManager::getUserPresetFile (pair.second), file);
        pairProcessor.apvts.getParameter ("fast_thresh")->setValueNotifyingHost (0.1f);

        EXPECT_TRUE (presets.savingReplacesAnotherFile (pair.second));
        // The current preset under its own name (as the save dialog proposes it) goes straight
        // into its file.
        EXPECT_FALSE (presets.savingReplacesAnotherFile (presets.getCurrentPresetName()));
        EXPECT_FALSE (presets.savingReplacesAnotherFile (" " + presets.getCurrentPresetName() + "  "));
    }
}

TEST_F (ManagerFixture, APresetSavedAfterAHugeRestoredStateLoadsAgain)
{
    // Loading takes no file above 256 KB. Whatever a restored state carries besides the
    // parameters (and loading ignores) must not push a preset saved from it beyond that.
    const auto huge = juce::String::repeatedString ("0123456789", 100000);
    const std::function<void (juce::ValueTree&)> extras[] = {
        [&] (juce::ValueTree& s)
        {
            s.setProperty ("presetNote", huge, nullptr);
            s.setProperty ("presetName", huge, nullptr);
        },
        [&] (juce::ValueTree& s) { s.setProperty ("presetCategory", huge, nullptr); },
        [&] (juce::ValueTree& s) { s.setProperty ("somethingOfAnotherVersion", huge, nullptr); },
        [&] (juce::ValueTree& s) { s.appendChild (juce::ValueTree ("FOREIGN", { { "text", huge } }), nullptr); },
        [&] (juce::ValueTree& s) { s.getChildWithProperty ("id", "fast_thresh").setProperty ("extra", huge, nullptr); },
    };

    for (size_t i = 0; i < std::size (extras); ++i)
    {
        extras[i] (processor.apvts.state);
        setPlain ("fast_thresh", -33.0f);

        juce::String error;
        ASSERT_TRUE (manager.saveUserPreset ("Kept", error)) << error;
        const auto file = ox::PresetManager::getPresetFolder().getChildFile ("Kept.oxpreset");
        EXPECT_LT (file.getSize(), 64 * 1024) << "case " << i;

        setPlain ("fast_thresh", -5.0f);
        manager.loadUserPresetFile (file);
        EXPECT_FLOAT_EQ (plain ("fast_thresh"), -33.0f) << "case " << i;
        EXPECT_EQ (manager.getCurrentPresetName(), "Kept") << "case " << i;

        // The file still holds every parameter, and the identity as a preset file keeps it.
        const auto xml = juce::parseXML (file);
        ASSERT_NE (xml, nullptr);
        const auto* state = xml->getFirstChildElement();
        ASSERT_NE (state, nullptr);
        EXPECT_EQ (state->getNumChildElements(), processor.getParameters().size()) << "case " << i;
        EXPECT_LE (state->getStringAttribute ("presetNote").length(), 300) << "case " << i;
        EXPECT_FALSE (state->hasAttribute ("somethingOfAnotherVersion")) << "case " << i;
        ASSERT_TRUE (file.deleteFile());
    }
}

TEST_F (ManagerFixture, ARestoredUserPresetUnderAFactoryNameIsComparedWithItsFile)
{
    // "Almost Exploding" saved unchanged as a user preset, then one knob turned and saved again.
    applyNamed ("Almost Exploding");
    const float factoryThresh = plain ("fast_thresh");
    const float savedThresh = factoryThresh > -40.0f ? factoryThresh - 12.0f : factoryThresh + 12.0f;
    setPlain ("fast_thresh", savedThresh);
    setPlain ("in_gain", 4.0f); // the setup: never part of the comparison
    juce::String error;
    ASSERT_TRUE (manager.saveUserPreset ("Almost Exploding", error)) << error;
    const auto file = manager.getCurrentPresetFile();
    ASSERT_TRUE (file.existsAsFile());

    juce::MemoryBlock block;
    processor.getStateInformation (block);

    {
        // After a restart nothing was touched: nothing is modified.
        LumLumAudioProcessor restored;
        restored.setStateInformation (block.getData(), (int) block.getSize());
        auto& other = restored.presetManager;
        EXPECT_EQ (other.getCurrentPresetName(), "Almost Exploding");
        EXPECT_EQ (other.getCurrentCategory(), 12);
        EXPECT_FALSE (other.isModified());

        // The reference is the file's sound: a knob turned away from it is a change, and
        // turning it back to the factory preset's value is one too.
        auto& thresh = *restored.apvts.getParameter ("fast_thresh");
        thresh.setValueNotifyingHost (thresh.convertTo0to1 (factoryThresh));
        EXPECT_TRUE (other.isModified());
        thresh.setValueNotifyingHost (thresh.convertTo0to1 (savedThresh));
        EXPECT_FALSE (other.isModified());
        restored.apvts.getParameter ("in_gain")->setValueNotifyingHost (0.9f);
        EXPECT_FALSE (other.isModified());

        // Restoring changes no parameter.
        EXPECT_FLOAT_EQ (thresh.convertFrom0to1 (thresh.getValue()), snapped ("fast_thresh", savedThresh));
    }

    // A state that holds other values than the file is modified at once.
    setPlain ("sat_drive", plain ("sat_drive") > 0.0f ? -6.0f : 12.0f);
    juce::MemoryBlock changedBlock;
    processor.getStateInformation (changedBlock);
    {
        LumLumAudioProcessor restored;
        restored.setStateInformation (changedBlock.getData(), (int) changedBlock.getSize());
        EXPECT_TRUE (restored.presetManager.isModified());
    }

    // With its file gone there is no reference, as for any other user preset.
    ASSERT_TRUE (file.deleteFile());
    {
        LumLumAudioProcessor restored;
        restored.setStateInformation (changedBlock.getData(), (int) changedBlock.getSize());
        EXPECT_FALSE (restored.presetManager.isModified());
        restored.apvts.getParameter ("fast_thresh")->setValueNotifyingHost (0.05f);
        EXPECT_FALSE (restored.presetManager.isModified());
    }

    // Nor with an unreadable one in its place.
    ASSERT_TRUE (file.replaceWithText ("<OXPRESET name=\"Almost Exploding\"><LumLum><PARAM"));
    {
        LumLumAudioProcessor restored;
        restored.setStateInformation (changedBlock.getData(), (int) changedBlock.getSize());
        EXPECT_FALSE (restored.presetManager.isModified());
    }
}

TEST_F (ManagerFixture, ARestoredNameLongerThanItsFileHoldsStaysWithItsFile)
{
    // A file holds at most the first 128 characters of a name, while a state block from
    // elsewhere may name its preset in full.
    const auto full = juce::String::repeatedString ("Wide Bus Chain ", 14).trim();
    ASSERT_GT (full.length(), 200);
    const auto first128 = full.substring (0, 128);
    ASSERT_FALSE (first128.endsWithChar (' '));

    setPlain ("fast_thresh", -41.0f);
    juce::String error;
    ASSERT_TRUE (manager.saveUserPreset (full, error)) << error;
    const auto file = manager.getCurrentPresetFile();
    ASSERT_EQ (file, ox::PresetManager::getPresetFolder().getChildFile (first128 + ".oxpreset"));
    processor.apvts.state.setProperty ("presetName", full, nullptr);
    juce::MemoryBlock block;
    processor.getStateInformation (block);

    LumLumAudioProcessor restored;
    restored.setStateInformation (block.getData(), (int) block.getSize());
    auto& other = restored.presetManager;
    ASSERT_EQ (other.getCurrentPresetName(), full);

    // Still its file's preset: compared with it (the bar's red dot) ...
    EXPECT_EQ (other.getCurrentPresetFile(), file);
    EXPECT_FALSE (other.isModified());
    auto& thresh = *restored.apvts.getParameter ("fast_thresh");
    thresh.setValueNotifyingHost (thresh.convertTo0to1 (-12.0f));
    EXPECT_TRUE (other.isModified());

    // ... saved under the name it is shown and proposed by, straight into that file ...
    EXPECT_FALSE (other.savingReplacesAnotherFile (first128));
    ASSERT_TRUE (other.saveUserPreset (first128, error)) << error;
    EXPECT_EQ (other.getCurrentPresetFile(), file);
    EXPECT_EQ (ox::PresetManager::getPresetFolder().getNumberOfChildFiles (juce::File::findFiles, "*.oxpreset"), 1);
    EXPECT_FALSE (other.isModified());

    // ... and deleted (DELETE).
    LumLumAudioProcessor again;
    again.setStateInformation (block.getData(), (int) block.getSize());
    ASSERT_TRUE (again.presetManager.deleteCurrentUserPreset (error)) << error;
    EXPECT_FALSE (file.exists());
}

TEST_F (ManagerFixture, ANameCutAtABlankIsKeptWithoutItAndSavedStraightIntoItsFile)
{
    // 127 letters, a blank as the 128th character, then more: a file name keeps the first 128
    // characters without the blank, and so must the name that is kept, shown and compared.
    const auto stem = juce::String::repeatedString ("Warm", 32).substring (0, 127);
    const auto typed = stem + " Glue Bus";
    const auto fileName = stem + ".oxpreset";

    const auto writeFile = [&] (const juce::String& heldName)
    {
        const auto folder = ox::PresetManager::getPresetFolder();
        ASSERT_TRUE (folder.createDirectory().wasOk());
        ASSERT_TRUE (folder.getChildFile (fileName).replaceWithText ("<OXPRESET name=\"" + heldName + "\"><LumLum><PARAM id=\"fast_thresh\" value=\"-21\"/></LumLum></OXPRESET>"));
    };
    // A state block naming the preset and its file, as another session (or an earlier version,
    // which kept the blank) leaves it.
    const auto restore = [&] (LumLumAudioProcessor& p, const juce::String& stateName)
    {
        juce::MemoryBlock block;
        p.getStateInformation (block);
        auto xml = juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize());
        ASSERT_NE (xml, nullptr);
        xml->setAttribute ("presetName", stateName);
        xml->setAttribute ("presetCategory", "User");
        xml->setAttribute ("presetFile", fileName);
        juce::MemoryBlock changed;
        juce::AudioProcessor::copyXmlToBinary (*xml, changed);
        p.setStateInformation (changed.getData(), (int) changed.getSize());
    };

    const struct
    {
        const char* path;
        bool keptAsItComes; // a restored state's name stays as the state holds it
        std::function<void (LumLumAudioProcessor&)> enter;
    } rows[] = {
        { "saved under the typed name", false, [&] (LumLumAudioProcessor& p)
          {
              juce::String error;
              ASSERT_TRUE (p.presetManager.saveUserPreset (typed, error)) << error; } },
        { "loaded from a file naming it in full", false, [&] (LumLumAudioProcessor& p)
          {
              writeFile (typed);
              p.presetManager.loadUserPresetFile (ox::PresetManager::getPresetFolder().getChildFile (fileName)); } },
        { "loaded from a file holding the blank", false, [&] (LumLumAudioProcessor& p)
          {
              writeFile (stem + " ");
              p.presetManager.loadUserPresetFile (ox::PresetManager::getPresetFolder().getChildFile (fileName)); } },
        { "restored from a state naming it in full", true, [&] (LumLumAudioProcessor& p)
          {
              writeFile (typed);
              restore (p, typed); } },
        { "restored from a state and file holding the blank", true, [&] (LumLumAudioProcessor& p)
          {
              writeFile (stem + " ");
              restore (p, stem + " "); } },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.path);
        ox::test::ScopedHome rowHome;
        LumLumAudioProcessor rowProcessor;
        auto& presets = rowProcessor.presetManager;
        const auto file = ox::PresetManager::getPresetFolder().getChildFile (fileName);
        row.enter (rowProcessor);
        ASSERT_FALSE (HasFatalFailure());
        ASSERT_EQ (presets.getCurrentPresetFile(), file);
        if (! row.keptAsItComes)
            EXPECT_EQ (presets.getCurrentPresetName(), stem);
        rowProcessor.apvts.getParameter ("fast_thresh")->setValueNotifyingHost (0.1f);

        // Under the name shown (the 127 letters), and under the first 128 characters typed:
        // the current preset into its own file, without a question.
        EXPECT_FALSE (presets.savingReplacesAnotherFile (stem));
        EXPECT_FALSE (presets.savingReplacesAnotherFile (typed.substring (0, 128)));

        juce::String error;
        ASSERT_TRUE (presets.saveUserPreset (stem, error)) << error;
        EXPECT_EQ (presets.getCurrentPresetFile(), file);
        EXPECT_EQ (ox::PresetManager::getPresetFolder().getNumberOfChildFiles (juce::File::findFiles, "*.oxpreset"), 1);
        EXPECT_EQ (presets.getCurrentPresetName(), stem);
        EXPECT_FALSE (presets.isModified());
        const auto xml = juce::parseXML (file);
        ASSERT_NE (xml, nullptr);
        EXPECT_EQ (xml->getStringAttribute ("name"), stem);
        EXPECT_FALSE (presets.savingReplacesAnotherFile (stem));
    }
}

TEST_F (ManagerFixture, APresetWhoseApplicationIsCutShortLeavesTheAudioThreadTakingValues)
{
    // While a preset is being set the audio thread takes no values. An application that ends
    // early must not leave it waiting for good.
    constexpr double rate = 48000.0;
    constexpr int blockSize = 256;
    processor.setPlayConfigDetails (2, 2, rate, blockSize);
    processor.prepareToPlay (rate, blockSize);
    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    buffer.clear();
    processor.processBlock (buffer, midi);

    manager.onValuesSet = [] { throw std::runtime_error ("cut short"); };
    EXPECT_THROW (manager.applyFactoryPreset (3), std::runtime_error);
    manager.onValuesSet = nullptr;
    EXPECT_EQ (manager.getApplicationCount() % 2u, 0u);

    // A quarter of a second: any fade the preset started has ended.
    setPlain ("fast_thresh", -33.0f);
    for (int b = 0; b < 48; ++b)
    {
        buffer.clear();
        processor.processBlock (buffer, midi);
    }
    EXPECT_NEAR (processor.engine.playingStation (0).settings.thresholdDb, -33.0f, 1.0e-3f);
}
