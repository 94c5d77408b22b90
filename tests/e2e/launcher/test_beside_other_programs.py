"""Other programs never wait for a running launcher. A desktop tool that reads every top-level window's
text with WM_GETTEXT (tests/tools/window_census) waits for each window's thread to answer, so a window
left on a thread that never pumps messages holds it up until that thread ends. The launcher's main
thread never pumps once it has called main; these tests check that it owns no window then, with the
shell calls behind the korvane.csidl.* properties (SHGetSpecialFolderPathA) already made."""
import re
import time

import pytest

from double import DoubleApp
from real import RealApp, apps_jar, require  # noqa: F401 (fixture)
from test_reliability import release, wait_for_line
from tools import owned_windows, read_window_texts, tool

TIMEOUT = 90  # a cold JVM start under Wine on a busy machine


def tick(output: str, word: str) -> int:
    found = re.search(rf"{word} at (\d+)", output)
    assert found, output
    return int(found.group(1))


@pytest.mark.parametrize("call, classes, waits", [
    ("none", [], False),
    ("shfolder", [], False),   # SHGetFolderPathA: winbase's localAppDataFolder
    ("special", [], False),    # SHGetSpecialFolderPathA: the launcher's korvane.csidl.* properties
    ("coinit", [], False),
    ("window", ["Static"], True),
], ids=lambda value: str(value))
def test_the_census_is_held_up_only_by_a_window_on_a_thread_that_does_not_pump(wine, display, call, classes, waits):
    holder = wine.start(tool("window_census"), "hold", call, "5000")
    assert holder.wait_for_output("holding", 30), holder.kill()
    owned = [re.search(r'"class": "([^"]*)"', line).group(1) for line in holder.output_so_far().splitlines()
             if line.startswith("{")]
    for name in classes:
        assert name in owned
    if not classes:
        assert owned == []
    read = read_window_texts(wine, "texts")
    sent = read_window_texts(wine, "send")
    ended = holder.wait(30)
    assert (sent.exit_code, read.exit_code, ended.exit_code) == (0, 0, 0), (sent, read, ended)
    # Ordered by the system's tick count: the census ended before the holder woke, or after it ended.
    assert (tick(sent.stdout, "windows") >= tick(ended.stdout, "ended")) == waits, (sent, ended)
    # GetWindowTextA reads another process's caption without a message, so it never waits.
    assert tick(read.stdout, "windows") < tick(ended.stdout, "ended"), (read, ended)


def double_app(wine, tmp_path, settings):
    ready = tmp_path / "ready.txt"
    app = DoubleApp(wine, tmp_path, [f"ready {wine.windows_path(ready)}", "sleep 60000"], **settings)
    return app, [], lambda launcher: wait_for_file(ready, launcher), lambda: None


def real_app(wine, tmp_path, settings):
    app = RealApp(wine, tmp_path, require(), main="Hold", **settings)
    go, go_argument = release(wine, tmp_path, "go")
    return app, [go_argument], lambda launcher: wait_for_line(app, "go start", launcher), go.touch


def wait_for_file(path, launcher):
    deadline = time.monotonic() + TIMEOUT
    while not path.exists():
        assert launcher.alive, launcher.wait(1)
        assert time.monotonic() < deadline, f"{path} not made after {TIMEOUT} s"
        time.sleep(0.05)


@pytest.mark.parametrize("kind", [pytest.param(double_app, id="double"),
                                  pytest.param(real_app, id="real", marks=pytest.mark.realjvm)])
@pytest.mark.parametrize("console", [False, True], ids=["windowed", "console"])
@pytest.mark.parametrize("stdout_mode", [0, 1], ids=["stdoutMode 0", "stdoutMode 1"])
def test_a_window_census_finishes_while_the_application_runs(wine, display, tmp_path, kind, console, stdout_mode):
    settings = {"console": console, "stdoutMode": stdout_mode}
    if stdout_mode == 1:
        settings["stdoutLogFile"] = wine.windows_path(tmp_path / "out.log")
    app, arguments, running, finish = kind(wine, tmp_path, settings)
    launcher = wine.start(app.exe, *arguments)
    # main runs: the launcher has set its properties (the shell calls) and will not pump again.
    running(launcher)
    on_main_thread = [w for w in owned_windows(wine, "app.exe") if w["first_thread"]]
    sent = read_window_texts(wine, "send", timeout=TIMEOUT)
    still_running = launcher.alive
    finish()
    if still_running and kind is double_app:
        launcher.kill()
    ended = launcher.wait(TIMEOUT)
    assert on_main_thread == [], on_main_thread
    assert sent.exit_code == 0 and still_running, (sent, ended)
    if kind is real_app:
        assert ended.exit_code == 0, ended
        assert app.values("go main") == ["end"], app.report()
