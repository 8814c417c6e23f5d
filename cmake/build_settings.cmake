# How everything in this project is compiled. None of it reaches a host that links the library.

if(PROJECT_IS_TOP_LEVEL AND NOT CMAKE_BUILD_TYPE AND NOT CMAKE_CONFIGURATION_TYPES)
  set(CMAKE_BUILD_TYPE Release CACHE STRING "The type of build" FORCE)
endif()

set(CMAKE_CXX_STANDARD 20)
set(CMAKE_CXX_STANDARD_REQUIRED ON)
set(CMAKE_CXX_EXTENSIONS OFF)
set(CMAKE_POSITION_INDEPENDENT_CODE ON)
set(CMAKE_CXX_VISIBILITY_PRESET hidden)
set(CMAKE_VISIBILITY_INLINES_HIDDEN ON)

# Results are exact values, and a fused multiply-add would round them differently.
add_compile_options(-ffp-contract=off)
add_compile_options(-fno-math-errno -fno-semantic-interposition)

# Options travel in structs whose callers name only the fields that they change.
add_compile_options(-Wall -Wextra -Wno-missing-field-initializers)
if(CMAKE_CXX_COMPILER_ID STREQUAL GNU AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
  # A false alarm about `"text" + std::string(...)`.
  add_compile_options(-Wno-restrict)
endif()
if(JX_WARNINGS_AS_ERRORS)
  add_compile_options(-Werror)
endif()

if(JX_SANITIZE)
  set(sanitizers -fsanitize=address,undefined,float-cast-overflow -fno-sanitize-recover=all)
  add_compile_options(${sanitizers} -O1 -g1 -fno-omit-frame-pointer)
  add_link_options(${sanitizers})
  add_compile_definitions(JX_SANITIZE)
endif()

# With paths relative to the source folder, several work trees share one cache.
find_program(JX_CCACHE ccache)
if(JX_CCACHE AND PROJECT_IS_TOP_LEVEL AND NOT CMAKE_CXX_COMPILER_LAUNCHER)
  set(CMAKE_CXX_COMPILER_LAUNCHER env CCACHE_BASEDIR=${PROJECT_SOURCE_DIR} CCACHE_NOHASHDIR=1 ${JX_CCACHE})
endif()
