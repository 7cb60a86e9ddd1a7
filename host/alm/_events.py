"""Keeps the Python side of every connected listener."""

from . import _calls

_connections = set()


class Connection:
    """A listener that stays connected, and keeps its source alive, until disconnect()."""

    def __init__(self, source, listener, connect):
        def start():
            self._native = connect(listener)
            # Native code only borrows the listener.
            self._kept = (source, listener)
            _connections.add(self)

        _calls.run(start)

    def disconnect(self):
        """Ends the calls to the listener. Calling it again does no harm."""
        _calls.run(self._stop)

    def _stop(self):
        self._native.disconnect()
        self._kept = None
        _connections.discard(self)


def disconnect_all():
    for connection in list(_connections):
        connection.disconnect()
