"""How a service on a real JVM ends, as Wine's service control manager sees it: an application that
ends on its own with a failure leaves exit codes that `sc query` reads back and an event-log entry
that names the exit code, a clean end leaves none and logs the stop;
a slow stop within serviceStopTimeout ends without the time-out message while STOP_PENDING check
points increase, a stop beyond it ends with the message."""
import re
import time

import pytest

from real import RealApp, apps_jar, runtime  # noqa: F401 (fixtures)
from test_service import _end_of_test, query, wait_gone, wait_state, wine  # noqa: F401 (fixtures)

pytestmark = pytest.mark.realjvm

NAME = "KvRealEnd"
FAILURE = f"The {NAME} service has stopped with a failure."
ENDS = [
    # label, start arguments, JVM options, (WIN32_EXIT_CODE, SERVICE_EXIT_CODE), the last event-log entry
    ("System.exit(7)", "exit 7", "", (1066, 7), ("error", FAILURE + "\n\nExit code: 7")),
    ("System.exit(0)", "exit 0", "", (0, 0), ("info", f"The {NAME} service has stopped.")),
    ("main throws", "throw", "", (1066, 1), ("error", FAILURE + "\n\nExit code: 1")),
    ("JVM not created", "go", "-XX:+NoSuchKorvaneOption", (1066, 1013),
     ("error", f"The {NAME} service failed to start.")),
]


def remove(wine, name: str) -> None:
    if (query(wine, name) or {}).get("STATE", 1) != 1:
        wine.run("sc", "stop", name)
        wait_state(wine, name, 1, 60)
    wine.run("sc", "delete", name)


def stop_pending_samples(wine, name: str, timeout: float) -> list[dict]:
    """Every `sc query` of NAME until it is STOPPED; the STOP_PENDING ones are returned, with their
    CHECKPOINT and WAIT_HINT, which sc writes in hexadecimal."""
    samples, deadline = [], time.monotonic() + timeout
    while True:
        result = wine.run("sc", "query", name)
        status = {key: int(value) for key, value in re.findall(r"^\s+(\w+)\s+: (\d+)", result.stdout, re.M)}
        if status.get("STATE") == 1:
            return samples
        if status.get("STATE") == 3:
            status.update({key: int(value, 16) for key, value in
                           re.findall(r"^\s+(CHECKPOINT|WAIT_HINT)\s+: 0x([0-9a-fA-F]+)", result.stdout, re.M)})
            samples.append(status)
        assert time.monotonic() < deadline, f"{name} did not stop: {status}"
        time.sleep(0.3)


@pytest.mark.parametrize("arguments,options,codes,event", [row[1:] for row in ENDS], ids=[row[0] for row in ENDS])
def test_an_application_ending_on_its_own_reports_its_exit_code(wine, tmp_path, runtime, arguments, options,
                                                                  codes, event):
    app = RealApp(wine, tmp_path, runtime, main="Service", name=f"{NAME}.exe", jvm_options=options,
                  serviceName=NAME, serviceManualStart=True, serviceStartArguments=arguments)
    try:
        assert wine.run(app.exe, "-install").exit_code == 0
        mark = wine.event_mark()
        assert wine.run("sc", "start", NAME).exit_code == 0
        wait_state(wine, NAME, 1, 90)
        wait_gone(wine, app.exe, 20)
        status = query(wine, NAME)
        assert (status["WIN32_EXIT_CODE"], status["SERVICE_EXIT_CODE"]) == codes, status
        events = wine.events(mark)
        assert events[0] == ("info", f"The {NAME} service has started."), events
        # One end entry, the last: the failure with its exit code, or the clean stop.
        ends = [e for e in events if e[1].startswith((f"The {NAME} service has stopped",
                                                      f"The {NAME} service failed"))]
        assert ends == [event] and events[-1] == event, events
        if not options:
            assert app.value("start") == f"[{arguments.replace(' ', ', ')}]"
    finally:
        remove(wine, NAME)


TIMEOUTS = [
    # label, serviceStopTimeout, whether the time-out message is reported
    ("within the timeout", 20, False),
    ("beyond the timeout", 5, True),
]


@pytest.mark.parametrize("timeout,timed_out", [row[1:] for row in TIMEOUTS], ids=[row[0] for row in TIMEOUTS])
def test_a_slow_stop_reports_progress_until_the_timeout(wine, tmp_path, runtime, timeout, timed_out):
    app = RealApp(wine, tmp_path, runtime, main="Service", name=f"{NAME}.exe", serviceName=NAME,
                  serviceManualStart=True, serviceStartArguments="go", serviceStopArguments="slow 10",
                  serviceStopTimeout=timeout)
    try:
        assert wine.run(app.exe, "-install").exit_code == 0
        assert wine.run("sc", "start", NAME).exit_code == 0
        wait_state(wine, NAME, 4, 90)
        deadline = time.monotonic() + 60
        while app.value("start") is None:
            assert time.monotonic() < deadline, app.report()
            time.sleep(0.2)
        mark = wine.event_mark()
        assert wine.run("sc", "stop", NAME).exit_code == 0
        samples = stop_pending_samples(wine, NAME, 60)
        wait_gone(wine, app.exe, 30)
        checkpoints = [s["CHECKPOINT"] for s in samples]
        assert len(set(checkpoints)) >= 3, samples
        assert checkpoints == sorted(checkpoints), checkpoints
        assert all(s["WAIT_HINT"] >= timeout * 1000 for s in samples), samples
        texts = [text for _, text in wine.events(mark)]
        timeout_text = f"The {NAME} service has timed out during a stop request and will be terminated."
        assert (timeout_text in texts) == timed_out, texts
        assert texts[-1] == f"The {NAME} service has stopped.", texts
        assert (app.value("main") == "end") != timed_out, app.report()
        status = query(wine, NAME)
        assert (status["WIN32_EXIT_CODE"], status["SERVICE_EXIT_CODE"]) == (0, 0)
    finally:
        remove(wine, NAME)
