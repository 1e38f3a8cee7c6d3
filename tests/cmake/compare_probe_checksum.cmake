# Runs glimmerholt-probe with the given arguments (through the emulator when the build is
# cross-compiled), checks that it succeeds and compares the SHA-256 of its standard output
# with the expected one: for outputs too large to keep as files.
#   cmake -DPROBE=... [-DEMULATOR=...] -DARGS="synth 430 0" -DSHA256=... -DACTUAL=... -P this
foreach(required PROBE ARGS SHA256 ACTUAL)
  if(NOT DEFINED ${required})
    message(FATAL_ERROR "compare_probe_checksum: ${required} is not set")
  endif()
endforeach()
separate_arguments(probe_args UNIX_COMMAND "${ARGS}")
execute_process(
  COMMAND ${EMULATOR} ${PROBE} ${probe_args}
  OUTPUT_FILE ${ACTUAL}
  RESULT_VARIABLE exit_code
  TIMEOUT 120)
if(NOT exit_code EQUAL 0)
  message(FATAL_ERROR "glimmerholt-probe ${ARGS} exited with ${exit_code}")
endif()
file(SHA256 ${ACTUAL} actual_sha256)
if(NOT actual_sha256 STREQUAL SHA256)
  message(FATAL_ERROR "glimmerholt-probe ${ARGS}: output ${ACTUAL} has SHA-256 ${actual_sha256}, expected ${SHA256}")
endif()
