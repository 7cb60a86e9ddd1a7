/*
 * Pairs a fixed project root with a replaceable settings pointer, so that queries can run while
 * another thread installs new settings.
 */
#pragma once

#include "services/ProjectSettings.h"

#include <mutex>

namespace alm {

/// The adapter of a project that a project file describes. Safe from any thread.
class SettingsAdapter final : public IProjectAdapter {
public:
    using Settings = std::shared_ptr<const ProjectSettings>;

    SettingsAdapter(fl::filesystem::upath root, Settings settings)
        : root_(std::move(root)), settings_(std::move(settings)) {}

    Settings getSettings() const;
    void setSettings(Settings settings);

    std::u16string getName() const override;
    fl::filesystem::upath getDerivedDataFolder() const override;
    std::vector<ArtifactStorage> createStorages(const qf::zero::Model& model) const override;
    bool hasLabel(const std::u16string& address, const std::u16string& category,
                  const std::u16string& label) const override;

private:
    // Const, so it is read without the lock.
    const fl::filesystem::upath root_;
    mutable std::mutex mutex_;
    // Guarded by `mutex_`. Must not be null, since the queries dereference it unchecked.
    Settings settings_;
};

} // namespace alm
