/*
 * Takes a snapshot of the host's search path and current folder and answers symbol lookups from
 * it. Two finders split the work, one over the search path and one over the current folder, and
 * the second gets no folder when the first already covers it. getSearchPathService picks between
 * this service and the mock at the moment it is called.
 */
#include "storage/SearchPathService.h"

#include "services/SearchPath.h"
#include "storage/MockSearchPathService.h"
#include "storage/SymbolFinder.h"

#include <algorithm>
#include <optional>
#include <unordered_set>

namespace alm {

namespace {

class SearchPathService final : public ISearchPathService {
public:
    explicit SearchPathService(Zdispatcher& host)
        : searchPath_(host.GetMainSearchPathManager().getSearchPath()),
          pwd_(host.GetCurrentWorkingFolder()),
          pwdOnPath_(std::ranges::find(*searchPath_, pwd_) != searchPath_->end()),
          onPath_(searchPath_),
          inPwd_(std::make_shared<Texts>(pwdOnPath_ || pwd_.empty() ? Texts{} : Texts{pwd_})) {}

    bool isPwdOnPath() const override { return pwdOnPath_; }
    const std::u16string& getPwd() const override { return pwd_; }

    // The any-case search, which lists the folders, runs only after an exact miss, so one exact
    // hit hides the files that differ in case.
    Texts findSymbolFiles(const std::u16string& symbol, const Texts& extensions, bool) override {
        auto files = onPath_.find(symbol, extensions);
        return files.empty() ? onPath_.findInAnyCase(symbol, extensions) : files;
    }

    Texts findSymbolFilesInPwd(const std::u16string& symbol, const Texts& extensions,
                               bool) override {
        return inPwd_.find(symbol, extensions);
    }

    Texts getPathEntriesUnder(const std::u16string& folder) const override {
        // Trailing slashes go first, so "/a/b/" becomes "/a/b". The character after the stem must
        // then be a slash, which takes "/a/b/c" and refuses "/a/bc". For "/" the stem is empty and
        // each absolute entry matches.
        const auto stem = folder.substr(0, folder.find_last_not_of(u'/') + 1);
        Texts entries;
        for (const auto& entry : *searchPath_) {
            if (entry.starts_with(stem) && (entry == stem || entry[stem.size()] == u'/'))
                entries.push_back(entry);
        }
        return entries;
    }

    bool mayFind(const std::u16string& path) const override {
        const auto slash = path.rfind(u'/');
        // A name that begins with a dot is refused, in step with SymbolFinder, which looks for no
        // such name.
        if (slash == path.npos || path.compare(slash + 1, 1, u".") == 0)
            return false;
        // The root's own entry is "/".
        const auto folder = path.substr(0, std::max<std::size_t>(slash, 1));
        // Filled on the first call that gets here; the snapshot does not change, so the set stays
        // valid.
        if (!folders_)
            folders_.emplace(searchPath_->begin(), searchPath_->end());
        return folders_->contains(folder) || (!pwdOnPath_ && !pwd_.empty() && folder == pwd_);
    }

private:
    // The order of declaration matters: pwdOnPath_ is computed from searchPath_ and pwd_, and
    // inPwd_ from pwdOnPath_ and pwd_.
    const std::shared_ptr<const Texts> searchPath_;
    const std::u16string pwd_;
    const bool pwdOnPath_;
    SymbolFinder onPath_;
    SymbolFinder inPwd_;
    /// The search path's folders, once asked for.
    mutable std::optional<std::unordered_set<std::u16string>> folders_;
};

} // namespace

std::unique_ptr<ISearchPathService> getSearchPathService() {
    if (test::MockSearchPathServiceFixture::isActive())
        return std::make_unique<MockSearchPathService>();
    return std::make_unique<SearchPathService>(Zdispatcher::getDispatcher());
}

} // namespace alm
