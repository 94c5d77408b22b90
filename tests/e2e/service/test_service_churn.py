"""A service hosting real HotSpot, started and stopped again and again under Wine's service control
manager: every cycle ends STOPPED, leaves no launcher process behind and logs exactly one started and
one stopped event (read through Wine's +eventlog trace, see test_service.py)."""
import pytest

from real import RealApp, runtime  # noqa: F401 (fixture)
from test_service import query, started, stopped, wait_gone, wait_state, wine  # noqa: F401 (fixture)
from test_real_jvm_service import wait_report

pytestmark = pytest.mark.realjvm

CYCLES = [5, pytest.param(50, marks=pytest.mark.slow)]


@pytest.mark.parametrize("cycles", CYCLES, ids=lambda n: f"{n} cycles")
def test_every_start_stop_cycle_ends_stopped_with_one_start_and_one_stop_event(wine, tmp_path, runtime, cycles):
    name = "KvChurn"
    app = RealApp(wine, tmp_path, runtime, main="Service", name=f"{name}.exe", serviceName=name,
                  serviceManualStart=True, serviceStopArguments="halt")
    try:
        assert wine.run(app.exe, "-install").exit_code == 0
        mark = wine.event_mark()
        for cycle in range(1, cycles + 1):
            assert wine.run("sc", "start", name).exit_code == 0, f"cycle {cycle}"
            wait_state(wine, name, 4, 60)
            wait_report(app, "start", 60)
            assert wine.run("sc", "stop", name).exit_code == 0, f"cycle {cycle}"
            wait_state(wine, name, 1, 40)
            wait_gone(wine, app.exe, 20)
            status = query(wine, name)
            assert (status["WIN32_EXIT_CODE"], status["SERVICE_EXIT_CODE"]) == (0, 0), f"cycle {cycle}"
            assert app.values("main") == ["end"], (cycle, app.report())
            app.report_path.unlink()
        assert wine.events(mark) == [started(name), stopped(name)] * cycles
    finally:
        if (query(wine, name) or {}).get("STATE", 1) != 1:
            wine.run("sc", "stop", name)
            wait_state(wine, name, 1, 45)
        wine.run("sc", "delete", name)
