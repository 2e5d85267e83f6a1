# `cpack -G DEB` in a build folder makes a Debian package of what `cmake --install`
# installs: solmirada and sldtool, their manual pages and the demo magazine. A Linux
# cross build (cmake/linux-aarch64.cmake) makes its machine's package the same way.
# The version is the project's (CMakeLists.txt), as the programs' --version shows it.
set(CPACK_PACKAGE_NAME "solmirada")
set(CPACK_PACKAGE_VENDOR "The Solmirada project")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Reader and tools for the Solmirada electronic magazine")
string(CONCAT CPACK_PACKAGE_DESCRIPTION
       "A full-screen reader for the SLD.DAT archives of the Solmirada magazine, in a window "
       "or headless, and sldtool, which inspects, checks, unpacks, packs and renders them. "
       "A demo magazine is in /usr/share/solmirada/demo.")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_CONTACT "Solmirada developers <solmirada@localhost>")
set(CPACK_GENERATOR "DEB")
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)  # solmirada_VERSION_ARCHITECTURE.deb
set(CPACK_DEBIAN_PACKAGE_SECTION "games")
# SDL2 is loaded only when a window opens, so shlibdeps cannot see it; without it the
# reader still runs headless and sldtool works.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "libsdl2-2.0-0")
if(NOT CMAKE_CROSSCOMPILING)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
else()
  # dpkg-shlibdeps knows only the libraries of the host's own architecture, so a cross
  # build names its machine and the libraries its programs link, as shlibdeps finds them
  # for the amd64 package; scripts/cross-tests checks that the programs need no library
  # and no symbol version beyond these.
  set(debian_architectures aarch64 arm64 s390x s390x x86_64 amd64)
  list(FIND debian_architectures ${CMAKE_SYSTEM_PROCESSOR} at)
  if(at EQUAL -1)
    message(FATAL_ERROR "No Debian architecture known for ${CMAKE_SYSTEM_PROCESSOR}")
  endif()
  math(EXPR at "${at} + 1")
  list(GET debian_architectures ${at} CPACK_DEBIAN_PACKAGE_ARCHITECTURE)
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6 (>= 2.34), libgcc-s1 (>= 3.0), libstdc++6 (>= 11)")
endif()
include(CPack)
