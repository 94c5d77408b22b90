#!/usr/bin/env python3
"""The shape of the launcher's own code, for comparing two states of the tree.

    python3 scripts/code-shape.py [TREE]          # TREE defaults to this checkout

Prints lines per folder (launcher code only: no tests, no korvane-pack), the largest folder's
share, the ten longest functions, manual release calls outside the wrappers that own them,
mutable globals declared in headers, and the `duplicates --most 200` pairs not marked
boilerplate (when the duplicates command is on PATH)."""
import re
import shutil
import subprocess
import sys
from pathlib import Path

LAUNCHER_FOLDERS = ("launcher", "service", "jvm", "classarchive", "options", "runtime", "archives", "ui", "winbase",
                    "resources", "base")
TEST_FILE = re.compile(r"_(test|wintest|jvmtest)\.(cpp|h)$")
SOURCE = re.compile(r"\.(cpp|h)$")

# Calls that give something back by hand; the wrappers that exist to make them are not counted.
RELEASE = re.compile(r"\b(releaseText|free|CloseHandle|FreeLibrary|RegCloseKey|CloseServiceHandle|LocalFree|"
                     r"HeapFree|FindClose|DeleteObject|DeleteDC|LeaveCriticalSection|DeleteCriticalSection|"
                     r"UnmapViewOfFile|DestroyWindow|DeregisterEventSource|ReleaseMutex)\s*\(")
WRAPPER_FILES = ("win_handles.h", "text.h", "text.cpp", "scoped_lock_win.h")
GLOBAL_DECL = re.compile(r"^\s*extern\s+(?!\"C\")(?!const\b)(?!constexpr\b)[\w:<>\s\*&]+\b\w+\s*(\[[^\]]*\])?\s*;")


def launcher_files(tree: Path):
    for folder in LAUNCHER_FOLDERS:
        root = tree / folder
        if not root.is_dir():
            continue
        for path in sorted(root.rglob("*")):
            if (path.is_file() and SOURCE.search(path.name) and not TEST_FILE.search(path.name)
                    and "testdata" not in path.parts):
                yield folder, path


def code_lines(text: str):
    """Lines that hold code: no blank lines, no comment-only lines."""
    in_block = False
    for line in text.splitlines():
        s = line.strip()
        if in_block:
            if "*/" in s:
                in_block = False
            continue
        if not s or s.startswith("//"):
            continue
        if s.startswith("/*"):
            in_block = "*/" not in s
            continue
        yield line


def functions(path: Path):
    """(lines, name) of each function body in a file: a brace opened after a ')' (maybe followed by
    const/noexcept/override or an initializer list) at the depth of a namespace or class."""
    lines = path.read_text(errors="replace").splitlines()
    depth, scope_depths, start, name, header = 0, [], None, None, ""
    for number, line in enumerate(lines, 1):
        code = re.sub(r'"(\\.|[^"\\])*"|\'(\\.|[^\'\\])*\'|//.*', "", line)
        for ch in code:
            if ch == "{":
                if start is None:
                    match = re.search(r"([\w:~<>]+)\s*\([^;{}]*\)\s*(const|noexcept|override|\s|:[^{;]*)*$",
                                      header.strip())
                    is_scope = re.search(r"\b(namespace|class|struct|enum|union|extern)\b[^()]*$", header)
                    if match and not is_scope and match.group(1) not in ("if", "for", "while", "switch", "return"):
                        start, name, start_depth = number, match.group(1), depth
                depth += 1
                header = ""
            elif ch == "}":
                depth -= 1
                header = ""
                if start is not None and depth == start_depth:
                    yield number - start + 1, f"{name} ({path}:{start})"
                    start = None
            elif ch == ";" and start is None:
                header = ""
            else:
                header += ch
        header += " "


def main() -> int:
    tree = Path(sys.argv[1] if len(sys.argv) > 1 else Path(__file__).resolve().parent.parent)
    per_folder, longest, releases, globals_ = {}, [], {}, []
    for folder, path in launcher_files(tree):
        text = path.read_text(errors="replace")
        per_folder[folder] = per_folder.get(folder, 0) + sum(1 for _ in code_lines(text))
        if path.suffix == ".cpp":
            longest.extend(functions(path))
        if path.name not in WRAPPER_FILES:
            for line in code_lines(text):
                for call in RELEASE.findall(line):
                    releases[call] = releases.get(call, 0) + 1
        if path.suffix == ".h":
            globals_.extend(f"{path.relative_to(tree)}: {line.strip()}" for line in code_lines(text)
                            if GLOBAL_DECL.match(line))
    total = sum(per_folder.values())
    print(f"launcher code lines (no tests, no blank or comment lines): {total}")
    for folder, count in sorted(per_folder.items(), key=lambda kv: -kv[1]):
        print(f"  {folder:13} {count:6}  {100 * count / total:5.1f}%")
    print("ten longest functions (lines):")
    for length, name in sorted(longest, reverse=True)[:10]:
        print(f"  {length:4}  {name.replace(str(tree) + '/', '')}")
    print(f"manual release calls: {sum(releases.values())}  " +
          " ".join(f"{k}={v}" for k, v in sorted(releases.items(), key=lambda kv: -kv[1])))
    print(f"mutable globals declared in headers: {len(globals_)}")
    for g in globals_:
        print(f"  {g}")
    if shutil.which("duplicates"):
        out = subprocess.run(["duplicates", "--most", "200", "--seconds", "120"], cwd=tree, text=True,
                             capture_output=True).stdout
        rows = [l for l in out.splitlines() if re.match(r"D\d+ ", l)]
        print(f"duplicates --most 200: {len(rows)} pairs, {sum('boilerplate' not in r for r in rows)} not boilerplate")
    return 0


if __name__ == "__main__":
    sys.exit(main())
