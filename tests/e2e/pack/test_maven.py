"""korvane-maven-plugin in real Maven builds of the sample project maven-plugin/samples/greeter (an
application with two library dependencies and two launchers), against the local repository."""
import json
import os
import re
import shutil
import subprocess
from pathlib import Path

import pytest

from harness import paths
from real import require
from tools import wait_window

REPO = paths.REPO_ROOT
PLUGIN = REPO / "maven-plugin"
SAMPLE = PLUGIN / "samples" / "greeter"
LOCAL_REPOSITORY = Path(os.environ.get("KORVANE_M2_REPOSITORY", Path.home() / ".m2" / "repository"))
VERSION = "1.2.3-SNAPSHOT"
APP_EXE = f"greeter-app-{VERSION}.exe"
# Maven's words when a plugin or dependency cannot be fetched: the registry is out of reach.
UNREACHABLE = re.compile(r"Could not (resolve|transfer)|Non-resolvable|Unknown host|Network is unreachable")


def mvn(folder: Path, *args: str) -> subprocess.CompletedProcess:
    return subprocess.run(["mvn", "-B", f"-Dmaven.repo.local={LOCAL_REPOSITORY}", *args], cwd=folder,
                          capture_output=True, text=True, timeout=300)


def inspect_json(exe: Path) -> dict:
    result = subprocess.run([str(paths.dist() / "korvane-pack"), "inspect", str(exe), "--json"],
                            capture_output=True, text=True, timeout=60)
    assert result.returncode == 0, result.stderr
    return json.loads(result.stdout)


@pytest.fixture(scope="module")
def plugin():
    """Builds and installs the plugin, carrying the korvane-pack builds and templates of this tree."""
    if not shutil.which("mvn"):
        pytest.skip("mvn is missing (scripts/setup.sh installs maven)")
    result = mvn(PLUGIN, "-q", "install")
    if result.returncode != 0 and UNREACHABLE.search(result.stdout):
        pytest.skip("Maven Central is out of reach and the local repository lacks what the build needs")
    assert result.returncode == 0, result.stdout[-4000:]


@pytest.fixture(scope="module")
def sample(plugin, tmp_path_factory) -> Path:
    """A copy of the sample, built and installed once; tests that build again use copies of their own."""
    folder = tmp_path_factory.mktemp("maven") / "greeter"
    shutil.copytree(SAMPLE, folder)
    result = mvn(folder, "install")
    assert result.returncode == 0, result.stdout[-4000:]
    return folder


def fresh_copy(tmp_path: Path) -> Path:
    folder = tmp_path / "greeter"
    shutil.copytree(SAMPLE, folder)
    return folder


def test_launcher_carries_the_artifact_and_both_dependencies_and_the_version_block(sample):
    shown = inspect_json(sample / "app" / "target" / APP_EXE)
    assert [a["name"] for a in shown["archives"]] == [
        f"\\greeter-app-{VERSION}.jar", f"\\greeting-lib-{VERSION}.jar", f"\\format-lib-{VERSION}.jar"]
    assert shown["version"] == {"CompanyName": "Example Ltd", "FileDescription": "Greeter", "FileVersion": "1.2.3.0",
                                "ProductName": "Greeter", "ProductVersion": "1.2.3.0"}
    assert shown["mainClass"] == "com.example.greeter.Greeter"  # from the jar's manifest
    assert shown["machine"] == "x64"
    # The POM's parameters override the config file; what they leave alone comes from it.
    assert shown["appOptions"] == "from the POM"
    assert shown["minJavaVersion"] == "0x000B0000"
    assert shown["jvmOptions"] == "-Dgreeter.source=config"


def test_second_execution_makes_the_x86_launcher(sample):
    shown = inspect_json(sample / "app" / "target" / f"greeter-app-{VERSION}-x86.exe")
    assert shown["machine"] == "x86"
    assert len(shown["archives"]) == 3


def test_attach_installs_the_launcher_with_its_classifier(sample):
    installed = LOCAL_REPOSITORY / "io" / "korvane" / "samples" / "greeter-app" / VERSION
    assert (installed / f"greeter-app-{VERSION}-windows-x64.exe").read_bytes() == \
        (sample / "app" / "target" / APP_EXE).read_bytes()
    # The x86 execution does not attach.
    assert not list(installed.glob("*x86*"))


def test_korvane_skip_packages_nothing(plugin, tmp_path):
    folder = fresh_copy(tmp_path)
    result = mvn(folder, "package", "-Dkorvane.skip")
    assert result.returncode == 0, result.stdout[-4000:]
    target = folder / "app" / "target"
    assert (target / f"greeter-app-{VERSION}.jar").is_file()
    assert not list(target.glob("*.exe"))
    assert f"Skipping the launcher {APP_EXE}" in result.stdout


def build_failure(result: subprocess.CompletedProcess) -> str:
    assert result.returncode != 0, result.stdout[-4000:]
    assert "BUILD FAILURE" in result.stdout
    assert not re.search(r"^\s+at [\w.$]+\(", result.stdout, re.M), "a stack trace reached the build output"
    lines = [line for line in result.stdout.splitlines() if "Failed to execute goal io.korvane:" in line]
    assert len(lines) == 1, result.stdout[-4000:]
    return lines[0]


def test_broken_setting_fails_the_build_with_korvane_packs_message(plugin, tmp_path):
    folder = fresh_copy(tmp_path)
    line = build_failure(mvn(folder, "package", "-Pbroken"))
    assert re.search(r"on project greeter-app: korvane-pack: \S+x64\.toml: stdoutMode \(line \d+\): "
                     r"7 is out of range \(0 to 2\) -> \[Help 1\]$", line), line
    assert not list((folder / "app" / "target").glob("*.exe"))


def test_build_machine_without_a_carried_tool_is_named(plugin, tmp_path):
    folder = fresh_copy(tmp_path)
    line = build_failure(mvn(folder, "package", "-Dos.arch=riscv64"))
    assert 'carries no korvane-pack for os.name="Linux" os.arch="riscv64" (it carries linux-x64, linux-arm64' in line, line


def test_launcher_from_the_maven_build_runs_the_application_under_wine(sample, wine):
    home = require(17).home
    result = wine.run(sample / "app" / "target" / APP_EXE, env={"JAVA_HOME": wine.windows_path(home)}, timeout=120)
    assert result.exit_code == 0, result
    assert result.stdout.splitlines()[:2] == ["HELLO, FROM THE POM!", "source = config"], result
    assert result.stdout.splitlines()[2].startswith("java = 17."), result


def test_every_config_key_is_a_plugin_parameter_named_like_it(plugin):
    # The key list is made from the settings table and korvane-pack's own key table (pack_test checks
    # it); the plugin's unit tests check the fields' types, this the parameters Maven sees.
    listed = (PLUGIN / "src" / "test" / "resources" / "io" / "korvane" / "maven" / "config-keys.txt")
    keys = [line.split()[0] for line in listed.read_text(encoding="utf-8").splitlines()
            if line and not line.startswith("#")]
    assert "mainClass" in keys and "archives" in keys
    descriptor = (PLUGIN / "target" / "classes" / "META-INF" / "maven" / "plugin.xml").read_text(encoding="utf-8")
    parameters = set(re.findall(r"<parameter>\s*<name>(\w+)</name>", descriptor))
    missing = [key for key in keys if key not in parameters]
    assert not missing


def test_plugin_carries_korvane_pack_for_every_build_machine_and_both_templates(plugin):
    import zipfile
    jar = PLUGIN / "target" / "korvane-maven-plugin-0.1.0-SNAPSHOT.jar"
    build = REPO / "build"
    expected = {
        "linux-x64/korvane-pack": build / "linux-x64" / "pack" / "korvane-pack",
        "linux-arm64/korvane-pack": build / "linux-arm64" / "pack" / "korvane-pack",
        "macos-x64/korvane-pack": build / "macos-x64" / "pack" / "korvane-pack",
        "macos-arm64/korvane-pack": build / "macos-arm64" / "pack" / "korvane-pack",
        "windows-x64/korvane-pack.exe": build / "win64" / "pack" / "korvane-pack.exe",
        "templates/launcher-x64.exe": paths.dist() / "templates" / "launcher-x64.exe",
        "templates/launcher-x86.exe": paths.dist() / "templates" / "launcher-x86.exe",
        "templates/launcher-x64-console.exe": paths.dist() / "templates" / "launcher-x64-console.exe",
        "templates/launcher-x86-console.exe": paths.dist() / "templates" / "launcher-x86-console.exe",
    }
    missing = [str(built) for built in expected.values() if not built.is_file()]
    if missing:
        pytest.skip(f"not built here (make cross): {', '.join(missing)}")
    with zipfile.ZipFile(jar) as archive:
        for name, built in expected.items():
            assert archive.read(f"io/korvane/maven/korvane-pack/{name}") == built.read_bytes(), name


FX_SAMPLE = PLUGIN / "samples" / "fxhello"
FX_VERSION = "21.0.11"
FX_EXE = "fxhello-1.0.0.exe"


def fx_build(tmp_path: Path, *args: str) -> Path:
    """The JavaFX sample built on this (Linux) machine; skipped when OpenJFX cannot be fetched."""
    folder = tmp_path / "fxhello"
    shutil.copytree(FX_SAMPLE, folder)
    result = mvn(folder, "package", *args)
    if result.returncode != 0 and UNREACHABLE.search(result.stdout):
        pytest.skip("OpenJFX's jars cannot be fetched from Maven Central here")
    assert result.returncode == 0, result.stdout[-4000:]
    return folder


@pytest.fixture(scope="module")
def fx_sample(plugin, tmp_path_factory) -> Path:
    return fx_build(tmp_path_factory.mktemp("maven-fx"))


def packed_names(exe: Path) -> list:
    return [a["name"].lstrip("\\") for a in inspect_json(exe)["archives"]]


@pytest.mark.parametrize("classifier,packed", [
    (None, "win"),            # the parameter's default
    ("win", "win"),
    ("linux", "linux"),       # the build machine's, asked for: packed as it is
], ids=["default", "win", "linux asked for"])
def test_openjfx_jars_are_packed_with_the_windows_classifier_whatever_machine_builds(plugin, fx_sample, tmp_path,
                                                                                     classifier, packed):
    folder = fx_sample if classifier is None else fx_build(tmp_path, f"-Dkorvane.javafxClassifier={classifier}")
    names = packed_names(folder / "target" / FX_EXE)
    assert names[0] == "fxhello-1.0.0.jar"
    native = sorted(n for n in names if re.fullmatch(rf"javafx-\w+-{FX_VERSION}-[\w-]+\.jar", n))
    assert native == [f"javafx-{module}-{FX_VERSION}-{packed}.jar" for module in ("base", "controls", "graphics")], names
    # The jars without a classifier (OpenJFX's empty ones) stay as Maven gives them.
    assert sorted(n for n in names if n.endswith(f"-{FX_VERSION}.jar")) == [
        f"javafx-{module}-{FX_VERSION}.jar" for module in ("base", "controls", "graphics")], names


def test_a_packed_windows_jar_carries_the_windows_natives(fx_sample):
    import zipfile
    jar = LOCAL_REPOSITORY / "org" / "openjfx" / "javafx-graphics" / FX_VERSION / f"javafx-graphics-{FX_VERSION}-win.jar"
    with zipfile.ZipFile(jar) as archive:
        names = archive.namelist()
    assert "glass.dll" in names and "prism_sw.dll" in names, [n for n in names if n.endswith(".dll")]


@pytest.mark.realjvm
def test_javafx_application_without_main_opens_its_window_under_wine(fx_sample, wine, display, screenshot):
    # Left to itself JavaFX takes the D3D pipeline under this Wine, whose window stays black under
    # Xvfb (no OpenGL behind Wine's Direct3D); the software pipeline draws the scene.
    env = {"JAVA_HOME": wine.windows_path(require(21).home), "JDK_JAVA_OPTIONS": "-Dprism.order=sw"}
    launcher = wine.start(fx_sample / "target" / FX_EXE, "4000", env=env)
    window = wait_window(wine, FX_EXE, caption="Korvane JavaFX", timeout_ms=120000)
    if window:
        screenshot("javafx")
    result = launcher.wait(120)
    assert window, result
    assert result.exit_code == 0, result
    assert re.search(rf"^shown: JavaFX {re.escape(FX_VERSION)}\+\d+, pipeline com\.sun\.prism\.sw\.SWPipeline, args \[4000\]$",
                     result.stdout, re.M), result
    assert "JavaFX runtime components are missing" not in result.stderr, result
