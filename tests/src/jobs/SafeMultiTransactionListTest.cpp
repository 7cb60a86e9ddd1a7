/*
 * Tests the per-type sets of pending UUIDs and the signals sent when a type, or the whole list,
 * turns empty or non-empty. The fixture's two subscribers write each signal as a short string into
 * one shared record, which the tests compare in order. A last test runs without the fixture and
 * has four threads add and take at once.
 */
#include "jobs/SafeMultiTransactionList.h"

#include <gmock/gmock.h>

#include <atomic>
#include <thread>

namespace alm::test {

namespace {

using artifactservice::SafeMultiTransactionList;
using testing::ElementsAre;
using testing::IsEmpty;
using testing::UnorderedElementsAre;
using enum TransactionType;

class PendingList : public testing::Test {
protected:
    PendingList() {
        list.connectTypeChanged([this](bool nonEmpty, TransactionType type) {
            heard_.push_back((nonEmpty ? "+" : "-") + std::to_string(static_cast<int>(type)));
        });
        list.connectEmptyChanged([this](bool nonEmpty) {
            // Would deadlock if the signal fired under the lock.
            EXPECT_EQ(list.pendingCount() != 0, nonEmpty);
            heard_.push_back(nonEmpty ? "+all" : "-all");
        });
    }

    // Empties the record as it returns it, so each check sees just the signals since the previous
    // call.
    std::vector<std::string> signals() { return std::exchange(heard_, {}); }

    SafeMultiTransactionList list;
    const Uuid a = randomUuid();
    const Uuid b = randomUuid();

private:
    std::vector<std::string> heard_;
};

TEST_F(PendingList, SignalsOnlyWhenATypeOrTheWholeListTurnsEmptyOrNonEmpty) {
    EXPECT_TRUE(list.add(Analysis, a));
    EXPECT_THAT(signals(), ElementsAre("+2", "+all"));

    EXPECT_FALSE(list.add(Analysis, a));
    EXPECT_TRUE(list.add(Analysis, nilUuid));
    // Analysis goes from two entries to one without being empty in between, so no signal is
    // expected.
    EXPECT_THAT(list.exchange(Analysis, {b}), UnorderedElementsAre(a, nilUuid));
    EXPECT_THAT(list.take(FileChange), IsEmpty());
    EXPECT_THAT(signals(), IsEmpty());

    list.exchange(SearchPathUpdate, {a, b});
    EXPECT_EQ(list.pendingCount(), 3u);
    // Two UUIDs remain under SearchPathUpdate, so "-2" comes without "-all".
    EXPECT_THAT(list.take(Analysis), ElementsAre(b));
    EXPECT_THAT(signals(), ElementsAre("+6", "-2"));

    list.remove(SearchPathUpdate, {a, b});
    EXPECT_THAT(signals(), ElementsAre("-6", "-all"));
}

TEST_F(PendingList, RemovingTellsWhetherEverythingWasPending) {
    const SafeMultiTransactionList::UuidSet none;
    EXPECT_FALSE(list.remove(Analysis, none));

    list.exchange(Analysis, {a, b, nilUuid});
    EXPECT_TRUE(list.remove(Analysis, none));
    EXPECT_TRUE(list.remove(Analysis, nilUuid));
    EXPECT_FALSE(list.remove(FileChange, a));
    // False because nilUuid is already gone, yet a is still removed, leaving b.
    EXPECT_FALSE(list.remove(Analysis, {a, nilUuid}));
    EXPECT_THAT(list.getPendingSet(Analysis), ElementsAre(b));
}

TEST_F(PendingList, AChangeStaysWhenASubscriberThrows) {
    list.connectTypeChanged([](bool, TransactionType) { throw std::runtime_error("listener"); });

    EXPECT_THROW(list.add(Analysis, a), std::runtime_error);

    EXPECT_EQ(list.pendingCount(Analysis), 1u);
    // The fixture's subscriber connected first and heard "+2"; the throw then kept "+all" from
    // being sent.
    EXPECT_THAT(signals(), ElementsAre("+2"));
}

TEST(PendingListThreads, EveryUuidIsTakenExactlyOnce) {
    SafeMultiTransactionList list;
    std::atomic<std::size_t> taken = 0;
    std::atomic<int> balance = 0;
    list.connectEmptyChanged([&](bool nonEmpty) { balance += nonEmpty ? 1 : -1; });
    {
        // Leaving this block joins the threads, so both counters are final when checked.
        std::vector<std::jthread> threads;
        for (const auto type : {Analysis, Analysis, FileChange, FileChange}) {
            threads.emplace_back([&, type] {
                for (int i = 0; i < 500; ++i) {
                    list.add(type, randomUuid());
                    // May return the other thread's UUID or nothing, but the total is still 4 *
                    // 500 = 2000.
                    taken += list.take(type).size();
                }
            });
        }
    }
    EXPECT_EQ(taken, 2000u);
    EXPECT_EQ(balance, 0);
}

} // namespace

} // namespace alm::test
