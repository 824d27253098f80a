// Serial channel. (To be filled in.)
#include "serial/CRS232.h"

CRS232::CRS232(SerialDriver& driver) : driver(driver) {}
CRS232::~CRS232() { Close(); }
int CRS232::Open(int, int, int, int, int) { return 0; }
void CRS232::Close() {}
void CRS232::WriteByte(uint8_t) {}
void CRS232::WriteBuffer(const uint8_t*, int) {}
void CRS232::WriteString(const char*) {}
uint32_t CRS232::BytesWaiting() { return 0; }
void CRS232::PurgeInput() {}
uint32_t CRS232::ReadAvailable(uint8_t*, uint32_t) { return 0; }
int CRS232::PortNumber() const { return -1; }
void CRS232::WaitForInput(uint32_t) {}
int CRS232::BaudRule(int) { return 9600; }
Parity CRS232::ParityRule(int) { return Parity::None; }
StopBits CRS232::StopBitsRule(int) { return StopBits::One; }
