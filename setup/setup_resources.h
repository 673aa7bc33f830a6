/* Numbers of the desktop setup's resources, shared by its resource scripts
   and its code. Every entry is numbered; none is named. */
#pragma once

/* Installation files, identifiers 1, 2, ... without gaps, and their names
   (text of type 101 with the same identifier). */
#define SETUP_FILE_TYPE 100
#define SETUP_FILE_NAME_TYPE 101

/* Texts shown in the dialogs. */
#define SETUP_TEXT_TYPE 102
#define SETUP_README_ID 4
#define SETUP_LICENCE_ID 5

/* Settings: the name of the installation folder beside the manager. */
#define SETUP_SETTING_TYPE 103
#define SETUP_FOLDER_NAME_ID 2

/* The two dialogs, and the read-only edit control in which each shows
   its text. OK goes on, Cancel leaves. */
#define WELCOME_DIALOG_ID 1
#define LICENCE_DIALOG_ID 2
#define IDC_DIALOG_TEXT 100

/* The texts of the error boxes, one per kind of failure. */
#define IDS_MANAGER_NOT_FOUND 1
#define IDS_FOLDER_NOT_MADE 2
#define IDS_FILE_NOT_WRITTEN 3
#define IDS_SETUP_DAMAGED 4
#define IDS_NO_INSTALLATION_INI 5
