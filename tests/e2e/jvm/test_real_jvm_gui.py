"""The runtime's own DLLs under Wine: a Swing application's window (awt.dll and what it loads come
from the runtime's bin folder), and a splash that waits for that window. Screenshots of both are kept
in build/test-artifacts."""
import pytest

from fixtures import make_bmp
from harness import runtimes
from real import RealApp, apps_jar, require, runtime  # noqa: F401 (fixtures)
from test_splash import TITLE, one
from tools import Timeline, wait_window

pytestmark = pytest.mark.realjvm

WINDOW = "Korvane real window"


@pytest.mark.parametrize("feature", runtimes.FEATURES, ids=lambda f: f"Java {f}")
def test_a_swing_application_opens_its_window(wine, display, screenshot, tmp_path, feature):
    app = RealApp(wine, tmp_path, require(feature), main="Window", jvm_options="-Dapp.seconds=3")
    launcher = wine.start(app.exe)
    window = wait_window(wine, "app.exe", caption=WINDOW, timeout_ms=90000)
    assert window, launcher.kill()
    screenshot("swing")
    assert launcher.wait(60).exit_code == 0
    assert app.values("window") == ["shown", "closing"]
    left, top, right, bottom = window["rect"]
    assert (right - left, bottom - top) == (420, 260), window


def test_splash_closes_when_the_real_window_appears(wine, display, screenshot, tmp_path, runtime):
    make_bmp(tmp_path / "splash.bmp", 301, 201)
    app = RealApp(wine, tmp_path, runtime, main="Window", jvm_options="-Dapp.delayMillis=2500 -Dapp.seconds=3",
                  splashBitmap="splash.bmp", splashUntilWindow=True)
    timeline = Timeline(wine, "app.exe", 15000)
    launcher = wine.start(app.exe)
    assert wait_window(wine, "app.exe", caption=TITLE, timeout_ms=30000), launcher.kill()
    screenshot("splash")
    assert wait_window(wine, "app.exe", caption=WINDOW, timeout_ms=60000), launcher.kill()
    screenshot("window")
    assert launcher.wait(60).exit_code == 0
    seen = timeline.result()
    splash, window = one(seen, TITLE), one(seen, WINDOW)
    assert splash["shown"] < window["shown"], seen
    assert window["shown"] <= splash["hidden"] <= window["shown"] + 1500, seen
