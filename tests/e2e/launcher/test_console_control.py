"""Ctrl+C and Ctrl+Break in a console launcher go to the JVM's console handler: the launcher adds none
that would take them first. The test-double JVM adds a handler as HotSpot does (Ctrl+C: System.exit(130),
Ctrl+Break: a thread dump and on), and tests/tools/console_interrupt sends the event to the launcher's
console."""
import pytest

from double import DoubleApp
from tools import tool

TIMEOUT = 60


def interrupted(wine, tmp_path, event, scenario_tail, **settings):
    ready = tmp_path / "ready.txt"
    app = DoubleApp(wine, tmp_path, [f"ready {wine.windows_path(ready)}", *scenario_tail], console=True, **settings)
    result = wine.run(tool("console_interrupt"), app.exe, "", wine.windows_path(ready), "20000", event,
                      cwd=tmp_path, timeout=TIMEOUT)
    return app, result


@pytest.mark.parametrize("event, tail, exit_code, log", [
    ("c", ["sleep 30000"], 130, ["console-control CTRL_C_EVENT", "System.exit 130"]),
    ("break", ["sleep 3000", "exit 7"], 7, ["console-control CTRL_BREAK_EVENT", "System.exit 7"]),
], ids=["ctrl-c", "ctrl-break"])
def test_the_jvms_console_handler_receives_the_event(wine, tmp_path, event, tail, exit_code, log):
    app, result = interrupted(wine, tmp_path, event, tail)
    if event == "break" and "GenerateConsoleCtrlEvent failed: error 6" in result.stderr:
        pytest.skip("this Wine refuses to send Ctrl+Break (GenerateConsoleCtrlEvent: error 6); Ctrl+C shows the chain")
    assert result.exit_code == 0, (result, app.log)
    assert result.stdout.strip() == f"exit {exit_code}", (result, app.log)
    assert [line for line in app.log.splitlines() if line.startswith(("console-control", "System.exit"))] == log
    # The event came while main ran: after the point where a service adds its log-off handler.
    lines = app.log.splitlines()
    assert lines.index("action sleep " + tail[0].split()[1]) < lines.index(log[0]), app.log


def test_without_the_jvms_handler_ctrl_c_ends_the_launcher_as_the_system_does(wine, tmp_path):
    # -Xrs: the JVM adds no handler. Nothing of the launcher's takes the event either, so the
    # system's default handler ends the process long before main would end: Windows with exit code
    # STATUS_CONTROL_C_EXIT, Wine 8 with 0.
    app, result = interrupted(wine, tmp_path, "c", ["sleep 30000", "exit 9"], jvm_options="-Xrs")
    assert result.exit_code == 0, (result, app.log)
    assert result.stdout.strip() in (f"exit {0xC000013A}", "exit 0"), (result, app.log)
    assert "console-control" not in app.log and "System.exit" not in app.log
    assert app.log.splitlines()[-1] == "action sleep 30000", app.log
