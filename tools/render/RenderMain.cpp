#include "Renderer.h"
#include "plugin/ParameterText.h"

#include <iostream>
#include <unistd.h>

namespace
{
/** A one-line bar on the terminal, redrawn when the percentage changes. */
class ProgressBar
{
public:
    void show (double fraction)
    {
        const int percent = (int) (fraction * 100.0);
        if (percent == lastPercent)
            return;

        lastPercent = percent;
        constexpr int width = 40;
        const int filled = percent * width / 100;
        std::cerr << "\r[" << std::string ((size_t) filled, '#') << std::string ((size_t) (width - filled), ' ') << "] "
                  << percent << "%" << (percent == 100 ? "\n" : "") << std::flush;
    }

private:
    int lastPercent = -1;
};

int fail (const juce::String& message)
{
    std::cerr << "tovrel-render: error: " << message << std::endl;
    return 1;
}
} // namespace

int main (int argc, char* argv[])
{
    juce::StringArray arguments;
    for (int i = 1; i < argc; ++i)
        arguments.add (juce::String::fromUTF8 (argv[i]));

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

    juce::String error;
    const auto options = render::parseArguments (arguments, error);
    if (! options)
        return fail (error + " (tovrel-render --help lists the options)");

    // Draw a bar only for a person watching a terminal, and only for files that take a while.
    ProgressBar bar;
    const bool showProgress = isatty (STDERR_FILENO) && options->input.getSize() > 8 * 1024 * 1024;
    const auto result = render::run (*options, [&] (double fraction) {
        if (showProgress)
            bar.show (fraction);
    });

    if (result.isNotEmpty())
        return fail (result);

    return 0;
}
