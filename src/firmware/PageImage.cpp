// Firmware page image. (To be filled in.)
#include "ui/CKRTX_UpdateDlg.h"

bool CKRTX_UpdateDlg::BuildPageImage() { return false; }
void CKRTX_UpdateDlg::DeletePageImage() {}
