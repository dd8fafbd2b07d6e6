# Signs Windows files with Debian's osslsigncode (Authenticode, SHA-256), time-stamped when a
# time-stamp server is given. Run two ways:
# - by CPack before it packs the installer (CPACK_PRE_BUILD_SCRIPTS), for the staged program;
# - by makensis, for the uninstaller and the installer: cmake -DPELMARIN_SIGN_FILE=FILE
#   -DCPACK_PELMARIN_SIGN_CERT=… (the same CPACK_PELMARIN_SIGN_* values) -P this script.
# Without a certificate it only says that the files stay unsigned.

function(pelmarin_sign file)
    set(command "${CPACK_PELMARIN_OSSLSIGNCODE}" sign -certs "${CPACK_PELMARIN_SIGN_CERT}"
        -key "${CPACK_PELMARIN_SIGN_KEY}" -h sha256 -in "${file}" -out "${file}.signed")
    if(CPACK_PELMARIN_SIGN_DESCRIPTION)
        list(APPEND command -n "${CPACK_PELMARIN_SIGN_DESCRIPTION}")
    endif()
    if(CPACK_PELMARIN_SIGN_PASSWORD_FILE)
        list(APPEND command -readpass "${CPACK_PELMARIN_SIGN_PASSWORD_FILE}")
    endif()
    if(CPACK_PELMARIN_SIGN_TIMESTAMP_URL)
        list(APPEND command -ts "${CPACK_PELMARIN_SIGN_TIMESTAMP_URL}")
    endif()
    file(REMOVE "${file}.signed")
    execute_process(COMMAND ${command} RESULT_VARIABLE result OUTPUT_VARIABLE output
        ERROR_VARIABLE output)
    if(NOT result EQUAL 0)
        file(REMOVE "${file}.signed")
        message(FATAL_ERROR "signing ${file} failed:\n${output}")
    endif()
    file(RENAME "${file}.signed" "${file}")
endfunction()

if(NOT CPACK_PELMARIN_SIGN_CERT)
    if(NOT DEFINED PELMARIN_SIGN_FILE)
        message(WARNING "No code-signing certificate (PELMARIN_SIGN_CERT): the program, its "
            "uninstaller and the installer are unsigned.")
    endif()
    return()
endif()
if(NOT CPACK_PELMARIN_SIGN_KEY)
    message(FATAL_ERROR "PELMARIN_SIGN_CERT is set without PELMARIN_SIGN_KEY")
endif()
if(NOT CPACK_PELMARIN_OSSLSIGNCODE)
    message(FATAL_ERROR "signing needs osslsigncode (Debian's package osslsigncode)")
endif()

if(DEFINED PELMARIN_SIGN_FILE)
    pelmarin_sign("${PELMARIN_SIGN_FILE}")
else()
    file(GLOB_RECURSE staged "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*.exe"
        "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*.dll")
    if(NOT staged)
        message(FATAL_ERROR "nothing to sign in ${CPACK_TEMPORARY_INSTALL_DIRECTORY}")
    endif()
    set(CPACK_PELMARIN_SIGN_DESCRIPTION "${CPACK_NSIS_DISPLAY_NAME}")
    foreach(file IN LISTS staged)
        pelmarin_sign("${file}")
    endforeach()
    message(STATUS "Signed ${staged}")
endif()
