// Started by the probe: lives, with whatever handles it inherited, until
// the event named on its command line is set, then marks that it ended by
// setting the event "<name>-ended".
#include <windows.h>

#include <string>

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR commandLine, int)
{
    std::string name = commandLine;
    HANDLE release = CreateEventA(NULL, TRUE, FALSE, name.c_str());
    HANDLE ended = CreateEventA(NULL, TRUE, FALSE, (name + "-ended").c_str());
    WaitForSingleObject(release, 60000);
    SetEvent(ended);
    CloseHandle(ended);
    CloseHandle(release);
    return 0;
}
