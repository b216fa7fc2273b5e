// sim_main.cpp - dsoview-sim: the simulated oscilloscope on a pseudo-terminal.
//
//   dsoview-sim LINK [--unpaced] [--fault NAME] [--noise SEED]
//   dsoview-sim --version
//
// LINK becomes a symbolic link to the terminal's slave side; point the viewer's serial
// device at it.  Serves until SIGTERM or SIGINT, then removes LINK.  --noise SEED puts
// noise of 1 count rms on the live channels' samples, drawn from SEED (1 or more).

#include <pty.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "sim/sim.h"

static volatile std::sig_atomic_t stop_requested = 0;

static void request_stop(int) {
    stop_requested = 1;
}

static int usage(void) {
    std::fprintf(stderr,
                 "usage: dsoview-sim LINK [--unpaced] [--fault NAME] [--noise SEED]\nfaults:");
    for (const char *name : sim_fault_names) {
        std::fprintf(stderr, " %s", name);
    }
    std::fprintf(stderr, "\n");
    return 2;
}

int main(int argc, char **argv) {
    const char *link_path = nullptr;
    sim_options options = sim_default_options;
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
        std::printf("dsoview %s\n", DSOVIEW_VERSION);  // the package's version
        return 0;
    }
    for (int i = 1; i < argc; i++) {
        if (std::strcmp(argv[i], "--unpaced") == 0) {
            options.paced = 0;
        } else if (std::strcmp(argv[i], "--fault") == 0 && i + 1 < argc) {
            int fault = sim_fault_by_name(argv[++i]);
            if (fault < 0) {
                return usage();
            }
            options.fault = sim_fault(fault);
        } else if (std::strcmp(argv[i], "--noise") == 0 && i + 1 < argc) {
            char *end = nullptr;
            unsigned long seed = std::strtoul(argv[++i], &end, 10);
            if (*end != 0 || seed == 0 || seed > 0xFFFFFFFFUL) {
                return usage();
            }
            options.noise_seed = unsigned(seed);
        } else if (argv[i][0] != '-' && link_path == nullptr) {
            link_path = argv[i];
        } else {
            return usage();
        }
    }
    if (link_path == nullptr) {
        return usage();
    }

    int master = -1, slave = -1;
    char slave_path[256] = {};
    if (openpty(&master, &slave, slave_path, nullptr, nullptr) != 0) {
        std::perror("dsoview-sim: openpty");
        return 1;
    }
    // Raw at once, before the viewer can open it; the slave stays open here so that the
    // master never reads end-of-line while no viewer is attached.
    sim_make_raw(slave);
    struct stat old = {};
    if (lstat(link_path, &old) == 0 && S_ISLNK(old.st_mode)) {
        unlink(link_path);  // a link left by an earlier run; any other file stays
    }
    if (symlink(slave_path, link_path) != 0) {
        std::perror("dsoview-sim: symlink");
        return 1;
    }

    struct sigaction action = {};
    action.sa_handler = request_stop;  // no SA_RESTART: a blocked wait returns with EINTR
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);

    std::printf("dsoview-sim: %s -> %s\n", link_path, slave_path);
    std::fflush(stdout);
    sim_serve(master, &options, &stop_requested);
    unlink(link_path);
    close(slave);
    close(master);
    return 0;
}
