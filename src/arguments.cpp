// arguments.cpp: the command line. The program searches without arguments;
// --help (also -h, -?, and /?, /h and /help in any case) and --version
// answer, a mistyped option is refused and shown safely, and neither touches
// any file: a finished result stays as it was.
#include "prvocisla.h"

#include <cctype>
#include <cstdio>
#include <cstring>

// Each build names itself: prvocisla, or prvocisla_small with its lowered limit.
#ifndef PRVOCISLA_PROGRAM_NAME
#define PRVOCISLA_PROGRAM_NAME "prvocisla"
#endif

// The rest of --help, with the search limit for its number.
static const char HELP_FORMAT[] =
    "Najde vsetky prvocisla mensie ako %lld skusobnym delenim na vlaknach OpenMP\n"
    "a zapise ich, kazde na svoj cislovany riadok, do suboru 'prvocisla.txt'\n"
    "v aktualnom priecinku. Existujuci subor s tym menom nahradi.\n"
    "Uplny beh do 1000000000 najde 50847534 prvocisiel, zapise 948476493 bajtov\n"
    "(950 MB) a na 2 jadrach trva asi 12 minut; riadky 'Najdenych N prvocisiel...'\n"
    "ukazuju, kolko z nich uz je v subore.\n"
    "Pocet vlakien (v uvode 'pomocou N jadier') urcuje OMP_NUM_THREADS;\n"
    "ine argumenty sa ignoruju.\n"
    "Viac v " PRVOCISLA_DOCS_PLACE ";\nsubor overi prvocisla-verify.\n";
// A build with a lowered limit says so beside its version.
static const char SMALL_BUILD_FORMAT[] = "prvocisla %s, mala zostava: hlada len prvocisla mensie ako %lld\n";

// Letters compared without regard to case, as Windows reads its options.
static bool same_ignoring_case(const char *a, const char *b)
{
    for (; *a != '\0' && *b != '\0'; ++a, ++b) {
        if (std::tolower(static_cast<unsigned char>(*a)) != std::tolower(static_cast<unsigned char>(*b))) {
            return false;
        }
    }
    return *a == *b;
}

// Dash options are matched exactly; Windows' slash options in any case
// (/HELP, /H), as its own programs take them.
static bool is_help_request(const char *argument)
{
    static const char *const dash_requests[] = {"--help", "-h", "-?"};
    static const char *const slash_requests[] = {"/?", "/h", "/help"};
    for (const char *request : dash_requests) {
        if (std::strcmp(argument, request) == 0) {
            return true;
        }
    }
    for (const char *request : slash_requests) {
        if (same_ignoring_case(argument, request)) {
            return true;
        }
    }
    return false;
}

// A lone "-" is no option; anything else that starts with "-" is meant as
// one, and so is a word that starts with a dash that a copy from a formatted
// document puts in its place (UTF-8: the minus sign, the en and the em dash).
static bool looks_like_option(const char *argument)
{
    static const char *const dash_lookalikes[] = {"\xE2\x88\x92", "\xE2\x80\x93", "\xE2\x80\x94"};
    if (argument[0] == '-' && argument[1] != '\0') {
        return true;
    }
    for (const char *dash : dash_lookalikes) {
        if (std::strncmp(argument, dash, std::strlen(dash)) == 0) {
            return true;
        }
    }
    return false;
}

static void print_version(long long limit)
{
    if (limit == COMPLETE_SEARCH_LIMIT) {
        std::printf("prvocisla %s\n", PRVOCISLA_VERSION);
    } else {
        std::printf(SMALL_BUILD_FORMAT, PRVOCISLA_VERSION, limit);
    }
}

// The length of the printable UTF-8 character at text, or 0 for a control
// byte, a byte that is no UTF-8, or a C1 control (U+0080 to U+009F), which
// some terminals obey as they do the escape character.
static int printable_length(const unsigned char *text)
{
    const unsigned char lead = text[0];
    if (lead >= 0x20 && lead < 0x7F) {
        return 1;
    }
    const int length = lead >= 0xC2 && lead <= 0xDF ? 2 : lead >= 0xE0 && lead <= 0xEF ? 3
                       : lead >= 0xF0 && lead <= 0xF4                                  ? 4
                                                                                        : 0;
    // The second byte's range shuts out C1 controls, overlong forms, surrogates
    // and code points past U+10FFFF.
    const unsigned char low = lead == 0xC2 ? 0xA0 : lead == 0xE0 ? 0xA0 : lead == 0xF0 ? 0x90 : 0x80;
    const unsigned char high = lead == 0xED ? 0x9F : lead == 0xF4 ? 0x8F : 0xBF;
    for (int k = 1; k < length; ++k) {
        if (text[k] < (k == 1 ? low : 0x80) || text[k] > (k == 1 ? high : 0xBF)) {
            return 0;
        }
    }
    return length;
}

// Echoes a refused argument as careful tools quote what they refuse: what
// cannot be printed as it is shows as \xHH, so that the echo cannot steer the
// terminal.
static void print_quoted(std::FILE *stream, const char *argument)
{
    const unsigned char *text = reinterpret_cast<const unsigned char *>(argument);
    while (*text != '\0') {
        const int length = printable_length(text);
        if (length > 0) {
            std::fwrite(text, 1, static_cast<std::size_t>(length), stream);
            text += length;
        } else {
            std::fprintf(stream, "\\x%02X", *text);
            text += 1;
        }
    }
}

// On standard error alone: standard output may be where a result is kept.
static int refuse_option(const char *argument)
{
    std::fprintf(stderr, REFUSED_PREFIX_FORMAT, PRVOCISLA_PROGRAM_NAME);
    print_quoted(stderr, argument);
    std::fputs(REFUSED_SUFFIX, stderr);
    std::fprintf(stderr, USAGE_FORMAT, PRVOCISLA_PROGRAM_NAME);
    std::fprintf(stderr, REFUSAL_HINT_FORMAT, PRVOCISLA_PROGRAM_NAME);
    return 2;
}

// The status of an answered or refused command line, or -1 when the run goes on.
int answered_arguments(int argc, char **argv, long long limit)
{
    for (int k = 1; k < argc; ++k) {
        if (is_help_request(argv[k])) {
            std::printf(USAGE_FORMAT, PRVOCISLA_PROGRAM_NAME);
            std::printf(HELP_FORMAT, limit);
            return console_checked(0);
        }
        if (std::strcmp(argv[k], "--version") == 0) {
            print_version(limit);
            return console_checked(0);
        }
    }
    for (int k = 1; k < argc; ++k) {
        if (looks_like_option(argv[k])) {
            return refuse_option(argv[k]);
        }
    }
    return -1;
}
