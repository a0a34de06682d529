# The Python package's tests (python/tests, pytest with Hypothesis), one CTest test per file. They
# compare the package with the C library and the built tool, and import it from an installed
# prefix. Not registered when the package is not built (no pybind11, or a sanitizer build) or
# pytest or Hypothesis is missing.
if(TARGET tolvane_python AND TARGET tolvane_cli)
  execute_process(COMMAND ${Python3_EXECUTABLE} -c "import pytest, hypothesis"
                  RESULT_VARIABLE tolvane_pytest_missing OUTPUT_QUIET ERROR_QUIET)
  if(tolvane_pytest_missing)
    message(STATUS "pytest or Hypothesis not found (python3-pytest, python3-hypothesis): "
                   "the Python tests are not run")
  else()
    file(GLOB tolvane_python_tests CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/python/tests/test_*.py)
    foreach(test_file ${tolvane_python_tests})
      get_filename_component(test_name ${test_file} NAME_WE)
      add_test(NAME python_${test_name}
               COMMAND ${Python3_EXECUTABLE} -m pytest -q -p no:cacheprovider ${test_file}
               WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
      set_tests_properties(python_${test_name} PROPERTIES
        TIMEOUT 300
        ENVIRONMENT "PYTHONPATH=${PROJECT_BINARY_DIR}/python;PYTHONDONTWRITEBYTECODE=1;TOLVANE_CLI=$<TARGET_FILE:tolvane_cli>;TOLVANE_LIBRARY=$<TARGET_FILE:tolvane>;TOLVANE_SOURCE_DIR=${PROJECT_SOURCE_DIR};TOLVANE_BUILD_DIR=${PROJECT_BINARY_DIR};TOLVANE_PYTHON_INSTALL_DIR=${TOLVANE_PYTHON_INSTALL_DIR};TOLVANE_CMAKE=${CMAKE_COMMAND}")
    endforeach()
  endif()
endif()
