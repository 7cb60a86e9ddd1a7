# find_package(alm) gives alm::artifact_service, alm::handlers and alm::platform.
include(CMakeFindDependencyMacro)
find_dependency(Boost 1.74)
find_dependency(nlohmann_json 3.11)
find_dependency(Threads)

include(${CMAKE_CURRENT_LIST_DIR}/almTargets.cmake)
