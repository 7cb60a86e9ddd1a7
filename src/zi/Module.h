#pragma once

extern "C" {

/// Registers the library's six host classes. The host calls it once, after loading the library.
void ZBInitialize_alm_artifact_service();
/// Does nothing: the classes last as long as the process.
void ZBTerminate_alm_artifact_service();
}
