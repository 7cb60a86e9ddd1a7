#pragma once

#include "foundation/Messages.h"

/// The service's message ids, each with its number of arguments. foundation/MessageCatalog.cpp has
/// the texts, which show what the arguments are.
namespace alm::artifact_service {

template <resource_core::Name Key, std::size_t ArgumentCount = 0>
using Id = resource_core::MsgID<"alm:artifact_service", Key, ArgumentCount>;

// Artifacts and storages
using EmbeddedArtifactExists = Id<"EmbeddedArtifactExists", 1>;
using FolderAccessDenied = Id<"FolderAccessDenied", 1>;
using NoDatabaseLocation = Id<"NoDatabaseLocation", 1>;
using NoServiceForArtifact = Id<"NoServiceForArtifact", 1>;
using NoStorageHandler = Id<"NoStorageHandler", 2>;
using ProjectClosed = Id<"ProjectClosed", 1>;
using SaveUnknownArtifact = Id<"SaveUnknownArtifact", 2>;
using SaveUnsupportedType = Id<"SaveUnsupportedType", 2>;
using UnresolvableStorage = Id<"UnresolvableStorage", 1>;

// The progress of an update
using FileBeingWritten = Id<"FileBeingWritten", 1>;
using NotifyAnalysisStarted = Id<"NotifyAnalysisStarted", 1>;
using NotifyElementResolutionStarted = Id<"NotifyElementResolutionStarted", 1>;
using NotifyFileResolution = Id<"NotifyFileResolution">;
using NotifyProcessingTrackedFileChanges = Id<"NotifyProcessingTrackedFileChanges">;
using NotifySharedDataUpdate = Id<"NotifySharedDataUpdate">;
using TraceUpdateCanceled = Id<"TraceUpdateCanceled">;

// References that cannot be resolved
using CannotResolveSymbol = Id<"CannotResolveSymbol", 2>;
using ExternalTraceabilityWarning = Id<"ExternalTraceabilityWarning", 2>;
using FileNoExactMatch = Id<"FileNoExactMatch", 3>;
using FileNotOnPathInPwd = Id<"FileNotOnPathInPwd", 4>;
using FileShadowed = Id<"FileShadowed", 3>;

// Task evidence
/// The second argument is the text of one of the two that follow, which tell why.
using BaselineNotAnalyzed = Id<"BaselineNotAnalyzed", 2>;
using AnalysisNotStored = Id<"AnalysisNotStored">;
using FileChangedWhileRead = Id<"FileChangedWhileRead">;
using CyclicArtifactDependency = Id<"CyclicArtifactDependency", 1>;
using CyclicTransientDependency = Id<"CyclicTransientDependency", 1>;
using InputBaselined = Id<"InputBaselined">;
using InvalidAddressFormat = Id<"InvalidAddressFormat">;
using OutputBaselined = Id<"OutputBaselined">;
using SourceOutputArtifact = Id<"SourceOutputArtifact", 1>;
using TaskUniquenessViolation = Id<"TaskUniquenessViolation", 2>;
using UpdateNotStored = Id<"UpdateNotStored", 1>;
/// The first of what lags, and how many more.
using UpdatePending = Id<"UpdatePending", 2>;

// The architecture tree: its failures, then its labels
using CyclicArchitecture = Id<"CyclicArchitecture", 1>;
using CyclicArchitectureNoRoot = Id<"CyclicArchitectureNoRoot">;
using TreeCanceled = Id<"TreeCanceled">;
using Design = Id<"Design">;
using Errors = Id<"Errors">;
using FunctionalRequirements = Id<"FunctionalRequirements">;
using TestCases = Id<"TestCases">;
using TestResults = Id<"TestResults">;
using Unanalyzed = Id<"Unanalyzed">;
using Untraced = Id<"Untraced">;

} // namespace alm::artifact_service
