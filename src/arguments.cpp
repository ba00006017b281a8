// arguments.cpp: the command line. The program searches without arguments;
// --help (also -h, -?, /?, /h and /help) and --version answer, a mistyped
// option is refused, and neither touches any file: a finished result stays as
// it was.
#include "prvocisla.h"

#include <cstdio>
#include <cstring>

// Each build names itself: prvocisla, or prvocisla_small with its lowered limit.
#ifndef PRVOCISLA_PROGRAM_NAME
#define PRVOCISLA_PROGRAM_NAME "prvocisla"
#endif

// The first line of --help, and the middle one of a refusal.
static const char USAGE_FORMAT[] = "Pouzitie: %s [--help | -h | --version]\n";
// A refusal: what was refused, the usage line, and where to go from here.
static const char REFUSED_FORMAT[] = "%s: neznama volba '%s'\n";
static const char REFUSAL_HINT_FORMAT[] =
    "Pocet vlakien urcuje premenna OMP_NUM_THREADS; viac povie '%s --help'.\n";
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

static bool is_help_request(const char *argument)
{
    static const char *const requests[] = {"--help", "-h", "-?", "/?", "/h", "/help"};
    for (const char *request : requests) {
        if (std::strcmp(argument, request) == 0) {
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

// On standard error alone: standard output may be where a result is kept.
static int refuse_option(const char *argument)
{
    std::fprintf(stderr, REFUSED_FORMAT, PRVOCISLA_PROGRAM_NAME, argument);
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
