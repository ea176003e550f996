# Installing the two libraries, their headers, the command-line hosts with
# their man pages and the example application folder; the pkg-config files,
# the CMake package (voxbank::voxbank, voxbank::samplescope) and the Debian
# package. Everything is relocatable: the hosts find the libraries and the
# data folder relative to themselves, the .pc files relative to themselves.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(VOXBANK_CMAKE_PACKAGE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/voxbank)
set(VOXBANK_DATA_DIR ${CMAKE_INSTALL_DATADIR}/voxbank)

file(RELATIVE_PATH bin_to_lib ${CMAKE_INSTALL_FULL_BINDIR} ${CMAKE_INSTALL_FULL_LIBDIR})
file(RELATIVE_PATH bin_to_data ${CMAKE_INSTALL_FULL_BINDIR} ${CMAKE_INSTALL_PREFIX}/${VOXBANK_DATA_DIR})
file(RELATIVE_PATH pkgconfig_to_prefix ${CMAKE_INSTALL_FULL_LIBDIR}/pkgconfig ${CMAKE_INSTALL_PREFIX})
string(REGEX REPLACE "/$" "" pkgconfig_to_prefix "${pkgconfig_to_prefix}")

set_target_properties(voxbank_cli samplescope_cli PROPERTIES INSTALL_RPATH "$ORIGIN/${bin_to_lib}")
target_compile_definitions(voxbank_cli PRIVATE VOXBANK_DATA_FROM_BIN="${bin_to_data}")

foreach(library voxbank samplescope)
  target_include_directories(${library} INTERFACE $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>)
endforeach()

install(TARGETS voxbank samplescope EXPORT voxbankTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} NAMELINK_COMPONENT Development
  INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(TARGETS voxbank_cli samplescope_cli RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES include/voxbank.h include/samplescope.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(DIRECTORY examples/app/ DESTINATION ${VOXBANK_DATA_DIR})

# The CMake package.
install(EXPORT voxbankTargets NAMESPACE voxbank:: DESTINATION ${VOXBANK_CMAKE_PACKAGE_DIR})
configure_package_config_file(cmake/voxbankConfig.cmake.in ${PROJECT_BINARY_DIR}/voxbankConfig.cmake
  INSTALL_DESTINATION ${VOXBANK_CMAKE_PACKAGE_DIR})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/voxbankConfigVersion.cmake COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/voxbankConfig.cmake ${PROJECT_BINARY_DIR}/voxbankConfigVersion.cmake
  DESTINATION ${VOXBANK_CMAKE_PACKAGE_DIR})
# From the build tree too, for a host built beside it without installing.
export(EXPORT voxbankTargets NAMESPACE voxbank:: FILE ${PROJECT_BINARY_DIR}/voxbankTargets.cmake)

# pkg-config files.
foreach(library voxbank samplescope)
  configure_file(cmake/${library}.pc.in ${PROJECT_BINARY_DIR}/${library}.pc @ONLY)
  install(FILES ${PROJECT_BINARY_DIR}/${library}.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
endforeach()

# Man pages from each host's --help and --version.
find_program(HELP2MAN help2man)
if(HELP2MAN)
  set(voxbank_man_name "build, check and open user-voice data files of an electronic drum instrument")
  set(samplescope_man_name "play WAV samples and draw their waveform")
  foreach(host voxbank samplescope)
    add_custom_command(OUTPUT ${PROJECT_BINARY_DIR}/man/${host}.1
      COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/man
      COMMAND ${HELP2MAN} --no-info --no-discard-stderr --name=${${host}_man_name}
              --output=${PROJECT_BINARY_DIR}/man/${host}.1 $<TARGET_FILE:${host}_cli>
      DEPENDS ${host}_cli
      COMMENT "Man page of ${host}")
    list(APPEND man_pages ${PROJECT_BINARY_DIR}/man/${host}.1)
  endforeach()
  add_custom_target(man_pages ALL DEPENDS ${man_pages})
  install(FILES ${man_pages} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
else()
  message(STATUS "help2man not found: no man pages (scripts/setup.sh installs it)")
endif()

# The Debian package: cpack -G DEB in the build folder.
set(CPACK_PACKAGE_NAME voxbank)
set(CPACK_PACKAGE_VENDOR "voxbank developers")
set(CPACK_PACKAGE_CONTACT "voxbank developers <voxbank@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "User-voice data files for an electronic drum instrument, and a WAV sample player")
set(CPACK_PACKAGE_DESCRIPTION "libvoxbank builds, checks and opens user-voice data files; libsamplescope plays
WAV samples through ALSA with a waveform view. With their C headers, pkg-config
files, CMake package, the command-line hosts voxbank and samplescope, and the
Flash database that a build needs.")
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_STRIP_FILES ON)
find_program(DPKG_SHLIBDEPS dpkg-shlibdeps)
if(DPKG_SHLIBDEPS)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
else()
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6, libstdc++6, libasound2, libxcb1, libxcb-shm0, libpng16-16")
endif()
include(CPack)
