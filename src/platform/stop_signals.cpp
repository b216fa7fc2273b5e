// stop_signals.cpp - a run without a window stopped from outside: Ctrl-C (SIGINT) or a
// service manager's SIGTERM.
//
// The handler only notes the signal.  The run looks at the note between its steps (a fetch
// asks every 50 ms while it waits for bytes), so that a stop never cuts a file or a log
// row in half: what is being written is finished, or taken away, before the run ends.

#include <poll.h>
#include <unistd.h>

#include <csignal>
#include <ctime>

#include "platform/platform.h"
#include "platform/posix.h"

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
