#include "WebViewChild.h"

#if defined(__linux__)
 #include <dlfcn.h>
 #include <poll.h>
 #include <signal.h>
 #include <sys/prctl.h>
 #include <unistd.h>

 #include <algorithm>
 #include <cstdlib>
 #include <fstream>
 #include <string>
 #include <vector>

namespace
{
/*  WebKit keeps its cache and data in folders named after the program, and in a plug-in host
    the program is JUCE's helper, written afresh under a random name for every editor: each
    opening left two new folders in the user's home. A fixed name gives one pair, reused. */
void nameTheProgramForWebKit()
{
    // GLib is not loaded yet: load it now, so WebKit later finds the same copy with the name set.
    if (auto* glib = dlopen ("libglib-2.0.so.0", RTLD_NOW | RTLD_GLOBAL))
        if (auto* setProgramName = reinterpret_cast<void (*) (const char*)> (dlsym (glib, "g_set_prgname")))
            setProgramName ("tovrel-webview");
}
} // namespace

/*  If the host dies without closing the editor, the child never notices: it spins on its
    closed command pipe, burning a core, and keeps WebKit's own processes alive. So it asks
    the kernel to end it together with the process that started it, and leaves at once if
    that process is already gone (its command pipe has hung up). */
bool WebViewChild::prepareIfThisIsTheChild()
{
    // Plain C++ only: this runs while static objects are still being built.
    std::ifstream commandLine ("/proc/self/cmdline", std::ios::binary);
    std::vector<std::string> arguments;
    for (std::string argument; std::getline (commandLine, argument, '\0');)
        arguments.push_back (argument);

    const auto flag = std::find (arguments.begin(), arguments.end(), "--juce-gtkwebkitfork-child");
    if (flag == arguments.end() || std::next (flag) == arguments.end())
        return false;

    prctl (PR_SET_PDEATHSIG, SIGKILL);

    pollfd commands { std::atoi (std::next (flag)->c_str()), POLLIN, 0 };
    if (poll (&commands, 1, 0) == 1 && (commands.revents & POLLHUP) != 0 && (commands.revents & POLLIN) == 0)
        _exit (0);

    nameTheProgramForWebKit();
    return true;
}
#else
bool WebViewChild::prepareIfThisIsTheChild()
{
    return false;
}
#endif
