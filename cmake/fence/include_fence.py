#!/usr/bin/env python3
"""The include fence, both ways.

The system's own folders (os2, screen, cdrom, player) may include only the
headers the allow-list names for them: their own layers below them and a
short list of standard headers. host/ may include nothing of the system's
own code above the platform (player, screen, cdrom): it sits behind os2.
Every include that breaks a rule is one line on standard output; the exit
code is 1 when there is any.

    include_fence.py ROOT [ALLOW_LIST]
"""
import pathlib
import re
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]')
SYSTEM = ("os2", "screen", "cdrom", "player")
ABOVE_THE_PLATFORM = ("player/", "screen/", "cdrom/")
SOURCES = (".h", ".hpp", ".cpp", ".cc")


def read_allow_list(path):
    """{folder: (set of <headers>, set of "folder/" prefixes)}; '*' applies to every folder."""
    allowed = {}
    section = None
    for number, raw in enumerate(path.read_text().splitlines(), 1):
        line = raw.split("#", 1)[0].strip()
        if not line:
            continue
        if line.startswith("[") and line.endswith("]"):
            section = line[1:-1]
            allowed.setdefault(section, (set(), set()))
            continue
        if section is None:
            sys.exit(f"{path}:{number}: an entry before the first [folder]")
        if line.startswith("<") and line.endswith(">"):
            allowed[section][0].add(line[1:-1])
        elif line.startswith('"') and line.endswith('/"'):
            allowed[section][1].add(line[1:-1])
        else:
            sys.exit(f"{path}:{number}: neither <header> nor \"folder/\": {raw}")
    return allowed


def includes(path):
    for number, line in enumerate(path.read_text(errors="replace").splitlines(), 1):
        match = INCLUDE.match(line)
        if match:
            yield number, match.group(1), match.group(2)


def sources(folder):
    return sorted(p for p in folder.rglob("*") if p.suffix in SOURCES and p.is_file())


def main():
    root = pathlib.Path(sys.argv[1])
    allow_path = pathlib.Path(sys.argv[2]) if len(sys.argv) > 2 else pathlib.Path(__file__).with_name("allowed_includes")
    allowed = read_allow_list(allow_path)
    every = allowed.get("*", (set(), set()))
    broken = []
    for folder in SYSTEM:
        headers, prefixes = allowed.get(folder, (set(), set()))
        headers, prefixes = headers | every[0], prefixes | every[1]
        for path in sources(root / folder):
            for number, kind, name in includes(path):
                ok = name in headers if kind == "<" else any(name.startswith(p) for p in prefixes)
                if not ok:
                    what = f"<{name}>" if kind == "<" else f'"{name}"'
                    broken.append(f"{path.relative_to(root)}:{number}: {what} is not on {folder}/'s list")
    for path in sources(root / "host"):
        for number, kind, name in includes(path):
            if kind == '"' and name.startswith(ABOVE_THE_PLATFORM):
                broken.append(f'{path.relative_to(root)}:{number}: "{name}" is above host/, which stands behind os2/')
    for line in broken:
        print(line)
    return 1 if broken else 0


if __name__ == "__main__":
    sys.exit(main())
