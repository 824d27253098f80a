// Reset detection. (To be filled in.)
#include "ui/CKRTX_UpdateDlg.h"

void CKRTX_UpdateDlg::OnTimer(int) {}
int CKRTX_UpdateDlg::OnResetDetected() { return 1; }
int CKRTX_UpdateDlg::OnCancelUpdate() { return 1; }
