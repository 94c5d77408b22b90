"""What the benchmarks share: the end-to-end harness on the path, a Wine session that reports the
machine's load around it, a timed run, the cached runtimes."""
import contextlib
import os
import resource
import runpy
import sys
import time
from pathlib import Path

REPO_ROOT = Path(__file__).resolve().parents[1]
sys.path.insert(0, str(REPO_ROOT / "tests" / "e2e"))


@contextlib.contextmanager
def loaded_session():
    """The harness's Wine session, closed after; the load average printed before and after, since a
    busy machine moves every figure."""
    import harness
    loads = lambda: " ".join(f"{x:.2f}" for x in os.getloadavg())  # noqa: E731
    wine = harness.session()
    print(f"load average before: {loads()} on {os.cpu_count()} cores")
    try:
        yield wine
    finally:
        harness.close_session()
        print(f"load average after: {loads()}")


def timed(wine, exe, *args, cwd=None, timeout: float = 300) -> float:
    """Wall time of one run of a program that must succeed."""
    return measured(wine, exe, *args, cwd=cwd, timeout=timeout)[0]


def measured(wine, exe, *args, cwd=None, env=None, timeout: float = 300) -> tuple:
    """Wall time and processor time (user + system) of one run of a program that must succeed. The
    processor time is the program's own process (the wineserver's share is not in it): other work on
    a busy machine barely changes it, but a program that sleeps does not show its sleep there."""
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    start = time.perf_counter()
    result = wine.run(exe, *args, cwd=cwd, env=env, timeout=timeout)
    elapsed = time.perf_counter() - start
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    assert result.exit_code == 0, result
    return elapsed, (after.ru_utime + after.ru_stime) - (before.ru_utime + before.ru_stime)


def runtime_folders() -> dict:
    """The real Windows runtimes setup cached, by feature release ("17": folder), oldest first."""
    fetcher = runpy.run_path(str(REPO_ROOT / "scripts" / "fetch-runtimes.py"))
    root = fetcher["cache_root"]()
    releases = sorted(fetcher["RUNTIMES"].items(), key=lambda item: int(item[0]))
    return {feature: root / feature for feature, (version, sha) in releases
            if fetcher["is_cached"](root / feature, version, sha)}
