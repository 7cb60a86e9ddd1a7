#pragma once

#include "services/UserMessage.h"

#include <chrono>

namespace alm {

class IServiceConnector;

/// The progress and the cancellation of a run, as a tree of operations.
///
/// An operation's progress is the weighted share of its own steps and its sub-operations that is
/// done. The last step completes it, whatever became of its sub-operations, and has no weight
/// beside them: an operation of one step is also done when they all are.
///
/// The whole tree has one cancel flag, one progress message and one set of listeners.
/// `cancel` and `getCanceled` are safe from any thread; the rest belongs to the thread that does
/// the work. Every call takes constant time, however many sub-operations there are.
class OperationStatus : public std::enable_shared_from_this<OperationStatus> {
public:
    using SharedPtr = std::shared_ptr<OperationStatus>;

    static SharedPtr create(unsigned steps);
    ~OperationStatus();

    /// A part that counts `weight` times as much as a step of this operation.
    SharedPtr createSubOperation(unsigned weight, unsigned steps);

    void start();
    /// One of the operation's own steps is done. An operation without steps is complete with it.
    void progress();
    void updateMessage(resource_core::BaseMsgID id);
    void notifyUser(const UserMessage& message) const;

    void cancel();
    /// Also true while the main loop is interrupted.
    bool getCanceled() const;
    /// Sleeps until `time` has passed, in short steps, so that a cancellation is seen at once.
    /// False when the run is cancelled meanwhile.
    bool waitUntil(std::chrono::system_clock::time_point time) const;

    /// Of the whole run, from 0 to 1. It never falls, not even when sub-operations are added.
    double getProgress() const;
    std::u16string getMessage() const;

    /// Called after every start, step and change of message, with the run's root operation.
    boost::signals2::connection onProgress(std::function<void(OperationStatus&)> listener);
    boost::signals2::connection
    onAnyUserNotification(std::function<void(const UserMessage&)> listener);

private:
    struct Run;

    OperationStatus(SharedPtr parent, unsigned weight, unsigned steps);

    double computeFraction() const;
    /// Carries a change of this operation up to the root.
    void updateFractions();
    void emitProgress();

    /// Null for the root.
    const SharedPtr parent_;
    const std::shared_ptr<Run> run_;
    const unsigned weight_;
    const unsigned steps_;
    unsigned stepsDone_ = 0;

    // Sums over the sub-operations, which are not kept.
    double partsWeight_ = 0;
    double partsWeightDone_ = 0;
    std::size_t unfinishedParts_ = 0;

    /// How much of this operation its parent has counted as done.
    double fraction_ = 0;
};

/// An operation whose user messages go to the service's listeners, and which is announced to those
/// of IServiceConnector::onOperationCreated. It must not outlive the service.
OperationStatus::SharedPtr createOperationForService(IServiceConnector& service, unsigned steps);

} // namespace alm
