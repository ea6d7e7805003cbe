#include "presets/PresetManager.h"
#include "presets/FactoryPreset.h"
#include "presets/FactoryPresetValues.h"
#include "presets/PresetCategories.h"
#include "processor/LumLumAudioProcessor.h"
#include "support/FilePrinter.h"
#include "support/GestureCounter.h"
#include "support/ScopedHome.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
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

// Runs every factory preset on the processor and prints what it does to a test signal at
// the preset's design peak, so that a reviewer can read each preset's effect.
TEST_F (ManagerFixture, EveryFactoryPresetRendersFiniteAudioAtItsDesignPeak)
{
    constexpr double rate = 48000.0;
    constexpr int blockSize = 512, blocks = 94; // about one second
    processor.setPlayConfigDetails (2, 2, rate, blockSize);
    processor.prepareToPlay (rate, blockSize);

    // Drum-like bursts over a low and a high partial, scaled below to each design peak.
    std::vector<float> pattern ((size_t) (blocks * blockSize));
    for (size_t n = 0; n < pattern.size(); ++n)
    {
        const double t = (double) n / rate, twoPi = 2.0 * juce::MathConstants<double>::pi;
        const double burst = std::exp (-std::fmod (t, 0.25) * 12.0);
        pattern[n] = (float) (burst * (0.7 * std::sin (twoPi * 80.0 * t) + 0.3 * std::sin (twoPi * 2500.0 * t)));
    }
    const auto extremes = juce::FloatVectorOperations::findMinAndMax (pattern.data(), (int) pattern.size());
    const float patternPeak = std::max (-extremes.getStart(), extremes.getEnd());

    std::printf ("%-24s %8s %8s %8s\n", "preset", "in dBFS", "out dBFS", "GR dB");
    for (size_t i = 0; i < ox::factoryPresets().size(); ++i)
    {
        const auto& preset = ox::factoryPresets()[i];
        manager.applyFactoryPreset ((int) i);

        const float scale = juce::Decibels::decibelsToGain (preset.designPeak) / patternPeak;
        juce::AudioBuffer<float> buffer (2, blockSize);
        juce::MidiBuffer midi;
        float inPeak = 0.0f, outPeak = 0.0f;
        bool finite = true;
        for (int b = 0; b < blocks; ++b)
        {
            for (int n = 0; n < blockSize; ++n)
            {
                const float x = scale * pattern[(size_t) (b * blockSize + n)];
                buffer.setSample (0, n, x);
                buffer.setSample (1, n, 0.9f * x);
                inPeak = std::max (inPeak, std::abs (x));
            }
            processor.processBlock (buffer, midi);
            for (int c = 0; c < 2; ++c)
                for (int n = 0; n < blockSize; ++n)
                {
                    const float y = buffer.getSample (c, n);
                    finite = finite && std::isfinite (y);
                    outPeak = std::max (outPeak, std::abs (y));
                }
        }

        EXPECT_TRUE (finite) << preset.name;
        const float inDb = juce::Decibels::gainToDecibels (inPeak, -120.0f);
        const float outDb = juce::Decibels::gainToDecibels (outPeak, -120.0f);
        std::printf ("%-24s %8.2f %8.2f %8.2f\n", preset.name, inDb, outDb, inDb - outDb);
    }
}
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
    EXPECT_FALSE (manager.savingReplacesAnotherFile (".Lead"));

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
    EXPECT_FALSE (manager.savingReplacesAnotherFile ("Lead copy"));
}
