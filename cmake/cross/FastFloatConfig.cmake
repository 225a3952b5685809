# SPDX-License-Identifier: BSD-3-Clause
# fast_float for a cross build: its headers, copied from the build machine into the build
# directory, so that the target's compiler sees them and nothing else of /usr/include.
find_path(fast_float_headers fast_float/fast_float.h PATHS /usr/include NO_CMAKE_FIND_ROOT_PATH
          NO_DEFAULT_PATH)
if(NOT fast_float_headers)
  set(FastFloat_FOUND FALSE)
  return()
endif()
set(staged ${CMAKE_BINARY_DIR}/staged-include)
file(COPY ${fast_float_headers}/fast_float DESTINATION ${staged})
if(NOT TARGET FastFloat::fast_float)
  add_library(FastFloat::fast_float INTERFACE IMPORTED)
  set_target_properties(FastFloat::fast_float PROPERTIES INTERFACE_INCLUDE_DIRECTORIES ${staged})
endif()
set(FastFloat_FOUND TRUE)
