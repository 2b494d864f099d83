# The layer check itself: it passes on the real tree and stops on planted breaches.
# A CMake script over the source tree, none of our C++: the ordinary build runs it.
if(NOT MARVOLT_SANITIZE)
  add_test(NAME layer_boundary_check
    COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/boundary_check.sh ${CMAKE_COMMAND} ${CMAKE_SOURCE_DIR})
endif()
