# The layers of src, bottom to top: the one list the build makes its libraries from (each sees the
# headers of its own folder and of the layers before it, and links only those) and the boundary
# check (cmake/check_boundary.cmake) holds every include to.
set(MARVOLT_LAYERS replay_file platform state actors stage game replay board_client menu host main)

# The platform is kit.h, the contract, and its parts; the game sees kit.h alone. Each part sees
# kit.h and the parts named here (its own included): the core; the SDL pieces the desktop and the
# browser share; one folder a backend, none of which sees another's; and the video of a replay,
# which the desktop and the simulator link.
set(MARVOLT_PLATFORM_PARTS core sdl desktop web headless video)
set(MARVOLT_PLATFORM_core_SEES core)
set(MARVOLT_PLATFORM_video_SEES core video)
set(MARVOLT_PLATFORM_sdl_SEES core sdl)
set(MARVOLT_PLATFORM_desktop_SEES core sdl desktop)
set(MARVOLT_PLATFORM_web_SEES core sdl web)
set(MARVOLT_PLATFORM_headless_SEES core headless)
# The programs in src/main may also drive the backend they are linked with: the simulator its
# headless kit (headless.h).
set(MARVOLT_MAIN_SEES_PARTS headless)

# Outside libraries, and the only folders that may include them (a prefix of the header's path).
set(MARVOLT_FOREIGN SDL X11 curl emscripten fontconfig FFmpeg)
set(MARVOLT_FOREIGN_SDL_PATTERN "^(SDL2/)?SDL")
set(MARVOLT_FOREIGN_SDL_IN platform)
set(MARVOLT_FOREIGN_X11_PATTERN "^X11/")
set(MARVOLT_FOREIGN_X11_IN platform/desktop)
set(MARVOLT_FOREIGN_curl_PATTERN "^curl/")
set(MARVOLT_FOREIGN_curl_IN platform/desktop)
set(MARVOLT_FOREIGN_emscripten_PATTERN "^emscripten")
set(MARVOLT_FOREIGN_emscripten_IN platform/web)
set(MARVOLT_FOREIGN_fontconfig_PATTERN "^fontconfig/")
set(MARVOLT_FOREIGN_fontconfig_IN platform/core)
set(MARVOLT_FOREIGN_FFmpeg_PATTERN "^lib(avcodec|avformat|avutil|swresample|swscale)/")
set(MARVOLT_FOREIGN_FFmpeg_IN platform/video)
