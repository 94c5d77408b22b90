"""Readying a carried runtime under Wine: unpacking once, finding it in place, repairing damage,
removing what gone starts left and unused runtimes, refusing links (cases in
archives/runtime_unpack_wintest.cpp, with runtime images it builds itself).

What a Windows program cannot make under Wine is lent to it: Unix links to folders (Wine shows them
as reparse points; it makes no junctions itself), made when the program asks, and a folder nobody may
write, in KORVANE_TEST_UNWRITABLE. Whatever the links lead to must be left as it was."""
import os
import re
import stat
import subprocess
from pathlib import Path

import pytest

import harness


ARCHIVES_WINTEST = harness.gtest_program("archives_wintest")
LINK_REQUEST = re.compile(r"^\[ LINK     \] (.+?)\r?$", re.M)
KEPT = b"someone else's file"


class LinkMaker:
    """Makes the links the program asks for ("[ LINK     ] <path below the lent folder>"), the n-th
    leading to a new folder targets/<n> that holds a file "kept"."""

    def __init__(self, root: Path):
        self.root = root
        self.lent = root / "links"
        self.lent.mkdir()
        self.made = 0

    def __call__(self, output: str) -> None:
        for relative in LINK_REQUEST.findall(output)[self.made:]:
            self.made += 1
            target = self.root / "targets" / str(self.made)
            target.mkdir(parents=True)
            (target / "kept").write_bytes(KEPT)
            (self.lent / relative.replace("\\", "/")).symlink_to(target, target_is_directory=True)

    def check_targets(self) -> None:
        for n in range(1, self.made + 1):
            assert (self.root / "targets" / str(n) / "kept").read_bytes() == KEPT, f"written through link {n}"


def lend_unwritable(root: Path):
    """A folder nobody may add to (as root, immutable as well), or None where this machine cannot."""
    folder = root / "unwritable"
    folder.mkdir()
    folder.chmod(stat.S_IRUSR | stat.S_IXUSR | stat.S_IRGRP | stat.S_IXGRP | stat.S_IROTH | stat.S_IXOTH)
    if os.geteuid() == 0:
        subprocess.run(["chattr", "+i", str(folder)], check=False, capture_output=True)
    try:
        (folder / "probe").mkdir()
    except OSError:
        return folder
    (folder / "probe").rmdir()
    return None


def release_unwritable(root: Path) -> None:
    folder = root / "unwritable"
    if os.geteuid() == 0:
        subprocess.run(["chattr", "-i", str(folder)], check=False, capture_output=True)
    folder.chmod(stat.S_IRWXU)


@pytest.mark.parametrize("case", harness.gtest_cases(ARCHIVES_WINTEST))
def test_runtime_unpack(wine, tmp_path, case):
    links = LinkMaker(tmp_path)
    unwritable = lend_unwritable(tmp_path)
    env = {"KORVANE_TEST_LINKS": wine.windows_path(links.lent)}
    if unwritable is not None:
        env["KORVANE_TEST_UNWRITABLE"] = wine.windows_path(unwritable)
    try:
        r = harness.run_gtest(ARCHIVES_WINTEST, f"--gtest_filter={case}", env=env, serve=links)
    finally:
        release_unwritable(tmp_path)
    assert "(KORVANE_TEST_LINKS)" not in r.stdout, "rows skipped though links were lent"
    if unwritable is not None:
        assert "(KORVANE_TEST_UNWRITABLE)" not in r.stdout, "a row skipped though the folder was lent"
    links.check_targets()
    assert list(wine.prefix.glob("drive_c/users/*/Temp/kvunpack*")) == []
