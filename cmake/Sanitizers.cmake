# TOVREL_SANITIZE=address,undefined (or thread) instruments every target, JUCE included,
# so a report points at the real fault rather than at an uninstrumented caller.
set(TOVREL_SANITIZE "" CACHE STRING "Comma-separated sanitizers to build with (address,undefined or thread)")

option(TOVREL_FUZZ "Build the fuzz targets with libFuzzer (clang only)" OFF)

if(TOVREL_FUZZ)
    add_compile_options(-fsanitize=fuzzer-no-link)
endif()

if(TOVREL_SANITIZE)
    add_compile_options(-fsanitize=${TOVREL_SANITIZE} -fno-omit-frame-pointer -g)
    add_link_options(-fsanitize=${TOVREL_SANITIZE})
endif()
