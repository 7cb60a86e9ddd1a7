#pragma once

#include <deque>
#include <memory>

namespace alm {

class IJob;

/// The jobs of one worker that have not run yet: first in, first out, among those that can run.
class JobQueue {
public:
    void push(std::shared_ptr<IJob> job) { jobs_.push_back(std::move(job)); }
    /// The next job that has all its dependencies. Null when there is none, so that a worker never
    /// spins on jobs that wait for ever; each of those then logs what it waits for.
    std::shared_ptr<IJob> pop();

    bool empty() const { return jobs_.empty(); }
    void clear() { jobs_.clear(); }

private:
    std::deque<std::shared_ptr<IJob>> jobs_;
};

} // namespace alm
