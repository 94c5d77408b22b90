"""Runtime discovery under Wine: the registry search, the jvmPathList entries and the file test.

The cases live in the GoogleTest program jvm_wintest (jvm/jvm_wintest.cpp), which writes the registry
keys and lays out the folders each case needs and removes them again; these tests run it in the
session's prefix and check that it left nothing behind.
"""
import pytest

import harness


JVM_WINTEST = harness.gtest_program("jvm_wintest")
DISCOVERY_CASES = "DiscoveryTest.*:NewerStrategiesTest.*:ReadRegistryText.*"


RUNTIME_VENDOR_KEYS = [r"HKLM\Software\JavaSoft", r"HKLM\Software\IBM", r"HKLM\Software\JRockit",
                       r"HKLM\Software\Eclipse Adoptium", r"HKLM\Software\Azul Systems", r"HKLM\Software\Semeru",
                       r"HKCU\Software\Eclipse Adoptium", r"HKCU\Software\Semeru"]


@pytest.mark.parametrize("case", harness.gtest_cases(JVM_WINTEST, DISCOVERY_CASES))
def test_discovery(wine, case):
    harness.run_gtest(JVM_WINTEST, f"--gtest_filter={case}")


def test_discovery_leaves_no_registry_keys_or_folders(wine):
    harness.run_gtest(JVM_WINTEST, f"--gtest_filter={DISCOVERY_CASES}")
    left = [key for key in RUNTIME_VENDOR_KEYS + [r"HKCU\Software\Korvane\JvmWinTest"] if harness.reg_delete(key)]
    assert left == []
    assert list(wine.prefix.glob("drive_c/users/*/Temp/kvjvm*")) == []
