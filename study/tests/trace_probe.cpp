// trace_probe.cpp: a known answer for the trace's thread labels. In each of a
// few parallel regions, OpenMP thread t sleeps (t + 1) * 25 ms before it takes
// the critical section, so the trace's search slice of the thread it calls t
// must grow with t, whatever order the threads started in.
#include <chrono>
#include <thread>

#include <omp.h>

int main()
{
    for (int region = 0; region < 3; ++region) {
#pragma omp parallel
        {
            const int t = omp_get_thread_num();
            std::this_thread::sleep_for(std::chrono::milliseconds(25 * (t + 1)));
#pragma omp critical
            {
            }
        }
    }
    return 0;
}
