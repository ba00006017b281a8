// prvocisla_verify.cpp: proves a prvocisla.txt right, or names the first line
// that is wrong. Primes are decided by a sieve of Eratosthenes, one search block
// at a time, so the check shares no method with the program's trial division and
// needs only a few kilobytes besides its read buffer. The parts: the options
// (verify_options.cpp), the file (verify_file.cpp), the console (verify_console.cpp).
#include "verify.h"

#include <cerrno>
#include <cstdarg>
#include <cstdlib>
#include <cstring>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

[[noreturn]] void report_fault(const char *log_name, long long line, const char *format, ...)
{
    std::va_list arguments;
    va_start(arguments, format);
    std::fprintf(stderr, "prvocisla-verify: ");
    if (log_name != nullptr) {
        std::fprintf(stderr, "%s ", log_name);
    }
    std::fprintf(stderr, "line %lld: ", line);
    std::vfprintf(stderr, format, arguments);
    std::fputc('\n', stderr);
    va_end(arguments);
    std::exit(1);
}

int main(int argc, char **argv)
{
    verification v;
    parse_arguments(v, argc, argv);
    // Without --threads or --groups the team is read from the greetings first,
    // and the file's groups are checked as that team's shares.
    console_log log;
    long long threads = 0;
    if (v.console_name != nullptr) {
        open_console(log, v.console_name);
        threads = check_greetings(log, v.team);
        v.team = v.allowed_groups == 0 ? threads : 0;
    }
    const bool from_stdin = std::strcmp(v.file_name, "-") == 0;
#ifdef _WIN32
    // Standard input is read as bytes, as a named file is, "\r\n" and all.
    if (from_stdin) {
        _setmode(_fileno(stdin), _O_BINARY);
    }
#endif
    std::FILE *in = from_stdin ? stdin : std::fopen(v.file_name, "rb");
    if (in == nullptr) {
        std::fprintf(stderr, "prvocisla-verify: cannot open %s: %s\n", v.file_name, std::strerror(errno));
        return 2;
    }
    if (from_stdin) {
        v.file_name = "standard input";
    }
    check_file(v, in);
    if (!from_stdin) {
        std::fclose(in);
    }
    if (v.console_name != nullptr) {
        check_console_after_greetings(v, log, threads);
    }
    std::printf("%s is valid: %lld prime%s below %lld, the largest %lld", v.file_name, v.line,
                v.line == 1 ? "" : "s", v.limit, v.line == 1 ? 2 : v.largest);
    if (v.most_groups > 0) {
        std::printf("; at most %lld group%s in a block", v.most_groups, v.most_groups == 1 ? "" : "s");
    }
    if (v.console_name != nullptr) {
        std::printf("; the console %s is exact for a team of %lld", v.console_name, threads);
    }
    std::printf("\n");
    return 0;
}
