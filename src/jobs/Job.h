/*
 * Gives a job class its typed link to the resource manager. A job requests its dependencies, each
 * kept in the store for its class, and may run once every stored request is available. Its work
 * then reads the values with getResource and ends with provide, which hands the product to the
 * manager. The manager and the request to fulfil are held weakly, so each use has to lock them
 * first.
 */
#pragma once

#include "foundation/Exception.h"
#include "jobs/IJob.h"
#include "jobs/ResourceManager.h"

#include <algorithm>
#include <tuple>

namespace alm {

/// A job's requests for the resources of one class. It keeps them, and so their resources, alive.
template <class R>
class JobResourceStore {
public:
    using Request = typename resource2::ResourceRequest<R>::SharedPtr;

    // A second request with the same id replaces the first, so an id is waited for once.
    void add(const Request& request) { requests_[request->getResourceID()] = request; }

    const R& get(const resource2::ResourceIDType& id) const {
        const auto found = requests_.find(id);
        if (found == requests_.end())
            throw InternalException("No resource request available with passed ID and type.");
        return found->second->getResource();
    }

    // True for an empty store: a job that has requested nothing of this class does not wait for
    // it. Hence the requests must be made before this answer means anything.
    bool allAvailable() const {
        return std::ranges::all_of(requests_,
                                   [](const auto& entry) { return entry.second->available(); });
    }

    void reportUnavailableRequests(const utils::Logger& logger) const {
        for (const auto& [id, request] : requests_) {
            if (!request->available())
                logger.debug("Resource request with id {0} not available.", id);
        }
    }

private:
    std::map<resource2::ResourceIDType, Request> requests_;
};

/// The base of a job that produces one resource of the class `Produced` from resources of the
/// classes `Dependent`.
template <class Produced, class... Dependent>
class Job : public IJob {
public:
    using ProducedResource = Produced;
    template <class R>
    using shared_request = typename resource2::ResourceRequest<R>::SharedPtr;

    void setResourceManager(std::weak_ptr<resource2::ResourceManager> manager) final {
        manager_ = std::move(manager);
    }

    bool dependentResourcesAvailable() const final {
        // Every store has to agree. A job without dependent classes is ready at once, since an
        // empty fold over && is true.
        return (store<Dependent>().allAvailable() && ...);
    }

    void reportUnavailableRequests() const final {
        jobLogger_.debug("Unavailable Requests for job {0}.", getID());
        const auto request = requestToFulfill_.lock();
        if (!request) {
            jobLogger_.debug("Resource request to fullfil with this job expired {0}.", getID());
        } else if (!request->valid()) {
            jobLogger_.debug("Resource request to fullfil with this job is not valid {0}. {1}",
                             getID(), request->getError());
        }
        (store<Dependent>().reportUnavailableRequests(jobLogger_), ...);
    }

protected:
    template <class R>
    shared_request<R> requestResource(const resource2::ResourceIDType& id = {}) {
        const auto manager = manager_.lock();
        // A manager that is gone is treated like a refused request: both give null and end in the
        // exception below.
        auto request = manager ? manager->template requestInternal<R>(id) : nullptr;
        if (!request)
            throw InternalException("Cannot fulfill dependent resource request.");
        jobLogger_.debug("Job {0} requesting resource {1}.", getID(), id);
        // The store is chosen by type, so R must occur exactly once among the classes in
        // Dependent; otherwise this does not compile.
        std::get<JobResourceStore<R>>(stores_).add(request);
        return request;
    }

    /// The value of a resource that the job has requested.
    template <class R>
    auto getResource(const resource2::ResourceIDType& id = {}) const {
        // Throws if the job has not requested this id. The plain auto return type drops any
        // reference, so the caller gets an object of its own.
        return store<R>().get(id).getValue();
    }

    /// Delivers the job's product with this value.
    void provide(auto value) const {
        // If the manager has gone, the product is dropped without an error. The product carries
        // the job's id, which came from the request that it fulfils.
        if (const auto manager = manager_.lock())
            manager->provide(Produced(getID(), std::move(value)));
    }

    void setError(const std::u16string& text) final {
        // Once the request has expired there is nothing to set the error on.
        if (const auto request = requestToFulfill_.lock())
            request->setError(text);
    }

    void setRequestToFulfill(std::shared_ptr<resource2::IResourceRequest> request) final {
        // Kept as a weak pointer, so the job does not keep its own request alive.
        requestToFulfill_ = request;
    }

private:
    template <class R>
    const JobResourceStore<R>& store() const {
        return std::get<JobResourceStore<R>>(stores_);
    }

    std::weak_ptr<resource2::ResourceManager> manager_;
    std::weak_ptr<resource2::IResourceRequest> requestToFulfill_;
    std::tuple<JobResourceStore<Dependent>...> stores_;
};

} // namespace alm
