// Firmware description file and firmware status. (To be filled in.)
#include "ui/CKRTX_UpdateDlg.h"

void CKRTX_UpdateDlg::LoadFirmwareDescription() {}
bool CKRTX_UpdateDlg::CheckFirmwareFile() { return false; }
