"""An application (apps/Flood) that floods System.out and System.err on real HotSpot under Wine and
then throws: the launcher keeps reading, so the application reaches its end; the error dialog shows
the last whole lines; in log-file mode the files hold every byte."""
import hashlib
import re

import pytest

from real import RealApp, runtime  # noqa: F401 (fixture)
from tools import control, wait_window

pytestmark = pytest.mark.realjvm

TIMEOUT = 300  # 100 MB through Wine's pipes on a shared machine
LINE = 64
SIZES = [8, pytest.param(100, marks=pytest.mark.slow)]
WHOLE_LINE = re.compile(r"(out|err) \d{12} x{46}")


def flood_line(name: str, number: int) -> bytes:
    start = f"{name} {number:012d} "
    return (start + "x" * (LINE - 1 - len(start)) + "\n").encode()


def flood_digest(name: str, megabytes: int) -> tuple[int, str]:
    """Length and SHA-256 of what Flood writes to one stream."""
    digest = hashlib.sha256()
    lines = megabytes * 1024 * 1024 // LINE
    for first in range(0, lines, 1024):
        digest.update(b"".join(flood_line(name, i) for i in range(first, min(first + 1024, lines))))
    return lines * LINE, digest.hexdigest()


def prefix_digest(path, length: int) -> str:
    digest = hashlib.sha256()
    with open(path, "rb") as f:
        while length > 0 and (chunk := f.read(min(length, 1 << 20))):
            digest.update(chunk)
            length -= len(chunk)
    return digest.hexdigest()


def error_dialog(wine, launcher) -> dict:
    window = wait_window(wine, "app.exe", class_="#32770", caption="Error", timeout_ms=TIMEOUT * 1000)
    assert window, launcher.kill()
    wait_window(wine, "app.exe", close="ok")
    assert launcher.wait(60).exit_code == 255
    return window


@pytest.mark.parametrize("megabytes", SIZES, ids=lambda m: f"{m} MB")
def test_flood_in_the_error_dialog_ends_with_the_last_whole_lines(wine, display, tmp_path, runtime, megabytes):
    app = RealApp(wine, tmp_path, runtime, main="Flood", jvm_options="-Xmx64m", stdoutMode=2, stderrMode=2)
    launcher = wine.start(app.exe, str(megabytes))
    window = error_dialog(wine, launcher)
    lines = megabytes * 1024 * 1024 // LINE
    # The application was never blocked for good: it wrote everything and reached its throw.
    assert app.value("written") == str(lines)
    # The application writes bare line feeds; the JVM's own lines end in CR LF.
    details = re.split(r"\r?\n", control(window, 1002)["text"])
    assert 'Exception in thread "main" java.lang.IllegalStateException: flood over' in details, details[-8:]
    flood = [line for line in details if line.startswith(("out ", "err "))]
    assert flood and all(WHOLE_LINE.fullmatch(line) for line in flood), flood[:3]
    assert flood[-1] == flood_line("err", lines - 1).decode().rstrip("\n")


@pytest.mark.parametrize("megabytes", SIZES, ids=lambda m: f"{m} MB")
def test_flood_into_log_files_keeps_every_byte(wine, display, tmp_path, runtime, megabytes):
    app = RealApp(wine, tmp_path, runtime, main="Flood", jvm_options="-Xmx64m", stdoutMode=1, stderrMode=1,
                  stdoutLogFile="out.log", stderrLogFile="err.log", useStartDirectory=False)
    launcher = wine.start(app.exe, str(megabytes), cwd=tmp_path)
    error_dialog(wine, launcher)
    out, err = tmp_path / "out.log", tmp_path / "err.log"
    length, digest = flood_digest("out", megabytes)
    assert out.stat().st_size == length and prefix_digest(out, length) == digest
    length, digest = flood_digest("err", megabytes)
    assert err.stat().st_size > length and prefix_digest(err, length) == digest
    with open(err, "rb") as f:
        f.seek(length)
        assert b"IllegalStateException: flood over" in f.read()
