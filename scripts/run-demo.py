#!/usr/bin/env python3
"""Runs the packaged example dist/hello.exe under Wine with a real Java runtime from the cache that
scripts/fetch-runtimes.py fills, found by the launcher's own search (JAVA_HOME), and prints what the
application wrote. Then packages dist/hello-with-runtime.exe, which carries that runtime, and runs it
with no runtime to be found anywhere (no JAVA_HOME, its search order empty of places that have one).
Without a cached runtime it says how to get one. Never fails `make demo`: the launcher is packaged
either way; a demo that could not run says why in one line.

The Wine prefix is build/demo-wineprefix (made on first use, about 20 s), apart from the tests' one.
"""
import shutil
import subprocess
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
        if not shown(exe, result, log):
            return 0
        carried = with_runtime(rt)
        if carried is None:
            return 0
        folder = REPO / "build" / "demo-alone"
        shutil.rmtree(folder, ignore_errors=True)
        folder.mkdir(parents=True)
        alone = folder / carried.name
        shutil.copyfile(carried, alone)
        print(f"demo: running {carried.relative_to(REPO)} ({carried.stat().st_size:,} bytes, carrying Java "
              f"{rt.version}) alone in {folder.relative_to(REPO)}, with no JAVA_HOME and no search")
        result = session.run(alone, "carried", cwd=folder, env={"JAVA_HOME": ""}, timeout=300)
        shown(alone, result, folder / "hello.log")
    finally:
        session.close()
    return 0


def shown(exe: Path, result, log: Path) -> bool:
    if result.exit_code != 0:
        print(f"demo: {exe.name} ended with {result.exit_code}\n{result.stdout}{result.stderr}")
        return False
    print(f"demo: what the application printed ({log.name}):")
    for line in log.read_text(encoding="utf-8", errors="replace").splitlines():
        print("  " + line)
    return True


def with_runtime(rt) -> Path | None:
    """dist/hello-with-runtime.exe: the example carrying the runtime, found by nothing else (its search
    order names only jvmPathList, which names no runtime)."""
    config = REPO / "build" / "demo-with-runtime.toml"
    text = (REPO / "examples" / "hello" / "hello.toml").read_text(encoding="utf-8")
    text = text.replace('"../../build/examples/hello/hello.jar"', f'"{REPO / "build/examples/hello/hello.jar"}"')
    config.write_text(text + f'\nruntime = "{rt.home}"\njreSearchOrder = "0"\njvmPathList = "no-runtime-here"\n',
                      encoding="utf-8")
    target = REPO / "dist" / "hello-with-runtime.exe"
    done = subprocess.run([REPO / "dist" / "korvane-pack", "build", config, "-o", target, "--arch", "x64"],
                          capture_output=True, text=True)
    if done.returncode != 0:
        print(f"demo: {target.name} could not be packaged: {done.stderr.strip()}")
        return None
    return target


if __name__ == "__main__":
    sys.exit(main())
