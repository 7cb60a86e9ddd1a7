#pragma once

#include "artifacts/ArtifactStorage.h"
#include "foundation/Path.h"

namespace alm {

/// What a project says about itself.
class IProjectAdapter {
public:
    virtual ~IProjectAdapter() = default;

    virtual std::u16string getName() const = 0;
    /// The folder ".alm" in the project's root. It may not exist yet.
    virtual fl::filesystem::upath getDerivedDataFolder() const = 0;
    /// Creates the definitions of the project's storages in a model.
    virtual std::vector<ArtifactStorage> createStorages(const qf::zero::Model& model) const = 0;
    /// Whether the file at that relative address carries the label in that category.
    virtual bool hasLabel(const std::u16string& address, const std::u16string& category,
                          const std::u16string& label) const = 0;
};

class GlobalProjectFactory {
public:
    static GlobalProjectFactory& get();

    /// Null when the folder is no project. Throws when its project file is malformed, unless the
    /// project is open: the adapter then has its last good settings.
    std::unique_ptr<IProjectAdapter> createAdapter(const fl::filesystem::upath& folder) const;
};

} // namespace alm
