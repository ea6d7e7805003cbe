#include "editor/presets/FolderReveal.h"

#if JUCE_LINUX || JUCE_BSD
#include <juce_events/juce_events.h>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <system_error>
#include <thread>
#include <vector>

extern char** environ;
#endif

namespace ox::bench
{

#if JUCE_LINUX || JUCE_BSD
namespace
{
    // Runs on a thread of its own until the opener has exited, then hands whether it succeeded
    // to the message thread.
    void waitForOpener (pid_t pid, std::function<void (bool)> onExit)
    {
        int status = 0;
        pid_t ended = -1;
        do
            ended = ::waitpid (pid, &status, 0);
        while (ended < 0 && errno == EINTR);

        // Reaped by someone else (a host that reaps every child): how it went is not known.
        if (ended != pid || onExit == nullptr)
            return;

        const bool succeeded = WIFEXITED (status) && WEXITSTATUS (status) == 0;
        juce::MessageManager::callAsync ([onExit = std::move (onExit), succeeded]
                                         { onExit (succeeded); });
    }
} // namespace
#endif

bool showFolderInFileManager (const juce::File& folder, std::function<void (bool succeeded)> onOpenerExit)
{
#if JUCE_LINUX || JUCE_BSD
    // JUCE 7's revealToUser hands `xdg-open "<path>"` to /bin/sh -c, which runs whatever a
    // path holding $(...), a backtick or a double quote makes of it. The opener is started
    // here with the path as its one argument, and no shell in between.

    // Openers that no thread could be started to wait for are reaped here, once they have ended.
    static std::vector<pid_t> openers;
    openers.erase (std::remove_if (openers.begin(), openers.end(), [] (pid_t pid)
                                   { return ::waitpid (pid, nullptr, WNOHANG) != 0; }),
                   openers.end());

    const auto path = folder.getFullPathName().toStdString();
    char opener[] = "xdg-open";
    std::vector<char> pathArgument (path.begin(), path.end());
    pathArgument.push_back (0);
    char* const argv[] = { opener, pathArgument.data(), nullptr };

    // Nothing reads what it prints; in a session of its own, as JUCE starts it, the file
    // manager it leaves behind is not tied to ours.
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    posix_spawn_file_actions_init (&actions);
    posix_spawn_file_actions_addopen (&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen (&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawnattr_init (&attributes);
    posix_spawnattr_setflags (&attributes, POSIX_SPAWN_SETSID);

    pid_t pid = 0;
    const bool started = ::posix_spawnp (&pid, opener, &actions, &attributes, argv, environ) == 0;

    posix_spawnattr_destroy (&attributes);
    posix_spawn_file_actions_destroy (&actions);

    if (! started)
        return false;

    // The opener's exit is waited for on a thread of its own, which ends with it and reaps it.
    // The thread holds nothing but the pid and the callback, so it may outlive whatever started
    // the opener.
    try
    {
        std::thread (waitForOpener, pid, std::move (onOpenerExit)).detach();
    }
    catch (const std::system_error&)
    {
        // No thread to be had: a later reveal reaps it, and how it went goes unsaid.
        openers.push_back (pid);
    }
    return true;
#else
    juce::ignoreUnused (onOpenerExit);
    folder.revealToUser();
    return true;
#endif
}

} // namespace ox::bench
