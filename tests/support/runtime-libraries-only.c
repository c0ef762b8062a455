/* Preloaded into a test, this makes dlopen refuse a library's development name, as it fails on
   a user's machine with the runtime packages alone: a bare "libgtk-3.so" (any lib*.so without a
   version), or a path to such a file that links to the versioned one, which only a -dev
   package installs. Versioned names and plug-in modules (GIO's, GStreamer's) open as ever. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <libgen.h>
#include <limits.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

static int endsWithSo (const char* name)
{
    const size_t length = strlen (name);
    return strncmp (name, "lib", 3) == 0 && length > 6 && strcmp (name + length - 3, ".so") == 0;
}

static int isDevelopmentName (const char* file)
{
    if (file == NULL)
        return 0;

    const char* slash = strrchr (file, '/');

    if (slash == NULL)
        return endsWithSo (file);

    /* A path: a -dev package's link, "libx.so" to "libx.so.N" beside it. */
    char target[PATH_MAX];
    const ssize_t length = readlink (file, target, sizeof target - 1);

    if (! endsWithSo (slash + 1) || length <= 0)
        return 0;

    target[length] = '\0';
    const char* targetName = basename (target);
    return strncmp (targetName, slash + 1, strlen (slash + 1)) == 0 && targetName[strlen (slash + 1)] == '.';
}

void* dlopen (const char* file, int flags)
{
    static void* (*next) (const char*, int);

    if (next == NULL)
        next = (void* (*) (const char*, int)) dlsym (RTLD_NEXT, "dlopen");

    if (isDevelopmentName (file))
    {
        fprintf (stderr, "runtime-libraries-only: refused %s (a development name)\n", file);
        return NULL;
    }

    return next (file, flags);
}
