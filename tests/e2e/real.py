"""Launchers that run the Java test applications (tests/e2e/apps) on real Windows Java runtimes.

Fixtures for test modules to import: `apps_jar` (the compiled applications) and `runtime` (one cached
runtime, Java 17 when there is one). `require(feature)` gives a particular runtime or skips the test.
"""
import re
from pathlib import Path

import pytest

from fixtures import package
from harness import paths, runtimes

PACKAGE = "com.example.real"
# Java 21 and later warn under Wine, which lacks the call; harmless. HotSpot writes a warning's
# first words through the vfprintf hook and the rest straight to the C runtime's stderr, so captured
# output holds only "OpenJDK 64-Bit Server VM warning: " in front of whatever comes next.
_VM_WARNING = re.compile(r"OpenJDK 64-Bit Server VM warning: (Attempt to get process group affinity failed: "
                         r"Call not implemented\r?\n)?")


def without_vm_warnings(text: str) -> str:
    return _VM_WARNING.sub("", text)


def apps_jar_path() -> Path:
    """The compiled test applications; the calling test fails when make has not built them."""
    jar = paths.REPO_ROOT / "build" / "e2e-apps" / "apps.jar"
    if not jar.is_file():
        pytest.fail(f"{jar} is missing: build it with `make build/e2e-apps/apps.jar`", pytrace=False)
    return jar


@pytest.fixture(scope="session")
def apps_jar() -> Path:
    return apps_jar_path()


def require(feature: int | None = None) -> runtimes.Runtime:
    found = runtimes.available()
    if feature is None:
        if not found:
            pytest.skip(runtimes.missing_reason())
        return found.get(17) or found[min(found)]
    if feature not in found:
        pytest.skip(runtimes.missing_reason(feature))
    return found[feature]


@pytest.fixture
def runtime() -> runtimes.Runtime:
    return require()


class RealApp:
    """A packaged launcher whose main class is one of the test applications. The application's report
    (key=value lines, UTF-8) goes to <report_folder>/<name>-report.txt; by default the launcher finds
    the given runtime's jvm.dll through jvmPathList, and the applications' jar is the class path."""

    def __init__(self, wine, folder: Path, runtime: runtimes.Runtime | None, main: str = "Probe",
                 name: str = "app.exe", jvm_options: str = "", report_folder: Path | None = None, **settings):
        folder.mkdir(parents=True, exist_ok=True)
        self.folder = folder
        self.report_path = (report_folder or folder) / (Path(name).stem + "-report.txt")
        self.report_path.unlink(missing_ok=True)
        options = f'"-Dapp.report={wine.windows_path(self.report_path)}" {jvm_options}'.strip()
        values = {"mainClass": f"{PACKAGE}.{main}", "jreSearchOrder": "0",
                  "jvmPathList": wine.windows_path(runtime.jvm_dll) if runtime else "",
                  "classPath": wine.windows_path(apps_jar_path()), "jvmOptions": options}
        values.update(settings)
        self.exe = package(folder, values, name)

    def report(self) -> list[tuple[str, str]]:
        if not self.report_path.exists():
            return []
        text = self.report_path.read_text(encoding="utf-8")
        return [tuple(line.split("=", 1)) for line in text.splitlines()]

    def values(self, key: str) -> list[str]:
        return [value for k, value in self.report() if k == key]

    def value(self, key: str) -> str | None:
        found = self.values(key)
        return found[0] if found else None

    def properties(self) -> dict[str, str]:
        return {k[len("property "):]: v for k, v in self.report() if k.startswith("property ")}
