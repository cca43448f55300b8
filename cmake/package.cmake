# A Debian package of the installation: `cpack` in the build tree writes
# quorvel_<version>_<arch>.deb, installed under /usr.
set(QUORVEL_PACKAGE_MAINTAINER "quorvel developers <quorvel@localhost>"
  CACHE STRING "Maintainer field of the Debian package")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME quorvel)
set(CPACK_PACKAGE_CONTACT "${QUORVEL_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "live pitch and level meter for the default audio input")
set(CPACK_PACKAGE_DESCRIPTION
  "quorvel listens to the default audio input and shows, live, the waveform of\n"
  "the left channel, its pitch in whole hertz and its level, in a window.\n"
  "quorvel-analyze prints the same readout for every block of a WAV file.")
string(JOIN "" CPACK_PACKAGE_DESCRIPTION ${CPACK_PACKAGE_DESCRIPTION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
# dpkg-shlibdeps turns every shared library the executables load into the
# Debian package that ships it (aubio, RtAudio, FreeType, freeglut, GL,
# libsndfile, the C and C++ runtimes); the font ships inside the package.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)

include(CPack)
