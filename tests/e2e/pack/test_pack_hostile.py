"""korvane-pack given hostile files: each one gets one line on stderr, a non-zero exit code, no output
file, and the template it was given stays as it was."""
import struct
import zipfile
from pathlib import Path

import pytest

from fixtures import inspect_json, make_bmp, make_ico, make_jar, write_config
from test_pack import pack


def _text_archive(folder: Path) -> dict:
    (folder / "notes.jar").write_text("just text\n")
    return {"archives": ["notes.jar"]}


def _cut_jar(folder: Path) -> dict:
    data = make_jar(folder / "whole.jar", entries=20).read_bytes()
    (folder / "cut.jar").write_bytes(data[: len(data) // 2])
    return {"archives": ["cut.jar"]}


def _folder_archive(folder: Path) -> dict:
    (folder / "dir.jar").mkdir()
    return {"archives": ["dir.jar"]}


def _random_icon(folder: Path) -> dict:
    (folder / "bad.ico").write_bytes(bytes((i * 37) & 0xFF for i in range(300)))
    return {"icon": "bad.ico"}


def _icon_image_past_its_end(folder: Path) -> dict:
    data = bytearray(make_ico(folder / "cut.ico").read_bytes())
    struct.pack_into("<I", data, 6 + 8, 1 << 30)  # the image's byte count
    (folder / "cut.ico").write_bytes(bytes(data))
    return {"icon": "cut.ico"}


def _icon_without_images(folder: Path) -> dict:
    (folder / "empty.ico").write_bytes(struct.pack("<HHH", 0, 1, 0))
    return {"icon": "empty.ico"}


def _huge_bitmap(folder: Path) -> dict:
    data = bytearray(make_bmp(folder / "huge.bmp").read_bytes())
    struct.pack_into("<ii", data, 14 + 4, 0x7FFFFFFF, 0x7FFFFFFF)
    (folder / "huge.bmp").write_bytes(bytes(data))
    return {"splashBitmap": "huge.bmp"}


def _cut_bitmap(folder: Path) -> dict:
    data = make_bmp(folder / "cut.bmp").read_bytes()
    (folder / "cut.bmp").write_bytes(data[:60])
    return {"splashBitmap": "cut.bmp"}


HOSTILE_FILES = [
    pytest.param(_text_archive, id="archive of plain text"),
    pytest.param(_cut_jar, id="jar cut short"),
    pytest.param(_folder_archive, id="folder named as an archive"),
    pytest.param(_random_icon, id="icon of random bytes"),
    pytest.param(_icon_image_past_its_end, id="icon image past the file's end"),
    pytest.param(_icon_without_images, id="icon without images"),
    pytest.param(_huge_bitmap, id="bitmap of 2^31 pixels a side"),
    pytest.param(_cut_bitmap, id="bitmap cut short"),
]


@pytest.mark.parametrize("hostile", HOSTILE_FILES)
def test_a_hostile_input_file_gets_one_line_and_leaves_no_output_and_the_template_alone(tmp_path, hostile):
    template = tmp_path / "template.exe"
    assert pack("build", write_config(tmp_path / "t.toml", {"mainClass": "a.B"}), "-o", template).returncode == 0
    kept = template.read_bytes()
    config = write_config(tmp_path / "app.toml", {"mainClass": "a.B", **hostile(tmp_path)})
    result = pack("build", config, "-o", tmp_path / "new.exe", "--template", template)
    lines = result.stderr.strip().splitlines()
    assert result.returncode != 0, result.stderr
    assert len(lines) == 1 and lines[0].startswith("korvane-pack: "), result.stderr
    assert not (tmp_path / "new.exe").exists()
    assert template.read_bytes() == kept
    assert not list(tmp_path.glob("*.tmp"))


HOSTILE_CONFIGS = [
    ("binary bytes", b"\x00\xff\xfe mainClass = \x01\n"),
    ("not UTF-8", b'mainClass = "a.B"\nappOptions = "\xff\xfe"\n'),
    ("unclosed string", b'mainClass = "a.B\n'),
    ("deeply nested arrays", b"mainClass = \"a.B\"\narchives = " + b"[" * 5000 + b"]" * 5000 + b"\n"),
    ("huge integer", b'mainClass = "a.B"\nstdoutMode = 99999999999999999999999999\n'),
    ("key twice", b'mainClass = "a.B"\nmainClass = "c.D"\n'),
]


@pytest.mark.parametrize("label,text", HOSTILE_CONFIGS, ids=[row[0] for row in HOSTILE_CONFIGS])
def test_a_hostile_config_gets_one_line_and_leaves_no_output(tmp_path, label, text):
    config = tmp_path / "app.toml"
    config.write_bytes(text)
    result = pack("build", config, "-o", tmp_path / "new.exe")
    lines = result.stderr.strip().splitlines()
    assert result.returncode != 0, result.stderr
    assert len(lines) == 1 and lines[0].startswith("korvane-pack: "), result.stderr
    assert not (tmp_path / "new.exe").exists()


# Jar names that Windows would not extract as themselves beside the launcher's own files: each is
# refused from the config (naming the key and its line) and from --jar, and nothing is written.
REFUSED_ARCHIVE_NAMES = [
    ("nul.jar", "device name"),
    ("Com1.tar.gz", "device name"),
    ("con .jar", "device name"),
    ("LPT\u00b9.jar", "device name"),
    ("CONOUT$", "device name"),
    ("korvane.lock", "lock file"),
    ("cds", "class archive folder"),
    ("0badf00d", "eight hex digits"),
    ("app.jar.", "dot or a space"),
    ("what?.jar", "character"),
]


@pytest.mark.parametrize("name,reason", REFUSED_ARCHIVE_NAMES, ids=[row[0] for row in REFUSED_ARCHIVE_NAMES])
def test_an_archive_name_windows_would_not_extract_as_itself_is_refused(tmp_path, name, reason):
    make_jar(tmp_path / "jars" / name)
    config = write_config(tmp_path / "app.toml", {"mainClass": "a.B", "archives": [f"jars/{name}"]})
    for args, key in (([config], "archives (line 2)"), (["--main-class", "a.B", "--jar", tmp_path / "jars" / name], "--jar")):
        result = pack("build", *args, "-o", tmp_path / "new.exe")
        lines = result.stderr.strip().splitlines()
        assert result.returncode != 0, result.stderr
        assert len(lines) == 1 and lines[0].startswith("korvane-pack: "), result.stderr
        assert key in lines[0] and f'"{name}"' in lines[0] and reason in lines[0], lines[0]
        assert not (tmp_path / "new.exe").exists()
        assert not list(tmp_path.glob("*.tmp"))


@pytest.mark.parametrize("planted", ["new.exe.korvane-pack.tmp", "new.exe"], ids=["former temporary name", "output"])
def test_a_link_planted_beside_the_output_is_not_written_through(tmp_path, planted):
    victim = tmp_path / "victim.txt"
    victim.write_text("victim")
    (tmp_path / planted).symlink_to(victim)
    result = pack("build", write_config(tmp_path / "app.toml", {"mainClass": "a.B"}), "-o", tmp_path / "new.exe")
    assert result.returncode == 0, result.stderr
    assert victim.read_text() == "victim"
    assert not (tmp_path / "new.exe").is_symlink()
    assert inspect_json(tmp_path / "new.exe")["mainClass"] == "a.B"
    assert {p.name for p in tmp_path.glob("*.tmp")} <= {planted}


def test_inspect_shows_control_characters_of_a_launcher_escaped(tmp_path):
    # TOML escapes put an escape sequence, a forged line and a lone carriage return in a setting
    # and in the version block, as a crafted launcher could carry them.
    hostile = "\\u001b[2J\\nSettings: forged\\r\\u009b31m"
    (tmp_path / "app.toml").write_text(f'mainClass = "a.B"\nappOptions = "{hostile}"\ncompanyName = "{hostile}"\n')
    assert pack("build", tmp_path / "app.toml", "-o", tmp_path / "app.exe").returncode == 0
    text = pack("inspect", tmp_path / "app.exe").stdout
    assert not any(c in text for c in "\x1b\r\x9b"), text
    assert [line for line in text.splitlines() if line.startswith("Settings")] == ["Settings:"]
    assert '"\\x1b[2J\\nSettings: forged\\r\\u009b31m"' in text
    assert "CompanyName: \\x1b[2J\\nSettings: forged\\r\\u009b31m" in text
    json_text = pack("inspect", tmp_path / "app.exe", "--json").stdout
    assert "\x1b" not in json_text and "\\u001b" in json_text
    shown = inspect_json(tmp_path / "app.exe")
    assert shown["appOptions"] == shown["version"]["CompanyName"] == "\x1b[2J\nSettings: forged\r\x9b31m"
