# Writes the text that tells a user which engine files the host looks for
# in its engines folder, read from the one table of engine file names
# (engine/engine_files.h), so that the text cannot drift from the search.
#   tarn_engines_readme(<output file> <windows|linux>)
function(tarn_engines_readme output column)
  set(header "${PROJECT_SOURCE_DIR}/engine/engine_files.h")
  set_property(DIRECTORY "${PROJECT_SOURCE_DIR}" APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${header}")
  file(READ "${header}" table)
  if(column STREQUAL "windows")
    set(pick 3)
  else()
    set(pick 4)
  endif()

  # {build, "flavor", {"windows name", "linux name"}} in search order.
  string(REGEX MATCHALL "{[0-2], \"[a-z0-9]+\", {\"[^\"]+\", \"[^\"]+\"}}" rows "${table}")
  set(stockfish "")
  foreach(row IN LISTS rows)
    string(REGEX REPLACE "{([0-2]), \"([a-z0-9]+)\", {\"([^\"]+)\", \"([^\"]+)\"}}" "\\${pick} (\\2)" line "${row}")
    string(APPEND stockfish "  ${line}\n")
  endforeach()
  string(REGEX MATCH "kLc0File = {\"([^\"]+)\", \"([^\"]+)\"}" lc0 "${table}")
  if(column STREQUAL "windows")
    set(lc0 "${CMAKE_MATCH_1}")
  else()
    set(lc0 "${CMAKE_MATCH_2}")
  endif()
  foreach(constant kLc0Network kLc0NetworkFallback kMaiaNetwork)
    string(REGEX MATCH "${constant} = \"([^\"]+)\"" found "${table}")
    set(${constant} "${CMAKE_MATCH_1}")
  endforeach()
  if(stockfish STREQUAL "" OR lc0 STREQUAL "" OR kLc0Network STREQUAL "" OR kMaiaNetwork STREQUAL "")
    message(FATAL_ERROR "engine/engine_files.h no longer reads as tarn_engines_readme expects")
  endif()

  file(WRITE "${output}" "\
tarn looks for its engines in this folder. Only regular files count (no
links or shortcuts).

Stockfish, the first of these names that this processor can run (the name
in brackets is the processor features a build needs; universal runs
everywhere):
${stockfish}
Lc0: ${lc0} with the network ${kLc0Network} (or ${kLc0NetworkFallback}).
Maia: ${lc0} with the network ${kMaiaNetwork}.

After adding an engine, check it with the host's self-test, from the folder
above this one:
  tarn-host${CMAKE_EXECUTABLE_SUFFIX} --self-test-stockfish
  tarn-host${CMAKE_EXECUTABLE_SUFFIX} --self-test-lc0
  tarn-host${CMAKE_EXECUTABLE_SUFFIX} --self-test-maia
")
endfunction()
