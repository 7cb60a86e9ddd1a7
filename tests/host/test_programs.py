"""`python3 -m alm` and the example script."""

import os
import pty

import pytest
from conftest import EXAMPLES, python

import alm


def test_the_tree_goes_to_the_output_and_warnings_beside_it(root):
    (root / "models/lost.model").write_text('{"elements": [{"id": "a", "model": "nowhere"}]}')
    (root / "broken.reqs").write_text("{")
    (root / "alm-project.json").write_text('{"name": "Cruise control", "serchPath": []}')

    result = python("-m", "alm", root)

    assert result.returncode == 0
    assert result.stdout.startswith("Cruise control\n├── ")
    assert "broken.reqs [error: " in result.stdout
    assert "warning: " in result.stderr and "'nowhere'" in result.stderr
    assert "serchPath" in result.stderr
    assert result.stderr.count("'broken.reqs' is malformed") == 1
    assert "\x1b" not in result.stderr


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
        (lambda root: (root / "alm-project.json").unlink(), "not a project"),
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
