# Runs an art generator to a temporary file and compares the result with the
# checked-in file, so that a source edited without regenerating (or a table
# edited by hand) fails the build's tests.
#
#   cmake -DGENERATOR=<tool> [-DINPUT=<source>] -DOUTPUT=<temp file>
#         -DEXPECTED=<checked-in file> -P check_generated.cmake
if(INPUT)
  execute_process(COMMAND "${GENERATOR}" "${INPUT}" "${OUTPUT}" RESULT_VARIABLE result)
else()
  execute_process(COMMAND "${GENERATOR}" "${OUTPUT}" RESULT_VARIABLE result)
endif()
if(NOT result EQUAL 0)
  message(FATAL_ERROR "${GENERATOR} failed: ${result}")
endif()
execute_process(COMMAND "${CMAKE_COMMAND}" -E compare_files "${OUTPUT}" "${EXPECTED}"
                RESULT_VARIABLE differs)
if(NOT differs EQUAL 0)
  message(FATAL_ERROR "${EXPECTED} is out of date: run tools/regenerate_art.sh")
endif()
