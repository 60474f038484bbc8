; The Windows installer of Tarvos, made by scripts/windows-installer.sh with makensis, which
; defines VERSION, STAGE (the folder the programs were installed into, as in the zip), SIZE_KB
; (their size), ICON, OUTFILE, and FILES and UNFILES: generated lists that install every file of
; STAGE and delete exactly those again.
;
; It installs for the user alone, with no administrator: the programs go to
; %LOCALAPPDATA%\Programs\Tarvos and every key goes under HKCU. ROM files get "Open with Tarvos"
; without their default program being changed. The Start menu entry and "Open with" start
; Tarvos.exe with --from-menu, so that it works in Documents\Tarvos, which neither the installer
; nor the uninstaller ever touch.

Unicode true
; The 64-bit stub: the programs are 64-bit, and a 64-bit Windows (or Wine) without its 32-bit
; part still runs it.
Target amd64-unicode
RequestExecutionLevel user
SetCompressor /SOLID lzma

!define APP_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Tarvos"
!define PROG_ID "Tarvos.SnesRom"
!define CLASSES "Software\Classes"

Name "Tarvos ${VERSION}"
OutFile "${OUTFILE}"
Icon "${ICON}"
UninstallIcon "${ICON}"
InstallDir "$LOCALAPPDATA\Programs\Tarvos"
; An install over an earlier one goes where that one is.
InstallDirRegKey HKCU "${APP_KEY}" "InstallLocation"
ShowInstDetails show
ShowUninstDetails show

Page directory
Page instfiles
UninstPage uninstConfirm
UninstPage instfiles

; The extensions of SNES ROM files, as the Add files dialog lists them.
!macro ForEachRomExtension MACRO
  !insertmacro ${MACRO} ".smc"
  !insertmacro ${MACRO} ".sfc"
  !insertmacro ${MACRO} ".swc"
  !insertmacro ${MACRO} ".fig"
!macroend

!macro OfferForExtension EXT
  ; Offered in "Open with" beside the type's own program, which stays its default.
  WriteRegStr HKCU "${CLASSES}\${EXT}\OpenWithProgids" "${PROG_ID}" ""
  WriteRegStr HKCU "${CLASSES}\Applications\Tarvos.exe\SupportedTypes" "${EXT}" ""
!macroend

!macro WithdrawForExtension EXT
  DeleteRegValue HKCU "${CLASSES}\${EXT}\OpenWithProgids" "${PROG_ID}"
  ; The keys go only when nothing else is left in them.
  DeleteRegKey /ifempty HKCU "${CLASSES}\${EXT}\OpenWithProgids"
  DeleteRegKey /ifempty HKCU "${CLASSES}\${EXT}"
!macroend

Section "Tarvos"
  ; The programs are replaced in place; anything else in the folder stays.
  !include "${FILES}"
  SetOutPath "$INSTDIR"
  WriteUninstaller "$INSTDIR\Uninstall.exe"

  CreateShortCut "$SMPROGRAMS\Tarvos.lnk" "$INSTDIR\Tarvos.exe" "--from-menu" "$INSTDIR\Tarvos.exe" 0 \
    SW_SHOWNORMAL "" "Build a Game Boy Advance cartridge image from SNES ROM files"

  WriteRegStr HKCU "${CLASSES}\${PROG_ID}" "" "SNES ROM"
  WriteRegStr HKCU "${CLASSES}\${PROG_ID}\DefaultIcon" "" "$INSTDIR\Tarvos.exe,0"
  WriteRegStr HKCU "${CLASSES}\${PROG_ID}\shell\open\command" "" '"$INSTDIR\Tarvos.exe" --from-menu "%1"'
  WriteRegStr HKCU "${CLASSES}\Applications\Tarvos.exe" "FriendlyAppName" "Tarvos"
  WriteRegStr HKCU "${CLASSES}\Applications\Tarvos.exe\DefaultIcon" "" "$INSTDIR\Tarvos.exe,0"
  WriteRegStr HKCU "${CLASSES}\Applications\Tarvos.exe\shell\open\command" "" '"$INSTDIR\Tarvos.exe" --from-menu "%1"'
  !insertmacro ForEachRomExtension OfferForExtension

  WriteRegStr HKCU "${APP_KEY}" "DisplayName" "Tarvos"
  WriteRegStr HKCU "${APP_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKCU "${APP_KEY}" "Publisher" "Tarvos"
  WriteRegStr HKCU "${APP_KEY}" "DisplayIcon" "$INSTDIR\Tarvos.exe,0"
  WriteRegStr HKCU "${APP_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKCU "${APP_KEY}" "UninstallString" '"$INSTDIR\Uninstall.exe"'
  WriteRegStr HKCU "${APP_KEY}" "QuietUninstallString" '"$INSTDIR\Uninstall.exe" /S'
  WriteRegDWORD HKCU "${APP_KEY}" "EstimatedSize" ${SIZE_KB}
  WriteRegDWORD HKCU "${APP_KEY}" "NoModify" 1
  WriteRegDWORD HKCU "${APP_KEY}" "NoRepair" 1

  ; SHCNE_ASSOCCHANGED: Explorer reads the associations again.
  System::Call 'shell32::SHChangeNotify(i 0x08000000, i 0, p 0, p 0)'
SectionEnd

Section "Uninstall"
  ; Exactly the files the installer wrote; a folder that still holds something else stays.
  !include "${UNFILES}"
  Delete "$INSTDIR\Uninstall.exe"
  RMDir "$INSTDIR"
  ; Made by the install when no program had made it yet; left when it holds anything.
  RMDir "$LOCALAPPDATA\Programs"

  Delete "$SMPROGRAMS\Tarvos.lnk"
  DeleteRegKey HKCU "${CLASSES}\${PROG_ID}"
  DeleteRegKey HKCU "${CLASSES}\Applications\Tarvos.exe"
  !insertmacro ForEachRomExtension WithdrawForExtension
  ; Made by the install where nothing had made them yet.
  DeleteRegKey /ifempty HKCU "${CLASSES}\Applications"
  DeleteRegKey /ifempty HKCU "${CLASSES}"
  DeleteRegKey HKCU "${APP_KEY}"

  System::Call 'shell32::SHChangeNotify(i 0x08000000, i 0, p 0, p 0)'
SectionEnd
