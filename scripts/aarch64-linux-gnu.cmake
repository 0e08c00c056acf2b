# Cross-compiles for AArch64 with Debian's g++-aarch64-linux-gnu and the arm64 libraries
# installed beside the machine's own (multiarch): cmake -DCMAKE_TOOLCHAIN_FILE=<this file>.
# What a build runs of its own output (the test programs' listings) goes through qemu-user,
# with the loader and the C library of the cross toolchain's root.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)
set(CMAKE_LIBRARY_ARCHITECTURE aarch64-linux-gnu)
# The arm64 packages' pkg-config files, not the machine's.
set(ENV{PKG_CONFIG_LIBDIR} /usr/lib/aarch64-linux-gnu/pkgconfig:/usr/share/pkgconfig)
set(VORLUND_AARCH64_ROOT /usr/aarch64-linux-gnu)
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-aarch64 -L ${VORLUND_AARCH64_ROOT}
    -E LD_LIBRARY_PATH=${VORLUND_AARCH64_ROOT}/lib:/usr/lib/aarch64-linux-gnu)
