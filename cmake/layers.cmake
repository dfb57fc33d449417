# SPDX-License-Identifier: GPL-2.0-or-later
# Each folder of src/ is one layer and one static library, linking only the
# layers below it. A layer is compiled against an include root of its own in
# the build tree, holding links to its own headers and to those of the layers
# below, laid out as in src/. An include that reaches up or sideways then names
# a file that is not there, and the build fails where the include is written.
#
# Headers are linked one by one rather than by folder because layers nest:
# platform/ports and platform/console are layers of their own below the files
# directly in platform/, and must not see those.

set(ROMUX_LAYER_ROOTS ${CMAKE_BINARY_DIR}/layers)

# Files of src/ that belong to a program rather than to a layer.
set(ROMUX_PROGRAM_SOURCES
  ${CMAKE_SOURCE_DIR}/src/app/main.cpp
  ${CMAKE_SOURCE_DIR}/src/state/product_romux.cpp
  ${CMAKE_SOURCE_DIR}/src/state/product_romuxpp.cpp)

function(romux_layer_target folder out)
  string(REPLACE "/" "_" name "${folder}")
  set(${out} romux_${name} PARENT_SCOPE)
endfunction()

function(romux_layer_root folder out)
  string(REPLACE "/" "_" name "${folder}")
  set(${out} ${ROMUX_LAYER_ROOTS}/${name} PARENT_SCOPE)
endfunction()

# romux_layer(FOLDER [BELOW FOLDER...] [LIBRARIES LIBRARY...] [INCLUDES DIR...])
# FOLDER is relative to src/; BELOW names the layers directly beneath it (the
# ones beneath those come with them). A folder with no source file yet, or
# none at all, still makes a layer, so the layers above can name it.
# LIBRARIES are linked for it and every layer above; INCLUDES (system headers
# such as the curses ones) are for its own files only.
function(romux_layer folder)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "BELOW;LIBRARIES;INCLUDES")
  romux_layer_target(${folder} target)
  romux_layer_root(${folder} root)

  set(seen ${folder})
  set(below_targets)
  foreach(below ${arg_BELOW})
    romux_layer_target(${below} below_target)
    if(NOT TARGET ${below_target})
      message(FATAL_ERROR "layer ${folder}: layer ${below} must be declared before it")
    endif()
    get_target_property(below_seen ${below_target} ROMUX_LAYER_SEES)
    list(APPEND seen ${below_seen})
    list(APPEND below_targets ${below_target})
  endforeach()
  list(REMOVE_DUPLICATES seen)

  file(REMOVE_RECURSE ${root})
  file(MAKE_DIRECTORY ${root})
  foreach(dir ${seen})
    file(GLOB headers CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/${dir}/*.h)
    if(headers)
      file(MAKE_DIRECTORY ${root}/${dir})
    endif()
    foreach(header ${headers})
      get_filename_component(header_name ${header} NAME)
      file(CREATE_LINK ${header} ${root}/${dir}/${header_name} SYMBOLIC)
    endforeach()
  endforeach()

  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/${folder}/*.cpp)
  if(sources)
    list(REMOVE_ITEM sources ${ROMUX_PROGRAM_SOURCES})
  endif()
  if(sources)
    add_library(${target} STATIC ${sources})
    target_include_directories(${target} PRIVATE ${root} ${arg_INCLUDES})
    target_link_libraries(${target} PUBLIC ${below_targets} ${arg_LIBRARIES})
  else()
    add_library(${target} INTERFACE)
    target_link_libraries(${target} INTERFACE ${below_targets} ${arg_LIBRARIES})
  endif()
  set_target_properties(${target} PROPERTIES ROMUX_LAYER_SEES "${seen}" ROMUX_LAYER_ROOT ${root})
  set_property(GLOBAL APPEND PROPERTY ROMUX_LAYER_FOLDERS ${folder})
endfunction()

# A file of src/ outside every layer would be built by nothing and seen by
# nothing; say so at configure time instead of at link time.
function(romux_check_layers_cover_src)
  get_property(folders GLOBAL PROPERTY ROMUX_LAYER_FOLDERS)
  file(GLOB_RECURSE files CONFIGURE_DEPENDS RELATIVE ${CMAKE_SOURCE_DIR}/src
    ${CMAKE_SOURCE_DIR}/src/*.cpp ${CMAKE_SOURCE_DIR}/src/*.h)
  foreach(file ${files})
    get_filename_component(dir ${file} DIRECTORY)
    if(NOT dir IN_LIST folders)
      message(FATAL_ERROR "src/${file} is in no layer: add its folder to the layers in CMakeLists.txt")
    endif()
  endforeach()
endfunction()

# The include directories each layer is compiled with, for the test that
# checks an include cannot reach up.
function(romux_write_layer_includes file)
  get_property(folders GLOBAL PROPERTY ROMUX_LAYER_FOLDERS)
  set(content "")
  foreach(folder ${folders})
    romux_layer_target(${folder} target)
    get_target_property(type ${target} TYPE)
    if(NOT type STREQUAL "INTERFACE_LIBRARY")
      string(APPEND content "set(\"includes_${folder}\" [[$<TARGET_PROPERTY:${target},INCLUDE_DIRECTORIES>]])\n")
    endif()
  endforeach()
  file(GENERATE OUTPUT ${file} CONTENT "${content}")
endfunction()
