# One library per source folder. Sources are picked up from the folder itself, so
# adding a unit never means editing a shared list.
#
#   kx_add_layer(<target> <folder> [EXCLUDE <subfolders...>] DEPS <targets...>)
#
# EXCLUDE leaves subfolders of the folder to a library of their own.
# A folder with no sources yet becomes an INTERFACE library that forwards its deps.
function(kx_add_layer target folder)
  cmake_parse_arguments(ARG "" "" "DEPS;EXCLUDE" ${ARGN})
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
    add_library(${target} STATIC ${_srcs})
    target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR})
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
  cmake_parse_arguments(ARG "" "" "LIBS" ${ARGN})
  file(GLOB _tests CONFIGURE_DEPENDS ${folder}/tst_*.cpp)
  foreach(_t IN LISTS _tests)
    get_filename_component(_name ${_t} NAME_WE)
    get_filename_component(_dir ${folder} NAME)
    set(_target ${_dir}_${_name})
    add_executable(${_target} ${_t})
    target_link_libraries(${_target} PRIVATE ${ARG_LIBS} kx_test_support Qt6::Test)
    add_test(NAME ${_dir}/${_name} COMMAND ${_target})
    set_tests_properties(${_dir}/${_name} PROPERTIES
      ENVIRONMENT "QT_QPA_PLATFORM=offscreen;LC_ALL=C.UTF-8;KX_TEST_SOURCE_DIR=${PROJECT_SOURCE_DIR}"
      TIMEOUT 300)
  endforeach()
  if(EXISTS ${folder}/extra.cmake)
    include(${folder}/extra.cmake)
  endif()
endfunction()
