// verify_console.cpp: checks a run's console, read a line at a time: its head
// (the greetings, the empty line and the banner) before the file is read, and
// its tail (the progress lines and the total) against the file just checked.
#include "verify.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

// Moves to the next line; every line ends as the first one does.
static void next_console_line(console_log &log)
{
    log.text.clear();
    log.line += 1;
    int c;
    while ((c = std::getc(log.in)) != EOF && c != '\n') {
        if (log.text.size() == LONGEST_CONSOLE_LINE) {
            report_fault(log.name, log.line, "the line is longer than %zu bytes", LONGEST_CONSOLE_LINE);
        }
        log.text.push_back(static_cast<char>(c));
    }
    if (c == EOF && std::ferror(log.in)) {
        tool_unreadable("read", log.name, errno);
    }
    log.held = c != EOF;
    if (c == EOF && !log.text.empty()) {
        report_fault(log.name, log.line, "the line does not end in \"%s\"", log.crlf ? "\\r\\n" : "\\n");
    }
    if (!log.held) {
        return;
    }
    const bool crlf = !log.text.empty() && log.text.back() == '\r';
    if (log.line == 1) {
        log.crlf = crlf;
    } else if (crlf != log.crlf) {
        report_fault(log.name, log.line, "the line does not end in \"%s\", as the first line does", log.crlf ? "\\r\\n" : "\\n");
    }
    log.text.resize(log.text.size() - (crlf ? 1 : 0));
}

void open_console(console_log &log, const char *name)
{
    log.name = name;
    log.in = std::fopen(name, "rb");
    if (log.in == nullptr) {
        tool_unreadable("open", name, errno);
    }
    next_console_line(log);
}

static void expect_console_line(console_log &log, const std::string &expected)
{
    if (!log.held) {
        report_fault(log.name, log.line, "the console ends; expected \"%s\"", expected.c_str());
    }
    if (log.text != expected) {
        report_fault(log.name, log.line, "expected \"%s\", found \"%s\"", expected.c_str(), log.text.c_str());
    }
    next_console_line(log);
}

// The console's texts are written here again on purpose, not taken from the
// program's header: the verifier checks the program's.
const std::string GREETING = "Ahoj z vlakna ";

// The thread number of a greeting in plain digits, or -1 when the line is
// no greeting of a thread the program can have.
static long long greeting_thread(const console_log &log)
{
    if (!log.held || log.text.compare(0, GREETING.size(), GREETING) != 0) {
        return -1;
    }
    const std::string number = log.text.substr(GREETING.size());
    const bool plain = !number.empty() && number.size() <= 7 && (number == "0" || number[0] != '0') &&
                       number.find_first_not_of("0123456789") == std::string::npos;
    const long long thread = plain ? std::atoll(number.c_str()) : -1;
    return thread < MOST_THREADS ? thread : -1;
}

// One greeting from each thread 0 to T - 1, in any order, where T is the team
// given with --threads, or else the number of greetings. Returns T.
static long long check_greetings(console_log &log, long long team)
{
    std::vector<bool> greeted(static_cast<std::size_t>(team > 0 ? team : MOST_THREADS), false);
    long long threads = 0;
    long long highest = -1;
    while (team == 0 ? log.held && log.text.compare(0, GREETING.size(), GREETING) == 0 : threads < team) {
        const long long thread = greeting_thread(log);
        if (thread < 0 || (team > 0 && thread >= team) || greeted[thread]) {
            report_fault(log.name, log.line, "expected a greeting from one of the %s threads not yet greeted, found \"%s\"",
                         team > 0 ? std::to_string(team).c_str() : "team's",
                         log.held ? log.text.c_str() : "(the end of the console)");
        }
        greeted[thread] = true;
        highest = thread > highest ? thread : highest;
        threads += 1;
        next_console_line(log);
    }
    if (threads == 0) {
        report_fault(log.name, log.line, "expected \"Ahoj z vlakna 0\", the first greeting");
    }
    if (highest >= threads) {
        report_fault(log.name, log.line, "%lld threads greeted, but thread %lld among them: a thread below it did not greet",
                     threads, highest);
    }
    return threads;
}

// The banner names omp_get_max_threads(), an int, which OMP_THREAD_LIMIT or
// OMP_DYNAMIC can leave above the team that greeted, never below it. Returns it.
static long long check_banner(console_log &log, long long threads)
{
    const std::string before = "Hladam prvocisla pomocou ";
    const std::string after = " jadier a zapisujem do suboru 'prvocisla.txt'...";
    const std::string &text = log.text;
    const bool framed = log.held && text.size() > before.size() + after.size() &&
                        text.compare(0, before.size(), before) == 0 &&
                        text.compare(text.size() - after.size(), after.size(), after) == 0;
    const std::string number = framed ? text.substr(before.size(), text.size() - before.size() - after.size()) : "";
    const bool plain = !number.empty() && number.size() <= 10 && number[0] != '0' &&
                       number.find_first_not_of("0123456789") == std::string::npos;
    const long long banner = plain ? std::atoll(number.c_str()) : 0;
    if (banner < threads || banner > MOST_BANNER_THREADS) {
        report_fault(log.name, log.line, "expected \"%s%lld%s\" with %lld to %lld threads, found \"%s\"", before.c_str(),
                     threads, after.c_str(), threads, MOST_BANNER_THREADS, log.held ? text.c_str() : "(the end of the console)");
    }
    next_console_line(log);
    return banner;
}

// The greetings, the empty line after them and the banner.
console_head check_console_head(console_log &log, long long team)
{
    console_head head;
    head.greeted = check_greetings(log, team);
    expect_console_line(log, "");
    head.banner = check_banner(log, head.greeted);
    return head;
}

// The rest of the console a complete run prints, after its banner, against
// the file just checked. Its lines may end otherwise than the file's: a
// console captured through a terminal ends them in "\r\n".
void check_console_tail(const verification &v, console_log &log)
{
    expect_console_line(log, "");
    for (long long written = PENDING_CAPACITY + 1; written <= v.line; written += PENDING_CAPACITY) {
        expect_console_line(log, "Najdenych " + std::to_string(written) + " prvocisiel...");
    }
    expect_console_line(log, "Hotovo! Celkovo najdenych: " + std::to_string(v.line));
    if (log.held) {
        report_fault(log.name, log.line, "expected the end of the console, found \"%s\"", log.text.c_str());
    }
    std::fclose(log.in);
}
