# `cpack -G DEB` in a build folder makes a Debian package of what `cmake --install`
# installs: solmirada and sldtool, and their manual pages.
set(CPACK_PACKAGE_NAME "solmirada")
set(CPACK_PACKAGE_VENDOR "The Solmirada project")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Reader and tools for the Solmirada electronic magazine")
string(CONCAT CPACK_PACKAGE_DESCRIPTION
       "A full-screen reader for the SLD.DAT archives of the Solmirada magazine, in a window "
       "or headless, and sldtool, which inspects, checks, unpacks, packs and renders them.")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_CONTACT "Solmirada developers <solmirada@localhost>")
set(CPACK_GENERATOR "DEB")
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION "games")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# SDL2 is loaded only when a window opens, so shlibdeps cannot see it; without it the
# reader still runs headless and sldtool works.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "libsdl2-2.0-0")
include(CPack)
