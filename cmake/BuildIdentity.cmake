# Run as a script at every build: writes OUTPUT, a header holding the source
# tree's identity (git describe: the commit, "+" when the tree has changes of
# its own), and leaves the file alone when the identity has not changed, so
# nothing rebuilds for nothing. Outside a git checkout the identity is "unknown".
execute_process(COMMAND git -C "${SOURCE_DIR}" describe --always --dirty=+ --abbrev=12
                OUTPUT_VARIABLE identity RESULT_VARIABLE failed
                OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
if(failed OR identity STREQUAL "")
    set(identity "unknown")
endif()
# Only characters a part's tag and a settings file carry as they are.
string(REGEX REPLACE "[^A-Za-z0-9.+_-]" "_" identity "${identity}")
set(text "// Written by cmake/BuildIdentity.cmake at build time.\n#pragma once\n#define TARSK_BUILD_IDENTITY \"${identity}\"\n")
if(EXISTS "${OUTPUT}")
    file(READ "${OUTPUT}" old)
endif()
if(NOT old STREQUAL text)
    file(WRITE "${OUTPUT}" "${text}")
endif()
