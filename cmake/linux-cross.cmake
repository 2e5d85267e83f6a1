# Shared by the Linux cross builds (linux-aarch64.cmake, linux-s390x.cmake), which set
# SOLMIRADA_CROSS_TRIPLE and CMAKE_SYSTEM_PROCESSOR first: Debian's cross compiler
# (g++-TRIPLE), its libraries in /usr/TRIPLE, and programs run through qemu-user with
# that folder as their root for the dynamic loader (no binfmt needed).
set(CMAKE_SYSTEM_NAME Linux)

set(CMAKE_C_COMPILER ${SOLMIRADA_CROSS_TRIPLE}-gcc)
set(CMAKE_CXX_COMPILER ${SOLMIRADA_CROSS_TRIPLE}-g++)

set(CMAKE_FIND_ROOT_PATH /usr/${SOLMIRADA_CROSS_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

find_program(SOLMIRADA_QEMU qemu-${SOLMIRADA_QEMU_MACHINE} NO_CMAKE_FIND_ROOT_PATH)
if(SOLMIRADA_QEMU)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${SOLMIRADA_QEMU} -L /usr/${SOLMIRADA_CROSS_TRIPLE})
endif()
