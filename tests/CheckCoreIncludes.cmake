# Fails when a file of the window logic includes a toolkit or system header.
file(GLOB_RECURSE files
  ${SOURCE_DIR}/src/app/* ${SOURCE_DIR}/src/ui/* ${SOURCE_DIR}/src/serial/*
  ${SOURCE_DIR}/src/firmware/* ${SOURCE_DIR}/src/protocol/*)
# The interfaces of the machine, not their Linux implementations.
file(GLOB interfaces ${SOURCE_DIR}/src/platform/*.h)
list(APPEND files ${interfaces})
set(bad "")
foreach(f ${files})
  file(STRINGS ${f} lines REGEX "^#include")
  foreach(line ${lines})
    if(line MATCHES "<Q[A-Za-z]*>|<(unistd|fcntl|termios|poll|pthread|dirent|pwd|xcb/xcb)\\.h>|<sys/")
      list(APPEND bad "${f}: ${line}")
    endif()
  endforeach()
endforeach()
if(bad)
  string(REPLACE ";" "\n" bad "${bad}")
  message(FATAL_ERROR "toolkit or system headers in the window logic:\n${bad}")
endif()
