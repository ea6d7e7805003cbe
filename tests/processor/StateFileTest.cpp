#include "processor/StateFile.h"
#include "processor/LumLumAudioProcessor.h"
#include "support/ScopedHome.h"

#include <gtest/gtest.h>

#include <csignal>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
juce::MemoryBlock bytesOf (const juce::File& file)
{
    juce::MemoryBlock bytes;
    file.loadFileAsData (bytes);
    return bytes;
}

void setThreshold (LumLumAudioProcessor& processor, float plainDb)
{
    auto* parameter = processor.apvts.getParameter ("fast_thresh");
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (plainDb));
}

float threshold (LumLumAudioProcessor& processor)
{
    return processor.apvts.getRawParameterValue ("fast_thresh")->load();
}

/** What a save in a forked child under the file size limit reported. */
struct CappedSave
{
    bool exited = false; // the child ended by itself, not by a signal
    int signal = 0;
    bool saved = true;
    juce::String error;
};

/** Saves the processor's state in a child process whose files may hold no more than the cap
    ("ulimit -f"), with SIGXFSZ handled as given; the answer comes back through a pipe. */
CappedSave saveUnderCap (LumLumAudioProcessor& processor, const juce::File& target, rlim_t capBytes, void (*fileSizeSignal) (int))
{
    int channel[2];
    if (::pipe (channel) != 0)
        return {};

    const pid_t child = ::fork();
    if (child == 0)
    {
        ::close (channel[0]);
        std::signal (SIGXFSZ, fileSizeSignal);
        struct rlimit cap = {};
        ::getrlimit (RLIMIT_FSIZE, &cap);
        cap.rlim_cur = capBytes;
        if (::setrlimit (RLIMIT_FSIZE, &cap) != 0)
            ::_exit (3);

        juce::String error;
        const bool saved = ox::StateFile::save (processor, target, error);
        const auto answer = juce::String (saved ? "saved" : "failed") + "\n" + error;
        [[maybe_unused]] const auto n = ::write (channel[1], answer.toRawUTF8(), answer.getNumBytesAsUTF8());
        ::_exit (0);
    }

    ::close (channel[1]);
    juce::MemoryOutputStream answer;
    char buffer[1024];
    for (ssize_t n; (n = ::read (channel[0], buffer, sizeof (buffer))) > 0;)
        answer.write (buffer, (size_t) n);
    ::close (channel[0]);

    CappedSave result;
    int status = 0;
    if (child < 0 || ::waitpid (child, &status, 0) != child)
        return result;

    result.exited = WIFEXITED (status) && WEXITSTATUS (status) == 0;
    result.signal = WIFSIGNALED (status) ? WTERMSIG (status) : 0;
    const auto text = answer.toString();
    result.saved = text.upToFirstOccurrenceOf ("\n", false, false) == "saved";
    result.error = text.fromFirstOccurrenceOf ("\n", false, false);
    return result;
}
} // namespace

// "ulimit -f 8" cuts any file at 8 KB; a state is about 12 KB. Whether the process lets the
// signal end it (a host's choice) or ignores it (as the standalone app does), the save fails,
// says where, and the state saved before stays whole, with nothing left beside it.
TEST (StateFile, ASaveBeyondTheFileSizeLimitFailsAndKeepsTheOldFileWhole)
{
    struct Case
    {
        const char* what;
        void (*fileSizeSignal) (int);
    };
    const Case cases[] = { { "the signal's default action", SIG_DFL }, { "the signal ignored", SIG_IGN } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        ox::test::ScopedHome home;
        const auto folder = home.folder().getChildFile ("States");
        ASSERT_TRUE (folder.createDirectory().wasOk());
        const auto target = folder.getChildFile ("Good.state");

        LumLumAudioProcessor processor;
        setThreshold (processor, -30.0f);
        juce::String error;
        ASSERT_TRUE (ox::StateFile::save (processor, target, error)) << error;
        const auto goodBytes = bytesOf (target);
        ASSERT_GT (goodBytes.getSize(), 8u * 1024u);

        setThreshold (processor, -12.0f);
        const auto capped = saveUnderCap (processor, target, 8 * 1024, c.fileSizeSignal);
        ASSERT_EQ (capped.signal, 0) << "the save ended the program";
        ASSERT_TRUE (capped.exited) << "the child could not set the limit";
        EXPECT_FALSE (capped.saved);
        EXPECT_EQ (capped.error, "Could not write " + target.getFullPathName());

        EXPECT_EQ (bytesOf (target), goodBytes);
        EXPECT_EQ (folder.findChildFiles (juce::File::findFilesAndDirectories, false, "*"), juce::Array<juce::File> { target });

        // The file still holds the state saved before, and loads.
        LumLumAudioProcessor reader;
        EXPECT_TRUE (ox::StateFile::load (reader, target));
        EXPECT_FLOAT_EQ (threshold (reader), -30.0f);
    }
}

TEST (StateFile, ASavedStateLoadsBackAndAFileThatCannotHoldOneIsRefusedUnread)
{
    ox::test::ScopedHome home;
    const auto folder = home.folder();

    LumLumAudioProcessor writer;
    setThreshold (writer, -27.0f);
    const auto saved = folder.getChildFile ("Saved.state");
    juce::String error;
    ASSERT_TRUE (ox::StateFile::save (writer, saved, error)) << error;
    EXPECT_TRUE (error.isEmpty());
    const auto block = bytesOf (saved);

    // The same block followed by zeros, up to the longest file that a state may take and one
    // byte beyond it: the block's own length says where its text ends.
    const auto padded = [&] (juce::int64 size)
    {
        auto bytes = block;
        bytes.setSize ((size_t) size, true);
        const auto file = folder.getNonexistentChildFile ("Padded", ".state");
        file.replaceWithData (bytes.getData(), bytes.getSize());
        return file;
    };
    ASSERT_EQ (ox::StateFile::maxFileBytes, 256 * 1024 + 9);

    struct Case
    {
        const char* what;
        juce::File file;
        bool loads;
    };
    const Case cases[] = {
        { "the saved file", saved, true },
        { "padded to the limit", padded (256 * 1024 + 9), true },
        { "one byte beyond it", padded (256 * 1024 + 10), false },
        { "a missing file", folder.getChildFile ("Missing.state"), false },
        { "a folder", folder, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        LumLumAudioProcessor reader;
        setThreshold (reader, -5.0f);
        EXPECT_EQ (ox::StateFile::load (reader, c.file), c.loads);
        EXPECT_FLOAT_EQ (threshold (reader), c.loads ? -27.0f : -5.0f);
    }
}

TEST (StateFile, AFileThatCannotBeWrittenSaysWhere)
{
    ox::test::ScopedHome home;
    LumLumAudioProcessor processor;

    // A folder in the way of the file, and a folder that does not exist.
    const auto inTheWay = home.folder().getChildFile ("Taken.state");
    ASSERT_TRUE (inTheWay.getChildFile ("inside.txt").create().wasOk());
    const auto nowhere = home.folder().getChildFile ("No Such Folder").getChildFile ("New.state");

    for (const auto& file : { inTheWay, nowhere })
    {
        juce::String error = "untouched";
        EXPECT_FALSE (ox::StateFile::save (processor, file, error));
        EXPECT_EQ (error, "Could not write " + file.getFullPathName());
    }
    EXPECT_TRUE (inTheWay.getChildFile ("inside.txt").existsAsFile());
    EXPECT_FALSE (nowhere.getParentDirectory().exists());
}

// Where "Save current state..." and "Load a saved state..." open: on a state file of their own
// in a folder that exists, never on the documents folder's own name (which a save would then
// replace with a file, blocking the preset folder under it).
TEST (StateFile, TheChooserProposesAStateFileInAFolderThatExists)
{
    ox::test::ScopedHome home;
    const auto root = home.folder();
    const auto documents = root.getChildFile ("Documents");
    const auto states = root.getChildFile ("States");

    struct Case
    {
        const char* what;
        const char* documentsAre; // "folder", "file" or "missing"
        juce::StringArray filesThere; // relative to the home
        juce::String lastStateFile; // relative to the home when it starts with "~/"
        const char* save; // what each proposes, relative to the home ("" is the home)
        const char* load;
    };
    const Case cases[] = {
        { "a home without documents", "missing", {}, "", "Lum Lum Vuravazovi state.oxstate", "" },
        { "a state saved as \"Documents\"", "file", {}, "", "Lum Lum Vuravazovi state.oxstate", "" },
        { "documents and nothing saved", "folder", {}, "", "Documents/Lum Lum Vuravazovi state.oxstate", "Documents" },
        { "the state saved by default", "folder", { "Documents/Lum Lum Vuravazovi state.oxstate" }, "", "Documents/Lum Lum Vuravazovi state.oxstate", "Documents/Lum Lum Vuravazovi state.oxstate" },
        { "the last file", "folder", { "States/Mine.oxstate" }, "~/States/Mine.oxstate", "States/Mine.oxstate", "States/Mine.oxstate" },
        { "the last file of any name", "missing", { "States/Session.bin" }, "~/States/Session.bin", "States/Session.bin", "States/Session.bin" },
        { "the last file deleted", "folder", { "States/Other.oxstate" }, "~/States/Gone.oxstate", "States/Gone.oxstate", "States" },
        { "the last file's folder deleted", "folder", {}, "~/Removed/Old.oxstate", "Documents/Lum Lum Vuravazovi state.oxstate", "Documents" },
        { "the last \"file\" a folder", "folder", { "States/Other.oxstate" }, "~/States", "States/Lum Lum Vuravazovi state.oxstate", "States" },
        { "a last file that is no absolute path", "missing", { "Mine.oxstate" }, "Mine.oxstate", "Lum Lum Vuravazovi state.oxstate", "" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        ASSERT_TRUE (documents.deleteRecursively());
        ASSERT_TRUE (states.deleteRecursively());
        if (juce::String (c.documentsAre) == "folder")
            ASSERT_TRUE (documents.createDirectory().wasOk());
        else if (juce::String (c.documentsAre) == "file")
            ASSERT_TRUE (documents.replaceWithText ("a saved state"));
        for (const auto& name : c.filesThere)
            ASSERT_TRUE (root.getChildFile (name).create().wasOk());

        const auto last = c.lastStateFile.startsWith ("~/") ? root.getChildFile (c.lastStateFile.substring (2)).getFullPathName() : c.lastStateFile;
        const auto expected = [&] (const char* relative)
        { return juce::String (relative).isEmpty() ? root : root.getChildFile (relative); };

        EXPECT_EQ (ox::StateFile::proposedFile (ox::StateFile::Choice::save, last, documents, root).getFullPathName(), expected (c.save).getFullPathName());
        EXPECT_EQ (ox::StateFile::proposedFile (ox::StateFile::Choice::load, last, documents, root).getFullPathName(), expected (c.load).getFullPathName());
        for (const auto& name : c.filesThere)
            root.getChildFile (name).deleteFile();
    }
}
