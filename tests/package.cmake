# The package test: builds the Debian package, unpacks it into a temporary root and runs the
# programs from there as an unprivileged user; checks the package's files, the desktop files,
# the metainfo, the manual pages and lintian. Plain build only: the package is made of the
# plain build's programs, and the sanitizer build is not what gets installed.
if(VARNEX_SANITIZE OR VARNEX_FUZZ)
    return()
endif()

find_library(VARNEX_XCB_LIBRARY xcb)
if(NOT VARNEX_XCB_LIBRARY)
    message(WARNING "libxcb not found: the package test is left out")
    return()
endif()
add_executable(varnex_close_window ${CMAKE_CURRENT_SOURCE_DIR}/package/CloseWindow.cpp)
target_link_libraries(varnex_close_window PRIVATE ${VARNEX_XCB_LIBRARY})

add_test(NAME package
    COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/package/run-package-test.sh
            --build ${CMAKE_BINARY_DIR}
            --source ${CMAKE_SOURCE_DIR}
            --version ${PROJECT_VERSION}
            --appstream-id ${VARNEX_APPSTREAM_ID}
            --with-cli $<TARGET_EXISTS:varnex-cli>
            --close-window $<TARGET_FILE:varnex_close_window>)
set_tests_properties(package PROPERTIES TIMEOUT 300)
