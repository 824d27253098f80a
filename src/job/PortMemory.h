#pragma once
#include <string>

class CKRTX_UpdateApp;

// Stores port as the one to offer next time ("Settings"/"ComPort"), the host's act on a success (a
// window and a single terminal run do it); -1 is never stored. Returns what the person should read
// in the success message's details when it could not be stored, else nothing.
std::string RememberPort(CKRTX_UpdateApp& app, int port);
