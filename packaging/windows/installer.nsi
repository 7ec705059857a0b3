; The installer of the Windows program, for makensis (built by packaging/windows/CMakeLists.txt):
;   makensis -INPUTCHARSET UTF8 -DVERSION=1.01 -DPROGRAM=kelomi.exe -DOUTFILE=setup.exe installer.nsi
; It puts kelomi.exe under Program Files, with a Start-menu and a desktop shortcut that start
; it in the user's documents folder: the program keeps its downloads and databases in the
; folder it starts in. The uninstaller removes only what the installer put there.
; A 64-bit installer for the 64-bit program: 32-bit Windows does not start it at all.
Target amd64-unicode

!ifndef VERSION | PROGRAM | OUTFILE
  !error "define VERSION, PROGRAM and OUTFILE"
!endif
!define APPNAME "Kelomi下载"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Kelomi"

Name "${APPNAME} ${VERSION}"
OutFile "${OUTFILE}"
InstallDir "$PROGRAMFILES64\${APPNAME}"
RequestExecutionLevel admin
SetCompressor /SOLID lzma
LoadLanguageFile "${NSISDIR}\Contrib\Language files\SimpChinese.nlf"

Page directory
Page instfiles
UninstPage uninstConfirm
UninstPage instfiles

Section "Install"
  SetOutPath "$INSTDIR"
  File "/oname=kelomi.exe" "${PROGRAM}"
  WriteUninstaller "$INSTDIR\uninstall.exe"
  ; A shortcut's working folder is the output folder at the time it is made.
  SetShellVarContext current
  SetOutPath "$DOCUMENTS"
  CreateShortCut "$SMPROGRAMS\${APPNAME}.lnk" "$INSTDIR\kelomi.exe"
  CreateShortCut "$DESKTOP\${APPNAME}.lnk" "$INSTDIR\kelomi.exe"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "${APPNAME}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\kelomi.exe"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

; Downloads, databases and anything else the user keeps, in the documents folder or beside
; the program, stay: the folder is removed only when it is empty.
Section "Uninstall"
  SetShellVarContext current
  Delete "$SMPROGRAMS\${APPNAME}.lnk"
  Delete "$DESKTOP\${APPNAME}.lnk"
  Delete "$INSTDIR\kelomi.exe"
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"
  DeleteRegKey HKLM "${UNINSTALL_KEY}"
SectionEnd
