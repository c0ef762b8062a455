# The page's serif, served as web fonts so that the page looks the same on every machine,
# whatever fonts it has: Liberation Serif (SIL Open Font License 1.1, from Debian's
# fonts-liberation2), metrically the serif the page is laid out with. Only its regular and
# bold faces (the page sets no italics), cut down to the Latin characters the page and
# European preset names use and packed as WOFF2 by fonttools' pyftsubset (Debian's
# fonttools, which needs python3-brotli for WOFF2). Other characters, as in a preset named
# in another script, fall back to the system's fonts. styles/fonts.css declares the faces
# with the same character ranges.
#
# A cut-down font is a modified version under the licence, which may not go by the
# reserved name "Liberation": the cut keeps the copyright, trade mark and licence records
# and drops the naming ones, and the page calls the faces "Tovrel Serif".
#
# Included by the build, this adds the rules that make the fonts in TOVREL_WEB_FONT_DIR
# (the build folder's web/ unless set) and lists their URL paths, relative to that folder,
# in TOVREL_WEB_FONT_FILES. Run as a script,
#     cmake -DTOVREL_WEB_FONT_DIR=<folder> -P cmake/WebFonts.cmake
# it makes them in that folder at once (the page tests do so when the build has not).

set(TOVREL_WEB_FONT_FILES
    fonts/serif-regular.woff2
    fonts/serif-bold.woff2)
set(tovrel_web_font_sources
    LiberationSerif-Regular.ttf
    LiberationSerif-Bold.ttf)

if(NOT DEFINED TOVREL_LIBERATION_FONT_DIR)
    set(TOVREL_LIBERATION_FONT_DIR /usr/share/fonts/truetype/liberation2)
endif()

# Basic Latin, Latin-1, Latin Extended-A and -B, combining accents, Latin Extended
# Additional, general punctuation (the bar's ‹ › among it), the euro and trade mark signs,
# the arrows (the compare bar's →) and the minus sign.
set(tovrel_web_font_subset_options
    "--unicodes=U+0020-007E,U+00A0-024F,U+0300-036F,U+1E00-1EFF,U+2000-206F,U+20AC,U+2122,U+2190-2193,U+2212"
    --flavor=woff2
    --name-IDs=0,7,13,14
    --drop-tables+=FFTM)

find_program(TOVREL_PYFTSUBSET pyftsubset)
if(NOT TOVREL_PYFTSUBSET)
    message(FATAL_ERROR "pyftsubset is missing: install Debian's fonttools and python3-brotli (scripts/setup.sh does)")
endif()

if(NOT DEFINED TOVREL_WEB_FONT_DIR)
    set(TOVREL_WEB_FONT_DIR "${CMAKE_BINARY_DIR}/web")
endif()

foreach(font source IN ZIP_LISTS TOVREL_WEB_FONT_FILES tovrel_web_font_sources)
    set(source "${TOVREL_LIBERATION_FONT_DIR}/${source}")
    if(NOT EXISTS "${source}")
        message(FATAL_ERROR "${source} is missing: install Debian's fonts-liberation2 (scripts/setup.sh does)")
    endif()
    set(output "${TOVREL_WEB_FONT_DIR}/${font}")
    get_filename_component(output_dir "${output}" DIRECTORY)

    if(CMAKE_SCRIPT_MODE_FILE)
        file(MAKE_DIRECTORY "${output_dir}")
        execute_process(
            COMMAND "${TOVREL_PYFTSUBSET}" "${source}" ${tovrel_web_font_subset_options} "--output-file=${output}"
            RESULT_VARIABLE result
            ERROR_VARIABLE errors)
        if(NOT result EQUAL 0)
            message(FATAL_ERROR "pyftsubset could not make ${output}:\n${errors}")
        endif()
    else()
        add_custom_command(
            OUTPUT "${output}"
            COMMAND "${CMAKE_COMMAND}" -E make_directory "${output_dir}"
            COMMAND "${TOVREL_PYFTSUBSET}" "${source}" ${tovrel_web_font_subset_options} "--output-file=${output}"
            DEPENDS "${source}" "${CMAKE_CURRENT_LIST_FILE}"
            COMMENT "Making the page's web font ${font}"
            VERBATIM)
    endif()
endforeach()
