#pragma once

#include "foundation/Uuid.h"
#include "view/model/HierarchyRenderer.h"

/// The contents of a unit's buckets, each grouped by file.
namespace alm::artifactservice::view::ap {

/// The requirements that the unit's design traces to.
class Requirements : public IHierarchyRenderer {
public:
    explicit Requirements(const Uuid& unit) : unit_(unit) {}
    NodeHandles createChildren(TreeViewModel& model) const override;

private:
    Uuid unit_;
};

/// The unit itself and what its design requires.
class Design : public IHierarchyRenderer {
public:
    explicit Design(const Uuid& unit) : unit_(unit) {}
    NodeHandles createChildren(TreeViewModel& model) const override;

private:
    Uuid unit_;
};

/// The test cases that trace to the unit itself or, as the subset, only to parts of its design.
/// When there are any, a bucket of their results follows them.
class TestCases : public IHierarchyRenderer {
public:
    TestCases(const Uuid& unit, bool subset) : unit_(unit), subset_(subset) {}
    NodeHandles createChildren(TreeViewModel& model) const override;

private:
    Uuid unit_;
    bool subset_;
};

/// The results and reports that trace to any of the test cases.
class TestResults : public IHierarchyRenderer {
public:
    explicit TestResults(std::vector<Uuid> testCases) : testCases_(std::move(testCases)) {}
    NodeHandles createChildren(TreeViewModel& model) const override;

private:
    std::vector<Uuid> testCases_;
};

} // namespace alm::artifactservice::view::ap
