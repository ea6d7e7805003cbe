/*
 * Tests showFolderInFileManager against a fake xdg-open placed first on PATH. One test checks that
 * a folder path full of shell metacharacters reaches the opener as exactly one argument and that
 * none of it runs as a command. The other checks that the callback reports success only for exit
 * status 0, comes after the call returns, and runs on the message thread. FakeOpener owns the
 * temporary tree, swaps PATH and the working directory in its constructor and restores both in its
 * destructor, so each instance must end before the next begins.
 */
#include "editor/presets/FolderReveal.h"

#include <juce_events/juce_events.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <thread>

namespace
{
/** A folder of its own with a fake opener first on PATH and the working directory inside it;
    PATH and the working directory are put back afterwards. */
struct FakeOpener
{
    juce::File root = juce::File::createTempFile ("reveal");
    juce::File bin = root.getChildFile ("bin");
    juce::File work = root.getChildFile ("work");
    juce::File record = root.getChildFile ("record");
    juce::File previousDirectory = juce::File::getCurrentWorkingDirectory();
    std::optional<std::string> previousPath;

    FakeOpener()
    {
        bin.createDirectory();
        work.createDirectory();
        // It writes the number of its arguments and each argument, NUL-terminated, then moves
        // the record into place in one step.
        const auto opener = bin.getChildFile ("xdg-open");
        // Both paths are quoted so the script's mv survives spaces in the temporary path. Writing
        // to .part and then moving it means arguments(), which waits only for record to exist,
        // never reads a half-written record.
        const auto part = (record.getFullPathName() + ".part").quoted(), done = record.getFullPathName().quoted();
        // printf repeats its format for each argument, so one argument "/a b" yields "1\0/a b\0":
        // first the count, then each argument.
        const auto script = "#!/bin/sh\n"
                            "printf '%s\\0' \"$#\" \"$@\" > "
                            + part + "\nmv " + part + " " + done + "\n";
        opener.replaceWithText (script, false, false, "\n");
        opener.setExecutePermission (true);

        // previousPath stays empty when PATH was unset, so the destructor unsets it rather than
        // leaving the fallback in place.
        if (const char* path = std::getenv ("PATH"))
            previousPath = path;
        ::setenv ("PATH", (bin.getFullPathName() + ":" + juce::String (previousPath.value_or ("/usr/bin:/bin"))).toRawUTF8(), 1);
        // Any command a shell ran from the path would create its file here, which the first test
        // looks for.
        work.setAsCurrentWorkingDirectory();
    }

    ~FakeOpener()
    {
        previousDirectory.setAsCurrentWorkingDirectory();
        if (previousPath.has_value())
            ::setenv ("PATH", previousPath->c_str(), 1);
        else
            ::unsetenv ("PATH");
        root.deleteRecursively();
    }

    /** The arguments the opener got, once it has run (within half a minute), else nothing. */
    std::optional<juce::StringArray> arguments() const
    {
        // Polls every 20 ms for up to 30 s; if the record never appears, loadFileAsData fails and
        // the result is nothing.
        for (int waited = 0; waited < 30000 && ! record.existsAsFile(); waited += 20)
            std::this_thread::sleep_for (std::chrono::milliseconds (20));

        juce::MemoryBlock data;
        if (! record.loadFileAsData (data))
            return std::nullopt;

        juce::StringArray parts;
        const auto* bytes = static_cast<const char*> (data.getData());
        size_t start = 0;
        // Each NUL closes a part, so the final NUL ends the last argument and no empty trailing
        // part is added.
        for (size_t i = 0; i < data.getSize(); ++i)
            if (bytes[i] == 0)
            {
                parts.add (juce::String::fromUTF8 (bytes + start, (int) (i - start)));
                start = i + 1;
            }
        return parts;
    }
};
} // namespace

TEST (FolderReveal, TheOpenerGetsThePathAsOneArgumentAndNothingIsRun)
{
    FakeOpener opener;
    const auto folder = opener.root.getChildFile ("Documents $(touch dollar) `touch backtick` \"quoted\" 'single'; touch semicolon")
                            .getChildFile ("Lum Lum Vuravazovi")
                            .getChildFile ("Presets");
    ASSERT_TRUE (folder.createDirectory().wasOk());

    ASSERT_TRUE (ox::bench::showFolderInFileManager (folder));

    const auto args = opener.arguments();
    ASSERT_TRUE (args.has_value()) << "the opener never ran";
    // Two parts are the count and the path; a path split at its spaces or quotes would give more.
    ASSERT_EQ (args->size(), 2) << args->joinIntoString (" | ");
    EXPECT_EQ ((*args)[0], "1");
    EXPECT_EQ ((*args)[1], folder.getFullPathName());

    // Whatever a shell would have run, it would have run in the working directory.
    for (const auto* made : { "dollar", "backtick", "semicolon" })
    {
        EXPECT_FALSE (opener.work.getChildFile (made).exists()) << made;
        EXPECT_FALSE (opener.root.getChildFile (made).exists()) << made;
    }
}

TEST (FolderReveal, HowTheOpenerEndedIsToldOnTheMessageThreadOnceItHasExited)
{
    const struct
    {
        const char* what;
        const char* script;
        bool succeeded;
    } openers[] = {
        { "an opener that exits 0", "#!/bin/sh\nexit 0\n", true },
        { "an opener that exits 1", "#!/bin/sh\n/bin/sleep 0.2\nexit 1\n", false },
        { "an opener that exits 4", "#!/bin/sh\nexit 4\n", false },
        { "an opener killed by a signal", "#!/bin/sh\nkill -9 $$\n", false },
    };

    // Each case overwrites the opener; exits 1 sleeps first, so a report sent before the process
    // exits would be caught.
    for (const auto& o : openers)
    {
        FakeOpener opener;
        const auto script = opener.bin.getChildFile ("xdg-open");
        ASSERT_TRUE (script.replaceWithText (o.script, false, false, "\n"));
        ASSERT_TRUE (script.setExecutePermission (true));

        // Shared with the callback, which may come after a failed test has moved on.
        struct Told
        {
            std::optional<bool> succeeded;
            bool onTheMessageThread = false;
        };
        // Shared ownership keeps the storage alive for a callback that arrives after an assertion
        // has ended the iteration.
        const auto told = std::make_shared<Told>();
        ASSERT_TRUE (ox::bench::showFolderInFileManager (opener.work, [told] (bool succeeded)
                                                         {
            told->succeeded = succeeded;
            told->onTheMessageThread = juce::MessageManager::getInstance()->isThisTheMessageThread(); }))
            << o.what;
        EXPECT_FALSE (told->succeeded.has_value()) << o.what << ": told before the call returned";

        // Pumps the message loop in 20 ms steps for up to 10 s, so a callback posted to the
        // message thread can run.
        for (int waited = 0; waited < 10000 && ! told->succeeded.has_value(); waited += 20)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
        ASSERT_TRUE (told->succeeded.has_value()) << o.what << ": never told";
        EXPECT_EQ (*told->succeeded, o.succeeded) << o.what;
        EXPECT_TRUE (told->onTheMessageThread) << o.what;
    }
}
