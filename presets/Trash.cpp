/*
 * Moves a file into the desktop trash. getTrashFolder picks the trash root, and encodePath builds
 * the record's Path value. moveToTrash claims a free name by first creating the ".trashinfo"
 * record exclusively and only then moving the file beside it. A name whose record or trashed file
 * already exists is passed over for the next numbered one. When the move fails, the record just
 * written is removed again.
 */
#include "presets/Trash.h"

#include <fcntl.h>
#include <unistd.h>

namespace ox
{
namespace
{
    // Creates the record only if no record of that name exists, so that two deletions can
    // never claim the same name in the trash.
    bool writeNewFile (const juce::File& file, const juce::String& text)
    {
        // O_EXCL makes open fail when a record of that name exists, so checking and creating are
        // one step; mode 0600 leaves the record readable and writable by its owner only.
        const int fd = ::open (file.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_EXCL, 0600);
        if (fd < 0)
            return false;

        const auto* utf8 = text.toRawUTF8();
        const auto size = (ssize_t) text.getNumBytesAsUTF8();
        // A short write counts as failure, and the descriptor is closed whether or not the write
        // succeeded.
        const bool written = ::write (fd, utf8, (size_t) size) == size;
        const bool closed = ::close (fd) == 0;

        if (written && closed)
            return true;

        // The half-written or unclosed record is removed, so the name is left free.
        file.deleteFile();
        return false;
    }
} // namespace

juce::File Trash::getTrashFolder()
{
    const auto dataHome = juce::SystemStats::getEnvironmentVariable ("XDG_DATA_HOME", {});

    // Only a value beginning with '/' is used; an empty or relative value falls back to the folder
    // under the home directory.
    if (juce::File::isAbsolutePath (dataHome) && dataHome.startsWithChar ('/'))
        return juce::File (dataHome).getChildFile ("Trash");

    return juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile (".local/share/Trash");
}

juce::String Trash::encodePath (const juce::String& absolutePath)
{
    juce::String out;
    const char* bytes = absolutePath.toRawUTF8();

    for (auto* p = bytes; *p != 0; ++p)
    {
        // Each UTF-8 byte is encoded on its own, so a space (0x20) becomes "%20" and a two-byte
        // character becomes two %XX triples.
        const auto c = (unsigned char) *p;
        const bool keep = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')
                          || c == '-' || c == '_' || c == '.' || c == '~' || c == '/';
        if (keep)
            out << (char) c;
        else
            out << "%" << juce::String::toHexString ((int) c).paddedLeft ('0', 2).toUpperCase();
    }

    return out;
}

bool Trash::moveToTrash (const juce::File& file)
{
    if (! file.existsAsFile())
        return false;

    const auto trash = getTrashFolder();
    const auto filesFolder = trash.getChildFile ("files");
    const auto infoFolder = trash.getChildFile ("info");

    // An existing folder counts as success here; only a folder that cannot be made stops the move.
    if (! filesFolder.createDirectory().wasOk() || ! infoFolder.createDirectory().wasOk())
        return false;

    const auto record = "[Trash Info]\nPath=" + encodePath (file.getFullPathName())
                        + "\nDeletionDate=" + juce::Time::getCurrentTime().formatted ("%Y-%m-%dT%H:%M:%S") + "\n";

    const auto stem = file.getFileNameWithoutExtension();
    const auto extension = file.getFileExtension();

    // "name.oxpreset", then "name.2.oxpreset", "name.3.oxpreset", ... until both the
    // record and the trashed file are free.
    for (int attempt = 1; attempt < 10000; ++attempt)
    {
        // getFileExtension keeps its dot, so on attempt 3 "a.oxpreset" becomes "a.3.oxpreset".
        const auto trashedName = attempt == 1 ? file.getFileName()
                                              : stem + "." + juce::String (attempt) + extension;
        // Joined by hand: getChildFile would read a leading '~' as the home folder.
        const juce::File info (infoFolder.getFullPathName() + "/" + trashedName + ".trashinfo");
        const juce::File target (filesFolder.getFullPathName() + "/" + trashedName);

        if (target.exists() || info.exists())
            continue;

        // A record that cannot be created under this name sends the loop on to the next name.
        if (! writeNewFile (info, record))
            continue;

        if (file.moveFileTo (target))
            return true;

        // The move itself failed: the record goes, the file stays, and no further name is tried.
        info.deleteFile();
        return false;
    }

    // All 9999 names were taken, so the file stays where it was.
    return false;
}

} // namespace ox
