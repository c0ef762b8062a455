// The host's message loop when a callback takes others away with it, as deleting a plug-in
// instance does: the host's run loop for a VST3 goes, and with it the plug-in's descriptors.

#include "support/MessageThread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <unistd.h>

namespace
{
struct Pipe
{
    Pipe() { EXPECT_EQ (pipe (ends), 0); }
    ~Pipe()
    {
        close (ends[0]);
        close (ends[1]);
    }

    int readEnd() const { return ends[0]; }
    void makeReadable() const { EXPECT_EQ (write (ends[1], "x", 1), 1); }
    void drain() const
    {
        char byte;
        EXPECT_EQ (read (ends[0], &byte, 1), 1);
    }

    int ends[2] {};
};
} // namespace

TEST (HostMessageLoop, ACallbackUnregisteredByAnEarlierOneOfTheSameRoundIsNotCalled)
{
    // Opened second, the later pipe has the higher descriptor, so the loop calls its callback
    // after the earlier one's when both are ready at once.
    Pipe owner, owned;
    std::atomic<bool> ownedIsGone { false }, calledAfterItWent { false };

    test::onMessageThread ([&] {
        juce::LinuxEventLoop::registerFdCallback (owner.readEnd(), [&] (int) {
            owner.drain();
            juce::LinuxEventLoop::unregisterFdCallback (owned.readEnd());
            juce::LinuxEventLoop::unregisterFdCallback (owner.readEnd());
            ownedIsGone = true;
        });
        juce::LinuxEventLoop::registerFdCallback (owned.readEnd(), [&] (int) {
            if (ownedIsGone)
                calledAfterItWent = true;
            owned.drain();
        });

        owned.makeReadable();
        owner.makeReadable();
    });

    // The check runs from the message queue, whose descriptor comes first in a round: once it
    // sees the owner's callback done, that callback's round is over.
    ASSERT_TRUE (test::eventually ([&] { return ownedIsGone.load(); }));
    EXPECT_FALSE (calledAfterItWent) << "a callback ran after an earlier one of its round unregistered it";
}
