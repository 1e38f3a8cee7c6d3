# Draws the program's icon with the probe (through the emulator when cross-compiling) and
# writes it as one .ico holding the sizes Windows asks for.
# cmake -DEMULATOR=... -DPROBE=... -DCONVERT=... -DICON=... -P make_icon.cmake
get_filename_component(folder "${ICON}" DIRECTORY)
file(MAKE_DIRECTORY "${folder}")
set(picture "${folder}/skull-256.pam")
# Wine's notes on preparing a new prefix are kept out of the build's output unless it fails.
execute_process(COMMAND ${EMULATOR} "${PROBE}" icon 256 OUTPUT_FILE "${picture}" ERROR_VARIABLE probe_errors
                RESULT_VARIABLE probe_result)
if(NOT probe_result EQUAL 0)
  message(FATAL_ERROR "glimmerholt-probe icon 256 failed (${probe_result}): ${probe_errors}")
endif()
execute_process(COMMAND "${CONVERT}" "${picture}" -define icon:auto-resize=256,64,48,40,32,24,20,16 "${ICON}"
                RESULT_VARIABLE convert_result)
if(NOT convert_result EQUAL 0)
  message(FATAL_ERROR "${CONVERT} could not write ${ICON}: ${convert_result}")
endif()
