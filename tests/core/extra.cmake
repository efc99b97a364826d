# The message tests once more under AddressSanitizer: a handler that frees its owner or a
# singleton during delivery must not touch freed memory.
add_executable(core_tst_kxmsgobj_asan
  ${PROJECT_SOURCE_DIR}/tests/core/tst_kxmsgobj.cpp
  ${PROJECT_SOURCE_DIR}/framework/core/msg/KXMsgObj.cpp
  ${PROJECT_SOURCE_DIR}/framework/core/msg/KXMsgObj.h
  ${PROJECT_SOURCE_DIR}/framework/core/msg/KXVarPack.cpp
  ${PROJECT_SOURCE_DIR}/framework/core/msg/KXVarPack.h)
target_include_directories(core_tst_kxmsgobj_asan PRIVATE ${PROJECT_SOURCE_DIR})
target_compile_options(core_tst_kxmsgobj_asan PRIVATE -fsanitize=address -fno-omit-frame-pointer)
target_link_options(core_tst_kxmsgobj_asan PRIVATE -fsanitize=address)
target_link_libraries(core_tst_kxmsgobj_asan PRIVATE kx_platform_vcl Qt6::Core Qt6::Test)
add_test(NAME core/tst_kxmsgobj_asan COMMAND core_tst_kxmsgobj_asan)
set_tests_properties(core/tst_kxmsgobj_asan PROPERTIES
  ENVIRONMENT "QT_QPA_PLATFORM=offscreen;LC_ALL=C.UTF-8;ASAN_OPTIONS=detect_leaks=0"
  TIMEOUT ${KX_TEST_TIMEOUT})
include(${CMAKE_CURRENT_LIST_DIR}/updater_plugin.cmake)

# The small runtime package of the package and launcher tests ("KXTESTPKG" = libKXTESTPKG.so).
add_library(kx_test_package MODULE ${CMAKE_CURRENT_LIST_DIR}/package_plugin/KxTestPackage.cpp)
target_include_directories(kx_test_package PRIVATE ${PROJECT_SOURCE_DIR})
target_link_libraries(kx_test_package PRIVATE Qt6::Core Qt6::Widgets)
set_target_properties(kx_test_package PROPERTIES OUTPUT_NAME "KXTESTPKG"
  LIBRARY_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/package_plugin)
if(TARGET core_tst_kxpackage)
  add_dependencies(core_tst_kxpackage kx_test_package)
  target_compile_definitions(core_tst_kxpackage PRIVATE
    KX_TEST_PACKAGE="$<TARGET_FILE:kx_test_package>")
endif()

# The progress box once more on a real X display (Xvfb), where a window is drawn only after
# the window system has put it on the screen. Without xvfb-run only the offscreen run is.
find_program(KX_XVFB_RUN xvfb-run)
if(TARGET core_tst_progressboxshown AND KX_XVFB_RUN)
  add_test(NAME core/tst_progressboxshown_xcb
    COMMAND ${KX_XVFB_RUN} -a -s "-screen 0 1280x1024x24"
      ${CMAKE_COMMAND} -E env QT_QPA_PLATFORM=xcb $<TARGET_FILE:core_tst_progressboxshown>)
  set_tests_properties(core/tst_progressboxshown_xcb PROPERTIES
    ENVIRONMENT "LC_ALL=C.UTF-8;KX_TEST_SOURCE_DIR=${PROJECT_SOURCE_DIR}" TIMEOUT ${KX_TEST_TIMEOUT})
endif()
