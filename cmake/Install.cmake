# Installation on Linux (`cmake --install`; scripts/package-deb.sh packs it into a Debian package).
#
# The programs look for the firmware description "Pellacore_AT.txt" and the firmware file beside
# themselves (their directory comes from /proc/self/exe), so they live in a directory of their own,
# <prefix>/lib/pellacore-update/, where a firmware package puts those two files as well. <prefix>/bin
# holds relative links to them, so a run through the link still finds its real directory.
#
#   default component: pellacore-update, pellacore-update-cli, the links, and what
#                      cmake/DesktopFiles.cmake adds (desktop entry, metainfo, icons, man pages)
#   component "tools": pellacore-bootsim and pellacore-bench, beside the programs of the same prefix
#                      (the benchmark starts the simulator and the terminal program from its own
#                      directory); only on request: cmake --install <build> --component tools, with
#                      --prefix /usr beside the programs of the Debian package
include(GNUInstallDirs)

# Literally lib/, not the multiarch libdir: this is the programs' own directory, the same on every
# architecture, and the path the firmware packages install into.
set(PELLACORE_PROGRAM_DIR "lib/pellacore-update")

install(TARGETS pellacore-update pellacore-update-cli RUNTIME DESTINATION ${PELLACORE_PROGRAM_DIR})
install(TARGETS pellacore-bootsim pellacore-bench
  RUNTIME DESTINATION ${PELLACORE_PROGRAM_DIR} COMPONENT tools EXCLUDE_FROM_ALL)

# The links are made at install time, since `cmake --install --prefix` may change the prefix; they
# are relative so that a staging root (DESTDIR) or an unpacked package works as well as /usr.
foreach(program pellacore-update pellacore-update-cli)
  install(CODE "
    set(bin_dir \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}\")
    if(IS_ABSOLUTE \"${CMAKE_INSTALL_BINDIR}\")
      set(bin_dir \"${CMAKE_INSTALL_BINDIR}\")
    endif()
    file(RELATIVE_PATH target \"\${bin_dir}\" \"\${CMAKE_INSTALL_PREFIX}/${PELLACORE_PROGRAM_DIR}/${program}\")
    set(link \"\$ENV{DESTDIR}\${bin_dir}/${program}\")
    message(STATUS \"Installing: \${link} -> \${target}\")
    file(MAKE_DIRECTORY \"\$ENV{DESTDIR}\${bin_dir}\")
    file(REMOVE \"\${link}\")
    file(CREATE_LINK \"\${target}\" \"\${link}\" SYMBOLIC)
    list(APPEND CMAKE_INSTALL_MANIFEST_FILES \"\${link}\")
  ")
endforeach()

# The desktop entry, AppStream metadata, icons, man pages and shell completion, when present.
include(${CMAKE_CURRENT_LIST_DIR}/DesktopFiles.cmake OPTIONAL)
