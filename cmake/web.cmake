# The browser build (make web): the game with the kit's web backend, compiled by Emscripten into
# site/ (index.html, and marvolt.js, .wasm and .data under names carrying their content's hash).
# Configured with emcmake, apart from
# the native build; tools/web/build-libs.sh builds the SDL libraries it links and
# tools/mediagen (natively) the media it packs.
set(MARVOLT_WEB_LIBS "" CACHE PATH "Prefix of the SDL libraries built for the browser (include/, lib/)")
set(MARVOLT_MEDIA_DIR "" CACHE PATH "Folder of the generated media (a native build's media/)")
set(MARVOLT_ICON "" CACHE FILEPATH "The page's icon (a PNG the media generator made)")
foreach(input MARVOLT_WEB_LIBS MARVOLT_MEDIA_DIR)
  if(NOT IS_DIRECTORY "${${input}}")
    message(FATAL_ERROR "${input} must name a folder (make web sets it)")
  endif()
endforeach()

# Text is drawn with IPAGothic, as on the desktop; the page carries only the characters the game
# draws (printable ASCII and those in the game's own strings), which keeps it megabytes smaller.
execute_process(COMMAND fc-match -f "%{file}" "IPAGothic:lang=ja" OUTPUT_VARIABLE IPAG_FONT)
get_filename_component(IPAG_FONT "${IPAG_FONT}" REALPATH)
if(NOT EXISTS "${IPAG_FONT}")
  message(FATAL_ERROR "IPAGothic not found (package fonts-ipafont-gothic)")
endif()
include(cmake/layers.cmake)
set(GAME_LAYERS ${MARVOLT_LAYERS})
list(REMOVE_ITEM GAME_LAYERS replay_file platform)
set(GAME_TEXT_GLOBS)
foreach(layer IN LISTS GAME_LAYERS)
  list(APPEND GAME_TEXT_GLOBS src/${layer}/*.cpp src/${layer}/*.h)
endforeach()
file(GLOB GAME_TEXT_SOURCES CONFIGURE_DEPENDS ${GAME_TEXT_GLOBS})
list(TRANSFORM GAME_TEXT_SOURCES PREPEND "--text-file=" OUTPUT_VARIABLE TEXT_FILE_OPTIONS)
set(WEB_FONT ${CMAKE_BINARY_DIR}/fonts/ipag.ttf)
add_custom_command(
  OUTPUT ${WEB_FONT}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/fonts
  COMMAND /usr/bin/python3 -m fontTools.subset ${IPAG_FONT} --unicodes=U+0020-007E ${TEXT_FILE_OPTIONS}
          --notdef-outline --output-file=${WEB_FONT}
  DEPENDS ${IPAG_FONT} ${GAME_TEXT_SOURCES}
  COMMENT "Cutting IPAGothic down to the game's characters"
  VERBATIM)
add_custom_target(web_font DEPENDS ${WEB_FONT})

# ---- The kit: the core (less its fontconfig lookup), the SDL pieces the desktop shares, and the
# web backend ----
file(GLOB WEB_KIT_SOURCES CONFIGURE_DEPENDS src/platform/core/*.cpp src/platform/sdl/*.cpp src/platform/web/*.cpp)
list(APPEND WEB_KIT_SOURCES src/platform/video/no_video.cpp)  # a page makes no video
list(FILTER WEB_KIT_SOURCES EXCLUDE REGEX "kit_fontconfig\\.cpp$")
add_library(kit_web STATIC ${WEB_KIT_SOURCES})
target_include_directories(kit_web PUBLIC src/platform ${MARVOLT_WEB_LIBS}/include
                           PRIVATE src/platform/core src/platform/sdl)

# ---- The game, every layer of the list but the programs ----
list(REMOVE_ITEM GAME_LAYERS main)
set(GAME_FOLDERS src/replay_file)
foreach(layer IN LISTS GAME_LAYERS)
  list(APPEND GAME_FOLDERS src/${layer})
endforeach()
list(TRANSFORM GAME_FOLDERS APPEND /*.cpp OUTPUT_VARIABLE WEB_GAME_GLOBS)
file(GLOB WEB_GAME_SOURCES CONFIGURE_DEPENDS ${WEB_GAME_GLOBS})
add_library(game_web STATIC ${WEB_GAME_SOURCES})
target_include_directories(game_web PUBLIC src/platform ${GAME_FOLDERS})
# Replays name the game version they were made by: the same as the desktop's, so they play there.
target_compile_definitions(game_web PRIVATE MARVOLT_VERSION="${PROJECT_VERSION}")

# ---- The page ----
set(SITE_DIR ${CMAKE_BINARY_DIR}/site)
set(WEB_PRE_JS ${CMAKE_SOURCE_DIR}/src/platform/web/web_pre.js)
add_executable(marvolt src/main/game_main.cpp)
target_compile_definitions(marvolt PRIVATE MARVOLT_VERSION="${PROJECT_VERSION}")
# By path, in this order: -lSDL2 and the like would ask Emscripten for its download-only ports.
target_link_libraries(marvolt PRIVATE game_web kit_web
  ${MARVOLT_WEB_LIBS}/lib/libSDL2_ttf.a ${MARVOLT_WEB_LIBS}/lib/libfreetype.a
  ${MARVOLT_WEB_LIBS}/lib/libSDL2_image.a ${MARVOLT_WEB_LIBS}/lib/libSDL2_mixer.a
  ${MARVOLT_WEB_LIBS}/lib/libSDL2.a)
add_dependencies(marvolt web_font)
file(GLOB WEB_MEDIA_FILES ${MARVOLT_MEDIA_DIR}/*)
# Linked into game/; the site takes its files from there under names carrying their hash.
set(GAME_DIR ${CMAKE_BINARY_DIR}/game)
set_target_properties(marvolt PROPERTIES
  SUFFIX ".js"
  RUNTIME_OUTPUT_DIRECTORY ${GAME_DIR}
  LINK_DEPENDS "${WEB_PRE_JS};${WEB_FONT};${WEB_MEDIA_FILES}")
# Through a file: CMake would escape their '$' once too often on the command line.
set(WEB_LIBRARY_FUNCS ${CMAKE_BINARY_DIR}/library_funcs.json)
file(WRITE ${WEB_LIBRARY_FUNCS} "[\"$autoResumeAudioContext\", \"$dynCall\"]\n")
target_link_options(marvolt PRIVATE
  # PresentFrame and the pause wait give the browser its turn from inside the game's own loop.
  -sASYNCIFY -sASYNCIFY_STACK_SIZE=65536
  -sALLOW_MEMORY_GROWTH=1 -sENVIRONMENT=web
  # The page calls main when the player clicks, so sound may start.
  -sINVOKE_RUN=0 "-sEXPORTED_RUNTIME_METHODS=['callMain','ccall']"
  # SDL's audio calls these from its JavaScript; Emscripten's own SDL port would have added them.
  -sDEFAULT_LIBRARY_FUNCS_TO_INCLUDE=@${WEB_LIBRARY_FUNCS}
  "SHELL:--pre-js ${WEB_PRE_JS}"
  # Media in /marvolt/media (web_pre.js makes /marvolt the working folder), the font where
  # web.cpp looks for it; LZ4 packs the pictures and tunes to a fraction of their size.
  -sLZ4=1 "SHELL:--preload-file ${MARVOLT_MEDIA_DIR}@/marvolt/media" "SHELL:--preload-file ${WEB_FONT}@/fonts/ipag.ttf")

# The site: the game's files, the page (its script and style in files of their own) and its
# icon, each named after its content, and index.html naming them (cmake/web_site.cmake).
set(PAGE_SOURCES ${CMAKE_SOURCE_DIR}/web/index.html ${CMAKE_SOURCE_DIR}/web/page.js ${CMAKE_SOURCE_DIR}/web/page.css)
set(ICON_SOURCE "")
if(EXISTS "${MARVOLT_ICON}")
  set(ICON_SOURCE ${MARVOLT_ICON})
endif()
add_custom_command(
  OUTPUT ${SITE_DIR}/index.html
  COMMAND ${CMAKE_COMMAND} -DGAME_DIR=${GAME_DIR} -DPAGE_DIR=${CMAKE_SOURCE_DIR}/web -DICON=${ICON_SOURCE}
          -DSITE_DIR=${SITE_DIR} -P ${CMAKE_SOURCE_DIR}/cmake/web_site.cmake
  DEPENDS marvolt ${GAME_DIR}/marvolt.js ${PAGE_SOURCES} ${ICON_SOURCE} ${CMAKE_SOURCE_DIR}/cmake/web_site.cmake
  COMMENT "Naming the site's files after their content"
  VERBATIM)
add_custom_target(site ALL DEPENDS ${SITE_DIR}/index.html)

# ---- marvolt-sim for node: the same simulator in WebAssembly, to prove a replay plays the same ----
# One file (the .wasm inside: node's own fetch would look for it by URL), reading and writing the
# real disk, and ending with the simulator's own exit code.
file(GLOB SIM_KIT_SOURCES CONFIGURE_DEPENDS src/platform/core/*.cpp src/platform/headless/*.cpp)
list(FILTER SIM_KIT_SOURCES EXCLUDE REGEX "kit_fontconfig\\.cpp$")
file(GLOB SIM_SOURCES CONFIGURE_DEPENDS src/main/sim_*.cpp)
# A board's server of checks forks each one: node has no fork.
list(FILTER SIM_SOURCES EXCLUDE REGEX "sim_check_server\\.cpp$")
add_executable(marvolt-sim ${SIM_SOURCES} src/main/no_check_server.cpp ${SIM_KIT_SOURCES}
               src/platform/video/no_video.cpp)
target_include_directories(marvolt-sim PRIVATE src/platform src/platform/core src/platform/headless
                           ${MARVOLT_WEB_LIBS}/include)
target_compile_definitions(marvolt-sim PRIVATE MARVOLT_NODE_FONT="${WEB_FONT}")
target_link_libraries(marvolt-sim PRIVATE game_web
  ${MARVOLT_WEB_LIBS}/lib/libSDL2_ttf.a ${MARVOLT_WEB_LIBS}/lib/libfreetype.a
  ${MARVOLT_WEB_LIBS}/lib/libSDL2_image.a ${MARVOLT_WEB_LIBS}/lib/libSDL2.a)
add_dependencies(marvolt-sim web_font)
set_target_properties(marvolt-sim PROPERTIES SUFFIX ".js" RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})
target_link_options(marvolt-sim PRIVATE
  -sNODERAWFS=1 -sENVIRONMENT=node -sEXIT_RUNTIME=1 -sSINGLE_FILE=1 -sALLOW_MEMORY_GROWTH=1)
