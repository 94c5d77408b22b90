"""The launcher against the JDK's own launchers, on the same real Windows runtime under Wine.

Reports, in one run and with one warm wineserver, runs interleaved, medians:
  - start-up, per cached runtime: hello.exe (examples/hello packaged with korvane-pack, its archive
    already extracted, the runtime named by a jvmPathList entry) divided by
    `java.exe -cp hello.jar com.example.hello.Hello` and by the same with javaw.exe (goal <= 1.00);
    then the same three with -XX:-PrintWarnings, which silences the warnings HotSpot prints under
    Wine (each warning goes through the launcher's vfprintf hook: earlier launchers paused 100 ms per
    call, this one waits only while captured output is still on its way, at most 100 ms); each also as
    the median of the rounds' back-to-back ratios and in processor time, which the load of a shared
    machine moves less, and, in one start of hello.exe, the count of Sleep(100) calls (the old pause)
    and of the hook's waits of up to 100 ms for the capture reader, with how many of those ran out;
  - the first start of the same application carrying 200 MB more of jars (extraction folder absent)
    divided by java.exe on the same jars already on disk, and the repeated start for comparison;
  - the peak working set of the launcher process once main runs, divided by java.exe's and
    javaw.exe's, read from outside by tests/tools/peak_memory (GetProcessMemoryInfo) while main waits.
Skips with one line when no runtime is cached. Run with `make bench-realjvm` (after `make`); `make bench` runs it too;
  - a repeated start with 200 MB of jars carried against the same application with its jars on disk
    and no archives (goal <= 1.02), and the carried one from a folder nobody may write against a
    writable one (goal <= 1.02).
`python3 bench/realjvm.py 17 25` measures those runtimes only; `python3 bench/realjvm.py 21 repeated`
that part only. `--baseline TEMPLATE` (a launcher template of another build, such as
dist/templates/launcher-x64.exe kept from before a change) adds that launcher to the start-up rounds
and reports hello.exe against it.
"""
import os
import random
import shutil
import statistics
import subprocess
import sys
import tempfile
import tomllib
import zipfile
from pathlib import Path

from benchlib import loaded_session, measured, runtime_folders, timed

import harness  # noqa: E402
from fixtures import package  # noqa: E402

RUNS = 15
BIG_RUNS = 5
MEMORY_RUNS = 3
BIG_JARS = 4
BIG_JAR_BYTES = 50 * 1024 * 1024
ENTRY_BYTES = 1024 * 1024
HELLO = "com.example.hello.Hello"
QUIET = "-XX:-PrintWarnings"
EXAMPLE = harness.paths.REPO_ROOT / "examples" / "hello"


def ms(values) -> str:
    return f"{statistics.median(values) * 1000:.0f} ms"


def ratio(values, baseline) -> float:
    return statistics.median(values) / statistics.median(baseline)


def paired(values, baseline) -> float:
    return statistics.median(v / b for v, b in zip(values, baseline))


def example_settings(wine, runtime: Path, **changes) -> dict:
    """The example's own config, with its runtime named by jvmPathList alone and its archives kept
    beside the launcher, so that every run after the first finds them extracted."""
    with open(EXAMPLE / "hello.toml", "rb") as f:
        values = tomllib.load(f)
    values["archives"] = [str((EXAMPLE / a).resolve()) for a in values["archives"]]
    values.update(jreSearchOrder="0", jvmPathList=wine.windows_path(runtime / "bin" / "server" / "jvm.dll"),
                  minJavaVersion="1.8", extractionMode=1, removeTemporaryArchives=False,
                  allowMultipleInstances=True, classDataSharing="off")
    values.update(changes)
    return values


def stored_jar(path: Path, size: int) -> Path:
    """A valid jar of random stored entries: nothing to compress, so its size on disk is real."""
    with zipfile.ZipFile(path, "w", compression=zipfile.ZIP_STORED) as jar:
        for i in range(size // ENTRY_BYTES):
            jar.writestr(f"data/blob{i}.bin", os.urandom(ENTRY_BYTES))
    return path


def compile_resident(folder: Path) -> Path:
    classes = folder / "classes"
    classes.mkdir()
    source = Path(__file__).resolve().parent / "java" / "Resident.java"
    subprocess.run(["javac", "--release", "8", "-nowarn", "-d", str(classes), str(source)], check=True)
    jar = folder / "resident.jar"
    subprocess.run(["jar", "--create", "--file", str(jar), "-C", str(classes), "."], check=True)
    return jar


def checked(wine, exe, *args, cwd, expect: str, log: Path = None):
    """One run whose output (or log file) must show that main ran."""
    result = wine.run(exe, *args, cwd=cwd, timeout=120)
    text = result.stdout + (log.read_text(errors="replace") if log and log.exists() else "")
    assert result.exit_code == 0 and expect in text, result
    return result


def sleeps(wine, exe, cwd) -> tuple[int, int, int]:
    """In one start of EXE: its Sleep(100) calls, its waits of at most 100 ms (WaitForSingleObject with
    a 100 ms limit: the vfprintf hook's for the capture reader) and how many of those ran out, seen
    through Wine's relay trace of those two functions alone."""
    key = r"HKCU\Software\Wine\Debug"
    wine.reg_add(key, "RelayInclude", "REG_SZ",
                 "kernel32.Sleep;kernelbase.Sleep;kernel32.WaitForSingleObject;kernelbase.WaitForSingleObject")
    try:
        result = wine.run(exe, cwd=cwd, env={"WINEDEBUG": "+relay"}, timeout=120)
    finally:
        wine.reg_delete(key, "RelayInclude")
    assert result.exit_code == 0, result
    pauses = waits = timeouts = 0
    waiting = set()  # threads inside a 100 ms wait
    for line in result.stderr.splitlines():
        thread = line.split(":", 1)[0]
        if "Call " in line and ".Sleep(00000064)" in line:
            pauses += 1
        elif "Call " in line and ".WaitForSingleObject(" in line and ",00000064)" in line:
            waits += 1
            waiting.add(thread)
        elif "Ret " in line and ".WaitForSingleObject(" in line and thread in waiting:
            waiting.discard(thread)
            timeouts += "retval=00000102" in line  # WAIT_TIMEOUT
    return pauses, waits, timeouts


def start_up(wine, feature: str, runtime: Path, folder: Path, jar: Path) -> None:
    java, javaw = runtime / "bin" / "java.exe", runtime / "bin" / "javaw.exe"
    argument = "from-appOptions"  # what hello.exe passes from its appOptions
    jar_path = wine.windows_path(jar)
    programs, hook_sleeps = {}, {}
    for quiet in (False, True):
        sub = folder / ("quiet" if quiet else "plain")
        sub.mkdir()
        settings = example_settings(wine, runtime, **({"jvmOptions": QUIET} if quiet else {}))
        exe = package(sub, settings, "hello.exe")
        options = [QUIET] if quiet else []
        checked(wine, exe, cwd=sub, expect="Hello from", log=sub / "hello.log")
        by_java = checked(wine, java, *options, "-cp", jar_path, HELLO, argument, cwd=sub, expect="Hello from")
        if not quiet:
            warnings = by_java.stderr.count("VM warning:")
        hook_sleeps[quiet] = sleeps(wine, exe, sub)
        programs[quiet] = [(exe,), (java, *options, "-cp", jar_path, HELLO, argument),
                           (javaw, *options, "-cp", jar_path, HELLO, argument)]
        if BASELINE:
            baseline_folder = sub / "baseline"  # its own extraction folder, beside the same log
            baseline_folder.mkdir()
            programs[quiet].append((package(baseline_folder, settings, "hello.exe", template=BASELINE),))
    count = len(programs[False])
    times = {(quiet, i): [] for quiet in programs for i in range(count)}
    for _ in range(2):  # warm the disk cache and Wine's DLLs
        for quiet, argvs in programs.items():
            for argv in argvs:
                timed(wine, *argv, cwd=folder / ("quiet" if quiet else "plain"))
    order = list(times)
    for _ in range(RUNS):  # interleaved, in a new order each round, so that drift affects every side alike
        random.shuffle(order)
        for quiet, i in order:
            cwd = folder / ("quiet" if quiet else "plain")
            times[quiet, i].append(measured(wine, *programs[quiet][i], cwd=cwd))
    for quiet in programs:
        wall = [[w for w, _ in times[quiet, i]] for i in range(count)]
        cpu = [[c for _, c in times[quiet, i]] for i in range(count)]
        label = f"with {QUIET}" if quiet else f"as configured; java.exe prints {warnings} VM warnings"
        print(f"start-up, Java {feature} ({label}): hello.exe median {ms(wall[0])}; java.exe median "
              f"{ms(wall[1])}, ratio {ratio(wall[0], wall[1]):.3f}; javaw.exe median {ms(wall[2])}, ratio "
              f"{ratio(wall[0], wall[2]):.3f} (goal <= 1.00); {RUNS} runs each", flush=True)
        # On a shared machine the load drifts within seconds: the ratio of each round's two runs, taken
        # back to back, and the processor time show it less than the medians of wall time do.
        print(f"  same rounds paired: ratio to java.exe {paired(wall[0], wall[1]):.3f}, to javaw.exe "
              f"{paired(wall[0], wall[2]):.3f}; processor time: hello.exe {ms(cpu[0])}, java.exe {ms(cpu[1])} "
              f"(ratio {ratio(cpu[0], cpu[1]):.3f}), javaw.exe {ms(cpu[2])} (ratio {ratio(cpu[0], cpu[2]):.3f})")
        if BASELINE:
            print(f"  against the baseline launcher ({BASELINE.name}, median {ms(wall[3])}): ratio "
                  f"{ratio(wall[0], wall[3]):.3f}, same rounds paired {paired(wall[0], wall[3]):.3f}, processor time "
                  f"{ratio(cpu[0], cpu[3]):.3f}")
        pauses, waits, timeouts = hook_sleeps[quiet]
        print(f"  in one start (WINEDEBUG=+relay) hello.exe called Sleep(100) {pauses} times and waited up to 100 ms "
              f"for the capture reader {waits} times ({timeouts} ran out)", flush=True)


def first_start(wine, feature: str, runtime: Path, folder: Path, jar: Path) -> None:
    jars = [stored_jar(folder / f"lib{i}.jar", BIG_JAR_BYTES) for i in range(BIG_JARS)]
    app = folder / "app"
    app.mkdir()
    exe = package(app, example_settings(wine, runtime, archives=[str(jar)] + [str(p) for p in jars]), "big.exe")
    java = (runtime / "bin" / "java.exe", "-cp", ";".join(wine.windows_path(p) for p in [jar] + jars), HELLO,
            "from-appOptions")

    def extracted() -> list:
        return [p for p in app.iterdir() if p.is_dir()]

    def first() -> float:
        for p in extracted():
            shutil.rmtree(p)
        return timed(wine, exe, cwd=app)

    checked(wine, *java, cwd=app, expect="Hello from")
    for _ in range(2):  # warm the server, the disk cache and Wine's DLLs
        first(), timed(wine, *java, cwd=app)
    assert "Hello from" in (app / "hello.log").read_text(errors="replace")
    size = sum(p.stat().st_size for d in extracted() for p in d.glob("*.jar"))
    assert size == sum(p.stat().st_size for p in [jar] + jars), size
    firsts, repeated, by_java = [], [], []
    for _ in range(BIG_RUNS):
        firsts.append(first())
        repeated.append(timed(wine, exe, cwd=app))
        by_java.append(timed(wine, *java, cwd=app))
    mb = sum(p.stat().st_size for p in jars) / 1e6
    print(f"first start with {mb:.0f} MB of jars, Java {feature}: hello.exe median {ms(firsts)}; java.exe on the "
          f"same jars on disk median {ms(by_java)}; ratio {ratio(firsts, by_java):.3f}; {BIG_RUNS} runs each")
    print(f"  repeated start (archives up to date): median {ms(repeated)}, ratio {ratio(repeated, by_java):.3f} "
          f"to java.exe; the extraction itself: {ms([f - r for f, r in zip(firsts, repeated)])}", flush=True)


def repeated_start(wine, feature: str, runtime: Path, folder: Path, jar: Path) -> None:
    """A repeated start with 200 MB of jars carried (up to date, so only the up-to-date test costs)
    against the same application with the same jars on disk and no archives; and the carried one
    started from a folder nobody may write (an immutable folder: even root adds nothing there, as a
    user under Program Files) against the same from a writable one."""
    jars = [stored_jar(folder / f"lib{i}.jar", BIG_JAR_BYTES) for i in range(BIG_JARS)]
    # The log in a writable folder of its own, so that the read-only start writes what the others do.
    logs = folder / "logs"
    logs.mkdir()
    log = wine.windows_path(logs / "hello.log")
    carried = package(folder / "carried", example_settings(wine, runtime, archives=[str(jar)] + [str(p) for p in jars],
                                                           extractionMode=0, stdoutLogFile=log), "big.exe")
    on_disk = package(folder / "on-disk", example_settings(wine, runtime, archives=[], stdoutLogFile=log,
                                                           classPath=[wine.windows_path(p) for p in [jar] + jars]),
                      "big.exe")
    checked(wine, carried, cwd=carried.parent, expect="Hello from", log=logs / "hello.log")
    # Installed as a setup program would: the jars in place, no record of the launcher's beside them.
    locked = folder / "read-only"
    shutil.copytree(folder / "carried", locked)
    (locked / "korvane.record").unlink()
    programs = {"carried": (carried, carried.parent), "on disk": (on_disk, on_disk.parent),
                "read-only folder": (locked / "big.exe", locked)}
    subprocess.run(["chattr", "+i", str(locked)], check=True)
    try:
        for exe, cwd in programs.values():  # warms the disk cache and Wine's DLLs
            for _ in range(2):
                checked(wine, exe, cwd=cwd, expect="Hello from", log=logs / "hello.log")
        times = {name: [] for name in programs}
        order = list(programs)
        for _ in range(BIG_RUNS * 2):
            random.shuffle(order)
            for name in order:
                times[name].append(timed(wine, programs[name][0], cwd=programs[name][1]))
    finally:
        subprocess.run(["chattr", "-i", str(locked)], check=True)
    print(f"repeated start with {len(jars) * BIG_JAR_BYTES / 1e6:.0f} MB of jars, Java {feature}: carried median "
          f"{ms(times['carried'])}; the same jars on disk, no archives, median {ms(times['on disk'])}; ratio "
          f"{ratio(times['carried'], times['on disk']):.3f} (goal <= 1.02); {BIG_RUNS * 2} runs each")
    print(f"  from a folder nobody may write: median {ms(times['read-only folder'])}; ratio "
          f"{ratio(times['read-only folder'], times['carried']):.3f} to the writable one (goal <= 1.02)", flush=True)


def peak_memory(wine, feature: str, runtime: Path, folder: Path, resident: Path) -> None:
    tool = harness.paths.build_win64() / "tests" / "tools" / "peak_memory.exe"
    exe = package(folder, example_settings(wine, runtime, mainClass="Resident", archives=[str(resident)],
                                           appOptions=""), "resident.exe")
    marker = wine.windows_path(folder) + "\\main-runs"
    programs = [(exe, marker),
                (runtime / "bin" / "java.exe", f"-cp {wine.windows_path(resident)} Resident {marker}"),
                (runtime / "bin" / "javaw.exe", f"-cp {wine.windows_path(resident)} Resident {marker}")]
    peaks = [[] for _ in programs]
    for _ in range(MEMORY_RUNS):
        for i, (program, command_line) in enumerate(programs):
            result = wine.run(tool, marker, wine.windows_path(program), command_line, cwd=folder, timeout=120)
            assert result.exit_code == 0, result
            counters = dict(line.split() for line in result.stdout.splitlines() if line.strip())
            peaks[i].append(int(counters["peak-working-set"]))
    mib = [statistics.median(p) / 2 ** 20 for p in peaks]
    print(f"peak working set once main runs, Java {feature}: launcher {mib[0]:.1f} MiB; java.exe {mib[1]:.1f} MiB, "
          f"ratio {mib[0] / mib[1]:.3f}; javaw.exe {mib[2]:.1f} MiB, ratio {mib[0] / mib[2]:.3f}; "
          f"medians of {MEMORY_RUNS}", flush=True)


PARTS = ("start-up", "memory", "first", "repeated")
BASELINE: Path | None = None  # a launcher template of another build, for start-up rounds beside hello.exe


def main() -> int:
    """Arguments: the feature releases to measure (such as `17 25`; none: every cached runtime) and the
    parts to run (any of start-up, memory, first, repeated; none: all)."""
    global BASELINE
    words = sys.argv[1:]
    if "--baseline" in words:
        at = words.index("--baseline")
        BASELINE = Path(words[at + 1]).resolve()
        del words[at:at + 2]
    features = [a for a in words if a not in PARTS]
    parts = [a for a in words if a in PARTS] or list(PARTS)
    runtimes = {f: home for f, home in runtime_folders().items() if not features or f in features}
    if not runtimes:
        print("real-JVM benchmarks skipped: no Windows Java runtime cached (scripts/setup.sh fetches them)")
        return 0
    jar = harness.paths.REPO_ROOT / "build" / "examples" / "hello" / "hello.jar"
    with loaded_session() as wine:
        with tempfile.TemporaryDirectory(dir=harness.paths.REPO_ROOT / "build") as name:
            folder = Path(name)
            resident = compile_resident(folder)
            for feature, runtime in runtimes.items():
                (folder / feature).mkdir()
                if "start-up" in parts:
                    start_up(wine, feature, runtime, folder / feature, jar)
            for feature, runtime in runtimes.items():
                if "memory" in parts:
                    peak_memory(wine, feature, runtime, folder / feature, resident)
            feature = "17" if "17" in runtimes else next(iter(runtimes))
            (folder / "big").mkdir()
            if "first" in parts:
                first_start(wine, feature, runtimes[feature], folder / "big", jar)
            if "repeated" in parts:
                (folder / "repeated").mkdir()
                repeated_start(wine, feature, runtimes[feature], folder / "repeated", jar)
    return 0


if __name__ == "__main__":
    sys.exit(main())
