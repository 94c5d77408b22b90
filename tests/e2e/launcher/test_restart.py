"""restartExitCode under Wine with the test-double JVM: an application that ends with the code is
started again with the same arguments in the same folder, and the caller sees the last exit code."""
import re

import pytest

from double import DoubleApp
from real import RealApp, require

ARGUMENTS = ("one", "two words", "Grüße ✓")
SHOWN = 'args=["one", "two words", "Grüße ✓"]'
LIMIT = "The application asked to be restarted 10 times in a row and is not started again."


def start_folder(tmp_path):
    folder = tmp_path / "started here"
    folder.mkdir()
    return folder


def test_an_application_that_asks_once_runs_twice_and_the_caller_sees_the_second_exit_code(wine, tmp_path):
    start = start_folder(tmp_path)
    marker = tmp_path / "restarted-once"
    app = DoubleApp(wine, tmp_path, [f"exit-once 3 {wine.windows_path(marker)}", "exit 5"], restartExitCode=3,
                    console=True)
    result = wine.run(app.exe, *ARGUMENTS, cwd=start, timeout=60)
    assert result.exit_code == 5, result.stderr + app.log
    assert app.main_calls() == [f'main thread="main" {SHOWN}'] * 2
    # The second launch held the single-instance mutex: the first let it go before it started.
    assert "already running" not in result.stderr
    assert app.lines("property user.dir=") == [f"property user.dir={wine.windows_path(start)}"] * 2
    assert app.lines("exit-hook") == ["exit-hook 3", "exit-hook 5"]
    assert app.lines("exit-once:") == [f"exit-once: {wine.windows_path(marker)} exists"]


def test_an_application_that_always_asks_stops_at_the_bound_with_the_message(wine, tmp_path):
    app = DoubleApp(wine, tmp_path, ["exit 3"], restartExitCode=3, console=True)
    result = wine.run(app.exe, *ARGUMENTS, cwd=start_folder(tmp_path), timeout=240)
    assert result.exit_code == 3, result.stderr
    # The first launch and ten restarts; the last one says why it stops.
    assert app.main_calls() == [f'main thread="main" {SHOWN}'] * 11
    assert result.stderr.count(LIMIT) == 1, result.stderr


def test_a_count_in_the_environment_is_the_launcher_s_own_and_goes_no_further(wine, tmp_path):
    app = DoubleApp(wine, tmp_path, ["exit 3"], restartExitCode=3, console=True,
                    restartLimitMessage="stopped after %s")
    result = wine.run(app.exe, cwd=start_folder(tmp_path), env={"KORVANE_RESTARTS": "9"}, timeout=60)
    assert result.exit_code == 3
    assert len(app.main_calls()) == 2
    assert "stopped after 10" in result.stderr


def test_other_exit_codes_and_a_launcher_without_the_setting_end_as_before(wine, tmp_path):
    for label, scenario, settings, expected in [
        ("another code", ["exit 4"], {"restartExitCode": 3}, 4),
        ("no setting", ["exit 3"], {}, 3),
        ("main returns", [], {"restartExitCode": 3}, 0),
    ]:
        folder = tmp_path / label.replace(" ", "-")
        folder.mkdir()
        app = DoubleApp(wine, folder, scenario, console=True, **settings)
        result = wine.run(app.exe, cwd=folder)
        assert result.exit_code == expected, label
        assert len(app.main_calls()) == 1, label


@pytest.mark.realjvm
@pytest.mark.parametrize("where", ["main", "thread"])
def test_a_real_jvm_restarts_from_its_exit_hook_until_the_bound(wine, tmp_path, where):
    # HotSpot calls the exit hook with the application's threads stopped; the launcher waits there.
    app = RealApp(wine, tmp_path, require(17), main="Exit", jvm_options="-Xmx32m", restartExitCode=3,
                  console=True)
    result = wine.run(app.exe, where, cwd=start_folder(tmp_path), env={"KORVANE_RESTARTS": "8"}, timeout=180)
    assert result.exit_code == 3, result
    assert app.values("exit") == [f"from {where}"] * 3, result
    assert result.stderr.count(LIMIT) == 1, result.stderr


def test_the_trace_holds_both_launches_in_order(wine, tmp_path):
    marker = tmp_path / "restarted-once"
    app = DoubleApp(wine, tmp_path, [f"exit-once 3 {wine.windows_path(marker)}"], restartExitCode=3, console=True)
    result = wine.run(app.exe, cwd=start_folder(tmp_path), env={"KORVANE_TRACE": "1"}, timeout=60)
    assert result.exit_code == 0, result.stderr
    trace = (tmp_path / "app.trace.log").read_text(encoding="utf-8")
    # The first launch lends the file to the restarted one, which appends, and takes it back after.
    expected = ["trace file: ", "restart 1: the restarted launch's trace follows", "trace file: ",
                "restart 1 in a row", "exit code 0", "restart 1: process "]
    at = 0
    for text in expected:
        found = trace.find(text, at)
        assert found >= 0, f"{text!r} not after offset {at} in:\n{trace}"
        at = found + len(text)
    assert re.search(r"restart 1: process \d+ ended with exit code 0", trace), trace
