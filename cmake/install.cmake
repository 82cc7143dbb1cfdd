# What `cmake --install` puts under the prefix (DESTDIR honoured). The help pages, sounds and
# textures are inside the executable, so it runs from wherever it is installed.
include(GNUInstallDirs)

# The decoding child's program goes beside the program, where it looks for it.
install(TARGETS tavross tavross-image-load RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

# xscreensaver runs its hacks from libexec/xscreensaver/ and describes them in its settings window
# from share/xscreensaver/config/.
install(FILES ${PROJECT_SOURCE_DIR}/dist/tavross.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/xscreensaver/config)
set(hack_dir ${CMAKE_INSTALL_LIBEXECDIR}/xscreensaver)
install(CODE "
    set(hack_dir \"\${CMAKE_INSTALL_PREFIX}/${hack_dir}\")
    file(RELATIVE_PATH target \"\${hack_dir}\" \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/tavross\")
    set(link \"\$ENV{DESTDIR}\${hack_dir}/tavross\")
    message(STATUS \"Installing: \${link} -> \${target}\")
    file(MAKE_DIRECTORY \"\$ENV{DESTDIR}\${hack_dir}\")
    file(REMOVE \"\${link}\")
    file(CREATE_LINK \"\${target}\" \"\${link}\" SYMBOLIC)
    list(APPEND CMAKE_INSTALL_MANIFEST_FILES \"\${hack_dir}/tavross\")
")

# The configuration, from the desktop's menu, with the program's own icon.
install(FILES ${PROJECT_SOURCE_DIR}/dist/tavross.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${PROJECT_SOURCE_DIR}/resources/orbpix/TSSIcon.png
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/32x32/apps RENAME tavross.png)
