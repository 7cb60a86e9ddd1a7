/*
 * Answers questions about a project from its root folder and a settings snapshot that can be
 * replaced at any time. The lock covers just the copy or replacement of the shared pointer: a
 * reader works on its own copy, which stays alive after a replacement. Two separate calls may
 * therefore see different settings.
 */
#include "services/SettingsAdapter.h"

#include "services/StorageFactory.h"

namespace alm {

namespace {

/// Neither the project's name nor its place, so that both can change without changing any id.
constexpr const char* storageCustomId = "project";

} // namespace

SettingsAdapter::Settings SettingsAdapter::getSettings() const {
    const std::lock_guard lock(mutex_);
    return settings_;
}

void SettingsAdapter::setSettings(Settings settings) {
    const std::lock_guard lock(mutex_);
    settings_ = std::move(settings);
}

std::u16string SettingsAdapter::getName() const {
    return getSettings()->name;
}

fl::filesystem::upath SettingsAdapter::getDerivedDataFolder() const {
    return root_ / ".alm";
}

std::vector<ArtifactStorage> SettingsAdapter::createStorages(const qf::zero::Model& model) const {
    const auto storage = StorageFactory(model).createStorage(
        StorageFactory::fileStorageType, storageCustomId,
        {{ArtifactStorage::addressKey, fl::filesystem::to_text(root_)}});
    // Copied from the settings of this moment: a later setSettings does not reach storages made
    // earlier.
    storage.setDerivedFolders(getSettings()->derivedFolders);
    return {storage};
}

bool SettingsAdapter::hasLabel(const std::u16string& address, const std::u16string& category,
                               const std::u16string& label) const {
    // One snapshot serves both lookups and keeps their iterators valid.
    const auto settings = getSettings();
    const auto file = settings->labels.find(address);
    if (file == settings->labels.end())
        return false;
    const auto found = file->second.find(category);
    return found != file->second.end() && found->second == label;
}

} // namespace alm
