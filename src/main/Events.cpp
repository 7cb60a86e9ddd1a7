// The service's three signals, and the generic events that clients receive for them.

#include "main/ServiceSignals.h"

#include <nlohmann/json.hpp>

namespace alm {

// The subscriber stays connected until the returned connection is disconnected or the signal is
// destroyed. Destroying a plain boost connection does not disconnect it. The same holds for the
// two methods below.
boost::signals2::connection ArtifactService::onDirtyStatusChanged(Subscriber subscriber) {
    return signals_->dirtyStatusChanged.connect(std::move(subscriber));
}

boost::signals2::connection ArtifactService::onArtifactUpdateStarted(Subscriber subscriber) {
    return signals_->artifactUpdateStarted.connect(std::move(subscriber));
}

boost::signals2::connection ArtifactService::onArtifactUpdateEnded(Subscriber subscriber) {
    return signals_->artifactUpdateEnded.connect(std::move(subscriber));
}

void ArtifactService::emitDirtyStatusChanged() {
    // Without this check, a listener that counts pending work, as the generic forwarder below
    // does, would throw, since getNumPendingTransactions refuses a closed project.
    if (!projectClosed_)
        signals_->dirtyStatusChanged(self());
}

void ArtifactService::emitArtifactUpdateStarted() {
    if (!projectClosed_)
        signals_->artifactUpdateStarted(self());
}

// Also once a listener has closed the project, since it follows every start.
void ArtifactService::emitArtifactUpdateEnded() {
    signals_->artifactUpdateEnded(self());
}

// Connects one forwarder to each signal and hands the connections to the caller.
std::vector<boost::signals2::connection> ArtifactService::addGenericEventListenerImpl() {
    // The forwarders may hold `this`: only the service's own signals call them.
    const auto forward = [this](utils::LogFormat line, const std::u16string& name,
                                const nlohmann::json& payload) {
        logger_.debug(line, fl::filesystem::to_text(getProjectRoot()));
        emitGenericEvent(name, payload);
    };
    return {
        onDirtyStatusChanged([this, forward](const SharedPtr&) {
            // The counts are reduced to flags and read when the event is sent. With three waiting
            // files and no pending analysis, the payload is {"DirtyFiles": true, "DirtyAnalyses":
            // false}.
            forward("'DirtyStatusChanged' event emitted for project {0}", u"DirtyStatusChanged",
                    {{"DirtyFiles", getNumWaitingFiles() != 0},
                     {"DirtyAnalyses", getNumPendingTransactions(TransactionType::Analysis) != 0}});
        }),
        onArtifactUpdateStarted([forward](const SharedPtr&) {
            // The two update events have no data, so their payload is a JSON null.
            forward("'ArtifactUpdateStarted' event emitted for project {0}",
                    u"ArtifactUpdateStarted", nullptr);
        }),
        onArtifactUpdateEnded([forward](const SharedPtr&) {
            forward("'ArtifactUpdateEnded' event emitted for project {0}", u"ArtifactUpdateEnded",
                    nullptr);
        }),
    };
}

} // namespace alm
