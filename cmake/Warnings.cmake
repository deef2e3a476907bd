# Warnings for the project's own code, as errors. Third-party headers are
# included as system headers, so their warnings do not count.
add_library(quillon_warnings INTERFACE)
add_library(Quillon::warnings ALIAS quillon_warnings)
target_compile_options(quillon_warnings INTERFACE
  -Wall -Wextra -Werror -Wshadow -Wconversion -Wpedantic -Wold-style-cast
  -Wnon-virtual-dtor -Woverloaded-virtual -Wformat=2
  # clang warns of more than GCC under the same names (sign changes under
  # -Wconversion, '&' beside '?:' under -Wall): the fuzz preset's clang
  # build keeps to the set that the GCC builds check.
  $<$<CXX_COMPILER_ID:Clang>:-Wno-sign-conversion>
  $<$<CXX_COMPILER_ID:Clang>:-Wno-bitwise-conditional-parentheses>)

# A static library of the project, quillon_NAME with the alias Quillon::NAME,
# built from the SOURCES named (paths relative to the calling folder).
function(quillon_add_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  set(target quillon_${name})
  add_library(${target} STATIC ${ARG_SOURCES})
  target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${target} PUBLIC ${ARG_LIBS} PRIVATE quillon_warnings)
  add_library(Quillon::${name} ALIAS ${target})
endfunction()
