#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace alm {

/// The live object of each storage folder, by the folder's prefix, for the whole process. It holds
/// them weakly, so an object goes when its last owner lets go. Never destroyed, as a handler may
/// still ask while the process exits. Safe from any thread.
template <class T>
class FolderRegistry {
public:
    static FolderRegistry& get() {
        static auto& instance = *new FolderRegistry;
        return instance;
    }

    /// The object of the folder that is still alive; null when there is none.
    std::shared_ptr<T> find(const std::string& prefix) {
        const std::lock_guard lock(mutex_);
        const auto found = objects_.find(prefix);
        return found == objects_.end() ? nullptr : found->second.lock();
    }

    /// The object of the folder, made by `make` when none is alive.
    template <class Make>
    std::shared_ptr<T> findOrMake(const std::string& prefix, Make make) {
        const std::lock_guard lock(mutex_);
        forgetExpired();
        auto& registered = objects_[prefix];
        auto object = registered.lock();
        if (!object)
            registered = object = make();
        return object;
    }

    /// Makes `object` the folder's, in place of any earlier one.
    void put(const std::string& prefix, const std::shared_ptr<T>& object) {
        const std::lock_guard lock(mutex_);
        forgetExpired();
        objects_[prefix] = object;
    }

private:
    void forgetExpired() {
        std::erase_if(objects_, [](const auto& entry) { return entry.second.expired(); });
    }

    std::mutex mutex_;
    std::map<std::string, std::weak_ptr<T>> objects_;
};

} // namespace alm
