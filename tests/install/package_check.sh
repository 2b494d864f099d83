#!/bin/bash
# The Debian package, made by CPack from this build: named and described as Debian wants it,
# lintian finds no error in it, and the game unpacked from it starts like an installed one.
# Run under xvfb-run. Usage: package_check.sh BUILD_DIR VERSION START_CHECK [TITLE_SHOT.png]
set -u
build=$(realpath "$1") version=$2 start_check=$(realpath "$3") keep_shot=${4:-}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/package" > "$work/cpack.log" 2>&1 ||
    fail "cpack failed: $(cat "$work/cpack.log")"
deb=$work/package/marvolt_${version}_$(dpkg --print-architecture).deb
[ -f "$deb" ] || fail "no $(basename "$deb"); made: $(ls "$work/package")"

field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Version)" = "$version" ] || fail "package version $(field Version), not $version"
[ "$(field Section)" = games ] || fail "section $(field Section), not games"
depends=$(field Depends)
for needed in fonts-ipafont-gothic libsdl2-2.0-0 libsdl2-mixer-2.0-0 libc6; do
    grep -q "\b$needed\b" <<< "$depends" || fail "Depends lacks $needed: $depends"
done
[ "$(field Description | wc -l)" -ge 3 ] || fail "the description has no long part"
dpkg-deb -c "$deb" | awk '{ print $1, $6 }' > "$work/contents"
grep -qx -- '-rwxr-xr-x ./usr/games/marvolt' "$work/contents" || fail "no program in /usr/games"
grep -q ' ./usr/bin/' "$work/contents" && fail "the package has a /usr/bin: $(grep ' ./usr/bin/' "$work/contents")"

# Lintian speaks its mind on stdout; a root user also earns a note on stderr.
lintian "$deb" > "$work/lintian" 2> /dev/null
sed 's/^/  lintian: /' "$work/lintian"
grep -q '^E:' "$work/lintian" && fail "lintian found errors"

dpkg-deb -x "$deb" "$work/root"
bash "$start_check" "$work/root/usr/games/marvolt" "$work/root" ${keep_shot:+"$keep_shot"} || fail "the unpacked game did not start right"
echo "PASS: $(basename "$deb"), $(($(stat -c %s "$deb") / 1024)) KiB, no lintian error"
