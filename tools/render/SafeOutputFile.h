#pragma once

#include <juce_core/juce_core.h>

#include <memory>

namespace render
{
/** A file that changes only once it is complete. The bytes go to a hidden file beside the
    target, which replaces the target by a rename when `commit` succeeds; until then the old
    file (if any) stays as it was, and an abandoned file is removed. Errors carry the system's
    reason (permission, full disk, missing folder). */
class SafeOutputFile
{
public:
    explicit SafeOutputFile (const juce::File& target);

    /** Removes the hidden file unless it was committed. */
    ~SafeOutputFile();

    /** Creates the hidden file. An error message, empty on success. */
    juce::String open();

    /** A stream onto the hidden file, for an audio writer to own. It must be gone before
        `commit`; its write errors are kept here. */
    std::unique_ptr<juce::OutputStream> createStream();

    /** The reason the first write failed, empty while none has. */
    juce::String writeError() const;

    /** Puts the finished bytes on disk and in the target's place. An error message, empty on
        success; on an error the target is unchanged. */
    juce::String commit();

    const juce::File& getTarget() const noexcept { return target; }

    /** Why a call on the file system failed, in words, from the error number it left. */
    static juce::String reasonFor (int errorNumber);

private:
    class Stream;

    juce::File target, temporary;
    int descriptor = -1;
    int firstWriteError = 0;
    bool committed = false;

    JUCE_DECLARE_NON_COPYABLE (SafeOutputFile)
};
} // namespace render
