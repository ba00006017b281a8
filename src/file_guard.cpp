// file_guard.cpp: the output file acquired and closed, and the one table of
// reasons a run gives on standard error when it may not open it, or may not
// start for its console. The platform's own calls are in file_guard_posix.cpp
// and file_guard_windows.cpp.
#include "prvocisla.h"

#include <cstdio>
#include <cstring>

namespace {

struct refusal_message {
    open_refusal refusal;
    const char *format; // with %s for the system's reason, where it has one
};

// is_stderr has no message: standard error is the file, and the reason would
// be written into it.
const refusal_message REFUSAL_MESSAGES[] = {
    {open_refusal::failed, OPEN_FAILED_FORMAT},
    {open_refusal::locked, FILE_LOCKED},
    {open_refusal::held, FILE_HELD},
    {open_refusal::is_stdout, CONSOLE_IS_FILE},
    {open_refusal::console_closed, CONSOLE_CLOSED},
};

} // namespace

// Standard output stays as an open failure leaves it; the reason goes to standard error.
// error: the system's reason, for a failed open.
void report_refusal(open_refusal refusal, int error)
{
    for (const refusal_message &message : REFUSAL_MESSAGES) {
        if (message.refusal == refusal) {
            std::fprintf(stderr, message.format, std::strerror(error));
        }
    }
}

// Opens the output file; says on standard error why it refused, where there is a reason.
std::FILE *acquire_output()
{
    let_file_size_limit_fail_writes();
    open_refusal refusal = open_refusal::none;
    int error = 0;
    std::FILE *output = open_output(refusal, error);
    report_refusal(refusal, error);
    return output;
}

// Closes the file and reports whether everything handed to it reached it.
bool close_output(std::FILE *output)
{
    const bool written = !std::ferror(output);
    const bool closed = std::fclose(output) == 0;
    return written && closed;
}
