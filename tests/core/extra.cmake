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
  TIMEOUT 300)
include(${CMAKE_CURRENT_LIST_DIR}/updater_plugin.cmake)
