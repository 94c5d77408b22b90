"""Runtime discovery's reading of the machine under Wine: registry values and sub-keys, files,
folders and the environment, as Win32RuntimeSystem reads them.

The cases live in the GoogleTest program runtime_wintest (runtime/runtime_system_wintest.cpp). Its
registry cases redirect HKEY_LOCAL_MACHINE and HKEY_CURRENT_USER to scratch keys of their own; these
tests run it in the session's prefix and check that it left nothing behind and never wrote a runtime
key. The search logic, every vendor layout and every verdict are tested natively
(runtime/runtime_discovery_test.cpp).
"""
import pytest

import harness


RUNTIME_WINTEST = harness.gtest_program("runtime_wintest")


RUNTIME_VENDOR_KEYS = [r"HKLM\Software\JavaSoft", r"HKLM\Software\IBM", r"HKLM\Software\JRockit",
                       r"HKLM\Software\Eclipse Adoptium", r"HKLM\Software\Azul Systems", r"HKLM\Software\Semeru",
                       r"HKCU\Software\Eclipse Adoptium", r"HKCU\Software\Azul Systems", r"HKCU\Software\Semeru"]


def existing_keys(wine):
    return [key for key in RUNTIME_VENDOR_KEYS if wine.run("reg", "query", key, timeout=60).exit_code == 0]


@pytest.mark.parametrize("case", harness.gtest_cases(RUNTIME_WINTEST))
def test_discovery(wine, case):
    harness.run_gtest(RUNTIME_WINTEST, f"--gtest_filter={case}")


def test_discovery_leaves_no_registry_keys_or_folders(wine):
    before = existing_keys(wine)
    harness.run_gtest(RUNTIME_WINTEST)
    assert existing_keys(wine) == before, "the registry cases wrote outside their sandbox"
    assert not harness.reg_delete(r"HKCU\Software\Korvane\RuntimeWinTest")
    assert list(wine.prefix.glob("drive_c/users/*/Temp/kvruntime*")) == []
