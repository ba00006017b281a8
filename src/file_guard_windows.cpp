// file_guard_windows.cpp: the output file's guards on Windows: a console that
// cmd redirected into the file, a share mode that keeps every other writer
// out, and the check that the file still holds what the run wrote.
#include "prvocisla.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#define WIN32_LEAN_AND_MEAN
#include <io.h>
#include <share.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <windows.h>

// Windows has no closed standard descriptors to fill.
bool keep_standard_descriptors_open()
{
    return true;
}

static bool is_handle_of(DWORD standard, const BY_HANDLE_FILE_INFORMATION &file)
{
    const HANDLE handle = GetStdHandle(standard);
    BY_HANDLE_FILE_INFORMATION console;
    return handle != INVALID_HANDLE_VALUE && handle != nullptr &&
           GetFileInformationByHandle(handle, &console) &&
           console.dwVolumeSerialNumber == file.dwVolumeSerialNumber &&
           console.nFileIndexHigh == file.nFileIndexHigh && console.nFileIndexLow == file.nFileIndexLow;
}

// The shell opens a redirection before the program starts (`prvocisla >> prvocisla.txt`
// in cmd), and the console would be mixed into the file. Asked before the greetings.
open_refusal console_is_output_file()
{
    const HANDLE file = CreateFileA(OUTPUT_FILE_NAME, FILE_READ_ATTRIBUTES,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return open_refusal::none;
    }
    BY_HANDLE_FILE_INFORMATION info;
    const bool known = GetFileInformationByHandle(file, &info);
    CloseHandle(file);
    return !known                                  ? open_refusal::none
           : is_handle_of(STD_ERROR_HANDLE, info)  ? open_refusal::is_stderr
           : is_handle_of(STD_OUTPUT_HANDLE, info) ? open_refusal::is_stdout
                                                   : open_refusal::none;
}

// The share mode keeps every other writer out until the stream is closed; a
// refused open leaves the file as it was. A sharing violation says only that
// another program holds the file in a way that excludes writers: another run,
// or a viewer that shares it for reading alone.
std::FILE *open_output(open_refusal &refusal, int &error)
{
    std::FILE *output = _fsopen(OUTPUT_FILE_NAME, "w", _SH_DENYWR);
    error = errno;
    refusal = output != nullptr                          ? open_refusal::none
              : _doserrno == ERROR_SHARING_VIOLATION ? open_refusal::held
                                                      : open_refusal::failed;
    return output;
}

// Windows has no file-size signal: a write past a limit fails as on a full disk.
void let_file_size_limit_fail_writes()
{
}

// Asked once a batch, before and after it. The share mode keeps writers out and
// the file cannot be deleted while it is open, so this holds unless the file
// system itself lost data; it is asked all the same, as on every platform.
file_damage output_file_damage(std::FILE *output)
{
    std::fflush(output); // what the stream still holds is not yet in the file
    struct _stat64 held;
    const long long written = _ftelli64(output);
    const int descriptor = _fileno(output);
    if (descriptor < 0 || written < 0 || _fstat64(descriptor, &held) != 0 || (held.st_mode & _S_IFREG) == 0) {
        return file_damage::none;
    }
    return held.st_size < written   ? file_damage::lost
           : held.st_size > written ? file_damage::grown
                                    : file_damage::none;
}

// The stream's own lock, held once for a whole batch instead of once per line.
void lock_output(std::FILE *output)
{
    _lock_file(output);
}

void unlock_output(std::FILE *output)
{
    _unlock_file(output);
}
