/*
 * Maps port names to the numbers 1 to 100, turns the system's list into the ports offered in
 * ascending order, and picks the port an update uses.
 */
#include "serial/PortTable.h"

#include "platform/TextCompare.h"

#include <algorithm>

std::string PortName(int port)
{
    return "COM" + std::to_string(port);
}

int PortNumberOf(const std::string& data)
{
    // Tries every name from COM1 to COM100 in turn, so "COM03" or "COM3 " matches none and gives
    // 0.
    for (int n = kFirstPortNumber; n <= kLastPortNumber; ++n)
        if (EqualIgnoringCase(data, PortName(n))) return n;
    return 0;
}

OfferedPorts OfferPorts(const PortPresence& present)
{
    OfferedPorts offered;
    offered.fill(-1);
    size_t slot = 0;
    // Stops once all 22 slots are filled: with COM1 to COM30 present, the slots hold 1 to 22.
    for (int n = kFirstPortNumber; n <= kLastPortNumber && slot < offered.size(); ++n)
        if (present[static_cast<size_t>(n - 1)] == 1) offered[slot++] = n;
    return offered;
}

std::optional<std::vector<int>> ReadOfferedPorts(SerialPortList& list)
{
    if (!list.Open()) return std::nullopt;
    PortPresence present{};
    std::string name, data;
    // The loop ends at the first index whose read returns nonzero.
    for (int index = 0;
         list.ReadValue(index, name, data, kPortValueNameCapacity, kPortValueDataCapacity) == 0; ++index) {
        // A port named twice only sets the same entry again, and the result is built by number, so
        // the order of the list does not matter.
        if (const int n = PortNumberOf(data)) present[static_cast<size_t>(n - 1)] = 1;
    }
    list.Close();

    std::vector<int> offered;
    for (int n = kFirstPortNumber; n <= kLastPortNumber; ++n)
        if (present[static_cast<size_t>(n - 1)] == 1) offered.push_back(n);
    return offered;
}

std::string PortListProblemText(const std::string& writeProblem)
{
    if (writeProblem.empty()) return {};
    return "The numbers of newly found ports could not be saved and hold for this run only. " + writeProblem;
}

int ChoosePort(const std::vector<int>& offered, int preferred)
{
    if (offered.empty()) return -1;
    // With offered {3, 5}, preferred 5 gives 5, while preferred 7 or -1 gives 3.
    if (preferred != -1 && std::find(offered.begin(), offered.end(), preferred) != offered.end()) return preferred;
    return offered.front();
}
