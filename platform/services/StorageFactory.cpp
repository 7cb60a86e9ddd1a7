/*
 * Keeps one process-wide table from type name to prototype, and forwards each request for a
 * storage, handler or observer to the prototype found there. The lock is held for the lookup
 * alone; the shared pointer keeps the prototype alive through the call, even if addPrototype
 * replaces it meanwhile. The file storage's prototype is entered when the table is first used, so
 * an added one of that type replaces it.
 */
#include "services/StorageFactory.h"

#include "foundation/Messages.h"
#include "foundation/Path.h"
#include "services/FileStorage.h"
#include "services/StorageHandler.h"

#include <map>
#include <mutex>

namespace alm {

namespace {

/// Prototypes are shared, so that one can be replaced while another thread still uses it.
class Prototypes {
public:
    using Ptr = std::shared_ptr<const IStorageFactoryPrototype>;

    static Prototypes& get() {
        // Never destroyed: a service may still be at work while the process exits.
        static auto& instance = *new Prototypes;
        return instance;
    }

    void add(Ptr prototype) {
        const auto type = prototype->getTypeName();
        const std::lock_guard lock(mutex_);
        // The swap leaves a replaced prototype in the parameter, which outlives the lock, so if
        // this was its last owner, its destructor runs with the mutex free.
        byType_[type].swap(prototype);
    }

    Ptr find(const std::string& type) const {
        const std::lock_guard lock(mutex_);
        const auto found = byType_.find(type);
        return found == byType_.end() ? nullptr : found->second;
    }

private:
    Prototypes() { add(std::make_shared<FileStoragePrototype>()); }

    mutable std::mutex mutex_;
    std::map<std::string, Ptr> byType_;
};

} // namespace

ArtifactStorage IStorageFactoryPrototype::createFolderStorage(const qf::zero::Model& model,
                                                              const std::string& customId,
                                                              const Parameters& parameters) const {
    const auto type = getTypeName();
    const auto address = parameters.find(ArtifactStorage::addressKey);
    if (address == parameters.end())
        throwMessage<artifacts::InvalidStorageAddress>(std::string("UNSET"), type);

    const auto folder = fl::filesystem::to_path(address->second);
    // A failed look at the disk counts as "not a folder", so the caller gets InvalidStorageAddress
    // and not a filesystem error.
    std::error_code ignored;
    // A relative path is refused even where it exists, since its meaning would change with the
    // working directory.
    if (!folder.is_absolute() || !is_directory(folder, ignored))
        throwMessage<artifacts::InvalidStorageAddress>(address->second, type);

    const auto storage = ArtifactStorage::Builder{type, customId}.createStorage(model);
    // Keeps the address text as it was given, not a normalized form.
    storage.setCustomData(ArtifactStorage::addressKey, address->second);
    return storage;
}

void StorageFactory::addPrototype(std::unique_ptr<IStorageFactoryPrototype> prototype) {
    // Checked here because `add` asks the prototype for its type name at once.
    if (!prototype)
        throw std::invalid_argument("A storage prototype must not be null.");
    Prototypes::get().add(std::move(prototype));
}

ArtifactStorage StorageFactory::createStorage(const std::string& type, const std::string& customId,
                                              const Parameters& parameters) const {
    const auto prototype = Prototypes::get().find(type);
    if (!prototype) {
        throw std::invalid_argument("No prototype is registered for the storage type \"" + type +
                                    "\".");
    }
    return prototype->createStorage(model_, customId, parameters);
}

std::unique_ptr<IStorageHandler> StorageFactory::createHandler(const ArtifactStorage& storage) {
    const auto prototype = Prototypes::get().find(storage.getType());
    return prototype ? prototype->createHandler(storage) : nullptr;
}

std::shared_ptr<IStorageObserver> StorageFactory::createObserver(const ArtifactStorage& storage) {
    const auto prototype = Prototypes::get().find(storage.getType());
    return prototype ? prototype->createObserver(storage) : nullptr;
}

} // namespace alm
