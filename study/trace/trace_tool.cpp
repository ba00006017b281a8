// trace_tool.cpp: an OpenMP tools-interface (OMPT) tool that the runtime loads
// into the unchanged program when OMP_TOOL_LIBRARIES names it. It stamps, per
// thread and per parallel region, the moments that divide a worker's time:
// task start, lock request, lock acquired, lock released, barrier start and
// end. Events go into per-thread buffers sized up front and are written once,
// when the runtime shuts down, to PRVOCISLA_TRACE_OUT (prvocisla-trace.txt).
#include "prvocisla.h"
#include "trace_events.h"

#include <omp-tools.h>

#include <sys/stat.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace {

struct thread_trace {
    trace_event *events;
    int slot;             // the thread's number: the order it started in
    std::int64_t count;
    std::int64_t dropped;
    int region;           // the region this thread works in now
};

constexpr std::int64_t MOST_CAPACITY = 50000000; // events a thread; 1.2 GB of them

thread_trace *threads[MOST_TRACED_THREADS];
std::atomic<int> thread_count{0};
std::int64_t capacity = 200000;
std::int64_t started_ns = 0;
std::int64_t started_size = -1;      // the output file's size when the tool starts
std::atomic<int> untraced_threads{0}; // threads without a buffer: beyond MOST_TRACED_THREADS, or no memory
int next_region = 0;                 // only the initial thread forks regions
thread_local thread_trace *mine = nullptr;

std::int64_t now_ns()
{
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<std::int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec;
}

std::int64_t output_size()
{
    struct stat file;
    return stat(OUTPUT_FILE_NAME, &file) == 0 ? static_cast<std::int64_t>(file.st_size) : -1;
}

void record(char kind, std::int64_t value = 0)
{
    thread_trace *t = mine;
    if (t == nullptr) {
        return;
    }
    if (t->count == capacity) {
        t->dropped += 1;
        return;
    }
    t->events[t->count] = trace_event{now_ns(), value, t->region, static_cast<std::int16_t>(t->slot), kind};
    t->count += 1;
}

void on_thread_begin(ompt_thread_t, ompt_data_t *)
{
    const int slot = thread_count.fetch_add(1);
    if (slot == MOST_TRACED_THREADS) {
        std::fprintf(stderr, "prvocisla trace: more than %d threads: thread %d and those after it are not "
                             "traced\n", MOST_TRACED_THREADS, slot);
    }
    if (slot >= MOST_TRACED_THREADS) {
        untraced_threads.fetch_add(1);
        return;
    }
    thread_trace *t = static_cast<thread_trace *>(std::calloc(1, sizeof(thread_trace)));
    trace_event *events = static_cast<trace_event *>(std::malloc(static_cast<std::size_t>(capacity) * sizeof(trace_event)));
    if (t == nullptr || events == nullptr) {
        std::fprintf(stderr, "prvocisla trace: no memory for the events of thread %d: it is not traced\n", slot);
        std::free(events);
        std::free(t);
        untraced_threads.fetch_add(1);
        return;
    }
    t->events = events;
    t->slot = slot;
    t->region = -1;
    threads[slot] = t;
    mine = t;
}

void on_parallel_begin(ompt_data_t *, const ompt_frame_t *, ompt_data_t *parallel_data,
                       unsigned int requested, int, const void *)
{
    parallel_data->value = static_cast<std::uint64_t>(next_region);
    if (mine != nullptr) {
        mine->region = next_region;
    }
    next_region += 1;
    record(REGION_BEGIN, requested);
}

void on_parallel_end(ompt_data_t *parallel_data, ompt_data_t *, int, const void *)
{
    if (mine != nullptr) {
        mine->region = static_cast<int>(parallel_data->value);
    }
    record(REGION_END, output_size());
}

void on_implicit_task(ompt_scope_endpoint_t endpoint, ompt_data_t *parallel_data, ompt_data_t *,
                      unsigned int, unsigned int index, int flags)
{
    if ((flags & ompt_task_initial) != 0 || endpoint != ompt_scope_begin || parallel_data == nullptr) {
        return;
    }
    if (mine != nullptr) {
        mine->region = static_cast<int>(parallel_data->value);
    }
    record(TASK_BEGIN, index);
}

void on_mutex_acquire(ompt_mutex_t kind, unsigned int, unsigned int, ompt_wait_id_t, const void *)
{
    if (kind == ompt_mutex_critical) {
        record(LOCK_REQUEST);
    }
}

// Inside the lock nobody else writes to the file, so its size here tells what
// the previous holder wrote.
void on_mutex_acquired(ompt_mutex_t kind, ompt_wait_id_t, const void *)
{
    if (kind == ompt_mutex_critical) {
        record(LOCK_ACQUIRED, output_size());
    }
}

void on_mutex_released(ompt_mutex_t kind, ompt_wait_id_t, const void *)
{
    if (kind == ompt_mutex_critical) {
        record(LOCK_RELEASED);
    }
}

void on_sync_region(ompt_sync_region_t kind, ompt_scope_endpoint_t endpoint, ompt_data_t *,
                    ompt_data_t *, const void *)
{
    if (kind == ompt_sync_region_barrier_implicit || kind == ompt_sync_region_barrier_implicit_parallel) {
        record(endpoint == ompt_scope_begin ? BARRIER_BEGIN : BARRIER_END);
    }
}

// Plain decimal digits only: no sign, no blanks.
bool parse_capacity(const char *text, std::int64_t &value)
{
    const std::size_t length = std::strlen(text);
    if (length == 0 || length > 9 || std::strspn(text, "0123456789") != length) {
        return false;
    }
    value = std::strtoll(text, nullptr, 10);
    return value >= 1 && value <= MOST_CAPACITY;
}

int initialize(ompt_function_lookup_t lookup, int, ompt_data_t *)
{
    if (const char *text = std::getenv("PRVOCISLA_TRACE_CAPACITY")) {
        std::int64_t value = 0;
        if (parse_capacity(text, value)) {
            capacity = value;
        } else {
            std::fprintf(stderr, "prvocisla trace: PRVOCISLA_TRACE_CAPACITY=%s refused (1 to %lld events "
                                 "a thread); keeping %lld\n",
                         text, static_cast<long long>(MOST_CAPACITY), static_cast<long long>(capacity));
        }
    }
    started_ns = now_ns();
    started_size = output_size();
    auto set_callback = reinterpret_cast<ompt_set_callback_t>(lookup("ompt_set_callback"));
    set_callback(ompt_callback_thread_begin, reinterpret_cast<ompt_callback_t>(&on_thread_begin));
    set_callback(ompt_callback_parallel_begin, reinterpret_cast<ompt_callback_t>(&on_parallel_begin));
    set_callback(ompt_callback_parallel_end, reinterpret_cast<ompt_callback_t>(&on_parallel_end));
    set_callback(ompt_callback_implicit_task, reinterpret_cast<ompt_callback_t>(&on_implicit_task));
    set_callback(ompt_callback_mutex_acquire, reinterpret_cast<ompt_callback_t>(&on_mutex_acquire));
    set_callback(ompt_callback_mutex_acquired, reinterpret_cast<ompt_callback_t>(&on_mutex_acquired));
    set_callback(ompt_callback_mutex_released, reinterpret_cast<ompt_callback_t>(&on_mutex_released));
    set_callback(ompt_callback_sync_region, reinterpret_cast<ompt_callback_t>(&on_sync_region));
    return 1;
}

// One thread's events, and the count of those its full buffer lost, which the
// report reads as a mark of an incomplete trace.
void write_thread(std::FILE *out, const thread_trace &t, std::int64_t finished_ns)
{
    for (std::int64_t k = 0; k < t.count; ++k) {
        const trace_event &e = t.events[k];
        std::fprintf(out, TRACE_LINE_FORMAT, static_cast<int>(e.thread), e.kind, static_cast<int>(e.region),
                     static_cast<long long>(e.time_ns), static_cast<long long>(e.value));
    }
    if (t.dropped > 0) {
        std::fprintf(out, TRACE_LINE_FORMAT, t.slot, EVENTS_DROPPED, -1, static_cast<long long>(finished_ns),
                     static_cast<long long>(t.dropped));
        std::fprintf(stderr, "prvocisla trace: thread %d dropped %lld events (raise PRVOCISLA_TRACE_CAPACITY)\n",
                     t.slot, static_cast<long long>(t.dropped));
    }
}

// Whether the events path is the program's output file, by name or as the same file.
bool names_output_file(const char *name)
{
    struct stat events;
    struct stat output;
    return std::strcmp(name, OUTPUT_FILE_NAME) == 0 ||
           (stat(name, &events) == 0 && stat(OUTPUT_FILE_NAME, &output) == 0 && events.st_dev == output.st_dev &&
            events.st_ino == output.st_ino);
}

// The runtime shuts down after main has returned: every worker is idle.
void finalize(ompt_data_t *)
{
    const std::int64_t finished_ns = now_ns();
    const char *set_name = std::getenv("PRVOCISLA_TRACE_OUT");
    const char *name = set_name != nullptr ? set_name : "prvocisla-trace.txt";
    if (names_output_file(name)) {
        std::fprintf(stderr, "prvocisla trace: PRVOCISLA_TRACE_OUT=%s is the program's own %s: refused, "
                             "the trace is lost\n", name, OUTPUT_FILE_NAME);
        return;
    }
    std::FILE *out = std::fopen(name, "w");
    if (out == nullptr) {
        std::fprintf(stderr, "prvocisla trace: cannot open %s: %s\n", name, std::strerror(errno));
        return;
    }
    std::fprintf(out, "# thread kind region time_ns value\n");
    std::fprintf(out, TRACE_LINE_FORMAT, -1, TRACE_STARTED, -1, static_cast<long long>(started_ns),
                 static_cast<long long>(started_size));
    const int started = thread_count.load();
    for (int slot = 0; slot < started && slot < MOST_TRACED_THREADS; ++slot) {
        if (threads[slot] != nullptr) {
            write_thread(out, *threads[slot], finished_ns);
        }
    }
    if (untraced_threads.load() > 0) {
        std::fprintf(out, TRACE_LINE_FORMAT, -1, THREADS_UNTRACED, -1, static_cast<long long>(finished_ns),
                     static_cast<long long>(untraced_threads.load()));
    }
    std::fprintf(out, TRACE_LINE_FORMAT, -1, TRACE_FINISHED, -1, static_cast<long long>(finished_ns),
                 static_cast<long long>(output_size()));
    const bool written = !std::ferror(out);
    if (std::fclose(out) != 0 || !written) {
        std::fprintf(stderr, "prvocisla trace: cannot write the events to %s: the trace is lost\n", name);
    }
}

ompt_start_tool_result_t tool{&initialize, &finalize, {0}};

} // namespace

extern "C" ompt_start_tool_result_t *ompt_start_tool(unsigned int, const char *)
{
    return &tool;
}
