#pragma once

#include "artifacts/Artifact.h"
#include "jobs/Resource.h"

namespace alm::resource {

/// Keeps an artifact's file loaded. Its resource id is the text of the artifact's uuid.
///
/// The object that loaded the file has the duty to close it. The duty moves with the object and is
/// done on its release, which never throws.
class LoadedArtifact : public resource2::IResource {
public:
    /// Receives the artifact's id, not its uuid.
    using ReleaseCallback = std::function<void(Uuid)>;

    static LoadedArtifact create(const Artifact& artifact, bool unloadOnRelease,
                                 ReleaseCallback callback);

    LoadedArtifact();
    LoadedArtifact(const Artifact& artifact, bool unloadOnRelease, ReleaseCallback callback);
    LoadedArtifact(LoadedArtifact&& other) noexcept;
    /// Releases this object's own file first.
    LoadedArtifact& operator=(LoadedArtifact&& other) noexcept;
    ~LoadedArtifact();

    const Uuid& getArtifactUuid() const { return artifactUuid_; }

private:
    void release() noexcept;

    Uuid artifactUuid_{};
    Uuid artifactId_{};
    /// Empty unless this object has the duty.
    ReleaseCallback close_;
};

} // namespace alm::resource
