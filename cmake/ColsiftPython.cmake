# The Python module `colsift` (pybind11), built whenever pybind11 and the
# Python headers are found, and the Python test suites, registered with ctest
# whenever an interpreter with pytest is found.

option(COLSIFT_PYTHON "Build the Python module when pybind11 and Python are found" ON)

# The first python3 along PATH that has what the module and the tests use:
# another interpreter earlier on PATH (a version manager's, say) may lack them.
if(NOT DEFINED Python3_EXECUTABLE)
  string(REPLACE ":" ";" colsift_path_dirs "$ENV{PATH}")
  foreach(dir IN LISTS colsift_path_dirs)
    if(EXISTS "${dir}/python3")
      execute_process(COMMAND "${dir}/python3" -c "import numpy, pytest"
        RESULT_VARIABLE colsift_python_lacks OUTPUT_QUIET ERROR_QUIET)
      if(NOT colsift_python_lacks)
        set(Python3_EXECUTABLE "${dir}/python3")
        break()
      endif()
    endif()
  endforeach()
endif()

find_package(Python3 COMPONENTS Interpreter Development.Module)
set(COLSIFT_PYTHON_BUILT OFF)
# An instrumented module cannot be loaded into an uninstrumented interpreter.
set(COLSIFT_PYTHON_SANITIZED OFF)
if(COLSIFT_SANITIZE OR COLSIFT_SANITIZE_THREAD)
  set(COLSIFT_PYTHON_SANITIZED ON)
endif()
if(COLSIFT_PYTHON AND Python3_Development.Module_FOUND AND NOT COLSIFT_PYTHON_SANITIZED)
  find_package(pybind11 CONFIG QUIET)
  if(pybind11_FOUND)
    pybind11_add_module(colsift_python MODULE python/colsift_module.cpp)
    set_target_properties(colsift_python PROPERTIES OUTPUT_NAME colsift
      LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/python)
    target_link_libraries(colsift_python PRIVATE colsift_internal)
    set(COLSIFT_PYTHON_DIR "${CMAKE_INSTALL_LIBDIR}/python3/dist-packages" CACHE STRING
      "Where the Python module is installed, relative to the prefix")
    install(TARGETS colsift_python LIBRARY DESTINATION ${COLSIFT_PYTHON_DIR})
    set(COLSIFT_PYTHON_BUILT ON)
  else()
    message(STATUS "colsift: pybind11 not found, the Python module is not built")
  endif()
elseif(COLSIFT_PYTHON AND NOT COLSIFT_PYTHON_SANITIZED)
  message(STATUS "colsift: Python headers not found, the Python module is not built")
endif()

# Each folder's Python tests run as one ctest test through pytest.
function(colsift_python_tests)
  if(NOT Python3_Interpreter_FOUND)
    return()
  endif()
  execute_process(COMMAND ${Python3_EXECUTABLE} -c "import pytest"
    RESULT_VARIABLE lacks_pytest OUTPUT_QUIET ERROR_QUIET)
  if(lacks_pytest)
    message(STATUS "colsift: pytest not found, the Python tests are not run")
    return()
  endif()
  set(suites export)
  if(COLSIFT_PYTHON_BUILT)
    list(APPEND suites python)
  endif()
  foreach(suite IN LISTS suites)
    add_test(NAME pytest_${suite}
      COMMAND ${Python3_EXECUTABLE} -m pytest -q -p no:cacheprovider
              ${CMAKE_CURRENT_SOURCE_DIR}/tests/${suite})
    set_tests_properties(pytest_${suite} PROPERTIES TIMEOUT 600 ENVIRONMENT
      "COLSIFT_BINARY=$<TARGET_FILE:colsift>;PYTHONPATH=${CMAKE_BINARY_DIR}/python;PYTHONDONTWRITEBYTECODE=1")
  endforeach()
endfunction()
