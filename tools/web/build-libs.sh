#!/bin/sh
# Builds the SDL libraries of the browser build (SDL2, SDL2_image, SDL2_mixer, SDL2_ttf, freetype)
# from Debian's source packages with Emscripten, once: they are kept in
# ~/.cache/marvolt/web-libs-<versions>/ (or $MARVOLT_WEB_CACHE/web-libs-<versions>/), named after
# the versions of the sources, of Emscripten and of this recipe, so later builds only look them up.
# Prints that folder (include/, lib/) as its last line. Needs emscripten and dpkg-dev (make web
# installs them); adds a deb-src entry for the machine's own Debian archive when apt has none.
set -eu

here=$(cd "$(dirname "$0")" && pwd)
cache=${MARVOLT_WEB_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/marvolt}
jobs=${JOBS:-$(nproc)}
sudo=$([ "$(id -u)" = 0 ] || echo sudo)
export NODE_PATH=${NODE_PATH:-/usr/share/nodejs}  # Emscripten's optimiser needs Debian's acorn

# Source package, and the binary package whose version names the source to fetch.
packages="libsdl2:libsdl2-dev libsdl2-image:libsdl2-image-dev libsdl2-mixer:libsdl2-mixer-dev
libsdl2-ttf:libsdl2-ttf-dev freetype:libfreetype-dev"

# The installed version (make web installs the native -dev packages), else apt's candidate.
candidate() {
    installed=$(dpkg-query -W -f='${db:Status-Status} ${Version}' "$1" 2>/dev/null | awk '$1 == "installed" { print $2 }')
    [ -n "$installed" ] && echo "$installed" || apt-cache policy "$1" | awk '/Candidate:/ { print $2 }'
}

# ---- The cache folder's name: every version that goes into the libraries ----
key="em$(dpkg-query -W -f='${Version}' emscripten)"
for entry in $packages; do
    version=$(candidate "${entry#*:}")
    [ -n "$version" ] && [ "$version" != "(none)" ] || { echo "build-libs: apt knows no ${entry#*:}" >&2; exit 1; }
    key="$key-${entry%%:*}_$version"
done
recipe=$(sha256sum <"$here/libs/CMakeLists.txt" | cut -c1-8)
prefix="$cache/web-libs-$(echo "$key-r$recipe" | tr -c 'A-Za-z0-9.+_\n-' '_')"
if [ -f "$prefix/built" ]; then
    echo "$prefix"
    exit 0
fi

# Two checkouts building at once share the cache: the second waits for the first to finish
# (then finds its libraries) instead of removing the first one's work folder under it.
mkdir -p "$cache"
if [ -z "${MARVOLT_WEB_CACHE_LOCKED:-}" ]; then
    MARVOLT_WEB_CACHE_LOCKED=1 exec flock "$cache/.lock" "$0" "$@"
fi
if [ -f "$prefix/built" ]; then
    echo "$prefix"
    exit 0
fi

# ---- Sources: Debian's, of the same versions as the machine's own packages ----
if [ -z "$(apt-cache showsrc libsdl2 2>/dev/null)" ]; then
    echo "build-libs: adding deb-src entries for the machine's Debian archive" >&2
    sh "$here/deb-src.sh" | $sudo tee /etc/apt/sources.list.d/marvolt-deb-src.sources >/dev/null
    $sudo apt-get update -qq
fi
work="$prefix.work"
rm -rf "$work"
mkdir -p "$work/src"
log="$work/build.log"
echo "build-libs: building SDL2, SDL2_image, SDL2_mixer, SDL2_ttf and freetype for the browser" \
    "(once, a few minutes; log: $log)" >&2
# On failure the log's end says why.
trap '[ -f "$log" ] && tail -n 30 "$log" >&2' EXIT
for entry in $packages; do
    # A rebuild of the same source adds "+bN" to the binary's version only.
    version=$(candidate "${entry#*:}" | sed 's/+b[0-9]*$//')
    (cd "$work/src" && apt-get source -qq "${entry%%:*}=$version") >>"$log" 2>&1
done
folder() {
    find "$work/src" -mindepth 1 -maxdepth 1 -type d -name "$1-[0-9]*" | head -n 1
}

# ---- Build and install into the cache ----
emcmake cmake -S "$here/libs" -B "$work/build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_INSTALL_PREFIX="$work/prefix" \
    -DSDL2_SOURCE="$(folder libsdl2)" -DIMAGE_SOURCE="$(folder libsdl2-image)" \
    -DMIXER_SOURCE="$(folder libsdl2-mixer)" -DTTF_SOURCE="$(folder libsdl2-ttf)" \
    -DFREETYPE_SOURCE="$(folder freetype)" >>"$log" 2>&1
cmake --build "$work/build" -j "$jobs" >>"$log" 2>&1
cmake --install "$work/build" >>"$log" 2>&1
trap - EXIT
rm -rf "$prefix"
mv "$work/prefix" "$prefix"
echo "$key (recipe $recipe)" >"$prefix/built"
rm -rf "$work"
# Libraries of older versions are of no more use.
find "$cache" -mindepth 1 -maxdepth 1 -name 'web-libs-*' ! -path "$prefix" -exec rm -rf {} +
echo "$prefix"
