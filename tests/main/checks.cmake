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
