"""What `java -jar` takes from a jar's manifest and from JDK_JAVA_OPTIONS, the launcher takes too.

korvane-pack reads the main jar's manifest (the first archive): Main-Class fills mainClass when the
config gives none, Add-Opens / Add-Exports / Enable-Native-Access become settings that the launcher
turns into options for runtimes that know them. The launcher reads JDK_JAVA_OPTIONS on Java 9 and
later. Shown with real runtimes under Wine; which release gets which option is table-tested natively
(options/java_launcher_options_test.cpp), Java 8 included.
"""
import zipfile
from pathlib import Path

import pytest

from fixtures import inspect_json, make_jar, package, pack, write_config
from real import PACKAGE, apps_jar, require, without_vm_warnings  # noqa: F401 (fixtures)

TIMEOUT = 90
MANIFEST = (f"Manifest-Version: 1.0\r\nMain-Class: {PACKAGE}.Opens\r\nAdd-Opens: java.base/java.lang\r\n"
            "Enable-Native-Access: ALL-UNNAMED\r\n\r\n")
WITHOUT_OPENS = f"Manifest-Version: 1.0\r\nMain-Class: {PACKAGE}.Opens\r\n\r\n"
NOTE = "NOTE: Picked up JDK_JAVA_OPTIONS: "


def jar_with_manifest(path: Path, manifest: str, classes: Path | None = None) -> Path:
    """A jar of the given manifest and, from `classes`, every entry but its manifest."""
    path.parent.mkdir(parents=True, exist_ok=True)
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as jar:
        jar.writestr("META-INF/MANIFEST.MF", manifest)
        if classes:
            with zipfile.ZipFile(classes) as source:
                for name in source.namelist():
                    if not name.startswith("META-INF/"):
                        jar.writestr(name, source.read(name))
    return path


def built(folder: Path, values: dict, name: str = "app.exe"):
    config = write_config(folder / (Path(name).stem + ".toml"), values)
    return pack("build", config, "-o", folder / name)


# --- korvane-pack ---------------------------------------------------------------------------------

def test_the_manifest_fills_what_the_config_leaves_out_and_inspect_shows_it(tmp_path):
    jar_with_manifest(tmp_path / "app.jar", MANIFEST + "Name: x\r\nAdd-Opens: java.base/java.io\r\n")
    make_jar(tmp_path / "lib.jar")
    result = built(tmp_path, {"archives": ["app.jar", "lib.jar"]})
    assert result.returncode == 0 and result.stderr == "", result.stderr
    shown = inspect_json(tmp_path / "app.exe")
    assert (shown["mainClass"], shown["addOpens"], shown["addExports"], shown["enableNativeAccess"]) == (
        f"{PACKAGE}.Opens", "java.base/java.lang", "", True)
    assert shown["mainJar"] == "app.jar"
    assert [(u["attribute"], u["setting"], u["used"]) for u in shown["fromManifest"]] == [
        ("Main-Class", "mainClass", True), ("Add-Opens", "addOpens", True), ("Enable-Native-Access", "enableNativeAccess", True)]
    text = pack("inspect", tmp_path / "app.exe").stdout
    assert "From the main jar's manifest (app.jar): 3\n" in text
    assert '  Add-Opens -> addOpens "java.base/java.lang"\n' in text


def test_the_config_wins_over_the_manifest(tmp_path):
    jar_with_manifest(tmp_path / "app.jar", MANIFEST)
    result = built(tmp_path, {"archives": ["app.jar"], "mainClass": "a.Other", "enableNativeAccess": False,
                              "addExports": ["java.base/sun.nio.ch"]})
    assert result.returncode == 0, result.stderr
    shown = inspect_json(tmp_path / "app.exe")
    assert (shown["mainClass"], shown["addOpens"], shown["addExports"], shown["enableNativeAccess"]) == (
        "a.Other", "java.base/java.lang", "java.base/sun.nio.ch", False)
    assert {u["setting"]: u["used"] for u in shown["fromManifest"]} == {
        "mainClass": False, "addOpens": True, "enableNativeAccess": False}
    assert "(not used: the config gives another value)" in pack("inspect", tmp_path / "app.exe").stdout


def test_attributes_the_launcher_cannot_honour_get_one_warning_line_each(tmp_path):
    jar_with_manifest(tmp_path / "app.jar", "Main-Class: a.B\r\nLauncher-Agent-Class: a.Agent\r\n"
                                            "SplashScreen-Image: images/splash.png\r\n\r\n")
    result = built(tmp_path, {"archives": ["app.jar"]})
    assert result.returncode == 0, result.stderr
    lines = result.stderr.splitlines()
    assert len(lines) == 2, result.stderr
    assert lines[0].startswith("korvane-pack: warning: the main jar's manifest: Launcher-Agent-Class a.Agent ")
    assert "-javaagent" in lines[0]
    assert lines[1].startswith("korvane-pack: warning: the main jar's manifest: SplashScreen-Image images/splash.png ")
    assert "splashBitmap" in lines[1]


@pytest.mark.parametrize("manifest,expected", [
    ("Enable-Native-Access: my.module\r\n\r\n", "Enable-Native-Access is \"my.module\"; the only value allowed is ALL-UNNAMED"),
    ("Add-Opens: java.base\r\n\r\n", "Add-Opens item \"java.base\" is not of the form module/package"),
    ("Main-Class a.B\r\n\r\n", "line 1 of META-INF/MANIFEST.MF is not a \"Name: value\" header"),
    ("Manifest-Version: 1.0\r\n\r\n", "no main class given (mainClass in the config, --main-class, or Main-Class in the main jar's manifest)"),
], ids=["native access for a module", "an item without a package", "a broken header", "no main class anywhere"])
def test_a_manifest_that_cannot_be_used_stops_the_build_with_one_line(tmp_path, manifest, expected):
    jar_with_manifest(tmp_path / "app.jar", manifest)
    result = built(tmp_path, {"archives": ["app.jar"]})
    assert result.returncode != 0
    assert result.stderr.splitlines() == [result.stderr.strip()], result.stderr
    assert expected in result.stderr, result.stderr
    assert not (tmp_path / "app.exe").exists()


def test_allow_raw_archives_carries_a_file_that_is_not_a_zip(tmp_path):
    (tmp_path / "notes.jar").write_text("just text\n")
    refused = built(tmp_path, {"mainClass": "a.B", "archives": ["notes.jar"]})
    assert refused.returncode != 0
    assert "notes.jar\" is not a readable zip file: " in refused.stderr and "allowRawArchives" in refused.stderr
    result = built(tmp_path, {"mainClass": "a.B", "archives": ["notes.jar"], "allowRawArchives": True})
    assert result.returncode == 0, result.stderr
    shown = inspect_json(tmp_path / "app.exe")
    assert [a["name"] for a in shown["archives"]] == ["\\notes.jar"] and shown["fromManifest"] == []


def test_the_main_jar_alone_on_the_command_line_is_enough(tmp_path):
    jar_with_manifest(tmp_path / "app.jar", MANIFEST)
    result = pack("build", "--jar", tmp_path / "app.jar", "-o", tmp_path / "app.exe")
    assert result.returncode == 0, result.stderr
    assert inspect_json(tmp_path / "app.exe")["mainClass"] == f"{PACKAGE}.Opens"


# --- the launcher, on real runtimes ---------------------------------------------------------------

class ManifestApp:
    """A launcher carrying a jar of the test applications with the given manifest, and no mainClass."""

    def __init__(self, wine, folder: Path, runtime, apps: Path, manifest: str = MANIFEST, **settings):
        folder.mkdir(parents=True, exist_ok=True)
        self.report_path = folder / "report.txt"
        jar_with_manifest(folder / "app.jar", manifest, apps)
        values = {"archives": ["app.jar"], "jreSearchOrder": "0", "jvmPathList": wine.windows_path(runtime.jvm_dll),
                  "jvmOptions": f'"-Dapp.report={wine.windows_path(self.report_path)}"', "allowMultipleInstances": True}
        values.update(settings)
        self.exe = package(folder, values)

    def report(self) -> dict[str, list[str]]:
        found: dict[str, list[str]] = {}
        if self.report_path.exists():
            for line in self.report_path.read_text(encoding="utf-8").splitlines():
                key, value = line.split("=", 1)
                found.setdefault(key, []).append(value)
        return found


@pytest.mark.realjvm
@pytest.mark.parametrize("feature", [11, 17, 25])
def test_the_manifests_options_reach_each_runtime_that_knows_them(wine, tmp_path, apps_jar, feature):
    app = ManifestApp(wine, tmp_path, require(feature), apps_jar)
    result = wine.run(app.exe, cwd=tmp_path, timeout=TIMEOUT)
    report = app.report()
    assert result.exit_code == 0 and "Unrecognized option" not in result.stderr, result
    assert report.get("java") == [str(feature)], result
    arguments = report.get("jvm-argument", [])
    assert "--add-opens=java.base/java.lang=ALL-UNNAMED" in arguments
    assert report["reflection"] == ["open"]
    # java -jar honours Enable-Native-Access from 22 on; 11 would refuse the option outright.
    assert ("--enable-native-access=ALL-UNNAMED" in arguments) == (feature >= 22)
    if feature >= 22:
        assert report["native-access"] == ["true"]


@pytest.mark.realjvm
@pytest.mark.parametrize("feature", [17, 25])
def test_without_the_attributes_the_same_runtime_refuses(wine, tmp_path, apps_jar, feature):
    app = ManifestApp(wine, tmp_path, require(feature), apps_jar, manifest=WITHOUT_OPENS)
    result = wine.run(app.exe, cwd=tmp_path, timeout=TIMEOUT)
    assert result.exit_code == 0, result
    report = app.report()
    assert report["reflection"] == ["refused java.lang.reflect.InaccessibleObjectException"]
    assert report["native-access"] == ["false" if feature >= 22 else "unknown to this release"]


@pytest.mark.realjvm
@pytest.mark.parametrize("console,use,reaches", [
    (True, True, True),
    (False, True, True),
    (True, False, False),
], ids=["console launcher", "windowed launcher", "useJdkJavaOptions = false"])
def test_jdk_java_options_reaches_the_application_before_the_config(wine, tmp_path, apps_jar, console, use, reaches):
    app = ManifestApp(wine, tmp_path, require(17), apps_jar, console=console, useJdkJavaOptions=use,
                      jvmOptions=f'"-Dapp.report={wine.windows_path(tmp_path / "report.txt")}" -Dboth=config')
    variable = "-Dfrom.env=1 '-Dboth=from env'"
    result = wine.run(app.exe, cwd=tmp_path, timeout=TIMEOUT, env={"JDK_JAVA_OPTIONS": variable})
    assert result.exit_code == 0, result
    report = app.report()
    assert report["property from.env"] == ["1" if reaches else "null"]
    assert report["property both"] == ["config"]
    notes = [line for line in without_vm_warnings(result.stderr).splitlines() if line.startswith("NOTE:")]
    assert notes == ([NOTE + variable] if console and use else [])
    assert NOTE not in result.stdout


@pytest.mark.realjvm
@pytest.mark.parametrize("variable,line", [
    ("-jar other.jar", "Option -jar is not allowed in environment variable JDK_JAVA_OPTIONS"),
    ("-Dx=1 Main", "Cannot specify main class in environment variable JDK_JAVA_OPTIONS"),
    ("'-Dx=1", "Unmatched quote in environment variable JDK_JAVA_OPTIONS"),
], ids=["-jar", "a main class", "an unmatched quote"])
def test_a_variable_java_would_refuse_stops_the_start_with_javas_words(wine, tmp_path, apps_jar, variable, line):
    app = ManifestApp(wine, tmp_path, require(17), apps_jar, console=True)
    result = wine.run(app.exe, cwd=tmp_path, timeout=TIMEOUT, env={"JDK_JAVA_OPTIONS": variable})
    assert result.exit_code == 255, result
    assert without_vm_warnings(result.stderr).splitlines() == [NOTE + variable, line], result
    assert app.report() == {}
