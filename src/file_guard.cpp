// file_guard.cpp: the output file acquired, judged and closed, and the one
// table of reasons a run gives when it may not open it, or may not start for
// its console. The platform's own calls are in file_guard_posix.cpp and
// file_guard_windows.cpp.
#include "prvocisla.h"

#include <cstdio>
#include <cstring>

namespace {

struct refusal_message {
    open_refusal refusal;
    const char *format; // with %s for the system's reason, where it has one
    bool on_stdout;     // said on standard output: standard error is the file
};

// is_both has no message: the console is the file, and the reason would be
// written into it.
const refusal_message REFUSAL_MESSAGES[] = {
    {open_refusal::failed, OPEN_FAILED_FORMAT, false},
    {open_refusal::locked, FILE_LOCKED, false},
    {open_refusal::held, FILE_HELD, false},
    {open_refusal::is_stdout, CONSOLE_IS_FILE, false},
    {open_refusal::is_stderr, CONSOLE_IS_FILE, true},
    {open_refusal::console_closed, CONSOLE_CLOSED, false},
};

} // namespace

// Which of the console's streams are the output file.
open_refusal console_refusal_of(bool stdout_is_file, bool stderr_is_file)
{
    return stdout_is_file && stderr_is_file ? open_refusal::is_both
           : stderr_is_file                 ? open_refusal::is_stderr
           : stdout_is_file                 ? open_refusal::is_stdout
                                            : open_refusal::none;
}

// The reason goes to standard error, or to standard output where standard
// error is the file. error: the system's reason, for a failed open.
void report_refusal(open_refusal refusal, int error)
{
    for (const refusal_message &message : REFUSAL_MESSAGES) {
        if (message.refusal == refusal) {
            std::fprintf(message.on_stdout ? stdout : stderr, message.format, std::strerror(error));
        }
    }
}

// Opens the output file; says why it refused, where there is a reason.
std::FILE *acquire_output()
{
    open_refusal refusal = open_refusal::none;
    int error = 0;
    std::FILE *output = open_output(refusal, error);
    report_refusal(refusal, error);
    return output;
}

// Whether the file the name leads to is still the one the run holds, with
// exactly the `handed` characters the run wrote.
file_damage output_file_damage(std::FILE *output, long long handed)
{
    return named_output_damage(identify_output(output, handed));
}

// Closes the file and reports whether everything handed to it reached it.
// Another program may still damage it in the close's last moments, so it is
// judged once more, by its name, after the close.
bool close_output(search_state &state)
{
    const output_identity run = identify_output(state.output, state.output_length);
    const bool written = !std::ferror(state.output);
    const bool closed = std::fclose(state.output) == 0;
    if (written && closed && state.output_damage == file_damage::none) {
        state.output_damage = named_output_damage(run);
    }
    return written && closed;
}
