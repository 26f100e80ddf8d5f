# One pkg-config file per installed library. Paths are relative to the file's own place
# (${pcfiledir}), so that the files stay right under whatever prefix `cmake --install` is given.
file(RELATIVE_PATH _pc_up /root/${CMAKE_INSTALL_LIBDIR}/pkgconfig /root)
set(_pc_head "prefix=\${pcfiledir}/${_pc_up}\nlibdir=\${prefix}/${CMAKE_INSTALL_LIBDIR}\nincludedir=\${prefix}/${CMAKE_INSTALL_INCLUDEDIR}\n\n")

# FLTK's own link line for a static link of the component layer.
execute_process(COMMAND fltk-config --use-images --ldflags OUTPUT_VARIABLE _fltk_libs
  OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)

function(porvane_pkg_config file description)
  cmake_parse_arguments(A "" "LIB;CFLAGS" "REQUIRES;REQUIRES_PRIVATE;LIBS_PRIVATE" ${ARGN})
  list(JOIN A_REQUIRES " " requires)
  list(JOIN A_REQUIRES_PRIVATE " " requires_private)
  list(JOIN A_LIBS_PRIVATE " " libs_private)
  file(WRITE ${PROJECT_BINARY_DIR}/pkgconfig/${file}.pc "${_pc_head}\
Name: ${file}
Description: ${description}
Version: ${PROJECT_VERSION}
Requires: ${requires}
Requires.private: ${requires_private}
Libs: -L\${libdir} -l${A_LIB}
Libs.private: ${libs_private}
Cflags: ${A_CFLAGS}
")
  install(FILES ${PROJECT_BINARY_DIR}/pkgconfig/${file}.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
endfunction()

# One for each shared library. The internal layers it carries are static libraries of their own
# for a static link (pkg-config --static), without a file of their own.
porvane_pkg_config(porvane2-engine
  "Porvane2 device engine: serial ports and TCP connections with timeouts and listening"
  LIB porvane2-engine CFLAGS "-I\${includedir}")
porvane_pkg_config(porvane2 "Porvane2 control TPorvane2 for programs built on its component layer"
  LIB porvane2 CFLAGS "-I\${includedir}" REQUIRES_PRIVATE fontconfig
  LIBS_PRIVATE -lporvane2-vcl -lporvane2-keys -lporvane2-engine -lporvane2-win "${_fltk_libs}")
