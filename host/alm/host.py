"""What the host does for the service: its main loop, open projects, features and the opener."""

import os

from . import _bridge, _calls

__all__ = ["close_project", "process_events", "set_feature", "set_opener"]

_opener = None


def process_events():
    """Takes in changes on disk and, on the main thread, delivers the events of other threads.

    Every method call does this first. Call it to have listeners told while nothing else is called.
    """
    _calls.run(_calls.process_events)


def close_project(root):
    """Stops observing the project and releases its database. Does nothing when it is not open."""
    _calls.run(_bridge.close_project, os.fsencode(root))


def set_feature(name, on):
    """Switches a process-wide feature, such as "ALMTransformToTree2"."""
    if not isinstance(name, str) or not isinstance(on, bool):
        raise TypeError("set_feature() takes the name of a feature and a bool")
    if not _calls.run(_bridge.set_feature, name, on):
        raise ValueError(f"There is no feature named {name!r}.")


def set_opener(function):
    """Sets what opens an artifact: function(path, element_address). None removes it.

    The element address is empty for a file. What the function raises reaches whoever asked to open
    the artifact.
    """
    if function is not None and not callable(function):
        raise TypeError("set_opener() takes a callable or None")
    _calls.run(_replace_opener, function)


def _replace_opener(function):
    global _opener
    _bridge.set_opener(function)
    # Native code only borrows it.
    _opener = function
