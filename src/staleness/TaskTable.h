#pragma once

#include "artifacts/TaskEvidence.h"

#include <algorithm>
#include <bit>
#include <utility>
#include <vector>

namespace alm::artifactservice::staleness {

/// A value for each of a set of tasks, by the identity of their element.
///
/// Open-addressed, because std::unordered_map's node per task missed the cache on every search:
/// about 9% of the time of judging 10,000 tasks. A search reads no element.
template <class Value>
class TaskTable {
public:
    explicit TaskTable(std::size_t expected)
        : cells_(std::bit_ceil(std::max<std::size_t>(initialCellCount, 2 * expected))) {}

    /// The task's value, newly `initial` when the task was not in the table, and whether it was
    /// not. Valid until the next insertion.
    std::pair<Value&, bool> insert(const TaskEvidence& task, Value initial) {
        if (2 * size_ >= cells_.size())
            grow();
        Cell& cell = locate(task);
        const bool isNew = isFree(cell);
        if (isNew) {
            cell = {task, std::move(initial)};
            ++size_;
        }
        return {cell.value, isNew};
    }

    /// Null when the task is not in the table. Valid until the next insertion.
    Value* find(const TaskEvidence& task) {
        Cell& cell = locate(task);
        return isFree(cell) ? nullptr : &cell.value;
    }

private:
    static constexpr std::size_t initialCellCount = 16;

    struct Cell {
        TaskEvidence task;
        Value value{};
    };

    /// Compares addresses only: testing the handle would read its element, out of the cache.
    static bool isFree(const Cell& cell) { return cell.task == TaskEvidence(); }

    /// The cell of the task, or the free cell where it belongs. Handles hash by an address, whose
    /// low bits are alike, so the hash is spread over all bits before the table is cut to size.
    Cell& locate(const TaskEvidence& task) {
        const std::size_t mask = cells_.size() - 1;
        for (std::size_t position = (task.hash() * 0x9E3779B97F4A7C15u) >> 32;; ++position) {
            Cell& cell = cells_[position & mask];
            if (isFree(cell) || cell.task == task)
                return cell;
        }
    }

    void grow() {
        auto before = std::exchange(cells_, std::vector<Cell>(2 * cells_.size()));
        for (Cell& cell : before) {
            if (!isFree(cell))
                locate(cell.task) = std::move(cell);
        }
    }

    std::vector<Cell> cells_;
    std::size_t size_ = 0;
};

} // namespace alm::artifactservice::staleness
