#pragma once

#include "graph/Graph.h"
#include "objects/ClassInfo.h"
#include "services/StorageHandler.h"
#include "support/AddressAndType.h"

// The types that the library's signatures name and whose classes the host itself registers. The
// host includes this file without linking to the library.

namespace zcos::factory {

template <>
inline constexpr HostType hostType<alm::gdb::Graph>{"alm.Graph"};
template <>
inline constexpr HostType hostType<alm::IStorageHandler>{"alm.StorageHandler"};
template <>
inline constexpr HostType hostType<alm::TransactionType>{"alm.TransactionType"};
template <>
inline constexpr HostType hostType<alm::StalenessType>{"alm.StalenessType"};
template <>
inline constexpr HostType hostType<alm::TaskEvidence>{"alm.TaskEvidence"};
template <>
inline constexpr HostType hostType<alm::Artifact>{.name = "alm.Artifact",
                                                  .listsUseClassName = true};
template <>
inline constexpr HostType hostType<alm::AddressAndType>{.name = "alm.internal.AddressAndType",
                                                        .listsUseClassName = true};
template <>
inline constexpr HostType hostType<alm::gdb::QueryConfiguration>{
    .name = "alm.gdb.QueryConfiguration", .listsUseClassName = true};

/// An element has one host object. That keeps the element's model alive, so that it stays readable
/// after the host has let go of the graph or builder that it came from.
template <HostClass T>
requires std::derived_from<T, qf::zero::ModelElement>
struct Marshaler<T> {
    static Type type() { return classType<T>(); }
    static T FromZ(const zx::Value& value) {
        return validateSelfPointer(findNative<const T>(firstObject(value)));
    }
    static zx::Value ToZ(const T& handle) {
        if (!handle)
            return zx::createScalar(std::make_shared<COSInterface>(hostType<T>.name));
        return zx::createScalar(
            basic::BindingRegistry::announce(&handle.element(), hostType<T>.name, handle,
                                             std::make_shared<qf::zero::Model>(handle.getModel())));
    }
};

} // namespace zcos::factory
