#!/usr/bin/env python3
"""Writes one archive per build platform into dist/release/ (korvane-pack, both launcher
templates, the packaging part of the README) and SHA256SUMS. Archives are reproducible:
fixed times, owners and order, so the same build gives the same sums."""
import argparse
import gzip
import hashlib
import io
import pathlib
import tarfile
import zipfile

ROOT = pathlib.Path(__file__).resolve().parent.parent
# platform -> the tool as built by its CMake preset
TOOLS = {
    "linux-x64": "build/linux-x64/pack/korvane-pack",
    "linux-arm64": "build/linux-arm64/pack/korvane-pack",
    "macos-x64": "build/macos-x64/pack/korvane-pack",
    "macos-arm64": "build/macos-arm64/pack/korvane-pack",
    "windows-x64": "build/win64/pack/korvane-pack.exe",
}
TEMPLATES = ["launcher-x64.exe", "launcher-x86.exe", "launcher-x64-console.exe", "launcher-x86-console.exe"]
FIXED_TIME = 315532800  # 1980-01-01, the earliest time a zip entry can hold


def readme_excerpt() -> bytes:
    """From "## Packaging an application" to the next second-level heading."""
    lines = (ROOT / "README.md").read_text(encoding="utf-8").splitlines(keepends=True)
    start = next(i for i, line in enumerate(lines) if line.startswith("## Packaging an application"))
    end = next((i for i in range(start + 1, len(lines)) if lines[i].startswith("## ")), len(lines))
    return ("# korvane-pack\n\n" + "".join(lines[start:end])).encode("utf-8")


def entries(platform: str):
    """(name in the archive, bytes, executable) for one platform."""
    tool = ROOT / TOOLS[platform]
    yield tool.name, tool.read_bytes(), True
    for template in TEMPLATES:
        yield f"templates/{template}", (ROOT / "dist/templates" / template).read_bytes(), False
    yield "README.md", readme_excerpt(), False


def write_tar_gz(path: pathlib.Path, folder: str, files) -> None:
    raw = io.BytesIO()
    with tarfile.open(fileobj=raw, mode="w", format=tarfile.USTAR_FORMAT) as tar:
        for name, data, executable in files:
            info = tarfile.TarInfo(f"{folder}/{name}")
            info.size, info.mtime, info.mode = len(data), FIXED_TIME, 0o755 if executable else 0o644
            tar.addfile(info, io.BytesIO(data))
    with open(path, "wb") as out, gzip.GzipFile(fileobj=out, mode="wb", mtime=FIXED_TIME, filename="") as gz:
        gz.write(raw.getvalue())


def write_zip(path: pathlib.Path, folder: str, files) -> None:
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as archive:
        for name, data, executable in files:
            info = zipfile.ZipInfo(f"{folder}/{name}", date_time=(1980, 1, 1, 0, 0, 0))
            info.external_attr = (0o755 if executable else 0o644) << 16
            info.compress_type = zipfile.ZIP_DEFLATED
            archive.writestr(info, data)


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--out", default=str(ROOT / "dist/release"))
    out = pathlib.Path(parser.parse_args().out)
    out.mkdir(parents=True, exist_ok=True)
    sums = []
    for platform in TOOLS:
        folder = f"korvane-pack-{platform}"
        files = list(entries(platform))
        if platform.startswith("windows"):
            archive = out / f"{folder}.zip"
            write_zip(archive, folder, files)
        else:
            archive = out / f"{folder}.tar.gz"
            write_tar_gz(archive, folder, files)
        sums.append(f"{hashlib.sha256(archive.read_bytes()).hexdigest()}  {archive.name}\n")
        print(f"release: {archive}")
    (out / "SHA256SUMS").write_text("".join(sums), encoding="ascii")
    return 0


if __name__ == "__main__":
    raise SystemExit(main())
