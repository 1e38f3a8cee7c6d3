# The release: one version for both builds and, in the Windows build, the .exe's resources
# (icon, application manifest, version information).
target_compile_definitions(glimmerholt_core PUBLIC GLIMMERHOLT_VERSION="${PROJECT_VERSION}")

if(WIN32 AND TARGET glimmerholt AND TARGET glimmerholt-probe)
  enable_language(RC)
  find_program(GLIMMERHOLT_CONVERT NAMES convert REQUIRED)
  set(GLIMMERHOLT_RESOURCES ${CMAKE_BINARY_DIR}/resources)
  set(GLIMMERHOLT_ICON ${GLIMMERHOLT_RESOURCES}/glimmerholt.ico)
  set(GLIMMERHOLT_MANIFEST ${GLIMMERHOLT_RESOURCES}/glimmerholt.manifest)
  set(resource_sources ${CMAKE_SOURCE_DIR}/src/platform/win32/resources)
  configure_file(${resource_sources}/glimmerholt.manifest.in ${GLIMMERHOLT_MANIFEST} @ONLY)
  configure_file(${resource_sources}/glimmerholt.rc.in ${GLIMMERHOLT_RESOURCES}/glimmerholt.rc @ONLY)
  # Wine runs the Windows probe; a new prefix is made without asking for Mono or Gecko.
  add_custom_command(OUTPUT ${GLIMMERHOLT_ICON}
    COMMAND ${CMAKE_COMMAND} -E env WINEDEBUG=-all WINEDLLOVERRIDES=mscoree,mshtml=
            ${CMAKE_COMMAND} "-DEMULATOR=${CMAKE_CROSSCOMPILING_EMULATOR}" -DPROBE=$<TARGET_FILE:glimmerholt-probe>
            -DCONVERT=${GLIMMERHOLT_CONVERT} -DICON=${GLIMMERHOLT_ICON} -P ${CMAKE_SOURCE_DIR}/cmake/make_icon.cmake
    DEPENDS glimmerholt-probe ${CMAKE_SOURCE_DIR}/cmake/make_icon.cmake
    COMMENT "Drawing the program's icon"
    VERBATIM)
  target_sources(glimmerholt PRIVATE ${GLIMMERHOLT_RESOURCES}/glimmerholt.rc)
  set_source_files_properties(${GLIMMERHOLT_RESOURCES}/glimmerholt.rc PROPERTIES
    OBJECT_DEPENDS "${GLIMMERHOLT_ICON};${GLIMMERHOLT_MANIFEST}")
endif()
