// sim.cpp - the simulated oscilloscope: six sources, each with its own trace and its
// own front-panel settings, answering curve queries the way the instrument does.

#include "sim/sim.h"

#include <poll.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstring>

// ---------------------------------------------------------------- the curve reply
//
// The answer to "CURV? CH1;":
//
//   "CURV " "CH1" ":"  s0 .. s9  m m  c c c c  d d ... d d  k k  ";"
//
//   s0 .. s9   front-panel settings, one hexadecimal digit character each, of which the
//              viewer reads bits 3 to 0; which bits of which byte carry which setting is
//              the table above the viewer's decoder (src/instrument/decode.cpp)
//   m m        acquisition mode of the block, "00"
//   c c c c    sample count in hexadecimal, "0200": 512
//   d d        one sample, 0 to 255, upper-case hexadecimal, high digit first
//   k k        two's complement of the sum, modulo 256, of the bytes 0x00 (mode),
//              0x02 0x00 (count) and the 512 samples
//
// Only the digits 0 to 9 are used in the settings: for them a character's bits 3 to 0
// are its value, which is what the viewer reads.  That leaves the time bases whose low
// four bits are 0 to 9: 50 ns to 50 us and 10 ms to 10 s a division.

static constexpr int sample_count = 512;

static double shape_sine(int k) {
    return 128 + 80 * std::sin(2 * M_PI * k / 125.0);
}

static double shape_square(int k) {
    return (k / 50) % 2 == 0 ? 188 : 68;
}

static double shape_triangle(int k) {
    int phase = k % 100;
    return phase < 50 ? 48 + 3.2 * phase : 208 - 3.2 * (phase - 50);
}

static double shape_sawtooth(int k) {
    return 58 + 140 * (k % 128) / 127.0;
}

static double shape_damped_sine(int k) {
    return 128 + 90 * std::exp(-k / 160.0) * std::sin(2 * M_PI * k / 40.0);
}

static double shape_pulse_train(int k) {
    return k % 64 < 8 ? 200 : 90;
}

// One source: its name in the query, its front-panel settings (bytes 0 to 9) and its trace.
struct sim_source {
    const char *name;
    const char *settings;
    double (*shape)(int k);
};

// Settings bytes 0 to 9 as the digits the instrument sends, and what the viewer reads.
static const sim_source sim_sources[] = {
    //       0123456789
    {"CH1", "0700014911", shape_sine},          // DC 1.0 V 10 mS, MID CH 1 AUTO LVL, auto
    {"CH2", "0001803010", shape_square},        // AC 2.0 V 20 uS, POST slope CH 2 NORM
    {"REF1", "0600508038", shape_triangle},     // DC 0.5 V 2.0 uS, PRE VERT NORM, AVG
    {"REF2", "0900215934", shape_sawtooth},     // DC 5.0 V 50 mS, MID EXT AUTO LVL, ENV
    {"REF3", "0500904830", shape_damped_sine},  // DC 0.2 V 50 uS, MID CH 1 NORM
    {"REF4", "0800110030", shape_pulse_train},  // DC 2.0 V 20 mS, POST VERT NORM
};

static const char hex_digits[] = "0123456789ABCDEF";

static int append(unsigned char *out, int at, const char *text) {
    for (; *text != 0; text++) {
        out[at++] = (unsigned char)*text;
    }
    return at;
}

static int append_hex(unsigned char *out, int at, int value) {
    out[at++] = (unsigned char)hex_digits[(value >> 4) & 0xF];
    out[at++] = (unsigned char)hex_digits[value & 0xF];
    return at;
}

int sim_reply(const char *command, unsigned char *out, int room) {
    while (*command == ' ' || *command == '\r' || *command == '\n') {
        command++;
    }
    for (const sim_source &s : sim_sources) {
        char query[16] = "CURV? ";
        std::strcat(query, s.name);
        std::strcat(query, ";");
        if (std::strcmp(command, query) != 0) {
            continue;
        }
        int length = 5 + int(std::strlen(s.name)) + 1 + 16 + 2 * sample_count + 2 + 1;
        if (room < length) {
            return 0;
        }
        int at = append(out, 0, "CURV ");
        at = append(out, at, s.name);
        at = append(out, at, ":");
        at = append(out, at, s.settings);
        at = append(out, at, "00");    // mode
        at = append(out, at, "0200");  // 512 samples
        int sum = 0x00 + 0x02 + 0x00;
        for (int k = 0; k < sample_count; k++) {
            int v = int(std::lround(s.shape(k)));
            v = v < 0 ? 0 : v > 255 ? 255 : v;
            sum += v;
            at = append_hex(out, at, v);
        }
        at = append_hex(out, at, (256 - sum % 256) % 256);
        out[at++] = ';';
        return at;
    }
    return 0;
}

// ---------------------------------------------------------------- noise

static int hex_value(unsigned char c) {
    return c >= '0' && c <= '9' ? c - '0' : c >= 'A' && c <= 'F' ? c - 'A' + 10 : 0;
}

// One normal draw of mean 0 and deviation 1 from state (Box and Muller's transform).
static double normal_draw(unsigned *state) {
    double u1 = (sim_next_random(state) + 1.0) / 4294967296.0;  // (0, 1]
    double u2 = sim_next_random(state) / 4294967296.0;
    return std::sqrt(-2.0 * std::log(u1)) * std::cos(2 * M_PI * u2);
}

void sim_add_noise(unsigned char *reply, int count, unsigned *state) {
    static const char *const live[] = {"CURV CH1:", "CURV CH2:"};
    constexpr int header = 9;                     // "CURV CH1:"
    constexpr int samples = header + 10 + 2 + 4;  // settings s0 to s9, mode, count
    constexpr int whole = samples + 2 * sample_count + 2 + 1;
    if (count != whole || reply[count - 1] != ';' ||
        (std::memcmp(reply, live[0], header) != 0 && std::memcmp(reply, live[1], header) != 0)) {
        return;
    }
    int sum = 0x00 + 0x02 + 0x00;
    for (int k = 0; k < sample_count; k++) {
        unsigned char *digits = &reply[samples + 2 * k];
        int v = 16 * hex_value(digits[0]) + hex_value(digits[1]);
        v += int(std::lround(normal_draw(state)));
        v = v < 0 ? 0 : v > 255 ? 255 : v;
        sum += v;
        append_hex(reply, samples + 2 * k, v);
    }
    append_hex(reply, samples + 2 * sample_count, (256 - sum % 256) % 256);
}

// ---------------------------------------------------------------- faults

const char *const sim_fault_names[sim_fault_count] = {
    "none",       "silent", "truncated", "late",    "garbage", "no-colon", "endless",
    "nul-inside", "jitter", "slow",      "dribble", "noise",   "planned",
};

int sim_fault_by_name(const char *name) {
    for (int i = 0; i < sim_fault_count; i++) {
        if (std::strcmp(name, sim_fault_names[i]) == 0) {
            return i;
        }
    }
    return -1;
}

unsigned sim_next_random(unsigned *state) {
    unsigned x = *state ? *state : 1;  // a zero state would stay zero
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    *state = x;
    return x;
}

// The soak's mix, one entry drawn a reply: every fault once, a clean answer four times.
static const sim_fault plan_mix[] = {
    sim_fault_none, sim_fault_silent,  sim_fault_truncated, sim_fault_garbage, sim_fault_jitter,
    sim_fault_slow, sim_fault_dribble, sim_fault_no_colon,  sim_fault_endless, sim_fault_nul_inside,
    sim_fault_late, sim_fault_none,    sim_fault_none,      sim_fault_none,
};

sim_plan sim_next_plan(unsigned *state) {
    sim_plan p = {};
    p.fault = plan_mix[sim_next_random(state) % (sizeof plan_mix / sizeof plan_mix[0])];
    p.cut = sim_next_random(state);
    p.shape = sim_next_random(state);
    return p;
}

// Bytes the instrument puts on the line under plan instead of reply (length bytes, the
// last its ";"); returns their count, at most sim_answer_max.
static int apply_plan(const sim_plan *plan, const unsigned char *reply, int length,
                      unsigned char *out) {
    // Where the sample characters start: after the header, its ":" and 16 settings bytes.
    const int samples =
        int((const unsigned char *)std::memchr(reply, ':', size_t(length)) - reply) + 17;
    unsigned shape = plan->shape;
    switch (plan->fault) {
        case sim_fault_silent:
            return 0;
        case sim_fault_truncated: {
            int n = int(plan->cut % unsigned(length));  // 0 to length - 1: never the ";"
            std::memcpy(out, reply, size_t(n));
            return n;
        }
        case sim_fault_garbage: {
            // Neither a frame mark nor an end inside, so the viewer reads it whole and
            // finds it bad.
            int n = 1 + int(shape % 1500);
            for (int i = 0; i < n; i++) {
                unsigned char b = (unsigned char)sim_next_random(&shape);
                out[i] = (b == ':' || b == ';') ? 0x7F : b;
            }
            out[n] = ';';
            return n + 1;
        }
        case sim_fault_no_colon:
            std::memcpy(out, reply, size_t(length));
            *(unsigned char *)std::memchr(out, ':', size_t(length)) = ' ';
            return length;
        case sim_fault_endless: {
            // Header, settings, then the sample and checksum characters over and over:
            // 2000 bytes or more, the most the viewer's buffer holds is 1999.
            int n = 2000 + int(shape % 1900);
            std::memcpy(out, reply, size_t(samples));
            for (int i = samples; i < n; i++) {
                out[i] = reply[samples + (i - samples) % (length - 1 - samples)];
            }
            out[n] = ';';
            return n + 1;
        }
        case sim_fault_nul_inside:
            std::memcpy(out, reply, size_t(length));
            out[4] = 0;  // "CURV\0CH1:..."
            return length;
        case sim_fault_jitter: {
            // Only sample characters: the header, the settings and the ";" come through,
            // so the viewer takes the reply whole, its block a character off here and there.
            std::memcpy(out, reply, size_t(samples));
            int at = samples;
            for (int i = samples; i < length - 1; i++) {
                unsigned r = sim_next_random(&shape) % 64;
                if (r != 0) {
                    out[at++] = reply[i];  // r == 0: dropped
                }
                if (r == 1) {
                    out[at++] = reply[i];  // doubled
                }
            }
            out[at++] = ';';
            return at;
        }
        case sim_fault_noise: {
            // A noisy line: any byte, the frame mark and the ";" included, now and then
            // lost or doubled, so replies run into each other or end early.
            int at = 0;
            for (int i = 0; i < length; i++) {
                unsigned r = sim_next_random(&shape) % 512;
                if (r != 0) {
                    out[at++] = reply[i];  // r == 0: dropped
                }
                if (r == 1) {
                    out[at++] = reply[i];  // doubled
                }
            }
            return at;
        }
        case sim_fault_none:
        case sim_fault_late:
        case sim_fault_slow:
        case sim_fault_dribble:
        case sim_fault_planned:
        case sim_fault_count:
            break;
    }
    std::memcpy(out, reply, size_t(length));
    return length;
}

int sim_faulty_reply(const sim_plan *plan, const char *command, unsigned char *out, int room) {
    unsigned char reply[sim_reply_max];
    int length = sim_reply(command, reply, int(sizeof reply));
    if (length == 0 || room < sim_answer_max) {
        return 0;
    }
    return apply_plan(plan, reply, length, out);
}

// ---------------------------------------------------------------- the server

static long long now_ns(void) {
    timespec t = {};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (long long)t.tv_sec * 1000000000LL + t.tv_nsec;
}

static bool stopped(const volatile std::sig_atomic_t *stop) {
    return stop != nullptr && *stop != 0;
}

// Sleeps until the absolute time deadline_ns; false when stop was set meanwhile.
static bool sleep_until(long long deadline_ns, const volatile std::sig_atomic_t *stop) {
    timespec t = {time_t(deadline_ns / 1000000000LL), long(deadline_ns % 1000000000LL)};
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &t, nullptr) == EINTR) {
        if (stopped(stop)) {
            return false;
        }
    }
    return !stopped(stop);
}

bool sim_write_all(int fd, const unsigned char *bytes, int count,
                   const volatile std::sig_atomic_t *stop) {
    while (count > 0) {
        ssize_t n = write(fd, bytes, size_t(count));
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) {
            if (stopped(stop)) {
                return false;
            }
            if (errno == EAGAIN) {
                pollfd p = {fd, POLLOUT, 0};
                poll(&p, 1, 100);
            }
            continue;
        }
        if (n <= 0) {
            return false;
        }
        bytes += n;
        count -= int(n);
    }
    return true;
}

// Puts bytes on the line.  Paced, byte k has fully arrived at start_ns + (k + 1) byte
// times: every deadline is counted from start_ns, so a late wake-up is made up by the
// next bytes instead of adding up.
static bool send_reply(int fd, const unsigned char *bytes, int count, long long start_ns, int paced,
                       const volatile std::sig_atomic_t *stop) {
    if (!paced) {
        return sleep_until(start_ns, stop) && sim_write_all(fd, bytes, count, stop);
    }
    for (int k = 0; k < count; k++) {
        if (!sleep_until(start_ns + (k + 1) * (long long)sim_byte_time_ns, stop) ||
            !sim_write_all(fd, bytes + k, 1, stop)) {
            return false;
        }
    }
    return true;
}

// Puts an answer on the line from start_ns on: in one piece, or dribbled in three that
// end where the plan's cut says, pause_ms of silence after each of the first two.
static bool send_answer(int fd, const unsigned char *bytes, int count, const sim_plan *plan,
                        long long start_ns, const sim_options *options,
                        const volatile std::sig_atomic_t *stop) {
    int ends[3] = {count, count, count};
    int pieces = 1;
    if (plan->fault == sim_fault_dribble && count >= 2) {
        ends[0] = int(plan->cut % unsigned(count / 2));
        ends[1] = ends[0] + int(plan->cut / 7 % unsigned(count - ends[0]));
        pieces = 3;
    }
    int from = 0;
    for (int k = 0; k < pieces; k++) {
        int n = ends[k] - from;
        if (n == 0) {
            continue;  // an empty piece brings no pause of its own: the line is never
                       // silent for more than one pause_ms inside a dribbled answer
        }
        if (!send_reply(fd, bytes + from, n, start_ns, options->paced, stop)) {
            return false;
        }
        long long sent_ns = options->paced ? start_ns + n * (long long)sim_byte_time_ns : now_ns();
        start_ns = sent_ns + options->pause_ms * 1000000LL;
        from = ends[k];
    }
    return true;
}

void sim_serve(int fd, const sim_options *options, const volatile std::sig_atomic_t *stop) {
    static constexpr int command_room = 64;  // longer commands are not the instrument's
    char command[command_room + 1] = {};
    int command_length = 0;
    long long first_byte_ns = 0;  // when the command's first byte came in
    int replies = 0;
    unsigned random = options->seed;
    unsigned noise = options->noise_seed;
    static unsigned char line[sim_answer_max];

    while (!stopped(stop)) {
        pollfd p = {fd, POLLIN, 0};
        int ready = poll(&p, 1, 200);
        if (ready < 0 && errno == EINTR) {
            continue;
        }
        if (ready <= 0) {
            continue;
        }
        unsigned char in[256];
        ssize_t n = read(fd, in, sizeof in);
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) {
            continue;
        }
        if (n <= 0) {
            return;  // the far side is gone for good
        }
        long long arrived_ns = now_ns();
        for (ssize_t i = 0; i < n; i++) {
            if (command_length == 0) {
                first_byte_ns = arrived_ns;
            }
            if (command_length < command_room) {
                command[command_length] = (char)in[i];
            }
            command_length++;
            if (in[i] != ';') {
                continue;
            }
            int length = command_length;
            command[length < command_room ? length : command_room] = 0;
            command_length = 0;
            if (length > command_room || sim_reply(command, line, sizeof line) == 0) {
                continue;  // not a command this instrument answers
            }
            int nth = replies - options->first_faulty;
            bool faulty =
                nth >= 0 && (options->faulty_replies < 0 || nth < options->faulty_replies);
            replies++;
            sim_plan plan = {sim_fault_none, 0, 0};
            if (faulty && options->fault == sim_fault_planned) {
                plan = sim_next_plan(&random);
            } else if (faulty) {
                plan.fault = options->fault;
                plan.cut = sim_next_random(&random);
                plan.shape = sim_next_random(&random);
            }
            int count = sim_faulty_reply(&plan, command, line, sizeof line);
            if (options->noise_seed != 0) {
                sim_add_noise(line, count, &noise);  // whole answers only
            }
            // The answer starts once the query has crossed the line, one byte time a byte.
            long long start_ns = now_ns();
            if (options->paced) {
                long long query_done_ns = first_byte_ns + length * (long long)sim_byte_time_ns;
                start_ns = query_done_ns > start_ns ? query_done_ns : start_ns;
            }
            if (plan.fault == sim_fault_late) {
                start_ns += options->late_ms * 1000000LL;
            }
            if (plan.fault == sim_fault_slow) {
                start_ns += options->pause_ms * 1000000LL;
            }
            if (!send_answer(fd, line, count, &plan, start_ns, options, stop)) {
                return;
            }
        }
    }
}

void sim_make_raw(int fd) {
    termios t = {};
    if (tcgetattr(fd, &t) != 0) {
        return;
    }
    cfmakeraw(&t);
    t.c_iflag &= ~(IXON | IXOFF | IXANY);
    t.c_cflag &= ~CRTSCTS;
    t.c_cflag |= CLOCAL | CREAD | CS8;
    cfsetspeed(&t, B9600);
    tcsetattr(fd, TCSANOW, &t);
}
