#pragma once

#include "artifacts/ArtifactStorage.h"

namespace alm {

/// A file, or an element inside a file.
///
/// Its uuid is random and survives edits and moves. Its id follows from its address, and is how an
/// analysed artifact finds its stored counterpart. `model.query<Artifact>(type)` lists one type.
class Artifact : public Item {
public:
    using Item::Item;
    static constexpr qf::zero::ClassId classId = ArtifactClass;
    static bool isClass(qf::zero::ClassId id) { return id == classId; }

    /// The artifact is created in the model of its storage or file. Throws when the address is
    /// taken there.
    struct Builder {
        std::string type;
        std::u16string address;
        std::u16string label = {};

        Artifact createFile(const ArtifactStorage& storage) const;
        /// The containment relationship from its parent is the caller's to add.
        Artifact createElement(const Artifact& file) const;
    };

    static Uuid createFileId(std::u16string_view address, const Uuid& storageUuid);
    static Uuid createElementId(std::u16string_view address, const Uuid& fileId);

    const std::string& getType() const;
    /// Of a file: relative to its storage. Of an element: within its file.
    const std::u16string& getAddress() const;
    const std::u16string& getLabel() const;
    void setLabel(std::u16string label) const;

    bool getIsFile() const;
    bool getIsElement() const { return !getIsFile(); }
    /// The file of an element at any depth; a false handle for a file.
    Artifact getParentArtifact() const;
    /// The artifact itself when it is a file, otherwise its file.
    Artifact getFile() const;
    /// The elements of a file, at any depth.
    std::vector<Artifact> getElements() const;
    ArtifactStorage getStorage() const;

    /// Whether the file is made by a task rather than by a person: it was marked so, or it lies
    /// below a derived folder of its storage. An element answers for its file.
    bool getIsDerived() const;
    void setIsDerived(bool derived) const;

    /// The checksum of the content that was last analysed successfully; empty before that.
    const std::string& getChecksum() const;
    void setChecksum(std::string checksum) const;
    AnalysisStatusType getLastAnalysisStatus() const;
    void setLastAnalysisStatus(AnalysisStatusType status) const;
    const std::u16string& getLastAnalysisInfo() const;
    void setLastAnalysisInfo(std::u16string info) const;
    /// False before the first analysis.
    bool hasFailedAnalysis() const;

    /// The slots whose handling artifact this is.
    std::vector<Slot> getSlots() const;
};

} // namespace alm
