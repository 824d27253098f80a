// Boot loader transfer: unlock, version, ready, the pages with their resend rule, the end marker,
// and the result told on the status lines and in a box.
#include "app/CKRTX_UpdateApp.h"
#include "firmware/PageImage.h"
#include "protocol/BootLoader.h"
#include "protocol/Deadline.h"
#include "protocol/PageFrame.h"
#include "protocol/WaitCursor.h"
#include "ui/CKRTX_UpdateDlg.h"
#include "ui/ContactInfo.h"
#include "ui/Texts.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>

namespace {
using namespace BootLoader;
static_assert(kPageSizeBytes == kPageImagePageBytes, "a frame carries one page of the image");

// ---- What the person reads ----
const std::string kDevice = Text::kDeviceName;
const std::string kNoResponse = "No response from the " + kDevice + ".";
const std::string kInvalidVersion = "Invalid version response from the " + kDevice + ".     ";
const std::string kNoReadyResponse = "No ready response from the " + kDevice + ".     ";
const std::string kInvalidReadyResponse = "Invalid ready response from the " + kDevice + ".     ";
const std::string kNoWholePage = "The firmware file holds no firmware page.";
const std::string kUnreadableImage = "Unable to read the temporary firmware file.";
const std::string kInterrupted = "Firmware update interrupted.";
const char* const kUnopenableImage = "Unable to open the temporary firmware file.               ";
const char* const kFailedResult = "Firmware update failed";

std::string FailureBody()
{
    return std::string("\n\n") + "Firmware update terminated.\n" + "\n" +
           "If some of the hex file was transferred, the firmware in the " + kDevice +
           " may be corrupt.     \n" + "\n" + "You should retry the firmware update procedure.\n" + "\n" +
           "If you continue to have problems, contact Tolvenmark Systems for support.\n" +
           "     Hours: " + kContactHours + "\n" + "     Phone: " + kContactPhone + "\n" +
           "     Email: " + kContactSupportEmail + "\n" + "     Web: " + kContactWebAddress + "\n" + "\n";
}

std::string ProgressText(uint32_t page, uint32_t pageCount)
{
    return "Sending firmware page  " + std::to_string(page) + "  of  " + std::to_string(pageCount);
}

// One byte from the device, or why there is none.
struct DeviceByte {
    enum Outcome { Read, ReadFailed, TimedOut } outcome;
    uint8_t value;   // 0x00 unless Read
};

// Waits for the next received byte until the deadline and reads it. The deadline is looked at
// before the queue, so a byte that arrives as the limit is reached counts as too late. Between
// looks the thread sleeps until a byte arrives or the time left has passed.
DeviceByte AwaitByte(CRS232& port, TickClock& clock, const Deadline& deadline)
{
    for (;;) {
        if (deadline.Reached()) return {DeviceByte::TimedOut, 0};
        if (port.BytesWaiting() == 0) {
            // A closed channel would return at once; sleep instead of turning on the spot.
            if (port.IsOpen())
                port.WaitForInput(deadline.RemainingMs());
            else
                clock.Sleep(deadline.RemainingMs());
            continue;
        }
        uint8_t byte = 0;
        if (port.ReadAvailable(&byte, 1) != 1) return {DeviceByte::ReadFailed, 0};
        return {DeviceByte::Read, byte};
    }
}

// Reads page pageIndex of the image whole; false when the image gives less.
bool ReadPage(File& image, uint32_t pageIndex, std::array<uint8_t, kPageSizeBytes>& page)
{
    if (!image.Seek(static_cast<int64_t>(pageIndex) * static_cast<int64_t>(kPageSizeBytes))) return false;
    size_t got = 0;
    while (got < page.size()) {
        const int64_t n = image.Read(page.data() + got, page.size() - got);
        if (n <= 0) return false;
        got += static_cast<size_t>(n);
    }
    return true;
}
}  // namespace

void CKRTX_UpdateDlg::RunBootLoaderTransfer()
{
    TransferFirmware();
    DeletePageImage();
}

void CKRTX_UpdateDlg::EndPortUse()
{
    serialPort.Close();
    host.SetItemText(ControlId::kResultLine, "");
    EnablePresentPortChoices();
    ReturnReleasedPort();
}

void CKRTX_UpdateDlg::TransferFirmware()
{
    WaitCursor busy(host);
    transferCompleted = false;

    // The port opened at the start is given up here too, so the idle window holds no port and a
    // port borrowed from the companion program goes back.
    if (!CheckFirmwareFile()) {
        EndPortUse();
        return;
    }

    host.SetItemText(ControlId::kBootLoaderVersionLine, "");
    host.SetItemText(ControlId::kProgressLine, "");
    host.SetItemText(ControlId::kResultLine, "");

    std::unique_ptr<File> image;
    auto fail = [&](const std::string& firstLine) {
        image.reset();
        EndPortUse();
        host.SetItemText(ControlId::kResultLine, kFailedResult);
        ShowBox(firstLine + FailureBody(), Text::kUpdateErrorTitle, MessageIcon::Exclamation);
    };

    BusyWait(kSettleWaitMs);
    serialPort.PurgeInput();
    if (host.StopRequested()) return fail(kInterrupted);

    serialPort.WriteString(kUnlockText);
    BusyWait(kAfterUnlockWaitMs);

    {
        const Deadline deadline(platform.clock, kVersionTimeoutMs);
        std::string reply;         // the first kVersionLength characters
        size_t replyLength = 0;    // every character before the carriage return
        for (;;) {
            const DeviceByte answer = AwaitByte(serialPort, platform.clock, deadline);
            if (answer.outcome == DeviceByte::TimedOut) return fail(kNoResponse);
            bool invalid = answer.outcome == DeviceByte::ReadFailed;
            if (!invalid && answer.value == kVersionEnd) {
                if (replyLength == kVersionLength && reply == kExpectedVersion) {
                    host.SetItemText(ControlId::kBootLoaderVersionLine, "Boot loader version  =  " + reply);
                    break;
                }
                invalid = true;
            }
            if (invalid) return fail(kInvalidVersion);
            if (reply.size() < kVersionLength) reply += static_cast<char>(answer.value);
            ++replyLength;
        }
    }

    {
        const Deadline deadline(platform.clock, kReadyTimeoutMs);
        const DeviceByte answer = AwaitByte(serialPort, platform.clock, deadline);
        if (answer.outcome == DeviceByte::TimedOut) return fail(kNoReadyResponse);
        if (answer.outcome != DeviceByte::Read || answer.value != kReadyByte) return fail(kInvalidReadyResponse);
    }

    SystemError openError;
    image = platform.files.OpenExclusive(tempDir + kPageImageName, FileMode::ReadWrite, openError);
    if (!image) {
        EndPortUse();
        ShowBox(kUnopenableImage, Text::kUpdateErrorTitle, MessageIcon::None, openError.Details());
        return;
    }

    // Any remainder past the last whole page is not sent.
    const int64_t imageLength = image->Length();
    if (imageLength < 0) return fail(kUnreadableImage);
    const uint32_t pageCount = static_cast<uint32_t>(imageLength / static_cast<int64_t>(kPageSizeBytes));
    if (pageCount == 0) return fail(kNoWholePage);

    std::array<uint8_t, kPageSizeBytes> page{};
    PageFrame frame;
    uint32_t k = 0;
    int resends = 0;
    for (;;) {
        if (resends == 0) {
            host.SetItemText(ControlId::kProgressLine, ProgressText(k + 1, pageCount));
            host.ShowProgress(static_cast<int>(k + 1), static_cast<int>(pageCount));
            if (k % 4 == 0) host.RepaintNow();
            host.PostPaintAndPumpMessage();
            if (!ReadPage(*image, k, page)) return fail(kUnreadableImage);
            frame = PageFrame::Make(k, page);
        }

        for (uint8_t b : frame.address) serialPort.WriteByte(b);
        BusyWait(kAfterAddressWaitMs);
        serialPort.WriteBuffer(frame.data.data(), static_cast<int>(frame.data.size()));
        BusyWait(kAfterDataWaitMs);
        serialPort.WriteByte(frame.checksum);
        BusyWait(kAfterChecksumWaitMs);

        const Deadline deadline(platform.clock, kPageAnswerTimeoutMs);
        const DeviceByte answer = AwaitByte(serialPort, platform.clock, deadline);
        if (answer.outcome == DeviceByte::TimedOut) return fail(kNoResponse);
        if (answer.outcome == DeviceByte::Read && answer.value == kPageAccepted) {
            resends = 0;
            ++k;
            if (k == pageCount) break;
        } else if (answer.outcome == DeviceByte::Read && answer.value == kResendRequest) {
            ++resends;
            if (resends >= kMaxSendsPerPage) return fail(kInvalidReadyResponse);
        } else {
            return fail(kInvalidReadyResponse);
        }

        // Between two frames, never inside one: the device is left waiting for a whole frame.
        if (host.StopRequested()) return fail(kInterrupted);
    }

    for (uint8_t b : kEndMarker) serialPort.WriteByte(b);
    BusyWait(kAfterEndMarkerWaitMs);
    image.reset();
    app.WriteProfileInt(kSettingsSection, kComPortEntry, serialPort.PortNumber());
    transferCompleted = true;
    EndPortUse();
    host.SetItemText(ControlId::kResultLine, kDevice + " firmware successfully updated");
    ShowBox("The " + kDevice + " firmware has been successfully updated.     ", Text::kUpdateCompleteTitle,
            MessageIcon::Information);
}
