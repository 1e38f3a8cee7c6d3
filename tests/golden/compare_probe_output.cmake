# Runs the probe with the given arguments and compares its standard output byte for byte
# with an expected file. Variables: EMULATOR (may be empty), PROBE, ARGS (a list),
# EXPECTED, ACTUAL (where the output is kept for inspection).
execute_process(COMMAND ${EMULATOR} ${PROBE} ${ARGS}
                OUTPUT_FILE ${ACTUAL}
                RESULT_VARIABLE probe_result)
if(NOT probe_result EQUAL 0)
  message(FATAL_ERROR "glimmerholt-probe ${ARGS} failed: ${probe_result}")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${EXPECTED} ${ACTUAL}
                RESULT_VARIABLE compare_result)
if(NOT compare_result EQUAL 0)
  file(SIZE ${EXPECTED} expected_size)
  file(SIZE ${ACTUAL} actual_size)
  message(FATAL_ERROR "output of glimmerholt-probe ${ARGS} (${actual_size} bytes, kept in ${ACTUAL}) "
                      "differs from ${EXPECTED} (${expected_size} bytes)")
endif()
