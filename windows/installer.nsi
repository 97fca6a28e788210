; The per-user installer of the Windows build (windows/installer.cmake runs
; makensis on it): no administrator rights, the files of the zip in
; %LOCALAPPDATA%\Programs\Particle Corvane, a Start-menu shortcut, an entry in
; the current user's list of installed programs, and an uninstaller that
; removes all of it again. Silent: setup.exe /S, Uninstall.exe /S (which
; returns at once), or the QuietUninstallString (which returns when done). Neither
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

; The silent uninstall as what waits for it needs it: started as
; "Uninstall.exe /S", NSIS's uninstaller copies itself to the temporary folder,
; starts the copy and returns at once, so that the copy can delete the
; original. Started with _?= it does the job itself and returns when it is
; done, but nothing can remove a program while it runs (Windows lets it be
; renamed away, wine does not even allow that), so the exe and its folder
; would stay. The quiet uninstall is therefore run by cmd, from outside the
; folder: the uninstaller in place, then its exe and the folders it leaves
; empty; its status is the uninstaller's (2: the program runs, nothing
; changed), or 1 when the exe could not be removed.
;
; The folder follows _?= unquoted (NSIS takes the rest of its command line as
; it), where cmd would read & | < > ( ) ^ as its own: each gets a ^.
Function CmdEscape
  Exch $0
  Push $1
  Push $2
  Push $3
  StrCpy $1 ""
  StrCpy $2 0
  loop:
    StrCpy $3 $0 1 $2
    StrCmp $3 "" done
    StrCmp $3 "^" escape
    StrCmp $3 "&" escape
    StrCmp $3 "|" escape
    StrCmp $3 "<" escape
    StrCmp $3 ">" escape
    StrCmp $3 "(" escape
    StrCmp $3 ")" escape append
    escape:
    StrCpy $1 "$1^"
    append:
    StrCpy $1 "$1$3"
    IntOp $2 $2 + 1
    Goto loop
  done:
  StrCpy $0 $1
  Pop $3
  Pop $2
  Pop $1
  Exch $0
FunctionEnd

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
  Push "$INSTDIR"
  Call CmdEscape
  Pop $0
  WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" \
    '"$SYSDIR\cmd.exe" /d /c ""$INSTDIR\Uninstall.exe" /S _?=$0&(if errorlevel 2 exit 2)&(if errorlevel 1 exit 1)&del "$INSTDIR\Uninstall.exe" 2>nul&rmdir "$INSTDIR" 2>nul&rmdir "$LOCALAPPDATA\Programs" 2>nul&if exist "$INSTDIR\Uninstall.exe" (exit 1) else exit 0"'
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
