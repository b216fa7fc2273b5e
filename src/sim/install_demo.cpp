// install_demo.cpp - dsoview-demo: the viewer wired to the simulated oscilloscope.
//
// The serial line is a pseudo-terminal whose master side a child process serves as
// the instrument, paced at 9600 baud; the printer is the file dsoview-print.prn in
// the working directory, where saved files go too.

#include <pty.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>

#include "platform/platform.h"
#include "platform/posix.h"
#include "platform/settings.h"
#include "platform/window/sdl_host.h"
#include "sim/sim.h"

static char slave_path[256];

void install_host(const host_settings *settings) {
    int master = -1, slave = -1;
    if (openpty(&master, &slave, slave_path, nullptr, nullptr) == 0) {
        sim_make_raw(slave);
        pid_t viewer = getpid();
        pid_t child = fork();
        if (child == 0) {
            // The instrument goes when the viewer goes, however the viewer ends.
            prctl(PR_SET_PDEATHSIG, SIGTERM);
            if (getppid() != viewer) {
                _exit(0);
            }
            // The live channels carry noise, so that F6 F8 has something to quieten; a
            // test that needs every curve the same sets DSOVIEW_DEMO_NOISE=0 (another
            // number is another seed).
            sim_options options = sim_default_options;
            options.noise_seed = sim_demo_noise_seed;
            const char *noise = std::getenv("DSOVIEW_DEMO_NOISE");
            if (noise != nullptr && noise[0] != 0) {
                options.noise_seed = unsigned(std::strtoul(noise, nullptr, 10));
            }
            sim_serve(master, &options, nullptr);
            _exit(0);
        }
        // The viewer keeps its slave descriptor open for the whole run, so the instrument
        // never sees the line drop between the viewer's opens.
        close(master);
        serial_device_path = slave_path;
    }
    use_termios_serial();
    serial.simulated = 1;  // every file saved says so
    if (settings->window) {
        use_sdl_host("dsoview demo (simulated oscilloscope)");
    } else {
        use_stop_signals_host();  // --fetch: nothing of SDL is started
    }
    use_settings_printer_and_folder(settings);  // dsoview-print.prn unless one is named
    use_posix_files();
}
