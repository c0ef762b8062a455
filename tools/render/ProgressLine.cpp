/*
 * Draws a progress bar that stays on one terminal line, by going back to the line's start, erasing
 * it and writing it anew. The methods share lastLine, the bar now on the screen: show() writes
 * only when the text changes, print() wipes the bar, writes its message and puts the bar back, and
 * clear() wipes and forgets it. Whether there is a terminal, and how wide it is, is asked of
 * standard error, whatever stream the caller passes.
 */
#include "ProgressLine.h"

#include <sys/ioctl.h>
#include <unistd.h>

namespace
{
constexpr double quietSeconds = 0.5; // a render shorter than this shows no bar

int terminalColumns()
{
    winsize size {};
    return ::ioctl (STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0 ? (int) size.ws_col : 80;
}

bool isTerminal()
{
    return ::isatty (STDERR_FILENO) != 0 && juce::SystemStats::getEnvironmentVariable ("TERM", {}) != "dumb";
}
} // namespace

ProgressLine::ProgressLine (std::ostream& output, bool countsFiles)
    : out (output), countFiles (countsFiles), onTerminal (isTerminal()), startedAt (juce::Time::getMillisecondCounterHiRes())
{
}

juce::String ProgressLine::durationText (double seconds)
{
    // Rounds up, so time left reads "0:00" only at zero: 0.2 gives "0:01", and 3661.5 becomes
    // 3662, "1:01:02".
    const auto whole = (juce::int64) std::ceil (std::max (seconds, 0.0));
    const auto minutes = juce::String ((whole / 60) % 60);
    const auto secondsText = juce::String (whole % 60).paddedLeft ('0', 2);

    return whole >= 3600 ? juce::String (whole / 3600) + ":" + minutes.paddedLeft ('0', 2) + ":" + secondsText
                         : minutes + ":" + secondsText;
}

void ProgressLine::show (const render::Progress& progress)
{
    if (! onTerminal || (juce::Time::getMillisecondCounterHiRes() - startedAt) / 1000.0 < quietSeconds)
        return;

    constexpr int barWidth = 24;
    // At 0.5 this gives 12 of 24 marks. The fraction must lie within 0 to 1, which run() sees to.
    const int filled = (int) (progress.fraction * barWidth);
    juce::String line = "[" + juce::String::repeatedString ("#", filled) + juce::String::repeatedString ("-", barWidth - filled) + "]  ";

    if (countFiles)
        line << progress.filesDone << "/" << progress.files << " files  ";
    else
        line << (juce::String ((int) (progress.fraction * 100.0)) + "%").paddedLeft (' ', 4) << "  ";

    // The blanks are as wide as "0:42 left  ", so the file name keeps its place.
    line << (progress.secondsLeft ? durationText (*progress.secondsLeft) + " left  " : juce::String ("           "));
    line << progress.currentFile;

    // Never wider than the terminal, or every redraw would scroll.
    line = line.substring (0, terminalColumns() - 1).trimEnd();

    if (line != lastLine)
    {
        out << "\r\x1b[K" << line << std::flush;
        lastLine = line;
    }
}

void ProgressLine::print (const juce::String& message)
{
    if (lastLine.isNotEmpty())
        out << "\r\x1b[K";

    out << message << std::endl;

    if (lastLine.isNotEmpty())
        out << lastLine << std::flush;
}

void ProgressLine::clear()
{
    if (lastLine.isNotEmpty())
        out << "\r\x1b[K" << std::flush;

    lastLine.clear();
}
