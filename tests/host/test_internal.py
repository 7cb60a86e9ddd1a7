"""The builder, the two caches and the contents of opaque files."""

import copy

import pytest
from conftest import MODEL, NIL

import alm
from alm.internal import EvidenceBuilder, EvidenceCache, OpaqueFileCache, OpaqueFileContents

UUID = "0123abcd-0123-4123-8123-0123456789ab"

pytestmark = pytest.mark.usefixtures("root")


def test_a_builder_reads_back_what_it_was_given():
    builder = EvidenceBuilder("build", "bräke")
    assert (builder.AutoAnalyze, builder.UniquenessPolicy) == (True, "error")
    assert builder.InputAddresses == builder.OutputUuids == builder.InputQueries == []

    builder.AutoAnalyze = False
    builder.UniquenessPolicy = "Increment"
    builder.InputAddresses = [("a", "x"), ("b", "y"), ("c", "")]
    builder.OutputAddresses = ["d", "\U0001F697"]
    builder.InputUuids = ["{" + UUID.upper() + "}"]
    query = alm.gdb.QueryConfigurationFactory().createNamedQueryConfiguration("TRAVERSE_UnitDesign")
    builder.InputQueries = [query]

    assert (builder.AutoAnalyze, builder.UniquenessPolicy) == (False, "increment")
    assert builder.InputAddresses == [("a", "x"), ("b", "y"), ("c", "")]
    assert builder.OutputAddresses == [("d", ""), ("\U0001F697", "")]
    assert (builder.InputUuids, builder.OutputUuids) == ([UUID], [])
    assert builder.InputQueries == [query]
    query.setParameter("StartPointUuid", UUID)
    assert builder.InputQueries != [query]

    template = builder.TemplateTask
    assert template is builder.TemplateTask
    template.setCustomData("tool", "cc")
    del builder
    assert (template.CustomId, template.getCustomData("tool")) == ("bräke", "cc")


def test_a_builder_gives_the_same_copies_of_its_queries_and_keeps_them_as_they_were_given():
    factory = alm.gdb.QueryConfigurationFactory()
    names = ["SELECT_AllUnits", "TRAVERSE_UnitDesign"]
    queries = [factory.createNamedQueryConfiguration(name) for name in names]
    builder = EvidenceBuilder("build", "brake")
    builder.InputQueries = queries

    copies = builder.InputQueries
    assert copies == queries
    assert all(copy is again for copy, again in zip(copies, builder.InputQueries))
    assert not any(copy is query for copy, query in zip(copies, queries))
    with pytest.raises(alm.Error, match="cannot be changed"):
        copies[1].setParameter("StartPointUuid", UUID)
    assert builder.InputQueries == queries

    changed = copy.copy(copies[1])
    changed.setParameter("StartPointUuid", UUID)
    other = EvidenceBuilder("build", "other")
    other.InputQueries = copies
    builder.InputQueries = [changed]
    assert builder.InputQueries == [changed] and builder.InputQueries[0] is not changed
    assert copies == other.InputQueries == queries


@pytest.mark.parametrize(
    "name, value, identifier",
    [
        ("OutputAddresses", "a", "alm:artifact_service:InvalidAddressFormat"),
        ("OutputAddresses", ("a", "x"), "alm:artifact_service:InvalidAddressFormat"),
        ("OutputAddresses", [("a", "x", "y")], "alm:artifact_service:InvalidAddressFormat"),
        ("OutputAddresses", ["a", ("b", "x")], "alm:artifact_service:InvalidAddressFormat"),
        ("OutputAddresses", [("a", None)], "ZORBIN:string:MissingNotSupported"),
        ("InputAddresses", [], "alm:artifact_service:InputBaselined"),
        ("InputUuids", [UUID], "alm:artifact_service:InputBaselined"),
        ("InputUuids", [UUID, "no uuid"], None),
    ],
)
def test_a_refused_value_leaves_the_builder_as_it_was(service, name, value, identifier):
    builder = EvidenceBuilder("build", "throttle")
    builder.InputAddresses = [MODEL]
    builder.OutputAddresses = ["out/throttle_controller.c"]
    service.saveInputBaseline(builder)
    before = getattr(builder, name)

    with pytest.raises(alm.Error) as failure:
        setattr(builder, name, value)

    assert failure.value.identifier == identifier
    assert getattr(builder, name) == before


def test_a_builder_waits_in_the_evidence_cache():
    cache = EvidenceCache.get()
    assert cache is EvidenceCache()
    cache.insert(EvidenceBuilder("build", "brake"))
    later = EvidenceBuilder("build", "brake")
    cache.insert(later)

    assert cache.size() == 1 and cache.isCached("build", "brake")
    assert cache.try_get("build", "brake") is later
    assert cache.try_pop("build", "brake") is later
    assert cache.try_pop("build", "brake") is None


def fields(record):
    return record.Address, record.Type, record.Uuid, record.Graph, record.ResultSetUuids


@pytest.mark.parametrize("count", range(1, 6))
def test_values_that_are_left_out_take_their_defaults(count):
    values = ("a", "", UUID, alm.Graph(), [UUID, NIL, UUID])
    expected = values[:count] + ("a", "unknown", NIL, None, [])[count:]
    cache = OpaqueFileCache.getInstance()

    assert fields(OpaqueFileContents(*values[:count])) == expected
    assert cache.insert(*values[:count])
    assert fields(cache.get("a")) == expected


def test_a_text_that_is_no_uuid_changes_nothing():
    cache = OpaqueFileCache()
    assert not cache.insert("a", "type", UUID + " ")
    assert not cache.insert("a", "type", UUID, None, [UUID, ""])
    assert not cache.insert(None)
    assert cache.count() == 0
    with pytest.raises(alm.Error, match="invalid uuid string"):
        OpaqueFileContents("a", "type", "")

    record = OpaqueFileContents()
    assert fields(record) == ("", "", NIL, None, [])
    record.Uuid = UUID.upper()
    record.Uuid = "no uuid"
    record.ResultSetUuids = [UUID]
    with pytest.raises(alm.Error, match="invalid uuid string"):
        record.ResultSetUuids = [NIL, "no uuid"]
    assert (record.Uuid, record.ResultSetUuids) == (UUID, [UUID])


def test_the_opaque_cache_takes_and_gives_copies():
    cache = OpaqueFileCache.getInstance()
    record = OpaqueFileContents("b", "first", UUID, alm.Graph())
    assert cache.insert(record) and not cache.insert("b")
    record.Address, record.Type, record.Graph = "a", "second", None
    assert cache.insert(record)

    assert cache.get("a") is not cache.get("a")
    assert [(each.Type, each.Graph is None) for each in cache.get()] == [
        ("second", True),
        ("first", False),
    ]
    assert cache.pop("a").Type == "second" and cache.get("a") is None
    assert cache.remove("b") and cache.get() == []
