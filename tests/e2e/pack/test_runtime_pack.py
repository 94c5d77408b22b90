"""korvane-pack carrying a Java runtime: a real Windows runtime packed once into a launcher whose
inspect shows it, the refusals of what the launcher could not use (one line, no output file), and
`korvane-pack modules` with the build machine's jdeps."""
import json
import os
import re
import shutil
import struct
import subprocess
import zipfile
from pathlib import Path

import pytest

from fixtures import make_jar, write_config
from harness import REPO_ROOT as REPO, paths, runtimes
from test_signing import sign, verify

PACK = paths.dist() / "korvane-pack"
# Packing a whole runtime at zstd level 19 takes about a minute on a busy build machine.
PACK_TIMEOUT = 600


def pack(*args, env=None) -> subprocess.CompletedProcess:
    return subprocess.run([str(PACK), *map(str, args)], capture_output=True, text=True, timeout=PACK_TIMEOUT, env=env)


def tiny_pe(machine: int) -> bytes:
    """The least of a PE file korvane-pack reads a jvm.dll's machine from."""
    data = bytearray(0x100)
    data[0:2] = b"MZ"
    struct.pack_into("<I", data, 0x3C, 0x80)
    data[0x80:0x84] = b"PE\0\0"
    struct.pack_into("<H", data, 0x84, machine)
    return bytes(data)


def fake_runtime(home: Path, machine: int = 0x8664, version: str = "17.0.9") -> Path:
    (home / "bin" / "server").mkdir(parents=True)
    (home / "bin" / "server" / "jvm.dll").write_bytes(tiny_pe(machine))
    (home / "lib").mkdir()
    (home / "lib" / "modules").write_bytes(b"\x7f" * 1000)
    (home / "release").write_text(f'JAVA_VERSION="{version}"\nMODULES="java.base"\n')
    return home


def app_config(folder: Path, **values) -> Path:
    jar = make_jar(folder / "app.jar")
    return write_config(folder / "app.toml", {"mainClass": "com.example.Main", "archives": [str(jar)], **values})


def refusal(result: subprocess.CompletedProcess, output: Path) -> str:
    assert result.returncode != 0, result.stdout
    assert not output.exists(), "a refused runtime still wrote a launcher"
    lines = result.stderr.splitlines()
    assert len(lines) == 1, result.stderr
    return lines[0]


@pytest.fixture(scope="module")
def runtime21() -> runtimes.Runtime:
    found = runtimes.available().get(21)
    if not found:
        pytest.skip(runtimes.missing_reason(21))
    return found


@pytest.fixture(scope="module")
def packed21(runtime21, tmp_path_factory) -> Path:
    """The one launcher packed with the real runtime, shared by the tests that read it."""
    folder = tmp_path_factory.mktemp("runtime21")
    exe = folder / "app.exe"
    result = pack("build", app_config(folder, runtime=str(runtime21.home), minJavaVersion="17"), "-o", exe)
    assert result.returncode == 0, result.stderr
    return exe


@pytest.mark.realjvm
def test_a_real_runtime_is_carried_and_inspect_shows_it(packed21, runtime21):
    result = pack("inspect", packed21, "--json")
    assert result.returncode == 0, result.stderr
    shown = json.loads(result.stdout)["runtime"]
    files = [f for f in runtime21.home.rglob("*") if f.is_file()]
    release = (runtime21.home / "release").read_text()
    assert shown["javaVersion"] == runtime21.version and shown["javaVersion"].startswith("21")
    assert shown["machine"] == "x64"
    assert shown["files"] == len(files)
    assert shown["unpackedSize"] == sum(f.stat().st_size for f in files)
    assert 0 < shown["packedSize"] < shown["unpackedSize"]
    assert re.fullmatch(r"[0-9a-f]{64}", shown["digest"])
    assert shown["modules"] == re.search(r'^MODULES="([^"]*)"', release, re.M).group(1).split()
    text = pack("inspect", packed21).stdout
    assert f"\nRuntime: Java {runtime21.version} for x64\n" in text
    assert f"  files: {len(files)}\n" in text


@pytest.mark.realjvm
def test_the_x64_runtime_is_refused_for_an_x86_launcher(runtime21, tmp_path):
    output = tmp_path / "app-x86.exe"
    line = refusal(pack("build", app_config(tmp_path), "--runtime", runtime21.home, "-o", output, "--arch", "x86"),
                   output)
    assert line == (f'korvane-pack: --runtime "{runtime21.home}": bin\\server\\jvm.dll is for x64, but the launcher '
                    f"is for x86 (give a runtime for x86, or --arch x64)")


@pytest.mark.realjvm
def test_a_runtime_too_old_for_min_java_version_is_refused(runtime21, tmp_path):
    output = tmp_path / "app.exe"
    line = refusal(pack("build", app_config(tmp_path, runtime=str(runtime21.home), minJavaVersion="25"), "-o", output),
                   output)
    assert line == f'korvane-pack: runtime "{runtime21.home}": is Java {runtime21.version}, older than minJavaVersion 25'


def test_runtime_option_overrides_the_key(tmp_path):
    fake_runtime(tmp_path / "jre")
    output = tmp_path / "app.exe"
    missing = tmp_path / "no-such-runtime"
    line = refusal(pack("build", app_config(tmp_path, runtime="jre"), "--runtime", missing, "-o", output), output)
    assert line == f'korvane-pack: --runtime "{missing}": no such folder or file'


def test_refusals_of_a_vendor_zip_name_the_key_and_leave_no_file(tmp_path):
    def zip_of(name: str, entries: dict) -> Path:
        path = tmp_path / name
        with zipfile.ZipFile(path, "w") as z:
            for entry, data in entries.items():
                z.writestr(entry, data)
        return path

    good = {"jdk-17/bin/server/jvm.dll": tiny_pe(0x8664), "jdk-17/release": 'JAVA_VERSION="17.0.9"\n'}
    link = zipfile.ZipInfo("jdk-17/lib/outside")
    link.create_system = 3
    link.external_attr = 0o120777 << 16
    with zipfile.ZipFile(zip_of("link.zip", good), "a") as z:
        z.writestr(link, "/etc/passwd")
    cases = {
        "two top folders": (zip_of("two.zip", {**good, "jdk-21/release": "x"}),
                            "a runtime's .zip holds one top folder, the runtime's home; this one holds \"jdk-17\" and "
                            "\"jdk-21\""),
        "a link": (tmp_path / "link.zip", "\"lib\\outside\" is a symbolic link"),
        "an x86 runtime": (zip_of("x86.zip", {**good, "jdk-17/bin/server/jvm.dll": tiny_pe(0x014C)}),
                           "bin\\server\\jvm.dll is for x86, but the launcher is for x64"),
        "no release file": (zip_of("norelease.zip", {"jdk-17/bin/server/jvm.dll": tiny_pe(0x8664)}),
                            "has no release file"),
    }
    for label, (zip_path, expected) in cases.items():
        output = tmp_path / f"{zip_path.stem}.exe"
        line = refusal(pack("build", app_config(tmp_path / zip_path.stem, runtime=str(zip_path)), "-o", output), output)
        assert line.startswith(f'korvane-pack: runtime "{zip_path}": '), (label, line)
        assert expected in line, (label, line)


def test_a_fake_runtime_in_a_zip_reads_back_through_inspect(tmp_path):
    home = fake_runtime(tmp_path / "src" / "jdk-17.0.9+9")
    zip_path = tmp_path / "jdk.zip"
    with zipfile.ZipFile(zip_path, "w", zipfile.ZIP_DEFLATED) as z:
        for file in sorted(home.rglob("*")):
            z.write(file, file.relative_to(home.parent))
    exe = tmp_path / "app.exe"
    result = pack("build", app_config(tmp_path, runtime=str(zip_path)), "-o", exe)
    assert result.returncode == 0, result.stderr
    shown = json.loads(pack("inspect", exe, "--json").stdout)["runtime"]
    assert (shown["javaVersion"], shown["machine"], shown["files"], shown["modules"]) == ("17.0.9", "x64", 3, ["java.base"])
    assert shown["unpackedSize"] == sum(f.stat().st_size for f in home.rglob("*") if f.is_file())


def jdeps_environment() -> dict | None:
    if os.environ.get("JAVA_HOME") and (Path(os.environ["JAVA_HOME"]) / "bin" / "jdeps").is_file():
        return dict(os.environ)
    return dict(os.environ) if shutil.which("jdeps") else None


@pytest.fixture(scope="module")
def example_config(tmp_path_factory) -> Path:
    """The example application's config, its jar built from its sources."""
    if not jdeps_environment():
        pytest.skip("no jdeps on this build machine (JAVA_HOME or PATH): korvane-pack modules needs a JDK")
    for tool in ("javac", "jar"):
        if not shutil.which(tool):
            pytest.skip(f"no {tool} on PATH to build the example's jar")
    folder = tmp_path_factory.mktemp("example")
    sources = sorted(str(p) for p in (REPO / "examples" / "hello" / "src").rglob("*.java"))
    subprocess.run(["javac", "--release", "8", "-nowarn", "-d", str(folder / "classes"), *sources], check=True,
                   capture_output=True)
    jar = folder / "hello.jar"
    subprocess.run(["jar", "--create", "--file", str(jar), "-C", str(folder / "classes"), "."], check=True,
                   capture_output=True)
    text = (REPO / "examples" / "hello" / "hello.toml").read_text(encoding="utf-8")
    config = folder / "hello.toml"
    config.write_text(text.replace('"../../build/examples/hello/hello.jar"', f'"{jar}"'), encoding="utf-8")
    return config


def test_modules_of_the_example_application(example_config):
    result = pack("modules", example_config, env=jdeps_environment())
    assert result.returncode == 0, result.stderr
    modules = result.stdout.strip().split(",")
    assert "java.base" in modules
    assert modules == sorted(set(modules))
    assert result.stdout.count("\n") == 1


def test_modules_adds_run_time_add_modules_once(example_config, tmp_path):
    config = tmp_path / "hello.toml"
    config.write_text(example_config.read_text(encoding="utf-8") +
                      'runtimeAddModules = ["jdk.localedata", "java.base", "jdk.crypto.ec"]\n', encoding="utf-8")
    result = pack("modules", config, env=jdeps_environment())
    assert result.returncode == 0, result.stderr
    modules = result.stdout.strip().split(",")
    assert {"java.base", "jdk.crypto.ec", "jdk.localedata"} <= set(modules)
    assert modules == sorted(set(modules))


def test_modules_without_jdeps_says_so(tmp_path):
    config = app_config(tmp_path)
    (tmp_path / "empty").mkdir()
    env = {k: v for k, v in os.environ.items() if k != "JAVA_HOME"}
    env["PATH"] = str(tmp_path / "empty")
    result = pack("modules", config, env=env)
    assert result.returncode != 0
    assert result.stderr == ("korvane-pack: modules: no jdeps in JAVA_HOME or on PATH; install a JDK (9 or later) on "
                             "this machine, or set JAVA_HOME to one\n")


def test_windows_tool_runs_jdeps_from_java_home_with_each_word_intact(wine, tmp_path):
    """korvane-pack.exe starts jdeps with a command line the C runtime splits back into the same
    words (paths with blanks), reads its output and its exit code."""
    from tools import tool
    tool_exe = paths.build_win64() / "pack" / "korvane-pack.exe"
    fake = tool("fake_jdeps")
    if not tool_exe.is_file() or not fake.is_file():
        pytest.skip("korvane-pack.exe or the fake jdeps is not built (cmake --build --preset win64)")
    home = tmp_path / "Java home" / "jdk 21"
    (home / "bin").mkdir(parents=True)
    shutil.copy(fake, home / "bin" / "jdeps.exe")
    app = tmp_path / "my app"
    config = app_config(app, minJavaVersion="17", archives=[str(make_jar(app / "lib dir" / "a b.jar")),
                                                           str(make_jar(app / "c.jar"))])
    words = tmp_path / "words.txt"
    env = {"JAVA_HOME": wine.windows_path(home), "KORVANE_FAKE_JDEPS_WORDS": wine.windows_path(words),
           "KORVANE_FAKE_JDEPS_PRINT": "java.sql,java.base"}
    result = wine.run(tool_exe, "modules", wine.windows_path(config), env=env, timeout=60)
    assert result.exit_code == 0, result
    assert result.stdout == "java.base,java.sql\n"
    assert "fake jdeps ran" in result.stderr
    assert words.read_text().splitlines() == ["--print-module-deps", "--ignore-missing-deps", "--multi-release", "17",
                                              wine.windows_path(app / "lib dir" / "a b.jar"),
                                              wine.windows_path(app / "c.jar")]
    failed = wine.run(tool_exe, "modules", wine.windows_path(config), env={**env, "KORVANE_FAKE_JDEPS_EXIT": "7"},
                      timeout=60)
    assert failed.exit_code == 1, failed
    assert "failed with exit code 7 (its messages are above)" in failed.stderr


@pytest.mark.realjvm
def test_a_signed_launcher_carrying_a_runtime_verifies_and_inspect_still_reads_it(packed21, runtime21, tmp_path):
    key, cert = tmp_path / "key.pem", tmp_path / "cert.pem"
    made = subprocess.run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", str(key), "-out",
                           str(cert), "-days", "2", "-subj", "/CN=Korvane Test Signer", "-addext",
                           "extendedKeyUsage=codeSigning"], capture_output=True, text=True, timeout=120)
    assert made.returncode == 0, made.stderr
    signed = tmp_path / "signed.exe"
    sign((key, cert), packed21, signed)
    checked = verify((key, cert), signed)
    assert checked.returncode == 0 and "Signature verification: ok" in checked.stdout, checked.stdout + checked.stderr
    shown = json.loads(pack("inspect", signed, "--json").stdout)
    assert shown["signed"] and shown["runtime"]["javaVersion"] == runtime21.version
