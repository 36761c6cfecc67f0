# What the shipped programs carry. The program for real hardware holds no bench code: neither
# its link libraries, followed through every library they bring in, nor the symbols of the
# built program name the bench. No shipped program links the test library.
function(varnex_link_closure target out)
    set(_seen)
    set(_todo ${target})
    while(_todo)
        list(POP_FRONT _todo _t)
        if(NOT TARGET ${_t} OR _t IN_LIST _seen)
            continue()
        endif()
        list(APPEND _seen ${_t})
        get_target_property(_type ${_t} TYPE)
        if(_type STREQUAL "INTERFACE_LIBRARY")
            get_target_property(_libs ${_t} INTERFACE_LINK_LIBRARIES)
        else()
            get_target_property(_libs ${_t} LINK_LIBRARIES)
        endif()
        if(_libs)
            list(APPEND _todo ${_libs})
        endif()
    endwhile()
    set(${out} ${_seen} PARENT_SCOPE)
endfunction()

if(TARGET varnex)
    varnex_link_closure(varnex _links)
    add_test(NAME program_links_varnex
        COMMAND ${CMAKE_COMMAND} "-DLINKS=${_links}" -DPROGRAM=$<TARGET_FILE:varnex>
                "-DFORBIDDEN_LIBS=^(varnex_bench.*|Qt6::Test)$" -DFORBIDDEN_NEEDED=libQt6Test
                "-DFORBIDDEN_SYMBOLS=varnex::bench::"
                -P ${CMAKE_CURRENT_SOURCE_DIR}/program-links/check-program.cmake)
endif()
foreach(_program varnex-bench varnex-bench-run)
    if(TARGET ${_program})
        varnex_link_closure(${_program} _links)
        add_test(NAME program_links_${_program}
            COMMAND ${CMAKE_COMMAND} "-DLINKS=${_links}" -DPROGRAM=$<TARGET_FILE:${_program}>
                    "-DFORBIDDEN_LIBS=^Qt6::Test$" -DFORBIDDEN_NEEDED=libQt6Test
                    -P ${CMAKE_CURRENT_SOURCE_DIR}/program-links/check-program.cmake)
    endif()
endforeach()
