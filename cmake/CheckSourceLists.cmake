# cmake -DKORVO_SOURCE_DIR=<checkout> -P CheckSourceLists.cmake
#
# Fails when a C++ source or header is named in no CMakeLists.txt: every
# file must appear, by its path relative to that folder, in the
# CMakeLists.txt of the nearest folder at or above it that has one. Targets
# list their files explicitly, so a new file that is not listed would never
# be built (a test file would never run) and nothing else would say so.
set(folders archive app workflows cli tests bench fuzz)
set(missing "")
foreach(folder ${folders})
  file(GLOB_RECURSE files RELATIVE ${KORVO_SOURCE_DIR} ${KORVO_SOURCE_DIR}/${folder}/*.cpp
       ${KORVO_SOURCE_DIR}/${folder}/*.h)
  foreach(file ${files})
    get_filename_component(dir ${file} DIRECTORY)
    while(NOT EXISTS ${KORVO_SOURCE_DIR}/${dir}/CMakeLists.txt AND NOT dir STREQUAL "")
      get_filename_component(dir ${dir} DIRECTORY)
    endwhile()
    file(READ ${KORVO_SOURCE_DIR}/${dir}/CMakeLists.txt lists)
    file(RELATIVE_PATH relative ${KORVO_SOURCE_DIR}/${dir} ${KORVO_SOURCE_DIR}/${file})
    string(REPLACE "." "\\." pattern "${relative}")
    if(NOT lists MATCHES "(^|[ \t\r\n(])${pattern}([ \t\r\n)]|$)")
      list(APPEND missing "${file} (in ${dir}/CMakeLists.txt)")
    endif()
  endforeach()
endforeach()
if(missing)
  list(JOIN missing "\n  " text)
  message(FATAL_ERROR "files named in no source list:\n  ${text}")
endif()
list(LENGTH folders count)
message(STATUS "every C++ file below the ${count} source folders is listed")
