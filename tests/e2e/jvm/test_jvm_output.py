"""What HotSpot itself prints, through the launcher's vfprintf hook, on real runtimes (apps/Collect:
lines on System.out, System.gc(), one more line, then a throw). Text for a stream of the JVM's own, a
`-Xlog` file output, goes to that file as `java.exe` writes it and is never captured; text for its
stdout or stderr is captured after everything the application wrote before it. The decision itself
is a table in jvm/jvm_c_runtime_test.cpp."""
import re

import pytest

from real import RealApp, require, without_vm_warnings
from tools import control, wait_window

pytestmark = pytest.mark.realjvm

TIMEOUT = 90  # a cold JVM start under Wine on a busy machine
EXCEPTION = 'Exception in thread "main" java.lang.IllegalStateException: boom after the collection'
GC_LINE = re.compile(r"\[[\d.]+s\]\[info\]\[gc\s*\] GC\(\d+\) Pause Full \(System\.gc\(\)\)")


def error_details(wine, launcher) -> list[str]:
    window = wait_window(wine, "app.exe", class_="#32770", caption="Error", close="ok", timeout_ms=TIMEOUT * 1000)
    assert window, launcher.kill()
    assert launcher.wait(60).exit_code == 255
    assert control(window, 1001)["text"] == "Error invoking method: main(java/lang/String[])", window
    # The application writes bare line feeds; the JVM's own lines end in CR LF.
    return re.split(r"\r?\n", without_vm_warnings(control(window, 1002)["text"]))


def collect_app(wine, folder, feature, jvm_options, **settings):
    return RealApp(wine, folder, require(feature), main="Collect", jvm_options=jvm_options, appOptions="3",
                   **settings)


@pytest.mark.parametrize("feature", [11, 17, 25])
@pytest.mark.parametrize("console", [False, True], ids=["captured", "console untouched"])
def test_an_xlog_file_output_is_written_to_its_file_and_never_captured(wine, display, tmp_path, feature, console):
    log = tmp_path / "gc.log"
    modes = {"console": True, "stdoutMode": 0, "stderrMode": 0} if console else {"stdoutMode": 2, "stderrMode": 2}
    app = collect_app(wine, tmp_path / "app", feature, f'"-Xlog:gc*:file={wine.windows_path(log)}"', **modes)
    if console:
        result = wine.run(app.exe, cwd=tmp_path, timeout=TIMEOUT)
        assert result.exit_code == 255, result
        shown = re.split(r"\r?\n", without_vm_warnings(result.stdout + result.stderr))
    else:
        shown = error_details(wine, wine.start(app.exe, cwd=tmp_path))
    text = log.read_text(errors="replace")
    # HotSpot's lines, start-up and the collection main asked for, each whole and on a line of its own.
    assert re.search(r"^\[[\d.]+s\]\[info\]\[gc\s*\] Using \w+$", text, re.M), text
    assert any(GC_LINE.match(line) for line in text.splitlines()), text
    assert all(line.startswith("[") for line in text.splitlines()), text
    assert not any("[gc" in line or "Pause" in line for line in shown), shown
    application = [line for line in shown if line.startswith(("line ", "after the"))]
    assert application == ["line 1", "line 2", "line 3", "after the collection"], shown
    assert any(line.endswith("IllegalStateException: boom after the collection") for line in shown), shown


@pytest.mark.parametrize("feature", [17, 25])
def test_a_jvm_message_comes_after_the_output_written_before_it(wine, display, tmp_path, feature):
    # 3,000 lines (over 30 KB) right before System.gc(): much of them still in the pipe when HotSpot
    # logs the collection. The details keep the last 8 KB.
    lines = 3000
    app = RealApp(wine, tmp_path, require(feature), main="Collect", jvm_options="-Xlog:gc:stderr",
                  appOptions=str(lines), stdoutMode=2, stderrMode=2)
    details = error_details(wine, wine.start(app.exe, cwd=tmp_path))
    collected = [i for i, line in enumerate(details) if GC_LINE.match(line)]
    assert len(collected) == 1, details
    at = collected[0]
    before = details[:at]
    numbers = [int(line[len("line "):]) for line in before if line.startswith("line ")]
    # The tail of the application's lines, whole and in order, ends with the last one written.
    assert len(numbers) > 100 and numbers == list(range(numbers[0], lines + 1)), before[-5:]
    assert details[at + 1:at + 3] == ["after the collection", EXCEPTION], details[at - 2:]
