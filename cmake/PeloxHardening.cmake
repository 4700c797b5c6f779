# The hardening Debian builds its packages with (dpkg-buildflags with hardening=+all): format
# checks, the strong stack protector, fortified C library calls, a read-only relocation table
# bound at start (relro, bind-now); PIE is the compiler's default there. On every Linux build of
# ours, so that the installed programs and the Debian package (cpack) carry it as the tested
# ones do. Fortify needs the optimiser, so it is left out of the unoptimised builds, where it
# would do nothing but warn.
if(NOT WIN32 AND CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
    add_compile_options(-fstack-protector-strong -Wformat -Werror=format-security
        "$<$<CONFIG:Release,RelWithDebInfo,MinSizeRel>:-U_FORTIFY_SOURCE;-D_FORTIFY_SOURCE=2>")
    add_link_options(-Wl,-z,relro -Wl,-z,now)
endif()
