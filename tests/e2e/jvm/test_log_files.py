"""Log files of stdoutMode/stderrMode 1 across starts (logFilesKept): each start's log is moved aside
as NAME.1, older ones up to NAME.<kept>, before the JVM's streams open it afresh; a service restarted
after a failure keeps the failed run's log; a log another instance holds open is kept whole."""
import re
import time

import pytest

from double import DoubleApp
from real import RealApp, apps_jar, runtime  # noqa: F401 (fixtures)
from test_service import query, wait_gone, wait_state
from test_trace import read_trace, texts

OUT, ERR = "stdout.log", "stderr.log"


def set_scenario(app: DoubleApp, scenario: list[str]) -> None:
    """The next start's scenario (DoubleApp writes the first one when it packages)."""
    (app.folder / (app.exe.stem + "-scenario.txt")).write_text("\n".join(scenario) + "\n", encoding="utf-8")


LOG_NAME = re.compile(r"(stdout|stderr|both|mixed|service)\.log(\.\d+)?", re.I)


def logs(folder) -> dict[str, str]:
    """The tests' log files and their earlier ones in FOLDER, with their texts."""
    return {path.name: path.read_bytes().decode() for path in folder.iterdir() if LOG_NAME.fullmatch(path.name)}


def rotation_events(trace) -> list[str]:
    return texts(read_trace(trace), "logs")


ROTATIONS = [
    # label, settings, starts, what stays after the last start (start n writes "run n" to both streams
    # where both have a log), the renames in the last start's trace
    ("defaults: the first run's log is .1", {"stdoutMode": 1}, 2,
     {OUT: "run 2\n", OUT + ".1": "run 1\n"}, 1),
    ("3 kept over five starts", {"stdoutMode": 1, "logFilesKept": 3}, 5,
     {OUT: "run 5\n", OUT + ".1": "run 4\n", OUT + ".2": "run 3\n", OUT + ".3": "run 2\n"}, 3),
    ("0 kept: emptied as before", {"stdoutMode": 1, "logFilesKept": 0}, 3, {OUT: "run 3\n"}, 0),
    ("separate logs of both streams", {"stdoutMode": 1, "stderrMode": 1}, 2,
     {ERR: "run 2 err\n", ERR + ".1": "run 1 err\n", OUT: "run 2\n", OUT + ".1": "run 1\n"}, 2),
    ("one file for both streams: rotated once", {"stdoutMode": 1, "stderrMode": 1, "stdoutLogFile": "both.log",
                                                 "stderrLogFile": "both.log", "logFilesKept": 3}, 3,
     {"both.log": "run 3\nrun 3 err\n", "both.log.1": "run 2\nrun 2 err\n", "both.log.2": "run 1\nrun 1 err\n"}, 2),
    # Two streams of their own then write one file from offset 0: only stdout writes.
    ("one file under two spellings: rotated once", {"stdoutMode": 1, "stderrMode": 1, "stdoutLogFile": "mixed.log",
                                                    "stderrLogFile": ".\\MIXED.LOG"}, 2,
     {"mixed.log": "run 2\n", "mixed.log.1": "run 1\n"}, 1),
]


@pytest.mark.parametrize("settings,starts,expected,renames", [row[1:] for row in ROTATIONS],
                         ids=[row[0] for row in ROTATIONS])
def test_each_start_moves_the_earlier_logs_aside(wine, tmp_path, settings, starts, expected, renames):
    app = DoubleApp(wine, tmp_path, [], useStartDirectory=False, **settings)
    only_out = "MIXED" in settings.get("stderrLogFile", "")
    for run in range(1, starts + 1):
        set_scenario(app, [f"out run {run}"] + ([] if only_out else [f"err run {run} err"]))
        trace = tmp_path / f"trace-{run}.txt"
        result = wine.run(app.exe, cwd=tmp_path, env={"KORVANE_TRACE": wine.windows_path(trace)})
        assert result.exit_code == 0, app.log
        events = rotation_events(trace)
        assert not [e for e in events if "cannot" in e or "kept whole" in e], events
    assert len([e for e in events if e.startswith("renamed ")]) == renames, events
    assert {name: text.replace("\r\n", "\n") for name, text in logs(tmp_path).items()} == expected


def test_the_oldest_kept_goes_and_a_gap_keeps_the_older_logs(wine, tmp_path):
    app = DoubleApp(wine, tmp_path, ["out new"], stdoutMode=1, logFilesKept=3, useStartDirectory=False)
    for name, text in [(OUT, "log"), (OUT + ".1", "one"), (OUT + ".3", "three"), (OUT + ".4", "beyond")]:
        (tmp_path / name).write_text(text)
    assert wine.run(app.exe, cwd=tmp_path).exit_code == 0
    # .1 moves up into the gap at .2; .3 above the gap and .4 beyond the number kept stay as they were.
    assert logs(tmp_path) == {OUT: "new\r\n", OUT + ".1": "log", OUT + ".2": "one", OUT + ".3": "three",
                                   OUT + ".4": "beyond"}
    assert wine.run(app.exe, cwd=tmp_path).exit_code == 0
    assert logs(tmp_path) == {OUT: "new\r\n", OUT + ".1": "new\r\n", OUT + ".2": "log", OUT + ".3": "one",
                                   OUT + ".4": "beyond"}


def test_an_empty_log_is_not_kept(wine, tmp_path):
    app = DoubleApp(wine, tmp_path, [], stdoutMode=1, useStartDirectory=False)
    (tmp_path / OUT).write_bytes(b"")
    assert wine.run(app.exe, cwd=tmp_path).exit_code == 0
    assert logs(tmp_path) == {OUT: ""}


NOT_PLAIN_AT_THE_OLDEST = [
    ("link to a folder", lambda path: (path.parent / "elsewhere").mkdir() or path.symlink_to(path.parent / "elsewhere")),
    ("folder", lambda path: path.mkdir()),
]


@pytest.mark.parametrize("plant", [row[1] for row in NOT_PLAIN_AT_THE_OLDEST], ids=[row[0] for row in NOT_PLAIN_AT_THE_OLDEST])
def test_what_is_not_a_plain_file_stops_the_rotation(wine, tmp_path, plant):
    """Wine shows a Unix link to a folder as a reparse point (see test_security_files.py)."""
    app = DoubleApp(wine, tmp_path, ["out new"], stdoutMode=1, useStartDirectory=False)
    (tmp_path / OUT).write_text("old\n")
    plant(tmp_path / (OUT + ".1"))
    (tmp_path / (OUT + ".1") / "inside").write_text("kept")
    trace = tmp_path / "trace.txt"
    assert wine.run(app.exe, cwd=tmp_path, env={"KORVANE_TRACE": wine.windows_path(trace)}).exit_code == 0
    assert (tmp_path / OUT).read_bytes() == b"old\nnew\r\n"
    assert (tmp_path / (OUT + ".1") / "inside").read_text() == "kept"
    log = wine.windows_path(tmp_path / OUT)
    events = rotation_events(trace)
    assert len(events) == 2, events
    assert re.fullmatch(re.escape(f"{log}.1 cannot be removed (error ") + r"\d+: a link, a junction or a folder stands there\)",
                        events[0]), events
    assert events[1] == f"{log} kept whole, and this start writes after it"


def test_a_log_another_instance_holds_open_is_kept_whole(wine, tmp_path):
    ready = tmp_path / "ready"
    app = DoubleApp(wine, tmp_path, ["out first instance", f"ready {wine.windows_path(ready)}", "sleep 60000"],
                    stdoutMode=1, allowMultipleInstances=True, useStartDirectory=False)
    (tmp_path / OUT).write_text("before both\n")
    first = wine.start(app.exe, cwd=tmp_path)
    deadline = time.monotonic() + 30
    while not ready.exists():
        assert first.alive and time.monotonic() < deadline, app.log
        time.sleep(0.1)
    assert logs(tmp_path) == {OUT + ".1": "before both\n", OUT: "first instance\r\n"}

    set_scenario(app, ["out second instance"])
    trace = tmp_path / "second-trace.txt"
    result = wine.run(app.exe, cwd=tmp_path, env={"KORVANE_TRACE": wine.windows_path(trace)})
    assert result.exit_code == 0, app.log
    assert first.alive
    # The second instance wrote after the first's output instead of emptying it or moving anything.
    assert logs(tmp_path) == {OUT + ".1": "before both\n", OUT: "first instance\r\nsecond instance\r\n"}
    log = wine.windows_path(tmp_path / OUT)
    assert rotation_events(trace) == [
        f"{log} cannot be moved aside (error 32: another process has it open): kept whole, "
        "and this start writes after it"]
    first.kill()


@pytest.mark.realjvm
def test_a_real_jvm_holding_its_log_keeps_a_second_instance_from_moving_it(wine, tmp_path, apps_jar, runtime):
    """HotSpot's FileOutputStream shares its file for reading and writing but not for deletion, the
    test that the rotation relies on to find a log another instance writes."""
    app = RealApp(wine, tmp_path, runtime, main="Hold", stdoutMode=1, allowMultipleInstances=True,
                  useStartDirectory=False)
    (tmp_path / OUT).write_text("before both\n")
    first = wine.start(app.exe, wine.windows_path(tmp_path / "first-go"), cwd=tmp_path)
    deadline = time.monotonic() + 60
    while app.value("first-go start") is None:
        assert first.alive and time.monotonic() < deadline, app.report()
        time.sleep(0.2)
    trace = tmp_path / "second-trace.txt"
    second = wine.start(app.exe, wine.windows_path(tmp_path / "second-go"), cwd=tmp_path,
                        env={"KORVANE_TRACE": wine.windows_path(trace)})
    while app.value("second-go start") is None:
        assert second.alive and time.monotonic() < deadline, app.report()
        time.sleep(0.2)
    (tmp_path / "first-go").touch()
    (tmp_path / "second-go").touch()
    assert first.wait(60).exit_code == 0 and second.wait(60).exit_code == 0
    assert app.values("second-go main") == ["end"]
    assert logs(tmp_path) == {OUT + ".1": "before both\n", OUT: ""}
    log = wine.windows_path(tmp_path / OUT)
    assert rotation_events(trace) == [
        f"{log} cannot be moved aside (error 32: another process has it open): kept whole, "
        "and this start writes after it"]


def test_a_restarted_service_keeps_the_failed_runs_log(wine, tmp_path):
    """Wine stores no failure actions and refuses the non-crash flag (tests/e2e/README.md), so the
    service has no recovery settings here and the control manager's restart is a second sc start."""
    name = "KvLogKept"
    log = tmp_path / "service.log"
    app = DoubleApp(wine, tmp_path, ["out run 1", "exit 3"], name=f"{name}.exe", serviceName=name,
                    serviceManualStart=True, stdoutMode=1,
                    stdoutLogFile=wine.windows_path(log))
    try:
        assert wine.run(app.exe, "-install").exit_code == 0
        for run in (1, 2):
            set_scenario(app, [f"out run {run}", "exit 3"])
            assert wine.run("sc", "start", name).exit_code == 0
            wait_state(wine, name, 1, 30)
            wait_gone(wine, app.exe, 20)
            assert query(wine, name)["SERVICE_EXIT_CODE"] == 3
        assert logs(tmp_path) == {"service.log": "run 2\r\n", "service.log.1": "run 1\r\n"}
    finally:
        if (query(wine, name) or {}).get("STATE", 1) != 1:
            wine.run("sc", "stop", name)
            wait_state(wine, name, 1, 45)
        wine.run("sc", "delete", name)


def test_a_device_as_log_is_left_alone(wine, tmp_path):
    app = DoubleApp(wine, tmp_path, ["out discarded"], stdoutMode=1, stdoutLogFile="NUL", useStartDirectory=False)
    trace = tmp_path / "trace.txt"
    assert wine.run(app.exe, cwd=tmp_path, env={"KORVANE_TRACE": wine.windows_path(trace)}).exit_code == 0, app.log
    assert rotation_events(trace) == []
