/*
 * Creates artifacts in the graph store and reads and changes their records through light handles.
 * Files and elements share one record type; what the owner link points to tells them apart, a
 * storage for a file and a file for an element. Navigation, the derived state and the choice of
 * the id's scope all rest on that link.
 */
#include "artifacts/Artifact.h"

#include "artifacts/Schema.h"

#include <algorithm>

namespace alm {

using namespace schema;

namespace {

// The store is the owner's, so the artifact lands in the same model. The name-based id goes into
// the record, while the element itself gets a random uuid.
Artifact create(const Artifact::Builder& builder, const Uuid& id, Element& owner) {
    auto artifact = std::make_unique<ArtifactRecord>();
    artifact->nameId = id;
    artifact->type = builder.type;
    artifact->address = builder.address;
    artifact->label = builder.label;
    return Artifact(
        &owner.store()->insert(std::move(artifact), randomUuid(), {{role::owner, &owner}}));
}

// The slash must follow the folder's name: for "out", "out/a.c" lies below, but "output/a.c" and
// "out" itself do not. Folders therefore need to come without a trailing slash. The empty folder
// holds everything.
bool liesBelow(std::u16string_view address, std::u16string_view folder) {
    return folder.empty() ||
           (address.starts_with(folder) && address.substr(folder.size()).starts_with(u'/'));
}

} // namespace

Artifact Artifact::Builder::createFile(const ArtifactStorage& storage) const {
    return create(*this, createFileId(address, storage.getUuid()), storage.element());
}

Artifact Artifact::Builder::createElement(const Artifact& file) const {
    // Keeps ownership one level deep, so that getFile and getStorage reach their goal in a fixed
    // number of steps.
    if (!file.getIsFile())
        throw std::invalid_argument("An element is created in a file, not in another element.");
    // Built on the file's id and not on its uuid, which is random and would make the element's id
    // differ between databases.
    return create(*this, createElementId(address, file.getId()), file.element());
}

Uuid Artifact::createFileId(std::u16string_view address, const Uuid& storageUuid) {
    return createId(ArtifactClass, storageUuid, address);
}

Uuid Artifact::createElementId(std::u16string_view address, const Uuid& fileId) {
    return createId(ArtifactClass, fileId, address);
}

const std::string& Artifact::getType() const {
    return record<ArtifactRecord>(*this).type;
}

const std::u16string& Artifact::getAddress() const {
    return record<ArtifactRecord>(*this).address;
}

const std::u16string& Artifact::getLabel() const {
    return record<ArtifactRecord>(*this).label;
}

void Artifact::setLabel(std::u16string label) const {
    set(*this, &ArtifactRecord::label, std::move(label));
}

// Relies on the owner link that create sets on each artifact.
bool Artifact::getIsFile() const {
    return element().target(role::owner)->classId() == StorageClass;
}

Artifact Artifact::getParentArtifact() const {
    return getIsFile() ? Artifact() : Artifact(element().target(role::owner));
}

Artifact Artifact::getFile() const {
    return getIsFile() ? *this : Artifact(element().target(role::owner));
}

// Elements nested in other elements are found too, because their owner is the file and not their
// parent.
std::vector<Artifact> Artifact::getElements() const {
    return referrers<Artifact>(*this, role::owner);
}

ArtifactStorage Artifact::getStorage() const {
    return ArtifactStorage(getFile().element().target(role::owner));
}

// Worked out on each call, so a change to the storage's folders takes effect at once. The file's
// address is compared, since an element's own address is not relative to the storage.
bool Artifact::getIsDerived() const {
    const Artifact file = getFile();
    return record<ArtifactRecord>(file).derived ||
           std::ranges::any_of(file.getStorage().getDerivedFolders(), [&](const auto& folder) {
               return liesBelow(file.getAddress(), folder);
           });
}

// Sets the mark on the file even when called on an element. Clearing it does not make a file
// underived while it lies below a derived folder.
void Artifact::setIsDerived(bool derived) const {
    set(getFile(), &ArtifactRecord::derived, derived);
}

// Unlike the derived mark, checksum and analysis status are kept for each artifact, so an element
// does not answer for its file.
const std::string& Artifact::getChecksum() const {
    return record<ArtifactRecord>(*this).checksum;
}

void Artifact::setChecksum(std::string checksum) const {
    set(*this, &ArtifactRecord::checksum, std::move(checksum));
}

AnalysisStatusType Artifact::getLastAnalysisStatus() const {
    return record<ArtifactRecord>(*this).status;
}

void Artifact::setLastAnalysisStatus(AnalysisStatusType status) const {
    set(*this, &ArtifactRecord::status, status);
}

const std::u16string& Artifact::getLastAnalysisInfo() const {
    return record<ArtifactRecord>(*this).statusText;
}

void Artifact::setLastAnalysisInfo(std::u16string info) const {
    set(*this, &ArtifactRecord::statusText, std::move(info));
}

// Every status other than SUCCESS and NONE counts as failed, including one that is added later.
bool Artifact::hasFailedAnalysis() const {
    const auto status = getLastAnalysisStatus();
    return status != AnalysisStatusType::SUCCESS && status != AnalysisStatusType::NONE;
}

// Follows backwards the link that Slot::setHandlingArtifact sets.
std::vector<Slot> Artifact::getSlots() const {
    return referrers<Slot>(*this, role::handlingArtifact);
}

} // namespace alm
