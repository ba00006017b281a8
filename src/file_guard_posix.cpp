// file_guard_posix.cpp: the output file's guards on POSIX systems: closed
// standard descriptors, a console that is the file, a file-size limit, the
// lock that keeps a second run out, and the check that the file holds exactly
// what the run wrote.
#include "prvocisla.h"

#include <cerrno>
#include <csignal>
#include <cstdio>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// Started with a standard descriptor closed, the process would hand it to
// prvocisla.txt, and the console lines would be written into the file. The null
// device takes each closed one first, as careful Unix tools do: the console
// lines are then lost instead. Returns false when one stays closed.
bool keep_standard_descriptors_open()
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
open_refusal console_is_output_file()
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

std::FILE *open_output(open_refusal &refusal, int &error)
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

// A file-size limit (ulimit -f, a quota's) would kill the run by SIGXFSZ
// without a word; ignored, the write fails with EFBIG, and the run says so as
// for a full disk.
void let_file_size_limit_fail_writes()
{
#ifdef SIGXFSZ
    std::signal(SIGXFSZ, SIG_IGN);
#endif
}

// Asked once a batch, before and after it: a shell's `> prvocisla.txt` or a
// `truncate` empties the file under the run, `rm` unlinks it, a shell's `>>`
// (which ignores the run's lock) adds to it. The next batch would then leave a
// hole of NUL bytes, land in no file at all, or follow another's text. Only a
// regular file can be judged; a pipe or a device holds no count of its own.
file_damage output_file_damage(std::FILE *output)
{
    std::fflush(output); // what the stream still holds is not yet in the file
    struct stat held;
    const off_t written = ftello(output);
    const int descriptor = fileno(output);
    if (descriptor < 0 || written < 0 || fstat(descriptor, &held) != 0 || !S_ISREG(held.st_mode)) {
        return file_damage::none;
    }
    // Removed or replaced, the name no longer leads to the file the run holds.
    struct stat named;
    if (held.st_size < written || stat(OUTPUT_FILE_NAME, &named) != 0 || !same_file(held, named)) {
        return file_damage::lost;
    }
    return held.st_size > written ? file_damage::grown : file_damage::none;
}

// The stream's own lock, held once for a whole batch instead of once per line.
void lock_output(std::FILE *output)
{
    flockfile(output);
}

void unlock_output(std::FILE *output)
{
    funlockfile(output);
}
