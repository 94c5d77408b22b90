"""classDataSharing = "auto" on real Windows runtimes under Wine: a start without an archive records
the classes it loads, a builder process started at its end makes the archive, and later starts map it
(HotSpot's own cds or aot log says so, and java.vm.info says "sharing"); a changed jar, another runtime
folder or a damaged archive each give a correct run and a new archive.

The cached runtimes are jlink images without the runtime's own archive (bin/server/classes.jsa), so
"sharing" there can only mean the launcher's archive."""
import os
import shutil
import uuid
from pathlib import Path

import pytest

from harness import paths, runtimes
from real import PACKAGE, RealApp, apps_jar, require, without_vm_warnings  # noqa: F401 (fixtures)
from test_archives import stored_form, temp_folder, wait_for_clean_up

pytestmark = pytest.mark.realjvm

TIMEOUT = 120
PROBE_CLASS = f"{PACKAGE}.Probe"
# What HotSpot must never show the user as the application's output.
SHARING_WORDS = ("[cds", "[aot", "AOTConfiguration", "AOTCache", "shared archive", "CDS archive", "classlist",
                 "error has occurred")
# The log's tag, and its line for an archive the JVM mapped.
SETUPS = {
    "Java 17": (17, "cds", "Mapped static  region #0"),
    "Java 21": (21, "cds", "Mapped static  region #0"),
    "Java 25": (25, "aot", "Using AOT-linked classes: true (static archive: has aot-linked classes)"),
}


def setup_runtime(label: str, copy: str = "") -> runtimes.Runtime:
    """The cached runtime, or a hard-linked copy of it in another folder under build/ (made once)."""
    rt = require(SETUPS[label][0])
    if not copy:
        return rt
    home = paths.REPO_ROOT / "build" / "cds-runtimes" / f"{rt.feature}{copy}"
    if not (home / "bin" / "server" / "jvm.dll").is_file():
        shutil.rmtree(home, ignore_errors=True)
        rt.lay_out(home)
    return runtimes.Runtime(rt.feature, home, rt.version)


class SharingApp:
    """A console launcher of Probe with classDataSharing = "auto"; log_tag: HotSpot logs that tag
    to stderr (the launcher's own words switch off only what goes to stdout, the warnings' way)."""

    def __init__(self, wine, folder: Path, rt, jar: Path, log_tag: str = "", main: str = "Probe", **settings):
        self.wine, self.folder, self.jar = wine, folder, jar
        self.stem = "cds" + uuid.uuid4().hex[:8]
        self.main = f"{PACKAGE}.{main}"
        # Each HotSpot message waits in the launcher's output hook: no decorations, few messages.
        self.options = "-Dapp.threadMillis=0" + (f" -Xlog:{log_tag}=info:stderr:none" if log_tag else "")
        self.package(rt, main=main, **settings)

    def package(self, rt, main: str = "Probe", **settings):
        values = dict(classDataSharing="auto", console=True, allowMultipleInstances=True,
                      classPath=self.wine.windows_path(self.jar))
        values.update(settings)
        self.app = RealApp(self.wine, self.folder, rt, main=main, name=self.stem + ".exe", jvm_options=self.options,
                           **values)

    def run(self, quiet: bool = False, trace: Path | None = None, exit_code: int = 0):
        """One start, and the archive's build it started, to their ends."""
        self.app.report_path.unlink(missing_ok=True)
        env = {"KORVANE_TRACE": self.wine.windows_path(trace)} if trace else None
        result = wait_for_clean_up(self.wine.start(self.app.exe, cwd=self.folder, env=env))
        assert result.exit_code == exit_code, result
        if quiet:
            for word in SHARING_WORDS:
                assert word not in without_vm_warnings(result.stderr + result.stdout), result
        return result

    def shared(self) -> bool:
        """Whether the JVM of the last start mapped an archive (Probe's report)."""
        assert self.app.value("main") == "end", self.app.report()
        return "sharing" in self.app.value("property java.vm.info")

    def files(self) -> list[Path]:
        return sorted((temp_folder(self.wine) / stored_form(self.main) / "cds").glob(self.stem + "-*"))

    def archives(self) -> list[Path]:
        return [p for p in self.files() if p.suffix == ".jsa"]


def only_archive(app: SharingApp) -> Path:
    found = app.archives()
    assert len(found) == 1, app.files()
    return found[0]


def damage(archive: Path, keep_magic: bool = True) -> None:
    """With keep_magic, the archive's seal must catch it; without, its first bytes do."""
    os.chmod(archive, 0o644)
    with open(archive, "r+b") as f:
        f.seek(8 if keep_magic else 0)
        f.write(b"\xff" * 64)


def option_words(app: SharingApp) -> str:
    return " ".join(app.app.values("jvm-argument"))


def record_then_map(app: SharingApp, mapped: str) -> Path:
    """A start that records its classes without an archive (and leaves nothing but the built archive
    behind), then one that maps it; the archive."""
    app.run()
    assert "-XX:DumpLoadedClassList=" in option_words(app)
    archive = only_archive(app)
    assert [p.name for p in app.files()] == [archive.name], app.files()
    assert mapped in app.run().stderr
    assert f"-XX:SharedArchiveFile={app.wine.windows_path(archive)}".lower() in option_words(app).lower()
    assert app.shared()
    return archive


@pytest.mark.parametrize("label", SETUPS)
def test_the_archive_is_built_after_a_start_used_and_rebuilt(wine, tmp_path, apps_jar, label):
    feature, tag, mapped = SETUPS[label]
    jar = tmp_path / "apps.jar"
    shutil.copyfile(apps_jar, jar)
    app = SharingApp(wine, tmp_path, setup_runtime(label), jar, log_tag=tag)

    assert app.archives() == []
    first = record_then_map(app, mapped)

    # A changed jar: a new archive under a new name, the old one removed.
    os.utime(jar, (jar.stat().st_atime, jar.stat().st_mtime + 10))
    changed = record_then_map(app, mapped)
    assert changed != first

    # Another folder of the same release.
    app.package(setup_runtime(label, copy="-moved"))
    moved = record_then_map(app, mapped)
    assert moved != changed

    # A damaged archive: removed before the JVM starts, which runs without it and records again.
    damage(moved, keep_magic=feature != 17)
    assert record_then_map(app, mapped) == moved


def cds_lines(trace: Path) -> list[str]:
    return [line.split("  cds", 1)[1].strip() for line in trace.read_text(errors="replace").splitlines()
            if "  cds  " in line]


def test_sharing_says_nothing_to_the_user_and_everything_to_the_trace(wine, tmp_path, apps_jar):
    """What HotSpot could say about the archive stays out of what the launcher reports (a console
    launcher writes the captured output to stderr); the trace says what the launcher chose and did."""
    app = SharingApp(wine, tmp_path, require(25), apps_jar)
    traces = [tmp_path / f"run{n}.trace.log" for n in range(3)]
    app.run(quiet=True, trace=traces[0])
    first = cds_lines(traces[0])
    assert ("feature release 25: archive of the classes a start loads, linked ahead of time, built after that start"
            in first), first
    assert any(line.endswith(", and the archive is built after it") and ".jsa: none yet; this start records its "
               "classes in " in line for line in first), first
    assert any(line.startswith("builder of archive ") and line.endswith(".jsa started") for line in first), first

    # What a killed start or build left beside the archive goes at the next start.
    archive = only_archive(app)
    for tail in (".999.classlist", ".999.request", ".999.tmp", ".999.log"):
        (archive.parent / (archive.name + tail)).write_text("left over")
    app.run(quiet=True, trace=traces[1])
    assert any(line.endswith(".jsa: used") for line in cds_lines(traces[1])), cds_lines(traces[1])
    assert [p.name for p in app.files()] == [archive.name, archive.name + ".seal"], app.files()

    damage(only_archive(app))
    app.run(quiet=True, trace=traces[2])
    damaged = cds_lines(traces[2])
    assert any("changed since it was sealed" in line and line.endswith(": removed") for line in damaged), damaged
    assert any("this start records its classes" in line for line in damaged), damaged


def test_an_archive_the_jvm_refuses_is_removed_counted_and_built_again(wine, tmp_path, apps_jar):
    """An archive whole and sealed but made for another class path: the JVM runs without it, and the
    launcher, told so by java.vm.info, removes it and counts a failed build; the next start records
    again and the new archive maps."""
    other_jar = tmp_path / "other.jar"
    shutil.copyfile(apps_jar, other_jar)
    app, other = (SharingApp(wine, tmp_path / name, require(25), jar) for name, jar in
                  (("app", apps_jar), ("other", other_jar)))
    app.run()
    other.run()
    ours = only_archive(app)
    os.chmod(ours, 0o644)
    shutil.copyfile(only_archive(other), ours)  # no seal yet: the next start seals it as it finds it

    trace = tmp_path / "refused.trace.log"
    app.run(quiet=True, trace=trace)
    assert not app.shared()
    assert any(line.startswith("the JVM did not map archive ") for line in cds_lines(trace)), cds_lines(trace)
    assert [p.name[len(ours.name):] for p in app.files()] == [".failed"], app.files()
    assert (ours.parent / (ours.name + ".failed")).read_text() == "1"

    app.run()
    assert "-XX:DumpLoadedClassList=" in option_words(app)
    app.run()
    assert app.shared()
    assert [p.name for p in app.files()] == [ours.name, ours.name + ".seal"], app.files()


def test_a_build_that_keeps_failing_is_given_up(wine, tmp_path, apps_jar):
    """HotSpot cannot archive classes from a folder on the class path: each build fails, the
    application runs as before, and after two failures the launcher stops recording for that class
    path (its trace names the last build's output)."""
    classes = tmp_path / "classes"
    with __import__("zipfile").ZipFile(apps_jar) as jar:
        jar.extractall(classes)
    app = SharingApp(wine, tmp_path, require(25), classes)
    for _ in range(2):
        app.run(quiet=True)
        assert app.app.value("main") == "end"
        assert "-XX:DumpLoadedClassList=" in " ".join(app.app.values("jvm-argument"))
    suffixes = sorted("".join(p.suffixes[-2:]) for p in app.files())
    assert suffixes == [".jsa.failed", ".jsa.log"], app.files()
    failed = next(p for p in app.files() if p.name.endswith(".failed"))
    assert failed.read_text() == "2"

    trace = tmp_path / "given-up.trace.log"
    app.run(quiet=True, trace=trace)
    assert app.app.value("main") == "end"
    assert not [w for w in app.app.values("jvm-argument") if "Shared" in w or "DumpLoaded" in w]
    assert any("its last 2 builds failed (see " in line for line in cds_lines(trace)), cds_lines(trace)


def test_the_builder_deletes_the_extracted_jars_and_the_archive_fits_the_next_extraction(wine, tmp_path, apps_jar):
    """removeTemporaryArchives after System.exit: the builder needs the jars, so it deletes them
    itself once the archive is built; extraction gives them their stored size and time again, and
    the next start maps the archive."""
    tag, mapped = SETUPS["Java 25"][1:]
    app = SharingApp(wine, tmp_path, require(25), apps_jar, log_tag=tag, main="Exit", classPath="",
                     archives=[str(apps_jar)], extractionMode=2, removeTemporaryArchives=True)
    extracted = temp_folder(wine) / stored_form(app.main) / "apps.jar"
    shutil.rmtree(extracted.parent, ignore_errors=True)
    try:
        app.run(exit_code=3)
        assert not extracted.exists()
        assert len(app.archives()) == 1, app.files()
        assert mapped in app.run(exit_code=3).stderr
        assert not extracted.exists()
    finally:
        shutil.rmtree(extracted.parent, ignore_errors=True)


def test_java_11_gets_no_new_option(wine, tmp_path, apps_jar):
    rt = require(11)
    runs = {}
    for setting in ("off", "auto"):
        app = SharingApp(wine, tmp_path / setting, rt, apps_jar, classDataSharing=setting)
        app.run(quiet=True)
        runs[setting] = app
    words = {k: [w for w in app.app.values("jvm-argument") if not w.startswith("-Dapp.report=")] for k, app in runs.items()}
    assert words["auto"] == words["off"]
    assert [w for w in words["auto"] if "-XX:" in w or "-Xlog" in w] == []
    assert runs["auto"].archives() == []


def test_the_setting_off_passes_nothing(wine, tmp_path, apps_jar):
    app = SharingApp(wine, tmp_path, require(25), apps_jar, log_tag="aot", classDataSharing="off")
    for _ in range(2):
        assert "Mapped static" not in app.run().stderr
    assert not [a for a in app.app.values("jvm-argument") if "AOT" in a or "Shared" in a or "DumpLoaded" in a or "Xlog:cds" in a]
    assert app.archives() == []
