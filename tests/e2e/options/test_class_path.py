"""Class path assembly under Wine with real folders (cases in jvm/jvm_wintest.cpp)."""
import re

import pytest

import harness


JVM_WINTEST = harness.gtest_program("jvm_wintest")
UNLISTABLE_CASE = "ClassPathTest.UnlistableSubFolderFailsTheWholeAssembly"  # checked on its own below


@pytest.mark.parametrize("case", harness.gtest_cases(JVM_WINTEST, f"ClassPathTest.*-{UNLISTABLE_CASE}"))
def test_class_path(wine, case):
    harness.run_gtest(JVM_WINTEST, f"--gtest_filter={case}")


def test_unlistable_folder_is_reported_once_as_rc000001(wine):
    # The test program reports in event-log mode; Wine prints each event on stderr with +eventlog.
    r = harness.run_gtest(JVM_WINTEST, f"--gtest_filter={UNLISTABLE_CASE}",
                          env={"WINEDEBUG": "-all,+eventlog"})
    events = re.findall(r'(\w+):eventlog:ReportEventW L"(.*)"', r.stderr)
    assert len(events) == 1, r.stderr
    kind, text = events[0]
    assert kind == "err"
    assert text.startswith(r"Internal error RC000001\n\nReason: "), text
    assert list(wine.prefix.glob("drive_c/users/*/Temp/kvjvm*")) == []
