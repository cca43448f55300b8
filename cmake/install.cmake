# Installation, laid out like the build tree (see CMakeLists.txt): bin/quorvel
# is the launcher, which starts libexec/quorvel/quorvel from
# share/quorvel/apps/quorvel/bin, so that the program's ../../../data/ is
# share/quorvel/data. The launcher finds the tree from where it lies, so
# these directories are fixed relative to the prefix rather than taken from
# GNUInstallDirs, and no installed file names a path of the build machine:
# the installed tree works wherever it is moved.

# Debug information names the sources relative to the source and build trees.
if(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
  set_property(TARGET quorvel_kit quorvel_core quorvel_app quorvel_main quorvel quorvel-analyze
    APPEND PROPERTY COMPILE_OPTIONS
    -ffile-prefix-map=${PROJECT_SOURCE_DIR}=. -ffile-prefix-map=${PROJECT_BINARY_DIR}=.)
endif()

install(PROGRAMS tools/quorvel-launcher.sh DESTINATION bin RENAME quorvel)
install(TARGETS quorvel RUNTIME DESTINATION libexec/quorvel)
install(TARGETS quorvel-analyze RUNTIME DESTINATION bin)
install(DIRECTORY data/ DESTINATION share/quorvel/data)
install(DIRECTORY DESTINATION ${QUORVEL_RUN_SUBDIR})

# The menu entry and its icon, where desktops look for them.
install(FILES packaging/quorvel.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES packaging/quorvel.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)

# Manual pages, compressed as man expects them; -n keeps the build time and
# the file name out of the archive.
find_program(QUORVEL_GZIP gzip REQUIRED)
set(quorvel_man_pages "")
foreach(page quorvel.1 quorvel-analyze.1)
  set(compressed ${PROJECT_BINARY_DIR}/share/man/man1/${page}.gz)
  add_custom_command(OUTPUT ${compressed}
    COMMAND ${CMAKE_COMMAND} -E copy ${PROJECT_SOURCE_DIR}/packaging/${page} ${PROJECT_BINARY_DIR}/share/man/man1/${page}
    COMMAND ${QUORVEL_GZIP} -9 -n -f ${PROJECT_BINARY_DIR}/share/man/man1/${page}
    DEPENDS packaging/${page}
    VERBATIM)
  list(APPEND quorvel_man_pages ${compressed})
endforeach()
add_custom_target(quorvel_man ALL DEPENDS ${quorvel_man_pages})
install(FILES ${quorvel_man_pages} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

include(${CMAKE_CURRENT_LIST_DIR}/package.cmake)
