#pragma once

#include "presets/CheckedFile.h"
#include "presets/ParameterValueList.h"

#include <juce_data_structures/juce_data_structures.h>

#include <optional>
#include <vector>

namespace ox
{

/** What a user preset file gives when it is read. */
struct UserPresetContents
{
    ParameterValueList values; // finite values only, in document order
    juce::String name; // the "name" attribute, else the file name without extension; as keptName gives it
    float designPeak = -10.0f; // dBFS, -40..0
    bool holdsDesignPeak = false; // the root gives the design peak as a number
    juce::String note; // at most maxNoteLength characters
};

/** Reading and writing ".oxpreset" files, and keeping every path inside the preset folder. */
struct UserPresetFiles
{
    static constexpr const char* extension = ".oxpreset";

    /** Files above this size are not presets: a real one, with every parameter away from its
        default, is about 17 KB. */
    static constexpr juce::int64 maxFileBytes = 256 * 1024;

    /** Characters of a name read from a file (a file name holds no more) and of a note; the
        rest is cut off when the file is read. */
    static constexpr int maxNameLength = 128;
    static constexpr int maxNoteLength = 300;

    /** The file name (with extension) that a trimmed preset name is saved under, or an
        empty string when no usable character remains. Characters that no file name may
        hold are removed, as are leading dots, '~' and blanks (hidden files, the home
        folder), and the result is cut to fit a file system's 255-byte limit. */
    static juce::String fileNameFor (const juce::String& trimmedName);

    /** folder/fileName, joined as text so that no name part is ever interpreted. */
    static juce::File childOf (const juce::File& folder, const juce::String& fileName);

    /** True for a ".oxpreset" file whose parent is exactly the folder. */
    static bool isDirectlyInside (const juce::File& folder, const juce::File& file);

    /** The folder's ".oxpreset" files that are regular files (or links to one) sorted by
        full path ignoring case (case-sensitive order only between paths that differ in case
        alone). Pipes, devices and broken or looping links are left out. */
    static std::vector<juce::File> list (const juce::File& folder);

    /** The file's XML: root "OXPRESET" with name, category "User", design peak, schema
        version and the note (left out when empty), and the state as its one child. */
    static std::unique_ptr<juce::XmlElement> createXml (const juce::String& name, float designPeak, const juce::String& note, const juce::ValueTree& state);

    /** Writes the XML (JUCE's default text format) to a temporary file beside the target
        and lets it replace the target only once every byte is on the disk. False, with the
        target as it was and no temporary file left, when any write, the sync or the final
        size fails (a full disk cuts a write short without any other sign), also when the
        write goes beyond the process's file size limit. The temporary file is hidden and
        does not end in the preset extension, so no listing shows it, not even one that a
        killed save left behind. */
    static bool writeXml (const juce::XmlElement& xml, const juce::File& target);

    /** The calls through which writeXml puts its bytes on the disk (the checked writer's):
        the system's own, which only tests replace, to plant a write that the disk cuts short
        or a sync that fails. */
    using DiskCalls = CheckedFile::DiskCalls;
    static inline DiskCalls& diskCalls = CheckedFile::diskCalls;

    /** The file's contents, or nothing when it is missing, no regular file, larger than
        maxFileBytes, no valid UTF-8 (nor UTF-16 with a byte order mark), beyond the XML limits
        of a parameter tree, declares a document type, is malformed or has no element with
        children. Never waits on a pipe. */
    static std::optional<UserPresetContents> read (const juce::File& file);
    /** The same, and when the file gives nothing, why in a few words that can follow "Could
        not load <file>: " ("it is empty."). */
    static std::optional<UserPresetContents> read (const juce::File& file, juce::String& whyNot);

    /** The text's first maxLength characters, never ending in half of a pair of characters
        that JUCE keeps from a UTF-16 file. */
    static juce::String cutToLength (const juce::String& text, int maxLength);

    /** A preset's name as it is kept, shown and compared: its first maxNameLength characters
        (cut as cutToLength cuts) without white space at either end. */
    static juce::String keptName (const juce::String& name);
};

} // namespace ox
