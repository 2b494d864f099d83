#!/bin/bash
# What `make install` puts in place (here in a temporary DESTDIR): exactly the game, its
# media, menu entry, icons, metadata, manual page and documents; the desktop entry and the
# metadata pass their validators; every file that states the version states the same one.
# Usage: install_check.sh PREFIX BUILD_DIR VERSION
#   PREFIX: where the build was installed (DESTDIR and prefix together).
set -u
prefix=$(realpath "$1") build=$(realpath "$2") version=$3
id=io.github.marvolt.Marvolt

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; exit 1; }
cd "$prefix" || fail "nothing installed in $prefix"

# The whole tree, file by file: a developer tool or a stray file would show here.
{
    echo bin/marvolt
    echo "share/applications/$id.desktop"
    echo "share/metainfo/$id.metainfo.xml"
    echo share/man/man6/marvolt.6
    printf 'share/doc/marvolt/%s\n' README.md copyright changelog
    for size in 16 32 48 64 128 256; do echo "share/icons/hicolor/${size}x$size/apps/$id.png"; done
    (cd "$build/media" && find . -type f | sed 's|^\./|share/marvolt/media/|')
} | sort > "$work/expected"
find . -type f | sed 's|^\./||' | sort > "$work/installed"
diff "$work/expected" "$work/installed" > "$work/tree.diff" ||
    fail "installed files differ from the expected ones (< missing, > extra): $(grep '^[<>]' "$work/tree.diff")"
[ -x bin/marvolt ] || fail "bin/marvolt is not executable"
diff -r "$build/media" share/marvolt/media > /dev/null || fail "the installed media differ from the build's"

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

# The manual page reads without a groff warning and documents every option --help lists.
warnings=$(groff -man -Tutf8 -ww -z share/man/man6/marvolt.6 2>&1)
[ -z "$warnings" ] || fail "groff warns on the manual page: $warnings"
manual=$(groff -man -Tascii share/man/man6/marvolt.6 2>/dev/null | col -b)
for option in $(bin/marvolt --help | grep -o -- '--[a-z]\+' | sort -u); do
    grep -q -- "$option" <<< "$manual" || fail "the manual page does not document $option"
done

grep -q "<release version=\"$version\"" "share/metainfo/$id.metainfo.xml" || fail "no release $version in the metadata"
grep -q "\"Marvolt $version\"" share/man/man6/marvolt.6 || fail "the manual page is not of version $version"
head -1 share/doc/marvolt/changelog | grep -q "^marvolt ($version)" || fail "the changelog does not start at $version"
[ "$(bin/marvolt --version)" = "marvolt $version" ] || fail "marvolt --version says '$(bin/marvolt --version)'"
echo "PASS: $(wc -l < "$work/installed") files installed, all as expected"
