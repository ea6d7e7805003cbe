#include "presets/UserPresetFiles.h"

#include "presets/UntrustedXml.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstring>
#include <ctime>
#include <limits>
#include <string>

#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ox
{
namespace
{
    // A file system takes 255 bytes; the writer adds 14 more for its temporary file.
    constexpr size_t maxFileNameBytes = 255 - 16;

    // Holds the XML declaration and the root's attributes of any file saved under a name that
    // a person would type; the state that follows is not needed for the root.
    constexpr int rootPrefixLength = 8192; // characters

    bool isLeadingJunk (juce::juce_wchar c)
    {
        return c == '.' || c == '~' || juce::CharacterFunctions::isWhitespace (c);
    }

    // A write past the process's file size limit (a shell's "ulimit -f", a host's sandbox)
    // raises SIGXFSZ, whose default action ends the program with the unsaved sound. Blocked in
    // this thread while the file is written, the signal is left pending and the write fails
    // with EFBIG instead; the pending signal is taken before the mask is restored. The
    // process's own handling of the signal is never touched: a host that loads us keeps its own.
    class ScopedFileSizeSignalBlock
    {
    public:
        ScopedFileSizeSignalBlock()
        {
            ::sigemptyset (&fileSize);
            ::sigaddset (&fileSize, SIGXFSZ);
            blocked = ::pthread_sigmask (SIG_BLOCK, &fileSize, &previous) == 0
                      && ::sigismember (&previous, SIGXFSZ) == 0;
        }

        ~ScopedFileSizeSignalBlock()
        {
            // When the caller had it blocked already, a pending signal is the caller's.
            if (! blocked)
                return;

            const timespec noWait {};
            while (::sigtimedwait (&fileSize, nullptr, &noWait) == SIGXFSZ)
            {
            }
            ::pthread_sigmask (SIG_SETMASK, &previous, nullptr);
        }

    private:
        sigset_t fileSize {}, previous {};
        bool blocked = false;

        JUCE_DECLARE_NON_COPYABLE (ScopedFileSizeSignalBlock)
    };

    // Writes all bytes into a file just created (never one that exists) and syncs them to the
    // disk, or reports why not: a write that is cut short is carried on, and the one after it
    // fails; a disk that takes fewer bytes than it reports shows in the file's size.
    bool writeAll (int fd, const void* data, size_t numBytes)
    {
        const auto& disk = UserPresetFiles::diskCalls;
        const auto* next = static_cast<const char*> (data);
        for (size_t left = numBytes; left > 0;)
        {
            const auto written = disk.write (fd, next, left);
            if (written < 0 && errno == EINTR)
                continue;
            if (written <= 0)
                return false;
            next += written;
            left -= (size_t) std::min ((size_t) written, left);
        }

        struct stat info = {};
        return disk.sync (fd) == 0 && ::fstat (fd, &info) == 0 && (juce::uint64) info.st_size == numBytes;
    }

    // A name beside the target that no preset listing matches (hidden, and ending in ".tmp"
    // rather than the preset extension), made unique by a random part.
    juce::File temporaryFileFor (const juce::File& target)
    {
        const auto random = juce::String::toHexString ((juce::uint32) juce::Random::getSystemRandom().nextInt()).paddedLeft ('0', 8);
        return UserPresetFiles::childOf (target.getParentDirectory(), "." + target.getFileName() + "." + random + ".tmp");
    }

    // Makes the rename itself durable: it lives in the folder's own entries.
    void syncFolder (const juce::File& folder)
    {
        const int fd = ::open (folder.getFullPathName().toRawUTF8(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd >= 0)
        {
            ::fsync (fd);
            ::close (fd);
        }
    }

    // A pipe, a device or a link that leads nowhere (or round in a loop) named like a preset
    // is none: opening a pipe would wait until something writes into it.
    bool isRegularFile (const juce::File& file)
    {
        struct stat info = {};
        return ::stat (file.getFullPathName().toRawUTF8(), &info) == 0 && S_ISREG (info.st_mode);
    }

    // Opened without waiting and read only when it is a regular file of at most maxBytes, so
    // that nothing swapped in after the listing can block the reader either.
    std::optional<juce::MemoryBlock> readRegularFile (const juce::File& file, juce::int64 maxBytes)
    {
        const int fd = ::open (file.getFullPathName().toRawUTF8(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            return std::nullopt;

        std::optional<juce::MemoryBlock> data;
        struct stat info = {};
        if (::fstat (fd, &info) == 0 && S_ISREG (info.st_mode) && info.st_size <= maxBytes)
        {
            // Read no further than a preset can be long, whatever size the file reported.
            juce::MemoryOutputStream out;
            char buffer[16384];
            bool ok = true;
            for (;;)
            {
                const auto n = ::read (fd, buffer, sizeof (buffer));
                if (n < 0 && errno == EINTR)
                    continue;
                if (n <= 0)
                {
                    ok = n == 0;
                    break;
                }
                out.write (buffer, (size_t) n);
                if ((juce::int64) out.getDataSize() > maxBytes)
                {
                    ok = false;
                    break;
                }
            }
            if (ok)
                data = out.getMemoryBlock();
        }

        ::close (fd);
        return data;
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

UserPresetFiles::DiskCalls UserPresetFiles::diskCalls { ::write, ::fsync };

bool UserPresetFiles::writeXml (const juce::XmlElement& xml, const juce::File& target)
{
    // JUCE's own file writer ignores a write that the disk cuts short and replaces the target
    // with the truncated file: the text is made in memory and written here instead.
    juce::MemoryOutputStream text;
    xml.writeTo (text, {});

    juce::File temporary;
    int fd = -1;
    for (int attempt = 0; attempt < 16 && fd < 0; ++attempt)
    {
        temporary = temporaryFileFor (target);
        fd = ::open (temporary.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd < 0 && errno != EEXIST)
            return false;
    }
    if (fd < 0)
        return false;

    bool written = false;
    {
        const ScopedFileSizeSignalBlock fileSizeSignal;
        written = writeAll (fd, text.getData(), text.getDataSize());
        written = ::close (fd) == 0 && written;
    }

    if (! written || ::rename (temporary.getFullPathName().toRawUTF8(), target.getFullPathName().toRawUTF8()) != 0)
    {
        ::unlink (temporary.getFullPathName().toRawUTF8());
        return false;
    }

    syncFolder (target.getParentDirectory());
    return true;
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

std::optional<UserPresetContents> UserPresetFiles::read (const juce::File& file)
{
    const auto data = readRegularFile (file, maxFileBytes);
    if (! data.has_value())
        return std::nullopt;

    const auto text = decodeText (*data);
    if (! text.has_value())
        return std::nullopt;

    const auto xml = parseUntrustedXml (*text, parameterTreeLimits);
    if (xml == nullptr)
        return std::nullopt;

    // Read from the parsed XML itself: a value tree built from it would look every name up in
    // JUCE's pool once more, which is most of the cost of a file that holds many elements.
    const auto& root = *xml;

    // The state is the last child that has children of its own.
    const juce::XmlElement* state = nullptr;
    for (const auto* child : root.getChildIterator())
        if (child->getNumChildElements() > 0)
            state = child;

    if (state == nullptr)
        return std::nullopt;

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

    contents.name = cutToLength (root.hasAttribute ("name") ? root.getStringAttribute ("name")
                                                            : file.getFileNameWithoutExtension(),
                                 maxNameLength);

    if (const auto peak = finiteNumber (root.getStringAttribute ("designPeak")))
        contents.designPeak = (float) juce::jlimit (-40.0, 0.0, *peak);

    contents.note = cutToLength (root.getStringAttribute ("note"), maxNoteLength);
    return contents;
}

std::optional<float> UserPresetFiles::readDesignPeak (const juce::File& file)
{
    const auto data = readRegularFile (file, maxFileBytes);
    if (! data.has_value())
        return std::nullopt;

    const auto wholeText = decodeText (*data);
    if (! wholeText.has_value())
        return std::nullopt;

    const auto root = parseUntrustedRootTag (wholeText->substring (0, rootPrefixLength), parameterTreeLimits);
    if (root == nullptr || ! root->hasAttribute ("designPeak"))
        return std::nullopt;

    const auto peak = finiteNumber (root->getStringAttribute ("designPeak"));
    if (! peak.has_value())
        return std::nullopt;

    return (float) juce::jlimit (-40.0, 0.0, *peak);
}

} // namespace ox
