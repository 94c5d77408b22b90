"""Launchers of one application racing each other on real HotSpot under Wine: many starts at once,
a clean-up while another instance still runs, a new build started beside the old one, and extracted
jars damaged between two starts. The application (apps/Hold) waits for a release file the test makes,
so each instance goes on exactly when the test says."""
import os
import shutil
import subprocess
import time
import zipfile
from pathlib import Path

import pytest

from real import PACKAGE, RealApp, apps_jar_path, runtime  # noqa: F401 (fixture)
from test_archives import stored_form, temp_folder, wait_for_clean_up
from test_real_jvm import code_source_path
from tools import message_text, wait_window

pytestmark = pytest.mark.realjvm

TIMEOUT = 90  # a cold JVM start under Wine on a busy machine
HOLD = f"{PACKAGE}.Hold"
LATE_CLASS = "com/example/real/Late.class"
VERSION_ENTRY = "com/example/real/version.txt"
ALREADY_RUNNING = "An instance of this program is already running."


def app_jar(path: Path, version: str, mtime: float, without: tuple[str, ...] = (), padding: int = 0) -> Path:
    """The test applications' jar with a version.txt of its own, stored uncompressed so its text
    can be found in the jar's bytes; entries named in WITHOUT are left out, and PADDING random
    bytes make the jar that much larger."""
    path.parent.mkdir(parents=True, exist_ok=True)
    with zipfile.ZipFile(apps_jar_path()) as source, zipfile.ZipFile(path, "w") as jar:
        for item in source.infolist():
            if item.filename not in without:
                jar.writestr(item, source.read(item))
        jar.writestr(zipfile.ZipInfo(VERSION_ENTRY, (2024, 1, 1, 0, 0, 0)), version)
        if padding:
            jar.writestr("padding.bin", os.urandom(padding))
    os.utime(path, (mtime, mtime))
    return path


def late_jar(path: Path, mtime: float) -> Path:
    """A jar holding only the class Hold loads late."""
    with zipfile.ZipFile(apps_jar_path()) as source, zipfile.ZipFile(path, "w") as jar:
        jar.writestr(source.getinfo(LATE_CLASS), source.read(LATE_CLASS))
    os.utime(path, (mtime, mtime))
    return path


def wait_for_line(app: RealApp, key: str, *launchers, timeout: float = TIMEOUT) -> str:
    """The report's value for KEY, once the application wrote it; fails when every launcher ended first."""
    deadline = time.monotonic() + timeout
    while (value := app.value(key)) is None:
        assert any(launcher.alive for launcher in launchers), f"no '{key}' line: {[l.wait(1) for l in launchers]}"
        assert time.monotonic() < deadline, f"no '{key}' line after {timeout} s"
        time.sleep(0.05)
    return value


def release(wine, tmp_path: Path, name: str, made: bool = False) -> tuple[Path, str]:
    """A release file for Hold (made now when MADE) and its Windows path, the argument Hold takes."""
    path = tmp_path / name
    if made:
        path.touch()
    return path, wine.windows_path(path)


# ----------------------------------------------------------------------------- single instance


@pytest.mark.parametrize("extracted", [False, True], ids=["class path", "extracted archive"])
def test_one_of_twenty_simultaneous_launches_runs_main_and_the_rest_say_already_running(
        wine, display, tmp_path, runtime, extracted):
    settings = dict(classPath="", archives=[str(apps_jar_path())], extractionMode=1) if extracted else {}
    app = RealApp(wine, tmp_path, runtime, main="Hold", **settings)
    go, go_argument = release(wine, tmp_path, "go")
    launchers = [wine.start(app.exe, go_argument) for _ in range(20)]
    texts = []
    # Each refused launcher shows its message box and ends when it is closed.
    while len(texts) < len(launchers) - 1:
        window = wait_window(wine, "app.exe", close="ok", class_="#32770", timeout_ms=TIMEOUT * 1000)
        if window is None:
            break
        texts.append(message_text(window))
    deadline = time.monotonic() + TIMEOUT
    while sum(launcher.alive for launcher in launchers) > 1 and time.monotonic() < deadline:
        time.sleep(0.05)
    running = [launcher for launcher in launchers if launcher.alive]
    assert len(running) == 1, [launcher.wait(1) for launcher in launchers]
    wait_for_line(app, "go start", *running)
    go.touch()
    results = [launcher.wait(TIMEOUT) for launcher in launchers]
    assert [r.exit_code for r in results] == [0] * 20, results
    assert texts == [ALREADY_RUNNING] * 19
    assert len(app.values("go start")) == 1, app.report()
    assert app.values("go main") == ["end"]


# ----------------------------------------------------------------------------- clean-up racing a start


def test_clean_up_leaves_the_jars_to_an_instance_still_running(wine, tmp_path, runtime):
    src = tmp_path / "src"
    archives = [app_jar(src / "app.jar", "1", 1700000000, without=(LATE_CLASS,)), late_jar(src / "late.jar", 1700000100)]
    app = RealApp(wine, tmp_path, runtime, main="Hold", classPath="", archives=[str(a) for a in archives],
                  extractionMode=2, removeTemporaryArchives=True, allowMultipleInstances=True,
                  jvm_options="-Dapp.late=com.example.real.Late -Dapp.exit=true")
    folder = temp_folder(wine) / stored_form(HOLD)
    shutil.rmtree(folder, ignore_errors=True)
    a, a_argument = release(wine, tmp_path, "a")
    b, b_argument = release(wine, tmp_path, "b")
    first = wine.start(app.exe, a_argument)
    wait_for_line(app, "a start", first)
    second = wine.start(app.exe, b_argument)
    wait_for_line(app, "b start", second)
    a.touch()
    assert wait_for_clean_up(first).exit_code == 0
    b.touch()
    result = wait_for_clean_up(second)
    try:
        assert result.exit_code == 0, result
        assert app.value("b late-failed") is None, app.report()
        assert app.value("b late").lower() == code_source_path(wine, folder / "late.jar").lower()
        assert app.value("b main") == "end"
        assert not folder.exists(), sorted(p.name for p in folder.iterdir())
    finally:
        shutil.rmtree(folder, ignore_errors=True)


# ----------------------------------------------------------------------------- update while running


def two_builds(wine, tmp_path, runtime, mode, **settings):
    """Build 1 and build 2 of one application, whose app.jar has the same name but other contents,
    an empty extraction folder, and the release files of an instance "one" and an instance "two"."""
    src = tmp_path / "src"
    old = app_jar(src / "v1" / "app.jar", "version 1", 1700000000)
    new = app_jar(src / "v2" / "app.jar", "version 2, other contents", 1700086400)
    common = dict(main="Hold", classPath="", extractionMode=mode, allowMultipleInstances=True, **settings)
    v1 = RealApp(wine, tmp_path, runtime, archives=[str(old)], **common)
    v2 = RealApp(wine, tmp_path / "v2", runtime, archives=[str(new)], report_folder=tmp_path, **common)
    folder = (tmp_path if mode == 1 else temp_folder(wine)) / stored_form(HOLD)
    shutil.rmtree(folder, ignore_errors=True)
    one, one_argument = release(wine, tmp_path, "one")
    _, two_argument = release(wine, tmp_path, "two", made=True)
    return v1, v2, folder, one, one_argument, two_argument


@pytest.mark.parametrize("mode", [1, 2])
def test_new_build_started_while_the_old_one_runs_runs_its_own_classes(wine, tmp_path, runtime, mode):
    v1, v2, folder, one, one_argument, two_argument = two_builds(wine, tmp_path, runtime, mode)
    first = wine.start(v1.exe, one_argument)
    try:
        wait_for_line(v1, "one start", first)
        # The user puts the new build in the old one's place while the old one runs.
        os.replace(v2.exe, v1.exe)
        second = wine.run(v1.exe, two_argument, timeout=TIMEOUT)
        assert second.exit_code == 0, second
        one.touch()
        assert first.wait(TIMEOUT).exit_code == 0
        assert v1.value("two version") == "version 2, other contents", v1.report()
        assert v1.value("one version") == "version 1", v1.report()
    finally:
        first.kill()
        if mode == 2:
            shutil.rmtree(folder, ignore_errors=True)


def test_the_new_builds_own_copy_is_removed_by_the_clean_up_after_the_last_instance(wine, tmp_path, runtime):
    v1, v2, folder, one, one_argument, two_argument = two_builds(
        wine, tmp_path, runtime, 2, removeTemporaryArchives=True, jvm_options="-Dapp.exit=true")
    first = wine.start(v1.exe, one_argument)
    try:
        wait_for_line(v1, "one start", first)
        os.replace(v2.exe, v1.exe)
        assert wait_for_clean_up(wine.start(v1.exe, two_argument)).exit_code == 0
        assert v1.value("two version") == "version 2, other contents", v1.report()
        # The old build still runs from the folder: its jar and the new build's copy are left to it.
        copies = [p for p in folder.rglob("app.jar")]
        assert len(copies) == 2 and any(p.parent != folder for p in copies), copies
        one.touch()
        assert wait_for_clean_up(first).exit_code == 0
        assert v1.value("one version") == "version 1", v1.report()
        assert not folder.exists(), sorted(str(p.relative_to(folder)) for p in folder.rglob("*"))
    finally:
        first.kill()
        shutil.rmtree(folder, ignore_errors=True)


# ----------------------------------------------------------------------------- damaged extracted jars


def cut_short(jar: Path) -> None:
    data = jar.read_bytes()
    jar.write_bytes(data[: len(data) // 2])


def altered_in_place(jar: Path) -> None:
    data = jar.read_bytes()
    assert data.count(b"version A") == 1
    jar.write_bytes(data.replace(b"version A", b"version X"))


DAMAGE = [
    pytest.param(cut_short, id="cut short"),
    pytest.param(altered_in_place, id="altered in place"),
]


@pytest.mark.parametrize("damage", DAMAGE)
def test_a_jar_damaged_after_extraction_with_its_time_restored_is_written_again(wine, tmp_path, runtime, damage):
    packaged = app_jar(tmp_path / "src" / "app.jar", "version A", 1700000000)
    app = RealApp(wine, tmp_path, runtime, main="Hold", classPath="", archives=[str(packaged)], extractionMode=1)
    extracted = tmp_path / stored_form(HOLD) / "app.jar"
    _, argument = release(wine, tmp_path, "run", made=True)
    assert wine.run(app.exe, argument, timeout=TIMEOUT).exit_code == 0
    assert extracted.read_bytes() == packaged.read_bytes()
    written = extracted.stat()
    damage(extracted)
    os.utime(extracted, ns=(written.st_atime_ns, written.st_mtime_ns))
    app.report_path.unlink()
    result = wine.run(app.exe, argument, timeout=TIMEOUT)
    assert result.exit_code == 0, result
    assert app.value("run version") == "version A", app.report()
    assert extracted.read_bytes() == packaged.read_bytes()


def tree(folder: Path, leave_out: tuple[Path, ...]) -> dict[str, tuple[int, int]]:
    """Every file under FOLDER outside LEAVE_OUT, with its size and time."""
    return {str(p.relative_to(folder)): (p.stat().st_size, p.stat().st_mtime_ns) for p in folder.rglob("*")
            if p.is_file() and not any(p == o or o in p.parents for o in leave_out)}


def close_messages(wine, count: int) -> list[str]:
    """Closes COUNT message boxes or dialogs of app.exe, one after the other; their texts (the first
    line for the error dialog). Fewer when no more come."""
    texts = []
    while len(texts) < count:
        window = wait_window(wine, "app.exe", close="ok", class_="#32770", timeout_ms=TIMEOUT * 1000)
        if window is None:
            break
        dialog_line = next((c["text"] for c in window["controls"] if c["id"] == 1001), None)
        texts.append(dialog_line or message_text(window))
    return texts


@pytest.fixture
def small_disk(tmp_path):
    """Mounts a small tmpfs (1 MB unless told) at a folder of the test's own; skips where mounting is refused."""
    def mount(folder: Path, size: int = 1 << 20) -> Path:
        folder.mkdir(parents=True)
        done = subprocess.run(["mount", "-t", "tmpfs", "-o", f"size={size}", "tmpfs", str(folder)],
                              capture_output=True, text=True)
        if done.returncode != 0:
            pytest.skip(f"cannot mount a small tmpfs here: {done.stderr.strip()}")
        mounted.append(folder)
        return folder
    mounted = []
    yield mount
    for folder in mounted:
        subprocess.run(["umount", "-l", str(folder)], capture_output=True)


def disk_full_app(wine, tmp_path, runtime, small_disk):
    """The launcher on a small disk with 1 MB left beside it: a mount point is a reparse point, which the
    launcher never extracts into, so the disk holds the launcher's folder and the extraction folder is
    a plain folder on it."""
    packaged = app_jar(tmp_path / "src" / "app.jar", "version A", 1700000000, padding=3 << 20)
    app = RealApp(wine, tmp_path / "packaged", runtime, main="Hold", classPath="", archives=[str(packaged)],
                  extractionMode=1, report_folder=tmp_path)
    disk = small_disk(tmp_path / "disk", app.exe.stat().st_size + (1 << 20))
    app.exe = Path(shutil.copy(app.exe, disk / app.exe.name))
    _, argument = release(wine, tmp_path, "run", made=True)
    return app, disk / stored_form(HOLD), argument


def test_a_disk_that_fills_up_during_extraction_is_reported_and_no_part_of_the_jar_runs(
        wine, display, tmp_path, runtime, small_disk):
    app, folder, argument = disk_full_app(wine, tmp_path, runtime, small_disk)
    before = tree(tmp_path, (folder, app.report_path))
    for attempt in ("first", "next"):
        launcher = wine.start(app.exe, argument)
        texts = close_messages(wine, 2)
        result = launcher.wait(TIMEOUT)
        # The launch goes on without the archive, so the main class is then missing.
        assert texts and texts[0].startswith("Error writing to file/directory: "), (attempt, texts)
        assert "app.jar\n\nReason: " in texts[0], (attempt, texts)
        assert texts[1:] == ["Error locating class: com/example/real/Hold"], (attempt, texts)
        assert result.exit_code != 0 and app.value("run start") is None, (attempt, result, app.report())
    assert tree(tmp_path, (folder, app.report_path)) == before


def test_a_disk_that_fills_up_during_extraction_is_reported_with_the_systems_reason(
        wine, display, tmp_path, runtime, small_disk):
    app, folder, argument = disk_full_app(wine, tmp_path, runtime, small_disk)
    launcher = wine.start(app.exe, argument)
    texts = close_messages(wine, 2)
    launcher.wait(TIMEOUT)
    # Wine's text for ERROR_DISK_FULL; Windows says "There is not enough space on the disk."
    assert texts and texts[0].endswith("Reason: Disk full.\r\n"), texts


@pytest.mark.slow
def test_a_launcher_killed_while_writing_a_large_jar_leaves_a_jar_the_next_start_writes_again(
        wine, tmp_path, runtime):
    packaged = app_jar(tmp_path / "src" / "app.jar", "version A", 1700000000, padding=200 << 20)
    app = RealApp(wine, tmp_path, runtime, main="Hold", classPath="", archives=[str(packaged)], extractionMode=1)
    extracted = tmp_path / stored_form(HOLD) / "app.jar"
    _, argument = release(wine, tmp_path, "run", made=True)
    full = packaged.stat().st_size
    launcher = wine.start(app.exe, argument)
    size = 0
    while launcher.alive and not 0 < size < full:
        size = extracted.stat().st_size if extracted.exists() else 0
    launcher.kill()
    size = extracted.stat().st_size if extracted.exists() else 0
    if not 0 < size < full:
        pytest.skip(f"the kill came when the jar had {size} of {full} bytes, not half-way")
    result = wine.run(app.exe, argument, timeout=TIMEOUT)
    assert result.exit_code == 0, result
    assert app.value("run version") == "version A", app.report()
    assert extracted.read_bytes() == packaged.read_bytes()
