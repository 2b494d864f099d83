# Fails when a file of the game (shell, stage, actors) includes SDL: only the kit may.
file(GLOB_RECURSE game_files ${ROOT}/src/shell/* ${ROOT}/src/stage/* ${ROOT}/src/actors/*)
foreach(f IN LISTS game_files)
  file(STRINGS ${f} hits REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"](SDL2/)?SDL")
  if(hits)
    message(FATAL_ERROR "${f} includes SDL; only src/platform may")
  endif()
endforeach()
