# Finds the JUCE 8 source tree and adds it to the build.
# By default this is the pinned tree that scripts/setup.sh unpacks into the user's cache;
# pass -DTOVREL_JUCE_DIR=/path/to/JUCE to build against another JUCE 8 checkout.

set(TOVREL_JUCE_VERSION "8.0.6+ds-2")

if(DEFINED ENV{TOVREL_CACHE})
    set(_tovrel_cache "$ENV{TOVREL_CACHE}")
elseif(DEFINED ENV{XDG_CACHE_HOME})
    set(_tovrel_cache "$ENV{XDG_CACHE_HOME}/tovrel")
else()
    set(_tovrel_cache "$ENV{HOME}/.cache/tovrel")
endif()

set(TOVREL_JUCE_DIR "${_tovrel_cache}/juce-${TOVREL_JUCE_VERSION}" CACHE PATH
    "JUCE 8 source tree to build against")

if(NOT EXISTS "${TOVREL_JUCE_DIR}/CMakeLists.txt")
    message(FATAL_ERROR
        "No JUCE tree at '${TOVREL_JUCE_DIR}'. Run scripts/setup.sh to fetch the pinned one, "
        "or configure with -DTOVREL_JUCE_DIR=/path/to/JUCE-8.")
endif()

add_subdirectory("${TOVREL_JUCE_DIR}" "${CMAKE_BINARY_DIR}/JUCE" EXCLUDE_FROM_ALL)
