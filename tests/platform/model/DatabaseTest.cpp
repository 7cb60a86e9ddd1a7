/*
 * Rows are written to a database file, the connection is closed or its process killed, and the
 * path is opened again to compare every row with a map. Damage, foreign content and a newer
 * version come from outside, by rewriting bytes of the file or its log, or through a plain SQLite
 * connection. A row can lie in the log alone until a durable write or a close brings it into the
 * file, so the way a helper ends its connection decides which of the two a test works on. Refusals
 * are mostly checked by the exception and by the bytes left behind.
 */
#include "model/Database.h"

#include "common/FileSizeLimit.h"
#include "common/InChild.h"
#include "common/LogCapture.h"
#include "common/OwnCopy.h"
#include "common/TempFolder.h"
#include "common/ThrowsId.h"
#include "common/Unprivileged.h"
#include "foundation/Hash.h"
#include "foundation/Messages.h"
#include "model/Row.h"

#include <sqlite3.h>

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <thread>

namespace alm::test {

namespace {

using qf::zero::Database;
using testing::HasSubstr;
using Rows = std::map<Database::Key, std::string>;

// The first callback empties the map, so rows of a pass that the database starts over are not
// mixed with those of the next pass.
Rows readAll(Database& database) {
    Rows rows;
    database.read([&] { rows.clear(); },
                  [&](Database::Key key, std::string_view row) { rows.emplace(key, row); }, [] {});
    return rows;
}

// All rows go into one write, hence one commit. This can only add or replace rows; a removal needs
// a change without a value, which a map of strings cannot express.
void put(Database& database, const Rows& rows, bool durable = false) {
    std::vector<Database::Change> changes;
    for (const auto& [key, row] : rows)
        changes.push_back({key, row});
    database.write(changes, durable);
}

// The keys run from first to first + count - 1, so manyRows(300, 1000) gives 1000 to 1299. A row
// is a little over 100 bytes long, which makes 300 of them fill several pages of 4096 bytes.
Rows manyRows(Database::Key count, Database::Key first = 1) {
    Rows rows;
    for (Database::Key key = first; key < first + count; ++key)
        rows[key] = "row " + std::to_string(key) + std::string(100, '.');
    return rows;
}

class DatabaseFile : public testing::Test {
protected:
    // Opens and closes a connection of its own. The close matters as much as the reading: it
    // leaves the rows in the file, and a test that wants to keep a log must read it first.
    Rows load() const {
        Database database(path);
        return readAll(database);
    }

    void store(const Rows& rows) const {
        Database database(path);
        put(database, rows);
    }

    /// Leaves the rows in the log only.
    void storeAndDie(const Rows& rows) const {
        // The child ends without running the destructor of the database, so nothing is closed and
        // the log is not carried over into the file.
        ASSERT_EQ(inChild([&] {
                      Database database(path);
                      put(database, rows);
                      ::_exit(0);
                  }),
                  0);
    }

    // Changes the file behind the back of the database, through a plain SQLite connection. With
    // keepLog the change stays in the log; without it the close of this last connection moves the
    // log into the file and deletes it.
    void tamper(const char* statements, bool keepLog = false) const {
        sqlite3* connection = nullptr;
        sqlite3_open(path.c_str(), &connection);
        // Has to be set before the close, which is when SQLite would otherwise run its checkpoint.
        sqlite3_db_config(connection, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, int{keepLog}, nullptr);
        EXPECT_EQ(sqlite3_exec(connection, statements, nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(connection);
    }

    // A missing log reads as a text of its own, so a comparison tells it from an empty one.
    std::string log() const {
        return exists(folder.root() / "graph.db-wal") ? folder.read("graph.db-wal") : "(none)";
    }

    // Opening must fail with the given exception, name the path in its message, and leave both the
    // file and its log byte for byte as they were. The log counts too, since opening with SQLite
    // alone could already replay or delete it.
    template <class Id>
    void expectRefusedAndUnchanged() const {
        const auto before = folder.read("graph.db") + log();
        EXPECT_THAT([&] { load(); }, testing::ThrowsMessage<Exception<Id>>(HasSubstr(path)));
        EXPECT_TRUE(folder.read("graph.db") + log() == before);
    }

    TempFolder folder;
    // Initialized from the folder, which therefore has to be declared before it.
    const std::filesystem::path path = folder.root() / "graph.db";
};

TEST_F(DatabaseFile, KeepsWhatWasAddedChangedAndRemoved) {
    store({{1, "one"}, {2, "two"}, {3, "three"}});
    {
        Database database(path);
        // Row 2 holds a zero byte and one that is not valid UTF-8, so it survives only if its
        // length is kept. An empty string is a row, unlike nullopt, which removes one; removing
        // key 9, which does not exist, changes nothing.
        const Database::Change changes[] = {
            {2, std::string("\0\xff", 2)}, {3, std::nullopt}, {4, ""}, {9, std::nullopt}};
        database.write(changes, true);
        put(database, {{4, ""}, {1, "uno"}});
    }
    EXPECT_EQ(load(), (Rows{{1, "uno"}, {2, std::string("\0\xff", 2)}, {4, ""}}));
}

// Pins the hash to one known result. A changed algorithm would still agree with itself when one
// build writes and reads a file, so the other tests could pass while files of earlier builds no
// longer match.
TEST(StoredFormat, TheHashNeverChanges) {
    EXPECT_EQ(stableHash("a row of some length", 7), 10772085814095565939u);
}

// The child dies with the database open, so the parent has to get past its lock as well as find
// the row in the log.
TEST_F(DatabaseFile, ADeadProcessLeavesItsCommitsAndNoLock) {
    storeAndDie({{1, "kept"}});
    EXPECT_EQ(load(), (Rows{{1, "kept"}}));
}

TEST_F(DatabaseFile, ANewFileIgnoresWhatADeletedOneAndAnInterruptedCreationLeft) {
    // Deleting the file leaves its log behind with 100 rows. Replayed into the new file, they
    // would come back.
    storeAndDie(manyRows(100));
    folder.remove("graph.db");
    folder.write("graph.db.new", "half a file");

    EXPECT_EQ(load(), Rows());
}

TEST_F(DatabaseFile, ASecondProcessIsRefusedAndDisturbsNothing) {
    Database database(path);
    put(database, {{1, "one"}});
    const auto before = folder.read("graph.db") + log();

    // The child gets a copy of the open database. Both that copy and a new connection to the same
    // path must be refused there, and closing the copy must not touch the files or the lock of the
    // parent.
    const auto status = inChild([&] {
        const auto isRefused = testing::Matches(ThrowsId<database::InUse>(folder.path("graph.db")));
        const bool refused = isRefused([&] {
                                 put(database, {{2, "inherited"}});
                             }) &&
                             isRefused([&] { Database second(path); });
        database.close();
        ::_exit(refused ? 0 : 2);
    });

    EXPECT_EQ(status, 0);
    EXPECT_TRUE(folder.read("graph.db") + log() == before);
    put(database, {{3, "three"}});
    // This opens the path a second time within one process, which takes the file over from the
    // open database instead of being refused.
    EXPECT_EQ(load(), (Rows{{1, "one"}, {3, "three"}}));
}

TEST_F(DatabaseFile, TheNewestDatabaseTakesTheFileOverUnderAnyName) {
    folder.write("a/other", "");
    create_directory_symlink(folder.root() / "a", folder.root() / "link");
    Database first(folder.root() / "a/graph.db");
    put(first, {{1, "one"}});

    // Another spelling of the same path, through a link and a dot. The opening closes the first
    // database, whose late write then throws and leaves no row 2, and whose own close must not
    // disturb the second.
    Database second(folder.root() / "link/./graph.db");
    EXPECT_THROW(put(first, {{2, "late"}}), Exception<database::Closed>);
    first.close();
    put(second, {{3, "three"}});

    // The file is now reached by a path that did not exist when the second database opened it, and
    // still that one loses it: what counts is the file, not its name.
    folder.move("a", "b");
    Database third(folder.root() / "b/graph.db");
    EXPECT_THROW(put(second, {{2, "late"}}), Exception<database::Closed>);
    EXPECT_EQ(readAll(third), (Rows{{1, "one"}, {3, "three"}}));
}

// As a copy made with hard links leaves it, here of a database that is open, with its log. Neither
// name is changed by a refusal, and the other one is neither closed nor locked out by it.
TEST_F(DatabaseFile, AFileOfTheDatabaseWithAnotherNameIsRefused) {
    // The order matters below: a refusal names the first linked file of a case, and the lock is
    // recognized as the last entry.
    const std::string files[] = {"graph.db", "graph.db-wal", "graph.db.lock"};
    const auto contents = [&](const std::string& at) {
        std::string all;
        for (const auto& file : files)
            all += folder.read(at + file) + '|';
        return all;
    };
    // The listed files of folder b are hard links to those of folder a, and the others are plain
    // copies.
    struct Case {
        const char* name;
        std::vector<std::string> linked;
    };
    const Case cases[] = {
        {"all, as by cp -al", {files[0], files[1], files[2]}},
        {"the log only", {files[1]}},
        {"the lock only", {files[2]}},
    };
    for (const auto& [name, linked] : cases) {
        SCOPED_TRACE(name);
        folder.remove("a");
        folder.remove("b");
        folder.write("a/other", "");
        folder.write("b/other", "");
        const auto original = folder.root() / "a/graph.db";
        const auto copy = folder.root() / "b/graph.db";
        const auto isLinked = [&](const std::string& file) {
            return std::ranges::find(linked, file) != linked.end();
        };
        // Stays open during the refusals, so that its log and lock exist to be linked or copied.
        Database first(original);
        put(first, {{1, "one"}});
        for (const auto& file : files) {
            if (isLinked(file))
                create_hard_link(folder.root() / "a" / file, folder.root() / "b" / file);
            else
                copy_file(folder.root() / "a" / file, folder.root() / "b" / file);
        }
        const auto before = contents("a/") + contents("b/");

        const auto refused = ThrowsId<database::Shared>(folder.path("b/" + linked.front()));
        EXPECT_THAT([&] { Database second(copy); }, refused);
        // The same question from another process, while this one has the database open. The answer
        // must still be that the file is shared, not that it is in use.
        EXPECT_EQ(inChild([&] {
                      const bool asked = testing::Matches(refused)([&] { Database second(copy); });
                      ::_exit(asked ? 0 : 2);
                  }),
                  0);
        EXPECT_TRUE(contents("a/") + contents("b/") == before);
        // What is written through a name of the file or its log would reach the other one.
        const bool writable = linked.front() == files[2];
        for (const bool durable : {false, true}) {
            const auto write = [&] { put(first, {{2, "two"}}, durable); };
            if (writable) {
                write();
            } else {
                EXPECT_THAT(write, ThrowsId<database::Shared>(folder.path("a/" + linked.front())));
                EXPECT_TRUE(contents("a/") + contents("b/") == before);
            }
        }
        first.close();
        // Not even by the checkpoint of the closing.
        if (!writable) {
            EXPECT_TRUE(contents("a/") + contents("b/") == before);
        }

        // As the text of the refusal says.
        for (const auto& file : linked)
            giveOwnCopy(folder.root() / "b" / file);
        Database second(copy);
        EXPECT_TRUE(readAll(second).contains(1));
        // Written durably so that it reaches the file itself. If the two names still shared their
        // content, key 4 would show up in the original below.
        put(second, {{4, "copy"}}, true);
        second.close();
        Database again(original);
        EXPECT_THAT(readAll(again),
                    testing::AllOf(testing::Contains(testing::Key(1)),
                                   testing::Not(testing::Contains(testing::Key(4)))));
    }
}

// Each opening takes the file from whichever thread has it, so a store can fail at any point with
// Closed. A key is noted only after its store returned, and the final comparison is exact: a noted
// row must be there, and a store that threw must have left none.
TEST_F(DatabaseFile, ThreadsThatTakeTheFileFromEachOtherLoseNoCommit) {
    std::vector<Rows> committed(4);
    {
        std::vector<std::jthread> threads;
        // The keys of the threads do not overlap: thread 0 has 1 to 9, thread 1 has 101 to 109.
        // Each thread writes to its own element of the vector, so no lock is needed, and the
        // threads are joined at the end of this block, before the maps are merged.
        for (Database::Key thread = 0; thread < committed.size(); ++thread) {
            threads.emplace_back([&, thread] {
                for (auto key = 100 * thread + 1; key < 100 * thread + 10; ++key) {
                    try {
                        store({{key, "row"}});
                        committed[thread][key] = "row";
                    } catch (const Exception<database::Closed>&) {
                    }
                }
            });
        }
    }
    Rows expected;
    for (auto& rows : committed)
        expected.merge(rows);
    EXPECT_EQ(load(), expected);
}

TEST_F(DatabaseFile, AFailedWriteLeavesNothingAndALaterOneSucceeds) {
    Database database(path);
    put(database, {{1, "one"}});
    // The larger write fails before its commit, when it outgrows the cache.
    for (const Database::Key count : {1'000, 30'000}) {
        const auto write = [&] {
            // Holds only within the lambda, so the later write has room again. Even the 1,000 rows
            // need more than 100,000 bytes, twice the limit.
            const FileSizeLimit limit(50'000);
            put(database, manyRows(count));
        };
        EXPECT_THAT(write,
                    testing::ThrowsMessage<Exception<database::CannotWrite>>(HasSubstr(path)));
    }
    put(database, {{2, "two"}}, true);

    EXPECT_EQ(load(), (Rows{{1, "one"}, {2, "two"}}));
}

// A durable write goes to the log and then into the file. Here the first step succeeds and the
// second fails, so the rows are already committed in the log when the caller is told that they
// were not written. They must be gone whether the same database writes again or is just closed.
TEST_F(DatabaseFile, ADurableWriteThatFailsToReachTheFileIsTakenBack) {
    const auto kept = manyRows(800);
    for (const bool writeAgain : {true, false}) {
        SCOPED_TRACE(writeAgain ? "and written again" : "and closed");
        folder.remove("graph.db");
        Rows expected = kept;
        {
            Database database(path);
            put(database, kept, true);
            // Room for the log of the next write, but not for the file to grow by its rows.
            const auto write = [&, size = file_size(path)] {
                // The 100 new rows take more than 10,000 bytes and the file may grow by one page
                // of 4096. The log starts small and fits, as the limit also includes the size of
                // the 800 rows.
                const FileSizeLimit limit(size + 4096);
                put(database, manyRows(100, 1001), true);
            };
            EXPECT_THROW(write(), Exception<database::CannotWrite>);
            if (writeAgain) {
                put(database, {{2000, "after"}});
                expected[2000] = "after";
            }
        }
        EXPECT_EQ(load(), expected);
    }
}

// The rows of first and the three durable ones are in the file when the child dies, and the log
// holds just newer versions of first, in six commits of 50 rows. Whatever happens to the log, a
// row of first may fall back to its earlier version, but no row may vanish and no durable one may
// be lost.
TEST_F(DatabaseFile, ALostOrDamagedLogTakesBackNoDurableCommit) {
    const Rows first = manyRows(300);
    Rows durable = {{1001, "one"}, {1002, "two"}, {1003, "three"}};
    Rows later;
    for (const auto& [key, row] : first)
        later[key] = "later " + row;
    ASSERT_EQ(inChild([&] {
                  Database database(path);
                  put(database, first);
                  for (const auto& row : durable)
                      put(database, {row}, true);
                  // Only these are in the log when the process dies.
                  for (auto row = later.begin(); row != later.end(); std::advance(row, 50))
                      put(database, Rows(row, std::next(row, 50)));
                  ::_exit(0);
              }),
              0);
    const auto file = folder.read("graph.db");
    const auto wal = folder.read("graph.db-wal");
    ASSERT_GT(wal.size(), 10'000);

    // Looking up a missing key yields an empty row, which matches neither version and so fails as
    // well.
    const auto expectDurableAndEarlierKept = [&] {
        auto rows = load();
        for (const auto& [key, row] : durable)
            EXPECT_EQ(rows.contains(key) ? rows.at(key) : "(missing)", row);
        for (const auto& [key, row] : first)
            EXPECT_THAT(rows[key], testing::AnyOf(row, later.at(key))) << key;
        EXPECT_EQ(rows.size(), first.size() + durable.size());
    };
    // A log has a header of 32 bytes, then frames of 24 bytes and a page of 4096. So 0, 12 and 24
    // hit the header, 40 the header of the first frame, 4100 its page, 4200 the page of the second
    // frame, which starts at 4152, and 9000 that of the third.
    for (const std::size_t offset :
         {0ul, 12ul, 24ul, 40ul, 4100ul, 4200ul, 9000ul, wal.size() - 1}) {
        for (const bool cut : {true, false}) {
            SCOPED_TRACE((cut ? "cut at " : "byte changed at ") + std::to_string(offset));
            auto damaged = wal.substr(0, cut ? offset : wal.size());
            if (!cut)
                damaged[offset] ^= 1;
            // Both files are put back each time, because the load before has changed them.
            folder.write("graph.db", file);
            folder.write("graph.db-wal", damaged);
            expectDurableAndEarlierKept();
        }
    }
    folder.write("graph.db", file);
    folder.remove("graph.db-wal");
    durable.merge(Rows(first));
    EXPECT_EQ(load(), durable);
}

TEST_F(DatabaseFile, AFailedCreationCanBeRepeated) {
    const auto create = [&] {
        // Room for one page of 4096 bytes but not for a second, so the creation stops halfway.
        // What it leaves must not hinder the next one.
        const FileSizeLimit limit(5'000);
        load();
    };
    EXPECT_THROW(create(), Exception<database::CannotOpen>);
    EXPECT_EQ(load(), Rows());
}

TEST_F(DatabaseFile, AMissingFolderOrPermissionIsReported) {
    EXPECT_THROW(Database(folder.root() / "missing/graph.db"), Exception<database::CannotOpen>);

    store({{1, "one"}});
    const Unreadable unreadable(path);
    EXPECT_THROW(load(), Exception<database::CannotOpen>);
}

TEST_F(DatabaseFile, ATruncatedFileIsRefused) {
    store(manyRows(200));
    const auto whole = folder.read("graph.db");
    // Size 0 is an existing but empty file. It is refused as damaged, whereas a missing file is
    // created anew.
    for (const auto size : {0ul, 10ul, 100ul, 4096ul, whole.size() - 4096, whole.size() - 1}) {
        SCOPED_TRACE(size);
        folder.write("graph.db", whole.substr(0, size));
        expectRefusedAndUnchanged<database::Damaged>();
    }
}

TEST_F(DatabaseFile, AForeignFileIsRefused) {
    // A valid SQLite file in the same journal mode and with a table of the same name, yet not made
    // by this database. Its table is in the log only.
    tamper("PRAGMA journal_mode = WAL; CREATE TABLE element (key)", true);
    expectRefusedAndUnchanged<database::Foreign>();

    folder.write("graph.db", "Dear diary");
    expectRefusedAndUnchanged<database::Foreign>();

    folder.remove("graph.db");
    // Makes a folder with the name of the database.
    folder.write("graph.db/file", "");
    EXPECT_THROW(load(), Exception<database::Foreign>);
}

TEST_F(DatabaseFile, ANewerFileIsRefusedAlsoWhenOnlyItsLogSaysSo) {
    store({{1, "one"}});
    // The version is first raised in the log alone; the checkpoint further down then moves it into
    // the file, and both places must be looked at.
    tamper("PRAGMA user_version = 1000", true);
    expectRefusedAndUnchanged<database::Newer>();

    tamper("PRAGMA wal_checkpoint");
    expectRefusedAndUnchanged<database::Newer>();
}

// Such damage in the file is refused. In the log of a crash it is the log's, which is set aside.
TEST_F(DatabaseFile, DamageThatSqliteCannotSeeIsRefusedInTheFileAndSetAsideInTheLog) {
    // Each statement leaves a well-formed SQLite file, so only a check of the rows themselves can
    // notice it. The REPLACE is the subtle one: it brings back the row "old", which was once
    // stored properly and is intact in itself, but is out of date.
    for (const char* damage : {
             "UPDATE element SET content = 'tw0' WHERE key = 2",
             "UPDATE element SET key = 5 WHERE key = 2",
             "DELETE FROM element WHERE key = 2",
             "DELETE FROM element",
             "REPLACE INTO element SELECT * FROM earlier WHERE key = 2",
             "DROP TABLE element",
         }) {
        for (const bool inLog : {false, true}) {
            SCOPED_TRACE(damage + std::string(inLog ? " in the log" : " in the file"));
            folder.remove("graph.db");
            // Otherwise the name would be taken and the next log would be set aside under a
            // numbered one.
            folder.remove("graph.db-wal.damaged");
            store({{1, "one"}, {2, "old"}});
            tamper("CREATE TABLE earlier AS SELECT * FROM element");
            store({{2, "two"}});
            tamper(damage, inLog);
            if (!inLog) {
                expectRefusedAndUnchanged<database::Damaged>();
                continue;
            }
            const auto damagedLog = log();
            EXPECT_EQ(load(), (Rows{{1, "one"}, {2, "two"}}));
            EXPECT_TRUE(folder.read("graph.db-wal.damaged") == damagedLog);
        }
    }
}

class DatabaseFileAheadOfItsLog : public DatabaseFile {
protected:
    /// Leaves the file with every row, beside a log that begins with the state after the durable
    /// ones, as a kill inside the checkpoint of a later durable write does. Cut short by a crash
    /// after its first frame, the log would bring back that state's first page.
    void SetUp() override {
        ASSERT_EQ(inChild([&] {
                      Database database(path);
                      put(database, durable, true);
                      put(database, later);
                      ::_exit(0);
                  }),
                  0);
        // Read before the load, whose close brings every row into the file and ends the log.
        const auto wal = folder.read("graph.db-wal");
        load();
        constexpr std::size_t header = 32;
        constexpr std::size_t frame = 24 + 4096;
        // The header and one frame, 32 + 24 + 4096 = 4152 bytes.
        cutLog = wal.substr(0, header + frame);
        folder.write("graph.db-wal", cutLog);
    }

    // The two key ranges, 1 to 300 and 1000 to 1299, do not overlap, so the merge drops nothing.
    Rows all() const {
        Rows rows = durable;
        rows.merge(Rows(later));
        return rows;
    }

    const Rows durable = manyRows(300);
    const Rows later = manyRows(300, 1000);
    std::string cutLog;
};

TEST_F(DatabaseFileAheadOfItsLog, TheLogIsSetAsideWithANoticeAndTheFileOpensWithoutIt) {
    const auto expectedLine = [&](const std::string& kept) {
        return "WARN alm:database:LogSetAside: The log of the database '" + path.string() +
               "', left by a crash, made the database look damaged, so it was set aside as '" +
               path.string() + kept + "'";
    };
    // Its index in memory is the owner's, so one that another program left is no matter.
    folder.write("graph.db-shm", "left behind");
    {
        LogCapture lines("Database");
        EXPECT_EQ(load(), all());
        EXPECT_THAT(lines.lines(),
                    testing::ElementsAre(testing::StartsWith(expectedLine("-wal.damaged"))));
    }
    EXPECT_TRUE(folder.read("graph.db-wal.damaged") == cutLog);
    EXPECT_FALSE(exists(folder.root() / "graph.db-wal"));

    // The next opening has nothing to set aside, and a later damaged log keeps the earlier one.
    LogCapture lines("Database");
    store({{2000, "after"}});
    EXPECT_THAT(lines.lines(), testing::IsEmpty());
    // The same log again, beside a file that meanwhile has row 2000. The first name is taken, so
    // this one gets the suffix 2.
    folder.write("graph.db-wal", cutLog);
    auto expected = all();
    expected[2000] = "after";
    EXPECT_EQ(load(), expected);
    EXPECT_THAT(lines.lines(),
                testing::ElementsAre(testing::StartsWith(expectedLine("-wal.damaged.2"))));
    EXPECT_TRUE(folder.read("graph.db-wal.damaged") == cutLog);
    EXPECT_TRUE(folder.read("graph.db-wal.damaged.2") == cutLog);
    EXPECT_EQ(folder.read("graph.db-shm"), "left behind");
}

// The log lies beside the file that a link leads to.
TEST_F(DatabaseFileAheadOfItsLog, ALinkedFileHasItsLogSetAsideWhereItIs) {
    folder.move("graph.db", "elsewhere/graph.db");
    folder.move("graph.db-wal", "elsewhere/graph.db-wal");
    create_symlink(folder.root() / "elsewhere/graph.db", path);
    EXPECT_EQ(load(), all());
    EXPECT_TRUE(folder.read("elsewhere/graph.db-wal.damaged") == cutLog);
    EXPECT_FALSE(exists(folder.root() / "elsewhere/graph.db-wal"));
    // The link itself must not have been replaced by a file.
    EXPECT_TRUE(is_symlink(path));
}

// Setting the log aside helps only if the file is sound without it. Here it is not, so the log has
// to be back under its own name after the refusal, which the second round also relies on.
TEST_F(DatabaseFileAheadOfItsLog, AFileDamagedAlsoWithoutItIsRefusedWithTheLogInItsPlace) {
    const auto whole = folder.read("graph.db");
    auto changed = whole;
    // A byte of a row's content in the last page, which the log does not have.
    changed[whole.size() - 10] ^= 1;
    for (const auto& file : {whole.substr(0, whole.size() - 4096), changed}) {
        folder.write("graph.db", file);
        expectRefusedAndUnchanged<database::Damaged>();
        EXPECT_EQ(log(), cutLog);
        EXPECT_FALSE(exists(folder.root() / "graph.db-wal.damaged"));
    }
}

TEST_F(DatabaseFile, AChangedByteIsRefusedOrHarmless) {
    const auto rows = manyRows(80);
    store(rows);
    const auto whole = folder.read("graph.db");
    // Goes byte by byte through the first 24 bytes of the file, then in steps of 61, and singly
    // again where it lands in the first 24 bytes of a later page: 23, 24, 85 and so on up to 4050,
    // then 4111, which is byte 15 of the second page. The flipped bit varies with the offset.
    for (std::size_t offset = 0; offset < whole.size(); offset += offset % 4096 < 24 ? 1 : 61) {
        auto damaged = whole;
        damaged[offset] ^= 1 << offset % 8;
        folder.write("graph.db", damaged);
        try {
            ASSERT_EQ(load(), rows) << "at " << offset;
        } catch (const IUserException&) {
            ASSERT_TRUE(folder.read("graph.db") == damaged) << "at " << offset;
        }
    }
}

// The reader throws from the third callback. The database turns that into its own exception, with
// the path and the reader's text, and leaves the file as it was.
TEST_F(DatabaseFile, RowsThatTheReaderRejectsCountAsDamage) {
    storeAndDie({{1, "one"}});
    const auto before = folder.read("graph.db");
    const auto read = [&] {
        Database(path).read([] {}, [](auto...) {}, [] { throw qf::zero::DamagedRow("no sense"); });
    };
    EXPECT_THAT(read, ThrowsId<database::Damaged>(folder.path("graph.db"), "no sense"));
    EXPECT_TRUE(folder.read("graph.db") == before);
}

} // namespace

} // namespace alm::test
