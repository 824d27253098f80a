# Cross build for 64-bit Windows with Debian's mingw-w64 (posix thread model, so std::thread and
# GoogleTest build), programs linked statically so that an .exe needs no DLL beside it. ctest runs
# the test programs through wine (tests/windows/wine-run.sh, with a WINEPREFIX in the build
# directory).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(PELLACORE_MINGW x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${PELLACORE_MINGW}-gcc-posix)
set(CMAKE_CXX_COMPILER ${PELLACORE_MINGW}-g++-posix)
set(CMAKE_RC_COMPILER ${PELLACORE_MINGW}-windres)
set(CMAKE_FIND_ROOT_PATH /usr/${PELLACORE_MINGW})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/../tests/windows/wine-run.sh)
