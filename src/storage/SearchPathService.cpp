#include "storage/SearchPathService.h"

#include "services/SearchPath.h"
#include "storage/MockSearchPathService.h"
#include "storage/SymbolFinder.h"

#include <algorithm>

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

    Texts findSymbolFiles(const std::u16string& symbol, const Texts& extensions, bool) override {
        auto files = onPath_.find(symbol, extensions);
        return files.empty() ? onPath_.findInAnyCase(symbol, extensions) : files;
    }

    Texts findSymbolFilesInPwd(const std::u16string& symbol, const Texts& extensions,
                               bool) override {
        return inPwd_.find(symbol, extensions);
    }

    Texts getPathEntriesUnder(const std::u16string& folder) const override {
        const auto stem = folder.substr(0, folder.find_last_not_of(u'/') + 1);
        Texts entries;
        for (const auto& entry : *searchPath_) {
            if (entry.starts_with(stem) && (entry == stem || entry[stem.size()] == u'/'))
                entries.push_back(entry);
        }
        return entries;
    }

private:
    const std::shared_ptr<const Texts> searchPath_;
    const std::u16string pwd_;
    const bool pwdOnPath_;
    SymbolFinder onPath_;
    SymbolFinder inPwd_;
};

} // namespace

std::unique_ptr<ISearchPathService> getSearchPathService() {
    if (test::MockSearchPathServiceFixture::isActive())
        return std::make_unique<MockSearchPathService>();
    return std::make_unique<SearchPathService>(Zdispatcher::getDispatcher());
}

} // namespace alm
