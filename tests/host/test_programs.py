"""`python3 -m alm`, `scripts/run`, the example script and the package's version."""

import os
import pty
import re
import shutil
import subprocess
from pathlib import Path

import pytest
from conftest import EXAMPLES, python

import alm

SOURCES = Path(__file__).parents[2]


def test_the_tree_goes_to_the_output_and_warnings_beside_it(root):
    (root / "models/lost.model").write_text('{"elements": [{"id": "a", "model": "nowhere"}]}')
    (root / "broken.reqs").write_text("{")
    (root / "alm-project.json").write_text('{"name": "Cruise control", "serchPath": []}')

    result = python("-m", "alm", root)

    assert result.returncode == 3
    assert result.stdout.startswith("Cruise control\n├── ")
    assert "broken.reqs [error: " in result.stdout
    assert "warning: " in result.stderr and "'nowhere'" in result.stderr
    assert "serchPath" in result.stderr
    assert result.stderr.count("'broken.reqs' is malformed") == 1
    assert "\x1b" not in result.stderr


def lose_a_reference(root):
    (root / "models/lost.model").write_text('{"elements": [{"id": "a", "model": "nowhere"}]}')


def break_a_file(root):
    (root / "broken.reqs").write_text("{")


def shadow_a_model(root):
    shutil.copy(root / "models/mode_logic.model", root / "libraries")


def make_a_cycle(root):
    for name, reference in [("w", "x"), ("x", "y"), ("y", "x")]:
        (root / f"models/{name}.model").write_text(
            f'{{"elements": [{{"id": "{reference}", "model": "{reference}"}}]}}'
        )


@pytest.mark.parametrize(
    "prepare, status",
    [
        (lambda root: None, 0),
        (lose_a_reference, 0),
        (break_a_file, 3),
        (shadow_a_model, 3),
        (make_a_cycle, 3),
    ],
)
def test_the_exit_status_tells_a_project_in_error_also_when_nothing_changed(root, prepare, status):
    prepare(root)
    assert [python("-m", "alm", root).returncode for _ in range(2)] == [status, status]


def test_a_cyclic_architecture_is_a_project_in_error_that_names_the_cycle(root):
    make_a_cycle(root)

    result = python("-m", "alm", root)

    assert (result.returncode, result.stdout) == (3, "")
    [line] = [line for line in result.stderr.splitlines() if line.startswith("error: ")]
    assert ": x > y > x. " in line


def run_scripts_run_with_a_fake_cmake(tmp_path, cmake):
    """Runs a copy of scripts/run whose cmake only answers as `cmake` says; never a real build."""
    (tmp_path / "scripts").mkdir()
    for name in ["run", "common.sh"]:
        shutil.copy(SOURCES / "scripts" / name, tmp_path / "scripts")
    (tmp_path / "bin").mkdir()
    (tmp_path / "bin/cmake").write_text(f"#!/bin/sh\n{cmake}\n")
    (tmp_path / "bin/cmake").chmod(0o755)
    path = f"{tmp_path}/bin:{os.environ['PATH']}"

    return subprocess.run(
        [tmp_path / "scripts/run", EXAMPLES / "cruise-control"],
        env=dict(os.environ, PATH=path),
        capture_output=True,
        text=True,
        timeout=120,
    )


def test_scripts_run_shows_a_first_build_also_in_a_log(tmp_path):
    result = run_scripts_run_with_a_fake_cmake(tmp_path, 'echo "[1/1] cmake $*"')

    assert "[1/1] cmake --preset release --log-level=WARNING\n" in result.stderr
    assert "[1/1] cmake --build --preset release --target alm_python\n" in result.stderr


@pytest.mark.parametrize(
    "output, shown",
    [
        ("[0/2] Re-checking globbed directories...\n[1/2] Building CXX object bridge.o", True),
        ("[0/2] Re-checking globbed directories...\nninja: no work to do.", False),
    ],
)
def test_scripts_run_shows_every_later_build_that_builds_something(tmp_path, output, shown):
    # Built before, as far as files tell.
    for built in ["build.ninja", "python/alm/_bridge.so", "lib/libalm_artifact_service.so"]:
        (tmp_path / "build/release" / built).parent.mkdir(parents=True, exist_ok=True)
        (tmp_path / "build/release" / built).touch()
    result = run_scripts_run_with_a_fake_cmake(tmp_path, f"printf '{output}\\n'")

    assert ("[1/2] Building CXX object bridge.o\n" in result.stderr) == shown
    assert "Re-checking" not in result.stderr
    assert "no work to do" not in result.stderr


def test_the_version_is_that_of_the_cmake_project():
    project = re.search(r"project\(alm VERSION (\S+)", (SOURCES / "CMakeLists.txt").read_text())
    assert alm.__version__ == project[1]


def test_a_terminal_shows_progress(root):
    screen, terminal = pty.openpty()
    python("-m", "alm", root, stderr=terminal)
    os.close(terminal)
    assert b"0% " in os.read(screen, 4096)
    os.close(screen)


def damage_database(root):
    (root / ".alm").mkdir()
    (root / ".alm/artifacts.vxr").write_text("Not a database. " * 100)


@pytest.mark.parametrize(
    "prepare, reason",
    [
        (lambda root: (root / "alm-project.json").unlink(), "holds no file 'alm-project.json'"),
        (alm.ArtifactService.get, "in use by another process"),
        (damage_database, "artifacts.vxr"),
        (lambda root: (root / ".alm").touch(), "its folder cannot be created"),
    ],
)
def test_a_project_that_cannot_be_opened_gives_one_line(root, prepare, reason):
    prepare(root)

    result = python("-m", "alm", root)

    assert (result.returncode, result.stdout) == (1, "")
    [line] = result.stderr.splitlines()
    assert reason in line


def test_the_example_shows_one_task_stale_directly_and_the_other_transitively():
    result = python(EXAMPLES / "staleness.py")

    assert (result.returncode, result.stderr) == (0, "")
    assert [line.split(":")[:2] for line in result.stdout.splitlines() if line[0] == " "] == [
        ["  generate", " up to date"],
        ["  compile", " up to date"],
        ["  generate", " stale, directly"],
        ["  compile", " stale, transitively"],
    ]
