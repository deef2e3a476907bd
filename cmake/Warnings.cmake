# Warnings for the project's own code, as errors. Third-party headers are
# included as system headers, so their warnings do not count.
add_library(quillon_warnings INTERFACE)
add_library(Quillon::warnings ALIAS quillon_warnings)
target_compile_options(quillon_warnings INTERFACE -Wall -Wextra -Werror)

# A library of the project, quillon_NAME with the alias Quillon::NAME: its
# sources are every .cpp file of its folder. A folder without sources yet
# gives an interface library, so that its dependents still configure.
function(quillon_add_library name)
  cmake_parse_arguments(ARG "" "" "LIBS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  set(target quillon_${name})
  if(sources)
    add_library(${target} STATIC ${sources})
    target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR})
    target_link_libraries(${target} PUBLIC ${ARG_LIBS} PRIVATE quillon_warnings)
  else()
    add_library(${target} INTERFACE)
    target_include_directories(${target} INTERFACE ${PROJECT_SOURCE_DIR})
    target_link_libraries(${target} INTERFACE ${ARG_LIBS})
  endif()
  add_library(Quillon::${name} ALIAS ${target})
endfunction()
