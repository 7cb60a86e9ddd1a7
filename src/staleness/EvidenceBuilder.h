#pragma once

#include "artifacts/TaskEvidence.h"
#include "objects/StdShareable.h"
#include "staleness/Baseline.h"
#include "support/Passkey.h"

#include <exception>

namespace alm {
class ArtifactService;
}
namespace alm::gdb {
class Graph;
}

namespace alm::artifactservice::staleness {

/// The evidence of one run of a task, while it is being put together.
///
///     auto builder = std::make_shared<EvidenceBuilder>("build", "brake");
///     builder->setInputsByAddress({{u"models/brake.model", u""}});
///     service->saveInputBaseline(builder);
///     // ... the task runs ...
///     builder->setOutputsByAddress({{u"out/brake.c", u""}});
///     const Uuid task = service->addTaskEvidence(builder);
///
/// A baseline that fails counts as taken, and writing the builder then fails with the same error.
/// Setting the outputs again mends the output side; failed inputs need a new builder.
///
/// One thread uses a builder at a time.
class EvidenceBuilder : public zcos::factory::full::StdShareable {
public:
    /// The path of a file, and the address of an element in it or, for the file itself, nothing.
    using AddressPair = std::array<std::u16string, 2>;

    /// What a write does when the graph has evidence of the same type and custom id.
    enum class UniquenessPolicyType : std::uint32_t {
        /// Removes the old evidence. The tasks downstream of it turn stale.
        Replace,
        /// Appends "#" and the first free number to the custom id.
        Increment,
        /// Throws "TaskUniquenessViolation".
        Error,
        /// Writes nothing.
        Ignore,
    };

    static std::string toString(UniquenessPolicyType policy);
    /// Ignores case. A text that names no policy gives `Error`.
    static UniquenessPolicyType uniquenessPolicyFromString(const std::string& text);

    EvidenceBuilder(const std::string& type, const std::string& customId);

    int getSharingType() const override { return 0; }
    std::string getFullyQualifiedZcosTypeName() const override {
        return "alm.internal.EvidenceBuilder";
    }

    /// Holds the type, the custom id and the custom data that the written evidence gets. The handle
    /// tests false once the builder is gone.
    TaskEvidence getTemplate() const { return template_; }

    /// Each replaces one list, and throws "InputBaselined" once the input baseline is taken. A uuid
    /// names an artifact or a task. A configuration that tests false is refused.
    void setInputsByUuid(const std::vector<Uuid>& uuids);
    void setInputsByAddress(const std::vector<AddressPair>& addresses);
    void setInputQueries(const std::vector<gdb::QueryConfiguration>& queries);
    /// Each replaces one list and discards the output baseline.
    void setOutputsByUuid(const std::vector<Uuid>& uuids);
    void setOutputsByAddress(const std::vector<AddressPair>& addresses);

    const std::vector<Uuid>& getInputUuids() const { return inputs_.uuids; }
    const std::vector<AddressPair>& getInputAddresses() const { return inputs_.addresses; }
    const std::vector<gdb::QueryConfiguration>& getInputQueries() const { return *inputQueries_; }
    /// The builder's own copies of its queries. It replaces them as a whole and never changes them,
    /// so a holder of this list sees them as they were given.
    std::shared_ptr<const std::vector<gdb::QueryConfiguration>> shareInputQueries() const {
        return inputQueries_;
    }
    const std::vector<Uuid>& getOutputUuids() const { return outputs_.uuids; }
    const std::vector<AddressPair>& getOutputAddresses() const { return outputs_.addresses; }

    bool getInputBaselined() const { return inputs_.baselined; }
    bool getOutputBaselined() const { return outputs_.baselined; }

    /// Whether the service analyses the files of a baseline just before it takes it. Without that,
    /// the baseline holds whatever the last update saw. Starts on.
    bool getAutoAnalyze() const { return autoAnalyze_; }
    void setAutoAnalyze(bool autoAnalyze) { autoAnalyze_ = autoAnalyze; }

    /// Starts as `Error`.
    UniquenessPolicyType getUniquenessPolicy() const { return uniquenessPolicy_; }
    void setUniquenessPolicy(UniquenessPolicyType policy) { uniquenessPolicy_ = policy; }

    /// The items that these name, once each and in the order given. One false handle stands for all
    /// that name nothing.
    static std::vector<Item> transfromToItems(const std::shared_ptr<gdb::Graph>& graph,
                                              const std::vector<Uuid>& uuids,
                                              const std::vector<AddressPair>& addresses);

    void createInputBaseline(Passkey<ArtifactService>, const std::shared_ptr<gdb::Graph>& graph);
    /// Throws "SourceOutputArtifact" for an output that is not derived.
    void createOutputBaseline(Passkey<ArtifactService>, const std::shared_ptr<gdb::Graph>& graph);
    /// Writes both baselines durably, or leaves the graph as it was. Returns the uuid of the new
    /// evidence; nil when the policy skipped it. A builder can be written more than once.
    Uuid createIntoGraph(Passkey<ArtifactService>, const std::shared_ptr<gdb::Graph>& graph) const;

private:
    /// What the task read, or what it wrote.
    struct Side {
        std::vector<Uuid> uuids;
        std::vector<AddressPair> addresses;
        bool baselined = false;
        Baseline baseline;
        /// Why the baseline could not be taken.
        std::exception_ptr failure;

        void takeBaseline(const std::function<Baseline()>& compute);
        void discardBaseline();
    };

    void refuseIfInputBaselined() const;

    qf::zero::Model templateModel_ = qf::zero::Model::create();
    TaskEvidence template_;
    bool autoAnalyze_ = true;
    UniquenessPolicyType uniquenessPolicy_ = UniquenessPolicyType::Error;
    Side inputs_;
    Side outputs_;
    std::shared_ptr<const std::vector<gdb::QueryConfiguration>> inputQueries_ =
        std::make_shared<const std::vector<gdb::QueryConfiguration>>();
};

} // namespace alm::artifactservice::staleness
