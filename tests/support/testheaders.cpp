// The program that compiles the tests' shared precompiled headers; it does
// nothing.

int main()
{
    return 0;
}
