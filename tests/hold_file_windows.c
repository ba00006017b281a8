/* hold_file_windows.c: holds a file open for writing with other writers denied,
 * as a run holds prvocisla.txt on Windows, for the given seconds. Says "held"
 * on standard output once it holds it; exits 1 when it cannot. */
#include <share.h>
#include <stdio.h>
#include <stdlib.h>
#include <windows.h>

int main(int argc, char **argv)
{
    if (argc != 3) {
        fprintf(stderr, "usage: hold_file_windows FILE SECONDS\n");
        return 2;
    }
    FILE *file = _fsopen(argv[1], "r+", _SH_DENYWR);
    if (file == NULL) {
        fprintf(stderr, "hold_file_windows: cannot open %s\n", argv[1]);
        return 1;
    }
    printf("held\n");
    fflush(stdout);
    Sleep((DWORD)(atoi(argv[2]) * 1000));
    fclose(file);
    return 0;
}
