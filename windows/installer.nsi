; The per-user installer of the Windows build (windows/installer.cmake runs
; makensis on it): no administrator rights, the files of the zip in
; %LOCALAPPDATA%\Programs\Particle Corvane, a Start-menu shortcut, an entry in
; the current user's list of installed programs, and an uninstaller that
; removes all of it again. Silent: setup.exe /S, Uninstall.exe /S. Neither
; changes anything while the installed program runs: they ask for it to be
; closed, and silent they fail with status 2.
;
; Defined by the build: VERSION, STAGE (the installed tree of the zip's files),
; ICON (the program's .ico) and OUTFILE.

Unicode true
; 64-bit stubs; it must come before the compressor is chosen.
Target amd64-unicode
SetCompressor /SOLID lzma
; The files get the time they are installed at, and the installer holds no
; time of the build.
SetDateSave off

!include FileFunc.nsh

!define PRODUCT "Particle Corvane"
!define PROGRAM "particle-corvane.exe"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\ParticleCorvane"
!define SHORTCUT "$SMPROGRAMS\${PRODUCT}.lnk"

Name "${PRODUCT} ${VERSION}"
OutFile "${OUTFILE}"
; What Explorer shows of setup.exe and of the Uninstall.exe made from it.
VIProductVersion "${VERSION}.0"
VIFileVersion "${VERSION}.0"
VIAddVersionKey /LANG=1033 "ProductName" "${PRODUCT}"
VIAddVersionKey /LANG=1033 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=1033 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=1033 "FileDescription" "${PRODUCT} installer"
VIAddVersionKey /LANG=1033 "CompanyName" "The Particle Corvane developers"
VIAddVersionKey /LANG=1033 "LegalCopyright" "Copyright the Particle Corvane developers (MIT licence)"
Icon "${ICON}"
UninstallIcon "${ICON}"
RequestExecutionLevel user
InstallDir "$LOCALAPPDATA\Programs\${PRODUCT}"
; A reinstall goes where the last install went.
InstallDirRegKey HKCU "${UNINSTALL_KEY}" "InstallLocation"
ShowInstDetails show
ShowUninstDetails show

Page directory
Page instfiles
UninstPage uninstConfirm
UninstPage instfiles

; The zip's files, named one by one so that the uninstaller removes exactly
; what was installed.
!macro Files action
  ${action} "particle-corvane.exe"
  ${action} "SDL.dll"
  ${action} "particleTGA.tga"
  ${action} "icon.bmp"
  ${action} "README.txt"
  ${action} "LICENSE.txt"
  ${action} "SDL-LICENSE.txt"
!macroend
!macro Install name
  File "${STAGE}/${name}"
!macroend
!macro Remove name
  Delete "$INSTDIR\${name}"
!macroend

; Windows keeps a running program and its library from being replaced or
; deleted, and the program keeps its stdout.txt from being deleted; a job done
; around them would be half done. A program that cannot be opened for writing
; is in use. Silent, there is nobody to ask: status 2, nothing changed.
!macro RefuseWhileRunning un
Function ${un}RefuseWhileRunning
  retry:
  IfFileExists "$INSTDIR\${PROGRAM}" 0 done
  ClearErrors
  FileOpen $0 "$INSTDIR\${PROGRAM}" a
  IfErrors running
  FileClose $0
  Goto done
  running:
  MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION \
    "${PRODUCT} is running from $INSTDIR. Close it, then choose Retry." /SD IDCANCEL IDRETRY retry
  SetErrorLevel 2
  Quit
  done:
FunctionEnd
!macroend
!insertmacro RefuseWhileRunning ""
!insertmacro RefuseWhileRunning "un."

Section
  SetShellVarContext current
  Call RefuseWhileRunning
  SetOutPath "$INSTDIR"
  !insertmacro Files "!insertmacro Install"
  WriteUninstaller "$INSTDIR\Uninstall.exe"
  ; Started from the shortcut, the program runs in its folder, where it finds
  ; its sprite and icon.
  CreateShortcut "${SHORTCUT}" "$INSTDIR\${PROGRAM}" "" "$INSTDIR\${PROGRAM}" 0
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "Publisher" "The Particle Corvane developers"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\${PROGRAM},0"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\Uninstall.exe"'
  WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\Uninstall.exe" /S'
  ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
  IntFmt $0 "0x%08X" $0
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "EstimatedSize" "$0"
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

Section Uninstall
  SetShellVarContext current
  Call un.RefuseWhileRunning
  !insertmacro Files "!insertmacro Remove"
  ; The program's own lines, beside it or, where its folder could not be
  ; written, in the per-user folder; that folder goes when nothing else is in it.
  Delete "$INSTDIR\stdout.txt"
  Delete "$INSTDIR\stderr.txt"
  Delete "$LOCALAPPDATA\${PRODUCT}\stdout.txt"
  Delete "$LOCALAPPDATA\${PRODUCT}\stderr.txt"
  RMDir "$LOCALAPPDATA\${PRODUCT}"
  Delete "$INSTDIR\Uninstall.exe"
  ; Only when empty: a folder the person chose may hold files of their own.
  RMDir "$INSTDIR"
  ; The per-user programs folder, which the install makes when no other program
  ; installed per user has; it goes too once nothing is left in it.
  RMDir "$LOCALAPPDATA\Programs"
  Delete "${SHORTCUT}"
  DeleteRegKey HKCU "${UNINSTALL_KEY}"
SectionEnd
