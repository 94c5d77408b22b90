"""A second start handed to the running instance (forwardToRunningInstance, instanceMethod) on real
HotSpot under Wine. The running instance is apps/Forward: it runs until a release file exists, and
writes each start it hears through onNewInstance to its report, folder and arguments tab-separated."""
import time
from pathlib import Path

import pytest

from real import PACKAGE, RealApp, runtime  # noqa: F401 (fixture)
from tools import message_text, wait_window

pytestmark = pytest.mark.realjvm

TIMEOUT = 90  # a cold JVM start under Wine on a busy machine
ALREADY_RUNNING = "An instance of this program is already running."
METHOD = f"{PACKAGE}.Forward.onNewInstance"
UTF8 = {"LANG": "C.UTF-8", "LC_ALL": "C.UTF-8"}


def running(wine, tmp_path: Path, runtime, name: str = "app.exe", jvm_options: str = "", env=None, **settings):
    """A first instance of Forward, once it runs main; its release file; the launcher."""
    app = RealApp(wine, tmp_path / "app", runtime, main="Forward", name=name, jvm_options=jvm_options,
                  report_folder=tmp_path, **settings)
    go = tmp_path / "go"
    first = wine.start(app.exe, wine.windows_path(go), env={**UTF8, **(env or {})})
    deadline = time.monotonic() + TIMEOUT
    while app.value("start") is None:
        assert first.alive, f"the first instance ended: {first.wait(1)}"
        assert time.monotonic() < deadline, f"no start line after {TIMEOUT} s"
        time.sleep(0.05)
    return app, go, first


def wait_values(app: RealApp, key: str, count: int, launcher) -> list[str]:
    deadline = time.monotonic() + TIMEOUT
    while len(values := app.values(key)) < count:
        assert launcher.alive, f"the first instance ended: {launcher.wait(1)}"
        assert time.monotonic() < deadline, f"{len(values)} '{key}' lines of {count}: {app.report()}"
        time.sleep(0.05)
    return values


def end(app: RealApp, go: Path, first) -> None:
    """Releases the first instance, which must still run and end as it would have without the starts."""
    assert first.alive, first.wait(1)
    go.touch()
    assert first.wait(TIMEOUT).exit_code == 0
    assert app.values("main") == ["end"], app.report()


def test_a_second_start_hands_its_folder_and_arguments_to_the_running_instance(wine, tmp_path, runtime):
    app, go, first = running(wine, tmp_path, runtime, forwardToRunningInstance=True, instanceMethod=METHOD)
    elsewhere = tmp_path / "Dokumente"
    elsewhere.mkdir()
    second = wine.run(app.exe, "one", "two words", "Grüße ✓", cwd=elsewhere, env=UTF8, timeout=TIMEOUT)
    assert second.exit_code == 0, second
    assert wait_values(app, "forwarded", 1, first) == [f"{wine.windows_path(elsewhere)}\tone\ttwo words\tGrüße ✓"]
    assert app.values("forwarded-thread") == ["Korvane instance thread"]
    end(app, go, first)


def test_second_starts_arrive_one_by_one_in_the_order_they_came(wine, tmp_path, runtime):
    app, go, first = running(wine, tmp_path, runtime, forwardToRunningInstance=True, instanceMethod=METHOD)
    folder = wine.windows_path(tmp_path)
    results = [wine.run(app.exe, f"n={n}", cwd=tmp_path, timeout=TIMEOUT) for n in range(1, 6)]
    assert [r.exit_code for r in results] == [0] * 5, results
    assert wait_values(app, "forwarded", 5, first) == [f"{folder}\tn={n}" for n in range(1, 6)]
    # Five at once: each is served once, however they race to the channel.
    launchers = [wine.start(app.exe, f"m={n}", cwd=tmp_path) for n in range(1, 6)]
    assert [launcher.wait(TIMEOUT).exit_code for launcher in launchers] == [0] * 5
    at_once = wait_values(app, "forwarded", 10, first)[5:]
    assert sorted(at_once) == [f"{folder}\tm={n}" for n in range(1, 6)]
    end(app, go, first)


def test_without_instance_method_the_running_instance_only_comes_forward(wine, display, tmp_path, runtime):
    app, go, first = running(wine, tmp_path, runtime, jvm_options="-Dapp.window=true", forwardToRunningInstance=True)
    assert wait_values(app, "window-state", 1, first) == ["iconified"]
    second = wine.run(app.exe, "ignored", timeout=TIMEOUT)
    assert second.exit_code == 0, second
    # Restored from the task bar: the frame hears its state change back.
    assert wait_values(app, "window-state", 2, first) == ["iconified", "normal"]
    assert app.values("forwarded") == [] and app.values("throwing") == []
    end(app, go, first)


@pytest.mark.parametrize("method, reported", [
    (f"{PACKAGE}.Forward.throwing", "java.lang.IllegalStateException: refused on purpose"),
    (f"{PACKAGE}.Forward.missing", "no static method missing(Ljava/lang/String;[Ljava/lang/String;)V"),
    (f"{PACKAGE}.Missing.onNewInstance", "java.lang.ClassNotFoundException: com.example.real.Missing"),
], ids=["throws", "missing method", "missing class"])
def test_a_failing_instance_method_goes_to_the_trace_and_the_instance_runs_on(wine, tmp_path, runtime, method,
                                                                             reported):
    trace = tmp_path / "first.trace.log"
    app, go, first = running(wine, tmp_path, runtime, env={"KORVANE_TRACE": wine.windows_path(trace)},
                             forwardToRunningInstance=True, instanceMethod=method)
    for n in range(2):
        second = wine.run(app.exe, "a", "b", timeout=TIMEOUT)
        assert second.exit_code == 0, second
    deadline = time.monotonic() + TIMEOUT
    while trace.read_text(encoding="utf-8", errors="replace").count(reported) < 2:
        assert time.monotonic() < deadline, trace.read_text(encoding="utf-8", errors="replace")
        time.sleep(0.05)
    if method.endswith("throwing"):
        assert app.values("throwing") == ["2", "2"]
    end(app, go, first)


def test_a_running_instance_without_a_channel_leaves_the_second_start_its_message(wine, display, tmp_path, runtime):
    # The first instance stands for an older build, which holds the mutex but has no channel.
    app, go, first = running(wine, tmp_path, runtime, name="first.exe")
    second_app = RealApp(wine, tmp_path / "second", runtime, main="Forward", name="second.exe",
                         report_folder=tmp_path, forwardToRunningInstance=True, instanceMethod=METHOD)
    second = wine.start(second_app.exe, "x")
    window = wait_window(wine, "second.exe", close="ok", class_="#32770", timeout_ms=TIMEOUT * 1000)
    assert window is not None and message_text(window) == ALREADY_RUNNING
    assert second.wait(TIMEOUT).exit_code == 0
    assert app.values("forwarded") == []
    end(app, go, first)


def test_a_command_line_as_long_as_windows_allows_arrives_whole(wine, tmp_path, runtime):
    app, go, first = running(wine, tmp_path, runtime, forwardToRunningInstance=True, instanceMethod=METHOD)
    # Windows takes at most 32767 UTF-16 units of command line, the program's own path included;
    # "ü✓" is three and two bytes of UTF-8.
    room = 32767 - len(wine.windows_path(app.exe)) - 16
    long_argument = ("ü✓" * room)[:room // 2]
    second = wine.run(app.exe, long_argument, "x y" * (room // 2 // 3), cwd=tmp_path, env=UTF8, timeout=TIMEOUT)
    assert second.exit_code == 0, second
    received = wait_values(app, "forwarded", 1, first)[0].split("\t")
    assert received == [wine.windows_path(tmp_path), long_argument, "x y" * (room // 2 // 3)]
    end(app, go, first)


def test_a_launch_restarted_from_a_forwarded_start_hears_the_next_one(wine, tmp_path, runtime):
    # The forwarded start asks for the restart: the ending launch lets go of its channel, and the
    # restarted one makes it again under the same name.
    app, go, first = running(wine, tmp_path, runtime, forwardToRunningInstance=True, restartExitCode=3,
                             instanceMethod=f"{PACKAGE}.Forward.restarting")
    assert wine.run(app.exe, "restart", cwd=tmp_path, timeout=TIMEOUT).exit_code == 0
    wait_values(app, "start", 2, first)
    second = wine.run(app.exe, "after", "the restart", cwd=tmp_path, timeout=TIMEOUT)
    assert second.exit_code == 0, second
    assert wait_values(app, "forwarded", 1, first) == [f"{wine.windows_path(tmp_path)}\tafter\tthe restart"]
    assert app.values("restarting") == ["now"]
    end(app, go, first)
