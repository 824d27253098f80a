// Port discovery and selection. (To be filled in.)
#include "ui/CKRTX_UpdateDlg.h"

void CKRTX_UpdateDlg::OnRefreshSerialPorts() {}
void CKRTX_UpdateDlg::RebuildPortTable() {}
void CKRTX_UpdateDlg::EnablePresentPortChoices() {}
bool CKRTX_UpdateDlg::OpenSerialCommKey() { return false; }
int CKRTX_UpdateDlg::ReadSerialCommValue(int, std::string&, std::string&) { return 1; }
void CKRTX_UpdateDlg::CloseSerialCommKey() {}
int CKRTX_UpdateDlg::CheckedPort() const { return -1; }
