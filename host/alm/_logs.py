"""Forwards the native log to `logging`, under "alm.<logger name>"."""

import logging

from . import _bridge

_top = logging.getLogger("alm")
_top.addHandler(logging.NullHandler())

_known_names = _top.manager.loggerDict
_known_count = 0
_our_names = []


def update_threshold():
    """Tells native code the lowest level that any of our loggers wants, so it skips the rest."""
    global _known_count, _our_names
    if _known_count != len(_known_names):
        names = list(_known_names)
        _known_count = len(names)
        _our_names = [name for name in names if name.startswith("alm.")]

    level = _top.getEffectiveLevel()
    for name in _our_names:
        level = min(level, getattr(_known_names.get(name), "level", None) or level)
    _bridge.set_log_threshold(max(level, _top.manager.disable + 1))


def flush():
    """Hands on the entries that have gathered, each with the time at which it was written."""
    for level, name, function, line, time, message in _bridge.take_log_entries():
        logger = _top.getChild(name)
        if logger.isEnabledFor(level):
            record = logger.makeRecord(logger.name, level, name, line, message, (), None, function)
            record.relativeCreated -= (record.created - time) * 1000
            record.created, record.msecs = time, time % 1 * 1000
            logger.handle(record)
