; The per-user installer of the Windows build (windows/installer.cmake runs
; makensis on it): no administrator rights, the files of the zip in
; %LOCALAPPDATA%\Programs\Particle Corvane (or the folder chosen), a Start-menu
; shortcut, an entry in the current user's list of installed programs, and an
; uninstaller that removes all of it again.
;
; Exit statuses, of setup.exe and of the uninstaller alike:
;   0  done (an uninstall whose install is already gone removes its entry)
;   1  a file could not be written or removed, or the person cancelled
;   2  the program is running from the folder: nothing was changed
;   3  another setup or uninstall of the program is running: nothing changed
;   4  the folder given with /D= is not one a program can be installed in
; NSIS's own "aborted by the script" would be 2 as well: every way out sets
; its status itself, so that 2 keeps its one meaning.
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
; Folders of any length, where Windows allows them.
ManifestLongPathAware true

!include FileFunc.nsh
!include LogicLib.nsh

!define PRODUCT "Particle Corvane"
!define PROGRAM "particle-corvane.exe"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\ParticleCorvane"
!define SHORTCUT "$SMPROGRAMS\${PRODUCT}.lnk"
; A copy of the uninstaller in a folder of fixed name, which the uninstall
; entry runs; it finds the install from the entry's InstallLocation. The
; entry's command lines never hold the install folder's own path: a package
; manager may run them through cmd, which reads % & ^ ( ) in any path, and no
; program in a folder past 260 characters can be started.
!define HELPER "$LOCALAPPDATA\${PRODUCT} Uninstall"
; Held while a setup or an uninstall runs.
!define MUTEX "ParticleCorvaneSetup"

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

Var OldDir  ; where the entry says the program is installed, before this setup
Var Copy    ; the folder the Remove action works in
Var Made  ; 1 when this setup made the install folder
Var Moving  ; 1 when the entry's copy is in another folder than this setup's
Var Registered  ; the uninstaller's: the entry and shortcut are its folder's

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
  ; A read-only file of an earlier install is replaced like any other.
  SetFileAttributes "$INSTDIR\${name}" NORMAL
  ClearErrors
  File "${STAGE}/${name}"
  IfErrors failed
!macroend
!macro Remove name
  Delete "$Copy\${name}"
!macroend
!macro Left name
  IfFileExists "$Copy\${name}" left
!macroend

; A copy of the program in $Copy, and the lines it wrote there, removed; the
; folder too once empty (a folder the person chose may hold files of their own).
!macro RemoveCopy un
Function ${un}RemoveCopy
  !insertmacro Files "!insertmacro Remove"
  Delete "$Copy\stdout.txt"
  Delete "$Copy\stderr.txt"
  Delete "$Copy\Uninstall.exe"
  RMDir "$Copy"
FunctionEnd
!macroend
!insertmacro RemoveCopy ""
!insertmacro RemoveCopy "un."

; One setup or uninstall at a time: two at once would each undo the other.
!macro OneAtATime un
Function ${un}OneAtATime
  System::Call 'kernel32::CreateMutexW(p 0, i 0, w "${MUTEX}") p .r0 ?e'
  Pop $1
  ${If} $1 = 183  ; ERROR_ALREADY_EXISTS
    MessageBox MB_OK|MB_ICONEXCLAMATION \
      "Another setup or uninstall of ${PRODUCT} is running. Let it finish, then try again." /SD IDOK
    SetErrorLevel 3
    Quit
  ${EndIf}
FunctionEnd
!macroend
!insertmacro OneAtATime ""
!insertmacro OneAtATime "un."

; Windows keeps a running program and its library from being replaced or
; deleted, and the program keeps its stdout.txt from being deleted; a job done
; around them would be half done. Whether the program in $Copy runs: opening
; it for writing fails with a sharing violation then, and only then (a
; read-only program is refused with "access denied", and is not running).
; Silent, there is nobody to ask: status 2, nothing changed.
!macro RefuseWhileRunning un
Function ${un}RefuseWhileRunning
  retry:
  IfFileExists "$Copy\${PROGRAM}" 0 done
  System::Call 'kernel32::CreateFileW(w "$Copy\${PROGRAM}", i 0x40000000, i 7, p 0, i 3, i 0, p 0) p .r0 ?e'
  Pop $1
  ${If} $0 P<> -1
    System::Call 'kernel32::CloseHandle(p r0)'
  ${ElseIf} $1 = 32  ; ERROR_SHARING_VIOLATION
    MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION \
      "${PRODUCT} is running from $Copy. Close it, then choose Retry." /SD IDCANCEL IDRETRY retry
    SetErrorLevel 2
    Quit
  ${EndIf}
  done:
FunctionEnd
!macroend
!insertmacro RefuseWhileRunning ""
!insertmacro RefuseWhileRunning "un."

; Whether two paths name the same folder, whichever form each is written in
; (short or long names, letter case); compared as written when one is missing.
!macro SameFolder un
Function ${un}SameFolder
  Exch $0
  Exch
  Exch $1
  Push $2
  Push $3
  GetFullPathName /SHORT $2 $0
  StrCmp $2 "" 0 +2
  StrCpy $2 $0
  GetFullPathName /SHORT $3 $1
  StrCmp $3 "" 0 +2
  StrCpy $3 $1
  StrCpy $0 0
  StrCmp $2 $3 0 +2
  StrCpy $0 1
  Pop $3
  Pop $2
  Pop $1
  Exch $0
FunctionEnd
!macroend
!insertmacro SameFolder ""
!insertmacro SameFolder "un."

; 1 when the string holds none of the characters cmd reads in a command line
; (% ! ^ & | < > ( ) and quotes), else 0.
Function CmdSafe
  Exch $0
  Push $1
  Push $2
  StrCpy $1 0
  loop:
    StrCpy $2 $0 1 $1
    StrCmp $2 "" safe
    StrCmp $2 "%" unsafe
    StrCmp $2 "!" unsafe
    StrCmp $2 "^" unsafe
    StrCmp $2 "&" unsafe
    StrCmp $2 "|" unsafe
    StrCmp $2 "<" unsafe
    StrCmp $2 ">" unsafe
    StrCmp $2 "(" unsafe
    StrCmp $2 ")" unsafe
    StrCmp $2 '"' unsafe
    IntOp $1 $1 + 1
    Goto loop
  safe:
  StrCpy $0 1
  Goto done
  unsafe:
  StrCpy $0 0
  done:
  Pop $2
  Pop $1
  Exch $0
FunctionEnd

; The folder /D= named, as written on the command line (NSIS puts a folder it
; cannot use aside and takes the default one without a word); empty when
; there is no /D=.
Function ChosenFolder
  Push $0
  Push $1
  Push $2
  Push $3
  System::Call 'kernel32::GetCommandLineW() t .r0'
  StrLen $1 $0
  StrCpy $3 ""
  StrCpy $2 0
  loop:
    IntCmp $2 $1 done 0 done
    StrCpy $R0 $0 4 $2
    StrCmpS $R0 " /D=" 0 +3
    IntOp $R0 $2 + 4
    StrCpy $3 $0 "" $R0
    IntOp $2 $2 + 1
    Goto loop
  done:
  StrCpy $0 $3
  Pop $3
  Pop $2
  Pop $1
  Exch $0
FunctionEnd

; A /D= that cannot be the program's folder is refused with its reason rather
; than replaced by another folder.
Function RefuseChosenFolder
  Call ChosenFolder
  Pop $0
  StrCmp $0 "" done
  ; NSIS drops the final backslashes of a folder
  trim:
  StrLen $3 $0
  StrCpy $2 $0 1 -1
  ${If} $2 == "\"
  ${AndIf} $3 > 3
    StrCpy $0 $0 -1
    Goto trim
  ${EndIf}
  StrCpy $1 ""
  ${If} ${FileExists} "$0\*.*"
    ${If} $INSTDIR != $0
    ${OrIf} $3 <= 3
      StrCpy $1 "is the top folder of a drive"
    ${EndIf}
  ${ElseIf} ${FileExists} "$0"
    StrCpy $1 "is a file, not a folder"
  ${ElseIf} $INSTDIR != $0
    StrCpy $1 "is not the full path of a folder"
  ${EndIf}
  ${If} $1 == ""
    Push $0
    Push "${HELPER}"
    Call SameFolder
    Pop $2
    ${If} $2 = 1
      StrCpy $1 "is the folder of the uninstaller's copy"
    ${EndIf}
  ${EndIf}
  StrCmp $1 "" done
  MessageBox MB_OK|MB_ICONSTOP "${PRODUCT} cannot be installed in $0: it $1." /SD IDOK
  SetErrorLevel 4
  Quit
  done:
FunctionEnd

Function .onInit
  Call OneAtATime
  ReadRegStr $OldDir HKCU "${UNINSTALL_KEY}" "InstallLocation"
  Call RefuseChosenFolder
FunctionEnd

Function .onVerifyInstDir
  ${If} ${FileExists} "$INSTDIR"
  ${AndIfNot} ${FileExists} "$INSTDIR\*.*"
    Abort  ; a file: Next stays disabled
  ${EndIf}
FunctionEnd

; The form of ${HELPER} for the entry's command lines: as it is, or its short
; form, whichever holds nothing cmd reads; empty when neither does.
Function HelperForm
  StrCpy $0 "${HELPER}"
  Push $0
  Call CmdSafe
  Pop $1
  StrCmp $1 1 done
  GetFullPathName /SHORT $0 "${HELPER}"
  Push $0
  Call CmdSafe
  Pop $1
  StrCmp $1 1 done
  StrCpy $0 ""
  done:
FunctionEnd

Section
  SetShellVarContext current
  StrCpy $Copy $INSTDIR
  Call RefuseWhileRunning
  StrCpy $Moving 0
  ${If} $OldDir != ""
    Push $OldDir
    Push $INSTDIR
    Call SameFolder
    Pop $0
    ${If} $0 = 0
      StrCpy $Moving 1
      StrCpy $Copy $OldDir
      Call RefuseWhileRunning
    ${EndIf}
  ${EndIf}
  StrCpy $Made 0
  ${IfNot} ${FileExists} "$INSTDIR\*.*"
    StrCpy $Made 1
  ${EndIf}
  ClearErrors
  SetOutPath "$INSTDIR"
  IfErrors failed
  !insertmacro Files "!insertmacro Install"
  ClearErrors
  WriteUninstaller "$INSTDIR\Uninstall.exe"
  IfErrors failed
  ClearErrors
  CreateDirectory "${HELPER}"
  WriteUninstaller "${HELPER}\Uninstall.exe"
  IfErrors failed
  ; Started from the shortcut, the program runs in its folder, where it finds
  ; its sprite and icon.
  CreateShortcut "${SHORTCUT}" "$INSTDIR\${PROGRAM}" "" "$INSTDIR\${PROGRAM}" 0
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "Publisher" "The Particle Corvane developers"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\${PROGRAM},0"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  Call HelperForm
  ${If} $0 == ""
    ; A profile folder whose every form holds characters cmd reads: the
    ; uninstaller is still started without cmd; there is no quiet command.
    WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"${HELPER}\Uninstall.exe"'
    DeleteRegValue HKCU "${UNINSTALL_KEY}" "QuietUninstallString"
  ${Else}
    WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$0\Uninstall.exe"'
    ; The silent uninstall returns when the job is done: the copy runs in place
    ; (started so, NSIS's uninstaller does the job itself rather than in a copy
    ; of itself that nobody waits for) with the uninstaller's status; cmd then
    ; removes that copy, which cannot remove itself while it runs. Without the
    ; copy there is nothing left but the entry, which goes. Read by cmd twice
    ; when a package manager runs it as cmd /c "...": the quotes inside turn
    ; the operators into quoted text for the outer cmd, whose unquoted text is
    ; then only paths free of what cmd reads.
    WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" \
      '"$SYSDIR\cmd.exe" /d /c "if exist "$0\Uninstall.exe" ("$0\Uninstall.exe" /S _?=$0&(if errorlevel 4 exit 1)&(if errorlevel 3 exit 3)&(if errorlevel 2 exit 2)&(if errorlevel 1 exit 1)&del "$0\Uninstall.exe"&rmdir "$0"&(if exist "$0\Uninstall.exe" exit 1)&exit 0) else (reg delete "HKCU\${UNINSTALL_KEY}" /f>nul 2>nul&exit 0)"'
  ${EndIf}
  ${GetSize} "$INSTDIR" "/S=0K" $0 $2 $3
  IntFmt $0 "0x%08X" $0
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "EstimatedSize" "$0"
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
  ; A reinstall into another folder moves the program: one copy, one entry.
  ${If} $Moving = 1
    StrCpy $Copy $OldDir
    Call RemoveCopy
  ${EndIf}
  Return
  failed:
  ; Nothing half made stays: no entry, no shortcut, and in a folder this setup
  ; made, none of the files copied so far. A folder that was there is left as
  ; it was (removing it would first clear its read-only attribute).
  ${If} $Made = 1
    StrCpy $Copy $INSTDIR
    Call RemoveCopy
  ${EndIf}
  ${If} $OldDir == ""
    Delete "${HELPER}\Uninstall.exe"
    RMDir "${HELPER}"
  ${EndIf}
  MessageBox MB_OK|MB_ICONSTOP "The program's files could not be written to $INSTDIR." /SD IDOK
  SetErrorLevel 1
  Quit
SectionEnd

; Started from the copy in ${HELPER} (by the entry), the uninstaller removes
; the install the entry names; started from an install's folder, that folder.
Function un.onInit
  Call un.OneAtATime
  ReadRegStr $0 HKCU "${UNINSTALL_KEY}" "InstallLocation"
  StrCpy $Registered 0
  Push $INSTDIR
  Push "${HELPER}"
  Call un.SameFolder
  Pop $1
  ${If} $1 = 1
    StrCpy $Registered 1
    StrCpy $INSTDIR $0  ; empty: an entry without install, which goes alone
  ${ElseIf} $0 != ""
    Push $INSTDIR
    Push $0
    Call un.SameFolder
    Pop $Registered
  ${EndIf}
FunctionEnd

Section Uninstall
  SetShellVarContext current
  ${If} $INSTDIR != ""
    StrCpy $Copy $INSTDIR
    Call un.RefuseWhileRunning
    Call un.RemoveCopy
    !insertmacro Files "!insertmacro Left"
    ; The per-user programs folder, which the install makes when no other
    ; program installed per user has; it goes too once nothing is left in it.
    RMDir "$LOCALAPPDATA\Programs"
  ${EndIf}
  ; What belongs to the registered install: never an entry or shortcut that
  ; another copy's install made.
  ${If} $Registered = 1
    ; The program's own lines where its folder could not be written; that
    ; folder goes when nothing else is in it.
    Delete "$LOCALAPPDATA\${PRODUCT}\stdout.txt"
    Delete "$LOCALAPPDATA\${PRODUCT}\stderr.txt"
    RMDir "$LOCALAPPDATA\${PRODUCT}"
    Delete "${SHORTCUT}"
    DeleteRegKey HKCU "${UNINSTALL_KEY}"
    ; Gone here unless this is that copy running (the entry's command removes it).
    Delete "${HELPER}\Uninstall.exe"
    RMDir "${HELPER}"
  ${EndIf}
  Return
  left:
  DetailPrint "Some of the program's files in $INSTDIR could not be removed."
  SetErrorLevel 1
SectionEnd
