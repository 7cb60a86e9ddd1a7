#pragma once

#include "foundation/Logger.h"
#include "jobs/ResourceManager.h"

#include <vector>

namespace alm {

/// The part of a Worker that does not depend on its job classes.
class WorkerBase {
public:
    WorkerBase(const WorkerBase&) = delete;
    WorkerBase& operator=(const WorkerBase&) = delete;

protected:
    explicit WorkerBase(std::shared_ptr<OperationStatus> status);
    ~WorkerBase() = default;

    /// The run of Worker::operator(). `stuck` is logged when the jobs that are left all wait; it is
    /// written where the job classes are known, so that the entry's function names them.
    void run(const utils::LogFormat& stuck);

private:
    std::shared_ptr<OperationStatus> status_;
    std::shared_ptr<JobQueue> queue_;

public:
    const std::shared_ptr<resource2::ResourceManager> resourceManager;
    /// The results of `provideExternal`, held until the run starts.
    std::vector<std::shared_ptr<resource2::IResourceRequest>> providedRequests;
};

/// Runs one job for each resource requested from its resource manager, on the caller's thread.
///
///     Worker<AnalysisJob> worker(status);
///     auto& manager = *worker.resourceManager;
///     worker.providedRequests.push_back(manager.provideExternal(GraphResource(graph)));
///     const auto request = manager.requestExternal<AnalysisJob::ProducedResource>(id);
///     worker();
///     const bool done = request->available();
template <class... JobTypes>
class Worker : public WorkerBase {
public:
    /// Without a status the worker makes its own.
    explicit Worker(std::shared_ptr<OperationStatus> status = nullptr)
        : WorkerBase(std::move(status)) {
        (resourceManager->setPrototype<typename JobTypes::ProducedResource>(
             std::make_shared<JobTypes>()),
         ...);
    }

    /// Runs the jobs, once. Cancellation is read before each job; the requests of the jobs that
    /// did not run stay unavailable. When the jobs that are left all wait for something that
    /// nobody will provide, the worker cancels the operation.
    void operator()() { run("Queue not empty, needs clearing."); }
};

} // namespace alm
