"""What the diagnostic trace costs: the same launcher started with KORVANE_TRACE unset and set, and,
given a baseline template (a launcher built before the trace existed), that launcher too.

Each launcher is packaged from one config (the test-double JVM, whose main returns at once) and
started by the same warm wineserver, interleaved, so that drift affects all alike. Reports the
median wall and processor times and the ratios: trace off / baseline (goal: 1.00 within noise)
and trace on / trace off.
Run with `make bench-trace` or `python3 bench/trace.py [--baseline LAUNCHER-TEMPLATE.exe]`.
"""
import argparse
import statistics
import sys
import tempfile
from pathlib import Path

from benchlib import measured

import harness  # noqa: E402
from double import MAIN, double_dll  # noqa: E402
from fixtures import pack, write_config  # noqa: E402

RUNS = 31


def packaged(folder: Path, name: str, values: dict, template: Path | None) -> Path:
    config = write_config(folder / f"{name}.toml", values)
    target = folder / f"{name}.exe"
    extra = ["--template", template] if template else []
    result = pack("build", config, "-o", target, "--arch", "x64", *extra)
    assert result.returncode == 0, result.stderr
    return target


def main() -> int:
    parser = argparse.ArgumentParser()
    parser.add_argument("--baseline", type=Path, help="a launcher template to compare the trace-off start with")
    args = parser.parse_args()
    wine = harness.session()
    try:
        with tempfile.TemporaryDirectory() as folder:
            folder = Path(folder)
            values = {"mainClass": MAIN, "jreSearchOrder": "0", "allowMultipleInstances": True,
                      "jvmPathList": wine.windows_path(double_dll())}
            launcher = packaged(folder, "current", values, None)
            trace = wine.windows_path(folder / "current.trace.log")
            kinds = {"trace off": (launcher, {"KORVANE_TRACE": None}),
                     "trace on": (launcher, {"KORVANE_TRACE": trace})}
            if args.baseline:
                kinds["baseline"] = (packaged(folder, "baseline", values, args.baseline), {"KORVANE_TRACE": None})
            samples = {kind: ([], []) for kind in kinds}

            def run(kind):
                exe, env = kinds[kind]
                wall, cpu = measured(wine, exe, env=env)
                samples[kind][0].append(wall)
                samples[kind][1].append(cpu)

            for _ in range(3):  # warm the server, the disk cache and Wine's DLLs
                for kind in kinds:
                    run(kind)
            samples = {kind: ([], []) for kind in kinds}
            for _ in range(RUNS):
                for kind in kinds:
                    run(kind)
        medians = {kind: (statistics.median(w), statistics.median(c)) for kind, (w, c) in samples.items()}
        for kind, (wall, cpu) in medians.items():
            print(f"{kind}: median wall {wall * 1000:.1f} ms, processor {cpu * 1000:.1f} ms ({RUNS} runs)")
        if "baseline" in medians:
            off, base = medians["trace off"], medians["baseline"]
            print(f"trace off / baseline: wall {off[0] / base[0]:.3f}, processor {off[1] / base[1]:.3f} (goal 1.00)")
        on, off = medians["trace on"], medians["trace off"]
        print(f"trace on / trace off: wall {on[0] / off[0]:.3f}, processor {on[1] / off[1]:.3f}")
    finally:
        harness.close_session()
    return 0


if __name__ == "__main__":
    sys.exit(main())
