/*
 * Checks the lookup of symbol files in the folders of a search path and in the current folder,
 * first on a real temporary tree and then through a mock. A service keeps the path and the current
 * folder as they were when it was obtained, so the tests set both first and may change them before
 * they ask. The search path manager and the current folder are shared by the whole process, which
 * is why the fixture puts both back at the end.
 */
#include "storage/SearchPathService.h"

#include "common/TempFolder.h"
#include "common/Unprivileged.h"
#include "services/SearchPath.h"
#include "storage/MockSearchPathService.h"

#include <gmock/gmock.h>

namespace alm::test {

namespace {

namespace fs = std::filesystem;
using namespace std::literals;
using testing::ElementsAre;
using testing::IsEmpty;
using Result = MockSearchPathServiceFixture::SymbolPathResult;
using Texts = ISearchPathService::Texts;

class SearchingThePath : public testing::Test {
protected:
    // Runs before the members are destroyed, so the process has left the temporary folder by the
    // time that is deleted.
    ~SearchingThePath() override {
        fs::current_path(pwd);
        manager.removeFolders(this);
    }

    Texts paths(const std::vector<std::string>& addresses) const {
        Texts result;
        for (const auto& address : addresses)
            result.push_back(folder.path(address));
        return result;
    }
    void setPath(const std::vector<std::string>& folders) {
        manager.setFolders(this, paths(folders));
    }

    TempFolder folder;
    const fs::path pwd = fs::current_path();
    SearchPathManager& manager = Zdispatcher::getDispatcher().GetMainSearchPathManager();
    // The repeated extension must not list a file twice, and the order puts a model before a
    // library in the same folder.
    const Texts extensions{u"model", u"library", u"model"};
};

TEST_F(SearchingThePath, TheFirstLookupOfARunAndLaterOnesAgree) {
    for (const auto* address :
         {"a/m.library", "a/m.model", "a/M.model", "b/m.model", "a/m.reqs", "a/Ärger.model",
          "a/v1.2.model", "a/loud.MODEL", "a/sub/deep.model", "a/.hidden.model", "a/.model",
          "a/folder.model/x", "a/plain", "c/outside.model", "locked/m.model"})
        folder.write(address, "");
    fs::create_symlink("m.model", folder.root() / "a/link.model");
    fs::create_symlink("c", folder.root() / "linked");
    // Stands on the path to show that the search goes on past a folder it cannot read.
    const Unreadable locked(folder.root() / "locked");
    setPath({"b", "missing", "locked", "a", "linked", "b"});

    // For m the path order puts b before a, and within a the model before the library. The empty
    // results come from an extension in capitals, a subfolder, symbols with a separator, symbolic
    // links, hidden files, a folder named like a model, and a symbol whose zero character would
    // cut the path down to the existing file a/plain.
    const std::pair<std::u16string, std::vector<std::string>> cases[] = {
        {u"m", {"b/m.model", "a/m.model", "a/m.library"}},
        {u"M", {"a/M.model"}},
        {u"ärger", {"a/Ärger.model"}},
        {u"v1.2", {"a/v1.2.model"}},
        {u"loud", {}},
        {u"deep", {}},
        {u"sub/deep", {}},
        {u"../c/outside", {}},
        {u"outside", {}},
        {u".hidden", {}},
        {u"", {}},
        {u"plain\0"s, {}},
        {u"folder", {}},
        {u"link", {}},
    };
    // This service has answered a hundred lookups before the table starts, while the loop below
    // also obtains a service anew for each symbol.
    const auto busy = getSearchPathService();
    for (int lookup = 0; lookup < 100; ++lookup)
        busy->findSymbolFiles(u"m", extensions, false);
    for (const auto& [symbol, expected] : cases) {
        SCOPED_TRACE(testing::PrintToString(symbol));
        // The flag of the symbol's criteria changes nothing.
        EXPECT_EQ(getSearchPathService()->findSymbolFiles(symbol, extensions, false),
                  paths(expected));
        EXPECT_EQ(busy->findSymbolFiles(symbol, extensions, true), paths(expected));
    }
}

TEST_F(SearchingThePath, TheCurrentFolderIsSearchedOnlyWhileItIsOffThePath) {
    folder.write("a/m.model", "");
    fs::current_path(folder.root() / "a");
    const auto off = getSearchPathService();
    setPath({"a"});
    const auto on = getSearchPathService();
    // Both services must go on answering for the folder a, which is no longer the current one.
    fs::current_path(folder.root());

    EXPECT_EQ(off->getPwd(), folder.path("a"));
    EXPECT_FALSE(off->isPwdOnPath());
    for (const bool flag : {false, true}) {
        EXPECT_EQ(off->findSymbolFilesInPwd(u"m", extensions, flag), paths({"a/m.model"}));
        EXPECT_THAT(off->findSymbolFilesInPwd(u"M", extensions, flag), IsEmpty());
        EXPECT_THAT(off->findSymbolFiles(u"m", extensions, flag), IsEmpty());
    }
    EXPECT_TRUE(on->isPwdOnPath());
    // The current folder is on the path already, so a search here would find the same file a
    // second time.
    EXPECT_THAT(on->findSymbolFilesInPwd(u"m", extensions, false), IsEmpty());
}

TEST_F(SearchingThePath, ALookupMayFindOnlyAFileDirectlyInAFolderOfThePathOrInTheCurrentOne) {
    setPath({"a", "b/c"});
    fs::create_directory(folder.root() / "p");
    fs::current_path(folder.root() / "p");
    const auto service = getSearchPathService();
    fs::current_path(folder.root());
    // The address alone decides: none of these files exists, the extension does not matter, and ab
    // is not taken for a folder in a.
    const std::pair<const char*, bool> cases[] = {
        {"a/m.model", true},      {"b/c/m.txt", true},  {"p/m.model", true},
        {"a/sub/m.model", false}, {"b/m.model", false}, {"a/.m.model", false},
        {"ab/m.model", false},
    };
    for (const auto& [address, found] : cases)
        EXPECT_EQ(service->mayFind(folder.path(address)), found) << address;
}

TEST_F(SearchingThePath, ADeletedCurrentFolderIsAnEmptyOne) {
    folder.write("gone/m.model", "");
    fs::current_path(folder.root() / "gone");
    folder.remove("gone");
    const auto service = getSearchPathService();
    EXPECT_EQ(service->getPwd(), u"");
    EXPECT_THAT(service->findSymbolFilesInPwd(u"m", extensions, false), IsEmpty());
}

TEST_F(SearchingThePath, TheEntriesUnderAFolderIncludeItselfButNoNamesake) {
    setPath({"p/z", "p2", "p", "q", "p/a/b"});
    const auto service = getSearchPathService();
    for (const auto* spelling : {"p", "p/"}) {
        EXPECT_EQ(service->getPathEntriesUnder(folder.path(spelling)),
                  paths({"p/z", "p", "p/a/b"}));
    }
    EXPECT_EQ(service->getPathEntriesUnder(u"/").size(), 5U);
}

TEST_F(SearchingThePath, TheLatestFixtureAnswersUntilAnyIsRemoved) {
    setPath({"a"});
    // Held in an optional so that it can be destroyed while the later fixture is still alive.
    std::optional<MockSearchPathServiceFixture> first;
    first.emplace(u"/first", false, std::map<std::u16string, Result>{});
    const auto mock = getSearchPathService();
    const MockSearchPathServiceFixture second(u"/second", true, {{u"m", {{u"/x"}, {u"/y"}}}});

    EXPECT_EQ(mock->getPwd(), u"/second");
    EXPECT_TRUE(mock->isPwdOnPath());
    for (const bool flag : {false, true}) {
        // The first list of a result answers for the path and the second for the current folder.
        EXPECT_THAT(mock->findSymbolFiles(u"m", {}, flag), ElementsAre(u"/x"));
        EXPECT_THAT(mock->findSymbolFilesInPwd(u"m", {}, flag), ElementsAre(u"/y"));
        EXPECT_THAT(mock->findSymbolFiles(u"M", {}, flag), IsEmpty());
    }
    EXPECT_THAT(mock->getPathEntriesUnder(u"/"), IsEmpty());

    // Removing the older fixture ends the mocking although the newer one remains: the old service
    // turns empty and a new one reads the real path again.
    first.reset();
    EXPECT_EQ(mock->getPwd(), u"");
    EXPECT_THAT(mock->findSymbolFiles(u"m", {}, false), IsEmpty());
    EXPECT_EQ(getSearchPathService()->getPathEntriesUnder(u"/"), paths({"a"}));
}

} // namespace

} // namespace alm::test
