// verify_options.cpp: the verifier's command line: the file, the limit, the
// team or the groups, the console; --help and --version.
#include "verify.h"

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Every format passed here holds exactly one %s, which detail fills. Callers rely on this never
// returning: parse_count would otherwise convert text it has just rejected, and option_value would
// step past the last argument.
[[noreturn]] void usage_error(const char *format, const char *detail)
{
    // snprintf cuts the message to 255 characters and its terminator, so an overlong argument
    // quoted in it is shortened and cannot overrun the buffer.
    char problem[256];
    std::snprintf(problem, sizeof problem, format, detail);
    tool_usage(problem);
}

// Every figure from the constant the checks use, so that the help cannot drift.
void print_help()
{
    // The arguments after the text must match its conversions in order and type: %lld takes a long
    // long, hence the cast of PENDING_CAPACITY, and %zu a size_t. block_start_of(1) appears twice
    // because each range is half-open: the end of the first block is the start of the second.
    std::printf(
        "Usage: prvocisla-verify [FILE] [--limit N] [--threads T | --groups G] [--console LOG]\n"
        "       (a value may also follow its option after \"=\": --limit=N)\n"
        "       prvocisla-verify --help | -h | --version\n"
        "Checks a prvocisla.txt written by prvocisla (FILE, default prvocisla.txt;\n"
        "- reads standard input):\n"
        "  - every line is \"number:prime\" in plain decimal, ended by \"\\n\", or\n"
        "    every line by \"\\r\\n\", as a run on Windows writes them;\n"
        "  - the lines are numbered 1, 2, 3, ... and the first is \"1:2\";\n"
        "  - the file holds every prime below N (default %lld) exactly once\n"
        "    and nothing else, as found by a sieve of Eratosthenes;\n"
        "  - the blocks of %lld numbers, [%lld, %lld), [%lld, %lld), ...,\n"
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
        "    with T to %lld threads (OMP_THREAD_LIMIT can hold the team\n"
        "    below it), an empty line, a progress line for every %lld lines of\n"
        "    the file, the closing line with the file's total, nothing more; all\n"
        "    lines ended alike, in \"\\n\" or in \"\\r\\n\". Without --threads or\n"
        "    --groups each block's groups must be the shares of some team of 1 up\n"
        "    to the banner's number of threads, as a run whose team changes from\n"
        "    block to block (OMP_DYNAMIC) writes them; the report names the teams\n"
        "    that alone fit a block (\"2 or 4 in 3 blocks\": groups that are the\n"
        "    shares of a team of 2 and of one of 4 alike; \"any team (primes\n"
        "    ascending)\": a block that ascends throughout, as when the threads\n"
        "    merged in their own order). The log is read a line at a time; no\n"
        "    line may exceed %zu bytes.\n"
        "  - --threads takes at most %lld, more threads than any system runs.\n"
        "Stops at the first fault and names its line on standard error.\n"
        "Exit status: 0 valid, 1 a fault in the file or the console, or the report\n"
        "could not be written, 2 a usage error or an input that cannot be read.\n",
        SEARCH_LIMIT, BLOCK_SPAN, block_start_of(0), block_start_of(1), block_start_of(1), block_start_of(2),
        MOST_BANNER_THREADS, static_cast<long long>(PENDING_CAPACITY), LONGEST_CONSOLE_LINE, MOST_THREADS);
}

// Plain decimal digits without a leading zero, as the file's own numbers.
long long parse_count(const char *text, const char *option)
{
    const std::size_t length = std::strlen(text);
    // The digit test also turns away signs, spaces and trailing text such as "12k", which strtoll
    // would accept in whole or in part. An empty value, as in "--limit=", fails on length, and "0"
    // fails on its first digit, so the result is at least 1.
    if (length == 0 || length > 19 || text[0] == '0' ||
        std::strspn(text, "0123456789") != length) {
        usage_error("%s needs a positive whole number in plain digits", option);
    }
    const long long value = std::strtoll(text, nullptr, 10);
    // Nineteen digits can exceed a long long: for 9999999999999999999 strtoll returns the largest
    // value, 9223372036854775807, which is still above this bound and so is refused without a
    // check of errno.
    if (value > 4000000000000000000LL) {
        usage_error("%s is above 4000000000000000000", option);
    }
    return value;
}

// Returns the field of asked that a numeric option fills, or null for any other name, which the
// parser then tries as a file or an unknown option. The pointer is into asked itself, so a
// repeated option overwrites the earlier value and the last one counts.
long long *option_target(verify_request &asked, const std::string &name)
{
    if (name == "--limit") {
        return &asked.limit;
    }
    if (name == "--threads") {
        return &asked.team;
    }
    if (name == "--groups") {
        return &asked.allowed_groups;
    }
    return nullptr;
}

// An option's value: after its "=", or the next argument.
const char *option_value(const std::string &name, const char *inline_value, int argc, char **argv, int &k)
{
    if (inline_value != nullptr) {
        return inline_value;
    }
    if (k + 1 == argc) {
        usage_error("%s needs a value", name.c_str());
    }
    // k is the caller's loop index, so advancing it here keeps the value from being read again as
    // an argument. The next argument is taken whatever it looks like: in "--limit --threads 4" the
    // value is "--threads", which parse_count refuses.
    return argv[++k];
}

// Runs once all arguments are read, so the outcome does not depend on the order of the options.
void check_request(const verify_request &asked)
{
    if (asked.team > MOST_THREADS) {
        usage_error("--threads is above %s: no system runs so many threads", std::to_string(MOST_THREADS).c_str());
    }
    // parse_count never yields 0, so a figure above 0 can mark an option as given.
    if (asked.team > 0 && asked.allowed_groups > 0) {
        usage_error("%s: give either --threads or --groups", "--threads");
    }
    // The limit is exclusive: 3 leaves just the prime 2, while 2 would leave no primes at all.
    if (asked.limit < 3) {
        usage_error("%s: the limit must be at least 3, since the file always holds 2", "--limit");
    }
}

} // namespace

verify_request parse_arguments(int argc, char **argv)
{
    verify_request asked;
    bool have_file = false;
    for (int k = 1; k < argc; ++k) {
        const char *argument = argv[k];
        const char *equals = std::strchr(argument, '=');
        // The second character is read only when the first is a dash, so an empty argument is not
        // read past its terminator.
        const bool is_option = argument[0] == '-' && argument[1] == '-';
        // Only a double-dash argument is split, at its first "=": "--console=a=b" gives the name
        // "--console" and the value "a=b", while a file called "a=b.txt" stays whole.
        const std::string name = is_option && equals != nullptr ? std::string(argument, equals) : argument;
        const char *inline_value = is_option && equals != nullptr ? equals + 1 : nullptr;
        // The whole argument is compared, not name, so "--help=x" ends as an unknown option. Help
        // and version exit at once: later arguments are not looked at, but a fault in an earlier
        // one has already ended the run.
        if (std::strcmp(argument, "--help") == 0 || std::strcmp(argument, "-h") == 0) {
            print_help();
            std::exit(tool_finish(TOOL_WELL));
        } else if (std::strcmp(argument, "--version") == 0) {
            std::printf("prvocisla-verify %s\n", PRVOCISLA_VERSION);
            std::exit(tool_finish(TOOL_WELL));
        } else if (name == "--console") {
            asked.console_name = option_value(name, inline_value, argc, argv, k);
        } else if (long long *target = option_target(asked, name)) {
            *target = parse_count(option_value(name, inline_value, argc, argv, k), name.c_str());
        } else if (argument[0] == '-' && argument[1] != '\0') {
            // A lone "-" does not come here, since it has no second character; it goes on to be
            // taken as the file name.
            usage_error("unknown option %s", argument);
        } else if (have_file) {
            usage_error("more than one file given (%s)", argument);
        } else {
            asked.file_name = argument;
            have_file = true;
        }
    }
    check_request(asked);
    return asked;
}
