#!/bin/bash
# The Debian packages, made by CPack from this build: the game's and the board's, named and
# described as Debian wants them, lintian finds no error in either (nor a warning in the
# board's), the game unpacked from its package starts like an installed one, and the board
# unpacked beside it checks a replay with the simulator and media the packages installed.
# Run under xvfb-run.
# Usage: package_check.sh BUILD_DIR VERSION START_CHECK TITLE_SHOT.png BOARD_START_CHECK REPLAY
set -u
build=$(realpath "$1") version=$2 start_check=$(realpath "$3") keep_shot=$4
board_start_check=$(realpath "$5") replay=$(realpath "$6")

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

# The board's package: the board, its simulator, manual pages and unit, the game's media left to
# the game's package it depends on, and no script that would enable or start the unit.
board_deb=$work/package/marvolt-board_${version}_$(dpkg --print-architecture).deb
[ -f "$board_deb" ] || fail "no $(basename "$board_deb"); made: $(ls "$work/package")"
board_field() { dpkg-deb -f "$board_deb" "$1"; }
[ "$(board_field Version)" = "$version" ] || fail "the board's package version is $(board_field Version)"
board_depends=$(board_field Depends)
for needed in "marvolt (= $version)" libpq5 libsqlite3-0 libssl3; do
    grep -qF "$needed" <<< "$board_depends" || fail "the board's Depends lacks $needed: $board_depends"
done
[ "$(board_field Description | wc -l)" -ge 3 ] || fail "the board's description has no long part"
dpkg-deb -c "$board_deb" | awk '$1 !~ /^d/ { print $1, $6 }' | sort > "$work/board_contents"
printf '%s\n' \
    '-rw-r--r-- ./usr/lib/systemd/system/marvolt-board.service' \
    '-rw-r--r-- ./usr/share/doc/marvolt-board/changelog.gz' \
    '-rw-r--r-- ./usr/share/doc/marvolt-board/copyright' \
    '-rw-r--r-- ./usr/share/man/man1/marvolt-board.1.gz' \
    '-rw-r--r-- ./usr/share/man/man1/marvolt-sim.1.gz' \
    '-rwxr-xr-x ./usr/bin/marvolt-board' \
    '-rwxr-xr-x ./usr/bin/marvolt-sim' | sort > "$work/board_expected"
diff "$work/board_expected" "$work/board_contents" > "$work/board.diff" ||
    fail "the board's package holds other files (< missing, > extra): $(grep '^[<>]' "$work/board.diff")"
mkdir "$work/control"
dpkg-deb -e "$board_deb" "$work/control"
scripts=$(cd "$work/control" && ls | grep -v -x -e control -e md5sums)
[ -z "$scripts" ] || fail "the board's package runs scripts at install: $scripts"
lintian "$board_deb" > "$work/board_lintian" 2> /dev/null
sed 's/^/  lintian: /' "$work/board_lintian"
grep -q '^[EW]:' "$work/board_lintian" && fail "lintian found errors or warnings in the board's package"

dpkg-deb -x "$board_deb" "$work/root"
unit=$work/root/usr/lib/systemd/system/marvolt-board.service
grep -q '^ExecStart=/usr/bin/marvolt-board ' "$unit" || fail "the unit does not start /usr/bin/marvolt-board: $(grep ExecStart= "$unit")"
grep -q '^\[Install\]' "$unit" || fail "the unit cannot be enabled: no [Install]"
"$work/root/usr/bin/marvolt-board" --help > /dev/null || fail "the unpacked marvolt-board --help failed"
bash "$board_start_check" "$work/root/usr/bin/marvolt-board" "$replay" || fail "the unpacked board did not check a replay"
echo "PASS: $(basename "$deb"), $(($(stat -c %s "$deb") / 1024)) KiB, no lintian error;" \
    "$(basename "$board_deb"), $(($(stat -c %s "$board_deb") / 1024)) KiB, lintian clean, the board checks a replay"
