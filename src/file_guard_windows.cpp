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
#include <windows.h>

// Windows has no closed standard descriptors to fill.
bool keep_standard_descriptors_open()
{
    return true;
}

// The volume and the index that name a file, as two handles to it share them.
static unsigned long long file_index(const BY_HANDLE_FILE_INFORMATION &info)
{
    return (static_cast<unsigned long long>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
}

static bool same_file(const BY_HANDLE_FILE_INFORMATION &a, const BY_HANDLE_FILE_INFORMATION &b)
{
    return a.dwVolumeSerialNumber == b.dwVolumeSerialNumber && file_index(a) == file_index(b);
}

static bool is_handle_of(DWORD standard, const BY_HANDLE_FILE_INFORMATION &file)
{
    const HANDLE handle = GetStdHandle(standard);
    BY_HANDLE_FILE_INFORMATION console;
    return handle != INVALID_HANDLE_VALUE && handle != nullptr && GetFileInformationByHandle(handle, &console) &&
           same_file(file, console);
}

// What the system knows of the file the name leads to, without opening its
// data: no share mode stands in the way, and the run's own cannot be broken.
static bool named_file_information(BY_HANDLE_FILE_INFORMATION &info)
{
    const HANDLE file = CreateFileA(OUTPUT_FILE_NAME, FILE_READ_ATTRIBUTES,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return false;
    }
    const bool known = GetFileInformationByHandle(file, &info);
    CloseHandle(file);
    return known;
}

// The shell opens a redirection before the program starts (`prvocisla >> prvocisla.txt`
// in cmd), and the console would be mixed into the file. Asked before the greetings.
open_refusal console_is_output_file()
{
    BY_HANDLE_FILE_INFORMATION info;
    if (!named_file_information(info)) {
        return open_refusal::none;
    }
    return console_refusal_of(is_handle_of(STD_OUTPUT_HANDLE, info), is_handle_of(STD_ERROR_HANDLE, info));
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

// The file the stream writes, once what the stream still holds is in it. A
// text stream writes each newline as two bytes, so the stream's own position,
// not the characters handed to it, is the size the file must have. A stream
// that failed to write is judged by its own error instead.
output_identity identify_output(std::FILE *output, long long handed)
{
    (void)handed;
    const int descriptor = _fileno(output);
    const long long written = std::fflush(output) == 0 && !std::ferror(output) ? _ftelli64(output) : -1;
    BY_HANDLE_FILE_INFORMATION info;
    if (descriptor < 0 || written < 0 ||
        !GetFileInformationByHandle(reinterpret_cast<HANDLE>(_get_osfhandle(descriptor)), &info) ||
        GetFileType(reinterpret_cast<HANDLE>(_get_osfhandle(descriptor))) != FILE_TYPE_DISK) {
        return output_identity{};
    }
    return output_identity{true, info.dwVolumeSerialNumber, file_index(info), written};
}

// Asked before and after each batch and after the close. The share mode keeps
// writers out and the file cannot be deleted while it is open, so this holds
// unless the file system itself lost data or another program came between the
// close and this look; it is asked all the same, as on every platform.
file_damage named_output_damage(const output_identity &run)
{
    BY_HANDLE_FILE_INFORMATION named;
    if (!run.judged) {
        return file_damage::none;
    }
    if (!named_file_information(named) || named.dwVolumeSerialNumber != run.volume ||
        file_index(named) != run.index) {
        return file_damage::lost;
    }
    const long long size = (static_cast<long long>(named.nFileSizeHigh) << 32) | named.nFileSizeLow;
    return size < run.size   ? file_damage::lost
           : size > run.size ? file_damage::grown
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
