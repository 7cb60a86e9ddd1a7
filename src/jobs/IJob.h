#pragma once

#include "foundation/Logger.h"
#include "jobs/Resource.h"

#include <memory>

namespace resource_core {
struct BaseMsgID;
}

namespace alm {

class OperationStatus;
class UserMessage;

namespace resource2 {
class IResourceRequest;
class ResourceManager;
} // namespace resource2

/// A piece of work as the queue and the resource manager see it. Job classes derive from Job.
class IJob {
public:
    IJob(const IJob&) = delete;
    IJob& operator=(const IJob&) = delete;
    virtual ~IJob() = default;

    /// A fresh job of the same class.
    virtual std::shared_ptr<IJob> create() const = 0;

    virtual void setResourceManager(std::weak_ptr<resource2::ResourceManager> manager) = 0;
    void setOperationStatus(std::shared_ptr<OperationStatus> status) {
        status_ = std::move(status);
    }
    /// The request for the job's product. Its id becomes the job's.
    void setResourceRequestToFulfill(const std::shared_ptr<resource2::IResourceRequest>& request);
    const resource2::ResourceIDType& getID() const { return id_; }

    virtual void requestDependentResources() = 0;
    virtual bool dependentResourcesAvailable() const = 0;
    /// Logs what the job still waits for.
    virtual void reportUnavailableRequests() const = 0;

    /// Does nothing while a dependency is missing. An exception of the work completes the job too:
    /// it is logged, shown to the user and set as the error of the job's request.
    void doWork();
    bool completed() const { return completed_; }

    void notifyUser(const UserMessage& message) const;
    void updateMessage(resource_core::BaseMsgID id) const;

protected:
    IJob() = default;

    /// Ends by providing the product.
    virtual void doWorkImpl() = 0;
    virtual void setError(const std::u16string& text) = 0;
    virtual void setRequestToFulfill(std::shared_ptr<resource2::IResourceRequest> request) = 0;

    static constexpr utils::Logger jobLogger_{"Job"};

private:
    void fail(const UserMessage& error);

    resource2::ResourceIDType id_;
    std::shared_ptr<OperationStatus> status_;
    bool completed_ = false;
};

} // namespace alm
