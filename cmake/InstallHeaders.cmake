# Run by `cmake --install`: installs the public headers and every header that they include, in
# PREFIX/include/alm, and no other.
#
# In the sources a header includes another by its folder, "model/Model.h", which a program's own
# model/ folder on its include path could stand in for. So each include of an installed header is
# rewritten to the path from that header to the other one, "../model/Model.h": a quoted include is
# looked up beside the including file first, so no include folder of the program can change it.
# A program itself includes the headers by the library's name: <alm/main/ArtifactService.h>.
#
# Expects:
#   alm_header_roots    the source folders that headers are named from, searched in this order
#   alm_public_headers  the headers that a program includes, by their names
#   alm_header_staging  a folder of the build, where the rewritten headers are put first
#   alm_header_dest     the folder under the prefix to install into: include/alm
cmake_policy(VERSION 3.25)

list(JOIN alm_header_roots ", " alm_roots_text)

# The name of a header of the sources, "model/Model.h", by the root that it lies under.
function(alm_header_name path out)
    foreach(root IN LISTS alm_header_roots)
        cmake_path(IS_PREFIX root "${path}" NORMALIZE under)
        if(under)
            cmake_path(RELATIVE_PATH path BASE_DIRECTORY "${root}" OUTPUT_VARIABLE name)
            set(${out} "${name}" PARENT_SCOPE)
            return()
        endif()
    endforeach()
    message(FATAL_ERROR "The header ${path} lies outside the folders of the library's headers "
        "(${alm_roots_text}). Move it into one of them.")
endfunction()

# The file that `#include "name"` in the file `from` reaches, as the compiler looks for it: beside
# `from` first, then in the roots. Empty `from` for a public header.
function(alm_find_header name from out)
    set(candidates)
    if(from)
        cmake_path(GET from PARENT_PATH folder)
        list(APPEND candidates "${folder}")
    endif()
    list(APPEND candidates ${alm_header_roots})
    foreach(folder IN LISTS candidates)
        cmake_path(APPEND folder "${name}" OUTPUT_VARIABLE path)
        cmake_path(NORMAL_PATH path)
        if(EXISTS "${path}" AND NOT IS_DIRECTORY "${path}")
            set(${out} "${path}" PARENT_SCOPE)
            return()
        endif()
    endforeach()
    if(from)
        message(FATAL_ERROR "${from} includes \"${name}\", which is in none of the folders of the "
            "library's headers (${alm_roots_text}). Fix the include, or the list of folders in "
            "cmake/Install.cmake.")
    endif()
    message(FATAL_ERROR "The public header \"${name}\" is in none of the folders of the library's "
        "headers (${alm_roots_text}). Fix the list of public headers in cmake/Install.cmake.")
endfunction()

set(queue)
foreach(name IN LISTS alm_public_headers)
    alm_find_header("${name}" "" path)
    list(APPEND queue "${path}")
endforeach()

set(done)
set(staged)
while(queue)
    list(POP_FRONT queue path)
    if(path IN_LIST done)
        continue()
    endif()
    list(APPEND done "${path}")
    alm_header_name("${path}" name)
    cmake_path(GET name PARENT_PATH folder)

    file(READ "${path}" text)
    string(REGEX MATCHALL "#[ \t]*include[ \t]*\"[^\"]*\"" directives "${text}")
    list(REMOVE_DUPLICATES directives)
    foreach(directive IN LISTS directives)
        string(REGEX REPLACE ".*\"([^\"]*)\"" "\\1" included "${directive}")
        alm_find_header("${included}" "${path}" target)
        list(APPEND queue "${target}")
        alm_header_name("${target}" target_name)
        cmake_path(RELATIVE_PATH target_name BASE_DIRECTORY "${folder}" OUTPUT_VARIABLE relative)
        string(REPLACE "${directive}" "#include \"${relative}\"" text "${text}")
    endforeach()
    # Left as it is when unchanged, so that a program's build does not see a new header.
    set(staged_path "${alm_header_staging}/${name}")
    set(before "")
    if(EXISTS "${staged_path}")
        file(READ "${staged_path}" before)
    endif()
    if(NOT before STREQUAL text)
        file(WRITE "${staged_path}" "${text}")
    endif()
    list(APPEND staged "${staged_path}")
endwhile()
file(GLOB_RECURSE stale "${alm_header_staging}/*")
list(REMOVE_ITEM stale ${staged})
if(stale)
    file(REMOVE ${stale})
endif()

file(INSTALL "${alm_header_staging}/" DESTINATION "${CMAKE_INSTALL_PREFIX}/${alm_header_dest}")
