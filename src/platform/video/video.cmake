# The video of a replay: video_writer (FFmpeg) and sound_mix (the desktop mixer's rules, offline)
# in a module of their own, marvolt-video.so, which the kit's video operations (video_kit.cpp,
# linked by the desktop and the simulator) load on the first video. The browser build takes
# no_video.cpp instead.
pkg_check_modules(FFMPEG REQUIRED IMPORTED_TARGET libavcodec libavformat libavutil libswresample libswscale)
set(video_dir ${CMAKE_CURRENT_LIST_DIR})

add_library(marvolt-video MODULE ${video_dir}/video_module.cpp ${video_dir}/video_writer.cpp ${video_dir}/sound_mix.cpp)
target_link_libraries(marvolt-video PRIVATE PkgConfig::FFMPEG PkgConfig::SDL2)
# Beside the programs, where they look for it (and as installed, in lib/marvolt/).
set_target_properties(marvolt-video PROPERTIES PREFIX "" LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})
add_dependencies(marvolt-video check_layer_boundaries)

add_library(kit_video STATIC ${video_dir}/video_kit.cpp)
target_include_directories(kit_video PRIVATE ${video_dir})
target_link_libraries(kit_video PUBLIC kit_core ${CMAKE_DL_LIBS} PRIVATE kit_backend_headers)

# The writer and the mix linked whole, for their own tests and benchmark (tests/platform/video, bench/).
add_library(video_writer STATIC ${video_dir}/video_writer.cpp ${video_dir}/sound_mix.cpp)
target_include_directories(video_writer PUBLIC ${video_dir})
target_link_libraries(video_writer PUBLIC PkgConfig::FFMPEG PkgConfig::SDL2)
