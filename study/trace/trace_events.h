// trace_events.h: the events the trace tool records and writes, one line each
// ("thread kind region time_ns value"), and its report reads back.
#ifndef PRVOCISLA_TRACE_EVENTS_H
#define PRVOCISLA_TRACE_EVENTS_H

#include <cstdint>

// The kinds of event, by the letter each is written as.
constexpr char TRACE_STARTED = 'S';   // the tool starts; thread -1, value the output file's size then (-1: none)
constexpr char TRACE_FINISHED = 'F';  // the runtime shuts down; thread -1, value the file's size
constexpr char REGION_BEGIN = 'P';    // the initial thread forks a region; value the team asked for
constexpr char REGION_END = 'E';      // the region has joined; value the output file's size
constexpr char TASK_BEGIN = 'B';      // a thread starts its part of a region; value its team index
constexpr char LOCK_REQUEST = 'R';    // the thread asks for the critical section
constexpr char LOCK_ACQUIRED = 'A';   // ... has it; value the output file's size
constexpr char LOCK_RELEASED = 'L';   // ... lets it go
constexpr char BARRIER_BEGIN = 'W';   // ... reaches the region's implicit barrier
constexpr char BARRIER_END = 'X';     // ... leaves it
constexpr char EVENTS_DROPPED = 'D';  // the thread's buffer was full; value the events it lost
constexpr char THREADS_UNTRACED = 'U'; // thread -1; value the threads without a buffer (beyond
                                       // MOST_TRACED_THREADS, or no memory for one)

constexpr int MOST_TRACED_THREADS = 1024; // threads with a buffer; also the largest team index read back

constexpr const char *TRACE_LINE_FORMAT = "%d %c %d %lld %lld\n";

struct trace_event {
    std::int64_t time_ns;
    std::int64_t value;
    std::int32_t region; // 0 the first region (the greeting), block k is region k + 1
    std::int16_t thread; // the tool's number for the thread, in the order threads started
    char kind;
};

#endif
