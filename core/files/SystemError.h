#pragma once

// Why a call into the system failed, in the system's own words: on Windows the code of the
// Windows call behind the failure (also behind a C runtime call such as _wfopen) and the system's
// text for it in the user's language (FormatMessageW), never the C runtime's English strerror;
// on Linux errno and strerror.

#include <string>

namespace SystemError {

// errno on Linux; a Windows error code (winerror.h) on Windows. 0: none.
using Code = int;

// Forgets the last error, before a call whose failure Last() is to tell.
void Clear();
// The error of the call that just failed (Clear() before it); never 0.
Code Last();
// The system's text for the error, one line without a full stop at its end, e.g.
// "Das System kann die angegebene Datei nicht finden"; an insert (%1) becomes `subject`.
std::string Text(Code code, const std::string &subject = {});
// The file, or the folder on its path, is not there.
bool IsNotFound(Code code);
// The name is a link whose target is not there (Linux: ELOOP, as the recording's open gives it).
bool IsLinkToNothing(Code code);

// What an error means for a file being written.
enum class Cause {
    Other,
    DiskFull,
    FileTooLarge,
    QuotaExceeded,
    DeviceError,
    WriteProtected,
    AccessDenied,
    FolderMissing
};
Cause CauseOf(Code code);

} // namespace SystemError
