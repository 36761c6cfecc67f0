# Install rules: the four programs into bin, and what a desktop and man(1) need. The version is
# the one of project(VERSION ...); the package (cmake/Package.cmake) takes it from there too.
#
#   bin/                           varnex, varnex-cli (when built), varnex-bench, varnex-bench-run
#   share/applications/            varnex.desktop, varnex-bench.desktop
#   share/icons/hicolor/           varnex.svg (scalable), varnex.png (48x48 and 128x128)
#   share/metainfo/                <id>.metainfo.xml
#   share/man/man1/                varnex.1, varnex-cli.1, varnex-bench.1, varnex-bench-run.1
#   share/doc/varnex/              copyright, changelog
#
# The rules run at the end of the top-level CMakeLists.txt (deferred), so that every program's
# target exists by then, wherever its folder is added.

include(GNUInstallDirs)

# The day of the release of PROJECT_VERSION: the date of the metainfo's release, the changelog
# and the manual pages (help2man takes it as SOURCE_DATE_EPOCH).
set(VARNEX_RELEASE_DATE "2026-12-12")
foreach(_form "RFC2822;+%a, %d %b %Y %H:%M:%S +0000" "EPOCH;+%s")
    list(GET _form 0 _name)
    list(GET _form 1 _format)
    execute_process(COMMAND ${CMAKE_COMMAND} -E env LC_ALL=C date -u -d "${VARNEX_RELEASE_DATE} 12:00" "${_format}"
        OUTPUT_VARIABLE VARNEX_RELEASE_DATE_${_name} OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
endforeach()

# The project's web address. The AppStream id is its reverse, and the metainfo's screenshot is
# docs/varnex-bench.png under it: set this to where the project publishes its pages.
set(VARNEX_WEB_DOMAIN "varnex.example.org" CACHE STRING
    "Web domain of the project: homepage, screenshot address, AppStream id, maintainer address")
set(VARNEX_MAINTAINER "Varnex developers <maintainers@${VARNEX_WEB_DOMAIN}>" CACHE STRING
    "Maintainer named in the package and its changelog")
string(REPLACE "." ";" _varnex_domain_parts "${VARNEX_WEB_DOMAIN}")
list(REVERSE _varnex_domain_parts)
list(JOIN _varnex_domain_parts "." VARNEX_APPSTREAM_ID)

function(varnex_install_rules)
    if(VARNEX_FUZZ)
        return()
    endif()
    set(_data ${CMAKE_SOURCE_DIR}/data)
    set(_out ${CMAKE_BINARY_DIR}/data)
    file(MAKE_DIRECTORY ${_out})
    # Tools the build runs: built with sanitizers in that build, whose leak report at exit
    # must not fail the step.
    set(_run ${CMAKE_COMMAND} -E env ASAN_OPTIONS=detect_leaks=0 QT_QPA_PLATFORM=offscreen
        SOURCE_DATE_EPOCH=${VARNEX_RELEASE_DATE_EPOCH})

    # Programs. Nothing that only the tests or benchmarks use.
    set(_programs)
    foreach(_p varnex varnex-cli varnex-bench varnex-bench-run)
        if(TARGET ${_p})
            list(APPEND _programs ${_p})
        endif()
    endforeach()
    install(TARGETS ${_programs} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

    # Icons from the program's picture (the splash picture).
    add_executable(varnex_make_icons ${_data}/icons/MakeIcons.cpp)
    target_link_libraries(varnex_make_icons PRIVATE Qt6::Gui)
    set(_picture ${CMAKE_SOURCE_DIR}/src/app/board_large.png)
    set(_icons ${_out}/varnex.svg ${_out}/varnex-48.png ${_out}/varnex-128.png)
    add_custom_command(OUTPUT ${_icons}
        COMMAND ${_run} $<TARGET_FILE:varnex_make_icons> ${_picture} ${_icons}
        DEPENDS varnex_make_icons ${_picture}
        COMMENT "Icons from ${_picture}"
        VERBATIM)

    # Manual pages, compressed as Debian ships them. varnex-cli.1 comes from the built
    # program's --help and --version.
    set(_man)
    foreach(_page varnex varnex-bench)
        configure_file(${_data}/man/${_page}.1.in ${_out}/${_page}.1 @ONLY)
        list(APPEND _man ${_out}/${_page}.1)
    endforeach()
    if(TARGET varnex-cli)
        find_program(HELP2MAN help2man REQUIRED)
        add_custom_command(OUTPUT ${_out}/varnex-cli.1
            COMMAND ${_run} ${HELP2MAN} --no-info --section=1
                    "--source=Varnex ${PROJECT_VERSION}" "--manual=User Commands"
                    --include=${_data}/man/varnex-cli.h2m
                    --output=${_out}/varnex-cli.1 $<TARGET_FILE:varnex-cli>
            DEPENDS varnex-cli ${_data}/man/varnex-cli.h2m
            COMMENT "varnex-cli.1 from varnex-cli --help"
            VERBATIM)
        list(APPEND _man ${_out}/varnex-cli.1)
    endif()
    configure_file(${_data}/changelog.in ${_out}/changelog @ONLY)
    set(_gz)
    foreach(_f ${_man} ${_out}/changelog)
        add_custom_command(OUTPUT ${_f}.gz
            COMMAND sh -c "gzip -9 -n -c \"$1\" > \"$1.gz\"" gzip ${_f}
            DEPENDS ${_f}
            VERBATIM)
        list(APPEND _gz ${_f}.gz)
    endforeach()

    # The metainfo names every program the package provides.
    set(VARNEX_CLI_BINARY "")
    if(TARGET varnex-cli)
        set(VARNEX_CLI_BINARY "\n    <binary>varnex-cli</binary>")
    endif()
    set(_metainfo ${_out}/${VARNEX_APPSTREAM_ID}.metainfo.xml)
    configure_file(${_data}/varnex.metainfo.xml.in ${_metainfo} @ONLY)

    add_custom_target(varnex_data ALL DEPENDS ${_icons} ${_gz})

    set(_share ${CMAKE_INSTALL_DATADIR})
    install(FILES ${_data}/varnex.desktop ${_data}/varnex-bench.desktop DESTINATION ${_share}/applications)
    install(FILES ${_out}/varnex.svg DESTINATION ${_share}/icons/hicolor/scalable/apps)
    install(FILES ${_out}/varnex-48.png DESTINATION ${_share}/icons/hicolor/48x48/apps RENAME varnex.png)
    install(FILES ${_out}/varnex-128.png DESTINATION ${_share}/icons/hicolor/128x128/apps RENAME varnex.png)
    install(FILES ${_metainfo} DESTINATION ${_share}/metainfo)
    foreach(_f ${_man})
        install(FILES ${_f}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
    endforeach()
    # varnex-bench.1 describes both bench programs.
    install(CODE "
        set(_dir \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_MANDIR}/man1\")
        file(MAKE_DIRECTORY \"\${_dir}\")
        file(CREATE_LINK varnex-bench.1.gz \"\${_dir}/varnex-bench-run.1.gz\" SYMBOLIC)
        message(STATUS \"Installing: \${_dir}/varnex-bench-run.1.gz -> varnex-bench.1.gz\")")
    install(FILES ${_data}/copyright ${_out}/changelog.gz DESTINATION ${_share}/doc/varnex)
endfunction()

cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL varnex_install_rules)
