#pragma once

#include <juce_core/juce_core.h>

#include <optional>

#include <sys/types.h>

namespace ox
{

/** Whole-file writes and reads that see every way a disk or a file can fail. JUCE's own
    writer (File::replaceWithData, XmlElement::writeTo) drops the result of a write that the
    disk cuts short and then lets the short file replace the target. */
struct CheckedFile
{
    /** Writes the bytes to a temporary file beside the target and lets it replace the target
        only once every byte is on the disk. False, with the target as it was and no temporary
        file left, when any write, the sync or the final size fails (a full disk cuts a write
        short without any other sign), also when the write goes beyond the process's file size
        limit. The temporary file is hidden and ends in ".tmp", so that no listing of the
        target's kind shows it, not even one that a killed write left behind. */
    static bool replaceWithData (const juce::File& target, const void* data, size_t numBytes);

    /** The file's bytes, or nothing when it is missing, no regular file (a pipe, a device, a
        link that leads nowhere) or longer than maxBytes. Opened without waiting and read no
        further than maxBytes, whatever size the file reports. */
    static std::optional<juce::MemoryBlock> readRegular (const juce::File& file, juce::int64 maxBytes);

    /** The calls through which replaceWithData puts its bytes on the disk: the system's own,
        which only tests replace, to plant a write that the disk cuts short or a sync that
        fails. */
    struct DiskCalls
    {
        ssize_t (*write) (int fd, const void* data, size_t numBytes);
        int (*sync) (int fd);
    };
    static DiskCalls diskCalls;
};

} // namespace ox
