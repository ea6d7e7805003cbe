#pragma once

#include <juce_core/juce_core.h>

namespace ox
{

/** The desktop's trash can as the freedesktop.org specification lays it out: the file
    goes into "files/" and a ".trashinfo" record of where it came from into "info/", so
    that a file manager can put it back. */
class Trash
{
public:
    /** $XDG_DATA_HOME/Trash, or ~/.local/share/Trash when that variable is unset or not
        an absolute path. Neither created nor tested. */
    static juce::File getTrashFolder();

    /** Moves a file (not a folder) into the trash, creating the trash's folders when they
        are missing. False, with the file left where it was, when anything fails. */
    static bool moveToTrash (const juce::File& file);

    /** The "Path=" value of a trash record: the absolute path, percent-encoded except for
        unreserved characters and '/'. */
    static juce::String encodePath (const juce::String& absolutePath);
};

} // namespace ox
