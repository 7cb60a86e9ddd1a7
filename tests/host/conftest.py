import ctypes
import errno
import os
import shutil
import subprocess
import sys
import tempfile
import textwrap
from pathlib import Path

import pytest

import alm

EXAMPLES = Path(__file__).parents[2] / "examples"
MODEL = "models/throttle_controller.model"
NIL = "00000000-0000-0000-0000-000000000000"


def can_watch():
    """Whether this process can have an inotify watch. It cannot where the user's watches are used
    up, as in a user namespace whose max_inotify_watches is 0, and the observer then scans every
    folder instead."""
    libc = ctypes.CDLL(None, use_errno=True)
    inotify = libc.inotify_init1(os.O_CLOEXEC)
    if inotify < 0:
        return False
    try:
        IN_CREATE = 0x100
        if libc.inotify_add_watch(inotify, os.fsencode(tempfile.gettempdir()), IN_CREATE) >= 0:
            return True
        if ctypes.get_errno() == errno.ENOSPC:
            return False
        raise OSError(ctypes.get_errno(), "inotify_add_watch")
    finally:
        os.close(inotify)


WITHOUT_WATCHES = (
    "No inotify watch can be had here (inotify_add_watch fails with ENOSPC), "
    "and this test asserts what a watch sees."
)


@pytest.fixture
def root(tmp_path):
    """A copy of the example project. What a test leaves in the process is undone afterwards."""
    folder = tmp_path / "prøject"
    shutil.copytree(EXAMPLES / "cruise-control", folder, ignore=shutil.ignore_patterns(".alm"))
    yield folder
    alm.host.close_project(folder)
    alm.host.set_opener(None)
    alm.ArtifactService.setDefaultStartupConfig()
    alm.internal.EvidenceCache.get().clear()
    alm.internal.OpaqueFileCache.getInstance().clear()


@pytest.fixture
def service(root):
    """The project's service, up to date."""
    service = alm.ArtifactService.get(root)
    service.updateArtifacts()
    return service


def python(*arguments, **options):
    """Runs another interpreter. The timeout only turns a deadlock into a failure."""
    options.setdefault("stderr", subprocess.PIPE)
    command = [sys.executable, *arguments]
    return subprocess.run(command, stdout=subprocess.PIPE, text=True, timeout=120, **options)


def run_script(root, script, *arguments, imports_alm=True):
    """The output of a script that has `root`, and `alm` unless it imports that itself, and must
    exit cleanly. The other arguments follow `root` in `sys.argv`."""
    prelude = "import sys\nroot = sys.argv[1]\n" + ("import alm\n" if imports_alm else "")
    result = python("-c", prelude + textwrap.dedent(script), root, *arguments)
    assert (result.returncode, result.stderr) == (0, "")
    return result.stdout
