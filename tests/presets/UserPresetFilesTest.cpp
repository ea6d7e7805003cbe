#include "presets/UserPresetFiles.h"
#include "presets/FactoryPreset.h"
#include "presets/PresetManager.h"
#include "presets/Trash.h"
#include "processor/LumLumAudioProcessor.h"
#include "support/Environment.h"
#include "support/FilePrinter.h"
#include "support/HostileXml.h"
#include "support/Mutations.h"
#include "support/ScopedHome.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <csignal>
#include <fcntl.h>
#include <mutex>
#include <pthread.h>
#include <set>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace
{
struct FilesFixture : ::testing::Test
{
    ox::test::ScopedHome home;
    LumLumAudioProcessor processor;
    ox::PresetManager& manager = processor.presetManager;
    const juce::File folder = home.folder().getChildFile ("Documents/Lum Lum Vuravazovi/Presets");

    juce::RangedAudioParameter& param (const juce::String& id) { return *processor.apvts.getParameter (id); }
    float plain (const juce::String& id) { return param (id).convertFrom0to1 (param (id).getValue()); }
    void setPlain (const juce::String& id, float v) { param (id).setValueNotifyingHost (param (id).convertTo0to1 (v)); }

    // Every parameter value plus the identity: what "nothing changed" compares.
    std::vector<juce::String> everything()
    {
        std::vector<juce::String> out;
        for (auto* p : processor.getParameters())
            out.push_back (juce::String (p->getValue(), 7));
        out.push_back (manager.getCurrentPresetName());
        out.push_back (juce::String (manager.getCurrentCategory()));
        out.push_back (manager.getCurrentPresetNote());
        out.push_back (juce::String (manager.getDesignPeak()));
        out.push_back (manager.isModified() ? "modified" : "clean");
        return out;
    }

    juce::File save (const juce::String& name)
    {
        juce::String error;
        EXPECT_TRUE (manager.saveUserPreset (name, error)) << error;
        return manager.getCurrentPresetFile();
    }

    /** A file in the preset folder holding exactly these bytes (none: an empty file). */
    juce::File writeBytes (const char* name, const std::string& bytes)
    {
        const auto f = folder.getChildFile (name);
        EXPECT_TRUE (bytes.empty() ? f.create().wasOk() : f.replaceWithData (bytes.data(), bytes.size())); // JUCE deletes a file given no data
        return f;
    }
};

TEST_F (FilesFixture, FolderIsTheDocumentsFolderAndIsNotCreatedByAsking)
{
    EXPECT_EQ (ox::PresetManager::getPresetFolder(), folder);
    EXPECT_FALSE (folder.exists());

    // The desktop's own documents folder wins when it exists.
    const auto docs = home.folder().getChildFile ("Dokumente");
    ASSERT_TRUE (docs.createDirectory().wasOk());
    ASSERT_TRUE (home.folder().getChildFile (".config/user-dirs.dirs").create().wasOk());
    ASSERT_TRUE (home.folder().getChildFile (".config/user-dirs.dirs").replaceWithText ("XDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\n"));
    EXPECT_EQ (ox::PresetManager::getPresetFolder(), docs.getChildFile ("Lum Lum Vuravazovi/Presets"));
}

TEST_F (FilesFixture, SavedFileHasTheExactForm)
{
    processor.apvts.state.setProperty ("editorScale", 1.25, nullptr);
    processor.apvts.state.setProperty ("presetNote", "the note before", nullptr);
    manager.setDesignPeak (-12.5f);

    const auto file = save ("  My: Preset  ");
    EXPECT_EQ (file, folder.getChildFile ("My Preset.oxpreset"));

    const auto text = file.loadFileAsString();
    EXPECT_TRUE (text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n<OXPRESET "));
    EXPECT_TRUE (text.endsWith (">\r\n"));

    const auto xml = juce::parseXML (text);
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getTagName(), "OXPRESET");
    const std::vector<std::pair<const char*, const char*>> attributes { { "name", "My: Preset" }, { "category", "User" }, { "designPeak", "-12.5" }, { "schemaVersion", "1" }, { "note", "the note before" } };
    ASSERT_EQ (xml->getNumAttributes(), (int) attributes.size());
    for (int i = 0; i < xml->getNumAttributes(); ++i)
    {
        EXPECT_EQ (xml->getAttributeName (i), attributes[(size_t) i].first);
        EXPECT_EQ (xml->getAttributeValue (i), attributes[(size_t) i].second);
    }

    ASSERT_EQ (xml->getNumChildElements(), 1);
    const auto* state = xml->getChildElement (0);
    EXPECT_EQ (state->getTagName(), "LumLum");
    EXPECT_FALSE (state->hasAttribute ("editorScale"));
    EXPECT_EQ (state->getStringAttribute ("presetNote"), "the note before");
    EXPECT_EQ (state->getNumChildElements(), 323);
    for (const auto* id : { "in_gain", "out_gain", "bypass", "delta", "latency_class", "os_factor", "spare_12" })
        EXPECT_NE (state->getChildByAttribute ("id", id), nullptr) << id;

    // The live state keeps its scale; the saved preset is now the current one.
    EXPECT_TRUE (processor.apvts.state.hasProperty ("editorScale"));
    EXPECT_EQ (manager.getCurrentPresetName(), "My: Preset");
    EXPECT_EQ (manager.getCurrentCategory(), 12);
    EXPECT_EQ (manager.getCurrentPresetNote(), "the note before");
    EXPECT_FALSE (manager.isModified());
}

TEST_F (FilesFixture, TheStateInASavedFileNamesTheSavedPreset)
{
    // "Tight Punch" (Kick) with its note, saved under other names: the state inside the file
    // holds the saved preset's identity, as the live state does after saving, never the one of
    // the preset it came from. A design peak that a restored state holds as text beyond the
    // range is saved as the level in force.
    const juce::String note ("Peaks shaved before the comp, so the beater still leads.");
    const auto longName = juce::String::repeatedString ("Tight Punch Edit ", 10).trim();
    const struct
    {
        juce::String typed, kept, fileName;
        juce::var storedPeak;
        juce::String peak;
    } cases[] = {
        { "Tight Punch Edit", "Tight Punch Edit", "Tight Punch Edit.oxpreset", -14.0, "-14.0" },
        { "  Kick: Keeper ", "Kick: Keeper", "Kick Keeper.oxpreset", "-99", "-40.0" },
        { longName, longName.substring (0, 128), longName.substring (0, 128) + ".oxpreset", -6.0, "-6.0" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.typed.substring (0, 20));
        manager.applyFactoryPreset (0);
        ASSERT_EQ (manager.getCurrentPresetName(), "Tight Punch");
        processor.apvts.state.setProperty ("designPeakDb", c.storedPeak, nullptr);
        const auto file = save (c.typed);
        ASSERT_EQ (file.getFileName(), c.fileName);

        const auto xml = juce::parseXML (file);
        ASSERT_NE (xml, nullptr);
        EXPECT_EQ (xml->getStringAttribute ("name"), c.kept);
        EXPECT_EQ (xml->getStringAttribute ("designPeak"), c.peak);
        EXPECT_EQ (xml->getStringAttribute ("note"), note);
        const auto* state = xml->getChildElement (0);
        ASSERT_NE (state, nullptr);
        EXPECT_EQ (state->getStringAttribute ("presetName"), c.kept);
        EXPECT_EQ (state->getStringAttribute ("presetCategory"), juce::String ("User"));
        EXPECT_EQ (state->getStringAttribute ("presetNote"), note);
        EXPECT_EQ (state->getStringAttribute ("designPeakDb"), c.peak);
        EXPECT_EQ (state->getStringAttribute ("presetFile"), c.fileName);

        // The same identity as the live state holds once saved.
        for (const auto* key : { "presetName", "presetCategory", "presetNote", "presetFile" })
            EXPECT_EQ (state->getStringAttribute (key), processor.apvts.state.getProperty (key).toString()) << key;
        EXPECT_EQ (state->getDoubleAttribute ("designPeakDb"), (double) manager.getDesignPeak());
    }
}

TEST_F (FilesFixture, SaveListLoadDeleteRoundTrip)
{
    manager.applyFactoryPreset (24);
    setPlain ("slow_thresh", -31.0f);
    setPlain ("sat_drive", 7.5f);
    const auto file = save ("Round Trip");

    const auto list = manager.buildPresetList();
    ASSERT_EQ (list.size(), 137u);
    EXPECT_EQ (list.back().name, "Round Trip");
    EXPECT_EQ (list.back().category, 12);
    EXPECT_EQ (list.back().factoryIndex, -1);
    EXPECT_EQ (list.back().file, file);

    manager.applyFactoryPreset (0);
    setPlain ("in_gain", 3.0f);
    setPlain ("os_factor", 0.0f);
    manager.applyPreset (list.back());
    EXPECT_FLOAT_EQ (plain ("slow_thresh"), -31.0f);
    EXPECT_FLOAT_EQ (plain ("sat_drive"), 7.5f);
    EXPECT_FLOAT_EQ (plain ("slow_bypass"), 0.0f);
    EXPECT_FLOAT_EQ (plain ("in_gain"), 3.0f);
    EXPECT_FLOAT_EQ (plain ("os_factor"), 0.0f);
    EXPECT_EQ (manager.getCurrentPresetName(), "Round Trip");
    EXPECT_EQ (manager.getCurrentPresetNote(), juce::String (ox::factoryPresets()[24].description));
    EXPECT_EQ (manager.getDesignPeak(), -6.0f);
    EXPECT_FALSE (manager.isModified());
    EXPECT_EQ (manager.getCurrentPresetFile(), file);

    juce::String error;
    ASSERT_TRUE (manager.deleteCurrentUserPreset (error)) << error;
    EXPECT_FALSE (file.exists());
    EXPECT_EQ (manager.getCurrentPresetName(), "Round Trip");
    EXPECT_EQ (manager.buildPresetList().size(), 136u);

    const auto trash = home.folder().getChildFile (".local/share/Trash");
    EXPECT_TRUE (trash.getChildFile ("files/Round Trip.oxpreset").existsAsFile());
    const auto info = trash.getChildFile ("info/Round Trip.oxpreset.trashinfo").loadFileAsString();
    EXPECT_TRUE (info.startsWith ("[Trash Info]\nPath=" + ox::Trash::encodePath (file.getFullPathName()) + "\nDeletionDate=")) << info;
    EXPECT_TRUE (info.contains ("Round%20Trip.oxpreset"));

    EXPECT_FALSE (manager.deleteUserPreset (file, error));
    EXPECT_EQ (error, "That preset is already gone.");
}

TEST_F (FilesFixture, ASavedFileKeepsTheNoteShownWithTheSound)
{
    // A factory preset's note stays with its sound when that is saved as a user preset: the
    // file holds it, and loading the file shows it again.
    const auto& factory = ox::factoryPresets()[0];
    ASSERT_EQ (juce::String (factory.name), "Tight Punch");
    const juce::String description (factory.description);
    ASSERT_TRUE (description.isNotEmpty());
    manager.applyFactoryPreset (0);
    setPlain ("fast_thresh", -33.0f);
    const auto file = save ("Tight Punch");
    EXPECT_EQ (manager.getCurrentPresetNote(), description);

    const auto xml = juce::parseXML (file);
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getStringAttribute ("note"), description);

    manager.applyFactoryPreset (5);
    manager.loadUserPresetFile (file);
    EXPECT_EQ (manager.getCurrentPresetName(), "Tight Punch");
    EXPECT_EQ (manager.getCurrentPresetNote(), description);
    EXPECT_FLOAT_EQ (plain ("fast_thresh"), -33.0f);

    // A note longer than a file keeps (from a state block) is shown and saved as the file keeps
    // it; no note, no attribute.
    const auto longNote = juce::String::repeatedString ("0123456789", 40);
    manager.setCurrentPreset ("Long", 12, -10.0f, longNote);
    const auto longFile = save ("Long");
    EXPECT_EQ (manager.getCurrentPresetNote(), longNote.substring (0, 300));
    EXPECT_EQ (juce::parseXML (longFile)->getStringAttribute ("note"), longNote.substring (0, 300));
    manager.loadUserPresetFile (file);
    manager.loadUserPresetFile (longFile);
    EXPECT_EQ (manager.getCurrentPresetNote(), longNote.substring (0, 300));

    manager.setCurrentPreset ("Plain", 12, -10.0f, {});
    EXPECT_FALSE (juce::parseXML (save ("Plain"))->hasAttribute ("note"));
}

TEST_F (FilesFixture, ACharacterThatNoPresetFileHoldsIsLeftOutOfTheName)
{
    // Pasted into the name field: JUCE would write it as a reference that no reader takes, and
    // the preset would be saved but never load, nor the state that names it.
    juce::String pasted = "Bell";
    pasted += juce::String::charToString ((juce::juce_wchar) 0x07);
    pasted += juce::String::charToString ((juce::juce_wchar) 0xffff);
    pasted += " Lead";
    const auto file = save (pasted);
    EXPECT_EQ (file, folder.getChildFile ("Bell Lead.oxpreset"));
    EXPECT_EQ (manager.getCurrentPresetName(), "Bell Lead");

    const auto contents = ox::UserPresetFiles::read (file);
    ASSERT_TRUE (contents.has_value());
    EXPECT_EQ (contents->name, "Bell Lead");

    juce::MemoryBlock block;
    processor.getStateInformation (block);
    LumLumAudioProcessor restored;
    restored.setStateInformation (block.getData(), (int) block.getSize());
    EXPECT_EQ (restored.presetManager.getCurrentPresetName(), "Bell Lead");
    EXPECT_EQ (restored.presetManager.getCurrentPresetFile(), file);
}

TEST_F (FilesFixture, DeleteRemovesExactlyTheCurrentFileAndNothingOutsideTheFolder)
{
    // "A:B" and "AB" share a file name; the name alone cannot tell them apart.
    const auto first = save ("A:B");
    const auto keep = save ("Keep");
    manager.loadUserPresetFile (first);
    EXPECT_EQ (manager.getCurrentPresetFile(), first);

    const auto outside = home.folder().getChildFile ("elsewhere.oxpreset");
    ASSERT_TRUE (outside.replaceWithText ("<x/>"));
    const auto notAPreset = folder.getChildFile ("notes.txt");
    ASSERT_TRUE (notAPreset.replaceWithText ("mine"));
    const auto viaDots = juce::File (folder.getFullPathName() + "/../elsewhere2.oxpreset");
    ASSERT_TRUE (viaDots.replaceWithText ("<x/>"));

    juce::String error;
    for (const auto& f : { outside, notAPreset, viaDots })
    {
        EXPECT_FALSE (manager.deleteUserPreset (f, error)) << f.getFullPathName();
        EXPECT_EQ (error, "Could not delete " + f.getFullPathName());
        EXPECT_TRUE (f.existsAsFile());
    }

    ASSERT_TRUE (manager.deleteCurrentUserPreset (error)) << error;
    EXPECT_FALSE (first.exists());
    EXPECT_TRUE (keep.existsAsFile());
    EXPECT_FALSE (manager.deleteCurrentUserPreset (error));
    EXPECT_EQ (error, "That preset is already gone.");

    // A second file of the same name goes into the trash beside the first.
    save ("A:B");
    ASSERT_TRUE (manager.deleteCurrentUserPreset (error)) << error;
    EXPECT_TRUE (home.folder().getChildFile (".local/share/Trash/files/AB.2.oxpreset").existsAsFile());
    EXPECT_TRUE (home.folder().getChildFile (".local/share/Trash/info/AB.2.oxpreset.trashinfo").existsAsFile());

    // Without a usable trash the file is deleted outright.
    ASSERT_TRUE (home.folder().getChildFile (".local/share").deleteRecursively());
    ASSERT_TRUE (home.folder().getChildFile (".local/share").replaceWithText ("in the way"));
    manager.loadUserPresetFile (keep);
    ASSERT_TRUE (manager.deleteCurrentUserPreset (error)) << error;
    EXPECT_FALSE (keep.exists());
}

TEST_F (FilesFixture, TheCurrentFileIsKnownAgainAfterAStateRestore)
{
    const auto alpha = save ("Alpha");
    const auto copy = alpha.getSiblingFile ("Alpha copy.oxpreset");
    ASSERT_TRUE (alpha.copyFileTo (copy));
    manager.loadUserPresetFile (copy);
    juce::MemoryBlock block;
    processor.getStateInformation (block);

    {
        LumLumAudioProcessor restored;
        restored.setStateInformation (block.getData(), (int) block.getSize());
        EXPECT_EQ (restored.presetManager.getCurrentPresetFile(), copy);
        juce::String error;
        ASSERT_TRUE (restored.presetManager.deleteCurrentUserPreset (error)) << error;
        EXPECT_FALSE (copy.exists());
        EXPECT_TRUE (alpha.existsAsFile());
    }

    // Blocks whose file cannot be taken as the current preset's own: nothing is deleted, and
    // the error says why.
    const auto outside = home.folder().getChildFile ("elsewhere.oxpreset");
    ASSERT_TRUE (alpha.copyFileTo (outside));
    const auto beta = save ("Beta");
    const auto gone = "That preset is already gone.";
    struct Row
    {
        const char* name;
        const char* category;
        const char* file; // nullptr: absent, as in a block from before the file was recorded
        const char* error;
    };
    const Row rows[] = {
        { "Alpha", "User", "../elsewhere.oxpreset", gone },
        { "Alpha", "User", "/etc/hostname", gone },
        { "Alpha", "User", "Beta.oxpreset", gone }, // holds another preset now
        { "Alpha", "User", "Alpha copy.oxpreset", gone }, // deleted above
        { "Alpha", "User", nullptr, "The file of that preset is not known: open it from the list first." },
        { "Kit Glue", "Drums", "Alpha.oxpreset", "The current preset is not a user preset." },
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.file != nullptr ? row.file : "no file");
        auto xml = juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize());
        xml->setAttribute ("presetName", row.name);
        xml->setAttribute ("presetCategory", row.category);
        if (row.file != nullptr)
            xml->setAttribute ("presetFile", row.file);
        else
            xml->removeAttribute ("presetFile");
        juce::MemoryBlock changed;
        juce::AudioProcessor::copyXmlToBinary (*xml, changed);

        LumLumAudioProcessor restored;
        restored.setStateInformation (changed.getData(), (int) changed.getSize());
        EXPECT_EQ (restored.presetManager.getCurrentPresetFile(), juce::File());
        juce::String error;
        EXPECT_FALSE (restored.presetManager.deleteCurrentUserPreset (error));
        EXPECT_EQ (error, row.error);
        for (const auto& f : { alpha, beta, outside })
            EXPECT_TRUE (f.existsAsFile()) << f.getFullPathName();
    }
}

TEST_F (FilesFixture, SaveErrorsLeaveEverythingAsItWas)
{
    manager.applyFactoryPreset (3);
    setPlain ("fast_thresh", -44.0f);
    const auto before = everything();
    juce::String error;

    // A name typed, but nothing in it that a file name can keep, is told apart from no name.
    const auto noName = "The preset needs a name.";
    const auto noFileName = "A file name keeps no character of that name: add a letter or a digit.";
    for (const auto& [name, message] : { std::pair { "", noName }, { "    ", noName }, { "???", noFileName }, { "..", noFileName }, { "...", noFileName }, { "~", noFileName }, { " . ~ ", noFileName }, { "\\/:*", noFileName } })
    {
        error = "untouched";
        EXPECT_FALSE (manager.saveUserPreset (name, error)) << name;
        EXPECT_EQ (error, message) << name;
    }
    EXPECT_FALSE (folder.exists());

    // A file in the way of the folder, at each level (a state saved as "Documents", say): the
    // error names it and says why, and the file stays as it was.
    for (const auto* inTheWay : { "Documents", "Documents/Lum Lum Vuravazovi", "Documents/Lum Lum Vuravazovi/Presets" })
    {
        const auto blocker = home.folder().getChildFile (inTheWay);
        ASSERT_TRUE (blocker.getParentDirectory().createDirectory().wasOk());
        ASSERT_TRUE (blocker.replaceWithText ("a saved state, not a folder"));
        EXPECT_FALSE (manager.saveUserPreset ("Blocked", error)) << inTheWay;
        EXPECT_EQ (error, "Preset folder blocked: " + blocker.getFullPathName() + " is a file, not a folder.");
        EXPECT_EQ (blocker.loadFileAsString(), "a saved state, not a folder") << inTheWay;
        EXPECT_EQ (home.allFiles(), juce::Array<juce::File> { blocker }) << inTheWay;
        ASSERT_TRUE (home.folder().getChildFile ("Documents").deleteRecursively());
    }

    // A folder in the way of the file (JUCE would replace an empty one).
    ASSERT_TRUE (folder.getChildFile ("Blocked.oxpreset/inside.txt").create().wasOk());
    EXPECT_FALSE (manager.saveUserPreset ("Blocked", error));
    EXPECT_EQ (error, "Could not write " + folder.getChildFile ("Blocked.oxpreset").getFullPathName());

    EXPECT_EQ (everything(), before);
    EXPECT_EQ (manager.getCurrentPresetFile(), juce::File());
}

/** Caps the size of any file this process writes, as a full disk would: the write that
    crosses the cap is cut short and the next one fails. */
class ScopedFileSizeCap
{
public:
    explicit ScopedFileSizeCap (rlim_t bytes)
    {
        ::getrlimit (RLIMIT_FSIZE, &saved);
        previousHandler = std::signal (SIGXFSZ, SIG_IGN); // else the kernel ends the process
        auto capped = saved;
        capped.rlim_cur = bytes;
        applied = ::setrlimit (RLIMIT_FSIZE, &capped) == 0;
    }

    ~ScopedFileSizeCap()
    {
        ::setrlimit (RLIMIT_FSIZE, &saved);
        std::signal (SIGXFSZ, previousHandler);
    }

    bool applied = false;

private:
    struct rlimit saved
    {
    };
    void (*previousHandler) (int) = nullptr;
};

TEST_F (FilesFixture, AFullDiskKeepsTheSavedPresetWhole)
{
    manager.applyFactoryPreset (12);
    const auto file = save ("Keeper");
    const auto goodText = file.loadFileAsString();

    // A save of the same length tells how large the new version will be.
    setPlain ("fast_thresh", -33.0f);
    const auto probe = save ("Keepe2");
    const auto newSize = (rlim_t) probe.getSize();
    ASSERT_TRUE (probe.deleteFile());
    setPlain ("fast_thresh", -34.0f);
    const auto before = everything();

    // Room for all but the last few bytes: only the last write runs short, and nothing
    // else tells of it. Then room for half, and for nothing.
    for (const auto room : { newSize - 16, newSize / 2, (rlim_t) 0 })
    {
        SCOPED_TRACE (juce::String ((juce::int64) room) + " bytes of room");
        juce::String error;
        bool saved = true;
        {
            ScopedFileSizeCap full (room);
            ASSERT_TRUE (full.applied);
            saved = manager.saveUserPreset ("Keeper", error);
        }

        EXPECT_FALSE (saved);
        EXPECT_EQ (error, "Could not write " + file.getFullPathName());
        EXPECT_EQ (file.loadFileAsString(), goodText);
        EXPECT_EQ (folder.findChildFiles (juce::File::findFilesAndDirectories, false, "*").size(), 1);
        EXPECT_EQ (everything(), before);
    }

    // With room again, the save goes through.
    juce::String error;
    ASSERT_TRUE (manager.saveUserPreset ("Keeper", error)) << error;
    EXPECT_EQ ((rlim_t) file.getSize(), newSize);
    const auto xml = juce::parseXML (file);
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getChildElement (0)->getChildByAttribute ("id", "fast_thresh")->getDoubleAttribute ("value"), -34.0);
}

/** Keeps a test that opens a pipe from hanging: after a grace time it opens the pipe's
    write end again and again, which releases a reader stuck in opening it, and notes that
    someone was reading. */
class PipeGuard
{
public:
    explicit PipeGuard (const juce::File& pipe)
        : path (pipe.getFullPathName().toStdString()),
          watcher ([this]
                   { watch(); })
    {
    }

    ~PipeGuard()
    {
        {
            const std::lock_guard<std::mutex> lock (mutex);
            done = true;
        }
        wake.notify_all();
        watcher.join();
    }

    std::atomic<bool> readerFound { false };

private:
    void watch()
    {
        std::unique_lock<std::mutex> lock (mutex);
        if (wake.wait_for (lock, std::chrono::seconds (3), [this]
                           { return done; }))
            return;

        while (! done)
        {
            // Succeeds only while a reader has the pipe open (or waits for it to open).
            const int fd = ::open (path.c_str(), O_WRONLY | O_NONBLOCK);
            if (fd >= 0)
            {
                readerFound = true;
                ::close (fd);
            }
            wake.wait_for (lock, std::chrono::milliseconds (20));
        }
    }

    std::string path;
    std::mutex mutex;
    std::condition_variable wake;
    bool done = false;
    std::thread watcher;
};

TEST_F (FilesFixture, PipesAndBrokenLinksAreNeitherListedNorOpened)
{
    const auto a = save ("A");
    save ("C");

    const auto pipe = folder.getChildFile ("B pipe.oxpreset");
    ASSERT_EQ (::mkfifo (pipe.getFullPathName().toRawUTF8(), 0600), 0);
    const auto toPipe = folder.getChildFile ("B link to pipe.oxpreset");
    ASSERT_TRUE (pipe.createSymbolicLink (toPipe, true));
    const auto loop = folder.getChildFile ("B loop.oxpreset");
    ASSERT_EQ (::symlink (loop.getFullPathName().toRawUTF8(), loop.getFullPathName().toRawUTF8()), 0);
    // A link to a real preset is a preset all the same.
    const auto toA = folder.getChildFile ("A link.oxpreset");
    ASSERT_TRUE (a.createSymbolicLink (toA, true));

    PipeGuard guard (pipe);

    std::vector<juce::String> names;
    const auto list = manager.buildPresetList();
    for (size_t i = 136; i < list.size(); ++i)
        names.push_back (list[i].name);
    EXPECT_EQ (names, (std::vector<juce::String> { "A link", "A", "C" }));

    manager.loadUserPresetFile (a);
    setPlain ("fast_thresh", -41.0f);
    const auto before = everything();
    for (const auto& f : { pipe, toPipe, loop })
    {
        manager.loadUserPresetFile (f);
        EXPECT_EQ (everything(), before) << f.getFileName();
        manager.applyPreset ({ f.getFileNameWithoutExtension(), 12, -10.0f, {}, -1, f });
        EXPECT_EQ (everything(), before) << f.getFileName();
    }

    // Stepping from A passes the pipe and the links by.
    manager.loadUserPresetFile (a);
    manager.stepPreset (+1);
    EXPECT_EQ (manager.getCurrentPresetFile(), folder.getChildFile ("C.oxpreset"));

    EXPECT_FALSE (guard.readerFound) << "a pipe was opened for reading";
}

TEST_F (FilesFixture, HostileNamesStayInsideTheFolder)
{
    const auto keep = save ("Keep");
    const auto keepText = keep.loadFileAsString();

    struct Row
    {
        juce::String name;
        juce::String fileName; // the expected file name; empty when only its bounds are checked
        bool refused = false;
    };
    const std::vector<Row> rows {
        { "../escape", "escape.oxpreset" },
        { "../../../../../../tmp/evil", "tmpevil.oxpreset" },
        { "~/evil", "evil.oxpreset" },
        { "~root", "root.oxpreset" },
        { "/etc/passwd", "etcpasswd.oxpreset" },
        { ".hidden", "hidden.oxpreset" },
        { "a/../../b", "a....b.oxpreset" },
        { "C:\\Windows\\x", "CWindowsx.oxpreset" },
        { juce::String::repeatedString ("x", 300), juce::String::repeatedString ("x", 128) + ".oxpreset" },
        { juce::String::repeatedString (juce::CharPointer_UTF8 ("\xf0\x9f\x94\xa5"), 100), {} },
        { "..", {}, true },
        { "/", {}, true },
        { "~", {}, true },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.name.substring (0, 40));
        juce::String error;
        const bool saved = manager.saveUserPreset (row.name, error);
        if (row.refused)
        {
            EXPECT_FALSE (saved);
            EXPECT_EQ (error, "A file name keeps no character of that name: add a letter or a digit.");
            continue;
        }
        ASSERT_TRUE (saved) << error;
        const auto file = manager.getCurrentPresetFile();
        EXPECT_TRUE (file.existsAsFile());
        EXPECT_EQ (file.getParentDirectory(), folder);
        EXPECT_LE (file.getFileName().getNumBytesAsUTF8(), 255u);
        if (row.fileName.isNotEmpty())
            EXPECT_EQ (file.getFileName(), row.fileName);
        EXPECT_EQ (manager.getCurrentPresetName(), row.name.substring (0, 128));
    }

    for (const auto& f : home.allFiles())
        EXPECT_EQ (f.getParentDirectory(), folder) << f.getFullPathName();
    EXPECT_EQ (keep.loadFileAsString(), keepText);
}

TEST_F (FilesFixture, UnreadableFilesChangeNothing)
{
    manager.applyFactoryPreset (50);
    const auto good = save ("Good");
    const auto goodText = good.loadFileAsString();
    setPlain ("fast_thresh", -41.0f);
    const auto before = everything();

    auto write = [this] (const char* name, const juce::String& text)
    {
        const auto f = folder.getChildFile (name);
        EXPECT_TRUE (f.replaceWithText (text));
        return f;
    };
    const auto deep = juce::String::repeatedString ("<a>", 200000);
    auto linkTo = [this] (const char* name, const char* target)
    {
        const auto f = folder.getChildFile (name);
        EXPECT_TRUE (juce::File (target).createSymbolicLink (f, true));
        return f;
    };

    const std::vector<juce::File> files {
        folder.getChildFile ("missing.oxpreset"),
        write ("empty.oxpreset", ""),
        write ("truncated.oxpreset", goodText.substring (0, goodText.length() / 2)),
        write ("foreign.oxpreset", "<?xml version=\"1.0\"?><html><body><p>hello</p><p class=\"x\">there</p></body></html>"),
        write ("nochildren.oxpreset", "<OXPRESET name=\"x\"><LumLum/></OXPRESET>"),
        write ("allnan.oxpreset", goodText.replace ("value=\"", "value=\"nan")),
        write ("setuponly.oxpreset", "<OXPRESET><LumLum><PARAM id=\"in_gain\" value=\"3\"/></LumLum></OXPRESET>"),
        write ("unknown.oxpreset", "<OXPRESET><LumLum><PARAM id=\"no_such\" value=\"3\"/></LumLum></OXPRESET>"),
        write ("deep.oxpreset", deep),
        write ("huge.oxpreset", goodText.replace ("<OXPRESET", "<!-- " + juce::String::repeatedString ("padding ", 600000) + " --><OXPRESET")),
        write ("binary.oxpreset", juce::String::repeatedString (juce::CharPointer_UTF8 ("\xef\xbf\xbd\x01<<>>"), 1000)),
        // An entity whose expansion names itself again: the XML reader would recurse until the stack ran out.
        write ("entities.oxpreset", "<!DOCTYPE r [  <!ENTITY b \"hi\"> <!ENTITY a \"&XXXXXXa;\"> ]>"
                                    "<OXPRESET name=\"&a;\"><LumLum><PARAM id=\"fast_thresh\" value=\"-30\"/></LumLum></OXPRESET>"),
        // Ends inside a multi-byte character, or stops before the root is closed.
        writeBytes ("cututf8.oxpreset", "<?xml fers\xe2\x82"),
        writeBytes ("cutroot.oxpreset", "<?xml version=\"1.0\"?><OXPRESET\xe2\x82"),
        write ("cutafterstate.oxpreset", "<?xml version=\"1.0\"?><OXPRESET name=\"Cut\"><LumLum><PARAM id=\"fast_thresh\" value=\"-30\"/></LumLum>"),
        // A device that reports no size but never ends.
        linkTo ("endless.oxpreset", "/dev/zero"),
        // A regular file that reports no size but yields gigabytes.
        linkTo ("pagemap.oxpreset", "/proc/self/pagemap"),
    };

    for (const auto& f : files)
    {
        manager.loadUserPresetFile (f);
        EXPECT_EQ (everything(), before) << f.getFileName();
        manager.applyPreset ({ f.getFileNameWithoutExtension(), 12, -10.0f, {}, -1, f });
        EXPECT_EQ (everything(), before) << f.getFileName();
    }
}

TEST_F (FilesFixture, AFileThatDoesNotLoadSaysWhy)
{
    manager.applyFactoryPreset (50);
    const auto good = save ("Good");
    const auto goodText = good.loadFileAsString();
    setPlain ("fast_thresh", -41.0f);
    const auto before = everything();

    std::mt19937 rng (4711);
    std::string noise (300 * 1024, 0);
    for (auto& byte : noise)
        byte = (char) (rng() & 0xff);
    const auto fifo = folder.getChildFile ("Pipe.oxpreset");
    ASSERT_EQ (::mkfifo (fifo.getFullPathName().toRawUTF8(), 0600), 0);
    const auto dir = folder.getChildFile ("Folder.oxpreset");
    ASSERT_TRUE (dir.createDirectory().wasOk());

    const struct
    {
        juce::File file;
        juce::String error;
    } rows[] = {
        { writeBytes ("Empty.oxpreset", ""), "Could not load Empty.oxpreset: it is empty." },
        { writeBytes ("Noise.oxpreset", noise), "Could not load Noise.oxpreset: it is larger than a preset can be." },
        { writeBytes ("Latin.oxpreset", "<OXPRESET name=\"B\xe4se\"><LumLum><PARAM id=\"fast_thresh\" value=\"-30\"/></LumLum></OXPRESET>"), "Could not load Latin.oxpreset: it is not UTF-8 or UTF-16 text." },
        { writeBytes ("Cut.oxpreset", goodText.substring (0, goodText.length() / 2).toStdString()), "Could not load Cut.oxpreset: it is malformed or not a preset." },
        { writeBytes ("Page.oxpreset", "<html><body><p>hello</p></body></html>"), "Could not load Page.oxpreset: it names none of the app's parameters." },
        { writeBytes ("Bare.oxpreset", "<OXPRESET name=\"Bare\"><LumLum/></OXPRESET>"), "Could not load Bare.oxpreset: it holds no parameters." },
        { writeBytes ("Setup.oxpreset", "<OXPRESET><LumLum><PARAM id=\"in_gain\" value=\"3\"/></LumLum></OXPRESET>"), "Could not load Setup.oxpreset: it names none of the app's parameters." },
        { fifo, "Could not load Pipe.oxpreset: it is not a regular file." },
        { dir, "Could not load Folder.oxpreset: it is not a regular file." },
        { folder.getChildFile ("Missing.oxpreset"), "That preset is already gone." },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.file.getFileName());
        juce::String error;
        EXPECT_FALSE (manager.applyPreset ({ row.file.getFileNameWithoutExtension(), 12, -10.0f, {}, -1, row.file }, error));
        EXPECT_EQ (error, row.error);
        EXPECT_EQ (everything(), before);
        error.clear();
        EXPECT_FALSE (manager.loadUserPresetFile (row.file, error));
        EXPECT_EQ (error, row.file.exists() ? row.error : juce::String ("Could not load Missing.oxpreset: it is gone."));
        EXPECT_EQ (everything(), before);
    }

    // A file that loads leaves the error text as it was.
    juce::String error ("untouched");
    EXPECT_TRUE (manager.applyPreset ({ "Good", 12, -10.0f, {}, -1, good }, error));
    EXPECT_EQ (error, "untouched");
    EXPECT_TRUE (manager.loadUserPresetFile (good, error));
    EXPECT_EQ (error, "untouched");
}

TEST_F (FilesFixture, ARegularFileThatReportsNoSizeIsReadNoFurtherThanAPresetCanBeLong)
{
    // The kernel's page map is a regular file of size 0 that yields 8 bytes for every page of
    // the reader's address space: gigabytes, more than the memory there is to hold them.
    const juce::File pagemap ("/proc/self/pagemap");
    const int fd = ::open (pagemap.getFullPathName().toRawUTF8(), O_RDONLY);
    char probe[16];
    const bool readable = fd >= 0 && ::read (fd, probe, sizeof (probe)) == (ssize_t) sizeof (probe);
    if (fd >= 0)
        ::close (fd);
    SKIP_IF_MISSING (! readable, "needs a readable /proc/self/pagemap");
    struct stat info = {};
    ASSERT_EQ (::stat (pagemap.getFullPathName().toRawUTF8(), &info), 0);
    ASSERT_TRUE (S_ISREG (info.st_mode));
    ASSERT_EQ (info.st_size, 0);

    ASSERT_TRUE (folder.createDirectory().wasOk());
    const auto link = folder.getChildFile ("Page map.oxpreset");
    ASSERT_TRUE (pagemap.createSymbolicLink (link, true));

    const auto start = juce::Time::getMillisecondCounterHiRes();
    EXPECT_FALSE (ox::UserPresetFiles::read (link).has_value());
    EXPECT_EQ (manager.readDesignPeak (link), std::nullopt);
    EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - start, 500.0) << "ms for both";
}

TEST_F (FilesFixture, DamagedFilesNeverCrashAndTheRejectedOnesChangeNothing)
{
    manager.applyFactoryPreset (60);
    setPlain ("sat_drive", 11.0f);
    const auto good = save ("Fuzzed");
    juce::MemoryBlock goodData;
    ASSERT_TRUE (good.loadFileAsData (goodData));
    const std::string bytes (static_cast<const char*> (goodData.getData()), goodData.getSize());
    manager.loadUserPresetFile (good);
    const auto before = everything();

    const auto damagedFile = folder.getChildFile ("damaged.oxpreset");
    constexpr int rounds = 400;
    int rejected = 0;
    std::mt19937 rng (8675309);
    for (int i = 0; i < rounds; ++i)
    {
        const auto damaged = ox::test::mutate (bytes, rng);
        ASSERT_TRUE (damagedFile.replaceWithData (damaged.data(), damaged.size()));
        const auto contents = ox::UserPresetFiles::read (damagedFile);

        if (! contents.has_value())
        {
            ++rejected;
            manager.loadUserPresetFile (damagedFile);
            ASSERT_EQ (everything(), before) << "round " << i;
            continue;
        }

        for (const auto& [id, value] : contents->values)
            ASSERT_TRUE (std::isfinite (value)) << "round " << i << " " << id;
        ASSERT_TRUE (contents->designPeak >= -40.0f && contents->designPeak <= 0.0f) << "round " << i;
    }

    // A flipped bit often turns a digit into a control character, which XML does not allow:
    // fewer damaged files than that are still read.
    EXPECT_GT (rejected, rounds / 10);
    EXPECT_GT (rounds - rejected, rounds / 20);
}

TEST_F (FilesFixture, NonFiniteValuesAreSkippedAndDesignPeaksKeptInRange)
{
    folder.createDirectory();
    struct Row
    {
        const char* designPeak; // nullptr: absent
        const char* thresh;
        float expectedPeak;
        float expectedThresh; // the fast threshold after loading (default -20)
    };
    const std::vector<Row> rows {
        { "-18", "-33", -18.0f, -33.0f },
        { nullptr, "nan", -10.0f, -20.0f },
        { "nan", "inf", -10.0f, -20.0f },
        { "1e999", "-1e999", -10.0f, -20.0f },
        { "-100", "1e39", -40.0f, -20.0f },
        { "7", "abc", 0.0f, -20.0f },
        { "-3", "-1e30", -3.0f, -60.0f },
    };
    for (const auto& row : rows)
    {
        juce::String text = "<OXPRESET name=\"Edge\"";
        if (row.designPeak != nullptr)
            text << " designPeak=\"" << row.designPeak << "\"";
        text << "><LumLum><PARAM id=\"fast_thresh\" value=\"" << row.thresh << "\"/>"
             << "<PARAM id=\"slow_ratio\" value=\"3\"/><PARAM id=\"\" value=\"1\"/><PARAM id=\"sat_drive\"/></LumLum></OXPRESET>";
        const auto f = folder.getChildFile ("edge.oxpreset");
        ASSERT_TRUE (f.replaceWithText (text));

        setPlain ("sat_drive", 9.0f);
        manager.loadUserPresetFile (f);
        SCOPED_TRACE (row.thresh);
        EXPECT_EQ (manager.getCurrentPresetName(), "Edge");
        EXPECT_EQ (manager.getDesignPeak(), row.expectedPeak);
        EXPECT_FLOAT_EQ (plain ("fast_thresh"), row.expectedThresh);
        EXPECT_FLOAT_EQ (plain ("slow_ratio"), 3.0f);
        EXPECT_FLOAT_EQ (plain ("sat_drive"), 0.0f);
        for (auto* p : processor.getParameters())
            EXPECT_TRUE (std::isfinite (p->getValue()));
    }
}

TEST_F (FilesFixture, FileWithoutNameOrPeakLoadsUnderItsFileName)
{
    folder.createDirectory();
    const auto f = folder.getChildFile ("Plain Name.oxpreset");
    ASSERT_TRUE (f.replaceWithText ("<SOMETHING schemaVersion=\"2\" note=\"kept\"><meta/><LumLum><PARAM id=\"clip_drive\" value=\"6\"/></LumLum></SOMETHING>"));
    manager.loadUserPresetFile (f);
    EXPECT_EQ (manager.getCurrentPresetName(), "Plain Name");
    EXPECT_EQ (manager.getDesignPeak(), -10.0f);
    EXPECT_EQ (manager.getCurrentPresetNote(), "kept");
    EXPECT_FLOAT_EQ (plain ("clip_drive"), 6.0f);
}

TEST_F (FilesFixture, UserFilesAreListedByPathIgnoringCase)
{
    ASSERT_TRUE (folder.createDirectory().wasOk());
    for (const auto* name : { "b.oxpreset", "C.oxpreset", "a.oxpreset", "B2.oxpreset", "A.oxpreset", "notes.txt" })
        ASSERT_TRUE (folder.getChildFile (name).replaceWithText ("x"));
    ASSERT_TRUE (folder.getChildFile ("dir.oxpreset").createDirectory().wasOk());

    std::vector<juce::String> names;
    const auto list = manager.buildPresetList();
    for (size_t i = 136; i < list.size(); ++i)
        names.push_back (list[i].name);
    EXPECT_EQ (names, (std::vector<juce::String> { "A", "a", "b", "B2", "C" }));
}
} // namespace

TEST_F (FilesFixture, DesignPeakIsReadFromTheRootOfAFileThatLoads)
{
    ASSERT_TRUE (folder.createDirectory().wasOk());
    const auto write = [this] (const juce::String& stem, const juce::String& text)
    {
        const auto f = folder.getChildFile (stem + ".oxpreset");
        EXPECT_TRUE (f.replaceWithText (text));
        return f;
    };
    const juce::String state = "<LumLum><PARAM id=\"fast_thresh\" value=\"-21\"/></LumLum></OXPRESET>";

    const struct
    {
        juce::String text;
        std::optional<float> peak;
    } cases[] = {
        { "<OXPRESET name=\"a\" designPeak=\"-7\">" + state, -7.0f },
        { "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<OXPRESET designPeak=\"-12.5\" name=\"b\">" + state, -12.5f },
        { "<OXPRESET name=\"c\">" + state, std::nullopt },
        { "<OXPRESET designPeak=\"loud\">" + state, std::nullopt },
        { "<OXPRESET designPeak=\"nan\">" + state, std::nullopt },
        { "<OXPRESET designPeak=\"" + juce::String (ox::test::longExponent) + "\">" + state, std::nullopt },
        { "<OXPRESET designPeak=\"-99\">" + state, -40.0f },
        { "<OXPRESET designPeak=\"6\">" + state, 0.0f },
        { "<!DOCTYPE x [<!ENTITY e \"-3\">]><OXPRESET designPeak=\"&e;\">" + state, std::nullopt },
        { "not xml at all", std::nullopt },
        { "", std::nullopt },
        // The root alone does not make a preset: a file that stops inside its state does not
        // load, and has no level to show.
        { "<OXPRESET designPeak=\"-8\"><LumLum>" + juce::String::repeatedString ("<PARAM id=\"fast_thresh\" value=\"1\"/>", 90), std::nullopt },
    };
    for (size_t i = 0; i < std::size (cases); ++i)
    {
        const auto peak = manager.readDesignPeak (write ("case" + juce::String ((int) i), cases[i].text));
        EXPECT_EQ (peak, cases[i].peak) << cases[i].text.substring (0, 80);
    }

    // The root is read with the guards of the whole file: names that would crowd JUCE's pool,
    // and bytes that are no UTF-8, anywhere in the file.
    std::string manyNames = "<OXPRESET designPeak=\"-5\"";
    for (int i = 0; i < 70; ++i)
        manyNames += " a" + std::to_string (i) + "=\"\"";
    manyNames += ">" + state.toStdString();
    std::string badByte = "<OXPRESET designPeak=\"-5\">" + state.toStdString() + "<!-- \xff -->";
    for (const auto& bytes : { manyNames, badByte })
    {
        const auto f = folder.getChildFile ("guarded.oxpreset");
        ASSERT_TRUE (f.replaceWithData (bytes.data(), bytes.size()));
        EXPECT_EQ (manager.readDesignPeak (f), std::nullopt) << bytes.substr (0, 80);
    }

    // What saving writes reads back.
    manager.setDesignPeak (-14.0f);
    EXPECT_EQ (manager.readDesignPeak (save ("Saved")), -14.0f);

    EXPECT_EQ (manager.readDesignPeak (folder.getChildFile ("missing.oxpreset")), std::nullopt);
    const auto dir = folder.getChildFile ("dir.oxpreset");
    ASSERT_TRUE (dir.createDirectory().wasOk());
    EXPECT_EQ (manager.readDesignPeak (dir), std::nullopt);

    // A pipe with no writer would block a reader for ever.
    const auto fifo = folder.getChildFile ("pipe.oxpreset");
    ASSERT_EQ (::mkfifo (fifo.getFullPathName().toRawUTF8(), 0600), 0);
    EXPECT_EQ (manager.readDesignPeak (fifo), std::nullopt);
}

TEST_F (FilesFixture, OnlyAFileThatLoadsGivesItsDesignPeak)
{
    // The level a row shows comes from a file that loads, or from none: a saved preset cut
    // short keeps its root whole, yet it no more loads than an empty file does.
    manager.setDesignPeak (-14.0f);
    const auto saved = save ("Whole");
    juce::MemoryBlock data;
    ASSERT_TRUE (saved.loadFileAsData (data));
    const std::string text (static_cast<const char*> (data.getData()), data.getSize());
    ASSERT_NE (text.find ("designPeak=\"-14.0\""), std::string::npos);
    const auto stateStart = text.find ("<LumLum");
    const auto lastTag = text.rfind ("</OXPRESET>");
    ASSERT_NE (stateStart, std::string::npos);
    ASSERT_NE (lastTag, std::string::npos);

    const struct
    {
        const char* label;
        std::string bytes;
        std::optional<float> peak;
        const char* whyNot;
    } cases[] = {
        { "the whole file", text, -14.0f, "" },
        { "its first half", text.substr (0, text.size() / 2), std::nullopt, "it is malformed or not a preset." },
        { "cut after the root's start tag", text.substr (0, stateStart), std::nullopt, "it is malformed or not a preset." },
        { "without the root's end tag", text.substr (0, lastTag), std::nullopt, "it is malformed or not a preset." },
        { "empty", "", std::nullopt, "it is empty." },
        { "no parameter of the app", "<OXPRESET name=\"Other\" designPeak=\"-7\"><Other><P id=\"gain\" value=\"1\"/></Other></OXPRESET>", std::nullopt, "it names none of the app's parameters." },
    };

    for (size_t i = 0; i < std::size (cases); ++i)
    {
        const auto& c = cases[i];
        SCOPED_TRACE (c.label);
        const auto name = "Case " + juce::String ((int) i) + ".oxpreset";
        const auto f = writeBytes (name.toRawUTF8(), c.bytes);
        EXPECT_EQ (manager.readDesignPeak (f), c.peak);

        juce::String error;
        EXPECT_EQ (manager.loadUserPresetFile (f, error), c.peak.has_value());
        EXPECT_EQ (error, c.peak.has_value() ? juce::String() : "Could not load " + name + ": " + c.whyNot);
    }
}

namespace
{
/** The text as UTF-16 little-endian with its byte order mark, as a Windows editor saves it. */
std::string utf16LittleEndian (const juce::String& text)
{
    std::string out = "\xff\xfe";
    auto unit = [&out] (juce::uint32 u)
    {
        out += (char) (u & 0xff);
        out += (char) (u >> 8);
    };
    for (auto p = text.getCharPointer(); ! p.isEmpty();)
    {
        const auto c = (juce::uint32) p.getAndAdvance();
        if (c < 0x10000)
            unit (c);
        else
        {
            unit (0xd800 + ((c - 0x10000) >> 10));
            unit (0xdc00 + ((c - 0x10000) & 0x3ff));
        }
    }
    return out;
}

std::string utf8 (const juce::String& text) { return text.toStdString(); }

/** UTF-16 little-endian bytes with the first pair's half that is not this one left out. */
std::string withLoneHalf (std::string bytes, juce::uint32 keptHalf)
{
    for (size_t i = 2; i + 3 < bytes.size(); i += 2)
    {
        const auto unit = (juce::uint32) (juce::uint8) bytes[i] | ((juce::uint32) (juce::uint8) bytes[i + 1] << 8);
        if (unit >= 0xd800 && unit <= 0xdbff)
            return bytes.erase (keptHalf == unit ? i + 2 : i, 2);
    }
    jassertfalse;
    return bytes;
}

/** A saved preset's text with one parameter's value replaced by some text. */
juce::String withValue (const juce::String& text, const juce::String& id, const juce::String& value)
{
    const auto attribute = "id=\"" + id + "\" value=\"";
    const auto start = text.indexOf (attribute);
    jassert (start >= 0);
    const auto valueStart = start + attribute.length();
    return text.substring (0, valueStart) + value + text.substring (text.indexOf (valueStart, "\""));
}

} // namespace

TEST_F (FilesFixture, AUtf16FileWithALoneHalfPastTheRootsStartGivesNoDesignPeak)
{
    // A UTF-16 preset whose root holds a design peak, and a high or a low half without its
    // partner in a comment after the first 8192 characters: the file is no valid text, so it
    // has no design peak to show either, though the root alone reads well.
    const juce::String start = "<?xml version=\"1.0\" encoding=\"UTF-16\"?>\r\n<OXPRESET name=\"Lone\" designPeak=\"-20\">"
                               "<LumLum><PARAM id=\"fast_thresh\" value=\"-21\"/><!-- "
                               + juce::String::repeatedString ("padding ", 1100);
    const juce::String end = " x --></LumLum></OXPRESET>\r\n";
    ASSERT_GT (start.length(), 8192);
    const auto paired = utf16LittleEndian (start + juce::String (juce::CharPointer_UTF8 ("\xf0\x9f\x98\x80")) + end);

    ASSERT_TRUE (folder.createDirectory().wasOk());
    const auto lone = folder.getChildFile ("Lone.oxpreset"), whole16 = folder.getChildFile ("Paired.oxpreset");
    ASSERT_TRUE (whole16.replaceWithData (paired.data(), paired.size()));

    for (const auto& half : { std::string ("\x3d\xd8", 2), std::string ("\x00\xde", 2) })
    {
        SCOPED_TRACE (half[1] == '\xd8' ? "high half" : "low half");
        const auto whole = utf16LittleEndian (start) + half + utf16LittleEndian (end).substr (2);
        ASSERT_TRUE (lone.replaceWithData (whole.data(), whole.size()));

        EXPECT_EQ (manager.readDesignPeak (lone), std::nullopt);
        EXPECT_FALSE (ox::UserPresetFiles::read (lone).has_value());
        juce::String error;
        EXPECT_FALSE (manager.loadUserPresetFile (lone, error));
        EXPECT_EQ (error, juce::String ("Could not load Lone.oxpreset: it is not UTF-8 or UTF-16 text."));
    }

    // With the pair whole, the same file is a preset.
    EXPECT_EQ (manager.readDesignPeak (whole16), -20.0f);
    EXPECT_TRUE (ox::UserPresetFiles::read (whole16).has_value());
}

TEST_F (FilesFixture, ARealPresetIsFarInsideTheReadersBounds)
{
    // Every parameter away from its default with as many digits as a value can have, a
    // name and a note as long as they are kept, and the identity of a preset before it.
    std::mt19937 rng (99);
    std::uniform_real_distribution<float> unit (0.0f, 1.0f);
    for (auto* p : processor.getParameters())
        p->setValueNotifyingHost (unit (rng));
    manager.setCurrentPreset (juce::String::repeatedString ("N", 128), 3, -17.25f, juce::String::repeatedString ("n", 300));
    processor.apvts.state.setProperty ("editorScale", 1.5, nullptr);
    const auto file = save (juce::String::repeatedString ("Long name ", 12));

    const auto xml = juce::parseXML (file);
    ASSERT_NE (xml, nullptr);
    int elements = 0, attributes = 0;
    std::set<juce::String> names;
    std::function<void (const juce::XmlElement&)> count = [&] (const juce::XmlElement& e)
    {
        ++elements;
        names.insert (e.getTagName());
        attributes += e.getNumAttributes();
        for (int i = 0; i < e.getNumAttributes(); ++i)
            names.insert (e.getAttributeName (i));
        for (auto* child : e.getChildIterator())
            count (*child);
    };
    count (*xml);

    // A real preset: 325 elements, some 660 attributes and a few names in about 17 KB. The
    // reader's bounds (256 KB, 2048 elements, 4096 attributes, 64 names) leave it a margin of
    // six times or more, four in names.
    EXPECT_EQ (elements, 325);
    EXPECT_LT (attributes, 680);
    EXPECT_LE (names.size(), 16u);
    EXPECT_LT (file.getSize(), 32 * 1024);
    EXPECT_TRUE (ox::UserPresetFiles::read (file).has_value());
}

TEST_F (FilesFixture, ALoadedValueBeyondItsParameterIsSavedAsTheValueInForce)
{
    // A hand-edited file may hold values that no parameter can: each plays as the nearest
    // value of its range, and the next state block and the next saved file hold that value.
    struct Row
    {
        const char* id;
        const char* stored;
        float inForce; // from the parameter's range and step
    };
    const Row rows[] = {
        { "up_ratio", "250", 20.0f }, // ratio 1 to 20
        { "fast_thresh", "-75", -60.0f }, // -60 to 0 dB
        { "slow_attack", "0.001", 0.02f }, // 0.02 to 200 ms
        { "sat_model", "12", 8.0f }, // nine models
    };

    auto text = save ("Source").loadFileAsString();
    for (const auto& row : rows)
        text = withValue (text, row.id, row.stored);
    const auto file = folder.getChildFile ("Edited.oxpreset");
    ASSERT_TRUE (file.replaceWithText (text));

    manager.loadUserPresetFile (file);
    juce::MemoryBlock block;
    processor.getStateInformation (block);
    const auto state = juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize());
    ASSERT_NE (state, nullptr);
    const auto saved = juce::parseXML (save ("Saved again"));
    ASSERT_NE (saved, nullptr);

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.id);
        EXPECT_FLOAT_EQ (plain (row.id), row.inForce);
        EXPECT_FLOAT_EQ ((float) state->getChildByAttribute ("id", row.id)->getDoubleAttribute ("value"), row.inForce);
        EXPECT_FLOAT_EQ ((float) saved->getChildElement (0)->getChildByAttribute ("id", row.id)->getDoubleAttribute ("value"), row.inForce);
    }
}

TEST_F (FilesFixture, ANameLongerThanAFileNameKeepsItsFileAcrossAStateRestore)
{
    // A name is read back at most 128 characters long, and no more is kept: however long the
    // typed name, the preset's file, the state that names it, and the preset itself all come
    // back. Every character of the euro row is written as a character reference.
    const juce::String euros = juce::String::repeatedString (juce::CharPointer_UTF8 ("\xe2\x82\xac"), 1200);
    for (const auto& name : { juce::String::repeatedString ("Long ", 60).trim(), "Cheap " + euros })
    {
        setPlain ("fast_thresh", -41.0f);
        const auto file = save (name);
        ASSERT_TRUE (file.existsAsFile());
        const auto kept = name.substring (0, 128);
        EXPECT_EQ (manager.getCurrentPresetName(), kept);
        juce::MemoryBlock block;
        processor.getStateInformation (block);

        LumLumAudioProcessor restored;
        restored.setStateInformation (block.getData(), (int) block.getSize());
        EXPECT_EQ (restored.presetManager.getCurrentPresetName(), kept);
        EXPECT_EQ (restored.presetManager.getCurrentPresetFile(), file);
        EXPECT_FLOAT_EQ (restored.apvts.getRawParameterValue ("fast_thresh")->load(), -41.0f);

        restored.apvts.getParameter ("fast_thresh")->setValueNotifyingHost (0.5f);
        restored.presetManager.loadUserPresetFile (file);
        EXPECT_EQ (restored.presetManager.getCurrentPresetName(), kept);
        EXPECT_FLOAT_EQ (restored.apvts.getRawParameterValue ("fast_thresh")->load(), -41.0f);
    }
}

TEST_F (FilesFixture, HostileFilesAreRefusedOrReadWithinBounds)
{
    manager.applyFactoryPreset (50);
    manager.setCurrentPreset ("Before", 12, -10.0f, {}); // no note, so that the rows can add one
    setPlain ("fast_thresh", -37.0f);
    manager.setDesignPeak (-14.0f);
    const auto real = save ("Real");
    const auto realText = real.loadFileAsString();
    ASSERT_TRUE (realText.contains ("<OXPRESET name=\"Real\" category=\"User\""));
    ASSERT_TRUE (realText.contains ("id=\"fast_thresh\" value=\"-37.0\""));

    const juce::String umlauts = juce::CharPointer_UTF8 ("B\xc3\xa4se \xc3\x96ne \xe2\x82\xac");
    const auto withName = [&realText] (const juce::String& name)
    { return realText.replace ("name=\"Real\"", "name=\"" + name + "\""); };
    const auto withNote = [&realText] (const juce::String& note)
    { return realText.replace ("category=\"User\"", "category=\"User\" note=\"" + note + "\""); };
    const auto stateStart = realText.indexOf ("<LumLum");
    const auto paramsStart = realText.indexOf (stateStart, ">") + 1;
    const auto paramsEnd = realText.indexOf ("</LumLum>");
    const auto params = realText.substring (paramsStart, paramsEnd);
    const auto insideState = [&] (const std::string& extra)
    { return utf8 (realText.substring (0, paramsStart)) + extra + utf8 (realText.substring (paramsStart)); };
    const auto onState = [&] (const std::string& attributes)
    { return utf8 (realText.substring (0, stateStart + 7)) + attributes + utf8 (realText.substring (stateStart + 7)); };
    const auto beforeState = [] (std::string text, const std::string& extra)
    { return text.insert (text.find ("<LumLum"), extra); };
    const auto paddedTo = [&realText] (int bytes)
    {
        const auto text = utf8 (realText);
        const std::string open = "<!-- ", close = " -->";
        return std::string (text).insert (text.find ("<OXPRESET"), open + std::string ((size_t) bytes - text.size() - open.size() - close.size(), 'p') + close);
    };
    // "Bäse Öne € " is 11 characters: 128 = 11 x 11 + 7 and 300 = 27 x 11 + 3.
    const auto period = umlauts + " ";
    const auto longText = juce::String::repeatedString (period, 9000);
    const auto first128 = juce::String::repeatedString (period, 11) + umlauts.substring (0, 7);
    const auto first300 = juce::String::repeatedString (period, 27) + umlauts.substring (0, 3);

    struct Row
    {
        const char* label;
        std::string bytes;
        std::optional<juce::String> name; // nothing: the file is refused
        juce::String note;
        float fastThresh = -37.0f; // dB
        float designPeak = -14.0f; // dBFS
    };
    const auto references = [] (int count, const char* reference)
    { return juce::String (ox::test::characterReferences (count, reference)); };
    const auto emoji = [] (int count)
    { return juce::String::repeatedString (juce::String (juce::CharPointer_UTF8 ("\xf0\x9f\x98\x80")), count); };
    const Row rows[] = {
        // Each new tag or attribute name costs the parser an insert into a sorted table.
        { "300,000 distinct tags (3.3 MB)", insideState (ox::test::distinctTags (300000)), {}, {} },
        { "20,000 distinct tags within 256 KB", insideState (ox::test::distinctTags (20000)), {}, {} },
        { "260,000 distinct attributes (3.3 MB)", onState (ox::test::distinctAttributes (260000)), {}, {} },
        { "12,000 distinct attributes within 256 KB", onState (ox::test::distinctAttributes (12000)), {}, {} },
        // A step meets every file's names anew, and the pool keeps them: few new names per
        // file add up over a folder.
        { "70 distinct attribute names in 1 KB", onState (ox::test::distinctAttributes (70)), {}, {} },
        { "3.8 MB", paddedTo (3800 * 1024), {}, {} },
        { "one byte over 256 KB", paddedTo (256 * 1024 + 1), {}, {} },
        { "3.9 MB name", utf8 (withName (juce::String::repeatedString (period, 260000))), {}, {} },
        { "3.9 MB note", utf8 (withNote (juce::String::repeatedString (period, 260000))), {}, {} },
        // One byte that is no UTF-8 would have the whole file read as Windows-1252.
        { "an invalid UTF-8 byte", beforeState (utf8 (withName (umlauts)), "<!-- \xff -->"), {}, {} },
        { "a character cut short at the end", utf8 (withName (umlauts)) + "\xe2\x82", {}, {} },
        // What a real preset can be: all of it is read.
        { "UTF-8 name", utf8 (withName (umlauts)), umlauts, {} },
        { "UTF-8 with a byte order mark", "\xef\xbb\xbf" + utf8 (withName (umlauts)), umlauts, {} },
        { "UTF-16 with a byte order mark", utf16LittleEndian (withName (umlauts)), umlauts, {} },
        { "a state four times as large", utf8 (realText.replace (params, params + params + params + params)), "Real", {} },
        { "250 KB", paddedTo (250 * 1024), "Real", {} },
        { "a name of 128 characters", utf8 (withName (first128)), first128, {} },
        { "a note of 300 characters", utf8 (withNote (first300)), "Real", first300 },
        // Long names and notes are cut on a character.
        { "a name of 99,000 characters", utf8 (withName (longText)), first128, {} },
        { "a note of 99,000 characters", utf8 (withNote (longText)), "Real", first300 },
        // A name and a note at their longest, every character written as a reference, as
        // JUCE writes whatever lies beyond ASCII.
        { "a name and a note of references at their longest", utf8 (withName (references (128, "&#128512;")).replace ("category=\"User\"", "category=\"User\" note=\"" + references (300, "&#128512;") + "\"")), emoji (128), emoji (300) },
        // The reader grows an attribute value by one character per reference, copying the value
        // so far each time.
        { "1 MB of character references in the name", utf8 (withName (references (100000, "&#x10FFFF;"))), {}, {} },
        { "20,000 character references within 256 KB", utf8 (withName (references (20000, "&#x10FFFF;"))), {}, {} },
        { "600 character references spread through 200 KB", utf8 (withNote (ox::test::spreadReferences (600, 200 * 1024))), {}, {} },
        // JUCE's own number reader overflows a signed int on an exponent of ten digits: such a
        // number is a damaged one, read as no number at all.
        { "a ten-digit exponent in a value", utf8 (withValue (realText, "fast_thresh", ox::test::longExponent)), "Real", {}, -20.0f },
        { "a ten-digit exponent in the design peak", utf8 (realText.replace ("designPeak=\"-14.0\"", "designPeak=\"" + juce::String (ox::test::longExponent) + "\"")), "Real", {}, -37.0f, -10.0f },
        // A character beyond the Basic Plane is one character, never two halves: halves would
        // be written back as references that no reader takes.
        { "a UTF-16 pair as the 128th character", utf16LittleEndian (withName (juce::String::repeatedString ("x", 127) + emoji (1) + "yz")), juce::String::repeatedString ("x", 127) + emoji (1), {} },
        { "a UTF-16 pair in the name and the note", utf16LittleEndian (withNote (emoji (2)).replace ("name=\"Real\"", "name=\"" + emoji (3) + "\"")), emoji (3), emoji (2) },
        { "a UTF-16 high half alone", withLoneHalf (utf16LittleEndian (withName ("x" + emoji (1) + "y")), 0xd83d), {}, {} },
        { "a UTF-16 low half alone", withLoneHalf (utf16LittleEndian (withName ("x" + emoji (1) + "y")), 0xde00), {}, {} },
        // The largest file that is read, and no more.
        { "exactly 256 KB", paddedTo (256 * 1024), "Real", {} },
        // XML allows an attribute once: a value given twice would play one and save the other.
        { "a value given twice", utf8 (realText.replace ("id=\"fast_thresh\" value=\"-37.0\"", "id=\"fast_thresh\" value=\"-37.0\" value=\"-12.0\"")), {}, {} },
        { "a name given twice", utf8 (realText.replace ("name=\"Real\"", "name=\"Real\" name=\"Other\"")), {}, {} },
        // References to what is no character would come in as text that is no valid UTF-8, and
        // go out again as references that nothing reads.
        { "a surrogate half in the name", utf8 (withName ("A&#xD800;B")), {}, {} },
        { "a name beyond Unicode", utf8 (withName ("&#x110000;")), {}, {} },
        { "a name of eight hex digits", utf8 (withName ("&#xFFFFFFFF;")), {}, {} },
        { "a control character in the note", utf8 (withNote ("A&#1;B")), {}, {} },
        { "a raw control character in the name", utf8 (withName ("A")).insert (utf8 (withName ("A")).find ("name=\"A") + 7, "\x01"), {}, {} },
    };

    for (size_t i = 0; i < std::size (rows); ++i)
    {
        const auto& row = rows[i];
        SCOPED_TRACE (row.label);
        const auto file = folder.getChildFile ("row " + juce::String (i).paddedLeft ('0', 2) + ".oxpreset");
        ASSERT_TRUE (file.replaceWithData (row.bytes.data(), row.bytes.size()));

        manager.loadUserPresetFile (real);
        setPlain ("fast_thresh", -41.0f);
        const auto before = everything();

        const auto contents = ox::UserPresetFiles::read (file);
        manager.loadUserPresetFile (file);
        if (! row.name.has_value())
        {
            EXPECT_FALSE (contents.has_value());
            EXPECT_EQ (everything(), before);
            continue;
        }

        ASSERT_TRUE (contents.has_value());
        EXPECT_EQ (contents->name, *row.name);
        EXPECT_EQ (contents->note, row.note);
        EXPECT_EQ (manager.getCurrentPresetName(), *row.name);
        EXPECT_EQ (manager.getCurrentPresetNote(), row.note);
        EXPECT_EQ (manager.getCurrentPresetFile(), file);
        EXPECT_FLOAT_EQ (plain ("fast_thresh"), row.fastThresh);
        EXPECT_EQ (manager.getDesignPeak(), row.designPeak);
        ASSERT_TRUE (file.deleteFile());
    }

    // Only the refused files are left beside the real one: one step from the last factory
    // preset passes them all by.
    ASSERT_TRUE (real.moveFileTo (folder.getChildFile ("zz Real.oxpreset")));
    manager.applyFactoryPreset (135);
    manager.stepPreset (+1);
    EXPECT_EQ (manager.getCurrentPresetFile(), folder.getChildFile ("zz Real.oxpreset"));
}

namespace
{
/** Puts a test's own disk calls into the writer, and the system's back afterwards. */
class ScopedDiskCalls
{
public:
    explicit ScopedDiskCalls (ox::UserPresetFiles::DiskCalls calls) { ox::UserPresetFiles::diskCalls = calls; }
    ~ScopedDiskCalls() { ox::UserPresetFiles::diskCalls = saved; }

private:
    const ox::UserPresetFiles::DiskCalls saved = ox::UserPresetFiles::diskCalls;
};

/** What the planted calls saw and do. */
struct PlantedDisk
{
    int writes = 0;
    int syncs = 0;
    juce::int64 sizeAtSync = -1; // of the file being synced
    juce::File target;
    juce::String targetAtSync;
};
PlantedDisk planted;

ssize_t oneByteAtATime (int fd, const void* data, size_t numBytes)
{
    ++planted.writes;
    return ::write (fd, data, std::min (numBytes, (size_t) 1));
}

// A disk that takes all but the last bytes and reports them all as written.
ssize_t losesTheEnd (int fd, const void* data, size_t numBytes)
{
    return ::write (fd, data, numBytes > 16 ? numBytes - 16 : 0) < 0 ? -1 : (ssize_t) numBytes;
}

ssize_t takesNothing (int, const void*, size_t) { return 0; }

ssize_t fullAfterHalf (int fd, const void* data, size_t numBytes)
{
    if (planted.writes++ == 0)
        return ::write (fd, data, numBytes / 2);
    errno = ENOSPC;
    return -1;
}

ssize_t diesHalfway (int fd, const void* data, size_t numBytes)
{
    ::write (fd, data, numBytes / 2);
    ::raise (SIGKILL);
    return -1;
}

int syncFails (int)
{
    errno = EIO;
    return -1;
}

int recordingSync (int fd)
{
    ++planted.syncs;
    struct stat info = {};
    planted.sizeAtSync = ::fstat (fd, &info) == 0 ? (juce::int64) info.st_size : -1;
    planted.targetAtSync = planted.target.loadFileAsString();
    return ::fsync (fd);
}

juce::Array<juce::File> everythingIn (const juce::File& folder)
{
    return folder.findChildFiles (juce::File::findFilesAndDirectories, false, "*");
}

/** A preset file's XML with one parameter and many more of no meaning, about 17 KB. */
std::unique_ptr<juce::XmlElement> presetXml (const juce::String& name, double thresh)
{
    auto xml = std::make_unique<juce::XmlElement> ("OXPRESET");
    xml->setAttribute ("name", name);
    auto* state = xml->createNewChildElement ("LumLum");
    auto* param = state->createNewChildElement ("PARAM");
    param->setAttribute ("id", "fast_thresh");
    param->setAttribute ("value", thresh);
    for (int i = 0; i < 322; ++i)
    {
        auto* other = state->createNewChildElement ("PARAM");
        other->setAttribute ("id", "unused_" + juce::String (i));
        other->setAttribute ("value", 0.5);
    }
    return xml;
}
} // namespace

TEST_F (FilesFixture, PlantedDiskFaultsFailTheSaveAndKeepTheOldFile)
{
    manager.applyFactoryPreset (12);
    const auto file = save ("Keeper");
    const auto oldText = file.loadFileAsString();
    setPlain ("fast_thresh", -34.0f);
    const auto before = everything();

    const struct
    {
        const char* label;
        ox::UserPresetFiles::DiskCalls calls;
    } faults[] = {
        { "a disk that loses the end unreported", { losesTheEnd, ::fsync } },
        { "a write that writes nothing", { takesNothing, ::fsync } },
        { "a disk full halfway", { fullAfterHalf, ::fsync } },
        { "a sync that fails", { ::write, syncFails } },
    };
    for (const auto& fault : faults)
    {
        SCOPED_TRACE (fault.label);
        planted = {};
        juce::String error;
        bool saved = true;
        {
            const ScopedDiskCalls disk (fault.calls);
            saved = manager.saveUserPreset ("Keeper", error);
        }
        EXPECT_FALSE (saved);
        EXPECT_EQ (error, "Could not write " + file.getFullPathName());
        EXPECT_EQ (file.loadFileAsString(), oldText);
        EXPECT_EQ (everythingIn (folder), juce::Array<juce::File> { file });
        EXPECT_EQ (everything(), before);
    }

    // Writes cut short are carried on; the sync comes once, with every byte in the temporary
    // file and the old file still in place.
    planted = {};
    planted.target = file;
    juce::String error;
    {
        const ScopedDiskCalls disk ({ oneByteAtATime, recordingSync });
        ASSERT_TRUE (manager.saveUserPreset ("Keeper", error)) << error;
    }
    EXPECT_EQ ((juce::int64) planted.writes, file.getSize());
    EXPECT_EQ (planted.syncs, 1);
    EXPECT_EQ (planted.sizeAtSync, file.getSize());
    EXPECT_EQ (planted.targetAtSync, oldText);
    EXPECT_EQ (everythingIn (folder), juce::Array<juce::File> { file });
    const auto xml = juce::parseXML (file);
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getChildElement (0)->getChildByAttribute ("id", "fast_thresh")->getDoubleAttribute ("value"), -34.0);
}

// Forked children below: the writer must neither die of the signal that a write past the file
// size limit raises nor leave a file behind that the list shows; a child can show both without
// risking the test process.
TEST (UserPresetWriter, AWriteBeyondTheFileSizeLimitFailsAndTheProgramLivesOn)
{
    ox::test::ScopedHome home;
    const auto folder = home.folder().getChildFile ("Presets");
    ASSERT_TRUE (folder.createDirectory().wasOk());
    const auto target = folder.getChildFile ("Big.oxpreset");
    ASSERT_TRUE (ox::UserPresetFiles::writeXml (*presetXml ("Big", -20.0), target));
    juce::MemoryBlock oldBytes;
    ASSERT_TRUE (target.loadFileAsData (oldBytes));
    const auto newXml = presetXml ("Big", -30.0);
    ASSERT_GT (oldBytes.getSize(), 8u * 1024u);

    // The thread's signal mask and the process's handling of the signal are left as they were.
    struct sigaction handling = {};
    sigset_t mask;
    ASSERT_EQ (::sigaction (SIGXFSZ, nullptr, &handling), 0);
    ASSERT_EQ (handling.sa_handler, SIG_DFL);
    ASSERT_TRUE (ox::UserPresetFiles::writeXml (*presetXml ("Other", -1.0), folder.getChildFile ("Other.oxpreset")));
    ASSERT_EQ (::sigaction (SIGXFSZ, nullptr, &handling), 0);
    EXPECT_EQ (handling.sa_handler, SIG_DFL);
    ASSERT_EQ (::pthread_sigmask (SIG_BLOCK, nullptr, &mask), 0);
    EXPECT_EQ (::sigismember (&mask, SIGXFSZ), 0);
    ASSERT_TRUE (folder.getChildFile ("Other.oxpreset").deleteFile());

    // "ulimit -f 8": 8 KB.
    const pid_t child = ::fork();
    ASSERT_GE (child, 0);
    if (child == 0)
    {
        std::signal (SIGXFSZ, SIG_DFL);
        struct rlimit cap = {};
        ::getrlimit (RLIMIT_FSIZE, &cap);
        cap.rlim_cur = 8 * 1024;
        if (::setrlimit (RLIMIT_FSIZE, &cap) != 0)
            ::_exit (3);
        ::_exit (ox::UserPresetFiles::writeXml (*newXml, target) ? 1 : 0);
    }

    int status = 0;
    ASSERT_EQ (::waitpid (child, &status, 0), child);
    ASSERT_FALSE (WIFSIGNALED (status)) << "the write ended the program with signal " << WTERMSIG (status);
    ASSERT_TRUE (WIFEXITED (status));
    EXPECT_EQ (WEXITSTATUS (status), 0) << "1: the write was reported as done; 3: no limit could be set";

    juce::MemoryBlock bytes;
    ASSERT_TRUE (target.loadFileAsData (bytes));
    EXPECT_EQ (bytes, oldBytes);
    EXPECT_EQ (everythingIn (folder), juce::Array<juce::File> { target });
    EXPECT_EQ (ox::UserPresetFiles::list (folder), std::vector<juce::File> { target });
}

TEST (UserPresetWriter, ASaveKilledHalfwayLeavesNothingThatIsListedOrSteppedTo)
{
    ox::test::ScopedHome home;
    const auto folder = ox::PresetManager::getPresetFolder();
    ASSERT_TRUE (folder.createDirectory().wasOk());
    const auto keeper = folder.getChildFile ("Keeper.oxpreset");
    ASSERT_TRUE (ox::UserPresetFiles::writeXml (*presetXml ("Keeper", -20.0), keeper));
    const auto keeperText = keeper.loadFileAsString();

    // Killed halfway through saving over the keeper, before any other thread runs here.
    const pid_t child = ::fork();
    ASSERT_GE (child, 0);
    if (child == 0)
    {
        ox::UserPresetFiles::diskCalls.write = diesHalfway;
        ox::UserPresetFiles::writeXml (*presetXml ("Keeper", -30.0), keeper);
        ::_exit (0);
    }
    int status = 0;
    ASSERT_EQ (::waitpid (child, &status, 0), child);
    ASSERT_TRUE (WIFSIGNALED (status) && WTERMSIG (status) == SIGKILL);

    // The half-written temporary file is there, and nothing shows it.
    ASSERT_EQ (everythingIn (folder).size(), 2);
    EXPECT_EQ (keeper.loadFileAsString(), keeperText);
    EXPECT_EQ (ox::UserPresetFiles::list (folder), std::vector<juce::File> { keeper });

    LumLumAudioProcessor processor;
    auto& manager = processor.presetManager;
    const auto list = manager.buildPresetList();
    ASSERT_EQ (list.size(), 137u);
    EXPECT_EQ (list.back().file, keeper);

    manager.loadUserPresetFile (keeper);
    ASSERT_EQ (manager.getCurrentPresetFile(), keeper);
    manager.stepPreset (+1);
    EXPECT_EQ (manager.getCurrentPresetName(), list.front().name);
    manager.stepPreset (-1);
    EXPECT_EQ (manager.getCurrentPresetFile(), keeper);

    // A later save goes through beside it.
    juce::String error;
    EXPECT_TRUE (manager.saveUserPreset ("Keeper", error)) << error;
    EXPECT_EQ (ox::UserPresetFiles::list (folder), std::vector<juce::File> { keeper });
}
