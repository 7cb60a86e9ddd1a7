/*
 * Gathers the library's types under short names for the class tables, declares the functions that
 * register those tables, and ties each type to the full name of its host class. Module.cpp chooses
 * the package for each class, so a name here must agree with both that package and the name passed
 * to addClass.
 */
#pragma once

#include "main/ArtifactService.h"
#include "opaque/OpaqueFileCache.h"
#include "staleness/EvidenceBuilder.h"
#include "staleness/EvidenceCache.h"
#include "zi/HostTypes.h"

/// The library's host classes. Each Cos*.cpp file holds one class's table of members.
namespace alm::zi {

using artifactservice::opaque::OpaqueFileCache;
using artifactservice::opaque::OpaqueFileContents;
using artifactservice::staleness::EvidenceBuilder;
using artifactservice::staleness::EvidenceCache;
using artifactservice::staleness::StalenessStatus;
using GraphPtr = std::shared_ptr<gdb::Graph>;
using Text = std::u16string;

void registerArtifactServiceClass(const zcos::COSPackage& package);
void registerEvidenceBuilderClass(const zcos::COSPackage& package);
void registerEvidenceCacheClass(const zcos::COSPackage& package);
void registerStalenessStatusClass(const zcos::COSPackage& package);
void registerOpaqueFileCacheClass(const zcos::COSPackage& package);
void registerOpaqueFileContentsClass(const zcos::COSPackage& package);

} // namespace alm::zi

namespace zcos::factory {

// A specialisation must be declared before the first use of hostType for its type, so they stand
// in the header that each class table includes. Members that are not named in the braces keep
// their defaults.
template <>
inline constexpr HostType hostType<alm::ArtifactService>{
    .name = "alm.ArtifactService",
    .howToGet = "Use ArtifactService.get(root) for the service of a project."};
template <>
inline constexpr HostType hostType<alm::zi::EvidenceBuilder>{"alm.internal.EvidenceBuilder"};
template <>
inline constexpr HostType hostType<alm::zi::EvidenceCache>{"alm.internal.EvidenceCache"};
template <>
inline constexpr HostType hostType<alm::zi::StalenessStatus>{.name = "alm.internal.StalenessStatus",
                                                             .listsAreColumns = true};
template <>
inline constexpr HostType hostType<alm::zi::OpaqueFileCache>{"alm.internal.OpaqueFileCache"};
template <>
inline constexpr HostType hostType<alm::zi::OpaqueFileContents>{"alm.internal.OpaqueFileContents"};

} // namespace zcos::factory
