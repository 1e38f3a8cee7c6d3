# Loads a checked-in save file with this build's probe and saves it again: the new file
# must equal the old one byte for byte. The seeds were written by the Linux build, so in
# the Windows build this shows that the two builds read and write the same files.
# Variables: EMULATOR (may be empty), PROBE, SEED (the file), WORK (a scratch folder).
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK}/from/Glimmerholt ${WORK}/to)
file(COPY_FILE ${SEED} ${WORK}/from/Glimmerholt/save.dat)
execute_process(COMMAND ${EMULATOR} ${PROBE} save copy from to
                WORKING_DIRECTORY ${WORK}
                RESULT_VARIABLE probe_result)
if(NOT probe_result EQUAL 0)
  message(FATAL_ERROR "glimmerholt-probe save copy failed for ${SEED}: ${probe_result}")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${SEED} ${WORK}/to/Glimmerholt/save.dat
                RESULT_VARIABLE compare_result)
if(NOT compare_result EQUAL 0)
  message(FATAL_ERROR "the save written from ${SEED} differs from it (kept in ${WORK}/to)")
endif()
