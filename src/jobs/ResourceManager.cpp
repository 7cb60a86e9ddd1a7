/*
 * Connects requests for resources with the jobs that produce them. An internal request is
 * registered in its table before its job is created; the job's dependencies are requested next,
 * and then the job is queued. A delivered resource stays in the internal request until the last
 * holder lets go, and the deallocation callback then moves it to the external request. An error
 * takes the shorter way, through the error callback at once.
 */
#include "jobs/ResourceManager.h"

#include "foundation/Logger.h"
#include "jobs/IJob.h"
#include "jobs/JobQueue.h"
#include "services/OperationStatus.h"

namespace alm::resource2 {

namespace {

constexpr utils::Logger logger("ResourceManager");

} // namespace

// Incremented before use, once for each resource class, so the first class gets 1. It is atomic
// because the first uses of different classes may happen on different threads.
std::atomic<ResourceManager::TypeID> ResourceManager::IDCounter = 0;

std::shared_ptr<ResourceManager> ResourceManager::create(std::shared_ptr<JobQueue> queue,
                                                         std::shared_ptr<OperationStatus> status) {
    // The constructor is private, so std::make_shared cannot reach it. A shared owner is needed,
    // since weak_from_this would otherwise give the requests and jobs an empty pointer.
    return std::shared_ptr<ResourceManager>(
        new ResourceManager(std::move(queue), std::move(status)));
}

void ResourceManager::throwIfRunPhase() const {
    if (runPhase_)
        throw InternalException("Cannot request or provide external resources during the run.");
}

void ResourceManager::cleanup() {
    // Moved out first, since each request that dies looks into its table.
    for (auto& [type, table] : tables_)
        std::exchange(table.external, {});
}

ResourceManager::RequestPtr ResourceManager::addInternal(Table& table, const ResourceIDType& id) {
    // The table is a part of the manager, so its reference may be used only while the lock holds
    // the manager. A request that outlives the manager does nothing here.
    const auto whileAlive = [&](auto handle) {
        return [manager = weak_from_this(), &table, handle](IResourceRequest& request) {
            if (const auto alive = manager.lock())
                handle(table, request);
        };
    };
    auto request = table.makeRequest(id);
    request->onError(whileAlive(handleError));
    request->onDeallocate(whileAlive(handleDeallocate));
    table.internal.emplace(id, request);
    return request;
}

ResourceManager::RequestPtr ResourceManager::requestInternal(Table& table,
                                                             const ResourceIDType& id) {
    // The lock gives null when the registered request is just being destroyed, so callers must
    // allow for that.
    if (const auto found = table.internal.find(id); found != table.internal.end())
        return found->second.lock();

    // Registered before the job exists, so that a dependency asking for the same id meanwhile
    // finds this request and does not schedule a second job.
    auto request = addInternal(table, id);
    try {
        createAndScheduleJob(table, request);
    } catch (const IUserException& exception) {
        logger.error("{0}", exception.ToUstring());
        request->setError(exception.ToUstring());
    } catch (...) {
        logger.error("Unknown exception constructing job.");
        request->setError(u"UNKNOWN");
    }
    return request;
}

ResourceManager::RequestPtr ResourceManager::requestExternal(Table& table,
                                                             const ResourceIDType& id) {
    throwIfRunPhase();
    const auto internal = requestInternal(table, id);
    auto external = table.makeRequest(id);
    // A registration outlives its request only while that request is being destroyed.
    if (!internal) {
        external->setError(u"The request for resource " + id + u" has ended.");
        return external;
    }
    // An error from creating the job was reported before any external entry existed, so
    // handleError could not pass it on. It is copied here.
    if (!internal->valid()) {
        external->setError(internal->getError());
        return external;
    }
    const ExternalEntry entry{external, internal->available() ? nullptr : internal};
    // An entry stays until a resource or an error reaches it, even if its caller has dropped the
    // request, and the id is taken until then.
    if (!table.external.try_emplace(id, entry).second)
        throw InternalException("Cannot request resource with same ID twice!");
    return external;
}

void ResourceManager::createAndScheduleJob(const Table& table, const RequestPtr& request) {
    if (!table.prototype)
        return;
    auto job = table.prototype->create();
    job->setResourceManager(weak_from_this());
    job->setOperationStatus(status_->createSubOperation(1, 1));
    job->setResourceRequestToFulfill(request);
    scheduleJob(std::move(job));
}

void ResourceManager::scheduleJob(std::shared_ptr<IJob> job) {
    // Comes before the push, so that jobs scheduled for the dependencies enter the queue ahead of
    // this one.
    job->requestDependentResources();
    queue_->push(std::move(job));
}

ResourceManager::RequestPtr ResourceManager::takeAwaited(Table& table, const ResourceIDType& id) {
    const auto found = table.internal.find(id);
    auto request = found == table.internal.end() ? nullptr : found->second.lock();
    // The request is locked before awaited is reset. In the other order it could die without its
    // resource when the manager was its last holder.
    if (!request)
        logger.error("No valid resource request found for provided resource {0}", id);
    else if (const auto entry = table.external.find(id); entry != table.external.end())
        entry->second.awaited.reset();
    return request;
}

void ResourceManager::handleError(Table& table, IResourceRequest& request) {
    if (const auto entry = table.external.extract(request.getResourceID())) {
        if (const auto external = entry.mapped().request.lock())
            external->setError(request.getError());
    }
}

void ResourceManager::handleDeallocate(Table& table, IResourceRequest& request) {
    table.internal.erase(request.getResourceID());
    // Without a resource there is nothing to hand over, and swap would throw.
    if (!request.available())
        return;
    if (const auto entry = table.external.extract(request.getResourceID())) {
        if (const auto external = entry.mapped().request.lock())
            external->swap(request);
    }
}

} // namespace alm::resource2
