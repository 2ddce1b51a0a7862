# A 32-bit x86 build with Debian's cross compiler (g++-i686-linux-gnu) and
# its multiarch libraries (libmpfr-dev:i386 and the rest); its programs run
# on an x86-64 host as they are.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR i686)
set(CMAKE_C_COMPILER i686-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER i686-linux-gnu-g++)
set(CMAKE_LIBRARY_ARCHITECTURE i386-linux-gnu)
