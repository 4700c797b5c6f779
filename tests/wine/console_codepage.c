/* Prints the output code page of the console it runs in, for the tests under Wine: Wine's chcp
 * shows the input code page only. */

#include <windows.h>

#include <stdio.h>

int main(void)
{
    printf("codepage=%u\n", GetConsoleOutputCP());
    return 0;
}
