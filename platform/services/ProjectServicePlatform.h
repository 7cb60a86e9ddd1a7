#pragma once

#include "foundation/Path.h"

#include <memory>

namespace alm {

class IProjectLifecycleService;

/// An open project: a folder with the file "alm-project.json". It holds the project's services and
/// keeps its folders on the search path until the project is closed. Safe from any thread.
class ProjectServicePlatform {
public:
    using SharedPtr = std::shared_ptr<ProjectServicePlatform>;

    /// Opens the project on first request; every spelling of a folder gives the same object. Null
    /// when the folder is no project. Throws when the project file is malformed.
    static SharedPtr get(const fl::filesystem::upath& root);
    /// Whether a project is open at that root.
    static bool isPlatform(const fl::filesystem::upath& root);
    /// Does nothing when no project is open there.
    static void close(const fl::filesystem::upath& root);
    static void closeAll();

    /// Absolute, and free of symbolic links.
    const fl::filesystem::upath& getRootFolder() const;

    /// Null while none is registered.
    std::shared_ptr<IProjectLifecycleService> getArtifactService() const;
    void setArtifactService(std::shared_ptr<IProjectLifecycleService> service);

private:
    // Private state: for the implementer.
};

} // namespace alm
