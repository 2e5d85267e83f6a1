# Cross-building for 64-bit ARM Linux with Debian's g++-aarch64-linux-gnu; programs run
# under qemu-aarch64 (qemu-user).
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(SOLMIRADA_CROSS_TRIPLE aarch64-linux-gnu)
set(SOLMIRADA_QEMU_MACHINE aarch64)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
