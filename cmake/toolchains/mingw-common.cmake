# Shared part of the MinGW-w64 toolchain files; TARSK_MINGW_TRIPLE names the target.
set(CMAKE_C_COMPILER ${TARSK_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${TARSK_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${TARSK_MINGW_TRIPLE}-windres)
set(CMAKE_FIND_ROOT_PATH /usr/${TARSK_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The programs (and the LV2 plugin) run with nothing beside them: no libstdc++, libgcc or
# winpthread DLLs to ship.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

# Tests run through Wine when it is installed (scripts/wine finds the loader).
get_filename_component(_tarsk_root ${CMAKE_CURRENT_LIST_DIR}/../.. ABSOLUTE)
if(CMAKE_SYSTEM_PROCESSOR STREQUAL "x86_64")
    set(CMAKE_CROSSCOMPILING_EMULATOR ${_tarsk_root}/scripts/wine)
endif()
