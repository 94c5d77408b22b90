"""The diagnostic trace (KORVANE_TRACE) and "runtime not found" with its reasons, under Wine.

Real runtimes where a real one matters: a real start's trace is compared with what the JVM itself
reports (RuntimeMXBean input arguments, java.class.path, the time main was entered), and the
machine with three runtimes uses the runtimes' own release files. The runtime of another
architecture is a genuine 32-bit PE image (the x86 launcher template) named jvm.dll.
"""
import os
import re
from pathlib import Path

import pytest

from double import MAIN, DoubleApp
from fixtures import package
from harness import paths
from real import RealApp, apps_jar, require  # noqa: F401 (fixture)
from test_archives import jars, stored_form, wait_for_clean_up
from test_modern_java import make_home, runtimes_removed
from test_real_jvm_search import adoptium_install
from tools import control, wait_window

TIMEOUT = 90
LINE = re.compile(r"^ *(\d+) ms  (\S+) +(.*)$")
NOT_FOUND = "No Java for this program."
HINT = "Set KORVANE_TRACE=1 for a trace: %s"
JAVASOFT_JDK = r"HKLM\Software\JavaSoft\JDK"
SEARCHED_KEYS = [r"HKLM\Software\JavaSoft\JDK", r"HKLM\Software\JavaSoft\JRE", r"HKLM\Software\Eclipse Adoptium"]


def read_trace(path: Path) -> list[tuple[int, str, str]]:
    """The trace's events as (milliseconds, section, text); every line must have the trace's form."""
    events = []
    text = path.read_bytes().decode("utf-8")
    assert text.endswith("\r\n"), "the trace's last line is not whole"
    for line in text.split("\r\n")[:-1]:
        match = LINE.match(line)
        assert match, f"not a trace line: {line!r}"
        events.append((int(match.group(1)), match.group(2), match.group(3)))
    return events


def texts(events, section: str) -> list[str]:
    return [text for _, s, text in events if s == section]


def value(events, section: str, label: str) -> str:
    found = [text[len(label) + 2:] for text in texts(events, section) if text.startswith(label + ": ")]
    assert found, f"no {section} {label} in the trace"
    return found[0]


def candidate_verdicts(events) -> dict[str, str]:
    """Candidate -> verdict, the last word on each (a runtime looked at twice keeps its last verdict)."""
    verdicts = {}
    for text in texts(events, "runtime"):
        if text.startswith("candidate "):
            where, verdict = text[len("candidate "):].split(": ", 1)
            verdicts[where.lower()] = verdict
    return verdicts


def runtime_not_found_details(wine, exe) -> str:
    """Starts exe with no JAVA_HOME; its error dialog must say NOT_FOUND; closes it and returns its details."""
    launcher = wine.start(exe, env={"JAVA_HOME": None})
    window = wait_window(wine, "app.exe", caption="Error", class_="#32770")
    assert window, "no error dialog"
    assert control(window, 1001)["text"] == NOT_FOUND
    details = control(window, 1002)["text"]
    wait_window(wine, "app.exe", close="ok")
    assert launcher.wait(30).exit_code == 255
    return details


@pytest.fixture
def machine(wine):
    """The prefix's Program Files and runtime keys, empty before and after the test."""
    with runtimes_removed(wine, SEARCHED_KEYS, ["Eclipse Adoptium", "Java"]) as program_files:
        yield program_files


@pytest.mark.realjvm
def test_a_real_start_traces_every_step_as_the_jvm_saw_it(wine, tmp_path):
    runtime = require(17)
    trace = tmp_path / "start.trace.log"
    app = RealApp(wine, tmp_path / "app", runtime, jvm_options='-Xmx96m "-Dapp.flag=a b" -Xss2m', classPath="",
                  archives=[str(apps_jar_path())], extractionMode=0, appOptions="one two")
    result = wine.run(app.exe, env={"KORVANE_TRACE": wine.windows_path(trace)}, timeout=TIMEOUT)
    assert result.exit_code == 0, result
    events = read_trace(trace)
    sections = {section for _, section, _ in events}
    assert {"launcher", "settings", "extraction", "runtime", "options", "properties", "step", "main", "end"} <= sections

    assert value(events, "launcher", "path").lower() == wine.windows_path(app.exe).lower()
    assert any(re.fullmatch(r"version \d+\.\d+\.\d+, x64, windowed", text) for text in texts(events, "launcher"))
    assert value(events, "settings", "mainClass") == "com/example/real/Probe"
    assert value(events, "settings", "appOptions") == "one two"
    # Written where the launcher put it, the folder the class path names.
    jar = value(events, "extraction", "written")
    assert jar.endswith("apps.jar") and jar in app.properties()["java.class.path"], jar
    assert value(events, "runtime", "chosen library").lower() == wine.windows_path(runtime.jvm_dll).lower()
    assert "feature release 17 (from its release file)" in texts(events, "runtime")
    assert value(events, "properties", "user.dir") == app.properties()["user.dir"]
    assert value(events, "properties", "korvane.exe.path") == app.properties()["korvane.exe.path"]
    assert texts(events, "end")[-1] == "exit code 0"

    # The option words as JNI_CreateJavaVM got them: the JVM reports every one, the hooks too, but
    # the class path, which it keeps apart as java.class.path.
    words = [text.split(": ", 1)[1] for text in texts(events, "options") if text.startswith("word ")]
    assert words[:3] == ["vfprintf", "abort", "exit"]
    class_path = value(events, "options", "class path")
    assert class_path == app.properties()["java.class.path"]
    assert [w for w in words if not w.startswith("-Djava.class.path=")] == app.values("jvm-argument")
    assert "-Dapp.flag=a b" in words

    # The steps add up to the time main was called, and that agrees with the time the application
    # itself saw main begin, counted from the wall-clock start the trace gives.
    steps = [float(re.fullmatch(r".*: (\d+\.\d) ms", text).group(1)) for text in texts(events, "step")]
    main_called = next(ms for ms, section, text in events if section == "main" and text.startswith("calling "))
    assert abs(sum(steps) - main_called) <= len(steps), (steps, main_called)
    started = int(re.search(r"\((\d+) ms since 1970\)", " ".join(texts(events, "launcher"))).group(1))
    measured = int(app.value("main-entered-millis")) - started
    assert measured > 0 and abs(sum(steps) - measured) <= 0.1 * measured, (steps, measured)

    # A second start finds the extracted jar as it left it.
    result = wine.run(app.exe, env={"KORVANE_TRACE": wine.windows_path(trace)}, timeout=TIMEOUT)
    assert result.exit_code == 0, result
    assert value(read_trace(trace), "extraction", "up to date, the file the record names") == jar


def apps_jar_path() -> Path:
    from real import apps_jar_path as path
    return path()


def three_runtimes(wine, tmp_path, program_files) -> dict[str, Path]:
    """Java 11 and 17 as Temurin's MSI leaves them, and a newer runtime of the other architecture
    registered in the JavaSoft key, which the default search order reaches first."""
    old = adoptium_install(wine, tmp_path, program_files, require(11))
    good = adoptium_install(wine, tmp_path, program_files, require(17))
    x86_library = paths.dist() / "templates" / "launcher-x86.exe"
    if not x86_library.is_file():
        pytest.skip(f"{x86_library} is missing: build the x86 launcher (make dist)")
    other = make_home(program_files / "Java" / "jdk-25.0.2-x86", "25.0.2", x86_library)
    wine.reg_add(rf"{JAVASOFT_JDK}\25.0.2", "JavaHome", value=wine.windows_path(other))
    return {"old": old, "good": good, "other": other}


def expected_verdicts(wine, homes, minimum: int) -> dict[str, str]:
    origin = r"\(from (the registry key's name|its release file)\)"
    verdicts = {
        "old": rf"version 11\.0\.13(\.\d+)? {origin} is below the minimum {minimum}",
        "other": r"other architecture: .*bin\\server\\jvm\.dll has machine type 0x014C \(x86\), this launcher is x64",
    }
    if minimum > 17:
        verdicts["good"] = rf"version 17\.0\.9(\.\d+)? {origin} is below the minimum {minimum}"
    return {wine.windows_path(homes[name]).lower(): pattern for name, pattern in verdicts.items()}


@pytest.mark.realjvm
def test_of_three_runtimes_the_one_that_qualifies_is_chosen_and_the_trace_says_why(wine, tmp_path, machine):
    homes = three_runtimes(wine, tmp_path, machine)
    app = RealApp(wine, tmp_path / "app", None, jvmPathList="", jreSearchOrder="012345678", minJavaVersion="17")
    result = wine.run(app.exe, env={"KORVANE_TRACE": "1", "JAVA_HOME": None}, timeout=TIMEOUT)
    assert result.exit_code == 0, result
    assert app.properties()["java.home"].lower() == wine.windows_path(homes["good"]).lower()
    events = read_trace(app.folder / "app.trace.log")
    verdicts = candidate_verdicts(events)
    for where, pattern in expected_verdicts(wine, homes, 17).items():
        assert re.fullmatch(pattern, verdicts.get(where, "<not looked at>")), (where, verdicts)
    good = wine.windows_path(homes["good"]).lower()
    assert verdicts[good].startswith("qualifies (version 17.0.9"), verdicts
    assert value(events, "runtime", "Java home").lower() == good
    searched = [text for text in texts(events, "runtime") if text.startswith("search ")]
    assert searched == ["search 0: jvmPathList entries", "search 1: registry: JavaSoft, IBM and JRockit runtime keys",
                        "search 2: registry: development kit keys, client library",
                        "search 3: registry: development kit keys, server library",
                        "search 4: registry: development kit keys, classic library",
                        "search 5: registry: JavaSoft JRE and JDK keys (Java 9 and later)",
                        "search 6: registry: vendors' installer keys"]


def details_lines(details: str) -> list[str]:
    return [line for line in details.replace("\r\n", "\n").split("\n") if line]


def assert_three_verdicts(wine, homes, details: str):
    lines = details_lines(details)
    assert lines[0] == "Java runtimes looked at, and why none was taken:", lines
    for where, pattern in expected_verdicts(wine, homes, 22).items():
        shown = [line.strip()[len(where) + 2:] for line in lines if line.strip().lower().startswith(where + ": ")]
        assert shown and all(re.fullmatch(pattern, verdict) for verdict in shown), (where, lines)



@pytest.mark.realjvm
def test_a_minimum_nobody_meets_shows_the_message_with_each_verdict(wine, display, tmp_path, machine):
    homes = three_runtimes(wine, tmp_path, machine)
    settings = dict(jvmPathList="", jreSearchOrder="012345678", minJavaVersion="22",
                    runtimeNotFoundMessage=NOT_FOUND, traceHintMessage=HINT)
    windowed = RealApp(wine, tmp_path / "windowed", None, **settings)
    details = runtime_not_found_details(wine, windowed.exe)
    assert_three_verdicts(wine, homes, details)
    assert details.replace("\r\n", " ").rstrip().endswith(HINT % wine.windows_path(windowed.folder / "app.trace.log"))

    console = RealApp(wine, tmp_path / "console", None, name="tool.exe", console=True, **settings)
    result = wine.run(console.exe, env={"JAVA_HOME": None}, timeout=TIMEOUT)
    assert result.exit_code == 255, result
    lines = result.stderr.splitlines()
    assert lines[0] == NOT_FOUND, result
    assert_three_verdicts(wine, homes, "\n".join(lines[1:]))
    assert " ".join(lines).endswith(HINT % wine.windows_path(console.folder / "tool.trace.log"))


def test_with_no_runtime_at_all_the_places_searched_fit_a_screen(wine, display, tmp_path, machine):
    exe = package(tmp_path, {"mainClass": "com.example.Main", "jvmPathList": "", "runtimeNotFoundMessage": NOT_FOUND})
    details = runtime_not_found_details(wine, exe)
    lines = details_lines(details)
    assert lines[0] == "No Java runtime was found in any of these places:", lines
    places = "\n".join(lines[1:])
    for place in ["jvmPathList entries: (none)", r"below HKLM\Software: JavaSoft\Java Runtime Environment, ",
                  r"Eclipse Adoptium\JDK, ", "the JAVA_HOME environment variable: (not set)",
                  r"install folders in %ProgramFiles% C:\Program Files: Eclipse Adoptium, "]:
        assert place in places, (place, lines)
    # No more than the dialog shows without scrolling; the last line says how to see everything.
    assert len(lines) <= 20 and max(len(line) for line in lines) <= 160, lines
    hint = details.replace("\r\n", " ").rstrip()
    assert "KORVANE_TRACE=1" in hint and hint.endswith(wine.windows_path(tmp_path / "app.trace.log")), lines


def test_a_console_launcher_names_each_candidate_on_stderr(wine, tmp_path, machine):
    exe = package(tmp_path, {"mainClass": "com.example.Main", "jvmPathList": "C:\\nowhere\\jvm.dll",
                             "jreSearchOrder": "0", "runtimeNotFoundMessage": NOT_FOUND, "console": True}, "tool.exe")
    result = wine.run(exe, timeout=TIMEOUT)
    assert result.exit_code == 255, result
    assert result.stdout == ""
    assert result.stderr.splitlines()[:3] == [NOT_FOUND, "Java runtimes looked at, and why none was taken:",
                                              r"  C:\nowhere\jvm.dll: missing file C:\nowhere\jvm.dll"], result


UNWRITABLE = ["missing folder", "a folder", "read-only file"]


@pytest.mark.parametrize("case", UNWRITABLE)
def test_a_trace_that_cannot_be_written_changes_nothing(wine, tmp_path, case):
    if case == "read-only file" and os.geteuid() == 0:
        pytest.skip("run as root, Wine opens a read-only file for writing: the case cannot be made here")
    app = DoubleApp(wine, tmp_path, [], jvm_options="-Dx=1")
    target = {"missing folder": tmp_path / "no-such-folder" / "t.log", "a folder": tmp_path / "folder.log",
              "read-only file": tmp_path / "t.log"}[case]
    if case == "a folder":
        target.mkdir()
    elif case == "read-only file":
        target.write_text("kept\n")
        target.chmod(0o444)
    result = wine.run(app.exe, env={"KORVANE_TRACE": wine.windows_path(target)})
    assert result.exit_code == 0, result
    assert app.main_calls() == ['main thread="main" args=[]']
    if case == "missing folder":
        assert not target.parent.exists()
    elif case == "a folder":
        assert list(target.iterdir()) == []
    else:
        assert target.read_text() == "kept\n"


def test_the_trace_is_off_unless_asked_for(wine, tmp_path):
    app = DoubleApp(wine, tmp_path, [])
    for env in [{"KORVANE_TRACE": None}, {"KORVANE_TRACE": ""}]:
        result = wine.run(app.exe, env=env)
        assert result.exit_code == 0, result
        assert list(tmp_path.glob("*.trace.log")) == [], env
    result = wine.run(app.exe, env={"KORVANE_TRACE": "1"})
    assert result.exit_code == 0, result
    events = read_trace(tmp_path / "app.trace.log")
    assert texts(events, "end")[-1] == "exit code 0"
    # Never a command-line word: the application gets every word it was given.
    result = wine.run(app.exe, "KORVANE_TRACE=1", "--trace", env={"KORVANE_TRACE": None})
    assert result.exit_code == 0, result
    assert app.main_calls()[-1] == 'main thread="main" args=["KORVANE_TRACE=1", "--trace"]'


def test_the_clean_up_after_system_exit_leaves_the_trace_whole(wine, tmp_path):
    # The clean-up process inherits KORVANE_TRACE; it must not start a trace of its own over this one.
    app = DoubleApp(wine, tmp_path, ["exit 3"], archives=jars(tmp_path, "app.jar"), extractionMode=1,
                    removeTemporaryArchives=True)
    result = wait_for_clean_up(wine.start(app.exe, env={"KORVANE_TRACE": "1"}))
    assert result.exit_code == 3, app.log
    assert not (tmp_path / stored_form(MAIN)).exists(), "no clean-up ran"
    events = read_trace(tmp_path / "app.trace.log")
    assert texts(events, "launcher")[0].startswith("trace file: ")
    assert value(events, "extraction", "written").endswith("app.jar")
    assert texts(events, "end")[-1] == "exit hook: the application ends with exit code 3"


ENDINGS = [
    # label, scenario, exit code, the trace's last line
    ("main returns", [], 0, "exit code 0"),
    ("System.exit", ["exit 7"], 7, "exit hook: the application ends with exit code 7"),
    ("the JVM aborts", ["abort"], 3, "abort hook: the JVM aborted"),
]


@pytest.mark.parametrize("scenario,code,last", [row[1:] for row in ENDINGS], ids=[row[0] for row in ENDINGS])
def test_the_trace_ends_with_how_the_process_ended(wine, tmp_path, scenario, code, last):
    # A console launcher: the abort's report goes to stderr, no dialog waits.
    app = DoubleApp(wine, tmp_path, scenario, console=True)
    result = wine.run(app.exe, env={"KORVANE_TRACE": "1"})
    assert result.exit_code == code, result
    events = read_trace(tmp_path / "app.trace.log")
    assert [text for _, section, text in events if section == "end"][-1] == last
    assert "calling com/example/Main.main with 0 arguments" in texts(events, "main")
