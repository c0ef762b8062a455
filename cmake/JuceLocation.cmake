# Finds the JUCE 8 source tree: by default the pinned tree that scripts/setup.sh unpacks into
# the user's cache, with the fixes in patches/juce applied. -DTOVREL_JUCE_DIR=/path/to/JUCE
# names another JUCE 8 tree; one without those fixes is refused unless
# -DTOVREL_JUCE_UNPATCHED=ON says that is meant.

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
option(TOVREL_JUCE_UNPATCHED "Build against a JUCE tree without the fixes in patches/juce" OFF)

if(NOT EXISTS "${TOVREL_JUCE_DIR}/modules/juce_core/juce_core.h")
    message(FATAL_ERROR
        "No JUCE tree at '${TOVREL_JUCE_DIR}'. Run scripts/setup.sh to fetch the pinned one, "
        "or configure with -DTOVREL_JUCE_DIR=/path/to/JUCE-8.")
endif()

# Set-up stamps the tree with a checksum line for the series file and each patch it applied
# (what `sha256sum series <patches>` prints, in series order); the same lines made here must
# match it.
set(_tovrel_patches "${PROJECT_SOURCE_DIR}/patches/juce")
file(STRINGS "${_tovrel_patches}/series" _tovrel_series REGEX ".")
set(_tovrel_expected "")
foreach(name IN ITEMS series LISTS _tovrel_series)
    file(SHA256 "${_tovrel_patches}/${name}" _tovrel_sum)
    string(APPEND _tovrel_expected "${_tovrel_sum}  ${name}\n")
endforeach()
set(_tovrel_stamp "${TOVREL_JUCE_DIR}/.tovrel-patches")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${_tovrel_patches}/series")

set(_tovrel_found "")
if(EXISTS "${_tovrel_stamp}")
    file(READ "${_tovrel_stamp}" _tovrel_found)
endif()

if(NOT _tovrel_found STREQUAL _tovrel_expected)
    string(CONCAT _tovrel_why "The JUCE tree at '${TOVREL_JUCE_DIR}' does not carry the fixes in patches/juce "
        "(its stamp ${_tovrel_stamp} is missing or names another set). Run scripts/setup.sh for the "
        "pinned tree, or apply the patches of patches/juce/series to this one")
    if(TOVREL_JUCE_UNPATCHED)
        message(WARNING "${_tovrel_why}. Building without them, as TOVREL_JUCE_UNPATCHED asks.")
    else()
        message(FATAL_ERROR "${_tovrel_why}, or configure with -DTOVREL_JUCE_UNPATCHED=ON to build without them.")
    endif()
endif()
