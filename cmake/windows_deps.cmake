# The third-party libraries of a Windows cross build, as the same targets that the Linux build
# gets from Debian's packages.

# nlohmann-json is header-only: the build machine's headers serve, through a folder that holds
# only them, so that no other Linux header can be picked up.
find_path(PELMARIN_JSON_INCLUDE_DIR nlohmann/json.hpp PATHS /usr/include NO_DEFAULT_PATH
    NO_CMAKE_FIND_ROOT_PATH)
if(NOT PELMARIN_JSON_INCLUDE_DIR)
    message(FATAL_ERROR "nlohmann/json.hpp not found; scripts/install-deps.sh installs it")
endif()
set(json_dir ${PROJECT_BINARY_DIR}/third_party/include)
file(MAKE_DIRECTORY ${json_dir})
if(NOT EXISTS ${json_dir}/nlohmann)
    file(CREATE_LINK ${PELMARIN_JSON_INCLUDE_DIR}/nlohmann ${json_dir}/nlohmann SYMBOLIC)
endif()
add_library(nlohmann_json::nlohmann_json INTERFACE IMPORTED GLOBAL)
set_target_properties(nlohmann_json::nlohmann_json PROPERTIES
    INTERFACE_INCLUDE_DIRECTORIES ${json_dir})

# Brotli, built for Windows from Debian's source package by scripts/build-windows-deps.sh.
find_path(PELMARIN_BROTLI_INCLUDE_DIR brotli/decode.h)
find_library(PELMARIN_BROTLI_DEC brotlidec-static)
find_library(PELMARIN_BROTLI_ENC brotlienc-static)
find_library(PELMARIN_BROTLI_COMMON brotlicommon-static)
if(NOT PELMARIN_BROTLI_INCLUDE_DIR OR NOT PELMARIN_BROTLI_DEC OR NOT PELMARIN_BROTLI_ENC
   OR NOT PELMARIN_BROTLI_COMMON)
    message(FATAL_ERROR "Brotli for Windows not found in ${PELMARIN_WINDOWS_DEPS}; "
        "scripts/install-deps.sh builds it")
endif()
add_library(PkgConfig::BROTLI INTERFACE IMPORTED GLOBAL)
set_target_properties(PkgConfig::BROTLI PROPERTIES
    INTERFACE_INCLUDE_DIRECTORIES ${PELMARIN_BROTLI_INCLUDE_DIR}
    INTERFACE_LINK_LIBRARIES "${PELMARIN_BROTLI_DEC};${PELMARIN_BROTLI_ENC};${PELMARIN_BROTLI_COMMON}")

# GoogleTest, compiled for Windows from the sources that Debian's googletest package ships.
if(PELMARIN_TESTS)
    set(gtest_source /usr/src/googletest)
    if(NOT EXISTS ${gtest_source}/CMakeLists.txt)
        message(FATAL_ERROR "${gtest_source} not found; scripts/install-deps.sh installs it")
    endif()
    set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
    set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
    add_subdirectory(${gtest_source} ${PROJECT_BINARY_DIR}/third_party/googletest EXCLUDE_FROM_ALL)
    # Its own build defines GTest::gtest and GTest::gtest_main. Its sources are not ours to hold
    # to our warning options.
    set_property(TARGET gtest gtest_main PROPERTY COMPILE_OPTIONS "")
endif()
