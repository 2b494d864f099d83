# The video writer and the offline sound mix (src/platform/video): clips read back by FFmpeg's
# ffprobe and decoders, failures that must leave no file, sums worked out by SDL2_mixer's rules.
find_program(FFPROBE ffprobe REQUIRED)
add_executable(video_tests
  ${CMAKE_CURRENT_LIST_DIR}/video_writer_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/sound_mix_test.cpp)
target_link_libraries(video_tests PRIVATE video_writer GTest::gtest test_main)
target_compile_definitions(video_tests PRIVATE FFPROBE="${FFPROBE}")
gtest_discover_tests(video_tests DISCOVERY_TIMEOUT 60 PROPERTIES ${TAKES_A_CORE})
