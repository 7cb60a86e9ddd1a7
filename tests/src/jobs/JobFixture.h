#pragma once

#include "foundation/MainLoop.h"
#include "foundation/Text.h"
#include "project/TestProject.h"
#include "services/OperationStatus.h"

#include <gmock/gmock.h>

namespace alm::test {

/// A project whose work can be run one phase at a time.
class JobFixture : public testing::Test {
protected:
    using enum TransactionType;
    using Pending = std::map<TransactionType, std::size_t>;

    JobFixture() = default;
    explicit JobFixture(TestProject::Database database)
        : project(R"({"name": "Test"})", database) {}

    void run(TransactionType type) {
        const auto service = project.service();
        utils::MainLoop::processEvents();
        service->executeTransaction(createOperationForService(*service, 0), type, {});
    }

    /// The number of uuids of each type that has any.
    Pending pending() {
        Pending counts;
        for (const auto& [literal, type] : transactionTypeLiterals) {
            if (const auto count = project.service()->getNumPendingTransactions(type))
                counts[type] = count;
        }
        return counts;
    }

    /// Where the element's references lead, as "file#element"; "?" for one that is not connected.
    std::vector<std::string> targets(const std::string& file, const std::string& element) {
        std::vector<std::string> names;
        for (const auto& reference : project.artifact(file, element).getOutgoingRelationships()) {
            if (reference.getSlot())
                names.push_back(nameOf(reference.getDestinationItem().as<Artifact>()));
        }
        return names;
    }

    static std::string nameOf(const Artifact& artifact) {
        if (!artifact)
            return "?";
        return fl::i18n::to_string(artifact.getFile().getAddress() +
                                   (artifact.getIsFile() ? u"" : u'#' + artifact.getAddress()));
    }

    TestProject project;
};

} // namespace alm::test
