# The video writer (src/platform/video): clips read back by FFmpeg's ffprobe and decoders, and
# failures that must leave no file.
find_program(FFPROBE ffprobe REQUIRED)
add_executable(video_tests ${CMAKE_CURRENT_LIST_DIR}/video_writer_test.cpp)
target_link_libraries(video_tests PRIVATE kit_video GTest::gtest GTest::gtest_main)
target_compile_definitions(video_tests PRIVATE FFPROBE="${FFPROBE}")
gtest_discover_tests(video_tests DISCOVERY_TIMEOUT 60)
