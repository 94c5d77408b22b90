"""The running instance's channel (forwardToRunningInstance) without a JVM: its name, its one
instance for this account, a name someone made first, and what a second start sends. The cases are
in launcher/instance_channel_wintest.cpp, each run in a process of its own (the channel is the
process's), with arguments beyond ASCII that the message must carry as the system split them."""
import pytest

import harness

INSTANCE_CHANNEL_WINTEST = harness.gtest_program("instance_channel_wintest")


def marked(case: str):
    if case.endswith("ANameSomeoneMadeFirstIsNotJoined"):
        # Each end then checks that the other runs as its own account (the listener its client, the
        # second start its server), which Wine does honour.
        return pytest.param(case, marks=pytest.mark.xfail(
            strict=True, reason="Wine 8 ignores FILE_FLAG_FIRST_PIPE_INSTANCE: the channel joins a pipe made first"))
    return case


@pytest.mark.parametrize("case", [marked(c) for c in harness.gtest_cases(INSTANCE_CHANNEL_WINTEST, "InstanceChannel.*")])
def test_instance_channel(wine, case):
    harness.run_gtest(INSTANCE_CHANNEL_WINTEST, f"--gtest_filter={case}", "Grüße ✓", "two words", 'a "quoted" word',
                      env={"LANG": "C.UTF-8", "LC_ALL": "C.UTF-8"})
