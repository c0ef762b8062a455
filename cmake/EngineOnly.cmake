# The engine alone, for builds that cannot or need not make the plug-in: its tests on another
# processor (cross-compiled, run under an emulator) and the browser's WebAssembly build.
include(JuceLocation)
include(EngineJuce)
include(Engine)

# What links the engine gets it with this JUCE.
function(tovrel_link_engine target)
    target_link_libraries(${target} PRIVATE TovrelEngine TovrelJuce)
endfunction()

if(EMSCRIPTEN)
    add_subdirectory(browser)
elseif(TOVREL_BUILD_TESTS)
    # Debian's googletest sources, built with this toolchain.
    set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
    add_subdirectory(/usr/src/googletest "${CMAKE_BINARY_DIR}/googletest" EXCLUDE_FROM_ALL)
    set(TOVREL_GTEST gtest)
    enable_testing()
    include(EngineTests)
    # JUCE's zip code (which Debian's tree links against the system's zlib) is never called by
    # these tests: leaving out what nothing calls spares linking a zlib.
    target_link_options(TovrelEngineTests PRIVATE -Wl,--gc-sections)
endif()
