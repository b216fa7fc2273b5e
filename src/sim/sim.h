// sim.h - the simulated oscilloscope: what the instrument answers, and a server that
// answers it over a file descriptor (the master side of a pseudo-terminal).
#pragma once

#include <csignal>

// Ways the simulated instrument can misbehave, for tests and soak runs.  Where a fault
// needs numbers (a cut, a length, a seed) it takes them from the reply's sim_plan.
enum sim_fault : int {
    sim_fault_none,        // answers as the instrument does
    sim_fault_silent,      // never answers
    sim_fault_truncated,   // stops at the plan's cut, somewhere before the closing ";"
    sim_fault_late,        // answers whole after late_ms of silence
    sim_fault_garbage,     // 1 to 1500 random bytes without ":" or ";", then ";"
    sim_fault_no_colon,    // the frame mark ":" is missing
    sim_fault_endless,     // 2000 to 3899 bytes, more than the viewer's buffer, before ";"
    sim_fault_nul_inside,  // a NUL byte where the space after "CURV" stands
    sim_fault_jitter,      // now and then a sample character doubled or dropped
    sim_fault_slow,        // answers whole after pause_ms of silence
    sim_fault_dribble,     // answers whole in three pieces, pause_ms of silence between them
    sim_fault_noise,       // now and then any byte doubled or dropped, ":" and ";" included
    sim_fault_planned,     // each reply as the next sim_next_plan draws it: the soak's mix
    sim_fault_count
};

// Command-line names of the faults, indexed by sim_fault.
extern const char *const sim_fault_names[sim_fault_count];

// The fault called name, or -1 when there is none by that name.
int sim_fault_by_name(const char *name);

// Line time of one byte at 9600 baud, 10 bits a byte (start, 8 data, stop).
constexpr long sim_byte_time_ns = 1041667;

// Bytes in the answer to a curve query: "CURV REF1:" and the like, 16 settings
// characters, 1024 sample characters, 2 checksum characters and ";".
constexpr int sim_reply_max = 1053;

// Writes the instrument's answer to command (up to and including its ";") into out and
// returns its length; 0 for a command the instrument does not answer or when room is short.
int sim_reply(const char *command, unsigned char *out, int room);

// Bytes a faulty answer can take on the line: an endless one up to 3900, a jittered
// one up to twice a reply.
constexpr int sim_answer_max = 4096;

// How the instrument answers one query: the fault and the numbers its bytes are made from.
struct sim_plan {
    sim_fault fault;  // never sim_fault_planned
    unsigned cut;     // truncated: where it stops; dribble: where its pieces end
    unsigned shape;   // garbage, jitter and noise: the seed of their bytes; endless: its length
};

// One step of the simulator's generator (xorshift32): small, repeatable from its seed.
unsigned sim_next_random(unsigned *state);

// The next reply's plan drawn from state: a fault (none four times as often as each
// other), then its cut and shape, three draws whatever the fault.
sim_plan sim_next_plan(unsigned *state);

// Writes what the instrument puts on the line for command under plan (room: at least
// sim_answer_max) into out and returns the count; 0 when silent or unanswered.
int sim_faulty_reply(const sim_plan *plan, const char *command, unsigned char *out, int room);

// How the server behaves.
struct sim_options {
    int paced;           // 1: bytes leave at the line rate, the query's own line time included
    sim_fault fault;     // how it misbehaves
    int first_faulty;    // number of the first reply the fault touches, counted from 0
    int faulty_replies;  // how many replies, from that one on, it touches; -1: all
    int late_ms;         // silence before a late reply
    int pause_ms;        // silence before a slow reply and between a dribbled one's pieces
    unsigned seed;       // the generator of the plans' numbers; with planned, of the faults too
    // The seed of the noise on the live channels' samples (sim_add_noise), 0: none, so
    // that every curve of a source is the same.
    unsigned noise_seed;
};

// The instrument as it answers by default: paced, no fault, no noise; a late answer, when
// asked for, comes after the viewer's 5 s receive time-out, a slow or dribbled one well
// within.
constexpr sim_options sim_default_options = {1, sim_fault_none, 0, -1, 6000, 1000, 1, 0};

// The seed of the demo's noise: the same curves in every run, so its pictures can be compared.
constexpr unsigned sim_demo_noise_seed = 27;

// Adds noise to a whole answer of CH1 or CH2 (count bytes of reply, as sim_reply wrote it):
// each sample moved by a normal draw of 1 count rms from state, rounded and kept within 0 to
// 255, and the checksum made again.  Any other answer is left as it is.
void sim_add_noise(unsigned char *reply, int count, unsigned *state);

// Reads commands from fd and answers them until stop becomes non-zero (a signal handler
// sets it; may be null) or fd reports end of file or an error.
void sim_serve(int fd, const sim_options *options, const volatile std::sig_atomic_t *stop);

// Writes every byte to fd, waiting for room when the line is full; false on an error or
// when stop (may be null) is set meanwhile.
bool sim_write_all(int fd, const unsigned char *bytes, int count,
                   const volatile std::sig_atomic_t *stop);

// Puts a tty descriptor (the slave side of a pseudo-terminal) into raw mode: every byte
// value passes unchanged, no echo, no flow control.
void sim_make_raw(int fd);
