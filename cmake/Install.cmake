# Installing the two libraries, their headers, the command-line hosts with
# their man pages, the example application folder and the documentation; the
# pkg-config files and the CMake package (voxbank::voxbank,
# voxbank::samplescope). Each file belongs to one component, one per Debian
# package that debian/rules makes: libvoxbank, libsamplescope, dev, tools.
#
# An install into a prefix of our own is relocatable: the hosts find the
# libraries and the data folder relative to themselves, the .pc files their
# prefix relative to themselves. An install into /usr, as a distribution
# package makes it, uses the system's own paths instead: no RUNPATH, and
# absolute .pc paths that pkg-config recognises as system folders.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

if(CMAKE_INSTALL_PREFIX STREQUAL "/usr")
  set(relocatable_default OFF)
else()
  set(relocatable_default ON)
endif()
option(VOXBANK_RELOCATABLE_INSTALL "Hosts and .pc files find the install relative to themselves" ${relocatable_default})

set(VOXBANK_CMAKE_PACKAGE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/voxbank)
set(VOXBANK_DATA_DIR ${CMAKE_INSTALL_DATADIR}/voxbank)
set(VOXBANK_FULL_DATA_DIR ${CMAKE_INSTALL_PREFIX}/${VOXBANK_DATA_DIR})
set(VOXBANK_FULL_DOC_DIR ${CMAKE_INSTALL_FULL_DOCDIR})

file(RELATIVE_PATH bin_to_lib ${CMAKE_INSTALL_FULL_BINDIR} ${CMAKE_INSTALL_FULL_LIBDIR})
file(RELATIVE_PATH bin_to_data ${CMAKE_INSTALL_FULL_BINDIR} ${VOXBANK_FULL_DATA_DIR})
if(VOXBANK_RELOCATABLE_INSTALL)
  file(RELATIVE_PATH pkgconfig_to_prefix ${CMAKE_INSTALL_FULL_LIBDIR}/pkgconfig ${CMAKE_INSTALL_PREFIX})
  string(REGEX REPLACE "/$" "" pkgconfig_to_prefix "${pkgconfig_to_prefix}")
  set(pkgconfig_prefix "\${pcfiledir}/${pkgconfig_to_prefix}")
  set_target_properties(voxbank_cli samplescope_cli PROPERTIES INSTALL_RPATH "$ORIGIN/${bin_to_lib}")
else()
  set(pkgconfig_prefix "${CMAKE_INSTALL_PREFIX}")
endif()
target_compile_definitions(voxbank_cli PRIVATE VOXBANK_DATA_FROM_BIN="${bin_to_data}")

foreach(library voxbank samplescope)
  target_include_directories(${library} INTERFACE $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>)
  install(TARGETS ${library} EXPORT voxbankTargets
    LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT lib${library} NAMELINK_COMPONENT dev
    INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
endforeach()
install(DIRECTORY include/ DESTINATION ${CMAKE_INSTALL_INCLUDEDIR} COMPONENT dev)
# The headers of the C++ class under include/samplescope/, in the folders
# by which they name each other (samplescope/CWavePlay.h includes them).
install(FILES player/WavePlay.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/samplescope/player COMPONENT dev)
install(FILES platform/File.h platform/Riff.h platform/WaveFormat.h platform/WaveOut.h
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/samplescope/platform COMPONENT dev)
install(FILES platform/draw/Draw.h platform/draw/Window.h
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/samplescope/platform/draw COMPONENT dev)
install(FILES platform/wav/WavLayout.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/samplescope/platform/wav COMPONENT dev)
target_include_directories(samplescope INTERFACE $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}/samplescope>)
install(TARGETS voxbank_cli samplescope_cli RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT tools)
install(DIRECTORY examples/app/ DESTINATION ${VOXBANK_DATA_DIR} COMPONENT tools)

# The CMake package.
install(EXPORT voxbankTargets NAMESPACE voxbank:: DESTINATION ${VOXBANK_CMAKE_PACKAGE_DIR} COMPONENT dev)
configure_package_config_file(cmake/voxbankConfig.cmake.in ${PROJECT_BINARY_DIR}/voxbankConfig.cmake
  INSTALL_DESTINATION ${VOXBANK_CMAKE_PACKAGE_DIR})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/voxbankConfigVersion.cmake COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/voxbankConfig.cmake ${PROJECT_BINARY_DIR}/voxbankConfigVersion.cmake
  DESTINATION ${VOXBANK_CMAKE_PACKAGE_DIR} COMPONENT dev)
# From the build tree too, for a host built beside it without installing.
export(EXPORT voxbankTargets NAMESPACE voxbank:: FILE ${PROJECT_BINARY_DIR}/voxbankTargets.cmake)

# pkg-config files.
foreach(library voxbank samplescope)
  configure_file(cmake/${library}.pc.in ${PROJECT_BINARY_DIR}/${library}.pc @ONLY)
  install(FILES ${PROJECT_BINARY_DIR}/${library}.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig COMPONENT dev)
endforeach()

# Man pages, written by hand beside each host; the paths they name are this
# install's.
foreach(host voxbank samplescope)
  configure_file(cli/${host}/${host}.1.in ${PROJECT_BINARY_DIR}/man/${host}.1 @ONLY)
  install(FILES ${PROJECT_BINARY_DIR}/man/${host}.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT tools)
endforeach()

# What a kit maker reads, and what a host's developer reads.
install(FILES README.md DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT tools)
install(DIRECTORY docs/ DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT tools
  FILES_MATCHING PATTERN "*.md" PATTERN "*.json" PATTERN "host-guide.md" EXCLUDE)
install(FILES docs/host-guide.md DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT dev)
