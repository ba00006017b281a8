// prvocisla_verify.cpp: proves a prvocisla.txt right, or names the first line
// that is wrong. Primes are decided by a sieve of Eratosthenes, one search block
// at a time, so the check shares no method with the program's trial division and
// needs only a few kilobytes besides its read buffer. The parts: the options
// (verify_options.cpp), the file (verify_file.cpp) and its blocks
// (verify_block.cpp), the rules of a block's groups (verify_groups.cpp), the
// console (verify_console.cpp).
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
    std::fprintf(stderr, "%s: ", tool_name);
    if (log_name != nullptr) {
        std::fprintf(stderr, "%s ", log_name);
    }
    std::fprintf(stderr, "line %lld: ", line);
    std::vfprintf(stderr, format, arguments);
    std::fputc('\n', stderr);
    va_end(arguments);
    std::exit(TOOL_WRONG);
}

namespace {

// The rule a block's groups are held to: --threads, --groups, or with a
// console alone, the teams up to the banner's number.
void choose_group_rule(verification &v, const console_head &head)
{
    if (v.asked.team > 0) {
        v.rule = group_rule::exact_team;
    } else if (v.asked.allowed_groups > 0) {
        v.rule = group_rule::at_most;
    } else if (v.asked.console_name != nullptr) {
        v.rule = group_rule::team_range;
        v.most_team = head.banner;
    }
}

std::FILE *open_file(verification &v)
{
    if (std::strcmp(v.asked.file_name, "-") != 0) {
        std::FILE *in = std::fopen(v.asked.file_name, "rb");
        if (in == nullptr) {
            tool_unreadable("open", v.asked.file_name, errno);
        }
        return in;
    }
#ifdef _WIN32
    // Standard input is read as bytes, as a named file is, "\r\n" and all.
    _setmode(_fileno(stdin), _O_BINARY);
#endif
    v.asked.file_name = "standard input";
    return stdin;
}

// The teams that fit each block, and how many blocks each such set of teams.
void print_teams(const verification &v)
{
    std::printf("; the blocks' teams, of 1 to %lld threads:", v.most_team);
    const char *separator = " ";
    for (const auto &teams : v.books.blocks_of_teams) {
        std::printf("%s%s in %lld block%s", separator, teams.first.c_str(), teams.second, teams.second == 1 ? "" : "s");
        separator = ", ";
    }
}

void print_report(const verification &v, const console_head &head)
{
    std::printf("%s is valid: %lld prime%s below %lld, the largest %lld", v.asked.file_name, v.line,
                v.line == 1 ? "" : "s", v.asked.limit, v.line == 1 ? 2 : v.largest);
    if (v.books.most_groups > 0) {
        std::printf("; at most %lld group%s in a block", v.books.most_groups, v.books.most_groups == 1 ? "" : "s");
    }
    if (v.asked.console_name != nullptr) {
        std::printf("; the console %s is exact for a team of %lld", v.asked.console_name, head.greeted);
    }
    if (v.rule == group_rule::team_range) {
        print_teams(v);
    }
    std::printf("\n");
}

} // namespace

int main(int argc, char **argv)
{
    tool_start("prvocisla-verify");
    verification v;
    v.asked = parse_arguments(argc, argv);
    // The console's head first: its banner bounds the teams of the file's blocks.
    console_log log;
    console_head head;
    if (v.asked.console_name != nullptr) {
        open_console(log, v.asked.console_name);
        head = check_console_head(log, v.asked.team);
    }
    choose_group_rule(v, head);
    std::FILE *in = open_file(v);
    check_file(v, in);
    if (in != stdin) {
        std::fclose(in);
    }
    if (v.asked.console_name != nullptr) {
        check_console_tail(v, log);
    }
    print_report(v, head);
    return tool_finish(TOOL_WELL);
}
