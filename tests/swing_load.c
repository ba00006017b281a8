/* swing_load.c: preloaded into the program so that libgomp, with
 * OMP_DYNAMIC=true, changes its team between parallel regions: it sizes a
 * dynamic team as the processors less the load average, read once a region.
 * This getloadavg reports a load of 1 for the first region, the greetings,
 * and none for the others. */
#include <stdlib.h>

int getloadavg(double loads[], int count)
{
    static int calls; /* only the main thread opens regions */
    calls += 1;
    for (int k = 0; k < count; ++k) {
        loads[k] = calls == 1 ? 1.0 : 0.0;
    }
    return count;
}
