#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace alm {

/// The folders in which symbols are looked up. Each owner, such as an open project, contributes a
/// list of them. Safe from any thread.
class SearchPathManager {
public:
    /// Absolute, lexically normal, and without a trailing "/". They need not exist.
    using Folders = std::vector<std::u16string>;

    /// Replaces the owner's folders, and returns those it had. A new owner's come after all others.
    Folders setFolders(const void* owner, Folders folders);
    void removeFolders(const void* owner);

    /// Every folder once, at its first place. Later changes leave the result as it is.
    std::shared_ptr<const Folders> getSearchPath() const;

private:
    struct Contribution {
        const void* owner;
        Folders folders;
    };

    void merge();

    mutable std::mutex mutex_;
    std::vector<Contribution> contributions_;
    std::shared_ptr<const Folders> searchPath_ = std::make_shared<Folders>();
};

/// The host's path services.
class Zdispatcher {
public:
    /// Never destroyed, because projects are closed while the process exits.
    static Zdispatcher& getDispatcher();

    SearchPathManager& GetMainSearchPathManager() { return searchPath_; }
    /// Empty when the folder has been deleted.
    std::u16string GetCurrentWorkingFolder() const;

private:
    SearchPathManager searchPath_;
};

} // namespace alm
