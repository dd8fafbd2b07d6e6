# The application's command handler, kept apart so that its tests link nothing else.
add_library(pelmarin_greet STATIC ${CMAKE_CURRENT_LIST_DIR}/greet.cpp)
target_include_directories(pelmarin_greet PUBLIC ${PROJECT_SOURCE_DIR}/host/src)
target_link_libraries(pelmarin_greet PUBLIC oriel_core)
