/*
 * Answers search path queries from one set of answers for the whole process, which a fixture fills
 * when it is made and clears when it is destroyed. The lookups go by the symbol alone and ignore
 * their other arguments.
 */
#include "storage/MockSearchPathService.h"

#include <atomic>

namespace alm {

namespace {

using SymbolPathResult = test::MockSearchPathServiceFixture::SymbolPathResult;

struct Answers {
    SymbolPathResult find(const std::u16string& symbol) const {
        // A symbol that was not given yields empty lists, not an error.
        const auto found = symbols.find(symbol);
        return found == symbols.end() ? SymbolPathResult{} : found->second;
    }

    std::u16string pwd;
    bool pwdOnPath = false;
    std::map<std::u16string, SymbolPathResult> symbols;
};

// Has no lock, unlike the atomic flag: fixtures must come and go while no other thread asks.
Answers answers;
std::atomic<bool> installed = false;

} // namespace

namespace test {

MockSearchPathServiceFixture::MockSearchPathServiceFixture(
    std::u16string pwd, bool pwdOnPath, std::map<std::u16string, SymbolPathResult> symbols) {
    // Replaces all earlier answers, so fixtures do not nest: the end of either clears them for
    // both.
    answers = {std::move(pwd), pwdOnPath, std::move(symbols)};
    installed = true;
}

MockSearchPathServiceFixture::~MockSearchPathServiceFixture() {
    answers = {};
    installed = false;
}

bool MockSearchPathServiceFixture::isActive() {
    return installed;
}

} // namespace test

bool MockSearchPathService::isPwdOnPath() const {
    return answers.pwdOnPath;
}

const std::u16string& MockSearchPathService::getPwd() const {
    return answers.pwd;
}

ISearchPathService::Texts MockSearchPathService::findSymbolFiles(const std::u16string& symbol,
                                                                 const Texts&, bool) {
    return answers.find(symbol).onPath;
}

ISearchPathService::Texts MockSearchPathService::findSymbolFilesInPwd(const std::u16string& symbol,
                                                                      const Texts&, bool) {
    return answers.find(symbol).inPwd;
}

} // namespace alm
