# The Debian package: `cpack -G DEB` in the build folder makes tilora_VERSION_ARCH.deb from the
# install rules, with the library dependencies computed by dpkg-shlibdeps.

set(CPACK_PACKAGE_NAME tilora)
set(CPACK_PACKAGE_VENDOR "${TILORA_DEVELOPER}")
set(CPACK_PACKAGE_CONTACT "${TILORA_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "collage wallpapers from a folder of pictures")
set(CPACK_PACKAGE_HOMEPAGE_URL "${TILORA_HOMEPAGE}")
set(CPACK_TILORA_STRIP ${CMAKE_STRIP})
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/strip-programs.cmake)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${TILORA_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# CPack puts the summary first and indents these lines; an empty line separates paragraphs.
set(CPACK_PACKAGE_DESCRIPTION
  "Tilora stacks the pictures of a folder at random positions on a wallpaper of
the chosen size, each with a white frame and a drop shadow that falls further
the deeper the stack, optionally in grey or sepia, over black or a tiled
background picture. Wallpapers are written as BMP, JPEG, PNG or GIF.
")
if(TILORA_GUI)
  string(APPEND CPACK_PACKAGE_DESCRIPTION
    "\nThe package holds the window program tilora and the command-line program
tilora-cli, which makes the same wallpapers without a display. Both speak
Japanese under a Japanese locale and English under any other.\n")
  # Qt finds its display back ends in plug-ins that the libraries do not depend on, and the
  # window's labels are Japanese under a Japanese locale.
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins")
  set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-noto-cjk | fonts-ipafont-gothic | fonts-vlgothic")
else()
  string(APPEND CPACK_PACKAGE_DESCRIPTION
    "\nThe package holds the command-line program tilora-cli, which makes the
wallpapers without a display. It speaks Japanese under a Japanese locale and
English under any other.\n")
endif()
# libavcodec is opened, not linked, so the library scan does not see it: HEIC pictures decode
# without it too, only slower.
if(AVCODEC_FOUND)
  string(REGEX MATCH "^[0-9]+" tilora_avcodec_major "${AVCODEC_libavcodec_VERSION}")
  if(CPACK_DEBIAN_PACKAGE_RECOMMENDS)
    string(APPEND CPACK_DEBIAN_PACKAGE_RECOMMENDS ", ")
  endif()
  string(APPEND CPACK_DEBIAN_PACKAGE_RECOMMENDS "libavcodec${tilora_avcodec_major}")
endif()
# Only the programs and their data files go in: the static libraries have no install rules.
set(CPACK_GENERATOR DEB)
include(CPack)
