# What a Linux cross build (cmake/linux-aarch64.cmake, cmake/linux-s390x.cmake) adds.

# The window backend needs SDL2's and Xlib's headers only, never their libraries (SDL2 is
# looked up when a window opens, Xlib through the SDL2 that has loaded it). The target
# system's own SDL2 development package is used when it is there; otherwise the host's
# headers are copied into the build, so that the cross compiler sees nothing else of the
# host's /usr/include. Their types are the same on every 64-bit Linux; the one line of
# SDL's configuration that belongs to x86 (its intrinsics header) is taken out.
if(SOLMIRADA_WINDOW)
  find_package(SDL2 QUIET)
  if(NOT TARGET SDL2::SDL2)
    set(host_sdl /usr/include/SDL2)
    file(GLOB host_sdl_config /usr/include/*/SDL2/_real_SDL_config.h)
    if(NOT EXISTS ${host_sdl}/SDL.h OR NOT host_sdl_config)
      message(FATAL_ERROR "The window backend of a cross build needs SDL2's headers: apt-get install libsdl2-dev")
    endif()
    list(GET host_sdl_config 0 host_sdl_config)
    set(sdl_headers ${CMAKE_BINARY_DIR}/host-headers/sdl2)
    file(GLOB sdl_header_files ${host_sdl}/*.h)
    file(COPY ${sdl_header_files} DESTINATION ${sdl_headers}/SDL2)
    file(READ ${host_sdl_config} sdl_config)
    string(REPLACE "#define HAVE_IMMINTRIN_H 1" "/* no HAVE_IMMINTRIN_H: x86 only */" sdl_config "${sdl_config}")
    file(WRITE ${sdl_headers}/SDL2/_real_SDL_config.h "${sdl_config}")
    add_library(SDL2::SDL2 INTERFACE IMPORTED)
    set_target_properties(SDL2::SDL2 PROPERTIES INTERFACE_INCLUDE_DIRECTORIES "${sdl_headers}/SDL2;${sdl_headers}")
  endif()

  set(x11_headers ${CMAKE_BINARY_DIR}/host-headers/x11)
  set(x11_files Xlib.h X.h Xfuncproto.h Xosdefs.h)
  list(TRANSFORM x11_files PREPEND /usr/include/X11/)
  foreach(header IN LISTS x11_files)
    if(NOT EXISTS ${header})
      message(FATAL_ERROR "The window backend of a cross build needs Xlib's headers: apt-get install libx11-dev")
    endif()
  endforeach()
  file(COPY ${x11_files} DESTINATION ${x11_headers}/X11)
  set(SOLMIRADA_X11_INCLUDE_DIR ${x11_headers})
endif()

# sldtool's search needs the C.UTF-8 locale. The emulated C library finds the host's
# compiled locale where the two machines agree on byte order; for a big-endian one a
# locale of that byte order is compiled into the build and named by LOCPATH.
if(CMAKE_CXX_BYTE_ORDER STREQUAL "BIG_ENDIAN" AND CMAKE_CROSSCOMPILING_EMULATOR)
  set(locale_folder ${CMAKE_BINARY_DIR}/locale)
  if(NOT EXISTS ${locale_folder}/C.utf8/LC_CTYPE)
    file(MAKE_DIRECTORY ${locale_folder})
    execute_process(COMMAND localedef --big-endian -i C -f UTF-8 ${locale_folder}/C.utf8 RESULT_VARIABLE locale_result)
    if(NOT locale_result EQUAL 0)
      message(FATAL_ERROR "localedef could not compile a big-endian C.UTF-8 locale")
    endif()
  endif()
  list(APPEND CMAKE_CROSSCOMPILING_EMULATOR -E LOCPATH=${locale_folder})
endif()

# How to run this build's programs, one word a line: the test of the cross build
# (tests/cross) runs them so.
if(CMAKE_CROSSCOMPILING_EMULATOR)
  list(JOIN CMAKE_CROSSCOMPILING_EMULATOR "\n" emulator_lines)
  file(WRITE ${CMAKE_BINARY_DIR}/emulator.txt "${emulator_lines}\n")
endif()
