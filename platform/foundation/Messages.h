#pragma once

#include "foundation/Exception.h"

// The message ids that the platform, the handler services and the service share, each with its
// number of arguments. MessageCatalog.cpp has the texts, which show what the arguments are.

namespace alm::project_except {

template <resource_core::Name Key, std::size_t ArgumentCount = 0>
using Id = resource_core::MsgID<"alm:project_except", Key, ArgumentCount>;

using InvalidProjectFile = Id<"InvalidProjectFile", 2>;
using InvalidServiceArgument = Id<"InvalidServiceArgument", 1>;
using InvalidServiceCall = Id<"InvalidServiceCall", 1>;
/// The second argument tells why: the text of one of the four that follow, or the system's.
using InvalidServicePlatform = Id<"InvalidServicePlatform", 2>;
using NoProjectFile = Id<"NoProjectFile">;
using NoSuchFolder = Id<"NoSuchFolder">;
using NotAFolder = Id<"NotAFolder">;
using ProjectNotOpen = Id<"ProjectNotOpen">;
using LinkedProjectFile = Id<"LinkedProjectFile", 1>;
using MainThreadNotResponding = Id<"MainThreadNotResponding", 1>;
using NoMainLoop = Id<"NoMainLoop">;
using ProjectFolderGone = Id<"ProjectFolderGone", 1>;
using ServiceArgumentsTooDeep = Id<"ServiceArgumentsTooDeep", 2>;

} // namespace alm::project_except

namespace alm::artifacts {

template <resource_core::Name Key, std::size_t ArgumentCount = 0>
using Id = resource_core::MsgID<"alm:artifacts", Key, ArgumentCount>;

using FileNotExisting = Id<"FileNotExisting", 2>;
using FileNotReadable = Id<"FileNotReadable", 2>;
using InvalidArtifact = Id<"InvalidArtifact">;
using InvalidStorageAddress = Id<"InvalidStorageAddress", 2>;
using OutsideStorage = Id<"OutsideStorage", 2>;

} // namespace alm::artifacts

namespace alm::database {

template <resource_core::Name Key, std::size_t ArgumentCount = 0>
using Id = resource_core::MsgID<"alm:database", Key, ArgumentCount>;

using BrokenLink = Id<"BrokenLink", 2>;
using CannotOpen = Id<"CannotOpen", 2>;
using CannotWrite = Id<"CannotWrite", 2>;
using Closed = Id<"Closed", 1>;
using Damaged = Id<"Damaged", 2>;
using Foreign = Id<"Foreign", 1>;
using InUse = Id<"InUse", 1>;
using LinkedLock = Id<"LinkedLock", 1>;
using LinkedLog = Id<"LinkedLog", 1>;
using LinkToNoFolder = Id<"LinkToNoFolder", 2>;
using LogSetAside = Id<"LogSetAside", 2>;
using Moved = Id<"Moved", 1>;
using Newer = Id<"Newer", 1>;
using Replaced = Id<"Replaced", 1>;
using Shared = Id<"Shared", 1>;
using UnknownQuery = Id<"UnknownQuery", 1>;

} // namespace alm::database

namespace alm::handler_services {

template <resource_core::Name Key, std::size_t ArgumentCount = 0>
using Id = resource_core::MsgID<"alm:handler_services", Key, ArgumentCount>;

using MalformedDocument = Id<"MalformedDocument", 3>;
using NoOpener = Id<"NoOpener", 1>;
using UnreadableDocument = Id<"UnreadableDocument", 2>;
using UnsavedChanges = Id<"UnsavedChanges", 1>;

} // namespace alm::handler_services

namespace alm::host_string {

using MissingNotSupported = resource_core::MsgID<"ZORBIN:string", "MissingNotSupported">;

} // namespace alm::host_string
