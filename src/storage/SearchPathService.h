#pragma once

#include <memory>
#include <string>
#include <vector>

namespace alm {

/// File resolution's view of the host's search path and current folder, as they were when the
/// service was made. It remembers what it has seen on disk, so make one per run. For one thread.
///
/// A symbol finds the regular files whose name is the symbol, a dot and one of the extensions,
/// which are given without their dot. Results are absolute paths.
class ISearchPathService {
public:
    using Texts = std::vector<std::u16string>;

    virtual ~ISearchPathService() = default;

    /// Whether the current folder is itself an entry of the search path.
    virtual bool isPwdOnPath() const = 0;
    /// Empty when the current folder has been deleted.
    virtual const std::u16string& getPwd() const = 0;

    /// In the order of the search path; within a folder, in the order of the extensions. When no
    /// file has the symbol's exact spelling, those that differ from it in letter case alone, so
    /// that the user can be told about them. The flag is the one that the symbol's criteria carry;
    /// no lookup of ours depends on it.
    virtual Texts findSymbolFiles(const std::u16string& symbol, const Texts& extensions,
                                  bool flag) = 0;
    /// Empty when the current folder is on the search path.
    virtual Texts findSymbolFilesInPwd(const std::u16string& symbol, const Texts& extensions,
                                       bool flag) = 0;

    /// The entries that are that folder or lie below it, in the order of the search path.
    virtual Texts getPathEntriesUnder(const std::u16string& folder) const = 0;

    /// Whether a lookup of some symbol may find a file at this absolute path: it lies directly in
    /// a folder of the search path, or in the current folder while that is not on it. A file that
    /// no lookup can find cannot change what any symbol names.
    virtual bool mayFind(const std::u16string& path) const = 0;
};

/// A new service: one with fixed answers while a test::MockSearchPathServiceFixture is installed,
/// else one that asks the host.
std::unique_ptr<ISearchPathService> getSearchPathService();

} // namespace alm
