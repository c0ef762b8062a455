# The engine: every signal stage (dsp/), the chain that runs them in order (chain/), the
# parameter table with its value texts (parameters/, the parts that need no host) and the
# factory presets' values (presets/FactoryPresets). It needs only
# JUCE's core, audio-basics and DSP modules, so the plug-in, the renderer, the tests, the builds
# for other processors and the browser build all use this one list. Its JUCE comes from the
# target TovrelJuce, which the including project defines.
file(GLOB tovrel_engine_sources CONFIGURE_DEPENDS
    "${PROJECT_SOURCE_DIR}/dsp/*.cpp"
    "${PROJECT_SOURCE_DIR}/chain/*.cpp")
list(APPEND tovrel_engine_sources
    "${PROJECT_SOURCE_DIR}/parameters/ParameterText.cpp"
    "${PROJECT_SOURCE_DIR}/presets/FactoryPresets.cpp")
# xsimd has no WebAssembly forms: there the kernels are written in its SIMD directly.
if(EMSCRIPTEN)
    list(FILTER tovrel_engine_sources EXCLUDE REGEX "/dsp/VectorMath(Baseline|Avx2)\\.cpp$")
else()
    list(FILTER tovrel_engine_sources EXCLUDE REGEX "/dsp/VectorMathWasm\\.cpp$")
endif()

# An object library: its objects go straight into whatever links it, so it never waits in
# the link line for JUCE code that a later archive holds.
add_library(TovrelEngine OBJECT ${tovrel_engine_sources})
target_include_directories(TovrelEngine PUBLIC "${PROJECT_SOURCE_DIR}")
target_link_libraries(TovrelEngine PRIVATE TovrelJuce)
# Hidden, as in the rest of the plug-in: a host that links its own copy of these (the hosting
# tests do) would otherwise lend the plug-in its globals, built and destroyed twice.
set_target_properties(TovrelEngine PROPERTIES
    POSITION_INDEPENDENT_CODE TRUE
    CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN TRUE)

# The chain is compared sample by sample with a reference model: keep a*b+c as two
# roundings, never a fused multiply-add.
target_compile_options(TovrelEngine PUBLIC -ffp-contract=off)

# The engines call sinf and tanhf tens of thousands of times per second; skip the PLT hop.
if(CMAKE_SYSTEM_NAME STREQUAL "Linux")
    target_compile_options(TovrelEngine PRIVATE -fno-plt)
endif()

# Vector maths from xsimd (Debian's libxsimd-dev, header only). The baseline kernels use what
# every processor of the target has (SSE2, NEON); one file is built again for AVX2, which the
# engine picks at run time where the processor has it. (Only its headers: Debian's package
# config also names xtl, which the headers don't need.)
if(NOT EMSCRIPTEN)
    find_path(TOVREL_XSIMD_INCLUDE_DIR xsimd/xsimd.hpp REQUIRED NO_CMAKE_FIND_ROOT_PATH)
    target_include_directories(TovrelEngine PRIVATE "${TOVREL_XSIMD_INCLUDE_DIR}")
    include(Avx2Kernels)
    tovrel_build_for_avx2("${PROJECT_SOURCE_DIR}/dsp/VectorMathAvx2.cpp")
endif()
