#!/usr/bin/env python3
"""Runs fuzz targets long: each until it has executed RUNS inputs or fuzzed SECONDS.

usage: fuzz-long.py [--runs N] [--seconds S] [--jobs J] [--report FILE] TARGET...

Each target starts from build/fuzz-corpus/TARGET (what earlier runs found) and its seeds in
fuzz/seeds/TARGET. A crash, leak or hang ends libFuzzer's run; its input is kept under
build/fuzz-long/TARGET/ and the run goes on with what is left of the budget (at most
MAX_FINDINGS times, so one shallow fault cannot eat the budget). One line per target goes to
stdout and to the report: target, executions, coverage (edges), crashes and where their inputs are.
"""
import argparse
import concurrent.futures
import re
import shutil
import subprocess
import sys
import threading
import time
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent
BUILD = ROOT / "build"
MAX_FINDINGS = 5
HANG_SECONDS = 25  # one input running this long counts as a hang


def fuzz(target: str, runs: int, seconds: int) -> dict:
    binary = BUILD / "host" / "fuzz" / target
    corpus = BUILD / "fuzz-corpus" / target
    found = BUILD / "fuzz-long" / target
    shutil.rmtree(found, ignore_errors=True)
    corpus.mkdir(parents=True, exist_ok=True)
    found.mkdir(parents=True)
    executions, edges, findings = 0, 0, []
    deadline = time.monotonic() + seconds
    while executions < runs and len(findings) < MAX_FINDINGS:
        left = int(deadline - time.monotonic())
        if left <= 0:
            break
        log = found / f"run-{len(findings)}.log"
        with log.open("w") as out:
            subprocess.run([str(binary), f"-runs={runs - executions}", f"-max_total_time={left}",
                            f"-timeout={HANG_SECONDS}", "-print_final_stats=1",
                            f"-artifact_prefix={found}/", str(corpus), str(ROOT / "fuzz" / "seeds" / target)],
                           stdout=out, stderr=subprocess.STDOUT, check=False)
        text = log.read_text(errors="replace")
        units = re.findall(r"^stat::number_of_executed_units:\s*(\d+)", text, re.M)
        covered = [int(c) for c in re.findall(r"\bcov: (\d+)", text)]
        executions += int(units[-1]) if units else 0
        edges = max([edges, *covered])
        new = sorted(p for p in found.iterdir() if p.name.split("-")[0] in ("crash", "leak", "timeout", "oom")
                     and p not in findings)
        if not new:
            if not units:  # neither a finding nor a normal end: the fuzzer itself failed
                findings.append(log)
            break
        findings += new
    return {"target": target, "executions": executions, "edges": edges, "crashes": len(findings),
            "inputs": " ".join(str(p.relative_to(ROOT)) for p in findings)}


def line(result: dict) -> str:
    text = f"{result['target']:<22} executions {result['executions']:>10}  edges {result['edges']:>5}  crashes {result['crashes']}"
    return text + (f"  ({result['inputs']})" if result["inputs"] else "")


def main() -> int:
    parser = argparse.ArgumentParser()
    parser.add_argument("--runs", type=int, default=10_000_000)
    parser.add_argument("--seconds", type=int, default=1800)
    parser.add_argument("--jobs", type=int, default=1)
    parser.add_argument("--report", type=Path, default=BUILD / "fuzz-long.txt")
    parser.add_argument("targets", nargs="+")
    args = parser.parse_args()
    missing = [t for t in args.targets if not (BUILD / "host" / "fuzz" / t).is_file()]
    if missing:
        print("fuzz-long: no such fuzz target built: " + " ".join(missing), file=sys.stderr)
        return 2
    args.report.parent.mkdir(parents=True, exist_ok=True)
    args.report.write_text(f"# {args.runs} executions or {args.seconds} s per target\n")
    lock = threading.Lock()
    results = []

    def run(target: str) -> None:
        result = fuzz(target, args.runs, args.seconds)
        with lock:  # each line as soon as its target ends, so a long campaign shows progress
            results.append(result)
            print(line(result), flush=True)
            with args.report.open("a") as report:
                report.write(line(result) + "\n")

    with concurrent.futures.ThreadPoolExecutor(max_workers=max(1, args.jobs)) as pool:
        for future in [pool.submit(run, t) for t in args.targets]:
            future.result()
    return 1 if any(r["crashes"] for r in results) else 0


if __name__ == "__main__":
    sys.exit(main())
