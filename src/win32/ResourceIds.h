#pragma once
// Identifiers of the program's resources, for the resource script (which reads only #define) and for
// the C++ code. The control ids are those of src/ui/ControlIds.h; UpdateDialog.cpp and
// AboutDialog.cpp check at compile time that both lists agree.

// Controls that nothing names.
#ifndef IDC_STATIC
#define IDC_STATIC (-1)
#endif

// Templates and icon.
#define IDD_ABOUT_WINDOW 100
#define IDD_UPDATE_WINDOW 102
#define IDI_APP_ICON 128

// Update window (template 102).
#define IDC_BEGIN_UPDATE 1006
#define IDC_BOOT_LOADER_VERSION_LINE 1007
#define IDC_FIRMWARE_FILE_LINE 1008
#define IDC_FIRMWARE_VERSION_LINE 1009
#define IDC_PROGRESS_LINE 1010
#define IDC_RESULT_LINE 1011
#define IDC_REFRESH_SERIAL_PORTS 1012
#define IDC_CONTACT_INFORMATION 1016
#define IDC_PRODUCT_LINE 1017
#define IDC_INSTRUCTIONS 1100
#define IDC_FIRST_PORT_CHOICE 2001
#define IDC_LAST_PORT_CHOICE 2022

// About window (template 100).
#define IDC_ABOUT_RIGHTS_NOTICE 1013
#define IDC_ABOUT_RELEASE_LINE 1014
#define IDC_ABOUT_VERSION_LINE 1015
#define IDC_ABOUT_DESCRIPTION 1018
#define IDC_ABOUT_PRODUCT_LINE 1019
#define IDC_ABOUT_WEB_LINK 1081
#define IDC_ABOUT_SALES_LINK 1082
#define IDC_ABOUT_SUPPORT_LINK 1083

// Fixed texts of the about window that the host fills from src/app/ContactInfo.h and
// src/ui/CAboutDlg.h, so that they are the logic's own (the logic names none of them).
#define IDC_ABOUT_RIGHTS_SECOND_LINE 1201
#define IDC_ABOUT_PHONE 1202
#define IDC_ABOUT_FAX 1203
#define IDC_ABOUT_HOURS 1204
#define IDC_ABOUT_ADDRESS 1205
