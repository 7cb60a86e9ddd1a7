#pragma once

#include <string>
#include <utility>

namespace alm::resource2 {

using ResourceIDType = std::u16string;

/// Something that jobs produce or depend on. It is known by its class and its id.
class IResource {
public:
    IResource() = default;
    explicit IResource(ResourceIDType id) : id_(std::move(id)) {}
    IResource(const IResource&) = default;
    IResource(IResource&&) noexcept = default;
    IResource& operator=(const IResource&) = default;
    IResource& operator=(IResource&&) noexcept = default;
    virtual ~IResource() = default;

    const ResourceIDType& getID() const { return id_; }

private:
    ResourceIDType id_;
};

/// A resource that is just a value.
template <class T>
class AnyResource : public IResource {
public:
    /// With the empty id.
    explicit AnyResource(T value) : value_(std::move(value)) {}
    AnyResource(ResourceIDType id, T value) : IResource(std::move(id)), value_(std::move(value)) {}

    const T& getValue() const { return value_; }

private:
    T value_;
};

} // namespace alm::resource2
