# Cross-compiles for 64-bit Windows with Debian's MinGW-w64 (POSIX threads,
# for std::thread), from a Linux host. Used for Korvo itself and for the
# liblz4 that scripts/windows.sh builds; KORVO_WINDOWS_PREFIX lists the
# folders (separated by ';') that hold the Windows builds of the libraries,
# searched before the host's.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(KORVO_MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${KORVO_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${KORVO_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${KORVO_MINGW_TRIPLE}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${KORVO_MINGW_TRIPLE})
if(DEFINED ENV{KORVO_WINDOWS_PREFIX})
  list(PREPEND CMAKE_FIND_ROOT_PATH $ENV{KORVO_WINDOWS_PREFIX})
endif()
# Programs (moc, rcc) run on the host; libraries and headers are Windows'.
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Tests run through Wine (Debian's wine64 keeps its loader out of PATH).
find_program(KORVO_WINE64 NAMES wine64 PATHS /usr/lib/wine NO_CMAKE_FIND_ROOT_PATH)
if(KORVO_WINE64)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${KORVO_WINE64})
endif()
