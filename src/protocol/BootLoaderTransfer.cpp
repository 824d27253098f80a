// Boot loader transfer. (To be filled in.)
#include "ui/CKRTX_UpdateDlg.h"

void CKRTX_UpdateDlg::RunBootLoaderTransfer() {}
void CKRTX_UpdateDlg::TransferFirmware() {}
void CKRTX_UpdateDlg::EndPortUse() {}
