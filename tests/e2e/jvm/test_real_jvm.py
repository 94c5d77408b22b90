"""Packaged launchers running the Java test applications (tests/e2e/apps) on real Windows HotSpot
runtimes under Wine: what reaches the JVM and main, how the process ends, how failures are reported,
classes from extracted archives, and non-ASCII folders and arguments."""
import shutil

import pytest

from fixtures import make_jar
from harness import runtimes
from real import RealApp, apps_jar, require, runtime, without_vm_warnings  # noqa: F401 (fixtures)
from test_archives import stored_form, temp_folder, wait_for_clean_up
from tools import control, wait_window

pytestmark = pytest.mark.realjvm

TIMEOUT = 90  # a cold JVM start under Wine on a busy machine


def code_source_path(wine, path) -> str:
    """The location Java gives a jar's classes, from the jar's unix path."""
    return "file:/" + wine.windows_path(path).replace("\\", "/")


@pytest.mark.parametrize("feature", runtimes.FEATURES, ids=lambda f: f"Java {f}")
def test_options_class_path_properties_and_arguments_reach_main(wine, tmp_path, apps_jar, feature):
    rt = require(feature)
    make_jar(tmp_path / "lib" / "a.jar")
    start = tmp_path / "start here"
    start.mkdir()
    apps = wine.windows_path(apps_jar)
    app = RealApp(wine, tmp_path, rt, jvm_options="-Xmx96m -Dapp.flag=on", classPath=f"lib;{apps}")
    result = wine.run(app.exe, "one", "two words", cwd=start, timeout=TIMEOUT)
    assert result.exit_code == 0, result
    assert app.values("arg") == ["one", "two words"]
    jvm_arguments = app.values("jvm-argument")
    assert "-Xmx96m" in jvm_arguments and "-Dapp.flag=on" in jvm_arguments, jvm_arguments
    props = app.properties()
    assert props["app.flag"] == "on"
    assert props["java.class.path"] == f"lib;lib\\a.jar;{apps}"
    assert props["java.version"] == rt.version
    assert props["java.home"].lower() == wine.windows_path(rt.home).lower()
    assert props["user.dir"] == wine.windows_path(start)
    assert props["korvane.exe.path"] == wine.windows_path(app.exe)
    assert props["korvane.csidl.appdata"].endswith("\\AppData\\Roaming")
    assert props["korvane.csidl.local.appdata"].endswith("\\AppData\\Local")
    # The launcher ended only after the application's own non-daemon thread.
    keys = [key for key, _ in app.report()]
    assert keys.index("main") < keys.index("thread"), keys


def test_app_options_are_the_arguments_and_the_streams_go_to_their_log_files(wine, tmp_path, runtime):
    app = RealApp(wine, tmp_path, runtime, appOptions='from "app options"', stdoutMode=1, stderrMode=1,
                  stdoutLogFile="out.log", stderrLogFile="err.log", useStartDirectory=False)
    (tmp_path / "out.log").write_text("stale\n")
    result = wine.run(app.exe, cwd=tmp_path, timeout=TIMEOUT)
    assert result.exit_code == 0, result
    assert app.values("arg") == ["from", "app options"]
    assert (tmp_path / "out.log").read_bytes() == b"to out\r\n"
    assert without_vm_warnings((tmp_path / "err.log").read_bytes().decode()) == "to err\r\n"


@pytest.mark.parametrize("where", ["main", "thread"])
def test_system_exit_ends_the_launcher_with_its_code_and_removes_the_extracted_jars(wine, tmp_path, apps_jar,
                                                                                    runtime, where):
    app = RealApp(wine, tmp_path, runtime, main="Exit", classPath="", archives=[str(apps_jar)], extractionMode=2,
                  removeTemporaryArchives=True)
    folder = temp_folder(wine) / stored_form("com.example.real.Exit")
    shutil.rmtree(folder, ignore_errors=True)
    result = wait_for_clean_up(wine.start(app.exe, where))
    assert result.exit_code == 3, result
    assert app.value("exit") == f"from {where}"
    assert app.value("code-source").lower() == code_source_path(wine, folder / "apps.jar").lower()
    assert not folder.exists()


@pytest.mark.parametrize("mode", [0, 1, 2])
def test_classes_come_from_the_extracted_archive(wine, tmp_path, apps_jar, runtime, mode):
    app = RealApp(wine, tmp_path, runtime, classPath="", archives=[str(apps_jar)], extractionMode=mode)
    folder = {0: tmp_path, 1: tmp_path / stored_form("com.example.real.Probe"),
              2: temp_folder(wine) / stored_form("com.example.real.Probe")}[mode]
    if mode:
        shutil.rmtree(folder, ignore_errors=True)
    result = wine.run(app.exe, timeout=TIMEOUT)
    assert result.exit_code == 0, result
    assert (folder / "apps.jar").read_bytes() == apps_jar.read_bytes()
    assert app.value("code-source").lower() == code_source_path(wine, folder / "apps.jar").lower()
    if mode:
        shutil.rmtree(folder)


@pytest.mark.parametrize("feature", [11, 25], ids=lambda f: f"Java {f}")
def test_exception_out_of_main_shows_hotspots_stack_trace(wine, display, tmp_path, feature):
    app = RealApp(wine, tmp_path, require(feature), main="Fail", stdoutMode=2, stderrMode=2)
    launcher = wine.start(app.exe)
    window = wait_window(wine, "app.exe", class_="#32770", caption="Error", timeout_ms=TIMEOUT * 1000)
    assert window, launcher.kill()
    details = control(window, 1002)["text"]
    wait_window(wine, "app.exe", close="ok")
    assert launcher.wait(30).exit_code == 255
    assert control(window, 1001)["text"] == "Error invoking method: main(java/lang/String[])"
    lines = without_vm_warnings(details).split("\r\n")
    assert lines[:3] == ['Exception in thread "main" java.lang.IllegalStateException: boom from real main',
                         "\tat com.example.real.Fail.explode(Fail.java:13)",
                         "\tat com.example.real.Fail.main(Fail.java:9)"], details


@pytest.mark.parametrize("feature", runtimes.FEATURES, ids=lambda f: f"Java {f}")
def test_unrecognised_option_shows_hotspots_own_words(wine, display, tmp_path, feature):
    rt = require(feature)
    app = RealApp(wine, tmp_path, rt, jvm_options="-Xbogus", stderrMode=2)
    launcher = wine.start(app.exe)
    window = wait_window(wine, "app.exe", class_="#32770", caption="Error", timeout_ms=TIMEOUT * 1000)
    assert window, launcher.kill()
    wait_window(wine, "app.exe", close="ok")
    assert launcher.wait(30).exit_code == 255
    assert control(window, 1001)["text"] == "Unable to create JVM instance using " + wine.windows_path(rt.jvm_dll)
    assert "Unrecognized option: -Xbogus" in control(window, 1002)["text"]
    assert app.report() == []


@pytest.mark.parametrize("feature", [11, 25], ids=lambda f: f"Java {f}")
def test_an_aborting_jvm_is_reported_and_its_extracted_jars_removed(wine, display, tmp_path, apps_jar, feature):
    # These jlink'd runtimes carry no class-data archive, so -Xshare:on makes HotSpot abort at start.
    app = RealApp(wine, tmp_path, require(feature), classPath="", archives=[str(apps_jar)], extractionMode=2,
                  removeTemporaryArchives=True, jvm_options="-Xshare:on", stdoutMode=2, stderrMode=2)
    folder = temp_folder(wine) / stored_form("com.example.real.Probe")
    shutil.rmtree(folder, ignore_errors=True)
    launcher = wine.start(app.exe)
    window = wait_window(wine, "app.exe", class_="#32770", caption="Error", timeout_ms=TIMEOUT * 1000)
    assert window, launcher.kill()
    assert (folder / "apps.jar").is_file()
    wait_window(wine, "app.exe", close="ok")
    # The C runtime's abort ends a Windows process with 3.
    assert wait_for_clean_up(launcher).exit_code == 3
    assert control(window, 1001)["text"] == "JVM has aborted due to an internal error."
    assert "Unable to use shared archive" in control(window, 1002)["text"]
    assert app.report() == [] and not folder.exists()


@pytest.mark.parametrize("feature", [11, 25], ids=lambda f: f"Java {f}")
def test_non_ascii_folder_and_argument(wine, tmp_path, feature):
    # Wine reads Linux arguments in the Linux locale, hence LANG; the launcher's manifest asks for
    # the UTF-8 ANSI code page, which Wine 8 honours.
    folder = tmp_path / "Zoë Ωμέγα 日本"
    app = RealApp(wine, folder, require(feature), report_folder=tmp_path)
    arguments = ["Ωμέγα", "日本語 ë", "C:\\Users\\Zoë"]
    result = wine.run(app.exe, *arguments, cwd=folder, env={"LANG": "C.UTF-8", "LC_ALL": "C.UTF-8"},
                      timeout=TIMEOUT)
    assert result.exit_code == 0, result
    assert app.values("arg") == arguments
    assert app.properties()["korvane.exe.path"] == wine.windows_path(app.exe)
    assert app.properties()["user.dir"] == wine.windows_path(folder)


OPTION_TEXT = [
    # Java 11.0.13 takes the UTF-8 ANSI code page for Cp1252, so it reads the bytes of option text
    # (jvmOptions, the class path) as Cp1252; arguments and the launcher's own properties, which the
    # launcher converts itself, are right on every runtime.
    pytest.param(11, "Cp1252", id="Java 11 reads option text as Cp1252"),
    pytest.param(17, "UTF-8", id="Java 17"),
    pytest.param(25, "UTF-8", id="Java 25"),
]


@pytest.mark.parametrize("feature,encoding", OPTION_TEXT)
def test_non_ascii_option_text(wine, tmp_path, feature, encoding):
    app = RealApp(wine, tmp_path, require(feature), jvm_options="-Dapp.flag=ïΩ")
    result = wine.run(app.exe, "ïΩ", env={"LANG": "C.UTF-8", "LC_ALL": "C.UTF-8"}, timeout=TIMEOUT)
    assert result.exit_code == 0, result
    assert app.properties()["sun.jnu.encoding"] == encoding
    assert app.properties()["app.flag"] == "ïΩ".encode().decode({"Cp1252": "cp1252"}.get(encoding, encoding))
    assert app.values("arg") == ["ïΩ"]


RUNTIME_FOLDERS = [
    # Java 11.0.13 under the UTF-8 ANSI code page the launcher's manifest asks for gets its own library
    # folder wrong when that is not ASCII (java.exe, under a single-byte code page, runs from there).
    pytest.param(11, False, id="Java 11 cannot load its libraries from there"),
    pytest.param(17, True, id="Java 17"),
    pytest.param(25, True, id="Java 25"),
]


@pytest.mark.parametrize("feature,runs", RUNTIME_FOLDERS)
def test_a_runtime_in_a_non_ascii_folder(wine, tmp_path, feature, runs):
    home = require(feature).lay_out(tmp_path / "Jäva Ωμέγα")
    app = RealApp(wine, tmp_path / "app", None, jvmPathList=wine.windows_path(home / "bin" / "server" / "jvm.dll"))
    result = wine.run(app.exe, env={"LANG": "C.UTF-8", "LC_ALL": "C.UTF-8"}, timeout=TIMEOUT)
    if runs:
        assert result.exit_code == 0, result
        assert app.properties()["java.home"] == wine.windows_path(home)
    else:
        assert result.exit_code == 255 and app.report() == [], result
        assert "java.lang.UnsatisfiedLinkError: no net in java.library.path" in result.stderr, result
