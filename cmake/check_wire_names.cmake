# Fails, naming each, when the page script INPUT (its text in `content`) spells a name of the
# bridge's wire that the header WIRE_NAMES does not define. The C++ side spells these names only
# through that header, so a script that stops agreeing with it stops the build rather than the
# bridge. The names a page shares with the shell have shapes that nothing else in a script has:
#   - the shell's globals and reserved members: __ORIEL...__ and __oriel_...;
#   - the shell's script message handlers: "oriel" and a capital letter;
#   - the shell's event names, quoted text that begins with "oriel://";
#   - a content type compared with or given to something called contentType;
#   - a member of JSON text that a script writes by hand, at the start of a piece of quoted text
#     ('{"cmd":' or ',"key":"').
# Comments count too: a comment that names a name the shell no longer has has drifted as well.

file(READ "${WIRE_NAMES}" header)
string(REGEX MATCHALL "std::string_view [a-z_]+[ \t\r\n]*=[ \t\r\n]*\"[^\"]*\"" definitions
    "${header}")
set(defined)
foreach(definition IN LISTS definitions)
    string(REGEX REPLACE "^.*\"([^\"]*)\"$" "\\1" value "${definition}")
    list(APPEND defined "${value}")
endforeach()
if(NOT defined)
    message(FATAL_ERROR "${WIRE_NAMES} defines no name that the build can read: each name must "
        "be written as 'inline constexpr std::string_view name = \"value\";'")
endif()

set(unknown)
# Adds to `unknown` each name that `pattern` finds in the script (as its first group) and the
# header does not define.
function(check_names kind pattern)
    string(REGEX MATCHALL "${pattern}" found "${content}")
    foreach(match IN LISTS found)
        string(REGEX REPLACE "${pattern}" "\\1" name "${match}")
        if(NOT name IN_LIST defined)
            list(APPEND unknown "  \"${name}\" (${kind})")
        endif()
    endforeach()
    set(unknown "${unknown}" PARENT_SCOPE)
endfunction()

check_names("a global or reserved member" "(__ORIEL[A-Z_]*__|__oriel_[a-z_]+)")
check_names("a script message handler" "(oriel[A-Z][A-Za-z]*)")
check_names("an event name" "['\"](oriel://[a-z-]+)['\"]")
check_names("a content type" "[Cc]ontentType[^;\n'\"]*['\"]([a-z]+/[A-Za-z0-9.+-]+)['\"]")
check_names("a member of JSON text" "'[{,\"]*\"([A-Za-z_]+)\":")
check_names("a member of JSON text" "\"[{,]*\\\\\"([A-Za-z_]+)\\\\\":")

if(unknown)
    list(REMOVE_DUPLICATES unknown)
    list(JOIN unknown "\n" listed)
    message(FATAL_ERROR "${INPUT} uses names of the bridge's wire that ${WIRE_NAMES} does not "
        "define:\n${listed}\nA name that a page script shares with the shell is defined in that "
        "header, and the shell's C++ code spells it from there.")
endif()
