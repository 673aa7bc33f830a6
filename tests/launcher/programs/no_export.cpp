// A library that loads but has no DllInflate: the inflater entry of a
// broken package.
#include <windows.h>

extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD, LPVOID)
{
    return TRUE;
}

extern "C" __declspec(dllexport) int SomethingElse(void)
{
    return 0;
}
