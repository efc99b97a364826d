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

# The MDI focus test once more on a real X display (Xvfb): there the window system
# activates the host after the form was opened. Without xvfb-run only the offscreen run is.
find_program(KX_XVFB_RUN xvfb-run)
if(TARGET ui_tst_mdiformfocus AND KX_XVFB_RUN)
  add_test(NAME ui/tst_mdiformfocus_xcb
    COMMAND ${KX_XVFB_RUN} -a -s "-screen 0 1280x1024x24"
      ${CMAKE_COMMAND} -E env QT_QPA_PLATFORM=xcb $<TARGET_FILE:ui_tst_mdiformfocus>)
  set_tests_properties(ui/tst_mdiformfocus_xcb PROPERTIES
    ENVIRONMENT "LC_ALL=C.UTF-8;KX_TEST_SOURCE_DIR=${PROJECT_SOURCE_DIR}" TIMEOUT ${KX_TEST_TIMEOUT})
endif()
