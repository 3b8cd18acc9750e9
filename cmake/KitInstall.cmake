# What `cmake --install` puts into the prefix, and the .deb that CPack makes of it.
#
#   kit_install_program(TARGET)                   the program in bin/, its .desktop file and its icons
#   kit_install_cli(TARGET DESCRIPTION "text")    the command in bin/ and its man page, made from its --help
#
# Each call also notes the files it installs (relative to the prefix) in the install manifest, which the
# install test reads to check that exactly those files land and that they work.

include(GNUInstallDirs)

set(KIT_PACKAGING_DIR ${PROJECT_SOURCE_DIR}/packaging)
set(KIT_ICON_SIZES 48 64 128 256)
set(KIT_INSTALL_MANIFEST ${PROJECT_BINARY_DIR}/install-manifest.txt)
set_property(GLOBAL PROPERTY KIT_INSTALL_MANIFEST_LINES "")

find_program(KIT_HELP2MAN help2man)
if(NOT KIT_HELP2MAN)
    message(FATAL_ERROR "help2man is needed for the commands' man pages (Debian package help2man; ./kit installs it)")
endif()

# kit_install_note(KIND PATH): one manifest line; KIND is file, program, desktop or cli.
function(kit_install_note kind path)
    set_property(GLOBAL APPEND PROPERTY KIT_INSTALL_MANIFEST_LINES "${kind} ${path}")
endfunction()

function(kit_install_program target)
    install(TARGETS ${target} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
    kit_install_note(program ${CMAKE_INSTALL_BINDIR}/${target})

    set(desktop ${KIT_PACKAGING_DIR}/desktop/${target}.desktop)
    if(NOT EXISTS ${desktop})
        message(FATAL_ERROR "kit_install_program(${target}): ${desktop} is missing")
    endif()
    install(FILES ${desktop} DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
    kit_install_note(desktop ${CMAKE_INSTALL_DATADIR}/applications/${target}.desktop)

    set(icons ${CMAKE_INSTALL_DATADIR}/icons/hicolor)
    install(FILES ${KIT_PACKAGING_DIR}/icons/${target}.svg DESTINATION ${icons}/scalable/apps)
    kit_install_note(file ${icons}/scalable/apps/${target}.svg)
    foreach(size IN LISTS KIT_ICON_SIZES)
        set(png ${KIT_PACKAGING_DIR}/icons/${size}x${size}/${target}.png)
        if(NOT EXISTS ${png})
            message(FATAL_ERROR "kit_install_program(${target}): ${png} is missing (packaging/icons/render.sh)")
        endif()
        install(FILES ${png} DESTINATION ${icons}/${size}x${size}/apps)
        kit_install_note(file ${icons}/${size}x${size}/apps/${target}.png)
    endforeach()
endfunction()

function(kit_install_cli target)
    cmake_parse_arguments(C "" "DESCRIPTION" "" ${ARGN})
    if(NOT C_DESCRIPTION)
        message(FATAL_ERROR "kit_install_cli(${target}): DESCRIPTION is needed for the man page")
    endif()
    install(TARGETS ${target} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
    kit_install_note(cli ${CMAKE_INSTALL_BINDIR}/${target})

    # The man page is the command's own --help and --version, made when the command is built, so they cannot
    # differ.
    set(page ${PROJECT_BINARY_DIR}/man/${target}.1)
    add_custom_command(
        OUTPUT ${page}.gz
        COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/man
        COMMAND ${KIT_HELP2MAN} --no-info --section=1
                "--name=${C_DESCRIPTION}" "--source=Rome: Total War modding kit" --output=${page}
                $<TARGET_FILE:${target}>
        COMMAND gzip -9 -n -f ${page}
        DEPENDS ${target}
        COMMENT "Writing the man page of ${target}"
        VERBATIM)
    add_custom_target(${target}_man ALL DEPENDS ${page}.gz)
    install(FILES ${page}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
    kit_install_note(file ${CMAKE_INSTALL_MANDIR}/man1/${target}.1.gz)
endfunction()

# kit_install_finish(): writes the manifest and registers the install test. Called once, after every program
# and command has been added.
function(kit_install_finish)
    # The Debian copyright file: the kit's licence and the libraries the programs link.
    set(doc ${CMAKE_INSTALL_DATADIR}/doc/${PROJECT_NAME})
    install(FILES ${KIT_PACKAGING_DIR}/debian/copyright DESTINATION ${doc})
    kit_install_note(file ${doc}/copyright)

    get_property(lines GLOBAL PROPERTY KIT_INSTALL_MANIFEST_LINES)
    list(JOIN lines "\n" text)
    file(WRITE ${KIT_INSTALL_MANIFEST} "${text}\n")

    if(BUILD_TESTING)
        find_program(KIT_DESKTOP_FILE_VALIDATE desktop-file-validate)
        add_test(NAME kit_install.IntoAnEmptyPrefix
                 COMMAND bash ${PROJECT_SOURCE_DIR}/cmake/install_test.sh ${PROJECT_BINARY_DIR}
                         ${KIT_INSTALL_MANIFEST} "${KIT_DESKTOP_FILE_VALIDATE}")
        set_tests_properties(kit_install.IntoAnEmptyPrefix PROPERTIES
            ENVIRONMENT "LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/cmake/lsan.supp;UBSAN_OPTIONS=print_stacktrace=1")
    endif()
endfunction()
