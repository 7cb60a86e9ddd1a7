#pragma once

#include "artifacts/ArtifactStorage.h"

namespace alm {

class IStorageHandler;
class IStorageObserver;

/// Makes the storages, handlers and observers of one storage type.
class IStorageFactoryPrototype {
public:
    virtual ~IStorageFactoryPrototype() = default;

    virtual std::string getTypeName() const = 0;
    virtual ArtifactStorage createStorage(const qf::zero::Model& model, const std::string& customId,
                                          const Parameters& parameters) const = 0;
    virtual std::unique_ptr<IStorageHandler>
    createHandler(const ArtifactStorage& storage) const = 0;
    /// Null when storages of this type are not observed.
    virtual std::shared_ptr<IStorageObserver>
    createObserver(const ArtifactStorage& storage) const = 0;

protected:
    /// A storage of this type whose folder is the parameter "address". Throws
    /// "InvalidStorageAddress" unless that is the absolute path of a folder.
    ArtifactStorage createFolderStorage(const qf::zero::Model& model, const std::string& customId,
                                        const Parameters& parameters) const;
};

/// Finds the prototype for a storage type. The prototypes belong to the process, and the file
/// storage's is always among them. Safe from any thread.
class StorageFactory {
public:
    /// The type of a storage that holds the regular files below a folder.
    static constexpr const char* fileStorageType = "file_storage";

    /// New storages are created in `model`.
    explicit StorageFactory(qf::zero::Model model) : model_(std::move(model)) {}

    /// Replaces an earlier prototype of the same type.
    static void addPrototype(std::unique_ptr<IStorageFactoryPrototype> prototype);

    /// Throws for a type without prototype.
    ArtifactStorage createStorage(const std::string& type, const std::string& customId,
                                  const Parameters& parameters) const;
    /// Both are null for a type without prototype.
    static std::unique_ptr<IStorageHandler> createHandler(const ArtifactStorage& storage);
    static std::shared_ptr<IStorageObserver> createObserver(const ArtifactStorage& storage);

private:
    qf::zero::Model model_;
};

} // namespace alm
