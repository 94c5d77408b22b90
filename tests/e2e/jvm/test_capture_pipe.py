"""The capture pipe of output mode 2 is the launcher's alone: a process that created the old,
predictable pipe name first receives nothing of the application's output, and the error dialog still
shows that output as details. The pipe's own properties (one instance, inbound, this account only,
this process as its client) are checked by the CapturePipe cases of jvm/jvm_wintest.cpp."""
import pytest

import harness
from double import DoubleApp
from real import RealApp, apps_jar, require, without_vm_warnings  # noqa: F401 (fixtures)
from tools import control, tool, wait_window

TIMEOUT = 90  # a cold JVM start under Wine on a busy machine
MARKER = "marker-3f9c2a-for-the-capture"
JVM_WINTEST = harness.gtest_program("jvm_wintest")


def double_app(wine, folder):
    return DoubleApp(wine, folder, [f"out {MARKER}", "throw boom from main"], stdoutMode=2, stderrMode=2)


def real_app(feature):
    def make(wine, folder):
        return RealApp(wine, folder, require(feature), main="Marked", appOptions=MARKER, stdoutMode=2, stderrMode=2)
    return make


APPLICATIONS = [
    pytest.param(double_app, "RuntimeException: boom from main", id="test double"),
    pytest.param(real_app(17), "IllegalStateException: boom after the marker", id="Java 17", marks=pytest.mark.realjvm),
    pytest.param(real_app(25), "IllegalStateException: boom after the marker", id="Java 25", marks=pytest.mark.realjvm),
]


@pytest.mark.parametrize("make_app,exception", APPLICATIONS)
def test_a_process_squatting_on_the_old_pipe_name_receives_nothing(wine, display, tmp_path, make_app, exception):
    app = make_app(wine, tmp_path)
    squatter = wine.start(tool("pipe_squatter"), app.exe)
    assert squatter.wait_for_output("squatting"), squatter.wait(5)
    # Every error window until the launcher ends: a launcher robbed of its output may show more than one.
    windows = []
    while squatter.alive and len(windows) < 3:
        window = wait_window(wine, "app.exe", class_="#32770", caption="Error", close="ok",
                             timeout_ms=(15 if windows else TIMEOUT) * 1000)
        if not window:
            break
        windows.append(window)
    result = squatter.wait(60)
    assert "exit code 4294967295\n" in result.stdout, result  # the launcher's exit(-1)
    assert "received 0\n" in result.stdout and MARKER not in result.stdout, result.stdout
    # The output reached the launcher all the same: it is the details of the one report.
    texts = [{c["id"]: c["text"] for c in window["controls"]} for window in windows]
    assert len(texts) == 1 and texts[0].get(1001) == "Error invoking method: main(java/lang/String[])", texts
    lines = without_vm_warnings(texts[0][1002]).split("\r\n")
    assert lines[0] == MARKER and exception in lines[1], lines


@pytest.mark.parametrize("case", harness.gtest_cases(JVM_WINTEST, "CapturePipe.*-*DISABLED_*"))
def test_capture_pipe(wine, case):
    harness.run_gtest(JVM_WINTEST, f"--gtest_filter={case}")
