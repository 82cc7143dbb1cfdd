# Runs the install rules of the build BUILD_DIR into PREFIX, once as `--prefix` and once through
# DESTDIR, and checks what a user and xscreensaver find there.
foreach(var BUILD_DIR PREFIX)
    if(NOT DEFINED ${var})
        message(FATAL_ERROR "${var} is not set")
    endif()
endforeach()

function(check_tree root prefix)
    set(base "${root}${prefix}")
    foreach(f bin/tavross bin/tavross-image-load share/xscreensaver/config/tavross.xml
              share/applications/tavross.desktop share/icons/hicolor/32x32/apps/tavross.png)
        if(NOT EXISTS "${base}/${f}")
            message(FATAL_ERROR "not installed: ${base}/${f}")
        endif()
    endforeach()
    # The hack is a link that still holds when the whole tree moves.
    set(link "${base}/libexec/xscreensaver/tavross")
    if(NOT IS_SYMLINK "${link}")
        message(FATAL_ERROR "not a link: ${link}")
    endif()
    file(READ_SYMLINK "${link}" target)
    if(NOT target STREQUAL "../../bin/tavross")
        message(FATAL_ERROR "${link} points to ${target}")
    endif()
    file(READ "${base}/share/xscreensaver/config/tavross.xml" xml)
    if(NOT xml MATCHES "<screensaver name=\"tavross\"" OR NOT xml MATCHES "<command arg=\"--root\"/>"
       OR NOT xml MATCHES "tavross /c")
        message(FATAL_ERROR "the hack's settings file lacks its name, its --root or the hint to tavross /c")
    endif()
    file(READ "${base}/share/applications/tavross.desktop" desktop)
    if(NOT desktop MATCHES "\nExec=tavross /c\n" OR NOT desktop MATCHES "\nIcon=tavross\n")
        message(FATAL_ERROR "the desktop entry does not open the configuration with the program's icon")
    endif()
endfunction()

file(REMOVE_RECURSE "${PREFIX}")
execute_process(COMMAND "${CMAKE_COMMAND}" --install "${BUILD_DIR}" --prefix "${PREFIX}/direct"
                RESULT_VARIABLE rc OUTPUT_QUIET)
if(NOT rc EQUAL 0)
    message(FATAL_ERROR "cmake --install --prefix failed: ${rc}")
endif()
check_tree("" "${PREFIX}/direct")

execute_process(COMMAND "${CMAKE_COMMAND}" -E env "DESTDIR=${PREFIX}/staged"
                        "${CMAKE_COMMAND}" --install "${BUILD_DIR}" --prefix /usr/local
                RESULT_VARIABLE rc OUTPUT_QUIET)
if(NOT rc EQUAL 0)
    message(FATAL_ERROR "cmake --install with DESTDIR failed: ${rc}")
endif()
check_tree("${PREFIX}/staged" "/usr/local")
# The README's removal lines read this list: after a DESTDIR install it names every file under
# the prefix, as cmake lists its own files, the hack's link among them.
file(STRINGS "${BUILD_DIR}/install_manifest.txt" installed)
foreach(f ${installed})
    string(FIND "${f}" "/usr/local/" at)
    if(NOT at EQUAL 0 OR NOT EXISTS "${PREFIX}/staged${f}")
        message(FATAL_ERROR "the install list names ${f}, not a file the install put under DESTDIR")
    endif()
endforeach()
list(FIND installed "/usr/local/libexec/xscreensaver/tavross" link_at)
if(link_at EQUAL -1)
    message(FATAL_ERROR "the install list leaves out the hack's link")
endif()
file(REMOVE_RECURSE "${PREFIX}")
