/*
 * Polls an open project's folder and settings file, and tells listeners what changed. Each
 * processEvents of a started monitor checks that the folder is still the same one, then reads the
 * file, puts new settings into the adapter and announces the differences. The mutex is released
 * before the monitor's own listeners are called, so that they may call back. A file that cannot be
 * used leaves the last good settings in place, while the loss of the folder is final.
 */
#include "services/ProjectMonitor.h"

#include "foundation/Logger.h"
#include "foundation/Messages.h"
#include "foundation/Text.h"
#include "services/SearchPath.h"

#include <boost/signals2/signal.hpp>

#include <fcntl.h>
#include <sys/stat.h>

namespace alm {

namespace {

constexpr utils::Logger logger("ProjectService");

SearchPathManager& searchPath() {
    return Zdispatcher::getDispatcher().GetMainSearchPathManager();
}

fl::filesystem::FileDescriptor openFolder(const fl::filesystem::upath& path) {
    fl::filesystem::FileDescriptor folder(::open(path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!folder)
        throw std::system_error(errno, std::generic_category(), path.string());
    return folder;
}

} // namespace

struct ProjectMonitor::Signals {
    boost::signals2::signal<void(const SharedPtr&)> classifierChanged;
    boost::signals2::signal<void()> labelChanged;
    boost::signals2::signal<void()> storagesChanged;
};

ProjectMonitor::ProjectMonitor(fl::filesystem::upath root)
    : root_(std::move(root)),
      file_(root_ / ProjectSettings::fileName),
      folder_(openFolder(root_)),
      signals_(std::make_unique<Signals>()),
      adapter_(root_, nullptr) {
    struct stat status;
    // Asked of the open descriptor, not of the path, so the identity is that of the folder being
    // held.
    if (::fstat(folder_.get(), &status) != 0)
        throw std::system_error(errno, std::generic_category(), root_.string());
    folderDevice_ = status.st_dev;
    folderInode_ = status.st_ino;
    // Nothing has been read yet, so this gives settings or throws, and the adapter's null does not
    // outlast the constructor.
    adapter_.setSettings(readIfChanged());
}

ProjectMonitor::~ProjectMonitor() = default;

void ProjectMonitor::start(ErrorListener onError) {
    const std::lock_guard lock(mutex_);
    onError_ = std::move(onError);
    started_ = true;
    // `this` is the key under which later polls replace the folders and stop removes them.
    searchPath().setFolders(this, adapter_.getSettings()->searchPath);
    utils::MainLoop::addEventSource(shared_from_this());
}

// Takes the same lock as processEvents, so a later poll finds started_ false and cannot register
// the folders again.
void ProjectMonitor::stop() {
    const std::lock_guard lock(mutex_);
    started_ = false;
    searchPath().removeFolders(this);
}

void ProjectMonitor::processEvents() {
    std::unique_lock lock(mutex_);
    // A file at the old path is another folder's, and this project's own would be out of reach.
    if (started_ && noticeFolderGone(lock))
        return;
    SettingsAdapter::Settings after;
    try {
        after = started_ ? readIfChanged() : nullptr;
    } catch (const IUserException& error) {
        lock.unlock();
        logger.error("Keeping the last good settings. {0}", error.what());
        onError_(UserMessage::error(error));
    }
    if (!after)
        return;

    // Keeps the old settings alive for announce once the adapter has let go of them.
    const auto before = adapter_.getSettings();
    adapter_.setSettings(after);
    searchPath().setFolders(this, after->searchPath);
    lock.unlock();
    announce(*before, *after);
}

SettingsAdapter::Settings ProjectMonitor::readIfChanged() {
    // None for a link, so that one which takes the file's place is read, and refused, even when it
    // leads to the very file that was read last.
    const auto stamp = fl::filesystem::FileStamp::of(file_);
    if (stamp && stamp == stamp_)
        return nullptr;
    // The stamp was taken before the read, so a write in between makes the next stamp differ. One
    // that is not settled is not kept: the next poll then reads the file again and compares the
    // text.
    const bool settled = stamp && stamp->isSettled();
    // Forgotten before the read, so that a failed one is not taken for an unchanged file at the
    // next poll.
    stamp_.reset();

    std::string text;
    try {
        text = ProjectSettings::readText(root_);
    } catch (const IUserException&) {
        // The cause may pass without a change of the file, so every poll tries again.
        if (std::exchange(unreadable_, true))
            return nullptr;
        throw;
    }
    unreadable_ = false;
    if (settled)
        stamp_ = stamp;
    if (text == text_)
        return nullptr;
    // Stored before it is parsed, so malformed text is reported once: the next poll finds it equal
    // and returns null until the file holds something else.
    text_ = std::move(text);
    return std::make_shared<ProjectSettings>(ProjectSettings::parse(root_, *text_));
}

void ProjectMonitor::throwIfFolderGone() {
    std::unique_lock lock(mutex_);
    if (noticeFolderGone(lock))
        throwMessage<project_except::ProjectFolderGone>(fl::filesystem::to_text(root_));
}

// Once true, the answer stays true, even if the folder comes back. The call that finds out
// releases `lock` to report it; later calls leave it held, so after true a caller must not count
// on either state.
bool ProjectMonitor::noticeFolderGone(std::unique_lock<std::mutex>& lock) {
    if (folderGone_)
        return true;
    // The folder is held open, so its inode is not another's. A path that cannot be looked at for
    // other reasons, such as permissions, proves nothing.
    struct stat status;
    // A different folder at the old path also counts as gone: stat succeeds, but the device or
    // inode differs.
    if (::stat(root_.c_str(), &status) == 0
            ? status.st_dev == folderDevice_ && status.st_ino == folderInode_
            : errno != ENOENT && errno != ENOTDIR)
        return false;

    folderGone_ = true;
    const auto message =
        UserMessage::error(project_except::ProjectFolderGone(fl::filesystem::to_text(root_)));
    logger.error("{0}", fl::i18n::to_string(message.getText()));
    lock.unlock();
    if (onError_)
        onError_(message);
    return true;
}

// A change of both classifiers gives one signal. A changed search path gives none, as
// processEvents has already handed it to the search path manager.
void ProjectMonitor::announce(const ProjectSettings& before, const ProjectSettings& after) {
    if (before.unitClassifier != after.unitClassifier ||
        before.componentClassifier != after.componentClassifier)
        signals_->classifierChanged(shared_from_this());
    if (before.labels != after.labels)
        signals_->labelChanged();
    if (before.derivedFolders != after.derivedFolders)
        signals_->storagesChanged();
}

std::shared_ptr<IProjectObserver> ProjectMonitor::getObserver() const {
    return std::const_pointer_cast<ProjectMonitor>(shared_from_this());
}

// An unknown key gives a default classifier instead of an error.
SoftwareClassifier ProjectMonitor::getSoftwareClassifier(std::string_view key) const {
    if (key == unitClassifierKey)
        return adapter_.getSettings()->unitClassifier;
    if (key == componentClassifierKey)
        return adapter_.getSettings()->componentClassifier;
    return {};
}

std::vector<std::u16string> ProjectMonitor::getSearchPath() const {
    return adapter_.getSettings()->searchPath;
}

boost::signals2::connection
ProjectMonitor::onSoftwareClassifierChanged(std::function<void(const SharedPtr&)> listener) {
    return signals_->classifierChanged.connect(std::move(listener));
}

boost::signals2::connection ProjectMonitor::onStoragesChanged(std::function<void()> listener) {
    return signals_->storagesChanged.connect(std::move(listener));
}

boost::signals2::connection ProjectMonitor::onLabelChanged(std::function<void()> listener) {
    return signals_->labelChanged.connect(std::move(listener));
}

} // namespace alm
