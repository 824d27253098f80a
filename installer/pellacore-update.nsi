; The Windows installer of the Pellacore AT Keyboard Wedge updater, for makensis (Debian's nsis):
;
;   makensis -DVERSION=<version> -DFILES=<directory> -DFIRMWARE=<file name> -DOUTFILE=<setup.exe>
;            -DICON=<pellacore-update.ico> [-DFILE_VERSION=<a.b.c.d>] pellacore-update.nsi
;
; VERSION is the project's version, shown in "Apps & features"; FILE_VERSION the four numbers of
; the setup program's version resource (VERSION when not given).
;
; FILES holds what goes into the program's folder: pellacore-update.exe, pellacore-update-cli.exe,
; the description Pellacore_AT.txt and the firmware file it names (FIRMWARE). The programs look for
; the description beside themselves. ICON is the window program's icon, which the installer and the
; uninstaller show too. The last page offers to run the window program at once.
;
; Installs for all users (HKLM, the common Start menu). The "Apps & features" entry runs the
; uninstaller, which removes every file, folder, shortcut and key the installer made; the user's
; settings (HKCU\Software\Tolvenmark Systems\pellacore-update) stay unless asked for: the tick box
; of the uninstaller's settings page, or /REMOVESETTINGS on its command line (the only way when
; silent, /S).

Unicode true
Target amd64-unicode
SetCompressor /SOLID lzma
ManifestDPIAware true
RequestExecutionLevel admin

!ifndef VERSION | FILES | FIRMWARE | OUTFILE | ICON
  !error "Give -DVERSION=, -DFILES=, -DFIRMWARE=, -DOUTFILE= and -DICON= (see the head of this file)"
!endif
!if ! /FileExists "${FILES}/pellacore-update.exe"
  !error "${FILES}/pellacore-update.exe is missing: build the window program (target pellacore-update) first"
!endif

!define COMPANY "Tolvenmark Systems"
!define PRODUCT "Pellacore AT Keyboard Wedge Update"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\PellacoreUpdate"
!define SETTINGS_KEY "Software\${COMPANY}\pellacore-update"
!define COMPANY_DIR "$PROGRAMFILES64\${COMPANY}"
!define SHORTCUT "$SMPROGRAMS\${PRODUCT}.lnk"
!define UNINSTALLER "uninstall.exe"
!define ICON_PROGRAM "pellacore-update.exe"

Name "${PRODUCT}"
OutFile "${OUTFILE}"
InstallDir "${COMPANY_DIR}\Pellacore Update"
; An update goes where the last installation went.
InstallDirRegKey HKLM "${UNINSTALL_KEY}" "InstallLocation"
BrandingText "${COMPANY}"

; VIProductVersion takes four numbers; VERSION is the project's version.
!ifndef FILE_VERSION
  !define FILE_VERSION "${VERSION}"
!endif
VIProductVersion "${FILE_VERSION}"
VIAddVersionKey /LANG=1033 "ProductName" "${PRODUCT}"
VIAddVersionKey /LANG=1033 "CompanyName" "${COMPANY}"
VIAddVersionKey /LANG=1033 "FileDescription" "${PRODUCT} Setup"
VIAddVersionKey /LANG=1033 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=1033 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=1033 "LegalCopyright" "${COMPANY}"

!include "MUI2.nsh"
!include "nsDialogs.nsh"
!include "LogicLib.nsh"
!include "FileFunc.nsh"

!define MUI_ABORTWARNING
!define MUI_UNABORTWARNING
!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!define MUI_FINISHPAGE_RUN "$INSTDIR\pellacore-update.exe"
!define MUI_FINISHPAGE_RUN_TEXT "&Run ${PRODUCT} now"

!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH

!insertmacro MUI_UNPAGE_CONFIRM
UninstPage custom un.SettingsPage un.SettingsPageLeave
!insertmacro MUI_UNPAGE_INSTFILES

!insertmacro MUI_LANGUAGE "English"

; "1" when the uninstaller removes the user's settings too.
Var RemoveSettings
Var RemoveSettingsBox

Function .onInit
  SetShellVarContext all
FunctionEnd

Section "Install"
  SetOutPath "$INSTDIR"
  File "${FILES}/pellacore-update.exe"
  File "${FILES}/pellacore-update-cli.exe"
  File "${FILES}/Pellacore_AT.txt"
  File "${FILES}/${FIRMWARE}"
  WriteUninstaller "$INSTDIR\${UNINSTALLER}"

  CreateShortcut "${SHORTCUT}" "$INSTDIR\pellacore-update.exe" "" "$INSTDIR\pellacore-update.exe" 0

  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "${COMPANY}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\${ICON_PROGRAM},0"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\${UNINSTALLER}"'
  WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\${UNINSTALLER}" /S'
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
  ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "EstimatedSize" "$0"
SectionEnd

Function un.onInit
  SetShellVarContext all
  StrCpy $RemoveSettings 0
  ${un.GetParameters} $0
  ClearErrors
  ${un.GetOptions} $0 "/REMOVESETTINGS" $1
  ${IfNot} ${Errors}
    StrCpy $RemoveSettings 1
  ${EndIf}
FunctionEnd

; Shown only when not silent; the box starts ticked when /REMOVESETTINGS was given.
Function un.SettingsPage
  !insertmacro MUI_HEADER_TEXT "Your settings" "Choose whether your settings are removed as well."
  nsDialogs::Create 1018
  Pop $0
  ${If} $0 == error
    Abort
  ${EndIf}
  ${NSD_CreateLabel} 0 0 100% 36u "${PRODUCT} remembers the serial port you last updated through. \
    Your settings stay for a later installation unless you tick the box below."
  Pop $0
  ${NSD_CreateCheckbox} 0 44u 100% 12u "&Remove my settings as well"
  Pop $RemoveSettingsBox
  ${If} $RemoveSettings == 1
    ${NSD_Check} $RemoveSettingsBox
  ${EndIf}
  nsDialogs::Show
FunctionEnd

Function un.SettingsPageLeave
  ${NSD_GetState} $RemoveSettingsBox $0
  ${If} $0 == ${BST_CHECKED}
    StrCpy $RemoveSettings 1
  ${Else}
    StrCpy $RemoveSettings 0
  ${EndIf}
FunctionEnd

Section "Uninstall"
  Delete "$INSTDIR\pellacore-update.exe"
  Delete "${SHORTCUT}"
  Delete "$INSTDIR\pellacore-update-cli.exe"
  Delete "$INSTDIR\Pellacore_AT.txt"
  Delete "$INSTDIR\${FIRMWARE}"
  Delete "$INSTDIR\${UNINSTALLER}"
  ; Only folders left empty: anything a person put there stays, and so does its folder.
  RMDir "$INSTDIR"
  RMDir "${COMPANY_DIR}"

  DeleteRegKey HKLM "${UNINSTALL_KEY}"
  ${If} $RemoveSettings == 1
    DeleteRegKey HKCU "${SETTINGS_KEY}"
    DeleteRegKey /ifempty HKCU "Software\${COMPANY}"
  ${EndIf}
SectionEnd
