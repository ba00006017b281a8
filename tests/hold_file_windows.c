/* hold_file_windows.c: opens a file as another program would, for the given
 * seconds: "run" for writing with other writers denied, as a run holds
 * prvocisla.txt; "viewer" for reading with only readers let in, as many
 * viewers do; "writer" for writing with everyone let in. Says "held" on
 * standard output once it holds it; exits 1 when it cannot open it. */
#include <share.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <windows.h>

/* Opens the file in the given way; returns whether it could. */
static int hold(const char *name, const char *way, DWORD seconds)
{
    if (strcmp(way, "viewer") == 0) {
        HANDLE file = CreateFileA(name, GENERIC_READ, FILE_SHARE_READ, NULL, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL, NULL);
        if (file == INVALID_HANDLE_VALUE) {
            return 0;
        }
        printf("held\n");
        fflush(stdout);
        Sleep(seconds * 1000);
        CloseHandle(file);
        return 1;
    }
    FILE *file = _fsopen(name, "r+", strcmp(way, "run") == 0 ? _SH_DENYWR : _SH_DENYNO);
    if (file == NULL) {
        return 0;
    }
    printf("held\n");
    fflush(stdout);
    Sleep(seconds * 1000);
    fclose(file);
    return 1;
}

int main(int argc, char **argv)
{
    if (argc != 4 || (strcmp(argv[3], "run") != 0 && strcmp(argv[3], "viewer") != 0 &&
                      strcmp(argv[3], "writer") != 0)) {
        fprintf(stderr, "usage: hold_file_windows FILE SECONDS run|viewer|writer\n");
        return 2;
    }
    if (!hold(argv[1], argv[3], (DWORD)atoi(argv[2]))) {
        fprintf(stderr, "hold_file_windows: cannot open %s\n", argv[1]);
        return 1;
    }
    return 0;
}
