/*
 * Gathers output in a hidden file next to its target and swaps it in by a rename at the end. The
 * calls go in order: `open` creates the file and its descriptor, `createStream` wraps that
 * descriptor for a writer, and `commit` syncs, closes and renames. The stream and its owner share
 * one error number, so a failed write still makes `commit` refuse after the stream is gone.
 * Without a successful `commit`, the destructor deletes the hidden file.
 */
#include "SafeOutputFile.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace render
{
/** Unbuffered writes to the hidden file that keep the first error's number: a buffered
    stream would lose it when its destructor flushes. */
class SafeOutputFile::Stream : public juce::OutputStream
{
public:
    Stream (int fileDescriptor, int& errorNumber) : descriptor (fileDescriptor), firstError (errorNumber) {}

    bool write (const void* data, size_t numBytes) override
    {
        const auto* bytes = static_cast<const char*> (data);

        while (numBytes > 0)
        {
            const auto written = ::write (descriptor, bytes, numBytes);

            // A signal arrived before any byte was taken, so the same bytes are tried again.
            if (written < 0 && errno == EINTR)
                continue;

            if (written <= 0)
                return fail (written < 0 ? errno : EIO);

            // The system may take fewer bytes than asked: if 1000 of 4096 go through, the loop
            // comes round again for the other 3096.
            bytes += written;
            numBytes -= (size_t) written;
            position += written;
        }

        return true;
    }

    bool setPosition (juce::int64 newPosition) override
    {
        if (::lseek (descriptor, (off_t) newPosition, SEEK_SET) < 0)
            return fail (errno);

        position = newPosition;
        return true;
    }

    juce::int64 getPosition() override { return position; }
    void flush() override {}

private:
    bool fail (int errorNumber)
    {
        // Zero means no error yet; later failures leave the first number in place, since that is
        // the one to report.
        if (firstError == 0)
            firstError = errorNumber;

        return false;
    }

    int descriptor;
    // Refers to the owner's `firstWriteError`, so the stream must not outlive its SafeOutputFile.
    int& firstError;
    juce::int64 position = 0;
};

SafeOutputFile::SafeOutputFile (const juce::File& file) : target (file) {}

SafeOutputFile::~SafeOutputFile()
{
    if (descriptor >= 0)
        ::close (descriptor);

    // `temporary` is empty if `open` never ran or failed, and then there is nothing to remove.
    if (! committed && temporary != juce::File())
        ::unlink (temporary.getFullPathName().toRawUTF8());
}

juce::String SafeOutputFile::reasonFor (int errorNumber)
{
    switch (errorNumber)
    {
        case ENOSPC: return "the disk is full";
        case EDQUOT: return "the disk quota is used up";
        case EACCES:
        case EPERM: return "permission denied";
        case EROFS: return "the file system is read-only";
        case EFBIG: return "the file is larger than this system allows";
        case ENOTDIR: return "part of the path is not a folder";
        case EISDIR: return "it is a folder";
        default: break;
    }

    return juce::String (std::strerror (errorNumber)).toLowerCase();
}

juce::String SafeOutputFile::open()
{
    const auto cannotWrite = "cannot write '" + target.getFullPathName() + "': ";
    const auto folder = target.getParentDirectory();

    if (target.isDirectory())
        return cannotWrite + "it is a folder";

    if (! folder.isDirectory())
        return cannotWrite + "the folder '" + folder.getFullPathName() + "' does not exist";

    // Hidden, beside the target so the rename stays on one file system, and named after
    // it so a file left by a killed process says where it came from.
    static std::atomic<int> counter { 0 };

    for (;;)
    {
        temporary = folder.getChildFile ("." + target.getFileName() + ".part-" + juce::String ((int) ::getpid()) + "-"
                                         + juce::String (counter++));
        // O_EXCL refuses a name already in use instead of overwriting that file. For "a.wav" in
        // process 42, a taken ".a.wav.part-42-0" leads to ".a.wav.part-42-1" on the next turn.
        descriptor = ::open (temporary.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);

        if (descriptor >= 0)
            return {};

        if (errno != EEXIST)
        {
            // Read errno first, as the assignment below could change it.
            const auto reason = reasonFor (errno);
            temporary = juce::File();
            return cannotWrite + reason;
        }
    }
}

std::unique_ptr<juce::OutputStream> SafeOutputFile::createStream()
{
    return std::make_unique<Stream> (descriptor, firstWriteError);
}

juce::String SafeOutputFile::writeError() const
{
    return firstWriteError == 0 ? juce::String() : "writing '" + target.getFullPathName() + "' failed: " + reasonFor (firstWriteError);
}

juce::String SafeOutputFile::commit()
{
    if (firstWriteError != 0)
        return writeError();

    // On disk before it takes the old file's place, so a crash leaves one or the other whole.
    const bool synced = ::fsync (descriptor) == 0;
    // Kept at once, because `close` may overwrite errno.
    const int syncError = errno;
    const bool closed = ::close (descriptor) == 0;
    const int closeError = errno;
    // Stops the destructor from closing the number again, when it might already belong to another
    // file.
    descriptor = -1;

    if (! synced || ! closed)
        return "writing '" + target.getFullPathName() + "' failed: " + reasonFor (synced ? closeError : syncError);

    // On failure `committed` stays false, so the destructor still removes the hidden file.
    if (std::rename (temporary.getFullPathName().toRawUTF8(), target.getFullPathName().toRawUTF8()) != 0)
        return "cannot write '" + target.getFullPathName() + "': " + reasonFor (errno);

    committed = true;
    return {};
}
} // namespace render
