#pragma once

#include "artifacts/Item.h"

namespace alm {

/// A place that holds files. Its uuid equals its id and comes from type and custom id alone, so a
/// project folder can be moved or copied together with its database.
class ArtifactStorage : public CustomDataHolder {
public:
    using CustomDataHolder::CustomDataHolder;
    static constexpr qf::zero::ClassId classId = StorageClass;
    static bool isClass(qf::zero::ClassId id) { return id == classId; }

    /// The custom data entry that holds a storage's folder.
    static constexpr const char16_t* addressKey = u"address";

    struct Builder {
        std::string type;
        std::string customId;

        /// Throws when the model already has that storage.
        ArtifactStorage createStorage(const qf::zero::Model& model) const;
    };

    static Uuid createId(std::string_view type, std::string_view customId);

    const std::string& getType() const;
    const std::string& getCustomId() const;

    /// The storage's file artifacts, without their elements.
    std::vector<Artifact> getArtifacts() const;

    /// The folders whose files are derived, as relative addresses; the empty one is the root.
    const std::vector<std::u16string>& getDerivedFolders() const;
    void setDerivedFolders(std::vector<std::u16string> folders) const;

    /// The search-path entries below the storage's folder when files were last resolved.
    const std::vector<std::u16string>& getZORBINSearchPath() const;
    void setZORBINSearchPath(std::vector<std::u16string> entries) const;

    /// Takes over another storage's custom data and derived folders. Artifacts and the saved search
    /// path stay.
    void updateFrom(const ArtifactStorage& definition) const;
};

} // namespace alm
