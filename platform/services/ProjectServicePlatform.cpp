/*
 * Keeps the process's open projects in one map, keyed by the text of their canonical root, and
 * opens, finds and closes them through it. A request looks the path up as given, then in canonical
 * form, and only after both miss does it look for a project file and build a project. A new
 * project enters the map before its monitor starts. Closing takes the project out of the map and
 * detaches its service under both locks; then, with neither held, the monitor stops and the
 * service is told.
 */
#include "services/ProjectServicePlatform.h"

#include "foundation/Logger.h"
#include "foundation/MessageCatalog.h"
#include "foundation/Messages.h"
#include "foundation/Text.h"
#include "services/ProjectMonitor.h"
#include "services/ServiceConnector.h"

#include <unistd.h>

#include <cstdlib>
#include <map>

namespace alm {

namespace {

using fl::filesystem::upath;

constexpr utils::Logger logger("ProjectService");

/// The open projects by the text of their root. No service is called with the mutex held.
struct Registry {
    ProjectServicePlatform::SharedPtr find(const upath& root) {
        const std::lock_guard lock(mutex);
        const auto found = projects.find(root.native());
        return found == projects.end() ? nullptr : found->second;
    }

    std::mutex mutex;
    std::map<std::string, ProjectServicePlatform::SharedPtr> projects;
};

/// Never destroyed, so that the destructors of static objects may still ask for projects.
Registry& registry() {
    static auto& registry = *new Registry;
    return registry;
}

void closeProjectsAtExit() {
    // Both statics are set by the first call, so one handler is registered however many projects
    // open, and the id is that of the process which opened the first.
    static const auto process = ::getpid();
    [[maybe_unused]] static const int registered = std::atexit([] {
        // A forked child must leave the databases of its parent alone.
        if (::getpid() == process)
            ProjectServicePlatform::closeAll();
    });
}

} // namespace

// root_ is declared before monitor_, so it is filled by the time the monitor is built from it. A
// malformed file throws here, before the project can enter the map.
ProjectServicePlatform::ProjectServicePlatform(upath root)
    : root_(std::move(root)), monitor_(std::make_shared<ProjectMonitor>(root_)) {}

ProjectServicePlatform::SharedPtr ProjectServicePlatform::get(const upath& root) {
    if (auto project = find(root))
        return project;
    const auto canonicalRoot = ProjectSettings::findRoot(root);
    return canonicalRoot.empty() ? nullptr : open(canonicalRoot);
}

void ProjectServicePlatform::throwNoProject(const upath& root) {
    namespace fs = std::filesystem;
    std::error_code error;
    // Empty for a caller that gave no project.
    auto folder = root.empty() ? root : fs::absolute(root, error).lexically_normal();
    // "/work/demo/" becomes "/work/demo", while "/" has no relative part and stays.
    if (!folder.has_filename() && folder.has_relative_path())
        folder = folder.parent_path();
    const auto status = fs::status(folder, error);
    const auto why = [&]() -> std::u16string {
        // Comes before the test of the error code, which a missing path sets as well.
        if (status.type() == fs::file_type::not_found)
            return fl::i18n::MessageCatalog::get_message(project_except::NoSuchFolder());
        if (error)
            return fl::i18n::to_ustring(error.message() + ".");
        if (!fs::is_directory(status))
            return fl::i18n::MessageCatalog::get_message(project_except::NotAFolder());
        // Looks at the link itself, so a dangling link still counts as a project file that is
        // there.
        if (!fs::exists(fs::symlink_status(folder / ProjectSettings::fileName, error)))
            return fl::i18n::MessageCatalog::get_message(project_except::NoProjectFile());
        return fl::i18n::MessageCatalog::get_message(project_except::ProjectNotOpen());
    };
    throwMessage<project_except::InvalidServicePlatform>(fl::filesystem::to_text(folder), why());
}

ProjectServicePlatform::SharedPtr ProjectServicePlatform::find(const upath& root) {
    if (auto project = registry().find(root))
        return project;
    // The weak form, because a project whose folder has been deleted can still be closed.
    std::error_code error;
    const auto canonical =
        std::filesystem::weakly_canonical(std::filesystem::absolute(root, error), error);
    // The keys have no trailing separator, but the path of a deleted folder can keep one:
    // "/work/gone/" is looked up as "/work/gone".
    return registry().find(canonical.has_filename() ? canonical : canonical.parent_path());
}

bool ProjectServicePlatform::isPlatform(const upath& root) {
    return find(root) != nullptr;
}

ProjectServicePlatform::SharedPtr ProjectServicePlatform::open(const upath& canonicalRoot) {
    // The file is read without the lock. Of two threads that open a project, the first one wins.
    const SharedPtr project(new ProjectServicePlatform(canonicalRoot));
    closeProjectsAtExit();

    const std::lock_guard lock(registry().mutex);
    // An existing entry is left alone, so the second thread returns the first one's project and
    // drops its own, whose monitor never started.
    const auto [entry, isNew] = registry().projects.emplace(canonicalRoot.native(), project);
    // Started under the registry's lock, which shutDown needs too, so no other thread can stop the
    // monitor before it has started.
    if (isNew) {
        // The project owns the monitor and the monitor keeps this callback, so a strong pointer
        // here would keep both alive for good.
        project->monitor_->start([weak = std::weak_ptr(project)](const UserMessage& error) {
            const auto self = weak.lock();
            if (const auto service = self ? self->getArtifactService() : nullptr)
                service->notifyUser(error);
        });
    }
    return entry->second;
}

void ProjectServicePlatform::close(const upath& root) {
    if (const auto project = find(root))
        project->shutDown();
}

void ProjectServicePlatform::closeAll() {
    std::unique_lock lock(registry().mutex);
    // A copy, because shutDown takes the same mutex and erases from the map. It also keeps each
    // project alive during its shutdown.
    const auto projects = registry().projects;
    lock.unlock();

    for (const auto& [root, project] : projects) {
        try {
            project->shutDown();
        } catch (...) {
            logger.error("Failed to close the project at {0}: {1}", root, currentExceptionText());
        }
    }
}

void ProjectServicePlatform::shutDown() {
    std::shared_ptr<IProjectLifecycleService> service;
    {
        const std::scoped_lock lock(registry().mutex, mutex_);
        // A second close ends here. Since the flag and the service change under one lock,
        // setArtifactService either registers in time for its service to be told, or throws.
        if (std::exchange(closed_, true))
            return;
        registry().projects.erase(root_.native());
        service = std::move(service_);
    }
    monitor_->stop();
    if (service)
        service->onProjectClosed();
}

std::shared_ptr<IProjectLifecycleService> ProjectServicePlatform::getArtifactService() const {
    const std::lock_guard lock(mutex_);
    return service_;
}

void ProjectServicePlatform::setArtifactService(std::shared_ptr<IProjectLifecycleService> service) {
    const std::lock_guard lock(mutex_);
    if (closed_)
        throwNoProject(root_);
    // A swap, so that a service that is replaced is destroyed without the lock.
    service_.swap(service);
}

ProjectService::SharedPtr ProjectService::get(const upath& root) {
    const auto project = ProjectServicePlatform::find(root);
    return project ? project->getProjectService() : nullptr;
}

} // namespace alm
