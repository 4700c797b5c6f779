/* A DLL that a card library might load by its bare name at run time. The tests put it in the
 * current directory only: a process that loads it from there has searched where it must not. */

__declspec(dllexport) int PeloxHelper_Present(void)
{
    return 1;
}
