# Every C++ source and header follows .clang-format; a file that does not fails the run and is
# named with the command that mends it.
add_test(NAME source_format
    COMMAND bash ${CMAKE_SOURCE_DIR}/scripts/check-format.sh ${CMAKE_SOURCE_DIR})
