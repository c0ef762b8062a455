include(GoogleTest)

# The engine's tests in one binary: every stage against its closed form or JUCE's own
# counterpart, the vector kernels, and the chain against its exact scalar form. The same
# binary runs on this machine, on an emulated processor without AVX2 and, cross-built, on
# ARM64. A new test file under tests/dsp, tests/chain or tests/parameters is picked up here.
file(GLOB tovrel_engine_test_sources CONFIGURE_DEPENDS
    "${PROJECT_SOURCE_DIR}/tests/dsp/*.cpp"
    "${PROJECT_SOURCE_DIR}/tests/chain/*.cpp"
    "${PROJECT_SOURCE_DIR}/tests/parameters/*.cpp")

add_executable(TovrelEngineTests
    ${tovrel_engine_test_sources}
    "${PROJECT_SOURCE_DIR}/tests/support/EngineTestMain.cpp")
target_include_directories(TovrelEngineTests PRIVATE "${PROJECT_SOURCE_DIR}/tests")
tovrel_link_engine(TovrelEngineTests)
target_link_libraries(TovrelEngineTests PRIVATE ${TOVREL_GTEST})
target_compile_definitions(TovrelEngineTests PRIVATE TOVREL_SOURCE_DIR="${PROJECT_SOURCE_DIR}")

if(CMAKE_CROSSCOMPILING)
    # Static, so the emulator needs no copy of the target's shared libraries. JUCE's zip code
    # (which Debian's tree links against the system's zlib) is never called here: leaving out
    # what nothing calls spares a zlib built for the target.
    target_link_options(TovrelEngineTests PRIVATE -static -Wl,--gc-sections)
else()
    gtest_discover_tests(TovrelEngineTests DISCOVERY_TIMEOUT 120)
endif()
