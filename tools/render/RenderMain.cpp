#include "ProgressLine.h"
#include "Renderer.h"
#include "parameters/ParameterText.h"

#include <csignal>
#include <iostream>
#include <unistd.h>

namespace
{
std::atomic<bool> stopRequested { false };
volatile std::sig_atomic_t stopSignal = 0;
static_assert (std::atomic<bool>::is_always_lock_free, "the signal handler may only touch a lock-free atomic");

extern "C" void requestStop (int signalNumber)
{
    stopSignal = signalNumber;
    stopRequested.store (true);
}

/** Ctrl-C, kill and a closed terminal stop the render between two blocks, so the output
    being written can be removed. */
void catchStopSignals()
{
    struct sigaction action {};
    action.sa_handler = requestStop;
    sigemptyset (&action.sa_mask);
    action.sa_flags = SA_RESTART;

    for (const int signalNumber : { SIGINT, SIGTERM, SIGHUP })
    {
        // A signal the shell has us ignore (Ctrl-C for a background job) stays ignored.
        struct sigaction previous {};
        if (sigaction (signalNumber, nullptr, &previous) == 0 && previous.sa_handler == SIG_IGN)
            continue;

        sigaction (signalNumber, &action, nullptr);
    }
}

/** Ends the process by the signal that stopped it, as the shell expects of an interrupted
    program (a loop over files stops too). */
[[noreturn]] void endBy (int signalNumber)
{
    std::signal (signalNumber, SIG_DFL);
    std::raise (signalNumber);
    std::_Exit (128 + signalNumber);
}

/** The preset manager writes a line to standard error for every preset it fails to load; the renderer
    says in its own words what went wrong, so while it runs those lines are left out. */
class QuietPresetManagerLog
{
public:
    QuietPresetManagerLog() : previous (std::cerr.rdbuf (&discarded)) {}
    ~QuietPresetManagerLog() { std::cerr.rdbuf (previous); }

    /** Standard error for the renderer's own messages. */
    std::streambuf* standardError() const noexcept { return previous; }

private:
    struct Discarded : public std::streambuf
    {
        int overflow (int c) override { return traits_type::not_eof (c); }
    };

    Discarded discarded;
    std::streambuf* previous;
};
} // namespace

int main (int argc, char* argv[])
{
    juce::StringArray arguments;
    for (int i = 1; i < argc; ++i)
        arguments.add (juce::String::fromUTF8 (argv[i]));

    const QuietPresetManagerLog quietStoreLog;
    std::ostream messages (quietStoreLog.standardError());

    const auto fail = [&messages] (const juce::String& message) {
        messages << "tovrel-render: error: " << message << std::endl;
        return 1;
    };

    if (arguments.contains ("--help") || arguments.contains ("-h"))
    {
        std::cout << render::usage();
        return 0;
    }

    if (arguments.contains ("--version"))
    {
        std::cout << "tovrel-render " JucePlugin_VersionString "\n";
        return 0;
    }

    if (arguments.contains ("--list-parameters"))
    {
        std::cout << (arguments.contains ("--json") ? ParameterText::describeAllAsJson() : ParameterText::describeAllAsTable());
        return 0;
    }

    juce::ScopedJuceInitialiser_GUI juce;

    if (arguments.contains ("--list-presets"))
    {
        std::cout << render::listPresets (arguments.contains ("--json"));
        return 0;
    }

    juce::String error;
    const auto options = render::parseArguments (arguments, error);
    if (! options)
        return fail (error + " (tovrel-render --help lists the options)");

    catchStopSignals();

    ProgressLine progressLine (messages, options->isBatch());
    render::Listener listener;
    listener.progress = [&] (const render::Progress& progress) { progressLine.show (progress); };
    listener.note = [&] (const juce::String& message) { progressLine.print ("tovrel-render: " + message); };

    const auto started = juce::Time::getMillisecondCounterHiRes();
    const auto outcome = render::run (*options, listener, &stopRequested);
    progressLine.clear();

    if (outcome.error.isNotEmpty())
        return fail (outcome.error);

    const int numFiles = (int) outcome.files.size();
    const int numFailed = outcome.numFailed();

    if (! options->isBatch())
    {
        if (outcome.interrupted)
        {
            messages << "tovrel-render: interrupted: '" << options->output.getFullPathName() << "' was not written"
                     << (options->output.existsAsFile() ? " (the file already there is as it was)" : "") << std::endl;
            endBy (stopSignal);
        }

        return numFailed > 0 ? fail (outcome.files[0].error) : 0;
    }

    if (numFailed > 0)
    {
        messages << "tovrel-render: error: " << numFailed << " of " << numFiles << " files failed:" << std::endl;
        for (const auto& file : outcome.files)
            if (file.error.isNotEmpty())
                messages << "  " << file.error << std::endl;
    }

    if (outcome.interrupted)
    {
        messages << "tovrel-render: interrupted after " << outcome.numWritten() << " of " << numFiles
                 << " files; the files written are whole" << std::endl;
        endBy (stopSignal);
    }

    if (progressLine.isOnTerminal())
        messages << "tovrel-render: " << outcome.numWritten() << " of " << numFiles << " files written to '"
                 << options->outputFolder.getFullPathName() << "' in "
                 << ProgressLine::durationText ((juce::Time::getMillisecondCounterHiRes() - started) / 1000.0) << std::endl;

    return numFailed > 0 ? 1 : 0;
}
