/*
 * Builds a settings adapter for a folder, preferring the project that is already open to the
 * project file on disk.
 */
#include "services/ProjectAdapter.h"

#include "services/ProjectMonitor.h"
#include "services/ProjectServicePlatform.h"

namespace alm {

GlobalProjectFactory& GlobalProjectFactory::get() {
    static GlobalProjectFactory factory;
    return factory;
}

std::unique_ptr<IProjectAdapter>
GlobalProjectFactory::createAdapter(const fl::filesystem::upath& folder) const {
    if (const auto project = ProjectServicePlatform::find(folder)) {
        return std::make_unique<SettingsAdapter>(
            project->getRootFolder(), project->getProjectService()->getAdapter().getSettings());
    }
    const auto root = ProjectSettings::findRoot(folder);
    if (root.empty())
        return nullptr;
    // Read from the root that was found, which need not be spelled like `folder`. These settings
    // are parsed afresh and shared with no open project.
    auto settings = ProjectSettings::parse(root, ProjectSettings::readText(root));
    return std::make_unique<SettingsAdapter>(
        root, std::make_shared<ProjectSettings>(std::move(settings)));
}

} // namespace alm
