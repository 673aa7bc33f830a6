// A stand-in launcher image for `mkpackage --launcher`: an ordinary,
// unstripped program (many sections, a symbol table after the last one),
// unlike the real launcher. It ends with exit code 7 so that a test can
// see that its package still starts.
int main()
{
    return 7;
}
