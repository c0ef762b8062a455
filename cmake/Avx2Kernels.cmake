# Builds the given sources with AVX2 enabled, on x86-64 only (the x86-64 half of a universal
# macOS build included). The code in them must only run where the processor has AVX2.
function(tovrel_build_for_avx2)
    if(APPLE AND "x86_64" IN_LIST CMAKE_OSX_ARCHITECTURES)
        set_source_files_properties(${ARGN} PROPERTIES COMPILE_OPTIONS "-Xarch_x86_64;-mavx2")
    elseif(CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64|amd64)$")
        set_source_files_properties(${ARGN} PROPERTIES COMPILE_OPTIONS "-mavx2")
    endif()
endfunction()
