# Checks every quoted include of the layered folders against the table of layers.
#   cmake -DTABLE=docs/architecture.md -DROOT=<source tree> -P cmake/CheckLayers.cmake
# A file belongs to the row of the longest folder that contains it, an include to the row of the longest
# folder that contains the included path. An include that names no folder of the table, or one that the
# file's row does not allow, is an error.
cmake_minimum_required(VERSION 3.25)
include("${CMAKE_CURRENT_LIST_DIR}/LayerTable.cmake")

if(NOT TABLE OR NOT ROOT)
  message(FATAL_ERROR "CheckLayers: TABLE and ROOT must be given")
endif()
get_filename_component(ROOT "${ROOT}" ABSOLUTE)
corvid_read_layer_table("${TABLE}")

set(errors 0)
set(checked 0)
foreach(folder IN LISTS LAYER_FOLDERS)
  corvid_layer_files("${ROOT}" "${folder}" "*.h;*.cpp" sources)
  foreach(source IN LISTS sources)
    math(EXPR checked "${checked} + 1")
    file(STRINGS "${ROOT}/${source}" includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"[^\"]+/[^\"]+\"")
    foreach(line IN LISTS includes)
      string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]+)\".*" "\\1" included "${line}")
      corvid_layer_of("${included}" target)
      if(target STREQUAL "")
        message("${source}: includes \"${included}\", which is in no folder of the table of layers")
        math(EXPR errors "${errors} + 1")
      elseif(NOT target IN_LIST "LAYER_ALLOWED_${folder}")
        message("${source}: includes \"${included}\": ${folder} may not include ${target}")
        math(EXPR errors "${errors} + 1")
      endif()
    endforeach()
  endforeach()
endforeach()

if(errors GREATER 0)
  message(FATAL_ERROR "CheckLayers: ${errors} include(s) against the table of layers in ${TABLE}")
endif()
message("CheckLayers: ${checked} files follow the table of layers")
