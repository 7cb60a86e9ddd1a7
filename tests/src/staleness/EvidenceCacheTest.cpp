/*
 * Checks the shared store of builders, first for its rules of replacement and removal, then under
 * use by four threads. The cache outlives a single test, so each test clears it when it ends.
 */
#include "staleness/EvidenceCache.h"

#include "project/Task.h"

#include <gtest/gtest.h>

#include <thread>

namespace alm::test {

namespace {

using artifactservice::staleness::EvidenceCache;

class Caching : public testing::Test {
protected:
    ~Caching() override { cache->clear(); }

    const std::shared_ptr<EvidenceCache> cache = EvidenceCache::get();
};

TEST_F(Caching, KeepsTheLatestBuilderOfEachTaskUntilItIsPopped) {
    const auto latest = Task{"a"}.builder();
    cache->insert(Task{"a"}.builder());
    cache->insert(latest);
    // The same name under another first key makes a separate entry, so the size is 2 after three
    // inserts.
    cache->insert(std::make_shared<EvidenceBuilder>("test", "a"));
    EXPECT_THROW(cache->insert(nullptr), std::invalid_argument);

    EXPECT_EQ(EvidenceCache::get()->try_get("build", "a"), latest);
    EXPECT_EQ(cache->size(), 2u);
    EXPECT_EQ(cache->try_pop("build", "a"), latest);
    EXPECT_EQ(cache->try_pop("build", "a"), nullptr);
    EXPECT_FALSE(cache->isCached("build", "a"));
    EXPECT_TRUE(cache->isCached("test", "a"));
    cache->clear();
    EXPECT_EQ(cache->size(), 0u);
}

TEST_F(Caching, ThreadsFindTheirOwnBuilders) {
    // A jthread joins when it is destroyed, so the vector waits for all threads before the fixture
    // clears the cache.
    std::vector<std::jthread> threads;
    for (const char* name : {"a", "b", "c", "d"}) {
        threads.emplace_back([this, name] {
            for (int i = 0; i < 200; ++i) {
                const auto builder = Task{name}.builder();
                cache->insert(builder);
                EXPECT_TRUE(cache->isCached("build", name));
                EXPECT_EQ(cache->try_pop("build", name), builder);
            }
        });
    }
}

} // namespace

} // namespace alm::test
