# The build keeps the layers: each library compiles against an include folder of its own that holds
# links to its own headers and those of the layers below, and nothing else, so including a header
# of a layer above (or of a sibling it has no business with) fails to compile. The folders live
# under the build's src/, so tools that know our headers by "/src/" in their path (clang-tidy's
# header filter) still do.
set(VELK_LAYERS_DIR ${CMAKE_BINARY_DIR}/src/layers CACHE INTERNAL "The layers' include folders")

# velk_include_view(NAME ENTRY...): the include folder VELK_LAYERS_DIR/NAME, seeing each ENTRY, a
# folder or a header named from src/ ("platform", "platform/io", "frontend/UIManager.h").
function(velk_include_view name)
  set(root ${VELK_LAYERS_DIR}/${name})
  # Made afresh at every configure; removing a link removes the link, never what it points to.
  file(REMOVE_RECURSE ${root})
  file(MAKE_DIRECTORY ${root})
  foreach(entry ${ARGN})
    set(target ${CMAKE_SOURCE_DIR}/src/${entry})
    if(NOT EXISTS ${target})
      message(FATAL_ERROR "the include folder ${name} names ${entry}, which is not under src/")
    endif()
    get_filename_component(parent ${root}/${entry} DIRECTORY)
    file(MAKE_DIRECTORY ${parent})
    file(CREATE_LINK ${target} ${root}/${entry} SYMBOLIC)
  endforeach()
endfunction()

# velk_layer_library(NAME [VIEW VIEW] FOLDERS FOLDER...): a static library of every .cpp under the
# folders, compiling against the include folder VIEW and offering it to whatever links it (without
# VIEW the caller says what each source sees).
function(velk_layer_library name)
  cmake_parse_arguments(ARG "" "VIEW" "FOLDERS" ${ARGN})
  set(srcs)
  foreach(dir ${ARG_FOLDERS})
    file(GLOB_RECURSE dir_srcs CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/${dir}/*.cpp)
    list(APPEND srcs ${dir_srcs})
  endforeach()
  if(NOT srcs)
    # A folder whose first file has not landed yet still makes a library.
    set(srcs ${CMAKE_BINARY_DIR}/empty_${name}.cpp)
    file(WRITE ${srcs} "// no sources yet\n")
  endif()
  add_library(${name} STATIC ${srcs})
  if(ARG_VIEW)
    target_include_directories(${name} PUBLIC ${VELK_LAYERS_DIR}/${ARG_VIEW})
  endif()
  # The standard headers every file of ours pulls in, parsed once per library.
  target_precompile_headers(${name} PRIVATE <string> <vector> <memory> <functional> <map> <algorithm>
                            <cstdint> <optional> <string_view>)
endfunction()
