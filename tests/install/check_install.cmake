# Installs BUILD_DIR into PREFIX (emptied first) and checks the result.
file(REMOVE_RECURSE ${PREFIX})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${PREFIX}
                RESULT_VARIABLE rc OUTPUT_QUIET ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "cmake --install failed: ${err}")
endif()

set(expected
  bin/soriva
  share/soriva/StartUp
  share/applications/soriva.desktop
  share/metainfo/soriva.metainfo.xml
  share/icons/hicolor/scalable/apps/soriva.svg)
foreach(size 16 22 24 32 48 64 128 256 512)
  list(APPEND expected share/icons/hicolor/${size}x${size}/apps/soriva.png)
endforeach()
if(HELPER)
  list(APPEND expected bin/SorivaHelper)
endif()
foreach(f ${expected})
  if(NOT EXISTS ${PREFIX}/${f})
    message(FATAL_ERROR "not installed: ${f}")
  endif()
endforeach()
file(GLOB_RECURSE sounds ${PREFIX}/share/soriva/StartUp/*.mp3)
if(NOT sounds)
  message(FATAL_ERROR "no sounds under share/soriva/StartUp")
endif()
file(READ ${PREFIX}/share/icons/hicolor/48x48/apps/soriva.png head LIMIT 8 HEX)
if(NOT head STREQUAL "89504e470d0a1a0a")
  message(FATAL_ERROR "soriva.png is not a PNG")
endif()
file(READ ${PREFIX}/share/icons/hicolor/scalable/apps/soriva.svg svg)
if(NOT svg MATCHES "<svg " OR NOT svg MATCHES "<path d=\"M")
  message(FATAL_ERROR "soriva.svg has no drawing")
endif()

# The validators, where installed (scripts/install-deps brings them).
find_program(DESKTOP_VALIDATE desktop-file-validate)
find_program(APPSTREAM_UTIL appstream-util)
foreach(check "${DESKTOP_VALIDATE};${PREFIX}/share/applications/soriva.desktop"
              "${APPSTREAM_UTIL};validate-relax;--nonet;${PREFIX}/share/metainfo/soriva.metainfo.xml")
  list(GET check 0 tool)
  if(NOT tool)
    message(STATUS "skipped (not installed): ${check}")
    continue()
  endif()
  execute_process(COMMAND ${check} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${check} failed:\n${out}")
  endif()
  message(STATUS "passed: ${check}")
endforeach()
