#pragma once

#include "foundation/Path.h"

#include <memory>
#include <mutex>

namespace alm {

class IProjectLifecycleService;
class ProjectMonitor;

/// An open project: a folder with the file "alm-project.json". It holds the project's services and
/// keeps its folders on the search path until the project is closed. Safe from any thread.
class ProjectServicePlatform {
public:
    using SharedPtr = std::shared_ptr<ProjectServicePlatform>;

    /// Opens the project on first request; every spelling of a folder gives the same object. Null
    /// when the folder is no project. Throws when the project file is malformed.
    static SharedPtr get(const fl::filesystem::upath& root);
    /// Throws "InvalidServicePlatform", which names the folder and says why no project is open
    /// there: it does not exist, is no folder, holds no project file, or is not open.
    [[noreturn]] static void throwNoProject(const fl::filesystem::upath& root);
    /// Null unless a project is open at that root. Asked with the text of getRootFolder, this makes
    /// no system call.
    static SharedPtr find(const fl::filesystem::upath& root);
    /// Whether a project is open at that root.
    static bool isPlatform(const fl::filesystem::upath& root);
    /// Does nothing when no project is open there.
    static void close(const fl::filesystem::upath& root);
    /// Logs a failure and goes on with the other projects. Also runs when the process exits.
    static void closeAll();

    /// Absolute, and free of symbolic links.
    const fl::filesystem::upath& getRootFolder() const { return root_; }
    const std::shared_ptr<ProjectMonitor>& getProjectService() const { return monitor_; }

    /// Null while none is registered.
    std::shared_ptr<IProjectLifecycleService> getArtifactService() const;
    /// Throws "InvalidServicePlatform" once the project is closed.
    void setArtifactService(std::shared_ptr<IProjectLifecycleService> service);

private:
    explicit ProjectServicePlatform(fl::filesystem::upath root);

    static SharedPtr open(const fl::filesystem::upath& canonicalRoot);
    void shutDown();

    const fl::filesystem::upath root_;
    const std::shared_ptr<ProjectMonitor> monitor_;

    mutable std::mutex mutex_;
    std::shared_ptr<IProjectLifecycleService> service_;
    bool closed_ = false;
};

} // namespace alm
