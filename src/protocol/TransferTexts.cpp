/*
 * Builds the word-for-word texts of the boot loader exchange: the first line of a failure box
 * chosen by outcome, the shared failure body with the contact details, and the version, progress
 * and success lines. Each call joins fixed words with the device name and returns a new string.
 */
#include "protocol/TransferTexts.h"

#include "app/ContactInfo.h"
#include "app/Texts.h"

namespace TransferText {
namespace {
// The device name as a std::string, so the texts below can join it to literals with +.
const std::string kDevice = Text::kDeviceName;
}  // namespace

const char* const kFailedResult = "Firmware update failed";
const char* const kUnopenableImage = "Unable to open the temporary firmware file.               ";

// Completed has no failure line and ends in an empty string; ImageUnopenable gives the same words
// as kUnopenableImage, a box that is shown alone.
std::string FirstLine(TransferOutcome outcome)
{
    switch (outcome) {
    case TransferOutcome::NoResponse: return "No response from the " + kDevice + ".";
    case TransferOutcome::InvalidVersion: return "Invalid version response from the " + kDevice + ".     ";
    case TransferOutcome::NoReadyResponse: return "No ready response from the " + kDevice + ".     ";
    case TransferOutcome::InvalidReadyResponse: return "Invalid ready response from the " + kDevice + ".     ";
    case TransferOutcome::ImageUnreadable: return "Unable to read the temporary firmware file.";
    case TransferOutcome::NoWholePage: return "The firmware file holds no firmware page.";
    case TransferOutcome::Interrupted: return "Firmware update interrupted.";
    case TransferOutcome::ImageUnopenable: return kUnopenableImage;
    case TransferOutcome::Completed: break;
    }
    return {};
}

std::string FailureBody()
{
    // Begins with two line breaks so that FirstLine(outcome) + FailureBody() puts the body below
    // the first line; the hours, phone, email and web address come from the contact constants.
    return std::string("\n\n") + "Firmware update terminated.\n" + "\n" +
           "If some of the hex file was transferred, the firmware in the " + kDevice +
           " may be corrupt.     \n" + "\n" + "You should retry the firmware update procedure.\n" + "\n" +
           "If you continue to have problems, contact Tolvenmark Systems for support.\n" +
           "     Hours: " + kContactHours + "\n" + "     Phone: " + kContactPhone + "\n" +
           "     Email: " + kContactSupportEmail + "\n" + "     Web: " + kContactWebAddress + "\n" + "\n";
}

std::string BootLoaderVersionLine(const std::string& reply)
{
    return "Boot loader version  =  " + reply;
}

std::string ProgressLine(uint32_t page, uint32_t pageCount)
{
    // Two blanks sit on each side of each number: page 3 of 40 gives "Sending firmware page  3  of
    // 40".
    return "Sending firmware page  " + std::to_string(page) + "  of  " + std::to_string(pageCount);
}

std::string SuccessResult()
{
    return kDevice + " firmware successfully updated";
}

std::string SuccessText()
{
    return "The " + kDevice + " firmware has been successfully updated.     ";
}
}  // namespace TransferText
