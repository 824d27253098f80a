#pragma once
#include "platform/Directories.h"

#include <string>
#include <vector>

// Where the updater finds its files, keeps its settings and builds its page image on Linux.
// Every directory text ends in "/" unless it is empty. None of these calls blocks for long.

// ProgramDirectory (platform/Directories.h) is the directory of the running program file
// (/proc/self/exe), else of argv0, else empty. The same rule on given texts: exePath is what
// /proc/self/exe names (empty when unknown).
std::string ProgramDirectoryOf(const std::string& exePath, const char* argv0);

// ApplicationName on given texts.
std::string ApplicationNameOf(const std::string& exePath, const char* argv0);

// The user's directory of the maker named company: $XDG_CONFIG_HOME/<company>/, where
// XDG_CONFIG_HOME falls back to $HOME/.config when it is unset, empty or not absolute.
std::string CompanyConfigDirectory(const std::string& company);
// The system-wide directories of the maker, most important first: each directory of
// $XDG_CONFIG_DIRS (default /etc/xdg) + "/<company>/". Empty and relative entries are skipped.
std::vector<std::string> SystemCompanyConfigDirectories(const std::string& company);

// PrivateTempDirectory (platform/Directories.h) is a directory only this user can reach: $TMPDIR
// (or /tmp when unset, empty or not absolute) + "pellacore-update-<uid>/". Made with mode 0700 when
// missing; a directory of ours that others can reach is set to 0700. When that directory cannot be
// used (a symbolic link, not a directory, owned by someone else, could not be made or protected:
// another local user may have planted it, and nothing is written to it), a fresh one is made beside
// it with mkdtemp ("pellacore-update-<uid>-XXXXXX/") and returned, and the notice says why, naming
// both. problem is set, and the usual path returned, only when no directory at all can be made.
// RemoveAbandonedFiles takes each matching regular file of this user's that is not empty, locks it
// (flock, without waiting) and removes it when the lock was free and its name still leads to it.