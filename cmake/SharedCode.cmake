# Lets a test, tool or benchmark target use the plug-in's shared code, compiled exactly as
# the plug-in formats see it (same JUCE configuration, same module headers).
function(tovrel_use_shared_code target)
    target_include_directories(${target} PRIVATE $<TARGET_PROPERTY:Tovrel,INCLUDE_DIRECTORIES>)
    target_compile_definitions(${target} PRIVATE $<TARGET_PROPERTY:Tovrel,COMPILE_DEFINITIONS>)
    target_link_libraries(${target} PRIVATE Tovrel)
endfunction()
