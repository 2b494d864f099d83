# Checks of the generated media folder: the game's own loaders accept every file, the stages
# can be flown through, the sounds have the expected format and levels, and the generator
# gives the same bytes on every run.
set(media_test_dir ${CMAKE_CURRENT_LIST_DIR})
add_executable(media_tests
  ${media_test_dir}/media_load_test.cpp
  ${media_test_dir}/media_content_test.cpp
  ${media_test_dir}/stage_passage_test.cpp
  ${media_test_dir}/mediagen_repeat_test.cpp
  ${CMAKE_SOURCE_DIR}/tools/mediagen/passage.cpp)
target_precompile_headers(media_tests REUSE_FROM test_support)
target_include_directories(media_tests PRIVATE ${CMAKE_SOURCE_DIR}/tools/mediagen)
target_link_libraries(media_tests PRIVATE game test_support test_main kit_headless kit_backend_headers GTest::gtest)
target_compile_definitions(media_tests PRIVATE
  MARVOLT_MEDIA_DIR="${CMAKE_BINARY_DIR}/media"
  MARVOLT_BUILD_DIR="${CMAKE_BINARY_DIR}"
  MARVOLT_SIM="$<TARGET_FILE:marvolt-sim>"
  MEDIAGEN_PATH="$<TARGET_FILE:mediagen>")
add_dependencies(media_tests media)
gtest_discover_tests(media_tests WORKING_DIRECTORY ${CMAKE_BINARY_DIR} DISCOVERY_TIMEOUT 60
                     PROPERTIES ${TAKES_A_CORE})
