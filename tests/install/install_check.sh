#!/bin/bash
# What `make install` puts in place (here in a temporary DESTDIR): exactly the game, its
# media, menu entry, icons, metadata, manual page and documents (the README's pages beside it,
# its links holding), and the board, its simulator, their manual pages and documents and the
# systemd unit; the desktop entry and the metadata pass their validators; the manual pages
# document every option; the unit starts the board installed there; every file that states the
# version states the same one.
# Usage: install_check.sh PREFIX BUILD_DIR VERSION [DESTDIR]
#   PREFIX: where the build was installed (DESTDIR and prefix together).
set -u
prefix=$(realpath "$1") build=$(realpath "$2") version=$3 destdir=${4:+$(realpath "$4")}
id=io.github.marvolt.Marvolt

here=$(dirname "$(realpath "$0")")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; exit 1; }
cd "$prefix" || fail "nothing installed in $prefix"

# The whole tree, file by file: a developer tool or a stray file would show here.
{
    echo bin/marvolt
    echo bin/marvolt-board
    echo bin/marvolt-sim
    echo lib/systemd/system/marvolt-board.service
    echo lib/marvolt/marvolt-video.so
    echo share/man/man1/marvolt-board.1
    echo share/man/man1/marvolt-sim.1
    printf 'share/doc/marvolt-board/%s\n' copyright changelog
    echo "share/applications/$id.desktop"
    echo "share/metainfo/$id.metainfo.xml"
    echo share/man/man6/marvolt.6
    printf 'share/doc/marvolt/%s\n' README.md copyright changelog
    (cd "$here/../../docs" && find . -type f \( -name '*.md' -o -name '*.png' \) | sed 's|^\./|share/doc/marvolt/docs/|')
    for size in 16 32 48 64 128 256; do echo "share/icons/hicolor/${size}x$size/apps/$id.png"; done
    (cd "$build/media" && find . -type f | sed 's|^\./|share/marvolt/media/|')
} | sort > "$work/expected"
find . -type f | sed 's|^\./||' | sort > "$work/installed"
diff "$work/expected" "$work/installed" > "$work/tree.diff" ||
    fail "installed files differ from the expected ones (< missing, > extra): $(grep '^[<>]' "$work/tree.diff")"
for program in marvolt marvolt-board marvolt-sim; do
    [ -x "bin/$program" ] || fail "bin/$program is not executable"
done
diff -r "$build/media" share/marvolt/media > /dev/null || fail "the installed media differ from the build's"
# The installed simulator finds the video module where the install put it, and the media.
XDG_CONFIG_HOME=$work XDG_STATE_HOME=$work XDG_DATA_HOME=$work bin/marvolt-sim --replay "$here/../replays/stage1.replay" \
    --video "$work/installed.webm" --video-scale 1 --to 30 2> "$work/video.err" ||
    fail "the installed simulator made no video: $(cat "$work/video.err")"
[ -s "$work/installed.webm" ] || fail "the installed simulator's video is empty"
# The README's links to its pages and pictures hold where it is installed.
for target in $(grep -oE '(\]\(|src=")docs/[^)#"]*' share/doc/marvolt/README.md | sed -E 's/^(\]\(|src=")//' | sort -u); do
    [ -f "share/doc/marvolt/$target" ] || fail "the installed README links to $target, which is not installed"
done

desktop-file-validate "share/applications/$id.desktop" || fail "desktop-file-validate refused the desktop entry"
appstreamcli validate --no-net "share/metainfo/$id.metainfo.xml" || fail "appstreamcli refused the metadata"
grep -qx "Icon=$id" "share/applications/$id.desktop" || fail "the desktop entry does not name icon $id"
grep -q "<id>$id</id>" "share/metainfo/$id.metainfo.xml" || fail "the metadata's id is not $id"
grep -q "<launchable type=\"desktop-id\">$id.desktop</launchable>" "share/metainfo/$id.metainfo.xml" ||
    fail "the metadata does not launch $id.desktop"

for size in 16 32 48 64 128 256; do
    icon=share/icons/hicolor/${size}x$size/apps/$id.png
    measured=$(identify -format '%m %wx%h' "$icon")
    [ "$measured" = "PNG ${size}x$size" ] || fail "$icon is $measured"
done

# Each manual page reads without a groff warning and documents every option its --help lists.
for page in man6/marvolt.6 man1/marvolt-board.1 man1/marvolt-sim.1; do
    program=$(basename "${page%.*}")
    warnings=$(groff -man -Tutf8 -ww -z "share/man/$page" 2>&1)
    [ -z "$warnings" ] || fail "groff warns on $page: $warnings"
    manual=$(groff -man -Tascii "share/man/$page" 2>/dev/null | col -b)
    help=$("bin/$program" --help) || fail "$program --help failed"
    [ -n "$help" ] || fail "$program --help says nothing"
    for option in $(grep -o -- '--[a-z][a-z-]*' <<< "$help" | sort -u); do
        grep -q -- "$option" <<< "$manual" || fail "$page does not document $option"
    done
done

# The unit starts the board installed here, which finds the simulator beside it.
unit=lib/systemd/system/marvolt-board.service
start=$(sed -n 's/^ExecStart=\([^ ]*\).*/\1/p' "$unit")
[ "$destdir$start" = "$prefix/bin/marvolt-board" ] || fail "the unit starts $start, not the installed board"
grep -Eq '@[a-z]+@' "$unit" && fail "the unit has a mark left unfilled: $(grep -E '@[a-z]+@' "$unit")"
systemd-analyze security --offline=yes --threshold=25 "$unit" > /dev/null || fail "the installed unit's exposure is over 2.5"

grep -q "<release version=\"$version\"" "share/metainfo/$id.metainfo.xml" || fail "no release $version in the metadata"
grep -q "\"Marvolt $version\"" share/man/man6/marvolt.6 || fail "the manual page is not of version $version"
head -1 share/doc/marvolt/changelog | grep -q "^marvolt ($version)" || fail "the changelog does not start at $version"
[ "$(bin/marvolt --version)" = "marvolt $version" ] || fail "marvolt --version says '$(bin/marvolt --version)'"
[ "$(bin/marvolt-board --version)" = "marvolt-board $version" ] ||
    fail "marvolt-board --version says '$(bin/marvolt-board --version)'"
grep -q "\"Marvolt $version\"" share/man/man1/marvolt-board.1 || fail "the board's manual page is not of version $version"
echo "PASS: $(wc -l < "$work/installed") files installed, all as expected"
