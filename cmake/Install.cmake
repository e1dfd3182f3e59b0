# install() rules, in three components that match the Debian packages:
# cli (gerarqprev, with the suite libraries every program links), server and
# desktop. Packaging: debian/ and docs/install.md.

install(TARGETS gerarqprev RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT cli)
install(TARGETS suite_core suite_net suite_data
        LIBRARY DESTINATION ${GERARQPREV_PRIVATE_LIBDIR} COMPONENT cli)
install(FILES man/gerarqprev.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT cli)

install(TARGETS gerarqprev-server RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT server)
# The unit names the configured prefix's paths: choose it at configure time.
configure_file(server/gerarqprev-server.service.in gerarqprev-server.service @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/gerarqprev-server.service
        DESTINATION ${GERARQPREV_SYSTEMD_UNITDIR} COMPONENT server)
install(FILES server/gerarqprev.ini DESTINATION ${CMAKE_INSTALL_SYSCONFDIR}/gerarqprev
        COMPONENT server)
install(FILES man/gerarqprev-server.8 DESTINATION ${CMAKE_INSTALL_MANDIR}/man8 COMPONENT server)

install(TARGETS suite-shell RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT desktop)
install(TARGETS suite_widgets Pkg_klt40500 Pkg_klt40510
        LIBRARY DESTINATION ${GERARQPREV_PRIVATE_LIBDIR} COMPONENT desktop)
install(FILES shell/gerarqprev.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications
        COMPONENT desktop)
install(FILES shell/gerarqprev.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps
        COMPONENT desktop)
install(FILES man/suite-shell.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT desktop)

# The libraries find one another beside themselves.
set_target_properties(suite_core suite_net suite_data suite_widgets Pkg_klt40500 Pkg_klt40510
                      PROPERTIES INSTALL_RPATH "$ORIGIN")

foreach(program gerarqprev gerarqprev-server suite-shell)
  target_compile_definitions(${program} PRIVATE GERARQPREV_VERSION="${PROJECT_VERSION}")
endforeach()
target_compile_definitions(suite-shell PRIVATE
  GERARQPREV_INSTALLED_PACKAGE_DIR="${GERARQPREV_BIN_TO_PRIVATE}")
