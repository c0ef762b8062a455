# JUCE's core, audio-basics, audio-formats and DSP modules compiled once into a library of
# their own, for builds of the engine alone (another processor, WebAssembly), which need
# neither JUCE's build tools nor its GUI.
set(tovrel_juce_modules juce_core juce_audio_basics juce_audio_formats juce_dsp)
set(tovrel_juce_sources "${TOVREL_JUCE_DIR}/modules/juce_core/juce_core_CompilationTime.cpp")
set(tovrel_juce_definitions
    JUCE_GLOBAL_MODULE_SETTINGS_INCLUDED=1 JUCE_STANDALONE_APPLICATION=1
    JUCE_USE_CURL=0 JUCE_USE_FLAC=0 JUCE_USE_OGGVORBIS=0 JUCE_WEB_BROWSER=0
    $<IF:$<CONFIG:Debug>,DEBUG=1;_DEBUG=1,NDEBUG=1;_NDEBUG=1>)
foreach(module IN LISTS tovrel_juce_modules)
    list(APPEND tovrel_juce_sources "${TOVREL_JUCE_DIR}/modules/${module}/${module}.cpp")
    list(APPEND tovrel_juce_definitions JUCE_MODULE_AVAILABLE_${module}=1)
endforeach()

add_library(TovrelJuce STATIC ${tovrel_juce_sources})
target_include_directories(TovrelJuce PUBLIC "${TOVREL_JUCE_DIR}/modules")
target_compile_definitions(TovrelJuce PUBLIC ${tovrel_juce_definitions})
target_compile_options(TovrelJuce PRIVATE -w)
# Each function in a section of its own, so a link can leave out what nothing calls (such as
# JUCE's zip code, which would need a zlib built for the target).
target_compile_options(TovrelJuce PUBLIC -ffunction-sections -fdata-sections)
# As for the engine: JUCE's own filters and delay lines are what its tests compare with, so
# a*b+c stays two roundings there too (ARM64 compilers fuse them by default).
target_compile_options(TovrelJuce PRIVATE -ffp-contract=off)
# Emscripten has no zlib of its own, and Debian's tree always takes the system's. JUCE's zip
# code, which the engine never calls, compiles against the build machine's header and is left
# out of the link.
if(EMSCRIPTEN)
    find_path(TOVREL_ZLIB_INCLUDE_DIR zlib.h PATHS /usr/include REQUIRED NO_CMAKE_FIND_ROOT_PATH)
    target_compile_definitions(TovrelJuce PRIVATE "JUCE_ZLIB_INCLUDE_PATH=\"${TOVREL_ZLIB_INCLUDE_DIR}/zlib.h\"")
endif()
find_package(Threads REQUIRED)
target_link_libraries(TovrelJuce PUBLIC Threads::Threads ${CMAKE_DL_LIBS})
