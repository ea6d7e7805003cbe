#include "presets/CheckedFile.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <ctime>

#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ox
{
namespace
{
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
        const auto& disk = CheckedFile::diskCalls;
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

    // A hidden name beside the target, ending in ".tmp" rather than the target's own
    // extension, made unique by a random part. Joined as text, so that no part of the name is
    // ever interpreted.
    juce::File temporaryFileFor (const juce::File& target)
    {
        const auto random = juce::String::toHexString ((juce::uint32) juce::Random::getSystemRandom().nextInt()).paddedLeft ('0', 8);
        return juce::File (target.getParentDirectory().getFullPathName() + juce::File::getSeparatorString()
                           + "." + target.getFileName() + "." + random + ".tmp");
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
} // namespace

CheckedFile::DiskCalls CheckedFile::diskCalls { ::write, ::fsync };

bool CheckedFile::replaceWithData (const juce::File& target, const void* data, size_t numBytes)
{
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
        written = writeAll (fd, data, numBytes);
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

std::optional<juce::MemoryBlock> CheckedFile::readRegular (const juce::File& file, juce::int64 maxBytes)
{
    const int fd = ::open (file.getFullPathName().toRawUTF8(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;

    std::optional<juce::MemoryBlock> data;
    struct stat info = {};
    if (::fstat (fd, &info) == 0 && S_ISREG (info.st_mode) && info.st_size <= maxBytes)
    {
        // Read no further than maxBytes, whatever size the file reported.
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

} // namespace ox
