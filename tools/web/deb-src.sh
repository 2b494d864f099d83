#!/bin/sh
# Prints deb-src entries mirroring the machine's Debian deb entries (same archive, suites,
# components and signing key), in the deb822 form apt reads from sources.list.d/*.sources.
set -eu

# deb822 files: every stanza whose Types has "deb" (and not already "deb-src") and whose URIs
# point at a Debian archive.
for file in /etc/apt/sources.list.d/*.sources; do
    [ -f "$file" ] || continue
    awk '
        function flush() {
            if (is_deb && is_debian && !has_src) { printf "%s", stanza; print "" }
            stanza = ""; is_deb = 0; is_debian = 0; has_src = 0
        }
        /^[ \t]*#/ { next }
        /^[ \t]*$/ { flush(); next }
        /^Types:/ {
            for (n = 2; n <= NF; ++n) { if ($n == "deb") is_deb = 1; if ($n == "deb-src") has_src = 1 }
            stanza = stanza "Types: deb-src\n"; next
        }
        /^URIs:/ { if ($0 ~ /debian/) is_debian = 1 }
        { stanza = stanza $0 "\n" }
        END { flush() }
    ' "$file"
done

# One-line entries ("deb [options] URI suite components...") become deb822 stanzas too.
for file in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
    [ -f "$file" ] || continue
    awk '
        $1 != "deb" || $0 !~ /debian/ { next }
        {
            signed = ""; n = 2
            if ($2 ~ /^\[/) {
                for (; n <= NF; ++n) {
                    if ($n ~ /signed-by=/) { signed = $n; sub(/.*signed-by=/, "", signed); sub(/\]$/, "", signed) }
                    if ($n ~ /\]$/) { ++n; break }
                }
            }
            print "Types: deb-src"; print "URIs: " $n; print "Suites: " $(n + 1)
            comps = ""; for (c = n + 2; c <= NF; ++c) comps = comps (comps ? " " : "") $c
            print "Components: " comps
            if (signed) print "Signed-By: " signed
            print ""
        }
    ' "$file"
done
