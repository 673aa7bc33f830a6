; The peer of the bench: an NSIS installer that does the launcher's job for
; one payload program. It extracts the payload into a new temporary folder,
; runs it with the installer's own arguments, waits, passes its exit code
; on and deletes it. zlib compression as in our packages; silent, no UI.
; makensis -DPAYLOAD=FILE -DOUTFILE=FILE [-DNOCRC] peer.nsi
Unicode false
SetCompressor zlib
SilentInstall silent
RequestExecutionLevel user
AutoCloseWindow true
XPStyle off
Name "bench peer"
OutFile "${OUTFILE}"
!ifdef NOCRC
CRCCheck off
!endif

!include FileFunc.nsh

Section
    ; $PLUGINSDIR: a new folder in the temporary folder, removed when the
    ; installer ends.
    InitPluginsDir
    SetOutPath "$PLUGINSDIR"
    File "/oname=payload.exe" "${PAYLOAD}"
    ${GetParameters} $1
    ExecWait '"$PLUGINSDIR\payload.exe" $1' $0
    SetOutPath "$TEMP"
    Delete "$PLUGINSDIR\payload.exe"
    SetErrorLevel $0
SectionEnd
