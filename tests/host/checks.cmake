# A video made in the theatre, read back by FFmpeg's ffprobe.
find_program(FFPROBE ffprobe REQUIRED)
target_compile_definitions(host_tests PRIVATE FFPROBE="${FFPROBE}")
