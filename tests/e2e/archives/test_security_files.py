"""What someone else may have put in the launcher's folders never runs and is never written, read or
deleted through: a folder, a read-only file or a link at a jar's path, a link in place of the
extraction folder, a service's files in the account's private folder, and a builder switch with a
command line planted beside the path it names.

Wine makes no junctions or Windows symbolic links (FSCTL_SET_REPARSE_POINT answers
ERROR_NOT_SUPPORTED, CreateSymbolicLinkA creates nothing); a Unix symbolic link to a folder is what it
shows as a reparse point, so that stands in for a junction here. A Unix link to a file looks like the
file itself to every Windows program under Wine, so links to files are not tried."""
import os
import re
import shutil
import stat
import subprocess
import time
from pathlib import Path

import pytest

from double import MAIN, DoubleApp
from fixtures import package
from real import require
from test_archives import CLEANUP, WRITE_FAILED, class_path, jars, stored_form, temp_folder
from test_service import query, wait_gone, wait_state
from tools import message_text, wait_window

BUILD_FOLDER = re.compile(r"^\.\\([0-9a-f]{8})\\\\app\.jar$")
NOT_PLAIN = "a link, a junction or a folder stands at this path; it is never written, read or deleted through"


def remove_service(wine, name: str) -> None:
    if (query(wine, name) or {}).get("STATE", 1) != 1:
        wine.run("sc", "stop", name)
        wait_state(wine, name, 1, 45)
    wine.run("sc", "delete", name)


def make_immutable(path: Path) -> None:
    """Read-only to Wine; as root Wine would open it for writing all the same, so immutable too."""
    path.chmod(stat.S_IRUSR | stat.S_IRGRP | stat.S_IROTH)
    if os.geteuid() == 0:
        subprocess.run(["chattr", "+i", str(path)], check=True)


def release_immutable(folder: Path) -> None:
    if os.geteuid() != 0:
        return
    for path in folder.rglob("*"):
        if path.is_file() and not path.is_symlink():
            subprocess.run(["chattr", "-i", str(path)], check=False, capture_output=True)


def plant_read_only(path: Path, data: bytes = b"someone else's jar") -> None:
    path.write_bytes(data)
    make_immutable(path)


def plant_folder(path: Path, data: bytes = b"someone else's class") -> None:
    (path / "com" / "example").mkdir(parents=True)
    (path / "com" / "example" / "Main.class").write_bytes(data)


def plant_link(path: Path, data: bytes = b"someone else's class") -> None:
    target = path.parent.parent / f"elsewhere-{path.parent.name}"
    plant_folder(target, data)
    path.symlink_to(target, target_is_directory=True)


PLANTS = [("read-only file", plant_read_only), ("folder", plant_folder), ("link to a folder", plant_link)]


@pytest.mark.parametrize("label,plant", PLANTS, ids=[row[0] for row in PLANTS])
def test_whatever_stands_at_a_jars_path_is_never_used(wine, tmp_path, label, plant):
    source = jars(tmp_path, "app.jar")[0]
    app = DoubleApp(wine, tmp_path, [], archives=[source], extractionMode=0)
    planted = tmp_path / "app.jar"
    plant(planted)
    try:
        assert wine.run(app.exe).exit_code == 0, app.log
        used = BUILD_FOLDER.match(class_path(app) or "")
        assert used, class_path(app)
        assert (tmp_path / used.group(1) / "app.jar").read_bytes() == Path(source).read_bytes()
        assert planted.is_symlink() or planted.exists()
        if planted.is_file():
            assert planted.read_bytes() == b"someone else's jar"
    finally:
        release_immutable(tmp_path)


def test_a_start_whose_own_sub_folder_is_taken_too_ends_with_the_message(wine, display, tmp_path):
    app = DoubleApp(wine, tmp_path, [], archives=jars(tmp_path, "app.jar"), extractionMode=0)
    plant_folder(tmp_path / "app.jar")
    assert wine.run(app.exe).exit_code == 0, app.log
    build = BUILD_FOLDER.match(class_path(app)).group(1)
    shutil.rmtree(tmp_path / build)
    plant_folder(tmp_path / build / "app.jar")
    app.log_path.unlink()
    launcher = wine.start(app.exe)
    window = wait_window(wine, app.exe.name, close="ok")
    assert window is not None, "no message"
    assert message_text(window).startswith(f"{WRITE_FAILED}.\\{build}\\\\app.jar\n\nReason: something other than")
    assert launcher.wait(30).exit_code == 255
    assert app.log == "", "the JVM was loaded"


@pytest.mark.parametrize("mode", [1, 2])
def test_a_link_in_place_of_the_extraction_folder_ends_the_start(wine, display, tmp_path, mode):
    app = DoubleApp(wine, tmp_path, [], archives=jars(tmp_path, "app.jar"), extractionMode=mode)
    folder = (tmp_path if mode == 1 else temp_folder(wine)) / stored_form(MAIN)
    shutil.rmtree(folder, ignore_errors=True)
    victim = tmp_path / "victim"
    victim.mkdir()
    folder.symlink_to(victim, target_is_directory=True)
    try:
        launcher = wine.start(app.exe)
        window = wait_window(wine, app.exe.name, close="ok")
        assert window is not None, "no message"
        text = message_text(window)
        assert text.startswith(WRITE_FAILED) and text.endswith(f"\n\nReason: {NOT_PLAIN}"), text
        assert launcher.wait(30).exit_code == 255
        assert list(victim.iterdir()) == []
    finally:
        folder.unlink()


@pytest.mark.parametrize("where", ["extraction folder", "build sub-folder"])
def test_the_clean_up_deletes_nothing_through_a_link(wine, tmp_path, where):
    app = DoubleApp(wine, tmp_path, [], archives=jars(tmp_path, "app.jar"), extractionMode=1,
                    removeTemporaryArchives=True)
    folder = tmp_path / stored_form(MAIN)
    if where == "build sub-folder":
        plant_folder(folder / "app.jar")
    assert wine.run(app.exe).exit_code == 0, app.log
    build = re.search(r"\\([0-9a-f]{8})\\\\app\.jar$", class_path(app))
    linked = folder / build.group(1) if build else folder
    # The very files extraction wrote, size and time, now behind a link.
    victim = tmp_path / "victim"
    shutil.move(linked, victim)
    linked.symlink_to(victim, target_is_directory=True)
    kept = sorted(p.name for p in victim.iterdir())
    assert "app.jar" in kept
    result = wine.run(app.exe, CLEANUP, "4000000", cwd=tmp_path.parent, timeout=40)
    assert result.exit_code == 0 and not result.timed_out
    assert sorted(p.name for p in victim.iterdir()) == kept


def test_a_service_extracts_into_the_accounts_private_folder(wine, tmp_path):
    name = "KvPrivate"
    app = DoubleApp(wine, tmp_path, [], name=f"{name}.exe", archives=jars(tmp_path, "app.jar"), extractionMode=2,
                    serviceName=name, serviceManualStart=True)
    private = next(wine.prefix.glob("drive_c/users/*/AppData/Local")) / "Korvane" / stored_form(MAIN)
    shared = temp_folder(wine) / stored_form(MAIN)
    shutil.rmtree(private, ignore_errors=True)
    shutil.rmtree(shared, ignore_errors=True)
    plant_folder(private / "app.jar")
    assert wine.run(app.exe, "-install").exit_code == 0
    try:
        # Twice: the second start finds the private folder the first one made and must trust it.
        for _ in range(2):
            app.log_path.unlink(missing_ok=True)
            assert wine.run("sc", "start", name).exit_code == 0
            wait_state(wine, name, 1, 30)
            wait_gone(wine, app.exe)
            used = class_path(app) or ""
            build = re.search(r"\\([0-9a-f]{8})\\\\app\.jar$", used)
            assert build and used.startswith(wine.windows_path(private)), used
            assert (private / build.group(1) / "app.jar").is_file()
        assert not shared.exists()
        assert (private / "app.jar" / "com" / "example" / "Main.class").read_bytes() == b"someone else's class"
    finally:
        remove_service(wine, name)
        shutil.rmtree(private, ignore_errors=True)


# ----------------------------------------------------------------------------- real JVM

CARRIED = "carried"
PLANTED = "planted"
HELLO = """package kb;
public class Hello {
    public static void main(String[] args) throws Exception {
        java.nio.file.Files.write(java.nio.file.Paths.get(System.getProperty("app.report")),
                                  "%s".getBytes("UTF-8"));
    }
}
"""


@pytest.fixture(scope="module")
def hello_classes(tmp_path_factory) -> dict[str, Path]:
    """kb.Hello compiled twice: the carried one and someone else's, each writing its name to app.report."""
    made = {}
    for who in (CARRIED, PLANTED):
        root = tmp_path_factory.mktemp(who)
        (root / "kb").mkdir()
        (root / "kb" / "Hello.java").write_text(HELLO % who)
        subprocess.run(["javac", "--release", "8", "-d", str(root / "classes"), str(root / "kb" / "Hello.java")],
                       check=True, capture_output=True)
        made[who] = root / "classes"
    jar = made[CARRIED].parent / "hello.jar"
    subprocess.run(["jar", "--create", "--file", str(jar), "-C", str(made[CARRIED]), "."], check=True)
    made["jar"] = jar
    return made


def plant_classes(path: Path, classes: Path, as_jar: bool) -> None:
    if as_jar:
        subprocess.run(["jar", "--create", "--file", str(path), "-C", str(classes), "."], check=True)
        make_immutable(path)
    else:
        shutil.copytree(classes, path)


def hello_app(wine, folder: Path, runtime, hello_classes, **settings) -> tuple[Path, Path]:
    report = folder / "report.txt"
    values = {"mainClass": "kb.Hello", "archives": [str(hello_classes["jar"])], "jreSearchOrder": "0",
              "jvmPathList": wine.windows_path(runtime.jvm_dll),
              "jvmOptions": f'"-Dapp.report={wine.windows_path(report)}"', **settings}
    return package(folder, values, "hello.exe"), report


PLANTED_CLASSES = [(mode, as_jar) for mode in (0, 1, 2) for as_jar in (False, True)]


@pytest.mark.realjvm
@pytest.mark.parametrize("mode,as_jar", PLANTED_CLASSES,
                         ids=[f"mode {m} {'read-only jar' if j else 'folder'}" for m, j in PLANTED_CLASSES])
def test_planted_classes_never_run(wine, tmp_path, hello_classes, mode, as_jar):
    runtime = require()
    exe, report = hello_app(wine, tmp_path, runtime, hello_classes, extractionMode=mode)
    folder = {0: tmp_path, 1: tmp_path / stored_form("kb.Hello"), 2: temp_folder(wine) / stored_form("kb.Hello")}[mode]
    if mode:
        shutil.rmtree(folder, ignore_errors=True)
        folder.mkdir()
    plant_classes(folder / "hello.jar", hello_classes[PLANTED], as_jar)
    try:
        assert wine.run(exe, timeout=90).exit_code == 0
        assert report.read_text() == CARRIED
    finally:
        release_immutable(folder)
        if mode:
            shutil.rmtree(folder, ignore_errors=True)


@pytest.mark.realjvm
def test_planted_classes_never_run_in_a_service(wine, tmp_path, hello_classes):
    """The service's jars and its class archive go to the private folder, not the shared one."""
    runtime = require(17)
    name = "KvPlanted"
    exe, report = hello_app(wine, tmp_path, runtime, hello_classes, extractionMode=2, serviceName=name,
                            serviceManualStart=True, classDataSharing="auto")
    private = next(wine.prefix.glob("drive_c/users/*/AppData/Local")) / "Korvane" / stored_form("kb.Hello")
    shared = temp_folder(wine) / stored_form("kb.Hello")
    for folder in (private, shared):
        shutil.rmtree(folder, ignore_errors=True)
        folder.mkdir(parents=True)
        plant_classes(folder / "hello.jar", hello_classes[PLANTED], False)
    assert wine.run(exe, "-install").exit_code == 0
    try:
        assert wine.run("sc", "start", name).exit_code == 0
        deadline = time.monotonic() + 90
        while not report.exists() and time.monotonic() < deadline:
            time.sleep(0.2)
        wait_state(wine, name, 1, 60)
        assert report.read_text() == CARRIED
        assert not list(shared.glob("*/hello.jar")), "the service extracted into the shared temporary folder"
        deadline = time.monotonic() + 90
        while not list(private.glob("cds/hello-*.jsa")) and time.monotonic() < deadline:
            time.sleep(0.5)
        assert list(private.glob("cds/hello-*.jsa")), sorted(p.name for p in private.rglob("*"))
        assert not (shared / "cds").exists()
    finally:
        remove_service(wine, name)
        shutil.rmtree(private, ignore_errors=True)
        shutil.rmtree(shared, ignore_errors=True)


# ----------------------------------------------------------------------------- the builder switch

BUILDER = "-kvbuildclassarchive"
BUILDER_CALLS = [
    # label, the words after the switch (PATH: the archive path given)
    ("the former form", ["{pid}", "0", "PATH"]),
    ("a path in its own folder", ["{pid}", "0", "0", "PATH"]),
    ("a path elsewhere", ["{pid}", "0", "0", "OUTSIDE"]),
]


@pytest.mark.realjvm
@pytest.mark.parametrize("sharing", ["auto", "off"])
@pytest.mark.parametrize("label,words", BUILDER_CALLS, ids=[row[0] for row in BUILDER_CALLS])
def test_a_planted_build_request_runs_nothing(wine, tmp_path, hello_classes, sharing, label, words):
    runtime = require()
    exe, _ = hello_app(wine, tmp_path, runtime, hello_classes, extractionMode=2, classDataSharing=sharing)
    folder = temp_folder(wine) / stored_form("kb.Hello") / "cds"
    outside = tmp_path / "outside"
    marker = tmp_path / "marker.txt"
    pid = 4000000
    for where in (folder, outside):
        where.mkdir(parents=True, exist_ok=True)
        archive = where / "hello-00000000-17-0000000000000000.jsa"
        (where / f"{archive.name}.{pid}.classlist").write_text("java/lang/Object\n")
        (where / f"{archive.name}.{pid}.request").write_text(
            f'cmd.exe /c echo planted> "{wine.windows_path(marker)}"')
    paths_given = {"PATH": wine.windows_path(folder / "hello-00000000-17-0000000000000000.jsa"),
                   "OUTSIDE": wine.windows_path(outside / "hello-00000000-17-0000000000000000.jsa")}
    arguments = [paths_given.get(w, w.format(pid=pid)) for w in words]
    try:
        result = wine.run(exe, BUILDER, *arguments, timeout=60)
        assert result.exit_code == 0 and not result.timed_out
        time.sleep(1)  # a command it started would have written the marker by now
        assert not marker.exists()
        assert (outside / f"hello-00000000-17-0000000000000000.jsa.{pid}.request").exists()
    finally:
        shutil.rmtree(folder.parent, ignore_errors=True)
