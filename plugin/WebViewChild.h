#pragma once

/** Start-up code for the process that runs the editor's web view on Linux. There, JUCE starts
    a child process from the binary that holds the plug-in (a small helper loads the plug-in
    library into it) and runs WebKit inside; this code runs while that library is loaded,
    before WebKit starts. */
namespace WebViewChild
{
/** Run while static objects are built (the editor's file does it): in the web view's child
    process it does what that process needs and answers true; anywhere else it does nothing. */
bool prepareIfThisIsTheChild();
} // namespace WebViewChild
