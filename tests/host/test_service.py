"""alm.ArtifactService, as a user would use it."""

import copy
import gc
import inspect
import json
import os

import pytest
from conftest import MODEL, NIL, WITHOUT_WATCHES, can_watch

import alm
from alm import ArtifactService, StalenessType, TransactionType
from alm.internal import AddressAndType, EvidenceBuilder, StalenessStatus

DEEP_ADDRESSES = '{"addresses": ' + "[" * 200_000 + "]" * 200_000 + "}"


def test_a_project_is_opened_updated_and_rendered(root):
    service = ArtifactService.get(root)
    assert service is ArtifactService.get(f"{root}/models/..")
    assert service.getGraph() is service.getGraph()
    assert service.isUnanalyzedProject()
    assert service.getNumPendingTransactions(TransactionType.FILE_CHANGE) == 1

    service.updateArtifacts()

    assert service.getNumPendingTransactions() == 0
    assert ArtifactService.getDatabaseLocation(root) == str(root / ".alm/artifacts.vxr")
    answer = service.serviceCall("transformToTree", " {} ")
    assert answer.startswith('{"result":"[{')
    assert json.loads(json.loads(answer)["result"])[0]["Label"] == "Cruise control"


def test_get_reconciles_once_and_only_if_configured(root):
    ArtifactService.setStartupConfig("ReconcileOnInit", "0")
    assert ArtifactService.getStartupConfig("reconcileoninit") == "0"
    service = ArtifactService.get(root)
    assert service.numRecords() == 0

    ArtifactService.setDefaultStartupConfig()
    ArtifactService.get(root)
    assert service.hasRecords()
    service.updateArtifacts()
    ArtifactService.get(root)
    assert service.getNumPendingTransactions() == 0


def test_work_is_recorded_and_run_piece_by_piece(service, root):
    if not can_watch():
        pytest.skip(WITHOUT_WATCHES)
    def analyses():
        return service.getNumPendingTransactions(TransactionType.ANALYSIS)

    model = service.findArtifact(root / MODEL)
    (root / "new.reqs").write_text("{}")
    assert service.pollRecords() == ["new.reqs"]
    new = service.addArtifact(root / "new.reqs")
    assert service.touchArtifactByUuid("{" + model.upper() + "}")
    assert analyses() == 2

    service.updateArtifacts([new, new.replace("-", "")])
    assert analyses() == 1
    service.recordTransaction(TransactionType.ANALYSIS, new)
    service.executeTransaction(TransactionType.ANALYSIS, [model])
    assert analyses() == 1
    with pytest.raises(alm.Error, match="invalid uuid string"):
        service.updateArtifacts([new, new[:-1]])
    service.executeTransaction(TransactionType.ANALYSIS)
    assert analyses() == 0

    assert service.removeArtifact(root / "new.reqs")
    assert service.findArtifact(root / "new.reqs") == NIL
    assert not service.touchArtifact(root / "new.reqs")
    service.forceFullAnalysis()
    assert analyses() == len(service.getGraph().getAllFileArtifacts())
    service.reset()
    assert service.isUnanalyzedProject()
    service.reconcile()
    assert service.findArtifact(root / "new.reqs") != NIL


def test_a_task_turns_stale_by_the_checks_that_are_asked_for(service, root):
    builder = EvidenceBuilder("build", "throttle")
    builder.InputAddresses = [(root / MODEL, "limiter")]
    factory = alm.gdb.QueryConfigurationFactory()
    builder.InputQueries = [factory.createNamedQueryConfiguration("SELECT_AllUnits")]
    builder.OutputUuids = [service.findArtifact(root / "out/throttle_controller.c")]
    service.saveInputBaseline(builder)
    service.saveOutputBaseline(builder)
    assert builder.InputBaselined and builder.OutputBaselined
    task = service.addTaskEvidence(builder)
    [fresh] = service.updateStaleness([task.upper()])
    assert (fresh.TaskUuid, fresh.Stale) == (task, False)

    (root / MODEL).unlink()
    with pytest.raises(alm.Error, match=MODEL) as refusal:
        service.updateStaleness([task])
    assert refusal.value.identifier == "alm:artifact_service:UpdatePending"
    service.updateArtifacts()

    assert service.updateStaleness([task], []) == [fresh]
    [direct] = service.updateStaleness([task], [StalenessType.DIRECT])
    assert (direct.DirectStale, direct.TransitiveStale, direct.QueryStale) == (True, False, False)
    assert service.getStaleness([task]) == [direct] == [copy.copy(direct)] != [fresh]
    assert direct.Stale and not fresh.Stale


@pytest.mark.parametrize(
    "address, reason",
    [
        ("no/such/folder", "The folder does not exist."),
        ("file", "It is no folder."),
        (".", "The folder holds no file 'alm-project.json'."),
    ],
)
def test_a_folder_that_is_no_project_is_named_with_the_reason(tmp_path, address, reason):
    (tmp_path / "file").touch()
    with pytest.raises(alm.Error) as failure:
        ArtifactService.get(tmp_path / address)
    assert failure.value.identifier == "alm:project_except:InvalidServicePlatform"
    folder = os.path.abspath(tmp_path / address)
    assert str(failure.value).startswith(f"There is no project at '{folder}'. {reason}")


def test_a_closed_project_fires_nothing_and_every_method_refuses_it(service, root):
    model = service.findArtifact(MODEL)
    builder = EvidenceBuilder("build", "throttle")
    builder.InputAddresses = [MODEL]
    task = service.addTaskEvidence(builder)
    record = AddressAndType(service.getGraph().getAllFileArtifacts()[0])
    fired = []
    service.on("GenericServiceEvent", lambda event: fired.append(event.Name))
    service.on("UserNotificationEvent", lambda event: fired.append(event.Text))
    service.recordTransaction(TransactionType.ANALYSIS, model)
    alm.host.close_project(root)
    fired.clear()

    every_overload = {
        "addArtifact": [[MODEL]],
        "cleanupVelmaricTestSessionResultFiles": [[]],
        "executeTransaction": [[TransactionType.ANALYSIS], [TransactionType.ANALYSIS, [model]]],
        "findArtifact": [[MODEL]],
        "forceFullAnalysis": [[]],
        "getDirtyArtifacts": [[alm.Graph()]],
        "getGraph": [[]],
        "getIsUpdatingArtifacts": [[]],
        "getNumPendingTransactions": [[], [TransactionType.ANALYSIS]],
        "getStaleness": [[[task]]],
        "hasRecords": [[]],
        "isUnanalyzedProject": [[]],
        "notifyUser": [["error", "alm:artifact_service:ProjectClosed"]],
        "numRecords": [[]],
        "openArtifact": [[model]],
        "pollRecords": [[]],
        "reconcile": [[]],
        "recordTransaction": [[TransactionType.ANALYSIS], [TransactionType.ANALYSIS, model]],
        "removeArtifact": [[MODEL]],
        "reset": [[]],
        "resolveStorageHandler": [[MODEL]],
        "saveArtifacts": [[alm.Graph(), [record]]],
        "serviceCall": [["numPendingTransactions", "{}"], ["getInstalledArtifactTypes", "{}"]],
        "touchArtifact": [[MODEL]],
        "touchArtifactByUuid": [[model]],
        "updateArtifacts": [[], [[model]], [[]]],
        "updateStaleness": [[[task]], [[task], [StalenessType.ALL]]],
        **dict.fromkeys(["addTaskEvidence", "saveInputBaseline", "saveOutputBaseline"], [[builder]]),
    }
    methods = {name for name, member in vars(ArtifactService).items() if inspect.isfunction(member)}
    assert set(every_overload) == methods - {"__new__", "on"}
    for name, overloads in every_overload.items():
        for arguments in overloads:
            with pytest.raises(alm.Error) as refusal:
                getattr(service, name)(*arguments)
            assert refusal.value.identifier == "alm:artifact_service:ProjectClosed", name
    assert fired == []


def test_a_new_status_is_zero_and_read_only():
    status = StalenessStatus()
    assert (status.TaskUuid, status.Stale) == (NIL, False)
    assert status.isequal(StalenessStatus()) and not status.isequaln(None)
    with pytest.raises(AttributeError):
        status.Stale = True


def test_artifacts_outlive_the_scratch_graph_that_holds_them(service):
    graph = service.getGraph()
    [model] = [file for file in graph.getAllFileArtifacts() if file.Address == MODEL]
    assert model in graph.getAllFileArtifacts()
    record = AddressAndType(model.getElements()[0])
    assert (record.ParentUuid, record.ParentAddress) == (model.Uuid, MODEL)
    assert service.getDirtyArtifacts(alm.Graph()) == []

    scratch = alm.Graph()
    service.saveArtifacts(scratch, [AddressAndType(model)])
    [saved] = scratch.getAllFileArtifacts()
    del scratch
    gc.collect()
    assert saved.Address == MODEL

    service.removeArtifact(MODEL)
    with pytest.raises(alm.Error):
        model.Label


def test_a_storage_handler_is_found_by_path(service, root):
    assert service.resolveStorageHandler(root / MODEL).toRelativeAddress(root / MODEL) == MODEL
    assert service.resolveStorageHandler("/elsewhere") is None


def test_an_artifact_is_opened_through_the_opener(service, root):
    model = service.findArtifact(MODEL)
    with pytest.raises(alm.Error):
        service.openArtifact(model)

    opened = []
    alm.host.set_opener(lambda *place: opened.append(place))
    service.openArtifact(model)
    assert opened == [(str(root / MODEL), "")]

    alm.host.set_opener(lambda *_: 1 / 0)
    with pytest.raises(ZeroDivisionError):
        service.openArtifact(model)


def test_a_feature_is_switched_by_name(service):
    alm.host.set_feature("ALMTransformToTree2", False)
    answer = service.serviceCall("transformToTree", "{}")
    alm.host.set_feature("ALMTransformToTree2", True)

    assert json.loads(json.loads(answer)["result"])[0]["_Id"] == 1
    with pytest.raises(ValueError):
        alm.host.set_feature("ALMNothing", True)


@pytest.mark.parametrize(
    "name, arguments, identifier, text",
    [
        ("nothing", "{}", "alm:project_except:InvalidServiceCall", "no call named 'nothing'"),
        ("no\0thing", "{}", "alm:project_except:InvalidServiceCall", "named 'no\0thing'\\.$"),
        ("getArtifactByUuid", "{}", "alm:project_except:InvalidServiceArgument", "argument"),
        ("isUpdatingArtifacts", "", None, "parse error"),
        ("isUpdatingArtifacts", "{} {}", None, "parse error"),
        ("isUpdatingArtifacts", "{}\0 anything", None, "parse error"),
        ("getTransactions", '{"type": [1]}', "alm:project_except:InvalidServiceArgument", "type"),
        pytest.param(
            "saveArtifacts",
            DEEP_ADDRESSES,
            "alm:project_except:ServiceArgumentsTooDeep",
            "nest more than 256 levels deep, at line 1, column 270\\. ",
            id="deep",
        ),
        pytest.param(
            "isUpdatingArtifacts",
            '{"a": [1,\n' + "[" * 256,
            "alm:project_except:ServiceArgumentsTooDeep",
            "at line 2, column 255\\. ",
            id="deep and cut short",
        ),
    ],
)
def test_a_failure_is_an_error_with_its_message_id(service, name, arguments, identifier, text):
    with pytest.raises(alm.Error, match=text) as failure:
        service.serviceCall(name, arguments)
    assert failure.value.identifier == identifier


def test_the_arguments_of_a_call_nest_as_deep_as_a_document(service):
    deepest = "[" * 256 + '"]]"' + "]" * 256
    assert service.serviceCall("isUpdatingArtifacts", deepest) == '{"result":false}'
