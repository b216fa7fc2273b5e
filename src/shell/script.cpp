// script.cpp - dsoview without a window: rounds of fetches for a script, a cron job or a
// test rig, each round saved as F4 saves it and measured as the Measure log measures.
//
//   dsoview --fetch CH1,REF1 --count 10 --interval 2.5 --measure --log runs.csv
//   dsoview --fetch CH1 --average 16 --measure
//   dsoview --fetch CH1 --count 0 --no-save --stats       # until Ctrl-C, then the statistics
//
// A round fetches the sources in the order given, each through fetch_curve as the source
// menu fetches it, into the screen in memory: the graph, the settings lines and the main
// menu's bar stand there as the window would show them, and the picture a round saves is
// that screen.  Standard output carries only the measurement rows (the log's two header
// lines first), so that it is a log file itself; progress and every reason go to standard
// error.  A stop signal is noted and looked at between steps, so that the reply coming in
// is dropped at once and no file or row is ever left half-written.  A round that found no
// line (a port missing or pulled out) waits a second before the next, as the window's
// repeat does, and a failure the rounds after it repeat word for word is said once for
// all of them ("round 37-4200: ..."), not once a round.  With --average N a source is
// fetched until N good curves are averaged (as F6 F8 averages them, restarting when the
// instrument's settings change), and the round saves and measures the averages; 2N
// fetches without N good curves fail the round.

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "cursors/cursors.h"
#include "display/display.h"
#include "files/files.h"
#include "instrument/instrument.h"
#include "link/link.h"
#include "measure/measure.h"
#include "panel/panel.h"
#include "platform/platform.h"
#include "platform/posix.h"
#include "shell/shell.h"
#include "store/store.h"

// Characters of the progress bar.
static constexpr int bar_width = 20;

// Highest number of NAME-NNN tried; past it a round cannot save.
static constexpr long long output_number_max = 999999;

// Room for what a round says: its number, its sources, each failure with its reason.
static constexpr int round_text_size = 2 * file_path_size;

// The run's state, set once by run_script.
static struct {
    const script_request *request;
    long long round;          // the round running, from 1
    int terminal;             // 1: stderr is a terminal; progress is redrawn in place there
    int line_open;            // 1: a line drawn in place stands unfinished on the terminal
    int failed;               // 1: a round failed
    log_file log;             // the --log file, open while one is written
    long long next_number;    // NAME-NNN: the number the next round tries first
    const char *source_name;  // the source being fetched
    int reply_bytes;          // the bytes of its whole reply, which the progress counts towards
    int what_at;              // where in round_text what the round came to starts
    int found_no_line;        // 1: a fetch of the round found no line
    long long streak_first;   // the rounds whose failure repeat_text says, 0 for none
    long long streak_last;
    const average_run *averaging;  // the average under way, null while none
} run;

static char round_text[round_text_size];
static char repeat_text[round_text_size];  // what the failures of the streak came to

// Appends to round_text as printf does; a text too long is cut.
static void say(const char *format, ...) __attribute__((format(printf, 1, 2)));
static void say(const char *format, ...) {
    size_t used = std::strlen(round_text);
    va_list args;
    va_start(args, format);
    std::vsnprintf(round_text + used, sizeof round_text - used, format, args);
    va_end(args);
}

// ---------------------------------------------------------------- progress

// "3/10", or "3" when the run goes on until stopped.
static void name_round(char *text, size_t size) {
    if (run.request->count > 0) {
        std::snprintf(text, size, "%lld/%lld", run.round, run.request->count);
    } else {
        std::snprintf(text, size, "%lld", run.round);
    }
}

// On a terminal, the line in place: "round 3/10  CH1 [##########..........]  51%", with
// the average's count after the source ("CH1 7/16") while one is under way.
static void draw_progress(int percent) {
    if (!run.terminal) {
        return;
    }
    char bar[bar_width + 1];
    for (int i = 0; i < bar_width; i++) {
        bar[i] = i < percent * bar_width / 100 ? '#' : '.';
    }
    bar[bar_width] = 0;
    char round[48];
    name_round(round, sizeof round);
    char count[32] = "";
    if (run.averaging != nullptr) {
        std::snprintf(count, sizeof count, " %d/%d", run.averaging->curves, run.averaging->wanted);
    }
    std::fprintf(stderr, "\rround %s  %s%s [%s] %3d%%\033[K", round, run.source_name, count, bar,
                 percent);
    run.line_open = 1;
}

// A reply's bytes so far, against a whole reply's; 100 % only once it has decoded.
static void show_progress(int received_bytes, void *) {
    int percent = received_bytes * 100 / run.reply_bytes;
    draw_progress(percent > 99 ? 99 : percent);
}

static int stop_asked(void *) {
    return stop_signal_caught();
}

static const fetch_watch watch = {show_progress, stop_asked, nullptr};

// How --average fetched one source: N good curves averaged, a stop, or too many failures
// (what they came to into failure).
static fetch_outcome average_source(int source, char *failure, size_t size) {
    static average_run average;
    average = {};
    average.source = source;
    average.wanted = run.request->average;
    average.stop = stop_asked;
    average.progress = show_progress;
    average.fetches_max = 2 * run.request->average;
    run.averaging = &average;
    average_fetches(&average);
    run.averaging = nullptr;
    if (average.stopped) {
        return fetch_stopped;
    }
    if (average.curves >= average.wanted) {
        return fetch_done;
    }
    std::snprintf(failure, size, "%s: %d of %d curves in %d fetches; last: %s (%s)",
                  run.source_name, average.curves, average.wanted, average.fetches,
                  average.last_notice, serial.device());
    return fetch_bad_reply;
}

// The round's line: on a terminal it takes the place of the progress and stays only when
// keep (a failure, the last line); elsewhere each is a line of its own.  A name in it
// shows its control characters as "?".
static void show_round_line(bool keep) {
    make_printable(round_text);
    if (run.terminal) {
        std::fprintf(stderr, "\r%s\033[K%s", round_text, keep ? "\n" : "");
        run.line_open = !keep;
    } else {
        std::fprintf(stderr, "%s\n", round_text);
    }
    std::fflush(stderr);
}

// "37-4200" or "2-5/10": the rounds of the streak.
static void name_streak(char *text, size_t size) {
    if (run.request->count > 0) {
        std::snprintf(text, size, "%lld-%lld/%lld", run.streak_first, run.streak_last,
                      run.request->count);
    } else {
        std::snprintf(text, size, "%lld-%lld", run.streak_first, run.streak_last);
    }
}

// The streak's line, "round 37-4200: CH1 failed: ...", kept when keep (on a terminal it is
// redrawn in place as it grows; elsewhere it is said only once it has ended).
static void show_streak(bool keep) {
    if (!keep && !run.terminal) {
        return;
    }
    char rounds[96];
    name_streak(rounds, sizeof rounds);
    round_text[0] = 0;
    say("round %s:", rounds);
    size_t used = std::strlen(round_text);
    std::memcpy(round_text + used, repeat_text, sizeof round_text - used - 1);
    round_text[sizeof round_text - 1] = 0;
    show_round_line(keep);
}

// Ends the streak of repeated failures: said once for all its rounds, when it has more
// than the first, whose own line was said when it came.
static void end_streak(void) {
    if (run.streak_last > run.streak_first) {
        show_streak(true);
    }
    run.streak_first = run.streak_last = 0;
}

// Says the line of a round that came to outcome (a failure when failed), or, for a failure
// that repeats the one before word for word, makes the streak one round longer.
static void say_round(bool failed, bool last) {
    const char *what = round_text + run.what_at;
    if (failed && run.streak_first > 0 && run.streak_last == run.round - 1 &&
        std::strcmp(what, repeat_text) == 0) {
        run.streak_last = run.round;
        show_streak(last);
        if (last) {
            run.streak_first = run.streak_last = 0;
        }
        return;
    }
    if (run.streak_first > 0) {
        static char line[round_text_size];
        std::memcpy(line, round_text, sizeof line);  // the streak's line takes round_text
        end_streak();
        std::memcpy(round_text, line, sizeof line);
    }
    if (failed) {
        run.streak_first = run.streak_last = run.round;
        std::snprintf(repeat_text, sizeof repeat_text, "%s", what);
    }
    show_round_line(failed || last);
}

// ---------------------------------------------------------------- the log

// When the reply of each source fetched this round ended: its row's time, as the window's
// log takes it, though the row is written once the round's files are saved.
static local_clock reply_ended[bank_count];

// The measurement row of the curve in bank source, over its whole record, timed when its
// reply ended, on stdout and in the log as asked, both written as the window's log writes
// its rows.  false when the log could not take it (the reason said).
static bool write_row(int source) {
    log_row row;
    make_log_row(source, gate_whole_record, &row);
    row.time = reply_ended[source];
    if (run.request->measure) {
        char text[log_row_size];
        int length = log_row_text(&row, log_version_newest, text);
        std::fwrite(text, 1, size_t(length), stdout);
    }
    int error = write_log_row(&run.log, &row);
    if (error != 0) {
        say(" not logged: Cannot log: %s (%s)", std::strerror(error), run.request->log);
        return false;
    }
    return true;
}

// Each source's statistics over the run's curves, five rows of it ("CH1 count", "CH1 mean",
// "CH1 sigma", "CH1 min", "CH1 max") at the end of the run, written as the rows before
// them. false when standard output would not take them (the reason said).
static bool write_statistics(void) {
    local_clock now;
    files.local_clock_now(&now);
    for (int k = 0; k < run.request->source_count; k++) {
        const int source = run.request->sources[k];
        const curve_statistics *s = bank_statistics(source, gate_whole_record);
        for (int which = statistic_count; which < statistic_kinds; which++) {
            static const char *const words[statistic_kinds] = {"count", "mean", "sigma", "min",
                                                               "max"};
            char bank[32];
            std::snprintf(bank, sizeof bank, "%s %s", bank_table[source].file_name, words[which]);
            log_row row;
            start_statistics_row(&now, bank, s, statistic(which), &row);
            char text[log_row_size];
            const int length = log_row_text(&row, log_version_newest, text);
            std::fwrite(text, 1, size_t(length), stdout);
        }
    }
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        round_text[0] = 0;
        say("statistics not written: Cannot write the statistics: %s", std::strerror(errno));
        show_round_line(true);
        return false;
    }
    return true;
}

// ---------------------------------------------------------------- saving

// What a round came to.
enum round_outcome { round_done, round_failed, round_stopped };

// Saves the banks fetched this round as --output or the next free number asks; says what
// it saved or why it could not.  A stop signal during the save undoes it: round_stopped.
static round_outcome save_round(const signed char *fetched) {
    static save_result saved;
    static char folder_shown[host_path_size];
    folder_shown[0] = 0;
    const char *output = run.request->output;
    if (output == nullptr) {
        // Where F4 saves: the folder rule's folder, made when first needed.
        static char folder[host_path_size];
        int error = files.folder(folder, folder_shown);
        if (error != 0) {
            say(" not saved: Cannot save in %s: %s", folder_shown, std::strerror(error));
            return round_failed;
        }
        if (save_banks(folder, nullptr, fetched, &saved) == 0) {
            // Named as F4's notice names it: the folder as shown, then the file.
            say(" saved %s%s .png%s", folder_shown, saved.csv + std::strlen(folder),
                saved.spectrum[0] != 0 ? " -spectrum.csv" : "");
            return round_done;
        }
    } else {
        // NAME may hold a folder: the files go there, named by its last part.
        static char folder[file_path_size];
        static char base[file_path_size];
        const char *slash = std::strrchr(output, '/');
        int folder_length = slash != nullptr ? int(slash - output) + 1 : 0;
        std::snprintf(folder, sizeof folder, "%.*s", folder_length, output);
        if (run.request->count == 1) {
            std::snprintf(base, sizeof base, "%s", output + folder_length);
            if (save_banks(folder, base, fetched, &saved) == EEXIST) {
                // The name found taken: the CSV, the picture or a temporary name (a link
                // to nothing takes a name too).
                say(" not saved: Cannot save: %s exists", saved.taken);
                return round_failed;
            }
        } else {
            // The next free numbers: a number whose files exist, from a run before, is
            // passed over.
            int error = EEXIST;
            long long number = run.next_number;
            for (; number <= output_number_max; number++) {
                std::snprintf(base, sizeof base, "%s-%03lld", output + folder_length, number);
                error = save_banks(folder, base, fetched, &saved);
                if (error != EEXIST) {
                    break;
                }
            }
            // A number is used up only by a save that stands: after a failure the next
            // round tries the same number again.
            run.next_number = error == 0 ? number + 1 : number;
            if (error == EEXIST) {
                say(" not saved: Cannot save: no free number for %s-NNN", output);
                return round_failed;
            }
        }
    }
    if (saved.error == save_window_closed) {
        return round_stopped;  // nothing of this save is left
    }
    if (saved.error != 0) {
        const char *where = output != nullptr ? output : folder_shown;
        say(" not saved: %s (%s)", saved.text, where[0] != 0 ? where : "the current folder");
        return round_failed;
    }
    say(" saved %s .png%s", saved.csv, saved.spectrum[0] != 0 ? " -spectrum.csv" : "");
    return round_done;
}

// ---------------------------------------------------------------- a round

// Fetches every source; when all came, saves them; then writes the rows of those that came.
static round_outcome run_round(void) {
    const script_request *request = run.request;
    signed char fetched[bank_count] = {};
    bool all_fetched = true;
    static char failures[round_text_size];
    failures[0] = 0;
    for (int k = 0; k < request->source_count; k++) {
        int source = request->sources[k];
        run.source_name = bank_table[source].file_name;
        run.reply_bytes = instrument.sources[source].reply_bytes;
        static fetch_result result;
        static char averaged[round_text_size];
        averaged[0] = 0;
        fetch_outcome outcome = request->average > 0
                                    ? average_source(source, averaged, sizeof averaged)
                                    : fetch_curve(source, &watch, &result);
        if (outcome == fetch_stopped || stop_signal_caught()) {
            return round_stopped;
        }
        if (outcome == fetch_no_line) {
            run.found_no_line = 1;
        }
        if (outcome == fetch_done) {
            // The row's time is the reply's end (an average's last), not the round's after
            // its save; its figures are taken once all the round's curves are in.
            files.local_clock_now(&reply_ended[source]);
            if (request->average == 0) {
                banks_changed(bank_bit(source), change_new_curve);
            }  // an average has drawn its mean as the new curve itself
            fetched[source] = 1;
            draw_progress(100);
        } else if (averaged[0] != 0) {
            all_fetched = false;
            size_t used = std::strlen(failures);
            std::snprintf(failures + used, sizeof failures - used, "%s%s", used == 0 ? "" : "; ",
                          averaged);
        } else {
            all_fetched = false;
            // The notice row's words, whole (the row cuts a long path), and the device.
            size_t used = std::strlen(failures);
            const char *failure = serial.failure()->text;
            if (outcome == fetch_no_line && failure[0] != 0) {
                std::snprintf(failures + used, sizeof failures - used,
                              "%s%s: Not connected: %.4000s", used == 0 ? "" : "; ",
                              run.source_name, failure);
            } else if (outcome == fetch_no_reply) {
                // The device whole, as the window's stderr says it.
                std::snprintf(failures + used, sizeof failures - used, "%s%s: %.4000s",
                              used == 0 ? "" : "; ", run.source_name, no_reply_said());
            } else {
                std::snprintf(failures + used, sizeof failures - used, "%s%s: %s (%s)",
                              used == 0 ? "" : "; ", run.source_name, result.reason,
                              serial.device());
            }
        }
    }

    char round[48];
    name_round(round, sizeof round);
    round_text[0] = 0;
    say("round %s:", round);
    run.what_at = int(std::strlen(round_text));
    for (int k = 0; k < request->source_count; k++) {
        say(" %s", bank_table[request->sources[k]].file_name);
    }
    // The files first: a stop during the save leaves neither them nor the round's rows.
    bool ok = all_fetched;
    if (!all_fetched) {
        say(" failed: %s", failures);
    } else if (request->no_save) {
        say(" fetched");
    } else {
        round_outcome saved = save_round(fetched);
        if (saved == round_stopped) {
            return round_stopped;
        }
        ok = saved == round_done;
    }
    for (int k = 0; k < request->source_count; k++) {
        if (fetched[request->sources[k]] && !write_row(request->sources[k])) {
            ok = false;
        }
    }
    if (request->measure && (std::fflush(stdout) != 0 || std::ferror(stdout))) {
        say(" not written: Cannot write the measurements: %s", std::strerror(errno));
        ok = false;
    }
    return ok ? round_done : round_failed;
}

// ---------------------------------------------------------------- the run

// DESIGN: From a script: --fetch runs rounds without a window
int run_script(const script_request *request, const command_line_program *program) {
    run = {};
    run.request = request;
    run.terminal = stderr_is_terminal();
    run.next_number = 1;
    say_serial_failures_once();  // a port that stays missing is said once, not each round

    if (request->log != nullptr) {
        static char text[command_line_text_size];
        char reason[file_path_size + 128];
        int error = open_log_file(&run.log, request->log, reason, int(sizeof reason));
        if (error == 0 && run.log.version == 1 && request->average > 0) {
            // Its 19 columns have no curves column: an average's row would not say so.
            close_log_file(&run.log);
            std::snprintf(reason, sizeof reason, "%s is a version 1 log: averages need a new log",
                          request->log);
            error = EINVAL;
        }
        if (error != 0) {
            text[0] = 0;
            add_command_line_usage(text, program);
            make_printable(reason);
            std::fprintf(stderr, "%s: %s\n%s", program->name, reason, text);
            return 2;
        }
    }

    start_up();
    save_spectra_too(request->spectrum != 0);
    fun_key_menu(menu_main);  // the bar the window shows between its commands
    if (request->measure || request->stats) {
        std::fputs(log_header(log_version_newest), stdout);
        std::fflush(stdout);
    }

    long long next_start_ms = 0;  // the next round starts no sooner
    for (run.round = 1; request->count == 0 || run.round <= request->count; run.round++) {
        long long wait_ms = next_start_ms - serial.clock_ms();
        if (run.round > 1 && wait_ms > 0) {
            wait_unless_stopped(wait_ms);
        }
        if (stop_signal_caught()) {
            break;
        }
        long long started_ms = serial.clock_ms();
        run.found_no_line = 0;
        keep_statistics();
        round_outcome outcome = run_round();
        if (outcome == round_stopped) {
            undo_statistics();  // no files and no rows of this round: none of its values either
            end_streak();
            char round[48];
            name_round(round, sizeof round);
            std::snprintf(round_text, sizeof round_text, "round %s: stopped", round);
            show_round_line(true);
            break;
        }
        if (outcome == round_failed) {
            run.failed = 1;
        }
        bool last = request->count != 0 && run.round == request->count;
        say_round(outcome == round_failed, last);
        next_start_ms = started_ms + request->interval_ms;
        if (run.found_no_line) {
            // No line to fetch from: the next try a second on, not at once and for ever.
            long long reopen_ms = serial.clock_ms() + repeat_reopen_wait_ms;
            next_start_ms = reopen_ms > next_start_ms ? reopen_ms : next_start_ms;
        }
    }
    end_streak();
    if (run.terminal && run.line_open) {
        std::fputs("\n", stderr);
        run.line_open = 0;
    }
    if (request->stats && !write_statistics()) {
        run.failed = 1;
    }
    close_log_file(&run.log);
    return run.failed ? 1 : 0;
}
