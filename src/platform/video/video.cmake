# The video of a replay: video_writer (FFmpeg) and sound_mix (the desktop mixer's rules, offline),
# and over them the kit's video operations (video_kit.cpp), which the desktop and the simulator
# link. The browser build takes no_video.cpp instead.
pkg_check_modules(FFMPEG REQUIRED IMPORTED_TARGET libavcodec libavformat libavutil libswresample libswscale)
add_library(video_writer STATIC ${CMAKE_CURRENT_LIST_DIR}/video_writer.cpp ${CMAKE_CURRENT_LIST_DIR}/sound_mix.cpp)
# Its headers are for the kit's operations, and for its own tests and benchmark (tests/video, bench/).
target_include_directories(video_writer PUBLIC ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(video_writer PUBLIC PkgConfig::FFMPEG PkgConfig::SDL2)
add_dependencies(video_writer check_layer_boundaries)

add_library(kit_video STATIC ${CMAKE_CURRENT_LIST_DIR}/video_kit.cpp)
target_link_libraries(kit_video PUBLIC kit_core PRIVATE video_writer kit_backend_headers)
