// prvocisla_facts.cpp: prints the facts that the scripts need, as JSON: from the
// shared header the complete search limit, the block's span, the batch's
// capacity, every console text by its name and the statuses every tool ends
// with; from the verifier's header the limits its page states; from the build the small build's limit,
// the version and the release date. The build writes it to
// prvocisla-facts.json, so that no script reads the sources' text.
#include <cstdio>
#include <cstring>

#include "prvocisla.h"
#include "tool_status.h"
#include "verify.h"

namespace {

struct named_text {
    const char *name;
    const char *text;
};

// The texts of the program's console, in the header's order.
constexpr named_text CONSOLE_TEXTS[] = {
    {"GREETING_FORMAT", GREETING_FORMAT},
    {"BANNER_FORMAT", BANNER_FORMAT},
    {"PROGRESS_FORMAT", PROGRESS_FORMAT},
    {"TOTAL_FORMAT", TOTAL_FORMAT},
    {"ALLOCATION_FAILED", ALLOCATION_FAILED},
    {"FILE_WRITE_FAILED", FILE_WRITE_FAILED},
    {"OPEN_FAILED_FORMAT", OPEN_FAILED_FORMAT},
    {"FILE_LOCKED", FILE_LOCKED},
    {"FILE_HELD", FILE_HELD},
    {"FILE_LOST", FILE_LOST},
    {"FILE_GROWN", FILE_GROWN},
    {"CONSOLE_IS_FILE", CONSOLE_IS_FILE},
    {"CONSOLE_CLOSED", CONSOLE_CLOSED},
    {"CONSOLE_WRITE_FAILED", CONSOLE_WRITE_FAILED},
    {"REFUSED_PREFIX_FORMAT", REFUSED_PREFIX_FORMAT},
    {"REFUSED_SUFFIX", REFUSED_SUFFIX},
    {"USAGE_FORMAT", USAGE_FORMAT},
    {"REFUSAL_HINT_FORMAT", REFUSAL_HINT_FORMAT},
};

struct named_status {
    const char *name;
    int status;
};

constexpr named_status STATUSES[] = {
    {"WELL", TOOL_WELL},
    {"WRONG", TOOL_WRONG},
    {"USAGE", TOOL_USAGE},
};

// A JSON string: quotes and backslashes escaped, control bytes as \u00XX.
void print_json_string(const char *text)
{
    std::putchar('"');
    for (const char *c = text; *c != '\0'; ++c) {
        const unsigned char byte = static_cast<unsigned char>(*c);
        if (byte == '"' || byte == '\\') {
            std::printf("\\%c", byte);
        } else if (byte < 0x20) {
            std::printf("\\u%04x", byte);
        } else {
            std::putchar(byte);
        }
    }
    std::putchar('"');
}

// The teams the end-to-end tests run the small build with, as the build sets them.
constexpr int END_TO_END_TEAM_SIZES[] = {END_TO_END_TEAMS};

} // namespace

int main(int argc, char **argv)
{
    tool_start("prvocisla-facts");
    if (argc > 1) {
        if (std::strcmp(argv[1], "--help") == 0) {
            std::printf("usage: prvocisla-facts\nPrints the search limit, the verifier's limits, the console's texts and the statuses as JSON.\n");
            return tool_finish(TOOL_WELL);
        }
        tool_usage("takes no arguments");
    }
    std::printf("{\n  \"COMPLETE_SEARCH_LIMIT\": %lld,\n  \"SMALL_SEARCH_LIMIT\": %lld,\n", COMPLETE_SEARCH_LIMIT,
                SMALL_SEARCH_LIMIT);
    std::printf("  \"BLOCK_SPAN\": %lld,\n  \"PENDING_CAPACITY\": %d,\n", BLOCK_SPAN,
                static_cast<int>(PENDING_CAPACITY));
    std::printf("  \"MOST_THREADS\": %lld,\n  \"MOST_BANNER_THREADS\": %lld,\n", MOST_THREADS,
                MOST_BANNER_THREADS);
    std::printf("  \"END_TO_END_TEAMS\": [");
    const char *comma = "";
    for (int team : END_TO_END_TEAM_SIZES) {
        std::printf("%s%d", comma, team);
        comma = ", ";
    }
    std::printf("],\n");
    std::printf("  \"VERSION\": ");
    print_json_string(PRVOCISLA_VERSION);
    std::printf(",\n  \"RELEASE_DATE\": ");
    print_json_string(PRVOCISLA_RELEASE_DATE);
    std::printf(",\n  \"console\": {");
    const char *separator = "\n    ";
    for (const named_text &entry : CONSOLE_TEXTS) {
        std::printf("%s\"%s\": ", separator, entry.name);
        print_json_string(entry.text);
        separator = ",\n    ";
    }
    std::printf("\n  },\n  \"status\": {");
    separator = "\n    ";
    for (const named_status &entry : STATUSES) {
        std::printf("%s\"%s\": %d", separator, entry.name, entry.status);
        separator = ",\n    ";
    }
    std::printf("\n  }\n}\n");
    return tool_finish(TOOL_WELL);
}
