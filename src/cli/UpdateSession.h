#pragma once
#include <cstdint>
#include <iosfwd>
#include <optional>
#include <string>

class CKRTX_UpdateApp;
class CKRTX_UpdateDlg;
class SerialPortList;
class TerminalHost;

// One run of the update window on a terminal, driven as a person drives the window: open it, press
// Begin Update, let timer 10 poll for the reset, close it at the end. Blocks until the update ended,
// failed or was cancelled, and returns the exit code (cli/ExitCode.h). resetTimeoutMs, when given,
// cancels an update that stayed armed that long without the reset, as Cancel Update would.
int RunUpdate(CKRTX_UpdateApp& app, CKRTX_UpdateDlg& dlg, TerminalHost& host, SerialPortList& ports,
              std::optional<uint32_t> resetTimeoutMs);

// Prints on out one line per port the window would offer: "COM<n>" and what tells it apart (device
// path, USB product and serial number where known). Returns the exit code (0).
int ListPorts(CKRTX_UpdateDlg& dlg, SerialPortList& ports, std::ostream& out);

// Where the window looks for its files: the program's directory (argv0), or with --description the
// directory of that file (which is then read instead of "Pellacore_AT.txt"), or that directory
// itself when the path names one. Also the private temporary directory for the page image.
void PlaceWindowFiles(CKRTX_UpdateDlg& dlg, const std::string& descriptionPath, const char* argv0);
