; The Windows installer of Vardane overdrive example (makensis; cmake/windows_installer.cmake
; runs it with the defines below and the file lists it writes).
;   VD_VERSION   four-part version (1.3.0.1)        VD_FILES    the file lists (files.nsh)
;   VD_LICENSE   licence text, Windows line ends     VD_OUTFILE  the installer to write
;   VD_HAS_PRESETS, VD_HAS_CLAP: defined when the build has factory presets, a CLAP module.
;
; What it does, for every user of the machine (it needs an administrator):
;   - "VST 3 plug-in": the bundle into %CommonProgramFiles%\VST3 and the factory presets into
;     the VST3 Presets folder of the Documents folder the shell reports for the user who runs
;     it ($DOCUMENTS, the known folder, so a moved Documents folder is followed);
;   - "CLAP plug-in": the module into %CommonProgramFiles%\CLAP;
;   - the uninstaller and LICENSE.txt into %ProgramFiles%\Quintare\Vardane overdrive example,
;     registered under HKLM's Uninstall key with the sections and the preset folder it used, so
;     that it removes exactly those files (a preset the user saved beside them stays).
; Before it writes anything it checks every target: a file it cannot replace (read-only, or in
; use by a host) or a folder it cannot create or write to stops it with a message naming the
; path, with nothing written (exit code 2). Without administrator rights it stops at once
; (exit code 740, as Windows' "elevation required"). /S installs and uninstalls silently.
; Installing over an older or the same version replaces the files in place.

!ifndef VD_VERSION | VD_FILES | VD_LICENSE | VD_OUTFILE
!error "installer.nsi is built by cmake/windows_installer.cmake"
!endif

Unicode true
; A 64-bit installer for a 64-bit plug-in: it sees the 64-bit Common Files, Program Files and
; registry without redirection. 32-bit Windows does not start it.
Target amd64-unicode
SetCompressor /SOLID lzma
RequestExecutionLevel admin
ManifestDPIAware true

!define VD_NAME "Vardane overdrive example"
!define VD_COMPANY "Quintare"
!define VD_UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\vd-overdrive"
!define VD_PRESET_SUBDIR "Quintare\Vardane overdrive example"

Name "${VD_NAME} ${VD_VERSION}"
OutFile "${VD_OUTFILE}"
InstallDir "$PROGRAMFILES64\${VD_COMPANY}\${VD_NAME}"
BrandingText "${VD_COMPANY} ${VD_NAME} ${VD_VERSION}"
ShowInstDetails show
ShowUninstDetails show

VIProductVersion "${VD_VERSION}"
VIFileVersion "${VD_VERSION}"
VIAddVersionKey /LANG=0 "ProductName" "${VD_NAME}"
VIAddVersionKey /LANG=0 "CompanyName" "${VD_COMPANY}"
VIAddVersionKey /LANG=0 "FileDescription" "${VD_NAME} installer"
VIAddVersionKey /LANG=0 "FileVersion" "${VD_VERSION}"
VIAddVersionKey /LANG=0 "ProductVersion" "${VD_VERSION}"
VIAddVersionKey /LANG=0 "LegalCopyright" "Copyright (c) 2026 ${VD_COMPANY} (MIT licence)"

!include "LogicLib.nsh"
!include "FileFunc.nsh"
!include "MUI2.nsh"
!include "${VD_FILES}"

!define MUI_ABORTWARNING
!insertmacro MUI_PAGE_LICENSE "${VD_LICENSE}"
!define MUI_COMPONENTSPAGE_SMALLDESC
!insertmacro MUI_PAGE_COMPONENTS
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "English"

Var PresetsRoot   ; the VST3 Presets folder the presets go in (or came from)
Var Blocked       ; the first target that cannot be written, empty while all can
Var Vst3          ; 1 when the VST 3 section is (or, in the uninstaller, was) installed
Var Clap          ; 1 likewise for the CLAP section

; ---------------------------------------------------------------------------------------------
; Checks before anything is written
; ---------------------------------------------------------------------------------------------

; A file the installer will write: when it is there, it must not be read-only (File would
; clear the attribute and write over it) and must open for writing (not a folder, not held by
; a host that has the module loaded). Only the first blocked path is kept.
!macro VD_CHECK_FILE path
  ${If} $Blocked == ""
  ${AndIf} ${FileExists} "${path}"
    ${GetFileAttributes} "${path}" "READONLY" $R0
    ${If} $R0 == 1
      StrCpy $Blocked "${path}"
    ${Else}
      ClearErrors
      FileOpen $R0 "${path}" a
      ${If} ${Errors}
        StrCpy $Blocked "${path}"
      ${Else}
        FileClose $R0
      ${EndIf}
    ${EndIf}
  ${EndIf}
!macroend

; A folder the installer will write into: it must exist afterwards (created when missing) and
; take a new file.
!macro VD_CHECK_FOLDER path
  ${If} $Blocked == ""
    ClearErrors
    CreateDirectory "${path}"
    FileOpen $R0 "${path}\vd-overdrive-setup.tmp" w
    ${If} ${Errors}
      StrCpy $Blocked "${path}"
    ${Else}
      FileClose $R0
      Delete "${path}\vd-overdrive-setup.tmp"
    ${EndIf}
  ${EndIf}
!macroend

; ---------------------------------------------------------------------------------------------
; Sections
; ---------------------------------------------------------------------------------------------

Section "-check"
  Call CheckTargets
SectionEnd

Section "VST 3 plug-in" SecVst3
  SetOverwrite on
  !insertmacro VD_VST3_FILES
!ifdef VD_HAS_PRESETS
  !insertmacro VD_PRESETS_FILES
  ; An earlier installation that put the presets into another Documents folder (it has moved
  ; since) leaves none behind there: the registration names only one folder.
  ReadRegStr $R1 HKLM "${VD_UNINSTALL_KEY}" "PresetsRoot"
  ${If} $R1 != ""
  ${AndIf} $R1 != $PresetsRoot
    StrCpy $R2 $PresetsRoot
    StrCpy $PresetsRoot $R1
    !insertmacro VD_PRESETS_REMOVE
    StrCpy $PresetsRoot $R2
  ${EndIf}
!endif
  StrCpy $Vst3 1
SectionEnd

!ifdef VD_HAS_CLAP
Section "CLAP plug-in" SecClap
  SetOverwrite on
  !insertmacro VD_CLAP_FILES
  StrCpy $Clap 1
SectionEnd
!endif

Section "-register"
  SetOutPath "$INSTDIR"
  File "/oname=LICENSE.txt" "${VD_LICENSE}"
  WriteUninstaller "$INSTDIR\uninstall.exe"
  WriteRegStr HKLM "${VD_UNINSTALL_KEY}" "DisplayName" "${VD_NAME}"
  WriteRegStr HKLM "${VD_UNINSTALL_KEY}" "DisplayVersion" "${VD_VERSION}"
  WriteRegStr HKLM "${VD_UNINSTALL_KEY}" "Publisher" "${VD_COMPANY}"
  WriteRegStr HKLM "${VD_UNINSTALL_KEY}" "URLInfoAbout" "https://quintare.example"
  WriteRegStr HKLM "${VD_UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKLM "${VD_UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKLM "${VD_UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKLM "${VD_UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${VD_UNINSTALL_KEY}" "NoRepair" 1
  ; The sections installed now (with the folder the presets went to); one an earlier
  ; installation registered stays registered, as its files are still there.
  ${If} $Vst3 == 1
    WriteRegDWORD HKLM "${VD_UNINSTALL_KEY}" "Vst3" 1
    WriteRegStr HKLM "${VD_UNINSTALL_KEY}" "PresetsRoot" "$PresetsRoot"
  ${EndIf}
  ${If} $Clap == 1
    WriteRegDWORD HKLM "${VD_UNINSTALL_KEY}" "Clap" 1
  ${EndIf}
  ; EstimatedSize in KiB: the registered sections' files and the uninstaller's folder.
  ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
  ReadRegDWORD $1 HKLM "${VD_UNINSTALL_KEY}" "Vst3"
  ${If} $1 == 1
    SectionGetSize ${SecVst3} $1
    IntOp $0 $0 + $1
  ${EndIf}
!ifdef VD_HAS_CLAP
  ReadRegDWORD $1 HKLM "${VD_UNINSTALL_KEY}" "Clap"
  ${If} $1 == 1
    SectionGetSize ${SecClap} $1
    IntOp $0 $0 + $1
  ${EndIf}
!endif
  WriteRegDWORD HKLM "${VD_UNINSTALL_KEY}" "EstimatedSize" $0
SectionEnd

!insertmacro MUI_FUNCTION_DESCRIPTION_BEGIN
  !insertmacro MUI_DESCRIPTION_TEXT ${SecVst3} "The VST 3 bundle, in Common Files\VST3, and its factory presets, in your Documents\VST3 Presets."
!ifdef VD_HAS_CLAP
  !insertmacro MUI_DESCRIPTION_TEXT ${SecClap} "The CLAP module, in Common Files\CLAP."
!endif
!insertmacro MUI_FUNCTION_DESCRIPTION_END

; ---------------------------------------------------------------------------------------------
; Functions
; ---------------------------------------------------------------------------------------------

!macro VD_REQUIRE_ADMIN
  UserInfo::GetAccountType
  Pop $0
  ${If} $0 != "admin"
    MessageBox MB_ICONSTOP|MB_OK "${VD_NAME} is installed for every user of this computer: run this program as an administrator." /SD IDOK
    SetErrorLevel 740
    Quit
  ${EndIf}
!macroend

Function .onInit
  SetRegView 64
  !insertmacro VD_REQUIRE_ADMIN
  SetShellVarContext current
  StrCpy $PresetsRoot "$DOCUMENTS\VST3 Presets"
  StrCpy $Vst3 0
  StrCpy $Clap 0
FunctionEnd

; Every folder and file of the chosen sections, before the first file is written. On a
; refusal the folders made for the check are removed again (only the empty ones) and the
; installation stops.
Function CheckTargets
  StrCpy $Blocked ""
  !insertmacro VD_CHECK_FOLDER "$INSTDIR"
  !insertmacro VD_CHECK_FILE "$INSTDIR\uninstall.exe"
  !insertmacro VD_CHECK_FILE "$INSTDIR\LICENSE.txt"
  ${If} ${SectionIsSelected} ${SecVst3}
    !insertmacro VD_VST3_CHECK
!ifdef VD_HAS_PRESETS
    !insertmacro VD_PRESETS_CHECK
!endif
  ${EndIf}
!ifdef VD_HAS_CLAP
  ${If} ${SectionIsSelected} ${SecClap}
    !insertmacro VD_CLAP_CHECK
  ${EndIf}
!endif
  ${If} $Blocked != ""
    Call RemoveEmptyFolders
    DetailPrint "Cannot write $Blocked"
    MessageBox MB_ICONSTOP|MB_OK "Nothing was installed: $Blocked cannot be written.$\r$\n$\r$\nIf it is read-only, clear its read-only attribute; if it is a plug-in, close the programs that use it. Then run the installer again." /SD IDOK
    SetErrorLevel 2
    Abort
  ${EndIf}
FunctionEnd

; The folders of every section, the format folders too, removed where empty (RMDir without /r
; keeps any folder that still holds a file): what the check made, and no file.
Function RemoveEmptyFolders
  !insertmacro VD_VST3_FOLDERS
  RMDir "$COMMONFILES64\VST3"
!ifdef VD_HAS_PRESETS
  !insertmacro VD_PRESETS_FOLDERS
  RMDir "$PresetsRoot"
!endif
!ifdef VD_HAS_CLAP
  !insertmacro VD_CLAP_FOLDERS
  RMDir "$COMMONFILES64\CLAP"
!endif
  RMDir "$INSTDIR"
  RMDir "$PROGRAMFILES64\${VD_COMPANY}"
FunctionEnd

; ---------------------------------------------------------------------------------------------
; Uninstaller
; ---------------------------------------------------------------------------------------------

Function un.onInit
  SetRegView 64
  !insertmacro VD_REQUIRE_ADMIN
  ClearErrors
  ReadRegStr $0 HKLM "${VD_UNINSTALL_KEY}" "DisplayName"
  ${If} ${Errors}
    ; No registration left: every section, presets in the user's Documents.
    StrCpy $Vst3 1
    StrCpy $Clap 1
    SetShellVarContext current
    StrCpy $PresetsRoot "$DOCUMENTS\VST3 Presets"
  ${Else}
    ReadRegDWORD $Vst3 HKLM "${VD_UNINSTALL_KEY}" "Vst3"
    ReadRegDWORD $Clap HKLM "${VD_UNINSTALL_KEY}" "Clap"
    ReadRegStr $PresetsRoot HKLM "${VD_UNINSTALL_KEY}" "PresetsRoot"
  ${EndIf}
FunctionEnd

Section "Uninstall"
  ${If} $Vst3 == 1
    !insertmacro VD_VST3_REMOVE
!ifdef VD_HAS_PRESETS
    ${If} $PresetsRoot != ""
      !insertmacro VD_PRESETS_REMOVE
    ${EndIf}
!endif
  ${EndIf}
!ifdef VD_HAS_CLAP
  ${If} $Clap == 1
    !insertmacro VD_CLAP_REMOVE
  ${EndIf}
!endif
  Delete "$INSTDIR\LICENSE.txt"
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"
  RMDir "$PROGRAMFILES64\${VD_COMPANY}"
  DeleteRegKey HKLM "${VD_UNINSTALL_KEY}"
SectionEnd
