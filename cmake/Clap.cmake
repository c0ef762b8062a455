# The CLAP plug-in: the same processor in a wrapper of the project's own (clap/), on the CLAP
# headers Debian's dpf-source package carries, as neither JUCE 8 nor Debian packages a wrapper.
# Built and named as JUCE builds the other formats: Tovrel_artefacts/<config>/CLAP/Tovrel.clap.
find_path(TOVREL_CLAP_INCLUDE_DIR clap/entry.h PATHS /usr/share/dpf/distrho/src NO_DEFAULT_PATH REQUIRED)

add_library(Tovrel_CLAP MODULE
    clap/ClapEntry.cpp
    clap/ClapGui.cpp
    clap/ClapMessageThread.cpp
    clap/ClapParameters.cpp
    clap/ClapPlayHead.cpp
    clap/ClapPlugin.cpp)
target_include_directories(Tovrel_CLAP PRIVATE
    $<TARGET_PROPERTY:Tovrel,INCLUDE_DIRECTORIES>
    "${TOVREL_CLAP_INCLUDE_DIR}")
target_link_libraries(Tovrel_CLAP PRIVATE Tovrel)
target_link_options(Tovrel_CLAP PRIVATE "-Wl,--no-undefined")
set_target_properties(Tovrel_CLAP PROPERTIES
    OUTPUT_NAME Tovrel
    PREFIX ""
    SUFFIX ".clap"
    LIBRARY_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/Tovrel_artefacts/$<CONFIG>/CLAP"
    POSITION_INDEPENDENT_CODE TRUE
    VISIBILITY_INLINES_HIDDEN TRUE
    C_VISIBILITY_PRESET hidden
    CXX_VISIBILITY_PRESET hidden)
