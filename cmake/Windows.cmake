# What the Windows build adds: the manifest every program carries, and small programs.

# The manifest as a resource object, linked into every executable (tests included, since
# they too make files with names outside ASCII).
set(SOLMIRADA_MANIFEST ${PROJECT_SOURCE_DIR}/cmake/windows/programs.manifest)
set(manifest_object ${CMAKE_BINARY_DIR}/programs-manifest.o)
file(WRITE ${CMAKE_BINARY_DIR}/programs-manifest.rc "1 24 \"${SOLMIRADA_MANIFEST}\"\n")
execute_process(
  COMMAND ${CMAKE_RC_COMPILER} -O coff -i ${CMAKE_BINARY_DIR}/programs-manifest.rc -o ${manifest_object}
  RESULT_VARIABLE manifest_result)
if(NOT manifest_result EQUAL 0)
  message(FATAL_ERROR "${CMAKE_RC_COMPILER} could not compile ${SOLMIRADA_MANIFEST}")
endif()
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${SOLMIRADA_MANIFEST})
string(APPEND CMAKE_EXE_LINKER_FLAGS " ${manifest_object}")

# Unused functions left out and symbols stripped in the builds that are shipped.
add_compile_options(-ffunction-sections -fdata-sections)
add_link_options(-Wl,--gc-sections)
string(APPEND CMAKE_EXE_LINKER_FLAGS_RELEASE " -s")
string(APPEND CMAKE_EXE_LINKER_FLAGS_MINSIZEREL " -s")

# mingw-w64's g++ 12 warns about a string concatenation inside its own <string> (a false
# -Wrestrict, GCC bug 105329) that Debian's native g++ 12 no longer reports.
add_compile_options(-Wno-restrict)
