# Build-time data of framework/core: the GB/Big5 conversion tables, generated
# from ICU by a small tool (core/gen/main.cpp; main.cpp is kept out of the
# layer's source glob) and compiled into kx_core_base.
add_executable(kx_gen_gbbig5 ${CMAKE_CURRENT_LIST_DIR}/main.cpp)
target_link_libraries(kx_gen_gbbig5 PRIVATE PkgConfig::ICU)
set(_kx_gbbig5_out ${CMAKE_CURRENT_BINARY_DIR}/generated/GbBig5Tables.cpp)
add_custom_command(
  OUTPUT ${_kx_gbbig5_out}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_CURRENT_BINARY_DIR}/generated
  COMMAND kx_gen_gbbig5 ${_kx_gbbig5_out}
  DEPENDS kx_gen_gbbig5
  COMMENT "Generating the GB/Big5 conversion tables from ICU"
  VERBATIM)
get_target_property(_kx_core_type kx_core_base TYPE)
if(NOT _kx_core_type STREQUAL "INTERFACE_LIBRARY")
  target_sources(kx_core_base PRIVATE ${_kx_gbbig5_out})
endif()
