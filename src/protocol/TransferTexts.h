#pragma once
#include "protocol/BootLoaderSession.h"

#include <cstdint>
#include <string>

// What a person reads about the exchange with the boot loader, word for word.
namespace TransferText {
// The result line after a failed exchange.
extern const char* const kFailedResult;
// The box when the page image cannot be opened after the ready byte: shown alone, without the
// failure body and without the result line.
extern const char* const kUnopenableImage;

// The first line of the failure box for outcome (not for Completed or ImageUnopenable).
std::string FirstLine(TransferOutcome outcome);
// What follows the first line of every failure box: what happened to the device and how to reach
// the maker.
std::string FailureBody();
// "Boot loader version  =  " + reply.
std::string BootLoaderVersionLine(const std::string& reply);
// "Sending firmware page  k  of  N".
std::string ProgressLine(uint32_t page, uint32_t pageCount);
// The result line and the box text of a completed update.
std::string SuccessResult();
std::string SuccessText();
}  // namespace TransferText
