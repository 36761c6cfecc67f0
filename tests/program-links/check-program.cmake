cmake_minimum_required(VERSION 3.22)
# cmake -DLINKS=a;b -DPROGRAM=path -DFORBIDDEN_LIBS=regex -DFORBIDDEN_NEEDED=regex
#       [-DFORBIDDEN_SYMBOLS=regex] -P check-program.cmake
# Fails when one of LINKS (a program's link libraries, followed through every library) matches
# FORBIDDEN_LIBS, when the built program needs a shared library matching FORBIDDEN_NEEDED, or
# when it defines a symbol matching FORBIDDEN_SYMBOLS.
foreach(_lib ${LINKS})
    if(_lib MATCHES "${FORBIDDEN_LIBS}")
        message(FATAL_ERROR "${PROGRAM} links ${_lib}; its libraries: ${LINKS}")
    endif()
endforeach()
# Every program is built on the window library: a closure without it was not followed.
if(NOT "varnex_gui" IN_LIST LINKS)
    message(FATAL_ERROR "the link closure misses varnex_gui, so it was not followed: ${LINKS}")
endif()

execute_process(COMMAND readelf -d ${PROGRAM} OUTPUT_VARIABLE _dynamic RESULT_VARIABLE _rc)
if(NOT _rc EQUAL 0 OR NOT _dynamic MATCHES "NEEDED.*libQt6Core")
    message(FATAL_ERROR "readelf could not list what ${PROGRAM} needs")
endif()
string(REGEX MATCHALL "\\[[^]\n]*\\]" _needed "${_dynamic}")
foreach(_lib ${_needed})
    if(_lib MATCHES "${FORBIDDEN_NEEDED}")
        message(FATAL_ERROR "${PROGRAM} needs ${_lib}")
    endif()
endforeach()

if(FORBIDDEN_SYMBOLS)
    execute_process(COMMAND nm -C --defined-only ${PROGRAM} OUTPUT_VARIABLE _symbols RESULT_VARIABLE _rc)
    if(NOT _rc EQUAL 0 OR NOT _symbols MATCHES "varnex::")
        message(FATAL_ERROR "nm could not read the symbols of ${PROGRAM}")
    endif()
    string(REGEX MATCHALL "${FORBIDDEN_SYMBOLS}[A-Za-z0-9_]*" _found "${_symbols}")
    if(_found)
        list(REMOVE_DUPLICATES _found)
        message(FATAL_ERROR "${PROGRAM} defines ${_found}")
    endif()
endif()
