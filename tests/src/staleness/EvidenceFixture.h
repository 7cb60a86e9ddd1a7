/*
 * Gives the staleness tests a project with fixed settings and short helpers around the service.
 * record returns the uuid by which evidence, stored and judge later find the task, and the
 * verdicts come back as letters that tests can compare.
 */
#pragma once

#include "common/GraphText.h"
#include "project/Task.h"
#include "project/TestProject.h"
#include "support/ModelLookups.h"

#include <gmock/gmock.h>

namespace alm::test {

class EvidenceFixture : public testing::Test {
protected:
    static constexpr const char* settings = R"({
        "derivedFolders": ["out"],
        "classifiers": {"unit": ["Role", "Unit"]},
        "labels": {"brake.model": {"Role": "Unit"}, "horn.model": {"Role": "Unit"}}})";

    ArtifactService& service() { return *project.service(); }
    Uuid record(const Task& task) { return service().addTaskEvidence(task.builder()); }
    TaskEvidence evidence(const Uuid& task) {
        return findTaskEvidenceByUuid(project.graph().getModel(), task);
    }
    std::string snapshot() { return graphText(project.graph(), Uuids::Shown); }

    /// The reasons for which a task is stale, as the letters D, T and Q; empty when it is not.
    static std::string reasons(bool direct, bool transitive, bool query) {
        return std::string(direct ? "D" : "") + (transitive ? "T" : "") + (query ? "Q" : "");
    }
    static std::string reasons(const artifactservice::staleness::StalenessStatus& status) {
        const auto text = reasons(status.DirectStale, status.TransitiveStale, status.QueryStale);
        // Each verdict that passes through here is also checked for consistency: the overall flag
        // must be set exactly when a reason is.
        EXPECT_EQ(status.Stale, !text.empty());
        return text;
    }
    // Reads the last verdict without judging again, unlike judge. In both, at(0) throws if the
    // task got no answer.
    std::string stored(const Uuid& task) { return reasons(service().getStaleness({task}).at(0)); }
    std::string judge(const Uuid& task,
                      const std::unordered_set<StalenessType>& kinds = {StalenessType::All}) {
        return reasons(service().updateStaleness({task}, kinds).at(0));
    }

    TestProject project{settings};
};

} // namespace alm::test
