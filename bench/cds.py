"""Start-up with the launcher's class archive (classDataSharing = "auto") against java.exe, under Wine.

One run, one warm wineserver, 9 rounds interleaved in a shuffled order, medians; per runtime (Java 21,
Java 25) and per application:
  - catalog: bench/java/Catalog.java on Debian's Jackson, Guava and Commons Lang jars (about 2,000
    classes load before it prints its line and ends);
  - window: the Swing test application (tests/e2e/apps Window), which ends as soon as its frame is shown;
each started by `java.exe -cp ...` (the baseline), by the launcher with the setting off, by the launcher
with the setting on and its archive in place (warm), and by the launcher with the setting on and its
archive removed first (the first start, which records the classes it loads; the builder that makes the
archive after it runs on its own, and its time until the archive is there is reported apart). Every
run has -XX:-PrintWarnings: Wine makes Java 21 and later warn at each start, and the launcher's
vfprintf hook pauses at each message, which would measure the warnings instead of the class loading.
Goals: warm at most 0.75 of java.exe (0.60 with the AOT cache, Java 25), first start at most 1.5.
Two more variants show what the launcher's choice is measured against: the self-refreshing dynamic
archive given by hand in jvmOptions (the JVM writes it at the first start's exit), and on Java 25 the
AOT cache made by hand beforehand (`java.exe -XX:AOTCacheOutput`) and given with -XX:AOTCache.
A floor is printed too: `java.exe -version`, the JVM's own start with no application class at all.

The cached runtimes are jlink images without their own archive (bin/server/classes.jsa), which every
runtime a vendor ships has and which java.exe maps by default: a hard-linked copy of each gets one
from `java.exe -Xshare:dump` (kept under build/cds-runtimes), and every variant, java.exe included,
runs on that copy.
Run with `make bench-cds` (after `make`).
"""
import os
import random
import shutil
import statistics
import subprocess
import sys
import tempfile
from pathlib import Path

import time

from benchlib import REPO_ROOT, loaded_session, runtime_folders

import harness  # noqa: E402
from fixtures import package  # noqa: E402
from test_archives import stored_form, temp_folder  # noqa: E402

ROUNDS = 9
FIRST_ROUNDS = 3
QUIET = "-XX:-PrintWarnings"
LIBRARIES = ["jackson-databind.jar", "jackson-core.jar", "jackson-annotations.jar", "guava.jar", "commons-lang3.jar"]
APPS_JAR = REPO_ROOT / "build" / "e2e-apps" / "apps.jar"
GOALS = {21: 0.75, 25: 0.60}


def ms(values) -> str:
    return f"{statistics.median(values) * 1000:.0f} ms"


def ratio(values, baseline) -> float:
    return statistics.median(values) / statistics.median(baseline)


def runtime_with_base_archive(wine, home: Path, feature: str) -> Path:
    copy = REPO_ROOT / "build" / "cds-runtimes" / feature
    if not (copy / "bin" / "server" / "classes.jsa").is_file():
        shutil.rmtree(copy, ignore_errors=True)
        copy.parent.mkdir(parents=True, exist_ok=True)
        shutil.copytree(home, copy, copy_function=os.link)
        result = wine.run(copy / "bin" / "java.exe", "-Xshare:dump", timeout=300)
        assert result.exit_code == 0, result
    return copy


def catalog_jars(folder: Path) -> list:
    classes = folder / "catalog-classes"
    classes.mkdir()
    jars = [shutil.copy(Path("/usr/share/java") / name, folder / name) for name in LIBRARIES]
    subprocess.run(["javac", "--release", "11", "-nowarn", "-cp", ":".join(map(str, jars)), "-d", str(classes),
                    str(Path(__file__).resolve().parent / "java" / "Catalog.java")], check=True)
    app = folder / "catalog.jar"
    subprocess.run(["jar", "--create", "--file", str(app), "-C", str(classes), "."], check=True)
    return [app, *map(Path, jars)]


class Subject:
    """One application on one runtime: its java.exe commands and its launchers."""

    def __init__(self, wine, folder: Path, runtime: Path, name: str, main: str, jars: list, options: str, feature: int):
        self.wine, self.folder, self.main = wine, folder, main
        folder.mkdir(parents=True)
        class_path = ";".join(wine.windows_path(j) for j in jars)
        java = [runtime / "bin" / "java.exe", *options.split()]
        self.java = [*java, "-cp", class_path, main]
        self.floor = [*java, "-version"]
        common = dict(mainClass=main, jreSearchOrder="0", classPath=class_path, jvmOptions=options, console=True,
                      jvmPathList=wine.windows_path(runtime / "bin" / "server" / "jvm.dll"), allowMultipleInstances=True)
        self.launchers = {
            "off": package(folder, dict(common, classDataSharing="off"), f"{name}-off.exe"),
            "auto": package(folder, dict(common, classDataSharing="auto"), f"{name}-auto.exe"),
        }
        self.made_by_hand = {}
        by_hand = {"dynamic": f"-XX:+AutoCreateSharedArchive -XX:SharedArchiveFile={{}} -Xlog:cds*=off"}
        if feature >= 25:
            by_hand["aot"] = "-XX:AOTCache={} -Xlog:aot*=off -Xlog:cds*=off"
            cache = folder / f"{name}.aot"
            self.made_by_hand["aot"] = [*java, f"-XX:AOTCacheOutput={wine.windows_path(cache)}", "-cp", class_path, main]
        for variant, words in by_hand.items():
            archive = folder / f"{name}-{variant}.{'aot' if variant == 'aot' else 'jsa'}"
            self.launchers[variant] = package(
                folder, dict(common, classDataSharing="off", jvmOptions=f"{options} {words.format(wine.windows_path(archive))}"),
                f"{name}-{variant}.exe")
        self.build_times = []

    def archives(self) -> list:
        cds = temp_folder(self.wine) / stored_form(self.main) / "cds"
        return list(cds.glob(self.launchers["auto"].stem + "-*.jsa"))

    def remove_archives(self) -> None:
        cds = temp_folder(self.wine) / stored_form(self.main) / "cds"
        for archive in cds.glob(self.launchers["auto"].stem + "-*"):
            os.chmod(archive, 0o644)
            archive.unlink()

    def prepare(self) -> None:
        for command in self.made_by_hand.values():
            result = self.wine.run(*command, cwd=self.folder, timeout=300)
            assert result.exit_code == 0, result
        self.run("first")  # records, and the builder makes the archive
        for variant in self.launchers:
            if variant not in ("off", "auto"):
                self.run(variant)  # the JVM writes the archive given by hand

    def run(self, variant: str):
        """Wall time of one start, or None when it failed (counted and reported, not measured). The
        first start's builder is waited for (and its time kept) before the next start."""
        if variant == "first":
            self.remove_archives()
        command = {"java": self.java, "floor": self.floor}.get(variant) or [self.launchers["auto" if variant == "first" else variant]]
        start = time.perf_counter()
        launched = self.wine.start(*command, cwd=self.folder)
        result = launched.wait(300)
        elapsed = time.perf_counter() - start
        while launched.processes():
            time.sleep(0.02)
        if variant == "first":
            self.build_times.append(time.perf_counter() - start)
            if not self.archives():
                print("  first start: no archive was built")
        if result.exit_code != 0:
            first_line = next((line for line in (result.stdout + result.stderr).splitlines() if "EXCEPTION" in line
                               or "error" in line.lower()), "")
            print(f"  {variant}: exit code {result.exit_code} ({first_line.strip()[:100]})")
            return None
        return elapsed


def measure(label: str, feature: int, subject: Subject) -> None:
    subject.prepare()
    if not subject.archives():
        print(f"{label}: no archive was built; skipped")
        return
    others = [v for v in subject.launchers if v not in ("off", "auto")]
    times = {v: [] for v in ["java", "floor", "off", "auto", "first", *others]}
    failures = {}
    for round_number in range(ROUNDS):
        variants = ["java", "floor", "off", "auto", *others] + (["first"] if round_number < FIRST_ROUNDS else [])
        random.shuffle(variants)
        for variant in variants:
            elapsed = subject.run(variant)
            if elapsed is None:
                failures[variant] = failures.get(variant, 0) + 1
            else:
                times[variant].append(elapsed)
    goal = GOALS.get(feature)
    warm = ratio(times["auto"], times["java"])
    first = ratio(times["first"], times["java"])
    print(f"{label}: java.exe {ms(times['java'])}, launcher off {ms(times['off'])}, "
          f"archive warm {ms(times['auto'])}, first start {ms(times['first'])} "
          f"(its archive there {ms(subject.build_times)} after the start began), java.exe -version {ms(times['floor'])}")
    print(f"  warm / java.exe {warm:.2f} (goal <= {goal:.2f}: {'met' if warm <= goal else 'NOT met'}), "
          f"warm / launcher off {ratio(times['auto'], times['off']):.2f}, "
          f"off / java.exe {ratio(times['off'], times['java']):.2f}, "
          f"first start / java.exe {first:.2f} (goal <= 1.50: {'met' if first <= 1.5 else 'NOT met'}), "
          f"java.exe -version / java.exe {ratio(times['floor'], times['java']):.2f}"
          + (f"; failed starts left out: {failures}" if failures else ""))
    for other in others:
        print(f"  {other} by hand {ms(times[other])}: {other} / java.exe {ratio(times[other], times['java']):.2f}, "
              f"launcher's archive / {other} {ratio(times['auto'], times[other]):.2f}")


def main() -> int:
    """Arguments: the runtimes and applications to measure (such as `25 window`); none: all."""
    wanted = sys.argv[1:]
    runtimes = {int(f): home for f, home in runtime_folders().items()
                if int(f) in GOALS and (not any(w.isdigit() for w in wanted) or f in wanted)}
    if not runtimes:
        print("class-archive benchmark skipped: no Java 21 or 25 runtime cached (scripts/setup.sh fetches them)")
        return 0
    missing = [name for name in LIBRARIES if not (Path("/usr/share/java") / name).is_file()]
    if missing or not APPS_JAR.is_file():
        print(f"class-archive benchmark skipped: {', '.join(missing) or APPS_JAR} missing (scripts/setup.sh, make)")
        return 0
    with loaded_session() as wine:
        wine.use_display(wine.screen().name)
        with tempfile.TemporaryDirectory(dir=REPO_ROOT / "build") as name:
            folder = Path(name)
            jars = catalog_jars(folder)
            for feature, home in sorted(runtimes.items()):
                runtime = runtime_with_base_archive(wine, home, str(feature))
                for app, main, app_jars, options in (
                        ("catalog", "Catalog", jars, QUIET),
                        ("window", "com.example.real.Window", [APPS_JAR], f"{QUIET} -Dapp.seconds=0")):
                    if any(not w.isdigit() for w in wanted) and app not in wanted:
                        continue
                    subject = Subject(wine, folder / f"{app}{feature}", runtime, app, main, app_jars, options, feature)
                    measure(f"Java {feature} {app}", feature, subject)
    return 0


if __name__ == "__main__":
    sys.exit(main())
