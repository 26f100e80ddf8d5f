# Stages the control's headers for other programs: HEADERS (paths under SOURCE) and every header
# of the tree they include, each with its includes of tree headers rewritten to PREFIX/..., in
# OUTPUT/PREFIX. A program then includes them with ${includedir} alone on its path, and no folder
# of the tree (device/, platform/) becomes a root of its own. Includes of the engine's public
# headers (INCLUDE, as "porvane2/...") stay as they are: the engine installs those.
#   cmake -DSOURCE=dir -DINCLUDE=dir -DOUTPUT=dir -DPREFIX=porvane2/control "-DHEADERS=a.h;b.h"
#         -P control_headers.cmake
cmake_minimum_required(VERSION 3.25)
set(include_line "#[ \t]*include[ \t]*\"([^\"]+)\"")

set(staged)
set(pending ${HEADERS})
while(pending)
  list(POP_FRONT pending header)
  if(header IN_LIST staged)
    continue()
  endif()
  if(NOT EXISTS ${SOURCE}/${header})
    message(FATAL_ERROR "The control's header ${header} is not in ${SOURCE}.")
  endif()
  list(APPEND staged ${header})
  file(STRINGS ${SOURCE}/${header} lines REGEX "^[ \t]*${include_line}")
  foreach(line IN LISTS lines)
    string(REGEX MATCH "${include_line}" _ "${line}")
    set(included ${CMAKE_MATCH_1})
    if(EXISTS ${SOURCE}/${included})
      list(APPEND pending ${included})
    elseif(NOT EXISTS ${INCLUDE}/${included})
      message(FATAL_ERROR "${header} includes \"${included}\", which is neither a header of the tree "
                          "nor one of the engine's in ${INCLUDE}: the control's headers could not "
                          "be used where they are installed.")
    endif()
  endforeach()
endwhile()

# Only the tree's top folders among them are rewritten, so that "porvane2/..." stays.
set(roots)
foreach(header IN LISTS staged)
  string(REGEX REPLACE "/.*" "" root ${header})
  list(APPEND roots ${root})
endforeach()
list(REMOVE_DUPLICATES roots)
list(JOIN roots "|" roots)

set(out ${OUTPUT}/${PREFIX})
foreach(header IN LISTS staged)
  file(READ ${SOURCE}/${header} text)
  string(REGEX REPLACE "(#[ \t]*include[ \t]*\")((${roots})/)" "\\1${PREFIX}/\\2" text "${text}")
  # Written only when it changed, so that a build compiles nothing again for an unchanged header.
  set(old "")
  if(EXISTS ${out}/${header})
    file(READ ${out}/${header} old)
  endif()
  if(NOT old STREQUAL text)
    file(WRITE ${out}/${header} "${text}")
  endif()
endforeach()

# A header that is no longer included goes, and a folder it leaves empty.
file(GLOB_RECURSE present RELATIVE ${out} ${out}/*)
foreach(file IN LISTS present)
  if(NOT file IN_LIST staged)
    file(REMOVE ${out}/${file})
  endif()
endforeach()
file(GLOB_RECURSE folders LIST_DIRECTORIES true ${out}/*)
list(SORT folders ORDER DESCENDING)
foreach(folder IN LISTS folders)
  file(GLOB left ${folder}/*)
  if(IS_DIRECTORY ${folder} AND NOT left)
    file(REMOVE_RECURSE ${folder})
  endif()
endforeach()
