# The Windows installer, pelmarin-<version>-win64.exe, made by CPack's NSIS generator from the
# install rules (`cpack --preset windows-installer` after the windows build) with the project's
# own script, cmake/nsis/NSIS.template.in: pelmarin.exe in the chosen folder with the marker
# that tells the program it came from the installer, a Start-menu entry, an uninstaller that
# Windows lists under installed programs, and the WebView2 runtime checked for (and fetched
# with Microsoft's bootstrapper when it is missing).
file(READ ${PROJECT_SOURCE_DIR}/host/pelmarin.conf.json pelmarin_config)
string(JSON pelmarin_title GET "${pelmarin_config}" app windows 0 title)
string(JSON pelmarin_identifier GET "${pelmarin_config}" identifier)

install(TARGETS pelmarin RUNTIME DESTINATION .)

# Where the installer gets the WebView2 runtime's Evergreen bootstrapper when the runtime is
# missing: Microsoft's link for programs to download it. Only the tests point it elsewhere.
set(PELMARIN_WEBVIEW2_BOOTSTRAPPER_URL "https://go.microsoft.com/fwlink/p/?LinkId=2124703"
    CACHE STRING "Address of the WebView2 runtime's bootstrapper that the installer downloads")

# Code signing, with Debian's osslsigncode: set both the certificate (PEM or DER, with its
# chain) and its private key to sign the program, the uninstaller and the installer.
set(PELMARIN_SIGN_CERT "$ENV{PELMARIN_SIGN_CERT}" CACHE FILEPATH
    "Code-signing certificate for the Windows installer and the files in it (unsigned when empty)")
set(PELMARIN_SIGN_KEY "$ENV{PELMARIN_SIGN_KEY}" CACHE FILEPATH "Private key of PELMARIN_SIGN_CERT")
set(PELMARIN_SIGN_PASSWORD_FILE "$ENV{PELMARIN_SIGN_PASSWORD_FILE}" CACHE FILEPATH
    "File holding the password of PELMARIN_SIGN_KEY, when it has one")
set(PELMARIN_SIGN_TIMESTAMP_URL "$ENV{PELMARIN_SIGN_TIMESTAMP_URL}" CACHE STRING
    "RFC 3161 time-stamp server for the signatures (none when empty)")
find_program(PELMARIN_OSSLSIGNCODE osslsigncode)
if(PELMARIN_SIGN_CERT AND NOT PELMARIN_SIGN_KEY)
    message(FATAL_ERROR "PELMARIN_SIGN_CERT is set without PELMARIN_SIGN_KEY")
endif()
if(PELMARIN_SIGN_CERT)
    message(STATUS "Windows installer: signed with ${PELMARIN_SIGN_CERT}")
else()
    message(STATUS "Windows installer: unsigned (no PELMARIN_SIGN_CERT)")
endif()

# The installer's check of the WebView2 runtime's bootstrapper before it runs it (signed, and
# by Microsoft), packed into the installer and never installed. It runs from a temporary
# folder, so it needs nothing but the system's own libraries, and it is kept small.
add_executable(pelmarin_signature_check ${PROJECT_SOURCE_DIR}/host/windows/signature_check.cpp)
target_link_libraries(pelmarin_signature_check PRIVATE wintrust crypt32)
target_compile_options(pelmarin_signature_check PRIVATE -fno-exceptions -fno-rtti)
target_link_options(pelmarin_signature_check PRIVATE -municode -s)
set_target_properties(pelmarin_signature_check PROPERTIES OUTPUT_NAME signature_check
    RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/installer)

set(CPACK_GENERATOR NSIS)
set(CPACK_PACKAGE_NAME ${PROJECT_NAME})
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR vornhale)
set(CPACK_PACKAGE_FILE_NAME ${PROJECT_NAME}-${PROJECT_VERSION}-win64)
set(CPACK_PACKAGE_INSTALL_DIRECTORY "${pelmarin_title}")
set(CPACK_NSIS_DISPLAY_NAME "${pelmarin_title}")
set(CPACK_NSIS_PACKAGE_NAME "${pelmarin_title}")
set(CPACK_NSIS_MUI_ICON ${PROJECT_SOURCE_DIR}/host/icons/icon.ico)
set(CPACK_NSIS_MUI_UNIICON ${PROJECT_SOURCE_DIR}/host/icons/icon.ico)
set(CPACK_STRIP_FILES ON)
# The project's own script, found by its name in CPack's module path.
set(CPACK_MODULE_PATH ${PROJECT_SOURCE_DIR}/cmake/nsis)
set(CPACK_PELMARIN_IDENTIFIER ${pelmarin_identifier})
set(CPACK_PELMARIN_MARKER ${PROJECT_SOURCE_DIR}/host/windows/bundle-type.nsis)
set(CPACK_PELMARIN_WEBVIEW2_BOOTSTRAPPER "${PELMARIN_WEBVIEW2_BOOTSTRAPPER_URL}")
set(CPACK_PELMARIN_SIGNATURE_CHECK ${PROJECT_BINARY_DIR}/installer/signature_check.exe)
set(CPACK_PELMARIN_SIGN_CERT "${PELMARIN_SIGN_CERT}")
set(CPACK_PELMARIN_SIGN_KEY "${PELMARIN_SIGN_KEY}")
set(CPACK_PELMARIN_SIGN_PASSWORD_FILE "${PELMARIN_SIGN_PASSWORD_FILE}")
set(CPACK_PELMARIN_SIGN_TIMESTAMP_URL "${PELMARIN_SIGN_TIMESTAMP_URL}")
set(CPACK_PELMARIN_OSSLSIGNCODE "${PELMARIN_OSSLSIGNCODE}")
set(CPACK_PELMARIN_CMAKE_COMMAND "${CMAKE_COMMAND}")
set(CPACK_PELMARIN_SIGN_SCRIPT ${PROJECT_SOURCE_DIR}/cmake/sign_windows_files.cmake)
# The program is signed once staged and stripped, before it is packed; the script that
# makensis runs signs the uninstaller and the installer.
set(CPACK_PRE_BUILD_SCRIPTS ${CPACK_PELMARIN_SIGN_SCRIPT})
include(CPack)
