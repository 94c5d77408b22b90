"""GoogleTest programs of the win64 build under Wine: find them, ask them for their cases, run them.

Every GoogleTest program is run through run_gtest, and a pytest test per case comes from the program's
own --gtest_list_tests (gtest_cases), so that no test file copies the names of the cases."""
import json
import re
import time
from functools import lru_cache
from pathlib import Path
from typing import Callable, Dict, List, Optional

import pytest

from . import paths
from . import session as _session
from .wine import PathLike, RunResult

_PASSED = re.compile(r"^\[  PASSED  \] (\d+) tests?\.", re.M)


def run_gtest(exe_path: PathLike, *args: PathLike, env: Optional[Dict[str, Optional[str]]] = None,
              timeout: float = 120, session=None, serve: Optional[Callable[[str], None]] = None) -> RunResult:
    """Run the GoogleTest program EXE_PATH under Wine. The calling test fails (pytest.fail, with the
    program's whole output) when the program times out, exits non-zero, prints no "[  PASSED  ]"
    line, or ran no test at all (a --gtest_filter that matches nothing). SERVE, when given, is called
    with the output so far every 50 ms while the program runs, to do what the program asks for in it."""
    exe = Path(exe_path)
    args = tuple(map(str, args))
    if not exe.is_file():
        pytest.fail(f"{exe} is missing: build it in the win64 build folder "
                    f"(cmake --build <build-win64> --target {exe.stem})", pytrace=False)
    session = session or _session()
    full_env = {"GTEST_COLOR": "no", **(env or {})}
    if serve is None:
        r = session.run(exe, *args, env=full_env, timeout=timeout)
    else:
        running = session.start(exe, *args, env=full_env)
        deadline = time.monotonic() + timeout
        while running.alive and time.monotonic() < deadline:
            serve(running.output_so_far())
            time.sleep(0.05)
        r = running.wait(max(deadline - time.monotonic(), 0.1))
    problems = []
    if r.timed_out:
        problems.append(f"timed out after {timeout} s")
    elif r.exit_code != 0:
        problems.append(f"exit code {r.exit_code}")
    passed = _PASSED.search(r.stdout)
    if passed is None:
        problems.append('no "[  PASSED  ]" line')
    elif int(passed.group(1)) == 0:
        problems.append("no test ran")
    if problems:
        pytest.fail(f"{exe.name} {' '.join(args)}: {'; '.join(problems)}\n"
                    f"--- stdout ---\n{r.stdout}--- stderr ---\n{r.stderr}", pytrace=False)
    return r


@lru_cache(maxsize=None)
def gtest_program(name: str) -> Path:
    """The GoogleTest program built by the CMake target NAME, wherever in the win64 build folder its
    source folder puts it (the newest when there are several). When it has not been built: the path
    it would have at the top of the build folder, which run_gtest reports as missing."""
    found = sorted(paths.build_win64().rglob(f"{name}.exe"), key=lambda p: p.stat().st_mtime)
    return found[-1] if found else paths.build_win64() / f"{name}.exe"


def parse_gtest_list(text: str) -> List[str]:
    """The "Suite.Case" names in the output of --gtest_list_tests ("Suite." lines, then indented
    cases; "# GetParam() = ..." comments and anything before the first suite are passed over)."""
    cases, suite = [], None
    for line in text.splitlines():
        name = line.split("#", 1)[0].strip()
        if not name:
            continue
        if not line[0].isspace():
            suite = name if name.endswith(".") and " " not in name else None
        elif suite:
            cases.append(suite + name)
    return cases


def gtest_cases(exe_path: PathLike, gtest_filter: str = "*", session=None) -> List[str]:
    """The cases of the GoogleTest program EXE_PATH that GTEST_FILTER selects, for
    pytest.mark.parametrize. The program is asked once per build: the answer is kept beside it in
    EXE.cases.json. A program that is missing, or whose listing fails or selects nothing, gives
    [GTEST_FILTER], so that the one test made from it fails with run_gtest's reason instead of
    vanishing from the run."""
    exe = Path(exe_path)
    if not exe.is_file():
        return [gtest_filter]
    cache_path = exe.with_name(exe.name + ".cases.json")
    stat = exe.stat()
    stamp = [stat.st_size, stat.st_mtime_ns]
    try:
        cache = json.loads(cache_path.read_text())
        if cache.get("stamp") != stamp:
            cache = {}
    except (OSError, ValueError):
        cache = {}
    lists = cache.setdefault("lists", {})
    if gtest_filter not in lists:
        r = (session or _session()).run(exe, "--gtest_list_tests", f"--gtest_filter={gtest_filter}",
                                        env={"GTEST_COLOR": "no"}, timeout=60)
        if r.timed_out or r.exit_code != 0:
            return [gtest_filter]
        lists[gtest_filter] = parse_gtest_list(r.stdout)
        cache["stamp"] = stamp
        try:
            cache_path.write_text(json.dumps(cache, indent=1))
        except OSError:
            pass
    return lists[gtest_filter] or [gtest_filter]
