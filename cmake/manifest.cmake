# tarq_add_manifest(TARGET LEVEL): gives a Windows program its application manifest, the resource
# RT_MANIFEST (24) number 1 made from program.manifest.in. It names the Windows versions the
# program was made for (Vista to 10 and 11) and the execution level it asks for: with a level
# Windows never redirects a write the program may not make (under C:\Windows, Program Files or
# HKLM) to the user's VirtualStore, where it would seem to succeed; the write fails and the program
# reports it. LEVEL is asInvoker (the user's own rights) or highestAvailable (an administrator is
# asked to elevate). No common-controls dependency: the controls keep their classic look.
# tools/test-windows.sh reads the resource back from every delivered program.
function(tarq_add_manifest target level)
  set(TARQ_EXECUTION_LEVEL ${level})
  set(manifest ${CMAKE_CURRENT_BINARY_DIR}/${target}.manifest)
  set(rc ${CMAKE_CURRENT_BINARY_DIR}/${target}-manifest.rc)
  configure_file(${CMAKE_SOURCE_DIR}/cmake/program.manifest.in ${manifest} @ONLY)
  file(CONFIGURE OUTPUT ${rc} CONTENT "1 24 \"${manifest}\"\n" @ONLY)
  set_source_files_properties(${rc} PROPERTIES OBJECT_DEPENDS ${manifest})
  target_sources(${target} PRIVATE ${rc})
endfunction()
