#!/bin/bash
# The link check passes on the real README and docs/, passes on a small tree of links that are
# right though easy to get wrong, and fails, naming the link, on each planted break.
# Usage: links_test.sh PYTHON3 CHECK_LINKS_PY SOURCE_DIR
set -u
python=$1 check=$2 source=$3
fail() { echo "FAIL: $*"; exit 1; }

"$python" "$check" "$source" || fail "the project's own pages have broken links (above)"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
good() {
    rm -rf "$work/tree" && mkdir -p "$work/tree/docs" && touch "$work/tree/docs/pic.png"
    cat > "$work/tree/README.md" <<'PAGE'
# Top

<img src="docs/pic.png" alt="a picture beside the pages">
See [the page](docs/page.md), [its odd heading](docs/page.md#one-game-one-entry),
[a code heading](docs/page.md#marvolt-sim), [the second Notes](docs/page.md#notes-1),
[a path with a space](docs/two%20words.md) and [here](#top). [Elsewhere](https://example.org/x.md).
PAGE
    cat > "$work/tree/docs/page.md" <<'PAGE'
# Page

## One game, one entry
## `marvolt-sim`
## Notes
## Notes

![from docs/](pic.png) and back [up](../README.md#top).

```
[inside code](nowhere.md) is not a link
```
`[nor in a span](nowhere.md)`
PAGE
    touch "$work/tree/docs/two words.md"
}

good
"$python" "$check" "$work/tree" > "$work/out" || fail "links that are right were refused: $(cat "$work/out")"

# Each break: the page it goes into, the line, what the check must name.
breaks=(
    "README.md|[gone](docs/missing.md)|no file docs/missing.md"
    "README.md|[no such heading](docs/page.md#two-games)|no heading #two-games in docs/page.md"
    "docs/page.md|![as from the top](docs/pic.png)|no file docs/docs/pic.png"
    "docs/page.md|[a third Notes](#notes-2)|no heading #notes-2 in docs/page.md"
    "docs/page.md|[punctuation kept](#one-game,-one-entry)|no heading #one-game,-one-entry"
    "README.md|<img src=\"docs/nothing.png\">|no file docs/nothing.png"
    "README.md|[absolute](/docs/page.md)|not relative"
)
for case in "${breaks[@]}"; do
    IFS='|' read -r page line expect <<< "$case"
    good
    printf '\n%s\n' "$line" >> "$work/tree/$page"
    if "$python" "$check" "$work/tree" > "$work/out"; then
        fail "the check passed with $line in $page"
    fi
    grep -qF -- "$expect" "$work/out" || fail "for $line in $page it did not say '$expect': $(cat "$work/out")"
done
echo "PASS: the pages' links hold, and ${#breaks[@]} planted breaks were each found"
