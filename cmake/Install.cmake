# The libraries, their headers and the CMake package. The Python package is installed by host/.
include(CMakePackageConfigHelpers)

set(package_folder ${CMAKE_INSTALL_LIBDIR}/cmake/alm)

foreach(name platform handlers artifact_service)
    set_target_properties(alm_${name} PROPERTIES EXPORT_NAME ${name} INSTALL_RPATH $ORIGIN)
    install(TARGETS alm_${name} EXPORT alm INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
endforeach()

# What a program includes, as <alm/main/ArtifactService.h>. The headers that these include are
# installed with them, found at install time; no other header is, so a program cannot come to
# depend on the internals.
set(public_headers
    main/ArtifactService.h
    graph/Graph.h
    staleness/EvidenceBuilder.h
    services/OperationStatus.h
    services/HandlerService.h
    services/HandlerServiceManager.h
    handlers/BundledHandlers.h
    artifacts/TypeNames.h
    foundation/File.h
    foundation/LoggerConfig.h
    foundation/MainLoop.h
    foundation/Messages.h
    foundation/Text.h)
# Searched in this order, as the build's include folders are; handlers/ is named from the root.
set(header_roots ${PROJECT_SOURCE_DIR}/platform ${PROJECT_SOURCE_DIR}/src ${PROJECT_SOURCE_DIR})
install(CODE "
    set(alm_header_roots \"${header_roots}\")
    set(alm_public_headers \"${public_headers}\")
    set(alm_header_staging \"${PROJECT_BINARY_DIR}/installed-headers\")
    set(alm_header_dest \"${CMAKE_INSTALL_INCLUDEDIR}/alm\")
    include(\"${PROJECT_SOURCE_DIR}/cmake/InstallHeaders.cmake\")
")

install(EXPORT alm NAMESPACE alm:: FILE almTargets.cmake DESTINATION ${package_folder})
write_basic_package_version_file(almConfigVersion.cmake COMPATIBILITY SameMinorVersion)
install(FILES cmake/almConfig.cmake ${PROJECT_BINARY_DIR}/almConfigVersion.cmake
    DESTINATION ${package_folder})
