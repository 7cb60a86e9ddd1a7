#pragma once

#include "storage/SearchPathService.h"

#include <map>

namespace alm {

namespace test {

/// Gives file resolution fixed search-path answers while it lives.
///
/// The answers belong to the process and have no lock. A second fixture replaces those of the
/// first, and destroying either removes them.
class MockSearchPathServiceFixture {
public:
    struct SymbolPathResult {
        /// What findSymbolFiles answers.
        std::vector<std::u16string> onPath;
        /// What findSymbolFilesInPwd answers, whether or not the current folder is on the path.
        std::vector<std::u16string> inPwd;
    };

    MockSearchPathServiceFixture(std::u16string pwd, bool pwdOnPath,
                                 std::map<std::u16string, SymbolPathResult> symbols);
    MockSearchPathServiceFixture(const MockSearchPathServiceFixture&) = delete;
    ~MockSearchPathServiceFixture();

    static bool isActive();
};

} // namespace test

/// Answers from the fixture that is installed at the time of the call; with nothing when none is.
class MockSearchPathService final : public ISearchPathService {
public:
    bool isPwdOnPath() const override;
    const std::u16string& getPwd() const override;
    Texts findSymbolFiles(const std::u16string& symbol, const Texts& extensions, bool) override;
    Texts findSymbolFilesInPwd(const std::u16string& symbol, const Texts& extensions,
                               bool) override;
    Texts getPathEntriesUnder(const std::u16string&) const override { return {}; }
    /// The fixed answers may name any file.
    bool mayFind(const std::u16string&) const override { return true; }
};

} // namespace alm
