# Checks the #include lines of the source tree; run with cmake -P:
#   cmake -DSOURCE_DIR=<repository> -DCHECK=direction -P CheckCoreIncludes.cmake
#   cmake -DSOURCE_DIR=<repository> -DCHECK=toolkit -P CheckCoreIncludes.cmake
#
# direction: a quoted include ("folder/File.h", relative to src/, or relative to the including file)
#   may only name a folder its own folder builds on, so the layers include one way: the platform
#   interfaces, then app, then firmware and serial, protocol, the job, the window logic, and the
#   hosts on top. Every folder of src/ needs a rule here; a folder without one fails the check.
# toolkit: the core (app, firmware, serial, protocol, job, ui and the interfaces platform/*.h)
#   includes no Qt, POSIX, X11 or Windows header, so the same files build on every platform.
#
# Offending lines are listed as <file>:<line>: <include> (<reason>).

cmake_minimum_required(VERSION 3.25)

if(NOT SOURCE_DIR)
  message(FATAL_ERROR "pass -DSOURCE_DIR=<repository>")
endif()
if(NOT CHECK)
  set(CHECK direction)
endif()
if(NOT CHECK MATCHES "^(direction|toolkit)$")
  message(FATAL_ERROR "-DCHECK must be direction or toolkit, not '${CHECK}'")
endif()
get_filename_component(SOURCE_DIR "${SOURCE_DIR}" ABSOLUTE)

# What each folder may include, as folder keys: "platform" is the top level of src/platform (the
# interfaces), "platform/linux" and "platform/windows" their implementations, "sim" the simulator.
set(may_platform          platform)
set(may_platform/linux    platform platform/linux)
set(may_platform/windows  platform platform/windows)
set(may_app               app platform)
set(may_firmware          firmware ${may_app})
set(may_serial            serial platform)
set(may_protocol          protocol firmware serial ${may_app})
set(may_job               job ${may_protocol})
set(may_ui                ui ${may_job})
set(may_gui               gui ${may_ui} platform/linux)
set(may_win32             win32 ${may_ui} platform/windows)
set(may_cli               cli ${may_job} platform/linux platform/windows)
set(may_sim               sim app platform platform/linux)

set(core_folders app firmware serial protocol job ui platform)
set(toolkit_or_system_header
  "<(Q[A-Za-z0-9_]*|Qt[A-Za-z0-9_]*/[^>]*)>"
  "<(unistd|fcntl|termios|poll|pthread|dirent|pwd|grp|dlfcn|glob|fnmatch|libgen|strings|spawn|syslog|semaphore|sched|utime|wordexp|regex|netdb|ifaddrs|langinfo|iconv|libserialport)\\.h>"
  "<(sys|arpa|netinet|net|linux|xcb|X11)/"
  "<(windows|win[a-z0-9_]*|ws2[a-z0-9_]*|tchar|shellapi|shlobj|shlwapi|commctrl|commdlg|setupapi|io|direct|process)\\.h>")
list(JOIN toolkit_or_system_header "|" toolkit_or_system_header)

# The folder key of a path relative to src/ (or, for sim/, tests/ and bench/, to the repository);
# empty when no rule knows the folder.
function(folder_key path out)
  if(path MATCHES "^platform/[^/]+$")
    set(key platform)
  elseif(path MATCHES "^(platform/(linux|windows))/")
    set(key ${CMAKE_MATCH_1})
  elseif(path MATCHES "^(app|firmware|serial|protocol|job|ui|gui|cli|win32|sim|tests|bench)/")
    set(key ${CMAKE_MATCH_1})
  else()
    set(key "")
  endif()
  set(${out} "${key}" PARENT_SCOPE)
endfunction()

# How a folder key reads in a report: the interfaces are the top level of platform/ only.
function(folder_label key out)
  if(key STREQUAL "platform")
    set(${out} "platform/*.h" PARENT_SCOPE)
  else()
    set(${out} "${key}/" PARENT_SCOPE)
  endif()
endfunction()

# The path a quoted include names, relative to src/ (or to the repository for sim/, tests/,
# bench/). Like the compiler, look beside the including file first, then in src/ and the repository;
# "app/Version.h" is generated into the build and counts as app/.
function(include_target include dir out)
  set(target "${include}")
  if(NOT include MATCHES "^(app|firmware|serial|protocol|job|ui|gui|cli|win32|platform|sim|tests|bench)/"
     AND EXISTS "${dir}/${include}")
    get_filename_component(resolved "${dir}/${include}" ABSOLUTE)
    file(RELATIVE_PATH from_src "${SOURCE_DIR}/src" "${resolved}")
    file(RELATIVE_PATH from_root "${SOURCE_DIR}" "${resolved}")
    if(NOT from_src MATCHES "^\\.\\./")
      set(target "${from_src}")
    elseif(NOT from_root MATCHES "^\\.\\./")
      set(target "${from_root}")
    endif()
  endif()
  set(${out} "${target}" PARENT_SCOPE)
endfunction()

file(GLOB_RECURSE files LIST_DIRECTORIES false "${SOURCE_DIR}/src/*" "${SOURCE_DIR}/sim/*")
list(SORT files)
set(bad "")
foreach(f IN LISTS files)
  file(RELATIVE_PATH shown "${SOURCE_DIR}" "${f}")
  if(shown MATCHES "^src/(.*)$")
    folder_key("${CMAKE_MATCH_1}" key)
  else()
    folder_key("${shown}" key)
  endif()
  if(CHECK STREQUAL "direction" AND NOT DEFINED may_${key})
    list(APPEND bad "${shown}: its folder has no include rule in tests/checks/CheckCoreIncludes.cmake")
    continue()
  endif()
  if(CHECK STREQUAL "toolkit" AND NOT key IN_LIST core_folders)
    continue()
  endif()

  # One list element per line; semicolons, brackets and backslashes would split or join elements.
  file(READ "${f}" content)
  string(REPLACE "\\" "/" content "${content}")
  string(REPLACE ";" "," content "${content}")
  string(REPLACE "[" "(" content "${content}")
  string(REPLACE "]" ")" content "${content}")
  string(REPLACE "\r" "" content "${content}")
  string(REPLACE "\n" ";" lines "${content}")
  get_filename_component(dir "${f}" DIRECTORY)
  folder_label("${key}" label)

  set(n 0)
  foreach(line IN LISTS lines)
    math(EXPR n "${n} + 1")
    if(NOT line MATCHES "^[ \t]*#[ \t]*include")
      continue()
    endif()
    if(CHECK STREQUAL "toolkit")
      if(line MATCHES "^[ \t]*#[ \t]*include[ \t]*(<[^>]*>)")
        set(include "${CMAKE_MATCH_1}")
        if(include MATCHES "${toolkit_or_system_header}")
          list(APPEND bad "${shown}:${n}: ${include} (no toolkit or system header in ${label})")
        endif()
      endif()
    elseif(line MATCHES "^[ \t]*#[ \t]*include[ \t]*\"([^\"]*)\"")
      set(include "${CMAKE_MATCH_1}")
      include_target("${include}" "${dir}" target)
      folder_key("${target}" target_key)
      if(NOT target_key OR NOT target_key IN_LIST may_${key})
        set(allowed "")
        foreach(k IN LISTS may_${key})
          folder_label("${k}" l)
          list(APPEND allowed "${l}")
        endforeach()
        list(JOIN allowed ", " allowed)
        list(APPEND bad "${shown}:${n}: \"${include}\" (${label} may include: ${allowed})")
      endif()
    endif()
  endforeach()
endforeach()

if(bad)
  list(LENGTH bad count)
  string(REPLACE ";" "\n" bad "${bad}")
  # The list goes out as it is; a fatal message would rewrap it.
  message("${bad}")
  if(CHECK STREQUAL "toolkit")
    message(FATAL_ERROR "${count} toolkit or system header include(s) in the core (listed above)")
  else()
    message(FATAL_ERROR "${count} include(s) against the direction of the layers (listed above)")
  endif()
endif()
