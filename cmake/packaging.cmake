# Debian packages: `cpack -G DEB` in a build folder. One package for the program and the
# simulated device, one for developers; dependencies come from dpkg-shlibdeps.
install(FILES ${PROJECT_SOURCE_DIR}/data/porvane2-sample.desktop
  DESTINATION ${CMAKE_INSTALL_DATADIR}/applications COMPONENT sample)
foreach(size 48 64 128)
  install(FILES ${PROJECT_SOURCE_DIR}/data/icons/porvane2-sample-${size}.png
    DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
    RENAME porvane2-sample.png COMPONENT sample)
endforeach()

# Debian wants manual pages and its changelog compressed, reproducibly (no name, no time).
find_program(GZIP_PROGRAM gzip REQUIRED)
set(pkg_doc_dir ${PROJECT_BINARY_DIR}/package-doc)
function(porvane_gzip input output)
  add_custom_command(OUTPUT ${output}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${pkg_doc_dir}
    COMMAND ${GZIP_PROGRAM} -9nc ${input} > ${output}
    DEPENDS ${input} VERBATIM)
endfunction()
set(pkg_gz_files)
foreach(page porvane2-sample porvane2-sim)
  porvane_gzip(${PROJECT_SOURCE_DIR}/man/${page}.1 ${pkg_doc_dir}/${page}.1.gz)
  list(APPEND pkg_gz_files ${pkg_doc_dir}/${page}.1.gz)
  install(FILES ${pkg_doc_dir}/${page}.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT sample)
endforeach()
porvane_gzip(${PROJECT_SOURCE_DIR}/packaging/debian/changelog ${pkg_doc_dir}/changelog.gz)
list(APPEND pkg_gz_files ${pkg_doc_dir}/changelog.gz)
add_custom_target(package_docs ALL DEPENDS ${pkg_gz_files})

set(PORVANE_DEB_PACKAGES sample libwin libengine libvcl libcontrol dev)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME porvane2)
set(CPACK_PACKAGE_VENDOR "Porvane2 developers")
set(CPACK_PACKAGE_CONTACT "Porvane2 developers <porvane2@example.org>")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_STRIP_FILES ON)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL ${PORVANE_DEB_PACKAGES})
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SECTION devel)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://porvane2.example.org/")

set(CPACK_DEBIAN_SAMPLE_PACKAGE_NAME porvane2-sample)
# Key-stroke mode loads these with dlopen when it starts (start-up stays light), which
# dpkg-shlibdeps cannot see: named here, for the program and for the component layer's library
# that loads them; merged with what dpkg-shlibdeps finds.
set(PORVANE_DLOPEN_DEPENDS "libxtst6, libxkbcommon0")
set(CPACK_DEBIAN_SAMPLE_PACKAGE_DEPENDS ${PORVANE_DLOPEN_DEPENDS})
set(CPACK_DEBIAN_SAMPLE_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_SAMPLE_DESCRIPTION "serial and TCP device tool with a simulated device
A desktop program that hosts the Porvane2 device control on its window:
communication settings in the control's dialog, open and close, synchronous
read and write with a timeout, a listen mode that lists every block received,
and a software keyboard wedge that types each block into the focused window.

porvane2-sim makes a simulated line device on a pseudo-terminal, to try the
program without hardware.")

# Runtime packages are named after their libraries' sonames, as Debian names them.
set(soversion ${PROJECT_VERSION_MAJOR})
set(CPACK_DEBIAN_LIBWIN_PACKAGE_NAME libporvane2-win${soversion})
set(CPACK_DEBIAN_LIBENGINE_PACKAGE_NAME libporvane2-engine${soversion})
set(CPACK_DEBIAN_LIBVCL_PACKAGE_NAME libporvane2-vcl${soversion})
set(CPACK_DEBIAN_LIBCONTROL_PACKAGE_NAME libporvane2-${soversion})
set(CPACK_DEBIAN_LIBVCL_PACKAGE_DEPENDS ${PORVANE_DLOPEN_DEPENDS})
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
# dpkg-shlibdeps finds each library's own siblings where they were built; the packages that
# carry them are the components' dependencies below.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${PROJECT_BINARY_DIR})
set(CPACK_COMPONENT_LIBENGINE_DEPENDS libwin)
set(CPACK_COMPONENT_LIBVCL_DEPENDS libwin)
set(CPACK_COMPONENT_LIBCONTROL_DEPENDS libengine libvcl)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY ">=")
foreach(library win engine vcl control)
  string(TOUPPER ${library} LIBRARY)
  set(CPACK_DEBIAN_LIB${LIBRARY}_PACKAGE_SECTION libs)
  # dpkg's ldconfig trigger, as Debian asks; CPack's scripts call ldconfig as well.
  set(CPACK_DEBIAN_LIB${LIBRARY}_PACKAGE_CONTROL_EXTRA
    ${PROJECT_SOURCE_DIR}/packaging/debian/shlib/triggers)
endforeach()
set(CPACK_DEBIAN_LIBWIN_DESCRIPTION "Porvane2 device control - code pages and COM-style objects
Code page conversions of the locale's character set, wide strings and
COM-style reference counting that the Porvane2 libraries share.")
set(CPACK_DEBIAN_LIBENGINE_DESCRIPTION "Porvane2 device control - engine library
The Porvane2 engine talks to serial ports (termios), network serial ports
and TCP servers: settings, open and close, read and write with deadlines,
and listening through a pollable descriptor. It needs no toolkit.")
set(CPACK_DEBIAN_LIBVCL_DESCRIPTION "Porvane2 device control - component layer
Forms, controls and message boxes on FLTK, read from stored form
descriptions, on which programs host the Porvane2 control.")
set(CPACK_DEBIAN_LIBCONTROL_DESCRIPTION "Porvane2 device control - the control
The TPorvane2 control for programs built on the Porvane2 component layer:
its properties, methods, events and settings dialog.")

set(CPACK_DEBIAN_DEV_PACKAGE_NAME libporvane2-dev)
set(CPACK_COMPONENT_DEV_DEPENDS libwin libengine libvcl libcontrol)
set(CPACK_DEBIAN_ENABLE_COMPONENT_DEPENDS ON)
# What the installed CMake package and headers need to build against: the toolkit's and X's
# development files (the CMake package finds them; shlibs cannot know build dependencies).
set(CPACK_DEBIAN_DEV_PACKAGE_DEPENDS "libfltk1.3-dev, libx11-dev, libxtst-dev, libxkbcommon-dev")
set(CPACK_DEBIAN_DEV_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_DEV_DESCRIPTION "Porvane2 device control - development files
The Porvane2 control talks to serial ports (termios) and TCP servers: settings,
open and close, read and write with deadlines, listening and key strokes.
This package holds the headers, the static libraries, the CMake package and
the pkg-config files for building programs with it.")

# Every package carries the copyright file and changelog Debian policy asks for.
foreach(component IN LISTS PORVANE_DEB_PACKAGES)
  string(TOUPPER ${component} COMPONENT)
  set(doc ${CMAKE_INSTALL_DATADIR}/doc/${CPACK_DEBIAN_${COMPONENT}_PACKAGE_NAME})
  install(FILES ${PROJECT_SOURCE_DIR}/packaging/debian/copyright DESTINATION ${doc} COMPONENT ${component})
  install(FILES ${pkg_doc_dir}/changelog.gz DESTINATION ${doc} COMPONENT ${component})
endforeach()

include(CPack)
