#include "services/WatchedTree.h"

#include "common/TempFolder.h"

#include <gmock/gmock.h>

#include <limits>
#include <optional>

namespace alm::test {

namespace {

namespace fs = std::filesystem;
using namespace testing;

/// A thousand files, of which two names share one: "f0/0" and "f1/twin". With watches on all
/// folders, and on none.
class HardLinkInATree : public TestWithParam<std::size_t> {
protected:
    HardLinkInATree() {
        for (int inFolder = 0; inFolder < 20; ++inFolder) {
            for (int file = 0; file < 50; ++file)
                write("f" + std::to_string(inFolder) + "/" + std::to_string(file), "content");
        }
        fs::create_hard_link(root / "f0/0", root / "f1/twin");
        tree.emplace(StorageRoot(folder.path("root")), GetParam());
        settle();
    }

    void write(const std::string& address, std::string_view content) const {
        folder.write("root/" + address, content);
    }
    /// A scanned file is reported until its stamp has settled.
    void settle() {
        while (!tree->takeChanges({}, true).records.empty()) {
        }
    }
    /// The records that a write gives, and how many files the search for its other names looked
    /// at.
    std::pair<std::set<std::string>, std::size_t> recordsOfWrite(const std::string& address) {
        write(address, "changed " + address);
        const auto work = tree->getNameSearchWork();
        auto records = tree->takeChanges({}, true).records;
        const auto done = tree->getNameSearchWork() - work;
        settle();
        return {std::move(records), done};
    }

    TempFolder folder;
    fs::path root = folder.root() / "root";
    std::optional<WatchedTree> tree;
};

INSTANTIATE_TEST_SUITE_P(WatchLimit, HardLinkInATree,
                         Values(std::numeric_limits<std::size_t>::max(), 0),
                         [](const auto& info) { return info.param > 0 ? "None" : "0"; });

// The first write included: the file's names are known from the listings, without a search.
TEST_P(HardLinkInATree, AWriteLooksOnlyAtTheNamesOfItsFile) {
    // At most one look at each name.
    const auto result = [](std::set<std::string> names) {
        const auto count = names.size();
        return Pair(std::move(names), Le(count));
    };
    EXPECT_THAT(recordsOfWrite("f0/0"), result({"f0/0", "f1/twin"}));
    EXPECT_THAT(recordsOfWrite("f1/twin"), result({"f0/0", "f1/twin"}));

    // The names follow the files as they are linked, removed and moved with their folder.
    fs::create_hard_link(root / "f0/0", root / "f2/third");
    fs::remove(root / "f1/twin");
    settle();
    EXPECT_THAT(recordsOfWrite("f2/third"), result({"f0/0", "f2/third"}));
    fs::rename(root / "f2", root / "moved");
    settle();
    EXPECT_THAT(recordsOfWrite("f0/0"), result({"f0/0", "moved/third"}));
    fs::remove(root / "moved/third");
    settle();
    EXPECT_THAT(recordsOfWrite("f0/0"), result({"f0/0"}));
}

} // namespace

} // namespace alm::test
