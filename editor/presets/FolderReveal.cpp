#include "editor/presets/FolderReveal.h"

#if JUCE_LINUX || JUCE_BSD
#include <algorithm>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <vector>

extern char** environ;
#endif

namespace ox::bench
{

bool showFolderInFileManager (const juce::File& folder)
{
#if JUCE_LINUX || JUCE_BSD
    // JUCE 7's revealToUser hands `xdg-open "<path>"` to /bin/sh -c, which runs whatever a
    // path holding $(...), a backtick or a double quote makes of it. The opener is started
    // here with the path as its one argument, and no shell in between.

    // Openers started before are reaped once they have ended.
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

    if (started)
        openers.push_back (pid);
    return started;
#else
    folder.revealToUser();
    return true;
#endif
}

} // namespace ox::bench
