# Building for 32-bit x86 Linux (i686) on a 64-bit Debian machine: Debian's
# i686 cross compiler (package g++-i686-linux-gnu) against the i386 builds of
# the libraries (the :i386 multiarch packages). What the build makes runs
# under qemu-i386 (package qemu-user), since the machine's kernel need not run
# 32-bit programs itself: ctest and the test discovery start every program of
# the build through it, and the tests start programs through launchers (see
# cmake/Emulator.cmake).
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR i686)
set(CMAKE_LIBRARY_ARCHITECTURE i386-linux-gnu)

set(CMAKE_C_COMPILER i686-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER i686-linux-gnu-g++)
set(CMAKE_CROSSCOMPILING_EMULATOR /usr/bin/qemu-i386)

# The i386 libraries live beside the machine's own in /usr/lib/i386-linux-gnu,
# so the search stays in /usr and picks them by the library architecture;
# programs (Python, the emulator) are the machine's own.
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
# Python's headers and extension suffix for i386 come from Debian's config tool
# for that architecture (/usr/bin/i386-linux-gnu-python3.11-config): /usr
# first, before any other Python that the PATH names.
set(Python3_ROOT_DIR /usr)
