/*
 * Turns the steps done in a tree of operations into one progress figure for the run. Operations
 * hold their parent and share the root's Run, while a parent keeps just sums over its parts. A
 * change therefore has to travel up from the operation where it happened, through updateFractions,
 * before the listeners are called with the root.
 */
#include "services/OperationStatus.h"

#include "foundation/MainLoop.h"
#include "foundation/MessageCatalog.h"
#include "services/ServiceConnector.h"

#include <boost/signals2/signal.hpp>

#include <thread>

namespace alm {

struct OperationStatus::Run {
    /// Alive for as long as any operation of the run is, since each holds its parent.
    OperationStatus* root = nullptr;
    std::atomic<bool> canceled = false;
    double progress = 0;
    std::optional<resource_core::BaseMsgID> message;
    boost::signals2::signal<void(OperationStatus&)> progressed;
    UserMessageProvider userMessages;
};

OperationStatus::OperationStatus(SharedPtr parent, unsigned weight, unsigned steps)
    : parent_(std::move(parent)),
      run_(parent_ ? parent_->run_ : std::make_shared<Run>()),
      weight_(weight),
      steps_(std::max(steps, 1U)) {
    if (!parent_)
        run_->root = this;
}

OperationStatus::~OperationStatus() = default;

OperationStatus::SharedPtr OperationStatus::create(unsigned steps) {
    return SharedPtr(new OperationStatus(nullptr, 1, steps));
}

// The new part counts as unfinished at once, since its fraction starts at 0. The operation's own
// fraction may fall here, and no listener is called.
OperationStatus::SharedPtr OperationStatus::createSubOperation(unsigned weight, unsigned steps) {
    SharedPtr part(new OperationStatus(shared_from_this(), weight, steps));
    partsWeight_ += weight;
    ++unfinishedParts_;
    updateFractions();
    return part;
}

void OperationStatus::start() {
    emitProgress();
}

void OperationStatus::progress() {
    // Steps beyond the planned number count for nothing, though the listeners are still called.
    stepsDone_ = std::min(stepsDone_ + 1, steps_);
    updateFractions();
    emitProgress();
}

void OperationStatus::updateMessage(resource_core::BaseMsgID id) {
    run_->message = std::move(id);
    emitProgress();
}

void OperationStatus::notifyUser(const UserMessage& message) const {
    run_->userMessages.notifyUser(message);
}

void OperationStatus::cancel() {
    run_->canceled = true;
}

bool OperationStatus::getCanceled() const {
    return run_->canceled || utils::MainLoop::isInterrupted();
}

bool OperationStatus::waitUntil(std::chrono::system_clock::time_point time) const {
    constexpr std::chrono::milliseconds step{5};
    for (auto now = std::chrono::system_clock::now(); now <= time;
         now = std::chrono::system_clock::now()) {
        if (getCanceled())
            return false;
        // The extra millisecond carries the last sleep past `time`: with 2 ms left it asks for 3,
        // with 20 left for the usual 5. Without it the sleep could be zero when the clock reads
        // exactly `time`.
        std::this_thread::sleep_for(std::min<std::chrono::system_clock::duration>(
            step, time - now + std::chrono::milliseconds(1)));
    }
    return !getCanceled();
}

double OperationStatus::getProgress() const {
    return run_->progress;
}

std::u16string OperationStatus::getMessage() const {
    return run_->message ? fl::i18n::MessageCatalog::get_message(*run_->message) : u"";
}

boost::signals2::connection
OperationStatus::onProgress(std::function<void(OperationStatus&)> listener) {
    return run_->progressed.connect(std::move(listener));
}

boost::signals2::connection
OperationStatus::onAnyUserNotification(std::function<void(const UserMessage&)> listener) {
    return run_->userMessages.onAnyUserNotification(std::move(listener));
}

double OperationStatus::computeFraction() const {
    if (stepsDone_ == steps_)
        return 1;
    if (partsWeight_ == 0)
        return static_cast<double>(stepsDone_) / steps_;
    // The running sum gathers rounding errors, which must not keep a finished run short of 1.
    const double partsDone = unfinishedParts_ == 0 ? partsWeight_ : partsWeightDone_;
    // With 3 steps and a part of weight 2, one step and half the part give (1 + 1) / (2 + 2) =
    // 0.5. The divisor is above 0, as a partsWeight_ of 0 has been dealt with before.
    return std::clamp((stepsDone_ + partsDone) / (steps_ - 1 + partsWeight_), 0.0, 1.0);
}

void OperationStatus::updateFractions() {
    for (auto* operation = this; operation; operation = operation->parent_.get()) {
        const double after = operation->computeFraction();
        const double before = std::exchange(operation->fraction_, after);
        if (const auto& parent = operation->parent_) {
            // The parent is credited with the difference alone. The first of 4 steps in a part of
            // weight 3 adds 3 * 0.25 = 0.75.
            parent->partsWeightDone_ += operation->weight_ * (after - before);
            // Falls by one when a part completes, and rises again when a completed part gets a
            // sub-operation that reopens it. Adding -1 to the unsigned count wraps round to a
            // decrement.
            parent->unfinishedParts_ += (after < 1) - (before < 1);
        }
    }
    run_->progress = std::max(run_->progress, run_->root->fraction_);
}

void OperationStatus::emitProgress() {
    run_->progressed(*run_->root);
}

OperationStatus::SharedPtr createOperationForService(IServiceConnector& service, unsigned steps) {
    auto operation = OperationStatus::create(steps);
    // Connected before the announcement, so a message sent by a listener that hears of the
    // operation reaches the service too.
    operation->onAnyUserNotification(
        [&service](const UserMessage& message) { service.notifyUser(message); });
    service.emitOperationCreated(operation);
    return operation;
}

} // namespace alm
