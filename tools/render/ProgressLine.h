#pragma once

#include "Renderer.h"

#include <ostream>

/** A progress bar on one terminal line: how much is done, files done, the time left and the
    file being rendered. Off a terminal it draws nothing, and on one it waits a moment, so a
    quick render stays quiet. */
class ProgressLine
{
public:
    ProgressLine (std::ostream& output, bool countFiles);

    bool isOnTerminal() const noexcept { return onTerminal; }

    void show (const render::Progress& progress);

    /** Prints a line of its own, above the bar. */
    void print (const juce::String& message);

    /** Takes the bar off the screen. */
    void clear();

    /** "0:42", "1:02:03". */
    static juce::String durationText (double seconds);

private:
    std::ostream& out;
    const bool countFiles, onTerminal;
    const double startedAt;
    juce::String lastLine;
};
