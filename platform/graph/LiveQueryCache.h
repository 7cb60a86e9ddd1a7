#pragma once

#include "artifacts/QueryConfiguration.h"
#include "graph/QueryResult.h"

#include <mutex>

namespace alm::gdb {

/// The results of named queries, kept until something that they read changes. Safe from any thread.
class LiveQueryCache {
public:
    QueryResult run(const qf::zero::Model& model, const QueryConfiguration& configuration);
    void clear();

private:
    std::mutex mutex_;
    std::uint64_t revision_ = 0;
    std::unordered_map<Uuid, QueryResult> results_;
};

} // namespace alm::gdb
