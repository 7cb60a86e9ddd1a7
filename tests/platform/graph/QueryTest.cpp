/*
 * Runs graph queries on small hand-built graphs and compares the items found, and their order,
 * with short texts of addresses. The first fixture builds queries step by step and executes them
 * directly from a start, while the second asks the graph for named queries through `liveQuery`,
 * where results may come from a cache. Both create their shared artifacts while their members are
 * initialised and link them in the constructor body. Results follow the order of creation in many
 * places, so moving a member or a link can change an expected text.
 */
#include "graph/Query.h"

#include "common/ThrowsId.h"
#include "foundation/Messages.h"
#include "platform/graph/GraphFixture.h"

#include <thread>

namespace alm::test {

namespace {

using namespace gdb;
using enum RelationshipType;

// Joins the addresses with single spaces, and gives an empty text for an empty list. Each item is
// read as an artifact, so this suits only results without tasks.
std::string addresses(const std::vector<Item>& items) {
    std::string text;
    for (const auto& item : items)
        text += (text.empty() ? "" : " ") + fl::i18n::to_string(item.as<Artifact>().getAddress());
    return text;
}

// Gives one address per connection, so an artifact reached over two relationships appears twice,
// whereas `getItems()` lists it once.
std::string reached(const QueryResult& result) {
    std::vector<Item> items;
    for (const auto& connection : result.getConnections())
        items.push_back(connection.getRightItem());
    return addresses(items);
}

/// a requires b and c, both of which require d; b also requires e, which requires a again.
class Traversing : public GraphFixture {
protected:
    Traversing() {
        for (const auto& [source, target] :
             {std::pair(a, b), {a, c}, {b, d}, {c, d}, {b, e}, {e, a}})
            refer(source, Requires, target);
        // Has another type than the steps of `requiring()`, so d must remain a leaf there although
        // a relationship leads out of it.
        refer(d, Traces, a);
        // A reference without a destination: it must neither add a connection nor stop d from
        // being a leaf.
        graph->addReference(d, Requires, {ResolutionType::Address, u"unconnected"});
    }

    static Query requiring(Expression left = exprAny(), Expression right = exprAny()) {
        return Query(exprAny()).addOutgoingExpression(left, Requires, right);
    }

    // These are initialised before the constructor body runs, which is why it can link them. Only
    // c gets "special", so that expressions can tell it from the others.
    const Artifact a = file("a"), b = file("b"), c = file("c", "special"), d = file("d"),
                   e = file("e");
};

TEST_F(Traversing, GoesBreadthFirstAndEndsOnACycle) {
    const auto result = requiring().execute(a);

    EXPECT_EQ(addresses(result.getItems()), "a b c d e");
    // Level by level: a gives b and c, b gives d and e, c gives d again, and e gives a. The last
    // two connections are reported although their targets are already known, but those are not
    // expanded again.
    EXPECT_EQ(reached(result), "b c d e d a");
    EXPECT_EQ(addresses(result.getLeafItems()), "d");
}

TEST_F(Traversing, StopsAtTheMaximumDepth) {
    // With depth 0 no step is taken, so the start itself is the leaf. With depth 1 b and c become
    // leaves, although relationships lead on from them.
    EXPECT_EQ(addresses(requiring().setMaximumTraverseDepth(0).execute(a).getLeafItems()), "a");
    EXPECT_EQ(addresses(requiring().setMaximumTraverseDepth(1).execute(a).getLeafItems()), "b c");
}

TEST_F(Traversing, AStepNeedsBothOfItsConditions) {
    const auto onlyB = std::make_shared<std::unordered_set<Uuid>>(std::unordered_set{b.getUuid()});
    const auto notFromB = requiring(exprAnd(exprArtifact(), exprNot(exprItem(onlyB))));
    // b is still reached from a, because the left condition applies to the item a step leaves
    // from. It only stops b from being expanded, so b becomes a leaf and e is not found.
    EXPECT_EQ(addresses(notFromB.execute(a).getLeafItems()), "b d");

    const auto toCOrD = exprOr(exprArtifact("special"), exprArtifact(d.getUuid()));
    // Here the right condition rejects b as a target, which leaves the single path from a over c
    // to d.
    EXPECT_EQ(reached(requiring(exprAny(), toCOrD).execute(a)), "c d");
}

TEST_F(Traversing, GoesAgainstRelationshipsFromSeveralStarts) {
    // The expression given to the constructor filters the starts only: c is dropped as a start,
    // yet it is still found as a source of d. The empty item is skipped and the second d adds
    // nothing.
    const auto result = Query(exprNot(exprArtifact("special")))
                            .addIncomingExpression(exprAny(), Requires, exprAny())
                            .setMaximumTraverseDepth(1)
                            .execute(std::vector<Item>{d, Item(), c, b, d});

    EXPECT_EQ(reached(result), "b c a");
    // The accepted starts come first, in the order given, then what was reached from them.
    EXPECT_EQ(addresses(result.getItems()), "d b c a");
}

TEST_F(Traversing, GoesAgainstTheTypesOfItsStepsInTheOrderOfCreation) {
    // Created last, so that the two Requires relationships into a lie on both sides of the Traces
    // one from d. Grouping the results by type would give "e b d" instead of "e d b".
    refer(b, Requires, a);
    const auto against = [&](std::vector<RelationshipType> types) {
        Query query(exprAny());
        for (const auto type : types)
            query.addIncomingExpression(exprAny(), type, exprAny());
        return reached(query.setMaximumTraverseDepth(1).execute(a));
    };

    EXPECT_EQ(against({Traces}), "d");
    EXPECT_EQ(against({Requires}), "e b");
    EXPECT_EQ(against({Requires, Traces}), "e d b");
    EXPECT_EQ(against({Contains}), "");
}

TEST_F(Traversing, FollowsALongChainOnce) {
    auto last = d;
    for (int count = 0; count < 20'000; ++count) {
        const auto next = file(std::to_string(count));
        graph->addRelationship(last, Requires, next);
        // Each new link leads back to d, so a traversal that expanded known items again would not
        // end. The length of the chain also rules out one nested call per level on an ordinary
        // stack.
        graph->addRelationship(next, Requires, d);
        last = next;
    }
    // The 20,000 new files and d itself.
    EXPECT_EQ(requiring().execute(d).getArtifacts().size(), 20'001u);
}

/// A unit that uses a library block and another unit, each with a requirement.
class NamedQueries : public GraphFixture {
protected:
    NamedQueries() {
        const auto requirements = file("reqs");
        const auto tests = file("tests");
        const auto results = file("results");
        const auto shared = child(file("library"), "shared");
        refer(block, Requires, shared);
        // The path from the unit to `other` runs through this child. It is cut there only because
        // `other` carries a mark of its own.
        refer(child(unit, "call"), Requires, other);

        refer(unit, Traces, requirement);
        refer(block, Traces, requirement);
        // Traces to a whole file, which does not count as a requirement in the expected results.
        refer(block, Traces, requirements);
        refer(shared, Traces, child(requirements, "R2", "vq_req"));
        refer(other, Traces, child(requirements, "R3", "vq_req"));

        const auto own = child(tests, "own", "vq_test_case");
        const auto subset = child(tests, "subset", "vq_test_case");
        refer(own, Traces, unit);
        refer(own, Traces, block);
        // Traces only the block and not the unit, so `unitTestCases` leaves it out while
        // `unitAssociations` includes it.
        refer(subset, Traces, block);
        refer(child(tests, "ofRequirement", "vq_test_case"), Traces, requirement);
        refer(child(results, "result", "vq_test_case_result"), Traces, own);
        refer(child(results, "report", "vq_test_report_result"), Traces, subset);
        // A result that traces a block directly rather than a test case; no expected text contains
        // it.
        refer(child(results, "stray", "vq_test_case_result"), Traces, block);
    }

    static QueryConfiguration configure(const char16_t* name, const std::u16string& start) {
        auto configuration = QueryConfigurationFactory().createNamedQueryConfiguration(name);
        configuration.setParameter(queries::startPointUuid, start);
        return configuration;
    }

    QueryResult run(const char16_t* name) const {
        return graph->liveQuery(configure(name, uuidToUString(unit.getUuid())));
    }

    // Puts each sequence in brackets, so that "[R1][R2]" (two sequences) differs from "[R1 R2]"
    // (one).
    std::string sequences(const char16_t* name) const {
        const auto result = run(name);
        std::string text;
        for (const auto& sequence : result.getSequences())
            text += '[' + addresses(sequence) + ']';
        return text;
    }

    const Artifact unit = child(file("a.model"), "unit");
    const Artifact block = child(unit, "block");
    const Artifact other = child(file("b.model"), "other");
    const Artifact requirement = child(file("first.reqs"), "R1", "vq_req");
    const SharedProperty unitMark = mark(unit, "unit");
    const SharedProperty otherMark = mark(other, "component");
};

TEST_F(NamedQueries, FindWhatBelongsToAUnitShortOfAnother) {
    EXPECT_EQ(sequences(queries::allUnits), "[unit]");
    EXPECT_EQ(sequences(queries::allComponents), "[other]");
    EXPECT_EQ(addresses(run(queries::unitDesign).getItems()), "unit block call shared");
    EXPECT_EQ(reached(run(queries::unitDesign)), "block call shared");
    // R1 is traced by both unit and block but listed once. R3 is absent because it hangs on
    // `other`.
    EXPECT_EQ(sequences(queries::unitRequirements), "[R1][R2]");
    EXPECT_EQ(sequences(queries::unitTestCases), "[own]");
    EXPECT_EQ(sequences(queries::unitAssociations),
              "[unit block call shared R1 R2 own result subset report]");
}

TEST_F(NamedQueries, ABadStartPointGivesAnEmptyResultWithAnError) {
    // The identifier is turned into text while `other` still exists, and the query succeeds once,
    // so a kept answer must not hide the later removal.
    const auto vanished = configure(queries::unitAssociations, uuidToUString(other.getUuid()));
    EXPECT_FALSE(graph->liveQuery(vanished).hasError());
    graph->removeArtifact(other);

    // The start is, in turn, a removed artifact, not set, not a UUID, and the UUID of a task
    // instead of an artifact.
    for (const auto& configuration :
         {vanished, QueryConfiguration(queries::unitDesign),
          configure(queries::unitTestCases, u"?"),
          configure(queries::unitRequirements, uuidToUString(task("build").getUuid()))}) {
        const auto result = graph->liveQuery(configuration);
        EXPECT_TRUE(result.hasError());
        EXPECT_TRUE(result.getItems().empty() && result.getSequences().empty());
    }
}

TEST_F(NamedQueries, AnUnknownNameIsRefused) {
    const auto isRefused = ThrowsId<database::UnknownQuery>(u"SELECT_All");
    EXPECT_THAT([&] { configure(u"SELECT_All", u""); }, isRefused);
    // A configuration made without the factory skips its check of the name, so the query has to
    // refuse it as well.
    EXPECT_THAT([&] { graph->liveQuery(QueryConfiguration(u"SELECT_All")); }, isRefused);
}

TEST_F(NamedQueries, TheChecksumDependsOnlyOnWhichArtifactsAreFound) {
    const auto checksum = [&] { return run(queries::unitRequirements).getChecksum(); };
    const auto before = checksum();

    requirement.setLabel(u"Reworded");
    graph->moveArtifact(requirement.getFile(), storage, u"moved.reqs");
    // Without its traces R1 is no longer found, which leaves only R2 and hence another checksum.
    for (const auto& trace : requirement.getIncomingRelationships()) {
        if (trace.getType() == Traces)
            graph->removeRelationship(trace);
    }
    EXPECT_NE(checksum(), before);

    const auto deep = child(child(block, "inner"), "deep");
    refer(deep, Traces, requirement);
    // `deep` lies further from the unit than `shared`, so R2 now comes first. The checksum still
    // returns to its old value, despite the new order, label and file address.
    EXPECT_EQ(sequences(queries::unitRequirements), "[R2][R1]");
    EXPECT_EQ(checksum(), before);

    const auto requirements = requirement.getFile();
    graph->removeArtifact(requirement);
    // Same address and type as before, but another artifact, so the checksum must differ.
    refer(deep, Traces, child(requirements, "R1", "vq_req"));
    EXPECT_NE(checksum(), before);
}

TEST_F(NamedQueries, ACachedResultIsNotServedAfterAChangeOrItsRollback) {
    EXPECT_EQ(sequences(queries::unitRequirements), "[R1][R2]");
    {
        // Nothing commits this transaction, so leaving the braces rolls it back. The answer with
        // R3, obtained inside, must not outlive it.
        const auto transaction = graph->getModel().beginTransaction();
        graph->removeSharedProperty(otherMark);
        EXPECT_EQ(sequences(queries::unitRequirements), "[R1][R2][R3]");
    }
    EXPECT_EQ(sequences(queries::unitRequirements), "[R1][R2]");
}

TEST_F(NamedQueries, ManyThreadsMayQueryAtOnce) {
    // The threads capture locals and the fixture by reference. That works because each `jthread`
    // joins when the vector is destroyed, before the test body ends.
    std::vector<std::jthread> threads;
    for (int count = 0; count < 4; ++count) {
        threads.emplace_back([&] {
            for (int round = 0; round < 50; ++round) {
                EXPECT_EQ(sequences(queries::unitRequirements), "[R1][R2]");
                // Clearing in each round makes the threads compute, store and drop results at the
                // same time, instead of reading one kept answer.
                graph->clearLiveQueryResultCache();
            }
        });
    }
}

} // namespace

} // namespace alm::test
