#pragma once

#include "foundation/Path.h"
#include "services/UserMessage.h"

#include <nlohmann/json_fwd.hpp>

#include <atomic>

namespace alm {

class OperationStatus;

/// What user-interface clients see of a service: named calls, named events and user messages.
class IServiceConnector : public UserMessageProvider {
public:
    using GenericEventListener = std::function<void(
        const std::u16string& connectorId, const std::u16string& name, const nlohmann::json&)>;

    ~IServiceConnector() override;

    virtual std::u16string getServiceConnectorID() const = 0;

    /// Answers {"result": value}. `status` may be null.
    nlohmann::json serviceCall(const std::string& name, const nlohmann::json& arguments,
                               const std::shared_ptr<OperationStatus>& status = nullptr);

    /// Listens to every generic event, on the thread that raises it.
    boost::signals2::connection onAny(GenericEventListener listener);
    /// Lets a client follow, or cancel, the operations that the service makes for itself.
    boost::signals2::connection
    onOperationCreated(std::function<void(const std::shared_ptr<OperationStatus>&)> listener);
    void emitOperationCreated(const std::shared_ptr<OperationStatus>& operation) const;

protected:
    IServiceConnector();

    void emitGenericEvent(const std::u16string& name, const nlohmann::json& payload) const;

    virtual nlohmann::json serviceCallImpl(const std::string& name, const nlohmann::json& arguments,
                                           const std::shared_ptr<OperationStatus>& status) = 0;
    /// Makes the service raise its generic events. Called once, for the first listener.
    virtual std::vector<boost::signals2::connection> addGenericEventListenerImpl();

private:
    struct Events;
    std::unique_ptr<Events> events_;
};

/// A service that belongs to one project.
class IProjectLifecycleService : public IServiceConnector {
public:
    const fl::filesystem::upath& getProjectRoot() const { return projectRoot_; }
    /// The text of the project root.
    std::u16string getServiceConnectorID() const override;

    /// May be repeated after it has failed.
    void initialize();
    bool initSuccessful() const { return initialized_; }

    /// The project is being closed. Others may keep the service alive, so this is where it lets go
    /// of the project's files.
    virtual void onProjectClosed() = 0;

protected:
    explicit IProjectLifecycleService(fl::filesystem::upath projectRoot);

    virtual void initializeImpl() = 0;

private:
    fl::filesystem::upath projectRoot_;
    std::atomic<bool> initialized_ = false;
};

} // namespace alm
