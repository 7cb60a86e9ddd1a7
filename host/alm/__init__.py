"""The artifact service: a project's artifacts, its task evidence and its architecture.

    service = alm.ArtifactService.get("/path/to/project")
    service.updateArtifacts()

The classes are made at import from what the native library has registered; help() shows their
members. Listeners run on Python's main thread, whichever thread imports alm.
"""

import atexit as _atexit

from . import _bridge, _calls, _classes, _events, host

Error = _bridge.Error
__version__ = _bridge.__version__


def _shut_down():
    """Leaves nothing native that could call into an interpreter that is going away."""
    _calls.end_other_threads()
    _events.disconnect_all()
    host.set_opener(None)
    _calls.run(_bridge.close_all_projects)
    _bridge.detach()


_calls.attach()
_classes.publish_all()
_atexit.register(_shut_down)
