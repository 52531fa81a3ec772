# The library's subsystems are layers. Each folder is one static library that links only
# the layer right below it (and through it everything further down):
#
#   win -> text -> paths -> watch -> config -> extract -> scan -> store -> index -> query
#       -> history -> ui -> macro
#
# A call against that order does not link: every layer is also linked on its own into
# a small check DLL with the layers below it, and a DLL may leave no symbol unresolved.
# The include check in tests/harness holds the headers to the same order.
set(QUIVERN_LAYERS win text paths watch config extract scan store index query history ui macro)

# quivern_layer(NAME SOURCES file... [SYSTEM lib...]): the layer of folder NAME, on top of
# the layer before it in QUIVERN_LAYERS.
function(quivern_layer name)
  cmake_parse_arguments(LAYER "" "" "SOURCES;SYSTEM" ${ARGN})
  list(FIND QUIVERN_LAYERS ${name} position)
  if(position LESS 0)
    message(FATAL_ERROR "${name} is not a layer")
  endif()
  add_library(quivern_${name} STATIC ${LAYER_SOURCES})
  target_include_directories(quivern_${name} PUBLIC ${CMAKE_SOURCE_DIR})
  if(position GREATER 0)
    math(EXPR below "${position} - 1")
    list(GET QUIVERN_LAYERS ${below} lower)
    target_link_libraries(quivern_${name} PUBLIC quivern_${lower})
  endif()
  target_link_libraries(quivern_${name} PUBLIC ${LAYER_SYSTEM})

  add_library(quivern_layer_check_${name} SHARED ${CMAKE_SOURCE_DIR}/cmake/layer_check.cpp)
  target_link_libraries(quivern_layer_check_${name} PRIVATE "$<LINK_LIBRARY:WHOLE_ARCHIVE,quivern_${name}>")
endfunction()
