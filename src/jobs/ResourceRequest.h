#pragma once

#include "jobs/Resource.h"

#include <functional>
#include <memory>
#include <optional>

namespace alm::resource2 {

/// The request for one resource. It is pending until it becomes available or gets an error.
///
/// An exception of a callback never leaves the request.
class IResourceRequest {
public:
    using Callback = std::function<void(IResourceRequest&)>;

    IResourceRequest(const IResourceRequest&) = delete;
    IResourceRequest& operator=(const IResourceRequest&) = delete;
    virtual ~IResourceRequest() = default;

    const ResourceIDType& getResourceID() const { return id_; }
    bool available() const { return valid() && hasResource(); }
    bool valid() const { return !error_; }
    /// Empty while the request is valid.
    std::u16string getError() const { return error_.value_or(u""); }
    void setError(std::u16string text);

    /// Takes over the resource of an available request for the same class and id.
    void swap(IResourceRequest& other) { release(other); }

    void onError(Callback callback) { errorCallback_ = std::move(callback); }
    /// Called as the request is destroyed, while it still holds its resource.
    void onDeallocate(Callback callback) { deallocationCallback_ = std::move(callback); }

protected:
    explicit IResourceRequest(ResourceIDType id) : id_(std::move(id)) {}

    virtual bool hasResource() const = 0;
    virtual void release(IResourceRequest& source) = 0;

    void notifyError() noexcept { call(errorCallback_); }
    void notifyDeallocation() noexcept { call(deallocationCallback_); }
    void requireOwnID(const IResource& resource) const;
    /// Throws `text`, followed by the id, unless the request is available.
    void requireAvailable(const char* text) const;

private:
    void call(const Callback& callback) noexcept;

    ResourceIDType id_;
    std::optional<std::u16string> error_;
    Callback errorCallback_;
    Callback deallocationCallback_;
};

/// The request for a resource of the class `R`. Misuse throws InternalException.
template <class R>
class ResourceRequest final : public IResourceRequest {
public:
    using SharedPtr = std::shared_ptr<ResourceRequest>;

    explicit ResourceRequest(ResourceIDType id) : IResourceRequest(std::move(id)) {}
    ~ResourceRequest() override { notifyDeallocation(); }

    bool hasResource() const override { return resource_.has_value(); }

    const R& getResource() const {
        requireAvailable("Cannot access unavailable resource with id ");
        return *resource_;
    }

    void setResource(R&& resource) {
        requireOwnID(resource);
        resource_ = std::move(resource);
    }

private:
    void release(IResourceRequest& source) override {
        auto& other = dynamic_cast<ResourceRequest&>(source);
        other.requireAvailable("Cannot release unavailable resource with ID ");
        setResource(std::move(*other.resource_));
        other.resource_.reset();
    }

    std::optional<R> resource_;
};

} // namespace alm::resource2
