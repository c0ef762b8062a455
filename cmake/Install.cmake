# Where an install puts each part of Tovrel, relative to the install prefix: /usr for the
# Debian package (scripts/package.sh), ~/.local for a user's own install (scripts/build.sh,
# which then moves the two plug-in bundles to ~/.vst3 and ~/.lv2, where hosts look in a home
# folder). `cmake --install` without a component installs all three:
#   plugins   the VST3 and LV2 bundles and the CLAP file
#   programs  the Standalone as tovrel and the renderer, their man pages, desktop entry, icons
#   doc       the copyright file and the changelog, where Debian keeps them
# The layout is a Linux one; other systems have plug-in folders of their own.
if(NOT CMAKE_SYSTEM_NAME STREQUAL "Linux")
    return()
endif()

include(GNUInstallDirs)

# In a function of its own, so its working names stay out of the including file.
function(tovrel_install_rules)
    set(artefacts "${CMAKE_BINARY_DIR}/Tovrel_artefacts/$<CONFIG>")
    set(generated "${CMAKE_BINARY_DIR}/install-files")

    # Plug-in folders are the same on every distribution: lib/vst3 and lib/lv2, never the
    # multiarch library folder. Bundle files install as plain data (0644): hosts load the
    # libraries inside without their being executable.
    install(DIRECTORY "${artefacts}/VST3/Tovrel.vst3" DESTINATION lib/vst3 COMPONENT plugins)
    install(DIRECTORY "${artefacts}/LV2/Tovrel.lv2" DESTINATION lib/lv2 COMPONENT plugins)
    install(FILES "$<TARGET_FILE:Tovrel_CLAP>" DESTINATION lib/clap COMPONENT plugins)

    install(PROGRAMS "$<TARGET_FILE:Tovrel_Standalone>" RENAME tovrel
        DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT programs)
    install(TARGETS tovrel-render RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT programs)

    # Man pages: the Standalone's from its page in packaging/, the renderer's from the README's
    # section on it, so the two never disagree.
    find_program(TOVREL_GO_MD2MAN go-md2man REQUIRED)
    find_program(TOVREL_GZIP gzip REQUIRED)

    file(READ "${PROJECT_SOURCE_DIR}/README.md" readme)
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${PROJECT_SOURCE_DIR}/README.md")
    set(heading "### The offline renderer\n")
    string(FIND "${readme}" "${heading}" start)
    if(start EQUAL -1)
        message(FATAL_ERROR "README.md has no section '### The offline renderer' for the renderer's man page")
    endif()
    string(LENGTH "${heading}" heading_length)
    math(EXPR start "${start} + ${heading_length}")
    string(SUBSTRING "${readme}" ${start} -1 renderer_section)
    string(FIND "${renderer_section}" "\n##" end)
    if(NOT end EQUAL -1)
        string(SUBSTRING "${renderer_section}" 0 ${end} renderer_section)
    endif()
    string(CONCAT renderer_page
        "% TOVREL-RENDER 1 \"\" \"Tovrel ${PROJECT_VERSION}\" \"User Commands\"\n\n"
        "# NAME\n\ntovrel-render - run audio files through Tovrel offline\n\n"
        "# DESCRIPTION\n${renderer_section}\n"
        "# SEE ALSO\n\n**tovrel**(1), **tovrel-render --help**\n")
    file(CONFIGURE OUTPUT "${generated}/tovrel-render.md" CONTENT "${renderer_page}" @ONLY)
    configure_file("${PROJECT_SOURCE_DIR}/packaging/tovrel.md" "${generated}/tovrel.md" @ONLY)

    set(man_pages)
    foreach(program IN ITEMS tovrel tovrel-render)
        add_custom_command(OUTPUT "${generated}/${program}.1.gz"
            COMMAND "${TOVREL_GO_MD2MAN}" -in "${generated}/${program}.md" -out "${generated}/${program}.1"
            COMMAND "${TOVREL_GZIP}" -9nf "${generated}/${program}.1"
            DEPENDS "${generated}/${program}.md"
            VERBATIM)
        list(APPEND man_pages "${generated}/${program}.1.gz")
    endforeach()
    install(FILES ${man_pages} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT programs)

    install(FILES "${PROJECT_SOURCE_DIR}/packaging/tovrel.desktop"
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications COMPONENT programs)

    # The application icon, drawn from the editor page's own art.
    set(icons)
    foreach(size IN ITEMS 48 256)
        set(icon "${generated}/icons/${size}/tovrel.png")
        add_custom_command(OUTPUT "${icon}"
            COMMAND "${CMAKE_COMMAND}" -E make_directory "${generated}/icons/${size}"
            COMMAND "${PROJECT_SOURCE_DIR}/art/make-icon.sh" "${icon}" ${size}
            DEPENDS "${PROJECT_SOURCE_DIR}/art/make-icon.sh"
                    "${PROJECT_SOURCE_DIR}/web/assets/paper1.jpg" "${PROJECT_SOURCE_DIR}/web/assets/slug.png"
            VERBATIM)
        list(APPEND icons "${icon}")
        install(FILES "${icon}" DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
            COMPONENT programs)
    endforeach()

    # Debian keeps a package's copyright and changelog in /usr/share/doc/<package>; a package
    # whose version has no Debian revision (as this one's) names its changelog changelog.gz.
    add_custom_command(OUTPUT "${generated}/changelog.gz"
        COMMAND "${CMAKE_COMMAND}" -E copy "${PROJECT_SOURCE_DIR}/packaging/changelog" "${generated}/changelog"
        COMMAND "${TOVREL_GZIP}" -9nf "${generated}/changelog"
        DEPENDS "${PROJECT_SOURCE_DIR}/packaging/changelog"
        VERBATIM)
    install(FILES "${PROJECT_SOURCE_DIR}/packaging/copyright" "${generated}/changelog.gz"
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/tovrel COMPONENT doc)

    # Built with everything else, so `cmake --build` then `cmake --install` finds them.
    add_custom_target(TovrelInstallFiles ALL DEPENDS ${man_pages} ${icons} "${generated}/changelog.gz")
endfunction()

tovrel_install_rules()
