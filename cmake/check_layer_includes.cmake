# SPDX-License-Identifier: GPL-2.0-or-later
# Compiles one include at a time through a layer's own include directories,
# as the layer's files are compiled: a header of a layer below must be found,
# one of a layer above or beside must not. The header is the first one of the
# named folder, so the cases outlive any one file.
#
#   cmake -DCXX=compiler -DSOURCE_DIR=dir -DINCLUDES_FILE=file -DWORK_DIR=dir -P check_layer_includes.cmake
include(${INCLUDES_FILE})

# layer, folder whose header it includes, whether that must compile
set(cases
  "platform/ports|platform/ports|yes"
  "platform/ports|platform/console|no"
  "platform/ports|platform|no"
  "platform/console|platform/ports|yes"
  "platform|platform/console|yes"
  "state|platform|yes"
  "screen|link|no"
  "link|jobs|no"
  "link|tools|no"
  "images|screen|yes"
  "images|link|no"
  "images|state|no"
  "state|images|yes"
  "jobs|link|yes"
  "tools|app|no"
  "app|tools|yes")

file(MAKE_DIRECTORY ${WORK_DIR})
set(failures 0)
foreach(case ${cases})
  string(REPLACE "|" ";" fields "${case}")
  list(GET fields 0 layer)
  list(GET fields 1 folder)
  list(GET fields 2 must_compile)
  file(GLOB headers RELATIVE ${SOURCE_DIR}/src ${SOURCE_DIR}/src/${folder}/*.h)
  if(NOT headers)
    message("FAIL: src/${folder} has no header to include")
    math(EXPR failures "${failures} + 1")
    continue()
  endif()
  list(SORT headers)
  list(GET headers 0 header)

  set(flags)
  foreach(dir ${includes_${layer}})
    list(APPEND flags -I${dir})
  endforeach()
  set(probe ${WORK_DIR}/probe.cpp)
  file(WRITE ${probe} "#include \"${header}\"\n")
  execute_process(COMMAND ${CXX} -std=c++20 -fsyntax-only ${flags} ${probe}
    RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)

  if(must_compile)
    if(NOT status EQUAL 0)
      message("FAIL: ${layer} cannot include ${header}:\n${output}")
      math(EXPR failures "${failures} + 1")
    endif()
  else()
    string(REPLACE "." "\\." header_pattern "${header}")
    string(REGEX MATCH "${header_pattern}'?:? (No such file|file not found)" missing "${output}")
    if(status EQUAL 0)
      message("FAIL: ${layer} can include ${header}, which is above or beside it")
      math(EXPR failures "${failures} + 1")
    elseif(NOT missing)
      message("FAIL: ${layer} including ${header} failed, but not for want of the file:\n${output}")
      math(EXPR failures "${failures} + 1")
    endif()
  endif()
endforeach()

if(failures GREATER 0)
  message(FATAL_ERROR "${failures} layer include checks failed")
endif()
