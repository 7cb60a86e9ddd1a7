/*
 * Registers the service class in "alm" and the other five in "alm.internal", the packages with
 * which their names in HostClasses.h begin.
 */
#include "zi/Module.h"

#include "zi/HostClasses.h"

void ZBInitialize_alm_artifact_service() {
    using namespace alm::zi;

    const auto package = zcos::omGetGlobalPackage("alm");
    registerArtifactServiceClass(package);

    const auto internal = zcos::omGetSubPackage(package, "internal");
    registerEvidenceBuilderClass(internal);
    registerEvidenceCacheClass(internal);
    registerStalenessStatusClass(internal);
    registerOpaqueFileCacheClass(internal);
    registerOpaqueFileContentsClass(internal);
}

void ZBTerminate_alm_artifact_service() {}
