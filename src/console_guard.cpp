// console_guard.cpp: the console, guarded before the run and checked after
// it. A closed standard descriptor is filled and a console that is the file
// refused before anything is printed; a run's failure is said on standard
// output, and on standard error too when standard output is lost; at exit a
// console that could not be written fails the run.
#include "prvocisla.h"

#include <cstdio>

// Asked before anything is printed: a closed standard descriptor filled, so
// that the file cannot take it, and a console that is the file refused.
open_refusal guard_console()
{
    return keep_standard_descriptors_open() ? console_is_output_file() : open_refusal::console_closed;
}

// A full disk under a console redirected to a file must not swallow the one
// line that says the result is incomplete.
void report_failure(const char *message)
{
    std::fputs(message, stdout);
    std::fflush(stdout);
    if (std::ferror(stdout)) {
        std::fputs(message, stderr);
    }
}

// Careful tools check their standard output at exit: a console that could not
// be written (a full disk, a closed pipe's reader gone) fails the run, though
// the file is complete.
int console_checked(int status)
{
    const bool written = !std::ferror(stdout);
    const bool closed = std::fclose(stdout) == 0;
    if (written && closed) {
        return status;
    }
    std::fputs(CONSOLE_WRITE_FAILED, stderr);
    return 1;
}
