// stop_signals.cpp - what the process is handed from outside: its standard descriptors,
// which may come closed, and the signals that stop a run without a window: Ctrl-C
// (SIGINT), a service manager's SIGTERM, a closed terminal's SIGHUP.
//
// The handler only notes the signal.  The run looks at the note between its steps (a fetch
// asks every 50 ms while it waits for bytes), so that a stop never cuts a file or a log
// row in half: what is being written is finished, or taken away, before the run ends.

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>

#include <csignal>
#include <ctime>

#include "platform/platform.h"
#include "platform/posix.h"

// DESIGN: Closed standard descriptors are opened on /dev/null first
void open_standard_descriptors(void) {
    for (int fd = 0; fd <= 2; fd++) {
        if (fcntl(fd, F_GETFD) >= 0 || errno != EBADF) {
            continue;
        }
        // The lowest free descriptor: fd itself, as those below it are open by now.
        int null = open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
        if (null >= 0 && null != fd) {
            dup2(null, fd);
            close(null);
        }
    }
}

static volatile std::sig_atomic_t stop_caught = 0;

static void note_stop(int) {
    stop_caught = 1;
}

void catch_stop_signals(void) {
    stop_caught = 0;
    struct sigaction action = {};
    action.sa_handler = note_stop;  // no SA_RESTART: a wait in progress returns with EINTR
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGHUP, &action, nullptr);  // the terminal the run was started from closed
}

int stop_signal_caught(void) {
    return stop_caught;
}

void use_stop_signals_host(void) {
    catch_stop_signals();
    // Work that must not be cut off (a save) asks between its steps, and undoes itself.
    host.close_requested = stop_signal_caught;
}

void wait_unless_stopped(long long wait_ms) {
    // The stop signals are held while the note is read, and let through only inside ppoll,
    // which they then end: one that comes just before the wait ends it too.
    sigset_t held, before;
    sigemptyset(&held);
    sigaddset(&held, SIGINT);
    sigaddset(&held, SIGTERM);
    sigaddset(&held, SIGHUP);
    sigprocmask(SIG_BLOCK, &held, &before);
    timespec end = {};
    clock_gettime(CLOCK_MONOTONIC, &end);
    end.tv_sec += time_t(wait_ms / 1000);
    end.tv_nsec += long(wait_ms % 1000) * 1000000L;
    if (end.tv_nsec >= 1000000000L) {
        end.tv_sec++;
        end.tv_nsec -= 1000000000L;
    }
    while (!stop_caught) {
        timespec now = {};
        clock_gettime(CLOCK_MONOTONIC, &now);
        timespec left = {end.tv_sec - now.tv_sec, end.tv_nsec - now.tv_nsec};
        if (left.tv_nsec < 0) {
            left.tv_sec--;
            left.tv_nsec += 1000000000L;
        }
        if (left.tv_sec < 0) {
            break;
        }
        ppoll(nullptr, 0, &left, &before);
    }
    sigprocmask(SIG_SETMASK, &before, nullptr);
}

int stderr_is_terminal(void) {
    return isatty(STDERR_FILENO);
}
