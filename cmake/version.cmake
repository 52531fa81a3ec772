# The version of the shipped binaries comes from project(VERSION) alone: each carries it
# in a version resource, and the programs print it for --version.
set(QUIVERN_AUTHORS "the quivern authors")
set(QUIVERN_COPYRIGHT "Copyright (C) 2026 ${QUIVERN_AUTHORS}")

# quivern_version(TARGET FILE_NAME FILE_TYPE DESCRIPTION): links the version resource
# into TARGET and defines QUIVERN_VERSION ("1.2.3") for its C++ sources. FILE_TYPE is
# VFT_APP or VFT_DLL.
function(quivern_version target file_name file_type description)
  set(QUIVERN_FILE_NAME ${file_name})
  set(QUIVERN_FILE_TYPE ${file_type})
  set(QUIVERN_FILE_DESCRIPTION ${description})
  set(rc ${CMAKE_BINARY_DIR}/version/${target}.rc)
  configure_file(${CMAKE_SOURCE_DIR}/cmake/version.rc.in ${rc} @ONLY)
  target_sources(${target} PRIVATE ${rc})
  # Only for C++: the resource compiler needs no version macro and quotes defines its own way.
  target_compile_definitions(${target} PRIVATE "$<$<COMPILE_LANGUAGE:CXX>:QUIVERN_VERSION=\"${PROJECT_VERSION}\">")
endfunction()
