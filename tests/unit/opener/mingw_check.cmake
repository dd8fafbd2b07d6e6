# Compiles the opener's Windows layer, and the portable code that a Windows build also needs,
# with the mingw-w64 cross compiler, and links the Windows layer into a small program, so
# that the Windows calls are checked against the real Windows headers and import libraries.
#
# Inputs: SOURCE_DIR, BINARY_DIR, JSON_INCLUDE_DIR (where nlohmann/ is), COMPILER,
# THREADED_COMPILER (a variant with std::mutex; may be the same).
if(NOT COMPILER OR NOT EXISTS "${COMPILER}")
    message(FATAL_ERROR "x86_64-w64-mingw32-g++ was not found; scripts/install-deps.sh installs it")
endif()
if(NOT THREADED_COMPILER OR NOT EXISTS "${THREADED_COMPILER}")
    set(THREADED_COMPILER "${COMPILER}")
endif()

set(work "${BINARY_DIR}/mingw_check")
file(REMOVE_RECURSE "${work}")
file(MAKE_DIRECTORY "${work}/include")
# Only the JSON library's own folder, not the Linux system headers around it.
file(CREATE_LINK "${JSON_INCLUDE_DIR}/nlohmann" "${work}/include/nlohmann" SYMBOLIC)

set(opener "${SOURCE_DIR}/host/src/commands/opener")
set(flags -std=c++20 -Wall -Wextra -Wpedantic -Werror -I${SOURCE_DIR} -I${SOURCE_DIR}/host/src
          -isystem ${work}/include)

# The Windows folder and what it uses, compiled to objects for the link below.
set(windows_sources
    win32/win32_shell_api.cpp win32/shell_desktop.cpp win32/windows_text.cpp errors.cpp paths.cpp
    ../../../../oriel/core/paths.cpp)
# The rest is only checked. Those that use std::mutex need the compiler variant with the
# POSIX thread model.
set(portable_sources glob.cpp fs_scope.cpp)
set(threaded_sources scope.cpp commands.cpp opener.cpp platform_opener.cpp)

function(compile compiler source)
    string(MAKE_C_IDENTIFIER "${source}" name)
    if(ARGN STREQUAL "object")
        set(output -c -o "${work}/${name}.o")
    else()
        set(output -fsyntax-only)
    endif()
    execute_process(COMMAND "${compiler}" ${flags} ${output} "${opener}/${source}"
                    RESULT_VARIABLE result)
    if(NOT result EQUAL 0)
        message(FATAL_ERROR "mingw-w64 could not compile ${source}")
    endif()
endfunction()
foreach(source ${windows_sources})
    compile("${COMPILER}" "${source}" object)
endforeach()
foreach(source ${portable_sources})
    compile("${COMPILER}" "${source}")
endforeach()
foreach(source ${threaded_sources})
    compile("${THREADED_COMPILER}" "${source}")
endforeach()

file(WRITE "${work}/main.cpp" [=[
#include "commands/opener/desktop.h"
int main() {
    auto desktop = pelmarin::opener::make_platform_desktop();
    return desktop->path_style() == pelmarin::opener::PathStyle::windows ? 0 : 1;
}
]=])
set(link_objects)
foreach(source ${windows_sources})
    string(MAKE_C_IDENTIFIER "${source}" name)
    list(APPEND link_objects "${work}/${name}.o")
endforeach()
execute_process(
    COMMAND "${COMPILER}" ${flags} "${work}/main.cpp" ${link_objects} -static -lole32 -lshell32
            -luuid -o "${work}/opener_check.exe"
    RESULT_VARIABLE result)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "the Windows layer did not link against the Windows libraries")
endif()
message(STATUS "the Windows layer compiles and links with mingw-w64")
