"""The application's output throughput through the launcher's three output modes, on a real runtime.

The test application Flood (tests/e2e/apps) writes MB mebibytes to System.out and as many to
System.err in 64-byte lines and returns. Reported, in one run with one warm wineserver:
  - throughput in stdoutMode/stderrMode 1 (log files) and 2 (captured for the error dialog) divided
    by mode 0 (the streams go to the launcher's own, here a file): the flood's time is each run's
    time less the median time of the same launcher flooding nothing;
  - the launcher process's peak resident memory in mode 2 flooding 8 and 128 MB per stream, as a
    ratio (the capture keeps only what the dialog shows, so near 1).
Run with `make bench-output` (after `make`); needs a cached real runtime (scripts/fetch-runtimes.py).
`--baseline-template FILE` also times mode 2 through a launcher made from another x64 template (an
earlier build, say), interleaved with the others, and reports the current build's mode 2 against it.
"""
import argparse
import statistics
import sys
import tempfile
import time
from pathlib import Path

from benchlib import timed
from fixtures import pack

import harness  # noqa: E402
from real import RealApp  # noqa: E402

RUNS = 3
MB = 32


def peak_memory(wine, exe, *args) -> int:
    """Largest VmHWM (kB) of the run's app.exe process, sampled until it ends."""
    launcher = wine.start(exe, *args)
    peak = 0
    while launcher.alive:
        for pid in launcher.processes():
            try:
                if b"app.exe" not in Path(f"/proc/{pid}/cmdline").read_bytes():
                    continue
                status = Path(f"/proc/{pid}/status").read_text()
            except OSError:
                continue
            hwm = next((int(line.split()[1]) for line in status.splitlines() if line.startswith("VmHWM:")), 0)
            peak = max(peak, hwm)
        time.sleep(0.05)
    result = launcher.wait(30)
    assert result.exit_code == 0, result
    return peak


def main() -> int:
    parser = argparse.ArgumentParser()
    parser.add_argument("--baseline-template", type=Path, help="an x64 launcher template to compare mode 2 with")
    parser.add_argument("--runs", type=int, default=RUNS, help="timed runs of each mode (a busy machine wants more)")
    args = parser.parse_args()
    found = harness.runtimes.available()
    if not found:
        print(harness.runtimes.missing_reason())
        return 1
    runtime = found.get(17) or found[min(found)]
    wine = harness.session()
    try:
        with tempfile.TemporaryDirectory(dir=harness.paths.REPO_ROOT / "build") as name:
            folder = Path(name)
            apps = {mode: RealApp(wine, folder / f"mode{mode}", runtime, main="Flood", jvm_options="-Xmx64m",
                                  stdoutMode=mode, stderrMode=mode, stdoutLogFile="out.log",
                                  stderrLogFile="err.log", useStartDirectory=False)
                    for mode in (0, 1, 2)}
            runs = {mode: app.exe for mode, app in apps.items()}
            if args.baseline_template:
                baseline = apps[2].exe.with_name("baseline.exe")
                made = pack("build", apps[2].exe.with_suffix(".toml"), "-o", baseline, "--template",
                            args.baseline_template.resolve())
                assert made.returncode == 0, made.stderr
                runs["2 (baseline template)"] = baseline
            for exe in runs.values():  # warm the server, the disk cache and Wine's DLLs
                timed(wine, exe, "0", "return", timeout=300)
            empty, times = [], {mode: [] for mode in runs}
            for _ in range(args.runs):  # interleaved, so that drift affects every mode alike
                empty.append(timed(wine, apps[0].exe, "0", "return", timeout=300))
                for mode, exe in runs.items():
                    times[mode].append(timed(wine, exe, str(MB), "return", timeout=600))
            base = statistics.median(empty)
            flood = {mode: statistics.median(t) - base for mode, t in times.items()}
            small = peak_memory(wine, apps[2].exe, "8", "return")
            large = peak_memory(wine, apps[2].exe, "128", "return")
        total = 2 * MB
        print(f"start flooding nothing: median {base * 1000:.0f} ms; {total} MB through each mode, "
              f"{args.runs} runs each, Java {runtime.version}")
        for mode in runs:
            print(f"  mode {mode}: median flood {flood[mode] * 1000:.0f} ms, {total / flood[mode]:.1f} MB/s, "
                  f"throughput ratio to mode 0 {flood[0] / flood[mode]:.3f}")
        if args.baseline_template:
            print(f"mode 2 throughput of this build to the baseline template's: "
                  f"{flood['2 (baseline template)'] / flood[2]:.3f}")
        print(f"peak memory in mode 2: {small / 1024:.0f} MiB flooding 16 MB, {large / 1024:.0f} MiB flooding "
              f"256 MB; ratio {large / small:.3f}")
    finally:
        harness.close_session()
    return 0


if __name__ == "__main__":
    sys.exit(main())
