#pragma once

class CKRTX_UpdateApp;

// Reads the port switch of the command line into the application's commandLinePort. A switch is an
// argument that begins with "-" or "/"; "C" (upper case only) followed by a number 1..100 names the
// port, and a later such switch replaces an earlier one. Everything else is ignored, so front ends
// may hand their own arguments through ParseParam as well.
class CCommandLine {
public:
    explicit CCommandLine(CKRTX_UpdateApp& app);

    // One argument. For a switch, param is the text after the "-" or "/" and isSwitch is true.
    // isLast tells whether this is the last argument; it does not change anything.
    void ParseParam(const char* param, bool isSwitch, bool isLast);
    // Calls ParseParam for argv[1] .. argv[argc - 1], in order.
    void ParseCommandLine(int argc, char** argv);

private:
    CKRTX_UpdateApp& app;
};
