// Port hand-off with the companion test program. (To be filled in.)
#include "ui/CKRTX_UpdateDlg.h"

void CKRTX_UpdateDlg::RequestPortRelease(int) {}
void CKRTX_UpdateDlg::ReturnReleasedPort() {}
