# A module is a folder of src/ and its namesake in include/jx/. Its tests, benchmarks and gallery tiles carry its name.

# From the ground up. A module may depend only on modules before it; scripts/lint checks that, and that it includes
# nothing from a module that it does not declare.
set(JX_MODULES
  base maths format color pixel
  image
  processor
  convert composite blend matte crop transform point filter generate analysis
  key grade lut wipe warp motion_blur flow deinterlace morphology scopes stylise toolbox)

# jx_module(<name> [DEPENDS <module>...])
# Compiles every source below the current folder into the library.
function(jx_module name)
  cmake_parse_arguments(PARSE_ARGV 1 module "" "" DEPENDS)
  set_property(GLOBAL APPEND PROPERTY jx_needed_modules ${module_DEPENDS})

  file(GLOB_RECURSE sources CONFIGURE_DEPENDS *.cpp)
  if(NOT sources)
    return()
  endif()
  add_library(jx_${name} OBJECT ${sources})
  target_include_directories(jx_${name} PRIVATE ${PROJECT_SOURCE_DIR}/include ${PROJECT_SOURCE_DIR}/src)
  # Each function starts a cache line, so that a row's hot loop keeps its place in the lines whatever the code before
  # it in the library: code that grew elsewhere moved the luma key's row 16 bytes past a line and made it a fifth
  # slower with the same instructions.
  target_compile_options(jx_${name} PRIVATE -falign-functions=64)
  target_sources(jx PRIVATE $<TARGET_OBJECTS:jx_${name}>)
endfunction()

# The modules whose tests, benchmarks and tiles are built.
if(JX_ONLY)
  set(JX_SELECTED_MODULES ${JX_ONLY})
else()
  set(JX_SELECTED_MODULES ${JX_MODULES})
endif()

# jx_module_files(<variable> <prefix> <suffix>)
# The files <prefix><module><suffix> of the selected modules.
function(jx_module_files variable prefix suffix)
  list(TRANSFORM JX_SELECTED_MODULES REPLACE "(.+)" "${prefix}\\1${suffix}" OUTPUT_VARIABLE patterns)
  file(GLOB files CONFIGURE_DEPENDS ${patterns})
  set(${variable} ${files} PARENT_SCOPE)
endfunction()
