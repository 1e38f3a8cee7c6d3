# Runs glimmerholt-probe with the given arguments (through the emulator when the build is
# cross-compiled), checks its exit code and compares its standard output byte for byte
# with a checked-in file (EXPECTED), or its SHA-256 with the expected one (SHA256: for
# outputs too large to keep as files).
#   cmake -DPROBE=... [-DEMULATOR=...] -DARGS="world" -DEXPECTED=...|-DSHA256=... -DACTUAL=...
#         [-DEXPECTED_EXIT=2] -P this
if(NOT DEFINED EXPECTED_EXIT)
  set(EXPECTED_EXIT 0)
endif()
foreach(required PROBE ARGS ACTUAL)
  if(NOT DEFINED ${required})
    message(FATAL_ERROR "compare_probe_output: ${required} is not set")
  endif()
endforeach()
if(NOT DEFINED EXPECTED AND NOT DEFINED SHA256)
  message(FATAL_ERROR "compare_probe_output: neither EXPECTED nor SHA256 is set")
endif()
separate_arguments(probe_args UNIX_COMMAND "${ARGS}")
execute_process(
  COMMAND ${EMULATOR} ${PROBE} ${probe_args}
  OUTPUT_FILE ${ACTUAL}
  RESULT_VARIABLE exit_code
  TIMEOUT 120)
if(NOT exit_code STREQUAL EXPECTED_EXIT)
  message(FATAL_ERROR "glimmerholt-probe ${ARGS} exited with ${exit_code}, expected ${EXPECTED_EXIT}")
endif()
if(DEFINED SHA256)
  file(SHA256 ${ACTUAL} actual_sha256)
  if(NOT actual_sha256 STREQUAL SHA256)
    message(FATAL_ERROR "glimmerholt-probe ${ARGS}: output ${ACTUAL} has SHA-256 ${actual_sha256}, expected ${SHA256}")
  endif()
else()
  execute_process(
    COMMAND ${CMAKE_COMMAND} -E compare_files ${EXPECTED} ${ACTUAL}
    RESULT_VARIABLE differs)
  if(NOT differs EQUAL 0)
    message(FATAL_ERROR "glimmerholt-probe ${ARGS}: output ${ACTUAL} differs from ${EXPECTED}")
  endif()
endif()
