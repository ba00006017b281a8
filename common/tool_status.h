// tool_status.h: how every tool of the project ends, and says why. One rule
// for all: 0 when all is well, 1 when what was checked is wrong or a run or a
// write failed, 2 for usage and for input that cannot be read. Each refusal
// names the file and the system's reason; outputs are checked at every write
// and at their close, and the console at exit.
#ifndef PRVOCISLA_TOOL_STATUS_H
#define PRVOCISLA_TOOL_STATUS_H

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "file_size_limit.h"

constexpr int TOOL_WELL = 0;
constexpr int TOOL_WRONG = 1;
constexpr int TOOL_USAGE = 2;

// The name the messages begin with; main sets it first, by tool_start.
inline const char *tool_name = "prvocisla";

// What every tool does first: names itself, and lets a limit on file size
// fail its writes instead of killing it.
inline void tool_start(const char *name)
{
    tool_name = name;
    let_file_size_limit_fail_writes();
}

// Says "NAME: " and the message on standard error, and exits with the status.
[[noreturn]] inline void tool_fail(int status, const char *format, ...)
{
    std::va_list arguments;
    va_start(arguments, format);
    std::fprintf(stderr, "%s: ", tool_name);
    std::vfprintf(stderr, format, arguments);
    std::fputc('\n', stderr);
    va_end(arguments);
    std::exit(status);
}

// A usage error: the problem, and where help is; status 2.
[[noreturn]] inline void tool_usage(const char *problem)
{
    tool_fail(TOOL_USAGE, "%s\nTry '%s --help'.", problem, tool_name);
}

// An input that cannot be opened or read ("open", "read"): its name and the
// system's reason.
[[noreturn]] inline void tool_unreadable(const char *verb, const char *file, int error)
{
    tool_fail(TOOL_USAGE, "cannot %s %s: %s", verb, file, std::strerror(error));
}

// An output that cannot be written: its name and the reason.
[[noreturn]] inline void tool_unwritable_because(const char *file, const char *reason)
{
    tool_fail(TOOL_WRONG, "cannot write %s: %s", file, reason);
}

[[noreturn]] inline void tool_unwritable(const char *file, int error)
{
    tool_unwritable_because(file, std::strerror(error));
}

// Why a stream that failed could not be written: the close's own reason when
// the close failed; otherwise the failed write's errno may be long stale.
inline const char *failed_stream_reason(bool closed)
{
    return closed ? "write error" : std::strerror(errno);
}

// Opens an output, or fails naming it.
inline std::FILE *tool_open_output(const char *file)
{
    std::FILE *out = std::fopen(file, "w");
    if (out == nullptr) {
        tool_unwritable(file, errno);
    }
    return out;
}

// Closes an output, or fails naming it when a write or the close failed.
inline void tool_close_output(std::FILE *out, const char *file)
{
    const bool written = std::ferror(out) == 0;
    const bool closed = std::fclose(out) == 0;
    if (!written || !closed) {
        tool_unwritable_because(file, failed_stream_reason(closed));
    }
}

// The status to exit with once the console is written out: a console that
// could not take everything (a full disk, a closed pipe) turns it into 1.
inline int tool_finish(int status)
{
    const bool written = std::ferror(stdout) == 0;
    const bool closed = std::fclose(stdout) == 0;
    if (!written || !closed) {
        std::fprintf(stderr, "%s: cannot write standard output: %s\n", tool_name, failed_stream_reason(closed));
        return TOOL_WRONG;
    }
    return status;
}

#endif
