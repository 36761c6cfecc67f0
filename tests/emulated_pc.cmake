# The emulated-PC test: the program's direct-I/O and ppdev port access and the real link code
# against the 8254 and parallel port of a PC emulated by qemu, booted from a busybox initramfs.
# The check program is built like the rest (dynamically linked); the script copies it with
# every library it loads into the initramfs.
add_executable(varnex_guest_check ${CMAKE_CURRENT_SOURCE_DIR}/emulated-pc/GuestCheck.cpp)
target_link_libraries(varnex_guest_check PRIVATE varnex_platform varnex_link varnex_core)

# With varnex-cli the guest also runs the command-line programmer on each kind of access.
if(TARGET varnex-cli)
    set(_emulated_pc_cli $<TARGET_FILE:varnex-cli>)
endif()
add_test(NAME emulated_pc
    COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/emulated-pc/run-emulated-pc.sh
            $<TARGET_FILE:varnex_guest_check> ${CMAKE_CURRENT_BINARY_DIR}/emulated-pc ${_emulated_pc_cli})
# Alone on the machine: the guest measures 25 ms against its own clock, and a host busy with
# other tests stretches the emulator's time slices.
set_tests_properties(emulated_pc PROPERTIES TIMEOUT 120 RUN_SERIAL TRUE)
