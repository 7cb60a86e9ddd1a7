#include "services/ProjectMonitor.h"

#include "foundation/Logger.h"
#include "services/SearchPath.h"

#include <boost/signals2/signal.hpp>

namespace alm {

namespace {

constexpr utils::Logger logger("ProjectService");

SearchPathManager& searchPath() {
    return Zdispatcher::getDispatcher().GetMainSearchPathManager();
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
      signals_(std::make_unique<Signals>()),
      adapter_(root_, nullptr) {
    adapter_.setSettings(readIfChanged());
}

ProjectMonitor::~ProjectMonitor() = default;

void ProjectMonitor::start(ErrorListener onError) {
    const std::lock_guard lock(mutex_);
    onError_ = std::move(onError);
    started_ = true;
    searchPath().setFolders(this, adapter_.getSettings()->searchPath);
    utils::MainLoop::addEventSource(shared_from_this());
}

void ProjectMonitor::stop() {
    const std::lock_guard lock(mutex_);
    started_ = false;
    searchPath().removeFolders(this);
}

void ProjectMonitor::processEvents() {
    std::unique_lock lock(mutex_);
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

    const auto before = adapter_.getSettings();
    adapter_.setSettings(after);
    searchPath().setFolders(this, after->searchPath);
    lock.unlock();
    announce(*before, *after);
}

SettingsAdapter::Settings ProjectMonitor::readIfChanged() {
    const auto stamp = fl::filesystem::FileStamp::of(file_, fl::filesystem::Links::Follow);
    if (stamp && stamp == stamp_)
        return nullptr;
    const bool settled = stamp && stamp->isSettled();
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
    text_ = std::move(text);
    return std::make_shared<ProjectSettings>(ProjectSettings::parse(root_, *text_));
}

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

SoftwareClassifier ProjectMonitor::getSoftwareClassifier(std::string_view key) const {
    if (key == unitClassifierKey)
        return adapter_.getSettings()->unitClassifier;
    if (key == componentClassifierKey)
        return adapter_.getSettings()->componentClassifier;
    return {};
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
