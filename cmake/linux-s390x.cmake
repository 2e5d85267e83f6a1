# Cross-building for IBM Z Linux (s390x, big-endian) with Debian's g++-s390x-linux-gnu;
# programs run under qemu-s390x (qemu-user). The machine that shows whether every number
# read from a file is read as little-endian bytes rather than in the host's order.
set(CMAKE_SYSTEM_PROCESSOR s390x)
set(SOLMIRADA_CROSS_TRIPLE s390x-linux-gnu)
set(SOLMIRADA_QEMU_MACHINE s390x)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
