// Two builtins that ./run.sh loads with `enable -f` once they are built: the lock and the change check a later
// start needs, run by the shell itself. As commands (flock, find) each cost a process start, and the holder
// waits for every one of them before the window shows.
#include <config.h>

#include <errno.h>
#include <ftw.h>
#include <limits.h>
#include <string.h>
#include <sys/file.h>
#include <sys/stat.h>

#include "builtins.h"
#include "shell.h"

// These two need the shell's types from the two above.
#include "bashgetopt.h"
#include "common.h"

// flock [-s|-x] [-n] FD: locks an open descriptor as flock(1) does. The lock belongs to the shell's open file,
// so it holds until the descriptor is closed. With -n, a lock held elsewhere gives status 1 at once.
static int flock_builtin(WORD_LIST* list)
{
    int operation = LOCK_EX;
    int nonblocking = 0;
    int option;
    reset_internal_getopt();
    while ((option = internal_getopt(list, "sxn")) != -1)
    {
        switch (option)
        {
        case 's':
            operation = LOCK_SH;
            break;
        case 'x':
            operation = LOCK_EX;
            break;
        case 'n':
            nonblocking = LOCK_NB;
            break;
            CASE_HELPOPT;
        default:
            builtin_usage();
            return EX_USAGE;
        }
    }
    list = loptend;
    if (list == NULL || list->next != NULL)
    {
        builtin_usage();
        return EX_USAGE;
    }
    intmax_t descriptor = -1;
    if (!legal_number(list->word->word, &descriptor) || descriptor < 0 || descriptor > INT_MAX)
    {
        builtin_error("%s: not a file descriptor", list->word->word);
        return EXECUTION_FAILURE;
    }
    while (flock((int)descriptor, operation | nonblocking) != 0)
    {
        if (errno == EINTR)
        {
            // Ctrl-C or a terminating signal while waiting ends the script as it would end flock(1).
            QUIT;
            continue;
        }
        if (errno != EWOULDBLOCK)
        {
            builtin_error("%s: %s", list->word->word, strerror(errno));
        }
        return EXECUTION_FAILURE;
    }
    return EXECUTION_SUCCESS;
}

static char* flock_doc[] = {
    "Lock an open file descriptor.",
    "",
    "Takes an exclusive lock (-x, the default) or a shared one (-s) on FD,",
    "waiting for it unless -n is given. Exit status 1 when -n finds the lock held.",
    NULL,
};

struct builtin flock_struct = {
    "flock", flock_builtin, BUILTIN_ENABLED, flock_doc, "flock [-s|-x] [-n] fd", 0,
};

static struct timespec stamp_time;

enum
{
    nothing_newer = 0,
    found_newer = 1,
    unreadable = 2
};

static int is_newer_than_stamp(const char* path, const struct stat* status, int type, struct FTW* where)
{
    (void)path;
    (void)where;
    if (type == FTW_NS || type == FTW_DNR)
    {
        return unreadable;
    }
    if (status->st_mtim.tv_sec != stamp_time.tv_sec)
    {
        return status->st_mtim.tv_sec > stamp_time.tv_sec ? found_newer : nothing_newer;
    }
    return status->st_mtim.tv_nsec > stamp_time.tv_nsec ? found_newer : nothing_newer;
}

// any_newer STAMP PATH...: status 0 when a file or folder among the paths, folders walked whole, changed after
// the stamp (as find's -newer compares them); 1 when none did; 2 when the stamp or a path cannot be read.
static int any_newer_builtin(WORD_LIST* list)
{
    if (no_options(list))
    {
        return EX_USAGE;
    }
    list = loptend;
    if (list == NULL || list->next == NULL)
    {
        builtin_usage();
        return EX_USAGE;
    }
    struct stat stamp;
    if (stat(list->word->word, &stamp) != 0)
    {
        return unreadable;
    }
    stamp_time = stamp.st_mtim;
    for (WORD_LIST* path = list->next; path != NULL; path = path->next)
    {
        QUIT;
        switch (nftw(path->word->word, is_newer_than_stamp, 16, FTW_PHYS))
        {
        case nothing_newer:
            break;
        case found_newer:
            return EXECUTION_SUCCESS;
        default:
            return unreadable;
        }
    }
    return EXECUTION_FAILURE;
}

static char* any_newer_doc[] = {
    "Tell whether anything changed after a stamp file.",
    "",
    "Exit status 0 when a file or folder among the PATHs, folders walked whole,",
    "was modified after STAMP; 1 when none was; 2 when STAMP or a PATH cannot be read.",
    NULL,
};

struct builtin any_newer_struct = {
    "any_newer", any_newer_builtin, BUILTIN_ENABLED, any_newer_doc, "any_newer stamp path...", 0,
};
