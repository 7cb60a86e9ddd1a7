"""Listeners, threads, Ctrl-C and the log."""

import gc
import logging
import os
import shutil
import signal
import sys
import textwrap
import threading
from concurrent.futures import ThreadPoolExecutor

import pytest
from conftest import MODEL, WITHOUT_WATCHES, can_watch, python, run_script

import alm
from alm import ArtifactService, TransactionType


def test_generic_events_arrive_until_the_listener_is_disconnected(root):
    if not can_watch():
        pytest.skip(WITHOUT_WATCHES)
    events = []
    connection = ArtifactService.get(root).on("GenericServiceEvent", events.append)
    gc.collect()
    service = ArtifactService.get(root)

    service.updateArtifacts()
    assert (events[0].Name, events[-1].Name) == ("ArtifactUpdateStarted", "ArtifactUpdateEnded")
    assert events[0].Source is service
    assert (events[0].ConnectorID, events[0].Payload) == (str(root), "null")

    (root / MODEL).write_text("{}")
    alm.host.process_events()
    assert events[-1].Name == "DirtyStatusChanged"
    assert events[-1].Payload == '{"DirtyAnalyses":false,"DirtyFiles":true}'

    connection.disconnect()
    events.clear()
    service.updateArtifacts()
    assert events == []
    with pytest.raises(alm.Error, match="no event 'Nothing'"):
        service.on("Nothing", print)


def test_user_messages_arrive_with_their_texts(service):
    messages = []
    service.on("UserNotificationEvent", messages.append)

    service.notifyUser("warning", ("alm:artifact_service:FolderAccessDenied", "/secret"))
    service.notifyUser("error", ["my:tool:Failed", 3])
    service.notifyUser("error", "no message id")

    assert [(message.Type, message.Identifier) for message in messages] == [
        ("warning", "alm:artifact_service:FolderAccessDenied"),
        ("error", "my:tool:Failed"),
    ]
    assert "'/secret' cannot be read" in messages[0].Text


def test_a_listener_may_call_disconnect_or_fail_without_disturbing_the_run(root, monkeypatch):
    reported, updating = [], []
    monkeypatch.setattr(sys, "unraisablehook", lambda failure: reported.append(failure.exc_type))
    service = ArtifactService.get(root)

    def once(event):
        connection.disconnect()
        updating.append(event.Source.getIsUpdatingArtifacts())
        raise LookupError

    connection = service.on("GenericServiceEvent", once)
    service.updateArtifacts()

    assert (updating, reported) == ([True], [LookupError])
    assert service.getNumPendingTransactions() == 0


def test_an_event_of_another_thread_arrives_on_the_main_thread(service):
    threads = []
    service.on("GenericServiceEvent", lambda _: threads.append(threading.current_thread()))
    service.on("UserNotificationEvent", lambda _: threads.append(threading.current_thread()))

    with ThreadPoolExecutor() as pool:
        pool.submit(service.recordTransaction, TransactionType.SHARED_DATA_UPDATE).result()
        pool.submit(service.notifyUser, "status", "my:tool:Done").result()
    assert threads == []

    alm.host.process_events()
    assert threads == [threading.main_thread()] * 2


def test_threads_open_and_use_a_project_while_the_main_thread_waits(root):
    def work(number):
        service = ArtifactService.get(root)
        for turn in range(5):
            (root / f"{number}-{turn}.txt").write_text("")
            service.updateArtifacts()
        return service

    with ThreadPoolExecutor(4) as pool:
        [service] = set(pool.map(work, range(4)))

    files = service.getGraph().getAllFileArtifacts()
    assert sum(file.Address.endswith(".txt") for file in files) == 20


def test_the_main_thread_is_pythons_also_when_another_thread_imports_alm(root):
    script = """
        import threading

        def open_project():
            import alm
            opened.append(alm.ArtifactService.get(root))

        # The main thread is woken out of join() to open it.
        opened = []
        worker = threading.Thread(target=open_project)
        worker.start()
        worker.join()

        import alm
        alm.host.close_project(root)
        service = alm.ArtifactService.get(root)
        threads = []
        service.on("GenericServiceEvent", lambda _: threads.append(threading.current_thread()))
        worker = threading.Thread(target=service.updateArtifacts)
        worker.start()
        worker.join()
        alm.host.process_events()
        print(len(opened), service is not opened[0], set(threads) == {threading.main_thread()})
    """
    assert run_script(root, script, imports_alm=False) == "1 True True\n"


def test_a_static_method_of_another_thread_posts_its_events_without_waiting(root):
    script = """
        import signal, threading, concurrent.futures
        signal.signal(signal.SIGURG, signal.SIG_IGN)
        alm.ArtifactService.setStartupConfig("reconcileoninit", "0")
        service = alm.ArtifactService.get(root)
        names = []
        service.on("GenericServiceEvent", lambda event: names.append(event.Name))
        alm.ArtifactService.setDefaultStartupConfig()

        # It reconciles the project, and the main thread does not respond.
        opening = concurrent.futures.ThreadPoolExecutor().submit(alm.ArtifactService.get, root)
        print(opening.result() is service, names)
        alm.host.process_events()
        print(names, service.getNumPendingTransactions(alm.TransactionType.FILE_CHANGE))
    """
    assert run_script(root, script) == "True []\n['DirtyStatusChanged'] 1\n"


def test_a_main_thread_that_does_not_respond_is_an_error_and_no_deadlock(root):
    script = """
        import signal, concurrent.futures
        signal.signal(signal.SIGURG, signal.SIG_IGN)
        alm._calls._WAKE_UP_ATTEMPTS = 1
        opening = concurrent.futures.ThreadPoolExecutor().submit(alm.ArtifactService.get, root)
        print(opening.exception().identifier, opening.exception())
        alm.ArtifactService.get(root).updateArtifacts()
    """
    assert run_script(root, script).startswith(
        "alm:project_except:MainThreadNotResponding A call that only the main thread may run, "
        "such as opening a project, waited 0.05 seconds for that thread"
    )


@pytest.mark.parametrize(
    "start", ["fork", "fork in a thread", "fork while a thread updates", "multiprocessing"]
)
def test_a_forked_child_opens_a_project_on_its_own_main_thread(root, start):
    other = root.parent / "other"
    shutil.copytree(root, other)
    script = """
        import multiprocessing, os, signal, threading, traceback

        def child():
            # A child that hangs is killed, and its parent sees that.
            signal.alarm(60)
            service = alm.ArtifactService.get(root)
            service.updateArtifacts()
            pending = service.getNumPendingTransactions()
            alm.host.close_project(root)
            # Another thread of the child has it wake the child's main thread out of join().
            opened = []
            worker = threading.Thread(target=lambda: opened.append(alm.ArtifactService.get(root)))
            worker.start()
            worker.join()
            print("child", pending, opened[0] is not service)
            alm.host.close_project(root)

        def by_os_fork():
            pid = os.fork()
            if pid == 0:
                status = 1
                try:
                    child()
                    status = 0
                except BaseException:
                    traceback.print_exc()
                finally:
                    sys.stdout.flush()
                    os._exit(status)
            return os.waitstatus_to_exitcode(os.waitpid(pid, 0)[1])

        def by_multiprocessing():
            process = multiprocessing.get_context("fork").Process(target=child)
            process.start()
            process.join()
            return process.exitcode

        def in_thread(function):
            answer = []
            worker = threading.Thread(target=lambda: answer.append(function()))
            worker.start()
            worker.join()
            return answer[0]

        def while_a_thread_updates(function):
            busy, done = threading.Event(), threading.Event()

            def work():
                service = alm.ArtifactService.get(sys.argv[3])
                while not done.is_set():
                    service.forceFullAnalysis()
                    busy.set()
                    service.updateArtifacts()

            worker = threading.Thread(target=work)
            worker.start()
            busy.wait()
            try:
                return function()
            finally:
                done.set()
                worker.join()

        starts = {
            "fork": by_os_fork,
            "fork in a thread": lambda: in_thread(by_os_fork),
            "fork while a thread updates": lambda: while_a_thread_updates(by_os_fork),
            "multiprocessing": by_multiprocessing,
        }
        status = starts[sys.argv[2]]()
        print("parent", status, alm.ArtifactService.get(root).isUnanalyzedProject())
    """
    assert run_script(root, script, start, other) == "child 0 True\nparent 0 False\n"


@pytest.mark.parametrize(
    "start", ["fork", "fork in a thread, alm imported by a thread of the child", "forkserver"]
)
def test_a_child_that_imports_alm_after_the_fork_opens_a_project(root, start):
    # A file, which the server of "forkserver" imports again in each child, and with it alm.
    script = root.parent / "script.py"
    script.write_text(
        textwrap.dedent(
            """
            import multiprocessing, os, signal, sys, threading

            if __name__ == "__mp_main__":
                import alm

            def open_project():
                # A child that hangs is killed, and its parent sees that.
                signal.alarm(60)
                import alm
                print("child", alm.ArtifactService.get(sys.argv[1]).isUnanalyzedProject())
                sys.stdout.flush()

            def in_thread(function):
                worker = threading.Thread(target=function)
                worker.start()
                worker.join()

            def by_os_fork(child):
                pid = os.fork()
                if pid == 0:
                    child()
                    os._exit(0)
                print("parent", os.waitstatus_to_exitcode(os.waitpid(pid, 0)[1]))

            def by_forkserver():
                process = multiprocessing.get_context("forkserver").Process(target=open_project)
                process.start()
                process.join()
                print("parent", process.exitcode)

            starts = {
                "fork": lambda: by_os_fork(open_project),
                "fork in a thread, alm imported by a thread of the child": lambda: in_thread(
                    lambda: by_os_fork(lambda: in_thread(open_project))
                ),
                "forkserver": by_forkserver,
            }
            if __name__ == "__main__":
                starts[sys.argv[2]]()
            """
        )
    )
    result = python(script, root, start)
    assert (result.returncode, result.stderr, result.stdout) == (0, "", "child True\nparent 0\n")


def test_ctrl_c_cancels_the_update_and_leaves_its_work_pending(root):
    service = ArtifactService.get(root)
    messages = []
    service.on("UserNotificationEvent", lambda message: messages.append(message.Identifier))

    def press(_):
        connection.disconnect()
        os.kill(os.getpid(), signal.SIGINT)

    # A process that a shell starts in the background ignores the signal.
    before = signal.signal(signal.SIGINT, signal.default_int_handler)
    connection = service.on("GenericServiceEvent", press)
    with pytest.raises(KeyboardInterrupt):
        service.updateArtifacts()
    signal.signal(signal.SIGINT, before)

    assert "alm:artifact_service:TraceUpdateCanceled" in messages
    assert service.getNumPendingTransactions() > 0
    service.updateArtifacts()
    assert service.getNumPendingTransactions() == 0


def test_the_log_reaches_the_loggers_that_want_it_and_a_handler_may_call(root, caplog):
    class Caller(logging.Handler):
        def emit(self, record):
            ArtifactService.get(root).updateArtifacts()

    logger, caller = logging.getLogger("alm.ArtifactService"), Caller()
    logger.addHandler(caller)
    with caplog.at_level(logging.DEBUG, logger.name):
        service = ArtifactService.get(root)
    logger.removeHandler(caller)

    # Where no watch can be had, the observer warns that it scans the folders instead.
    observer = set() if can_watch() else {"alm.FileStorageObserver"}
    assert {record.name for record in caplog.records} - observer == {logger.name}
    created = (logger.name, logging.INFO, f"Created artifact service at root {root}")
    assert created in caplog.record_tuples
    assert not service.isUnanalyzedProject()
