// arguments.cpp: the command line. The program searches without arguments;
// --help (also -h, -? and /?) and --version answer, a mistyped option is
// refused, and neither touches any file: a finished result stays as it was.
#include "prvocisla.h"

#include <cstdio>
#include <cstring>

// The first line of --help, and all that a mistyped option gets.
static const char USAGE[] = "Pouzitie: prvocisla [--help | -h | --version]\n";
// The rest of --help, with the search limit for its number.
static const char HELP_FORMAT[] =
    "Najde vsetky prvocisla mensie ako %lld skusobnym delenim na vlaknach OpenMP\n"
    "a zapise ich, kazde na svoj cislovany riadok, do suboru 'prvocisla.txt'\n"
    "v aktualnom priecinku. Existujuci subor s tym menom nahradi.\n"
    "Uplny beh do 1000000000 trva asi 12 minut na 2 jadrach a zapise 950 MB.\n"
    "Pocet vlakien urcuje OMP_NUM_THREADS; ine argumenty sa ignoruju.\n"
    "Viac v " PRVOCISLA_DOCS_PLACE ";\nsubor overi prvocisla-verify.\n";
// A build with a lowered limit says so beside its version.
static const char SMALL_BUILD_FORMAT[] = "prvocisla %s, mala zostava: hlada len prvocisla mensie ako %lld\n";

static bool is_help_request(const char *argument)
{
    return std::strcmp(argument, "--help") == 0 || std::strcmp(argument, "-h") == 0 ||
           std::strcmp(argument, "-?") == 0 || std::strcmp(argument, "/?") == 0;
}

// A lone "-" is no option; anything else that starts with "-" is meant as one.
static bool looks_like_option(const char *argument)
{
    return argument[0] == '-' && argument[1] != '\0';
}

static void print_version(long long limit)
{
    if (limit == COMPLETE_SEARCH_LIMIT) {
        std::printf("prvocisla %s\n", PRVOCISLA_VERSION);
    } else {
        std::printf(SMALL_BUILD_FORMAT, PRVOCISLA_VERSION, limit);
    }
}

// The status of an answered or refused command line, or -1 when the run goes on.
int answered_arguments(int argc, char **argv, long long limit)
{
    for (int k = 1; k < argc; ++k) {
        if (is_help_request(argv[k])) {
            std::fputs(USAGE, stdout);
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
            std::fputs(USAGE, stderr);
            return 2;
        }
    }
    return -1;
}
