# Where an installed tree keeps its parts. The shared libraries of the suite
# and the screen package are private to the product: they go to a folder of
# their own under the library folder, found through a relative RUNPATH, so
# the tree works under any prefix and nothing points back at the build tree.
set(GERARQPREV_PRIVATE_LIBDIR ${CMAKE_INSTALL_LIBDIR}/gerarqprev)
file(RELATIVE_PATH GERARQPREV_BIN_TO_PRIVATE ${CMAKE_INSTALL_FULL_BINDIR}
     ${CMAKE_INSTALL_FULL_LIBDIR}/gerarqprev)
set(CMAKE_INSTALL_RPATH "$ORIGIN/${GERARQPREV_BIN_TO_PRIVATE}")

# Relative to the prefix, as the GNUInstallDirs folders are, so that
# `cmake --install --prefix` moves it too; Debian gives /lib/systemd/system.
set(GERARQPREV_SYSTEMD_UNITDIR "lib/systemd/system"
    CACHE STRING "Where the server's systemd unit is installed (relative: under the prefix)")
