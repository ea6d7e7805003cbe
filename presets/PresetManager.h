#pragma once

#include "presets/ParameterValueList.h"
#include "presets/UserPresetFiles.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <functional>
#include <optional>
#include <vector>

namespace ox
{

/** One entry of the preset list: a factory preset (factoryIndex >= 0) or a user file. */
struct PresetListEntry
{
    juce::String name;
    int32_t category = 12; // 0..11 factory, 12 "User"
    float designPeak = -10.0f; // dBFS
    juce::String description;
    int32_t factoryIndex = -1; // index into factoryPresets(), -1 for a user file
    juce::File file; // the user file; empty for a factory preset
};

/** Each parameter of the last applied or saved preset with its normalised value. */
using ParameterSnapshot = std::vector<std::pair<juce::RangedAudioParameter*, float>>;

/** True for the six parameters that belong to the user's setup, never to a preset:
    "in_gain", "out_gain", "bypass", "delta", "latency_class", "os_factor". */
bool isSetupParameter (const juce::String& id);

/** Lists, applies, steps, saves, loads and deletes presets, keeps the current preset's
    identity in the parameter tree's state and tells whether the sound was changed since.
    Message thread only. */
class PresetManager
{
public:
    explicit PresetManager (juce::AudioProcessorValueTreeState& state);

    /** The factory presets in table order, then the user files; built afresh each call. */
    std::vector<PresetListEntry> buildPresetList() const;
    void applyPreset (const PresetListEntry& entry);
    /** The same; false, with the error text saying why, when the entry does not load: "That
        preset is already gone." or "Could not load <file name>: " and the reason. */
    bool applyPreset (const PresetListEntry& entry, juce::String& error);
    void applyFactoryPreset (int index);
    /** Moves through the list from the current preset (found by its file when it is a
        user file, else by its name), wrapping at both ends and passing by entries that
        do not load. */
    void stepPreset (int delta);
    /** Resets every non-setup parameter to its default, sets the listed ones, and takes
        the snapshot. Setup ids and unknown ids are skipped. */
    void applyParameterValues (const ParameterValueList& values);

    /** Counts the starts and ends of applyParameterValues and restoreState: odd while a
        preset's values or a state are being set. Any thread may read it, as a sequence count:
        a reader that finds it even and unchanged before and after reading parameters has read
        no preset half set. */
    unsigned getApplicationCount() const noexcept { return applications.load (std::memory_order_acquire); }

    /** Called by applyParameterValues once every value is set, before the application counts
        as ended, so that what follows from the values is ready with them. */
    std::function<void()> onValuesSet;

    void setParameterValue (const juce::String& id, float plainValue);
    void takeSnapshot();
    /** True when a non-setup parameter moved away from the snapshot. Allocates nothing. */
    bool isModified() const;
    /** Rebuilds the snapshot after the processor's state was replaced. */
    void handleStateRestored();
    /** Replaces the parameter tree's state with a restored one and rebuilds the snapshot, as one
        application (the count and onValuesSet as for applyParameterValues). */
    void restoreState (const juce::ValueTree& state);

    juce::String getCurrentPresetName() const;
    int getCurrentCategory() const;
    juce::String getCurrentPresetNote() const;
    /** The stored design peak (dBFS) held to -40..0; -10 when it is absent, no number, or
        beyond float's range. */
    float getDesignPeak() const;
    /** Stores the level clamped to -40..0 dBFS. */
    void setDesignPeak (float levelDb);
    void setCurrentPreset (const juce::String& name, int category, float designPeak, const juce::String& note);
    /** The input trim (dB, -24..24) that brings a source at this peak (dBFS) to the
        design peak; 0 for a source below -80 dBFS or one that is no number. */
    float getMatchGain (float sourcePeakDb) const;
    /** Sets "in_gain" to getMatchGain inside one change gesture. */
    void applyInputMatch (float sourcePeakDb);

    /** <documents>/Lum Lum Vuravazovi/Presets; neither created nor tested. */
    static juce::File getPresetFolder();
    /** Makes the preset folder, with its parents, when missing. False when it cannot be made,
        with the error naming the path in the way and why: a file where a folder must go, or
        the folder that could not be made and the system's reason. Nothing that exists is
        touched. */
    static bool createPresetFolder (juce::String& error);
    /** Writes the current state as a user file, with the current note, and makes it the
        current preset, under the trimmed name (without characters that XML does not allow)
        as UserPresetFiles::keptName keeps it (the file is named after the whole trimmed
        name, as getUserPresetFile says). On failure the error text says why and
        nothing else changes. */
    bool saveUserPreset (const juce::String& name, juce::String& error);
    /** The file that saving under this name writes (its legal file name in the preset
        folder), or an empty File for a name with no usable character. */
    static juce::File getUserPresetFile (const juce::String& name);
    /** True when saving under this name would replace a file that exists, unless it is the
        current preset's own file and the trimmed name is exactly the current preset's name as
        UserPresetFiles::keptName keeps it: the user must be asked first. */
    bool savingReplacesAnotherFile (const juce::String& name) const;
    /** The name of the preset that a user file holds (its file name when it holds none or
        cannot be read): the preset that replacing the file would lose. */
    static juce::String getNameHeldBy (const juce::File& file);
    /** The design peak (dBFS, -40..0) that a user file's root holds, read as loading reads the
        file: nothing when the file does not load, or when its root gives no design peak as a
        number. */
    std::optional<float> readDesignPeak (const juce::File& file) const;
    /** Applies a user file; a file that cannot be read changes nothing. */
    void loadUserPresetFile (const juce::File& file);
    /** The same; false, with the error text saying why, when the file does not load. */
    bool loadUserPresetFile (const juce::File& file, juce::String& error);
    /** Moves a ".oxpreset" file of the preset folder to the trash (or deletes it). */
    bool deleteUserPreset (const juce::File& file, juce::String& error);

    /** The user file last loaded or saved as the current preset, also after a state
        restore while that file still holds the preset; empty when the current preset is a
        factory preset or none, or when a restored state's file is gone, holds another
        preset now, or was not recorded. */
    juce::File getCurrentPresetFile() const { return currentFile; }
    /** Deletes exactly getCurrentPresetFile(), never a file found by name. Without one the
        error says why: not a user preset, the file is gone, or its file is not known. */
    bool deleteCurrentUserPreset (juce::String& error);

private:
    template <typename Fn>
    void forEachPresetParameter (Fn&& fn) const;
    /** Runs setValues inside one application, then onValuesSet. */
    void applyAsOneChange (const std::function<void()>& setValues);
    /** applyPreset and loadUserPresetFile, true when the preset was applied; else the error
        text, when one is asked for, says why. */
    bool applyEntry (const PresetListEntry& entry, juce::String* error);
    bool loadUserFile (const juce::File& file, juce::String* error);
    /** What a user file gives when it loads; else nothing, with why in whyNot. */
    std::optional<UserPresetContents> readLoadable (const juce::File& file, juce::String& whyNot) const;
    /** Sets currentFile and its name in the state's "presetFile" property. */
    void setCurrentFile (const juce::File& file);
    /** The file that a restored state's "presetFile" names, when it still holds the preset
        that the state names, with the values it holds; else an empty file. */
    juce::File findRestoredFile (ParameterValueList& values) const;
    /** The state as a preset file holds it: every parameter's value and the identity, without
        the editor's scale or anything else a state block brought along. */
    juce::ValueTree stateForPresetFile() const;
    /** True when the values name a preset parameter: a list without one is no preset. */
    bool holdsAPresetParameter (const ParameterValueList& values) const;
    /** The snapshot that applying the values would leave, taken without changing a
        parameter. */
    void takeSnapshotOf (const ParameterValueList& values);

    juce::AudioProcessorValueTreeState& apvts;
    ParameterSnapshot snapshot;
    juce::File currentFile;
    std::atomic<unsigned> applications { 0 };

    JUCE_DECLARE_NON_COPYABLE (PresetManager)
};

} // namespace ox
