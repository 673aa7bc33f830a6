#include "setup.h"

// The setup's whole top level; the image's entry point ends the process
// with what it returns. It reads nothing that the process was
// started with (command line, environment, inherited handles): everything
// it needs is in its own resources and in the registry.
//   0        the user left at the Welcome dialog or declined the licence;
//   1 (IDOK) after an error box, shown or not;
//   else     WinExec's result for the manager's start, shown to nobody.
extern "C" DWORD WINAPI SetupEntry(void)
{
    DialogAnswer answer = ShowTextDialog(WELCOME_DIALOG_ID, SETUP_README_ID);
    if (answer == DIALOG_ACCEPTED) {
        answer = ShowTextDialog(LICENCE_DIALOG_ID, SETUP_LICENCE_ID);
    }
    if (answer == DIALOG_LEFT) {
        return 0;
    }
    if (answer == DIALOG_FAILED) {
        return ReportFailure(IDS_SETUP_DAMAGED);
    }

    char managerPath[MAX_PATH];
    if (!ReadManagerPath(managerPath)) {
        return ReportFailure(IDS_MANAGER_NOT_FOUND);
    }
    char iniPath[MAX_PATH];
    UINT failure = InstallFiles(managerPath, iniPath);
    if (failure != 0) {
        return ReportFailure(failure);
    }
    // Every handle is closed by now: the manager may outlive this process.
    return StartManager(managerPath, iniPath);
}
