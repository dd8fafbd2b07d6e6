# Cross-builds for 64-bit Windows with Debian's mingw-w64, in the variant whose C++ library
# has std::thread and std::mutex (the "-posix" thread model). The runtime libraries are linked
# statically, so the program needs no DLL beside the ones Windows has.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(PELMARIN_MINGW_TRIPLET x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${PELMARIN_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${PELMARIN_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${PELMARIN_MINGW_TRIPLET}-windres)

# Libraries built for Windows by scripts/install-deps.sh live in this prefix.
if(NOT PELMARIN_WINDOWS_DEPS)
    get_filename_component(PELMARIN_WINDOWS_DEPS
        ${CMAKE_CURRENT_LIST_DIR}/../../build/third_party/${PELMARIN_MINGW_TRIPLET} ABSOLUTE)
endif()
set(PELMARIN_WINDOWS_DEPS ${PELMARIN_WINDOWS_DEPS} CACHE PATH
    "Prefix of the libraries built for Windows by scripts/install-deps.sh")

set(CMAKE_FIND_ROOT_PATH /usr/${PELMARIN_MINGW_TRIPLET} ${PELMARIN_WINDOWS_DEPS})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
# Windows 10 is the oldest system the program is built for (the web engine needs it), and the
# standard library's min and max are not to be shadowed by the Windows headers' macros.
set(CMAKE_C_FLAGS_INIT "-D_WIN32_WINNT=0x0A00 -DWINVER=0x0A00 -DNOMINMAX")
set(CMAKE_CXX_FLAGS_INIT "-D_WIN32_WINNT=0x0A00 -DWINVER=0x0A00 -DNOMINMAX")

# Test programs run under Wine, through the wrapper that insists on a private prefix.
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/../../scripts/wine-run.sh)
