#include "presets/PresetManager.h"

#include "presets/FactoryPreset.h"
#include "presets/FactoryPresetValues.h"
#include "presets/PresetCategories.h"
#include "presets/Trash.h"
#include "presets/UntrustedXml.h"
#include "presets/UserPresetFiles.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>

namespace ox
{
namespace
{
    constexpr float defaultDesignPeak = -10.0f;
    constexpr float minDesignPeak = -40.0f, maxDesignPeak = 0.0f; // dBFS
    constexpr float modifiedTolerance = 1.0e-6f;
    constexpr float silentSourceDb = -80.0f;
    constexpr float maxMatchDb = 24.0f;

    juce::String parameterId (const juce::RangedAudioParameter& p) { return p.getParameterID(); }

    // The name as saving takes it: trimmed, and without what no preset file can hold (a
    // control character pasted in would be written as a reference that no reader takes back).
    juce::String usableName (const juce::String& typed) { return withoutNonXmlCharacters (typed).trim(); }

    // A level that is no number (a meter that took in NaN) is no source to match either: it would
    // reach the input trim as NaN and silence the whole output.
    bool isMatchable (float sourcePeakDb) { return sourcePeakDb >= silentSourceDb; }
} // namespace

bool isSetupParameter (const juce::String& id)
{
    return id == "in_gain" || id == "out_gain" || id == "bypass" || id == "delta"
           || id == "latency_class" || id == "os_factor";
}

PresetManager::PresetManager (juce::AudioProcessorValueTreeState& state)
    : apvts (state)
{
}

template <typename Fn>
void PresetManager::forEachPresetParameter (Fn&& fn) const
{
    for (auto* p : apvts.processor.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p))
            if (! isSetupParameter (parameterId (*ranged)))
                fn (*ranged);
}

//==============================================================================
std::vector<PresetListEntry> PresetManager::buildPresetList() const
{
    const auto& table = factoryPresets();
    std::vector<PresetListEntry> list;
    list.reserve (table.size() + 16);

    for (size_t i = 0; i < table.size(); ++i)
    {
        const auto& p = table[i];
        list.push_back ({ p.name, p.category, p.designPeak, p.description, (int32_t) i, {} });
    }

    for (const auto& file : UserPresetFiles::list (getPresetFolder()))
        list.push_back ({ file.getFileNameWithoutExtension(), userCategory, defaultDesignPeak, {}, -1, file });

    return list;
}

void PresetManager::applyPreset (const PresetListEntry& entry)
{
    applyEntry (entry, nullptr);
}

bool PresetManager::applyPreset (const PresetListEntry& entry, juce::String& error)
{
    return applyEntry (entry, &error);
}

bool PresetManager::applyEntry (const PresetListEntry& entry, juce::String* error)
{
    if (entry.factoryIndex >= 0)
    {
        if (entry.factoryIndex >= (int) factoryPresets().size())
        {
            if (error != nullptr)
                *error = "That preset is not in the list.";
            return false;
        }
        applyFactoryPreset (entry.factoryIndex);
        return true;
    }

    if (! entry.file.exists())
    {
        if (error != nullptr)
            *error = "That preset is already gone.";
        return false;
    }

    return loadUserFile (entry.file, error);
}

void PresetManager::applyFactoryPreset (int index)
{
    const auto& table = factoryPresets();
    if (index < 0 || index >= (int) table.size())
        return;

    const auto& p = table[(size_t) index];
    applyParameterValues (factoryPresetValues (p));
    setCurrentPreset (p.name, p.category, p.designPeak, p.description);
    setCurrentFile ({});
}

void PresetManager::stepPreset (int delta)
{
    const auto list = buildPresetList();
    if (list.empty())
        return;

    // A user file is found by its file: its entry carries the file's name, which need not be
    // the name stored in it (a copy, or a name with characters that no file name holds).
    int current = -1;
    if (currentFile != juce::File())
        for (size_t i = 0; i < list.size() && current < 0; ++i)
            if (list[i].file == currentFile)
                current = (int) i;

    const auto name = getCurrentPresetName();
    for (size_t i = 0; i < list.size() && current < 0; ++i)
        if (list[i].name == name)
            current = (int) i;

    if (current < 0)
        current = delta > 0 ? -1 : 0;

    // Summed in 64 bits: a step count near the ends of int must wrap, not overflow.
    const auto n = (juce::int64) list.size();
    auto next = (n + ((juce::int64) delta + current) % n) % n;

    // An entry that does not load (a damaged user file) would change nothing and so hold the
    // next step on the same entry: it is passed by, once round the list at most.
    const juce::int64 direction = delta < 0 ? -1 : 1;
    for (juce::int64 tries = 0; tries < n && ! applyEntry (list[(size_t) next], nullptr); ++tries)
        next = (next + direction + n) % n;
}

void PresetManager::applyAsOneChange (const std::function<void()>& setValues)
{
    // A reader that took the values in the middle would hear a sound that is neither the old
    // one nor the new. The odd count tells it to wait; the fence keeps the count ahead of every
    // value set after it.
    applications.fetch_add (1, std::memory_order_relaxed);
    std::atomic_thread_fence (std::memory_order_release);

    // However this ends, the count ends even: an odd count left behind would keep the audio
    // thread from ever taking a value again.
    struct EndOfApplication
    {
        std::atomic<unsigned>& count;
        ~EndOfApplication() { count.fetch_add (1, std::memory_order_release); }
    } endOfApplication { applications };

    setValues();

    if (onValuesSet != nullptr)
        onValuesSet();
}

void PresetManager::applyParameterValues (const ParameterValueList& values)
{
    // The defaults come first, then the preset's values.
    applyAsOneChange ([&]
                      {
        forEachPresetParameter ([] (juce::RangedAudioParameter& p)
                                { p.setValueNotifyingHost (p.getDefaultValue()); });

        for (const auto& [id, value] : values)
            if (! isSetupParameter (id))
                setParameterValue (id, value);

        takeSnapshot(); });
}

void PresetManager::restoreState (const juce::ValueTree& state)
{
    applyAsOneChange ([&]
                      {
        apvts.replaceState (state);
        handleStateRestored(); });
}

void PresetManager::setParameterValue (const juce::String& id, float plainValue)
{
    if (auto* p = apvts.getParameter (id))
        p->setValueNotifyingHost (p->convertTo0to1 (plainValue));
}

void PresetManager::takeSnapshot()
{
    snapshot.clear();
    forEachPresetParameter ([this] (juce::RangedAudioParameter& p)
                            { snapshot.emplace_back (&p, p.getValue()); });
}

bool PresetManager::isModified() const
{
    for (const auto& [parameter, value] : snapshot)
        if (std::abs (parameter->getValue() - value) > modifiedTolerance)
            return true;

    return false;
}

void PresetManager::handleStateRestored()
{
    ParameterValueList fileValues;
    currentFile = findRestoredFile (fileValues);
    snapshot.clear();

    // A user preset may carry a factory preset's name: its reference is its own file, whose
    // sound it was saved with, never the factory preset. Without a file that still loads there
    // is no reference, as for any other user preset.
    if (apvts.state.getProperty (presetProperty::presetCategory).toString() == presetCategoryName (userCategory))
    {
        if (currentFile != juce::File() && holdsAPresetParameter (fileValues))
            takeSnapshotOf (fileValues);
        return;
    }

    const auto name = getCurrentPresetName();
    for (const auto& preset : factoryPresets())
    {
        if (name == preset.name)
        {
            takeSnapshotOf (factoryPresetValues (preset));
            return;
        }
    }
}

void PresetManager::takeSnapshotOf (const ParameterValueList& values)
{
    // As applyParameterValues leaves them: defaults, then each listed value, a later one for
    // the same id winning.
    std::map<juce::String, float> byId;
    for (const auto& [id, value] : values)
        byId[id] = value;

    snapshot.clear();
    forEachPresetParameter ([this, &byId] (juce::RangedAudioParameter& p)
                            {
        const auto found = byId.find (parameterId (p));
        snapshot.emplace_back (&p, found != byId.end() ? p.convertTo0to1 (found->second) : p.getDefaultValue()); });
}

bool PresetManager::holdsAPresetParameter (const ParameterValueList& values) const
{
    return std::any_of (values.begin(), values.end(), [this] (const auto& pair)
                        { return ! isSetupParameter (pair.first) && apvts.getParameter (pair.first) != nullptr; });
}

//==============================================================================
juce::String PresetManager::getCurrentPresetName() const
{
    return apvts.state.getProperty (presetProperty::presetName).toString();
}

int PresetManager::getCurrentCategory() const
{
    const auto name = apvts.state.getProperty (presetProperty::presetCategory).toString();
    for (const auto index : presetCategoryOrder())
        if (presetCategoryName (index) == name)
            return index;

    return userCategory;
}

juce::String PresetManager::getCurrentPresetNote() const
{
    return apvts.state.getProperty (presetProperty::presetNote).toString();
}

float PresetManager::getDesignPeak() const
{
    // A restored state is text in the end: a peak that is no number, or one beyond float's
    // range, must reach neither the input match nor a saved preset (as "inf").
    const auto peak = finiteNumber (apvts.state.getProperty (presetProperty::designPeakDb, (double) defaultDesignPeak));
    if (! peak.has_value() || std::abs (*peak) > (double) std::numeric_limits<float>::max())
        return defaultDesignPeak;

    return juce::jlimit (minDesignPeak, maxDesignPeak, (float) *peak);
}

void PresetManager::setDesignPeak (float levelDb)
{
    apvts.state.setProperty (presetProperty::designPeakDb, (double) juce::jlimit (minDesignPeak, maxDesignPeak, levelDb), nullptr);
}

void PresetManager::setCurrentPreset (const juce::String& name, int category, float designPeak, const juce::String& note)
{
    apvts.state.setProperty (presetProperty::presetName, name, nullptr);
    apvts.state.setProperty (presetProperty::presetCategory, presetCategoryName (category), nullptr);
    apvts.state.setProperty (presetProperty::presetNote, note, nullptr);
    apvts.state.setProperty (presetProperty::designPeakDb, (double) designPeak, nullptr);
}

float PresetManager::getMatchGain (float sourcePeakDb) const
{
    if (! isMatchable (sourcePeakDb))
        return 0.0f;

    return juce::jlimit (-maxMatchDb, maxMatchDb, getDesignPeak() - sourcePeakDb);
}

void PresetManager::applyInputMatch (float sourcePeakDb)
{
    if (! isMatchable (sourcePeakDb))
        return;

    auto* trim = apvts.getParameter ("in_gain");
    if (trim == nullptr)
        return;

    trim->beginChangeGesture();
    trim->setValueNotifyingHost (trim->convertTo0to1 (getMatchGain (sourcePeakDb)));
    trim->endChangeGesture();
}

//==============================================================================
juce::File PresetManager::getPresetFolder()
{
    return juce::File::getSpecialLocation (juce::File::userDocumentsDirectory)
        .getChildFile ("Lum Lum Vuravazovi")
        .getChildFile ("Presets");
}

bool PresetManager::createPresetFolder (juce::String& error)
{
    // The folders to make, innermost first, up to the first thing that exists. A file there
    // (a state saved as "Documents", say) blocks them all, and the system would only say
    // "File exists", naming nothing.
    const auto folder = getPresetFolder();
    juce::Array<juce::File> missing;
    auto existing = folder;
    while (! existing.exists() && existing.getParentDirectory() != existing)
    {
        missing.add (existing);
        existing = existing.getParentDirectory();
    }

    if (! existing.isDirectory())
    {
        error = "Preset folder blocked: " + existing.getFullPathName() + " is a file, not a folder.";
        return false;
    }

    for (int i = missing.size(); --i >= 0;)
    {
        const auto made = missing[i].createDirectory();
        if (made.failed())
        {
            error = "Could not make the folder " + missing[i].getFullPathName() + ": " + made.getErrorMessage();
            return false;
        }
    }
    return true;
}

bool PresetManager::saveUserPreset (const juce::String& name, juce::String& error)
{
    const auto trimmed = usableName (name);
    if (trimmed.isEmpty())
    {
        error = "The preset needs a name.";
        return false;
    }

    const auto fileName = UserPresetFiles::fileNameFor (trimmed);
    if (fileName.isEmpty())
    {
        error = "A file name keeps no character of that name: add a letter or a digit.";
        return false;
    }

    if (! createPresetFolder (error))
        return false;

    const auto folder = getPresetFolder();

    const auto target = UserPresetFiles::childOf (folder, fileName);

    // A name is read back at most maxNameLength characters long, and no more is kept: a longer
    // typed name (thousands of characters, each written as a reference) would otherwise make
    // the file, and every state block that names it, too costly for the readers to take back.
    const auto kept = UserPresetFiles::keptName (trimmed);

    // The note shown with the sound goes into the file, so that loading it shows the same.
    const auto note = UserPresetFiles::cutToLength (withoutNonXmlCharacters (getCurrentPresetNote()), UserPresetFiles::maxNoteLength);

    // The state in the file is the saved preset's, as the live state is once saved: it names
    // this preset, not the one it was made from.
    auto state = stateForPresetFile();
    state.setProperty (presetProperty::presetName, kept, nullptr);
    state.setProperty (presetProperty::presetCategory, presetCategoryName (userCategory), nullptr);
    state.setProperty (presetProperty::presetNote, note, nullptr);
    state.setProperty (presetProperty::designPeakDb, (double) getDesignPeak(), nullptr);
    state.setProperty (presetProperty::presetFile, target.getFileName(), nullptr);
    const auto xml = UserPresetFiles::createXml (kept, getDesignPeak(), note, state);

    if (xml == nullptr || ! UserPresetFiles::writeXml (*xml, target))
    {
        error = "Could not write " + target.getFullPathName();
        return false;
    }

    setCurrentPreset (kept, userCategory, getDesignPeak(), note);
    takeSnapshot();
    setCurrentFile (target);
    return true;
}

juce::ValueTree PresetManager::stateForPresetFile() const
{
    // Loading reads only the parameters' values, but a restored state block may have brought
    // anything besides (megabytes of a name or note, properties or elements of another
    // version): written into the file, it could make the file too large to load at all. The
    // file takes the parameters and the identity, cut to what a preset file holds.
    static const juce::Identifier idKey ("id"), valueKey ("value"), schemaVersionKey ("schemaVersion");
    const std::pair<const juce::Identifier*, int> kept[] = {
        { &presetProperty::presetName, UserPresetFiles::maxNameLength },
        { &presetProperty::presetCategory, UserPresetFiles::maxNameLength },
        { &presetProperty::presetNote, UserPresetFiles::maxNoteLength },
        { &presetProperty::designPeakDb, 64 },
        { &presetProperty::presetFile, 255 },
        { &schemaVersionKey, 64 },
    };

    const auto live = apvts.copyState();
    juce::ValueTree state (live.getType());
    for (int i = 0; i < live.getNumProperties(); ++i)
    {
        const auto name = live.getPropertyName (i);
        for (const auto& [key, maxLength] : kept)
            if (name == *key)
                state.setProperty (name, UserPresetFiles::cutToLength (live.getProperty (name).toString(), maxLength), nullptr);
    }

    for (const auto& child : live)
        if (apvts.getParameter (child.getProperty (idKey).toString()) != nullptr && child.hasProperty (valueKey))
            state.appendChild (juce::ValueTree (child.getType(), { { idKey, child.getProperty (idKey) }, { valueKey, child.getProperty (valueKey) } }), nullptr);

    return state;
}

juce::File PresetManager::getUserPresetFile (const juce::String& name)
{
    const auto fileName = UserPresetFiles::fileNameFor (usableName (name));
    return fileName.isEmpty() ? juce::File() : UserPresetFiles::childOf (getPresetFolder(), fileName);
}

bool PresetManager::savingReplacesAnotherFile (const juce::String& name) const
{
    const auto target = getUserPresetFile (name);
    if (! target.existsAsFile())
        return false;

    // Only the current preset saved under its very own name (as kept and shown, at most
    // maxNameLength characters) goes straight into its file.
    // Another name may lead to the same file (a colon left out, a name cut to fit a file
    // name): it is another preset, and saving it would lose the current one.
    return target != currentFile
           || usableName (name) != UserPresetFiles::keptName (getCurrentPresetName());
}

juce::String PresetManager::getNameHeldBy (const juce::File& file)
{
    const auto contents = UserPresetFiles::read (file);
    return contents.has_value() ? contents->name : file.getFileNameWithoutExtension();
}

void PresetManager::loadUserPresetFile (const juce::File& file)
{
    loadUserFile (file, nullptr);
}

bool PresetManager::loadUserPresetFile (const juce::File& file, juce::String& error)
{
    return loadUserFile (file, &error);
}

bool PresetManager::loadUserFile (const juce::File& file, juce::String* error)
{
    const auto cannotLoad = [&file, error] (const juce::String& why)
    {
        if (error != nullptr)
            *error = "Could not load " + file.getFileName() + ": " + why;
        return false;
    };

    juce::String whyNot;
    const auto contents = readLoadable (file, whyNot);
    if (! contents.has_value())
        return cannotLoad (whyNot);

    applyParameterValues (contents->values);
    setCurrentPreset (contents->name, userCategory, contents->designPeak, contents->note);
    setCurrentFile (file);
    return true;
}

std::optional<UserPresetContents> PresetManager::readLoadable (const juce::File& file, juce::String& whyNot) const
{
    auto contents = UserPresetFiles::read (file, whyNot);

    // A file that names none of our preset parameters is not a preset of ours: applying
    // it would only reset the sound to defaults.
    if (contents.has_value() && ! holdsAPresetParameter (contents->values))
    {
        whyNot = "it names none of the app's parameters.";
        return std::nullopt;
    }

    return contents;
}

std::optional<float> PresetManager::readDesignPeak (const juce::File& file) const
{
    // The whole file, as loading reads it: one cut short still holds its root, design peak and
    // all, and a level shown for it would promise a preset that is not there.
    juce::String whyNot;
    const auto contents = readLoadable (file, whyNot);
    if (! contents.has_value() || ! contents->holdsDesignPeak)
        return std::nullopt;
    return contents->designPeak;
}

bool PresetManager::deleteUserPreset (const juce::File& file, juce::String& error)
{
    if (! file.existsAsFile())
    {
        error = "That preset is already gone.";
        return false;
    }

    if (UserPresetFiles::isDirectlyInside (getPresetFolder(), file)
        && (Trash::moveToTrash (file) || file.deleteFile()))
    {
        // The identity stays, its file name included: the preset is gone, not unknown.
        if (file == currentFile)
            currentFile = juce::File();
        return true;
    }

    error = "Could not delete " + file.getFullPathName();
    return false;
}

bool PresetManager::deleteCurrentUserPreset (juce::String& error)
{
    if (currentFile != juce::File())
        return deleteUserPreset (currentFile, error);

    if (getCurrentCategory() != userCategory || getCurrentPresetName().isEmpty())
        error = "The current preset is not a user preset.";
    else if (apvts.state.hasProperty (presetProperty::presetFile))
        error = "That preset is already gone.";
    else
        error = "The file of that preset is not known: open it from the list first.";
    return false;
}

void PresetManager::setCurrentFile (const juce::File& file)
{
    currentFile = file;

    // Kept in the state by its name alone, so that the file is known again after a restore.
    if (file == juce::File())
        apvts.state.removeProperty (presetProperty::presetFile, nullptr);
    else
        apvts.state.setProperty (presetProperty::presetFile, file.getFileName(), nullptr);
}

juce::File PresetManager::findRestoredFile (ParameterValueList& values) const
{
    // A name from a state block that leads anywhere but to a preset file directly inside
    // the preset folder is not followed.
    const auto fileName = apvts.state.getProperty (presetProperty::presetFile).toString();
    if (getCurrentCategory() != userCategory || fileName.isEmpty() || fileName.containsAnyOf ("/\\") || ! fileName.endsWith (UserPresetFiles::extension))
        return {};

    const auto folder = getPresetFolder();
    const auto file = UserPresetFiles::childOf (folder, fileName);
    if (! UserPresetFiles::isDirectlyInside (folder, file))
        return {};

    // A file of that name saved over since holds another preset, not the current one. Both
    // names are compared as they are kept.
    auto contents = UserPresetFiles::read (file);
    if (! contents.has_value() || contents->name != UserPresetFiles::keptName (getCurrentPresetName()))
        return {};

    values = std::move (contents->values);
    return file;
}

} // namespace ox
