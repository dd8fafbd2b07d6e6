# pelmarin_render_windows_resources(<out-var> OUTPUT_DIR <dir> [CONFIG <file>])
#
# Writes <dir>/pelmarin.rc, the resource script of the Windows program image (icon group,
# version block, manifest), from the product name, version and company name of the built-in
# configuration, and sets <out-var> to its path. The script refers to the icon file and the
# manifest by absolute path, so it compiles from any directory. CMake runs again when the
# configuration changes.
set(PELMARIN_WINDOWS_RESOURCES_DIR ${CMAKE_CURRENT_LIST_DIR})

# Text inside a resource-script string: backslashes escape, and a quote is doubled.
function(_pelmarin_rc_string out value)
    string(REPLACE "\\" "\\\\" value "${value}")
    string(REPLACE "\"" "\"\"" value "${value}")
    set(${out} "${value}" PARENT_SCOPE)
endfunction()

function(pelmarin_render_windows_resources out_var)
    cmake_parse_arguments(ARG "" "OUTPUT_DIR;CONFIG" "" ${ARGN})
    if(NOT ARG_OUTPUT_DIR)
        message(FATAL_ERROR "pelmarin_render_windows_resources: OUTPUT_DIR is required")
    endif()
    if(NOT ARG_CONFIG)
        get_filename_component(ARG_CONFIG ${PELMARIN_WINDOWS_RESOURCES_DIR}/../pelmarin.conf.json
            ABSOLUTE)
    endif()
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
        ${ARG_CONFIG} ${PELMARIN_WINDOWS_RESOURCES_DIR}/pelmarin.rc.in)

    file(READ ${ARG_CONFIG} config)
    string(JSON product_name GET "${config}" productName)
    string(JSON version GET "${config}" version)
    string(JSON company_name GET "${config}" bundle windows companyName)

    # The fixed part of the version block holds four 16-bit numbers; a semantic version
    # gives the first three.
    if(NOT version MATCHES "^([0-9]+)\\.([0-9]+)\\.([0-9]+)([-+].*)?$")
        message(FATAL_ERROR "${ARG_CONFIG}: version \"${version}\" is not a semantic version")
    endif()
    set(numbers)
    foreach(part ${CMAKE_MATCH_1} ${CMAKE_MATCH_2} ${CMAKE_MATCH_3})
        string(LENGTH "${part}" digits)
        if(digits GREATER 5)
            message(FATAL_ERROR "${ARG_CONFIG}: version \"${version}\" has a part above 65535")
        endif()
        math(EXPR part "${part}")
        if(part GREATER 65535)
            message(FATAL_ERROR "${ARG_CONFIG}: version \"${version}\" has a part above 65535")
        endif()
        list(APPEND numbers ${part})
    endforeach()
    list(APPEND numbers 0)
    list(JOIN numbers "," PELMARIN_RC_VERSION_NUMBERS)

    # The Windows icon is the .ico among the packaged icons, which are relative to the
    # configuration's directory.
    get_filename_component(config_dir ${ARG_CONFIG} DIRECTORY)
    string(JSON icon_count LENGTH "${config}" bundle icon)
    set(icon_file)
    if(icon_count GREATER 0)
        math(EXPR last "${icon_count} - 1")
        foreach(index RANGE ${last})
            string(JSON icon GET "${config}" bundle icon ${index})
            if(icon MATCHES "\\.ico$")
                get_filename_component(icon_file ${config_dir}/${icon} ABSOLUTE)
            endif()
        endforeach()
    endif()
    if(NOT icon_file)
        message(FATAL_ERROR "${ARG_CONFIG}: bundle.icon names no .ico file")
    endif()
    if(NOT EXISTS ${icon_file})
        message(FATAL_ERROR "${ARG_CONFIG}: the icon ${icon_file} does not exist")
    endif()

    _pelmarin_rc_string(PELMARIN_RC_PRODUCT_NAME "${product_name}")
    _pelmarin_rc_string(PELMARIN_RC_VERSION "${version}")
    _pelmarin_rc_string(PELMARIN_RC_COMPANY_NAME "${company_name}")
    _pelmarin_rc_string(PELMARIN_RC_ICON_FILE "${icon_file}")
    _pelmarin_rc_string(PELMARIN_RC_MANIFEST_FILE "${PELMARIN_WINDOWS_RESOURCES_DIR}/pelmarin.manifest")
    configure_file(${PELMARIN_WINDOWS_RESOURCES_DIR}/pelmarin.rc.in ${ARG_OUTPUT_DIR}/pelmarin.rc
        @ONLY)
    set(${out_var} ${ARG_OUTPUT_DIR}/pelmarin.rc PARENT_SCOPE)
endfunction()
