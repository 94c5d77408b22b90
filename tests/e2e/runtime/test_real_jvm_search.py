"""Runtime search against real runtime folders under Wine, each runtime alone on the machine: laid
out where the launcher or its vendor's installer puts it, registered as that installer does, and
recognised by its real release file. The runtime's own java.home tells which one ran."""

import pytest

from real import RealApp, apps_jar, require, runtime  # noqa: F401 (fixtures)
from test_modern_java import OPENJ9_DEFAULT_VM, VENDOR_KEYS, runtimes_removed

pytestmark = pytest.mark.realjvm

TIMEOUT = 90
ADOPTIUM = r"HKLM\Software\Eclipse Adoptium\JDK"
JAVASOFT_JDK = r"HKLM\Software\JavaSoft\JDK"
VENDOR_FOLDERS = ["Eclipse Adoptium", "Java", "Semeru"]


@pytest.fixture
def machine(wine):
    """The prefix's Program Files, without any runtime or runtime key before and after the test."""
    with runtimes_removed(wine, VENDOR_KEYS, VENDOR_FOLDERS) as program_files:
        yield program_files


def msi_version(rt):
    return f"{rt.version}.9" if rt.version.count(".") == 2 else rt.version


def adoptium_install(wine, folder, program_files, rt):
    """As Temurin's MSI: C:\\Program Files\\Eclipse Adoptium\\jdk-<version>-hotspot and its MSI key."""
    version = msi_version(rt)
    home = rt.lay_out(program_files / "Eclipse Adoptium" / f"jdk-{version}-hotspot")
    wine.reg_add(rf"{ADOPTIUM}\{version}\hotspot\MSI", "Path", value=wine.windows_path(home) + "\\")
    return home


def adoptium_per_user_install(wine, folder, program_files, rt):
    """As Temurin's MSI with MSIINSTALLPERUSER=1: a folder of the user's and the MSI key below HKCU."""
    version = msi_version(rt)
    home = rt.lay_out(folder.parent / "Programs" / "Eclipse Adoptium" / f"jdk-{version}-hotspot")
    wine.reg_add(rf"HKCU\Software\Eclipse Adoptium\JDK\{version}\hotspot\MSI", "Path",
                 value=wine.windows_path(home) + "\\")
    return home


def semeru_install(wine, folder, program_files, rt):
    """As IBM Semeru's MSI: C:\\Program Files\\Semeru\\jdk-<version>-openj9 and its MSI key. The real jvm.dll
    stands where OpenJ9 keeps its redirector (bin\\server); bin\\default holds a VM that must not be loaded."""
    version = msi_version(rt)
    home = rt.lay_out(program_files / "Semeru" / f"jdk-{version}-openj9")
    (home / "bin" / "default").mkdir()
    (home / "bin" / "default" / "jvm.dll").write_bytes(OPENJ9_DEFAULT_VM)
    wine.reg_add(rf"HKLM\Software\Semeru\JDK\{version}\openj9\MSI", "Path", value=wine.windows_path(home) + "\\")
    return home


def oracle_folder(wine, folder, program_files, rt):
    """Oracle's JDK folder C:\\Program Files\\Java\\jdk-<feature>, without any registry key."""
    return rt.lay_out(program_files / "Java" / f"jdk-{rt.feature}")


def javasoft_install(wine, folder, program_files, rt):
    """As Oracle's JDK installer: C:\\Program Files\\Java\\jdk-<feature> and JavaSoft\\JDK\\<version>."""
    home = rt.lay_out(program_files / "Java" / f"jdk-{rt.feature}")
    key = rf"{JAVASOFT_JDK}\{rt.version}"
    wine.reg_add(JAVASOFT_JDK, "CurrentVersion", value=rt.version)
    wine.reg_add(key, "JavaHome", value=wine.windows_path(home))
    wine.reg_add(key, "RuntimeLib", value=wine.windows_path(home / "bin" / "server" / "jvm.dll"))
    return home


def bundled(wine, folder, program_files, rt):
    return rt.lay_out(folder / "jre")


def java_home(wine, folder, program_files, rt):
    # No digits in the folder's name: the version can only come from the release file.
    return rt.lay_out(folder.parent / "java-home")


INSTALLERS = {"bundled": bundled, "java_home": java_home, "adoptium": adoptium_install,
              "javasoft": javasoft_install, "adoptium per user": adoptium_per_user_install, "semeru": semeru_install,
              "oracle folder": oracle_folder}
SOURCES = [
    # label, make the home, what JAVA_HOME says (None: not set), settings
    ("bundled runtime through a relative path", "bundled", None, {"jreSearchOrder": "0",
                                                                "jvmPathList": "jre\\bin\\server\\jvm.dll"}),
    ("JAVA_HOME", "java_home", "{home}", {"jreSearchOrder": "012345678"}),
    ("JAVA_HOME with a trailing backslash", "java_home", "{home}\\", {"jreSearchOrder": "7"}),
    ("Adoptium MSI key", "adoptium", None, {"jreSearchOrder": "6"}),
    ("per-user Adoptium MSI key", "adoptium per user", None, {"jreSearchOrder": "6"}),
    ("Semeru MSI key", "semeru", None, {"jreSearchOrder": "6"}),
    ("JavaSoft JDK key", "javasoft", None, {"jreSearchOrder": "5"}),
    ("Oracle JDK folder", "oracle folder", None, {"jreSearchOrder": "8"}),
]


@pytest.mark.parametrize("how,java_home_text,settings", [row[1:] for row in SOURCES], ids=[row[0] for row in SOURCES])
def test_the_runtime_is_found_where_it_was_put(wine, tmp_path, machine, runtime, how, java_home_text, settings):
    home = INSTALLERS[how](wine, tmp_path / "app", machine, runtime)
    env = {"JAVA_HOME": java_home_text.format(home=wine.windows_path(home))} if java_home_text else {}
    app = RealApp(wine, tmp_path / "app", None, minJavaVersion=str(runtime.feature),
                  maxJavaVersion=str(runtime.feature), **{"jvmPathList": "", **settings})
    result = wine.run(app.exe, env=env, timeout=TIMEOUT)
    assert result.exit_code == 0, result
    assert app.properties()["java.home"].lower() == wine.windows_path(home).lower()
    assert app.properties()["java.version"] == runtime.version


def test_a_release_file_below_the_minimum_is_passed_over(wine, tmp_path, machine, runtime):
    home = java_home(wine, tmp_path / "app", machine, runtime)
    app = RealApp(wine, tmp_path / "app", None, jvmPathList="", minJavaVersion=str(runtime.feature + 1))
    result = wine.run(app.exe, env={"JAVA_HOME": wine.windows_path(home)}, timeout=TIMEOUT)
    assert result.exit_code == 255, result
    assert app.report() == []


LIMITS = [
    # label, settings, the runtime chosen (None: none qualifies)
    ("no limits: the newest", {}, 21),
    ("maximum 17", {"maxJavaVersion": "17"}, 11),
    ("minimum 12 and maximum 21", {"minJavaVersion": "12", "maxJavaVersion": "21"}, 21),
    ("minimum 22", {"minJavaVersion": "22"}, None),
    ("between the two", {"minJavaVersion": "12", "maxJavaVersion": "20"}, None),
]


def test_minimum_and_maximum_choose_between_two_real_runtimes(wine, tmp_path, machine):
    runtimes = {rt.feature: rt for rt in (require(11), require(21))}
    homes = {feature: adoptium_install(wine, tmp_path, machine, rt) for feature, rt in runtimes.items()}
    for label, settings, chosen in LIMITS:
        app = RealApp(wine, tmp_path / label.replace(" ", "-").replace(":", ""), None, jvmPathList="",
                      jreSearchOrder="6", **{"minJavaVersion": "11", **settings})
        result = wine.run(app.exe, timeout=TIMEOUT)
        if chosen is None:
            assert result.exit_code == 255 and app.report() == [], (label, result)
            continue
        assert result.exit_code == 0, (label, result)
        assert app.properties()["java.version"] == runtimes[chosen].version, label
        assert app.properties()["java.home"].lower() == wine.windows_path(homes[chosen]).lower(), label
