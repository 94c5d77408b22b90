"""The launcher as a Windows service with a real JVM under Wine's service control manager: main runs
with the start arguments, and a stop request ends it through a second main call or System.exit; each
time the service reaches STOPPED and its process is gone."""
import time

import pytest

from real import RealApp, apps_jar, runtime  # noqa: F401 (fixtures)
from test_service import query, wait_gone, wait_state

pytestmark = pytest.mark.realjvm

STOPS = [
    # label, settings, what the application reported after the stop (DestroyJavaVM runs the shutdown
    # hooks too: only System.exit runs them while the first main call still waits)
    ("stop arguments", {"serviceStopArguments": "halt now"},
     [("start", "[go, fast]"), ("stop", "[halt, now]"), ("main", "end"), ("shutdown", "hook")]),
    ("System.exit", {"stopServiceWithExit": True}, [("start", "[go, fast]"), ("shutdown", "hook")]),
]


def wait_report(app, key: str, timeout: float) -> None:
    deadline = time.monotonic() + timeout
    while app.value(key) is None:
        assert time.monotonic() < deadline, f"no {key} in {app.report()}"
        time.sleep(0.2)


@pytest.mark.parametrize("settings,reported", [row[1:] for row in STOPS], ids=[row[0] for row in STOPS])
def test_service_runs_main_and_stops_on_request(wine, tmp_path, runtime, settings, reported):
    name = "KvRealJvm"
    app = RealApp(wine, tmp_path, runtime, main="Service", name=f"{name}.exe", serviceName=name,
                  serviceManualStart=True, serviceStartArguments="go fast", **settings)
    try:
        assert wine.run(app.exe, "-install").exit_code == 0
        assert wine.run("sc", "start", name).exit_code == 0
        wait_state(wine, name, 4, 60)
        wait_report(app, "start", 60)
        assert wine.run("sc", "stop", name).exit_code == 0
        wait_state(wine, name, 1, 40)
        wait_gone(wine, app.exe, 20)
        assert app.report() == reported
        status = query(wine, name)
        assert (status["WIN32_EXIT_CODE"], status["SERVICE_EXIT_CODE"]) == (0, 0)
    finally:
        if (query(wine, name) or {}).get("STATE", 1) != 1:
            wine.run("sc", "stop", name)
            wait_state(wine, name, 1, 45)
        wine.run("sc", "delete", name)
