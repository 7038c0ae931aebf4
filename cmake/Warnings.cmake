# Warning sets. The GUI-free cores get the strict set; Qt glue gets the common one.
function(quorv_warnings target)
  set(opts -Wall -Wextra -Wpedantic)
  if(QUORV_WERROR)
    list(APPEND opts -Werror)
  endif()
  target_compile_options(${target} PRIVATE ${opts})
endfunction()

function(quorv_core_warnings target)
  quorv_warnings(${target})
  target_compile_options(${target} PRIVATE -Wshadow -Wconversion -Wsign-conversion)
endfunction()

# Collects the sources of one folder, so new files need no edit here.
macro(quorv_sources var dir)
  file(GLOB ${var} CONFIGURE_DEPENDS ${dir}/*.cpp)
  if(NOT ${var})
    set(${var} ${PROJECT_SOURCE_DIR}/cmake/empty.cpp)
  endif()
endmacro()

# Unity build for the targets named (with QUORV_UNITY_BUILD). The files of a batch share one
# translation unit, so names in their anonymous namespaces must differ; a file that cannot
# join is marked SKIP_UNITY_BUILD_INCLUSION.
function(quorv_unity_build)
  foreach(target ${ARGN})
    if(TARGET ${target})
      set_target_properties(${target} PROPERTIES UNITY_BUILD ${QUORV_UNITY_BUILD})
    endif()
  endforeach()
endfunction()
