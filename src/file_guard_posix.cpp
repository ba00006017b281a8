// file_guard_posix.cpp: the output file's guards on POSIX systems: closed
// standard descriptors, a console that is the file, the lock that keeps a
// second run out, writes that always land at the file's end, and the check
// that the file holds exactly what the run wrote.
#include "prvocisla.h"

#include <cerrno>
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
    return console_refusal_of(is_descriptor_of(STDOUT_FILENO, file), is_descriptor_of(STDERR_FILENO, file));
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
    // Every write lands at the file's end, wherever that is by then: a file
    // emptied or cut by another program between two writes stays short of
    // what the run wrote, instead of growing back to it with a hole of NUL bytes.
    const int descriptor = open(OUTPUT_FILE_NAME, O_WRONLY | O_CREAT | O_APPEND, 0666);
    refusal = descriptor < 0 ? open_refusal::failed : lock_and_truncate(descriptor);
    std::FILE *output = refusal == open_refusal::none ? fdopen(descriptor, "a") : nullptr;
    error = errno;
    if (output == nullptr && descriptor >= 0) {
        close(descriptor);
        refusal = refusal == open_refusal::none ? open_refusal::failed : refusal;
    }
    return output;
}

// The file the stream writes, once what the stream still holds is in it. A
// stream that failed to write is judged by its own error instead.
output_identity identify_output(std::FILE *output, long long handed)
{
    struct stat held;
    const int descriptor = fileno(output);
    if (std::fflush(output) != 0 || std::ferror(output) || descriptor < 0 || fstat(descriptor, &held) != 0 ||
        !S_ISREG(held.st_mode)) {
        return output_identity{};
    }
    return output_identity{true, static_cast<unsigned long long>(held.st_dev),
                           static_cast<unsigned long long>(held.st_ino), handed};
}

// Asked before and after each batch and after the close: a shell's
// `> prvocisla.txt` or a `truncate` empties the file under the run, `rm`
// unlinks it, a rename replaces it, a shell's `>>` (which ignores the run's
// lock) adds to it. Since every write lands at the end, each of them shows in
// the size, whenever it happened.
file_damage named_output_damage(const output_identity &run)
{
    struct stat named;
    if (!run.judged) {
        return file_damage::none;
    }
    if (stat(OUTPUT_FILE_NAME, &named) != 0 || static_cast<unsigned long long>(named.st_dev) != run.volume ||
        static_cast<unsigned long long>(named.st_ino) != run.index || named.st_size < run.size) {
        return file_damage::lost;
    }
    return named.st_size > run.size ? file_damage::grown : file_damage::none;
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
