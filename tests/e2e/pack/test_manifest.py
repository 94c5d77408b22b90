"""The launcher's application manifest: the DPI awareness java.exe and javaw.exe declare, the execution
level the config asks for, and the UTF-8 code page. Manifests are read back with `korvane-pack inspect
--manifest` and parsed here with Python's own XML parser, a second reader beside inspect's."""
import xml.etree.ElementTree as ElementTree

import pytest

from double import DoubleApp
from fixtures import inspect_json, make_jar, pack, write_config
from harness import paths, runtimes
from real import RealApp, apps_jar_path, require

TEMPLATES = ["launcher-x64.exe", "launcher-x86.exe", "launcher-x64-console.exe", "launcher-x86-console.exe"]
LEVELS = ["asInvoker", "highestAvailable", "requireAdministrator"]
ASM_V3 = "{urn:schemas-microsoft-com:asm.v3}"
SETTINGS = {"dpiAware": "{http://schemas.microsoft.com/SMI/2005/WindowsSettings}dpiAware",
            "dpiAwareness": "{http://schemas.microsoft.com/SMI/2016/WindowsSettings}dpiAwareness",
            "activeCodePage": "{http://schemas.microsoft.com/SMI/2019/WindowsSettings}activeCodePage"}
# GetAwarenessFromDpiAwarenessContext: 0 unaware, 1 system aware, 2 per monitor.
UNAWARE, PER_MONITOR = 0, 2
# Renamed, the DPI elements mean nothing to Windows; the lengths stay, so the file stays valid.
WITHOUT_DPI = [(b"<dpiAwareness ", b"<dpiAwarenesX "), (b"</dpiAwareness>", b"</dpiAwarenesX>"),
               (b"<dpiAware ", b"<dpiAwarX "), (b"</dpiAware>", b"</dpiAwarX>")]


def manifest_bytes(exe) -> bytes:
    result = pack("inspect", "--manifest", exe)
    assert result.returncode == 0, result.stderr
    return result.stdout.encode("utf-8")


def manifest_facts(exe) -> dict:
    """What the manifest declares, by namespace as Windows reads it: the execution level and the
    windowsSettings elements (None for those missing)."""
    root = ElementTree.fromstring(manifest_bytes(exe))
    levels = root.findall(f".//{ASM_V3}requestedExecutionLevel")
    assert len(levels) == 1, levels
    facts = {"executionLevel": levels[0].get("level")}
    for key, tag in SETTINGS.items():
        found = root.findall(f".//{ASM_V3}application/{ASM_V3}windowsSettings/{tag}")
        assert len(found) <= 1, found
        facts[key] = found[0].text.strip() if found else None
    return facts


def java_dpi(feature: int) -> dict:
    """The DPI awareness the runtime's javaw.exe declares (and java.exe, which must agree)."""
    bin_folder = require(feature).home / "bin"
    declared = [{key: manifest_facts(bin_folder / exe)[key] for key in ("dpiAware", "dpiAwareness")}
                for exe in ("javaw.exe", "java.exe")]
    assert declared[0] == declared[1], declared
    return declared[0]


def build(folder, name="app.exe", arch="x64", **values):
    config = write_config(folder / (name + ".toml"), {"mainClass": "a.Main", **values})
    result = pack("build", config, "-o", folder / name, "--arch", arch)
    assert result.returncode == 0, result.stderr
    return folder / name


@pytest.mark.realjvm
@pytest.mark.parametrize("template", TEMPLATES)
@pytest.mark.parametrize("feature", runtimes.FEATURES, ids=lambda f: f"Java {f}")
def test_every_template_declares_the_dpi_awareness_of_the_runtimes_javaw(template, feature):
    facts = manifest_facts(paths.dist() / "templates" / template)
    assert {key: facts[key] for key in ("dpiAware", "dpiAwareness")} == java_dpi(feature)
    assert facts["activeCodePage"] == "UTF-8"
    assert facts["executionLevel"] == "asInvoker"


@pytest.mark.parametrize("arch, console", [("x64", False), ("x86", True)])
@pytest.mark.parametrize("level", LEVELS)
def test_the_execution_level_asked_for_is_in_the_packaged_manifest_and_inspect_shows_it(tmp_path, arch, console, level):
    exe = build(tmp_path, arch=arch, console=console, executionLevel=level)
    facts = manifest_facts(exe)
    template = manifest_facts(paths.dist() / "templates" / f"launcher-{arch}{'-console' if console else ''}.exe")
    assert facts == {**template, "executionLevel": level}
    shown = inspect_json(exe)
    assert shown["executionLevel"] == level
    assert shown["manifest"] == {key: template[key] for key in SETTINGS}
    text = pack("inspect", exe).stdout
    assert f"  executionLevel: {level}\n" in text and "  dpiAwareness: PerMonitorV2, PerMonitor, system\n" in text


def test_without_an_execution_level_the_manifest_is_the_templates_byte_for_byte(tmp_path):
    jar = make_jar(tmp_path / "app.jar")
    plain = build(tmp_path, "plain.exe", archives=[str(jar)])
    assert manifest_bytes(plain) == manifest_bytes(paths.dist() / "templates" / "launcher-x64.exe")
    # Asking for the template's own level writes the same bytes: the whole launcher is identical.
    default = build(tmp_path, "default.exe", archives=[str(jar)], executionLevel="asInvoker")
    assert default.read_bytes() == plain.read_bytes()
    other = build(tmp_path, "other.exe", archives=[str(jar)], executionLevel="requireAdministrator")
    assert len(other.read_bytes()) == len(plain.read_bytes()) and other.read_bytes() != plain.read_bytes()


@pytest.mark.parametrize("value, shown", [('"administrator"', '"administrator"'), ('"AsInvoker"', '"AsInvoker"'),
                                          ("true", "a boolean")])
def test_an_unknown_execution_level_is_one_line_and_no_output(tmp_path, value, shown):
    config = tmp_path / "app.toml"
    config.write_text(f'mainClass = "a.Main"\nexecutionLevel = {value}\n', encoding="utf-8")
    result = pack("build", config, "-o", tmp_path / "app.exe")
    assert result.returncode != 0
    assert result.stderr.splitlines() == [
        f'korvane-pack: {config}: executionLevel (line 2): expected "asInvoker", "highestAvailable" or '
        f'"requireAdministrator", found {shown}']
    assert not (tmp_path / "app.exe").exists()


@pytest.mark.parametrize("content, reason", [(None, "an executable without an application manifest"),
                                             (b"MZ" + bytes(100), "not a Windows executable")], ids=["no-manifest", "broken"])
def test_inspect_manifest_refuses_a_file_without_one(tmp_path, content, reason):
    target = paths.dist() / "korvane-pack.exe"  # MinGW links no manifest into it
    if content is not None:
        target = tmp_path / "x.exe"
        target.write_bytes(content)
    result = pack("inspect", "--manifest", target)
    assert result.returncode != 0 and result.stdout == ""
    lines = result.stderr.splitlines()
    assert len(lines) == 1 and lines[0].startswith(f'korvane-pack: "{target}" is {reason}'), result.stderr


def without_dpi_awareness(exe):
    data = exe.read_bytes()
    for old, new in WITHOUT_DPI:
        assert data.count(old) == 1, old
        data = data.replace(old, new)
    exe.write_bytes(data)


def test_the_awareness_inside_the_launcher_is_the_one_its_manifest_declares(wine, tmp_path):
    seen = {}
    for declared in (True, False):
        app = DoubleApp(wine, tmp_path, ["dpi-awareness"], name=f"declared-{declared}.exe")
        if not declared:
            without_dpi_awareness(app.exe)
        assert wine.run(app.exe, timeout=30).exit_code == 0
        [line] = app.lines("dpi-awareness ")
        seen[declared] = int(line.split()[1])
    if seen[False] == PER_MONITOR:
        pytest.skip("this Wine reports per-monitor DPI awareness for every process, manifest or not "
                    f"(GetThreadDpiAwarenessContext: {seen}); the manifest read-back above shows the declaration")
    assert seen == {True: PER_MONITOR, False: UNAWARE}


@pytest.mark.realjvm
def test_an_application_has_the_same_awareness_under_the_launcher_as_under_javaw(wine, tmp_path):
    """What Windows tells the application's main thread, asked from Java (the foreign function API of
    Java 22 and later) under javaw.exe and under a launcher on the same runtime. A launcher whose
    manifest declared less than javaw.exe's would be scaled as a bitmap where javaw.exe is not."""
    rt = require(25)
    options = "--enable-native-access=ALL-UNNAMED"
    report = tmp_path / "javaw-report.txt"
    result = wine.run(rt.home / "bin" / "javaw.exe", options, f"-Dapp.report={wine.windows_path(report)}", "-cp",
                      wine.windows_path(apps_jar_path()), "com.example.real.Dpi", timeout=60)
    assert result.exit_code == 0, result
    javaw = report.read_text().strip()
    app = RealApp(wine, tmp_path, rt, main="Dpi", jvm_options=options)
    assert wine.run(app.exe, timeout=60).exit_code == 0
    assert javaw.startswith("dpi-awareness="), javaw
    assert [f"dpi-awareness={v}" for v in app.values("dpi-awareness")] == [javaw]
