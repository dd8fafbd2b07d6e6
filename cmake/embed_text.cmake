# Writes OUTPUT, a C++ source that defines the std::string_view NAME (a qualified name) over
# the bytes of INPUT. A raw string with a delimiter that the input cannot contain keeps the
# text readable in the generated file. With WIRE_NAMES (the header of the bridge's wire names),
# INPUT is a page script whose wire names are checked against that header first.
cmake_minimum_required(VERSION 3.25)
file(READ "${INPUT}" content)
if(DEFINED WIRE_NAMES)
    include(${CMAKE_CURRENT_LIST_DIR}/check_wire_names.cmake)
endif()
string(FIND "${content}" ")oriel_embed\"" clash)
if(NOT clash EQUAL -1)
    message(FATAL_ERROR "${INPUT} contains the embedding delimiter")
endif()
string(REGEX MATCH "^(.*)::([^:]+)$" _ "${NAME}")
set(namespace "${CMAKE_MATCH_1}")
set(symbol "${CMAKE_MATCH_2}")
file(WRITE "${OUTPUT}.tmp"
"#include <string_view>\nnamespace ${namespace} {\nextern const std::string_view ${symbol};\nconst std::string_view ${symbol} = R\"oriel_embed(${content})oriel_embed\";\n}\n")
file(COPY_FILE "${OUTPUT}.tmp" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.tmp")
