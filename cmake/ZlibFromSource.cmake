# zlib for a Linux cross build's tests (their PNG reader): Debian's cross toolchains bring
# none for the target system, so it is built from the copy of zlib's sources in Debian's
# binutils-source, which is there for building binutils for other machines. Made under
# the names find_package(ZLIB) gives.
file(GLOB binutils_tarball /usr/src/binutils/binutils-*.tar.xz)
if(NOT binutils_tarball)
  message(FATAL_ERROR "zlib's sources for the cross build's tests are missing: apt-get install binutils-source")
endif()
list(GET binutils_tarball 0 binutils_tarball)
set(zlib_folder ${CMAKE_BINARY_DIR}/zlib-src)
if(NOT EXISTS ${zlib_folder}/zlib.h)
  file(MAKE_DIRECTORY ${zlib_folder})
  execute_process(
    COMMAND tar -xJf ${binutils_tarball} -C ${zlib_folder} --strip-components=2 --wildcards "*/zlib/*.[ch]"
    RESULT_VARIABLE zlib_result)
  if(NOT zlib_result EQUAL 0 OR NOT EXISTS ${zlib_folder}/zlib.h)
    message(FATAL_ERROR "zlib's sources could not be taken from ${binutils_tarball}")
  endif()
endif()
set(zlib_parts adler32 crc32 inffast inflate inftrees zutil)
list(TRANSFORM zlib_parts PREPEND ${zlib_folder}/)
list(TRANSFORM zlib_parts APPEND .c)
add_library(solmirada_zlib STATIC EXCLUDE_FROM_ALL ${zlib_parts})
target_include_directories(solmirada_zlib SYSTEM INTERFACE ${zlib_folder})
target_compile_options(solmirada_zlib PRIVATE -w)  # not our code
add_library(ZLIB::ZLIB ALIAS solmirada_zlib)
set(ZLIB_INCLUDE_DIR ${zlib_folder} CACHE PATH "" FORCE)
set(ZLIB_LIBRARY_RELEASE solmirada_zlib CACHE STRING "" FORCE)
