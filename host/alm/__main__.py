"""Updates a project, and prints its warnings and its architecture.

The exit status is 0 for a sound project, and 3 when a file is in error, the update reports an
error, such as a reference that several files match, or the architecture has a cycle. A project
that cannot be opened gives 1, as a failure of the program does, and a wrong command line gives 2.
"""

import argparse
import collections
import json
import logging
import shutil
import signal
import sys

import alm
from alm import _events

ERASE_LINE = "\r\x1b[K"
PROJECT_IN_ERROR = 3
# Errors of the project also when they come as warnings.
ERRORS_AS_WARNINGS = {"alm:artifact_service:FileShadowed"}
# A project with these has no tree to print.
ARCHITECTURE_ERRORS = {
    "alm:artifact_service:CyclicArchitecture",
    "alm:artifact_service:CyclicArchitectureNoRoot",
}


def show_progress(fraction, message):
    line = f"{fraction:4.0%} {one_line(message)}"[: shutil.get_terminal_size().columns - 1]
    print(f"{ERASE_LINE}{line}", end="", file=sys.stderr, flush=True)


def clear_progress():
    if sys.stderr.isatty():
        print(ERASE_LINE, end="", file=sys.stderr, flush=True)


def show(kind, text):
    clear_progress()
    print(f"{kind}: {one_line(text)}", file=sys.stderr)


class Messages:
    """Shows the service's messages, and counts the errors among them."""

    def __init__(self):
        self.errors = 0

    def __call__(self, message):
        if message.Type != "status":
            show(message.Type, message.Text)
        self.errors += message.Type == "error" or message.Identifier in ERRORS_AS_WARNINGS


class LoggedWarnings(logging.Handler):
    """Shows what only the log tells, such as a misspelt setting or a file that is passed over."""

    def emit(self, record):
        # A logged error also comes as a message or an exception.
        if record.levelno == logging.WARNING:
            show("warning", record.getMessage())


def one_line(text):
    """The text without line breaks, and without what a terminal would take for a command."""
    return "".join(character if character.isprintable() else " " for character in text)


def update(service):
    """Returns the number of errors that the update reported."""
    messages = Messages()
    service.on("UserNotificationEvent", messages)
    if sys.stderr.isatty():
        _events.Connection(service, show_progress, service._handle.follow_progress)
    try:
        service.updateArtifacts()
    finally:
        clear_progress()
    return messages.errors


def describe(node):
    text = node["Label"]
    if node["Type"] in ("component", "unit"):
        text += f" ({node['Type']})"
    if "AnalysisStatus" in node:
        details = filter(None, [node["AnalysisStatus"].lower(), node.get("ErrorInfo")])
        text += f" [{': '.join(details)}]"
    return one_line(text)


def tree_lines(nodes):
    children = collections.defaultdict(list)
    for node in nodes:
        children[node["Parent"]].append(node)

    # Not recursive, since a project may nest deeper than Python does.
    stack = [(root, "", "") for root in children[None]]
    while stack:
        node, branch, indent = stack.pop()
        yield branch + describe(node)
        for position, child in enumerate(reversed(children[node["_Id"]])):
            branch, below = ("├── ", "│   ") if position else ("└── ", "    ")
            stack.append((child, indent + branch, indent + below))


def main():
    parser = argparse.ArgumentParser(prog="python3 -m alm", description=__doc__)
    parser.add_argument("project", help="the folder that holds alm-project.json")
    project = parser.parse_args().project
    logging.getLogger("alm").addHandler(LoggedWarnings())

    try:
        service = alm.ArtifactService.get(project)
        errors = update(service)
        answer = json.loads(service.serviceCall("transformToTree", "{}"))
    except alm.Error as error:
        if error.identifier in ARCHITECTURE_ERRORS:
            show("error", str(error))
            return PROJECT_IN_ERROR
        return one_line(f"{project}: {error}")
    except KeyboardInterrupt:
        return 128 + signal.SIGINT

    # A reader such as `head` may leave early.
    signal.signal(signal.SIGPIPE, signal.SIG_DFL)
    sys.stdout.reconfigure(errors="replace")
    nodes = json.loads(answer["result"])
    for line in tree_lines(nodes):
        print(line)
    # Also a file that this update did not analyse.
    errors += sum(node.get("AnalysisStatus") == "ERROR" for node in nodes)
    return PROJECT_IN_ERROR if errors else 0


if __name__ == "__main__":
    sys.exit(main())
