/*
 * Keeps the duty to close a file in one std::function, which construction sets, a move hands over,
 * and release takes out and calls.
 */
#include "main/LoadedArtifact.h"

namespace alm::resource {

LoadedArtifact LoadedArtifact::create(const Artifact& artifact, bool unloadOnRelease,
                                      ReleaseCallback callback) {
    return {artifact, unloadOnRelease, std::move(callback)};
}

LoadedArtifact::LoadedArtifact() = default;

LoadedArtifact::LoadedArtifact(const Artifact& artifact, bool unloadOnRelease,
                               ReleaseCallback callback)
    : IResource(uuidToUString(artifact.getUuid())),
      artifactUuid_(artifact.getUuid()),
      artifactId_(artifact.getId()),
      close_(unloadOnRelease ? std::move(callback) : nullptr) {}

// The members start at their defaults, so the release inside the assignment finds nothing to
// close.
LoadedArtifact::LoadedArtifact(LoadedArtifact&& other) noexcept {
    *this = std::move(other);
}

LoadedArtifact& LoadedArtifact::operator=(LoadedArtifact&& other) noexcept {
    if (this != &other) {
        release();
        artifactUuid_ = other.artifactUuid_;
        artifactId_ = other.artifactId_;
        // A moved-from std::function has an unspecified value. Setting the source to null makes
        // sure that only one object closes the file.
        close_ = std::exchange(other.close_, nullptr);
        IResource::operator=(std::move(other));
    }
    return *this;
}

LoadedArtifact::~LoadedArtifact() {
    release();
}

void LoadedArtifact::release() noexcept {
    try {
        // Emptied before the call, so a second release does nothing.
        if (const auto close = std::exchange(close_, nullptr))
            close(artifactId_);
    } catch (...) {
        // A release has nobody to tell, and may be part of another exception's unwinding.
    }
}

} // namespace alm::resource
