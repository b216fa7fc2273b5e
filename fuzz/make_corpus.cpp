// make_corpus.cpp - writes the seed inputs of the fuzz targets from the simulated
// instrument's replies:  fuzz-make-corpus DIR  (DIR/decode, DIR/receive, DIR/keys, DIR/load,
// DIR/host, DIR/measure).

#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "sim/sim.h"

static const char *const queries[] = {"CURV? CH1;",  "CURV? CH2;",  "CURV? REF1;",
                                      "CURV? REF2;", "CURV? REF3;", "CURV? REF4;"};

static void write_file(const std::string &path, const std::string &bytes) {
    FILE *f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) {
        std::perror(path.c_str());
        return;
    }
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
}

// A file as a spreadsheet writes it back after reading it as CSV: each row split at its
// commas, padded to the widest row, joined by separator, a cell holding the separator or a
// quote in double quotes (its quotes doubled), each line ended by line_end.
static std::string re_saved(const std::string &saved, char separator, const char *line_end) {
    std::string rows[64][16];
    int counts[64] = {};
    int row_count = 0, width = 0;
    size_t at = 0;
    while (at < saved.size() && row_count < 64) {
        size_t end = saved.find('\n', at);
        std::string line = saved.substr(at, end - at);
        at = end == std::string::npos ? saved.size() : end + 1;
        int n = 0;
        for (size_t from = 0; n < 16;) {
            size_t comma = line.find(',', from);
            rows[row_count][n++] = line.substr(from, comma - from);
            if (comma == std::string::npos) {
                break;
            }
            from = comma + 1;
        }
        counts[row_count++] = n;
        width = n > width ? n : width;
    }
    std::string out;
    for (int r = 0; r < row_count; r++) {
        for (int i = 0; i < width; i++) {
            const std::string cell = i < counts[r] ? rows[r][i] : std::string();
            if (cell.find(separator) != std::string::npos || cell.find('"') != std::string::npos) {
                out += '"';
                for (char c : cell) {
                    out += c == '"' ? std::string("\"\"") : std::string(1, c);
                }
                out += '"';
            } else {
                out += cell;
            }
            if (i + 1 < width) {
                out += separator;
            }
        }
        out += line_end;
    }
    return out;
}

static std::string reply_of(int source) {
    unsigned char out[4096];
    int n = sim_reply(queries[source], out, int(sizeof out));
    return std::string((const char *)out, size_t(n > 0 ? n : 0));
}

int main(int argc, char **argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s DIR\n", argv[0]);
        return 2;
    }
    std::string dir = argv[1];
    for (const char *sub : {"", "/decode", "/receive", "/keys", "/load", "/host", "/measure"}) {
        mkdir((dir + sub).c_str(), 0755);
    }

    // decode: bank, cursors 10 and 490, then the reply.
    const std::string cursors("\x00\x0a\x01\xea", 4);
    for (int i = 0; i < 6; i++) {
        std::string reply = reply_of(i);
        write_file(dir + "/decode/reply-" + std::to_string(i),
                   std::string(1, char(i)) + cursors + reply);
    }
    std::string ch1 = reply_of(0);
    write_file(dir + "/decode/no-colon",
               std::string(1, '\x08') + cursors + "CURV CH1 0000000000000000;");
    write_file(dir + "/decode/short-settings", std::string(1, '\x00') + cursors + "CURV CH1:0000;");
    write_file(dir + "/decode/empty-block",
               std::string(1, '\x11') + cursors + "CURV CH1:0123456789ABCDEF;");
    // A block of 1500 characters before its ";": one too many for wave_data.
    write_file(dir + "/decode/block-too-long", std::string(1, '\x02') + cursors +
                                                   "CURV REF1:0600508038000200" +
                                                   std::string(1500, '8') + ";");

    // receive: first key, second source, where the line falls silent, the bytes.
    for (int i = 0; i < 6; i++) {
        std::string reply = reply_of(i);
        int n = int(reply.size());
        std::string whole =
            std::string(1, char(i | ((5 - i) << 4))) + char(n >> 8) + char(n & 0xff);
        write_file(dir + "/receive/reply-" + std::to_string(i), whole + reply);
        int cut = n / 2;
        std::string half = std::string(1, char(i | (i << 4))) + char(cut >> 8) + char(cut & 0xff);
        write_file(dir + "/receive/late-" + std::to_string(i), half + reply);
    }
    write_file(dir + "/receive/silent", std::string("\x00\x00\x00", 3));
    // Asked for CH1, the late answer for REF1 comes first, then CH1's own.
    std::string stale = reply_of(2) + ch1;
    write_file(dir + "/receive/stale-then-own", std::string(1, '\x00') + char(stale.size() >> 8) +
                                                    char(stale.size() & 0xff) + stale);
    // 2500 bytes without ";": the receive fills buffer, then reads on to the ";".
    std::string endless = ch1.substr(0, 25) + std::string(2475, 'A') + ";";
    write_file(dir + "/receive/overlong", std::string(1, '\x10') + char(endless.size() >> 8) +
                                              char(endless.size() & 0xff) + endless);

    // keys: front bytes are keys, back bytes choose the answers (0: good).
    const std::string f6("\x00\x40", 2), f7("\x00\x41", 2), f10("\x00\x44", 2);
    auto fn = [](int k) { return std::string(1, '\x00') + char(0x3A + k); };
    write_file(dir + "/keys/fetch-all", f6 + fn(1) + f6 + fn(2) + f6 + fn(3) + f6 + fn(4) + f6 +
                                            fn(5) + f6 + fn(6) + std::string(4, '\x00'));
    write_file(dir + "/keys/cursors", f6 + fn(1) + f7 + fn(3) + fn(5) + fn(7) + fn(4) + fn(6) +
                                          fn(1) + fn(5) + fn(2) + fn(4) + f10 +
                                          std::string(2, '\x00'));
    write_file(dir + "/keys/grid-print-quit", fn(1) + fn(1) + fn(2) + "q");
    write_file(dir + "/keys/timeout-then-good",
               f6 + fn(3) + f6 + fn(3) + std::string("\x00\x02", 2));
    // F6 F1, F5 "ab" Enter, F4 (save), F8 F7 (erase all), F3 Enter (load what was saved).
    const std::string f3("\x00\x3d", 2), f4("\x00\x3e", 2), f5("\x00\x3f", 2), f8("\x00\x42", 2);
    write_file(dir + "/keys/save-erase-load",
               f6 + fn(1) + f5 + "ab\r" + f4 + f8 + fn(7) + f3 + "\r" + std::string(2, '\x00'));

    // load: the banks that start filled, then the file.
    const std::string head = "# dsoview waveforms 1\n# saved 2026-12-22T14:03:07\n";
    const std::string two_banks = head +
                                  "# comment Pump 3 at 5 \xC2\xB0"
                                  "C\n" +
                                  "# CH2 reply " + reply_of(1) + "\n# REF4 reply " + reply_of(5) +
                                  "\nsample,CH2_s,CH2_V,REF4_s,REF4_V\n0,0,0,0,0\n1,0.2,0,0.2,0\n";
    write_file(dir + "/load/two-banks", std::string(1, '\x01') + two_banks);
    write_file(dir + "/load/escaped-crlf",
               std::string(1, '\x3f') + "# dsoview waveforms 1\r\n# REF1 reply \\x7F\\x5C" +
                   reply_of(2).substr(4) + "\r\nsample,REF1_s,REF1_V\r\n");
    write_file(dir + "/load/version-2", std::string(1, '\x00') + "# dsoview waveforms 2\n");
    // The same file as spreadsheets save it again.
    write_file(dir + "/load/re-saved-commas",
               std::string(1, '\x02') + re_saved(two_banks, ',', "\n"));
    write_file(dir + "/load/re-saved-semicolons",
               std::string(1, '\x24') + "\xEF\xBB\xBF" + re_saved(two_banks, ';', "\r\n"));
    write_file(dir + "/load/re-saved-tabs",
               std::string(1, '\x00') + re_saved(two_banks, '\t', "\n"));
    write_file(dir + "/load/cut-at-the-header",
               std::string(1, '\x21') + two_banks.substr(0, two_banks.find("sample")));

    // measure: gate and volts row, seconds row, p1, p2, sample_count, then wave_data: each
    // source's curve over the whole record and between the cursors at 10 and 490, a short
    // block, a square wave.
    for (int i = 0; i < 6; i++) {
        std::string block = reply_of(i);
        block = block.substr(block.find(':') + 17);
        const int samples = int(block.size() - 1) / 2;
        std::string settings = std::string(1, char((7 << 1) | (i & 1))) + char(13) + cursors +
                               char(samples >> 8) + char(samples & 0xff);
        write_file(dir + "/measure/curve-" + std::to_string(i), settings + block);
    }
    std::string square;
    for (int k = 0; k < 512; k++) {
        square += k % 40 < 19 ? "62" : k % 40 == 19 || k % 40 == 39 ? "80" : "9E";
    }
    write_file(dir + "/measure/square",
               std::string("\x0e\x0d\x00\x0a\x01\xea\x02\x00", 8) + square);
    write_file(dir + "/measure/short-block",
               std::string("\x0f\x1a\x00\x0a\x01\xea\x00\x05", 8) + square.substr(0, 10) + ";");

    // host: steps of the line and the printer (see fuzz_host.cpp).
    std::string query = "CURV? CH1;";
    std::string send_query = std::string(1, '\x02') + char(query.size() - 1) + query;
    std::string reply = ch1.substr(0, 64);
    std::string answer = std::string(1, '\x00') + char(reply.size() - 1) + reply;
    std::string take_all = std::string("\x01\x5f", 2) + "\x01\x5f";
    write_file(dir + "/host/query-and-reply", send_query + answer + take_all);
    // Control bytes a terminal would act on: XON, XOFF, CR, LF, ^C, DEL, 0xFF.
    write_file(dir + "/host/control-bytes",
               std::string("\x00\x06\x11\x13\x0d\x0a\x03\x7f\xff\x01\x10", 11));
    write_file(dir + "/host/hang-up",
               answer + std::string("\x01\x05\x04\x01\x7f\x05\x01", 7) + answer + take_all);
    write_file(dir + "/host/drop-input", answer + std::string("\x03\x01\x03", 3));
    write_file(dir + "/host/wrong-devices",
               std::string("\x06\x00\x06\x01\x06\x02\x06\x03\x06\x04", 10));
    // A print on every destination: a piece with ESC, LF and CR in it, a few times over.
    std::string piece = "\x1b*\x05\x80\x02\x0a\x0d\x0aZ";
    for (int d = 0; d < 8; d++) {
        std::string print = std::string(1, '\x07') + char(d) + char(3) + char(d == 1 ? 5 : 0) +
                            char(piece.size() - 1) + piece;
        write_file(dir + "/host/print-" + std::to_string(d), print + print);
    }
    // A print longer than a FIFO holds, its reader reading 4 KiB at a time.
    write_file(dir + "/host/long-print-fifo",
               std::string("\x07\x01\xff\x01\xc7", 5) + std::string(200, 'U'));
    return 0;
}
