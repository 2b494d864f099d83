# The layer check itself: it passes on the real tree and stops on planted breaches.
add_test(NAME layer_boundary_check
  COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/boundary_check.sh ${CMAKE_COMMAND} ${CMAKE_SOURCE_DIR})
