# Reuses earlier compilations of the (large) JUCE modules when ccache is installed.
find_program(TOVREL_CCACHE ccache)
if(TOVREL_CCACHE)
    set(CMAKE_C_COMPILER_LAUNCHER "${TOVREL_CCACHE}")
    set(CMAKE_CXX_COMPILER_LAUNCHER "${TOVREL_CCACHE}")
endif()
