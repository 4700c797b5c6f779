/* Reads the shortcuts of a folder as Windows itself does (IShellLinkW), for the setup's test
 * under Wine. Usage: lnklist FOLDER
 * One line per .lnk file, fields separated by tabs, in UTF-8:
 *   NAME  TARGET  ARGUMENTS  WORKING-FOLDER
 * Exit status 0 when every shortcut was read, 1 when one could not be, 2 on a bad call. */

#define COBJMACROS
#include <windows.h>

#include <objbase.h>
#include <shlobj.h>
#include <shobjidl.h>

#include <stdio.h>
#include <wchar.h>

static void writeUtf8(const wchar_t *text)
{
    char buffer[4 * MAX_PATH * 4];
    int length = WideCharToMultiByte(CP_UTF8, 0, text, -1, buffer, sizeof buffer, NULL, NULL);
    if (length > 0)
        fwrite(buffer, 1, (size_t)length - 1, stdout);
}

static int printShortcut(const wchar_t *folder, const wchar_t *name)
{
    wchar_t path[MAX_PATH * 2];
    swprintf(path, sizeof path / sizeof path[0], L"%ls\\%ls", folder, name);
    IShellLinkW *link = NULL;
    if (FAILED(CoCreateInstance(&CLSID_ShellLink, NULL, CLSCTX_INPROC_SERVER, &IID_IShellLinkW,
                                (void **)&link)))
        return 1;
    IPersistFile *file = NULL;
    int failed = 1;
    wchar_t target[MAX_PATH * 2] = L"", arguments[4096] = L"", workingFolder[MAX_PATH * 2] = L"";
    if (SUCCEEDED(IShellLinkW_QueryInterface(link, &IID_IPersistFile, (void **)&file))) {
        if (SUCCEEDED(IPersistFile_Load(file, path, STGM_READ))
            && SUCCEEDED(IShellLinkW_GetPath(link, target, MAX_PATH * 2, NULL, SLGP_RAWPATH))
            && SUCCEEDED(IShellLinkW_GetArguments(link, arguments, 4096))
            && SUCCEEDED(IShellLinkW_GetWorkingDirectory(link, workingFolder, MAX_PATH * 2)))
            failed = 0;
        IPersistFile_Release(file);
    }
    IShellLinkW_Release(link);
    if (failed) {
        fprintf(stderr, "lnklist: cannot read ");
        writeUtf8(path);
        fprintf(stderr, "\n");
        return 1;
    }
    writeUtf8(name);
    fputc('\t', stdout);
    writeUtf8(target);
    fputc('\t', stdout);
    writeUtf8(arguments);
    fputc('\t', stdout);
    writeUtf8(workingFolder);
    fputc('\n', stdout);
    return 0;
}

int main(void)
{
    int count = 0;
    wchar_t **argv = CommandLineToArgvW(GetCommandLineW(), &count);
    if (!argv || count != 2) {
        fprintf(stderr, "usage: lnklist FOLDER\n");
        return 2;
    }
    if (FAILED(CoInitialize(NULL)))
        return 1;
    wchar_t pattern[MAX_PATH * 2];
    swprintf(pattern, sizeof pattern / sizeof pattern[0], L"%ls\\*.lnk", argv[1]);
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW(pattern, &found);
    int status = 0;
    if (search != INVALID_HANDLE_VALUE) {
        do
            status |= printShortcut(argv[1], found.cFileName);
        while (FindNextFileW(search, &found));
        FindClose(search);
    }
    CoUninitialize();
    return status;
}
