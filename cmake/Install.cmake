# Installed layout: bin/velmora, lib/velmora/vlmr/client.exe (a link to the
# system's ffmpeg), share/velmora/help, the manual page, a desktop entry, its
# AppStream metadata and the icons, and the package's notices in
# share/doc/velmora.
#
# The program finds its client and its help page relative to its own folder,
# so those two places follow from the program's folder, not from
# CMAKE_INSTALL_LIBDIR / DATADIR (on Debian, LIBDIR may be
# lib/x86_64-linux-gnu, where the program would never look).
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

set(VELMORA_APP_ID org.example.velmora)

install(TARGETS velmora RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

cmake_path(SET velmora_help_dest NORMALIZE "${CMAKE_INSTALL_BINDIR}/../share/velmora")
install(DIRECTORY ${PROJECT_SOURCE_DIR}/resources/help DESTINATION ${velmora_help_dest})

# velmora_gzip(SOURCE OUTPUT): compressed at configure time, without name or
# time stamp (-n), so that the same text always gives the same bytes.
function(velmora_gzip source output)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${source})
  cmake_path(GET output PARENT_PATH folder)
  file(MAKE_DIRECTORY ${folder})
  execute_process(COMMAND gzip -9 -n -c ${source} OUTPUT_FILE ${output} RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "Cannot compress ${source}: ${result}")
  endif()
endfunction()

velmora_gzip(${PROJECT_SOURCE_DIR}/resources/velmora.1 ${CMAKE_BINARY_DIR}/share/man/man1/velmora.1.gz)
install(FILES ${CMAKE_BINARY_DIR}/share/man/man1/velmora.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

# Desktop integration, where the freedesktop specs look for it.
install(FILES ${PROJECT_SOURCE_DIR}/resources/velmora.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${PROJECT_SOURCE_DIR}/resources/${VELMORA_APP_ID}.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
# The PNGs are velmora.svg rendered at each size (rsvg-convert -w N -h N).
foreach(size 16 32 48 64 128 256)
  set(png ${PROJECT_SOURCE_DIR}/resources/icons/${size}x${size}/velmora.png)
  if(size EQUAL 128)
    set(png ${PROJECT_SOURCE_DIR}/resources/velmora.png)  # also the window's icon
  endif()
  install(FILES ${png} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
endforeach()
install(FILES ${PROJECT_SOURCE_DIR}/resources/velmora.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)

# Copyright notice and changelog, where Debian keeps a package's.
velmora_gzip(${PROJECT_SOURCE_DIR}/resources/debian/changelog
             ${CMAKE_BINARY_DIR}/share/doc/velmora/changelog.gz)
install(FILES ${PROJECT_SOURCE_DIR}/resources/debian/copyright
              ${CMAKE_BINARY_DIR}/share/doc/velmora/changelog.gz
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/velmora)

# The client's base folder, as the installed program will compute it: an
# absolute VELMORA_DEFAULT_BASE_DIR is used as is (under DESTDIR), a relative
# one is taken from the program's folder.
if(IS_ABSOLUTE "${VELMORA_DEFAULT_BASE_DIR}")
  cmake_path(SET velmora_install_base NORMALIZE "${VELMORA_DEFAULT_BASE_DIR}")
  set(velmora_install_base_code "\$ENV{DESTDIR}${velmora_install_base}")
else()
  cmake_path(SET velmora_install_base NORMALIZE
             "${CMAKE_INSTALL_BINDIR}/${VELMORA_DEFAULT_BASE_DIR}")
  if(IS_ABSOLUTE "${velmora_install_base}")
    set(velmora_install_base_code "\$ENV{DESTDIR}${velmora_install_base}")
  else()
    set(velmora_install_base_code "\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${velmora_install_base}")
  endif()
endif()

# An empty folder, made with the install's folder permissions, for the link.
install(DIRECTORY DESTINATION ${velmora_install_base}/vlmr)

# A link, not a copy: the client is the system's ffmpeg and follows its
# updates. CREATE_LINK replaces an existing link, so installing again is fine.
install(CODE "
  set(base \"${velmora_install_base_code}/vlmr\")
  file(CREATE_LINK \"${VELMORA_FFMPEG}\" \"\${base}/client.exe\" SYMBOLIC RESULT linked)
  if(NOT linked EQUAL 0)
    message(FATAL_ERROR \"Cannot link \${base}/client.exe -> ${VELMORA_FFMPEG}: \${linked}\")
  endif()
  message(STATUS \"Linking: \${base}/client.exe -> ${VELMORA_FFMPEG}\")
")
