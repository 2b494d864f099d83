# kit_video: the platform's video writer and offline sound mix (FFmpeg and SDL), for making a
# video of a replay. Included by the top-level CMakeLists.txt.
pkg_check_modules(FFMPEG REQUIRED IMPORTED_TARGET libavcodec libavformat libavutil libswresample libswscale)
add_library(kit_video STATIC
  ${CMAKE_CURRENT_LIST_DIR}/video_writer.cpp
  ${CMAKE_CURRENT_LIST_DIR}/sound_mix.cpp)
target_include_directories(kit_video PUBLIC ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(kit_video PUBLIC PkgConfig::FFMPEG PkgConfig::SDL2)
