#!/usr/bin/env python3
"""Every relative link in README.md and docs/*.md must name a file that exists, and every
heading anchor it names must be there, as a forge renders the page.
Usage: check_links.py ROOT   (exit 0 when all hold, else 1, naming each broken link)"""
import os
import re
import sys
from urllib.parse import unquote

LINK = re.compile(r'!?\[[^\]]*\]\(\s*<?([^)\s>]+)>?(?:\s+"[^"]*")?\s*\)')
HTML_LINK = re.compile(r'<(?:a|img)\b[^>]*?\b(?:href|src)\s*=\s*"([^"]*)"', re.I)
HTML_ID = re.compile(r'<[a-z]+\b[^>]*?\b(?:id|name)\s*=\s*"([^"]*)"', re.I)
HEADING = re.compile(r'^ {0,3}(#{1,6})\s+(.*?)(?:\s+#+)?\s*$')
FENCE = re.compile(r'^ {0,3}(```|~~~)')
CODE_SPAN = re.compile(r'(`+)(.+?)\1')


def slug(heading):
    """A forge's anchor for a heading: its text as shown, lower-case, spaces to '-', every
    punctuation mark but '-' and '_' dropped."""
    text = re.sub(r'!?\[([^\]]*)\]\([^)]*\)', r'\1', heading)  # a link shows its text only
    text = re.sub(r'<[^>]+>', '', text).strip().lower()
    return re.sub(r'[^\w\- ]', '', text).replace(' ', '-')


def lines_outside_code(path):
    """(line number, the line, the line with its code spans blanked) outside fenced code."""
    fence = None
    with open(path, encoding='utf-8') as f:
        for number, line in enumerate(f, 1):
            line = line.rstrip('\n')
            mark = FENCE.match(line)
            if mark and fence is None:
                fence = mark.group(1)
            elif mark and mark.group(1) == fence:
                fence = None
            elif fence is None:
                yield number, line, CODE_SPAN.sub(lambda m: ' ' * len(m.group(0)), line)


ANCHORS = {}


def anchors(path):
    if path not in ANCHORS:
        found, seen = set(), {}
        for _, line, prose in lines_outside_code(path):
            heading = HEADING.match(line)
            if heading:
                base = slug(heading.group(2))
                count = seen.get(base, 0)  # a repeated heading gets -1, -2... as forges number them
                seen[base] = count + 1
                found.add(base if count == 0 else f'{base}-{count}')
            found.update(HTML_ID.findall(prose))
        ANCHORS[path] = found
    return ANCHORS[path]


def broken_links(root):
    pages = [os.path.join(root, 'README.md')]
    docs = os.path.join(root, 'docs')
    if os.path.isdir(docs):
        pages += sorted(os.path.join(docs, n) for n in os.listdir(docs) if n.endswith('.md'))
    broken = []
    for page in pages:
        if not os.path.isfile(page):
            broken.append(f'{os.path.relpath(page, root)}: missing')
            continue
        for number, _, prose in lines_outside_code(page):
            for target in LINK.findall(prose) + HTML_LINK.findall(prose):
                if re.match(r'[a-z][a-z0-9+.-]*:', target, re.I):
                    continue  # another site's page: not this check's
                where = f'{os.path.relpath(page, root)}:{number}: {target}'
                if target.startswith('/'):
                    broken.append(f'{where}: not relative (it works on one forge only)')
                    continue
                path, _, anchor = target.partition('#')
                file = os.path.normpath(os.path.join(os.path.dirname(page), unquote(path))) if path else page
                if not os.path.exists(file):
                    broken.append(f'{where}: no file {os.path.relpath(file, root)}')
                elif anchor and file.endswith('.md') and unquote(anchor) not in anchors(file):
                    broken.append(f'{where}: no heading #{anchor} in {os.path.relpath(file, root)}')
    return pages, broken


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    pages, broken = broken_links(sys.argv[1])
    for line in broken:
        print('BROKEN', line)
    if broken:
        return 1
    print(f'links: {len(pages)} pages, every relative link and anchor found')
    return 0


if __name__ == '__main__':
    sys.exit(main())
