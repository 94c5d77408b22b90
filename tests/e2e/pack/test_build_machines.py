"""korvane-pack for every build machine: the cross builds (make cross) make the same launcher as the
host tool, are self-contained, and the release archives carry them with matching sums."""
import hashlib
import shutil
import struct
import subprocess
import sys
import tarfile
import zipfile
from pathlib import Path

import pytest

from harness import paths

REPO = paths.REPO_ROOT
BUILD = REPO / "build"
HOST_PACK = paths.dist() / "korvane-pack"
EXAMPLE = REPO / "examples" / "hello"
EXAMPLE_JAR = BUILD / "examples" / "hello" / "hello.jar"


def cross_tool(platform: str) -> Path:
    tool = BUILD / platform / "pack" / "korvane-pack"
    if not tool.is_file():
        pytest.skip(f"{tool} is not built (make cross)")
    return tool


@pytest.fixture(scope="module")
def example_config(tmp_path_factory) -> Path:
    """The example's config with a splash bitmap and an icon as well, so more of the writer runs."""
    if not EXAMPLE_JAR.is_file():
        pytest.skip(f"{EXAMPLE_JAR} is not built (make demo)")
    from fixtures import make_bmp, make_ico
    folder = tmp_path_factory.mktemp("example")
    make_bmp(folder / "splash.bmp")
    make_ico(folder / "app.ico")
    text = (EXAMPLE / "hello.toml").read_text(encoding="utf-8")
    text = text.replace('"../../build/examples/hello/hello.jar"', f'"{EXAMPLE_JAR}"')
    config = folder / "hello.toml"
    config.write_text(text + 'splashBitmap = "splash.bmp"\nicon = "app.ico"\n', encoding="utf-8")
    return config


def pack_with(command: list[str], config: Path, output: Path) -> bytes:
    result = subprocess.run([*command, "build", str(config), "-o", str(output), "--template",
                             str(paths.dist() / "templates" / "launcher-x64.exe")],
                            capture_output=True, text=True, timeout=120)
    assert result.returncode == 0, result.stderr
    return output.read_bytes()


@pytest.mark.parametrize("platform, runner", [
    ("linux-x64", []),
    ("linux-arm64", ["qemu-aarch64-static"]),
])
def test_cross_built_tool_packages_the_example_byte_identically(platform, runner, example_config, tmp_path):
    tool = cross_tool(platform)
    if runner and not shutil.which(runner[0]):
        pytest.skip(f"{runner[0]} is missing (scripts/setup.sh installs qemu-user-static)")
    expected = pack_with([str(HOST_PACK)], example_config, tmp_path / "host.exe")
    assert pack_with([*runner, str(tool)], example_config, tmp_path / f"{platform}.exe") == expected


def test_windows_tool_under_wine_packages_the_example_byte_identically(example_config, tmp_path, wine):
    tool = BUILD / "win64" / "pack" / "korvane-pack.exe"
    template = paths.dist() / "templates" / "launcher-x64.exe"
    expected = pack_with([str(HOST_PACK)], example_config, tmp_path / "host.exe")
    result = wine.run(tool, "build", wine.windows_path(example_config), "-o", wine.windows_path(tmp_path / "win.exe"),
                      "--template", wine.windows_path(template), timeout=120)
    assert result.exit_code == 0, result
    assert (tmp_path / "win.exe").read_bytes() == expected


@pytest.mark.parametrize("platform, description", [
    ("linux-x64", "ELF 64-bit LSB executable, x86-64"),
    ("linux-arm64", "ELF 64-bit LSB executable, ARM aarch64"),
])
def test_linux_tools_are_static(platform, description):
    kind = subprocess.run(["file", "-b", str(cross_tool(platform))], capture_output=True, text=True).stdout
    assert kind.startswith(description), kind
    assert "statically linked" in kind, kind


MACH_O_CPU = {"macos-x64": (0x01000007, "x86_64"), "macos-arm64": (0x0100000C, "arm64")}
LC_LOAD_DYLIB, LC_LOAD_WEAK_DYLIB, LC_CODE_SIGNATURE = 0xC, 0x80000018, 0x1D


def mach_o_commands(data: bytes) -> tuple[int, list[str], set[int]]:
    """The CPU type of a 64-bit Mach-O executable, the libraries it loads and its load command kinds."""
    magic, cpu, _, filetype, ncmds, _, _, _ = struct.unpack_from("<IiiIIIII", data)
    assert magic == 0xFEEDFACF and filetype == 2, "not a 64-bit Mach-O executable"
    libraries, commands, offset = [], set(), 32
    for _ in range(ncmds):
        command, size = struct.unpack_from("<II", data, offset)
        commands.add(command)
        if command in (LC_LOAD_DYLIB, LC_LOAD_WEAK_DYLIB):
            name_offset = struct.unpack_from("<I", data, offset + 8)[0]
            libraries.append(data[offset + name_offset:offset + size].split(b"\0")[0].decode())
        offset += size
    return cpu & 0xFFFFFFFF, libraries, commands


@pytest.mark.parametrize("platform", sorted(MACH_O_CPU))
def test_macos_tools_are_mach_o_for_their_cpu_needing_only_the_system_library(platform):
    tool = cross_tool(platform)
    cpu_type, file_arch = MACH_O_CPU[platform]
    kind = subprocess.run(["file", "-b", str(tool)], capture_output=True, text=True).stdout
    assert kind.startswith(f"Mach-O 64-bit {file_arch} executable"), kind
    cpu, libraries, commands = mach_o_commands(tool.read_bytes())
    assert cpu == cpu_type
    assert libraries == ["/usr/lib/libSystem.B.dylib"]
    if platform == "macos-arm64":  # Apple silicon runs no program without at least an ad-hoc signature
        assert LC_CODE_SIGNATURE in commands


@pytest.mark.parametrize("platform", sorted(MACH_O_CPU))
def test_macos_tool_packages_the_example_byte_identically(platform, example_config, tmp_path):
    tool = cross_tool(platform)
    machine = "macos-arm64" if subprocess.run(["uname", "-m"], capture_output=True, text=True).stdout.strip() == "arm64" \
        else "macos-x64"
    if sys.platform != "darwin" or machine != platform:
        pytest.skip(f"{platform} korvane-pack runs only on macOS on its own CPU; this machine is {sys.platform}")
    expected = pack_with([str(HOST_PACK)], example_config, tmp_path / "host.exe")
    assert pack_with([str(tool)], example_config, tmp_path / f"{platform}.exe") == expected


PLATFORMS = ["linux-x64", "linux-arm64", "macos-x64", "macos-arm64", "windows-x64"]


@pytest.fixture(scope="module")
def release(tmp_path_factory) -> Path:
    for platform in PLATFORMS:
        tool = BUILD / ("win64" if platform == "windows-x64" else platform) / "pack" / \
            ("korvane-pack.exe" if platform == "windows-x64" else "korvane-pack")
        if not tool.is_file():
            pytest.skip(f"{tool} is not built (make cross)")
    out = tmp_path_factory.mktemp("release")
    for run in ("one", "two"):
        subprocess.run([sys.executable, str(REPO / "scripts" / "release.py"), "--out", str(out / run)],
                       check=True, capture_output=True, timeout=120)
    return out


def archive_members(path: Path) -> dict[str, bytes]:
    if path.suffix == ".zip":
        with zipfile.ZipFile(path) as archive:
            return {name: archive.read(name) for name in archive.namelist()}
    with tarfile.open(path) as archive:
        return {m.name: archive.extractfile(m).read() for m in archive.getmembers()}


@pytest.mark.parametrize("platform", PLATFORMS)
def test_release_archive_carries_tool_templates_and_readme(platform, release):
    folder = f"korvane-pack-{platform}"
    archive = release / "one" / (folder + (".zip" if platform == "windows-x64" else ".tar.gz"))
    members = archive_members(archive)
    tool = "korvane-pack.exe" if platform == "windows-x64" else "korvane-pack"
    assert sorted(members) == sorted(f"{folder}/{name}" for name in
                                     [tool, "templates/launcher-x64.exe", "templates/launcher-x86.exe",
                                      "templates/launcher-x64-console.exe", "templates/launcher-x86-console.exe",
                                      "README.md"])
    built = BUILD / ("win64" if platform == "windows-x64" else platform) / "pack" / tool
    assert members[f"{folder}/{tool}"] == built.read_bytes()
    assert members[f"{folder}/templates/launcher-x86.exe"] == (paths.dist() / "templates" / "launcher-x86.exe").read_bytes()
    assert b"## Packaging an application" in members[f"{folder}/README.md"]
    assert archive.read_bytes() == (release / "two" / archive.name).read_bytes(), "the archive is not reproducible"


def test_release_sums_match_the_archives(release):
    lines = (release / "one" / "SHA256SUMS").read_text().splitlines()
    assert len(lines) == len(PLATFORMS)
    for line in lines:
        digest, name = line.split("  ")
        assert hashlib.sha256((release / "one" / name).read_bytes()).hexdigest() == digest, name
