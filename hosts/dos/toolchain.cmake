# Debian's GCC and binutils building for MS-DOS in real mode: 32-bit code in
# 16-bit segments (-m16), linked into an .EXE by GNU ld with our own script.
set(CMAKE_SYSTEM_NAME Generic)
set(CMAKE_SYSTEM_PROCESSOR i386)
set(CMAKE_CXX_COMPILER g++)
set(CMAKE_ASM_COMPILER gcc)
# The compiler checks cannot link a DOS program; a static library will do.
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)
