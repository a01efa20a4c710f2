# `cmake --install` lays Ardentis out as a Linux desktop tool:
#   bin/ardentis, bin/vcachesim
#   <libdir>/ardentis/   the program's own shared libraries, which nothing else links to; the
#                        program's RUNPATH points there, and each library's at its own folder
#   share/man/man1/      the manual pages of both programs
#   share/applications/  the desktop entry
#   share/icons/hicolor/ the icon in each of its sizes
#   share/metainfo/      the AppStream metadata that software centres show
#   share/doc/ardentis/  the licence
# <libdir> is lib, or lib/<multiarch> for the prefix /usr, as GNUInstallDirs has it.

if(TARGET ardentis)
  install(TARGETS ardentis RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  set(ardentis_private_libraries ardentis_win ardentis_d3d8 ardentis_d3dx)
  set_target_properties(${ardentis_private_libraries} PROPERTIES INSTALL_RPATH "$ORIGIN")
  install(TARGETS ${ardentis_private_libraries}
          LIBRARY DESTINATION ${ARDENTIS_INSTALL_PRIVATE_LIBDIR})
  install(FILES ${PROJECT_SOURCE_DIR}/man/ardentis.1
          DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  install(FILES ${PROJECT_SOURCE_DIR}/resources/ardentis.desktop
          DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
  # The JSON Schema of the --json document, for the readers of the documents.
  install(FILES ${PROJECT_SOURCE_DIR}/docs/ardentis-report.schema.json
          DESTINATION ${CMAKE_INSTALL_DATADIR}/ardentis)
  install(FILES ${PROJECT_SOURCE_DIR}/resources/org.example.ardentis.metainfo.xml
          DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
  foreach(size 16 32 48 64 128 256)
    install(FILES ${PROJECT_SOURCE_DIR}/resources/icons/ardentis-${size}.png
            DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
            RENAME ardentis.png)
  endforeach()
endif()

if(TARGET vcachesim)
  install(TARGETS vcachesim RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  install(FILES ${PROJECT_SOURCE_DIR}/man/vcachesim.1
          DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endif()

install(FILES ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/ardentis)
