/*
 * Checks the in-memory cache of opaque file records, which are keyed by their exact address: what
 * it keeps, how it answers for absent records, how it orders them and how it behaves under two
 * threads.
 */
#include "opaque/OpaqueFileCache.h"

#include "graph/Graph.h"

#include <gmock/gmock.h>

#include <thread>

namespace alm::test {

namespace {

using artifactservice::opaque::OpaqueFileCache;
using artifactservice::opaque::OpaqueFileContents;
using testing::ElementsAre;

class OpaqueFiles : public testing::Test {
protected:
    // The cache is one instance for the whole process, so records left behind would show up in the
    // next test.
    ~OpaqueFiles() override { cache.clear(); }
    bool insert(const std::u16string& address) { return cache.insert(address, u"", {}, {}, {}); }

    OpaqueFileCache& cache = *OpaqueFileCache::getInstance();
};

TEST_F(OpaqueFiles, TheFirstRecordStaysAndNobodySharesIt) {
    const auto uuid = randomUuid();
    const auto graph = std::make_shared<gdb::Graph>();
    const auto given =
        std::make_shared<OpaqueFileContents>(u"a", u"first", uuid, graph, std::vector{uuid, uuid});

    EXPECT_TRUE(cache.insert(given));
    // Neither the record handed in nor those handed out may be the stored one, so none of these
    // changes may show in what `pop` returns.
    given->setType(u"second");
    EXPECT_FALSE(cache.insert(given));
    cache.get(u"a")->setGraph(nullptr);
    cache.get().at(0)->setAddress(u"b");

    const auto stored = cache.pop(u"a");
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->getAddress(), u"a");
    EXPECT_EQ(stored->getType(), u"first");
    EXPECT_EQ(stored->getUuid(), uuid);
    EXPECT_EQ(stored->getGraph(), graph);
    EXPECT_THAT(stored->getResultSetUuids(), ElementsAre(uuid, uuid));
}

TEST_F(OpaqueFiles, WhatIsAbsentIsAnsweredAndNotThrown) {
    insert(u"a");
    EXPECT_FALSE(cache.insert(OpaqueFileCache::ContentsPtr()));
    // Addresses are compared as they stand, with no folding of case and no resolving of paths.
    EXPECT_FALSE(cache.get(u"A"));
    EXPECT_FALSE(cache.pop(u"./a"));
    EXPECT_EQ(cache.count(), 1);

    EXPECT_TRUE(cache.remove(u"a"));
    EXPECT_FALSE(cache.remove(u"a"));
    EXPECT_EQ(cache.count(), 0);
}

TEST_F(OpaqueFiles, RecordsAreListedByCodeUnit) {
    for (const auto* address : {u"b", u"\uFF21", u"B", u"\U0001F697", u"a", u"", u"ab"})
        insert(address);

    std::vector<std::u16string> addresses;
    for (const auto& record : cache.get())
        addresses.push_back(record->getAddress());
    // U+1F697 is stored as the units D83D DE97, and D83D is below FF21, so it comes first despite
    // its higher code point.
    EXPECT_THAT(addresses, ElementsAre(u"", u"B", u"a", u"ab", u"b", u"\U0001F697", u"\uFF21"));
}

TEST_F(OpaqueFiles, OfRacingThreadsExactlyOneInserts) {
    std::atomic<int> inserted = 0;
    const auto race = [&] {
        for (char16_t address = 1; address <= 500; ++address) {
            // Adds 1 for an insertion and 0 for a refusal: 1000 attempts on 500 addresses must
            // give 500.
            inserted += insert({address});
            EXPECT_TRUE(cache.get({address}));
        }
    };
    std::thread other(race);
    race();
    other.join();

    EXPECT_EQ(inserted, 500);
}

} // namespace

} // namespace alm::test
