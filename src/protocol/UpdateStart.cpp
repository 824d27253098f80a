// Update start and cancel. (To be filled in.)
#include "ui/CKRTX_UpdateDlg.h"

void CKRTX_UpdateDlg::OnBeginUpdate() {}
void CKRTX_UpdateDlg::StartUpdate() {}
void CKRTX_UpdateDlg::CancelUpdate() {}
void CKRTX_UpdateDlg::BusyWait(uint32_t) {}
