# marvolt-sim's videos, read back by FFmpeg's own tools; their sound measured against the desktop's
# mixer (mix_reference: the desktop's sound code over SDL2_mixer, on SDL's disk driver).
find_program(FFPROBE ffprobe REQUIRED)
find_program(FFMPEG ffmpeg REQUIRED)
add_executable(mix_reference ${CMAKE_CURRENT_LIST_DIR}/mix_reference.cpp ${CMAKE_SOURCE_DIR}/src/platform/sdl/mixer_sound.cpp)
target_include_directories(mix_reference PRIVATE ${CMAKE_SOURCE_DIR}/src/platform/sdl)
target_link_libraries(mix_reference PRIVATE kit_backend_headers PkgConfig::SDL2 PkgConfig::SDL2_MIXER)
target_compile_definitions(main_tests PRIVATE FFPROBE="${FFPROBE}" FFMPEG="${FFMPEG}"
                           MIX_REFERENCE="$<TARGET_FILE:mix_reference>")
add_dependencies(main_tests mix_reference)

# The simulator as the browser build composes it for node, natively: the headless kit with
# no_video.cpp in place of FFmpeg's videos. Its screens must offer no video.
add_executable(marvolt-sim-no-video ${SIM_SOURCES} ${CMAKE_SOURCE_DIR}/src/platform/video/no_video.cpp
               $<TARGET_OBJECTS:kit_headless>)
target_include_directories(marvolt-sim-no-video PRIVATE ${CMAKE_SOURCE_DIR}/src/platform/headless)
target_link_libraries(marvolt-sim-no-video PRIVATE game kit_core)
target_compile_definitions(main_tests PRIVATE MARVOLT_SIM_NO_VIDEO="$<TARGET_FILE:marvolt-sim-no-video>")
add_dependencies(main_tests marvolt-sim-no-video)
