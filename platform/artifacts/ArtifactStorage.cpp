/*
 * Creates storages and gives access to their records. A storage is the root of ownership: files
 * link to it as their owner, and their ids are built on its uuid, which must therefore stay
 * reproducible.
 */
#include "artifacts/ArtifactStorage.h"

#include "artifacts/Schema.h"

namespace alm {

using namespace schema;

ArtifactStorage ArtifactStorage::Builder::createStorage(const qf::zero::Model& model) const {
    // The same id serves as the record's name-based id and as the element's uuid, unlike for
    // artifacts.
    const Uuid id = createId(type, customId);
    auto storage = std::make_unique<StorageRecord>();
    storage->nameId = id;
    storage->type = type;
    storage->customId = customId;
    return ArtifactStorage(&model.store().insert(std::move(storage), id));
}

Uuid ArtifactStorage::createId(std::string_view type, std::string_view customId) {
    // The nil uuid stands in for a scope, as a storage has no parent.
    return schema::createId(StorageClass, nilUuid, type, customId);
}

const std::string& ArtifactStorage::getType() const {
    return record<StorageRecord>(*this).type;
}

const std::string& ArtifactStorage::getCustomId() const {
    return record<StorageRecord>(*this).customId;
}

std::vector<Artifact> ArtifactStorage::getArtifacts() const {
    // Elements do not appear because their owner is their file.
    return referrers<Artifact>(*this, role::owner);
}

const std::vector<std::u16string>& ArtifactStorage::getDerivedFolders() const {
    return record<StorageRecord>(*this).derivedFolders;
}

void ArtifactStorage::setDerivedFolders(std::vector<std::u16string> folders) const {
    set(*this, &StorageRecord::derivedFolders, std::move(folders));
}

const std::vector<std::u16string>& ArtifactStorage::getZORBINSearchPath() const {
    return record<StorageRecord>(*this).searchPath;
}

void ArtifactStorage::setZORBINSearchPath(std::vector<std::u16string> entries) const {
    set(*this, &StorageRecord::searchPath, std::move(entries));
}

// Type and custom id stay untouched, since the uuid is derived from them. Both changes share one
// transaction, and the commit comes last, so it is not reached if a setter throws.
void ArtifactStorage::updateFrom(const ArtifactStorage& definition) const {
    auto transaction = getModel().beginTransaction();
    setCustomData(definition.getCustomData());
    setDerivedFolders(definition.getDerivedFolders());
    transaction.commit();
}

} // namespace alm
