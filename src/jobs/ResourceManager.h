#pragma once

#include "jobs/ResourceRequest.h"

#include <atomic>
#include <cstdint>
#include <map>
#include <unordered_map>

namespace alm {
class IJob;
class JobQueue;
class OperationStatus;
} // namespace alm

namespace alm::resource2 {

/// Brings together those who ask for a resource and the job that produces it. It serves one run, on
/// one thread.
///
/// An internal request stands for a resource within the run, and is shared by the jobs that need
/// it. An external request belongs to a caller outside the run. It gets the resource when the last
/// holder of the internal request lets go, or the error as soon as there is one.
class ResourceManager : public std::enable_shared_from_this<ResourceManager> {
public:
    using TypeID = std::uint64_t;

    static std::shared_ptr<ResourceManager> create(std::shared_ptr<JobQueue> queue,
                                                   std::shared_ptr<OperationStatus> status);

    /// Never 0, and the same for every manager of the process.
    template <class R>
    static TypeID getResourceTypeID() {
        static const TypeID id = ++IDCounter;
        return id;
    }

    /// Every resource of the class `R` is from now on produced by a job that `prototype` creates.
    template <class R>
    void setPrototype(std::shared_ptr<IJob> prototype) {
        tableOf<R>().prototype = std::move(prototype);
    }

    /// The first request for an id schedules its job. When that fails the request has the error;
    /// without a prototype it stays pending.
    template <class R>
    typename ResourceRequest<R>::SharedPtr requestInternal(const ResourceIDType& id) {
        return typed<R>(requestInternal(tableOf<R>(), id));
    }

    /// Throws in the run phase, and for an id that an external request already waits for.
    template <class R>
    typename ResourceRequest<R>::SharedPtr requestExternal(const ResourceIDType& id) {
        return typed<R>(requestExternal(tableOf<R>(), id));
    }

    /// Supplies a resource that no job produces. The caller holds the result until the jobs have
    /// requested it. Throws in the run phase.
    template <class R>
    typename ResourceRequest<R>::SharedPtr provideExternal(R resource) {
        throwIfRunPhase();
        Table& table = tableOf<R>();
        const auto holder = table.internal.contains(resource.getID())
                                ? nullptr
                                : addInternal(table, resource.getID());
        return deliver(table, std::move(resource));
    }

    /// Delivers a job's product. One that nobody has asked for is logged and dropped.
    template <class R>
    void provide(R resource) {
        deliver(tableOf<R>(), std::move(resource));
    }

    void setRunPhase() { runPhase_ = true; }
    void throwIfRunPhase() const;
    /// Ends the run. External requests that are still waiting stay unavailable.
    void cleanup();

private:
    using RequestPtr = std::shared_ptr<IResourceRequest>;

    struct ExternalEntry {
        std::weak_ptr<IResourceRequest> request;
        /// Keeps the internal request alive until its resource arrives.
        RequestPtr awaited;
    };

    /// All that is known about one class of resource.
    struct Table {
        RequestPtr (*makeRequest)(const ResourceIDType&) = nullptr;
        std::shared_ptr<IJob> prototype;
        std::unordered_map<ResourceIDType, std::weak_ptr<IResourceRequest>> internal;
        std::unordered_map<ResourceIDType, ExternalEntry> external;
    };

    ResourceManager(std::shared_ptr<JobQueue> queue, std::shared_ptr<OperationStatus> status)
        : queue_(std::move(queue)), status_(std::move(status)) {}

    template <class R>
    Table& tableOf() {
        Table& table = tables_[getResourceTypeID<R>()];
        table.makeRequest = [](const ResourceIDType& id) -> RequestPtr {
            return std::make_shared<ResourceRequest<R>>(id);
        };
        return table;
    }

    template <class R>
    static typename ResourceRequest<R>::SharedPtr typed(RequestPtr request) {
        return std::static_pointer_cast<ResourceRequest<R>>(std::move(request));
    }

    template <class R>
    static typename ResourceRequest<R>::SharedPtr deliver(Table& table, R resource) {
        auto request = typed<R>(takeAwaited(table, resource.getID()));
        if (request)
            request->setResource(std::move(resource));
        return request;
    }

    RequestPtr addInternal(Table& table, const ResourceIDType& id);
    RequestPtr requestInternal(Table& table, const ResourceIDType& id);
    RequestPtr requestExternal(Table& table, const ResourceIDType& id);
    void createAndScheduleJob(const Table& table, const RequestPtr& request);
    void scheduleJob(std::shared_ptr<IJob> job);

    /// The internal request for a resource that has arrived, no longer kept alive by the manager.
    static RequestPtr takeAwaited(Table& table, const ResourceIDType& id);
    static void handleError(Table& table, IResourceRequest& request);
    static void handleDeallocate(Table& table, IResourceRequest& request);

    static std::atomic<TypeID> IDCounter;

    std::shared_ptr<JobQueue> queue_;
    std::shared_ptr<OperationStatus> status_;
    /// Never erased from: the callbacks of requests refer to their table.
    std::map<TypeID, Table> tables_;
    bool runPhase_ = false;
};

} // namespace alm::resource2
