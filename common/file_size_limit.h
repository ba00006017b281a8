// file_size_limit.h: a limit on file size (ulimit -f, a quota's) turned from a
// signal into a failed write, for every program of the project.
#ifndef PRVOCISLA_FILE_SIZE_LIMIT_H
#define PRVOCISLA_FILE_SIZE_LIMIT_H

#include <csignal>

// SIGXFSZ would kill the program without a word, even at its first line to a
// console that is a file under the same limit; ignored, the write fails with
// EFBIG, and the program says so as for a full disk. Called first in main.
inline void let_file_size_limit_fail_writes()
{
#ifdef SIGXFSZ
    std::signal(SIGXFSZ, SIG_IGN);
#endif
}

#endif
