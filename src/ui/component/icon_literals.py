#!/usr/bin/env python3
"""Writes the icon component's literal table from the webfont's stylesheet.

Each rule `.mdi-NAME::before { content: "\\FXXXX"; }` becomes the entry
{"mdi2" + first letter + "-" + NAME, 0xFXXXX}, sorted by literal so the
component finds a literal by binary search.
"""
import re
import sys

RULE = re.compile(r'\.mdi-([a-z0-9-]+)::before\s*\{\s*content:\s*"\\([0-9A-Fa-f]+)"')


def main(stylesheet: str, output: str) -> None:
    with open(stylesheet, encoding="utf-8") as source:
        entries = {f"mdi2{name[0]}-{name}": int(code, 16) for name, code in RULE.findall(source.read())}
    if not entries:
        sys.exit(f"no icon rules in {stylesheet}")
    with open(output, "w", encoding="utf-8") as out:
        out.write("// Generated from the icon font's stylesheet; do not edit.\n")
        for literal in sorted(entries):
            out.write(f'{{"{literal}", 0x{entries[literal]:X}}},\n')


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2])
