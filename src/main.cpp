// main.cpp: the driver. Greets the OpenMP team, owns the pending buffer and the
// output file for the whole run, walks the range block by block with one
// parallel region per block, and decides the exit status.
#include "prvocisla.h"

#include <cstdio>
#include <cstdlib>

#include <omp.h>

#include <cerrno>
#include <cstring>

#ifdef _WIN32
#define WIN32_LEAN_AND_MEAN
#include <share.h>
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

// The answer to --help, with the search limit for its number.
static const char HELP_FORMAT[] =
    "Pouzitie: prvocisla [--help | -h | --version]\n"
    "Najde vsetky prvocisla mensie ako %lld skusobnym delenim na vlaknach OpenMP\n"
    "a zapise ich, kazde na svoj cislovany riadok, do suboru 'prvocisla.txt'\n"
    "v aktualnom priecinku. Existujuci subor s tym menom nahradi.\n"
    "Uplny beh do 1000000000 trva asi 12 minut na 2 jadrach a zapise 950 MB.\n"
    "Pocet vlakien urcuje OMP_NUM_THREADS; ine argumenty sa ignoruju.\n"
    "Viac v README.md; subor overi prvocisla-verify.\n";

static void greet_threads()
{
    std::printf(GREETING_FORMAT, omp_get_thread_num());
}

// Returns false when the search stopped early: a worker lost its list, or the
// file stopped taking writes, and minutes more of search would be wasted.
static bool search_all_blocks(search_state &state)
{
    for (state.block_start = FIRST_CANDIDATE; state.block_start <= SEARCH_LIMIT;
         state.block_start += BLOCK_SPAN) {
        state.block_end = block_end_of(state.block_start, SEARCH_LIMIT);
#pragma omp parallel
        search_block(state);
        if (state.worker_alloc_failed || std::ferror(state.output)) {
            return false;
        }
    }
    return true;
}

// Closes the file and reports whether everything handed to it reached it.
static bool close_output(std::FILE *output)
{
    const bool written = !std::ferror(output);
    const bool closed = std::fclose(output) == 0;
    return written && closed;
}

// Why the output file was not opened.
// is_stdout: standard output is the file; is_stderr: standard error is, and
// the reason is not written into it.
enum class open_refusal { none, failed, locked, is_stdout, is_stderr, console_closed };

// Standard output stays as an open failure leaves it; the reason goes to standard error.
// error: the system's reason, for a failed open.
static void report_refusal(open_refusal refusal, int error)
{
    if (refusal == open_refusal::failed) {
        std::fprintf(stderr, OPEN_FAILED_FORMAT, std::strerror(error));
    } else if (refusal == open_refusal::locked) {
        std::fputs(FILE_LOCKED, stderr);
    } else if (refusal == open_refusal::is_stdout) {
        std::fputs(CONSOLE_IS_FILE, stderr);
    } else if (refusal == open_refusal::console_closed) {
        std::fputs(CONSOLE_CLOSED, stderr);
    }
}

#ifdef _WIN32

// Windows has no closed standard descriptors to fill.
static bool keep_standard_descriptors_open()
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
static open_refusal console_is_output_file()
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
    return !known                                     ? open_refusal::none
           : is_handle_of(STD_ERROR_HANDLE, info)  ? open_refusal::is_stderr
           : is_handle_of(STD_OUTPUT_HANDLE, info) ? open_refusal::is_stdout
                                                   : open_refusal::none;
}

// The share mode keeps every other writer out until the stream is closed; a
// refused open leaves the file as it was.
static std::FILE *open_output(open_refusal &refusal, int &error)
{
    std::FILE *output = _fsopen(OUTPUT_FILE_NAME, "w", _SH_DENYWR);
    error = errno;
    refusal = output != nullptr ? open_refusal::none
              : _doserrno == ERROR_SHARING_VIOLATION ? open_refusal::locked
                                                      : open_refusal::failed;
    return output;
}

#else

// Started with a standard descriptor closed, the process would hand it to
// prvocisla.txt, and the console lines would be written into the file. The null
// device takes each closed one first, as careful Unix tools do: the console
// lines are then lost instead. Returns false when one stays closed.
static bool keep_standard_descriptors_open()
{
    for (int descriptor = 0; descriptor <= 2; ++descriptor) {
        if (fcntl(descriptor, F_GETFD) == -1 &&
            open("/dev/null", O_RDWR) != descriptor) { // the lowest free descriptor
            return false;
        }
    }
    return true;
}

static bool same_file(const struct stat &a, const struct stat &b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

static bool is_descriptor_of(int descriptor, const struct stat &file)
{
    struct stat console;
    return fstat(descriptor, &console) == 0 && same_file(file, console);
}

// Standard output or error written into prvocisla.txt (`prvocisla >> prvocisla.txt`)
// would mix the console into the file.
static open_refusal console_refusal(const struct stat &file)
{
    return is_descriptor_of(STDERR_FILENO, file)   ? open_refusal::is_stderr
           : is_descriptor_of(STDOUT_FILENO, file) ? open_refusal::is_stdout
                                                   : open_refusal::none;
}

// Asked before the greetings, which would otherwise land in an old result.
static open_refusal console_is_output_file()
{
    struct stat file;
    return stat(OUTPUT_FILE_NAME, &file) == 0 ? console_refusal(file) : open_refusal::none;
}

// An exclusive lock on the whole file, kept until it is closed. Only another
// holder refuses it: where the file system cannot lock, the run goes on as before.
static bool lock_refused(int descriptor)
{
    struct flock whole{};
    whole.l_type = F_WRLCK;
    whole.l_whence = SEEK_SET;
    return fcntl(descriptor, F_SETLK, &whole) == -1 && (errno == EACCES || errno == EAGAIN);
}

// Opens without truncating, so that a run that finds another one writing the
// file leaves it untouched; truncates only once the lock is held.
static open_refusal lock_and_truncate(int descriptor)
{
    struct stat file;
    if (fstat(descriptor, &file) != 0) {
        return open_refusal::failed;
    }
    if (lock_refused(descriptor)) {
        return open_refusal::locked;
    }
    const open_refusal console = console_refusal(file);
    if (console != open_refusal::none) {
        return console;
    }
    if (S_ISREG(file.st_mode) && ftruncate(descriptor, 0) != 0) {
        return open_refusal::failed;
    }
    return open_refusal::none;
}

static std::FILE *open_output(open_refusal &refusal, int &error)
{
    const int descriptor = open(OUTPUT_FILE_NAME, O_WRONLY | O_CREAT, 0666);
    refusal = descriptor < 0 ? open_refusal::failed : lock_and_truncate(descriptor);
    std::FILE *output = refusal == open_refusal::none ? fdopen(descriptor, "w") : nullptr;
    error = errno;
    if (output == nullptr && descriptor >= 0) {
        close(descriptor);
        refusal = refusal == open_refusal::none ? open_refusal::failed : refusal;
    }
    return output;
}

#endif

// Opens the output file unless a standard descriptor is closed, which the file
// would take; says on standard error why it refused, where there is a reason.
static std::FILE *acquire_output(bool descriptors_open)
{
    open_refusal refusal = open_refusal::console_closed;
    int error = 0;
    std::FILE *output = descriptors_open ? open_output(refusal, error) : nullptr;
    report_refusal(refusal, error);
    return output;
}

// --help, -h and --version answer without touching any file: a help request
// must not replace a finished result. Every other argument is ignored.
static bool answered_request(int argc, char **argv)
{
    for (int k = 1; k < argc; ++k) {
        if (std::strcmp(argv[k], "--help") == 0 || std::strcmp(argv[k], "-h") == 0) {
            std::printf(HELP_FORMAT, SEARCH_LIMIT);
            return true;
        }
        if (std::strcmp(argv[k], "--version") == 0) {
            std::printf("prvocisla %s\n", PRVOCISLA_VERSION);
            return true;
        }
    }
    return false;
}

// Careful tools check their standard output at exit: a console that could not
// be written (a full disk, a closed pipe's reader gone) fails the run, though
// the file is complete.
static int console_checked(int status)
{
    const bool written = !std::ferror(stdout);
    const bool closed = std::fclose(stdout) == 0;
    if (written && closed) {
        return status;
    }
    std::fputs(CONSOLE_WRITE_FAILED, stderr);
    return 1;
}

// Greets, acquires, searches, drains and reports; the status before the
// console's own check.
static int run_search(bool descriptors_open)
{
#pragma omp parallel
    greet_threads();
    std::printf("\n");
    // A console that is a pipe or a file is fully buffered; the run takes minutes.
    std::fflush(stdout);

    search_state state{};
    state.pending = static_cast<long long *>(std::malloc(PENDING_CAPACITY * sizeof(long long)));
    if (state.pending == nullptr) {
        std::fputs(ALLOCATION_FAILED, stdout);
        return 1;
    }
    state.output = acquire_output(descriptors_open);
    if (state.output == nullptr) {
        std::free(state.pending);
        return 1;
    }
    char *output_buffer = buffer_output(state.output);
    state.found_total = 0;
    state.pending_count = 0;
    std::printf(BANNER_FORMAT, omp_get_max_threads());
    std::fflush(stdout);
    std::fwrite(OPENING_LINE, 1, sizeof OPENING_LINE - 1, state.output);
    state.found_total = 1;

    if (search_all_blocks(state)) {
        write_pending(state);
    }
    const bool written = close_output(state.output);
    std::free(output_buffer);
    std::free(state.pending);
    if (state.worker_alloc_failed) {
        std::fputs(ALLOCATION_FAILED, stdout);
        return 1;
    }
    if (!written) {
        std::fputs(FILE_WRITE_FAILED, stdout);
        return 1;
    }
    std::printf(TOTAL_FORMAT, state.found_total);
    return 0;
}

int main(int argc, char **argv)
{
    if (answered_request(argc, argv)) {
        return console_checked(0);
    }
    const bool descriptors_open = keep_standard_descriptors_open();
    const open_refusal redirected = console_is_output_file();
    if (redirected != open_refusal::none) {
        report_refusal(redirected, 0);
        return 1;
    }
    const int status = run_search(descriptors_open);
    // Without a standard descriptor the run has already said why it stopped.
    return descriptors_open ? console_checked(status) : status;
}
