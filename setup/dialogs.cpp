#include "setup.h"

// Room for the README or the licence text with CR LF line ends, the most
// that a multiline edit control holds on every Windows version. It is static:
// a frame this large would step over the stack's guard page, and nothing
// here probes the stack.
static char g_dialogText[65536];

static INT_PTR CALLBACK TextDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_INITDIALOG:
        if (!SetDlgItemTextA(dialog, IDC_DIALOG_TEXT, reinterpret_cast<const char*>(lParam))) {
            // A dialog without its text control is as unusable as a missing one.
            EndDialog(dialog, 0);
            return TRUE;
        }
        // Focus on the button, not on the text, which would show all selected.
        SetFocus(GetDlgItem(dialog, IDOK));
        return FALSE;
    case WM_COMMAND:
        if (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL) {
            EndDialog(dialog, LOWORD(wParam));
            return TRUE;
        }
        break;
    }
    return FALSE;
}

DialogAnswer ShowTextDialog(WORD dialogId, WORD textId)
{
    if (!CopyDisplayText(SETUP_TEXT_TYPE, textId, g_dialogText, sizeof g_dialogText)) {
        return DIALOG_FAILED;
    }
    INT_PTR answer = DialogBoxParamA(GetModuleHandleA(NULL), MAKEINTRESOURCEA(dialogId), NULL,
                                     TextDialogProc, reinterpret_cast<LPARAM>(g_dialogText));
    if (answer == IDOK) {
        return DIALOG_ACCEPTED;
    }
    if (answer == IDCANCEL) {
        return DIALOG_LEFT;
    }
    return DIALOG_FAILED;
}

int ReportFailure(UINT messageId)
{
    char text[512];
    if (LoadStringA(GetModuleHandleA(NULL), messageId, text, sizeof text) == 0) {
        text[0] = '\0';
    }
    // No caption of its own: the platform's "Error" says what the box is.
    // A box that cannot be shown gives 0, the code of a user who left; the
    // failure is reported as the box's OK all the same.
    MessageBoxA(NULL, text, NULL, MB_OK | MB_ICONERROR);
    return IDOK;
}
