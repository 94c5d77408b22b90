"""korvane-pack on Linux: what it writes, what inspect reads back, and how it refuses bad input."""
import pytest

from fixtures import filetime, inspect_json, make_bmp, make_ico, make_jar, pack, write_config
from harness import REPO_ROOT as REPO, paths

DIST = paths.dist()
PACK = DIST / "korvane-pack"


# Every setting with a value unlike its typical one, as a config writes it, and as inspect shows it.
FULL_SETTINGS = {
    "minJavaVersion": ("1.8", "0x00010008"),
    "jvmPathList": (["jre\\bin\\server\\jvm.dll", "C:\\jdk\\bin\\server\\jvm.dll"],
                    "jre\\bin\\server\\jvm.dll;C:\\jdk\\bin\\server\\jvm.dll"),
    "jvmOptions": ("-Xmx512m \"-Dname=a b\" -Dx=%APPDATA%", None),
    "classPath": (["lib", "conf"], "lib;conf"),
    "removeTemporaryArchives": (False, None),
    "extractionMode": (1, None),
    "jreSearchOrder": ("310", None),
    "installSwitch": ("/install", None),
    "uninstallSwitch": ("/uninstall", None),
    "serviceModeSwitch": ("-run-as-service", None),
    "workingDirectory": ("C:\\work dir", None),
    "mainClass": ("org.example.app.Main$Inner", None),
    "appOptions": ("one \"two three\"", None),
    "iniFileName": ("app.ini", None),
    "useStartDirectory": (False, None),
    "workingDirectoryFirst": (True, None),
    "serviceName": ("HelloService", None),
    "serviceDescription": ("Says hello — all day", None),
    "serviceStartArguments": ("start now", None),
    "serviceStopArguments": ("stop", None),
    "stopServiceWithExit": (True, None),
    "serviceManualStart": (True, None),
    "serviceInteractive": (True, None),
    "allowMultipleInstances": (True, None),
    "stdoutMode": (1, None),
    "stderrMode": (2, None),
    "stdoutLogFile": ("out.log", None),
    "stderrLogFile": ("err.log", None),
    "splashTitle": ("Starting…", None),
    "splashUntilWindow": (False, None),
    "splashSeconds": (5, None),
    "priorityIndex": (4, None),
    "serviceDependencies": (["Tcpip", "Dnscache"], "Tcpip;Dnscache"),
    "alreadyRunningMessage": ("Already running (100%% sure).", None),
    "fileAccessMessage": ("Cannot open %s", None),
    "fileWriteMessage": ("Cannot write %s", None),
    "runtimeNotFoundMessage": ("No Java here.", None),
    "jvmLoadMessage": ("Cannot load %s", None),
    "jniInterfacesMessage": ("No JNI in %s", None),
    "jvmCreateMessage": ("No JVM from %s", None),
    "attachThreadMessage": ("Cannot attach.", None),
    "classNotFoundMessage": ("No class %s", None),
    "methodNotFoundMessage": ("No method %s", None),
    "instantiateMessage": ("No object %s", None),
    "stringArgumentMessage": ("No string %s", None),
    "invokeMessage": ("Failed %s", None),
    "serviceInstalledMessage": ("Installed %s", None),
    "serviceUninstalledMessage": ("Removed %s", None),
    "serviceAlreadyInstalledMessage": ("Exists %s", None),
    "serviceStartedMessage": ("Started %s", None),
    "serviceStoppedMessage": ("Stopped %s", None),
    "serviceFailedMessage": ("Failed %s", None),
    "serviceStopTimeoutMessage": ("Timed out %s", None),
    "maxJavaVersion": ("21", "0x00150000"),
    "console": (False, None),
    "addOpens": (["java.base/java.lang", "java.desktop/sun.awt"], "java.base/java.lang;java.desktop/sun.awt"),
    "addExports": ("java.base/sun.nio.ch", None),
    "enableNativeAccess": (True, None),
    "useJdkJavaOptions": (False, None),
    "traceHintMessage": ("Set KORVANE_TRACE=1; it goes to %s", None),
    "serviceStopTimeout": (45, None),
    "serviceRestartDelays": ([60, 60, 300], "60;60;300"),
    "serviceResetPeriod": (3600, None),
    "serviceRestartOnExitCode": (False, None),
    "serviceDelayedStart": (True, None),
    "serviceAccount": ("NT AUTHORITY\\LocalService", None),
    "servicePreshutdownTimeout": (120, None),
    "classDataSharing": ("auto", None),
    "serviceAdminRightsMessage": ("Ask an administrator.", None),
    "serviceExitFailureMessage": ("Ended badly %s", None),
    "logFilesKept": (7, None),
    "forwardToRunningInstance": (True, None),
    "instanceMethod": ("com.example.App.onNewInstance", None),
    "restartExitCode": (42, None),
    "restartLimitMessage": ("Restarted %s times; not again.", None),
}


@pytest.fixture
def app(tmp_path):
    """A small application: two jars, a splash bitmap and an icon."""
    make_jar(tmp_path / "jars" / "app.jar", mtime=1700000000.5)
    make_jar(tmp_path / "jars" / "lib-1.0.jar", entries=20, mtime=1600000000)
    make_bmp(tmp_path / "splash.bmp", 120, 45)
    make_ico(tmp_path / "app.ico")
    return tmp_path


def test_inspect_returns_every_value_of_the_config(app):
    values = {key: written for key, (written, _) in FULL_SETTINGS.items()}
    values.update(archives=["jars/app.jar", "jars/lib-1.0.jar"], splashBitmap="splash.bmp", icon="app.ico",
                  productName="Hello", fileVersion="1.2.3.4", companyName="Example", copyright="(c) Example",
                  fileDescription="Hello app")
    config = write_config(app / "app.toml", values)
    result = pack("build", config, "-o", app / "app.exe")
    assert result.returncode == 0, result.stderr
    shown = inspect_json(app / "app.exe")

    for key, (written, stored) in FULL_SETTINGS.items():
        assert shown[key] == (written if stored is None else stored), key
    assert shown["archives"] == [
        {"name": "\\app.jar", "size": (app / "jars/app.jar").stat().st_size, "time": filetime(app / "jars/app.jar")},
        {"name": "\\lib-1.0.jar", "size": (app / "jars/lib-1.0.jar").stat().st_size,
         "time": filetime(app / "jars/lib-1.0.jar")},
    ]
    assert shown["splashBitmap"] == {"width": 120, "height": 45}
    assert shown["icon"] is True
    assert shown["version"]["ProductName"] == "Hello"
    assert shown["version"]["FileVersion"] == "1.2.3.4"
    assert shown["version"]["LegalCopyright"] == "(c) Example"
    assert shown["machine"] == "x64"


def test_settings_left_out_take_their_typical_values(tmp_path):
    make_jar(tmp_path / "app.jar")
    result = pack("build", "--main-class", "com.example.Main", "--jar", tmp_path / "app.jar", "-o", tmp_path / "a.exe",
                  "--arch", "x86")
    assert result.returncode == 0, result.stderr
    shown = inspect_json(tmp_path / "a.exe")
    assert shown["machine"] == "x86"
    assert shown["mainClass"] == "com.example.Main"
    assert shown["jreSearchOrder"] == "012345678"
    assert shown["maxJavaVersion"] == ""
    assert shown["removeTemporaryArchives"] is True and shown["extractionMode"] == 2
    assert shown["serviceModeSwitch"] == "-startlauncherinservicemode"
    assert shown["runtimeNotFoundMessage"].startswith("Unable to locate Java Runtime Environment 1.5 on this machine.")
    assert shown["archives"][0]["name"] == "\\app.jar"
    assert shown["splashBitmap"] is None and shown["version"] is None


def test_the_same_inputs_give_the_same_bytes(app):
    config = write_config(app / "app.toml", {"mainClass": "a.B", "archives": ["jars/app.jar"],
                                             "splashBitmap": "splash.bmp", "productName": "P"})
    assert pack("build", config, "-o", app / "one.exe").returncode == 0
    assert pack("build", config, "-o", app / "two.exe").returncode == 0
    assert (app / "one.exe").read_bytes() == (app / "two.exe").read_bytes()


def test_a_packaged_launcher_can_serve_as_template(app):
    first = write_config(app / "first.toml", {"mainClass": "a.First", "archives": ["jars/app.jar"]})
    second = write_config(app / "second.toml", {"mainClass": "b.Second", "appOptions": "x"})
    assert pack("build", first, "-o", app / "first.exe").returncode == 0
    result = pack("build", second, "-o", app / "second.exe", "--template", app / "first.exe")
    assert result.returncode == 0, result.stderr
    shown = inspect_json(app / "second.exe")
    assert shown["mainClass"] == "b.Second" and shown["appOptions"] == "x"
    assert len(shown["archives"]) == 1  # resources of the template are kept


BAD_INPUT = [
    ("missing jar", {"mainClass": "a.B", "archives": ["nowhere.jar"]}, "archive", "nowhere.jar"),
    ("splash not a bitmap", {"mainClass": "a.B", "splashBitmap": "app.toml"}, "splash bitmap", "not a BMP file"),
    ("not a class name", {"mainClass": "1com.Main"}, "mainClass", "not a Java class name"),
    ("unknown key", {"mainClass": "a.B", "jvmOption": "-Xmx1g"}, "unknown key \"jvmOption\"", "did you mean \"jvmOptions\""),
    ("wrong type", {"mainClass": "a.B", "stdoutMode": "1"}, "stdoutMode", "expected an integer"),
    ("stray percent in a message", {"mainClass": "a.B", "alreadyRunningMessage": "Disk 100% full"},
     "alreadyRunningMessage", "write \"%%\""),
    ("duplicate archive names", {"mainClass": "a.B", "archives": ["jars/app.jar", "other/APP.jar"]}, "two archives",
     "APP.jar"),
    ("no main class", {"appOptions": "x"}, "no main class", ""),
    ("bad version number", {"mainClass": "a.B", "fileVersion": "1.x"}, "fileVersion", "not a version number"),
    ("version block over 64 KB", {"mainClass": "a.B", "copyright": "c" * 40000}, "version block", "65535"),
]


@pytest.mark.parametrize("label,values,first,second", BAD_INPUT, ids=[row[0] for row in BAD_INPUT])
def test_bad_input_gets_one_line_and_no_output(app, label, values, first, second):
    make_jar(app / "other" / "APP.jar")
    config = write_config(app / "app.toml", values)
    existing = app / "existing.exe"
    existing.write_bytes(b"keep me")
    for target in (app / "new.exe", existing):
        result = pack("build", config, "-o", target)
        assert result.returncode != 0
        lines = result.stderr.strip().splitlines()
        assert len(lines) == 1 and lines[0].startswith("korvane-pack: "), result.stderr
        assert first in lines[0] and second in lines[0], lines[0]
    assert not (app / "new.exe").exists()
    assert existing.read_bytes() == b"keep me"
    assert not list(app.glob("*.tmp"))


@pytest.mark.parametrize("content", [b"", b"MZ" + bytes(100), b"plain text\n"], ids=["empty", "broken-pe", "text"])
def test_inspect_refuses_what_is_not_a_launcher(tmp_path, content):
    target = tmp_path / "x.exe"
    target.write_bytes(content)
    result = pack("inspect", target)
    assert result.returncode != 0
    assert len(result.stderr.strip().splitlines()) == 1 and "not a" in result.stderr


def test_inspect_refuses_a_windows_program_that_is_not_a_launcher(tmp_path):
    # The template of another program: any PE without the launcher's resources. The packaging
    # tool for Windows is one.
    result = pack("inspect", DIST / "korvane-pack.exe")
    assert result.returncode != 0 and "not a Korvane launcher" in result.stderr


@pytest.mark.parametrize("arch", ["x64", "x86"])
@pytest.mark.parametrize("console, subsystem", [(False, "windows"), (True, "console")])
def test_console_chooses_the_console_template_and_inspect_shows_it(tmp_path, arch, console, subsystem):
    config = write_config(tmp_path / "app.toml", {"mainClass": "a.Main", "console": console})
    result = pack("build", config, "-o", tmp_path / "app.exe", "--arch", arch)
    assert result.returncode == 0, result.stderr
    shown = inspect_json(tmp_path / "app.exe")
    assert (shown["subsystem"], shown["console"], shown["machine"]) == (subsystem, console, arch)
    assert shown["minimumWindows"] == {"version": "6.1", "client": "Windows 7", "server": "Windows Server 2008 R2"}
    text = pack("inspect", tmp_path / "app.exe").stdout.splitlines()
    assert ("console program" if console else "windowed program") in text[0]
    assert text[1] == "Runs on Windows 7 or Windows Server 2008 R2 and later"


@pytest.mark.parametrize("console, template", [(True, "launcher-x64.exe"), (False, "launcher-x64-console.exe")])
def test_a_template_of_the_other_subsystem_is_refused(tmp_path, console, template):
    config = write_config(tmp_path / "app.toml", {"mainClass": "a.Main", "console": console})
    result = pack("build", config, "-o", tmp_path / "app.exe", "--template", paths.dist() / "templates" / template)
    assert result.returncode != 0
    assert "console" in result.stderr and not (tmp_path / "app.exe").exists()


def time_date_stamp(exe) -> int:
    data = exe.read_bytes()
    header = int.from_bytes(data[0x3c:0x40], "little")
    return int.from_bytes(data[header + 8:header + 12], "little")


@pytest.mark.parametrize("epoch, stamp", [(None, 0), ("1700000000", 1700000000)])
def test_the_same_config_in_two_folders_gives_identical_bytes_stamped_from_source_date_epoch(tmp_path, monkeypatch, epoch, stamp):
    jar = make_jar(tmp_path / "app.jar")
    outputs = []
    for folder in ("first", "second"):
        (tmp_path / folder).mkdir()
        config = write_config(tmp_path / folder / "app.toml", {"mainClass": "a.Main", "archives": [str(jar)]})
        if epoch is None:
            monkeypatch.delenv("SOURCE_DATE_EPOCH", raising=False)
        else:
            monkeypatch.setenv("SOURCE_DATE_EPOCH", epoch)
        result = pack("build", config, "-o", tmp_path / folder / "app.exe")
        assert result.returncode == 0, result.stderr
        outputs.append(tmp_path / folder / "app.exe")
    assert outputs[0].read_bytes() == outputs[1].read_bytes()
    assert time_date_stamp(outputs[0]) == stamp
    assert inspect_json(outputs[0])["archives"], "the archive was not embedded"


@pytest.mark.parametrize("template", ["launcher-x64.exe", "launcher-x86.exe", "launcher-x64-console.exe", "launcher-x86-console.exe"])
def test_templates_carry_no_link_time(template):
    assert time_date_stamp(paths.dist() / "templates" / template) == 0


@pytest.mark.parametrize("epoch", ["yesterday", "-1", "4294967296"])
def test_a_source_date_epoch_that_is_not_a_stamp_is_refused(tmp_path, monkeypatch, epoch):
    config = write_config(tmp_path / "app.toml", {"mainClass": "a.Main"})
    monkeypatch.setenv("SOURCE_DATE_EPOCH", epoch)
    result = pack("build", config, "-o", tmp_path / "app.exe")
    assert result.returncode != 0 and "SOURCE_DATE_EPOCH" in result.stderr
    assert not (tmp_path / "app.exe").exists()
