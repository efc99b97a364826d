# Renders the screenshots that scripts/screenshots.sh collects (not a test).
add_executable(ui_screenshots ${CMAKE_CURRENT_LIST_DIR}/screenshots.cpp ${CMAKE_CURRENT_LIST_DIR}/screenshots_edits.cpp
  ${CMAKE_CURRENT_LIST_DIR}/screenshots_orders.cpp
  ${CMAKE_CURRENT_LIST_DIR}/screenshots_navigator.cpp ${CMAKE_CURRENT_LIST_DIR}/screenshots_panels.cpp)
target_link_libraries(ui_screenshots PRIVATE kx_ui kx_test_process kx_test_support Qt6::Test)

# The launcher test loads the small runtime package of the core tests.
if(TARGET ui_tst_kxlauncher)
  add_dependencies(ui_tst_kxlauncher kx_test_package)
  target_compile_definitions(ui_tst_kxlauncher PRIVATE
    KX_TEST_PACKAGE="$<TARGET_FILE:kx_test_package>")
endif()

# Renders the grid, its layout menu and the tree list (scripts/grid-screenshots.sh; not a test).
add_executable(ui_grid_screenshots ${CMAKE_CURRENT_LIST_DIR}/grid_screenshots.cpp)
target_link_libraries(ui_grid_screenshots PRIVATE kx_ui)
