# Packaging.cmake: what CPack makes from the install tree: a Debian package of
# the programs (cpack -G DEB, with the OpenMP runtime among its dependencies)
# and, from the MinGW-w64 build, a zip for Windows users (cpack -G ZIP).

set(CPACK_PACKAGE_NAME prvocisla)
set(CPACK_PACKAGE_VENDOR "the prvocisla developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "primes below 1000000000 by trial division on OpenMP threads")
set(CPACK_PACKAGE_DESCRIPTION "prvocisla finds every prime below 1000000000 by trial division, spread
over the threads of an OpenMP team, and writes them, one numbered line
each, to prvocisla.txt in the current directory. prvocisla-verify proves
such a file, and the run's console, right with a sieve of its own.")
set(CPACK_RESOURCE_FILE_README "${PROJECT_SOURCE_DIR}/README.md")
set(CPACK_STRIP_FILES ON)
# The packages hold the programs, their pages and README; the study tools are
# for those who build the project.
set(CPACK_COMPONENTS_ALL programs)
set(CPACK_ARCHIVE_COMPONENT_INSTALL ON)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_GROUPING ALL_COMPONENTS_IN_ONE)

if(WIN32)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_PACKAGE_FILE_NAME "prvocisla-${PROJECT_VERSION}-windows-x86_64")
  # The zip unpacks into one folder of that name.
  set(CPACK_COMPONENT_INCLUDE_TOPLEVEL_DIRECTORY ON)
  configure_file(packaging/README-windows.txt.in README-windows.txt @ONLY NEWLINE_STYLE CRLF)
  install(FILES ${PROJECT_BINARY_DIR}/README-windows.txt DESTINATION . COMPONENT programs)
else()
  set(CPACK_GENERATOR DEB)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
  set(CPACK_DEBIAN_PACKAGE_SECTION math)
  set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
  set(CPACK_DEBIAN_PACKAGE_MAINTAINER "prvocisla developers <developers@prvocisla.invalid>")
  # dpkg-shlibdeps names the real dependencies: libgomp1, libstdc++6, libc6.
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  # Debian wants the copyright and a compressed changelog beside README; the
  # changelog's date is PRVOCISLA_CHANGELOG_DATE.
  configure_file(packaging/changelog.Debian.in changelog.Debian @ONLY)
  add_custom_command(OUTPUT changelog.Debian.gz
    COMMAND gzip -9nkf changelog.Debian
    DEPENDS ${PROJECT_BINARY_DIR}/changelog.Debian VERBATIM)
  add_custom_target(debian_changelog ALL DEPENDS ${PROJECT_BINARY_DIR}/changelog.Debian.gz)
  install(FILES packaging/copyright ${PROJECT_BINARY_DIR}/changelog.Debian.gz
          DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT programs)
  # What lintian would say of any package not uploaded to Debian, with why.
  install(FILES packaging/lintian-overrides DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides
          RENAME prvocisla COMPONENT programs)
endif()
include(CPack)
