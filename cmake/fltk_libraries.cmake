# FLTK 1.3's libraries as the imported targets `fltk` and `fltk_images`, found directly: the
# toolkit's own CMake configuration on Debian 12 also imports the `fluid` program, which is in a
# package of its own, and fails without it. The installed package configuration includes this
# file too, so a program that uses the control needs only the libraries as well.
if(NOT TARGET fltk)
  find_path(PORVANE_FLTK_INCLUDE_DIR FL/Enumerations.H)
  find_library(PORVANE_FLTK_LIBRARY fltk)
  find_library(PORVANE_FLTK_IMAGES_LIBRARY fltk_images)
  if(NOT PORVANE_FLTK_INCLUDE_DIR OR NOT PORVANE_FLTK_LIBRARY OR NOT PORVANE_FLTK_IMAGES_LIBRARY)
    message(FATAL_ERROR "FLTK 1.3 was not found (FL/Enumerations.H, libfltk, libfltk_images): "
                        "install the Debian package libfltk1.3-dev")
  endif()
  file(STRINGS ${PORVANE_FLTK_INCLUDE_DIR}/FL/Enumerations.H version_lines
       REGEX "^#define FL_(MAJOR|MINOR)_VERSION[ \t]+[0-9]+")
  string(REGEX REPLACE ".*FL_MAJOR_VERSION[ \t]+([0-9]+).*FL_MINOR_VERSION[ \t]+([0-9]+).*" "\\1.\\2"
         fltk_version "${version_lines}")
  if(NOT fltk_version STREQUAL "1.3")
    message(FATAL_ERROR "FLTK 1.3 is needed; ${PORVANE_FLTK_INCLUDE_DIR}/FL has ${fltk_version}")
  endif()
  add_library(fltk SHARED IMPORTED)
  set_target_properties(fltk PROPERTIES IMPORTED_LOCATION ${PORVANE_FLTK_LIBRARY}
                                        INTERFACE_INCLUDE_DIRECTORIES ${PORVANE_FLTK_INCLUDE_DIR})
  add_library(fltk_images SHARED IMPORTED)
  set_target_properties(fltk_images PROPERTIES IMPORTED_LOCATION ${PORVANE_FLTK_IMAGES_LIBRARY}
                                               INTERFACE_LINK_LIBRARIES fltk)
endif()
