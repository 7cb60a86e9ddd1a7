"""Lets one thread at a time into native code, and runs the main loop."""

import logging
import os
import signal
import threading

from . import _bridge, _logs

# A signal is the one thing that reaches a main thread that waits in join(), sleep() or select().
# This one is ignored by default, so a stray one does no harm.
_WAKE_UP = signal.SIGURG
_WAKE_UP_SECONDS = 0.05
_WAKE_UP_ATTEMPTS = 200

# Python's, whichever thread imports alm.
_main_thread = threading.main_thread().ident
_this_thread = threading.local()
# Set while the main thread has yet to take the wake-up signal.
_wake_up_pending = False

_lock = threading.RLock()
_main_loop_turned = threading.Condition(_lock)
_main_loop_turns = 0
_waiting_threads = 0
_exiting_thread = None
_lock_held_for_fork = False


def run(function, *arguments):
    """Calls into native code under the call lock. Listeners may call again."""
    nested = getattr(_this_thread, "in_call", False)
    _this_thread.in_call = True
    try:
        with _lock:
            _end_thread_at_exit()
            _logs.update_threshold()
            return function(*arguments)
    finally:
        # The calls of a logging handler count as nested too, or each would feed it again.
        try:
            if not nested:
                _logs.flush()
        finally:
            _this_thread.in_call = nested


def process_events():
    """Takes in changes on disk and, on the main thread, runs what others posted. Needs the lock."""
    global _main_loop_turns
    _bridge.process_events()
    if _waiting_threads and threading.get_ident() == _main_thread:
        _main_loop_turns += 1
        _main_loop_turned.notify_all()


def attach():
    """Makes Python's main thread the main thread, also when another thread imports alm."""
    global _wake_up_pending
    main = threading.main_thread()
    _bridge.attach(_await_main_thread, _native_id(main))
    if threading.current_thread() is main:
        _take_wake_up_signal()
    elif _bridge.let_signal_interrupt(_WAKE_UP):
        # Only the main thread can take the signal. Till it has, the signal still interrupts its
        # waits, and so gives it the chance.
        _wake_up_pending = True
        _bridge.call_on_main_thread(_take_wake_up_signal)


def _native_id(main):
    """The kernel's id of Python's main thread.

    In a child of fork(), threading keeps the parent's id for the thread that forked, which is now
    the main thread. That thread is the child's only one, so its id is the process's.
    """
    if threading.current_thread() is main:
        return threading.get_native_id()
    if os.path.exists(f"/proc/self/task/{main.native_id}"):
        return main.native_id
    return os.getpid()


def end_other_threads():
    """Waits for the running call, and lets no other thread start one.

    An interpreter that exits ends its daemon threads wherever they are, which native code does
    not survive.
    """
    global _exiting_thread
    _exiting_thread = threading.get_ident()
    with _lock:
        while _waiting_threads:
            _main_loop_turned.wait(_WAKE_UP_SECONDS)


def _hold_lock_for_fork():
    """Lets a fork wait for the running call, so that the child's copy of native code is whole."""
    global _lock_held_for_fork
    _lock.acquire()
    _lock_held_for_fork = True


def _release_lock_in_parent():
    global _lock_held_for_fork
    if _lock_held_for_fork:
        _lock_held_for_fork = False
        _lock.release()


def _release_lock_in_child():
    """The forking thread is the child's only thread, so it is Python's main thread there, and
    nobody waits for it."""
    global _main_thread, _waiting_threads
    _main_thread = threading.get_ident()
    _waiting_threads = 0
    _release_lock_in_parent()


os.register_at_fork(
    before=_hold_lock_for_fork,
    after_in_parent=_release_lock_in_parent,
    after_in_child=_release_lock_in_child,
)


def _end_thread_at_exit():
    if _exiting_thread not in (None, threading.get_ident()):
        raise SystemExit


def _await_main_thread():
    """Lends the call lock until the main thread has run the command that was just posted."""
    global _waiting_threads
    turns = _main_loop_turns
    _waiting_threads += 1
    try:
        # Repeated, because a signal is missed when it comes just before the thread blocks.
        for _ in range(_WAKE_UP_ATTEMPTS):
            if _wake_up_pending or signal.getsignal(_WAKE_UP) is _on_wake_up:
                signal.pthread_kill(_main_thread, _WAKE_UP)
            _main_loop_turned.wait(_WAKE_UP_SECONDS)
            _end_thread_at_exit()
            if _main_loop_turns != turns:
                return
    finally:
        _waiting_threads -= 1
    _bridge.main_thread_not_responding(_WAKE_UP_SECONDS * _WAKE_UP_ATTEMPTS)


def _take_wake_up_signal():
    global _wake_up_pending
    _wake_up_pending = False
    if signal.getsignal(_WAKE_UP) == signal.SIG_DFL:
        signal.signal(_WAKE_UP, _on_wake_up)
    # A thread may be waiting already.
    _on_wake_up(_WAKE_UP, None)


def _on_wake_up(_signal, _frame):
    if not _waiting_threads:
        return
    try:
        run(process_events)
    except _bridge.Error:
        # The code that the signal interrupted has nothing to do with this failure.
        logging.getLogger("alm").exception("Cannot process events.")
