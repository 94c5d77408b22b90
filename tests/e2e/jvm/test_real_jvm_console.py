"""Console launchers on real HotSpot under Wine: the streams reach the caller's redirection complete and
in order, exit codes reach the shell, and failures are plain lines on stderr instead of windows."""
import pytest

from tools import tool
from real import RealApp, apps_jar, require, runtime, without_vm_warnings  # noqa: F401 (fixtures)

pytestmark = pytest.mark.realjvm

TIMEOUT = 90
LINES = "".join(f"line {i}\r\n" for i in range(200)) + "last words without a newline"


def console_app(wine, folder, rt, **settings):
    return RealApp(wine, folder, rt, main="Console", console=True, **settings)


@pytest.mark.parametrize("code", [0, 3])
def test_both_streams_arrive_complete_and_in_order_through_cmd_redirection(wine, tmp_path, runtime, code):
    app = console_app(wine, tmp_path, runtime)
    result = wine.run("cmd", "/c", f"{wine.windows_path(app.exe)} {code} > out.txt 2>&1", cwd=tmp_path, timeout=TIMEOUT)
    assert result.exit_code == code, result
    assert without_vm_warnings((tmp_path / "out.txt").read_bytes().decode()) == LINES


def test_streams_reach_the_callers_pipes_and_the_exit_code_the_caller(wine, tmp_path, runtime):
    app = console_app(wine, tmp_path, runtime)
    result = wine.run(app.exe, "3", cwd=tmp_path, timeout=TIMEOUT)
    assert result.exit_code == 3, result
    assert result.stdout.splitlines() == [f"line {i}" for i in range(0, 200, 2)] + ["last words without a newline"]
    assert without_vm_warnings(result.stderr).splitlines() == [f"line {i}" for i in range(1, 200, 2)]


def test_no_runtime_is_one_line_on_stderr_and_exit_code_255(wine, tmp_path):
    app = console_app(wine, tmp_path, None, jvmPathList="C:\\no\\such\\jvm.dll",
                      runtimeNotFoundMessage="No Java here.")
    result = wine.run(app.exe, cwd=tmp_path, timeout=TIMEOUT)
    assert result.exit_code == 255, result
    assert result.stderr.splitlines()[0] == "No Java here.", result
    assert result.stdout == ""


def test_a_jvm_creation_failure_prints_the_message_and_hotspots_reason(wine, tmp_path, runtime):
    app = console_app(wine, tmp_path, runtime, jvm_options="-XX:+NoSuchKorvaneOption")
    result = wine.run(app.exe, cwd=tmp_path, timeout=TIMEOUT)
    assert result.exit_code == 255, result
    lines = without_vm_warnings(result.stderr).splitlines()
    assert any(line.startswith("Unable to create JVM instance using ") for line in lines), result
    assert "NoSuchKorvaneOption" in result.stderr, result



def interrupt(wine, folder, exe, arguments, ready):
    return wine.run(tool("console_interrupt"), exe, arguments, wine.windows_path(ready), "20000", cwd=folder, timeout=TIMEOUT)


def test_ctrl_c_reaches_the_jvm_and_its_shutdown_hooks_run(wine, tmp_path, apps_jar, runtime):
    hook, ready = tmp_path / "hook.txt", tmp_path / "ready.txt"
    properties = f'"-Dconsole.hook={wine.windows_path(hook)}" "-Dconsole.ready={wine.windows_path(ready)}"'
    # The same application under java.exe first: whether this Wine delivers Ctrl+C at all.
    baseline = interrupt(wine, tmp_path, runtime.home / "bin" / "java.exe",
                         f'{properties} -cp "{wine.windows_path(apps_jar)}" com.example.real.Console', ready)
    if baseline.exit_code != 0 or not hook.exists():
        pytest.skip("this Wine does not deliver the console's Ctrl+C to java.exe either: " + baseline.stderr.strip())
    java_exit = baseline.stdout.strip()
    hook.unlink()
    ready.unlink()
    app = console_app(wine, tmp_path, runtime, jvm_options=properties)
    result = interrupt(wine, tmp_path, app.exe, "", ready)
    assert result.exit_code == 0, result
    assert hook.read_text() == "hook ran"
    assert result.stdout.strip() == java_exit, result
