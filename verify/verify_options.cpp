// verify_options.cpp: the verifier's command line: the file, the limit, the
// team or the groups, the console; --help and --version.
#include "verify.h"

#include <cstdlib>
#include <cstring>

namespace {

[[noreturn]] void usage_error(const char *format, const char *detail)
{
    std::fprintf(stderr, "prvocisla-verify: ");
    std::fprintf(stderr, format, detail);
    std::fprintf(stderr, "\nTry 'prvocisla-verify --help'.\n");
    std::exit(2);
}

void print_help()
{
    std::printf(
        "Usage: prvocisla-verify [FILE] [--limit N] [--threads T | --groups G] [--console LOG]\n"
        "       prvocisla-verify --help | -h | --version\n"
        "Checks a prvocisla.txt written by prvocisla (FILE, default prvocisla.txt;\n"
        "- reads standard input):\n"
        "  - every line is \"number:prime\" in plain decimal, ended by \"\\n\", or\n"
        "    every line by \"\\r\\n\", as a run on Windows writes them;\n"
        "  - the lines are numbered 1, 2, 3, ... and the first is \"1:2\";\n"
        "  - the file holds every prime below N (default 1000000000) exactly once\n"
        "    and nothing else, as found by a sieve of Eratosthenes;\n"
        "  - the blocks of 100000 numbers, [3, 100003), [100003, 200003), ...,\n"
        "    come one after another in ascending order;\n"
        "  - with --threads T, the file of a run with a team of T threads: each\n"
        "    block's primes come as one ascending group per thread whose share of\n"
        "    the block holds primes, each group the whole of its share, the groups\n"
        "    in any order (the whole file ascends with --threads 1);\n"
        "  - with --groups G, for a run with an unknown or varying team: each block\n"
        "    holds at most G ascending groups of consecutive primes, split anywhere;\n"
        "  - with neither, the order within a block is not checked, unless\n"
        "    --console gives the team;\n"
        "  - with --console LOG, LOG is the run's standard output: one greeting\n"
        "    from each thread 0 to T-1 in any order, an empty line, the banner\n"
        "    with T or more threads (OMP_THREAD_LIMIT can hold the team below it),\n"
        "    an empty line, a progress line for every 100000 lines of the file,\n"
        "    the closing line with the file's total, nothing more; all lines ended\n"
        "    as the file's are. Without --threads or --groups the team T is the\n"
        "    number of greetings, and the file is checked as with --threads T.\n"
        "    The log is read a line at a time; no line may exceed 128 bytes.\n"
        "  - --threads takes at most 4194304, more threads than any system runs.\n"
        "Stops at the first fault and names its line on standard error.\n"
        "Exit status: 0 valid, 1 a fault in the file, 2 a usage or read error.\n");
}

// Plain decimal digits without a leading zero, as the file's own numbers.
long long parse_count(const char *text, const char *option)
{
    const std::size_t length = std::strlen(text);
    if (length == 0 || length > 19 || text[0] == '0' ||
        std::strspn(text, "0123456789") != length) {
        usage_error("%s needs a positive whole number in plain digits", option);
    }
    const long long value = std::strtoll(text, nullptr, 10);
    if (value > 4000000000000000000LL) {
        usage_error("%s is above 4000000000000000000", option);
    }
    return value;
}

long long *option_target(verification &v, const char *argument)
{
    if (std::strcmp(argument, "--limit") == 0) {
        return &v.limit;
    }
    if (std::strcmp(argument, "--threads") == 0) {
        return &v.team;
    }
    if (std::strcmp(argument, "--groups") == 0) {
        return &v.allowed_groups;
    }
    return nullptr;
}

} // namespace

void parse_arguments(verification &v, int argc, char **argv)
{
    bool have_file = false;
    for (int k = 1; k < argc; ++k) {
        const char *argument = argv[k];
        if (std::strcmp(argument, "--help") == 0 || std::strcmp(argument, "-h") == 0) {
            print_help();
            std::exit(0);
        } else if (std::strcmp(argument, "--version") == 0) {
            std::printf("prvocisla-verify %s\n", PRVOCISLA_VERSION);
            std::exit(0);
        } else if (std::strcmp(argument, "--console") == 0) {
            if (k + 1 == argc) {
                usage_error("%s needs a value", argument);
            }
            v.console_name = argv[++k];
        } else if (long long *target = option_target(v, argument)) {
            if (k + 1 == argc) {
                usage_error("%s needs a value", argument);
            }
            *target = parse_count(argv[++k], argument);
        } else if (argument[0] == '-' && argument[1] != '\0') {
            usage_error("unknown option %s", argument);
        } else if (have_file) {
            usage_error("more than one file given (%s)", argument);
        } else {
            v.file_name = argument;
            have_file = true;
        }
    }
    if (v.team > MOST_THREADS) {
        usage_error("--threads is above %s: no system runs so many threads", std::to_string(MOST_THREADS).c_str());
    }
    if (v.team > 0 && v.allowed_groups > 0) {
        usage_error("%s: give either --threads or --groups", "--threads");
    }
    if (v.limit < 3) {
        usage_error("%s: the limit must be at least 3, since the file always holds 2", "--limit");
    }
}
