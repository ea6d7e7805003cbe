#pragma once

#include <juce_core/juce_core.h>

#include <functional>

namespace ox::bench
{

/** Shows a folder in the desktop's file manager. On Linux the opener, xdg-open as found on
    PATH, is started with the path as its one argument and no shell in between, so that no
    character of the path is ever run as a command; elsewhere JUCE's own reveal, which uses no
    shell there, does it. False when the opener could not be started.

    An opener that starts may still fail (no file manager for folders, say). Once it has exited,
    onOpenerExit, when given, is called on the message thread with whether it succeeded; a
    thread of its own waits for that, so the caller never does. Whatever onOpenerExit reaches
    must be checked for still being there when it is called (a SafePointer). It is never called
    when the opener did not start, nor where the platform's reveal tells nothing. */
bool showFolderInFileManager (const juce::File& folder, std::function<void (bool succeeded)> onOpenerExit = nullptr);

} // namespace ox::bench
