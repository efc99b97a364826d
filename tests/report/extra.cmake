# Renders the screenshots of the report form that scripts/screenshots.sh collects (not a test).
add_executable(report_screenshots ${CMAKE_CURRENT_LIST_DIR}/screenshots.cpp)
target_link_libraries(report_screenshots PRIVATE kx_report kx_test_report_process kx_test_support Qt6::Test)
# Renders the report designer, the report settings window, the preview window and the
# PDF options window, and a page of a PDF written by the framework's filter (not a test).
add_executable(report_designer_screenshots ${CMAKE_CURRENT_LIST_DIR}/screenshots_designer.cpp)
target_link_libraries(report_designer_screenshots PRIVATE kx_report kx_test_report_process kx_test_support Qt6::Test)
