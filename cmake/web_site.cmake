# Puts the browser build's site together (cmake -P, from cmake/web.cmake): every file but
# index.html is named after its content (name.<hash>.ext), and index.html names this build's
# files. A browser that keeps an older build's files in its cache can then never pair one with
# another build's: a new build brings new names, and only index.html need ever be asked again.
# In: GAME_DIR (marvolt.js, .wasm, .data as Emscripten linked them), PAGE_DIR (web/), ICON (may
# be empty), SITE_DIR.
cmake_minimum_required(VERSION 3.21)

set(made)
# Copies `source` into the site as <stem>.<hash>.<extension>; its name into `variable`.
function(add_hashed source stem extension variable)
  file(SHA256 "${source}" sum)
  string(SUBSTRING "${sum}" 0 16 sum)
  set(name "${stem}.${sum}.${extension}")
  file(COPY_FILE "${source}" "${SITE_DIR}/${name}" ONLY_IF_DIFFERENT)
  set(${variable} "${name}" PARENT_SCOPE)
  set(made ${made} "${name}" PARENT_SCOPE)
endfunction()

file(MAKE_DIRECTORY "${SITE_DIR}")
add_hashed("${GAME_DIR}/marvolt.wasm" marvolt wasm GAME_WASM)
add_hashed("${GAME_DIR}/marvolt.data" marvolt data GAME_DATA)
add_hashed("${GAME_DIR}/marvolt.js" marvolt js GAME_JS)
add_hashed("${PAGE_DIR}/page.js" page js PAGE_JS)
add_hashed("${PAGE_DIR}/page.css" page css PAGE_CSS)
if(EXISTS "${ICON}")
  add_hashed("${ICON}" icon png ICON_PNG)
  set(ICON_LINK "<link rel=\"icon\" href=\"${ICON_PNG}\">")
else()
  set(ICON_LINK "")
endif()
configure_file("${PAGE_DIR}/index.html" "${SITE_DIR}/index.html" @ONLY)

# What earlier builds left: their hashed files, and the names the site had before it hashed them.
file(GLOB left RELATIVE "${SITE_DIR}" "${SITE_DIR}/marvolt.*" "${SITE_DIR}/page.*" "${SITE_DIR}/icon*.png")
foreach(name IN LISTS left)
  if(NOT name IN_LIST made)
    file(REMOVE "${SITE_DIR}/${name}")
  endif()
endforeach()
