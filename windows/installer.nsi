; The per-user installer of the Windows build (windows/installer.cmake runs
; makensis on it): no administrator rights, the files of the zip in
; %LOCALAPPDATA%\Programs\Particle Corvane, a Start-menu shortcut, an entry in
; the current user's list of installed programs, and an uninstaller that
; removes all of it again. Silent: setup.exe /S, Uninstall.exe /S.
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

!define PRODUCT "Particle Corvane"
!define PROGRAM "particle-corvane.exe"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\ParticleCorvane"
!define SHORTCUT "$SMPROGRAMS\${PRODUCT}.lnk"

Name "${PRODUCT} ${VERSION}"
OutFile "${OUTFILE}"
Icon "${ICON}"
UninstallIcon "${ICON}"
RequestExecutionLevel user
InstallDir "$LOCALAPPDATA\Programs\${PRODUCT}"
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

Section
  SetShellVarContext current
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
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

Section Uninstall
  SetShellVarContext current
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
