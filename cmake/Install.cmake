# The libraries, their headers and the CMake package. The Python package is installed by host/.
include(CMakePackageConfigHelpers)

set(include_root ${CMAKE_INSTALL_INCLUDEDIR}/alm)
set(package_folder ${CMAKE_INSTALL_LIBDIR}/cmake/alm)

foreach(name platform handlers artifact_service)
    set_target_properties(alm_${name} PROPERTIES EXPORT_NAME ${name} INSTALL_RPATH $ORIGIN)
    install(TARGETS alm_${name} EXPORT alm INCLUDES DESTINATION ${include_root})
endforeach()

# One tree of headers, included as in the sources: "main/ArtifactService.h", "graph/Graph.h".
install(DIRECTORY platform/ src/ DESTINATION ${include_root} FILES_MATCHING PATTERN *.h)
install(FILES handlers/BundledHandlers.h DESTINATION ${include_root}/handlers)

install(EXPORT alm NAMESPACE alm:: FILE almTargets.cmake DESTINATION ${package_folder})
write_basic_package_version_file(almConfigVersion.cmake COMPATIBILITY SameMinorVersion)
install(FILES cmake/almConfig.cmake ${PROJECT_BINARY_DIR}/almConfigVersion.cmake
    DESTINATION ${package_folder})
