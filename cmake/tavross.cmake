# Libraries take every source of their folders, so a new file needs no build change, and the single
# FILES named. A folder without sources yet yields an interface library, so its dependants link
# unchanged. NOT_IN_PROGRAM: a library the program does not link, only the tools, tests, benchmarks and
# fuzz targets (TAVROSS_TOOL_LIBS, which holds the program's libraries as well).
set(TAVROSS_APP_LIBS "" CACHE INTERNAL "")
set(TAVROSS_TOOL_LIBS "" CACHE INTERNAL "")

function(tavross_library name)
    cmake_parse_arguments(ARG "NOT_IN_PROGRAM" "" "FOLDERS;FILES;EXCLUDE;DEPS" ${ARGN})
    set(sources "")
    foreach(folder IN LISTS ARG_FOLDERS)
        file(GLOB found CONFIGURE_DEPENDS
             ${PROJECT_SOURCE_DIR}/${folder}/*.cpp ${PROJECT_SOURCE_DIR}/${folder}/*.c
             ${PROJECT_SOURCE_DIR}/${folder}/*.h)
        list(APPEND sources ${found})
    endforeach()
    foreach(file IN LISTS ARG_FILES)
        list(APPEND sources ${PROJECT_SOURCE_DIR}/${file})
    endforeach()
    foreach(skip IN LISTS ARG_EXCLUDE)
        list(REMOVE_ITEM sources ${PROJECT_SOURCE_DIR}/${skip})
    endforeach()
    set(compiled ${sources})
    list(FILTER compiled INCLUDE REGEX "\\.(c|cpp)$")
    if(compiled)
        add_library(${name} STATIC ${sources})
        target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
        target_link_libraries(${name} PUBLIC ${ARG_DEPS})
    else()
        add_library(${name} INTERFACE)
        target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR})
        target_link_libraries(${name} INTERFACE ${ARG_DEPS})
    endif()
    set(TAVROSS_TOOL_LIBS ${name} ${TAVROSS_TOOL_LIBS} CACHE INTERNAL "")
    if(NOT ARG_NOT_IN_PROGRAM)
        set(TAVROSS_APP_LIBS ${name} ${TAVROSS_APP_LIBS} CACHE INTERNAL "")
    endif()
endfunction()
