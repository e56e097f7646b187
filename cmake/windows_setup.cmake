# The Windows installer, tarn-setup-<version>.exe, built by NSIS's makensis
# (a Linux program in Debian's nsis package) from the built host, its
# manifest and the engines folder's text. Without makensis the target is left
# out, and the test that runs the installer fails.
include("${PROJECT_SOURCE_DIR}/cmake/engines_readme.cmake")
tarn_engines_readme("${PROJECT_BINARY_DIR}/ENGINES.txt" windows)

find_program(TARN_MAKENSIS makensis)
set(TARN_SETUP "${PROJECT_BINARY_DIR}/tarn-setup-${PROJECT_VERSION}.exe")
if(TARN_MAKENSIS)
  set(TARN_SETUP_OUTPUT "${TARN_SETUP}")
  # The host without its debugging information (the build's copy keeps it).
  set(TARN_HOST_EXE "${PROJECT_BINARY_DIR}/setup/tarn-host.exe")
  add_custom_command(OUTPUT "${TARN_HOST_EXE}"
    COMMAND "${CMAKE_STRIP}" --strip-debug -o "${TARN_HOST_EXE}" "$<TARGET_FILE:tarn-host>"
    DEPENDS tarn-host)
  set(TARN_MANIFEST "${PROJECT_BINARY_DIR}/com.tarn.scene_host.json")
  set(TARN_ENGINES_README "${PROJECT_BINARY_DIR}/ENGINES.txt")
  configure_file("${PROJECT_SOURCE_DIR}/packaging/windows/tarn-setup.nsi.in" "${PROJECT_BINARY_DIR}/setup/tarn-setup.nsi" @ONLY)
  add_custom_command(OUTPUT "${TARN_SETUP}"
    COMMAND "${TARN_MAKENSIS}" -V2 -INPUTCHARSET UTF8 "${PROJECT_BINARY_DIR}/setup/tarn-setup.nsi"
    DEPENDS "${TARN_HOST_EXE}" "${PROJECT_BINARY_DIR}/setup/tarn-setup.nsi" "${TARN_MANIFEST}" "${TARN_ENGINES_README}"
    COMMENT "Building ${TARN_SETUP}")
  add_custom_target(windows_setup ALL DEPENDS "${TARN_SETUP}")
endif()
