"""What the classes show of themselves, and what happens to those who do not look."""

import itertools
import os
import pydoc
import sys
from pathlib import Path

import pytest
from conftest import MODEL, NIL, run_script

import alm
from alm import ArtifactService, StalenessType, TransactionType, _bridge, internal


def test_help_and_dir_show_signatures_but_no_hidden_members(service):
    text = pydoc.render_doc(ArtifactService, renderer=pydoc.plaintext)
    assert "updateStaleness(list[str], list[alm.StalenessType]) -> list[alm.internal." in text
    assert "GenericServiceEvent: Event gets triggered" in text
    assert "pollRecords" not in text and "ArtifactService() ->" not in text
    assert "reconcile" in dir(service) and "numRecords" not in dir(service)
    assert "selfCopyingProperty" not in dir(internal.StalenessStatus)
    assert "EvidenceBuilder(str, str)" in internal.EvidenceBuilder.__doc__


def test_the_help_of_every_member_says_what_it_does():
    for info in _bridge.classes():
        cls = getattr(sys.modules[info.package], info.name)
        for member in info.methods + info.properties:
            assert member.description, f"{info.package}.{info.name}.{member.name}"
            if member.name != info.name:
                assert member.description in getattr(cls, member.name).__doc__
            elif not member.attributes & _bridge.UNLISTED:
                assert member.description in cls.__doc__

    text = pydoc.render_doc(internal.EvidenceBuilder, renderer=pydoc.plaintext)
    assert "UniquenessPolicy\n |      str: What a write does beside evidence of the same" in text
    assert '"replace", "increment", "error" (at first) or "ignore"' in text


@pytest.mark.parametrize(
    "name, arguments",
    [
        ("updateArtifacts", [NIL]),
        ("updateArtifacts", [[NIL], [NIL]]),
        ("findArtifact", [None]),
        ("findArtifact", [b"bytes"]),
        ("recordTransaction", [2]),
        ("recordTransaction", [StalenessType.DIRECT]),
        ("updateStaleness", [[], [StalenessType.DIRECT, TransactionType.ANALYSIS]]),
        ("addTaskEvidence", [alm.Graph()]),
        ("getDirtyArtifacts", [[alm.Graph()]]),
        ("updateStaleness", {"tasks": [], "types": []}),
    ],
)
def test_a_wrong_count_or_kind_is_refused_with_the_signatures(service, name, arguments):
    with pytest.raises(TypeError, match=rf"\n    {name}\(.*\) -> "):
        if isinstance(arguments, dict):
            getattr(service, name)(**arguments)
        else:
            getattr(service, name)(*arguments)


@pytest.mark.parametrize(
    "make, given",
    [
        (lambda root: ArtifactService(root), "str"),
        (lambda root: ArtifactService(root=root), "root=str"),
    ],
)
def test_a_service_made_without_get_points_to_get(root, make, given):
    advice = r"ArtifactService\.get\(root\)"
    with pytest.raises(TypeError, match=rf"^ArtifactService\({given}\) .* {advice}"):
        make(str(root))


def test_a_service_that_is_bound_to_none_says_where_to_get_one():
    help_text = pydoc.render_doc(ArtifactService, renderer=pydoc.plaintext)
    assert "\n |  The service of one project: it keeps a graph of the project's files" in help_text
    for call in [ArtifactService().updateArtifacts, lambda: ArtifactService.reset(None)]:
        with pytest.raises(alm.Error, match=r"^Invalid object: .* Use ArtifactService\.get\(root\) "):
            call()


def test_a_path_with_a_nul_is_refused_as_os_refuses_it(service, root):
    builder = internal.EvidenceBuilder("build", "brake")
    cache = internal.OpaqueFileCache.getInstance()
    storage = service.resolveStorageHandler(MODEL)
    cut = f"{root}\0/../{MODEL}"
    calls = [
        *(lambda method=method: method(cut) for method in [ArtifactService.get, alm.host.close_project]),
        lambda: ArtifactService.getDatabaseLocation(cut),
        *(lambda name=name: getattr(service, name)(cut) for name in ["addArtifact", "findArtifact"]),
        *(lambda name=name: getattr(service, name)(cut) for name in ["touchArtifact", "removeArtifact"]),
        lambda: service.resolveStorageHandler(cut),
        lambda: setattr(builder, "InputAddresses", [(cut, "")]),
        lambda: setattr(builder, "OutputAddresses", [cut]),
        *(lambda arguments=arguments: cache.insert(cut, *arguments) for arguments in [(), ("t",)]),
        *(lambda name=name: getattr(cache, name)(cut) for name in ["get", "pop", "remove"]),
        lambda: internal.OpaqueFileContents(cut, "t"),
        lambda: setattr(internal.OpaqueFileContents(), "Address", cut),
        *(lambda name=name: getattr(storage, name)(cut) for name in ["exists", "toAbsoluteAddress"]),
        lambda: storage.toRelativeAddress(Path(cut)),
    ]
    with pytest.raises(ValueError) as refused_by_os:
        os.stat(cut)
    for call in calls:
        with pytest.raises(ValueError, match=f"^{refused_by_os.value}$"):
            call()

    # Nothing happened: the project that the text before the NUL names is still open.
    assert service.getNumPendingTransactions() == 0 and cache.count() == 0
    assert service.findArtifact(MODEL) != NIL


def test_an_error_without_a_message_id_shows_the_whole_text_that_it_quotes(service):
    for call, text in [
        (
            lambda: service.notifyUser("bo\0gus", "alm:artifact_service:ProjectClosed"),
            "'bo\0gus' is no message type. Use 'error', 'warning' or 'status'.",
        ),
        (lambda: service.on("No\0Such", print), "alm.ArtifactService has no event 'No\0Such'."),
    ]:
        with pytest.raises(alm.Error) as failure:
            call()
        assert (str(failure.value), failure.value.identifier) == (text, None)


def test_none_is_refused_where_an_object_is_needed(service):
    for call in [
        service.addTaskEvidence,
        service.saveInputBaseline,
        service.saveOutputBaseline,
        service.getDirtyArtifacts,
        lambda graph: service.saveArtifacts(graph, []),
        internal.EvidenceCache.get().insert,
        internal.AddressAndType,
        ArtifactService.reset,
    ]:
        with pytest.raises(alm.Error, match="builder|graph|Invalid object"):
            call(None)


def objects_of(service):
    """An object of every host class."""
    builder = internal.EvidenceBuilder("build", "brake")
    builder.InputAddresses = [MODEL]
    factory = alm.gdb.QueryConfigurationFactory()
    artifact = service.getGraph().getAllFileArtifacts()[0]
    return [
        *(builder, builder.TemplateTask, internal.EvidenceCache(), internal.StalenessStatus()),
        *(internal.OpaqueFileCache(), internal.OpaqueFileContents()),
        *(factory, factory.createNamedQueryConfiguration("SELECT_AllUnits")),
        *(artifact, internal.AddressAndType(artifact), service.resolveStorageHandler(MODEL)),
        *(alm.Graph(), service.getGraph(), ArtifactService(), service),
    ]


def members_of(target):
    """Each constructor, method and accessor as a function, hidden ones included."""
    yield type(target)
    for name, member in vars(type(target)).items():
        if isinstance(member, property):
            yield lambda name=name: getattr(target, name)
            yield lambda value, name=name: setattr(target, name, value)
        elif not name.startswith("_") and name != "on":
            yield getattr(target, name)


@pytest.mark.parametrize("closed", [False, True])
def test_every_member_raises_or_answers_whatever_it_is_given(service, root, closed):
    objects = objects_of(service)
    if closed:
        alm.host.close_project(root)

    endless = []
    endless.append(endless)
    uuid = objects[8].Uuid
    values = [None, True, -1, 2**70, 7, "", "{}", "\ud800\0", uuid, Path(MODEL), object(), endless]
    values += [[], [None], [uuid], [()], [objects[9]], [StalenessType.ALL], *TransactionType]
    values += objects
    lists = [(), *itertools.product(values), *itertools.product(values, repeat=2)]
    lists += [("a", "b", NIL, value, value, value)[:n] for value in values for n in range(3, 7)]

    for target in objects:
        for member, arguments in itertools.product(members_of(target), lists):
            try:
                member(*arguments)
            except (alm.Error, TypeError, AttributeError, ValueError):
                pass


def test_the_interpreter_exits_cleanly_with_everything_in_use(root):
    script = """
        import logging, threading
        logging.basicConfig(level=logging.DEBUG, stream=sys.stdout)
        service = alm.ArtifactService.get(root)
        service.on("GenericServiceEvent", lambda event: service)
        service.on("UserNotificationEvent", lambda event: service)
        alm.host.set_opener(print)

        builder = alm.internal.EvidenceBuilder("build", "brake")
        builder.InputAddresses = ["models/mode_logic.model"]
        service.saveInputBaseline(builder)
        alm.internal.EvidenceCache.get().insert(builder)
        alm.internal.OpaqueFileCache().insert("a", "b", "0" * 32, service.getGraph())
        artifacts = service.getGraph().getAllFileArtifacts()

        busy = threading.Event()
        def work():
            while True:
                service.forceFullAnalysis()
                busy.set()
                service.updateArtifacts()
        threading.Thread(target=work, daemon=True).start()
        busy.wait()
    """
    assert "Created artifact service" in run_script(root, script)
