# Installation: the same layout as the build tree (see CMakeLists.txt).
install(TARGETS quorvel RUNTIME DESTINATION ${CMAKE_INSTALL_LIBEXECDIR}/quorvel)
install(TARGETS quorvel-analyze RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(PROGRAMS tools/quorvel-launcher.sh DESTINATION ${CMAKE_INSTALL_BINDIR} RENAME quorvel)
install(DIRECTORY data/ DESTINATION ${CMAKE_INSTALL_DATADIR}/quorvel/data)
install(DIRECTORY DESTINATION ${CMAKE_INSTALL_DATADIR}/quorvel/apps/quorvel/bin)
