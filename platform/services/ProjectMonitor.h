#pragma once

#include "foundation/File.h"
#include "foundation/MainLoop.h"
#include "services/SettingsAdapter.h"
#include "services/UserMessage.h"

namespace alm {

/// The ProjectService of an open project: keeps its settings in step with the project file.
///
/// A poll costs a stat of the file and one of the folder. That needs no inotify instance, of which
/// a user has few, and sees every way of saving a file, also one that sets the mtime back.
class ProjectMonitor final : public ProjectService,
                             public IProjectObserver,
                             public utils::IEventSource,
                             public std::enable_shared_from_this<ProjectMonitor> {
public:
    using ErrorListener = std::function<void(const UserMessage&)>;

    /// Throws when the project file is malformed.
    explicit ProjectMonitor(fl::filesystem::upath root);
    ~ProjectMonitor() override;

    /// Between these two, the project's folders are on the search path and its file is polled.
    /// `onError` hears of each malformed edit once.
    void start(ErrorListener onError);
    void stop();

    void processEvents() override;

    const SettingsAdapter& getAdapter() const override { return adapter_; }
    std::shared_ptr<IProjectObserver> getObserver() const override;
    SoftwareClassifier getSoftwareClassifier(std::string_view key) const override;
    std::vector<std::u16string> getSearchPath() const override;

    boost::signals2::connection
    onSoftwareClassifierChanged(std::function<void(const SharedPtr&)> listener) override;
    boost::signals2::connection onStoragesChanged(std::function<void()> listener) override;
    boost::signals2::connection onLabelChanged(std::function<void()> listener) override;
    void throwIfFolderGone() override;

private:
    struct Signals;

    /// Null when the file's text is the one that was read last.
    SettingsAdapter::Settings readIfChanged();
    void announce(const ProjectSettings& before, const ProjectSettings& after);
    /// Whether the folder has gone. The first call to find that out tells the user, after
    /// releasing the lock.
    bool noticeFolderGone(std::unique_lock<std::mutex>& lock);

    const fl::filesystem::upath root_;
    const fl::filesystem::upath file_;
    /// Held open, so that no other folder can be given its inode while the project is open.
    const fl::filesystem::FileDescriptor folder_;
    std::uint64_t folderDevice_ = 0;
    std::uint64_t folderInode_ = 0;
    const std::unique_ptr<Signals> signals_;
    SettingsAdapter adapter_;
    ErrorListener onError_;

    /// Guards what follows. Not held while listeners run.
    std::mutex mutex_;
    bool started_ = false;
    /// What was read last, well-formed or not, and a stamp that vouches for it if there is one.
    std::optional<std::string> text_;
    std::optional<fl::filesystem::FileStamp> stamp_;
    /// Whether the last attempt to read the file failed.
    bool unreadable_ = false;
    /// Set for good once the folder's path no longer leads to it.
    bool folderGone_ = false;
};

} // namespace alm
