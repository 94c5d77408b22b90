#!/usr/bin/env python3
"""Runs the packaged example dist/hello.exe under Wine with a real Java runtime from the cache that
scripts/fetch-runtimes.py fills, found by the launcher's own search (JAVA_HOME), and prints what the
application wrote. Without a cached runtime it says how to get one. Never fails `make demo`: the
launcher is packaged either way; a demo that could not run says why in one line.

The Wine prefix is build/demo-wineprefix (made on first use, about 20 s), apart from the tests' one.
"""
import sys
from pathlib import Path

REPO = Path(__file__).resolve().parents[1]
sys.path.insert(0, str(REPO / "tests" / "e2e"))

import harness  # noqa: E402
from harness import runtimes  # noqa: E402

MINIMUM = 17  # examples/hello/hello.toml's minJavaVersion


def main() -> int:
    exe = REPO / "dist" / "hello.exe"
    found = {f: rt for f, rt in runtimes.available().items() if f >= MINIMUM}
    if not found:
        print(f"demo: {exe.relative_to(REPO)} is packaged; to run it, fetch a Java {MINIMUM}+ runtime "
              f"with `python3 scripts/fetch-runtimes.py` (into {runtimes.cache_root()}), then `make demo` again")
        return 0
    rt = found[max(found)]
    log = exe.parent / "hello.log"
    log.unlink(missing_ok=True)
    session = harness.WineSession(REPO / "build" / "demo-wineprefix",
                                  log=lambda msg: print(f"demo: {msg}", flush=True))
    try:
        session.open()
        java_home = session.windows_path(rt.home)
        print(f"demo: running dist/hello.exe under Wine with JAVA_HOME={java_home} (Java {rt.version})")
        result = session.run(exe, "first argument", "zweites Argument", cwd=exe.parent,
                             env={"JAVA_HOME": java_home}, timeout=120)
    finally:
        session.close()
    if result.exit_code != 0:
        print(f"demo: hello.exe ended with {result.exit_code}\n{result.stdout}{result.stderr}")
        return 0
    print("demo: what the application printed (dist/hello.log):")
    for line in log.read_text(encoding="utf-8", errors="replace").splitlines():
        print("  " + line)
    return 0


if __name__ == "__main__":
    sys.exit(main())
