#pragma once

#include <juce_core/juce_core.h>

namespace ox::bench
{

/** Shows a folder in the desktop's file manager. On Linux the opener, xdg-open as found on
    PATH, is started with the path as its one argument and no shell in between, so that no
    character of the path is ever run as a command; elsewhere JUCE's own reveal, which uses no
    shell there, does it. False when the opener could not be started. */
bool showFolderInFileManager (const juce::File& folder);

} // namespace ox::bench
