"""Neither the current folder nor PATH supplies a library to the launcher or the JVM in it.

Under Wine 8 a real runtime, run the old way, took no planted library either: every name it loads
is found first in the runtime's bin folder or among Wine's own libraries in system32, which come
before PATH, and the current folder was already off the search path when jvm.dll loaded. The search
path itself is checked by winbase/dll_search_wintest.cpp: after the launcher's restriction a library
present only in the current folder or on PATH is not found (ERROR_MOD_NOT_FOUND), where before it
was loaded."""
import shutil

import pytest

import harness
from harness import runtimes
from real import RealApp, apps_jar, require  # noqa: F401 (fixtures)
from tools import tool

TIMEOUT = 90
WINBASE_WINTEST = harness.gtest_program("winbase_wintest")
# Libraries the runtime loads or imports by name: its own (java.dll loads verify.dll and net.dll
# by name), the C runtime of its bin folder, and system libraries HotSpot asks for.
PLANTED_NAMES = ["jimage.dll", "verify.dll", "net.dll", "java.dll", "vcruntime140.dll", "vcruntime140_1.dll",
                 "msvcp140.dll", "dbghelp.dll", "version.dll", "psapi.dll", "winmm.dll"]


def planted_dll():
    return tool("planted").with_suffix(".dll")


@pytest.mark.parametrize("case", harness.gtest_cases(WINBASE_WINTEST, "DllSearch.*"))
def test_dll_search(wine, case):
    harness.run_gtest(WINBASE_WINTEST, f"--gtest_filter={case}",
                      env={"KORVANE_PLANTED_DLL": wine.windows_path(planted_dll())})


@pytest.mark.realjvm
@pytest.mark.parametrize("feature", runtimes.FEATURES, ids=lambda f: f"Java {f}")
def test_a_real_runtime_loads_nothing_from_the_current_folder_or_path(wine, tmp_path, feature):
    app = RealApp(wine, tmp_path / "app", require(feature))
    planted = tmp_path / "planted"
    planted.mkdir()
    for name in PLANTED_NAMES:
        shutil.copy(planted_dll(), planted / name)
    # The planted folder is the current folder the launcher starts in (and so its start folder,
    # entered again before main) and the first folder on PATH.
    result = wine.run(app.exe, cwd=planted, env={"WINEPATH": wine.windows_path(planted)}, timeout=TIMEOUT)
    assert result.exit_code == 0, result
    assert app.properties()["user.dir"] == wine.windows_path(planted)
    assert sorted(p.name for p in planted.glob("*.loaded")) == []
