#!/usr/bin/env python3
"""Fails on an include line that runs up or sideways between the source folders.

The rooms, lowest first (docs/architecture.md):
  core/text, core/base, core/records, core/data, core/stores,
  then core/print, core/reports, core/backup side by side, then core/payments (it writes
  its review as a report), then core/legacy (the import),
  then ui, then screens/<subject> side by side, then app.
A file may include its own room and any lower one; nothing else.
"""
import re
import sys
from pathlib import Path

RANKS = {
    "core/text": 0,
    "core/base": 1,
    "core/records": 2,
    "core/data": 3,
    "core/stores": 4,
    "core/print": 5,
    "core/reports": 5,
    "core/payments": 5.5,
    "core/backup": 5,
    "core/legacy": 6,
    "ui": 7,
    "screens": 8,
    "app": 9,
}
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"')


def room(path):
    """The room of a path relative to src: its rank and its name (a screen's subject included)."""
    parts = path.split("/")
    if parts[0] == "core" and len(parts) > 2:
        name = "/".join(parts[:2])
    elif parts[0] == "screens" and len(parts) > 2:
        return RANKS["screens"], "/".join(parts[:2])
    else:
        name = parts[0]
    return RANKS.get(name), name


def check(src):
    faults = []
    for file in sorted(src.rglob("*")):
        if file.suffix not in (".h", ".cpp") or not file.is_file():
            continue
        where = file.relative_to(src).as_posix()
        rank, name = room(where)
        if rank is None:
            faults.append(f"{where}: not in any room of the layer map")
            continue
        for number, line in enumerate(file.read_text(encoding="utf-8").splitlines(), 1):
            match = INCLUDE.match(line)
            if not match or "/" not in match.group(1):
                continue  # a generated header (Version.h, moc) or a system one
            target_rank, target_name = room(match.group(1))
            if target_rank is None:
                faults.append(f"{where}:{number}: {line.strip()}  -- {match.group(1)} is in no room")
            elif target_name != name and target_rank >= rank:
                way = "sideways" if target_rank == rank else "upward"
                faults.append(f"{where}:{number}: {line.strip()}  -- {name} may not include {target_name} ({way})")
    return faults


def main():
    src = Path(sys.argv[1] if len(sys.argv) > 1 else Path(__file__).resolve().parents[2] / "src")
    faults = check(src)
    for fault in faults:
        print(fault)
    if faults:
        print(f"include lines against the layer map under {src}")
        return 1
    print(f"every include line under {src} points down")
    return 0


if __name__ == "__main__":
    sys.exit(main())
