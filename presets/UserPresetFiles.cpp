#include "presets/UserPresetFiles.h"

#include "presets/CheckedFile.h"
#include "presets/UntrustedXml.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include <sys/stat.h>

namespace ox
{
namespace
{
    // A file system takes 255 bytes; the writer adds 14 more for its temporary file.
    constexpr size_t maxFileNameBytes = 255 - 16;

    bool isLeadingJunk (juce::juce_wchar c)
    {
        return c == '.' || c == '~' || juce::CharacterFunctions::isWhitespace (c);
    }

    // A pipe, a device or a link that leads nowhere (or round in a loop) named like a preset
    // is none: opening a pipe would wait until something writes into it.
    bool isRegularFile (const juce::File& file)
    {
        struct stat info = {};
        return ::stat (file.getFullPathName().toRawUTF8(), &info) == 0 && S_ISREG (info.st_mode);
    }

    // JUCE's own reading of UTF-16 keeps each half of a pair as a character of its own, which
    // no XML reader takes back once JUCE has written it into a state or a preset: a character
    // beyond the Basic Plane is put together from its pair here, and a half without its
    // partner makes the text no valid UTF-16.
    std::optional<juce::String> decodeUtf16 (const juce::uint8* bytes, size_t size, bool bigEndian)
    {
        const auto unitAt = [bytes, bigEndian] (size_t i) -> juce::uint32
        {
            const juce::uint32 first = bytes[2 * i], second = bytes[2 * i + 1];
            return bigEndian ? (first << 8) | second : (second << 8) | first;
        };

        const size_t units = size / 2;
        std::u32string characters;
        characters.reserve (units);
        for (size_t i = 0; i < units; ++i)
        {
            const auto unit = unitAt (i);
            if (unit >= 0xdc00 && unit <= 0xdfff)
                return std::nullopt;
            if (unit >= 0xd800 && unit <= 0xdbff)
            {
                const auto low = i + 1 < units ? unitAt (i + 1) : 0u;
                if (low < 0xdc00 || low > 0xdfff)
                    return std::nullopt;
                characters += (char32_t) (0x10000 + ((unit - 0xd800) << 10) + (low - 0xdc00));
                ++i;
            }
            else
            {
                characters += (char32_t) unit;
            }
        }

        return juce::String (juce::CharPointer_UTF32 (reinterpret_cast<const juce::CharPointer_UTF32::CharType*> (characters.c_str())));
    }

    // Why the checked reader gave nothing, in words for the user. Asked after the read, which
    // stays as it is: a file changed in between is described as it is now. Nothing is opened,
    // so a pipe holds nothing up.
    juce::String whyNotRead (const juce::File& file, juce::int64 maxBytes)
    {
        struct stat info = {};
        if (::stat (file.getFullPathName().toRawUTF8(), &info) != 0)
            return errno == ENOENT ? "it is gone." : "it cannot be read.";
        if (! S_ISREG (info.st_mode))
            return "it is not a regular file.";
        if (info.st_size > maxBytes)
            return "it is larger than a preset can be.";
        return "it cannot be read.";
    }

    // The file's text: UTF-16 when it starts with a byte order mark, else UTF-8 (with or
    // without one). JUCE would take a text with a single byte that is no UTF-8 for
    // Windows-1252 and turn every character beyond ASCII into others: such a file is no
    // preset, rather than one whose name is shown and saved mangled.
    std::optional<juce::String> decodeText (const juce::MemoryBlock& data)
    {
        const auto* bytes = static_cast<const juce::uint8*> (data.getData());
        const auto size = data.getSize();
        if (size >= 2 && ((bytes[0] == 0xff && bytes[1] == 0xfe) || (bytes[0] == 0xfe && bytes[1] == 0xff)))
            return decodeUtf16 (bytes + 2, size - 2, bytes[0] == 0xfe);

        const size_t start = size >= 3 && bytes[0] == 0xef && bytes[1] == 0xbb && bytes[2] == 0xbf ? 3 : 0;
        if (! isValidUtf8 (bytes + start, size - start))
            return std::nullopt;

        return juce::String::fromUTF8 (reinterpret_cast<const char*> (bytes + start), (int) (size - start));
    }
} // namespace

juce::String UserPresetFiles::fileNameFor (const juce::String& trimmedName)
{
    auto stem = juce::File::createLegalFileName (trimmedName);

    while (stem.isNotEmpty() && isLeadingJunk (stem[0]))
        stem = stem.substring (1);
    stem = stem.trimEnd();

    const auto extensionBytes = juce::String (extension).getNumBytesAsUTF8();
    while (stem.isNotEmpty() && stem.getNumBytesAsUTF8() + extensionBytes > maxFileNameBytes)
        stem = stem.dropLastCharacters (1);

    return stem.isEmpty() ? juce::String() : stem + extension;
}

juce::File UserPresetFiles::childOf (const juce::File& folder, const juce::String& fileName)
{
    return juce::File (folder.getFullPathName() + juce::File::getSeparatorString() + fileName);
}

bool UserPresetFiles::isDirectlyInside (const juce::File& folder, const juce::File& file)
{
    return file.getFullPathName().endsWith (extension)
           && file.getParentDirectory().getFullPathName() == folder.getFullPathName();
}

std::vector<juce::File> UserPresetFiles::list (const juce::File& folder)
{
    std::vector<juce::File> files;
    if (! folder.isDirectory())
        return files;

    for (const auto& f : folder.findChildFiles (juce::File::findFiles, false, juce::String ("*") + extension))
        if (isRegularFile (f))
            files.push_back (f);

    std::sort (files.begin(), files.end(), [] (const juce::File& a, const juce::File& b)
               {
        const auto& pa = a.getFullPathName();
        const auto& pb = b.getFullPathName();
        const int ignoringCase = pa.compareIgnoreCase (pb);
        return ignoringCase != 0 ? ignoringCase < 0 : pa.compare (pb) < 0; });
    return files;
}

std::unique_ptr<juce::XmlElement> UserPresetFiles::createXml (const juce::String& name, float designPeak, const juce::String& note, const juce::ValueTree& state)
{
    juce::ValueTree root ("OXPRESET");
    root.setProperty ("name", name, nullptr);
    root.setProperty ("category", "User", nullptr);
    root.setProperty ("designPeak", (double) designPeak, nullptr);
    root.setProperty ("schemaVersion", 1, nullptr);
    if (note.isNotEmpty())
        root.setProperty ("note", note, nullptr);
    root.appendChild (state, nullptr);
    return root.createXml();
}

bool UserPresetFiles::writeXml (const juce::XmlElement& xml, const juce::File& target)
{
    // JUCE's own file writer ignores a write that the disk cuts short and replaces the target
    // with the truncated file: the text is made in memory and written through the checked
    // writer instead.
    juce::MemoryOutputStream text;
    xml.writeTo (text, {});
    return CheckedFile::replaceWithData (target, text.getData(), text.getDataSize());
}

juce::String UserPresetFiles::cutToLength (const juce::String& text, int maxLength)
{
    // Cut first: the text may be megabytes long, and is never measured as a whole.
    auto cut = text.substring (0, maxLength);
    const auto last = cut.getLastCharacter();
    if (cut.length() == maxLength && last >= 0xd800 && last <= 0xdbff)
        cut = cut.dropLastCharacters (1);
    return cut;
}

juce::String UserPresetFiles::keptName (const juce::String& name)
{
    // Trimmed after the cut: a blank that the cut leaves at the end is no part of the name a
    // save would give (the file name drops it too), and a kept name that differs from the
    // shown one in a blank would make saving under the shown name ask before replacing the
    // preset's own file.
    return cutToLength (name, maxNameLength).trim();
}

std::optional<UserPresetContents> UserPresetFiles::read (const juce::File& file)
{
    juce::String whyNot;
    return read (file, whyNot);
}

std::optional<UserPresetContents> UserPresetFiles::read (const juce::File& file, juce::String& whyNot)
{
    const auto data = CheckedFile::readRegular (file, maxFileBytes);
    if (! data.has_value())
    {
        whyNot = whyNotRead (file, maxFileBytes);
        return std::nullopt;
    }

    if (data->getSize() == 0)
    {
        whyNot = "it is empty.";
        return std::nullopt;
    }

    const auto text = decodeText (*data);
    if (! text.has_value())
    {
        whyNot = "it is not UTF-8 or UTF-16 text.";
        return std::nullopt;
    }

    const auto xml = parseUntrustedXml (*text, parameterTreeLimits);
    if (xml == nullptr)
    {
        whyNot = "it is malformed or not a preset.";
        return std::nullopt;
    }

    // Read from the parsed XML itself: a value tree built from it would look every name up in
    // JUCE's pool once more, which is most of the cost of a file that holds many elements.
    const auto& root = *xml;

    // The state is the last child that has children of its own.
    const juce::XmlElement* state = nullptr;
    for (const auto* child : root.getChildIterator())
        if (child->getNumChildElements() > 0)
            state = child;

    if (state == nullptr)
    {
        whyNot = "it holds no parameters.";
        return std::nullopt;
    }

    UserPresetContents contents;
    contents.values.reserve ((size_t) state->getNumChildElements());

    for (const auto* param : state->getChildIterator())
    {
        const auto id = param->getStringAttribute ("id");
        if (id.isEmpty() || ! param->hasAttribute ("value"))
            continue;

        // A value beyond float's range would arrive as infinity: no better than NaN.
        const auto value = finiteNumber (param->getStringAttribute ("value"));
        if (value.has_value() && std::abs (*value) <= (double) std::numeric_limits<float>::max())
            contents.values.emplace_back (id, (float) *value);
    }

    contents.name = keptName (root.hasAttribute ("name") ? root.getStringAttribute ("name")
                                                         : file.getFileNameWithoutExtension());

    if (const auto peak = finiteNumber (root.getStringAttribute ("designPeak")))
    {
        contents.designPeak = (float) juce::jlimit (-40.0, 0.0, *peak);
        contents.holdsDesignPeak = true;
    }

    contents.note = cutToLength (root.getStringAttribute ("note"), maxNoteLength);
    return contents;
}

} // namespace ox
