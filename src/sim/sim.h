// sim.h - the simulated oscilloscope: what the instrument answers, and a server that
// answers it over a file descriptor (the master side of a pseudo-terminal).
#pragma once

#include <csignal>

// Ways the simulated instrument can misbehave, for tests and soak runs.
enum sim_fault : int {
    sim_fault_none,        // answers as the instrument does
    sim_fault_silent,      // never answers
    sim_fault_truncated,   // stops just before the closing ";"
    sim_fault_late,        // answers after late_ms of silence
    sim_fault_garbage,     // random bytes, then ";"
    sim_fault_no_colon,    // the frame mark ":" is missing
    sim_fault_endless,     // a sample block longer than the viewer's buffer before its ";"
    sim_fault_nul_inside,  // a NUL byte where the space after "CURV" stands
    sim_fault_jitter,      // now and then a byte doubled or dropped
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

// How the server behaves.
struct sim_options {
    int paced;           // 1: bytes leave at the line rate, the query's own line time included
    sim_fault fault;     // how it misbehaves
    int first_faulty;    // number of the first reply the fault touches, counted from 0
    int faulty_replies;  // how many replies, from that one on, it touches; -1: all
    int late_ms;         // silence before a late reply
    unsigned seed;       // for garbage and jitter
};

// The instrument as it answers by default: paced, no fault; a late answer, when asked
// for, comes after the viewer's 5 s receive time-out.
constexpr sim_options sim_default_options = {1, sim_fault_none, 0, -1, 6000, 1};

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
