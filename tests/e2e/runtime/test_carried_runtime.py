"""A launcher that carries a real Java runtime, copied alone into an empty folder on a machine where
nothing could be found (no JAVA_HOME, no runtime keys, no runtime folders): it unpacks the runtime
once into the account's runtimes folder, runs the application on it, finds it in place at later
starts, repairs it when damaged, and a start killed while unpacking leaves nothing a later start uses;
the class archive is built for it and mapped as for a runtime found by a search.

Packing a runtime at zstd level 19 takes about a minute, so each runtime is packed once per module
and the tests copy that launcher. The application (apps/Carried) reports the runtime it runs on;
with app.window it goes on as a Swing frame. Its options come from an INI file beside the copy."""
import os
import re
import shutil
import subprocess
import time
from pathlib import Path

import pytest

from harness import paths, runtimes
from fixtures import write_config
from real import apps_jar_path
from test_archives import stored_form, temp_folder, wait_for_clean_up
from tools import message_text, wait_window

pytestmark = pytest.mark.realjvm

FEATURES = [21, 25]
PACK_TIMEOUT = 600
CARRIED = "the runtime the launcher carries"
MAIN = "com.example.real.Carried"
WINDOW = "Korvane real window"
NOT_PLAIN = "a link, a junction or a folder stands at this path; it is never written, read or deleted through"


def pack_carrying(folder: Path, feature: int, **settings) -> tuple[runtimes.Runtime, Path]:
    """The runtime and a launcher packed with it (main class apps/Carried, options from app.ini)."""
    runtime = runtimes.available().get(feature)
    if runtime is None:
        pytest.skip(runtimes.missing_reason(feature))
    config = write_config(folder / "app.toml", {"mainClass": MAIN, "archives": [str(apps_jar_path())],
                                                "iniFileName": "app.ini", "allowMultipleInstances": True,
                                                "runtime": str(runtime.home), **settings})
    result = subprocess.run([str(paths.dist() / "korvane-pack"), "build", str(config), "-o", str(folder / "app.exe")],
                            capture_output=True, text=True, timeout=PACK_TIMEOUT)
    assert result.returncode == 0, result.stderr
    return runtime, folder / "app.exe"


@pytest.fixture(scope="module", params=FEATURES, ids=lambda f: f"Java {f}")
def carried(request, tmp_path_factory) -> tuple[runtimes.Runtime, Path]:
    return pack_carrying(tmp_path_factory.mktemp(f"carried{request.param}"), request.param)


def runtimes_folders(wine) -> list[Path]:
    return list(wine.prefix.glob("drive_c/users/*/AppData/Local/Korvane/runtimes"))


def account_folders(wine) -> list[Path]:
    """What these launchers leave for the account: the runtimes, the extraction folder (class archives)."""
    local = wine.prefix.glob("drive_c/users/*/AppData/Local/Korvane/runtimes")
    return [folder for folder in (*local, temp_folder(wine) / stored_form(MAIN)) if folder.exists()]


@pytest.fixture(autouse=True)
def no_runtimes_unpacked(wine):
    """Every test starts on an account that has no runtime unpacked, and leaves none."""
    for folder in account_folders(wine):
        shutil.rmtree(folder)
    yield
    for folder in account_folders(wine):
        shutil.rmtree(folder, ignore_errors=True)


class Copy:
    """The packed launcher copied alone into a folder of its own."""

    def __init__(self, wine, exe: Path, folder: Path, options: str = ""):
        folder.mkdir(parents=True)
        self.wine = wine
        self.exe = folder / "app.exe"
        shutil.copy(exe, self.exe)
        self.report_path = folder / "report.txt"
        self.trace_path = folder / "trace.log"
        report = wine.windows_path(self.report_path)
        (folder / "app.ini").write_text(f'[Application Configuration]\r\nJvmOptions="-Dapp.report={report}" {options}\r\n')

    def env(self) -> dict:
        return {"JAVA_HOME": None, "KORVANE_TRACE": self.wine.windows_path(self.trace_path)}

    def start(self):
        self.report_path.unlink(missing_ok=True)
        return self.wine.start(self.exe, env=self.env())

    def run(self):
        self.report_path.unlink(missing_ok=True)
        return self.wine.run(self.exe, env=self.env(), timeout=120)

    def value(self, key: str) -> str | None:
        if not self.report_path.exists():
            return None
        for line in self.report_path.read_text(encoding="utf-8").splitlines():
            if line.startswith(key + "="):
                return line.split("=", 1)[1]
        return None

    def carried_line(self) -> str:
        """How the trace says the start got its runtime: "found in place" or "unpacked"."""
        text = self.trace_path.read_text(errors="replace")
        assert "step        runtime search" not in text, "searched for a runtime"
        found = re.findall(rf"{CARRIED}, ([a-z ]+): (.*)\r?$", text, re.M)
        assert len(found) == 1, text
        return found[0][0]


def unpacked_home(wine) -> Path:
    """The one runtime folder of the account (with its use file beside it, nothing else)."""
    [folder] = runtimes_folders(wine)
    names = sorted(p.name for p in folder.iterdir())
    assert len(names) == 2 and re.fullmatch(r"[0-9a-f]{32}", names[0]) and names[1] == names[0] + ".use", names
    return folder / names[0]


def test_a_launcher_alone_runs_the_runtime_it_carries(wine, tmp_path, carried):
    runtime, exe = carried
    app = Copy(wine, exe, tmp_path / "alone")
    first = app.run()
    assert first.exit_code == 0, first.stderr
    assert app.value("property java.version") == runtime.version
    home = unpacked_home(wine)
    assert app.value("property java.home") == wine.windows_path(home)
    assert app.carried_line() == "unpacked"
    assert (home / "lib" / "modules").stat().st_size == (runtime.home / "lib" / "modules").stat().st_size

    again = app.run()
    assert again.exit_code == 0, again.stderr
    assert app.value("property java.version") == runtime.version
    assert app.carried_line() == "found in place"
    assert unpacked_home(wine) == home


def test_a_swing_application_opens_its_window_on_the_carried_runtime(wine, display, screenshot, tmp_path, carried):
    runtime, exe = carried
    app = Copy(wine, exe, tmp_path / "swing", "-Dapp.window=true -Dapp.seconds=3")
    launcher = app.start()
    window = wait_window(wine, "app.exe", caption=WINDOW, timeout_ms=90000)
    assert window, launcher.kill()
    screenshot("swing-carried")
    assert launcher.wait(60).exit_code == 0
    assert app.value("property java.version") == runtime.version
    assert app.value("window") == "shown"


def test_two_launchers_carrying_one_runtime_unpack_it_once(wine, tmp_path, carried):
    runtime, exe = carried
    one, two = Copy(wine, exe, tmp_path / "one"), Copy(wine, exe, tmp_path / "two")
    assert one.run().exit_code == 0
    home = unpacked_home(wine)
    assert two.run().exit_code == 0
    assert two.carried_line() == "found in place"
    assert unpacked_home(wine) == home
    assert two.value("property java.home") == wine.windows_path(home)


def test_two_first_starts_at_once_both_run(wine, tmp_path, carried):
    runtime, exe = carried
    copies = [Copy(wine, exe, tmp_path / name) for name in ("one", "two")]
    started = [copy.start() for copy in copies]
    for copy, launcher in zip(copies, started):
        assert launcher.wait(120).exit_code == 0
        assert copy.value("property java.version") == runtime.version
        assert copy.carried_line() in ("unpacked", "found in place")
    unpacked_home(wine)


DAMAGE = [
    ("a file deleted", lambda home: (home / "bin" / "java.dll").unlink()),
    ("lib/modules cut short, its time put back", lambda home: cut_short(home / "lib" / "modules")),
]


def cut_short(path: Path) -> None:
    stat = path.stat()
    with open(path, "r+b") as f:
        f.truncate(stat.st_size // 2)
    os.utime(path, ns=(stat.st_atime_ns, stat.st_mtime_ns))


@pytest.mark.parametrize("label,damage", DAMAGE, ids=[row[0] for row in DAMAGE])
def test_a_damaged_runtime_is_repaired_at_the_next_start(wine, tmp_path, carried, label, damage):
    runtime, exe = carried
    app = Copy(wine, exe, tmp_path / "app")
    assert app.run().exit_code == 0
    damage(unpacked_home(wine))
    r = app.run()
    assert r.exit_code == 0, r.stderr
    assert app.carried_line() == "unpacked"
    assert app.value("property java.version") == runtime.version
    home = unpacked_home(wine)
    for name in ("bin/java.dll", "lib/modules"):
        assert (home / name).stat().st_size == (runtime.home / name).stat().st_size, name


def test_a_start_killed_while_unpacking_leaves_nothing_a_later_start_uses(wine, tmp_path, carried):
    runtime, exe = carried
    app = Copy(wine, exe, tmp_path / "app")
    modules_size = (runtime.home / "lib" / "modules").stat().st_size
    launcher = app.start()
    # Killed while lib/modules, the largest file, is being written into the partial folder.
    partial = None
    deadline = time.monotonic() + 120
    while partial is None and launcher.alive and time.monotonic() < deadline:
        for folder in runtimes_folders(wine):
            for candidate in folder.glob("*.partial-*/lib/modules"):
                if 0 < candidate.stat().st_size < modules_size:
                    partial = candidate.parent.parent
        time.sleep(0.01)
    launcher.kill()
    if partial is None:
        pytest.fail("the start ended before it was seen writing lib/modules")
    [folder] = runtimes_folders(wine)
    assert [p.name for p in folder.iterdir() if re.fullmatch(r"[0-9a-f]{32}", p.name)] == [], \
        "a killed start put a runtime in place"
    assert partial.is_dir()

    r = app.run()
    assert r.exit_code == 0, r.stderr
    assert app.carried_line() == "unpacked"
    assert app.value("property java.version") == runtime.version
    assert app.value("property java.home") != wine.windows_path(partial)
    assert not partial.exists(), "the killed start's partial folder stays"
    unpacked_home(wine)


def test_a_link_in_place_of_the_runtime_ends_the_start_with_the_message(wine, display, tmp_path, carried):
    runtime, exe = carried
    app = Copy(wine, exe, tmp_path / "app")
    assert app.run().exit_code == 0
    home = unpacked_home(wine)
    victim = tmp_path / "victim"
    shutil.move(home, victim)
    home.symlink_to(victim, target_is_directory=True)
    launcher = app.start()
    window = wait_window(wine, "app.exe", close="ok", timeout_ms=60000)
    assert window is not None, launcher.kill()
    text = message_text(window)
    assert text.startswith("Error writing to file/directory: ") and text.endswith(f"\n\nReason: {NOT_PLAIN}"), text
    assert wine.windows_path(home.parent) in text
    assert launcher.wait(30).exit_code != 0
    assert app.value("property java.version") is None, "the JVM ran"
    assert (victim / "lib" / "modules").stat().st_size == (runtime.home / "lib" / "modules").stat().st_size
    home.unlink()


def test_the_class_archive_is_built_for_the_carried_runtime_and_mapped(wine, tmp_path_factory, tmp_path):
    """The archive's name holds the runtime's path, which stays the same for every launcher and start."""
    runtime, exe = pack_carrying(tmp_path_factory.mktemp("carried-cds"), 21, classDataSharing="auto")
    app = Copy(wine, exe, tmp_path / "app")
    first = wait_for_clean_up(app.start())
    assert first.exit_code == 0, first.stderr
    assert "sharing" not in app.value("property java.vm.info")
    cds = temp_folder(wine) / stored_form(MAIN) / "cds"
    [archive] = cds.glob("*.jsa")
    again = wait_for_clean_up(app.start())
    assert again.exit_code == 0, again.stderr
    assert app.carried_line() == "found in place"
    assert "sharing" in app.value("property java.vm.info")
    assert list(cds.glob("*.jsa")) == [archive]


def test_a_disk_that_fills_up_while_unpacking_ends_the_start_and_leaves_nothing(wine, display, tmp_path, carried):
    """The account's local folder on a 16 MB disk: the runtime (about 90 MB) cannot fit. A mount point is
    a reparse point, which the launcher never writes into, so the disk is mounted at the folder above
    Korvane."""
    runtime, exe = carried
    app = Copy(wine, exe, tmp_path / "app")
    local = next(wine.prefix.glob("drive_c/users/*/AppData/Local"))
    done = subprocess.run(["mount", "-t", "tmpfs", "-o", "size=16m", "tmpfs", str(local)], capture_output=True, text=True)
    if done.returncode != 0:
        pytest.skip(f"cannot mount a small tmpfs here: {done.stderr.strip()}")
    try:
        for attempt in ("first", "next"):
            launcher = app.start()
            window = wait_window(wine, "app.exe", close="ok", timeout_ms=120000)
            assert window is not None, (attempt, launcher.kill())
            text = message_text(window)
            assert text.startswith("Error writing to file/directory: "), (attempt, text)
            assert "\\Korvane\\runtimes\\" in text and "\n\nReason: " in text, (attempt, text)
            assert launcher.wait(30).exit_code != 0, attempt
            assert app.value("property java.version") is None, (attempt, "the JVM ran")
            [runtimes_folder] = runtimes_folders(wine)
            left = [p.name for p in runtimes_folder.iterdir() if not p.name.endswith(".use")]
            assert left == [], (attempt, "a partial folder stays")
    finally:
        subprocess.run(["umount", "-l", str(local)], capture_output=True)


def test_a_service_runs_the_runtime_it_carries_from_the_accounts_private_folder(wine, tmp_path_factory, tmp_path):
    """A service is a privileged launch: its runtimes folder is made private to the system, the
    administrators and its account. Under Wine a service runs as the test's own account, so that
    folder is the same place as a user's; what this shows is the private path end to end."""
    from test_service import query, wait_gone, wait_state
    name = "KvCarried"
    runtime, exe = pack_carrying(tmp_path_factory.mktemp("carried-service"), 21, serviceName=name,
                                 serviceManualStart=True)
    app = Copy(wine, exe, tmp_path / "service")
    assert wine.run(app.exe, "-install").exit_code == 0
    try:
        assert wine.run("sc", "start", name).exit_code == 0
        wait_state(wine, name, 1, 120)
        wait_gone(wine, app.exe, 30)
        assert app.value("property java.version") == runtime.version
        home = unpacked_home(wine)
        assert app.value("property java.home") == wine.windows_path(home)
    finally:
        if (query(wine, name) or {}).get("STATE", 1) != 1:
            wine.run("sc", "stop", name)
            wait_state(wine, name, 1, 45)
        wine.run("sc", "delete", name)
