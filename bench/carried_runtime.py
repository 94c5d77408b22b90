"""A launcher that carries its Java runtime, against the same application whose runtime lies beside it.

Reports, in one run with one warm wineserver, starts interleaved, medians (Java 21 unless another
feature release is named, such as `python3 bench/carried_runtime.py 25`):
  - korvane-pack's time to package the example with the runtime, and without;
  - the launcher's size against the runtime folder's size (goal <= 0.25), and the size of a launcher
    without a runtime (with `--baseline TEMPLATE`, also that of another build's template, such as
    one kept from before a change);
  - the first start, which unpacks the runtime (its folder removed before each), against a repeated
    start (goal <= 2.0);
  - a repeated start against the same application with the same runtime copied beside the launcher
    and named by jvmPathList (goal <= 1.02).
Run with `make bench-runtime` (after `make`). Skips with one line when the runtime is not cached.
"""
import shutil
import statistics
import sys
import tempfile
import time
from pathlib import Path

from benchlib import loaded_session, measured, runtime_folders

import harness  # noqa: E402
from fixtures import package  # noqa: E402
from realjvm import example_settings, paired, ratio, ms  # noqa: E402

ROUNDS = 9


def folder_size(folder: Path) -> int:
    return sum(p.stat().st_size for p in folder.rglob("*") if p.is_file() and not p.is_symlink())


def runtimes_folder(wine) -> Path:
    return next(wine.prefix.glob("drive_c/users/*/AppData/Local")) / "Korvane" / "runtimes"


def unpacked_folders(wine) -> list:
    return sorted(p for p in runtimes_folder(wine).glob("*") if p.is_dir())


def main() -> int:
    words = sys.argv[1:]
    baseline = None
    if "--baseline" in words:
        at = words.index("--baseline")
        baseline = Path(words[at + 1]).resolve()
        del words[at:at + 2]
    feature = words[0] if words else "21"
    runtime = runtime_folders().get(feature)
    if runtime is None:
        print(f"carried-runtime benchmark skipped: no Java {feature} runtime cached (scripts/setup.sh fetches it)")
        return 0
    with loaded_session() as wine:
        with tempfile.TemporaryDirectory(dir=harness.paths.REPO_ROOT / "build") as name:
            folder = Path(name)
            beside, carried, plain = folder / "beside", folder / "carried", folder / "plain"
            for f in (beside, carried, plain):
                f.mkdir()
            shutil.copytree(runtime, beside / "runtime")
            beside_exe = package(beside, example_settings(wine, beside / "runtime"), "hello.exe")
            start = time.perf_counter()
            plain_exe = package(plain, example_settings(wine, runtime), "hello.exe")
            plain_seconds = time.perf_counter() - start
            start = time.perf_counter()
            settings = example_settings(wine, runtime, jvmPathList="no-such-runtime\\jvm.dll")
            settings["runtime"] = str(runtime)
            carried_exe = package(carried, settings, "hello.exe")
            pack_seconds = time.perf_counter() - start
            runtime_bytes = folder_size(runtime)
            print(f"Java {feature}: korvane-pack packages the example in {pack_seconds:.1f} s with the runtime, "
                  f"{plain_seconds:.2f} s without")
            print(f"  launcher carrying the runtime: {carried_exe.stat().st_size:,} bytes; runtime folder "
                  f"{runtime_bytes:,} bytes: {carried_exe.stat().st_size / runtime_bytes:.3f} (goal <= 0.25)")
            print(f"  launcher without a runtime: {plain_exe.stat().st_size:,} bytes (template "
                  f"{(harness.paths.REPO_ROOT / 'dist' / 'templates' / 'launcher-x64.exe').stat().st_size:,})")
            if baseline:
                base = folder / "base"
                base.mkdir()
                base_exe = package(base, example_settings(wine, runtime), "hello.exe", template=baseline)
                print(f"  the same with {baseline.name}: {base_exe.stat().st_size:,} bytes (template "
                      f"{baseline.stat().st_size:,})")

            shutil.rmtree(runtimes_folder(wine), ignore_errors=True)
            first, repeated, laid_out = [], [], []
            for exe, cwd in ((carried_exe, carried), (beside_exe, beside)):
                measured(wine, exe, cwd=cwd, timeout=300)  # warm the files and the wineserver
            for _ in range(ROUNDS):
                shutil.rmtree(runtimes_folder(wine))
                first.append(measured(wine, carried_exe, cwd=carried, timeout=300)[0])
                pair = [(repeated, carried_exe, carried), (laid_out, beside_exe, beside)]
                if len(first) % 2 == 0:
                    pair.reverse()
                for values, exe, cwd in pair:
                    values.append(measured(wine, exe, cwd=cwd, timeout=300)[0])
            print(f"  first start (unpacking) {ms(first)}, repeated {ms(repeated)}: {ratio(first, repeated):.3f} "
                  f"(paired {paired(first, repeated):.3f}; goal <= 2.0)")
            print(f"  repeated start {ms(repeated)}, runtime beside the launcher {ms(laid_out)}: "
                  f"{ratio(repeated, laid_out):.3f} (paired {paired(repeated, laid_out):.3f}; goal <= 1.02)")
            print(f"  unpacked into {', '.join(p.name for p in unpacked_folders(wine))}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
