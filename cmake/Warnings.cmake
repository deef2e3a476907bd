# Warnings for the project's own code. Third-party headers are included as
# system headers, so their warnings do not count. They are errors only where
# asked (the presets of the test command and CI): a newer compiler's new
# warning must not stop a person's own build of the program.
option(QUILLON_WARNINGS_AS_ERRORS "Make the project's warnings errors" OFF)
add_library(quillon_warnings INTERFACE)
add_library(Quillon::warnings ALIAS quillon_warnings)
target_compile_options(quillon_warnings INTERFACE
  $<$<BOOL:${QUILLON_WARNINGS_AS_ERRORS}>:-Werror>
  -Wall -Wextra -Wshadow -Wconversion -Wpedantic -Wold-style-cast
  -Wnon-virtual-dtor -Woverloaded-virtual -Wformat=2
  # clang warns of more than GCC under the same names (sign changes under
  # -Wconversion, '&' beside '?:' under -Wall): the fuzz preset's clang
  # build keeps to the set that the GCC builds check.
  $<$<CXX_COMPILER_ID:Clang>:-Wno-sign-conversion>
  $<$<CXX_COMPILER_ID:Clang>:-Wno-bitwise-conditional-parentheses>)

# A static library of the project, quillon_NAME with the alias Quillon::NAME,
# built from the SOURCES named (paths relative to the calling folder). Its
# include root is the repository.
function(quillon_add_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  set(target quillon_${name})
  add_library(${target} STATIC ${ARG_SOURCES})
  target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${target} PUBLIC ${ARG_LIBS} PRIVATE quillon_warnings)
  add_library(Quillon::${name} ALIAS ${target})
endfunction()
