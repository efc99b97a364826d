option(KX_UNITY_BUILD "Compile the sources of each layer in batches" ON)
option(KX_PRECOMPILED_HEADERS "Precompile the Qt and standard headers" ON)
# Each layer is linked once, as a shared library, instead of into every test program and
# benchmark that uses it.
option(KX_SHARED_LAYERS "Build the layers as shared libraries" ON)

# One library per source folder. Sources are picked up from the folder itself, so
# adding a unit never means editing a shared list.
#
#   kx_add_layer(<target> <folder> [NO_PCH] [EXCLUDE <subfolders...>] DEPS <targets...>)
#
# EXCLUDE leaves subfolders of the folder to a library of their own. NO_PCH is for a
# library without Qt Sql (see the precompiled header below).
# A folder with no sources yet becomes an INTERFACE library that forwards its deps.
# The libraries, the benchmarks and the small programs share one precompiled header of Qt
# Core and Sql headers. It is made with only those two modules' definitions: the compiler
# refuses a precompiled header made with a module definition that its user lacks.
if(KX_PRECOMPILED_HEADERS)
  add_library(kx_lib_pch OBJECT ${PROJECT_SOURCE_DIR}/cmake/pch/kx_pch_host.cpp)
  target_link_libraries(kx_lib_pch PRIVATE Qt6::Core Qt6::Sql)
  target_precompile_headers(kx_lib_pch PRIVATE ${PROJECT_SOURCE_DIR}/cmake/pch/kx_pch.h)
  set_target_properties(kx_lib_pch PROPERTIES AUTOMOC OFF)
endif()

function(kx_use_precompiled_headers target)
  if(KX_PRECOMPILED_HEADERS)
    target_precompile_headers(${target} REUSE_FROM kx_lib_pch)
  endif()
endfunction()

function(kx_add_layer target folder)
  cmake_parse_arguments(ARG "NO_PCH" "" "DEPS;EXCLUDE" ${ARGN})
  file(GLOB_RECURSE _srcs CONFIGURE_DEPENDS
       ${folder}/*.cpp ${folder}/*.h ${folder}/*.qrc)
  list(FILTER _srcs EXCLUDE REGEX "/main\\.cpp$")
  foreach(_sub IN LISTS ARG_EXCLUDE)
    set(_kept "")
    foreach(_s IN LISTS _srcs)
      string(FIND "${_s}" "${folder}/${_sub}/" _at)
      if(NOT _at EQUAL 0)
        list(APPEND _kept ${_s})
      endif()
    endforeach()
    set(_srcs ${_kept})
  endforeach()
  set(_has_cpp FALSE)
  foreach(_s IN LISTS _srcs)
    if(_s MATCHES "\\.cpp$")
      set(_has_cpp TRUE)
    endif()
  endforeach()
  if(_has_cpp)
    if(KX_SHARED_LAYERS)
      add_library(${target} SHARED ${_srcs})
    else()
      add_library(${target} STATIC ${_srcs})
    endif()
    target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR})
    if(NOT ARG_NO_PCH)
      kx_use_precompiled_headers(${target})
    endif()
    if(KX_UNITY_BUILD)
      set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 16)
      # Units whose file-local names would meet another unit's in one batch.
      if(EXISTS ${PROJECT_SOURCE_DIR}/cmake/unity-skip.txt)
        file(STRINGS ${PROJECT_SOURCE_DIR}/cmake/unity-skip.txt _skip)
        foreach(_s IN LISTS _skip)
          if(EXISTS ${PROJECT_SOURCE_DIR}/${_s})
            set_source_files_properties(${PROJECT_SOURCE_DIR}/${_s} TARGET_DIRECTORY ${target}
              PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
          endif()
        endforeach()
      endif()
    endif()
    target_link_libraries(${target} PUBLIC ${ARG_DEPS})
    # moc's depfile only knows the headers of its last run, so a header that a
    # re-glob brings in (a new file, a branch switch) would never be moc'ed.
    # When the header list changes, drop the autogen stamp so moc runs again.
    set(_hdrs ${_srcs})
    list(FILTER _hdrs INCLUDE REGEX "\\.h$")
    set(_list_file ${CMAKE_CURRENT_BINARY_DIR}/${target}_headers.txt)
    set(_old "")
    if(EXISTS ${_list_file})
      file(READ ${_list_file} _old)
    endif()
    if(NOT "${_old}" STREQUAL "${_hdrs}")
      file(WRITE ${_list_file} "${_hdrs}")
      file(REMOVE ${CMAKE_CURRENT_BINARY_DIR}/${target}_autogen/timestamp)
    endif()
  else()
    add_library(${target} INTERFACE)
    target_include_directories(${target} INTERFACE ${PROJECT_SOURCE_DIR})
    target_link_libraries(${target} INTERFACE ${ARG_DEPS})
  endif()
endfunction()

# Every tst_*.cpp in a test folder becomes one QtTest executable and one ctest test.
# Files named support_*.cpp / *.h in the same folder are compiled into each test of it.
#   kx_add_tests(<folder> LIBS <targets...>)
# A folder may add its own targets in an extra.cmake beside the tests.
function(kx_add_tests folder)
  cmake_parse_arguments(ARG "NO_PCH" "" "LIBS" ${ARGN})
  file(GLOB _tests CONFIGURE_DEPENDS ${folder}/tst_*.cpp)
  get_filename_component(_dir ${folder} NAME)
  # The Qt and standard headers are parsed once for all test programs: each takes the
  # precompiled headers of one small host target (tests/CMakeLists.txt) built with the
  # same flags.
  foreach(_t IN LISTS _tests)
    get_filename_component(_name ${_t} NAME_WE)
    set(_target ${_dir}_${_name})
    add_executable(${_target} ${_t})
    target_link_libraries(${_target} PRIVATE ${ARG_LIBS} kx_test_support Qt6::Test)
    if(KX_PRECOMPILED_HEADERS AND NOT ARG_NO_PCH)
      target_precompile_headers(${_target} REUSE_FROM kx_test_pch)
      # moc's collection file is empty for a test (its moc output is included by the test
      # itself); loading the headers for it would cost more than compiling it.
      set_source_files_properties(${CMAKE_CURRENT_BINARY_DIR}/${_target}_autogen/mocs_compilation.cpp
        PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
    endif()
    add_test(NAME ${_dir}/${_name} COMMAND ${_target})
    set_tests_properties(${_dir}/${_name} PROPERTIES
      ENVIRONMENT "QT_QPA_PLATFORM=offscreen;LC_ALL=C.UTF-8;KX_TEST_SOURCE_DIR=${PROJECT_SOURCE_DIR}"
      TIMEOUT ${KX_TEST_TIMEOUT})
  endforeach()
  if(EXISTS ${folder}/extra.cmake)
    include(${folder}/extra.cmake)
  endif()
endfunction()
