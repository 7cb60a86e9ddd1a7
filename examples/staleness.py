#!/usr/bin/python3
"""Records two chained tasks, edits a model, and shows why each of them turns stale.

It works on a temporary copy of the example project. After `scripts/run` has built the package:

    PYTHONPATH=build/release/python /usr/bin/python3 examples/staleness.py
"""

import shutil
import tempfile
from pathlib import Path

import alm

EXAMPLE = Path(__file__).parent / "cruise-control"


def run_task(service, name, source, target):
    """Makes `target` from `source`, and returns the uuid of the evidence of that."""
    builder = alm.internal.EvidenceBuilder(name, target.name)
    builder.InputAddresses = [(source, "")]
    # Before the task runs, so that an edit made meanwhile does not pass as what it read.
    service.saveInputBaseline(builder)

    target.write_text(f"Made from {source.name}\n")

    builder.OutputAddresses = [(target, "")]
    return service.addTaskEvidence(builder)


def report(service, heading, tasks):
    # Staleness is judged by the graph, so the graph must catch up with the disk first.
    service.updateArtifacts()
    print(heading)
    for status in service.updateStaleness(list(tasks)):
        verdict = "stale" if status.Stale else "up to date"
        if status.DirectStale:
            verdict += ", directly: one of its own files has changed"
        elif status.TransitiveStale:
            verdict += ", transitively: a task before it is stale"
        print(f"  {tasks[status.TaskUuid]}: {verdict}")


def main(root):
    model = root / "models/throttle_controller.model"
    code = root / "out/throttle_controller.c"
    binary = root / "out/throttle_controller.o"

    service = alm.ArtifactService.get(root)
    service.updateArtifacts()
    tasks = {
        run_task(service, "generate", model, code): "generate",
        run_task(service, "compile", code, binary): "compile",
    }
    report(service, "After both tasks have run:", tasks)

    model.write_text(model.read_text().replace("PI regulator", "PID regulator"))
    report(service, f"After {model.name} was edited:", tasks)

    alm.host.close_project(root)


if __name__ == "__main__":
    with tempfile.TemporaryDirectory() as folder:
        copy = Path(folder) / EXAMPLE.name
        shutil.copytree(EXAMPLE, copy, ignore=shutil.ignore_patterns(".alm"))
        main(copy)
