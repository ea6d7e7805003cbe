// What a crafted user preset costs: reading one file of each hostile kind beside a real saved
// preset, one step ("›") over a preset folder of thirty hostile files beside a step with no
// user files at all, and the list that the browser shows, with the level of each user file,
// over folders of real and of hostile files. A file that reaches JUCE's parser pays one pooled-name insert per new
// tag or attribute name, so the costliest file that the guard still lets through is timed too.
// The same for a state block read through setStateInformation, from a real one to blocks of
// character references and numbers that JUCE's own readers take seconds over or overflow on.
#include "presets/PresetManager.h"
#include "presets/UntrustedXml.h"
#include "presets/UserPresetFiles.h"
#include "processor/LumLumAudioProcessor.h"
#include "tests/support/HostileXml.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace
{
enum Kind
{
    realPreset,
    distinctTagsAsFound,
    distinctTagsWithinSize,
    distinctAttributesAsFound,
    distinctAttributesWithinSize,
    oversized,
    hugeName,
    hugeNote,
    invalidUtf8,
    longNameWithinSize,
    costliestParsedFile,
    referencesWithinSize,
    spreadReferencesWithinSize,
    longExponentValue,
    costliestReferencesFile,
    repeatedAttributesInOneTag,
    numKinds
};

const char* const kindLabels[] = {
    "real preset",
    "300,000 distinct tags",
    "20,000 distinct tags",
    "260,000 distinct attributes",
    "12,000 distinct attributes",
    "padding",
    "huge name",
    "huge note",
    "one invalid UTF-8 byte",
    "99,000-character name",
    "at every limit of the guard (parsed)",
    "20,000 character references",
    "600 character references spread through 200 KB",
    "a value with a ten-digit exponent",
    "at the guard's reference bounds (parsed)",
    "3,000 attributes of 40 names in one tag",
};

std::string insertBefore (std::string text, const std::string& marker, const std::string& extra)
{
    return text.insert (text.find (marker), extra);
}

std::string insertAfter (std::string text, const std::string& marker, const std::string& extra)
{
    return text.insert (text.find (marker) + marker.size(), extra);
}

/** The costliest file that the guard still lets through to the parser: as many elements,
    attributes and distinct names as it allows, the names its own (by the file's index), and
    no parameter of ours, so that a step passes it by after parsing it. */
std::string costliestParsed (int fileIndex)
{
    const auto& limits = ox::parameterTreeLimits;
    const int namesEach = (limits.maxNames - 2) / 2; // besides the root's and the state's tags
    const int children = std::min (limits.maxElements - 2, limits.maxAttributes / 2);
    const auto prefix = std::to_string (fileIndex) + "_";

    std::string out = "<OXPRESET><LumLum>";
    for (int k = 0; k < children; ++k)
        out += "<t" + prefix + std::to_string (k % namesEach) + " a" + prefix + std::to_string ((2 * k) % namesEach)
               + "=\"1\" a" + prefix + std::to_string ((2 * k + 1) % namesEach) + "=\"1\"/>";
    return out + "</LumLum></OXPRESET>";
}

/** The attribute value that costs JUCE's reader the most within the guard's reference bounds:
    each reference makes it copy the value so far, and the references times the value's length
    reach the bound exactly. */
std::string costliestReferences()
{
    const auto bytes = 64 * 1024;
    return ox::test::spreadReferences ((int) (ox::parameterTreeLimits.maxReferenceWork / bytes), bytes);
}

/** A saved preset with every parameter away from its default, as the save writes it. */
std::string realPresetText()
{
    juce::ScopedJuceInitialiser_GUI juce;
    LumLumAudioProcessor processor;
    std::mt19937 rng (7);
    std::uniform_real_distribution<float> unit (0.0f, 1.0f);
    for (auto* p : processor.getParameters())
        p->setValueNotifyingHost (unit (rng));

    auto state = processor.apvts.copyState();
    state.removeProperty ("editorScale", nullptr);
    juce::MemoryOutputStream text;
    ox::UserPresetFiles::createXml ("Real", -12.0f, {}, state)->writeTo (text, {});
    return text.toString().toStdString();
}

std::string fileOfKind (Kind kind, const std::string& real)
{
    const std::string period = "B\xc3\xa4se \xc3\x96ne \xe2\x82\xac ";
    const auto repeated = [] (const std::string& piece, int count)
    {
        std::string out;
        out.reserve (piece.size() * (size_t) count);
        for (int i = 0; i < count; ++i)
            out += piece;
        return out;
    };
    const auto withName = [&real] (const std::string& name)
    {
        const std::string realName = "name=\"Real\"";
        return std::string (real).replace (real.find (realName), realName.size(), "name=\"" + name + "\"");
    };
    const auto withNote = [&real] (const std::string& note)
    { return insertBefore (real, " category=\"User\"", " note=\"" + note + "\""); };

    switch (kind)
    {
        case realPreset:
            return real;
        case distinctTagsAsFound:
            return insertBefore (real, "</LumLum>", ox::test::distinctTags (300000));
        case distinctTagsWithinSize:
            return insertBefore (real, "</LumLum>", ox::test::distinctTags (20000));
        case distinctAttributesAsFound:
            return insertAfter (real, "<LumLum", ox::test::distinctAttributes (260000));
        case distinctAttributesWithinSize:
            return insertAfter (real, "<LumLum", ox::test::distinctAttributes (12000));
        case oversized:
            return insertBefore (real, "<OXPRESET", "<!-- " + std::string (3800 * 1024, 'p') + " -->");
        case hugeName:
            return withName (repeated (period, 260000));
        case hugeNote:
            return withNote (repeated (period, 260000));
        case invalidUtf8:
            return insertBefore (withName (period), "<LumLum", "<!-- \xff -->");
        case longNameWithinSize:
            return withName (repeated (period, 9000));
        case costliestParsedFile:
            return costliestParsed (0);
        case referencesWithinSize:
            return withName (ox::test::characterReferences (20000));
        case spreadReferencesWithinSize:
            return withNote (ox::test::spreadReferences (600, 200 * 1024));
        case longExponentValue:
        {
            const std::string value = "id=\"fast_thresh\" value=\"";
            const auto start = real.find (value) + value.size();
            return std::string (real).replace (start, real.find ('"', start) - start, ox::test::longExponent);
        }
        case costliestReferencesFile:
            return withNote (costliestReferences());
        case repeatedAttributesInOneTag:
        {
            // Within the bounds on attributes and names, every name given again: the guard
            // looks for a repeat in one sort of the tag's names.
            std::string attributes;
            for (int i = 0; i < 3000; ++i)
                attributes += " a" + std::to_string (i % 40) + "=\"1\"";
            return insertAfter (real, "<LumLum", attributes);
        }
        case numKinds:
            break;
    }
    return {};
}

/** A folder of its own that is removed at exit, with HOME pointed at it while a benchmark runs. */
struct BenchFolder
{
    BenchFolder() { root.createDirectory(); }
    ~BenchFolder() { root.deleteRecursively(); }
    const juce::File root { juce::File::createTempFile ("presetbench") };
};

const juce::File& benchRoot()
{
    static const BenchFolder folder;
    return folder.root;
}

const std::string& realText()
{
    static const std::string text = realPresetText();
    return text;
}

juce::File hostileFile (Kind kind)
{
    const auto file = benchRoot().getChildFile ("files/kind" + juce::String ((int) kind) + ".oxpreset");
    if (! file.existsAsFile())
    {
        const auto bytes = fileOfKind (kind, realText());
        file.getParentDirectory().createDirectory();
        file.replaceWithData (bytes.data(), bytes.size());
    }
    return file;
}

class ScopedHomeAt
{
public:
    explicit ScopedHomeAt (const juce::File& home)
    {
        if (const char* v = std::getenv ("HOME"))
            saved = v;
        ::setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);
    }

    ~ScopedHomeAt()
    {
        if (saved.has_value())
            ::setenv ("HOME", saved->c_str(), 1);
        else
            ::unsetenv ("HOME");
    }

private:
    std::optional<std::string> saved;
};

/** A real preset with 380,000 distinct tags added: 3.8 MB, which the guard refuses unread. */
const std::string& tagsFile()
{
    static const std::string text = insertBefore (realText(), "</LumLum>", ox::test::distinctTags (380000));
    return text;
}

/** Writes that many files into the preset folder of the current HOME, the bytes of each from
    its index, unless the folder is there already (from an earlier run of the benchmark). */
void fillPresetFolder (int count, const std::function<std::string (int)>& bytesOf)
{
    const auto folder = ox::PresetManager::getPresetFolder();
    if (count == 0 || folder.isDirectory())
        return;

    folder.createDirectory();
    for (int i = 0; i < count; ++i)
    {
        const auto bytes = bytesOf (i);
        folder.getChildFile ("preset " + juce::String (i) + ".oxpreset").replaceWithData (bytes.data(), bytes.size());
    }
}

// arg: kind
void presetFileRead (benchmark::State& state)
{
    const auto kind = (Kind) state.range (0);
    const auto file = hostileFile (kind);

    for (auto _ : state)
        benchmark::DoNotOptimize (ox::UserPresetFiles::read (file));

    state.SetLabel (kindLabels[kind]);
    state.counters["KB"] = (double) file.getSize() / 1024.0;
}

// arg: 0 no user files, 1 thirty files of 3.8 MB with distinct tags (refused unread), 2 thirty
// of the costliest files the guard lets through (no parameter of ours, so passed by after
// parsing), 3 the same with names of their own in each file, new to JUCE's pool at every step.
void presetStep (benchmark::State& state)
{
    const int folderKind = (int) state.range (0);
    const ScopedHomeAt homeAt (benchRoot().getChildFile ("home" + juce::String (folderKind)));
    juce::ScopedJuceInitialiser_GUI juce;
    fillPresetFolder (folderKind == 0 ? 0 : 30, [folderKind] (int i)
                      { return folderKind == 1 ? tagsFile() : costliestParsed (folderKind == 2 ? 0 : i); });

    LumLumAudioProcessor processor;
    auto& manager = processor.presetManager;
    manager.applyFactoryPreset (135);

    // From the last factory preset forward and from the first back: each step passes every
    // user file.
    bool forward = true;
    for (auto _ : state)
    {
        if (folderKind == 3)
        {
            // The pool lets go of names that nothing holds any more: every step meets all of
            // its files' names anew, as the first step over such a folder does.
            state.PauseTiming();
            juce::StringPool::getGlobalPool().garbageCollect();
            state.ResumeTiming();
        }
        manager.stepPreset (forward ? +1 : -1);
        forward = ! forward;
    }

    const char* const labels[] = { "no user files", "30 files of 3.8 MB, distinct tags", "30 costliest parsed files", "30 costliest parsed files, names new to the pool" };
    state.SetLabel (labels[folderKind]);
}

// What the preset browser does as it opens: the list, and the level each user file's row shows.
std::vector<std::optional<float>> listWithLevels (const ox::PresetManager& manager)
{
    std::vector<std::optional<float>> levels;
    for (const auto& entry : manager.buildPresetList())
        if (entry.factoryIndex < 0)
            levels.push_back (manager.readDesignPeak (entry.file));
    return levels;
}

// arg: 0 a hundred real saved presets, 1 five hundred, 2 thirty files of 3.8 MB with distinct
// tags (refused unread), 3 thirty of the costliest files the guard lets through.
void presetList (benchmark::State& state)
{
    const int folderKind = (int) state.range (0);
    const ScopedHomeAt homeAt (benchRoot().getChildFile ("list home" + juce::String (folderKind)));
    juce::ScopedJuceInitialiser_GUI juce;
    const int counts[] = { 100, 500, 30, 30 };
    fillPresetFolder (counts[folderKind], [folderKind] (int)
                      { return folderKind < 2 ? realText() : (folderKind == 2 ? tagsFile() : costliestParsed (0)); });

    LumLumAudioProcessor processor;
    for (auto _ : state)
        benchmark::DoNotOptimize (listWithLevels (processor.presetManager));

    const char* const labels[] = { "100 real presets", "500 real presets", "30 files of 3.8 MB, distinct tags", "30 costliest parsed files" };
    state.SetLabel (labels[folderKind]);
}

enum StateKind
{
    realState,
    longestRealState,
    megabyteOfReferences,
    twoMegabytesOfReferences,
    stateReferencesWithinSize,
    stateSpreadReferences,
    stateLongExponent,
    paddedState,
    costliestReferencesState,
    numStateKinds
};

const char* const stateKindLabels[] = {
    "real state",
    "longest real state, its identity all references",
    "1 MB of character references in the name",
    "2 MB of character references in the name",
    "20,000 character references",
    "600 character references spread through 200 KB",
    "a value with a ten-digit exponent",
    "padded beyond 256 KB",
    "at the guard's reference bounds (parsed)",
};

/** A block laid out as copyXmlToBinary does, around any text. */
juce::MemoryBlock rawStateBlock (const std::string& text)
{
    juce::MemoryOutputStream out;
    out.writeInt ((int) 0x21324356);
    out.writeInt ((int) text.size() + 1);
    out.write (text.c_str(), text.size() + 1);
    return out.getMemoryBlock();
}

/** The state's XML text with the processor's parameters all moved and the given identity. */
std::string stateText (LumLumAudioProcessor& processor, const juce::String& name, const juce::String& note)
{
    std::mt19937 rng (11);
    std::uniform_real_distribution<float> unit (0.0f, 1.0f);
    for (auto* p : processor.getParameters())
        p->setValueNotifyingHost (unit (rng));
    processor.presetManager.setCurrentPreset (name, 7, -14.5f, note);
    processor.apvts.state.setProperty ("editorScale", 0.85, nullptr);

    juce::MemoryBlock block;
    processor.getStateInformation (block);
    return std::string (static_cast<const char*> (block.getData()) + 8, block.getSize() - 9);
}

juce::MemoryBlock stateBlockOfKind (StateKind kind, LumLumAudioProcessor& processor)
{
    const auto withName = [&processor] (const std::string& name)
    {
        const auto text = stateText (processor, "Night Bus", "Glue for a late mix");
        const std::string realName = "presetName=\"Night Bus\"";
        return rawStateBlock (std::string (text).replace (text.find (realName), realName.size(), "presetName=\"" + name + "\""));
    };

    switch (kind)
    {
        case realState:
            return rawStateBlock (stateText (processor, "Night Bus", "Glue for a late mix"));
        case longestRealState:
        {
            const auto emoji = juce::String (juce::CharPointer_UTF8 ("\xf0\x9f\x98\x80"));
            processor.apvts.state.setProperty ("presetFile", juce::String::repeatedString ("&", 230) + ".oxpreset", nullptr);
            return rawStateBlock (stateText (processor, juce::String::repeatedString (emoji, 128), juce::String::repeatedString (emoji, 300)));
        }
        case megabyteOfReferences:
            return withName (ox::test::characterReferences (100000));
        case twoMegabytesOfReferences:
            return withName (ox::test::characterReferences (200000));
        case stateReferencesWithinSize:
            return withName (ox::test::characterReferences (20000));
        case stateSpreadReferences:
            return withName (ox::test::spreadReferences (600, 200 * 1024));
        case stateLongExponent:
        {
            const auto text = stateText (processor, "Night Bus", "Glue for a late mix");
            const std::string value = "id=\"push\" value=\"";
            const auto start = text.find (value) + value.size();
            return rawStateBlock (std::string (text).replace (start, text.find ('"', start) - start, ox::test::longExponent));
        }
        case paddedState:
            return rawStateBlock ("<!-- " + std::string (256 * 1024, 'p') + " -->" + stateText (processor, "Night Bus", "Glue for a late mix"));
        case costliestReferencesState:
            return withName (costliestReferences());
        case numStateKinds:
            break;
    }
    return {};
}

// arg: kind
void stateBlockRead (benchmark::State& state)
{
    const auto kind = (StateKind) state.range (0);
    const ScopedHomeAt homeAt (benchRoot().getChildFile ("state home"));
    juce::ScopedJuceInitialiser_GUI juce;
    LumLumAudioProcessor processor;
    const auto block = stateBlockOfKind (kind, processor);

    for (auto _ : state)
        processor.setStateInformation (block.getData(), (int) block.getSize());

    state.SetLabel (stateKindLabels[kind]);
    state.counters["KB"] = (double) block.getSize() / 1024.0;
}
} // namespace

BENCHMARK (stateBlockRead)->ArgName ("kind")->DenseRange (0, numStateKinds - 1)->Unit (benchmark::kMillisecond);
BENCHMARK (presetFileRead)->ArgName ("kind")->DenseRange (0, numKinds - 1)->Unit (benchmark::kMillisecond);
BENCHMARK (presetStep)->ArgName ("folder")->DenseRange (0, 3)->Unit (benchmark::kMillisecond);
BENCHMARK (presetList)->ArgName ("folder")->DenseRange (0, 3)->Unit (benchmark::kMillisecond);
