# `make package`: one Debian package of the installed files (cmake/Install.cmake), under /usr.
# Its dependencies are worked out by dpkg-shlibdeps from the programs; what they load at run
# time without linking it (Qt's platform plugins) is named here. The programs get neither the
# set-user-ID bit nor a capability, and the package has no maintainer scripts that could add
# one: port access is the system's choice (group lp for ppdev, or sudo; see README).

# Deferred like the install rules, so that it sees every program target.
function(varnex_package)
    if(VARNEX_FUZZ)
        return()
    endif()
    set(CPACK_GENERATOR DEB)
    set(CPACK_PACKAGE_NAME varnex)
    set(CPACK_PACKAGE_VENDOR "Varnex developers")
    set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
    set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
    set(CPACK_PACKAGE_CONTACT "${VARNEX_MAINTAINER}")
    set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "program AT89S and AVR microcontrollers through a parallel-port cable")
    set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
"Varnex programs AT89S (8051) and AVR microcontrollers in-system through a
bit-banged cable on the PC parallel port: read, write (erase, program, verify,
lock bits, fuses), verify, signature, fuse and calibration bytes, fuse editing,
Intel HEX files.
.
The package holds the program (varnex), the same program on a simulated bench
that needs no hardware (varnex-bench), and the bench runner for scripts
(varnex-bench-run).")
    if(TARGET varnex-cli)
        string(REPLACE "(varnex-bench-run)." "(varnex-bench-run), and the command-line\nprogrammer (varnex-cli)."
            CPACK_DEBIAN_PACKAGE_DESCRIPTION "${CPACK_DEBIAN_PACKAGE_DESCRIPTION}")
    endif()
    set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
    set(CPACK_DEBIAN_PACKAGE_SECTION electronics)
    set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
    set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://${VARNEX_WEB_DOMAIN}/")
    set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
    # Added to what dpkg-shlibdeps finds: the windows need a Qt platform plugin (xcb, wayland).
    set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins")
    # The windows are drawn in Arial and Courier New; these have the same metrics.
    set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-liberation2")
    set(CPACK_STRIP_FILES ON)
    set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
    set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
        OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
    set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
    # Only the files of the install rules above (no source package).
    set(CPACK_SOURCE_GENERATOR "")
    include(CPack)
endfunction()

cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL varnex_package)
